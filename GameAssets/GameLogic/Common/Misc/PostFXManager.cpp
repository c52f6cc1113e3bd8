// The post-effect settings of the game's camera lenses and the decal manager's handle.
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

PostFXManager::Lense PostFXManager::smLenses[kLenseCount];
GameObjHandle FXDecalManager::smhFXDecalManager = kInvalidGameObjHandle;

void PostFXManager::ClearFog(uint32_t lense, uint32_t priority, bool) {
    if (lense < kLenseCount && priority < kPriorityCount) smLenses[lense].abFog[priority] = false;
}

void PostFXManager::ClearHalo(uint32_t lense, uint32_t priority, bool) {
    if (lense < kLenseCount && priority < kPriorityCount) smLenses[lense].abHalo[priority] = false;
}

void PostFXManager::ClearHDR(uint32_t lense, uint32_t priority, bool) {
    if (lense < kLenseCount && priority < kPriorityCount) smLenses[lense].abHDR[priority] = false;
}

void PostFXManager::Reset() {
    for (uint32_t lense = 0; lense < kLenseCount; ++lense) {
        const GameObjHandle camera = smLenses[lense].hCamera;
        if (camera == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(camera, nullptr)) continue;
        for (uint32_t priority = kPriorityCount; priority-- > 0;) {
            ClearFog(lense, priority, false);
            ClearHalo(lense, priority, false);
            ClearHDR(lense, priority, false);
        }
    }
}

void FXDecalManager::ClearAllDecals() {
    if (smhFXDecalManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(smhFXDecalManager, nullptr, kMsg_ClearDecals, nullptr);
}
