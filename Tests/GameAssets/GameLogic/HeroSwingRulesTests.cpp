// The swing's rules that need no world: the shared swing-and-zip button, the steering the swing
// adds to the pendulum, the two rope ratios, and the pendulum keeping its rope over a free swing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"

namespace {

// A step exact in binary, so the 0.2 s and 0.65 s bounds fall between frames.
constexpr float kDt = 0.0625f;

// Runs the shared button over a list of values, one per frame; the frame (index) at which the
// swing and the zip were first decided (-1 never).
struct ButtonResult {
    int swing = -1;
    int zip = -1;
};
ButtonResult RunButton(const std::vector<float>& values, float dt = kDt) {
    BaseHeroVK::SwingButtonTimers t;
    ButtonResult r;
    for (size_t i = 0; i < values.size(); ++i) {
        bool swing = false, zip = false;
        BaseHeroVK::SameButtonStep(t, values[i], dt, swing, zip);
        if (swing && r.swing < 0) r.swing = int(i);
        if (zip && r.zip < 0) r.zip = int(i);
    }
    return r;
}

std::vector<float> Held(float value, int frames, int releasedAfter = 0) {
    std::vector<float> v(size_t(frames), value);
    v.insert(v.end(), size_t(releasedAfter), 0.0f);
    return v;
}

}  // namespace

TEST(HeroSwingRules, SharedButtonHoldSwingsTapZips) {
    // Frames of 0.0625 s: the hold passes 0.2 s on the 4th frame above 0.4.
    struct Case {
        const char* what;
        std::vector<float> values;
        int swing;
        int zip;
    } cases[] = {
        {"held 0.2 s swings", Held(1.0f, 10), 3, -1},
        {"a tap of 3 frames zips on release", Held(1.0f, 3, 2), -1, 3},
        {"held too lightly never swings; its release zips", Held(0.3f, 10, 1), -1, 10},
        {"a swing held and let go does not zip", Held(1.0f, 25, 1), 3, -1},
        {"never pressed", Held(0.0f, 10), -1, -1},
    };
    for (const Case& c : cases) {
        const ButtonResult r = RunButton(c.values);
        EXPECT_EQ(r.swing, c.swing) << c.what;
        EXPECT_EQ(r.zip, c.zip) << c.what;
    }
}

TEST(HeroSwingRules, ADropWhileAboveTheThresholdCountsAsRelease) {
    // 1.0 for two frames, then 0.6 (still above 0.4): the drop is a release, a tap: a zip.
    const ButtonResult r = RunButton({1.0f, 1.0f, 0.6f, 0.6f});
    EXPECT_EQ(r.zip, 2);
    EXPECT_EQ(r.swing, -1);
}

TEST(HeroSwingRules, ForwardPushIsTargetMinusSpeedAlongTheUnitForward) {
    // Rope straight up, stick forward at full magnitude, a short rope (ratio 0): target p = 10.
    BaseHeroVK::SwingSteerTuning t;
    t.fForwardShort = 10.0f, t.fForwardLong = 20.0f, t.fSideShort = 4.0f, t.fSideLong = 8.0f;
    const BXVector3 up(0.0f, 1.0f, 0.0f), fwd(0.0f, 0.0f, 1.0f);
    struct Case {
        float speed;
        float push;
    } cases[] = {
        {0.09f, 10.0f},  // at or below 0.1 the speed counts as 0
        {0.11f, 9.89f},
        {5.0f, 5.0f},
        {14.0f, -4.0f},  // faster than the target: braking
    };
    for (const Case& c : cases) {
        const BXVector3 steer = BaseHeroVK::WebSwingSteering(up, BXVector3(0.0f, 0.0f, c.speed), fwd, fwd, 1.0f, 0.0f, t);
        EXPECT_NEAR(steer.z, c.push, 1e-4f) << "speed " << c.speed;
        EXPECT_NEAR(steer.x, 0.0f, 1e-6f);
    }
    // The long rope blends toward its own target.
    const BXVector3 half = BaseHeroVK::WebSwingSteering(up, BXVector3(), fwd, fwd, 1.0f, 0.5f, t);
    EXPECT_NEAR(half.z, 15.0f, 1e-4f);
}

TEST(HeroSwingRules, SidewaysSteeringScalesWithTheRopeUprightnessAndNoneWhileTheRopePointsDown) {
    BaseHeroVK::SwingSteerTuning t;
    t.fForwardShort = 10.0f, t.fSideShort = 4.0f;
    const BXVector3 fwd(0.0f, 0.0f, 1.0f), right(1.0f, 0.0f, 0.0f);
    const float c = std::sqrt(0.5f);
    const BXVector3 tilted(0.0f, c, c);
    const BXVector3 side = BaseHeroVK::WebSwingSteering(tilted, BXVector3(), fwd, right, 1.0f, 0.0f, t);
    EXPECT_NEAR(side.x, 4.0f * c, 1e-4f);
    // The anchor below or level with the hero: no steering at all.
    for (const BXVector3& rope : {BXVector3(0.0f, -1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f)}) {
        const BXVector3 none = BaseHeroVK::WebSwingSteering(rope, BXVector3(0.0f, 0.0f, 3.0f), fwd, fwd, 1.0f, 0.0f, t);
        EXPECT_EQ(none.SquaredLength(), 0.0f);
    }
}

TEST(HeroSwingRules, TheTwoRopeRatiosAndTheirDegenerateTunings) {
    // Growing with the length between the two tunings, clamped; equal tunings give 0, not NaN.
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeLengthRatio(12.0f, 4.0f, 20.0f), 0.5f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeLengthRatio(2.0f, 4.0f, 20.0f), 0.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeLengthRatio(30.0f, 4.0f, 20.0f), 1.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeLengthRatio(12.0f, 8.0f, 8.0f), 0.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeLengthRatio(NAN, 4.0f, 20.0f), 0.0f);
    // Growing as the rope gets shorter than the ideal length.
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeShortness(BaseHeroVK::skfIdealWebLength), 0.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeShortness(3.5f), 1.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeShortness(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::RopeShortness(40.0f), 0.0f);
}

TEST(HeroSwingRules, PendulumKeepsItsRopeOverFiveSecondsOfFreeSwing) {
    // 60 steps a second, released 40 degrees out with no speed; the rope length holds to 0.05.
    WebSwingHelper h;
    h.fRopeLengthA = 4.0f, h.fRopeLengthB = 16.0f;
    h.fGravityA = 20.0f, h.fGravityB = 20.0f, h.fMaxSpeedA = 30.0f, h.fMaxSpeedB = 30.0f;
    h.fRopeLength = 10.0f;
    h.vAnchor = BXVector3(0.0f, 10.0f, 0.0f);
    const float a = 40.0f * 3.14159265f / 180.0f;
    BXVector3 pos(0.0f, 10.0f - 10.0f * std::cos(a), 10.0f * std::sin(a)), v;
    float worst = 0.0f;
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 300; ++i) {
        BXVector3 out;
        ASSERT_TRUE(h.StepPendulum(pos, v, dt, 1.0f, &out));
        v = out;
        pos += v * dt;
        worst = std::fmax(worst, std::fabs((h.vAnchor - pos).Length() - h.fRopeLength));
    }
    EXPECT_LT(worst, 0.05f);
}

TEST(HeroSwingRules, NearRestPullIsFifteen) {
    WebSwingHelper h;
    h.fGravityA = 50.0f, h.fGravityB = 50.0f, h.fMaxSpeedA = 30.0f, h.fMaxSpeedB = 30.0f;
    h.fRopeLength = 5.0f;
    h.vAnchor = BXVector3(0.0f, 5.0f, 0.0f);
    // Hanging straight below, slow and sideways: the near-rest pull, not the tuning's.
    BXVector3 out;
    ASSERT_TRUE(h.StepPendulum(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f), 0.1f, 1.0f, &out));
    EXPECT_EQ(h.bNearRest, 1);
    EXPECT_EQ(WebSwingHelper::kNearRestPull, 15.0f);
}
