// libFuzzer target: arbitrary bytes as a sound occlusion chunk's body (header, data and graph
// sub-chunks), loaded into a map; then 100 segment queries drawn from the bytes and one path
// search over the graph for each listener.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The body under a chunk header of its own.
    std::vector<uint8_t> bytes(12 + size);
    const uint32_t type = kChunk_SoundOcclusion, sz = uint32_t(size);
    std::memcpy(bytes.data(), &type, 4);
    std::memset(bytes.data() + 4, 0, 4);
    std::memcpy(bytes.data() + 8, &sz, 4);
    if (size) std::memcpy(bytes.data() + 12, data, size);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream)) __builtin_trap();
    ADOcclusionMap map;
    if (!map.Load(chunk, stream)) return 0;
    if (map.IsRefused() && (map.HasOctree() || map.GetGraph().GetDataNodeCount())) __builtin_trap();
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i) seed = (seed ^ data[i]) * 16777619u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 18);
    };
    for (uint32_t q = 0; q < 100; ++q) {
        ADRayIntersectionIn in;
        in.vOrigin = {next(), next(), next()};
        in.vSegment = {next(), next(), next()};
        ADRayIntersectionOut out[4];
        uint32_t n = 0;
        map.CheckRayIntersection(in, out, n, 1 + q % 4, q + 1);
        if (n > 4) __builtin_trap();
    }
    ADPropagationGraph& g = map.GetGraph();
    for (uint32_t l = 0; l < 2; ++l) {
        for (uint32_t i = 0; i < g.GetDataNodeCount(); ++i) {
            if (i & 1) g.GetNode(i).auiFlags[l] |= kPropNode_SeesListener;
        }
        g.UpdateNodeDistanceToListener({next(), next(), next()}, l);
        g.SortNodesByDistanceToListener(l);
        // Every reached node leads to the listener along finite distances.
        for (uint32_t i = 0; i < g.GetDataNodeCount(); ++i) {
            uint32_t steps = 0;
            for (int32_t k = int32_t(i); k >= 0; k = g.GetNode(uint32_t(k)).aiNext[l]) {
                if (uint32_t(k) >= g.GetDataNodeCount() || ++steps > g.GetDataNodeCount()) __builtin_trap();
            }
        }
    }
    return 0;
}
