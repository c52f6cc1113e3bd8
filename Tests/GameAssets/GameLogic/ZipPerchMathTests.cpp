// The web zip's and the perch's arithmetic: path shapes, the path parameter, the zip animation
// speeds, the adaptation of a path to obstacles (on a scripted path), the perch landing's
// acceleration, the predicted-path score and the get-off hold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/ZipPerchMath.h"

using namespace zipperch;

namespace {

ZipTuning DemoTuning() {
    ZipTuning t;
    t.fShortLength = 6.0f, t.fLongLength = 20.0f, t.fMinRise = 1.5f, t.fApproachLead = 2.0f;
    t.fPathStart = 0.1f, t.fPathEnd = 0.9f;
    return t;
}

void ExpectNear(const BXVector3& a, const BXVector3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(ZipPathShape, HeroAboveRaisesBothControlsByTheMinimumRise) {
    const ZipTuning t = DemoTuning();
    const ZipPathShape s = BuildZipPath({0, 10, 0}, {0, 2, 12}, 0.3f, t);
    ExpectNear(s.vStart, {0, 10, 0});
    ExpectNear(s.vEnd, {0, 2.3f, 12});
    ExpectNear(s.vStartOut, {0, 11.5f, 0});
    ExpectNear(s.vEndIn, {0, 3.8f, 12});
}

TEST(ZipPathShape, HeroFarBelowRunsToTheApproachPointOffsetFromTheTarget) {
    const ZipTuning t = DemoTuning();
    const float h = 0.3f;
    const ZipPathShape s = BuildZipPath({0, 0, 0}, {0, 8, 10}, h, t);
    // D: from the target toward the hero, horizontal, length 2 (0xE0 + h) = 4.6.
    const float lead = 2.0f * (t.fApproachLead + h);
    ExpectNear(s.vStartOut, {0, 8, 10 - lead});
    // B: E - D/2 raised by (T.y - S.y) / 4.
    ExpectNear(s.vEndIn, {0, 8.3f + 2.0f, 10 + lead * 0.5f});
}

TEST(ZipPathShape, HeroSlightlyBelowBlendsTheOffsetByItsDepth) {
    const ZipTuning t = DemoTuning();
    // 1.0 below a target with m = max(1.5, 0.3) = 1.5: r = 2/3.
    const ZipPathShape s = BuildZipPath({0, 0, 0}, {0, 1, 10}, 0.3f, t);
    const float r = 1.0f / 1.5f;
    const float kz = (10.0f - 4.6f) * r;
    ExpectNear(s.vStartOut, {0, 1.5f, kz});
    ExpectNear(s.vEndIn, {0, 1.3f + 1.5f, 10 - kz * 0.5f});
}

TEST(ZipPathShape, HeroRightUnderTheTargetApproachesAlongZ) {
    const ZipTuning t = DemoTuning();
    const BXVector3 d = ApproachOffset({0.05f, 0, 0}, {0, 8, 0}, 0.3f, t);
    ExpectNear(d, {0, 0, 4.6f});
}

TEST(ZipPathParam, RampsBetweenTheTuningsAndGuardsItsDivisions) {
    struct Case {
        float p, start, end, u;
    };
    const Case cases[] = {
        {0.05f, 0.1f, 0.9f, 0.0f}, {0.1f, 0.1f, 0.9f, 0.0f}, {0.5f, 0.1f, 0.9f, 0.5f},
        {0.9f, 0.1f, 0.9f, 1.0f},  {1.2f, 0.1f, 0.9f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f},  // equal tunings
        {0.6f, 0.7f, 0.3f, 0.0f},  {0.8f, 0.7f, 0.3f, 1.0f},                          // reversed
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ZipPathParam(c.p, c.start, c.end), c.u) << c.p << " " << c.start << " " << c.end;
    }
    EXPECT_FLOAT_EQ(ZipProgress(0.3f, 0.0f), 1.0f) << "a zero duration ends the zip";
    EXPECT_FLOAT_EQ(ZipProgress(0.3f, 0.6f), 0.5f);
    EXPECT_FLOAT_EQ(WallUpBlend(0.5f, 1.5f), 1.0f) << "a path of 1.5 or less is fully blended";
    EXPECT_FLOAT_EQ(WallUpBlend(0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(WallUpBlend(0.5f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(WallUpBlend(0.25f, 3.0f), 0.5f);
}

TEST(ZipPathParam, SmoothingBlendsByAngleAndTheKickOverrides) {
    ZipTuning t = DemoTuning();
    t.fStraightB = 0.3f, t.fStraightA = 0.8f, t.fUpB = 0.5f, t.fUpA = 1.0f, t.fDownB = 0.1f, t.fDownA = 0.6f;
    float b = 0, a = 0;
    ZipSmoothing(0.0f, false, t, b, a);
    EXPECT_FLOAT_EQ(b, 0.3f);
    EXPECT_FLOAT_EQ(a, 0.8f);
    ZipSmoothing(0.5f, false, t, b, a);
    EXPECT_FLOAT_EQ(b, 0.4f);
    EXPECT_FLOAT_EQ(a, 0.9f);
    ZipSmoothing(-1.0f, false, t, b, a);
    EXPECT_FLOAT_EQ(b, 0.1f);
    EXPECT_FLOAT_EQ(a, 0.6f);
    ZipSmoothing(-1.0f, true, t, b, a);
    EXPECT_FLOAT_EQ(b, 0.35f);
    EXPECT_FLOAT_EQ(a, 0.9f);
    EXPECT_FLOAT_EQ(SmoothZipParam(0.0f, b, a), 0.0f);
    EXPECT_FLOAT_EQ(SmoothZipParam(1.0f, b, a), 1.0f);
    EXPECT_NEAR(SmoothZipParam(0.5f, b, a), 3 * 0.25f * 0.5f * 0.35f + 3 * 0.5f * 0.25f * 0.9f + 0.125f, 1e-6f);
}

TEST(ZipAnimSpeed, ShortBetweenAndLongPaths) {
    struct Case {
        float length, blend, speedX, speedY;
    };
    // Ls 6, Ll 20, both durations 1.0 s.
    const Case cases[] = {
        {3.0f, 0.0f, 2.0f, 2.0f},    // below Ls: X = Ls / L
        {6.0f, 0.0f, 1.0f, 1.0f},    // at Ls
        {13.0f, 0.5f, 1.0f, 1.0f},   // between
        {20.0f, 1.0f, 1.0f, 1.0f},   // at Ll
        {40.0f, 1.0f, 0.5f, 0.5f},   // above Ll: Y = Ll / L
    };
    for (const Case& c : cases) {
        const ZipAnimSpeeds s = ComputeZipAnimSpeeds(c.length, 6.0f, 20.0f, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(s.fBlend, c.blend) << c.length;
        EXPECT_FLOAT_EQ(s.fSpeedX, c.speedX) << c.length;
        EXPECT_FLOAT_EQ(s.fSpeedY, c.speedY) << c.length;
    }
    // Different durations: the speeds keep the two in step.
    const ZipAnimSpeeds below = ComputeZipAnimSpeeds(3.0f, 6.0f, 20.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(below.fSpeedX, 2.0f);
    EXPECT_FLOAT_EQ(below.fSpeedY, 1.0f);
    const ZipAnimSpeeds mid = ComputeZipAnimSpeeds(13.0f, 6.0f, 20.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(mid.fSpeedX, 1.0f / 0.75f);
    EXPECT_FLOAT_EQ(mid.fSpeedY, 0.5f / 0.75f);
    // Zero durations or length: neutral speeds.
    const ZipAnimSpeeds zero = ComputeZipAnimSpeeds(10.0f, 6.0f, 20.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(zero.fSpeedX, 1.0f);
    EXPECT_FLOAT_EQ(ComputeZipAnimSpeeds(0.0f, 6.0f, 20.0f, 1.0f, 1.0f).fSpeedX, 1.0f);
    // A kind-3 zip's short limit is 1.625 times longer: a 9 m path is below it.
    EXPECT_FLOAT_EQ(ComputeZipAnimSpeeds(9.0f, 6.0f * 1.625f, 20.0f, 1.0f, 1.0f).fBlend, 0.0f);
}

TEST(ZipAnimSpeed, PhaseLockFollowsTheLongAnimation) {
    EXPECT_LT(LockedPhaseTime(0.5f, 1.0f, 0.252f, 0.5f), 0.0f) << "within 0.01: left alone";
    EXPECT_FLOAT_EQ(LockedPhaseTime(0.5f, 1.0f, 0.1f, 0.5f), 0.25f);
    EXPECT_LT(LockedPhaseTime(0.5f, 0.0f, 0.1f, 0.5f), 0.0f);
}

// A straight scripted path from (0, 0, 0) along +Z of length L; obstacles are the sweep results
// in order (a fraction and normal), then clear.
class ScriptedPath : public ZipPathWorld {
public:
    explicit ScriptedPath(float length) {
        nodes[0][0] = {0, 0, 0}, nodes[0][1] = {0, 0, 0}, nodes[0][2] = {0, 0, 1};
        nodes[1][0] = {0, 0, length}, nodes[1][1] = {0, 0, length - 1}, nodes[1][2] = {0, 0, length};
    }
    float Length() override { return nodes[1][0].z - nodes[0][0].z; }
    BXVector3 PosAtDistance(float d) override { return BXVector3(0, 0, nodes[0][0].z + d); }
    void GetNode(uint32_t i, BXVector3& p, BXVector3& in, BXVector3& out) override {
        p = nodes[i][0], in = nodes[i][1], out = nodes[i][2];
    }
    void SetNode(uint32_t i, const BXVector3& p, const BXVector3& in, const BXVector3& out) override {
        nodes[i][0] = p, nodes[i][1] = in, nodes[i][2] = out;
        ++writes;
    }
    bool Sweep(const BXVector3& from, const BXVector3& to, float& fraction, BXVector3& point,
               BXVector3& normal) override {
        sweeps.push_back(from);
        if (hits.empty()) return false;
        fraction = hits.front().fraction;
        normal = hits.front().normal;
        point = from + (to - from) * fraction;
        hits.erase(hits.begin());
        return true;
    }
    struct Hit {
        float fraction;
        BXVector3 normal;
    };
    std::vector<Hit> hits;
    std::vector<BXVector3> sweeps;
    BXVector3 nodes[2][3];
    int writes = 0;
};

TEST(ZipPathAdapt, ClearShortAndNoAttempts) {
    ScriptedPath clear(12.0f);
    const AdaptResult r = AdaptZipPath(clear, 0, 1, 3, 0.0f, {0, 1, 0});
    EXPECT_TRUE(r.bClear);
    EXPECT_EQ(r.uiSweeps, 3u) << "three segments of at most 1 m each... at most three";
    for (const BXVector3& p : clear.sweeps) EXPECT_FLOAT_EQ(p.y, kSweepLift);
    ScriptedPath shortPath(0.7f);
    shortPath.hits.push_back({0.0f, {0, 0, -1}});
    const AdaptResult s = AdaptZipPath(shortPath, 0, 1, 3, 0.0f, {0, 1, 0});
    EXPECT_FALSE(s.bClear);
    EXPECT_EQ(s.uiSweeps, 0u) << "0.25 or less left: not adapted";
    ScriptedPath none(12.0f);
    EXPECT_FALSE(AdaptZipPath(none, 0, 1, 0, 0.0f, {0, 1, 0}).bClear);
    EXPECT_TRUE(none.sweeps.empty());
}

TEST(ZipPathAdapt, TheThreeBends) {
    // Path 12 long: s = 0.25, e = 11.75, three segments of 3.8333.
    const float seg = (11.75f - 0.25f) / 3.0f;
    {
        // A hit 0.4 along (fraction on the first segment): node 0 pushed 0.5 along the normal.
        ScriptedPath p(12.0f);
        p.hits.push_back({(0.4f - 0.25f) / seg, {1, 0, 0}});
        const AdaptResult r = AdaptZipPath(p, 0, 1, 3, 0.0f, {0, 1, 0});
        EXPECT_TRUE(r.bClear && r.bChanged);
        ExpectNear(p.nodes[0][0], {0.5f, 0, 0});
        ExpectNear(p.nodes[0][2], {0.5f, 0, 1});
    }
    {
        // 1.0 along: node 0 lifted by the start up axis.
        ScriptedPath p(12.0f);
        p.hits.push_back({(1.0f - 0.25f) / seg, {0, 0, -1}});
        const AdaptResult r = AdaptZipPath(p, 0, 1, 3, 0.0f, {0, 1, 0});
        EXPECT_TRUE(r.bClear);
        ExpectNear(p.nodes[0][0], {0, 1, 0});
        ExpectNear(p.nodes[0][2], {0, 1, 1});
    }
    {
        // Farther, the normal facing node 0 from the hit: both tangents bent by 0.2 e up.
        ScriptedPath p(12.0f);
        BXVector3 back(0.0f, -1.5f, -(0.25f + 0.5f * seg));
        back.Normalize();
        p.hits.push_back({0.5f, back});
        const AdaptResult r = AdaptZipPath(p, 0, 1, 3, 0.0f, {0, 1, 0});
        EXPECT_TRUE(r.bClear);
        const float o = 0.2f * 11.75f;
        ExpectNear(p.nodes[0][0], {0, 0, 0});
        ExpectNear(p.nodes[0][2], {0, o, 1});
        ExpectNear(p.nodes[1][1], {0, o, 11});
    }
    {
        // Farther, a side wall: bent within the plane of the normal and the way back.
        ScriptedPath p(12.0f);
        p.hits.push_back({0.5f, {1, 0, 0}});
        AdaptZipPath(p, 0, 1, 3, 0.0f, {0, 1, 0});
        EXPECT_NEAR(p.nodes[0][2].y, 0.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(p.nodes[0][2].x), 0.2f * 11.75f, 1e-2f);
    }
}

TEST(ZipPathAdapt, ThreeBlockedSweepsRestoreThePathAndFlagIt) {
    ScriptedPath p(12.0f);
    for (int i = 0; i < 3; ++i) p.hits.push_back({0.5f, {0, 0, -1}});
    std::vector<uint32_t> logged;
    const AdaptResult r = AdaptZipPath(p, 0, 1, 3, 0.0f, {0, 1, 0},
                                       [](void* user, uint32_t n) { static_cast<std::vector<uint32_t>*>(user)->push_back(n); },
                                       &logged);
    EXPECT_FALSE(r.bClear);
    EXPECT_TRUE(r.bBlocked && r.bRestored);
    EXPECT_EQ(r.uiHits, 3u);
    EXPECT_EQ(logged, (std::vector<uint32_t>{1, 2, 3}));
    ExpectNear(p.nodes[0][2], {0, 0, 1});
    ExpectNear(p.nodes[1][1], {0, 0, 11});
}

TEST(PerchAccel, ReachableAndTheLimits) {
    BXVector3 a;
    // Falling from 5 m at rest onto a point 4 m ahead on the ground: t^2 = 0.5 at g -20.
    ASSERT_TRUE(NeededAccel({0, 5, 0}, {0, 0, 0}, -20.0f, 1 / 30.0f, {0, 0, 4}, a));
    EXPECT_NEAR(a.z, 2 * 4 / 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(a.y, -20.0f);
    // More than 88 horizontally.
    EXPECT_FALSE(NeededAccel({0, 5, 0}, {0, 0, 0}, -20.0f, 1 / 30.0f, {0, 0, 12}, a));
    // Arrival speed: 5.0 ahead arrives at 14.14, 5.1 ahead at 14.42 (14.3 or more).
    EXPECT_TRUE(NeededAccel({0, 5, 0}, {0, 0, 0}, -20.0f, 1 / 30.0f, {0, 0, 5.0f}, a));
    EXPECT_FALSE(NeededAccel({0, 5, 0}, {0, 0, 0}, -20.0f, 1 / 30.0f, {0, 0, 5.1f}, a));
    // Not reachable upward.
    EXPECT_FALSE(NeededAccel({0, 0, 0}, {0, 2, 0}, -20.0f, 1 / 30.0f, {0, 5, 1}, a));
    // No gravity, or no frame time where the flight time is 0.
    EXPECT_FALSE(NeededAccel({0, 5, 0}, {0, 0, 0}, 0.0f, 1 / 30.0f, {0, 0, 4}, a));
    EXPECT_FALSE(NeededAccel({0, 5, 0}, {0, 0, 0}, 1e-7f, 1 / 30.0f, {0, 0, 4}, a));
}

TEST(PerchScore, CatchRadiusZeroMeansWithinOneOfThePath) {
    // Hero moving +Z at 10: the path reaches 2 * v * 0.1 = 2 m ahead.
    const BXVector3 hero(0, 0, 0), v(0, 0, 10);
    EXPECT_NEAR(PathPerchScore({0.9f, 0, 1}, hero, v, 0.1f, 0.0f), 0.9f, 1e-5f);
    EXPECT_EQ(PathPerchScore({1.1f, 0, 1}, hero, v, 0.1f, 0.0f), kRejectedScore);
    EXPECT_EQ(PathPerchScore({0, 0, 3.05f}, hero, v, 0.1f, 0.0f), kRejectedScore) << "beyond the segment's end";
    EXPECT_NEAR(PathPerchScore({1.5f, 0, 1}, hero, v, 0.1f, 2.0f), 1.5f, 1e-5f) << "its own catch radius";
    EXPECT_NEAR(SegmentDistanceSq({3, 4, 0}, {0, 0, 0}, {0, 0, 0}), 25.0f, 1e-5f) << "a still hero";
}

TEST(GetOffHold, TheTimerAndTheWobble) {
    GetOffTimer timer;
    const float dt = 1.0f / 30.0f;
    const BXVector3 ahead(0, 0, 1);
    // The first frame remembers the direction.
    EXPECT_FALSE(timer.Update(1.0f, ahead, true, dt));
    int frames = 0;
    while (!timer.Update(1.0f, ahead, true, dt) && frames < 100) ++frames;
    EXPECT_NEAR((frames + 1) * dt, 0.4f, dt + 1e-4f);
    // A turn by 20 degrees resets; 15 degrees does not.
    GetOffTimer wobble;
    wobble.Update(1.0f, ahead, true, dt);
    wobble.Update(1.0f, ahead, true, dt);
    EXPECT_GT(wobble.fTimer, 0.0f);
    const float a15 = 15.0f * 3.14159265f / 180.0f, a20 = 20.0f * 3.14159265f / 180.0f;
    wobble.Update(1.0f, {std::sin(a15), 0, std::cos(a15)}, true, dt);
    EXPECT_GT(wobble.fTimer, dt * 1.5f);
    wobble.Update(1.0f, {std::sin(a20 + a15), 0, std::cos(a20 + a15)}, true, dt);
    EXPECT_FLOAT_EQ(wobble.fTimer, 0.0f);
    // Too little stick or no reward: reset.
    GetOffTimer weak;
    weak.Update(0.6f, ahead, true, dt);
    weak.Update(0.6f, ahead, true, dt);
    EXPECT_FLOAT_EQ(weak.fTimer, 0.0f);
    GetOffTimer locked;
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(locked.Update(1.0f, ahead, false, dt));
    // A released stick remembers (1, 0, 0).
    GetOffTimer released;
    released.Update(0.0f, ahead, true, dt);
    ExpectNear(released.vDirection, {1, 0, 0});
}

TEST(GetOffHold, ExtraSpeed) {
    EXPECT_FLOAT_EQ(GetOffSpeed(1.0f, 1.2f, 0.5f), (1.0f + 0.8f - 1.2f) / 0.5f);
    EXPECT_FLOAT_EQ(GetOffSpeed(0.1f, 1.2f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(GetOffSpeed(1.0f, 0.0f, 0.0f), 0.0f) << "no animation: no extra velocity";
}
