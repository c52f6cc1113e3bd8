// The tick timer: laps, elapsed time without restart, and pauses that do not count.
#include <gtest/gtest.h>

#include "BaseUtils/BUTimer.h"
#include "Platform/Os/Clock.h"

namespace {

class BUTimerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(&mClock); }
    void TearDown() override { platform::SetClock(nullptr); }

    platform::ManualClock mClock;
};

TEST_F(BUTimerTest, LapMeasuresSinceThePreviousLapAndRestarts) {
    BUTimer t;
    EXPECT_EQ(t.LapTicks(), 0);  // not started
    t.Start();
    mClock.AdvanceTicks(1000);
    EXPECT_EQ(t.ElapsedTicks(), 1000);
    EXPECT_EQ(t.ElapsedTicks(), 1000);  // reading does not restart
    EXPECT_EQ(t.LapTicks(), 1000);
    mClock.AdvanceTicks(250);
    EXPECT_EQ(t.LapTicks(), 250);
    mClock.AdvanceTicks(-400);  // a clock that went back gives a negative lap
    EXPECT_EQ(t.LapTicks(), -400);
}

TEST_F(BUTimerTest, SecondsUseTheTickFrequency) {
    BUTimer t;
    t.Start();
    mClock.AdvanceTicks(platform::kTicksPerSecond / 4);
    EXPECT_FLOAT_EQ(t.LapSeconds(), 0.25f);
    EXPECT_FLOAT_EQ(BUTimerBC::sfFrequency, 268111856.0f);
}

TEST_F(BUTimerTest, PausedSpanNeverCountsAsElapsed) {
    struct Case {
        const char* name;
        int64_t before, paused, after;
    };
    const Case cases[] = {
        {"short pause", 100, 50, 30},
        {"pause longer than the lap", 10, 100000, 7},
        {"pause at once", 0, 500, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUTimer t;
        t.Start();
        mClock.AdvanceTicks(c.before);
        t.Pause();
        EXPECT_TRUE(t.IsPaused());
        mClock.AdvanceTicks(c.paused);
        t.Pause();  // a second pause keeps the first pause tick
        t.Resume();
        EXPECT_FALSE(t.IsPaused());
        mClock.AdvanceTicks(c.after);
        EXPECT_EQ(t.LapTicks(), c.before + c.after);
        t.Resume();  // resuming a running timer changes nothing
        mClock.AdvanceTicks(5);
        EXPECT_EQ(t.LapTicks(), 5);
    }
}

}  // namespace
