// Volume projection: a decal over the courtyard floor, the triangle keep rules, the output
// limits, and the plane and box helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GROctreeProjection.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace {

// The writer and its bytes are gone once this returns, so the tree handed back must not point into
// them. Parse is given what follows the first 12 bytes. EXPECT is used because gtest's ASSERT
// macros return void and would not compile in a function that returns a value.
std::unique_ptr<GROctree> Courtyard() {
    tools::PakWriter w;
    tools::WriteOctree(w, tools::MakeCourtyardOctree());
    const std::vector<uint8_t>& d = w.Data();
    auto t = std::make_unique<GROctree>(0);
    EXPECT_TRUE(t->Parse(d.data() + 12, uint32_t(d.size() - 12)));
    return t;
}

TEST(GROctreeProjection, DecalOnTheFloorSpansTheUnitSquare) {
    auto t = Courtyard();
    GROctree* list[1] = {t.get()};
    uint16_t count = 0;
    GRVertex* v = nullptr;
    // Straight down onto the floor, as wide as the courtyard: walls, pane and pillars are too steep.
    ASSERT_TRUE(GRProjectInOctrees(list, 1, BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 5.0f, count,
                                   v, 64, 0x1000000, false));
    ASSERT_EQ(count, 6u) << "the floor's two triangles";
    // Each minimum starts at 1 and each maximum at 0, the opposite ends, so the checks after the
    // loop pass only if some vertex reaches each edge and none goes past it.
    float minU = 1, maxU = 0, minV = 1, maxV = 0;
    for (uint32_t i = 0; i < count; ++i) {
        minU = std::min(minU, v[i].fU);
        maxU = std::max(maxU, v[i].fU);
        minV = std::min(minV, v[i].fV);
        maxV = std::max(maxV, v[i].fV);
        EXPECT_EQ(v[i].uiColour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v[i].afPos[1], 0.0f);
    }
    EXPECT_FLOAT_EQ(minU, 0.0f);
    EXPECT_FLOAT_EQ(maxU, 1.0f);
    EXPECT_FLOAT_EQ(minV, 0.0f);
    EXPECT_FLOAT_EQ(maxV, 1.0f);
    // A successful call hands over an array that the caller must release with delete[].
    delete[] v;

    // Nothing there: false, outputs untouched.
    count = 77;
    // A marker address, compared but never read through or deleted. The next successful call
    // replaces it before delete[] runs.
    GRVertex* keepPtr = reinterpret_cast<GRVertex*>(&count);
    v = keepPtr;
    // The second vector is the end point of the projection, not a direction: x is 50 in both, so
    // this still looks straight down, but 50 units to the side.
    EXPECT_FALSE(GRProjectInOctrees(list, 1, BUVector3(50, 5, 0), BUVector3(50, -1, 0), BUVector3(0, 0, 1), 1.0f,
                                    count, v, 64, 0x1000000, false));
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(v, keepPtr);
    // A mask no material takes: nothing.
    EXPECT_FALSE(GRProjectInOctrees(list, 1, BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 5.0f, count,
                                    v, 64, 0x4, false));
    // Room for one triangle: the first only.
    ASSERT_TRUE(GRProjectInOctrees(list, 1, BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 5.0f, count,
                                   v, 1, 0x1000000, false));
    // The limit counts triangles while count counts vertices, so a limit of 1 gives 3. Running out
    // of room still returns true.
    EXPECT_EQ(count, 3u);
    delete[] v;
    // Kept: the whole block, count 0 allowed.
    ASSERT_FALSE(GRProjectInOctrees(list, 1, BUVector3(50, 5, 0), BUVector3(50, -1, 0), BUVector3(0, 0, 1), 1.0f,
                                    count, v, 8, 0x2000000, true));
    EXPECT_EQ(count, 0u);
    EXPECT_NE(v, nullptr);
    // With the last argument true, even a false result leaves a block to delete.
    delete[] v;
}

// Carries a world position through the volume's projection, giving the vertex form that
// GRAddTriangle takes.
GROctreeVertexData Vertex(float x, float y, float z, const GRProjectionVolume& vol) {
    const float p[3] = {x, y, z};
    GROctreeVertexData d;
    GRProjectVertex(vol, p, d);
    return d;
}

TEST(GROctreeProjection, KeepRules) {
    GRProjectionVolume vol;
    // The volume runs down from y = 5 to y = -1, so triangles at y = 0 lie inside it and the row
    // at y = -2 lies past its end.
    ASSERT_TRUE(GRComputeProjectionVolume(BUVector3(0, 5, 0), BUVector3(0, -1, 0), BUVector3(0, 0, 1), 1.0f, vol));
    // Seen from above: (-0.5,0,0.5), (0.5,0,0.5), (0,0,-0.5) winds as a front triangle.
    struct Case {
        const char* name;
        float tri[3][3];
        bool doubleSided, bothWindings;
        uint32_t copies;
        bool firstReversed;
    };
    // In the front rows the edges from the first corner are (1,0,0) and (0.5,0,1); their cross
    // product (0,-1,0) points along the projection. The back rows list the same corners in
    // reverse. The vertical row is dropped even with both flags set.
    const Case cases[] = {
        {"front, single-sided", {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}}, false, false, 1, false},
        {"back, single-sided", {{0, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}}, false, false, 0, false},
        {"back, double-sided: reversed", {{0, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}}, true, false, 1, true},
        {"front, double-sided", {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}}, true, false, 1, false},
        {"front, both windings", {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}}, true, true, 2, false},
        {"back, both windings", {{0, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}}, true, true, 2, false},
        {"steep (vertical)", {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 1, 0}}, true, true, 0, false},
        {"outside one face", {{2, 0, -0.5f}, {3, 0, -0.5f}, {2.5f, 0, 0.5f}}, true, true, 0, false},
        {"beyond the far end", {{-0.5f, -2, -0.5f}, {0.5f, -2, -0.5f}, {0, -2, 0.5f}}, true, true, 0, false},
        {"plane misses the box", {{1.5f, -9, -0.5f}, {1.6f, -9, 0.5f}, {-0.5f, 9, 0}}, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GROctreeVertexData a = Vertex(c.tri[0][0], c.tri[0][1], c.tri[0][2], vol);
        const GROctreeVertexData b = Vertex(c.tri[1][0], c.tri[1][1], c.tri[1][2], vol);
        const GROctreeVertexData d = Vertex(c.tri[2][0], c.tri[2][1], c.tri[2][2], vol);
        GRVertex out[6];
        uint16_t n = 0;
        // True means there was room, not that something was written: dropped triangles also return
        // true, and only n tells them apart.
        EXPECT_TRUE(GRAddTriangle(a, b, d, vol.aBox, c.doubleSided, c.bothWindings, n, out, 6));
        EXPECT_EQ(n, c.copies * 3);
        if (n) {
            // In every kept row the first and last corners differ in z (0.5 against -0.5), so the
            // first output vertex alone shows the order used. With both windings, the given order
            // comes first.
            EXPECT_FLOAT_EQ(out[0].afPos[2], c.firstReversed ? c.tri[2][2] : c.tri[0][2]);
        }
        // This limit counts vertices: 4 + 3 = 7 exceeds 6, so not even one copy fits. Rows that
        // keep nothing need no room and are skipped.
        n = 4;
        if (c.copies) {
            EXPECT_FALSE(GRAddTriangle(a, b, d, vol.aBox, c.doubleSided, c.bothWindings, n, out, 6)) << "full";
        }
    }
}

TEST(GROctreeProjection, BoxVisibleAndPlanes) {
    // Three unit axes, then the origin: the view looks along +z, so a box's z is its depth.
    const float frame[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    BUPlane planes[6];
    GRComputeClippingPlanes(1.0f, 0.0f, 4.0f, frame, planes);
    struct Case {
        float c[3], e[3];
        bool visible;
    };
    // Rows hold a centre and half extents. With the far plane at 4, a box at 4.5 starts at 4.5 -
    // 0.5 = 4 and is rejected, while one at 4.4 starts at 3.9 and is visible.
    const Case cases[] = {
        {{0, 0, 2}, {0.1f, 0.1f, 0.1f}, true},   {{0, 0, 5}, {0.5f, 0.5f, 0.5f}, false},
        {{0, 0, 4.5f}, {0.5f, 0.5f, 0.5f}, false},  // touching the far plane from outside
        {{0, 0, 4.4f}, {0.5f, 0.5f, 0.5f}, true},   {{2, 0, 2}, {0.5f, 0.5f, 0.5f}, false},
        {{0, -1.4f, 2}, {0.5f, 0.5f, 0.5f}, true},  {{0, 0, -1}, {0.5f, 0.5f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c[2]);
        EXPECT_EQ(GRIsBoxVisible(c.c, c.e, planes), c.visible);
    }
}

}  // namespace
