// The in-loop-out tentacle.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/InLoopOutTentacle.h"

#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {
// Runs a tentacle whose animations are supplied by message: an emerge request takes it from Hidden
// through Anticipation to Active, where in, loop and out animations follow one another. The end of
// the first starts the loop, but only a loop-out message starts the last, whose end posts the
// closing puff and returns to Hidden. Hits are rearmed at each stage. The animations must arrive
// before the tentacle becomes Active, or it starts with none whose end could move it on.
constexpr uint32_t kHiddenPoseCRC = 0x92925329u;
}  // namespace

InLoopOutTentacle::InLoopOutTentacle(void* paramData) : BaseTentacle(3, paramData) {
    SetStateFn(kState_Active, nullptr, StateFn(&InLoopOutTentacle::EnterActive), nullptr);
    maAnims[kAnim_Hidden] = TentacleFindResource(tentacle::kAnimType, kHiddenPoseCRC);
    maAnims[kAnim_In] = maAnims[kAnim_Loop] = maAnims[kAnim_Out] = tentacle::kNone;
    // The base plays entry 0 on entering Hidden, so kAnim_Hidden has to remain the first
    // enumerator.
    mpAnims = maAnims;
    muiAnimCount = kAnimCount;
    LoadSlammerFX();
}

InLoopOutTentacle::~InLoopOutTentacle() { UnloadSlammerFX(); }

const char* InLoopOutTentacle::StateName(uint32_t state) const {
    return state == kState_Active ? "Active" : BaseTentacle::StateName(state);
}

void InLoopOutTentacle::InitPhysic() {
    BaseTentacle::InitPhysic();
    SetAttackPrimitives();
}

void InLoopOutTentacle::InitFXPosition() { mVortex.InitFXPosition(); }
void InLoopOutTentacle::StartVortexFX(VortexFX_e kind) { HelperStartVortex(kind, false); }
void InLoopOutTentacle::StopVortexFX(bool kill) { HelperStopVortex(kill); }

void InLoopOutTentacle::SetWantedState(uint32_t s) {
    // Emerge requests after the first are dropped until a reset or the out animation's end sets
    // the wanted state back to 0. Asking for 0 cancels Anticipation only; an Active tentacle is
    // left to finish.
    if (s == muiWantedState) return;
    muiWantedState = s;
    const uint32_t n = GetNextState();
    if (s == 0) {
        if (n == kState_Anticipation) GoTo(kState_Hidden);
    } else if (s == 2) {
        if (n == kState_Hidden) {
            GoTo(kState_Anticipation);
        } else if (n == kState_Anticipation) {
            GoTo(kState_Active);
        }
    }
}

void InLoopOutTentacle::EnterActive(uint32_t) {
    InitFXPosition();
    // Calls the helper directly because StartVortexFX never asks for a puff.
    HelperStartVortex(kVortexFX_1, true);
    RearmHits();
    SetActivation(kPSActivationState_Active);
    if (maAnims[kAnim_In] != tentacle::kNone) Play(maAnims[kAnim_In], 0x18, 2, 0.2f);
}

void InLoopOutTentacle::HandleAnimEnd(AnimCueEnd_MsgData* message) {
    if (message == nullptr || GetCurrentState() != kState_Active) return;
    const ResourceHandle ended = message->hResource;
    // Slots not yet supplied hold kNone too, so an empty handle would match one of them below.
    if (ended == tentacle::kNone) return;
    if (ended == maAnims[kAnim_In]) {
        AnimTreeHelper::Play(message, maAnims[kAnim_Loop], 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        RearmHits();
    } else if (ended == maAnims[kAnim_Out]) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_TentacleClosingPuff, nullptr, 0, kPostQueue_Auto);
        }
        muiWantedState = 0;
        GoTo(kState_Hidden);
    }
}

int32_t InLoopOutTentacle::HandleTimer(Timer_MsgData* message) {
    // The state test discards a tick that arrives after Anticipation has been left.
    if (message != nullptr && message->uiId == 0 && GetCurrentState() == kState_Anticipation) GoTo(kState_Active);
    return 2;
}

void InLoopOutTentacle::HandleCollision(PhysicPrimCollision_MsgData* contact) { SlamContact(contact); }

int32_t InLoopOutTentacle::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_TentacleEmerge:
        SetWantedState(2);
        return 1;
    case kMsg_AnimEvent:
        if (ImpactEvent(data, 0)) return 1;
        return BaseTentacle::HandleMessage(message, data);
    case kMsg_TentacleClosingPuff:
        HelperStartVortex(kVortexFX_2, true);
        return 1;
    case kMsg_TentacleSetAnims: {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
        if (data == nullptr || size < 12) return 1;
        // Twelve bytes fill In, Loop and Out in one copy, so those enumerators must stay adjacent
        // and in the sender's order.
        std::memcpy(&maAnims[kAnim_In], data, 12);
        return 1;
    }
    case kMsg_TentacleLoopOut:
        if (maAnims[kAnim_Out] != tentacle::kNone) Play(maAnims[kAnim_Out], 0x18, 2, 0.2f);
        RearmHits();
        return 1;
    default:
        return BaseTentacle::HandleMessage(message, data);
    }
}

int32_t InLoopOutTentacle::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    if (a.uiAction == kAction_TentacleEmerge) {
        SetWantedState(2);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(InLoopOutTentacle)
