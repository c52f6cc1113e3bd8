// Engine threads: creation, stack sizing, join rules, running flag and start functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "BaseUtils/BUThread.h"
#include "BaseUtils/BUWaitableEvent.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Thread.h"
#include "Platform/Os/ThreadId.h"

namespace {

// The body blocks on mGo, which keeps the thread alive while a test looks at its name, id and
// priority. Signal mGo before joining, or the join never returns.
class CountingThread : public BUThread {
public:
    int MainThreadEntryFn() override {
        mSeenId.store(platform::CurrentThreadId());
        mGo.Wait();
        return 42;
    }
    BUWaitableEvent mGo;
    std::atomic<uint32_t> mSeenId{0};
};

class QuitPollingThread : public BUThread {
public:
    // The value 7 is returned only after the loop has seen the quit request, so a result of 7
    // shows that the request reached the body.
    int MainThreadEntryFn() override {
        int spins = 0;
        while (!IsQuitRequested()) {
            ++spins;
            platform::SleepMicroseconds(0);
        }
        return spins >= 0 ? 7 : 0;
    }
};

}  // namespace

TEST(BUThread, CreateRunsBodyStoresResultAndJoinsOnce) {
    CountingThread t;
    EXPECT_FALSE(t.IsRunning());
    ASSERT_TRUE(t.Create(18, 0x4000 + BUThreadBC::kThreadDataStackSize, "Package test (1) loading"));
    EXPECT_EQ(t.GetPriority(), 18);
    EXPECT_NE(t.GetThreadId(), 0u);
    // Name cut to the host's 15 characters.
    EXPECT_EQ(std::strlen(t.GetName()), 15u);
    EXPECT_STREQ(t.GetName(), "Package test (1");
    t.mGo.Signal();
    // JoinThread returns its own status, 0 here, while the body's 42 is read through GetResult. A
    // second join is refused with -1.
    EXPECT_EQ(t.JoinThread(), 0);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetResult(), 42);
    EXPECT_EQ(t.mSeenId.load(), t.GetThreadId());
    EXPECT_EQ(t.JoinThread(), -1);
}

TEST(BUThread, StackIsWantedPlus16KRaisedToHostMinimum) {
    struct Case {
        const char* name;
        unsigned wanted;
    };
    // The first case wants 16384 + 168 = 16552 bytes and gets 32936 with the extra 16 KB, unless
    // the host minimum plus 4 KB is larger. The second asks for twice the minimum, so it is never
    // raised.
    const Case cases[] = {
        {"save game (16 KB + record)", 0x4000 + 168},
        {"large", unsigned(platform::ThreadStackMinimum()) * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingThread t;
        // The event stays signalled, so setting it before Create lets the body run straight
        // through.
        t.mGo.Signal();
        ASSERT_TRUE(t.Create(10, c.wanted, "stack"));
        size_t expected = size_t(c.wanted) + 0x4000;
        size_t minimum = platform::ThreadStackMinimum() + 0x1000;
        if (expected < minimum) expected = minimum;
        EXPECT_EQ(t.GetStackSize(), expected);
        EXPECT_EQ(t.JoinThread(), 0);
    }
}

TEST(BUThread, JoinOfNeverCreatedThreadReturnsZeroThenMinusOne) {
    CountingThread t;
    EXPECT_EQ(t.JoinThread(), 0);
    // The first join counts as the one allowed join even though no thread was made.
    EXPECT_EQ(t.JoinThread(), -1);
}

TEST(BUThread, QuitRequestEndsPollingBody) {
    QuitPollingThread t;
    ASSERT_TRUE(t.Create(16, 0x1000, "quit"));
    // The request may arrive before the body's first check. The loop then ends with no spins and
    // the result is still 7.
    t.RequestQuit();
    EXPECT_EQ(t.JoinThread(), 0);
    EXPECT_EQ(t.GetResult(), 7);
    EXPECT_FALSE(t.IsRunning());
}

namespace {
std::atomic<int> sStaticStartCalls{0};
// This runs in place of the thread's own start function and has to call it through CallStartFunc.
// Adding 1000 shows in the result that both ran.
int CountingStart(BUThread* thread) {
    sStaticStartCalls.fetch_add(1);
    return thread->CallStartFunc() + 1000;
}
int OwnStart(BUThread*) { return 5; }
}  // namespace

TEST(BUThread, EngineStartFunctionWrapsThreadStartFunction) {
    // The pointer is shared by all engine threads, so the old value is kept and put back. That
    // happens only after the join, when the new thread has surely read it.
    BUThreadBC::StartFunc_t saved = BUThreadBC::mpStaticStartFunc.load();
    BUThreadBC::mpStaticStartFunc.store(&CountingStart);
    CountingThread t;
    // OwnStart replaces the call to MainThreadEntryFn. mGo is never signalled in this test, so the
    // join would hang if the normal body ran.
    t.SetStartFunc(&OwnStart);
    ASSERT_TRUE(t.Create(0, 0, "start"));
    t.JoinThread();
    BUThreadBC::mpStaticStartFunc.store(saved);
    EXPECT_EQ(sStaticStartCalls.load(), 1);
    // OwnStart gives 5 and CountingStart adds 1000.
    EXPECT_EQ(t.GetResult(), 1005);
}
