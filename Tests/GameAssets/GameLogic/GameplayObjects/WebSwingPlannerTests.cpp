// The hero's swing planning: the free swing point, the predicted rope and its caps, the
// two-attempt choice and the tuning read from the hero's block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/WebSwingPlanner.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/GameplayObjects/FakeAnchorWorld.h"

namespace {

using anchortest::FakeAnchorWorld;

// Runs the swing planner against a fake world whose ray, arc and zone answers are set by each
// test, then compares the anchor, the rope length and the pendulum with worked numbers. SpRig
// passes the world to an AnchorHelper, and that together with a WebSwingHelper to the planner.
// GetFreeWebSwingPt finds a point and stores a planned length, which GetPathPredictionRopeLength
// falls back on, so the first has to run before the second. DetermineSwingParams does the whole
// choice and writes to the pendulum only when it succeeds.
constexpr float kSpIdeal = WebSwingPlanner::skfIdealWebLength;

// Members are built in the order they are declared, so world must stay above anchors, and anchors
// and pendulum above the planner that is given both.
struct SpRig {
    FakeAnchorWorld world;
    AnchorHelper anchors{&world};
    WebSwingHelper pendulum;
    WebSwingPlanner planner{anchors, pendulum};
    SwingHeroState hero;

    SpRig() {
        hero.hHero = 1;
        hero.uiState = WebSwingPlanner::kState_Jump;
        // Row 2 is the camera's front, here level along +z, so "ahead" means +z wherever a test
        // leaves the camera alone.
        world.camAxes = BXMatrix3(BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    }
};

// A ray answer that hits at the given points, one per call, then nothing.
std::function<uint32_t(const PSRayIntersectionIn&, PSRayIntersectionOut&)> SpHits(std::vector<BXVector3> hits) {
    // The counter sits behind a shared_ptr because std::function may copy the lambda and all
    // copies must count together. It also lets the lambda advance the count without being mutable.
    auto calls = std::make_shared<size_t>(0);
    return [hits, calls](const PSRayIntersectionIn&, PSRayIntersectionOut& out) -> uint32_t {
        // After the last listed hit each further ray is clear, so the length of the list decides
        // which ray of a plan is the first to go free.
        if (*calls >= hits.size()) return 0;
        out.vPoint = hits[(*calls)++];
        return 1;
    };
}

// A free point whose ray meets an area's fence (a surface met through the fence word alone) is
// refused: the swing would pull the hero through the fence.
TEST(SwingFreePoint, AFenceInTheWayRefusesTheFreePoint) {
    SpRig r;
    r.world.ray = [](const PSRayIntersectionIn&, PSRayIntersectionOut& out) -> uint32_t {
        out.vPoint = BXVector3(0.0f, 5.0f, 6.0f);
        out.uiMask = AnchorHelper::kFenceSurface;
        return 1;
    };
    GetAnchorData data;
    EXPECT_FALSE(r.planner.GetFreeWebSwingPt(r.hero, data, nullptr, nullptr));
    // A fence ends the search after one ray. An ordinary hit would lead to a second ray toward a
    // point just above it.
    EXPECT_EQ(r.world.rays.size(), 1u);
}

TEST(SwingFreePoint, APlainFreePointAheadAndAbove) {
    SpRig r;
    GetAnchorData data;
    BXVector3 side, wanted;
    ASSERT_TRUE(r.planner.GetFreeWebSwingPt(r.hero, data, &side, &wanted));
    // The point is 10 up and 13 ahead, sqrt(100 + 169) = 16.401 away, which is close to the ideal
    // length.
    EXPECT_EQ(wanted, BXVector3(0.0f, 10.0f, 13.0f));
    EXPECT_EQ(data.vPoint, wanted);
    // On a clear ray the planned length is the ideal length less 0.5, not the measured distance to
    // the point.
    EXPECT_FLOAT_EQ(r.planner.GetPlannedRopeLength(), kSpIdeal - 0.5f);
    EXPECT_EQ(data.hAnchor, kInvalidGameObjHandle);
    EXPECT_EQ(data.Params.hPath, kInvalidGameObjHandle);
    EXPECT_EQ(side, BXVector3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(r.world.rays.size(), 1u);
    const PSRayIntersectionIn& ray = r.world.rays[0];
    // The ray starts 0.2 above the hero's position, and hIgnored holds the hero's own handle so
    // that it can't hit the hero.
    EXPECT_EQ(BXVector3(ray.vOrigin), BXVector3(0.0f, 0.2f, 0.0f));
    EXPECT_EQ(ray.uiFlags, 8u);
    EXPECT_EQ(ray.uiObjMask, 1u);
    EXPECT_EQ(ray.uiEnvMask, 1u | AnchorHelper::kFenceSurface) << "the areas' fences are met too";
    EXPECT_EQ(ray.uiEnvExcludedMask, 0x2000000u);
    EXPECT_EQ(ray.hIgnored, 1u);
    // The left hand swings on the other side.
    r.hero.bLeftHand = true;
    ASSERT_TRUE(r.planner.GetFreeWebSwingPt(r.hero, data, &side));
    EXPECT_EQ(side, BXVector3(-1.0f, 0.0f, 0.0f));
}

TEST(SwingFreePoint, ALowCeilingGivesTheDistanceToTheCeilingPoint) {
    struct Row {
        const char* name;
        BXVector3 second;
        bool accepted;
    };
    // The point is put 0.1 below the second hit. The first row gives (0, 3.9, 4), 5.59 away, which
    // is long enough. The second gives (0, 1.9, 1), only 2.15 away, and is refused.
    const Row rows[] = {
        {"ceiling 4 m up, 4 m ahead", BXVector3(0.0f, 4.0f, 4.0f), true},
        {"ceiling 2 m up, 1 m ahead: too short", BXVector3(0.0f, 2.0f, 1.0f), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpRig r;
        r.world.ray = SpHits({BXVector3(0.0f, 4.0f, 5.2f), row.second});
        GetAnchorData data;
        EXPECT_EQ(r.planner.GetFreeWebSwingPt(r.hero, data), row.accepted);
        const BXVector3 q(row.second.x, row.second.y - 0.1f, row.second.z);
        // The point and the planned length are written even when the answer is false, so a caller
        // must go by the return value and not by the data.
        EXPECT_EQ(data.vPoint, q);
        EXPECT_FLOAT_EQ(r.planner.GetPlannedRopeLength(), q.Length());
        EXPECT_EQ(data.ucOnSurface, 1);
        ASSERT_EQ(r.world.rays.size(), 2u);
        EXPECT_EQ(BXVector3(r.world.rays[1].vDelta), BXVector3(0.0f, 4.1f, 5.2f)) << "toward just above the first hit";
    }
    {
        SCOPED_TRACE("first ray hits, second clear");
        SpRig r;
        // Only the first ray hits here, so the point just above that hit is used itself: (0, 6.1,
        // 7.8), about 9.9 away. It touches nothing, hence ucOnSurface 0.
        r.world.ray = SpHits({BXVector3(0.0f, 6.0f, 7.8f)});
        GetAnchorData data;
        ASSERT_TRUE(r.planner.GetFreeWebSwingPt(r.hero, data));
        EXPECT_EQ(data.vPoint, BXVector3(0.0f, 6.1f, 7.8f));
        EXPECT_FLOAT_EQ(r.planner.GetPlannedRopeLength(), BXVector3(0.0f, 6.1f, 7.8f).Length());
        EXPECT_EQ(data.ucOnSurface, 0);
    }
}

TEST(SwingFreePoint, StickAndCameraDirections) {
    struct Row {
        const char* name;
        BXVector3 front;
        BXVector3 stick;
        float magnitude;
        BXVector3 wanted;
    };
    // The camera front (0.6, -0.8, 0) loses its y and is scaled back to length 1, giving (1, 0, 0)
    // and a point 13 along x. A stick magnitude of 0.1 counts as released and 0.5 as held.
    const Row rows[] = {
        {"stick released: flattened camera front", BXVector3(0.6f, -0.8f, 0.0f), BXVector3(0.0f, 0.0f, -1.0f), 0.1f,
         BXVector3(13.0f, 10.0f, 0.0f)},
        {"stick held: its direction", BXVector3(0.6f, -0.8f, 0.0f), BXVector3(0.0f, 0.0f, -1.0f), 0.5f,
         BXVector3(0.0f, 10.0f, -13.0f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SpRig r;
        r.world.camAxes.row[2] = row.front;
        r.hero.vStickDir = row.stick;
        r.hero.fStickMagnitude = row.magnitude;
        GetAnchorData data;
        BXVector3 wanted;
        ASSERT_TRUE(r.planner.GetFreeWebSwingPt(r.hero, data, nullptr, &wanted));
        EXPECT_NEAR((wanted - row.wanted).Length(), 0.0f, 1e-5f);
    }
    {
        SCOPED_TRACE("camera-adjusted states: a rope of the ideal length at the clamped angle");
        SpRig r;
        r.hero.bAdjustWithCam = true;
        // At 35 degrees the ideal length of 16.4 splits into about 9.4 up and 13.4 ahead, instead
        // of the fixed 10 and 13.
        r.world.camAxes.row[2] = BXVector3(0.0f, 0.0f, 1.0f);  // level: 35 degrees, the maximum
        GetAnchorData data;
        BXVector3 wanted;
        ASSERT_TRUE(r.planner.GetFreeWebSwingPt(r.hero, data, nullptr, &wanted));
        EXPECT_NEAR(wanted.Length(), kSpIdeal, 1e-3f);
        EXPECT_NEAR(std::atan2(wanted.y, wanted.z), 0.6108652f, 1e-4f) << "35 degrees above the level";
    }
    {
        SCOPED_TRACE("in a no-swing zone: refused");
        SpRig r;
        // The rays are all clear in this rig, so the refusal can come only from the zone answer.
        r.world.swingPoint = [](const BXVector3&) { return false; };
        GetAnchorData data;
        EXPECT_FALSE(r.planner.GetFreeWebSwingPt(r.hero, data));
    }
}

TEST(SwingPrediction, ArcAndCaps) {
    SpRig r;
    GetAnchorData data;
    data.vPoint = BXVector3(0.0f, 10.0f, 0.0f);
    // Called for the planned length it stores. It also overwrites the point, so the point is set
    // again below.
    r.planner.GetFreeWebSwingPt(r.hero, data);  // planned 15.9
    data.vPoint = BXVector3(0.0f, 10.0f, 0.0f);
    // An anchor straight above leaves no horizontal direction to swing in, and scaling that zero
    // vector to length 1 would give NaN.
    EXPECT_FLOAT_EQ(r.planner.GetPathPredictionRopeLength(r.hero, data), kSpIdeal - 0.5f)
        << "anchor straight above: the planned length, not NaN";
    data.vPoint = BXVector3(0.0f, 8.0f, 6.0f);
    EXPECT_FLOAT_EQ(r.planner.GetPathPredictionRopeLength(r.hero, data), kSpIdeal - 0.5f) << "nothing on the arc";
    TestArcCircleCollisionInputData seen;
    // The anchor (0, 8, 6) is 10 from the hero, which is the arc's radius. The hit at 7 is 0.7 of
    // that, so the rope becomes 7 - 0.1 = 6.9.
    r.world.arc = [&](const TestArcCircleCollisionInputData& in, float& d, BXVector3& hit) {
        seen = in;
        d = 7.0f;
        hit = BXVector3(0.0f, 0.0f, 8.0f);
        return true;
    };
    EXPECT_FLOAT_EQ(r.planner.GetPathPredictionRopeLength(r.hero, data), 6.9f) << "D / radius 0.7: D - 0.1";
    EXPECT_EQ(seen.uiTag, 0x4E3F0014u);
    EXPECT_FLOAT_EQ(seen.fRadius, 10.0f);
    EXPECT_EQ(seen.uiEnvMask, 0x400400u);
    EXPECT_EQ(seen.uiEnvExcludedMask, 16u);
    EXPECT_NEAR((BXVector3(seen.vEnd) - BXVector3(0.0f, 8.01f, 7.0f)).Length(), 0.0f, 1e-5f);
    // A hit at 2 is only 0.2 of the radius and counts as early, so a ray looks for a floor below
    // it. With none found the result is still the distance less 0.1.
    r.world.arc = [](const TestArcCircleCollisionInputData&, float& d, BXVector3& hit) {
        d = 2.0f;
        hit = BXVector3(0.0f, 0.0f, 8.0f);
        return true;
    };
    EXPECT_FLOAT_EQ(r.planner.GetPathPredictionRopeLength(r.hero, data), 1.9f) << "early hit, nothing below it";
    // The floor lies at -2 under the hit, yet the rope becomes 8, the anchor's height, and not the
    // 10 between anchor and floor.
    r.world.ray = SpHits({BXVector3(0.0f, -2.0f, 8.0f)});
    EXPECT_FLOAT_EQ(r.planner.GetPathPredictionRopeLength(r.hero, data), 8.0f) << "floor under the hit: anchor height";

    struct Row {
        const char* name;
        uint32_t state;
        float cap;  // anchor 12 m, hero at 2 m, length 20
    };
    // The cap is the anchor's height over the hero, 12 - 2 = 10, plus a margin that depends on the
    // state: 0 for Idle and Run, 1.25 for the two jump states, 3.25 for DoubleJump. The starting
    // length of 20 is above all of them, so each cap shows.
    const Row rows[] = {
        {"Idle", 4, 10.0f},      {"Run", 5, 10.0f},         {"Jump", 8, 11.25f},
        {"JumpOut", 9, 11.25f},  {"DoubleJump", 11, 13.25f}, {"other states keep it", 45, 20.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SwingHeroState h;
        h.uiState = row.state;
        h.vPos = BXVector3(0.0f, 2.0f, 0.0f);
        float length = 20.0f;
        WebSwingPlanner::FineTunePredictedPathRope(h, length, 12.0f);
        EXPECT_FLOAT_EQ(length, row.cap);
    }
}

TEST(SwingChoice, DetermineSwingParamsRetriesFiveHigherOnce) {
    {
        SCOPED_TRACE("first point too short: the point 5 m higher is taken");
        SpRig r;
        // These two hits use up the first attempt: its point ends at (0, 1.9, 1), about 2.15 away
        // and too short. The third ray belongs to the second attempt and is clear, so the raised
        // point is taken whole.
        r.world.ray = SpHits({BXVector3(0.0f, 2.0f, 2.6f), BXVector3(0.0f, 2.0f, 1.0f)});
        ASSERT_TRUE(r.planner.DetermineSwingParams(r.hero, 2));
        EXPECT_EQ(r.planner.GetCurrentAnchor().vPoint, BXVector3(0.0f, 15.0f, 13.0f));
        EXPECT_EQ(r.pendulum.vAnchor, BXVector3(0.0f, 15.0f, 13.0f));
        EXPECT_EQ(r.pendulum.vSecondAnchor, BXVector3(0.0f, 15.0f, 13.0f));
        // The planned length less 2 (under Jump's cap of 15 + 1.25).
        EXPECT_FLOAT_EQ(r.pendulum.fRopeLength, kSpIdeal - 0.5f - 2.0f);
        EXPECT_EQ(r.world.rays.size(), 3u);
    }
    {
        SCOPED_TRACE("both points too short: no swing");
        SpRig r;
        // The hit moves with the ray's origin, so each attempt meets a surface close by and
        // raising the point doesn't help.
        r.world.ray = [](const PSRayIntersectionIn& in, PSRayIntersectionOut& out) -> uint32_t {
            out.vPoint = BXVector3(in.vOrigin) + BXVector3(0.0f, 1.0f, 0.5f);
            return 1;
        };
        // 99 is a marker. It must survive, because a failed choice may not leave the pendulum half
        // changed.
        r.pendulum.fRopeLength = 99.0f;
        EXPECT_FALSE(r.planner.DetermineSwingParams(r.hero, 2));
        EXPECT_EQ(r.pendulum.fRopeLength, 99.0f) << "nothing committed";
        EXPECT_FALSE(r.planner.DetermineSwingParams(r.hero, 0)) << "no attempts";
    }
    {
        SCOPED_TRACE("a predicted rope under 9 m tries higher first; the higher one is kept");
        SpRig r;
        int arcs = 0;
        r.world.arc = [&](const TestArcCircleCollisionInputData& in, float& d, BXVector3& hit) {
            ++arcs;
            d = in.fRadius * 0.6f;
            hit = BXVector3(0.0f, 0.0f, 5.0f);
            // The centre is at height 10 on the first attempt and 15 on the second, so 12 tells
            // them apart.
            return in.vCentre.y < 12.0f;  // only the lower point's arc is blocked
        };
        ASSERT_TRUE(r.planner.DetermineSwingParams(r.hero, 2));
        EXPECT_EQ(arcs, 2);
        EXPECT_EQ(r.planner.GetCurrentAnchor().vPoint, BXVector3(0.0f, 15.0f, 13.0f));
    }
    {
        SCOPED_TRACE("DoubleJump caps the rope at the anchor height over the hero plus 3.25");
        SpRig r;
        r.hero.uiState = WebSwingPlanner::kState_DoubleJump;
        r.hero.vPos = BXVector3(0.0f, 4.0f, 0.0f);
        r.world.arc = [](const TestArcCircleCollisionInputData&, float&, BXVector3&) { return false; };
        ASSERT_TRUE(r.planner.DetermineSwingParams(r.hero, 2));
        EXPECT_EQ(r.planner.GetCurrentAnchor().vPoint, BXVector3(0.0f, 14.0f, 13.0f));
        // The anchor is 14 - 4 = 10 over the hero, which gives a cap of 13.25. The planned 15.9
        // less 2 is 13.9, so the cap wins. Were the 2 taken off after the cap, the result would be
        // 11.25.
        EXPECT_FLOAT_EQ(r.pendulum.fRopeLength, 13.25f);
    }
}

TEST(SwingTuning, InitWebSwingParamsReadsTheHeroBlock) {
    // The size reaches just past the last field used, the float at 0x1D0. The block's first word
    // holds this size.
    std::vector<uint8_t> block(0x1D4, 0);
    const uint32_t size = uint32_t(block.size());
    std::memcpy(block.data(), &size, 4);
    auto put = [&](uint32_t offset, float v) { std::memcpy(block.data() + offset, &v, 4); };
    put(0x28, 2.0f), put(0x2C, 30.0f), put(0x30, 3.0f), put(0x54, 25.0f), put(0x15C, 0.5f), put(0x160, 0.3f);
    put(0x164, 0.3f), put(0x1C0, 0.4f), put(0x1C4, 0.25f), put(0x1C8, 0.35f), put(0x1CC, 0.6f), put(0x1D0, 0.4f);
    put(0x190, 20.0f), put(0x18C, 5.0f), put(0xB8, 30.0f), put(0xBC, 25.0f), put(0xAC, 60.0f), put(0xA8, 35.0f);
    SpRig r;
    r.world.objects[7] = {};
    r.planner.InitWebSwingParams(block.data(), 7);
    const HeroAnchorParams& p = r.anchors.GetParams();
    EXPECT_EQ(r.anchors.GetOwner(), 7u);
    EXPECT_EQ(p.fMinHeight, 2.0f);
    EXPECT_EQ(p.fMaxHeight, 30.0f);
    EXPECT_EQ(p.fMinDistSq, 9.0f);
    // The two distance limits are kept squared, 3 x 3 = 9 and 25 x 25 = 625, while fExtendedDist
    // stays a plain 25.
    EXPECT_EQ(p.fMaxDistSq, 625.0f);
    EXPECT_EQ(p.fExtendedDist, 25.0f);
    EXPECT_EQ(p.fWindowX, 0.5f);
    EXPECT_EQ(p.fDistanceWeight, 0.3f);
    EXPECT_EQ(p.fWeightBelow, 0.4f);
    EXPECT_EQ(r.pendulum.hOwner, 7u);
    EXPECT_EQ(r.pendulum.fRopeLengthB, 20.0f);
    EXPECT_EQ(r.pendulum.fRopeLengthA, 5.0f);
    EXPECT_EQ(r.pendulum.fGravityA, 30.0f);
    EXPECT_EQ(r.pendulum.fMaxSpeedA, 25.0f);
    EXPECT_EQ(r.pendulum.fGravityB, 60.0f);
    EXPECT_EQ(r.pendulum.fMaxSpeedB, 35.0f);
    // A block too short for the window's fields reads them as 0; a NaN reads as 0.
    std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 0x100);
    // The size word has to shrink with the block. Left at 0x1D4 it would claim fields at 0x15C and
    // beyond, which lie past the end of this vector.
    const uint32_t shortSize = 0x100;
    std::memcpy(shortBlock.data(), &shortSize, 4);
    const float nan = NAN;
    std::memcpy(shortBlock.data() + 0x28, &nan, 4);
    HeroAnchorParams q;
    WebSwingPlanner::ReadHeroAnchorParams(shortBlock.data(), q);
    EXPECT_EQ(q.fMinHeight, 0.0f);
    // This field is inside the short block and still reads 30, so one bad or absent field does not
    // discard the others.
    EXPECT_EQ(q.fMaxHeight, 30.0f);
    EXPECT_EQ(q.fWindowX, 0.0f);
    EXPECT_EQ(q.fWeightBelow, 0.0f);
    // q still holds 30 from the read above, so the 0 proves that a null block clears the result
    // instead of leaving it alone.
    WebSwingPlanner::ReadHeroAnchorParams(nullptr, q);
    EXPECT_EQ(q.fMaxHeight, 0.0f) << "no block";
}

}  // namespace
