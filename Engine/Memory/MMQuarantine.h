// MMQuarantine: in the sanitizer build, freed blocks wait poisoned in a bounded FIFO before they
// go back to their heap, so that a use after free is reported instead of hitting a reused block.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"

class MMQuarantine {
public:
    static constexpr uint32_t kMaxBlocks = 1024;
    static constexpr uint64_t kMaxBytes = 8u << 20;

    // Release function: gives one block back to its heap for good.
    using ReleaseFn = void (*)(void* data, void* user);

    MMQuarantine(ReleaseFn release, void* user) : mpRelease(release), mpUser(user) {}
    MMQuarantine(const MMQuarantine&) = delete;
    MMQuarantine& operator=(const MMQuarantine&) = delete;

    // True when blocks are quarantined (the sanitizer build, unless switched off).
    bool IsEnabled() const;
    // Switches the quarantine off (draining it) or back on. Tests that need a freed block to
    // be reused at once switch it off. Any thread.
    void SetEnabled(bool on);
    // Poisons the block's len bytes and queues it; the oldest blocks are released while more
    // than kMaxBlocks or kMaxBytes wait. A block freed again while it waits is reported by the
    // sanitizer (a read of poisoned memory). Any thread.
    void Put(void* data, uint32_t len);
    // Releases every waiting block (before heaps go, when an allocation fails). Any thread.
    void Drain();
    uint32_t GetCount() const;

private:
    struct Entry {
        void* pData;
        uint32_t uiLength;
    };
    // Releases the oldest entry; lock held.
    void ReleaseOldest();

    ReleaseFn mpRelease;
    void* mpUser;
    mutable BUCriticalSection mLock;
    Entry maEntries[kMaxBlocks] = {};
    uint32_t muiHead = 0;
    uint32_t muiCount = 0;
    uint64_t muiBytes = 0;
    bool mbDisabled = false;
};
