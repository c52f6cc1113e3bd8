// The timed challenge control.
#include "GameAssets/GameLogic/Common/Challenges/TimerChallengeControl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

TimerChallengeControl::TimerChallengeControl(void* paramData)
    : ChallengeControl(paramData, 1), mfTime(0.0f), mfNextMedalTime(0.0f), mhNearestWaypoint(kInvalidGameObjHandle) {
    SetStateFn(0, UpdateFn(&TimerChallengeControl::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
}

void TimerChallengeControl::Init() {
    ChallengeControl::Init();
    mhNearestWaypoint = kInvalidGameObjHandle;
    // No state runs until StartChallenge selects state 0, so the time stands still before the
    // start.
    SetNextState(0xFFFF);
}

void TimerChallengeControl::Reset() {
    mfTime = 0.0f;
    ChallengeControl::Reset();
}

void TimerChallengeControl::StartChallenge() {
    // The limits are in hundredths of a second: 4500 becomes 45.0 seconds. The first limit shown
    // is that of medal 3.
    mfNextMedalTime = float(mInfo.auiLimits[2]) / 100.0f;
    ChallengeControl::StartChallenge();
    SetNextState(0);
}

void TimerChallengeControl::EndChallenge() {
    SetNextState(0xFFFF);
    ChallengeControl::EndChallenge();
}

bool TimerChallengeControl::TimeRuns() {
    if (GameStateManager::GetBusyFlagCount(kBusyFlag_Cinematic) != 0) return false;
    uint32_t mask = 0;
    // Without an element in the input mask there is nothing to test, and the time stands still.
    if (!GameStateManager::smInputMask.GetHighestPriorityElement(mask)) return false;
    return (mask & 0x180u) != 0;
}

// The frame time passed in is ignored for the engine's unscaled one, which the time modifier then
// scales. While TimeRuns is false only the time stops: the medal check, the status and the end
// check go on.
void TimerChallengeControl::UpdateActive(float) {
    if (TimeRuns()) {
        const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
        mfTime += dt * ChallengeManager::smfCurrentTimeModifier;
    }
    const uint32_t m = ChallengeManager::MedalOf(GetCurrentChallengeValue(), mInfo.auiLimits);
    if (m != muiMedal) {
        if (m != 0) {
            HandleChallengeSetMedal(m);
            mfNextMedalTime = float(mInfo.auiLimits[m - 1]) / 100.0f;
        } else {
            HandleChallengeEnd(0);
            // Leaving here keeps a run that has just lost its last medal from also reaching the
            // end check below in the same frame.
            return;
        }
    }
    SendTimes(mfNextMedalTime);
    if (CheckEndChallenge()) EndChallenge();
}

void TimerChallengeControl::SendTimes(float next) {
    // The record's time words are floats: the time and the next medal's limit in seconds.
    uint32_t time = 0, limit = 0;
    // The bits are copied, not converted: 1.0f travels as 0x3F800000, where a cast would send the
    // integer 1.
    std::memcpy(&time, &mfTime, 4);
    std::memcpy(&limit, &next, 4);
    SendStatus(0, GetCurrentMainObjectiveCount(), mInfo.uiTarget, time, limit);
}

void TimerChallengeControl::UpdateStatus() {
    // In challenge mode a status refresh also restarts the time, so the medal below is worked out
    // from zero.
    if (GameManager::smiChallengeMode != 0) mfTime = 0.0f;
    const uint32_t m = ChallengeManager::MedalOf(GetCurrentChallengeValue(), mInfo.auiLimits);
    SendTimes(float(mInfo.auiLimits[m >= 1 ? m - 1 : 0]) / 100.0f);
}

uint32_t TimerChallengeControl::GetCurrentMainObjectiveCount() {
    if (mInfo.uiType == 0) return PlayerData::smuiKilledEnemiesInChallenge;
    if (mInfo.uiType == 3) return WaypointDistance(mhNearestWaypoint);
    return 0;
}

// The fraction is cut off, not rounded: 12.345 seconds gives 1234 hundredths, the unit of
// auiLimits.
uint32_t TimerChallengeControl::GetCurrentChallengeValue() { return uint32_t(mfTime * 100.0f); }

uint32_t TimerChallengeControl::GetCurrentChallengeDisplayValue() {
    // A negative float has no defined conversion to an unsigned integer, so times at or below zero
    // are answered as 0.
    return mfTime <= 0.0f ? 0 : uint32_t(mfTime * 100.0f);
}

// Medals 0 and 1 share auiLimits[0], while 2 and 3 take auiLimits[1] and auiLimits[2]; higher
// numbers give the largest unsigned value.
uint32_t TimerChallengeControl::GetMedalValue(uint32_t medal) {
    if (medal <= 1) return mInfo.auiLimits[0];
    if (medal <= 3) return mInfo.auiLimits[medal - 1];
    return 0xFFFFFFFFu;
}

GL_LOGIC_FACTORY(TimerChallengeControl)
