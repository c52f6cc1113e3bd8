// Frame timing and the load factor of the engine manager's portable part, on a manual clock.
#include <gtest/gtest.h>

#include <iterator>

#include "Engine/KNEngineMgrBC.h"
#include "Platform/Os/Clock.h"

namespace {

// Checks how the engine manager turns elapsed time into a frame step and how its load factor
// follows slow and fast frames. The timing tests start the frame timer, advance the manual clock
// by a chosen lap and call UpdateFrameTime, which may sleep on that same clock. No real time
// passes, so sleeps can be checked to the millisecond. The load factor tests pass work times
// directly and do not advance the clock.
class KNEngineMgrBCTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(&mClock); }
    // The platform holds a pointer to a fixture member, so it must be cleared before the fixture
    // is destroyed.
    void TearDown() override { platform::SetClock(nullptr); }

    platform::ManualClock mClock;
};

TEST_F(KNEngineMgrBCTest, FrameTimeIsHeldToTheFloorAndClampedToTheCeiling) {
    struct Case {
        const char* name;
        int64_t lapTicks;  // time since the previous measurement
        int64_t sleepMs;   // whole milliseconds slept to reach 1/60 s (0: no sleep)
        float measured;    // stored measured frame time
        float step;        // returned time step
    };
    const float kFloor = KNEngineMgrBC::kMinFrameTime;
    auto ticks = [](double s) { return platform::SecondsToTicks(s); };
    // The floor is 16.667 ms and only whole missing milliseconds are slept. A 5 ms lap lacks
    // 11.667, sleeps 11 and measures 16 ms; a 15.5 ms lap lacks 1.167, sleeps 1 and measures 16.5;
    // a 16.2 ms lap lacks 0.467 and does not sleep. The step is still raised to the floor. At the
    // other end only the step is cut to 0.1, while the measured time keeps the full lap.
    const Case cases[] = {
        {"negative lap counts as 1/60 with no sleep", -1000, 0, kFloor, kFloor},
        {"very negative lap", -ticks(5.0), 0, kFloor, kFloor},
        {"zero lap sleeps 16 ms", 0, 16, 0.016f, kFloor},
        {"5 ms lap sleeps 11 ms", ticks(0.005), 11, 0.016f, kFloor},
        {"15.5 ms lap sleeps 1 ms", ticks(0.0155), 1, 0.0165f, kFloor},
        {"16.2 ms lap: less than 1 ms short, no sleep", ticks(0.0162), 0, 0.0162f, kFloor},
        {"exactly 1/60", ticks(1.0 / 60.0), 0, kFloor, kFloor},
        {"50 ms lap passes through", ticks(0.05), 0, 0.05f, 0.05f},
        {"100 ms lap is the ceiling", ticks(0.1), 0, 0.1f, 0.1f},
        {"slow 0.25 s lap: step 0.1, measured 0.25", ticks(0.25), 0, 0.25f, 0.1f},
        {"2 s lap", ticks(2.0), 0, 2.0f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KNEngineMgrBC engine;
        engine.GetFrameTimer().Start();
        mClock.AdvanceTicks(c.lapTicks);
        // The clock is shared by all cases and its counters keep growing, so each case compares
        // differences.
        int callsBefore = mClock.SleepCalls();
        int64_t sleptBefore = mClock.SleptMicroseconds();

        float step = engine.UpdateFrameTime();

        EXPECT_EQ(mClock.SleptMicroseconds() - sleptBefore, c.sleepMs * 1000);
        // A short frame must sleep once for the whole wait, not in several small sleeps.
        EXPECT_EQ(mClock.SleepCalls() - callsBefore, c.sleepMs ? 1 : 0);
        EXPECT_NEAR(engine.GetMeasuredFrameTime(), c.measured, 2e-6f);
        EXPECT_FLOAT_EQ(step, c.step);
    }
}

TEST_F(KNEngineMgrBCTest, EachMeasurementCoversTheTimeSinceThePreviousOne) {
    KNEngineMgrBC engine;
    engine.GetFrameTimer().Start();
    mClock.AdvanceSeconds(0.04);
    EXPECT_NEAR(engine.UpdateFrameTime(), 0.04f, 1e-6f);
    mClock.AdvanceSeconds(0.03);
    EXPECT_NEAR(engine.UpdateFrameTime(), 0.03f, 1e-6f);
    // The sleep of a short frame is counted in that frame, not in the next.
    mClock.AdvanceSeconds(0.004);
    // Lacking 12.667 ms, this frame sleeps 12 and ends at 16 ms. If the next lap began before that
    // sleep, it would read 32 ms instead of 20.
    engine.UpdateFrameTime();
    mClock.AdvanceSeconds(0.02);
    EXPECT_NEAR(engine.UpdateFrameTime(), 0.02f, 1e-6f);
}

TEST_F(KNEngineMgrBCTest, LoadFactorRisesFallsAndStaysInBounds) {
    struct Step {
        float work;
        bool relief;
        float expected;
    };
    // Steps build on each other within a case, since one engine runs them all; each case starts
    // with a new engine at 1.0.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The rise is a fixed 0.1 however slow the frame is: 0.0321 s and 0.1 s count the same. Relief
    // takes precedence over the work time, so a 0.5 s frame with relief goes from 1.1 to 1.09
    // instead of rising.
    const Case cases[] = {
        {"fast frames keep 1.0", {{0.01f, false, 1.0f}, {0.0f, false, 1.0f}, {-1.0f, false, 1.0f}}},
        {"32 ms is not slow", {{0.032f, false, 1.0f}}},
        {"just over 32 ms raises by 0.1", {{0.0321f, false, 1.1f}, {0.05f, false, 1.2f}}},
        {"rise stops at 1.5",
         {{0.1f, false, 1.1f}, {0.1f, false, 1.2f}, {0.1f, false, 1.3f}, {0.1f, false, 1.4f}, {0.1f, false, 1.5f},
          {0.1f, false, 1.5f}, {1.0f, false, 1.5f}}},
        {"slow then fast lowers by 0.01", {{0.1f, false, 1.1f}, {0.1f, false, 1.2f}, {0.01f, false, 1.19f},
                                           {0.01f, false, 1.18f}}},
        {"load relief lowers even when slow", {{0.1f, false, 1.1f}, {0.5f, true, 1.09f}, {0.5f, true, 1.08f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KNEngineMgrBC engine;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            engine.UpdateLoadFactor(c.steps[i].work, c.steps[i].relief);
            EXPECT_NEAR(engine.GetLoadFactor(), c.steps[i].expected, 1e-5f);
        }
    }
}

TEST_F(KNEngineMgrBCTest, LoadFactorReturnsToOneAtOneHundredthPerFrame) {
    KNEngineMgrBC engine;
    // Five slow frames reach 1.5 and the other five press against the limit; the exact comparison
    // holds because the value is clamped there.
    for (int i = 0; i < 10; ++i) engine.UpdateLoadFactor(0.2f, false);
    ASSERT_EQ(engine.GetLoadFactor(), 1.5f);
    int frames = 0;
    float previous = engine.GetLoadFactor();
    // The limit of 100 frames ends the loop if the factor ever stops falling.
    while (engine.GetLoadFactor() > 1.0f && frames < 100) {
        engine.UpdateLoadFactor(0.001f, false);
        ++frames;
        EXPECT_LT(engine.GetLoadFactor(), previous);
        EXPECT_GE(engine.GetLoadFactor(), 1.0f);
        previous = engine.GetLoadFactor();
    }
    // 50 steps of 0.01, give or take one for single-precision rounding near the bound.
    EXPECT_GE(frames, 49);
    EXPECT_LE(frames, 51);
    // Exact equality again relies on the clamp: the last step lands on 1.0 itself, and one more
    // fast frame must not go below it.
    EXPECT_EQ(engine.GetLoadFactor(), 1.0f);
    engine.UpdateLoadFactor(0.001f, false);
    EXPECT_EQ(engine.GetLoadFactor(), 1.0f);
}

}  // namespace
