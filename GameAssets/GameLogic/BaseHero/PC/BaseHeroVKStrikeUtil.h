// Small helpers of the hero's long-reach moves (BaseHeroVKCombatStrike*.cpp): an object's frame
// and the moves' sends and posts to an object that may be none.
#pragma once

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace herostrike {

inline BXVector3 ObjectPos(GameObjHandle h, BXVector3* right = nullptr, BXVector3* up = nullptr, BXVector3* at = nullptr) {
    BXVector3 p;
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, right, up, at, &p);
    return p;
}

inline void Post(GameObjHandle to, uint32_t message, const void* data = nullptr, uint32_t size = 0) {
    if (gpAPILogic == nullptr || to == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(to, nullptr, message, data, size, kPostQueue_Auto);
}

inline void Send(GameObjHandle to, uint32_t message, void* data = nullptr) {
    if (gpAPILogic == nullptr || to == kInvalidGameObjHandle) return;
    gpAPILogic->SendMessage(to, nullptr, message, data);
}

}  // namespace herostrike
