// The loading trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/LoadingTrigger.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Follows the streaming of one section, chosen at the moment the trigger becomes active. Start
// wakes the object and requests Active; EnterActive asks the streaming manager for the current
// section and shows the HUD indicator if that section is unfinished. UpdateActive repeats the
// question until the answer is yes, then deactivates the object, and ExitActive tells the
// indicator to hide.
LoadingTrigger::LoadingTrigger(void* paramData) : ActiveTrigger(paramData, 0), muiSection(0xFFFFFFFFu) {}

void LoadingTrigger::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    // Stays inactive until Start, so nothing is polled before then.
    trigger::ActivateSelf(false);
}

void LoadingTrigger::SendIndicator(uint32_t message) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // The indicator is looked up for each message, so no handle is kept that could go stale; when
    // it is not found, nothing is sent.
    const GameObjHandle indicator = gpAPIGameObj->FindGameObjFromCRC(kHUDObjType, kIndicatorCRC);
    if (indicator != kInvalidGameObjHandle) gpAPILogic->SendMessage(indicator, nullptr, message, nullptr);
}

bool LoadingTrigger::SectionDone() {
    const GameObjHandle streaming = LevelStreamingManager::smhLevelStreamingManager;
    // Having nobody to ask counts as finished, otherwise the trigger would wait forever.
    if (gpAPILogic == nullptr || streaming == kInvalidGameObjHandle) return true;
    // The message carries the address of a local copy, so the receiver cannot alter muiSection.
    uint32_t section = muiSection;
    return gpAPILogic->SendMessage(streaming, nullptr, kMsg_IsSectionStreamingFinished, &section) != 0;
}

void LoadingTrigger::EnterActive(uint32_t) {
    const GameObjHandle streaming = LevelStreamingManager::smhLevelStreamingManager;
    // Without a manager the section is 0xFFFFFFFF, logged as -1; SectionDone then returns true and
    // the object is switched off at once.
    muiSection = gpAPILogic != nullptr && streaming != kInvalidGameObjHandle
                     ? uint32_t(gpAPILogic->SendMessage(streaming, nullptr, kMsg_GetCurrentSection, nullptr))
                     : 0xFFFFFFFFu;
    VK_LOG("trigger", "F%u trigger %s loading section %d", trigger::Frame(), trigger::SelfName().sz, int32_t(muiSection));
    // Asked before showing anything, so a section already streamed never brings the indicator up.
    if (SectionDone()) {
        trigger::ActivateSelf(false);
    } else {
        SendIndicator(kMsg_Activate);
    }
}

void LoadingTrigger::UpdateActive(float) {
    // Asks about the section stored at entry; a later change of current section does not prolong
    // the wait.
    if (SectionDone()) trigger::ActivateSelf(false);
}

// Sent even when entry found the section finished and never showed the indicator.
void LoadingTrigger::ExitActive(uint32_t) { SendIndicator(kMsg_Deactivate); }

void LoadingTrigger::Start() {
    trigger::ActivateSelf(true);
    SetNextState(kState_Active);
}

int32_t LoadingTrigger::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LoadingTriggerStart) {
        Start();
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Only its start: any other action is not handled (not even activation).
int32_t LoadingTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a) || a.uiAction != kAction_LoadingTriggerStart) return 0;
    Start();
    return 1;
}

GL_LOGIC_FACTORY(LoadingTrigger)
