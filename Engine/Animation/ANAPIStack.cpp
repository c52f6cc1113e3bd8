// The deferred animation operation stack.
#include "Engine/Animation/ANAPIStack.h"

#include <new>

#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Os/Log.h"

// Records are taken on two paths. The owner writes into its own area through the inline Add, or
// Reserve and Commit, while AddSlow takes the lock and serves the other threads. TurnOn must run
// first, since it carves both areas out of scratch memory and marks the calling thread as owner.
// TurnOff then merges the two areas by the order word stored with each record of another thread,
// and returns the memory.
ANAPIStack::~ANAPIStack() {
    // A stack destroyed while on gives its storage back without replaying.
    if (mbOn && mpWork) GiveBack();
}

void ANAPIStack::GiveBack() {
    // The two capacities add up to the size TurnOn asked for, so this must run before TurnOff
    // clears mMain and mOther.
    if (mpDataBlock) mpWork->Free(mMain.uiCapacity + mOther.uiCapacity, mpDataBlock);
    if (mpBlock) mpWork->Free(muiBlockBytes, mpBlock);
    mpDataBlock = nullptr;
    mpBlock = nullptr;
}

bool ANAPIStack::TurnOn(unsigned capacity, unsigned dataBytes, MMWorkBuffer* work) {
    if (!work) {
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        work = td ? &td->mWorkBuffer : nullptr;
    }
    mLock.Enter();
    if (mbOn || !work) {
        mLock.Leave();
        if (!work) VK_LOG("anim", "operation stack: no work buffer on this thread, operations act at once");
        return false;
    }
    // One block of records (the owner's, then the other threads' with their order words), then
    // one block of data (the owner's, then the other threads').
    const uint32_t other = capacity / 4u;
    // Rounded down to a multiple of 8 bytes: dataBytes 1000 gives 250, then 248.
    const uint32_t otherData = dataBytes / 4u & ~7u;
    const uint32_t blockBytes = uint32_t((capacity + other) * sizeof(ANOperationNode) + other * sizeof(uint32_t));
    void* records = work->Get(blockBytes);
    void* data = nullptr;
    if (records && dataBytes) {
        data = work->Get(dataBytes + otherData);
        if (!data) {
            // The records block goes back too, and the null then leads to the common failure exit
            // below.
            work->Free(blockBytes, records);
            records = nullptr;
        }
    }
    if (!records) {
        mLock.Leave();
        VK_LOG("anim", "operation stack: no room for %u records and %u bytes, operations act at once", capacity,
               dataBytes);
        return false;
    }
    mpWork = work;
    mpBlock = records;
    mpDataBlock = data;
    muiBlockBytes = blockBytes;
    muiCapacity = capacity;
    muiCount = 0;
    mpRecords = static_cast<ANOperationNode*>(records);
    mMain = {static_cast<uint8_t*>(data), dataBytes, 0};
    muiOtherCapacity = other;
    muiOtherCount = 0;
    mpOtherRecords = mpRecords + capacity;
    mpOtherAfter = reinterpret_cast<uint32_t*>(mpOtherRecords + other);
    mOther = {data ? static_cast<uint8_t*>(data) + dataBytes : nullptr, data ? otherData : 0u, 0};
    maPublished.store(0, std::memory_order_relaxed);
    mpOwner.store(ThisThread(), std::memory_order_relaxed);
    mbOn = 1;
    mLock.Leave();
    return true;
}

int ANAPIStack::AddSlow(const ANOperationNode& node, const void* data, unsigned dataLen, const void* array,
                        unsigned arrayLen) {
    // The owner only gets here after Reserve returned null, so there is nothing left to try.
    if (IsOwnerThread()) {
        // The owner's own area is full, or the stack is off.
        VK_LOG("anim", "deferred op %u obj=%08X dropped: the operation stack is %s", node.ucOperation, node.hObject,
               mbOn ? "full" : "off");
        return 0;
    }
    mLock.Enter();
    if (!mbOn || muiOtherCount >= muiOtherCapacity) {
        // Read before Leave, so the log line tells the state that caused the drop.
        const bool on = mbOn != 0;
        mLock.Leave();
        VK_LOG("anim", "deferred op %u obj=%08X dropped: the operation stack is %s", node.ucOperation, node.hObject,
               on ? "full" : "off");
        return 0;
    }
    ANOperationNode* rec = &mpOtherRecords[muiOtherCount];
    *rec = node;
    rec->pData = nullptr;
    rec->pArray = nullptr;
    if (data) CopyData(mOther, *rec, data, dataLen, array, arrayLen);
    // The number of owner records published so far: with 3 published, this record replays before
    // the owner's record 3.
    mpOtherAfter[muiOtherCount] = maPublished.load(std::memory_order_acquire);
    ++muiOtherCount;
    mLock.Leave();
    return 1;
}

void ANAPIStack::TurnOff(ReplayFn replay) {
    mLock.Enter();
    if (!mbOn) {
        mLock.Leave();
        return;
    }
    // Cleared under the lock, so a record of another thread is either complete by now or refused.
    // The replay can then walk both areas without the lock.
    mbOn = 0;
    mLock.Leave();
    // A record of another thread goes before the first owner record it did not see.
    uint32_t j = 0;
    for (uint32_t i = 0; i < muiCount; ++i) {
        // With order words 0 and 2 and three owner records, the replay runs other 0, owner 0,
        // owner 1, other 1, owner 2.
        for (; j < muiOtherCount && mpOtherAfter[j] <= i; ++j)
            if (replay) replay(&mpOtherRecords[j]);
        if (replay) replay(&mpRecords[i]);
    }
    // What remains was added after the owner's last record.
    for (; j < muiOtherCount; ++j)
        if (replay) replay(&mpOtherRecords[j]);
    GiveBack();
    mpRecords = nullptr;
    mpOtherRecords = nullptr;
    mpOtherAfter = nullptr;
    mMain = {};
    mOther = {};
    muiCount = 0;
    muiOtherCount = 0;
    mpOwner.store(nullptr, std::memory_order_relaxed);
    mpWork = nullptr;
}
