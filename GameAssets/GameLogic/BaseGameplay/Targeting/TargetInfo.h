// One registered target of the target manager: the tracked point, its priority, the score the
// last search gave it, whether it is a 3D object, and the word of the owning TargetingModule
// that holds the entry's index.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

namespace Enums {
// The five searchable kinds of targets (0 combat, 4 web shots); 5 means all of them.
enum TargetPriorityType_e : uint32_t { kTargetPriorityType_Count = 5, kTargetPriorityType_All = 5 };
// Priorities 0 to 6, higher wins.
enum TargetPriority_e : uint32_t { kTargetPriority_Default = 3, kTargetPriority_Count = 7 };
}  // namespace Enums

struct TargetInfo {
    static constexpr uint8_t kOption_3DObject = 0x01;

    PositionHelper mPosHelper;
    uint32_t uiPriority = Enums::kTargetPriority_Default;
    float fScore = 0.0f;
    uint8_t ucOptions = 0;
    int32_t* piOwnerSlot = nullptr;  // the module's word of this type; null when none
};
