// Fuzz target: an arbitrary challenge node map resource read, its links placed into the nodes'
// eight slots and the stick's choice asked from every node in eight directions. A map that is
// read never holds more than 128 nodes, a table index past its table, or a placed link to a node
// that does not exist. With libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a
// driver over seeded mutations of written maps (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeMap.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x4000) return 0;
    webmap::NodeMapFile map;
    if (!webmap::ParseNodeMap(size == 0 ? nullptr : data, size, map)) {
        if (!map.nodes.empty() || !map.links.empty()) __builtin_trap();
        return 0;
    }
    const uint32_t n = uint32_t(map.nodes.size());
    if (n > webmap::kMaxNodes) __builtin_trap();
    for (const webmap::NodeRecord& r : map.nodes) {
        const uint32_t limit = webmap::IsChallengeKind(r.uiKind) ? webmap::kChallengeIndexLimit : webmap::kPackageIndexLimit;
        if (r.uiTableIndex != webmap::kNoIndex && r.uiTableIndex >= limit) __builtin_trap();
    }
    static uint8_t slots[webmap::kMaxNodes][webmap::kLinkSlots];
    std::memset(slots, webmap::kNoNode, sizeof slots);
    webmap::PlaceLinks(map.links, n, slots);
    static const webmap::Vec2 kDirs[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}};
    for (uint32_t i = 0; i < n; ++i) {
        webmap::Vec2 to[webmap::kLinkSlots];
        uint32_t count = 0;
        for (uint8_t j : slots[i]) {
            if (j == webmap::kNoNode) continue;
            if (j >= n) __builtin_trap();
            to[count++] = {map.nodes[j].fX, map.nodes[j].fY};
        }
        for (const webmap::Vec2& d : kDirs) {
            const int32_t pick = webmap::PickCandidate(d, {map.nodes[i].fX, map.nodes[i].fY}, to, count);
            if (pick >= int32_t(count)) __builtin_trap();
        }
    }
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_node_map",
        "usage: fuzz_node_map [--runs N] | INPUT...\n"
        "  reads N seeded mutations of written node maps (default 2000), places their links and\n"
        "  asks each node's neighbours in eight directions, or each INPUT file once\n",
        2000, 10000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = tools::NodeMapSeeds();
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.second.data(), s.second.size());
    fuzz::RunMutations(seeds, runs, 0x3380, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_node_map: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
