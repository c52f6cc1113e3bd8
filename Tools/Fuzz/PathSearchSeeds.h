// The seeds of fuzz_path_search: a fixture nav mesh's chunk (its byte count first, as a
// little-endian word) followed by requests of seven floats each (start, goal, agent radius).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace fuzz {

inline std::vector<uint8_t> PathSearchSeed(const char* fixture, const std::vector<std::array<float, 7>>& requests) {
    tools::NavMeshData d;
    tools::MakeNavMeshFixture(fixture, d);
    const std::vector<uint8_t> chunk = tools::NavMeshChunkBytes(d);
    std::vector<uint8_t> out(4);
    const uint32_t n = uint32_t(chunk.size());
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (const auto& r : requests) {
        uint8_t b[sizeof(float) * 7];
        std::memcpy(b, r.data(), sizeof b);
        out.insert(out.end(), b, b + sizeof b);
    }
    return out;
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> PathSearchSeeds() {
    return {
        {"two-routes", PathSearchSeed("two-routes", {{4.5f, 0, 0.5f, 4.5f, 0, 11.5f, 0.3f}, {0.5f, 0, 0.5f, 8.5f, 0, 11.5f, 0.6f}})},
        {"courtyard", PathSearchSeed("courtyard", {{-9, 0, -9, 15, 3, 0, 0.4f}, {0, 0, 0, 0, 1.5f, 15, 0.4f}})},
        {"groups", PathSearchSeed("groups", {})},
    };
}

}  // namespace fuzz
