// The turrets' pure pieces: the aimed-shot cone, a step along a stand's rail (the mirror at both
// ends, a step longer than the rail held inside it) and a facing's heading.
#include <gtest/gtest.h>

#include <cmath>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"

namespace {

BUVector3 Turned(float degrees) {
    const float r = degrees * 0.0174532925f;
    return BUVector3(std::sin(r), 0.0f, std::cos(r));
}

}  // namespace

TEST(TurretMath, ConeHoldsTargetsWithin45Degrees) {
    const BUVector3 facing(0.0f, 0.0f, 1.0f);
    struct Case {
        float degrees;
        bool in;
    };
    for (const Case& c : {Case{0.0f, true}, Case{17.0f, true}, Case{44.0f, true}, Case{-44.0f, true}, Case{46.0f, false},
                          Case{-46.0f, false}, Case{180.0f, false}, Case{135.0f, false}}) {
        EXPECT_EQ(turret::InCone(facing, Turned(c.degrees) * 10.0f), c.in) << c.degrees;
    }
    // A target above the barrel's line counts by its full angle, not its bearing alone.
    EXPECT_FALSE(turret::InCone(facing, BUVector3(0.0f, 11.0f, 10.0f)));
}

TEST(TurretMath, RailStepMirrorsAtBothEnds) {
    struct Case {
        float distance, direction, length, step;
        float wantDistance, wantDirection;
        bool turned;
    };
    const Case cases[] = {
        {9.0f, 1.0f, 10.0f, 2.0f, 9.0f, -1.0f, true},     // 4 m/s for 0.5 s from 9: back to 9
        {0.2f, -1.0f, 10.0f, 0.5f, 0.3f, 1.0f, true},     // below 0: -0.3 becomes 0.3
        {4.0f, 1.0f, 10.0f, 2.0f, 6.0f, 1.0f, false},     // on the way
        {9.0f, 1.0f, 10.0f, 50.0f, 0.0f, -1.0f, true},    // 100 m/s for 0.5 s: held at an end, never -40
        {1.0f, -1.0f, 10.0f, 50.0f, 10.0f, 1.0f, true},   // the same towards the start
        {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, true},      // a rail of no length
    };
    for (const Case& c : cases) {
        const turret::RailStep r = turret::StepAlongRail(c.distance, c.direction, c.length, c.step);
        EXPECT_NEAR(r.fDistance, c.wantDistance, 1e-5f) << c.distance << " " << c.step;
        EXPECT_EQ(r.fDirection, c.wantDirection) << c.distance << " " << c.step;
        EXPECT_EQ(r.bTurned, c.turned) << c.distance << " " << c.step;
    }
}

TEST(TurretMath, HeadingIsTheFacingsAngleFromZTowardsX) {
    EXPECT_NEAR(turret::HeadingDegrees(BUVector3(0.0f, 0.0f, 1.0f)), 0.0f, 1e-4f);
    EXPECT_NEAR(turret::HeadingDegrees(BUVector3(1.0f, 0.0f, 0.0f)), 90.0f, 1e-4f);
    EXPECT_NEAR(turret::HeadingDegrees(BUVector3(-1.0f, 0.0f, 0.0f)), -90.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(turret::HeadingDegrees(BUVector3(0.0f, 0.0f, -1.0f))), 180.0f, 1e-4f);
}

// A turn never passes its error and an error of exactly 0 leaves the bone; the sentries' web
// blindness grows by its step (twice for a strong shot) and is held at the longest; an animation
// made to last no time, a negative time or an endless one shows its end at once (0), never a
// division by zero or a negative speed.
TEST(TurretMath, TurnStepsBlindnessAndSpeedScales) {
    struct Turn {
        float error, speed, dt, want;
    };
    const Turn turns[] = {
        {0.5f, 90.0f, 1.0f / 30.0f, 0.0523599f}, {-0.5f, 90.0f, 1.0f / 30.0f, -0.0523599f},
        {0.01f, 90.0f, 1.0f / 30.0f, 0.01f},     {0.0f, 90.0f, 1.0f / 30.0f, 0.0f},
    };
    for (const Turn& t : turns) EXPECT_NEAR(turret::TurnStep(t.error, t.speed, t.dt), t.want, 1e-6f) << t.error;
    // Patrol stand: 0.5 s a shot (+0.5 above tag 75); tracking stand: 1 s (+1 at tag 76).
    EXPECT_FLOAT_EQ(turret::GrowBlindness(turret::GrowBlindness(0.0f, 0.5f, false, 5.0f), 0.5f, true, 5.0f), 1.5f);
    EXPECT_FLOAT_EQ(turret::GrowBlindness(1.5f, 1.0f, true, 2.5f), 2.5f);
    struct Scale {
        float duration, seconds, want;
    };
    const Scale scales[] = {{3.0f, 2.0f, 1.5f}, {3.0f, 0.001f, 0.0f}, {3.0f, 0.0f, 0.0f}, {3.0f, -0.4f, 0.0f},
                            {3.0f, 0.0011f, 3.0f / 0.0011f}};
    for (const Scale& s : scales) EXPECT_FLOAT_EQ(turret::SpeedScaleToLast(s.duration, s.seconds), s.want) << s.seconds;
}
