// libFuzzer target: arbitrary bytes as the payload of a navigation mesh chunk (3007) read on a
// memory stream with a 96 KB work buffer; a map that loads answers queries inside its arrays.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "Tools/Fuzz/FuzzSupport.h"

// Wraps the input as a chunk, loads it into a map, then casts short rays at the triangles and asks
// for the one nearest the origin. A query must answer 0xFFFFFFFF or an index below its mesh's
// triangle count, else the target traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Built once in its static buffer and kept for the later inputs of the process.
    if (!gpParamBlockMgrPtr) gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
    std::vector<uint8_t> bytes = fuzz::WrapChunk(3007, 1, data, size);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) return 0;
    NMNavMeshMap map(0x10000u);
    if (map.Load(chunk, stream)) {
        for (uint32_t m = 0; m < map.GetNavMeshCount(); ++m) {
            for (uint32_t t = 0; t < map.GetTriCount(m); ++t) {
                float fraction = 1.0f;
                NMNavOctreeInfo info;
                const NMNavMeshTriInfos& tri = map.GetTriangles(m)[t];
                // The ray crosses the triangle's position: at height 5 it runs from 6 down to 4.
                map.FindTriIdxFromRay(m, tri.vPosition + BUVector3(0.0f, 1.0f, 0.0f), BUVector3(0.0f, -2.0f, 0.0f), t,
                                      false, fraction, info);
                if (info.uiTriangle != 0xFFFFFFFFu && info.uiTriangle >= map.GetTriCount(m)) __builtin_trap();
                // Tested after the query, so triangles 0 to 65 of a mesh are tried at most.
                if (t > 64) break;
            }
        }
        float radius = 50.0f;
        NMNavOctreeInfo info;
        map.FindNearestTriIdxFromPoint(0xFFFFFFFFu, BUVector3(0.0f, 0.0f, 0.0f), radius, info);
        if (info.uiTriangle != 0xFFFFFFFFu && info.uiTriangle >= map.GetTriCount(info.uiMesh)) __builtin_trap();
    }
    // Holds for refused maps too; ending exactly at the size is allowed.
    if (stream.GetPos() > bytes.size()) __builtin_trap();
    return 0;
}
