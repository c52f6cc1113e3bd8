// The post-effect settings of the game's camera lenses, their static side: fog, halo and HDR
// settings per lens and priority (0 to 11), and the reset of all of them.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class PostFXManager {
public:
    static constexpr uint32_t kLenseCount = 4;
    static constexpr uint32_t kPriorityCount = 12;

    struct Lense {
        GameObjHandle hCamera = kInvalidGameObjHandle;
        bool abFog[kPriorityCount] = {};
        bool abHalo[kPriorityCount] = {};
        bool abHDR[kPriorityCount] = {};
    };

    // Drop one priority's setting of a lens (fade ignored until the effects are driven).
    static void ClearFog(uint32_t lense, uint32_t priority, bool fade);
    static void ClearHalo(uint32_t lense, uint32_t priority, bool fade);
    static void ClearHDR(uint32_t lense, uint32_t priority, bool fade);
    // For every lens whose camera is set and alive: clears fog, halo and HDR of every priority,
    // from 11 down to 0, at once.
    static void Reset();

    static Lense smLenses[kLenseCount];
};

// The level's decal manager, reached by its published handle.
class FXDecalManager {
public:
    // -1 while the level has none; the decal manager (name CRC 0x2657BB02) sets it when built.
    static GameObjHandle smhFXDecalManager;
    // Sends kMsg_ClearDecals to the decal manager, when there is one.
    static void ClearAllDecals();
};
