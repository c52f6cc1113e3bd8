// The time rewinder: slow down, hold, then play on or backwards.
#include "GameAssets/GameLogic/Common/FX/FXTimeRewinder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Init copies up to five listed objects and prepares a timer with the start delay; an activation
// or the start action enters kState_Active, which wakes the copies and starts that timer. The
// timer message then leads through slowing down, stop and acceleration, each measuring its own
// time in mfClock, restarted on entry. The updates only change mfValue; Apply posts a message to
// the object itself, and the handler writes the value to the slots. End finishes the run, whether
// the target is reached or a stop or deactivation arrives.
constexpr uint32_t kRewindNoState = 0xFFFF;
constexpr uint32_t kRewindMsgBlockChanged = 18;

}  // namespace

FXTimeRewinder::FXTimeRewinder(void* paramData)
    : BaseLogic(4, paramData),
      mpBlock(paramData),
      muiTimer(0),
      mfK(0.0f),
      mfValue(1.0f),
      mfStart(1.0f),
      mfClock(0.0f),
      muiCount(0),
      mfDelay(0.0f),
      mfTarget(0.0f),
      mfSlowDown(0.0f),
      mfStopTime(0.0f),
      mfAcceleration(0.0f),
      mbCopies(false) {
    // The active state has no update: it waits for kMsg_Timer to move it on.
    SetStateFn(kState_Active, nullptr, StateFn(&FXTimeRewinder::EnterActive), nullptr);
    SetStateFn(kState_SlowingDown, UpdateFn(&FXTimeRewinder::UpdateSlowingDown), StateFn(&FXTimeRewinder::EnterSlowingDown), nullptr);
    SetStateFn(kState_Stop, UpdateFn(&FXTimeRewinder::UpdateStop), StateFn(&FXTimeRewinder::EnterStop), nullptr);
    SetStateFn(kState_Acceleration, UpdateFn(&FXTimeRewinder::UpdateAcceleration), StateFn(&FXTimeRewinder::EnterAcceleration), nullptr);
    for (GameObjHandle& h : mahSlots) h = kInvalidGameObjHandle;
    ReadBlock();
}

FXTimeRewinder::~FXTimeRewinder() {
    KillCopies();
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiTimer);
    muiTimer = 0;
}

void FXTimeRewinder::Log(const char* phase) const {
    VK_LOG("fx", "F%u rewind %s %s %.3f", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, phase, double(mfValue));
}

void FXTimeRewinder::ReadBlock() {
    const camparams::Reader block(mpBlock);
    mfDelay = fxlogic::Finite(block, kOffStartDelay, 0.0f, "rewind", "delay");
    mfTarget = fxlogic::Finite(block, kOffTarget, 0.0f, "rewind", "target");
    mfSlowDown = fxlogic::Finite(block, kOffSlowDown, 0.0f, "rewind", "slow-down");
    mfStopTime = fxlogic::Finite(block, kOffStopTime, 0.0f, "rewind", "stop");
    mfAcceleration = fxlogic::Finite(block, kOffAcceleration, 0.0f, "rewind", "acceleration");
    uint32_t crcs[kMaxSlots];
    // Only the number is kept here; Init and the block change read the CRCs again to fill the
    // slots.
    muiCount = ListedObjects(crcs);
}

uint32_t FXTimeRewinder::ListedObjects(uint32_t* crcs) const {
    // The object holds five slots: a longer list uses its first five.
    return fxlogic::CrcList(camparams::Reader(mpBlock), mpBlock, kOffObjects, kMaxSlots, crcs);
}

void FXTimeRewinder::KillCopies() {
    // After a block change the slots hold the listed objects themselves, so without this test they
    // would be killed here.
    if (!mbCopies) return;
    for (GameObjHandle& h : mahSlots) {
        if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr)) gpAPIGameObj->Kill(h, nullptr);
        h = kInvalidGameObjHandle;
    }
    mbCopies = false;
}

void FXTimeRewinder::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    uint32_t crcs[kMaxSlots];
    muiCount = ListedObjects(crcs);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const GameObjHandle object = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crcs[i]);
        // An object that is not found leaves an invalid slot at its index, which the later loops
        // skip.
        mahSlots[i] = object != kInvalidGameObjHandle ? gpAPIGameObj->Copy(object, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    }
    mbCopies = true;
    if (muiTimer == 0) muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
    if (muiTimer != 0) gpAPIGameObj->TimerSetInterval(muiTimer, mfDelay);
}

void FXTimeRewinder::EnterActive(uint32_t) {
    if (gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (mahSlots[i] == kInvalidGameObjHandle) continue;
        gpAPIGameObj->Activate(mahSlots[i], nullptr, 1);
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mahSlots[i], nullptr, kMsg_Activate, nullptr);
    }
    if (muiTimer != 0) {
        // The reset comes first so that a repeated activation counts the delay anew.
        gpAPIGameObj->TimerReset(muiTimer);
        gpAPIGameObj->TimerStart(muiTimer);
    }
}

void FXTimeRewinder::EnterSlowingDown(uint32_t) {
    mfClock = 0.0f;
    // Slot 0 speaks for all: its time scale is the start value for the whole set, or 1 if it is
    // empty or the reading is not finite.
    const float now = mahSlots[0] != kInvalidGameObjHandle && gpAPIGameObj != nullptr ? gpAPIGameObj->GetTimeScale(mahSlots[0], nullptr) : 1.0f;
    mfStart = mfValue = std::isfinite(now) ? now : 1.0f;
    // A slow-down time of 0 or less goes straight to 0.
    mfK = mfSlowDown > 0.0f ? mfStart / (mfSlowDown * mfSlowDown) : 0.0f;
}

void FXTimeRewinder::UpdateSlowingDown(float dt) {
    mfClock += dt;
    const float t = mfClock - mfSlowDown;
    // The curve is a parabola that ends flat at 0: from 1 over 2 s mfK is 0.25, so the value is
    // 0.25 after 1 s and 0 after 2 s.
    mfValue = mfSlowDown > 0.0f ? std::fmax(mfK * t * t, 0.0f) : 0.0f;
    // Past the end t turns positive and the parabola would climb again, so the value is forced to
    // exactly 0.
    if (mfClock >= mfSlowDown) mfValue = 0.0f;
    Apply();
    Log("slow");
    if (mfClock >= mfSlowDown) SetNextState(kState_Stop);
}

void FXTimeRewinder::EnterStop(uint32_t) { mfClock = 0.0f; }

// Nothing is applied while holding: the slots keep the 0 posted by the last slow-down update.
void FXTimeRewinder::UpdateStop(float dt) {
    mfClock += dt;
    Log("stop");
    if (mfClock > mfStopTime) SetNextState(kState_Acceleration);
}

void FXTimeRewinder::EnterAcceleration(uint32_t) {
    mfClock = 0.0f;
    mfK = mfAcceleration > 0.0f ? mfTarget / (mfAcceleration * mfAcceleration) : 0.0f;
}

void FXTimeRewinder::UpdateAcceleration(float dt) {
    mfClock += dt;
    // An acceleration time of 0 or less goes straight to the target.
    mfValue = mfAcceleration > 0.0f ? mfK * mfClock * mfClock : mfTarget;
    // With a negative target the value falls from 0: for -1 over 2 s mfK is -0.25, giving -0.25
    // after 1 s, and an overshoot to -1.1 is cut back to -1.
    if (mfValue <= mfTarget || mfAcceleration <= 0.0f) mfValue = mfTarget;
    Apply();
    Log("accel");
    // The exact comparison works because the clamp above stores mfTarget itself.
    if (mfValue == mfTarget) End();
}

void FXTimeRewinder::Apply() {
    // The message carries no value; the handler reads mfValue when it runs.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ApplyTimeScale, nullptr, 0, kPostQueue_Auto);
}

// A copy of the rewinder kills itself, while an original only leaves its states and can be
// activated again. The time scale last applied to the slots is not restored here.
void FXTimeRewinder::End() {
    VK_LOG("fx", "F%u rewind %s end", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    if (fxlogic::IsCopy(kGameObjHandle_Self)) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    SetNextState(kRewindNoState);
}

int32_t FXTimeRewinder::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
    // The start and stop actions are also passed on to BaseLogic, whose result is returned.
    case kAction_TimeRewindStart: SetNextState(kState_Active); break;
    case kAction_TimeRewindStop: End(); break;
    default: break;
    }
    return BaseLogic::HandleAction(data);
}

int32_t FXTimeRewinder::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer:
        SetNextState(kState_SlowingDown);
        return 2;
    case kRewindMsgBlockChanged: {
        if (gpAPILogic != nullptr) {
            void* block = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
            if (block != nullptr) mpBlock = block;
        }
        // The slots take the objects themselves: the copies made at Init go first.
        KillCopies();
        ReadBlock();
        uint32_t crcs[kMaxSlots];
        muiCount = ListedObjects(crcs);
        // The copies flag stays false from here on, so the destructor leaves these objects alive.
        for (uint32_t i = 0; i < muiCount; ++i) {
            mahSlots[i] = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crcs[i]) : kInvalidGameObjHandle;
        }
        if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerSetInterval(muiTimer, mfDelay);
        return 0;
    }
    case kMsg_Activate:
        SetNextState(kState_Active);
        return 1;
    case kMsg_ApplyTimeScale:
        if (gpAPIGameObj != nullptr) {
            for (uint32_t i = 0; i < muiCount; ++i) {
                if (mahSlots[i] != kInvalidGameObjHandle) gpAPIGameObj->SetTimeScale(mahSlots[i], nullptr, mfValue);
            }
        }
        return 1;
    case kMsg_Deactivate:
        End();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(FXTimeRewinder)
