// Play-time stamps.
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Runs two shared clocks from one object: its single state hands each frame's time to Count, which
// advances both clocks together or neither. Init sets both to zero, so values to be kept must be
// stored after it has run.
TimeStampTime TimeStamp::smPlayTime = {0, 0, 0.0f};
TimeStampTime TimeStamp::smLevelTime = {0, 0, 0.0f};
bool TimeStamp::smbCalculateTime = false;
GameObjHandle TimeStamp::smhInstance = kInvalidGameObjHandle;

namespace {
constexpr uint32_t kNoCarry = 0xFFFFFFFFu;
}

TimeStamp::TimeStamp(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&TimeStamp::UpdateCalculatetime), nullptr, nullptr);
    SetNextState(0);
    smhInstance = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

TimeStamp::~TimeStamp() { smhInstance = kInvalidGameObjHandle; }

void TimeStamp::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    smPlayTime = {0, 0, 0.0f};
    smLevelTime = {0, 0, 0.0f};
}

// The loop handles steps of more than a minute. From 0 h 59 min 59.5 s, adding 1.0 gives 60.5 s,
// then 0.5 s and 60 minutes, which becomes 1 h 0 min 0.5 s.
void TimeStamp::Advance(TimeStampTime& time, float dt) {
    time.fSeconds += dt;
    while (time.fSeconds >= 60.0f) {
        time.fSeconds -= 60.0f;
        ++time.uiMinutes;
        // With the hours at kNoCarry, the minutes simply count on past 59.
        if (time.uiMinutes >= 60 && time.uiHours != kNoCarry) {
            ++time.uiHours;
            time.uiMinutes = 0;
        }
    }
}

void TimeStamp::Count(float dt) {
    if (!smbCalculateTime || GameStateManager::IsBusy()) return;
    Advance(smPlayTime, dt);
    Advance(smLevelTime, dt);
}

float TimeStamp::Seconds(const TimeStampTime& time) {
    return (float(time.uiMinutes) + float(time.uiHours) * 60.0f) * 60.0f + time.fSeconds;
}

void TimeStamp::UpdateCalculatetime(float dt) { Count(dt); }

GL_LOGIC_FACTORY(TimeStamp)
