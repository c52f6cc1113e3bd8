// The Ostral hero's evade clone (first cut).
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

EvadeClone::EvadeClone(void* paramData) : BaseLogic(kState_Count, paramData), mTree(0, kGameObjHandle_Self) {
    SetStateFn(kState_Playing, UpdateFn(&EvadeClone::UpdatePlaying), nullptr, nullptr);
}

const char* EvadeClone::Name() {
    if (mszName[0] == 0) {
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
        std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(self).szText);
    }
    return mszName;
}

int32_t EvadeClone::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_StartEvadeClone) {
        // A record shorter than 28 bytes is refused (a sent message's size is not known).
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        if (data == nullptr || size < sizeof(StartEvadeCloneData)) return 0;
        StartEvadeCloneData start;
        std::memcpy(&start, data, sizeof start);
        mhHero = start.hHero;
        muiAnim = start.uiAnim;
        muiBone = start.uiBone;
        if (start.ucTargetValid != 0 && gpAPIGameObj != nullptr && std::isfinite(start.afTarget[0]) &&
            std::isfinite(start.afTarget[1]) && std::isfinite(start.afTarget[2])) {
            const BUVector3 target(start.afTarget[0], start.afTarget[1], start.afTarget[2]);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &target);
        }
        mfDuration = kDefaultDuration;
        if (muiAnim != 0xFFFFFFFFu) {
            mTree.Play(kNode_Body, muiAnim, 24, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
            const float d = AnimUtil::GetFirstDuration(muiAnim);
            if (std::isfinite(d) && d > 0.0f) mfDuration = d;
        }
        mfElapsed = 0.0f;
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 1.0f);
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        VK_LOG("heroobj", "F%u EvadeClone %s start at %.2f %.2f %.2f", camlog::Frame(), Name(), double(pos.x), double(pos.y),
               double(pos.z));
        SetNextState(kState_Playing);
        return 1;
    }
    if (message == kMsg_AnimEvent && data != nullptr && GetCurrentState(0) == kState_Playing) {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0u;
        if (size >= sizeof(AnimEvent_MsgData)) {
            AnimEvent_MsgData event;
            std::memcpy(&event, data, sizeof event);
            if (event.uiEventId == kShootEvent && mhHero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                EvadeCloneWebShootData shot;
                shot.uiBone = muiBone != 0xFFFFFFFFu ? muiBone : 255u;
                gpAPILogic->PostMessage(mhHero, nullptr, kMsg_EvadeCloneWebShot, &shot, sizeof shot, kPostQueue_Auto);
                return 1;
            }
        }
    }
    return BaseLogic::HandleMessage(message, data);
}

void EvadeClone::UpdatePlaying(float dt) {
    mfElapsed += std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    const float opacity = 1.0f - mfElapsed / mfDuration;
    if (opacity <= 0.0f) {
        Finish();
        return;
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, opacity);
}

void EvadeClone::Finish() {
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    VK_LOG("heroobj", "F%u EvadeClone %s done", camlog::Frame(), Name());
    if (mhHero != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPILogic->PostMessage(mhHero, nullptr, kMsg_EvadeCloneDone, &self, sizeof self, kPostQueue_Auto);
    }
    SetNextState(kState_Idle);
}

GL_LOGIC_FACTORY(EvadeClone)
