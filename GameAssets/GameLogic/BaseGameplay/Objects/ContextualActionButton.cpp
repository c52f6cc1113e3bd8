// ContextualActionButton: the level's button behind contextual action type 4.
#include "GameAssets/GameLogic/BaseGameplay/Objects/ContextualActionButton.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/PromptUtil.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Offers a contextual action for as long as the button is Active. Messages and level actions only
// request a state; entering Active registers the action with ContextualActionManager and leaving
// it unregisters, so registration follows the state. Using the button sends its actions and
// requests Inactive. A checkpoint stores the state in mucSavedState and kMsg_Respawned requests it
// again.
GL_LOGIC_FACTORY(ContextualActionButton)

ContextualActionButton::ContextualActionButton(void* paramData)
    : BaseLogic(kStateCount, paramData), mhSelf(kInvalidGameObjHandle), mucSavedState(kState_Inactive) {
    SetStateFn(kState_Inactive, nullptr, StateFn(&ContextualActionButton::EnterInactive), nullptr);
    SetStateFn(kState_Active, nullptr, StateFn(&ContextualActionButton::EnterActive),
               StateFn(&ContextualActionButton::ExitActive));
    if (gpAPIGameObj != nullptr) {
        // The resolved handle is kept because the manager is given it both to register and to
        // unregister, and the two must match.
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    SetNextState(kState_Inactive);
}

ContextualActionButton::~ContextualActionButton() = default;

void ContextualActionButton::Init() { BaseLogic::Init(); }

void ContextualActionButton::LogState(uint32_t previous, uint32_t next) const {
    VK_LOG("prompt", "F%u %s state %u -> %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, previous, next);
}

void ContextualActionButton::EnterInactive(uint32_t previous) {
    // An out-of-range previous state means there was none, as on the first entry, so no change is
    // logged. EnterActive logs such an entry as coming from Inactive instead.
    if (previous < kStateCount) LogState(previous, kState_Inactive);
}

void ContextualActionButton::EnterActive(uint32_t previous) {
    LogState(previous < kStateCount ? previous : kState_Inactive, kState_Active);
    ContextualActionManager::RegisterAction(kActionType, mhSelf);
}

void ContextualActionButton::ExitActive(uint32_t) {
    // Given up even while the action plays.
    ContextualActionManager::UnregisterAction(kActionType, true, mhSelf);
}

// Requests the change only from Active, so disabling an inactive button neither enters the state
// again nor logs a change.
void ContextualActionButton::Deactivate() {
    if (GetCurrentState() == kState_Active) SetNextState(kState_Inactive);
}

int32_t ContextualActionButton::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_ContextualButtonEnable:
            SetNextState(kState_Active);
            return 1;
        case kAction_ContextualButtonDisable:
            Deactivate();
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

int32_t ContextualActionButton::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_DoContextualAction:
            // The button works once per activation: after its actions are sent it needs an enable
            // action, kMsg_Activate or a respawn that restores Active.
            prompt::SendActions(GetParamData(), kOffActions);
            SetNextState(kState_Inactive);
            return 1;
        case kMsg_Activate:
            SetNextState(kState_Active);
            return 1;
        case kMsg_Deactivate:
            Deactivate();
            return 1;
        case kMsg_RespawnReset:
            SetNextState(kState_Inactive);
            return 1;
        case kMsg_CheckpointReachedBroadcast:
            // A pending state wins over the current one. If Active (1) was requested but not yet
            // entered, 1 is below kStateCount (2) and is saved; with nothing valid pending, the
            // current state is saved.
            mucSavedState = uint8_t(GetNextState() < kStateCount ? GetNextState() : GetCurrentState());
            return 1;
        case kMsg_Respawned:
            // Before the first checkpoint this is Inactive, the value set by the constructor.
            SetNextState(mucSavedState);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
