// The applet protocol: sleep query and wake-up on the platform thread, deferred replies, the
// HOME and power menus with their blocking wait, and the event script.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "Platform/Applet/Applet.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Event.h"

namespace {

using namespace platform;

// Records what the callbacks saw; the test waits for the wake-up through it.
struct Recorder {
    // Guards the fields below, since the callbacks run on the platform thread while the test waits
    // on its own.
    std::mutex lock;
    std::condition_variable changed;
    // What OnQuery answers. The default puts the reply off, which leaves the query open for the
    // test to answer through AppletReplySleepQuery.
    AppletQueryReply reply = kAppletReply_Later;
    int queries = 0;
    int awakes = 0;
    std::thread::id queryThread;
    std::thread::id awakeThread;

    // The callback interface passes one integer, which here is the address of the Recorder. The
    // Recorder must therefore outlive its registration.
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
    // Returns at once if the wake-up came before the call, because the count is checked and not
    // just the notification. There is no timeout: a wake-up that never comes blocks the test.
    void WaitAwakes(int n) {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [&] { return awakes >= n; });
    }
};

class AppletTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes first to drop the state of an earlier test. The clock and both callbacks are
        // then in place before AppletEnable.
        AppletReset();
        SetClock(&mClock);
        AppletSetSleepQueryCallback(&Recorder::OnQuery, reinterpret_cast<uintptr_t>(&mRec));
        AppletSetAwakeCallback(&Recorder::OnAwake, reinterpret_cast<uintptr_t>(&mRec));
        AppletEnable();
    }
    void TearDown() override {
        // Reset runs while mClock and mRec still exist, because the applet code holds their
        // addresses. Only then is the clock taken out.
        AppletReset();
        SetClock(nullptr);
    }
    ManualClock mClock;
    Recorder mRec;
};

TEST_F(AppletTest, SleepQueryAnsweredLaterThenAccepted) {
    // An event holds its frame, its kind, a duration in milliseconds and the close flag. This one
    // is due at frame 2, so the first advance must leave no query open and the second must bring
    // it.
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
    // Taken before the reply, because the platform thread may begin the sleep as soon as it is
    // accepted.
    int64_t before = GetTicks();
    AppletReplySleepQuery(kAppletReply_Accept);
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    mRec.WaitAwakes(1);
    EXPECT_NE(mRec.awakeThread, std::this_thread::get_id());
    // 5000 ms must have passed on the installed clock; one tick less is allowed for rounding.
    EXPECT_GE(GetTicks() - before, SecondsToTicks(5.0) - 1);
    EXPECT_TRUE(AppletIsActive());
}

TEST_F(AppletTest, SleepQueryAcceptedAtOnceAndRejected) {
    mRec.reply = kAppletReply_Accept;
    AppletAddEvent(AppletEvent{1, AppletEventKind::kSleep, 10, false});
    AppletAdvanceFrame();
    // The callback itself accepted, so no reply is owed by the application once the frame advance
    // returns.
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    // The first sleep has to be over before the reply is changed and the second event is added.
    mRec.WaitAwakes(1);

    mRec.reply = kAppletReply_Reject;
    AppletAddEvent(AppletEvent{2, AppletEventKind::kSleep, 10, false});
    AppletAdvanceFrame();
    EXPECT_FALSE(AppletIsExpectedToReplySleepQuery());
    EXPECT_EQ(mRec.queries, 2);
    // Both counters run on from the first half: the rejected query raises queries to 2, but no
    // sleep follows, so awakes stays at 1.
    EXPECT_EQ(mRec.awakes, 1);
}

TEST_F(AppletTest, SleepQueryWaitsWhileSleepIsDisabled) {
    AppletDisableSleep();
    AppletAddEvent(AppletEvent{1, AppletEventKind::kSleep, 10, false});
    AppletAdvanceFrame();
    // The event was due at frame 1. A further frame shows that it is held back while sleep is
    // disabled, not merely late.
    AppletAdvanceFrame();
    EXPECT_EQ(mRec.queries, 0);
    // Enabling sleep runs the held query before it returns, with no frame advance in between. The
    // recorder answers "later", so the reply is still owed afterwards.
    AppletEnableSleep();
    EXPECT_EQ(mRec.queries, 1);
    EXPECT_TRUE(AppletIsExpectedToReplySleepQuery());
}

TEST_F(AppletTest, HomeMenuBlocksUntilStartedAgain) {
    AppletAddEvent(AppletEvent{1, AppletEventKind::kHome, 3000, false});
    AppletAdvanceFrame();
    ASSERT_TRUE(AppletIsExpectedToProcessHomeButton());
    // The menu lasts 3000 ms on the manual clock, so the ticks on both sides of the wait show that
    // it really blocked until the menu ended.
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
    // Exact equality is possible because no menu is played and so nothing moves the manual clock.
    EXPECT_EQ(GetTicks(), before);
    // The press stays pending after the menu has been handled; only this call ends it.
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
        // Clears the close order of the row before. Without it "power, back to the game" would
        // start with the order left by "home, close".
        AppletReset();
        AppletAddEvent(AppletEvent{1, c.kind, 100, c.closeAfter});
        AppletAdvanceFrame();
        if (c.kind == AppletEventKind::kHome) {
            AppletProcessHomeButton();
        } else {
            // Unlike the HOME press, the power press is used up by processing it: the state then
            // reads false and a second call is refused.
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
    // Over three advances, frame 1 brings nothing, frame 2 the wake by cancel and frame 3 the
    // close order. Each is checked just before and at its frame, so an early or late one shows.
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
        // Wakecancel and close events are played but not popped, so the first row has five lines
        // and expects 3.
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
    // This test does not use the fixture, so it installs a clock of its own and must remove it
    // before the local goes out of scope.
    ManualClock clock;
    SetClock(&clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppletReset();
        // mkstemp writes the final name over the X characters, so the array must be writable and
        // set afresh for each row.
        char path[] = "/tmp/vk_applet_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // The stream takes over the descriptor, so fclose both flushes the text, which the loader
        // needs, and closes the descriptor.
        FILE* f = fdopen(fd, "w");
        std::fputs(c.text, f);
        std::fclose(f);
        char error[256] = {0};
        EXPECT_EQ(AppletLoadEventScript(path, error, sizeof(error)), c.ok) << error;
        // The script is held in memory once loaded, so the file can go before its events are
        // played.
        unlink(path);
        // Ten advances go past frame 7, the latest in the table, so all accepted events are due
        // before they are popped.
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

// A manual clock that sends the process a signal during the first sleep: a close order by
// SIGTERM or SIGINT arriving while the platform thread plays a long sleep or menu.
class SignallingClock : public ManualClock {
public:
    explicit SignallingClock(int signal) : mSignal(signal) {}
    // The base call comes first, so the step is counted before the signal arrives. raise runs the
    // handler on the sleeping thread before it returns. The exchange lets only the first sleep
    // send it: a second close signal would end the process.
    void SleepMicroseconds(int64_t us) override {
        ManualClock::SleepMicroseconds(us);
        if (!mSent.exchange(true)) std::raise(mSignal);
    }

private:
    int mSignal;
    // Atomic because the sleep may be played on a thread other than the one that made the clock.
    std::atomic<bool> mSent{false};
};

TEST(AppletSignals, CloseSignalsCutLongSleepsAndMenusShort) {
    struct Case {
        const char* name;
        int signal;
        AppletEventKind kind;
    };
    const Case cases[] = {
        {"SIGTERM during a menu", SIGTERM, AppletEventKind::kHome},
        {"SIGINT during a power menu", SIGINT, AppletEventKind::kPower},
        {"SIGTERM during a sleep", SIGTERM, AppletEventKind::kSleep},
    };
    // In milliseconds: 10 * 60 * 1000.
    constexpr uint32_t kTenMinutes = 600000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppletReset();
        // A new clock for each row starts with no time slept and its signal not yet sent.
        SignallingClock clock(c.signal);
        SetClock(&clock);
        Recorder rec;
        // Accepting in the callback starts the sleep without a later reply; the menu rows do not
        // use it.
        rec.reply = kAppletReply_Accept;
        AppletSetSleepQueryCallback(&Recorder::OnQuery, reinterpret_cast<uintptr_t>(&rec));
        AppletSetAwakeCallback(&Recorder::OnAwake, reinterpret_cast<uintptr_t>(&rec));
        // The handlers must be in place before the event is played, since the default action of
        // either signal would kill the test program.
        AppletInstallSignalHandlers();
        AppletEnable();
        AppletAddEvent(AppletEvent{1, c.kind, kTenMinutes, false});
        AppletAdvanceFrame();
        // A sleep reports its end through the awake callback, a menu through
        // AppletWaitForStarting.
        if (c.kind == AppletEventKind::kSleep) {
            rec.WaitAwakes(1);
        } else {
            if (c.kind == AppletEventKind::kHome) AppletProcessHomeButton();
            else ASSERT_TRUE(AppletProcessPowerButton());
            AppletWaitForStarting();
        }
        EXPECT_TRUE(AppletIsCloseOrdered());
        // One short step was slept, not the ten minutes.
        EXPECT_LT(clock.SleptMicroseconds(), 1000000);
        // rec and clock are locals of this row, so the applet state and the clock pointer are
        // cleared before they go. The signals then get their default action back for the tests
        // that follow.
        AppletReset();
        SetClock(nullptr);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
}

// A process stuck in a wait that never looks at the close order (an event nobody signals) still
// ends: the first close signal orders the close, the second ends the process with 128 + its
// number (the shell's status of a process the signal killed). The child that waits is killed after a generous bound and the test fails.
TEST(AppletSignals, SecondCloseSignalEndsAStuckProcess) {
    struct Case {
        const char* name;
        int first, second;
    };
    const Case cases[] = {
        {"SIGTERM then SIGINT", SIGTERM, SIGINT},
        {"SIGINT then SIGTERM", SIGINT, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipe carries one byte from the child to say that its handlers are installed.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
            AppletReset();
            AppletInstallSignalHandlers();
            const char byte = 1;
            // Sent only after AppletInstallSignalHandlers. If the parent signalled earlier, the
            // default action would kill the child and the exit status would prove nothing.
            if (write(ready[1], &byte, 1) != 1) _exit(126);
            static Event never;
            never.Wait();
            // Reached only if the wait returns, and status 0 then fails the check in the parent.
            // _exit keeps the child from going on into the parent's remaining tests.
            _exit(0);
        }
        ASSERT_GT(child, 0);
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // below return 0 instead of blocking.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Both may be pending at once because their numbers differ; two pending signals of the
        // same number would merge into one.
        kill(child, c.first);
        kill(child, c.second);
        // Real time is used here, as the child really runs and no manual clock can bound it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        pid_t done = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls every 10
        // ms until it has ended or 30 seconds are over.
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done == 0) {
            kill(child, SIGKILL);
            // Collects the killed child so that no zombie stays behind. The row is then left,
            // since its status tells only of the SIGKILL.
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the process went on waiting after two close signals";
            continue;
        }
        ASSERT_EQ(done, child);
        // The child must end by exiting, not by dying of the signal. The status is then 143 for
        // SIGTERM (128 + 15) or 130 for SIGINT (128 + 2).
        ASSERT_TRUE(WIFEXITED(status));
        // Pending signals are taken in the order of their numbers: either may come second.
        EXPECT_TRUE(WEXITSTATUS(status) == 128 + c.first || WEXITSTATUS(status) == 128 + c.second)
            << WEXITSTATUS(status);
    }
}

TEST(AppletScript, StrictLines) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        unsigned errorLine;  // the line the message names when refused
        std::vector<AppletEvent> events;
    };
    using K = AppletEventKind;
    // The word "close" starts after 310 characters, so a reader that cut the line at 255 would
    // lose it and give closeAfter as false.
    const std::string longLine = "3 home 100" + std::string(300, ' ') + "close\n";
    // The limits are tried on both sides: frame 2147483647 is 0x7FFFFFFF and one more is refused;
    // 86400000 ms is one day and one more is refused. "010" must read as 10, not as octal 8.
    const Case cases[] = {
        {"menu close without duration", "3 home close\n", true, 0, {{3, K::kHome, 0, true}}},
        {"menu with duration and close", "3 power 20 close\n", true, 0, {{3, K::kPower, 20, true}}},
        {"leading zeros are decimal", "010 sleep 010\n", true, 0, {{10, K::kSleep, 10, false}}},
        {"largest values", "2147483647 sleep 86400000\n", true, 0, {{0x7FFFFFFF, K::kSleep, 86400000, false}}},
        {"line longer than 255 characters", longLine, true, 0, {{3, K::kHome, 100, true}}},
        {"crlf line ends", "1 close\r\n2 wakecancel\r\n", true, 0, {{1, K::kClose, 0, false}, {2, K::kWakeByCancel, 0, false}}},
        {"duration not a number", "# c\n3 sleep abc\n", false, 2, {}},
        {"negative frame", "-3 close\n", false, 1, {}},
        {"hex frame", "0x10 close\n", false, 1, {}},
        {"frame past the largest", "2147483648 close\n", false, 1, {}},
        {"duration past a day", "1 home 86400001\n", false, 1, {}},
        {"huge duration", "1 sleep 99999999999\n", false, 1, {}},
        {"close takes no duration", "1 close 5\n", false, 1, {}},
        {"wakecancel takes no close", "1 wakecancel close\n", false, 1, {}},
        {"sleep cannot end in close", "1 sleep close\n", false, 1, {}},
        {"close twice", "1 home 5 close close\n", false, 1, {}},
        {"duration after close", "1 home close 5\n", false, 1, {}},
        {"bad third line", "1 close\n\n3 jump\n", false, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AppletEvent> events;
        char error[512] = {0};
        const bool ok = AppletParseEventScript(c.text.data(), c.text.size(), "events.txt", &events, error, sizeof(error));
        ASSERT_EQ(ok, c.ok) << error;
        if (!ok) {
            // rfind with position 0 matches only at the very start, so the message must begin
            // with, for example, "events.txt:2: ". Comment and blank lines count towards the line
            // number, as the rows "# c" and "bad third line" show.
            EXPECT_EQ(std::string(error).rfind("events.txt:" + std::to_string(c.errorLine) + ": ", 0), 0u) << error;
            continue;
        }
        // Stops the test on a difference in size, because the loop indexes both lists by the same
        // i.
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].frame, c.events[i].frame);
            EXPECT_EQ(events[i].kind, c.events[i].kind);
            EXPECT_EQ(events[i].argument, c.events[i].argument);
            EXPECT_EQ(events[i].closeAfter, c.events[i].closeAfter);
        }
    }
}

TEST(AppletScript, FilesThatAreNotScripts) {
    char error[512] = {0};
    // On Linux a directory can be opened for reading and fails only when read, so it has a message
    // of its own, apart from that of a path that cannot be opened.
    EXPECT_FALSE(AppletLoadEventScript("/tmp", error, sizeof(error)));
    EXPECT_NE(std::string(error).find("is a directory"), std::string::npos) << error;
    EXPECT_FALSE(AppletLoadEventScript("/nonexistent/events.txt", error, sizeof(error)));
    EXPECT_NE(std::string(error).find("cannot open event script"), std::string::npos) << error;
}

}  // namespace
