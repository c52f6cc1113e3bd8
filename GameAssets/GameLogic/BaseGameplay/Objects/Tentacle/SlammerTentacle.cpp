// The slammer tentacle.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SlammerTentacle.h"

#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {
// Takes the slammer through its cycle, from Hidden through Anticipation and Slam back to Hidden. A
// message or action sets muiSlamsLeft and then the wanted state, and timer 0 turns Anticipation
// into Slam. Inside Slam no update runs: HandleAnimEnd chains rise, slams and retract by comparing
// the ended resource with maAnims, and counts muiSlamsLeft down. The count has to be set before
// SetWantedState, which may change state at once or return early.
constexpr uint32_t kAnimCRCs[SlammerTentacle::kAnimCount] = {0x92925329u, 0xF2C1A263u, 0x11C73759u, 0x9B90F79Au,
                                                            0x8603CD09u};
}  // namespace

SlammerTentacle::SlammerTentacle(void* paramData) : BaseTentacle(3, paramData) {
    SetStateFn(kState_Slam, nullptr, StateFn(&SlammerTentacle::EnterSlam), StateFn(&SlammerTentacle::ExitSlam));
    // kAnimCRCs is read by the same index as Anim_e, so the two must keep the same order.
    for (uint32_t i = 0; i < kAnimCount; ++i) maAnims[i] = TentacleFindResource(tentacle::kAnimType, kAnimCRCs[i]);
    mpAnims = maAnims;
    muiAnimCount = kAnimCount;
    LoadSlammerFX();
}

SlammerTentacle::~SlammerTentacle() { UnloadSlammerFX(); }

const char* SlammerTentacle::StateName(uint32_t state) const {
    return state == kState_Slam ? "Slam" : BaseTentacle::StateName(state);
}

void SlammerTentacle::InitPhysic() {
    BaseTentacle::InitPhysic();
    SetAttackPrimitives();
}

void SlammerTentacle::InitFXPosition() { mVortex.InitFXPosition(); }
void SlammerTentacle::StartVortexFX(VortexFX_e kind) { HelperStartVortex(kind, false); }
void SlammerTentacle::StopVortexFX(bool kill) { HelperStopVortex(kill); }

// Wanted state 0 is down and 2 is up. Retracting in Slam doesn't cut the animation but sets the
// count to 1: with 3 slams left, the running one takes it to 0 and the retract follows.
void SlammerTentacle::SetWantedState(uint32_t s) {
    if (s == muiWantedState) return;
    muiWantedState = s;
    const uint32_t n = GetNextState();
    if (s == 0) {
        if (n == kState_Anticipation) GoTo(kState_Hidden);
        if (n == kState_Slam) muiSlamsLeft = 1;
    } else if (s == 2) {
        if (n == kState_Hidden) {
            GoTo(kState_Anticipation);
        } else if (n == kState_Anticipation) {
            GoTo(kState_Slam);
        }
    }
}

void SlammerTentacle::EnterSlam(uint32_t) {
    mBlock.SendList(kOffOnRise);
    InitFXPosition();
    HelperStartVortex(kVortexFX_1, true);
    RearmHits();
    SetActivation(kPSActivationState_Active);
    Play(maAnims[kAnim_Rise], 0x18, 2, 0.2f);
}

void SlammerTentacle::ExitSlam(uint32_t) { muiSlamsLeft = 0; }

// Slot uiSlamAnim 0 plays slam A and 1 plays slam B; a higher value plays nothing. With a message
// the animation goes on from the cue that has just ended.
void SlammerTentacle::PlaySlamAnim(AnimCueEnd_MsgData* message) {
    const uint32_t which = mBlock.U32(kOffSlamAnim);
    if (which > 1) return;
    const ResourceHandle anim = maAnims[which == 0 ? kAnim_SlamA : kAnim_SlamB];
    if (message != nullptr) {
        AnimTreeHelper::Play(message, anim, 0x18, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    } else {
        Play(anim, 0x18, 2, 0.2f);
    }
}

void SlammerTentacle::HandleAnimEnd(AnimCueEnd_MsgData* message) {
    if (message == nullptr || GetCurrentState() != kState_Slam) return;
    const ResourceHandle ended = message->hResource;
    if (ended == maAnims[kAnim_Rise]) {
        PlaySlamAnim(message);
    } else if (ended == maAnims[kAnim_SlamA] || ended == maAnims[kAnim_SlamB]) {
        // The test keeps a count of 0 from wrapping round, so a request for 0 times still gives
        // one slam.
        if (muiSlamsLeft > 0) --muiSlamsLeft;
        RearmHits();
        if (muiSlamsLeft != 0) {
            PlaySlamAnim(message);
        } else {
            mBlock.SendList(kOffOnLastSlam);
            AnimTreeHelper::Play(message, maAnims[kAnim_Retract], 0x18, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
            // Set directly, because SetWantedState(0) would put muiSlamsLeft back to 1 while the
            // state is still Slam.
            muiWantedState = 0;
        }
    } else if (ended == maAnims[kAnim_Retract]) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_TentacleClosingPuff, nullptr, 0, kPostQueue_Auto);
        }
        // An emerge request during the retract may have set this to 2 again. Left so, the next
        // request would be taken as already met and ignored.
        muiWantedState = 0;
        GoTo(kState_Hidden);
    }
}

int32_t SlammerTentacle::HandleTimer(Timer_MsgData* message) {
    // The state test drops a timer that fires after a retract request has already left
    // Anticipation.
    if (message != nullptr && message->uiId == 0 && GetCurrentState() == kState_Anticipation) GoTo(kState_Slam);
    return 2;
}

void SlammerTentacle::HandleCollision(PhysicPrimCollision_MsgData* contact) { SlamContact(contact); }

int32_t SlammerTentacle::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_TentacleEmerge:
        muiSlamsLeft = 1;
        SetWantedState(2);
        return 1;
    case kMsg_AnimEvent:
        if (ImpactEvent(data, HitHelperBase::kOption_AreaFxAtPosition)) {
            mBlock.SendList(kOffOnImpact);
            return 1;
        }
        return BaseTentacle::HandleMessage(message, data);
    case kMsg_TentacleClosingPuff:
        HelperStartVortex(kVortexFX_2, true);
        return 1;
    default:
        return BaseTentacle::HandleMessage(message, data);
    }
}

int32_t SlammerTentacle::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    switch (a.uiAction) {
    case kAction_TentacleEmerge:
        muiSlamsLeft = 1;
        SetWantedState(2);
        return 1;
    case kAction_TentacleRetract:
        SetWantedState(0);
        return 1;
    case kAction_TentacleSlamTimes: {
        uint32_t times = 0;
        // Without its count word the action is refused before anything changes.
        if (!a.Word(0, times)) return 0;
        muiSlamsLeft = times;
        SetWantedState(2);
        return 1;
    }
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(SlammerTentacle)
