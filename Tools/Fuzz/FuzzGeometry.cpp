// libFuzzer target: bytes read by the hierarchy and geometry loaders. The first byte picks the
// loader and the mode: raw (the rest is the body, then the streamed data) or patched (the rest is
// a list of {u16 position, u8 xor} patches over the sample models, so that mutations reach deep
// into well-formed data). A geometry that loads then reads its streamed data into device memory
// and unloads it. A refused resource must hold nothing; a
// loaded one must keep every primitive inside its buffers.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Memory.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

// The chunk header the loaders open, then the payload.
std::vector<uint8_t> Wrap(uint32_t type, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(12 + size);
    const uint32_t words[3] = {type, 1, uint32_t(size)};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) out[size_t(w) * 4 + size_t(b)] = uint8_t(words[w] >> (8 * b));
    for (size_t i = 0; i < size; ++i) out[12 + i] = data[i];
    return out;
}

template <class T>
bool LoadBody(T& resource, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes = Wrap(1, data, size);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    return chunk.Read(s) && resource.Load(chunk, s);
}

void CheckPrimitives(const RZGeometry& g) {
    for (uint32_t l = 0; l < g.GetLODCount(); ++l) {
        const RZGeomLOD& lod = g.GetLOD(l);
        if (!lod.pVertexBuffer) continue;
        const uint32_t vb = platform::GetPhysicalAddress(lod.pVertexBuffer) - platform::kDeviceMemoryPhysicalBase;
        const uint32_t ib = platform::GetPhysicalAddress(lod.pIndexBuffer) - platform::kDeviceMemoryPhysicalBase;
        for (uint32_t i = 0; i < lod.GetPrimitiveCount(); ++i) {
            const RZGeomPrimitive& p = *lod.ppPrimitives[i];
            if (p.uiVertexData < vb || p.uiVertexData - vb > lod.uiVertexSize) __builtin_trap();
            if (p.uiIndexData < ib || uint64_t(p.uiIndexData - ib) + uint64_t(p.uiIndexCount) * p.GetIndexSize() > lod.uiIndexSize)
                __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sStarted = false;
    if (!sStarted) {
        gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
        sStarted = true;
    }
    static tools::DeviceMemoryScope sDevice;
    if (size < 1 || size > 0xFFFFFu) return 0;
    const uint8_t pick = data[0];
    ++data;
    --size;
    std::vector<uint8_t> patched;
    size_t patchedSplit = 0;
    if (pick & 0x80) {
        // Patched mode: the sample arm (hierarchy) or morphing quad (geometry, then its streamed
        // chunk's payload), xor-patched.
        tools::ModelGeometry quad = tools::SampleMorphQuad();
        quad.lods[0].prims[0].softBodyOffset = 4;
        quad.lods[0].softBody.assign(8, 1);
        if (pick & 1) {
            patched = tools::HierarchyBody(tools::SampleArm());
        } else {
            patched = tools::GeometryBody(quad);
            patchedSplit = patched.size();
            const std::vector<uint8_t> streamed = tools::GeometryStreamedChunk(quad);
            patched.insert(patched.end(), streamed.begin() + 12, streamed.end());
        }
        for (size_t i = 0; i + 3 <= size; i += 3) {
            const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % patched.size();
            patched[at] ^= data[i + 2];
        }
        data = patched.data();
        size = patched.size();
    }
    if (pick & 1) {
        RZHierarchy h(RZResource::kAnonymousCRC);
        if (!LoadBody(h, data, size)) {
            if (h.GetBoneCount() != 0 || h.GetBones() != nullptr) __builtin_trap();
        } else {
            for (uint32_t i = 0; i < h.GetBoneCount(); ++i)
                if (h.GetBones()[i].iParent >= int32_t(i)) __builtin_trap();
            h.GetStaticFrames();
        }
        return 0;
    }
    const size_t split = (pick & 0x80) ? patchedSplit : size * ((pick >> 1) & 0x3F) / 64;
    RZGeometry g(RZResource::kAnonymousCRC);
    if (!LoadBody(g, data, split)) {
        if (g.GetLODCount() != 0 || g.GetMaterialCount() != 0) __builtin_trap();
        return 0;
    }
    std::vector<uint8_t> streamed = Wrap(7, data + split, size - split);
    BUMemStream s;
    s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    LDChunk first;
    if (chunk.Read(s) && chunk.ReadSub(first, s)) {
        g.LoadDiscardableData(chunk, s, 0);
        CheckPrimitives(g);
        g.UnloadGeom();
    }
    return 0;
}
