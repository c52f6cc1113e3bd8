// The challenge node map's binary resource.
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"

#include <cstring>

namespace tools {
namespace {
void NodeMapPutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void NodeMapPutF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    NodeMapPutU32(out, v);
}
}  // namespace

// Packs a node count, 16 bytes per node, a link count and 8 bytes per link, without padding, so
// the link count's position depends on the number of nodes.
std::vector<uint8_t> NodeMapBytes(const std::vector<NodeMapNode>& nodes, const std::vector<std::pair<uint32_t, uint32_t>>& links) {
    std::vector<uint8_t> out;
    NodeMapPutU32(out, uint32_t(nodes.size()));
    for (const NodeMapNode& n : nodes) {
        NodeMapPutU32(out, n.kind);
        NodeMapPutF32(out, n.x);
        NodeMapPutF32(out, n.y);
        NodeMapPutU32(out, n.index);
    }
    NodeMapPutU32(out, uint32_t(links.size()));
    for (const auto& l : links) {
        NodeMapPutU32(out, l.first);
        NodeMapPutU32(out, l.second);
    }
    return out;
}

std::vector<uint8_t> DemoNodeMapBytes() {
    // Link ends run from 0 to 7, the positions of the eight nodes in this list, and not their
    // index fields, which include neither 0 nor 6.
    return NodeMapBytes({{5, -2, -1, 12}, {2, 0, -1, 7}, {1, 0, 1, 1}, {1, 2, 2, 2}, {1, 2, 0, 3}, {3, -2, 1, 11},
                         {1, 4, 1, 4}, {1, -2, 3, 5}},
                        {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}, {0, 5}, {3, 6}, {4, 6}, {2, 7}, {5, 7}});
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> NodeMapSeeds() {
    const std::vector<uint8_t> demo = DemoNodeMapBytes();
    // Cuts into the last link while the count still says ten.
    std::vector<uint8_t> truncated(demo.begin(), demo.end() - 5);
    std::vector<uint8_t> inflated = demo;
    // Only the low byte changes, so the count claims 200 nodes where eight follow.
    inflated[0] = 200;
    std::vector<uint8_t> manyLinks = demo;
    // 4 + 16 * 8 = 132 is the link count's low byte, raised from 10 to 255. The 8 must match the
    // demo's node count.
    manyLinks[4 + 16 * 8] = 0xFF;
    return {{"demo", demo}, {"truncated", truncated}, {"count-inflated", inflated}, {"links-inflated", manyLinks}};
}

}  // namespace tools
