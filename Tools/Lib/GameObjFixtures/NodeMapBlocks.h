// The challenge node map's binary resource (nodes and links), for the game ROM, the tests and
// the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct NodeMapNode {
    uint32_t kind = 1;  // 1 challenge; 0, 2..5 packages
    float x = 0.0f;
    float y = 0.0f;
    uint32_t index = 0;  // challenge index or reward package id
};

// u32 n, n nodes of 16 bytes, u32 m, m links of 8 bytes (little-endian).
std::vector<uint8_t> NodeMapBytes(const std::vector<NodeMapNode>& nodes, const std::vector<std::pair<uint32_t, uint32_t>>& links);

// The demo's map: package 12 first (where the selection starts), package 7 to its right,
// challenge 1 above that, challenges 2 to 5 and package 11 around challenge 1; ten links.
std::vector<uint8_t> DemoNodeMapBytes();
// Fuzz seeds: the demo map, a truncated copy and copies with inflated node and link counts.
std::vector<std::pair<std::string, std::vector<uint8_t>>> NodeMapSeeds();

}  // namespace tools
