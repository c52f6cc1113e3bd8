// Environment octree reading: the courtyard read whole, the older prim and object layouts, the
// info chunk variants, the material CRC search, and damaged chunks refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Graphics/GROctree.h"
#include "Tools/PakFixtures/OctreeFixtures.h"

namespace {

using tools::PakOctree;

// The payload of chunk 3003 as written.
std::vector<uint8_t> Payload(const PakOctree& o) {
    tools::PakWriter w;
    tools::WriteOctree(w, o);
    const std::vector<uint8_t>& d = w.Data();
    return std::vector<uint8_t>(d.begin() + 12, d.end());
}

bool Parse(GROctree& t, const PakOctree& o) {
    const std::vector<uint8_t> p = Payload(o);
    return t.Parse(p.data(), uint32_t(p.size()));
}

TEST(GROctree, CourtyardReadWhole) {
    GROctree t(3);
    ASSERT_TRUE(Parse(t, tools::MakeCourtyardOctree()));
    EXPECT_EQ(t.GetFlags(), 1u);
    EXPECT_EQ(t.GetNodeCount(), 3u);
    EXPECT_EQ(t.GetPrims().size(), 6u);
    EXPECT_EQ(t.GetObjs().size(), 2u);
    EXPECT_EQ(t.GetMeshes().size(), 4u);
    ASSERT_EQ(t.GetTextureCount(), 1u);
    EXPECT_EQ(t.GetTextureCRCs()[0], 0x7E570001u);
    const std::vector<GROctreeNode>& n = t.GetNodes();
    EXPECT_EQ(n[0].aiChild[0], 1);
    EXPECT_EQ(n[0].aiChild[1], 2);
    EXPECT_EQ(n[0].aiChild[2], -1);
    EXPECT_EQ(n[1].uiPrimList, 4u);
    EXPECT_EQ(t.GetPrimTable()[n[1].uiPrimList], 4u);
    EXPECT_EQ(t.GetPrims()[5].uiFlags & 1, 1u);
    EXPECT_EQ(t.GetPrims()[5].uiIdxCount, 4u);
    // Instances sorted by object: the post (instance 1) moves last; the table follows it.
    const std::vector<GROctreeObjInstance>& in = t.GetInstances();
    ASSERT_EQ(in.size(), 4u);
    const uint32_t objects[4] = {0, 0, 0, 1};
    const float x[4] = {-4, 4, 4, -4}, z[4] = {-4, -4, 4, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in[i].uiObject, objects[i]);
        EXPECT_EQ(in[i].afMatrix[12], x[i]);
        EXPECT_EQ(in[i].afMatrix[14], z[i]);
    }
    EXPECT_EQ(t.GetInstTable(), (std::vector<uint32_t>{0, 3, 1, 2}));
    // The LOD texture of the first instance: LOD 0 has one, LOD 1 none.
    ASSERT_EQ(t.GetLODTextures().size(), 1u);
    EXPECT_EQ(in[0].aiLODTexture[0], 0);
    EXPECT_EQ(in[0].aiLODTexture[1], -1);
    EXPECT_EQ(t.GetLODTextures()[0].uiTextureCRC, 0x7E570002u);
    EXPECT_EQ(t.GetLODTextures()[0].mMeshWords, (std::vector<uint32_t>{1, 0}));
    const GROctreeObj& pillar = t.GetObjs()[0];
    EXPECT_EQ(pillar.uiLODCount, 2u);
    EXPECT_EQ(pillar.aLODs[1].uiFirstMesh, 2u);
    EXPECT_EQ(t.GetMeshes()[1].uiVtxOffset, 48u);
    EXPECT_EQ(t.GetMeshes()[1].uiVtxBuffer, 1u);
    EXPECT_EQ(t.FindMaterialIndexFromCRC(0x7C0A11E5u), 0);
}

TEST(GROctree, OlderLayoutsConvertToTheSameRecords) {
    GROctree current(0), older(0);
    PakOctree o = tools::MakeCourtyardOctree();
    ASSERT_TRUE(Parse(current, o));
    o.primVersion = 12;
    o.objVersion = 11;
    ASSERT_TRUE(Parse(older, o));
    for (size_t i = 0; i < current.GetPrims().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(older.GetPrims()[i].uiVtxStride, current.GetPrims()[i].uiVtxStride);
        EXPECT_EQ(older.GetPrims()[i].uiIdxCount, current.GetPrims()[i].uiIdxCount);
    }
    for (size_t i = 0; i < current.GetMeshes().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(older.GetMeshes()[i].uiVtxStride, 12u);
        EXPECT_EQ(older.GetMeshes()[i].uiIdxCount, current.GetMeshes()[i].uiIdxCount);
        EXPECT_EQ(older.GetMeshes()[i].uiFlags, current.GetMeshes()[i].uiFlags);
    }
    // The instance naming the second object in the older layout finds the same object.
    for (size_t i = 0; i < current.GetInstances().size(); ++i) {
        EXPECT_EQ(older.GetInstances()[i].uiObject, current.GetInstances()[i].uiObject);
    }
}

TEST(GROctree, InfoChunkVariants) {
    struct Case {
        const char* name;
        uint16_t outer;
        uint32_t type;
        uint16_t version;
        uint32_t infoCRC;
        uint32_t flags;
        uint32_t textures;
    };
    const Case cases[] = {
        {"info first, no texture list", 4, 100, 3, 0, 1, 0},
        {"info inside, texture list", 5, 100, 3, 0, 1, 1},
        {"version 2: no flags", 4, 100, 2, 0, 0, 0},
        {"type 101 with CRC 0", 4, 101, 3, 0, 1, 0},
        {"type 101 with a CRC", 4, 101, 3, 0xABCu, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakOctree o = tools::MakeCourtyardOctree();
        o.outerVersion = c.outer;
        o.infoType = c.type;
        o.infoVersion = c.version;
        o.infoTextureCRC = c.infoCRC;
        GROctree t(0);
        ASSERT_TRUE(Parse(t, o));
        EXPECT_EQ(t.GetFlags(), c.flags);
        EXPECT_EQ(t.GetTextureCount(), c.textures);
    }
}

TEST(GROctree, MaterialCRCSearch) {
    struct Case {
        std::vector<std::array<uint32_t, 2>> table;
        uint32_t crc;
        int32_t index;
    };
    const Case cases[] = {
        {{}, 5, -1},
        {{{5, 0}}, 5, 0},
        {{{5, 0}}, 6, -1},
        {{{9, 1}, {5, 0}}, 5, 0},
        {{{9, 1}, {5, 0}}, 9, 1},
        {{{9, 1}, {5, 0}, {0xFFFFFFFFu, 2}}, 0xFFFFFFFFu, 2},
        {{{9, 1}, {5, 0}, {0xFFFFFFFFu, 2}}, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crc);
        PakOctree o = tools::MakeCourtyardOctree();
        o.materialCount = 3;
        o.materialCRCs = c.table;
        GROctree t(0);
        ASSERT_TRUE(Parse(t, o));
        EXPECT_EQ(t.FindMaterialIndexFromCRC(c.crc), c.index);
    }
}

TEST(GROctree, DamagedDataRefused) {
    struct Case {
        const char* name;
        std::function<void(PakOctree&)> damage;
    };
    const Case cases[] = {
        {"17 textures listed", [](PakOctree& o) { o.textureCRCs.assign(17, 1); }},
        {"texture count beyond the list", [](PakOctree& o) { o.declaredTextures = 3; }},
        {"more prims declared than written", [](PakOctree& o) { o.declaredPrims = 7; }},
        {"more instances declared than written", [](PakOctree& o) { o.declaredInstances = 5; }},
        {"more objects declared than written", [](PakOctree& o) { o.declaredObjs = 3; }},
        {"five LODs", [](PakOctree& o) { o.objs[1].declaredLODs = 5; }},
        {"LOD count past the block", [](PakOctree& o) { o.objs[1].declaredLODs = 3; }},
        {"child offset past the node block", [](PakOctree& o) { o.nodes[0].child[1] = 228; }},
        {"child offset inside a node", [](PakOctree& o) { o.nodes[0].child[1] = 80; }},
        {"node reached twice", [](PakOctree& o) { o.nodes[0].child[1] = 76; }},
        {"node cycle", [](PakOctree& o) {
             o.nodes[1].flags = 1;
             o.nodes[1].child[3] = 0;
         }},
        {"prim list past the table", [](PakOctree& o) { o.nodes[2].primCount = 2; }},
        {"prim list offset not a word", [](PakOctree& o) { o.nodes[2].primOffset = 18; }},
        {"instance list past the table", [](PakOctree& o) { o.nodes[2].instOffset = 12; }},
        {"prim table names no prim", [](PakOctree& o) { o.primTable[2] = 6; }},
        {"prim table not whole words", [](PakOctree& o) { o.extraBytes203 = 2; }},
        {"instance table names no instance", [](PakOctree& o) { o.instTable[0] = 4; }},
        {"instance names no object", [](PakOctree& o) {
             o.instances[2].object = -1;
             o.instances[2].rawObjectOffset = 4;
         }},
        {"instance object past the block", [](PakOctree& o) {
             o.instances[2].object = -1;
             o.instances[2].rawObjectOffset = 0x10000;
         }},
        {"LOD texture table past the block", [](PakOctree& o) { o.instances[0].lodTextureOffset = 16; }},
        {"LOD texture record past the block", [](PakOctree& o) { o.lodTextureBlock[0] = 12; }},
        {"prim vertices past the buffer", [](PakOctree& o) { o.prims[5].w[11] = 5; }},
        {"prim indices past the buffer", [](PakOctree& o) { o.prims[0].w[12] = 2; }},
        {"prim names no vertex buffer", [](PakOctree& o) { o.primBinding[0] = 2; }},
        {"prim binding short", [](PakOctree& o) { o.primBinding.pop_back(); }},
        {"prim material out of range", [](PakOctree& o) { o.prims[0].w[6] = 1; }},
        {"mesh vertices past the buffer", [](PakOctree& o) { o.objs[0].lods[0].meshes[1].w[1] = 52; }},
        {"mesh binding short", [](PakOctree& o) { o.meshBinding.resize(6); }},
        {"mesh stride below a position", [](PakOctree& o) { o.objs[0].lods[0].meshes[0].w[3] = 8; }},
        {"material CRC names no material", [](PakOctree& o) { o.materialCRCs[0][1] = 1; }},
        {"index buffer missing", [](PakOctree& o) { o.indexBuffers.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakOctree o = tools::MakeCourtyardOctree();
        c.damage(o);
        GROctree t(0);
        EXPECT_FALSE(Parse(t, o));
    }
}

TEST(GROctree, TruncatedPayloadsRefused) {
    const std::vector<uint8_t> p = Payload(tools::MakeCourtyardOctree());
    // Every cut inside a sub-chunk is refused; none reads past the bytes given.
    for (uint32_t cut = 0; cut < p.size(); cut += 7) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> part(p.begin(), p.begin() + cut);
        GROctree t(0);
        EXPECT_FALSE(t.Parse(part.data(), uint32_t(part.size())));
    }
}

TEST(GROctree, EveryByteFlippedIsSafe) {
    const std::vector<uint8_t> p = Payload(tools::MakeCourtyardOctree());
    for (uint32_t i = 0; i < p.size(); ++i) {
        std::vector<uint8_t> d = p;
        d[i] ^= 0xFF;
        GROctree t(0);
        t.Parse(d.data(), uint32_t(d.size()));  // accepted or refused, never out of bounds
    }
}

}  // namespace
