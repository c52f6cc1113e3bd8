// The overlapping pair cache.
#include "Engine/Physic/BroadPhase/PSOverlappingPairCache.h"

#include <cstring>
#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSPhysicMgr.h"

namespace {

// Keeps the overlapping pairs in one packed array with a hash table of chains laid over it: mpHash
// holds the first pair index of a bucket, mpNext the following one, and -1 ends a chain. Adding,
// finding and removing put the handle with the lower identifier in front, because the hash depends
// on the order. Growing the array or removing a pair moves pairs, so pointers and indices held
// from before no longer fit. A pair's manifolds go back to the manifold manager through Clean,
// while resetting or moving its list only handles storage.
constexpr uint32_t kEntity_NoPairs = 0x200;
constexpr uint32_t kEntity_PairClass = 0x80;

}  // namespace

// Capacity goes 1, 6, 11 and so on. The entries are copied through Data() before the old heap is
// deleted, since Data() picks the inline slot until mppHeap is set. On failure the list is
// unchanged.
bool PSPairManifoldList::Append(PSManifold* m) {
    if (muiCount == muiCapacity) {
        const uint32_t cap = muiCapacity + 5;
        PSManifold** heap = new (std::nothrow) PSManifold*[cap];
        if (!heap) return false;
        for (uint32_t i = 0; i < muiCount; ++i) heap[i] = Data()[i];
        delete[] mppHeap;
        mppHeap = heap;
        muiCapacity = cap;
    }
    Data()[muiCount++] = m;
    return true;
}

void PSPairManifoldList::RemoveAtSwap(uint32_t i) {
    if (i >= muiCount) return;
    Data()[i] = Data()[muiCount - 1];
    --muiCount;
}

// Forgets the manifold pointers without releasing them; PSPair::Clean releases them first.
void PSPairManifoldList::Reset() {
    delete[] mppHeap;
    mppHeap = nullptr;
    mpInline = nullptr;
    muiCount = 0;
    muiCapacity = 1;
}

// Drops this list's own entries, then takes the heap pointer and clears it in other, so that one
// list alone deletes the array.
void PSPairManifoldList::MoveFrom(PSPairManifoldList& other) {
    if (&other == this) return;
    Reset();
    mpInline = other.mpInline;
    mppHeap = other.mppHeap;
    muiCount = other.muiCount;
    muiCapacity = other.muiCapacity;
    other.mppHeap = nullptr;
    other.mpInline = nullptr;
    other.muiCount = 0;
    other.muiCapacity = 1;
}

void PSPair::Clean() {
    if (mManifolds.GetCount() > 0 && gpPhysicMgrPtr) {
        PSManifoldMgr& mgr = gpPhysicMgrPtr->GetManifoldMgr();
        BUScopedLock<BUCriticalSection> lock(mgr.GetLock());
        for (uint32_t i = 0; i < mManifolds.GetCount(); ++i) mgr.ReleaseManifoldNoCS(mManifolds[i]);
    }
    mManifolds.Reset();
}

// Packs the identifiers into one key, so 3 and 5 give 0x50003 while 5 and 3 give 0x30005;
// identifiers below 65536 do not overlap in it. wrap does the sums in 64 bits and cuts them to 32,
// which avoids signed overflow.
uint32_t PSOverlappingPairCache::Hash(uint32_t id0, uint32_t id1) {
    int32_t k = int32_t(id0 | (id1 << 16));
    auto wrap = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };
    k = wrap(int64_t(k) + ~wrap(int64_t(uint32_t(k) << 15)));
    k = k ^ (k >> 10);
    k = wrap(int64_t(k) + wrap(int64_t(uint32_t(k) << 3)));
    k = k ^ (k >> 6);
    k = wrap(int64_t(k) + ~wrap(int64_t(uint32_t(k) << 11)));
    k = k ^ (k >> 16);
    return uint32_t(k);
}

PSOverlappingPairCache::PSOverlappingPairCache() {
    mpPairs = new (std::nothrow) PSPair[kInitialCapacity];
    // Without memory mpHash stays null, and finding, adding and removing then give up.
    if (!mpPairs) return;
    muiCapacity = kInitialCapacity;
    ExpandHashAndNextPair(0, kInitialCapacity);
}

PSOverlappingPairCache::~PSOverlappingPairCache() {
    delete[] mpHash;
    delete[] mpNext;
    delete[] mpPairs;
}

// Allocates both tables before freeing the old ones, so a failure keeps those in use. It links the
// first n pairs but does not change muiCapacity, which the caller must set to match.
bool PSOverlappingPairCache::ExpandHashAndNextPair(uint32_t n, uint32_t capacity) {
    if (n >= capacity) return true;
    int32_t* next = new (std::nothrow) int32_t[capacity];
    int32_t* hash = new (std::nothrow) int32_t[capacity];
    if (!next || !hash) {
        delete[] next;
        delete[] hash;
        return false;
    }
    delete[] mpHash;
    delete[] mpNext;
    mpHash = hash;
    mpNext = next;
    std::memset(mpHash, 0xFF, capacity * sizeof(int32_t));
    std::memset(mpNext, 0xFF, capacity * sizeof(int32_t));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = Hash(mpPairs[i].pHandle0->uiId, mpPairs[i].pHandle1->uiId) & (capacity - 1);
        mpNext[i] = mpHash[b];
        mpHash[b] = int32_t(i);
    }
    return true;
}

PSPair* PSOverlappingPairCache::FindPair(PSBroadPhaseHandle* a, PSBroadPhaseHandle* b) const {
    if (!mpHash) return nullptr;
    if (a->uiId > b->uiId) {
        PSBroadPhaseHandle* t = a;
        a = b;
        b = t;
    }
    // With capacity 384 the mask is 383, which lacks bit 128, so buckets 128 to 255 stay empty;
    // insertion and removal use the same mask and agree.
    const uint32_t bucket = Hash(a->uiId, b->uiId) & (muiCapacity - 1);
    for (int32_t i = mpHash[bucket]; i >= 0; i = mpNext[i])
        if (mpPairs[i].pHandle0->uiId == a->uiId && mpPairs[i].pHandle1->uiId == b->uiId) return &mpPairs[i];
    return nullptr;
}

PSPair* PSOverlappingPairCache::AddPair(PSBroadPhaseHandle* a, PSBroadPhaseHandle* b) {
    PSCollidable* ca = a->pCollidable;
    PSCollidable* cb = b->pCollidable;
    if (ca && cb) {
        const uint32_t fa = ca->GetEntityFlags(), fb = cb->GetEntityFlags();
        if ((fa | fb) & kEntity_NoPairs) return nullptr;
        // Both must carry this bit or both lack it: 0x80 against 0 is refused.
        if ((fa ^ fb) & kEntity_PairClass) return nullptr;
        if (ca->GetOwner() == cb->GetOwner()) {
            const uint32_t ka = ca->GetKind(), kb = cb->GetKind();
            if ((ka == PSCollidable::kKind_PrimGroup && kb == PSCollidable::kKind_RigidBodyGO) ||
                (kb == PSCollidable::kKind_PrimGroup && ka == PSCollidable::kKind_RigidBodyGO))
                return nullptr;
        }
    }
    if (!mpHash) return nullptr;
    if (a->uiId > b->uiId) {
        PSBroadPhaseHandle* t = a;
        a = b;
        b = t;
    }
    if (PSPair* p = FindPair(a, b)) return p;
    if (muiCount == muiCapacity) {
        const uint32_t cap = muiCapacity + kGrowth;
        PSPair* pairs = new (std::nothrow) PSPair[cap];
        if (!pairs) return nullptr;
        for (uint32_t i = 0; i < muiCount; ++i) {
            pairs[i].pHandle0 = mpPairs[i].pHandle0;
            pairs[i].pHandle1 = mpPairs[i].pHandle1;
            pairs[i].mManifolds.MoveFrom(mpPairs[i].mManifolds);
        }
        // Passing 0 only allocates the tables; the pairs are linked below, once mpPairs and
        // muiCapacity are the new ones. On failure the manifold lists move back, as the old array
        // stays in use.
        if (!ExpandHashAndNextPair(0, cap)) {
            for (uint32_t i = 0; i < muiCount; ++i) mpPairs[i].mManifolds.MoveFrom(pairs[i].mManifolds);
            delete[] pairs;
            return nullptr;
        }
        delete[] mpPairs;
        mpPairs = pairs;
        muiCapacity = cap;
        // Relink every pair with the new capacity.
        std::memset(mpHash, 0xFF, cap * sizeof(int32_t));
        std::memset(mpNext, 0xFF, cap * sizeof(int32_t));
        for (uint32_t i = 0; i < muiCount; ++i) {
            const uint32_t bk = Hash(mpPairs[i].pHandle0->uiId, mpPairs[i].pHandle1->uiId) & (cap - 1);
            mpNext[i] = mpHash[bk];
            mpHash[bk] = int32_t(i);
        }
    }
    const uint32_t bucket = Hash(a->uiId, b->uiId) & (muiCapacity - 1);
    PSPair& p = mpPairs[muiCount];
    p.pHandle0 = a;
    p.pHandle1 = b;
    p.mManifolds.Reset();
    mpNext[muiCount] = mpHash[bucket];
    mpHash[bucket] = int32_t(muiCount);
    ++muiCount;
    return &p;
}

bool PSOverlappingPairCache::RemovePair(PSBroadPhaseHandle* a, PSBroadPhaseHandle* b) {
    if (!mpHash) return false;
    if (a->uiId > b->uiId) {
        PSBroadPhaseHandle* t = a;
        a = b;
        b = t;
    }
    const uint32_t bucket = Hash(a->uiId, b->uiId) & (muiCapacity - 1);
    int32_t prev = -1, i = mpHash[bucket];
    while (i >= 0 && !(mpPairs[i].pHandle0->uiId == a->uiId && mpPairs[i].pHandle1->uiId == b->uiId)) {
        prev = i;
        i = mpNext[i];
    }
    if (i < 0) return false;
    mpPairs[i].Clean();
    if (prev >= 0)
        mpNext[prev] = mpNext[i];
    else
        mpHash[bucket] = mpNext[i];
    const int32_t last = int32_t(muiCount) - 1;
    // The last pair fills the hole. Of five pairs, removing index 1 moves index 4 there, and its
    // chain must name 1 instead of 4. This runs after pair i is unlinked, since both may share a
    // chain.
    if (i != last) {
        PSPair& lp = mpPairs[last];
        const uint32_t lb = Hash(lp.pHandle0->uiId, lp.pHandle1->uiId) & (muiCapacity - 1);
        int32_t lprev = -1, j = mpHash[lb];
        while (j >= 0 && j != last) {
            lprev = j;
            j = mpNext[j];
        }
        if (lprev >= 0)
            mpNext[lprev] = mpNext[last];
        else
            mpHash[lb] = mpNext[last];
        mpPairs[i].pHandle0 = lp.pHandle0;
        mpPairs[i].pHandle1 = lp.pHandle1;
        mpPairs[i].mManifolds.MoveFrom(lp.mManifolds);
        mpNext[i] = mpHash[lb];
        mpHash[lb] = i;
    }
    mpPairs[last].pHandle0 = mpPairs[last].pHandle1 = nullptr;
    mpPairs[last].mManifolds.Reset();
    --muiCount;
    return true;
}

void PSOverlappingPairCache::RemovePairsContainingHandle(PSBroadPhaseHandle* h) {
    for (uint32_t i = 0; i < muiCount;) {
        PSPair& p = mpPairs[i];
        // i does not advance after a removal, because the last pair may now sit in that slot and
        // is still to be tested.
        if (p.pHandle0 == h || p.pHandle1 == h)
            RemovePair(p.pHandle0, p.pHandle1);
        else
            ++i;
    }
}
