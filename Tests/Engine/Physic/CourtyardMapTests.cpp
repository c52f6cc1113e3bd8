// The demo courtyard's collision map against what is drawn: the floor's height and extent and the
// walls' tops match the courtyard octree's floor and wall quads; steps and ramp carry their own
// materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/CourtyardLayout.h"

namespace {

// The octree keeps its prims as raw 32-bit words. Copying the bytes reinterprets them without a
// numeric conversion: 0x3F800000 becomes 1.0, not 1065353216.
float FromBits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

TEST(CourtyardMap, MatchesTheDrawnCourtyard) {
    tools::ColMapData d;
    ASSERT_TRUE(tools::MakeColMapFixture("courtyard", d));
    tools::PakWriter w;
    tools::WriteColMapChunk(w, d);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    // Reading the chunk header moves the stream on to the payload, which Load then takes from the
    // same stream.
    ASSERT_TRUE(chunk.Read(s));
    PSCollisionMap map(0x50000u);
    ASSERT_TRUE(map.Load(chunk, s));
    // The triangle loop needs exactly four: index 0 is floor, 1 wall, 2 step, and whatever is left
    // is counted as ramp.
    ASSERT_EQ(map.GetMaterialCount(), 4u);

    // The drawn floor is prim 0 of the courtyard octree (centre, half extents); the walls are 1-4.
    const tools::PakOctree drawn = tools::MakeCourtyardOctree();
    const float floorY = FromBits(drawn.prims[0].w[1]), floorHalf = FromBits(drawn.prims[0].w[3]);
    // Word 1 is the centre's y and word 4 the half height, so their sum is the top edge of the
    // wall.
    const float wallTop = FromBits(drawn.prims[1].w[1]) + FromBits(drawn.prims[1].w[4]);
    const tools::CourtyardLayout& layout = tools::DemoCourtyardLayout();
    EXPECT_EQ(layout.floorY, floorY);
    EXPECT_EQ(layout.halfSize, floorHalf);
    EXPECT_EQ(layout.floorY + layout.wallHeight, wallTop);

    uint32_t floors = 0, walls = 0, steps = 0, ramps = 0;
    float lo = 1e30f, hi = -1e30f, top = -1e30f;
    for (uint32_t t = 0; t < map.GetTriangleCount(); ++t) {
        const PSEnvColTriangle& tri = *map.GetTriangle(t);
        // Triangles point into the map's contiguous material array, so the distance from its first
        // element is the index.
        const uint32_t m = uint32_t(tri.pMaterial - map.GetMaterial(0));
        if (m == 0) {
            ++floors;
            EXPECT_GT(tri.vNormal.y, 0.99f) << "the floor faces up";
            for (const BUVector3& v : tri.av) {
                EXPECT_EQ(v.y, floorY);
                // x and z share one range, as the floor is a square centred on the origin.
                lo = std::fmin(lo, std::fmin(v.x, v.z));
                hi = std::fmax(hi, std::fmax(v.x, v.z));
            }
        } else if (m == 1) {
            ++walls;
            EXPECT_LT(std::fabs(tri.vNormal.y), 0.01f);
            // Walls face into the courtyard.
            const BUVector3 c = (tri.av[0] + tri.av[1] + tri.av[2]) * (1.0f / 3.0f);
            // The dot product of normal and triangle centre is negative when the wall looks back
            // at the origin: a centre at x = 10 with normal (-1, 0, 0) gives -10, and reversed
            // winding would give +10.
            EXPECT_LT(tri.vNormal.x * c.x + tri.vNormal.z * c.z, 0.0f);
            for (const BUVector3& v : tri.av) top = std::fmax(top, v.y);
        } else if (m == 2) {
            ++steps;
        } else {
            ++ramps;
        }
    }
    // The floor is one quad and the walls are four, at two triangles a quad.
    EXPECT_EQ(floors, 2u);
    EXPECT_EQ(walls, 8u);
    EXPECT_EQ(steps, 4u * uint32_t(layout.steps.size()));
    EXPECT_EQ(ramps, 2u * uint32_t(layout.ramps.size()));
    EXPECT_EQ(lo, -floorHalf);
    EXPECT_EQ(hi, floorHalf);
    EXPECT_EQ(top, wallTop);
    EXPECT_EQ(map.FindColMatIndexFromCRC(BUCRCGenerate(layout.rampSurface.c_str()), false), 3);
}

}  // namespace
