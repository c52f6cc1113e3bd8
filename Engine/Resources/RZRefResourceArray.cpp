// Reference arrays: reading, resolving, and the load/unload requests that walk them, with the
// cycle counting and the circular release of reference cycles.
#include "Engine/Resources/RZRefResourceArray.h"

#include <cstring>
#include <new>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {
// A reference list may not hold more records than a 16-bit count can number.
constexpr uint32_t kMaxRefs = 0xFFFF;

// Traversal state, guarded by the stack lock (held by one thread for a whole top-level
// request, including the circular examination at its end).
BUCriticalSection sStackCS;
// Separate from the stack lock: it guards the check id and the nesting flag of
// IsSubResourcesLoaded.
BUCriticalSection sIsResLoadedCS;
// Path of the traversal under way, parallel to spStackArrays. An array on the path stores its
// position in iStackIndex, and -1 means it is not on the path.
RZRefResource* spStack[RZRefResourceArray::kMaxStackDepth];
RZRefResourceArray* spStackArrays[RZRefResourceArray::kMaxStackDepth];
uint32_t suiStackDepth = 0;
bool sbStackFull = false;  // the last refused push met the depth limit
// Arrays that got their first load request within the current top-level request. They become
// kArray_Counted only when it ends, so a second arrival before then is known to come from the same
// walk.
RZRefResourceArray* spFirstIncremented[RZRefResourceArray::kMaxFirstIncremented];
uint32_t suiFirstIncrementedCount = 0;
// Copies of references whose targets are held with HoldTarget until the whole list has been
// examined.
RZRefResource spCircularToCheck[RZRefResourceArray::kMaxCircularToCheck];
uint32_t suiCircularToCheckCount = 0;
// Arrays found on the cycles under examination, each entered once thanks to kArray_Candidate. The
// entries hold no count of their own.
RZRefResource spCircularSet[RZRefResourceArray::kMaxCircularSet];
uint32_t suiCircularSetCount = 0;
RZRefResourceArray* spExamined[RZRefResourceArray::kMaxCircularSet];
uint32_t suiExaminedCount = 0;
// Objects released with a cycle, whose own counts are given back only after the flags of the set
// are cleared.
RZRefResourceArrayRef* spDeferredRelease[RZRefResourceArray::kMaxCircularSet];
uint32_t suiDeferredCount = 0;
std::atomic<uint32_t> suiOverflows{0};
RZRefResourceArray::FindObjectArrayFn spFindObjectArray = nullptr;

bool sbInResLoadedRequest = false;
uint32_t suiIsResLoadedRequestId = 0;
}  // namespace

RZRefResource RZRefResource::ForResource(RZResource* resource) {
    // Takes no count on the resource, so the caller must keep it alive while the reference is in
    // use. The resource must not be null.
    RZRefResource r;
    r.uiType = uint16_t(resource->GetType());
    r.uiFlags = kFlag_Resolved;
    r.uiCRC = resource->GetCRC();
    r.pTarget = resource;
    return r;
}

RZRefResource RZRefResource::ForObjectArray(RZRefResourceArrayRef* array) {
    RZRefResource r;
    r.uiType = kType_Object;
    r.uiFlags = kFlag_Resolved;
    r.pTarget = array;
    return r;
}

RZRefResourceArray* RZRefResource::GetTargetArray() const {
    if (!pTarget) return nullptr;
    if (IsObjectRef()) return &static_cast<RZRefResourceArrayRef*>(pTarget)->GetArray();
    return &static_cast<RZResource*>(pTarget)->GetRefArray();
}

// ---- RZRefResourceArrayRef ---------------------------------------------------------------

RZRefResourceArrayRef::RZRefResourceArrayRef() : iResolve(1), iLifetime(1) {}

void RZRefResourceArrayRef::AddRef() {
    // Both counts rise together: the first keeps the array resolved, the second keeps the object's
    // memory.
    iResolve.fetch_add(1, std::memory_order_acq_rel);
    iLifetime.fetch_add(1, std::memory_order_acq_rel);
}

void RZRefResourceArrayRef::ReleaseRef() {
    // When the last resolving count goes, the array drops its targets while the lifetime count
    // still keeps this object. References between objects hold lifetime counts only, so two
    // objects that refer to each other can still come apart here.
    if (iResolve.fetch_sub(1, std::memory_order_acq_rel) == 1) mArray.UnresolveCRC();
    ReleaseLifetimeRef();
}

void RZRefResourceArrayRef::AddLifetimeRef() { iLifetime.fetch_add(1, std::memory_order_acq_rel); }

void RZRefResourceArrayRef::ReleaseLifetimeRef() {
    // The object may be gone after this call, so no caller may touch it afterwards unless it holds
    // another count.
    if (iLifetime.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---- Storage, reading and resolving ------------------------------------------------------

void RZRefResourceArray::SetFindObjectArray(FindObjectArrayFn fn) { spFindObjectArray = fn; }

uint32_t RZRefResourceArray::GetScratchOverflowCount() { return suiOverflows.load(std::memory_order_acquire); }

RZRefResourceArray::RZRefResourceArray()
    : pRefs(mInline), uiCount(0), uiArrayFlags(0), iStackIndex(-1), iLoadRequests(0), iCycles(0),
      uiLastCheckId(0xFFFFFFFFu) {
    // The filled slots are not valid references; uiCount of 0 keeps them unread until Load resets
    // each one it uses.
    std::memset(static_cast<void*>(mInline), 0xFF, sizeof(mInline));
}

RZRefResourceArray::~RZRefResourceArray() { FreeStorage(); }

void RZRefResourceArray::FreeStorage() {
    // Frees the records only. Counts held by resolved targets have to be dropped with UnresolveCRC
    // first, as Load does.
    if (pRefs != mInline) delete[] pRefs;
    pRefs = mInline;
    uiCount = 0;
}

bool RZRefResourceArray::Load(LDChunk& chunk, BUStream& stream, uint32_t ownerType, uint32_t ownerCrc) {
    // The old list is gone before the new one is checked, so any failure below leaves an empty
    // array.
    UnresolveCRC();
    FreeStorage();
    // A list is whole references: bytes left over are damage, not padding.
    if (chunk.GetSize() % 8 != 0) return false;
    // Each record is a type word and a CRC word: a payload of 24 bytes holds 3 references.
    const uint32_t n = chunk.GetSize() / 8;
    if (n > kMaxRefs) return false;
    RZRefResource* refs = mInline;
    if (n > kInline) {
        refs = new (std::nothrow) RZRefResource[n];
        if (!refs) return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b[8];
        // uiCount is still 0 here, so records already written to the inline slots stay out of use
        // after a failed read.
        if (stream.Read(b, 8) != 8 || stream.Fail()) {
            if (refs != mInline) delete[] refs;
            return false;
        }
        RZRefResource& r = refs[i];
        r = RZRefResource();
        r.uiType = uint16_t(RZReadLE32(b));
        r.uiCRC = RZReadLE32(b + 4);
        // A reference to the owner itself becomes an empty one, as resolving it would make the
        // owner hold itself. The slot stays, so the other references keep their positions.
        if (r.uiType == ownerType && r.uiCRC == ownerCrc) r.uiCRC = 0xFFFFFFFFu;
    }
    pRefs = refs;
    uiCount = uint16_t(n);
    return true;
}

void RZRefResourceArray::ResolveCRC() {
    for (uint32_t i = 0; i < uiCount; ++i) {
        RZRefResource& r = pRefs[i];
        // A reference resolved before keeps its target (and the count it holds).
        if ((r.uiFlags & RZRefResource::kFlag_Resolved) && r.pTarget) continue;
        // Set even when nothing is found. The test above also asks for a target, so a later call
        // tries such a reference again.
        r.uiFlags |= RZRefResource::kFlag_Resolved;
        r.pTarget = nullptr;
        if (r.uiCRC == 0xFFFFFFFFu) continue;
        if (r.IsObjectRef()) {
            if (spFindObjectArray) r.pTarget = spFindObjectArray(r.uiCRC);
        } else if (gpResourceMgrPtr) {
            r.pTarget = gpResourceMgrPtr->GetResourceByCRC(r.uiType, r.uiCRC, false);
        }
    }
}

void RZRefResourceArray::UnresolveCRC() {
    for (uint32_t i = 0; i < uiCount; ++i) {
        RZRefResource& r = pRefs[i];
        // Gives back the one count the resolved reference holds. uiCRC stays, so ResolveCRC can
        // find the target again.
        if (r.pTarget && (r.uiFlags & RZRefResource::kFlag_Resolved)) DropTarget(r);
        r.pTarget = nullptr;
        r.uiFlags &= uint16_t(~RZRefResource::kFlag_Resolved);
    }
}

void RZRefResourceArray::HoldTarget(const RZRefResource& r) {
    // Objects get a lifetime count only: their memory stays, but their array may still be
    // unresolved meanwhile. DropTarget must mirror this choice.
    if (RZRefResourceArrayRef* o = r.GetObjectArray()) o->AddLifetimeRef();
    else if (RZResource* res = r.GetResource()) res->Get();
}

void RZRefResourceArray::DropTarget(const RZRefResource& r) {
    if (RZRefResourceArrayRef* o = r.GetObjectArray()) o->ReleaseLifetimeRef();
    else if (RZResource* res = r.GetResource()) res->Release();
}

void RZRefResourceArray::ReportOverflow(const char* what) {
    // Callers take the cautious way after a full list: something may stay loaded too long, but
    // nothing still in use is released for it.
    suiOverflows.fetch_add(1, std::memory_order_acq_rel);
    VK_LOG("resource", "reference traversal: %s full: the graph is kept loaded", what);
}

// ---- Traversal stack ---------------------------------------------------------------------

bool RZRefResourceArray::StackPush(RZRefResource& r) {
    // The reference must have a target. On true the stack lock stays entered until the matching
    // StackPop; on false it has been left again. Nested pushes come from the same thread, so the
    // lock is entered once for each level.
    RZRefResourceArray* a = r.GetTargetArray();
    sStackCS.Enter();
    sbStackFull = false;
    // The lock is held for a whole request, so an index seen here belongs to this thread's own
    // path: the reference closes a cycle. sbStackFull tells this refusal from the one for depth.
    if (a->iStackIndex >= 0) {
        sStackCS.Leave();
        return false;
    }
    if (suiStackDepth >= kMaxStackDepth) {
        sbStackFull = true;
        ReportOverflow("traversal stack (64 arrays)");
        sStackCS.Leave();
        return false;
    }
    spStack[suiStackDepth] = &r;
    spStackArrays[suiStackDepth] = a;
    // The index is an int8_t, so kMaxStackDepth may not exceed 128.
    a->iStackIndex = int8_t(suiStackDepth);
    ++suiStackDepth;
    return true;
}

void RZRefResourceArray::StackPop(bool inCircularRelease) {
    // The array leaves the path before the end-of-request work, which pushes arrays again from an
    // empty stack. Passing true for inCircularRelease keeps pops made during that work from
    // starting it again.
    --suiStackDepth;
    spStackArrays[suiStackDepth]->iStackIndex = -1;
    if (suiStackDepth == 0 && !inCircularRelease) {
        // End of a top-level request.
        if (suiCircularToCheckCount != 0) CheckForCircularRefs();
        // From now on a further request for these arrays counts as coming from outside, not as
        // part of the walk that first loaded them.
        for (uint32_t i = 0; i < suiFirstIncrementedCount; ++i) spFirstIncremented[i]->uiArrayFlags |= kArray_Counted;
        suiFirstIncrementedCount = 0;
    }
    sStackCS.Leave();
}

void RZRefResourceArray::MarkStackCycles(uint32_t from, uint32_t top) {
    for (uint32_t i = from; i <= top && i < suiStackDepth; ++i) {
        // A reference already marked has been counted in its target's iCycles, so it is skipped
        // and adds one at most, however many cycles run through it.
        if (spStack[i]->uiFlags & RZRefResource::kFlag_CycleReleasing) continue;
        ++spStackArrays[i]->iCycles;
        spStack[i]->uiFlags |= RZRefResource::kFlag_CycleMask;
    }
}

// ---- Load requests -----------------------------------------------------------------------

bool RZRefResourceArray::RequestLoadImmediate(RZRefResource& r, RZResDiscardablePriority_e priority) {
    // True only when this request was the first and so loaded the target; a repeated request or
    // one around a cycle returns false.
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a) return false;
    if (!StackPush(r)) {
        if (a->iStackIndex < 0) return false;  // stack full: not counted (reported)
        // The reference closes a cycle: the request only comes around it. The stack lock is
        // held by this thread's outer request.
        a->iLoadRequests.fetch_add(1, std::memory_order_acq_rel);
        r.uiFlags |= RZRefResource::kFlag_LoadRequested;
        // Both counts rise, so iLoadRequests minus iCycles stays the number of requests from
        // outside the cycle. For a path A, B, C where C refers to A, A gains one here and
        // MarkStackCycles gives B and C one each.
        ++a->iCycles;
        r.uiFlags |= RZRefResource::kFlag_CycleMask;
        MarkStackCycles(uint32_t(a->iStackIndex) + 1, suiStackDepth - 1);
        return false;
    }
    const int16_t count = int16_t(a->iLoadRequests.fetch_add(1, std::memory_order_acq_rel) + 1);
    r.uiFlags |= RZRefResource::kFlag_LoadRequested;
    // The data was requested before, so it is not loaded again. If that happened in this same
    // top-level request, though, the array was reached by a second path, and cycles leading from
    // it back to that path must still be counted.
    if (count >= 2) {
        if (!(a->uiArrayFlags & kArray_Counted)) {
            for (uint32_t i = 0; i < a->uiCount; ++i) {
                RZRefResource& sub = a->pRefs[i];
                RZRefResourceArray* t = sub.GetTargetArray();
                if ((sub.uiFlags & RZRefResource::kFlag_LoadRequested) && t && !(t->uiArrayFlags & kArray_Counted)) {
                    IncrementMultipleCycles(sub, suiStackDepth - 1);
                }
            }
        }
        StackPop(false);
        return false;
    }
    if (!(a->uiArrayFlags & kArray_Counted)) {
        // The array must be remembered before its references are walked, as they may lead back to
        // it.
        if (suiFirstIncrementedCount < kMaxFirstIncremented) {
            spFirstIncremented[suiFirstIncrementedCount++] = a;
        } else {
            // Counted at once: later requests in this one are not taken for cycles, so the
            // array can only be released by its own requests.
            a->uiArrayFlags |= kArray_Counted;
            ReportOverflow("first-request list (4096 arrays)");
        }
    }
    VK_LOG("discardable", "load request: %08X (type %u) and its %u references", r.uiCRC, uint32_t(r.uiType),
           uint32_t(a->uiCount));
    if (RZRefResourceArrayRef* o = r.GetObjectArray()) {
        // Keeps the object's array resolved for as long as it is loaded; ReleaseFully hands the
        // object back so that this count can be released.
        o->AddRef();
    } else {
        RZResource* res = r.GetResource();
        const bool recursive = (res->GetFlags() & RZResource::kFlag_RecursiveLoad) != 0;
        if (gpResourceMgrPtr) gpResourceMgrPtr->LoadDiscardableData(res, priority);
        // A resource without the recursive flag needs just its own data, so its references are not
        // followed.
        if (!recursive) {
            r.uiFlags |= RZRefResource::kFlag_Loaded;
            StackPop(false);
            return true;
        }
        res->RequestSpecificSubResourcesLoad(priority);
    }
    for (uint32_t i = 0; i < a->uiCount; ++i) {
        if (a->pRefs[i].pTarget) RequestLoadImmediate(a->pRefs[i], priority);
    }
    // Set after the references were walked, so IncrementMultipleCycles can tell a finished
    // reference from one still under way.
    r.uiFlags |= RZRefResource::kFlag_Loaded;
    StackPop(false);
    return true;
}

void RZRefResourceArray::IncrementMultipleCycles(RZRefResource& r, uint32_t top) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a) return;
    // Searches downwards for references that lead back to the path that was on the stack at the
    // start, whose last index is top. A successful push means the array is not on any path yet, so
    // the search goes deeper.
    if (StackPush(r)) {
        for (uint32_t i = 0; i < a->uiCount; ++i) {
            RZRefResource& sub = a->pRefs[i];
            RZRefResourceArray* t = sub.GetTargetArray();
            if (!(sub.uiFlags & RZRefResource::kFlag_LoadRequested) || !t || (t->uiArrayFlags & kArray_Counted)) continue;
            // A finished reference that lies on no cycle can't lead back to the path. Bit 0x4 is
            // tested because kFlag_CycleMask also sets the loaded bit.
            if ((sub.uiFlags & RZRefResource::kFlag_Loaded) && !(sub.uiFlags & 0x4)) continue;
            IncrementMultipleCycles(sub, top);
        }
        StackPop(false);
        return;
    }
    // An index above top belongs to this search's own descent, not to the original path, so it is
    // no cycle to count here.
    if (a->iStackIndex < 0 || uint32_t(a->iStackIndex) > top) return;
    if (!(r.uiFlags & RZRefResource::kFlag_CycleReleasing)) {
        ++a->iCycles;
        r.uiFlags |= RZRefResource::kFlag_CycleMask;
    }
    MarkStackCycles(uint32_t(a->iStackIndex) + 1, top);
}

// ---- Unload requests and circular release ------------------------------------------------

void RZRefResourceArray::RequestUnloadImmediate(RZRefResource& r) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a) return;
    sStackCS.Enter();
    // Members of a cycle being released have their counts zeroed by CheckCircularRelease, and an
    // array on the path is already being handled; in both cases the request must not count down
    // again.
    const bool skip = (a->uiArrayFlags & kArray_Releasing) || a->iStackIndex >= 0;
    sStackCS.Leave();
    if (skip || !StackPush(r)) return;
    const int16_t before = a->iLoadRequests.load(std::memory_order_acquire);
    if (before <= 0) {
        VK_LOG("resource", "reference %08X (type %u): release without a load request ignored", r.uiCRC,
               uint32_t(r.uiType));
        StackPop(false);
        return;
    }
    const int16_t count = int16_t(a->iLoadRequests.fetch_sub(1, std::memory_order_acq_rel) - 1);
    // With 3 requests and 2 cycles, one unload leaves 2 against 2, so only the cycle holds the
    // array and it is queued. With 2 requests and no cycles, 1 is left and nothing more happens.
    if (a->iCycles >= count) {
        if (count <= 0) {
            a->iCycles = 0;
            // ReleaseFully pops the stack itself, hence the return without StackPop. The object's
            // count goes last because it may free the array that the stack was still pointing to.
            RZRefResourceArrayRef* o = ReleaseFully(r, false);
            if (o) o->ReleaseRef();
            return;
        }
        // Every remaining request comes around a cycle: examine the cycle at the end.
        if (!(a->uiArrayFlags & kArray_QueuedForCheck)) {
            if (suiCircularToCheckCount < kMaxCircularToCheck) {
                // Stored as a copy, since the array that r lies in may be freed before the check
                // runs; the hold keeps the target alive until then.
                spCircularToCheck[suiCircularToCheckCount++] = r;
                HoldTarget(r);
                a->uiArrayFlags |= kArray_QueuedForCheck;
            } else {
                ReportOverflow("circular check list (2048 arrays)");
            }
        }
    }
    StackPop(false);
}

RZRefResourceArrayRef* RZRefResourceArray::ReleaseFully(RZRefResource& r, bool inCircularRelease) {
    // Expects r on top of the stack and pops it. For an object it returns the array reference
    // whose load count the caller must still release, otherwise null.
    RZRefResourceArray* a = r.GetTargetArray();
    a->uiArrayFlags &= uint8_t(~kArray_Counted);
    VK_LOG("discardable", "released: %08X (type %u)%s", r.uiCRC, uint32_t(r.uiType),
           inCircularRelease ? " with its cycle" : "");
    RZRefResourceArrayRef* o = r.GetObjectArray();
    RZResource* res = r.GetResource();
    const bool recursive = res && (res->GetFlags() & RZResource::kFlag_RecursiveLoad);
    if (o || recursive) {
        for (uint32_t i = 0; i < a->uiCount; ++i) {
            RZRefResource& sub = a->pRefs[i];
            // Only references that carried a load request hold a count on their target.
            const bool held = (sub.uiFlags & RZRefResource::kFlag_LoadRequested) != 0;
            // Cleared before the unload so that the request is given back once only, and so that a
            // later load can count the reference in a cycle again. The old state was saved in
            // held.
            sub.uiFlags &= uint16_t(~(RZRefResource::kFlag_LoadRequested | RZRefResource::kFlag_CycleReleasing));
            if (held && (sub.uiFlags & RZRefResource::kFlag_Resolved) && sub.GetTargetArray()) {
                RequestUnloadImmediate(sub);
            }
        }
    }
    if (res) {
        // Runs in the reverse order of loading, where the data comes first and the specific
        // sub-resources after it.
        if (recursive) res->RequestSpecificSubResourcesUnload();
        if (gpResourceMgrPtr) gpResourceMgrPtr->UnloadDiscardableData(res);
    }
    StackPop(inCircularRelease);
    return o;
}

void RZRefResourceArray::CheckForCircularRefs() {
    // The list may grow while it is walked (releases queue further arrays).
    for (uint32_t i = 0; i < suiCircularToCheckCount; ++i) {
        // The list has a fixed size, so this reference stays valid while entries are added. The
        // queued flag is cleared first so that a release during the check can queue the array
        // again.
        RZRefResource& r = spCircularToCheck[i];
        r.GetTargetArray()->uiArrayFlags &= uint8_t(~kArray_QueuedForCheck);
        CheckCircularRelease(r);
    }
    // The holds are dropped only after the whole list is done, as a later entry may still reach an
    // array that an earlier one released.
    for (uint32_t i = 0; i < suiCircularToCheckCount; ++i) DropTarget(spCircularToCheck[i]);
    suiCircularToCheckCount = 0;
}

void RZRefResourceArray::CheckCircularRelease(RZRefResource& r) {
    RZRefResourceArray* a = r.GetTargetArray();
    // An earlier entry may have released this array along with its cycle; then nothing is left to
    // do.
    if (a->GetLoadRequestCount() == 0) return;
    suiCircularSetCount = 0;
    spCircularSet[suiCircularSetCount++] = r;
    a->uiArrayFlags |= kArray_Candidate;
    bool ok = true;
    for (uint32_t c = 0; c < suiCircularSetCount && ok; ++c) {
        suiExaminedCount = 0;
        // Each member takes its turn as root, because it may lie on further cycles, and those add
        // their arrays to the set while the loop runs. One failure keeps the whole set loaded.
        ok = CanReleaseCircular(spCircularSet[c], spCircularSet[c].GetTargetArray());
        for (uint32_t e = 0; e < suiExaminedCount; ++e) spExamined[e]->uiArrayFlags &= uint8_t(~kArray_Examined);
    }
    suiDeferredCount = 0;
    if (ok) {
        // All members are marked before the first is released, so the unload requests they send to
        // each other are ignored by RequestUnloadImmediate.
        for (uint32_t c = 0; c < suiCircularSetCount; ++c) spCircularSet[c].GetTargetArray()->uiArrayFlags |= kArray_Releasing;
        for (uint32_t c = 0; c < suiCircularSetCount; ++c) {
            RZRefResource& cand = spCircularSet[c];
            RZRefResourceArray* t = cand.GetTargetArray();
            if (!StackPush(cand)) continue;
            // Only cycle requests were left, and these are not given back one by one, so both
            // counts are set to zero directly.
            t->iLoadRequests.store(0, std::memory_order_release);
            t->iCycles = 0;
            // The object's own count goes after the flags are cleared (it may free the array).
            if (RZRefResourceArrayRef* o = ReleaseFully(cand, true)) spDeferredRelease[suiDeferredCount++] = o;
        }
    }
    // Needed after a refusal too: a leftover candidate mark would keep the array out of a later
    // set.
    for (uint32_t c = 0; c < suiCircularSetCount; ++c) {
        spCircularSet[c].GetTargetArray()->uiArrayFlags &= uint8_t(~(kArray_Releasing | kArray_Candidate));
    }
    suiCircularSetCount = 0;
    // Comes last, since releasing an object may delete it and drop its array's targets.
    for (uint32_t i = 0; i < suiDeferredCount; ++i) spDeferredRelease[i]->ReleaseRef();
    suiDeferredCount = 0;
}

bool RZRefResourceArray::CanReleaseCircular(RZRefResource& r, RZRefResourceArray* root) {
    RZRefResourceArray* a = r.GetTargetArray();
    // Already visited for this root, so its outcome is covered by the first visit.
    // CheckCircularRelease clears these marks before the next root.
    if (a->uiArrayFlags & kArray_Examined) return true;
    if (suiExaminedCount >= kMaxCircularSet) {
        ReportOverflow("circular examination list (1024 arrays)");
        return false;
    }
    spExamined[suiExaminedCount++] = a;
    a->uiArrayFlags |= kArray_Examined;
    // An array already on the path closes a cycle that does not pass through root, which is no
    // obstacle here; a full stack leaves the question open and counts as a refusal.
    if (!StackPush(r)) return !sbStackFull;
    for (uint32_t i = 0; i < a->uiCount; ++i) {
        RZRefResource& sub = a->pRefs[i];
        RZRefResourceArray* t = sub.GetTargetArray();
        if (!t) continue;
        if (t == root) {
            // A cycle closes: every array on it must be held by cycle requests only.
            for (uint32_t s = 0; s < suiStackDepth; ++s) {
                RZRefResourceArray* on = spStackArrays[s];
                // With 3 requests and 2 cycles, one request comes from outside, so the cycle must
                // stay loaded. The examination starts from an empty stack, so the entries are
                // exactly the path from root to here.
                if (on->GetLoadRequestCount() > on->iCycles) {
                    StackPop(true);
                    return false;
                }
                if (on->uiArrayFlags & kArray_Candidate) continue;
                if (suiCircularSetCount >= kMaxCircularSet) {
                    ReportOverflow("circular set (1024 arrays)");
                    StackPop(true);
                    return false;
                }
                spCircularSet[suiCircularSetCount++] = *spStack[s];
                on->uiArrayFlags |= kArray_Candidate;
            }
        } else if (t->iCycles != 0) {
            // Followed only for targets with a cycle count, since an array on no cycle cannot lead
            // back to root.
            if (!CanReleaseCircular(sub, root)) {
                StackPop(true);
                return false;
            }
        }
    }
    StackPop(true);
    return true;
}

// ---- Queued requests ---------------------------------------------------------------------

bool RZRefResourceArray::RequestLoad(RZRefResource& r, RZResDiscardablePriority_e priority) {
    RZRefResourceArray* a = r.GetTargetArray();
    // Read before the request is queued and counted, so two calls in quick succession can both
    // return true.
    const bool none = a && a->GetLoadRequestCount() == 0;
    // Without a resource manager (its thread) the request runs at once.
    if (!gpResourceMgrPtr) RequestLoadImmediate(r, priority);
    else gpResourceMgrPtr->GetRefResRequestThread().PushRequest(r, RZRefResourceProcessRequestThread::kOp_Load, priority);
    return none;
}

void RZRefResourceArray::RequestUnload(RZRefResource& r) {
    if (!gpResourceMgrPtr) {
        RequestUnloadImmediate(r);
        return;
    }
    gpResourceMgrPtr->GetRefResRequestThread().PushRequest(r, RZRefResourceProcessRequestThread::kOp_Unload,
                                                         kResPriority_Normal);
}

// ---- Loaded check ------------------------------------------------------------------------

bool RZRefResourceArray::IsLoadedInternal(RZRefResource& r, uint32_t checkId) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a) return true;
    if (a->uiLastCheckId == checkId) return true;
    // Set before going deeper, so a cycle ends at the second visit. Answering true there is right
    // because the first visit still decides, and any false goes straight up to the caller.
    a->uiLastCheckId = checkId;
    if (a->GetLoadRequestCount() == 0) return false;
    RZResource* res = r.GetResource();
    if (res && !res->IsSpecificSubResourcesLoaded(true)) return false;
    for (uint32_t i = 0; i < a->uiCount; ++i) {
        RZRefResource& sub = a->pRefs[i];
        if (!sub.pTarget) continue;
        if (RZResource* subRes = sub.GetResource()) {
            // The loaded flag is tested for referenced resources but not for the resource the
            // check started from.
            if (!(subRes->GetFlags() & RZResource::kFlag_Loaded)) return false;
        }
        if (!IsLoadedInternal(sub, checkId)) return false;
    }
    return true;
}

bool RZRefResourceArray::IsSubResourcesLoaded(RZRefResource& r) {
    RZRefResourceArray* a = r.GetTargetArray();
    if (!a || a->GetLoadRequestCount() == 0) return false;
    sIsResLoadedCS.Enter();
    // A call made from within another check keeps the outer id, so arrays already visited are not
    // walked again and cycles across both calls still end.
    const bool outer = !sbInResLoadedRequest;
    if (outer) {
        sbInResLoadedRequest = true;
        ++suiIsResLoadedRequestId;
    }
    const bool ok = IsLoadedInternal(r, suiIsResLoadedRequestId);
    if (outer) sbInResLoadedRequest = false;
    sIsResLoadedCS.Leave();
    return ok;
}
