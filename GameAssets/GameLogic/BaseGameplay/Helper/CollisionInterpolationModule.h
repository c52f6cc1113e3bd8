// Keeps fast attack primitives from passing through things between two frames: each frame a
// sphere of the primitive's radius is swept from its previous position to its current one
// (what the sweep touches reaches the object through the physics messages). The owner calls
// UpdateCollisionCheck every frame while an attack is active. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

// The owner's set-up: the object whose primitives are swept, the object the sweeps ignore, an
// optional array of five previous positions, and the primitive indices (at most five).
struct CollisionInterpolationData {
    GameObjHandle hObject = kInvalidGameObjHandle;
    GameObjHandle hIgnored = kInvalidGameObjHandle;
    BXVector3* pPrevious = nullptr;
    const uint32_t* puiPrimitives = nullptr;
    uint32_t uiPrimitiveCount = 5;
};

class CollisionInterpolationModule {
public:
    static constexpr uint32_t kMaxPrimitives = 5;
    static constexpr uint32_t kSweepFlags = 1024;

    CollisionInterpolationModule() = default;

    // Starts tracking; false (and inactive) for a null primitive list or more than five.
    bool Initialize(const CollisionInterpolationData& data);
    // Sweeps each active primitive (flag bit 0) that moved more than 0.001 since the last frame;
    // the number of sweeps issued.
    uint32_t UpdateCollisionCheck();
    void Reset();

    bool IsActive() const { return mbActive != 0; }
    const BXVector3& GetPrevious(uint32_t i) const { return mpPrevious[i < kMaxPrimitives ? i : 0]; }

private:
    uint8_t mbActive = 0;
    BXVector3 maPrevious[kMaxPrimitives];
    GameObjHandle mhObject = kInvalidGameObjHandle;
    GameObjHandle mhIgnored = kInvalidGameObjHandle;
    BXVector3* mpPrevious = maPrevious;
    uint32_t mauiPrimitives[kMaxPrimitives] = {0, 0, 0, 0, 0};
    uint32_t muiCount = 0;
};
