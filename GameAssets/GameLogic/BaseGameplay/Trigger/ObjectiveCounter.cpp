// The objective counter.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ObjectiveCounter.h"

#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps the record of icon, count and target that the HUD displays, and sends the HUD a copy at
// each change. Show loads the record from the parameter block, Increment raises the count and, on
// reaching the target, starts a timer whose message leads to Hide. mbShown tells whether the next
// Show or Increment must load afresh, so a count does not survive being hidden.
ObjectiveCounter::ObjectiveCounter(void* paramData)
    : BaseLogic(0, paramData), mBlock(paramData), mData{0xFFFFFFFFu, 0, 0}, mbShown(false), muiHideTimer(0) {
    trigger::AddGroups(0x2000u);
}

ObjectiveCounter::~ObjectiveCounter() {
    // Hide only stops the timer, so this is where it is released.
    if (muiHideTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiHideTimer);
}

void ObjectiveCounter::Load() {
    mData.uiCount = mBlock.U32(kOffStartCount);
    const uint32_t icon = mBlock.U32(kOffIconCRC, 0xFFFFFFFFu);
    // Without an icon CRC the handle is left alone and keeps its initial 0xFFFFFFFF, meaning none.
    if (icon != 0xFFFFFFFFu && gpAPIResource != nullptr) mData.hIcon = gpAPIResource->FindResourceFromCRC(kTextureType, icon);
    mData.uiTarget = mBlock.U32(kOffTargetCount);
}

void ObjectiveCounter::SendHUD(uint32_t message, bool withRecord, const char* suffix) {
    // Logged before the checks, so the line appears even when there is no HUD to receive the
    // message.
    VK_LOG("trigger", "F%u objective %s %u/%u%s", trigger::Frame(), trigger::SelfName().sz, mData.uiCount, mData.uiTarget, suffix);
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle hud = gpAPIGameObj->FindGameObjFromCRC(kHUDObjType, kHUDObjectCRC);
    if (hud == kInvalidGameObjHandle) return;
    // The receiver gets a local copy: it cannot change mData, and the pointer is good only during
    // the call.
    ObjectiveCounterHUDData copy = mData;
    gpAPILogic->SendMessage(hud, nullptr, message, withRecord ? &copy : nullptr);
}

void ObjectiveCounter::Show() {
    // A repeated show is ignored, otherwise Load would throw away the count reached so far.
    if (mbShown) return;
    Load();
    SendHUD(kMsg_Activate, true, " show");
    mbShown = true;
}

void ObjectiveCounter::Increment() {
    // On a hidden counter this loads the start values first: with start 0 and target 3 the HUD
    // gets 0/3 to show, then 1/3 as an update.
    Show();
    // At the target the count stops and the timer is not started again, but the update below is
    // still sent.
    if (mData.uiCount < mData.uiTarget) {
        ++mData.uiCount;
        const float delay = mBlock.F32(kOffHideDelay);
        // Only the increment that reaches the target starts the timer. A delay of 0 or less leaves
        // the counter on screen until something else hides it.
        if (mData.uiCount == mData.uiTarget && delay > 0.0f && gpAPIGameObj != nullptr) {
            // Made when first needed and then reused; a result of 0 means there is no timer and
            // skips the start.
            if (muiHideTimer == 0) muiHideTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
            if (muiHideTimer != 0) {
                gpAPIGameObj->TimerSetInterval(muiHideTimer, delay);
                // Reset before starting, so time left over from an earlier run does not shorten
                // this delay.
                gpAPIGameObj->TimerReset(muiHideTimer);
                gpAPIGameObj->TimerStart(muiHideTimer);
            }
        }
    }
    SendHUD(kMsg_ObjectiveCounterUpdate, true, "");
}

void ObjectiveCounter::Reset() {
    // Does not look at mbShown, so a counter already on screen goes back to its start count.
    Load();
    SendHUD(kMsg_Activate, true, " show");
}

void ObjectiveCounter::Hide() {
    // A timer still running would otherwise hide a counter shown again in the meantime.
    if (muiHideTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiHideTimer);
    SendHUD(kMsg_Deactivate, false, " hide");
    mbShown = false;
}

int32_t ObjectiveCounter::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Timer) {
        Timer_MsgData timer{};
        if (data != nullptr) std::memcpy(&timer, data, sizeof timer);
        // Only timer id 0 hides the counter; a message without data or with another id goes to the
        // base class.
        if (data == nullptr || timer.uiId != 0) return BaseLogic::HandleMessage(message, data);
        Hide();
        return 2;
    }
    // Hides the counter but does not consume the message, which the base class receives as well.
    if (message == kMsg_LevelRespawned) Hide();
    return BaseLogic::HandleMessage(message, data);
}

int32_t ObjectiveCounter::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_ObjectiveShow:
        Show();
        return 1;
    case kAction_ObjectiveIncrement:
        Increment();
        return 1;
    case kAction_ObjectiveReset:
        Reset();
        return 1;
    case kAction_ObjectiveHide:
        Hide();
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(ObjectiveCounter)
