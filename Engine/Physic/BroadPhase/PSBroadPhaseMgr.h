// PSBroadPhaseMgr: the sweep and prune over the three world axes. Every registered collidable
// has a handle with a minimum and a maximum edge on each axis; bounds are quantised to unsigned
// integers (minimum edges even, maximum edges odd) and the edge lists kept sorted, so overlaps
// appear and disappear only while an edge passes another. The overlapping pairs live in
// PSOverlappingPairCache together with the manifolds the narrow phase keeps for them.
// Many boxes moved in one go (the world's substep) are staged and then sorted in a single
// insertion pass per axis: boxes that move together keep their order and cost no swaps, where
// moving them one at a time makes each pass the edges of every box not yet moved.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/BroadPhase/PSOverlappingPairCache.h"

class PSCollidable;
class PSObjColPrim;

// A collidable's entry in the broad phase. While free, auiMinEdges[0] links the next free one.
struct PSBroadPhaseHandle {
    PSCollidable* pCollidable = nullptr;
    uint32_t uiId = 0;
    uint32_t auiMinEdges[3] = {0, 0, 0};
    uint32_t auiMaxEdges[3] = {0, 0, 0};
};

// Owned by the physics manager. Main thread.
class PSBroadPhaseMgr {
public:
    static constexpr uint32_t kHandleCapacity = 4001;  // handle 0 is the sentinel
    static constexpr uint32_t kEdgeCount = 2 * kHandleCapacity;
    static constexpr uint32_t kSentinelEnd = 0x7FFFFFFF;

    struct Edge {
        uint32_t uiPos;
        uint32_t uiHandle;
        bool IsMax() const { return (uiPos & 1u) != 0; }
    };

    PSBroadPhaseMgr();
    ~PSBroadPhaseMgr();
    PSBroadPhaseMgr(const PSBroadPhaseMgr&) = delete;
    PSBroadPhaseMgr& operator=(const PSBroadPhaseMgr&) = delete;

    // A handle for the collidable with its box; null when all 4,000 are in use.
    PSBroadPhaseHandle* CreateHandle(const BUVector3& min, const BUVector3& max, PSCollidable* owner);
    // The new handle's index, or 0xFFFFFFFF when none is free.
    uint32_t AddHandle(const BUVector3& min, const BUVector3& max, PSCollidable* owner);
    // Removes the handle's pairs (releasing their manifolds) and frees it (null ignored).
    void DestroyHandle(PSBroadPhaseHandle* handle);
    // Moves a handle's box (null ignored).
    void UpdateAabb(PSBroadPhaseHandle* handle, const BUVector3& min, const BUVector3& max);
    void UpdateAabbUint32(PSBroadPhaseHandle* handle, const uint32_t* min, const uint32_t* max);
    // Records a handle's new box for FlushStagedAabbs (null ignored); the edge lists and the
    // pairs stay as they were until then. Staging a handle again replaces its box; UpdateAabb
    // or DestroyHandle on a staged handle drops its staged box.
    void StageAabb(PSBroadPhaseHandle* handle, const BUVector3& min, const BUVector3& max);
    // Writes every staged box into the edge lists and sorts each axis once, making and undoing
    // pairs as the edges pass one another; the pairs then are those of UpdateAabb box by box.
    void FlushStagedAabbs();
    uint32_t GetStagedCount() const { return muiStagedCount; }
    void Quantize(uint32_t* out, const BUVector3& point, uint32_t isMax) const;
    void SortMinDown(uint32_t axis, uint32_t edge, bool updatePairs);
    void SortMaxDown(uint32_t axis, uint32_t edge, bool updatePairs);
    void SortMinUp(uint32_t axis, uint32_t edge, bool updatePairs);
    void SortMaxUp(uint32_t axis, uint32_t edge, bool updatePairs);
    // Drops the contact points of the handle's primitive k that the primitive's new flags no
    // longer allow (null primitive ignored).
    void RefreshPhysicManifolds(PSBroadPhaseHandle* handle, uint32_t k, PSObjColPrim* primitive);

    uint32_t GetHandleCount() const { return muiHandlesInUse; }
    uint32_t GetHighestHandle() const { return muiHighestHandle; }
    PSBroadPhaseHandle* GetHandle(uint32_t i) { return i < kHandleCapacity ? &mpHandles[i] : nullptr; }
    const Edge* GetEdges(uint32_t axis) const { return mapEdges[axis]; }
    PSOverlappingPairCache& GetPairCache() { return *mpPairCache; }

private:
    // Whether a and b overlap on the two axes other than axis (edge indices compared).
    bool TestOverlap2D(const PSBroadPhaseHandle& a, const PSBroadPhaseHandle& b, uint32_t axis) const;

    // Forgets a handle's staged box, if it has one.
    void Unstage(uint32_t handle);

    struct StagedBox {
        uint32_t uiHandle;  // 0: dropped
        uint32_t auiMin[3];
        uint32_t auiMax[3];
    };
    static constexpr uint32_t kNotStaged = 0xFFFFFFFFu;

    PSBroadPhaseHandle* mpHandles = nullptr;
    StagedBox* mpStaged = nullptr;
    uint32_t* mpStagedSlot = nullptr;  // per handle: its index in mpStaged or kNotStaged
    uint32_t muiStagedCount = 0;
    PSOverlappingPairCache* mpPairCache = nullptr;
    Edge* mapEdges[3] = {nullptr, nullptr, nullptr};
    uint32_t muiHandlesInUse = 0;
    uint32_t muiFirstFreeHandle = 1;
    uint32_t muiHighestHandle = 0;
    BUVector3 mvWorldMin{-5000.0f, -5000.0f, -5000.0f};
    BUVector3 mvWorldMax{5000.0f, 5000.0f, 5000.0f};
    BUVector3 mvQuantize;
};
