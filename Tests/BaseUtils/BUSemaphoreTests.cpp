// Counting semaphores and waitable events.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUWaitableEvent.h"

TEST(BUSemaphore, LimitsAndZeroTimeout) {
    struct Case {
        const char* name;
        unsigned initial, maximum;
        int releases;  // further releases tried
        int expectedCount;
        int acceptedReleases;
    };
    // A refused release leaves the count alone. In the third case five releases meet a maximum of
    // 3: three are accepted, two are refused and the count stays at 3.
    const Case cases[] = {
        {"empty, one release", 0, 2, 1, 1, 1},
        {"at maximum refuses", 2, 2, 1, 2, 0},
        {"fills to maximum", 0, 3, 5, 3, 3},
        {"initial above maximum is cut", 9, 4, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUSemaphore s(c.initial, c.maximum);
        int accepted = 0;
        for (int i = 0; i < c.releases; ++i) accepted += s.Release() ? 1 : 0;
        EXPECT_EQ(accepted, c.acceptedReleases);
        EXPECT_EQ(s.GetCount(), c.expectedCount);
        // Taking exactly the expected count must work without blocking, which checks GetCount
        // against what waiters can really take.
        for (int i = 0; i < c.expectedCount; ++i) EXPECT_TRUE(s.WaitFor(0));
        // Empty: WaitFor(0) fails and leaves the count at zero.
        EXPECT_FALSE(s.WaitFor(0));
        EXPECT_EQ(s.GetCount(), 0);
    }
}

TEST(BUSemaphore, NonzeroTimeoutBlocksUntilRelease) {
    BUSemaphore s(0, 1);
    std::atomic<bool> through{false};
    BUWaitableEvent started;
    std::thread waiter([&] {
        // This is signalled before the wait begins, so the release may come first. The semaphore
        // keeps the count, and the waiter gets through in either order.
        started.Signal();
        EXPECT_TRUE(s.WaitFor(5));
        through.store(true);
    });
    started.Wait();
    EXPECT_FALSE(through.load());
    EXPECT_TRUE(s.Release());
    waiter.join();
    EXPECT_TRUE(through.load());
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(BUWaitableEvent, ManualResetStaysSignalledUntilCleared) {
    BUWaitableEvent e;
    EXPECT_FALSE(e.TryWait());
    e.Signal();
    EXPECT_TRUE(e.TryWait());
    EXPECT_TRUE(e.TryWait());
    // A wait does not use up the signal, so this returns at once and only Clear resets the event.
    e.Wait();
    e.Clear();
    EXPECT_FALSE(e.TryWait());

    std::atomic<int> woken{0};
    std::thread a([&] { e.Wait(); woken.fetch_add(1); });
    std::thread b([&] { e.Wait(); woken.fetch_add(1); });
    // One signal has to let both threads through. A thread that reaches Wait late also passes,
    // because the event stays signalled.
    e.Signal();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}
