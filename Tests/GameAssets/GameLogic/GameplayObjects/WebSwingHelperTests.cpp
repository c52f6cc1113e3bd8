// The swing pendulum's step: small swings against the damped pendulum's closed form, the rope
// length held on a wide swing, the near-rest pull, the correction's limits and bad arguments.
#include <gtest/gtest.h>

#include <cmath>

#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"

namespace {

WebSwingHelper WsPendulum(float rope, float gravity, float limit) {
    WebSwingHelper h;
    h.hOwner = 1;
    h.fRopeLengthA = 5.0f;
    h.fRopeLengthB = 20.0f;
    h.fGravityA = h.fGravityB = gravity;
    h.fMaxSpeedA = h.fMaxSpeedB = limit;
    h.fRopeLength = rope;
    h.vAnchor = BXVector3(0.0f, 10.0f, 0.0f);
    return h;
}

// The bob at angle `theta` from straight down, in the x-y plane.
BXVector3 WsBob(const WebSwingHelper& h, float theta) {
    return h.vAnchor + BXVector3(std::sin(theta), -std::cos(theta), 0.0f) * h.fRopeLength;
}

float WsAngle(const WebSwingHelper& h, const BXVector3& p) {
    const BXVector3 d = p - h.vAnchor;
    return std::atan2(d.x, -d.y);
}

TEST(WebSwingPendulum, SmallSwingsFollowTheDampedPendulum) {
    // Near rest the pull is 15 and the speed loses 0.2 of itself per second:
    // theta'' + 0.2 theta' + (15 / L) theta = 0.
    struct Row {
        const char* name;
        float rope;
        float theta0;
    };
    const Row rows[] = {{"10 m rope, 0.15 rad", 10.0f, 0.15f}, {"6 m rope, 0.1 rad", 6.0f, 0.1f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WebSwingHelper h = WsPendulum(row.rope, 40.0f, 100.0f);
        BXVector3 p = WsBob(h, row.theta0);
        BXVector3 v(0.0f, 0.0f, 0.0f);
        const float dt = 1.0f / 60.0f;
        const double w0 = std::sqrt(15.0 / row.rope);
        const double wd = std::sqrt(w0 * w0 - 0.01);
        double worst = 0.0;
        for (int step = 1; step <= 300; ++step) {
            ASSERT_TRUE(h.StepPendulum(p, v, dt, 1.0f, &v));
            EXPECT_EQ(h.bNearRest, 1);
            p += v * dt;
            const double t = step * dt;
            const double want = row.theta0 * std::exp(-0.1 * t) * (std::cos(wd * t) + 0.1 / wd * std::sin(wd * t));
            worst = std::fmax(worst, std::fabs(WsAngle(h, p) - want));
        }
        EXPECT_LT(worst, 0.1 * row.theta0) << "within a tenth of the amplitude over 5 s";
    }
}

TEST(WebSwingPendulum, TheRopeLengthHoldsOverFiveSecondsOfFreeSwing) {
    WebSwingHelper h = WsPendulum(10.0f, 30.0f, 40.0f);
    BXVector3 p = WsBob(h, 1.2f);
    BXVector3 v(0.0f, 0.0f, 3.0f);
    const float dt = 1.0f / 60.0f;
    float worst = 0.0f;
    for (int step = 0; step < 300; ++step) {
        ASSERT_TRUE(h.StepPendulum(p, v, dt, 1.0f, &v));
        p += v * dt;
        worst = std::fmax(worst, std::fabs((p - h.vAnchor).Length() - h.fRopeLength));
    }
    EXPECT_LT(worst, 0.05f);
}

TEST(WebSwingPendulum, NearRestThePullIs15) {
    struct Row {
        const char* name;
        float theta;
        float pull;
    };
    // 0.2 rad from vertical and still: near rest; 0.5 rad: the tuning's pull.
    const Row rows[] = {{"near rest", 0.2f, 15.0f}, {"away from rest", 0.5f, 100.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WebSwingHelper h = WsPendulum(10.0f, 100.0f, 1000.0f);
        const float dt = 1.0f / 60.0f;
        BXVector3 out;
        ASSERT_TRUE(h.StepPendulum(WsBob(h, row.theta), BXVector3(0.0f, 0.0f, 0.0f), dt, 1.0f, &out));
        EXPECT_EQ(h.bNearRest, row.pull == 15.0f ? 1 : 0);
        EXPECT_NEAR(out.Length(), row.pull * dt * std::sin(row.theta) * (1.0f - 0.2f * dt), 1e-4f);
    }
}

TEST(WebSwingPendulum, TheCorrectionIsLimitedTo20AndTakenBackNextStep) {
    struct Row {
        const char* name;
        float error;  // rope start's distance beyond the rope length
        float dt;
        float speed;  // correction speed toward the anchor
    };
    const Row rows[] = {
        {"short step: 20 x error", 0.5f, 1.0f / 60.0f, 10.0f},
        {"short step: limited", 5.0f, 1.0f / 60.0f, 20.0f},
        {"long step: error / step", 0.5f, 0.1f, 5.0f},
        {"long step: limited", 5.0f, 0.1f, 20.0f},
        {"too short a rope: outward, limited", -5.0f, 0.1f, -20.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WebSwingHelper h = WsPendulum(10.0f, 0.0f, 100.0f);
        const BXVector3 start = h.vAnchor - BXVector3(0.0f, 10.0f + row.error, 0.0f);
        BXVector3 out;
        ASSERT_TRUE(h.StepPendulum(start, BXVector3(0.0f, 0.0f, 0.0f), row.dt, 1.0f, &out));
        EXPECT_NEAR(h.vRopeCorrection.y, row.speed, 1e-4f);
        // Standing still at the right length next step, the last correction comes back out.
        const BXVector3 last = h.vRopeCorrection;
        ASSERT_TRUE(h.StepPendulum(h.vAnchor - BXVector3(0.0f, 10.0f, 0.0f), last, row.dt, 1.0f, &out));
        EXPECT_NEAR(out.Length(), 0.0f, 1e-4f);
    }
}

TEST(WebSwingPendulum, TuningBlendAndBadArguments) {
    WebSwingHelper h = WsPendulum(5.0f, 0.0f, 0.0f);
    EXPECT_EQ(h.GetTuningBlend(), 0.0f) << "at length A";
    h.fRopeLength = 12.5f;
    EXPECT_FLOAT_EQ(h.GetTuningBlend(), 0.5f);
    h.fRopeLength = 40.0f;
    EXPECT_EQ(h.GetTuningBlend(), 1.0f) << "clamped beyond length B";
    h.fRopeLengthB = h.fRopeLengthA;
    EXPECT_EQ(h.GetTuningBlend(), 0.0f) << "equal lengths: the A tunables, not NaN";

    BXVector3 out(7.0f, 7.0f, 7.0f);
    const BXVector3 start(0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(h.StepPendulum(start, BXVector3(1.0f, 0.0f, 0.0f), 0.1f, 0.0f, &out)) << "speed scale 0";
    EXPECT_FALSE(h.StepPendulum(start, BXVector3(1.0f, 0.0f, 0.0f), -0.1f, 1.0f, &out)) << "negative step";
    EXPECT_FALSE(h.StepPendulum(start, BXVector3(1.0f, 0.0f, 0.0f), NAN, 1.0f, &out)) << "step not a number";
    EXPECT_EQ(out, BXVector3(7.0f, 7.0f, 7.0f));

    // A rope start on the anchor: direction (0, 0, 1), nothing divided by zero.
    WebSwingHelper at = WsPendulum(10.0f, 30.0f, 40.0f);
    ASSERT_TRUE(at.StepPendulum(at.vAnchor, BXVector3(0.0f, 0.0f, 0.0f), 0.1f, 2.0f, &out));
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
    // A speed scale: the step works on velocity / scale and gives back velocity x scale.
    WebSwingHelper a = WsPendulum(10.0f, 30.0f, 40.0f), b = WsPendulum(10.0f, 30.0f, 40.0f);
    BXVector3 va, vb;
    ASSERT_TRUE(a.StepPendulum(WsBob(a, 0.8f), BXVector3(0.0f, 2.0f, 4.0f), 0.02f, 1.0f, &va));
    ASSERT_TRUE(b.StepPendulum(WsBob(b, 0.8f), BXVector3(0.0f, 4.0f, 8.0f), 0.02f, 2.0f, &vb));
    EXPECT_NEAR((vb - va * 2.0f).Length(), 0.0f, 1e-4f);
}

TEST(WebSwingPendulum, NoOwnerNoStep) {
    WebSwingHelper h;
    BXVector3 out(1.0f, 2.0f, 3.0f), dir;
    EXPECT_FALSE(h.UpdatePendulum(0.1f, &out, 1.0f));
    EXPECT_EQ(out, BXVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(h.GetRopeDirection(dir, false), 0.0f);
    EXPECT_EQ(dir, BXVector3(0.0f, 0.0f, 1.0f));
}

}  // namespace
