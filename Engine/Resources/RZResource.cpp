// Resource base: counting, package-reference list, name hash membership and handle slot.
#include "Engine/Resources/RZResource.h"

#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Keeps the identity, counts and package list of a resource, and takes it out of the manager's
// tables when it is no longer wanted. Two lifetimes run side by side: the reference count, whose
// fall to 0 stamps the frame and frees the handle, and the list of package references, whose
// emptying queues the resource for deletion. The list is guarded by a small spin lock, the counts
// and flags are atomic. Loading and resolving of references is passed on to the reference array.
RZResource::RZResource(uint32_t type, uint32_t crc)
    : pNextInHash(nullptr), pParamBlock(nullptr), sDeleteDelay(0), uiCRC(crc),
      hHandle(kInvalidResourceHandle), iRefCount(0), iRefListLock(0), pPackageRefs(nullptr),
      uiType(uint16_t(type)), uiReleaseStamp(0), uiFlags(kFlag_RecursiveLoad) {
    if (crc != kAnonymousCRC) {
        gpResourceMgrPtr->HashInsert(this);
    } else {
        SetHandle(gpResourceMgrPtr->AddHandle(this));
    }
}

RZResource::~RZResource() {
    if (pParamBlock != nullptr && gpParamBlockMgrPtr != nullptr) gpParamBlockMgrPtr->Release(pParamBlock);
    pParamBlock = nullptr;
    // A named resource deleted without going through its last package reference (a failed
    // load, a test's own resource) must not stay reachable through the name hash.
    if (uiCRC != kAnonymousCRC && gpResourceMgrPtr) gpResourceMgrPtr->HashRemove(this);
    // Swapping in the invalid value lets just one of Release, RemoveRef and the destructor see the
    // real handle, so the slot is freed once.
    const ResourceHandle h = hHandle.exchange(kInvalidResourceHandle, std::memory_order_acq_rel);
    if (h != kInvalidResourceHandle && gpResourceMgrPtr) gpResourceMgrPtr->RemoveHandle(h);
}

int RZResource::Get() { return iRefCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

// Reaching 0 does not delete the resource; that is left to the delete queue, which RemoveRef
// feeds.
int RZResource::Release() {
    const int n = iRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        SetReleaseStamp(RZResourceMgrBC::GetGraphicsFrame());
        const ResourceHandle h = hHandle.exchange(kInvalidResourceHandle, std::memory_order_acq_rel);
        if (h != kInvalidResourceHandle) gpResourceMgrPtr->RemoveHandle(h);
    }
    return n;
}

// Spins until the lock is taken. The count is looked at only after a failed attempt, so a free
// lock is taken even at count 0. When linked comes back false the lock is not held and must not be
// released.
void RZResource::LockRefs(bool* linked, bool giveUpAtZero) {
    *linked = true;
    int expected = 0;
    while (!iRefListLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange writes the value it found into expected. Left at 1, the next attempt
        // would match a lock held by another thread and succeed.
        expected = 0;
        if (giveUpAtZero && GetRefCount() == 0) {
            *linked = false;
            return;
        }
    }
}

// Both outputs are left untouched when the answer is false.
bool RZResource::GetFirstPackageRefPlace(uint32_t* offset, uint32_t* package) {
    bool locked;
    LockRefs(&locked, true);
    if (!locked) return false;
    const RZRef* first = pPackageRefs;
    if (first) {
        *offset = first->uiDiscardableOffset;
        *package = first->uiPackage;
    }
    iRefListLock.store(0, std::memory_order_release);
    return first != nullptr;
}

// Giving up is silent: the caller gets no answer and the reference stays unlinked.
void RZResource::AddRef(RZRef* ref) {
    bool locked;
    LockRefs(&locked, true);
    if (!locked) return;
    ref->pNext = pPackageRefs;
    pPackageRefs = ref;
    iRefListLock.store(0, std::memory_order_release);
}

// Unlike AddRef this waits for the lock whatever the count is, since a reference left in the list
// would outlive its package slot.
void RZResource::RemoveRef(RZRef* ref) {
    bool locked;
    LockRefs(&locked, false);
    // Walking the address of each link lets the head and a middle entry be unlinked by the same
    // assignment.
    RZRef** link = &pPackageRefs;
    while (*link && *link != ref) link = &(*link)->pNext;
    if (*link) *link = ref->pNext;
    ref->pNext = nullptr;
    if (!pPackageRefs) {
        // The name goes first, so that lookups stop finding the resource before it is queued for
        // deletion.
        if (uiCRC != kAnonymousCRC) gpResourceMgrPtr->HashRemove(this);
        const ResourceHandle h = hHandle.exchange(kInvalidResourceHandle, std::memory_order_acq_rel);
        if (h != kInvalidResourceHandle) gpResourceMgrPtr->RemoveHandle(h);
        gpResourceMgrPtr->AddResToDelete(this);
    }
    iRefListLock.store(0, std::memory_order_release);
}

uint32_t RZResource::CountPackageRefs() {
    bool locked;
    LockRefs(&locked, false);
    uint32_t n = 0;
    for (RZRef* r = pPackageRefs; r; r = r->pNext) ++n;
    iRefListLock.store(0, std::memory_order_release);
    return n;
}

// The deep check wraps the resource in a temporary reference, and answers false when no load
// request holds it, even if its own data is loaded.
bool RZResource::IsResLoaded(bool deep) {
    if (!(GetFlags() & kFlag_Loaded)) return false;
    if (!deep) return IsSpecificSubResourcesLoaded(false);
    RZRefResource self = RZRefResource::ForResource(this);
    return RZRefResourceArray::IsSubResourcesLoaded(self);
}

bool RZResource::LoadRefResourceArray(LDChunk& chunk, BUStream& stream) {
    // Tested before any read, so another kind of chunk can still be offered to a different reader.
    if (chunk.GetType() != kSubChunk_RefList) return false;
    if (!mRefArray.Load(chunk, stream, uiType, uiCRC)) {
        VK_LOG("resource", "resource %08X type %u: bad reference list", uiCRC, uint32_t(uiType));
        return false;
    }
    return true;
}

bool RZResource::LoadParamBlock(LDChunk& chunk, BUStream& stream) {
    if (gpParamBlockMgrPtr == nullptr) return false;
    GLParamBlock* block = nullptr;
    if (!gpParamBlockMgrPtr->Load(chunk, stream, true, false, block)) return false;
    // The old block is released only once the new one has loaded; a failed load keeps the old one.
    if (pParamBlock != nullptr) gpParamBlockMgrPtr->Release(pParamBlock);
    pParamBlock = block;
    return true;
}

// The package argument is not used here; overrides may need it. The counts taken on the targets
// stay until UnresolveCRC drops them.
void RZResource::ResolveCRC(uint32_t) { mRefArray.ResolveCRC(); }

void RZResource::UnresolveCRC() { mRefArray.UnresolveCRC(); }
