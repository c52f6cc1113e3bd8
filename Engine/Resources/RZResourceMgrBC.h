// RZResourceMgrBC: turns resource library chunks into shared resources, records what each
// package lists, drives streamed-data requests and deletes released resources after a delay.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Loading/LDLoader.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZPackageRez.h"
#include "Engine/Resources/RZRefResourceProcessRequestThread.h"
#include "Engine/Resources/RZResource.h"

class RZResChunkHeader;
class RZResourceDiscardable;

class RZResourceMgrBC : public LDLoader {
public:
    static constexpr uint32_t kMaxPackages = 4096;
    // The name table's buckets at start: a prime that keeps the name chains under two
    // resources on average up to the handle table's 24,576. The table grows (to about twice
    // as many buckets, a prime again) whenever it holds more resources than buckets, so chains
    // stay short however large the libraries; the count changes only speed, since a key
    // always lands in one bucket of a given table.
    static constexpr uint32_t kHashBuckets = 16411;
    static constexpr uint32_t kHandleSlots = 24576;
    static constexpr uint32_t kNoChunk = 0xFFFFFFFFu;

    // One row of the library table: the library chunk type of a resource type and its heap tag.
    struct LibRow {
        uint32_t uiChunkType;
        int32_t iHeapTag;
    };
    static const LibRow siRezLibChunkSetup[kRes_Count];

    // Registers the thirty library chunk types. Main thread (engine construction).
    RZResourceMgrBC();
    // Unloads and deletes every resource, then stops both threads. Main thread.
    ~RZResourceMgrBC() override;

    // Starts "Discardable Data Loader" (18) and "RefRes Request Async Processing" (17); true
    // when both started. Main thread.
    bool StartThreads();
    // Stops the request thread, then the loader. Main thread (termination).
    void StopThreads();

    // Library chunks of the package (types 5 to 62, 10 as a list of libraries); other types are
    // skipped. False when a library is corrupt. Package loading thread.
    bool LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package) override;
    // The same for a package index (tools and tests that read chunks without a package).
    bool LoadChunkFor(LDChunk& chunk, BUStream& stream, uint32_t package);
    // Reads one library: entries are shared by (CRC, type), refused by language without taking
    // a slot, and entries of a type without class, or beyond the declared count, are skipped
    // with a diagnostic. False when the library is corrupt (the package is then marked failed).
    bool LoadRezLibrary(LDChunk& library, BUStream& stream, uint32_t package);
    // A new resource of the type's class, or null for a type without class.
    static RZResource* CreateResource(uint32_t type, uint32_t crc);
    // True when the type has a class.
    static bool HasClass(uint32_t type);
    // Fills a package slot's reference and links it to the resource (one count taken).
    void AddRezRef(RZResource* resource, uint32_t type, uint32_t package, RZRef* ref,
                   const RZResChunkHeader& header);
    // Reads an auto-preload list (u32 CRCs of resources of the type).
    bool LoadAutoPreloadRezList(LDChunk& chunk, BUStream& stream, uint32_t package, uint32_t type);

    // Lookup by (type, CRC) under the hash lock; a found resource gains a count. Null when
    // absent. Any thread.
    RZResource* GetResourceByCRC(uint32_t type, uint32_t crc, bool unused = false);
    // The found resource's handle (count unchanged), or -1. Any thread.
    ResourceHandle GetResourceHandleByCRC(uint32_t type, uint32_t crc, bool unused = false);
    // The resource of a handle with one count taken, or null for -1 or a stale handle.
    RZResource* GetResourceByHandle(ResourceHandle handle);

    // Resolves the references of every resource the package lists that is not yet resolved.
    void ResolveCRC(uint32_t package);
    // Immediate load requests for the package's auto-preload resources.
    void ForcePrepareDiscardableLoad(uint32_t package);
    // Reads the package's streamed data area in file order (package loading thread).
    void LoadDiscardableDataChunk(BUStream& stream, uint32_t package);
    // Load / unload of one resource's streamed data (see the request arrays); both answer 1.
    int LoadDiscardableData(RZResource* resource, RZResDiscardablePriority_e priority);
    int UnloadDiscardableData(RZResource* resource);
    void AcquireDiscardableData(RZResource* resource, RZResDiscardablePriority_e priority, bool immediate);
    void ReleaseDiscardableData(RZResource* resource, bool immediate);
    void AcquireDiscardableData(ResourceHandle handle, bool unused, RZResDiscardablePriority_e priority);
    void ReleaseDiscardableData(ResourceHandle handle, bool unused);
    // Queues a refresh with the first package reference's offset; false without one.
    bool AddResToRefresh(RZResourceDiscardable* resource, RZResDiscardablePriority_e priority, uint32_t frame);
    // Queues a released resource for deletion (once). Any thread.
    void AddResToDelete(RZResource* resource);

    // Per-frame deletion pass. Main thread.
    void Update(float frameTime);
    void UpdateResToDelete();
    void UpdatePackageActivation(uint32_t package, bool active);
    void UpdatePackageActiveLanguage(uint32_t package);
    void PostLoadPackage(uint32_t package);
    // Drops every reference of the package and frees its record. Main thread.
    void RemovePackageRef(uint32_t package);
    // Delivers a message to the logic of the notification object, when one is set.
    void SendMessage(uint32_t msg, void* payload);
    void SetNotificationObject(uint32_t handle) { hNotification = handle; }

    // Flags the package manager reads before starting the next load.
    bool IsDeletionPending() const { return bDeletionsPending.load(std::memory_order_acquire); }
    bool IsRemovalInProgress() const { return bRemovalInProgress.load(std::memory_order_acquire); }
    void SetRemovalInProgress() { bRemovalInProgress.store(true, std::memory_order_release); }

    // Name hash (the constructor of a named resource inserts it). Any thread.
    void HashInsert(RZResource* resource);
    void HashRemove(RZResource* resource);
    // Handle table. Any thread.
    ResourceHandle AddHandle(RZResource* resource);
    void RemoveHandle(ResourceHandle handle);

    RZDiscardableDataLoadingThread& GetDiscardableLoader() { return mLoader; }
    RZRefResourceProcessRequestThread& GetRefResRequestThread() { return mRequests; }
    RZPackageRez* GetPackageRez(uint32_t package) { return package < kMaxPackages ? pPackages[package] : nullptr; }
    uint32_t GetHashedCount() const { return uiHashCount; }
    uint32_t GetDeleteListCount();

    // Checks the invariants: every hashed resource in its bucket once with a distinct
    // (CRC, type); every package reference linked from its resource; counts not below the
    // references. Returns null when sound, else a description. Main thread, no load running.
    const char* Validate();

    // Opens the resource threads' gate (RZBackgroundGate), waits until the reference request
    // thread has run every queued request and the discardable data loader has settled for this
    // engine frame, and closes the gate (a close order ends the wait and leaves it open).
    // Main thread, at fixed points of the frame, on a clock that follows the frames.
    void WaitForBackgroundWork();

    // Counters read from the graphics and engine managers (0 before they exist).
    static uint32_t GetGraphicsFrame();
    static uint32_t GetEngineFrame();
    static bool IsEngineQuitting();
    // The loader finished a deferred language change.
    static void NotifyLanguageChanged();

protected:
    void UnloadAllRes();
    RZPackageRez* MakePackageRez(uint32_t package);
    RZResource* HashFind(uint32_t type, uint32_t crc);  // hash lock held
    void DeleteResource(RZResource* resource);

    RZPackageRez* pPackages[kMaxPackages];
    std::atomic<bool> bDeletionsPending;
    std::atomic<bool> bRemovalInProgress;
    std::vector<RZResource*> mDeleteList;
    uint32_t hNotification;
    uint32_t Bucket(uint32_t type, uint32_t crc) const { return (crc + type) % uiBucketCount; }
    void HashGrow();  // hash lock held
    RZResource* pInitialBuckets[kHashBuckets];  // the table until it first grows
    RZResource** pBuckets;
    uint32_t uiBucketCount;
    uint32_t uiHashCount;
    BUCriticalSection mHashCS;
    BUCriticalSection mDeleteCS;
    BUCriticalSection mHandleCS;
    RZDiscardableDataLoadingThread mLoader;
    RZRefResourceProcessRequestThread mRequests;
    bool bThreadsRunning;
    bool bUnloadingAll = false;  // UnloadAllRes runs: streamed data is unloaded at once
    uint32_t uiLastLeft;
    uint32_t uiLastCheckFrame;
};
