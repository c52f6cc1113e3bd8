// PiPNarrativeControl: the narrative cutscene view.
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPNarrativeControl.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// The view owns the handle of a single cutscene and steers it by messages: Init finds it, Prepare
// asks for it, SetCutscenePrepared records the answer, and CheckPrepared holds the view back until
// then. Both fields start as none, so a block naming no cutscene still gives a working view.
PiPNarrativeControl::PiPNarrativeControl(void* paramData)
    : PiPControl(paramData), mhCutscene(kInvalidGameObjHandle), mbPrepared(false) {}

PiPNarrativeControl::~PiPNarrativeControl() {
    if (mhCutscene != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhCutscene, nullptr))
        CutsceneMsg(mhCutscene, kMsg_CutsceneKill, false);
}

void PiPNarrativeControl::Init() {
    PiPControl::Init();
    mhCutscene = FindCutscene(mBlock.U32(kOffCutscene, 0xFFFFFFFFu));
}

void PiPNarrativeControl::Prepare() {
    mbPrepared = false;
    CutsceneMsg(mhCutscene, kMsg_CutscenePrepare, false);
}

bool PiPNarrativeControl::CheckPrepared() {
    // With no cutscene there is no answer to wait for, so the base decides alone.
    if (mhCutscene != kInvalidGameObjHandle && !mbPrepared) return false;
    return PiPControl::CheckPrepared();
}

void PiPNarrativeControl::Play() { CutsceneMsg(mhCutscene, kMsg_CutscenePlay, false); }

void PiPNarrativeControl::Stopped() { CutsceneMsg(mhCutscene, kMsg_CutsceneStop, false); }

void PiPNarrativeControl::UnPrepare() {
    CutsceneMsg(mhCutscene, kMsg_CutsceneKill, false);
    mbPrepared = false;
}

void PiPNarrativeControl::UpdatePlayImp(float) {
    if (mhCutscene == kInvalidGameObjHandle) return;
    const float duration = CutsceneQuery(mhCutscene, kMsg_CutsceneGetDuration);
    // A 10 s cutscene stops the view at 9.5 s; one shorter than half a second stops it at the
    // first update.
    if (CutsceneQuery(mhCutscene, kMsg_CutsceneGetTime) >= duration - kStopBeforeEnd) SetStop();
}

void PiPNarrativeControl::HandleAnimEnd(uint32_t anim, void* data) {
    // Testing for the none id first keeps an absent animation from matching an absent intro
    // animation.
    if (anim != 0xFFFFFFFFu && anim == EndMotion().hIntroAnim && trigger::HeroSpawned() && GetCurrentState(0) == kState_PostPlay) {
        if (Has(kFlag_HandOver)) trigger::PostSelf(kMsg_PiPSwitchMainRender);
        SetWantedStatus(kStatus_UnPrepared);
        return;
    }
    PiPControl::HandleAnimEnd(anim, data);
}

void PiPNarrativeControl::SetCutscenePrepared(GameObjHandle cutscene, bool prepared) {
    MarkCutscene(cutscene, mhCutscene, &mbPrepared, prepared);
}

GL_LOGIC_FACTORY(PiPNarrativeControl)
