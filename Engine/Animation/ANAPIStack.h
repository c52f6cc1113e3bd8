// ANAPIStack: records animation operations (fixed-size records plus copies of their parameter
// blocks) while it is on, and hands each to a replay function, in the order they were added,
// when it is turned off. Storage comes from a thread's scratch work buffer between TurnOn and
// TurnOff and is given back in reverse order of taking.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "Engine/Animation/ANOperationNode.h"

class MMWorkBuffer;

// TurnOn and TurnOff on one thread (the owner of the scratch storage); Add and OperationCheck
// from any thread while on.
//
// The owner's records (all of them in practice: the pass runs on the thread that turned the
// stack on) go to the main area without a lock or any atomic read-modify-write. Other threads
// share a smaller area under a lock; each of their records notes how many of the owner's
// records were published before it, so the replay interleaves the two areas in the order the
// records were added.
class ANAPIStack {
public:
    using ReplayFn = void (*)(ANOperationNode*);

    ANAPIStack() = default;
    ~ANAPIStack();
    ANAPIStack(const ANAPIStack&) = delete;
    ANAPIStack& operator=(const ANAPIStack&) = delete;

    // Room for capacity records and dataBytes bytes of copies, from work (null: the calling
    // thread's work buffer), and a quarter of each for records added by other threads. False,
    // and the stack stays off, when the storage cannot be had.
    bool TurnOn(unsigned capacity, unsigned dataBytes, MMWorkBuffer* work = nullptr);
    // 1 when on, else 0.
    int OperationCheck() const { return mbOn ? 1 : 0; }
    // Copies node, then data (dataLen bytes) and, with it, array (arrayLen bytes) when each
    // fits strictly below the data capacity; a copy that does not fit leaves its pointer null.
    // A record beyond the capacity is dropped with a line in "anim". 1 when recorded, else 0.
    int Add(const ANOperationNode& node, const void* data, unsigned dataLen, const void* array, unsigned arrayLen) {
        if (ANOperationNode* rec = Reserve()) {
            *rec = node;
            Commit(*rec, data, dataLen, array, arrayLen);
            return 1;
        }
        return AddSlow(node, data, dataLen, array, arrayLen);
    }
    // The same as Add for a record filled in place: Reserve gives the calling thread's next
    // record when it is the owner and there is room (else null: use Add), Commit keeps it.
    // Nothing is kept without Commit.
    ANOperationNode* Reserve() { return mbOn && IsOwnerThread() && muiCount < muiCapacity ? &mpRecords[muiCount] : nullptr; }
    void Commit(ANOperationNode& rec, const void* data, unsigned dataLen, const void* array, unsigned arrayLen) {
        rec.pData = nullptr;
        rec.pArray = nullptr;
        if (data) CopyData(mMain, rec, data, dataLen, array, arrayLen);
        ++muiCount;
        maPublished.store(muiCount, std::memory_order_release);
        // The next record is written soon: ask for its line now.
        __builtin_prefetch(&mpRecords[muiCount < muiCapacity ? muiCount : 0], 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&mpRecords[muiCount < muiCapacity ? muiCount : 0]) + 64, 1);
    }
    // Turns off, replays every record in insertion order outside the lock, then gives the
    // storage back (data first). Nothing to do when off.
    void TurnOff(ReplayFn replay);

    // Records added since TurnOn (both areas).
    unsigned GetCount() const { return muiCount + muiOtherCount; }
    unsigned GetCapacity() const { return muiCapacity; }
    unsigned GetDataUsed() const { return mMain.uiUsed; }
    unsigned GetDataCapacity() const { return mMain.uiCapacity; }
    // The owner's records first, then the other threads'.
    const ANOperationNode* GetRecord(unsigned i) const {
        if (i < muiCount) return &mpRecords[i];
        i -= muiCount;
        return i < muiOtherCount ? &mpOtherRecords[i] : nullptr;
    }
    // Test hook: pretends that bytes of the data storage are used already.
    void SetDataUsedForTest(unsigned bytes) { mMain.uiUsed = bytes; }

private:
    struct DataArea {
        uint8_t* pBase = nullptr;
        uint32_t uiCapacity = 0;
        uint32_t uiUsed = 0;
    };
    // Copies that fit strictly below the area's capacity, each starting 8-byte aligned.
    static void CopyData(DataArea& area, ANOperationNode& rec, const void* data, unsigned dataLen, const void* array,
                         unsigned arrayLen) {
        if (uint64_t(area.uiUsed) + dataLen >= area.uiCapacity) return;
        std::memcpy(area.pBase + area.uiUsed, data, dataLen);
        rec.pData = area.pBase + area.uiUsed;
        area.uiUsed += (dataLen + 7u) & ~7u;
        if (area.uiUsed > area.uiCapacity) area.uiUsed = area.uiCapacity;
        if (!array || uint64_t(area.uiUsed) + arrayLen >= area.uiCapacity) return;
        std::memcpy(area.pBase + area.uiUsed, array, arrayLen);
        rec.pArray = area.pBase + area.uiUsed;
        area.uiUsed += (arrayLen + 7u) & ~7u;
        if (area.uiUsed > area.uiCapacity) area.uiUsed = area.uiCapacity;
    }
    static const void* ThisThread() { return &stThreadMarker; }
    bool IsOwnerThread() const { return mpOwner.load(std::memory_order_relaxed) == ThisThread(); }
    int AddSlow(const ANOperationNode& node, const void* data, unsigned dataLen, const void* array, unsigned arrayLen);
    void GiveBack();

    uint8_t mbOn = 0;
    // The owner's area.
    uint32_t muiCapacity = 0;
    uint32_t muiCount = 0;
    ANOperationNode* mpRecords = nullptr;
    DataArea mMain;
    // How many of the owner's records other threads may order theirs after.
    std::atomic<uint32_t> maPublished{0};
    // Other threads' area, under the lock.
    uint32_t muiOtherCapacity = 0;
    uint32_t muiOtherCount = 0;
    ANOperationNode* mpOtherRecords = nullptr;
    uint32_t* mpOtherAfter = nullptr;  // per record: owner records added before it
    DataArea mOther;
    std::atomic<const void*> mpOwner{nullptr};  // the owning thread's marker
    static inline thread_local char stThreadMarker = 0;
    // The lock of the other threads' area: held for a few stores and copies, never re-entered
    // and never across a call out (logging and replay run after Leave). Waiters read before
    // they try again and yield after a while.
    class SpinLock {
    public:
        void Enter() {
            for (unsigned spins = 0; mbHeld.exchange(true, std::memory_order_acquire);) {
                while (mbHeld.load(std::memory_order_relaxed)) {
                    if (++spins > 64) std::this_thread::yield();
                }
            }
        }
        void Leave() { mbHeld.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> mbHeld{false};
    };
    mutable SpinLock mLock;
    MMWorkBuffer* mpWork = nullptr;
    uint32_t muiBlockBytes = 0;  // the one scratch block holding both areas
    void* mpBlock = nullptr;
    void* mpDataBlock = nullptr;
};
