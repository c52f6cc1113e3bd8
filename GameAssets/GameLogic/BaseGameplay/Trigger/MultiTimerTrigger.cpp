// The multi-event timer trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/MultiTimerTrigger.h"

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Moves a clock through a list of timed events and sends the list of each one the clock passes.
// Init finds the time at which the run ends and leaves the object inactive; the start action wakes
// it and requests Active, whose entry sets the clock to the start time. Each update then checks
// the span of time it has just covered. The stop action, a respawn reset or reaching the end time
// deactivates the object.
MultiTimerTrigger::MultiTimerTrigger(void* paramData)
    : ActiveTrigger(paramData, 0x4000u), mfTime(0.0f), mfEndTime(0.0f), mbPaused(false) {}

void MultiTimerTrigger::Init() {
    BaseLogic::Init();
    const auto* events = mBlock.Array<MultiTimerEventArgs>(kOffEvents);
    if (events == nullptr) {
        VK_LOG("trigger", "F%u trigger %s removed: no events", trigger::Frame(), trigger::SelfName().sz);
        // With no events there is no end time to reach, so the object removes itself.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    const bool up = mBlock.Flag(kOffCountUp);
    for (uint32_t i = 0; i < events->GetCount(); ++i) {
        MultiTimerEventArgs e{};
        events->GetElement(i, e);
        const float t = EventTime(e);
        // The end is the farthest event in the running direction. For events at 2 s and 90 frames
        // (about 3 s) it is 3 counting up and 2 counting down. The first event is taken as it is,
        // since the initial 0 could otherwise win.
        if (i == 0 || (up ? t > mfEndTime : t < mfEndTime)) mfEndTime = t;
    }
    trigger::ActivateSelf(false);
}

void MultiTimerTrigger::EnterActive(uint32_t) {
    mfTime = mBlock.F32(kOffStartTime);
    // A pause set in an earlier run must not hold up the new one.
    mbPaused = false;
}

void MultiTimerTrigger::UpdateActive(float dt) {
    // Pausing only freezes the clock; the object stays active and the run resumes from the same
    // time.
    if (mbPaused) return;
    const auto* events = mBlock.Array<MultiTimerEventArgs>(kOffEvents);
    if (events == nullptr) return;
    const float step = mBlock.Flag(kOffRealTime) && gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : dt;
    const float before = mfTime;
    mfTime += mBlock.Flag(kOffCountUp) ? step : -step;
    // Orders the two ends so that one test serves both directions: counting down from 3.0 by 0.1
    // gives lo 2.9 and hi 3.0.
    const float lo = before < mfTime ? before : mfTime, hi = before < mfTime ? mfTime : before;
    // Events passed in the same update are sent in array order, not in order of time.
    for (uint32_t i = 0; i < events->GetCount(); ++i) {
        MultiTimerEventArgs e{};
        events->GetElement(i, e);
        const float t = EventTime(e);
        if (t < lo || t > hi) continue;
        // Both ends of the span are inclusive, so a time landed on exactly appears in two spans
        // and must be skipped in the second. Zero is exempt, which lets an event at 0 fire when
        // the clock starts there.
        if (t == before && before != 0.0f) continue;  // fired in the previous update
        VK_LOG("trigger", "F%u trigger %s time %g", trigger::Frame(), trigger::SelfName().sz, double(t));
        mBlock.SendList(events->GetElementData(i) + 16);
    }
    // Tested after the loop, so the last event sends its list before the object is switched off.
    if (mfEndTime >= lo && mfEndTime <= hi) {
        VK_LOG("trigger", "F%u trigger %s end", trigger::Frame(), trigger::SelfName().sz);
        trigger::ActivateSelf(false);
    }
}

int32_t MultiTimerTrigger::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RespawnReset) {
        trigger::ActivateSelf(false);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t MultiTimerTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_TimerStop:
        trigger::ActivateSelf(false);
        return 1;
    case kAction_TimerStart:
        trigger::ActivateSelf(true);
        SetNextState(kState_Active);
        return 1;
    case kAction_TimerPause: {
        uint32_t paused = 0;
        // A record too short to hold the word leaves the pause state as it was and is reported as
        // not handled.
        if (!a.Word(0, paused)) {
            VK_LOG("trigger", "F%u trigger %s pause refused: record of %u bytes", trigger::Frame(), trigger::SelfName().sz, a.uiSize);
            return 0;
        }
        mbPaused = paused != 0;
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(MultiTimerTrigger)
