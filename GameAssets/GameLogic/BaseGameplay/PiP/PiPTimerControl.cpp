// PiPTimerControl: the timed steps view.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPTimerControl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Zero means no timer and 0xFFFFFFFF no busy flag; later code tests for these values before
// touching either. Play starts the first step and its timer, each tick moves the chain on through
// HandleTimerMsg and HandlePostTimerMsg, and mucPhase records whether steps, success or failure
// are running, which decides how a cutscene's end is read.
PiPTimerControl::PiPTimerControl(void* paramData)
    : PiPControl(paramData),
      muiTimer(0),
      muiStep(0),
      mucPhase(kPhase_Steps),
      mhBusy(0xFFFFFFFFu),
      mhSuccess(kInvalidGameObjHandle),
      mhFailure(kInvalidGameObjHandle),
      mbSuccessPrepared(false),
      mbFailurePrepared(false) {
    if (gpAPIGameObj != nullptr) muiTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
}

PiPTimerControl::~PiPTimerControl() {
    for (const Step& s : mSteps) {
        CutsceneMsg(s.hA, kMsg_CutsceneKill, false);
        CutsceneMsg(s.hB, kMsg_CutsceneKill, false);
    }
    CutsceneMsg(mhSuccess, kMsg_CutsceneKill, false);
    CutsceneMsg(mhFailure, kMsg_CutsceneKill, false);
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
    // Without this, a view destroyed during its success cutscene would leave the game marked as
    // busy.
    if (mhBusy != 0xFFFFFFFFu) GameStateManager::RemoveBusyFlag(mhBusy);
}

void PiPTimerControl::Init() {
    PiPControl::Init();
    // The step count is that of the array as it lies in the block: with a count word larger
    // than the block holds, only the steps present are taken.
    if (mBlock.Has(kOffSteps)) {
        const auto* steps = reinterpret_cast<const GLArgBlockArray<uint8_t[kStepBytes]>*>(mBlock.Begin() + kOffSteps);
        const uint32_t declared = steps->GetCount();
        const uint8_t* table = declared != 0 ? steps->GetElementData(0) : nullptr;
        uint32_t present = 0;
        // The table must begin inside the block and leave room for one whole step; otherwise no
        // step is taken.
        if (table != nullptr && table >= mBlock.Begin() && mBlock.End() - table >= ptrdiff_t(kStepBytes)) {
            const uint32_t stride = steps->GetStride();
            const uint64_t room = uint64_t(mBlock.End() - table) - kStepBytes;
            // The first step needs 24 bytes and each further one a stride. With 5 declared, a
            // stride of 24 and 60 bytes left, room is 36, and 36 / 24 + 1 gives 2 steps. A stride
            // of zero would divide by zero, so it counts as a single step.
            present = stride == 0 ? 1 : uint32_t(std::min<uint64_t>(declared, room / stride + 1));
        }
        if (present < declared)
            VK_LOG("pip", "F%u %s %u steps declared, %u in the block", trigger::Frame(), trigger::SelfName().sz, declared, present);
        mSteps.reserve(present);
        for (uint32_t i = 0; i < present; ++i) {
            const uint8_t* e = steps->GetElementData(i);
            uint32_t a, b;
            float d;
            std::memcpy(&a, e + 12, 4);
            std::memcpy(&b, e + 16, 4);
            std::memcpy(&d, e + 20, 4);
            // A NaN is unequal to itself and becomes 0, which the kMinDuration tests treat as a
            // step without a timer.
            mSteps.push_back({FindCutscene(a), FindCutscene(b), false, false, d == d ? d : 0.0f});
        }
    }
    mhSuccess = FindCutscene(mBlock.U32(kOffSuccess, 0xFFFFFFFFu));
    mhFailure = FindCutscene(mBlock.U32(kOffFailure, 0xFFFFFFFFu));
}

void PiPTimerControl::Prepare() {
    mbSuccessPrepared = mbFailurePrepared = false;
    for (Step& s : mSteps) {
        // The flags are lowered before the request goes out, so an answer that arrives during the
        // send isn't wiped.
        s.bAPrepared = s.bBPrepared = false;
        CutsceneMsg(s.hA, kMsg_CutscenePrepare, false);
        CutsceneMsg(s.hB, kMsg_CutscenePrepare, false);
    }
    CutsceneMsg(mhSuccess, kMsg_CutscenePrepare, false);
    CutsceneMsg(mhFailure, kMsg_CutscenePrepare, false);
}

// Waits for the cutscenes of the whole chain and both endings, not just the first step, because
// later ones start without another check. Absent cutscenes don't hold it back.
bool PiPTimerControl::CheckPrepared() {
    for (const Step& s : mSteps) {
        if ((s.hA != kInvalidGameObjHandle && !s.bAPrepared) || (s.hB != kInvalidGameObjHandle && !s.bBPrepared)) return false;
    }
    if ((mhSuccess != kInvalidGameObjHandle && !mbSuccessPrepared) || (mhFailure != kInvalidGameObjHandle && !mbFailurePrepared)) return false;
    return PiPControl::CheckPrepared();
}

void PiPTimerControl::StartTimer(float interval) {
    if (muiTimer == 0 || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->TimerSetInterval(muiTimer, interval);
    gpAPIGameObj->TimerStart(muiTimer);
    VK_LOG("pip", "F%u %s timer %.2f", trigger::Frame(), trigger::SelfName().sz, double(interval));
}

// A step without an A cutscene begins directly with B; otherwise B follows from HandleEndCutscene
// when A ends.
void PiPTimerControl::PlayStep(uint32_t step) {
    if (step >= mSteps.size()) return;
    CutsceneMsg(mSteps[step].hA != kInvalidGameObjHandle ? mSteps[step].hA : mSteps[step].hB, kMsg_CutscenePlay, false);
}

// Either cutscene of the step may be the one running, so both are told to stop. An index past the
// end is ignored, which callers rely on once the chain is over.
void PiPTimerControl::StopStep(uint32_t step, bool post) {
    if (step >= mSteps.size()) return;
    CutsceneMsg(mSteps[step].hA, kMsg_CutsceneStop, post);
    CutsceneMsg(mSteps[step].hB, kMsg_CutsceneStop, post);
}

void PiPTimerControl::Play() {
    muiStep = 0;
    mucPhase = kPhase_Steps;
    PlayStep(0);
    if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerReset(muiTimer);
    // A first step with no real duration starts no timer, so the chain stays on it until a success
    // or a stop.
    if (!mSteps.empty() && mSteps[0].fDuration > kMinDuration) StartTimer(mSteps[0].fDuration);
}

void PiPTimerControl::Stopped() {
    StopStep(muiStep, false);
    CutsceneMsg(mhSuccess, kMsg_CutsceneStop, false);
    CutsceneMsg(mhFailure, kMsg_CutsceneStop, false);
    if (muiTimer != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerStop(muiTimer);
        gpAPIGameObj->TimerReset(muiTimer);
    }
    muiStep = 0;
    if (mhBusy != 0xFFFFFFFFu) {
        GameStateManager::RemoveBusyFlag(mhBusy);
        // Forgetting the handle keeps the destructor from removing the same flag a second time.
        mhBusy = 0xFFFFFFFFu;
    }
}

void PiPTimerControl::UnPrepare() {
    for (const Step& s : mSteps) {
        CutsceneMsg(s.hA, kMsg_CutsceneKill, false);
        CutsceneMsg(s.hB, kMsg_CutsceneKill, false);
    }
    CutsceneMsg(mhSuccess, kMsg_CutsceneKill, false);
    CutsceneMsg(mhFailure, kMsg_CutsceneKill, false);
    muiStep = 0;
}

void PiPTimerControl::UpdatePlayImp(float) {
    GameObjHandle c = kInvalidGameObjHandle;
    if (mucPhase == kPhase_Success) c = mhSuccess;
    // A failure that kills the hero isn't cut short: the kill happens in HandleEndCutscene, so
    // that cutscene must reach its end. Other endings stop half a second early, at 7.5 s for one
    // of 8 s.
    if (mucPhase == kPhase_Failure && !mBlock.Flag(kOffKill)) c = mhFailure;
    if (c == kInvalidGameObjHandle) return;
    if (CutsceneQuery(c, kMsg_CutsceneGetTime) >= CutsceneQuery(c, kMsg_CutsceneGetDuration) - kStopBeforeEnd) SetStop();
}

// Advances the index and sets the next interval at the tick itself, leaving the cutscene change to
// the posted message. The new step's time therefore counts from the tick, not from when its
// cutscene starts.
void PiPTimerControl::HandleTimerMsg() {
    if (!Playing()) return;
    trigger::PostSelf(kMsg_PiPNextStep);
    ++muiStep;
    if (muiStep < mSteps.size() && mSteps[muiStep].fDuration > kMinDuration) {
        StartTimer(mSteps[muiStep].fDuration);
    } else if (muiTimer != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerStop(muiTimer);
    }
}

void PiPTimerControl::HandlePostTimerMsg() {
    // The index is already advanced, so the step to leave is muiStep - 1. Zero means Play or
    // Stopped reset the chain while the message was under way, and there is no step to leave.
    if (muiStep == 0 || muiStep > mSteps.size()) return;
    StopStep(muiStep - 1, false);
    mSteps[muiStep - 1].bAPrepared = mSteps[muiStep - 1].bBPrepared = false;
    // With 3 steps, indices 1 and 2 play the next step; index 3 means the last one has run out and
    // the failure phase begins.
    if (muiStep < mSteps.size()) {
        VK_LOG("pip", "F%u %s step %u", trigger::Frame(), trigger::SelfName().sz, muiStep);
        PlayStep(muiStep);
        return;
    }
    mucPhase = kPhase_Failure;
    VK_LOG("pip", "F%u %s steps out", trigger::Frame(), trigger::SelfName().sz);
    if (mhFailure != kInvalidGameObjHandle) {
        CutsceneMsg(mhFailure, kMsg_CutscenePlay, false);
        // The view stays open for the failure cutscene; its end, or UpdatePlayImp shortly before
        // it, closes the view.
        return;
    }
    // With no failure cutscene there is no end to wait for, so the view closes here and the kill,
    // if the block asks for it, follows at once.
    SetWantedStatus(kStatus_UnPrepared);
    SetStop();
    if (mBlock.Flag(kOffKill)) KillHero(kKillTransition);
}

void PiPTimerControl::SetCutscenePrepared(GameObjHandle cutscene, bool prepared) {
    // The search doesn't end at a match, so a cutscene used in several slots is offered to each of
    // them.
    for (Step& s : mSteps) {
        MarkCutscene(cutscene, s.hA, &s.bAPrepared, prepared);
        MarkCutscene(cutscene, s.hB, &s.bBPrepared, prepared);
    }
    MarkCutscene(cutscene, mhSuccess, &mbSuccessPrepared, prepared);
    MarkCutscene(cutscene, mhFailure, &mbFailurePrepared, prepared);
}

void PiPTimerControl::HandleEndCutscene(GameObjHandle cutscene, uint8_t) {
    if (!Playing() || !trigger::HeroSpawned()) return;
    if (mucPhase == kPhase_Steps) {
        for (uint32_t i = 0; i < mSteps.size(); ++i) {
            // Only the end of an A cutscene matters here. The end of a B matches nothing, and the
            // step then waits for its timer.
            if (mSteps[i].hA != cutscene) continue;
            muiStep = i;
            CutsceneMsg(mSteps[i].hB, kMsg_CutscenePlay, false);
            return;
        }
        return;
    }
    // A step's cutscene may still report its end after the phase has changed; that must not close
    // the view.
    if (cutscene != mhSuccess && cutscene != mhFailure) return;
    if (cutscene == mhFailure && mBlock.Flag(kOffKill)) KillHero(kKillTransition);
    SetWantedStatus(kStatus_UnPrepared);
    SetStopped();
    SendList(kOffStoppedByMsgActions);
}

void PiPTimerControl::HandlePiPSuccess() {
    // Only while the steps run: a success after the last step does nothing.
    if (!Playing() || mucPhase != kPhase_Steps || muiStep >= mSteps.size()) return;
    // Changing the phase first makes a repeated success fail the test above, so the success
    // actions are sent once per play.
    mucPhase = kPhase_Success;
    VK_LOG("pip", "F%u %s success", trigger::Frame(), trigger::SelfName().sz);
    SendList(kOffSuccessActions);
    StopStep(muiStep, true);
    if (muiTimer != 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerStop(muiTimer);
        gpAPIGameObj->TimerReset(muiTimer);
    }
    // An index past the end marks the chain as finished: the StopStep call in Stopped then finds
    // no step to stop.
    muiStep = uint32_t(mSteps.size());
    CutsceneMsg(mhSuccess, kMsg_CutscenePlay, true);
    // At most one busy flag is held per view, as there is room for one handle; Stopped or the
    // destructor gives it back.
    if (mhBusy == 0xFFFFFFFFu) mhBusy = GameStateManager::AddBusyFlag(kBusyFlag_Cinematic);
}

void PiPTimerControl::HandleAnimEnd(uint32_t anim, void* data) {
    if (anim != 0xFFFFFFFFu && anim == EndMotion().hIntroAnim && trigger::HeroSpawned() && GetCurrentState(0) == kState_PostPlay) {
        // The main render is handed over just after a success; after a failure the view simply
        // goes away.
        if (Has(kFlag_HandOver) && mucPhase == kPhase_Success) trigger::PostSelf(kMsg_PiPSwitchMainRender);
        SetWantedStatus(kStatus_UnPrepared);
        return;
    }
    PiPControl::HandleAnimEnd(anim, data);
}

int32_t PiPTimerControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Timer:
        HandleTimerMsg();
        return 1;
    case kMsg_PiPNextStep:
        HandlePostTimerMsg();
        return 1;
    case kMsg_PiPSuccess:
        HandlePiPSuccess();
        return 1;
    case kMsg_PiPTimerPause: {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        if (data == nullptr || size == 0 || muiTimer == 0 || gpAPIGameObj == nullptr) return 1;
        // A non-zero byte pauses and zero resumes. Resuming neither resets the timer nor sets an
        // interval, so the one given by StartTimer stays in force.
        if (*static_cast<const uint8_t*>(data) != 0) {
            gpAPIGameObj->TimerStop(muiTimer);
        } else {
            gpAPIGameObj->TimerStart(muiTimer);
        }
        return 1;
    }
    default:
        return PiPControl::HandleMessage(message, data);
    }
}

int32_t PiPTimerControl::HandleAction(DoActionData* data) {
    trigger::Action a;
    // An action that can't be read returns 0 and isn't passed to the base.
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_PiPTimerResume:
        if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStart(muiTimer);
        return 1;
    case kAction_PiPTimerPause:
        if (muiTimer != 0 && gpAPIGameObj != nullptr) gpAPIGameObj->TimerStop(muiTimer);
        return 1;
    case kAction_PiPSuccess:
        HandlePiPSuccess();
        return 1;
    default:
        return PiPControl::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(PiPTimerControl)
