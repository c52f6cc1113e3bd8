// The relay trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/RelayTrigger.h"

#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Sends one of two action lists, chosen by mbOpen at the moment of firing. Actions change the flag
// through SetOpen, while Fire reads it without changing it. The start flag goes into both the live
// and the saved copy, so a respawn reset before the first checkpoint returns to the start setting.
RelayTrigger::RelayTrigger(void* paramData) : BaseLogic(0, paramData), mBlock(paramData), mbOpen(false), mbSavedOpen(false) {
    mbOpen = mbSavedOpen = mBlock.Flag(kOffStartOpen);
    trigger::ActivateSelf(false);  // nothing to update
}

void RelayTrigger::Init() {
    BaseLogic::Init();
    // 0x84000 is 0x80000 + 0x4000, the checkpoint and respawn reset groups, whose broadcasts save
    // and restore the flag in HandleMessage.
    trigger::AddGroups(0x84000u);
}

void RelayTrigger::SetOpen(bool open) {
    mbOpen = open;
    VK_LOG("trigger", "F%u relay %s %s", trigger::Frame(), trigger::SelfName().sz, open ? "open" : "closed");
}

void RelayTrigger::Fire() {
    VK_LOG("trigger", "F%u relay %s fire %s", trigger::Frame(), trigger::SelfName().sz, mbOpen ? "open" : "closed");
    mBlock.SendList(mbOpen ? kOffOpenActions : kOffClosedActions);
}

int32_t RelayTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_RelayTrigger:
        Fire();
        return 1;
    case kMsg_RespawnReset:
        // Set directly, not through SetOpen, so a restore writes no log line.
        mbOpen = mbSavedOpen;
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        mbSavedOpen = mbOpen;
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t RelayTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_RelayOpen:
        SetOpen(true);
        return 1;
    case kAction_RelayClose:
        SetOpen(false);
        return 1;
    case kAction_RelayFire:
        Fire();
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(RelayTrigger)
