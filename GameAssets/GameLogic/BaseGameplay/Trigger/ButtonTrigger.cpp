// The button trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ButtonTrigger.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Switches between no state, with the object inactive, and Active, where the prompt is up and the
// input is polled. The enable action or kMsg_Activate wakes the object and requests Active;
// entering adds the prompt and leaving removes it. A press goes from UpdateActive through a posted
// message to HandleMessage, which sends the action list. A checkpoint stores the state that a
// later kMsg_Respawned asks for again.
constexpr uint32_t kPromptPriority = 1;
}  // namespace

// Numbers past the table fall back to 80, the same input as button 1: 3 gives 60, 9 gives 80.
// Button 0 gives 0, which UpdateActive takes as nothing to poll.
uint32_t ButtonTrigger::LogicInput(uint32_t button) {
    static constexpr uint32_t kInputs[] = {0, 80, 65, 60, 56, 58, 42, 44, 53};
    return button < sizeof kInputs / sizeof kInputs[0] ? kInputs[button] : 80;
}

ButtonTrigger::ButtonTrigger(void* paramData)
    : ActiveTrigger(paramData, 0xE000u), muiPrompt(0xFFFFFFFFu), muiSavedState(trigger::kNoState) {
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
}

void ButtonTrigger::Init() {
    BaseLogic::Init();
    if (gpAPIHUD != nullptr) {
        muiPrompt = gpAPIHUD->FindStringFromCRC(mBlock.U32(kOffPromptCRC, kDefaultPromptCRC));
        // The first lookup can fail for a CRC that the block does supply, so the default is tried
        // by itself. If that fails too, muiPrompt stays 0xFFFFFFFF.
        if (muiPrompt == 0xFFFFFFFFu) muiPrompt = gpAPIHUD->FindStringFromCRC(kDefaultPromptCRC);
    }
    muiSavedState = trigger::kNoState;
    SetNextState(trigger::kNoState);
    trigger::ActivateSelf(false);
}

void ButtonTrigger::EnterActive(uint32_t) {
    VK_LOG("trigger", "F%u trigger %s prompt on", trigger::Frame(), trigger::SelfName().sz);
    // Priority and object together identify the prompt; the removals in ExitActive and
    // HandleAction must pass the same pair.
    HUDManagerVK3380::AddContextualAction(muiPrompt, kPromptPriority, trigger::Self(), kContextualActionHUD_Icon);
}

void ButtonTrigger::ExitActive(uint32_t) {
    VK_LOG("trigger", "F%u trigger %s prompt off", trigger::Frame(), trigger::SelfName().sz);
    HUDManagerVK3380::RemoveContextualAction(kPromptPriority, trigger::Self());
    trigger::ActivateSelf(false);
}

void ButtonTrigger::UpdateActive(float) {
    // The button is read from the block at each update, not cached.
    const uint32_t input = LogicInput(mBlock.U32(kOffButton));
    if (input == 0 || gpAPIInput == nullptr) return;
    if (gpAPIInput->IsInputDown(input, kInputMask)) trigger::PostSelf(kMsg_ButtonTriggerPressed);
}

int32_t ButtonTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_ButtonTriggerPressed:
        // Reported as handled although nothing is sent, so the press is dropped and not kept for
        // after the respawn.
        if (trigger::RespawnPending()) return 1;
        VK_LOG("trigger", "F%u trigger %s press", trigger::Frame(), trigger::SelfName().sz);
        mBlock.SendList(kOffPressActions);
        // Comes after the list is sent. Leaving Active also takes the prompt down through
        // ExitActive, and the trigger then waits to be enabled again.
        if (mBlock.Flag(kOffOnce)) SetNextState(trigger::kNoState);
        return 1;
    case kMsg_ButtonTriggerSecondary:
        mBlock.SendList(kOffSecondaryActions);
        return 1;
    case kMsg_RespawnReset:
        SetNextState(trigger::kNoState);
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        // Takes the state from GetNextState, so a change requested but not yet made is what gets
        // saved.
        muiSavedState = GetNextState() & 0xFFu;
        return 1;
    case kMsg_Activate:
        trigger::ActivateSelf(true);
        SetNextState(kState_Active);
        return 1;
    case kMsg_Respawned:
        SetNextState(muiSavedState);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t ButtonTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_ButtonTriggerEnable) {
        trigger::ActivateSelf(true);
        SetNextState(kState_Active);
        return 1;
    }
    if (a.uiAction == kAction_ButtonTriggerDisable) {
        SetNextState(trigger::kNoState);
        // Makes the same two calls as ExitActive right here, so the prompt's removal does not
        // depend on the requested state change being carried out.
        HUDManagerVK3380::RemoveContextualAction(kPromptPriority, trigger::Self());
        trigger::ActivateSelf(false);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(ButtonTrigger)
