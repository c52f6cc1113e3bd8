// PSOverlappingPairCache: the broad phase's overlapping pairs in a hash table (Thomas Wang's
// integer hash of the two handle identifiers), kept contiguous: a removed pair's slot takes
// the last pair. Each pair carries the contact manifolds the narrow phase keeps for it.
//
// The bucket is the key masked with capacity - 1 even for capacities that are not powers of two
// (384, 640, ...): some buckets stay unused, lookups stay correct. Removal moves the last pair,
// so the pair order (which later passes see) depends on the removal history.
#pragma once

#include <cstdint>

struct PSBroadPhaseHandle;
class PSManifold;

// A pair's manifolds: one inline slot, then a heap array growing by 5.
class PSPairManifoldList {
public:
    PSPairManifoldList() = default;
    ~PSPairManifoldList() { Reset(); }
    PSPairManifoldList(const PSPairManifoldList&) = delete;
    PSPairManifoldList& operator=(const PSPairManifoldList&) = delete;

    uint32_t GetCount() const { return muiCount; }
    PSManifold* operator[](uint32_t i) const { return Data()[i]; }
    // False when the list cannot grow.
    bool Append(PSManifold* m);
    // Swaps the last entry into i.
    void RemoveAtSwap(uint32_t i);
    // Empties the list and frees its heap storage.
    void Reset();
    // Takes over other's entries (other is left empty).
    void MoveFrom(PSPairManifoldList& other);

private:
    PSManifold* const* Data() const { return mppHeap ? mppHeap : &mpInline; }
    PSManifold** Data() { return mppHeap ? mppHeap : &mpInline; }
    PSManifold* mpInline = nullptr;
    PSManifold** mppHeap = nullptr;
    uint32_t muiCount = 0;
    uint32_t muiCapacity = 1;
};

struct PSPair {
    PSBroadPhaseHandle* pHandle0 = nullptr;  // the lower index
    PSBroadPhaseHandle* pHandle1 = nullptr;
    PSPairManifoldList mManifolds;
    // Releases every manifold of the pair (under the manifold manager's lock) and empties it.
    void Clean();
};

// Main thread.
class PSOverlappingPairCache {
public:
    static constexpr uint32_t kInitialCapacity = 256;
    static constexpr uint32_t kGrowth = 128;

    PSOverlappingPairCache();
    ~PSOverlappingPairCache();
    PSOverlappingPairCache(const PSOverlappingPairCache&) = delete;
    PSOverlappingPairCache& operator=(const PSOverlappingPairCache&) = delete;

    // The existing or new pair; null when a filter refuses it or no memory is left.
    PSPair* AddPair(PSBroadPhaseHandle* a, PSBroadPhaseHandle* b);
    bool RemovePair(PSBroadPhaseHandle* a, PSBroadPhaseHandle* b);
    void RemovePairsContainingHandle(PSBroadPhaseHandle* h);
    PSPair* FindPair(PSBroadPhaseHandle* a, PSBroadPhaseHandle* b) const;
    bool ExpandHashAndNextPair(uint32_t pairCount, uint32_t capacity);

    uint32_t GetCount() const { return muiCount; }
    uint32_t GetCapacity() const { return muiCapacity; }
    PSPair& GetPair(uint32_t i) { return mpPairs[i]; }

    static uint32_t Hash(uint32_t id0, uint32_t id1);

private:
    int32_t* mpHash = nullptr;
    int32_t* mpNext = nullptr;
    PSPair* mpPairs = nullptr;
    uint32_t muiCount = 0;
    uint32_t muiCapacity = 0;
};
