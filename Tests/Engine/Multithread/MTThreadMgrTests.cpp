// Per-thread records: the static records of foreign threads and the engine's start function.
#include <gtest/gtest.h>

#include <thread>

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "BaseUtils/BUThread.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Os/ThreadId.h"
#include "Support/LocalMemoryMgr.h"

// Runs first in this program: nothing else here asks for a static record.
TEST(MTThreadMgr, FourForeignThreadsGetRecordsInOrderAndAFifthIsRefused) {
    ASSERT_EQ(MTThreadMgr::GetStaticThreadDataCount(), 0u);
    for (uint32_t i = 0; i < MTThreadMgr::kStaticRecordCount; ++i) {
        SCOPED_TRACE(i);
        std::thread t([i] {
            EXPECT_EQ(BUThreadDataMgrImp::GetTlsValue(), nullptr);
            MTThreadData* rec = MTThreadMgr::GetStaticThreadData();
            EXPECT_EQ(rec, &MTThreadMgr::mStaticThreadData[i]);
            EXPECT_EQ(rec->muiThreadId, platform::CurrentThreadId());
            // Asking again gives the same record.
            EXPECT_EQ(MTThreadMgr::GetStaticThreadData(), rec);
            EXPECT_EQ(MTThreadMgr::GetCurrentThreadData(), rec);
        });
        t.join();
    }
    std::thread fifth([] {
        EXPECT_EQ(MTThreadMgr::GetStaticThreadData(), nullptr);
        EXPECT_EQ(MTThreadMgr::GetCurrentThreadData(), nullptr);
        // Without a record the thread's current heap is the automatic one and pushes are
        // dropped.
        MMMemoryMgr::PushHeap(2);
        EXPECT_EQ(MMMemoryMgr::GetCurrentHeap(), 0);
        EXPECT_EQ(MMMemoryMgr::GetWorkBuffer(), nullptr);
    });
    fifth.join();
    EXPECT_EQ(MTThreadMgr::GetStaticThreadDataCount(), MTThreadMgr::kStaticRecordCount);
    // The records past the end were never written.
    for (const MTThreadData& d : MTThreadMgr::mStaticThreadData) EXPECT_NE(d.muiThreadId, 0u);
}

namespace {

class RecordCheckingThread : public BUThread {
public:
    int MainThreadEntryFn() override {
        MTThreadData* rec = BUThreadDataMgrImp::GetTlsValue();
        if (!rec) return 1;
        if (rec->muiThreadId != platform::CurrentThreadId()) return 2;
        if (rec->muiHeapStackCount != (mbExpectHeap ? 1u : 0u)) return 3;
        if (mbExpectHeap && rec->maHeapStack[0] != 0) return 4;
        if (MMMemoryMgr::GetWorkBuffer() != &rec->mWorkBuffer) return 5;
        if (!rec->mWorkBuffer.Init(4096)) return 6;
        if (!rec->mWorkBuffer.Get(100)) return 7;
        if (rec->muiCurrentLogicCount != 0 || rec->mpDelayedMessageList) return 8;
        mpRecord = rec;
        return 0;
    }
    bool mbExpectHeap = false;
    MTThreadData* mpRecord = nullptr;
};

}  // namespace

TEST(MTThreadMgr, EngineThreadsGetARecordOnTheirStack) {
    LocalMemoryMgr mgr(4 * 1024 * 1024, 0);  // its Init installs the engine start function
    ASSERT_EQ(BUThreadBC::mpStaticStartFunc.load(), &MTThreadMgr::ThreadDataThreadStart);
    struct Case {
        const char* name;
        bool published;
    };
    const Case cases[] = {{"no memory manager", false}, {"memory manager published", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpMemoryMgr = c.published ? mgr.get() : nullptr;
        RecordCheckingThread t;
        t.mbExpectHeap = c.published;
        ASSERT_TRUE(t.Create(16, 0x1000 + BUThreadBC::kThreadDataStackSize, "record"));
        t.JoinThread();
        EXPECT_EQ(t.GetResult(), 0);
        // The record lived on the thread's own stack.
        EXPECT_NE(t.mpRecord, nullptr);
        gpMemoryMgr = nullptr;
    }
}
