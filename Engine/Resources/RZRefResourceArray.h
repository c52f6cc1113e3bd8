// RZRefResourceArray: the (type, CRC) references of a resource to other resources, resolved to
// pointers after loading, with the count of load requests that keeps their data loaded.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZRefResource.h"

class LDChunk;
class BUStream;
class BUCriticalSection;

// Requests load a resource's streamed data and, recursively, what it references; releases
// unload what no request holds any more. An array already on the traversal stack is not
// entered again, so reference cycles end the walk (their counting is not done here).
class RZRefResourceArray {
public:
    static constexpr uint32_t kInline = 2;
    static constexpr uint32_t kMaxStackDepth = 64;

    RZRefResourceArray();
    ~RZRefResourceArray();
    RZRefResourceArray(const RZRefResourceArray&) = delete;
    RZRefResourceArray& operator=(const RZRefResourceArray&) = delete;

    // Reads a reference list chunk (type 5020): size / 8 records {u32 type, u32 CRC}. A record
    // equal to the owner's own (type, CRC) gets CRC 0xFFFFFFFF. False (nothing kept) on a short
    // read or when storage cannot be had. Loading threads.
    bool Load(LDChunk& chunk, BUStream& stream, uint32_t ownerType, uint32_t ownerCrc);

    // Resolves every resource reference through the resource manager (a count is taken on each
    // found target); object references stay null until the game object manager resolves them.
    void ResolveCRC();
    // Drops the counts taken by ResolveCRC; targets become null.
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

    // True when r's target and everything it references that holds a request is loaded.
    static bool IsSubResourcesLoaded(RZRefResource& r);

    uint32_t GetCount() const { return uiCount; }
    RZRefResource& Get(uint32_t i) { return pRefs[i]; }
    const RZRefResource& Get(uint32_t i) const { return pRefs[i]; }
    int16_t GetLoadRequestCount() const { return iLoadRequests.load(std::memory_order_acquire); }

private:
    static bool StackPush(RZRefResourceArray* array);
    static void StackPop();
    static bool IsLoadedInternal(RZRefResource& r, uint32_t checkId);
    void FreeStorage();

    RZRefResource mInline[kInline];
    RZRefResource* pRefs;
    uint16_t uiCount;
    int8_t iStackIndex;  // position on the traversal stack, -1 when not on it
    std::atomic<int16_t> iLoadRequests;
    uint32_t uiLastCheckId;

    static BUCriticalSection& StackCS();
    static BUCriticalSection& LoadedCS();
    static uint32_t suiStackDepth;
    static uint32_t suiIsResLoadedRequestId;
};
