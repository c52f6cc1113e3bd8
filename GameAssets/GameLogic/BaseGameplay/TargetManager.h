// The target manager's pause switch as the hero uses it: target acquisition of a priority type
// (0 to 4) pauses and resumes; a type of 5 or more means all five. Pauses count, so two pausers
// need two resumes. The manager's own searches come with its class.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class TargetManager {
public:
    static constexpr uint32_t kTypeCount = 5;
    static void Pause(bool paused, uint32_t type) {
        for (uint32_t t = 0; t < kTypeCount; ++t) {
            if (type < kTypeCount && t != type) continue;
            if (paused) {
                ++smauiPauseCount[t];
            } else if (smauiPauseCount[t] != 0) {
                --smauiPauseCount[t];
            }
        }
    }
    static bool IsPaused(uint32_t type) { return type < kTypeCount && smauiPauseCount[type] != 0; }
    // Forgets the found target of a type.
    static void ClearTarget(uint32_t type) {
        if (type < kTypeCount) smahTargets[type] = kInvalidGameObjHandle;
    }
    static GameObjHandle GetTarget(uint32_t type) { return type < kTypeCount ? smahTargets[type] : kInvalidGameObjHandle; }
    static void ResetStatics() {
        for (uint32_t t = 0; t < kTypeCount; ++t) smauiPauseCount[t] = 0, smahTargets[t] = kInvalidGameObjHandle;
    }

    static inline uint32_t smauiPauseCount[kTypeCount] = {0, 0, 0, 0, 0};
    static inline GameObjHandle smahTargets[kTypeCount] = {kInvalidGameObjHandle, kInvalidGameObjHandle,
                                                          kInvalidGameObjHandle, kInvalidGameObjHandle,
                                                          kInvalidGameObjHandle};
};
