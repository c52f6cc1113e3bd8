// Recursive critical sections and scoped locks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/BUWaitableEvent.h"

TEST(BUCriticalSection, OwnerMustLeaveAsOftenAsItEntered) {
    BUCriticalSection cs;
    BUWaitableEvent entered, leftOnce, done;
    std::atomic<bool> otherIn{false};
    std::thread owner([&] {
        cs.Enter();
        cs.Enter();
        entered.Signal();
        leftOnce.Wait();
        cs.Leave();
        // Still held once: the other thread cannot be inside.
        EXPECT_FALSE(otherIn.load());
        done.Wait();
        cs.Leave();
    });
    entered.Wait();
    std::thread other([&] {
        cs.Enter();
        otherIn.store(true);
        cs.Leave();
    });
    leftOnce.Signal();
    // Give the other thread no way in until the owner's last Leave.
    done.Signal();
    owner.join();
    other.join();
    EXPECT_TRUE(otherIn.load());
}

TEST(BUCriticalSection, CountsStayExactUnderContention) {
    BUCriticalSection cs;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            BUScopedLock<BUCriticalSection> lock(cs);
            BUScopedLock<BUCriticalSection> again(cs);
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work), d(work);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(counter, 80000);
}

TEST(BUScopedLock, ReleaseLeavesOnceAndDestructorDoesNothingMore) {
    BUCriticalSection cs;
    {
        BUScopedLock<BUCriticalSection> lock(cs);
        lock.Release();
        lock.Release();
    }
    // Free again: another thread can take it.
    bool taken = false;
    std::thread t([&] {
        cs.Enter();
        taken = true;
        cs.Leave();
    });
    t.join();
    EXPECT_TRUE(taken);
}
