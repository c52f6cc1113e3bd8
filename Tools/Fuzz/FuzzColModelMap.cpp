// libFuzzer target: arbitrary bytes as the payload of an environment collision map chunk (3004)
// read on a memory stream; a map that loads has an octree whose lists point into its arrays,
// and a refused one keeps none.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes = fuzz::WrapChunk(3004, 4, data, size);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return 0;
    PSCollisionMap map(0x10000u);
    if (map.Load(chunk, stream)) {
        const PSOctreeNode* nodes = map.GetOctree();
        if (nodes == nullptr) __builtin_trap();
        for (uint32_t n = 0; n < map.GetNodeCount(); ++n) {
            const PSOctreeNode& node = nodes[n];
            for (uint32_t i = 0; i < node.uiTriangleCount; ++i)
                if (node.ppTriangles[i]->pMaterial == nullptr) __builtin_trap();
            for (uint32_t i = 0; i < node.uiPrimCount; ++i)
                if (node.ppPrims[i]->pMaterial == nullptr) __builtin_trap();
            for (uint32_t i = 0; i < node.uiInstanceCount; ++i)
                if (node.ppInstances[i]->pPrim == nullptr) __builtin_trap();
        }
        map.FindColMatIndexFromCRC(0x1000u, false);
        map.ColMaterialSetCollisionFlags(0, 0x5);
    } else if (map.GetOctree() != nullptr) {
        __builtin_trap();
    }
    if (stream.GetPos() > bytes.size()) __builtin_trap();
    return 0;
}
