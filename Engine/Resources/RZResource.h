// RZResource: the base of every shared piece of package data, identified by (name CRC, type),
// counted, and listed by the packages that carry it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZRefResourceArray.h"

class GLParamBlock;
class LDChunk;
class BUStream;
struct RZRef;

using ResourceHandle = uint32_t;
constexpr ResourceHandle kInvalidResourceHandle = 0xFFFFFFFFu;

class RZResource {
public:
    // Resource flags (changed only atomically).
    enum : uint32_t {
        kFlag_Loaded = 0x1,
        kFlag_Loaded2 = 0x2,
        kFlag_QueuedForDelete = 0x10,
        kFlag_TypePending = 0x20,
        kFlag_DataPresent = 0x80,
        kFlag_RecursiveLoad = 0x100,
        kFlag_Resolved = 0x200,
        kFlag_QueuedLoad = 0x1000,
        kFlag_QueuedUnload = 0x2000,
        kFlag_QueuedRefresh = 0x4000,
        kFlag_Processing = 0x8000,
        kFlag_LoaderMask = 0xF000
    };
    static constexpr uint32_t kAnonymousCRC = 0xFFFFFFFFu;

    // Initial state: count 0, no handle, flags 0x100. A named resource enters the resource
    // manager's name hash (under its hash lock) and receives its handle from the creator; an
    // anonymous one takes a handle itself. Any thread.
    RZResource(uint32_t type, uint32_t crc);
    // Frees the handle slot if still held. Main thread (delete pass) or termination.
    virtual ~RZResource();

    // Reads the entry's body chunk. The manager does not use the answer.
    virtual bool Load(LDChunk& chunk, BUStream& stream) = 0;
    // Frees what Load built; called before deletion.
    virtual void Unload() = 0;
    virtual void RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e) {}
    virtual void RequestSpecificSubResourcesUnload() {}
    virtual bool IsSpecificSubResourcesLoaded(bool) { return true; }
    // True while a load request holds the resource.
    virtual bool MustLoad() const { return mRefArray.GetLoadRequestCount() > 0; }
    virtual bool MustUnload() const { return false; }
    // Package hooks of the types that need them. A texture of a package that loads
    // high-resolution textures resets its upload state when the package is deactivated (true:
    // it was in use and now wants a refresh). Main thread.
    virtual bool ResetUploadState() { return false; }
    // A sound picks its language again after its package's language changed.
    virtual void UpdateLanguage() {}
    // An audio category's post-load, then its volumes. Main thread.
    virtual void PostLoadPackage() {}
    // Resolves the reference array (counts are taken on the targets).
    virtual void ResolveCRC(uint32_t package);
    // Returns the reference array to unresolved.
    virtual void UnresolveCRC();

    // Atomic count changes; both return the new count. Release to 0 stamps the graphics frame
    // counter and frees the handle slot. Any thread.
    int Get();
    int Release();

    // Links a package reference (head of the list). Gives up without linking when the list lock
    // is busy and the count has fallen to 0. Any thread.
    void AddRef(RZRef* ref);
    // Unlinks a package reference. When none is left the resource leaves the name hash, frees
    // its handle slot and is queued for deletion. Any thread.
    void RemoveRef(RZRef* ref);

    // Loaded check; deep also walks the references that hold requests.
    bool IsResLoaded(bool deep);

    // Reads a reference list chunk (5020) into the reference array. False when the list cannot
    // be read whole (a size that is not a whole number of 8-byte references, too many of them, a
    // failed read), and with nothing read for any other chunk type.
    bool LoadRefResourceArray(LDChunk& chunk, BUStream& stream);
    // Hands a parameter block chunk to the parameter block manager; false when not consumed.
    bool LoadParamBlock(LDChunk& chunk, BUStream& stream);

    uint32_t GetCRC() const { return uiCRC; }
    uint32_t GetType() const { return uiType; }
    ResourceHandle GetHandle() const { return hHandle.load(std::memory_order_acquire); }
    void SetHandle(ResourceHandle h) { hHandle.store(h, std::memory_order_release); }
    int GetRefCount() const { return iRefCount.load(std::memory_order_acquire); }
    uint32_t GetFlags() const { return uiFlags.load(std::memory_order_acquire); }
    void SetFlags(uint32_t f) { uiFlags.fetch_or(f, std::memory_order_acq_rel); }
    void ClearFlags(uint32_t f) { uiFlags.fetch_and(~f, std::memory_order_acq_rel); }
    int16_t GetDeleteDelay() const { return sDeleteDelay; }
    uint32_t GetReleaseStamp() const { return uiReleaseStamp.load(std::memory_order_acquire); }
    void SetReleaseStamp(uint32_t s) { uiReleaseStamp.store(s, std::memory_order_release); }
    RZRef* GetFirstPackageRef() const { return pPackageRefs; }
    // The streamed-data offset and package of the first package reference, read under the
    // reference list's lock (the main thread unlinks references while loader threads ask);
    // false when no package lists the resource (or it has no count left). Any thread.
    bool GetFirstPackageRefPlace(uint32_t* offset, uint32_t* package);
    RZRefResourceArray& GetRefArray() { return mRefArray; }
    const RZRefResourceArray& GetRefArray() const { return mRefArray; }
    // Number of package slots that list the resource (walks the list; tests and Validate).
    uint32_t CountPackageRefs();

    RZResource* pNextInHash;  // chain of the resource manager's name hash (under its hash lock)
    GLParamBlock* pParamBlock;  // optional tuning block of the entry

protected:
    int16_t sDeleteDelay;  // frames to wait after the last release before deletion

private:
    void LockRefs(bool* linked, bool giveUpAtZero);

    uint32_t uiCRC;
    std::atomic<ResourceHandle> hHandle;
    RZRefResourceArray mRefArray;
    std::atomic<int32_t> iRefCount;
    std::atomic<int32_t> iRefListLock;
    RZRef* pPackageRefs;
    uint16_t uiType;
    std::atomic<uint32_t> uiReleaseStamp;
    std::atomic<uint32_t> uiFlags;
};
