// ANAPIStack: records animation operations (fixed-size records plus copies of their parameter
// blocks) while it is on, and hands each to a replay function, in the order they were added,
// when it is turned off. Storage comes from a thread's scratch work buffer between TurnOn and
// TurnOff and is given back in reverse order of taking.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "Engine/Animation/ANOperationNode.h"

class MMWorkBuffer;

// TurnOn and TurnOff on one thread (the owner of the scratch storage); Add and OperationCheck
// from any thread while on.
class ANAPIStack {
public:
    using ReplayFn = void (*)(ANOperationNode*);

    ANAPIStack() = default;
    ~ANAPIStack();
    ANAPIStack(const ANAPIStack&) = delete;
    ANAPIStack& operator=(const ANAPIStack&) = delete;

    // Room for capacity records and dataBytes bytes of copies, from work (null: the calling
    // thread's work buffer). False, and the stack stays off, when the storage cannot be had.
    bool TurnOn(unsigned capacity, unsigned dataBytes, MMWorkBuffer* work = nullptr);
    // 1 when on, else 0.
    int OperationCheck() const { return mbOn ? 1 : 0; }
    // Copies node, then data (dataLen bytes) and, with it, array (arrayLen bytes) when each
    // fits strictly below the data capacity; a copy that does not fit leaves its pointer null.
    // A record beyond the capacity is dropped with a line in "anim". 1 when recorded, else 0.
    int Add(const ANOperationNode& node, const void* data, unsigned dataLen, const void* array, unsigned arrayLen);
    // Turns off, replays every record in insertion order outside the lock, then gives the
    // storage back (data first). Nothing to do when off.
    void TurnOff(ReplayFn replay);

    unsigned GetCount() const { return muiCount; }
    unsigned GetCapacity() const { return muiCapacity; }
    unsigned GetDataUsed() const { return muiDataUsed; }
    unsigned GetDataCapacity() const { return muiDataCapacity; }
    const ANOperationNode* GetRecord(unsigned i) const { return i < muiCount ? &mpRecords[i] : nullptr; }
    // Test hook: pretends that bytes of the data storage are used already.
    void SetDataUsedForTest(unsigned bytes) { muiDataUsed = bytes; }

private:
    uint8_t mbOn = 0;
    uint32_t muiCapacity = 0;
    uint32_t muiCount = 0;
    ANOperationNode* mpRecords = nullptr;
    uint8_t* mpData = nullptr;
    uint32_t muiDataCapacity = 0;
    uint32_t muiDataUsed = 0;
    // The stack's lock: held for a few stores and copies, never re-entered and never across a
    // call out (logging and replay run after Leave), so a spin on one flag costs far less than
    // a recursive system mutex. Waiters read before they try again and yield after a while.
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
};
