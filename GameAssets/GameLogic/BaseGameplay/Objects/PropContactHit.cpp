// The contact hit of the level's props.
#include "GameAssets/GameLogic/BaseGameplay/Objects/PropContactHit.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace prophit {

void PostContactHit(HitData hit, GameObjHandle hero, const BUVector3& point) {
    if (gpAPILogic == nullptr) return;
    hit.uiTagValue = 0;
    hit.uiFlags = 0x12u;
    hit.hAttacker = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    hit.hSource = kInvalidGameObjHandle;
    hit.afOrigin[0] = point.x, hit.afOrigin[1] = point.y, hit.afOrigin[2] = point.z;
    BUVector3 right(1.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, nullptr, nullptr, nullptr);
    const float sign = gpAPIUtil != nullptr && (gpAPIUtil->Rand() & 1u) != 0 ? -1.0f : 1.0f;
    hit.afDirection[0] = sign * right.x, hit.afDirection[1] = sign * right.y, hit.afDirection[2] = sign * right.z;
    gpAPILogic->PostMessage(hero, nullptr, kMsg_HitData, &hit, HitData::kWireSize, kPostQueue_Auto);
    VK_LOG("props", "F%u %s contact hit %d", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, hit.iDamage);
}

}  // namespace prophit
