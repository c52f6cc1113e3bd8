// The applet protocol: sleep query and wake-up on the platform thread, deferred replies, the
// HOME and power menus with their blocking wait, and the event script.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/Applet/Applet.h"
#include "Platform/Os/Clock.h"

namespace {

using namespace platform;

// Records what the callbacks saw; the test waits for the wake-up through it.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    AppletQueryReply reply = kAppletReply_Later;
    int queries = 0;
    int awakes = 0;
    std::thread::id queryThread;
    std::thread::id awakeThread;

    static AppletQueryReply OnQuery(uintptr_t self) {
        Recorder* r = reinterpret_cast<Recorder*>(self);
        std::lock_guard<std::mutex> g(r->lock);
        ++r->queries;
        r->queryThread = std::this_thread::get_id();
        return r->reply;
    }
    static void OnAwake(uintptr_t self) {
        Recorder* r = reinterpret_cast<Recorder*>(self);
        std::lock_guard<std::mutex> g(r->lock);
        ++r->awakes;
        r->awakeThread = std::this_thread::get_id();
        r->changed.notify_all();
    }
    void WaitAwakes(int n) {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return awakes >= n; });
    }
};

class AppletTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppletReset();
        SetClock(&mClock);
        AppletSetSleepQueryCallback(&Recorder::OnQuery, reinterpret_cast<uintptr_t>(&mRec));
        AppletSetAwakeCallback(&Recorder::OnAwake, reinterpret_cast<uintptr_t>(&mRec));
        AppletEnable();
    }
    void TearDown() override {
        AppletReset();
        SetClock(nullptr);
    }
    ManualClock mClock;
    Recorder mRec;
};

TEST_F(AppletTest, SleepQueryAnsweredLaterThenAccepted) {
    AppletAddEvent(AppletEvent{2, AppletEventKind::kSleep, 5000, false});
    AppletAdvanceFrame();
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    AppletAdvanceFrame();
    // The query ran on the platform thread before the frame advance returned.
    EXPECT_EQ(mRec.queries, 1);
    EXPECT_NE(mRec.queryThread, std::this_thread::get_id());
    ASSERT_TRUE(AppletIsExpectedToReplySleepQuery());
    // The application may put the reply off for several frames.
    AppletReplySleepQuery(kAppletReply_Later);
    AppletAdvanceFrame();
    EXPECT_TRUE(AppletIsExpectedToReplySleepQuery());
    int64_t before = GetTicks();
    AppletReplySleepQuery(kAppletReply_Accept);
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    mRec.WaitAwakes(1);
    EXPECT_NE(mRec.awakeThread, std::this_thread::get_id());
    EXPECT_GE(GetTicks() - before, SecondsToTicks(5.0) - 1);
    EXPECT_TRUE(AppletIsActive());
}

TEST_F(AppletTest, SleepQueryAcceptedAtOnceAndRejected) {
    mRec.reply = kAppletReply_Accept;
    AppletAddEvent(AppletEvent{1, AppletEventKind::kSleep, 10, false});
    AppletAdvanceFrame();
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    mRec.WaitAwakes(1);

    mRec.reply = kAppletReply_Reject;
    AppletAddEvent(AppletEvent{2, AppletEventKind::kSleep, 10, false});
    AppletAdvanceFrame();
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    EXPECT_EQ(mRec.queries, 2);
    EXPECT_EQ(mRec.awakes, 1);
}

TEST_F(AppletTest, SleepQueryWaitsWhileSleepIsDisabled) {
    AppletDisableSleep();
    AppletAddEvent(AppletEvent{1, AppletEventKind::kSleep, 10, false});
    AppletAdvanceFrame();
    AppletAdvanceFrame();
    EXPECT_EQ(mRec.queries, 0);
    AppletEnableSleep();
    EXPECT_EQ(mRec.queries, 1);
    EXPECT_TRUE(AppletIsExpectedToReplySleepQuery());
}

TEST_F(AppletTest, HomeMenuBlocksUntilStartedAgain) {
    AppletAddEvent(AppletEvent{1, AppletEventKind::kHome, 3000, false});
    AppletAdvanceFrame();
    ASSERT_TRUE(AppletIsExpectedToProcessHomeButton());
    int64_t before = GetTicks();
    AppletProcessHomeButton();
    AppletWaitForStarting();
    EXPECT_GE(GetTicks() - before, SecondsToTicks(3.0) - 1);
    EXPECT_TRUE(AppletIsActive());
    EXPECT_FALSE(AppletIsCloseOrdered());
    // A second hand-over of the same press does not reopen the menu.
    before = GetTicks();
    AppletProcessHomeButton();
    AppletWaitForStarting();
    EXPECT_EQ(GetTicks(), before);
    AppletClearHomeButtonState();
    EXPECT_FALSE(AppletIsExpectedToProcessHomeButton());
}

TEST_F(AppletTest, MenusEndingInACloseOrder) {
    struct Case {
        const char* name;
        AppletEventKind kind;
        bool closeAfter;
    };
    const Case cases[] = {
        {"home, back to the game", AppletEventKind::kHome, false},
        {"home, close", AppletEventKind::kHome, true},
        {"power, back to the game", AppletEventKind::kPower, false},
        {"power, close", AppletEventKind::kPower, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppletReset();
        AppletAddEvent(AppletEvent{1, c.kind, 100, c.closeAfter});
        AppletAdvanceFrame();
        if (c.kind == AppletEventKind::kHome) {
            AppletProcessHomeButton();
        } else {
            ASSERT_TRUE(AppletGetPowerButtonState());
            ASSERT_TRUE(AppletProcessPowerButton());
            EXPECT_FALSE(AppletGetPowerButtonState());
            EXPECT_FALSE(AppletProcessPowerButton());
        }
        AppletWaitForStarting();
        EXPECT_EQ(AppletIsCloseOrdered(), c.closeAfter);
    }
}

TEST_F(AppletTest, CloseAfterFramesAndWakeByCancel) {
    AppletSetCloseAfterFrames(3);
    AppletAddEvent(AppletEvent{2, AppletEventKind::kWakeByCancel, 0, false});
    AppletAdvanceFrame();
    EXPECT_FALSE(AppletIsWokenByCancel());
    AppletAdvanceFrame();
    EXPECT_TRUE(AppletIsWokenByCancel());
    EXPECT_FALSE(AppletIsCloseOrdered());
    AppletAdvanceFrame();
    EXPECT_TRUE(AppletIsCloseOrdered());
}

TEST(AppletScript, ParsesAndRefuses) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        unsigned events;  // sleep, HOME and power events recorded
    };
    const Case cases[] = {
        {"all kinds", "1 sleep 500\n2 home 300\n3 power\n4 wakecancel\n5 close\n", true, 3},
        {"comments and blanks", "# header\n\n 7 home 10 # trailing\n", true, 1},
        {"menu ending in a close", "3 home 100 close\n4 power 50 close\n", true, 2},
        {"close after sleep refused", "3 sleep 100 close\n", false, 0},
        {"unknown event", "3 jump\n", false, 0},
        {"missing event", "3\n", false, 0},
        {"trailing garbage", "3 home 100 close now\n", false, 0},
        {"word after menu not close", "3 home 100 later\n", false, 0},
    };
    ManualClock clock;
    SetClock(&clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppletReset();
        char path[] = "/tmp/vk_applet_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        FILE* f = fdopen(fd, "w");
        std::fputs(c.text, f);
        std::fclose(f);
        char error[256] = {0};
        EXPECT_EQ(AppletLoadEventScript(path, error, sizeof(error)), c.ok) << error;
        unlink(path);
        for (int i = 0; i < 10; ++i) AppletAdvanceFrame();
        unsigned popped = 0;
        AppletEvent e;
        while (AppletPopEvent(&e)) ++popped;
        EXPECT_EQ(popped, c.events);
        if (!c.ok) {
            EXPECT_FALSE(AppletIsCloseOrdered());
        }
        // Leave no menu or sleep half-way for the next row.
        AppletReset();
    }
    SetClock(nullptr);
}

}  // namespace
