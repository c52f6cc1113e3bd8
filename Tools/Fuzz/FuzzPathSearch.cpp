// Fuzz target: path requests on an arbitrary nav mesh. The input is a nav-mesh chunk (its byte
// count first, as a little-endian word) followed by requests of seven floats each (start, goal,
// agent radius); a mesh the loader accepts gets every request searched and smoothed (and, without
// request bytes, requests between spread triangles). No search takes more than its 512 nodes,
// no path more than its 1,024 entries, no smoothing more points than two per entry. With
// libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a driver over seeded
// mutations of the fixture meshes with requests (--runs N) or each INPUT file once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/NavMesh/NMNavMeshMap.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Fuzz/PathSearchSeeds.h"
#include "Tools/Lib/pathmesh/PathMesh.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void RunRequest(PathSearch& search, const BXVector3& from, const BXVector3& to, float radius) {
    PathfindingModule m;
    m.mfAgentRadius = std::isfinite(radius) ? std::fabs(radius) : 1.0f;
    m.mRequest.vStart = from;
    m.mRequest.vGoal = to;
    search.PreFindPath(m);
    Check(search.NodesUsed() <= PathSearch::kMaxNodes);
    Check(search.PathLength() <= PathSearch::kMaxPath);
    Check(m.GetNodeCount() <= 2 * (search.PathLength() + 1) + 1);
    if (m.mucState == PathfindingModule::kState_Ready) {
        BXVector3 out;
        for (int i = 0; i < 8; ++i) m.PathAdvance(m.GetNodePosition(0), &out, true, true, 20.0f, 2.0f, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    uint32_t chunkSize = 0;
    std::memcpy(&chunkSize, data, 4);
    if (chunkSize > size - 4) return 0;
    tools::PathMeshWorld world;
    world.Install();
    const EnvironmentHandle env = world.LoadBytes(data + 4, chunkSize);
    if (env == kPathNone) return 0;
    world.RegisterAll(env);
    auto search = std::make_unique<PathSearch>();
    const uint8_t* req = data + 4 + chunkSize;
    size_t left = size - 4 - chunkSize;
    uint32_t requests = 0;
    for (; left >= 28 && requests < 16; req += 28, left -= 28, ++requests) {
        float f[7];
        std::memcpy(f, req, sizeof f);
        RunRequest(*search, BXVector3(f[0], f[1], f[2]), BXVector3(f[3], f[4], f[5]), f[6]);
    }
    if (requests == 0) {
        NMNavMeshMap* map = world.Map(env);
        const uint32_t n = map->GetNavMeshCount() > 0 ? map->GetTriCount(0) : 0;
        const NMNavMeshTriInfos* tris = map->GetNavMeshCount() > 0 ? map->GetTriangles(0) : nullptr;
        for (uint32_t i = 0; tris != nullptr && i < 4 && n > 0; ++i) {
            RunRequest(*search, tris[(i * 7919u) % n].vPosition, tris[(n - 1 - (i * 104729u) % n)].vPosition, 0.3f);
        }
    }
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_path_search",
        "usage: fuzz_path_search [--runs N] | INPUT...\n"
        "  searches the requests of N seeded mutations of fixture nav meshes with requests\n"
        "  (default 200), or of each INPUT file once\n",
        200, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = fuzz::PathSearchSeeds();
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.second.data(), s.second.size());
    fuzz::RunMutations(seeds, runs, 0x46, 8, LLVMFuzzerTestOneInput);
    std::printf("fuzz_path_search: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
