// libFuzzer target: arbitrary bytes as the payload of an environment's render octree chunk;
// the reader accepts or refuses them without reading outside the data, and an accepted octree's
// indices all lie inside its arrays.
#include <cstddef>
#include <cstdint>

#include "Engine/Graphics/GROctree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    GROctree octree(0);
    if (!octree.Parse(data, uint32_t(size))) return 0;
    for (const GROctreeNode& n : octree.GetNodes()) {
        for (int32_t c : n.aiChild) {
            if (c >= int32_t(octree.GetNodes().size())) __builtin_trap();
        }
        for (uint32_t i = 0; i < n.uiPrimCount; ++i) {
            if (octree.GetPrimTable()[n.uiPrimList + i] >= octree.GetPrims().size()) __builtin_trap();
        }
        for (uint32_t i = 0; i < n.uiInstCount; ++i) {
            if (octree.GetInstTable()[n.uiInstList + i] >= octree.GetInstances().size()) __builtin_trap();
        }
    }
    for (const GROctreeObjInstance& in : octree.GetInstances()) {
        if (in.uiObject >= octree.GetObjs().size()) __builtin_trap();
    }
    return 0;
}
