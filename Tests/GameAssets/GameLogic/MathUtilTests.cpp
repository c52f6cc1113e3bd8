// The game's math utilities: interpolation rows, smoothing, angles, random numbers through the
// engine's seeded generator, the integer/fraction split and the rectangle blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Support/LogRecorder.h"

namespace {

constexpr float kUtilPi = 3.14159265f;

// The facade's util table answering Rand from the engine's generator, for the test.
class UtilTableScope {
public:
    // The old table pointer is saved before it is replaced. The new table lives inside this
    // object, so the global may point at it only as long as the scope exists.
    UtilTableScope() : mpSaved(gpAPIUtil) {
        // Entries other than Rand stay null, so a math function that called another util entry
        // would fail at once instead of using a leftover table.
        std::memset(&mTable, 0, sizeof mTable);
        mTable.Rand = &GLAPIUtil::Rand;
        gpAPIUtil = &mTable;
    }
    // Restoring in the destructor also covers a failed ASSERT, which leaves the test function
    // early.
    ~UtilTableScope() { gpAPIUtil = mpSaved; }

private:
    APIUtil* mpSaved;
    APIUtil mTable;
};

TEST(MathUtil, InterpolationRows) {
    struct Case {
        const char* name;
        float result;
        float expected;
    };
    // The functions run while this table is built, and the loop only compares. Linear rows move by
    // rate times time: from 5 toward 0 at rate 2 gives 3, and a step longer than the distance
    // stops at the target. Proportional rows cover that product as a share of the distance: 1 *
    // 0.5 of 10 is 5, while 4 * 0.5 would be twice the distance and is held at 10. Turning from X
    // to +Z runs against the right-hand rule about +Y, hence the negative angle.
    const Case cases[] = {
        {"linear stops at the target", MathUtil::DoLinearInterpolation(2, 0, 1, 1), 1},
        {"linear at the target stays", MathUtil::DoLinearInterpolation(2, 5, 5, 1), 5},
        {"linear downward", MathUtil::DoLinearInterpolation(2, 5, 0, 1), 3},
        {"linear downward stops", MathUtil::DoLinearInterpolation(10, 5, 0, 1), 0},
        {"proportional half way", MathUtil::DoProportionalInterpolation(1, 0, 10, 0.5f), 5},
        {"proportional never passes", MathUtil::DoProportionalInterpolation(4, 0, 10, 0.5f), 10},
        {"cubic smoothing at 0", MathUtil::DoCubicSmoothing(0, 3, 4, 1, 2), 1},
        {"cubic smoothing at 1", MathUtil::DoCubicSmoothing(1, 3, 4, 1, 2), 2},
        {"smoothing 0.5 of 0.5", MathUtil::DoLinearSmoothing(0.5f, 0.5f), 0.5f},
        {"2D angle sign", MathUtil::Get2DVectorAngle(BXVector3(1, 0, 0), BXVector3(0, 0, 1), BXVector3(0, 1, 0)), -kUtilPi / 2},
        {"2D angle other side", MathUtil::Get2DVectorAngle(BXVector3(1, 0, 0), BXVector3(0, 0, -1), BXVector3(0, 1, 0)), kUtilPi / 2},
        {"Max", MathUtil::Max(2.0f, 3.0f), 3},
        {"Min", MathUtil::Min(2.0f, 3.0f), 2},
        {"Clamp above", MathUtil::Clamp(5.0f, 0.0f, 1.0f), 1},
        {"Clamp below", MathUtil::Clamp(-5.0f, 0.0f, 1.0f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.result, c.expected, 1e-6f);
    }
}

TEST(MathUtil, LinearSmoothingEndsAt0And1AndRisesSteadilyForWidthsUpTo1) {
    // The fixed seed makes the widths repeat from run to run, so a failing width can be
    // reproduced; the trace prints it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> width(0.01f, 1.99f);
    for (int i = 0; i < 10000; ++i) {
        const float s = width(rng);
        SCOPED_TRACE(s);
        EXPECT_EQ(MathUtil::DoLinearSmoothing(0, s), 0.0f);
        // The start must be exactly 0, but the end is reached through arithmetic on the width and
        // gets a small tolerance.
        EXPECT_NEAR(MathUtil::DoLinearSmoothing(1, s), 1.0f, 1e-4f);
        // Wider blends overlap their ease-in and ease-out: only the ends are promised there.
        if (s > 1.0f) continue;
        float previous = 0.0f;
        for (int k = 1; k <= 20; ++k) {
            const float r = MathUtil::DoLinearSmoothing(float(k) / 20.0f, s);
            EXPECT_GE(r, previous - 1e-6f);
            // The curve is sampled in steps of 0.05, and the limit on one step grows with the
            // width: about 0.1 for a very narrow blend and 0.2 at width 1. The average step is
            // 0.05, so a steep middle passes but a break in the curve does not.
            EXPECT_LE(r - previous, 0.1f / (1.0f - 0.5f * s) + 1e-5f) << "no jump";
            previous = r;
        }
        // One bad width is enough to report; going on could print failures for thousands more.
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(MathUtil, RandNbrExcludesTheUpperBoundOver10000SeededDraws) {
    // The table must be in place before the first draw, because MathUtil reaches the random
    // generator through the facade. BUSRand seeds the same engine generator that this table's Rand
    // entry draws from.
    UtilTableScope table;
    BUSRand(2011);
    std::set<int32_t> seen;
    for (int i = 0; i < 10000; ++i) {
        const int32_t r = MathUtil::RandNbr(7, 3);
        ASSERT_GE(r, 3);
        ASSERT_LE(r, 6);
        seen.insert(r);
        // The float draw shares the generator with the integer draw, so the two alternate along
        // one sequence. Unlike the integer version, its upper bound is accepted as a result here.
        const float f = MathUtil::RandNbrf(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    // With the range checks above, four distinct values mean that 3, 4, 5 and 6 all came up and
    // that 7 never did.
    EXPECT_EQ(seen.size(), 4u);
    // Equal bounds leave no value below the upper one; the result is then the bound itself.
    EXPECT_EQ(MathUtil::RandNbr(4, 4), 4);
    // The same seed gives the same draws.
    BUSRand(99);
    const int32_t first = MathUtil::RandNbr(0, 1000);
    BUSRand(99);
    EXPECT_EQ(MathUtil::RandNbr(0, 1000), first);
}

TEST(MathUtil, ModFRows) {
    struct Case {
        const char* name;
        float x;
        float whole;
        float fraction;
    };
    // The split goes toward zero and both parts keep the sign, so -2.5 gives -2 and -0.5. A value
    // too large for 32 bits is divided by ten until it fits: 1e10 needs one division, giving 1e9.
    // After ten divisions 3e38 is still about 3e28, so both parts become 0.
    const Case cases[] = {
        {"-2.5", -2.5f, -2, -0.5f},
        {"2.25", 2.25f, 2, 0.25f},
        {"0", 0, 0, 0},
        {"beyond 32 bits scales by tens", 1e10f, 1e10f, 0},
        {"beyond ten scalings gives 0", 3e38f, 0, 0},
        {"NaN", NAN, 0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -7, so a call that left the whole part unwritten would fail.
        float whole = -7.0f;
        const float fraction = MathUtil::ModF(c.x, &whole);
        // NaN never compares equal, not even to itself, so this row needs its own test. Its whole
        // part is not checked.
        if (std::isnan(c.fraction)) {
            EXPECT_TRUE(std::isnan(fraction));
            continue;
        }
        EXPECT_FLOAT_EQ(whole, c.whole);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
}

TEST(MathUtil, InterpolateRectangleHoldsUvToTheEdges) {
    // The corners make the mapping easy to follow: u from -1 to 1 runs along x from 0 to 10, and v
    // does the same along y. A uv of (5, 0) is held to (1, 0) and lands at (10, 5), while (0, -2)
    // is held to (0, -1) and lands at (5, 0).
    const BXVector3 c0(0, 10, 0), c1(0, 0, 0), c2(10, 10, 0), c3(10, 0, 0);
    struct Case {
        const char* name;
        BXVector2 uv;
        BXVector3 expected;
    };
    const Case cases[] = {
        {"(5, 0): midpoint of c3 and c2", BXVector2(5, 0), BXVector3(10, 5, 0)},
        {"centre", BXVector2(0, 0), BXVector3(5, 5, 0)},
        {"corner c0", BXVector2(-3, 3), c0},
        {"corner c3", BXVector2(1, -1), c3},
        {"bottom edge", BXVector2(0, -2), BXVector3(5, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BXVector3 out;
        MathUtil::InterpolateRectangle(c.uv, c0, c1, c2, c3, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(MathUtil, GeometryTests) {
    // The intersection point is optional; with null only the yes or no answer is given.
    EXPECT_TRUE(MathUtil::SegmentSegmentIntersect(BXVector2(0, 0), BXVector2(2, 2), BXVector2(0, 2), BXVector2(2, 0), nullptr));
    BXVector2 at;
    EXPECT_TRUE(MathUtil::SegmentSegmentIntersect(BXVector2(0, 0), BXVector2(2, 2), BXVector2(0, 2), BXVector2(2, 0), &at));
    EXPECT_EQ(at, BXVector2(1, 1));
    // Parallel segments that never meet.
    EXPECT_FALSE(MathUtil::SegmentSegmentIntersect(BXVector2(0, 0), BXVector2(1, 0), BXVector2(0, 1), BXVector2(1, 1), nullptr));
    const BXVector2 square[] = {BXVector2(0, 0), BXVector2(2, 0), BXVector2(2, 2), BXVector2(0, 2)};
    EXPECT_TRUE(MathUtil::IsInPoly(BXVector2(1, 1), square, 4));
    EXPECT_FALSE(MathUtil::IsInPoly(BXVector2(3, 1), square, 4));
    // A polygon without points contains nothing, even when the array behind it is valid.
    EXPECT_FALSE(MathUtil::IsInPoly(BXVector2(1, 1), square, 0));
    const BXVector3 bary = MathUtil::GetTriangleBarycentricCoordinate(BXVector2(0, 0), BXVector2(1, 0), BXVector2(0, 1),
                                                                      BXVector2(0.25f, 0.25f));
    EXPECT_FLOAT_EQ(bary.x + bary.y + bary.z, 1.0f);
    // The first weight belongs to the corner at the origin. The point (0.25, 0.25) takes a quarter
    // from each of the other two, which leaves 0.5.
    EXPECT_FLOAT_EQ(bary.x, 0.5f);
    // Each ray is given as direction, then origin. The first reaches (3, 0, 0) at 3 and the second
    // (3, 0, 1) at 2. They pass one unit apart in z and the test still succeeds, so fT marks the
    // nearest points and true does not prove that the rays touch.
    RayIntesectionData r1{BXVector3(1, 0, 0), BXVector3(0, 0, 0)};
    RayIntesectionData r2{BXVector3(0, 1, 0), BXVector3(3, -2, 1)};
    ASSERT_TRUE(MathUtil::TestRayIntersection(r1, r2));
    EXPECT_FLOAT_EQ(r1.fT, 3.0f);
    EXPECT_FLOAT_EQ(r2.fT, 2.0f);
    // Parallel directions have no single nearest pair of points and are refused, also when their
    // lengths differ.
    RayIntesectionData parallel{BXVector3(2, 0, 0), BXVector3(0, 1, 0)};
    EXPECT_FALSE(MathUtil::TestRayIntersection(r1, parallel));
    EXPECT_EQ(MathUtil::GetClosestPtOnSegment(BXVector3(10, 0, 0), BXVector3(0, 0, 0), BXVector3(4, 3, 0)), BXVector3(4, 0, 0));
    // The offset of 1 along X equals the extent of 1, so a point on the face counts as inside.
    EXPECT_TRUE(MathUtil::IsInBox(BXVector3(0, 0, 0), BXVector3(1, 0, 0), BXVector3(1, 1, 1), BXVector3::sUnitX,
                                  BXVector3::sUnitY, BXVector3::sUnitZ));
}

TEST(MathUtil, DirectionsAndSlerp) {
    // The usual camera: up axis along the normal; stick forward goes along at.
    const BXVector3 d = MathUtil::GetDirectionFromCamera(BXMatrix3::sIdentity, BXVector3(0, 1, 0), 0, 1);
    EXPECT_NEAR((d - BXVector3(0, 0, 1)).Length(), 0.0f, 1e-6f);
    // A stick at rest must give the zero vector; there is no direction to normalise.
    EXPECT_EQ(MathUtil::GetDirectionFromCamera(BXMatrix3::sIdentity, BXVector3(0, 1, 0), 0, 0), BXVector3(0, 0, 0));
    // Turning a direction toward a target never overshoots and reaches it.
    BXVector3 current(1, 0, 0);
    for (int i = 0; i < 200; ++i) current = MathUtil::DoProportionalInterpolationNormal(5, current, BXVector3(0, 0, 1), 0.05f);
    EXPECT_NEAR((current - BXVector3(0, 0, 1)).Length(), 0.0f, 1e-5f);
    // Opposite vectors do not define a plane to turn in. The result must still have unit length
    // and must have left the start, which x below 1 shows.
    const BXVector3 opposite = MathUtil::DoProportionalInterpolationNormal(1, BXVector3(1, 0, 0), BXVector3(-1, 0, 0), 0.1f);
    EXPECT_NEAR(opposite.Length(), 1.0f, 1e-5f);
    EXPECT_LT(opposite.x, 1.0f);
    BXMatrix3 b;
    b.FromAxisAngle(BXVector3(0, 1, 0), 1.0f);
    BXMatrix3 out;
    MathUtil::SlerpRotMatrix(BXMatrix3::sIdentity, b, out, 1.0f);
    for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(out.M(k), b.M(k), 1e-5f);
    // Half way between no rotation and 1 radian about Y must be 0.5 radian about Y. Averaging the
    // matrix elements would not give a rotation matrix.
    MathUtil::SlerpRotMatrix(BXMatrix3::sIdentity, b, out, 0.5f);
    BXMatrix3 half;
    half.FromAxisAngle(BXVector3(0, 1, 0), 0.5f);
    for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(out.M(k), half.M(k), 1e-5f);
}

TEST(MathUtil, WorldToVirtualScreenCentre) {
    VirtualCamData cam;
    cam.vPos = BXVector3(0, 0, 0);
    cam.vSide = BXVector3(1, 0, 0);
    cam.vUp = BXVector3(0, 1, 0);
    cam.vAt = BXVector3(0, 0, 1);
    // A field of view of 90 degrees makes half the view height equal to the depth. At depth 5 the
    // point 5 up lies on the top edge, so its y is 0 and screen y grows downward from there. The
    // angle is the vertical one: taken horizontally, the aspect ratio of 2 would put the edge at
    // 2.5.
    cam.fFov = kUtilPi / 2;
    cam.fAspectRatio = 2.0f;
    BXVector2 out;
    MathUtil::WorldToVirtualScreen(cam, BXVector3(0, 0, 5), out, nullptr);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    MathUtil::WorldToVirtualScreen(cam, BXVector3(0, 5, 5), out, nullptr);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f) << "top edge";
}

// The axis is a unit vector perpendicular to its argument for every direction, straight up and
// straight down included (no zero vector is normalised on the way).
TEST(MathUtil, PerpendicularAxisOfEveryDirection) {
    struct Case {
        const char* name;
        BXVector3 v;
    };
    const Case cases[] = {{"up", BXVector3(0, 1, 0)},
                          {"down", BXVector3(0, -1, 0)},
                          {"nearly down", BXVector3(0.01f, -0.99995f, 0)},
                          {"forward", BXVector3(0, 0, 1)},
                          {"side", BXVector3(-1, 0, 0)}};
    // The recorder has to exist before the first call, since the check after the loop covers the
    // messages of all rows together.
    test::LogRecorder log({"game"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BXVector3 axis = MathUtil::GetPerpendicularAxis(c.v);
        EXPECT_NEAR(axis.Length(), 1.0f, 1e-5f);
        // The product of two vectors is their dot product, which is 0 when they are perpendicular.
        EXPECT_NEAR(axis * c.v, 0.0f, 1e-5f);
    }
    EXPECT_EQ(log.Count("normalize a zero length"), 0);
}

}  // namespace
