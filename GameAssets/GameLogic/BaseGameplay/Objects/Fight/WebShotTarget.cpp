// The web-shot target.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/WebShotTarget.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns enable and disable actions into one switch, Enable, that changes the collision flag, the
// targeting registration and the state together. mbEnabled records which side of that switch is in
// force, so a repeated request changes nothing. Hits arrive separately as messages, and the hit
// type alone decides whether the action list goes out. A reset takes the same path as a disable.
GL_LOGIC_FACTORY(WebShotTarget)

namespace {
GameObjHandle Self() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}
}  // namespace

WebShotTarget::WebShotTarget(void* paramData) : BaseLogic(kStateCount, paramData) {}

WebShotTarget::~WebShotTarget() = default;

void WebShotTarget::Init() {
    BaseLogic::Init();
    // Group membership is set once and isn't touched by Enable, which works on the collision
    // primitives instead.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask_Hittable);
    SetNextState(kState_Disabled);
}

void WebShotTarget::Enable(bool on) {
    // Keeps registrations paired: two enables in a row register the target once, and a disable
    // without a prior enable unregisters nothing.
    if (mbEnabled == on) return;
    SetAllObjColPrimData flags;
    // Primitive flag 1 is added on both paths, so disabling removes just object-collision flag
    // 0x80.
    flags.uiFlagsAdd = kPrimFlag;
    if (on) {
        flags.uiColObjAdd = kColObj_WebShot;
    } else {
        flags.uiColObjRemove = kColObj_WebShot;
    }
    PhysicUtil::SetAllObjColPrim(kGameObjHandle_Self, nullptr, &flags);
    if (on) {
        mTargeting.RegisterTarget(Self(), kTargetType_WebShot, kTargetPriority);
    } else {
        mTargeting.UnregisterTarget(kTargetType_WebShot);
    }
    mbEnabled = on;
    SetNextState(on ? kState_Enabled : kState_Disabled);
}

int32_t WebShotTarget::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_WebShotTargetEnable:
            Enable(true);
            return 1;
        case kAction_WebShotTargetDisable:
            Enable(false);
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

int32_t WebShotTarget::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HitData: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // A hit too short to hold one word is consumed unread, so it is neither logged nor
            // passed to the base class.
            if (data == nullptr || size < 4) return 1;
            const HitData hit = HitData::FromBytes(data, size);
            // Type 13 passes; a hit of type 12, say, is logged as ignored and still consumed with
            // 1.
            const bool fires = hit.uiType == kHitType_Switch;
            VK_LOG("fight", "F%u %s webshot %u %s", fxlogic::Frame(), fxlogic::NameOf(Self()).sz, hit.uiType,
                   fires ? "actions" : "ignored");
            if (fires) breakables::BlockView(GetParamData()).SendList(kOffActions);
            return 1;
        }
        case kMsg_Reset:
        case kMsg_RespawnReset:
            // Through Enable, so that a reset target is unregistered and its flags restored too
            // (a state of 0 alone would leave it registered and make the next enable register
            // it a second time).
            Enable(false);
            SetNextState(kState_Disabled);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
