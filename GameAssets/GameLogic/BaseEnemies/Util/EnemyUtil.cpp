// Operations enemies share.
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

namespace EnemyUtil {

namespace {

void SetCurve(UpdateFrequencyCurve& c, float d0, float t0, float d1, float t1, float d2, float t2) {
    c.fNearDistance = d0, c.fNearDelay = t0;
    c.fMiddleDistance = d1, c.fMiddleDelay = t1;
    c.fFarDistance = d2, c.fFarDelay = t2;
    c.fMaxDistance = 0.0f;
}

// A clip distance above this was never set.
constexpr float kClipUnset = 1.5e37f;

}  // namespace

UpdateFrequencyParams ReducedCurves(float clip) {
    UpdateFrequencyParams p;
    SetCurve(p.mVisible, 0.5f * clip, 0.03f, 0.75f * clip, 0.1f, clip, 0.5f);
    SetCurve(p.mHidden, 0.25f * clip, 0.03f, 0.35f * clip, 0.2f, 0.5f * clip, 0.5f);
    return p;
}

UpdateFrequencyParams FullRateCurves() {
    UpdateFrequencyParams p;
    SetCurve(p.mVisible, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f);
    SetCurve(p.mHidden, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f);
    return p;
}

void EnableUpdateFrequency() {
    if (gpAPILogic == nullptr) return;
    float clip = gpAPI3dObj != nullptr ? gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr) : kClipUnset + 1.0f;
    if (!(clip <= kClipUnset)) {
        if (gpAPI3dObj != nullptr) {
            gpAPI3dObj->SetFadeDistance(kGameObjHandle_Self, nullptr, EnemyGroupManager::smkfFadeDistance);
            gpAPI3dObj->SetClipDistance(kGameObjHandle_Self, nullptr, EnemyGroupManager::smkfClipDistance);
        }
        clip = EnemyGroupManager::smkfClipDistance;
    }
    gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, ReducedCurves(clip));
}

void DisableUpdateFrequency() {
    const UpdateFrequencyParams full = FullRateCurves();
    if (gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, full);
    if (gpAPIAnimation != nullptr) gpAPIAnimation->UpdateFrequencySetParams(kGameObjHandle_Self, nullptr, full);
}

bool IsMyEnemy(GameObjHandle object, uint32_t classCount) {
    constexpr uint32_t kEnemyGroupId = 14, kHostileClass = 12, kNoAnswer = 40;
    if (classCount == 0 || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    if (gpAPIGameObj->GetGroupId(object, nullptr) != kEnemyGroupId) return false;
    uint32_t enemyClass = kNoAnswer;
    gpAPILogic->SendMessage(object, nullptr, kMsg_QueryEnemyClass, &enemyClass);
    return enemyClass == kHostileClass;
}

}  // namespace EnemyUtil
