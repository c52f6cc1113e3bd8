// RZRefResourceArray: the (type, CRC) references of a resource or object to other resources
// and objects, resolved to pointers after loading, with the count of load requests that keeps
// their streamed data loaded. References may form cycles: requests that only arrive around a
// cycle are counted apart, and a cycle nobody outside holds is released as a whole.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZRefResource.h"

class LDChunk;
class BUStream;
class BUCriticalSection;

class RZRefResourceArray {
public:
    static constexpr uint32_t kInline = 2;
    // Fixed scratch of the traversal. A graph that needs more is kept loaded (never released
    // early) and reported on the "resource" channel.
    static constexpr uint32_t kMaxStackDepth = 64;
    static constexpr uint32_t kMaxFirstIncremented = 4096;
    static constexpr uint32_t kMaxCircularToCheck = 2048;
    static constexpr uint32_t kMaxCircularSet = 1024;

    // Array flags.
    enum : uint8_t {
        kArray_QueuedForCheck = 0x1,
        kArray_Releasing = 0x2,
        kArray_Candidate = 0x4,
        kArray_Examined = 0x10,
        kArray_Counted = 0x20
    };

    // Finds the shared array of the game object with a name CRC (any type) and takes one
    // lifetime count on it; null when none. Set by the game object manager.
    using FindObjectArrayFn = RZRefResourceArrayRef* (*)(uint32_t crc);
    static void SetFindObjectArray(FindObjectArrayFn fn);

    RZRefResourceArray();
    ~RZRefResourceArray();
    RZRefResourceArray(const RZRefResourceArray&) = delete;
    RZRefResourceArray& operator=(const RZRefResourceArray&) = delete;

    // Reads a reference list chunk (type 5020): size / 8 records {u32 type, u32 CRC}. A record
    // equal to the owner's own (type, CRC) gets CRC 0xFFFFFFFF. False (nothing kept) on a short
    // read or when storage cannot be had. Loading threads.
    bool Load(LDChunk& chunk, BUStream& stream, uint32_t ownerType, uint32_t ownerCrc);

    // Resolves every reference: resources through the resource manager (a count is taken on
    // each found target), objects through the game object manager (a lifetime count on the
    // object's array). Not found: null.
    void ResolveCRC();
    // Drops the counts taken by ResolveCRC; targets become null, the CRCs stay.
    void UnresolveCRC();

    // Load request on r's target array, now on the calling thread. True when it was the
    // target's first request. Any thread; serialised on the traversal lock.
    static bool RequestLoadImmediate(RZRefResource& r, RZResDiscardablePriority_e priority);
    // Release of one load request on r's target array, now on the calling thread.
    static void RequestUnloadImmediate(RZRefResource& r);
    // The same, queued to the request thread. RequestLoad answers true when the target had no
    // request at that moment.
    static bool RequestLoad(RZRefResource& r, RZResDiscardablePriority_e priority);
    static void RequestUnload(RZRefResource& r);

    // True when r's target and everything it references that holds a request is loaded; false
    // when the target holds no request. Any thread.
    static bool IsSubResourcesLoaded(RZRefResource& r);

    uint32_t GetCount() const { return uiCount; }
    RZRefResource& Get(uint32_t i) { return pRefs[i]; }
    const RZRefResource& Get(uint32_t i) const { return pRefs[i]; }
    int16_t GetLoadRequestCount() const { return iLoadRequests.load(std::memory_order_acquire); }
    int16_t GetCycleCount() const { return iCycles; }
    uint8_t GetArrayFlags() const { return uiArrayFlags; }
    bool IsInline() const { return pRefs == mInline; }

    // Times a traversal met the end of its fixed scratch since start (tests).
    static uint32_t GetScratchOverflowCount();

private:
    static bool StackPush(RZRefResource& r);
    static void StackPop(bool inCircularRelease);
    static void IncrementMultipleCycles(RZRefResource& r, uint32_t top);
    // Counts one cycle request on the arrays of stack slots from..top.
    static void MarkStackCycles(uint32_t from, uint32_t top);
    static void CheckForCircularRefs();
    static void CheckCircularRelease(RZRefResource& r);
    static bool CanReleaseCircular(RZRefResource& r, RZRefResourceArray* root);
    // The full release of a pushed reference (pops it); answers the object array whose own
    // count the caller drops.
    static RZRefResourceArrayRef* ReleaseFully(RZRefResource& r, bool inCircularRelease);
    static bool IsLoadedInternal(RZRefResource& r, uint32_t checkId);
    static void HoldTarget(const RZRefResource& r);
    static void DropTarget(const RZRefResource& r);
    static void ReportOverflow(const char* what);
    void FreeStorage();

    RZRefResource mInline[kInline];
    RZRefResource* pRefs;
    uint16_t uiCount;
    uint8_t uiArrayFlags;
    int8_t iStackIndex;  // position on the traversal stack, -1 when not on it
    std::atomic<int16_t> iLoadRequests;
    int16_t iCycles;
    uint32_t uiLastCheckId;
};

// RZRefResourceArrayRef: the shared reference array of a game object (its used resources),
// held through object references (types 264, 128) and by the object itself.
class RZRefResourceArrayRef {
public:
    // Both counts 1.
    RZRefResourceArrayRef();
    RZRefResourceArrayRef(const RZRefResourceArrayRef&) = delete;
    RZRefResourceArrayRef& operator=(const RZRefResourceArrayRef&) = delete;

    // Both counts + 1. Any thread.
    void AddRef();
    // Resolve count - 1 (the array unresolves at 0), then lifetime count - 1 (deleted at 0).
    void ReleaseRef();
    // Lifetime count only (resolved references hold it).
    void AddLifetimeRef();
    void ReleaseLifetimeRef();

    RZRefResourceArray& GetArray() { return mArray; }
    int32_t GetResolveCount() const { return iResolve.load(std::memory_order_acquire); }
    int32_t GetLifetimeCount() const { return iLifetime.load(std::memory_order_acquire); }

private:
    ~RZRefResourceArrayRef() = default;

    std::atomic<int32_t> iResolve;
    std::atomic<int32_t> iLifetime;
    RZRefResourceArray mArray;
};
