// The animation-message relay.
#include "GameAssets/GameLogic/Common/FX/FXHandleAnimationMessage.h"

#include <cstring>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Turns messages and trigger actions into engine calls on its own object. A play message starts
// the resource given in its payload, a remove message kills the object with its children, and two
// actions switch the object on or off. Nothing is remembered between calls, so each play request
// stands alone.
FXHandleAnimationMessage::FXHandleAnimationMessage(void* paramData) : BaseLogic(0, paramData) {}

int32_t FXHandleAnimationMessage::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    case kAction_Activate:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        return 1;
    case kAction_Deactivate:
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

int32_t FXHandleAnimationMessage::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_StopAndRemove:  // kMsg_KillWithChildren
        if (gpAPIGameObj != nullptr) gpAPIGameObj->KillWithChildren(kGameObjHandle_Self, nullptr);
        return 1;
    case kMsg_PlayAnimation: {
        uint32_t resource = fxlogic::kNone;
        // A message without a payload leaves the resource at kNone, and the play call below is
        // still made with that value.
        if (data != nullptr) std::memcpy(&resource, data, sizeof resource);
        if (gpAPIAnimation == nullptr) return 1;
        AnimCueGetParams cue;
        // Each request addresses this one cue, whatever resource it carries; only hCueRes differs
        // from one call to the next.
        cue.uiId = kCueCRC;
        AnimCuePlayParams play;
        play.uiFlags = 1;
        play.hCueRes = resource;
        play.fStartTime = 0.0f;
        play.fFactor = 1.0f;
        play.fSpeed = 1.0f;
        play.uiTransKind = 3;
        play.uiTransFlags = 5;
        gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, cue, &play);
        return 1;
    }
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXHandleAnimationMessage)
