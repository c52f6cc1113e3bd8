// PiPDangerControl: the danger view.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPDangerControl.h"

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays a danger cutscene as a race between failure and success, with mucPhase recording which
// came first. Init resolves the cutscenes and the cue from the parameter block, Prepare and
// SetCutscenePrepared feed the flags that CheckPrepared waits on, and Play enters kPhase_Running.
// The time limit, the end of the danger cutscene and a success all act only from kPhase_Running,
// so the first one shuts out the others. After a success, kFlag_HandOver decides whether the view
// stops at once and hands over, or stays up to show the success cutscene itself.
PiPDangerControl::PiPDangerControl(void* paramData)
    : PiPControl(paramData),
      mfTimer(0.0f),
      mucPhase(kPhase_Idle),
      mhDanger(kInvalidGameObjHandle),
      mhSuccess(kInvalidGameObjHandle),
      mbDangerPrepared(false),
      mbSuccessPrepared(false),
      mhSuccessCue(0xFFFFFFFFu) {}

PiPDangerControl::~PiPDangerControl() {
    CutsceneMsg(mhDanger, kMsg_CutsceneKill, false);
    CutsceneMsg(mhSuccess, kMsg_CutsceneKill, false);
}

void PiPDangerControl::Init() {
    PiPControl::Init();
    mhDanger = FindCutscene(mBlock.U32(kOffDanger, 0xFFFFFFFFu));
    mhSuccess = FindCutscene(mBlock.U32(kOffSuccess, 0xFFFFFFFFu));
    const uint32_t cue = mBlock.U32(kOffSuccessCue, 0xFFFFFFFFu);
    if (cue != 0xFFFFFFFFu && gpAPIResource != nullptr) mhSuccessCue = gpAPIResource->FindResourceFromCRC(12, cue);
}

void PiPDangerControl::Prepare() {
    // Cleared before the messages go out, so an answer that comes back during the sends is not
    // wiped.
    mbDangerPrepared = mbSuccessPrepared = false;
    CutsceneMsg(mhDanger, kMsg_CutscenePrepare, false);
    CutsceneMsg(mhSuccess, kMsg_CutscenePrepare, false);
}

bool PiPDangerControl::CheckPrepared() {
    // A cutscene that was not found is not waited for: with no success cutscene, a prepared danger
    // cutscene is enough to reach the base check.
    if ((mhDanger != kInvalidGameObjHandle && !mbDangerPrepared) || (mhSuccess != kInvalidGameObjHandle && !mbSuccessPrepared)) return false;
    return PiPControl::CheckPrepared();
}

void PiPDangerControl::Play() {
    mfTimer = 0.0f;
    mucPhase = kPhase_Running;
    CutsceneMsg(mhDanger, kMsg_CutscenePlay, false);
}

void PiPDangerControl::Stopped() {
    CutsceneMsg(mhDanger, kMsg_CutsceneStop, true);
    CutsceneMsg(mhSuccess, kMsg_CutsceneStop, true);
    mucPhase = kPhase_Idle;
}

void PiPDangerControl::UnPrepare() {
    CutsceneMsg(mhDanger, kMsg_CutsceneKill, false);
    CutsceneMsg(mhSuccess, kMsg_CutsceneKill, false);
    mucPhase = kPhase_Idle;
}

void PiPDangerControl::UpdatePlayImp(float dt) {
    if (mucPhase == kPhase_Succeeded && !Has(kFlag_HandOver) && mhSuccess != kInvalidGameObjHandle) {
        // Asks for the stop kStopBeforeEnd early: a 4.0 s success cutscene brings it at 3.5 s.
        if (CutsceneQuery(mhSuccess, kMsg_CutsceneGetTime) >= CutsceneQuery(mhSuccess, kMsg_CutsceneGetDuration) - kStopBeforeEnd) SetStop();
        return;
    }
    if (mucPhase != kPhase_Running) return;
    mfTimer += dt;
    // A time limit of 0 never kills by time.
    const float limit = mBlock.F32(kOffTimeLimit);
    // The comparison is strict: with a limit of 10, a timer at exactly 10.0 still passes and the
    // next update fails the view.
    if (mhDanger != kInvalidGameObjHandle && limit > 0.0f && mfTimer > limit && Playing()) {
        // Leaving kPhase_Running first makes the kill happen once and turns away a success that
        // comes later.
        mucPhase = kPhase_Failed;
        if (trigger::HeroSpawned()) KillHero(0);
    }
}

bool PiPDangerControl::StartPipSuccess() {
    if (!Has(kFlag_HandOver) || mhSuccess == kInvalidGameObjHandle) {
        SetWantedStatus(kStatus_UnPrepared);
        return false;
    }
    // Hand-over path: danger gives way to success, then the view posts itself the switch to the
    // main render.
    CutsceneMsg(mhDanger, kMsg_CutsceneStop, false);
    CutsceneMsg(mhSuccess, kMsg_CutscenePlay, false);
    SendList(kOffSuccessActions);
    trigger::PostSelf(kMsg_PiPSwitchMainRender);
    return true;
}

void PiPDangerControl::HandlePiPSuccess() {
    // A repeated success, or one after a failure, is dropped here because the phase has already
    // moved on.
    if (!trigger::HeroSpawned() || !Playing() || mucPhase != kPhase_Running) return;
    // Set before the danger cutscene is stopped, so an end report caused by that stop cannot reach
    // the kill in HandleEndCutscene.
    mucPhase = kPhase_Succeeded;
    VK_LOG("pip", "F%u %s success", trigger::Frame(), trigger::SelfName().sz);
    if (Has(kFlag_HandOver) || mhSuccess == kInvalidGameObjHandle) {
        SetStop();
        StartPipSuccess();
    } else {
        CutsceneMsg(mhDanger, kMsg_CutsceneStop, true);
        CutsceneMsg(mhSuccess, kMsg_CutscenePlay, true);
        SendList(kOffSuccessActions);
    }
    if (mhSuccessCue != 0xFFFFFFFFu && gpAPIAudio != nullptr) gpAPIAudio->PlayCueOnce(mhSuccessCue);
}

void PiPDangerControl::SetCutscenePrepared(GameObjHandle cutscene, bool prepared) {
    MarkCutscene(cutscene, mhDanger, &mbDangerPrepared, prepared);
    MarkCutscene(cutscene, mhSuccess, &mbSuccessPrepared, prepared);
}

void PiPDangerControl::HandleEndCutscene(GameObjHandle cutscene, uint8_t) {
    if (!Playing() || !trigger::HeroSpawned()) return;
    if (cutscene == mhSuccess) {
        SetWantedStatus(kStatus_UnPrepared);
        // With hand-over the view is marked stopped directly; otherwise a stop is requested, and
        // only if the view is still in kState_Play.
        if (Has(kFlag_HandOver)) {
            SetStopped();
            SendList(kOffStoppedByMsgActions);
        } else if (GetCurrentState(0) == kState_Play) {
            SetStop();
        }
    } else if (cutscene == mhDanger && mucPhase == kPhase_Running) {
        // Reaching the end of the danger cutscene counts as failure even when there is no time
        // limit.
        mucPhase = kPhase_Failed;
        KillHero(0);
    }
}

void PiPDangerControl::HandleAnimEnd(uint32_t anim, void* data) {
    // The test against 0xFFFFFFFF keeps an unset intro animation from matching an unset id.
    if (anim != 0xFFFFFFFFu && anim == EndMotion().hIntroAnim && trigger::HeroSpawned() && GetCurrentState(0) == kState_PostPlay) {
        if (StartPipSuccess()) return;
    }
    PiPControl::HandleAnimEnd(anim, data);
}

int32_t PiPDangerControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_PiPSuccess:
        HandlePiPSuccess();
        return 1;
    default:
        return PiPControl::HandleMessage(message, data);
    }
}

int32_t PiPDangerControl::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_PiPSuccess) {
        HandlePiPSuccess();
        return 1;
    }
    return PiPControl::HandleAction(data);
}

GL_LOGIC_FACTORY(PiPDangerControl)
