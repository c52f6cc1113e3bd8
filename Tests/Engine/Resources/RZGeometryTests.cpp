// Geometry resources: the load-time part by record version, the streamed buffers in device
// memory with primitives switching between offsets and GPU addresses, morph and soft-body
// blocks, and malformed bodies and streamed data refused.
#include <gtest/gtest.h>

#include <functional>

#include "Platform/Gpu/BufferUpdate.h"
#include "Tests/Engine/Resources/GeometryTestEnv.h"

namespace {

using namespace geomtest;

uint32_t Relative(const void* p) { return platform::GetPhysicalAddress(p) - platform::kDeviceMemoryPhysicalBase; }

class RZGeometryTest : public ::testing::Test {
protected:
    // Published before the environment starts its threads, withdrawn after they stop.
    DeviceMemoryScope mDevice;
    test::PackageTestEnv mEnv{false};
};

TEST_F(RZGeometryTest, BoxLoadsMaterialsLODsAndPrimitives) {
    RZGeometry* g = LoadGeometry(mEnv, "Box", tools::SampleBox());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetMaterialCount(), 1u);
    EXPECT_EQ(g->FindMaterialIndexFromCRC(tools::PakCrc("BoxMaterial")), 0);
    EXPECT_EQ(g->FindMaterialIndexFromCRC(tools::PakCrc("Other")), -1);
    EXPECT_EQ(g->GetMaterials()[0].GetFlags(), 0x800u);
    EXPECT_EQ(g->GetMaterials()[0].GetAnimationCount(), 0u);
    ASSERT_EQ(g->GetLODCount(), 2u);
    EXPECT_EQ(g->GetLODDistance(0), 0.0f);
    EXPECT_EQ(g->GetLODDistance(1), 10.0f);
    EXPECT_EQ(g->GetLODDistance(2), 0.0f);
    EXPECT_NEAR(g->GetBoundingSphere().radius, 0.866f, 1e-3f);
    EXPECT_EQ(g->GetLOD(0).uiFlags, 0x10001u);
    EXPECT_EQ(g->GetLOD(0).GetPrimitiveCount(), 1u);
    const RZGeomPrimitive* p = g->GetPrimitive(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetVertexStride(), 20u);
    EXPECT_EQ(p->uiVertexCount, 24u);
    EXPECT_EQ(p->uiIndexCount, 34u);
    EXPECT_EQ(p->uiVertexData, 0u);
    EXPECT_EQ(p->uiMorphOffset, RZGeomPrimitive::kNone);
    EXPECT_EQ(g->GetPrimitive(0, 1), nullptr);
    EXPECT_EQ(g->GetPrimitive(2, 0), nullptr);
    EXPECT_EQ(g->GetSubModelCount(), 0u);
    EXPECT_FALSE(g->HasGeomData());
}

TEST_F(RZGeometryTest, RecordVersionsOfLODHeadersAndPrimitives) {
    struct Case {
        const char* name;
        uint16_t header;
        uint16_t primitive;
        uint32_t groups[3];
    };
    const Case cases[] = {
        {"header 4, primitive 7", 4, 7, {1, 0, 1}},
        {"header 5, primitive 7", 5, 7, {1, 1, 0}},
        {"header 6, primitive 8", 6, 8, {0, 1, 2}},
        {"header 6, primitive 7", 6, 7, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::ModelGeometry geo = tools::SampleBox();
        geo.lods.resize(1);
        tools::ModelLOD& l = geo.lods[0];
        l.headerVersion = c.header;
        l.primitiveVersion = c.primitive;
        l.flags = 0x300000 | 0x20000;
        const uint32_t n = c.groups[0] + c.groups[1] + c.groups[2];
        l.prims.assign(n, l.prims[0]);
        for (uint32_t i = 0; i < n; ++i) {
            l.prims[i].softBodyOffset = 16 * i;
            l.prims[i].palette = {i, i + 1};
        }
        std::copy(std::begin(c.groups), std::end(c.groups), l.groups);
        RZGeometry g(RZResource::kAnonymousCRC);
        ASSERT_TRUE(LoadBody(g, tools::GeometryBody(geo)));
        const RZGeomLOD& lod = g.GetLOD(0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(lod.auiCounts[k], c.groups[k]);
        // 0x20000 stops the 0x10000 normalisation; both face-camera bits add 0x400000.
        EXPECT_EQ(lod.uiFlags, 0x720000u);
        for (uint32_t i = 0; i < n; ++i) {
            const RZGeomPrimitive* p = g.GetPrimitive(0, i);
            EXPECT_EQ(p->uiSoftBodyOffset, c.primitive >= 8 ? 16 * i : RZGeomPrimitive::kNone);
            EXPECT_EQ(p->uiPaletteCount, 2u);
            EXPECT_EQ(p->auiPalette[1], i + 1);
        }
    }
}

TEST_F(RZGeometryTest, SubModelsAndMorphNames) {
    tools::ModelGeometry geo = tools::SampleMorphQuad();
    geo.subModels = {{tools::PakCrc("Box"), 0xFFFFFFFFu, 7, 3}, {tools::PakCrc("Absent"), 1, 2, 0}};
    RZGeometry* box = LoadGeometry(mEnv, "Box", tools::SampleBox());
    RZGeometry* g = LoadGeometry(mEnv, "Face", geo);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetSubModelCount(), 2u);
    EXPECT_EQ(g->GetSubModels()[0].uiTag, 4u);
    EXPECT_EQ(g->GetSubModels()[0].uiSize, 72u);
    EXPECT_EQ(g->GetSubModels()[0].uiAttachmentCRC, 7u);
    EXPECT_EQ(g->GetSubModels()[1].uiHierarchyCRC, 1u);
    EXPECT_EQ(g->GetMorphTargetCount(), 1u);
    EXPECT_EQ(g->FindMorphIndexFromCRC(tools::PakCrc("Smile")), 0);
    EXPECT_EQ(g->FindMorphIndexFromCRC(tools::PakCrc("Frown")), -1);
    mEnv.Resources().ResolveCRC(2);
    EXPECT_EQ(g->GetSubModelGeometry(0), box);
    EXPECT_EQ(g->GetSubModelGeometry(1), nullptr);
    g->UnresolveCRC();
    EXPECT_EQ(g->GetSubModelGeometry(0), nullptr);
}

TEST_F(RZGeometryTest, StreamedBuffersSwitchPrimitivesToGPUAddressesAndBack) {
    const tools::ModelGeometry geo = tools::SampleArmGeometry();
    RZGeometry* g = LoadGeometry(mEnv, "Arm", geo);
    ASSERT_NE(g, nullptr);
    const RZGeomPrimitive* p1 = g->GetPrimitive(0, 1);
    const uint32_t vertexOffset = p1->uiVertexData;
    const uint32_t indexOffset = p1->uiIndexData;
    EXPECT_EQ(vertexOffset, 48u);
    EXPECT_EQ(indexOffset, 8u);
    platform::GpuClearFlushedRanges();
    ASSERT_TRUE(LoadStreamed(*g, tools::GeometryStreamedChunk(geo)));
    const RZGeomLOD& lod = g->GetLOD(0);
    ASSERT_TRUE(g->HasGeomData());
    ASSERT_NE(lod.pVertexBuffer, nullptr);
    ASSERT_NE(platform::GetPhysicalAddress(lod.pVertexBuffer), 0u);
    ASSERT_NE(platform::GetPhysicalAddress(lod.pIndexBuffer), 0u);
    EXPECT_EQ(p1->uiVertexData, Relative(lod.pVertexBuffer) + vertexOffset);
    EXPECT_EQ(p1->uiIndexData, Relative(lod.pIndexBuffer) + indexOffset);
    // Every address lies inside the emulated device memory.
    for (uint32_t i = 0; i < 2; ++i) {
        const RZGeomPrimitive* p = g->GetPrimitive(0, i);
        EXPECT_LT(p->uiVertexData, platform::GetDeviceMemorySize());
        EXPECT_LT(p->uiIndexData, platform::GetDeviceMemorySize());
    }
    EXPECT_EQ(std::memcmp(lod.pVertexBuffer, geo.lods[0].vertices.data(), geo.lods[0].vertices.size()), 0);
    platform::GpuFlushedRange flushed[4];
    ASSERT_EQ(platform::GpuGetFlushedRanges(flushed, 4), 2u);
    EXPECT_EQ(flushed[0].pData, lod.pIndexBuffer);
    EXPECT_EQ(flushed[0].uiLength, geo.lods[0].indices.size());
    EXPECT_EQ(flushed[1].uiPhysicalAddress, platform::GetPhysicalAddress(lod.pVertexBuffer));
    EXPECT_EQ(g->GetFlags() & RZGeometry::kFlag_ExtraBlocks, 0u);

    g->UnloadDiscardableData();
    EXPECT_FALSE(g->HasGeomData());
    EXPECT_EQ(lod.pVertexBuffer, nullptr);
    EXPECT_EQ(p1->uiVertexData, vertexOffset);
    EXPECT_EQ(p1->uiIndexData, indexOffset);

    ASSERT_TRUE(LoadStreamed(*g, tools::GeometryStreamedChunk(geo)));
    EXPECT_EQ(p1->uiVertexData, Relative(lod.pVertexBuffer) + vertexOffset);
    EXPECT_EQ(p1->uiIndexData, Relative(lod.pIndexBuffer) + indexOffset);
    g->UnloadDiscardableData();
    EXPECT_EQ(p1->uiVertexData, vertexOffset);
}

TEST_F(RZGeometryTest, MorphAndSoftBodyBlocksBecomePointersWhileLoaded) {
    tools::ModelGeometry geo = tools::SampleMorphQuad();
    geo.lods[0].prims[0].softBodyOffset = 8;
    geo.lods[0].softBody.assign(32, 0x5A);
    RZGeometry* g = LoadGeometry(mEnv, "Face", geo);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(LoadStreamed(*g, tools::GeometryStreamedChunk(geo)));
    const RZGeomPrimitive* p = g->GetPrimitive(0, 0);
    const RZGeomLOD& lod = g->GetLOD(0);
    EXPECT_EQ(p->uiFlags & (RZGeomPrimitive::kFlag_Morph | RZGeomPrimitive::kFlag_SoftBody), 0x60u);
    ASSERT_NE(p->ppMorphTargets, nullptr);
    EXPECT_EQ(p->ppMorphTargets[0], lod.pMorphBlock + 4);
    EXPECT_EQ(g->GetSBMeshData(0, 0), lod.pSoftBodyBlock + 8);
    EXPECT_EQ(g->GetSBMeshData(0, 1), nullptr);
    EXPECT_EQ(g->GetSBMeshData(3, 0), nullptr);
    EXPECT_NE(g->GetFlags() & RZGeometry::kFlag_ExtraBlocks, 0u);
    g->UnloadGeom();
    EXPECT_EQ(p->uiFlags & 0x60u, 0u);
    EXPECT_EQ(p->ppMorphTargets, nullptr);
    EXPECT_EQ(p->uiMorphOffset, 0u);
    EXPECT_EQ(p->uiSoftBodyOffset, 8u);
    EXPECT_EQ(g->GetFlags() & RZGeometry::kFlag_ExtraBlocks, 0u);
}

TEST_F(RZGeometryTest, MalformedBodiesAreRefused) {
    using Edit = std::function<void(tools::ModelGeometry&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", [](tools::ModelGeometry&) {}, true},
        {"four LODs", [](tools::ModelGeometry& g) { g.lods.resize(4, g.lods[0]); for (uint32_t i = 0; i < 4; ++i) g.lods[i].index = i; }, true},
        {"five LODs", [](tools::ModelGeometry& g) { g.lods.resize(5, g.lods[0]); for (uint32_t i = 0; i < 5; ++i) g.lods[i].index = i; }, false},
        {"LOD index 4", [](tools::ModelGeometry& g) { g.lods[1].index = 4; }, false},
        {"LOD index beyond the count", [](tools::ModelGeometry& g) { g.lods[1].index = 2; }, false},
        {"LOD index repeated", [](tools::ModelGeometry& g) { g.lods[1].index = 0; }, false},
        {"palette of 19", [](tools::ModelGeometry& g) { g.lods[0].prims[0].palette.assign(19, 0); }, true},
        {"palette of 20", [](tools::ModelGeometry& g) { g.lods[0].prims[0].palette.assign(20, 0); }, false},
        {"primitives beyond the declared total", [](tools::ModelGeometry& g) { g.primitiveTotal = 1; }, false},
        {"palette beyond the declared total",
         [](tools::ModelGeometry& g) { g.lods[0].prims[0].palette = {1, 2}; g.paletteTotal = 1; }, false},
        {"material index out of range", [](tools::ModelGeometry& g) { g.lods[1].prims[0].material = 1; }, false},
        {"group counts beyond the primitives", [](tools::ModelGeometry& g) { g.lods[1].groups[2] = 1; g.primitiveTotal = 3; }, false},
        {"LOD missing", [](tools::ModelGeometry& g) { g.lodCount = 3; }, false},
        {"morph count without names", [](tools::ModelGeometry& g) { g.morphs = {"A", "B"}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::ModelGeometry geo = tools::SampleBox();
        c.edit(geo);
        RZGeometry g(RZResource::kAnonymousCRC);
        EXPECT_EQ(LoadBody(g, tools::GeometryBody(geo)), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(g.GetLODCount(), 0u);
            EXPECT_EQ(g.GetMaterialCount(), 0u);
        }
    }
}

// Raw bodies: information records with counts that do not fit.
TEST_F(RZGeometryTest, InformationRecordCountsAreBounded) {
    struct Case {
        const char* name;
        uint32_t lods, materials, morphs, primitives, palette;
        uint32_t extraBytes;
    };
    const Case cases[] = {
        {"materials beyond the name table", 0, 2, 0, 0, 0, 8},
        {"morphs beyond 16 bits", 0, 0, 0x10000, 0, 0, 0},
        {"huge primitive total", 0, 0, 0, 0x40000000u, 0, 0},
        // Each primitive is a sub-chunk of at least 60 bytes after the record.
        {"primitives beyond the body", 0, 0, 0, 1000, 0, 0},
        {"one primitive, nothing after the record", 0, 0, 0, 1, 0, 0},
        {"palette beyond 19 per primitive", 0, 0, 0, 1, 20, 0},
        {"short record", 0, 0, 0, 0, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakWriter w;
        w.Begin(800);
        if (c.extraBytes == 0xFFFFFFFFu) {
            w.Zeros(60);
        } else {
            w.Zeros(20);
            for (uint32_t v : {c.lods, c.materials, c.morphs}) w.U32(v);
            w.Zeros(20);
            w.U32(c.primitives);
            w.U32(c.palette);
            w.U32(0);
            w.Zeros(c.extraBytes);
        }
        w.End();
        RZGeometry g(RZResource::kAnonymousCRC);
        EXPECT_FALSE(LoadBody(g, w.Data()));
    }
}

TEST_F(RZGeometryTest, MalformedStreamedDataIsRefusedAndLeavesOffsets) {
    using Edit = std::function<void(tools::ModelGeometry&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", [](tools::ModelGeometry&) {}, true},
        {"vertices beyond the buffer", [](tools::ModelGeometry& g) { g.lods[0].vertices.resize(40); }, false},
        {"indices beyond the buffer", [](tools::ModelGeometry& g) { g.lods[0].indices.resize(6); }, false},
        {"counts differ", [](tools::ModelGeometry& g) { g.lods[0].groups[1] = 1; }, false},
        {"LOD index out of range", [](tools::ModelGeometry& g) { g.lods[0].index = 3; }, false},
        {"morph table outside the block", [](tools::ModelGeometry& g) { g.lods[0].morph.resize(2); }, false},
        {"delta run past the block", [](tools::ModelGeometry& g) { g.lods[0].morph.resize(30); }, false},
        {"delta run past the vertices", [](tools::ModelGeometry& g) { g.lods[0].morph[8] = 3; }, false},
        {"soft-body offset outside", [](tools::ModelGeometry& g) { g.lods[0].softBody.assign(4, 0); }, false},
    };
    tools::ModelGeometry base = tools::SampleMorphQuad();
    base.lods[0].prims[0].softBodyOffset = 8;
    base.lods[0].softBody.assign(16, 1);
    RZGeometry* g = LoadGeometry(mEnv, "Face", base);
    ASSERT_NE(g, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::ModelGeometry geo = base;
        c.edit(geo);
        EXPECT_EQ(LoadStreamed(*g, tools::GeometryStreamedChunk(geo)), c.accepted);
        EXPECT_EQ(g->HasGeomData(), c.accepted);
        // The loader marks the data present either way; refused data still does not count.
        g->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        EXPECT_EQ(g->IsSpecificSubResourcesLoaded(false), c.accepted);
        EXPECT_EQ(g->IsResLoadedQuick(), c.accepted);
        g->ClearFlags(RZResource::kFlag_DataPresent);
        g->UnloadDiscardableData();
        EXPECT_EQ(g->GetPrimitive(0, 0)->uiVertexData, 0u);
        EXPECT_EQ(g->GetLOD(0).pIndexBuffer, nullptr);
        EXPECT_EQ(g->GetFlags() & RZGeometry::kFlag_ExtraBlocks, 0u);
    }
}

// A memory manager without a device heap, published before the environment's threads start.
class RZGeometryNoDeviceTest : public ::testing::Test {
protected:
    DeviceMemoryScope mNoDevice{4u << 20, false};
    test::PackageTestEnv mEnv{false};
};

TEST_F(RZGeometryNoDeviceTest, WithoutDeviceMemoryTheStreamedDataIsRefused) {
    const tools::ModelGeometry geo = tools::SampleBox();
    RZGeometry* g = LoadGeometry(mEnv, "Box", geo);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(LoadStreamed(*g, tools::GeometryStreamedChunk(geo)));
    EXPECT_EQ(g->GetPrimitive(0, 0)->uiVertexData, 0u);
    EXPECT_EQ(g->GetLOD(0).pIndexBuffer, nullptr);
    EXPECT_FALSE(g->HasGeomData());
}

TEST(RZGeometryFormula, TotalLODsAllocSize) {
    CMChunkGeomInfo info{};
    info.uiPrimitiveTotal = 3;
    info.uiLODCount = 2;
    info.uiPaletteTotal = 5;
    EXPECT_EQ(RZGeometry::GetTotalLODsAllocSize(info), 76u * 3 + 16u * 2 + 4u * 5);
}

}  // namespace
