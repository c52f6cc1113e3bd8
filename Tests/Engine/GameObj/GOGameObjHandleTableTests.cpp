// The object handle table: serials, stale handles, a full table, and concurrent allocation
// against lock-free resolution.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Engine/GameObj/GOGameObjHandleTable.h"
#include "Support/HandleTableModel.h"

namespace {

// The table never dereferences its objects, so any distinct addresses serve.
GOGameObj* Fake(uintptr_t i) { return reinterpret_cast<GOGameObj*>(0x1000 + i * 16); }

TEST(GOGameObjHandleTable, HandleIsSlotAndSerialAndStaleAfterRelease) {
    auto t = std::make_unique<GOGameObjHandleTable>();
    GameObjHandle a = t->Add(Fake(1));
    EXPECT_EQ(a, 0x00000001u);  // slot 0, serial 1
    GameObjHandle b = t->Add(Fake(2));
    EXPECT_EQ(b, 0x00010001u);
    EXPECT_EQ(t->Get(a), Fake(1));
    EXPECT_TRUE(t->Remove(a));
    EXPECT_EQ(t->Get(a), nullptr);
    EXPECT_FALSE(t->Remove(a)) << "a second release of the same handle changes nothing";
    // The slot is reused with the next serial; the old handle stays dead.
    GameObjHandle c = t->Add(Fake(3));
    EXPECT_EQ(c, 0x00000002u);
    EXPECT_EQ(t->Get(a), nullptr);
    EXPECT_EQ(t->Get(c), Fake(3));
    EXPECT_EQ(t->GetFreeCount(), GOGameObjHandleTable::kSlotCount - 2);
    EXPECT_TRUE(t->Validate());
}

TEST(GOGameObjHandleTable, LongScriptMatchesTheLinearScan) {
    auto t = std::make_unique<GOGameObjHandleTable>();
    test::RunHandleScript(*t, GOGameObjHandleTable::kSlotCount, 60000, 11, [](uint32_t i) { return Fake(i + 1); });
    EXPECT_TRUE(t->Validate());
    EXPECT_EQ(t->GetFreeCount(), GOGameObjHandleTable::kSlotCount);
}

TEST(GOGameObjHandleTable, ValuesThatNameNoSlot) {
    auto t = std::make_unique<GOGameObjHandleTable>();
    t->Add(Fake(1));
    struct Case {
        const char* name;
        GameObjHandle h;
    } cases[] = {
        {"zero", 0},
        {"none", 0xFFFFFFFFu},
        {"reserved self", 0x80000001u},
        {"slot 8192", 8192u << 16 | 1},
        {"serial 0", 0x00000000u | (0u << 16)},
        {"wrong serial", 0x00000002u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t->Get(c.h), nullptr);
        EXPECT_FALSE(t->Remove(c.h));
    }
    EXPECT_EQ(t->GetFreeCount(), GOGameObjHandleTable::kSlotCount - 1);
}

TEST(GOGameObjHandleTable, SerialWrapsFrom65535To1) {
    auto t = std::make_unique<GOGameObjHandleTable>();
    GameObjHandle h = 0;
    for (uint32_t i = 0; i < 65535; ++i) {
        h = t->Add(Fake(1));
        ASSERT_TRUE(t->Remove(h));
    }
    EXPECT_EQ(h & 0xFFFFu, 65535u);
    EXPECT_EQ(t->GetSerial(0), 1u);
    EXPECT_EQ(t->Add(Fake(2)), 0x00000001u);
    EXPECT_TRUE(t->Validate());
}

TEST(GOGameObjHandleTable, FullTableGivesZeroAndTheLowestFreeSlotIsTaken) {
    auto t = std::make_unique<GOGameObjHandleTable>();
    std::vector<GameObjHandle> hs;
    for (uint32_t i = 0; i < GOGameObjHandleTable::kSlotCount; ++i) hs.push_back(t->Add(Fake(i)));
    EXPECT_EQ(t->Add(Fake(99999)), 0u);
    EXPECT_EQ(t->GetFreeCount(), 0u);
    t->Remove(hs[700]);
    t->Remove(hs[5]);
    EXPECT_EQ(t->Add(Fake(1)) >> 16, 5u);
    EXPECT_EQ(t->Add(Fake(2)) >> 16, 700u);
    EXPECT_TRUE(t->Validate());
}

// Threads that make and release handles (as package loading threads do) while another thread
// resolves: every resolution gives the object of that handle or nothing, never another one.
TEST(GOGameObjHandleTable, ConcurrentAllocationAndResolution) {
    auto t = std::make_unique<GOGameObjHandleTable>();
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    std::atomic<bool> stop{false};
    std::atomic<GameObjHandle> published[kThreads];
    for (std::atomic<GameObjHandle>& p : published) p.store(0);
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (int i = 0; i < kThreads; ++i) {
                // A handle of writer i resolves to an object of writer i or to nothing, even when
                // its slot has meanwhile been taken by another writer's object.
                GOGameObj* got = t->Get(published[i].load(std::memory_order_acquire));
                if (got && (reinterpret_cast<uintptr_t>(got) - 0x1000) / 16 % kThreads != uintptr_t(i)) ++wrong;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRounds; ++r) {
                uintptr_t id = uintptr_t(r) * kThreads + uintptr_t(w);
                GameObjHandle h = t->Add(Fake(id));
                if (h == 0) continue;
                published[w].store(h, std::memory_order_release);
                t->Remove(h);
            }
        });
    }
    for (std::thread& th : writers) th.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(t->GetFreeCount(), GOGameObjHandleTable::kSlotCount);
    EXPECT_TRUE(t->Validate());
}

}  // namespace
