// The zone trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ZoneTrigger.h"

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Watches a zone in two states, Active with an update and Done without one. Init resolves the zone
// and the watched object and picks the first state; UpdateActive compares this frame's test with
// mbInside and posts a message on a change, which HandleMessage passes to Entered or Left. These
// send the action lists and, for a one-shot trigger, move to Done. The state kept in muiSavedState
// is set by Init, replaced at a checkpoint and restored after a respawn.
ZoneTrigger::ZoneTrigger(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mBlock(paramData),
      mhZone(kInvalidGameObjHandle),
      mhTarget(kInvalidGameObjHandle),
      mbInside(false),
      muiSavedState(0) {
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    trigger::AddGroups(mBlock.Flag(kOffSaveAtCheckpoint) ? 0x8C000u : 0xC000u);
    SetStateFn(kState_Active, UpdateFn(&ZoneTrigger::UpdateActive), nullptr, nullptr);
    SetStateFn(kState_Done, nullptr, nullptr, nullptr);
}

void ZoneTrigger::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    const uint32_t zoneCRC = mBlock.U32(kOffZoneCRC, 0xFFFFFFFFu);
    // With no zone named, the trigger's own object serves as the zone.
    mhZone = zoneCRC == 0xFFFFFFFFu ? trigger::Self() : gpAPIGameObj->FindGameObjFromCRC(trigger::kZoneObjType, zoneCRC);
    const uint32_t targetCRC = mBlock.U32(kOffTargetCRC, 0xFFFFFFFFu);
    mhTarget = targetCRC == 0xFFFFFFFFu ? kInvalidGameObjHandle : gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, targetCRC);
    // With neither a target nor the hero to watch, the object removes itself and no state is set.
    if (mhTarget == kInvalidGameObjHandle && !mBlock.Flag(kOffUseHero)) {
        VK_LOG("trigger", "F%u trigger %s removed: nothing to watch", trigger::Frame(), trigger::SelfName().sz);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // A trigger with a separate zone is moved to that zone's position; one that is its own zone
    // stays where it is.
    if (zoneCRC != 0xFFFFFFFFu && mhZone != kInvalidGameObjHandle) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(mhZone, nullptr, nullptr, nullptr, nullptr, &pos);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    }
    // 0 is kState_Active, while 0xFF matches neither state of the enum, so a disabled trigger
    // starts without an update.
    muiSavedState = mBlock.Flag(kOffStartDisabled) ? 0xFF : 0;
    SetNextState(muiSavedState);
    mbInside = false;
}

void ZoneTrigger::PostInit() {
    BaseLogic::PostInit();
    RegisterAutoDeactivation();
}

void ZoneTrigger::RegisterAutoDeactivation() {
    // Only a trigger that watches the hero registers, and only once the hero has spawned. PostInit
    // may come too early for that, and the respawn message calls this again.
    if (!trigger::HeroSpawned() || !mBlock.Flag(kOffUseHero) || gpAPIGameObj == nullptr || gpAPIZone == nullptr) return;
    if (mhZone == kInvalidGameObjHandle) return;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    float radius = 0.0f;
    gpAPIZone->GetBSphere(mhZone, nullptr, &centre, &radius);
    GODeactivableDistances d;
    // The distance grows with the zone's bounding sphere: a radius of 10 gives 15 + 1.5 * 10 = 30.
    d.fDeactivation = d.fPhysic = 15.0f + 1.5f * radius;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, d);
}

// The hero is looked up anew on each call, so a change of the controlled object is followed; a
// named target keeps the handle found in Init.
GameObjHandle ZoneTrigger::Watched() const { return mBlock.Flag(kOffUseHero) ? trigger::ControlledHero() : mhTarget; }

void ZoneTrigger::UpdateActive(float) {
    if (gpAPIZone == nullptr) return;
    const GameObjHandle watched = Watched();
    // An invalid zone or watched handle counts as outside, so losing the watched object while it
    // was inside posts a leave.
    const bool inside = mhZone != kInvalidGameObjHandle && watched != kInvalidGameObjHandle &&
                        gpAPIZone->IsObjInZone(mhZone, nullptr, watched, nullptr);
    if (inside && !mbInside) trigger::PostSelf(kMsg_ZoneTriggerEntered);
    if (!inside && mbInside) trigger::PostSelf(kMsg_ZoneTriggerLeft);
    // Updated at once, before the posted message is handled, so one crossing posts one message.
    mbInside = inside;
}

void ZoneTrigger::Entered() {
    if (trigger::RespawnPending()) {
        mbInside = false;  // seen again once the respawn is over
        return;
    }
    const bool once = mBlock.Flag(kOffOnce);
    // A one-shot trigger finishes on entry only if it has no exit actions; otherwise it stays
    // Active so that Left can still send them.
    if (once && mBlock.ListEmpty(kOffExitActions)) SetNextState(kState_Done);
    VK_LOG("trigger", "F%u trigger %s enter", trigger::Frame(), trigger::SelfName().sz);
    mBlock.SendList(kOffEnterActions);
}

void ZoneTrigger::Left() {
    if (trigger::RespawnPending()) {
        // Set back to inside, so the next update that finds the object outside posts the leave
        // again.
        mbInside = true;
        return;
    }
    if (mBlock.Flag(kOffOnce)) SetNextState(kState_Done);
    VK_LOG("trigger", "F%u trigger %s exit", trigger::Frame(), trigger::SelfName().sz);
    mBlock.SendList(kOffExitActions);
}

int32_t ZoneTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_ZoneTriggerEntered:
        Entered();
        return 1;
    case kMsg_ZoneTriggerLeft:
        Left();
        return 1;
    case kMsg_CheckpointReachedBroadcast:
        // Takes the next state, not the current one, so a change already asked for is what gets
        // saved. The low byte is enough for 0, 1 and the 0xFF from Init.
        muiSavedState = uint8_t(GetNextState());
        return 1;
    case kMsg_Respawned:
        RegisterAutoDeactivation();
        // With mbInside cleared, an object already standing in the zone counts as entering once
        // the trigger is Active again.
        mbInside = false;
        SetNextState(muiSavedState);
        return 1;
    case kMsg_Activate:
        SetNextState(kState_Active);
        return 1;
    case kMsg_RespawnReset:
    case kMsg_Deactivate:
        SetNextState(trigger::kNoState);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t ZoneTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_ZoneTriggerEnable) {
        // Enabling also forgets the last test, which kMsg_Activate does not do, and it brings a
        // finished one-shot trigger back to Active.
        mbInside = false;
        SetNextState(kState_Active);
        return 1;
    }
    if (a.uiAction == kAction_ZoneTriggerDisable) {
        // Only an Active trigger is disabled, so one in Done keeps that state.
        if (GetCurrentState() == kState_Active) SetNextState(trigger::kNoState);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(ZoneTrigger)
