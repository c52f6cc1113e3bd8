// PSBroadPhaseMgr: the broad phase of the physics world. This first version keeps one handle per
// registered collidable with its last box and finds no pairs; the sweep and prune with its pair
// cache replaces it.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class PSCollidable;

// A collidable's entry in the broad phase: its owner and box.
struct PSBroadPhaseHandle {
    PSCollidable* pOwner = nullptr;
    BUVector3 vMin{0.0f, 0.0f, 0.0f};
    BUVector3 vMax{0.0f, 0.0f, 0.0f};
};

// Owned by the physics manager. Main thread.
class PSBroadPhaseMgr {
public:
    PSBroadPhaseMgr() = default;
    ~PSBroadPhaseMgr() = default;
    PSBroadPhaseMgr(const PSBroadPhaseMgr&) = delete;
    PSBroadPhaseMgr& operator=(const PSBroadPhaseMgr&) = delete;

    // A handle for the collidable with its box; null when no memory is left.
    PSBroadPhaseHandle* CreateHandle(const BUVector3& min, const BUVector3& max, PSCollidable* owner);
    // Frees a handle (null ignored).
    void DestroyHandle(PSBroadPhaseHandle* handle);
    // Moves a handle's box (null ignored).
    void UpdateAabb(PSBroadPhaseHandle* handle, const BUVector3& min, const BUVector3& max);

    uint32_t GetHandleCount() const { return muiHandles; }

private:
    uint32_t muiHandles = 0;
};
