// The free fall's movement model as tables: grid and block fallbacks, node data and its
// interpolation, the two steerings, the corridor clamp, the intro speed, and the flying cars'
// spacing, sway, wrap and sampling; the start record of a fall refused when short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "GameAssets/GameLogic/Base3150/Misc/FreefallRules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"

namespace {

using namespace freefall3150;

// Checks the movement rules of the free fall and the flying cars as plain functions on values,
// with no sandbox. A steering function turns the stick input and the state kept in Lateral into a
// wanted speed, LateralStep turns that into a movement, and the caller adds it to the offset,
// clamped to the corridor where there is one. The same Lateral has to be passed from step to step,
// since both functions work on it. Most steering tests share this block, whose nodes lie at -3, 0
// and 3 on each axis.
BlockValues Block3x3() {
    BlockValues b;
    b.afMaxSpeed[0] = b.afMaxSpeed[1] = 8.0f;
    b.afRate[0] = b.afRate[1] = 4.0f;
    b.grid = MakeGrid(3, 3, 3.0f, 3.0f, Grid());
    return b;
}

// The grid is centred on 0, so its origin is -(columns - 1) * spacing / 2: four columns 2 apart
// start at -3, a single one at 0. One bad value replaces the whole grid, which the 5 by 5 rows
// show by coming back with 3 columns.
TEST(FreefallGrid, CentredAndBadValuesFallBack) {
    const Grid fallback = MakeGrid(3, 3, 3.0f, 3.0f, Grid());
    struct Case {
        const char* name;
        uint32_t columns, rows;
        float sx, sy;
        uint32_t wantColumns;
        float wantOriginX;
    };
    // Comparisons with a NaN are false, so a plain test for spacing <= 0 would let it through;
    // hence a row of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"three by three", 3, 3, 3.0f, 3.0f, 3, -3.0f},
        {"even columns", 4, 1, 2.0f, 2.0f, 4, -3.0f},
        {"one column", 1, 5, 3.0f, 3.0f, 1, 0.0f},
        {"zero columns", 0, 3, 3.0f, 3.0f, 3, -3.0f},
        {"zero rows", 3, 0, 3.0f, 3.0f, 3, -3.0f},
        {"zero spacing", 5, 5, 0.0f, 3.0f, 3, -3.0f},
        {"negative spacing", 5, 5, 3.0f, -1.0f, 3, -3.0f},
        {"spacing not a number", 5, 5, nan, 3.0f, 3, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid g = MakeGrid(c.columns, c.rows, c.sx, c.sy, fallback);
        EXPECT_EQ(g.uiColumns, c.wantColumns);
        EXPECT_FLOAT_EQ(g.fOriginX, c.wantOriginX);
    }
}

TEST(FreefallBlock, RoundTripShortAndBadGrid) {
    BlockValues v = Block3x3();
    v.fBoostTarget = 10.0f;
    v.uiDamage = 25;
    std::vector<uint8_t> bytes(kBlockSize);
    WriteBlock(bytes.data(), v);
    BlockValues r = ReadBlock(bytes.data());
    EXPECT_EQ(r.uiDamage, 25u);
    EXPECT_EQ(r.grid.uiColumns, 3u);
    EXPECT_FLOAT_EQ(r.fBoostTarget, 10.0f);
    // A block cut before the grid keeps the default grid; a zero column count likewise.
    const uint32_t cut = 0x40;
    // The block's first word is its size. The grid's bytes are still there, so only the size tells
    // the reader to leave them alone, and the damage goes back to its default as well.
    std::memcpy(bytes.data(), &cut, 4);
    r = ReadBlock(bytes.data());
    EXPECT_EQ(r.grid.uiColumns, 3u);
    EXPECT_EQ(r.uiDamage, BlockValues().uiDamage);
    // Writes the block anew to restore the size word; otherwise the next case would fail for the
    // old reason.
    WriteBlock(bytes.data(), v);
    const uint32_t zero = 0;
    // The column count lies at byte 0x64 of the block.
    std::memcpy(bytes.data() + 0x64, &zero, 4);
    EXPECT_EQ(ReadBlock(bytes.data()).grid.uiColumns, 3u);
    // Without a block the defaults apply, grid included.
    EXPECT_EQ(ReadBlock(nullptr).grid.uiColumns, 3u);
}

TEST(FreefallNodes, ReadRefusesShortRecords) {
    NodeData n;
    n.afExtents[0] = 6.0f;
    n.fSpeed = 18.0f;
    std::vector<uint8_t> bytes(kNodeDataSize);
    WriteNodeData(bytes.data(), n);
    NodeData out;
    ASSERT_TRUE(ReadNodeData(bytes.data(), &out));
    EXPECT_FLOAT_EQ(out.afExtents[0], 6.0f);
    EXPECT_FLOAT_EQ(out.fSpeed, 18.0f);
    // The record also begins with its size. Only that word is changed, so the refusal rests on the
    // stated size and not on the contents.
    const uint32_t shortSize = kNodeDataSize - 4;
    std::memcpy(bytes.data(), &shortSize, 4);
    EXPECT_FALSE(ReadNodeData(bytes.data(), &out));
    EXPECT_FALSE(ReadNodeData(nullptr, &out));
}

// The fraction is (t - a) / (b - a), so 0.45 between 0.3 and 0.6 gives 0.5. Two nodes at the same
// place would divide by zero and count as passed, with 1.
TEST(FreefallNodes, FractionAndInterpolation) {
    struct Case {
        const char* name;
        float t, a, b, f;
    };
    const Case cases[] = {
        {"start of the pair", 0.3f, 0.3f, 0.6f, 0.0f},
        {"middle", 0.45f, 0.3f, 0.6f, 0.5f},
        {"end", 0.6f, 0.3f, 0.6f, 1.0f},
        {"coincident nodes", 0.3f, 0.3f, 0.3f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(NodeFraction(c.t, c.a, c.b), c.f, 1e-5f);
    }
    NodeData a, b;
    a.fSpeed = 18.0f;
    b.fSpeed = 12.0f;
    a.afExtents[1] = 6.0f;
    b.afExtents[1] = 4.0f;
    // Each value is blended on its own: halfway between 18 and 12 is 15, between 6 and 4 is 5.
    const NodeData m = LerpNode(a, b, 0.5f);
    EXPECT_FLOAT_EQ(m.fSpeed, 15.0f);
    EXPECT_FLOAT_EQ(m.afExtents[1], 5.0f);
}

// The factor rises evenly from 0.3 by 0.2 a second, reaches 0.7 after two seconds and stays there.
TEST(FreefallSpeed, IntroFactorOverTwoSeconds) {
    const float rows[][2] = {{0.0f, 0.3f}, {1.0f, 0.5f}, {2.0f, 0.7f}, {5.0f, 0.7f}};
    for (const auto& r : rows) EXPECT_NEAR(IntroSpeedFactor(r[0]), r[1], 1e-6f) << r[0];
}

// Runs version 2 for `seconds` at 60 steps a second; the offset follows the lateral step.
BXVector2 RunVersion2(SteerStatics& s, Lateral& l, const BlockValues& b, BXVector2 input, float seconds) {
    const float dt = 1.0f / 60.0f;
    // Adding 0.5 rounds to the nearest step count, so a product just under a whole number does not
    // lose a step; 3 seconds make 180 steps.
    for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) {
        const BXVector2 speed = FreefallUpdateWantedLateralSpeedVersion2Point0(s, l, b.grid, b, input, dt, false);
        // s and l come in by reference and carry the steering state from one step to the next. The
        // last argument of LateralStep is true in the version 2 runs and false in the version 1
        // run.
        l.vOffset = l.vOffset + LateralStep(l, speed, dt, true);
    }
    return l.vOffset;
}

// With the stick at rest the offset has to settle on a node. Three columns have nodes at -3, 0 and
// 3, four have them at -4.5, -1.5, 1.5 and 4.5, so a start at 0 lies midway and the last input
// decides. From 0.2 without a stored input the nearest node is 1.5, at 1.3 against 1.7.
TEST(FreefallSteer2, SnapsToNodes) {
    struct Case {
        const char* name;
        uint32_t columns;
        BXVector2 start, lastInput;
        float wantX;
    };
    const Case cases[] = {
        {"near a node: that node", 3, BXVector2(0.5f, 0.0f), BXVector2(-1.0f, 0.0f), 0.0f},
        {"even columns, last input right", 4, BXVector2(0.0f, 0.0f), BXVector2(1.0f, 0.0f), 1.5f},
        {"even columns, last input left", 4, BXVector2(0.0f, 0.0f), BXVector2(-1.0f, 0.0f), -1.5f},
        // No stored input and no node within a quarter spacing: the nearest node.
        {"no stored input", 4, BXVector2(0.2f, 0.0f), BXVector2(0.0f, 0.0f), 1.5f},
        {"between nodes, along the last input", 3, BXVector2(1.4f, 0.0f), BXVector2(-1.0f, 0.0f), 0.0f},
        {"past the last column: back to the nearest", 3, BXVector2(5.0f, 0.0f), BXVector2(1.0f, 0.0f), 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockValues b = Block3x3();
        b.grid = MakeGrid(c.columns, 3, 3.0f, 3.0f, Grid());
        SteerStatics s;
        // The run itself gets no input, so this stored value is the only direction the steering
        // can know at its start.
        s.svLastInput = c.lastInput;
        Lateral l;
        l.vOffset = c.start;
        const BXVector2 end = RunVersion2(s, l, b, BXVector2(0.0f, 0.0f), 3.0f);
        EXPECT_NEAR(end.x, c.wantX, 0.05f);
        EXPECT_NEAR(end.y, 0.0f, 0.05f);
        // The factor must remain a finite share between -1 and 1, even after three seconds of
        // settling.
        EXPECT_TRUE(std::isfinite(l.afFactor[0]) && std::fabs(l.afFactor[0]) <= 1.0f);
    }
}

// One second of full stick to the right and three seconds of rest. The corridor of 6 less the
// radius 0.5 stops the offset at 5.5, checked at each step, and after the release it comes back to
// the column at 3.
TEST(FreefallSteer2, StickRightThenReleaseStaysOnTheNextColumn) {
    const BlockValues b = Block3x3();
    SteerStatics s;
    Lateral l;
    NodeData corridor;
    corridor.afExtents[0] = corridor.afExtents[1] = 6.0f;
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 240; ++i) {
        const BXVector2 in = i < 60 ? BXVector2(1.0f, 0.0f) : BXVector2(0.0f, 0.0f);
        const BXVector2 speed = FreefallUpdateWantedLateralSpeedVersion2Point0(s, l, b.grid, b, in, dt, false);
        // The factors go into the clamp too, which clears one that still pushes outward at the
        // wall; it would otherwise carry on into the next step.
        l.vOffset = ClampToCorridor(l.vOffset + LateralStep(l, speed, dt, true), corridor, 0.5f, l.afFactor);
        EXPECT_LE(l.vOffset.x, 5.5f + 1e-4f);
    }
    EXPECT_NEAR(l.vOffset.x, 3.0f, 0.3f);
    EXPECT_NEAR(l.vOffset.y, 0.0f, 1e-4f);
}

// While the running start flag, the last argument, is set, even a full stick gives no lateral
// speed.
TEST(FreefallSteer2, RunningStartHoldsStill) {
    const BlockValues b = Block3x3();
    SteerStatics s;
    Lateral l;
    const BXVector2 v = FreefallUpdateWantedLateralSpeedVersion2Point0(s, l, b.grid, b, BXVector2(1.0f, 0.0f), 0.1f, true);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST(FreefallSteer1, StickAtFortyFiveMovesBothAxesFully) {
    const BlockValues b = Block3x3();
    Lateral l;
    // Each axis gets about 0.636, which alone would stay below 0.75; it is the length of both
    // together that counts.
    const float k = 0.7071068f * 0.9f;  // length 0.9, within the 0.75 tolerance on one axis alone
    const float dt = 1.0f / 60.0f;
    BXVector2 v;
    for (int i = 0; i < 30; ++i) v = FreefallUpdateWantedLateralSpeedVersion1Point0(l, b.grid, b, BXVector2(k, k), dt, false);
    // Both components count as 0.9 (above the maximum tolerance): move at the input.
    EXPECT_EQ(l.aucMoveStatus[0], 1);
    EXPECT_EQ(l.aucMoveStatus[1], 1);
    // The speed follows the axis's own component and not the length: 8 * 0.636 is about 5.09.
    EXPECT_NEAR(v.x, 8.0f * k, 0.01f);
    EXPECT_NEAR(v.y, 8.0f * k, 0.01f);
    // Pushing off the grid's last node does not start a move.
    Lateral edge;
    // 3 is the last column of this grid, so there is no node further right to move to.
    edge.vOffset = BXVector2(3.0f, 0.0f);
    FreefallUpdateWantedLateralSpeedVersion1Point0(edge, b.grid, b, BXVector2(1.0f, 0.0f), dt, false);
    EXPECT_EQ(edge.aucMoveStatus[0], 0);
}

TEST(FreefallSteer1, NodeToNodeThenStop) {
    const BlockValues b = Block3x3();
    Lateral l;
    const float dt = 1.0f / 60.0f;
    // The stick is held for 20 steps, a third of a second, and released for the other 220.
    for (int i = 0; i < 240; ++i) {
        const BXVector2 in = i < 20 ? BXVector2(1.0f, 0.0f) : BXVector2(0.0f, 0.0f);
        l.vOffset = l.vOffset + LateralStep(l, FreefallUpdateWantedLateralSpeedVersion1Point0(l, b.grid, b, in, dt, false), dt, false);
    }
    EXPECT_GT(l.vOffset.x, 1.5f);  // past the middle toward the next node
    // Allows 0.6 beyond the node at 3, but no run on past the grid.
    EXPECT_LE(l.vOffset.x, 3.6f);
}

// The sphere's radius narrows the corridor on both sides: 6 - 0.5 leaves 5.5. If the width is less
// than the diameter, the offset goes to the middle: extents 0.5 and 0.1 give (0.1 - 0.5) / 2 =
// -0.2. A factor pointing outward is cleared, one pointing inward is kept.
TEST(FreefallCorridor, ClampsAndCentres) {
    struct Case {
        const char* name;
        float left, right, x, r, wantX, factor, wantFactor;
    };
    const Case cases[] = {
        {"inside", 6.0f, 6.0f, 2.0f, 0.5f, 2.0f, 1.0f, 1.0f},
        {"past right", 6.0f, 6.0f, 7.0f, 0.5f, 5.5f, 1.0f, 0.0f},
        {"past left", 6.0f, 6.0f, -7.0f, 0.5f, -5.5f, -1.0f, 0.0f},
        {"past left, factor inward kept", 6.0f, 6.0f, -7.0f, 0.5f, -5.5f, 0.5f, 0.5f},
        {"narrower than the sphere: centre", 0.3f, 0.3f, 0.2f, 0.5f, 0.0f, 1.0f, 0.0f},
        {"narrow and uneven: its centre", 0.5f, 0.1f, 0.05f, 0.5f, -0.2f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeData n;
        n.afExtents[0] = c.left;
        n.afExtents[1] = c.right;
        float f[2] = {c.factor, 0.0f};
        const BXVector2 o = ClampToCorridor(BXVector2(c.x, 0.0f), n, c.r, f);
        EXPECT_NEAR(o.x, c.wantX, 1e-5f);
        EXPECT_FLOAT_EQ(f[0], c.wantFactor);
    }
}

// A global, so that the bare function Draw can return the number that a row picks.
int32_t gDraw = 0;
int32_t Draw() { return gDraw; }

// A draw of 0 gives the smallest gap and 32767 the largest. A maximum below the minimum counts as
// the minimum, so even the highest draw leaves gaps of 6 and three cars. Gaps of zero or less,
// which would never reach the end, give no cars.
TEST(FlyingCars, SpreadWithinTheBuffer) {
    struct Case {
        const char* name;
        float length, minGap, maxGap;
        int32_t draw;
        uint32_t want;
    };
    const Case cases[] = {
        {"even gaps", 16.0f, 6.0f, 10.0f, 0, 3},          // 0, 6, 12
        {"widest gaps", 16.0f, 6.0f, 10.0f, 32767, 2},    // 0, 10
        {"zero gap refused", 16.0f, 0.0f, 10.0f, 0, 0},
        {"negative gap refused", 16.0f, -1.0f, 10.0f, 0, 0},
        {"maximum below minimum", 16.0f, 6.0f, 2.0f, 32767, 3},
        {"empty spline", 0.0f, 6.0f, 10.0f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDraw = c.draw;
        const uint32_t cap = SpreadCapacity(c.length, c.minGap);
        // The extra element also keeps buf[cap] valid where the capacity is 0.
        std::vector<float> buf(cap + 1, -1.0f);  // one guard past the capacity
        const uint32_t n = SpreadCars(c.length, c.minGap, c.maxGap, Draw, buf.data(), cap);
        EXPECT_EQ(n, c.want);
        EXPECT_EQ(buf[cap], -1.0f);
        // Stored distances lie above 0, even that of the first car at the start of the spline.
        for (uint32_t i = 0; i < n; ++i) EXPECT_GT(buf[i], 0.0f);
    }
    // A buffer smaller than the spread needs is never written past.
    gDraw = 0;
    float small[2] = {-1.0f, -1.0f};
    // A spline of 100 with gaps of 1 has room for far more cars; the capacity of 1 cuts the spread
    // short, and the count returned is that of the cars written.
    EXPECT_EQ(SpreadCars(100.0f, 1.0f, 1.0f, Draw, small, 1), 1u);
    EXPECT_EQ(small[1], -1.0f);
}

TEST(FlyingCars, SwayWrapAndSampling) {
    EXPECT_NEAR(Sway(0.5f, 1.0f, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(Sway(0.5f, 1.0f, 3.1415927f * 0.5f), 0.5f, 0.01f);  // quarter period: the peak
    // The steps of 0.37 run through a little over three periods and meet many phases, none of
    // which may exceed the amplitude.
    for (float s = 0.0f; s < 20.0f; s += 0.37f) EXPECT_LE(Sway(0.5f, 1.0f, s), 0.5f + 1e-4f);
    struct Wrap {
        float d, length, want;
    };
    // Distances wrap into the range above 0 up to and including the length: 17 becomes 1, while 16
    // and 32 both stay at the end, 16. Zero becomes a tiny positive distance.
    const Wrap wraps[] = {{5.0f, 16.0f, 5.0f}, {17.0f, 16.0f, 1.0f}, {33.0f, 16.0f, 1.0f}, {16.0f, 16.0f, 16.0f},
                          {0.0f, 16.0f, 0.000001f}, {32.0f, 16.0f, 16.0f}};
    for (const Wrap& w : wraps) EXPECT_NEAR(WrapDistance(w.d, w.length), w.want, 1e-5f) << w.d;
    // The weight falls in a straight line from 1 at no distance to 0 at the interval: 0.05 of 0.1
    // gives 0.5, and 0.2 lies beyond it.
    EXPECT_FLOAT_EQ(SampleWeight(0.0f, 0.0f, 0.1f), 1.0f);
    EXPECT_FLOAT_EQ(SampleWeight(0.05f, 0.0f, 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(SampleWeight(0.2f, 0.0f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(SampleWeight(0.0f, 0.1f, 0.1f), 0.0f);  // no interval
    float s = 0, i = 0;
    CarIntervals(10.0f, true, &s, &i);
    EXPECT_FLOAT_EQ(s, 0.07f);
    EXPECT_FLOAT_EQ(i, 0.0f);
    CarIntervals(200.0f, false, &s, &i);
    EXPECT_FLOAT_EQ(s, 0.2f);
    // Ten times the input of the call before raises the result only from 0.2 to 0.25.
    CarIntervals(2000.0f, true, &s, &i);
    EXPECT_FLOAT_EQ(s, 0.25f);
}

}  // namespace

namespace {

TEST(FreefallStart, ShortRecordsAreRefused) {
    // The accepted rows let the reader go through 68 bytes, so the buffer must hold at least that
    // many.
    std::vector<uint8_t> bytes(VK3150::kFreefallStartDataSize, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(bytes.data() + 8, &nan, 4);  // the reference vector's x
    struct Case {
        const char* name;
        const void* data;
        uint32_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"whole record", bytes.data(), 68, true},
        {"sent directly (size unknown)", bytes.data(), 0xFFFFFFFFu, true},
        {"one byte short", bytes.data(), 67, false},
        {"empty", bytes.data(), 0, false},
        {"no payload", nullptr, 68, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so no value is left from an accepted record.
        VK3150::FreefallStartData out;
        EXPECT_EQ(VK3150::ReadFreefallStartData(c.data, c.size, &out), c.accepted);
        if (c.accepted) EXPECT_EQ(out.afReference[0], 0.0f);  // not a number: 0
    }
}

}  // namespace
