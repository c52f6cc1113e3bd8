// The package walk descends into hierarchy and geometry entry bodies, their LODs and the
// streamed geometry chunks.
#include <gtest/gtest.h>

#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakTree/PakTree.h"

namespace {

// Writes the demo models into a package in memory, walks it with WalkPakTree and counts what the
// walk reports. The walk hands each entry to this callback, which appends it to the vector passed
// as user; that pointer must therefore be a vector of PakTreeEntry.
void CollectEntry(const tools::PakTreeEntry& e, void* user) {
    static_cast<std::vector<tools::PakTreeEntry>*>(user)->push_back(e);
}

TEST(PakTreeGeometry, HierarchyAndGeometrySubChunksAreShown) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WriteDemoModels(w);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    std::vector<tools::PakTreeEntry> entries;
    ASSERT_EQ(tools::WalkPakTree(stream, bytes.size(), &CollectEntry, &entries, nullptr), tools::kPakTree_Ok);
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t depth;
        uint32_t count;
    };
    const Case cases[] = {
        {"bones", 901, 3, 1},           {"bind transforms", 905, 3, 1}, {"constraints", 911, 3, 1},
        {"information records", 800, 3, 3}, {"LODs", 802, 3, 4},       {"primitives", 804, 4, 5},
        {"morph names", 821, 3, 1},     {"streamed LODs", 810, 1, 4},   {"index data", 812, 2, 4},
        {"morph blocks", 814, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t n = 0;
        // Adds 1 for an entry only if both type and depth match, so a chunk reported at the wrong
        // level counts as missing. Primitives, for example, must appear five times at depth 4, one
        // level below the LODs at depth 3.
        for (const tools::PakTreeEntry& e : entries) n += e.type == c.type && e.depth == c.depth;
        EXPECT_EQ(n, c.count);
    }
}

}  // namespace
