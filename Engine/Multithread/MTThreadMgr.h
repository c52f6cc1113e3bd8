// The thread manager: per-thread records for engine threads and for foreign threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Multithread/MTThreadData.h"

class BUThread;

// No state of its own; everything is static.
class MTThreadMgr {
public:
    static constexpr uint32_t kStaticRecordCount = 4;

    // The engine's start function (installed by the memory manager's Init): builds the thread's
    // record on its own stack, makes it the TLS value, pushes heap 0, runs the thread's start
    // function, then pops and frees the work buffer's storage. On the new thread.
    static int ThreadDataThreadStart(BUThread* thread);

    // Gives the calling thread (one the engine did not create) one of the four static records,
    // in order of asking, and makes it the TLS value. A thread that already has a record gets
    // it back. When all four are taken the request is refused: null and a report on the
    // "thread" channel. Any thread.
    static MTThreadData* GetStaticThreadData();

    // The calling thread's record: its TLS value, else a static record (null when refused).
    // Inline: the memory manager asks for it on every heap push and pop.
    static MTThreadData* GetCurrentThreadData() {
        if (MTThreadData* data = BUThreadDataMgrImp::GetTlsValue()) return data;
        return GetStaticThreadData();
    }
    // The calling thread's record when it already has one (an engine thread's, or a static
    // record it was given); null otherwise. Never hands out a static record. Any thread.
    static MTThreadData* GetOwnThreadData() { return BUThreadDataMgrImp::GetTlsValue(); }

    // Records handed out so far.
    static uint32_t GetStaticThreadDataCount();

    static MTThreadData mStaticThreadData[kStaticRecordCount];

private:
    static std::atomic<uint32_t> muiThreadDataCount;
    static BUCriticalSection mThreadDataCS;
};

// Published by the engine manager's Init (the manager has no state).
extern MTThreadMgr* gpThreadMgrPtr;
extern MTThreadMgr guiThreadMgrBuf;
