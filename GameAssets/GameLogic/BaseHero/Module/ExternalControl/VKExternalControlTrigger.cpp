/*
 * Turns level actions into calls on a module. HandleAction reads the action number, starts or
 * stops the module and returns 1 if it used the action, 0 otherwise. The forced-walk trigger
 * checks its two held-object actions first and leaves the rest to the base. Its module is filled
 * in two steps, InitData in the constructor and PostInitData in PostInit.
 */
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlTrigger.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

uint32_t EctAction(const DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action = 0;
    // The action number lies four bytes into the action data; copying it avoids any demand on
    // alignment.
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    return action;
}

}  // namespace

VKExternalControlTrigger::VKExternalControlTrigger(void* paramData, VKExternalControlModule* module)
    : BaseLogic(0, paramData), mpModule(module) {}

int32_t VKExternalControlTrigger::HandleAction(DoActionData* data) {
    const uint32_t action = EctAction(data);
    if (mpModule == nullptr) return 0;
    if (action == kAction_StopExternalControl) {
        mpModule->Stop();
        return 1;
    }
    if (action == kAction_StartExternalControl) {
        mpModule->Start();
        return 1;
    }
    return 0;
}

VKForceWalkTrigger::VKForceWalkTrigger(void* paramData) : VKExternalControlTrigger(paramData, nullptr) {
    // The base is constructed before mModule, so it is given null and the pointer is set here,
    // once the member exists.
    mpModule = &mModule;
    mModule.InitData(paramData);
}

void VKForceWalkTrigger::PostInit() {
    BaseLogic::PostInit();
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    mModule.PostInitData(self);
}

int32_t VKForceWalkTrigger::HandleAction(DoActionData* data) {
    const uint32_t action = EctAction(data);
    if (action == kAction_StartHeldObjectAdditiveAnim) {
        mModule.StartHoldedObjectAdditiveAnim();
        return 1;
    }
    if (action == kAction_StopHeldObjectAdditiveAnim) {
        mModule.StopHoldedObjectAdditiveAnim();
        return 1;
    }
    return VKExternalControlTrigger::HandleAction(data);
}

GL_LOGIC_FACTORY(VKForceWalkTrigger)
