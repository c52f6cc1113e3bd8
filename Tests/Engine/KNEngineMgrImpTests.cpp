// The platform step: sleep replies deferred by a pending save, the frame timer paused across
// sleep, the power menu and the HOME menu, HOME presses refused with message 56, and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
#include "KNEngineTestEnv.h"
#include "Platform/Clock/DateTime.h"
#include "Platform/Fs/SaveData.h"
#include "Support/TempSaveDir.h"

namespace {

using platform::AppletEvent;
using platform::AppletEventKind;

// Drives a real engine frame by frame on a test clock while scripted applet events fall due, then
// judges the outcome from the captured log and the engine's getters. The fixture registers the
// sleep callbacks, builds and initialises the engine and enters the main loop before a test body
// starts; the body queues an event relative to the current applet frame, runs frames and compares
// log positions, clock ticks and the longest measured frame time. The applet, the log channels and
// the global manager pointers are shared by the whole process, so TearDown puts them back. The
// weekday test at the end needs no engine and works on a fixed date.
class KNPlatformStepTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::LogSetEnabled("platform", true);
        platform::LogSetEnabled("logic", true);
        platform::LogSetEnabled("savegame", true);
        // The event is static and outlives an engine, so signalling it gives each test the same
        // start whatever the one before left behind.
        KNEngineMgrImp::smAwakeEvent.Signal();
        platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
        platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
        platform::AppletEnable();
        mEngine = ConstructEngine();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use mEngine
        // without a check.
        ASSERT_TRUE(mEngine->Init());
        ASSERT_TRUE(mEngine->BeginMainLoop());
    }
    void TearDown() override {
        // The handle may name an object that lived on the test's stack and is gone by now, so it
        // is cleared before the engine shuts down. The pointer is null when the test has already
        // terminated its engine.
        if (gpInputMgrPtr) gpInputMgrPtr->SetLogicInputMgr(kInvalidGameObjHandle);
        EngineTest::TearDown();  // terminates the engine, resets the applet
        platform::LogSetEnabled("platform", false);
        platform::LogSetEnabled("logic", false);
        platform::LogSetEnabled("savegame", false);
    }

    // Index of the first captured line containing the text, -1 when none.
    int Find(const std::string& text) const {
        // The index counts lines of all captured channels together, so comparing two indexes tells
        // which event came first, even between the save-game and the platform channel.
        std::vector<LogEntry> all = All();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].line.find(text) != std::string::npos) return int(i);
        }
        return -1;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const LogEntry& e : All()) n += e.line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Runs frames until the text is logged (or the loop ends); the largest measured frame time
    // of those frames goes to *longest.
    bool RunUntil(const std::string& text, int maxFrames, float* longest = nullptr) {
        // The text is looked for in the whole log, so a line written before the call also counts,
        // after one frame. It is checked before the loop's end, so a text logged by the last frame
        // still gives true.
        for (int i = 0; i < maxFrames; ++i) {
            bool more = mEngine->RunFrame();
            // The value is only ever raised, never reset, so a caller can collect one maximum over
            // several calls and must initialise it first.
            if (longest && mEngine->GetMeasuredFrameTime() > *longest) *longest = mEngine->GetMeasuredFrameTime();
            if (Find(text) >= 0) return true;
            if (!more) return false;
            // Leaves the save-game thread real time to finish its file work.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }
    void RunFrames(int n, float* longest = nullptr) {
        for (int i = 0; i < n; ++i) {
            // A failed assertion leaves this helper only; the test that called it goes on with its
            // next line.
            ASSERT_TRUE(mEngine->RunFrame());
            if (longest && mEngine->GetMeasuredFrameTime() > *longest) *longest = mEngine->GetMeasuredFrameTime();
        }
    }

    // Not owned through this pointer: the engine ends with Terminate, and a test that ends it
    // early has to construct another before it runs more frames.
    KNEngineMgr* mEngine = nullptr;
    test::TempSaveDir mSaveDir;
};

TEST_F(KNPlatformStepTest, SleepDuringASaveIsAnsweredAfterTheSaveEnds) {
    // The frame is given relative to the applet's own counter. The duration is in milliseconds:
    // 5000 here is the 5.0 seconds checked against the clock below.
    platform::AppletAddEvent(AppletEvent{platform::AppletFrame() + 1, AppletEventKind::kSleep, 5000, false});
    // The save thread blocks on the save-game lock, so the save stays in flight.
    KNEngineMgrImp::smSaveGameCS.Enter();
    void* data = gpSaveGameMgrPtr->AllocSaveGameData(16);
    std::memset(data, 1, 16);
    ASSERT_EQ(gpSaveGameMgrPtr->SaveGame("slot", "", 1, data, 16, kSaveGameFlag_None), 1);
    float longest = 0.0f;
    RunFrames(3, &longest);
    // With the lock held, the query has to come up again while the save is pending, so three
    // frames must log at least two deferrals and no acceptance.
    EXPECT_GE(Count("reply deferred"), 2);
    EXPECT_EQ(Find("sleep query: accepted"), -1);
    KNEngineMgrImp::smSaveGameCS.Leave();

    // Read after the deferred frames, so the difference covers the sleep and not the wait for the
    // save.
    int64_t before = mClock.Ticks();
    // 5000 frames with a pause of 100 microseconds after each give the save thread at least half a
    // second of real time.
    ASSERT_TRUE(RunUntil("awake: displays restarted", 5000, &longest));
    RunFrames(2, &longest);
    int saved = Find("save \"slot\" done");
    int accepted = Find("sleep query: accepted");
    // Without this check a missing save line (-1) would let any accepted reply pass the order test
    // below.
    ASSERT_GE(saved, 0);
    EXPECT_GT(accepted, saved) << "the reply waits for the save's result";
    EXPECT_GE(mClock.Ticks() - before, platform::SecondsToTicks(5.0));
    // The sleep lasts 5 s; a frame of a heavily loaded machine may take over a second of host
    // time (1.2 s seen), so half the sleep tells the two apart without following the host's load.
    EXPECT_LT(longest, 2.5f) << "the sleep never enters a measured frame time";
}

TEST_F(KNPlatformStepTest, RefusedHomePressSendsMessage56Once) {
    GLLogicInstance::StaticInit();
    GOGameObj receiver(3, kGOType_GameObj);
    receiver.SetLogicInstance(new GLLogicInstance());
    ASSERT_NE(receiver.GetLogicInstance(), nullptr);
    gpInputMgrPtr->SetLogicInputMgr(receiver.GetHandle());
    mEngine->AllowHomeMenu(false);
    // The press falls due in the second frame; the rest of the six would show a message sent
    // again.
    platform::AppletAddEvent(AppletEvent{platform::AppletFrame() + 2, AppletEventKind::kHome, 1000, false});
    RunFrames(6);
    char text[64];
    // Rebuilds the exact log line, with the handle as eight hex digits: a handle of 0x12 gives
    // "message 56 to object 0x00000012".
    std::snprintf(text, sizeof(text), "message %u to object 0x%08x", unsigned(kMsg_HomeButtonRefused),
                  unsigned(receiver.GetHandle()));
    EXPECT_EQ(Count(text), 1);
    EXPECT_EQ(Find("HOME menu"), -1);
    EXPECT_EQ(mEngine->GetQuitCountdown(), KNEngineMgrImp::kNoQuitCountdown);
    // A refused press must still be marked as handled, or it would stay pending in the applet.
    EXPECT_FALSE(platform::AppletIsExpectedToProcessHomeButton());
}

TEST_F(KNPlatformStepTest, AllowedHomePressPausesTheFrameTimer) {
    platform::AppletAddEvent(AppletEvent{platform::AppletFrame() + 1, AppletEventKind::kHome, 3000, false});
    int64_t before = mClock.Ticks();
    float longest = 0.0f;
    RunFrames(1, &longest);
    // The first frame only accepts the press and the second runs the menu, so the flag is up after
    // one frame and down again after two.
    EXPECT_TRUE(mEngine->GetHomeFlags() & KNEngineMgrImp::kHomeFlag_Accepted);
    EXPECT_EQ(Find("HOME menu: frame timer paused"), -1) << "the renderer prepares one more frame";
    RunFrames(1, &longest);
    EXPECT_GE(Find("HOME menu: frame timer paused"), 0) << "the menu runs at the next flip";
    EXPECT_FALSE(mEngine->GetHomeFlags() & KNEngineMgrImp::kHomeFlag_Accepted);
    RunFrames(2, &longest);
    EXPECT_GE(mClock.Ticks() - before, platform::SecondsToTicks(3.0));
    // The menu lasts 3 s, thirty times this limit, so a timer left running would show clearly.
    EXPECT_LT(longest, 0.1f) << "the HOME time never enters a measured frame time";
    EXPECT_EQ(mEngine->GetQuitCountdown(), KNEngineMgrImp::kNoQuitCountdown);
    EXPECT_TRUE(platform::AppletIsSleepEnabled());
}

TEST_F(KNPlatformStepTest, MenusEndingInACloseStartTheCountdown) {
    struct Case {
        const char* name;
        AppletEventKind kind;
        bool closeAfter;
        bool quits;
    };
    const Case cases[] = {
        {"power, back to the game", AppletEventKind::kPower, false, false},
        {"power, close", AppletEventKind::kPower, true, true},
        {"HOME, close", AppletEventKind::kHome, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case returns to the game and leaves its engine to the second. The second
        // closes and terminates it, so the third finds the pointer null and builds a new one.
        if (!gpEngineMgrPtr) {
            mEngine = ConstructEngine();
            ASSERT_TRUE(mEngine->Init());
            ASSERT_TRUE(mEngine->BeginMainLoop());
        }
        platform::AppletAddEvent(AppletEvent{platform::AppletFrame() + 1, c.kind, 2000, c.closeAfter});
        int64_t before = mClock.Ticks();
        float longest = 0.0f;
        int frames = 0;
        // The frame that ends the loop is not counted, so fewer than 10 means the engine stopped
        // by itself and exactly 10 means it was still running.
        while (frames < 10 && mEngine->RunFrame()) {
            ++frames;
            if (mEngine->GetMeasuredFrameTime() > longest) longest = mEngine->GetMeasuredFrameTime();
        }
        EXPECT_GE(mClock.Ticks() - before, platform::SecondsToTicks(2.0));
        EXPECT_LT(longest, 0.1f) << "the menu's time never enters a measured frame time";
        if (c.quits) {
            EXPECT_LT(frames, 10) << "the loop ended after the countdown";
            mEngine->Terminate();
            // The next case must not inherit the close order; the callbacks are registered again
            // after the reset, as in SetUp.
            platform::AppletReset();
            platform::AppletSetSleepQueryCallback(&KNEngineMgrImp::SleepCallBack, 0);
            platform::AppletSetAwakeCallback(&KNEngineMgrImp::AwakeCallBack, 0);
        } else {
            EXPECT_EQ(frames, 10);
            EXPECT_EQ(mEngine->GetQuitCountdown(), KNEngineMgrImp::kNoQuitCountdown);
            EXPECT_TRUE(platform::AppletIsSleepEnabled());
        }
    }
}

TEST(KNSysClock, WeekdayFromTheDate) {
    struct Case {
        const char* name;
        uint16_t year;
        uint8_t month, day, weekday;
    };
    // Weekdays count from Sunday as 0: 1 January 1970 was a Thursday, so 4, and 31 December 1969,
    // the day before, gives 3. That last case catches a remainder going negative for days before
    // the epoch.
    const Case cases[] = {
        {"epoch", 1970, 1, 1, 4},       {"leap day", 2024, 2, 29, 4},  {"century leap year", 2000, 1, 1, 6},
        {"end of year", 2023, 12, 31, 0}, {"before the epoch", 1969, 12, 31, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field between day and hour stays 0 in all cases while four of them expect another
        // weekday, so the result has to be worked out from the date.
        platform::DateTime fixed{c.year, c.month, c.day, 0, 13, 14, 15, 0};
        platform::SetFixedDateTime(&fixed);
        SysTime t;
        KNEngineMgrImp::GetSysClock(&t);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.weekday, c.weekday);
        EXPECT_EQ(t.hour, 13);
        EXPECT_EQ(t.minute, 14);
        EXPECT_EQ(t.second, 15);
    }
    // The fixed date is global; clearing it keeps it from reaching later tests.
    platform::SetFixedDateTime(nullptr);
}

}  // namespace
