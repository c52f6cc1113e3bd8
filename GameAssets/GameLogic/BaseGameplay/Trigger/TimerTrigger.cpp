// The timer trigger.
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TimerTrigger.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Counts mfRemaining down while Active, sending event lists on the way and an end or interrupt
// list on leaving. EnterActive fills the time, UpdateActive spends it and ExitActive picks the
// list. mbFire decides whether leaving sends a list at all, so code that asks for a state change
// sets or clears it first.
TimerTrigger::TimerTrigger(void* paramData)
    : ActiveTrigger(paramData, 0x8C000u), mbFire(false), mfRemaining(0.0f), mbRunningAtCheckpoint(false) {}

void TimerTrigger::Init() {
    BaseLogic::Init();
    // The timer starts out stopped and waits for an action or message.
    SetNextState(trigger::kNoState);
}

// A duration that is not a finite number would never run out: it counts as 0.
float TimerTrigger::Duration() const {
    const float d = mBlock.F32(kOffDuration);
    return std::isfinite(d) ? d : 0.0f;
}

void TimerTrigger::EnterActive(uint32_t) {
    // Entering begins with the full duration, so a time set by message beforehand is overwritten.
    mfRemaining = Duration();
    if (!std::isfinite(mBlock.F32(kOffDuration))) {
        VK_LOG("trigger", "F%u trigger %s duration not finite: taken as 0", trigger::Frame(), trigger::SelfName().sz);
    }
    // Lowers the flag a start action raised; from here only running out or a further start or stop
    // action raises it.
    mbFire = false;
    VK_LOG("trigger", "F%u trigger %s start", trigger::Frame(), trigger::SelfName().sz);
    if (mBlock.Flag(kOffShowHUD)) HUDManager::ShowHUDElement(kHUDElement, true);
}

void TimerTrigger::UpdateActive(float dt) {
    // The real-time option replaces dt with the engine's unscaled step, and falls back to dt
    // without gpAPIEngine.
    const float step = mBlock.Flag(kOffRealTime) && gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : dt;
    const float duration = Duration();
    const auto* events = mBlock.Array<TimerEventArgs>(kOffEvents);
    // The lower bound on the duration guards the divisions below; without events, or with a
    // duration near 0, only the time is spent.
    if (events != nullptr && duration > 0.000001f) {
        // Events are matched against the part of the duration passed in this update. With duration
        // 10, remaining 6 and step 0.5 the range is 0.4 to 0.45, so an event at 0.42 fires. When
        // the time runs out `after` is at least 1, so an event at 1 still fires ahead of the end
        // list.
        const float before = 1.0f - mfRemaining / duration;
        mfRemaining -= step;
        const float after = 1.0f - mfRemaining / duration;
        for (uint32_t i = 0; i < events->GetCount(); ++i) {
            TimerEventArgs e{};
            events->GetElement(i, e);
            if (e.fFraction < before || e.fFraction > after) continue;
            // The range includes both ends, so an event exactly on a boundary would match twice.
            // An event at 0 is let through because no earlier update could have sent it.
            if (e.fFraction == before && before != 0.0f) continue;  // fired in the previous update
            VK_LOG("trigger", "F%u trigger %s event %g", trigger::Frame(), trigger::SelfName().sz, double(e.fFraction));
            mBlock.SendList(events->GetElementData(i) + 16);
        }
    } else {
        mfRemaining -= step;
    }
    if (mfRemaining <= 0.0f) {
        // Raised before the state change so that ExitActive sends the end list.
        mbFire = true;
        SetNextState(trigger::kNoState);
    }
    if (mBlock.Flag(kOffShowHUD)) {
        float value = mfRemaining;
        HUDManager::SendMessageHUD(kHUDElement, kMsg_HUDValueUpdate, &value);
    }
}

void TimerTrigger::ExitActive(uint32_t) {
    if (mbFire) {
        // The time left tells the two endings apart: a stop with 3.5 left is an interrupt, a
        // countdown at or below 0 an end.
        const bool interrupted = mfRemaining > 0.0f;
        VK_LOG("trigger", "F%u trigger %s %s", trigger::Frame(), trigger::SelfName().sz, interrupted ? "interrupt" : "end");
        mBlock.SendList(interrupted ? kOffInterruptActions : kOffEndActions);
    }
    // Outside the mbFire test, so a silent exit hides the element too.
    if (mBlock.Flag(kOffShowHUD)) HUDManager::ShowHUDElement(kHUDElement, false);
}

int32_t TimerTrigger::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_CheckpointReachedBroadcast:
        // Only the fact of running is saved, not the time left: after a respawn the countdown
        // starts again from the full duration.
        mbRunningAtCheckpoint = GetCurrentState() == kState_Active;
        return 1;
    case kMsg_Respawned:
        if (mbRunningAtCheckpoint) SetNextState(kState_Active);
        return 1;
    case kMsg_Deactivate:
    case kMsg_RespawnReset:
        // With the flag down, ExitActive sends neither list.
        mbFire = false;
        SetNextState(trigger::kNoState);
        return 1;
    case kMsg_TimerTriggerSetTime: {
        if (data == nullptr) return 0;
        float t;
        std::memcpy(&t, data, 4);
        if (!std::isfinite(t)) {
            VK_LOG("trigger", "F%u trigger %s time not finite: taken as 0", trigger::Frame(), trigger::SelfName().sz);
            t = 0.0f;
        }
        // Events follow the new time. With duration 10, going from 8 left to 3 makes the next
        // range start at 0.7, so events between 0.2 and 0.7 are skipped; going back lets passed
        // events fire again.
        mfRemaining = t;
        return 1;
    }
    case kMsg_TimerTriggerGetTime:
        if (data == nullptr) return 0;
        std::memcpy(data, &mfRemaining, 4);
        return 1;
    case kMsg_Activate:
        SetNextState(kState_Active);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t TimerTrigger::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_TimerReset:
        // The state is not touched: a running timer carries on from the full duration, and a
        // stopped one stays stopped.
        mfRemaining = Duration();
        mbFire = false;
        return 1;
    case kAction_TimerStop:
    case kAction_TimerStart: {
        const bool start = a.uiAction == kAction_TimerStart;
        if (trigger::RespawnPending() || !trigger::HeroSpawned()) {
            VK_LOG("trigger", "F%u trigger %s %s refused", trigger::Frame(), trigger::SelfName().sz, start ? "start" : "stop");
            return 0;
        }
        // On a stop this lets ExitActive send its list; on a start EnterActive lowers it again.
        mbFire = true;
        SetNextState(start ? uint32_t(kState_Active) : trigger::kNoState);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(TimerTrigger)
