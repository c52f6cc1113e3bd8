// The Dravex boss: locomotion, reaction states and the operations its states share (grunts,
// staged cameras, turn and fall checks, move-by-animation scaling).
#include <cmath>
#include <cstdio>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kRadToDeg = 57.29578f;
// Offsets of a grunt element (from its start).
constexpr uint32_t kGruntLineA = 12, kGruntSound = 16, kGruntLineB = 20, kGruntWeightA = 24, kGruntWeightB = 28,
                   kGruntWeightNone = 32, kGruntElementBytes = 36, kGruntTableOffset = 12;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared operations

void BaseDravex::PlaySet(uint32_t set, uint32_t flags) {
    // A new set: the completion of the last one is forgotten.
    mKnowledgeBank.mhLastEndedAnim[0] = 0xFFFFFFFFu;
    // SetCompleted reads this and the last ended animation, so a stale value in either could pass
    // for the completion of the new set. It also means that an update which answers a completion
    // with PlaySet clears it, and the same step does not run again on the next update.
    muiCutAnim = 0xFFFFFFFFu;
    // A set played once is held at its end and reports it (the states wait for its end).
    if ((flags & kPlayLoop) == 0) flags |= kPlayHoldNotify;
    BaseAI::PlayAnimSet(set, flags, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

// A set that cannot be resolved never counts as completed, so a state waiting for it gets no
// further by this test.
bool BaseDravex::SetCompleted(uint32_t set) const {
    const uint32_t anim = ResolveAnimSet(set);
    if (anim == 0xFFFFFFFFu) return false;
    if (mKnowledgeBank.mhLastEndedAnim[0] == anim) return true;
    // Cut short by a light reaction: over when the reaction is. The cut animation is the one
    // the main node played: the set's own or one of its cue's.
    const uint32_t reaction = ResolveAnimSet(9);
    // The last test ties the reaction to the set it interrupted; without it, the end of any light
    // reaction would complete whichever set was asked about.
    return reaction != 0xFFFFFFFFu && mKnowledgeBank.mhLastEndedAnim[0] == reaction && SetHoldsAnim(anim, muiCutAnim);
}

bool BaseDravex::SetHoldsAnim(uint32_t cue, uint32_t anim) {
    if (anim == 0xFFFFFFFFu || cue == 0xFFFFFFFFu) return false;
    if (anim == cue) return true;
    if (gpAPIAnimation == nullptr) return false;
    uint32_t anims[8];
    // Only the first eight animations of a cue are compared. The loop is bounded by 8 as well as
    // by the returned count, so a larger count cannot carry it past the array.
    const uint32_t n = gpAPIAnimation->AnimCueResourceGetAnims(cue, 8, anims);
    for (uint32_t i = 0; i < n && i < 8; ++i) {
        if (anims[i] == anim) return true;
    }
    return false;
}

bool BaseDravex::SetPlaying(uint32_t set) const {
    const uint32_t cue = ResolveAnimSet(set);
    if (cue == 0xFFFFFFFFu || gpAPIAnimation == nullptr) return false;
    if (IsCurrentPlayingAnimSet(set, 0)) return true;
    // The main node reports the animation its cue plays, not the cue: the set plays when that
    // animation is one of its cue's.
    AnimCueGetParams sel;
    sel.hTree = 0;
    sel.uiId = kMainNodeCRC;
    const uint32_t playing = gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, sel);
    if (playing == 0xFFFFFFFFu) return false;
    uint32_t anims[8];
    const uint32_t n = gpAPIAnimation->AnimCueResourceGetAnims(cue, 8, anims);
    for (uint32_t i = 0; i < n && i < 8; ++i) {
        if (anims[i] == playing) return true;
    }
    return false;
}

// Returns 0 for line A, 1 for line B and 2 for silence. With weights 30, 20 and 50 and a random
// value of 145, the remainder is 45, which is past 30 but below 50, so line B is chosen. The sum
// is held in 64 bits so that three large weights cannot wrap, and when all are zero both tests
// fail and the result is 2.
uint32_t BaseDravex::ChooseGruntLine(uint32_t weightA, uint32_t weightB, uint32_t weightNone, uint32_t random) {
    const uint64_t total = uint64_t(weightA) + weightB + weightNone;
    const uint64_t r = total != 0 ? random % total : 0;
    if (r < weightA) return 0;
    if (r < uint64_t(weightA) + weightB) return 1;
    return 2;
}

namespace {

// One grunt of a table: the voice line chosen by weight (queued when it exists) and the sound
// always; a grunt past the table or a table outside its block plays nothing.
void PlayGruntOf(const void* table, uint32_t grunt, GameObjHandle speaker, uint32_t bone, const char* log, const char* who,
                 uint32_t* randomCalls) {
    if (table == nullptr) return;
    const camparams::Reader r(table, "BaseDravex");
    uint32_t count = 0;
    const uint32_t at = r.ArrayElement(kGruntTableOffset, grunt, kGruntElementBytes, &count);
    if (at == 0) return;
    const uint32_t weightA = r.U32(at + kGruntWeightA, 0), weightB = r.U32(at + kGruntWeightB, 0),
                   weightNone = r.U32(at + kGruntWeightNone, 0);
    uint32_t random = 0;
    // A number is drawn only when some weight is non-zero, so an element without weights takes
    // nothing from Rand.
    if (uint64_t(weightA) + weightB + weightNone != 0 && gpAPIUtil != nullptr) random = gpAPIUtil->Rand(), ++*randomCalls;
    const uint32_t line = BaseDravex::ChooseGruntLine(weightA, weightB, weightNone, random);
    VK_LOG("boss", "F%u %s grunt %u %s", camlog::Frame(), log, grunt, line == 0 ? "A" : line == 1 ? "B" : "none");
    (void)who;
    if (line != 2 && gpAPIResource != nullptr) {
        const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, r.U32(at + (line == 0 ? kGruntLineA : kGruntLineB), 0xFFFFFFFFu));
        if (cue != 0xFFFFFFFFu) VOManager::AddVO(cue, 6, speaker, bone, kInvalidGameObjHandle, 1.0f, false, 2);
    }
    if (gpAPIResource != nullptr) {
        const uint32_t sound = gpAPIResource->FindResourceFromCRC(12, r.U32(at + kGruntSound, 0xFFFFFFFFu));
        if (sound != 0xFFFFFFFFu) {
            FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, sound, 2, 0xFFFFFFFFu, false, 255, false, BUVector3(0.0f, 0.0f, 0.0f));
        }
    }
}

}  // namespace

void BaseDravex::TryPlayGrunt(uint32_t grunt) {
    uint32_t calls = 0;
    PlayGruntOf(mhGruntTable, grunt, mhSelf, muiVOBone, LogName(), "boss", &calls);
}

// The speaker of the voice line is looked up on each call. The sound part still starts on the
// boss's own object, as PlayGruntOf uses kGameObjHandle_Self for it.
void BaseDravex::TryPlayVKGrunt(uint32_t grunt) {
    uint32_t calls = 0;
    PlayGruntOf(mhVKGruntTable, grunt, PlayerData::GetObjControlled(), muiVOBone, LogName(), "hero", &calls);
}

// Registers a staged camera at priority 19 on layer 0, or asks for that registration to be taken
// away. Switching off does not read the camera argument: the record carries the same priority and
// layer but no handle, so the request is the same for each staged camera.
void BaseDravex::EnableStagedCam(bool on, uint32_t camera) {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle manager = universe != 2 ? PlayerData::GetCameraManager(universe) : kInvalidGameObjHandle;
    if (manager == kInvalidGameObjHandle) return;
    if (on) {
        RegisterCamData data;
        data.uiPriority = 19;
        data.uiLayer = 0;
        // An index past the table registers the invalid handle instead of reading beyond
        // maStagedCams.
        data.hCamera = camera < kStagedCamCount ? maStagedCams[camera] : kInvalidGameObjHandle;
        data.fTimeIn = camera == kCam_Six ? 0.5f : 0.1f;
        data.uiBlendIn = 1;
        data.uiTypeIn = 0;
        data.uiPriority = 19;
        CameraManager::RegisterCamera(manager, data);
        return;
    }
    // Sent now only outside construction and initialisation in the single-threaded state.
    RegisterCamData data;
    data.uiPriority = 19;
    data.uiLayer = 0;
    data.hCamera = kInvalidGameObjHandle;
    const bool now = gpAPILogic != nullptr && !gpAPILogic->IsInConstructor() && !gpAPILogic->IsInitializing() &&
                     gpAPIEngine != nullptr && gpAPIEngine->IsInSingleThreadedState();
    if (gpAPILogic == nullptr) return;
    if (now) {
        gpAPILogic->SendMessage(manager, nullptr, kMsg_UnregisterCamera, &data);
    } else {
        gpAPILogic->PostMessage(manager, nullptr, kMsg_UnregisterCamera, &data, RegisterCamData::kSize, kPostQueue_Auto);
    }
}

// Compares facing and target direction in the ground plane, with the sign dropped so that left and
// right count alike. A target 20 degrees off asks for a turn in the stand-still phase, where the
// limit is 15, but not elsewhere, where it is 30. A target straight above or below has no flat
// direction and asks for none.
bool BaseDravex::CheckTurns() {
    const BXVector3 to = TargetPos() - OwnPos();
    const BXVector3 flat(to.x, 0.0f, to.z);
    if (flat.SquaredLength() < 1e-8f) return false;
    const float angle = std::fabs(MathUtil::Get2DVectorAngle(Forward(), flat, BXVector3(0.0f, 1.0f, 0.0f))) * kRadToDeg;
    return angle > (muiPhase == kPhase_StandStill ? 15.0f : 30.0f);
}

// True means that the ray found nothing below. It starts 0.1 above the boss's position so that it
// does not begin level with the floor.
bool BaseDravex::CheckFall() {
    PSRayIntersectionOut out;
    const BXVector3 from = OwnPos() + BXVector3(0.0f, 0.1f, 0.0f);
    return PhysicUtil::Raycast(from, BXVector3(0.0f, -1.0f, 0.0f), 0.0f, 0x2400001u, 0x2400001u, kGameObjHandle_Self, out) == 0;
}

void BaseDravex::CalcMoveByAnimScale() {
    const BXVector3 to = TargetPos() - OwnPos();
    const float flat = std::sqrt(to.x * to.x + to.z * to.z);
    const float length = GetMoveByAnimDisplacement(0);
    // Stretches the animation's horizontal travel to reach the target: at a flat distance of 6 and
    // a travel of 4 the scale is 1.5, subject to the maximum. The vertical scale stays 1. An
    // animation without travel gives 0 instead of a division by zero.
    float scale = length > 0.0f ? flat / length : 0.0f;
    // Written as a negation so that NaN is caught too; it would slip through a plain test for less
    // than zero.
    if (!(scale >= 0.0f)) scale = 0.0f;
    if (scale > kMoveByAnimMaxScale) scale = kMoveByAnimMaxScale;
    const BXVector3 zero(0.0f, 0.0f, 0.0f), s(scale, 1.0f, scale);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &s);
}

void BaseDravex::EnableMoveByAnimXZVel(bool on) {
    if (gpAPIPhysic == nullptr || muiMoveByAnimModule == 0) return;
    PSMoveByAnimationParams record;
    // The record is read first so that only the mode word changes and the module's other
    // parameters are written back as they were.
    gpAPIPhysic->ModuleGetParams(muiMoveByAnimModule, &record);
    // The mode word: 1 takes the animation's horizontal velocity, 69 leaves it out.
    record.uiFlags = on ? 1 : 69;
    gpAPIPhysic->ModuleSetParams(muiMoveByAnimModule, &record);
}

// Decision 5 is written directly, without a draw, so UpdateRun measures against that decision's
// range and heads for its state.
void BaseDravex::SetForcedRunningStart() {
    mbForcedRunningStart = 1;
    muiLastDecision = 5;
    SetNextState(kState_Run);
}

// Slots 1 to 4 are rewritten together, so the two groups do not mix. Without the resource API the
// slots become invalid rather than keeping the old animations.
void BaseDravex::SwapHurtAnims(bool alternate) {
    static constexpr uint32_t kAlternate[4] = {0x579D92C4u, 0x2E78B336u, 0xAF888576u, 0x448EB6E1u};
    static constexpr uint32_t kStandard[4] = {0x6CDB7207u, 0x60990818u, 0x869696A8u, 0x6FED8EA2u};
    for (uint32_t i = 0; i < 4; ++i) {
        maAnims[1 + i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, alternate ? kAlternate[i] : kStandard[i])
                                                  : 0xFFFFFFFFu;
    }
}

// Picks a turn set for an angle in degrees and a weight that falls to 0 at the band's upper end.
// At 20 degrees the set is 90 with (30 - 20) / 25 = 0.4; at -60 it is 97 with (90 - 60) / 45,
// about 0.67. A band includes its upper limit: exactly 30 gives set 90 with weight 0, and just
// above it set 91 starts near 1. The weight stays between 0 and 1 for angles up to 180 either way.
void BaseDravex::TurnBand(float angle, uint32_t* set, float* weight) {
    const float a = std::fabs(angle);
    const bool positive = angle > 0.0f;
    if (a <= 5.0f) {
        *set = 0, *weight = (5.0f - a) / 5.0f;
    } else if (a <= 30.0f) {
        *set = positive ? 90 : 95, *weight = (30.0f - a) / 25.0f;
    } else if (a <= 45.0f) {
        *set = positive ? 91 : 96, *weight = (45.0f - a) / 15.0f;
    } else if (a <= 90.0f) {
        *set = positive ? 92 : 97, *weight = (90.0f - a) / 45.0f;
    } else {
        *set = positive ? 93 : 98, *weight = (180.0f - a) / 90.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// States

void BaseDravex::EnterStart(uint32_t) {
    // The timer runs whether or not set 0 is played, so a skipped start animation still leaves one
    // second before Decide.
    mfStateTimer = 1.0f;
    if (!mbSkipStartAnim) PlaySet(0, 1);
}
void BaseDravex::UpdateStart(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer < 0.0f) Decide();
}
void BaseDravex::ExitStart(uint32_t) {}

void BaseDravex::EnterIdle(uint32_t) {
    PlaySet(0, 1);
    // Idle counts up from 0 towards fIdleTime, whereas Start, Walk and Run count down to below 0.
    mfStateTimer = 0.0f;
    TryPlayGrunt(kGrunt_Idle);
}
void BaseDravex::UpdateIdle(float dt) {
    UpdateLookAt(dt, 1.0f);
    // While the target is outside the turn limit the timer stands still, so only time spent facing
    // it counts as idle time.
    if (CheckTurns()) return;
    mfStateTimer += dt;
    // The time has been added by now, so waiting while decisions are off still counts towards the
    // idle time.
    if (!mbCanDecide) return;
    if (CheckAntiAirCounter()) return;
    if (mfStateTimer > mParams.fIdleTime) Decide();
}
void BaseDravex::ExitIdle(uint32_t) {}

void BaseDravex::EnterWalk(uint32_t) {
    PlaySet(25, 1);
    mfStateTimer = mParams.fWalkTime;
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams p;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
        // The old friction is kept for ExitWalk to put back. Only this one field is changed
        // between the get and the set, so the other physics parameters pass through as they were.
        mfSavedFriction = p.fFriction;
        p.fFriction = 0.0f;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
    }
}
void BaseDravex::UpdateWalk(float dt) {
    mfStateTimer -= dt;
    UpdateInstantLookAtPoint(TargetPos());
    const float d = mKnowledgeBank.mfTargetFlatDistance;
    if (mfStateTimer < 0.0f) {
        if (CheckAntiAirCounter()) return;
        // Kept as stated: the time-out forces WebShot and, below, repeats its request.
        muiForcedDecision = 7;
        Decide();
    }
    // A last decision of 18 or more (none, or an empty draw) has no engage distance.
    if (muiLastDecision < kDecisionCount && mfDecisionRange[muiLastDecision] > d) {
        // Decision 1 leads to a fresh decision once its range is reached, while the others go
        // straight to the state listed for them. With a range of 4 and a target at 3.5 the walk
        // ends here.
        if (muiLastDecision == 1) {
            Decide();
        } else {
            SetNextState(muiDecisionState[muiLastDecision]);
        }
    }
}
void BaseDravex::ExitWalk(uint32_t) {
    if (gpAPIPhysic == nullptr) return;
    PSPhysicParams p;
    // The parameters are read afresh, so a change made to another field during the walk survives
    // the restore.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
    p.fFriction = mfSavedFriction;
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
}

void BaseDravex::EnterRun(uint32_t) {
    PlaySet(27, 1);
    mvRunAim = TargetPos();
    mfStateTimer = mParams.fRunTime;
}
void BaseDravex::UpdateRun(float dt) {
    mfStateTimer -= dt;
    // Steering uses the point stored by the previous update and the point is refreshed afterwards,
    // so the aim trails the target by one update.
    UpdateLookAtPoint(dt, mvRunAim, 1.0f);
    mvRunAim = TargetPos();
    const float dist = CalculateDistanceToPoint(mvRunAim, nullptr, false);
    auto goToDecision = [this]() {
        // Decision 2 and values outside the tables lead to a fresh Decide, which also keeps the
        // index below inside muiDecisionState.
        if (muiLastDecision == 2 || muiLastDecision >= kDecisionCount) {
            Decide();
        } else {
            SetNextState(muiDecisionState[muiLastDecision]);
        }
    };
    if (mfStateTimer < 0.0f) {
        if (CheckAntiAirCounter()) return;
        // Running out of time does not end the run: unless the anti-air counter takes over, the
        // timer starts again.
        mfStateTimer = mParams.fRunTime;
        if (muiLastDecision != 2 && mKnowledgeBank.mvTargetDir.y < 1.0f) mvRunAim = TargetPos();
    } else if (muiLastDecision < kDecisionCount && mfDecisionRange[muiLastDecision] > dist && !SetPlaying(30)) {
        BXVector3 dir = mKnowledgeBank.mvTargetDir;
        // The product is a dot product; for unit vectors 0.75 is an angle of about 41 degrees.
        // Facing the target, the boss goes on at once. Otherwise set 30 plays first and its
        // completion, tested below, leads to the same step. The SetPlaying test above keeps set 30
        // from being restarted on each update.
        if (Forward() * dir > 0.75f) {
            goToDecision();
            return;
        }
        PlaySet(30, 24);
    }
    if (SetCompleted(30)) goToDecision();
}
void BaseDravex::ExitRun(uint32_t next) {
    // The forced-run flag outlives the run only on the way into these three fist states.
    if (next != kState_FistStomp && next != kState_FistUppercut && next != kState_FistCombo) {
        mbForcedRunningStart = 0;
    }
}

void BaseDravex::EnterTurn(uint32_t) {
    const BXVector3 to = TargetPos() - OwnPos();
    const float angle = MathUtil::Get2DVectorAngle(Forward(), BXVector3(to.x, 0.0f, to.z), BXVector3(0.0f, 1.0f, 0.0f)) * kRadToDeg;
    TurnBand(angle, &muiTurnSet, &mfTurnWeight);
    PlaySet(muiTurnSet, 24);
    if (gpAPIAnimation != nullptr) {
        BlenderGetParams blender;
        blender.hTree = kAnimTreeCRC;
        blender.uiId = kBlenderNodeCRC;
        BlenderFadeParams fade;
        // The fade takes the complement of the band's weight: at 20 degrees the weight of 0.4
        // gives a target of 0.6. The angle is measured once on entry, so a target that moves
        // during the turn does not change the set.
        fade.fTarget = 1.0f - mfTurnWeight;
        gpAPIAnimation->BlenderSetFade(kGameObjHandle_Self, nullptr, blender, fade);
    }
}
void BaseDravex::UpdateTurn(float dt) {
    UpdateHeadBoneTrack(dt);
    mfStateTimer -= dt;
    // Back in StandStill the angle is measured again, so a target that has moved on simply causes
    // another turn.
    if (SetCompleted(muiTurnSet)) SetNextState(kState_StandStill);
}
void BaseDravex::ExitTurn(uint32_t) {}

void BaseDravex::EnterStandStill(uint32_t) {
    PlaySet(78, 1);
    if (mbNotifyStandStill) SendToController(kMsg_StandStillEntered, nullptr);
    // Turn comes back through this entry each time, so the flag is cleared to keep those entries
    // from reporting again.
    mbNotifyStandStill = 0;
}
void BaseDravex::UpdateStandStill(float dt) {
    mfStateTimer -= dt;
    UpdateHeadBoneTrack(dt);
    // Turning comes first: a request to leave waits until the target is within the turn limit.
    if (CheckTurns()) {
        SetNextState(kState_Turn);
    } else if (mbLeaveStandStill) {
        ActivateStandStillPhase(false, false);
    }
}
void BaseDravex::ExitStandStill(uint32_t) {}

void BaseDravex::EnterFall(uint32_t) {
    PlaySet(75, 24);
    EnableGravity(true);
    if (gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        // The push is added to the present velocity, so horizontal motion carries on into the
        // fall.
        v.y -= 10.0f;
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 0);
    }
}
// Three sets run in turn: 75 opens the fall, 76 plays until CheckFall finds ground, and 77 is the
// landing. The charge collision primitive is switched on with 76 and off with 77. A pending
// regeneration goes before a new decision.
void BaseDravex::UpdateFall(float) {
    if (SetCompleted(75)) {
        PlaySet(76, 1);
        EnableChargeColPrim(true);
    }
    if (SetPlaying(76) && !CheckFall()) {
        PlaySet(77, 24);
        EnableChargeColPrim(false);
    }
    if (SetCompleted(77)) {
        if (mbRegenPending) {
            SetNextState(kState_Regen);
        } else {
            Decide();
        }
    }
}
void BaseDravex::ExitFall(uint32_t) {}

void BaseDravex::EnterHurt(uint32_t) {
    // No set is played here: UpdateHurt expects one of sets 1 to 6 to have been started by whoever
    // asked for this state. Without one the state still ends, through the timer and set 14.
    mbTrackTarget = 1;
    mfStateTimer = mParams.fHurtTime;
}
void BaseDravex::UpdateHurt(float dt) {
    mfStateTimer -= dt;
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    for (uint32_t set : {2u, 1u, 4u, 3u, 5u, 6u}) {
        if (SetCompleted(set)) {
            PlaySet(12, 24);
            break;
        }
    }
    if (SetCompleted(12)) PlaySet(13, 1);
    // The timer can start set 14 from either of the earlier steps, so a short fHurtTime cuts sets
    // 12 and 13 short. The SetPlaying test keeps it from being started again on each update.
    if (mfStateTimer < 0.0f && !SetPlaying(14)) PlaySet(14, 24);
    if (SetCompleted(14)) Decide();
}
void BaseDravex::ExitHurt(uint32_t) { muiHurtHitCount = muiLightHitCount = 0; }

void BaseDravex::EnterAerialHurt(uint32_t) { PlaySet(108, 24); }
void BaseDravex::UpdateAerialHurt(float) {
    if (SetCompleted(108)) PlaySet(109, 24);
    if (SetCompleted(109)) Decide();
}
void BaseDravex::ExitAerialHurt(uint32_t) {}

void BaseDravex::EnterDizzy(uint32_t) {
    mbWasDizzy = 1;
    mfStateTimer = 2.5f;
    PlaySet(34, 24);
    muiHurtHitCount = muiLightHitCount = 0;
    if (mParams.uiFightKind == 1 && muiPhase == 1) ++muiDizzyCount;
    const float length = GetMoveByAnimDisplacement(0);
    // Aims for a travel 7 units longer than the distance to the target: at a distance of 3 with a
    // travel of 5 the scale is 2. The limits match those in CalcMoveByAnimScale, but the distance
    // here is not the flat one.
    float scale = length > 0.0f ? (mKnowledgeBank.mfTargetDistance + 7.0f) / length : 0.0f;
    if (!(scale >= 0.0f)) scale = 0.0f;
    if (scale > kMoveByAnimMaxScale) scale = kMoveByAnimMaxScale;
    const BXVector3 zero(0.0f, 0.0f, 0.0f), s(scale, 1.0f, scale);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &s);
    // Vulnerability is withheld while set 34 plays; UpdateDizzy grants it when that set ends.
    mbVulnerable = 0;
}
void BaseDravex::UpdateDizzy(float dt) {
    mfStateTimer -= dt;
    if (SetCompleted(34)) {
        PlaySet(35, 1);
        PostSelf(kMsg_DravexEndDizzyCam, nullptr, 0);
        if (mParams.uiFightKind == 0) SendToController(kMsg_DravexUnnamedEEA00DFF, nullptr);
        EnableStagedCam(false, kCam_Dizzy);
        mbVulnerable = 1;
        if (mParams.uiFightKind == 0 && muiPhase == 1) ChangeToNextPhase();
    }
    // The 2.5 seconds run from entry and so include set 34. If they pass before it ends, set 36
    // still waits until set 35 is playing.
    if (mfStateTimer < 0.0f && SetPlaying(35)) PlaySet(36, 24);
    if (SetCompleted(36)) Decide();
}
void BaseDravex::ExitDizzy(uint32_t) {
    // Repeated from UpdateDizzy so that the camera is also released when the state is left before
    // set 34 has ended.
    EnableStagedCam(false, kCam_Dizzy);
    if (mParams.uiFightKind == 0) SendToController(kMsg_DravexUnnamed4BEA7DB2, nullptr);
}

void BaseDravex::EnterSpecialDizzy(uint32_t) {
    mbWasDizzy = 1;
    SendToController(kMsg_DravexUnnamed001F9B2A, nullptr);
    PlaySet(37, 24);
    muiHurtHitCount = muiLightHitCount = 0;
}
// This update asks for no other state: after set 37 the boss stays in set 35, vulnerable, until a
// state change comes from elsewhere.
void BaseDravex::UpdateSpecialDizzy(float) {
    if (SetCompleted(37)) {
        EnableStagedCam(false, kCam_Dizzy);
        PlaySet(35, 1);
        mbVulnerable = 1;
    }
}
void BaseDravex::ExitSpecialDizzy(uint32_t) {}

void BaseDravex::EnterTaunt(uint32_t) {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target != nullptr && target->hTarget != kInvalidGameObjHandle) UpdateInstantLookAt(target->hTarget);
    PlaySet(46, 24);
    TryPlayGrunt(kGrunt_Taunt);
    mbVulnerable = 1;
}
void BaseDravex::UpdateTaunt(float) {
    if (SetCompleted(46)) Decide();
}
void BaseDravex::ExitTaunt(uint32_t) {}

void BaseDravex::EnterScreaming(uint32_t) {
    PlaySet(45, 24);
    TryPlayGrunt(kGrunt_Taunt);
}
void BaseDravex::UpdateScreaming(float) {
    if (SetCompleted(45)) Decide();
}
void BaseDravex::ExitScreaming(uint32_t) {}

void BaseDravex::EnterSearching(uint32_t) {
    PlaySet(44, 24);
    muiHurtHitCount = muiLightHitCount = 0;
}
void BaseDravex::UpdateSearching(float) {
    if (SetCompleted(44)) Decide();
}
void BaseDravex::ExitSearching(uint32_t) {}

void BaseDravex::EnterRepel(uint32_t) {
    mbRepelCut = 0;
    PlaySet(23, 24);
    InstallAttack(11);
    const camparams::Reader obj(mpAIParams, "BaseDravex");
    const uint32_t fx = obj.U32(kObjOffRepelFX, 0xFFFFFFFFu);
    // Written after InstallAttack, so this effect is the one left in mHitHelper whatever the
    // attack brought along. Without a configured effect the handle is invalid.
    mHitHelper.mhDefaultHitFX = fx != 0xFFFFFFFFu && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(259, fx)
                                                                             : kInvalidGameObjHandle;
    mbTrackTarget = 1;
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target != nullptr && target->hTarget != kInvalidGameObjHandle) UpdateInstantLookAt(target->hTarget);
    TryPlayGrunt(kGrunt_Repel);
}
void BaseDravex::UpdateRepel(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    // A light reaction to an absorbed hit replaces the push on the cue, and the push then never
    // ends: the repel is over once the push no longer plays (the reaction may go on, restarted by
    // each hit of a combo).
    const bool pushCut = mbRepelCut && !SetPlaying(23);
    if (!SetCompleted(23) && !pushCut) return;
    // Regeneration goes first, then a normal decision, except in phase 1, where a charge always
    // follows the repel.
    if (mbRegenPending) {
        SetNextState(kState_Regen);
    } else if (muiPhase != 1) {
        Decide();
    } else {
        // Decide is passed over on this path, so the last decision is written by hand.
        muiLastDecision = 8;
        SetNextState(kState_Charge);
    }
}
void BaseDravex::ExitRepel(uint32_t) {}

void BaseDravex::EnterBlocking(uint32_t) {
    if (gpAPIGameObj != nullptr) {
        const GameObjHandle shield = gpAPIGameObj->FindGameObjFromCRC(258, kShieldCRC);
        // The state owns this copy of the shield: it is made on entry, and ExitBlocking kills it
        // and clears the handle. If the shield object is not found the guard goes on without one.
        mhShieldObj = shield != kInvalidGameObjHandle ? gpAPIGameObj->Copy(shield, nullptr, nullptr, 0) : kInvalidGameObjHandle;
        if (mhShieldObj != kInvalidGameObjHandle) {
            gpAPIGameObj->Activate(mhShieldObj, nullptr, 1);
            if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhShieldObj, nullptr, maBones[10]);
            gpAPIGameObj->AddGroupMask(mhShieldObj, nullptr, 32);
            if (gpAPILogic != nullptr) {
                GameObjHandle self = mhSelf;
                gpAPILogic->SendMessage(mhShieldObj, nullptr, kMsg_SetRedirectionTarget, &self);
            }
        }
    }
    PlaySet(40, 17);
    mfStateTimer = mParams.fBlockTime;
    UpdateInstantLookAtPoint(TargetPos());
    TryPlayGrunt(kGrunt_Blocking);
    muiBlockHitCount = 0;
    mbBlockEnding = false;
}
void BaseDravex::UpdateBlocking(float dt) {
    if (mfStateTimer > 0.0f) mfStateTimer -= dt;
    // Outside fight kind 0, the third blocked hit within the guard time turns the guard into a
    // grab. The return keeps the guard's sets from being touched once the new state has been
    // requested.
    if (muiBlockHitCount > 2 && mfStateTimer > 0.0f && mParams.uiFightKind != 0) {
        muiLastDecision = 9;
        SetNextState(kState_GrabIntro);
        return;
    }
    // Back to the guard's loop after its start, a light reaction or a blocked blow's reaction.
    if (SetCompleted(40) || SetCompleted(9) || SetCompleted(43)) PlaySet(41, 1);
    // The guard ends once: its closing set starts a single time (sets sharing one clip all
    // count as playing, so SetPlaying(41) stays true while 42 plays).
    if (mfStateTimer < 0.0f && !mbBlockEnding && SetPlaying(41)) {
        mbBlockEnding = true;
        InstallAttack(5);
        PlaySet(42, 24);
    }
    if (SetCompleted(42)) Decide();
}
void BaseDravex::ExitBlocking(uint32_t) {
    if (mhShieldObj != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(mhShieldObj, nullptr);
    mhShieldObj = kInvalidGameObjHandle;
}

void BaseDravex::EnterDead(uint32_t) {
    // The report goes out before the kill, while the boss's object still exists.
    SendToController(kMsg_DravexUnnamed920BA091, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}
void BaseDravex::UpdateDead(float) {}
void BaseDravex::ExitDead(uint32_t) {}

void BaseDravex::EnterNotBuilt(uint32_t) {
    // The state number is logged so that the log tells which state was asked for; the first update
    // then falls back to Idle.
    const uint32_t state = GetCurrentState(kMainLayer);
    VK_LOG("boss", "F%u %s state %u not built", camlog::Frame(), LogName(), state);
}
void BaseDravex::UpdateNotBuilt(float) { SetNextState(kState_Idle); }
void BaseDravex::ExitNotBuilt(uint32_t) {}
