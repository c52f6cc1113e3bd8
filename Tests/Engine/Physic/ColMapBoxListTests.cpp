// The collision map writer's list of added boxes: each box recorded in order with its corners
// and material, the courtyard's own faces not listed, and the chunk's bytes unchanged by it.
#include <gtest/gtest.h>

#include <vector>

#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

std::vector<uint8_t> ChunkBytes(const tools::ColMapData& d) {
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    return w.Data();
}

TEST(ColMapBoxList, BoxesRecordedInOrder) {
    tools::ColMapData d;
    d.materials.resize(3);
    const struct {
        float lo[3], hi[3];
        uint32_t material;
    } rows[] = {
        {{-20.0f, -0.5f, 0.0f}, {20.0f, 0.0f, 60.0f}, 0},   // a floor slab
        {{-2.0f, -1.5f, 6.0f}, {2.0f, -1.0f, 8.5f}, 2},     // a trench floor
        {{-1.5f, 0.0f, 18.0f}, {1.5f, 3.0f, 21.0f}, 1},     // a raised box
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1},        // empty: still recorded as given
    };
    for (const auto& r : rows) tools::AddColMapBox(d, r.lo, r.hi, r.material);
    ASSERT_EQ(d.boxes.size(), 4u);
    EXPECT_EQ(d.tris.size(), 4u * 12u);
    for (size_t i = 0; i < d.boxes.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d.boxes[i].lo[k], rows[i].lo[k]) << i;
            EXPECT_EQ(d.boxes[i].hi[k], rows[i].hi[k]) << i;
        }
        EXPECT_EQ(d.boxes[i].material, rows[i].material) << i;
    }
}

TEST(ColMapBoxList, ChunkBytesIgnoreTheList) {
    tools::ColMapData d;
    ASSERT_TRUE(tools::MakeColMapFixture("courtyard", d));
    EXPECT_TRUE(d.boxes.empty());  // the courtyard's faces are its own, not boxes
    const float lo[3] = {30.0f, -0.5f, 0.0f}, hi[3] = {70.0f, 0.0f, 60.0f};
    tools::AddColMapBox(d, lo, hi, 0);
    tools::ColMapData without = d;
    without.boxes.clear();
    EXPECT_EQ(ChunkBytes(d), ChunkBytes(without));
}

}  // namespace
