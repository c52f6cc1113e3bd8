// The Dravex boss: its close-combat attacks (fists, scissor blade, blades of fury, claw, sonic
// slash, leap, massive stomp), the charge with its steering, stop and grab hand-over, and the
// two states of the final phase. Each attack fills the attack record, plays its sets and
// decides again. Log ("boss"): "attack <id>", "charge steer off dist <d>",
// "charge stop|grab|dizzy dist <d> facing <f>", "blades 8", "leap ground <d>".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// No more primitives of a blade are set than this.
constexpr uint32_t kMaxBladePrims = 32;

// Without a target record this returns the invalid handle, so callers test the handle and never
// the bank's pointer.
GameObjHandle MeleeTarget(const AIKnowledgeBank& bank) {
    return bank.mpTarget != nullptr ? bank.mpTarget->hTarget : kInvalidGameObjHandle;
}
// The answer byte starts at 0, so an invalid handle, an absent logic API or a receiver that writes
// nothing all count as "no".
bool MeleeAsk(GameObjHandle to, uint32_t message) {
    uint8_t answer = 0;
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, &answer);
    return answer != 0;
}
// Falls back to the world origin when the handle is invalid or the object API is absent. A caller
// that has to tell a real origin from "no object" must check the handle itself.
BXVector3 MeleePos(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

}  // namespace

// Loads the shared hit state for one attack: owner, definition, flags, hit count, two hit effects
// and the callback. Whatever an earlier attack left in these fields is overwritten, so a state
// that chains two blows calls it again for the second. It also raises mbTrackTarget, which lets
// the update methods keep turning the boss towards the target.
void BaseDravex::PrepareAttack(uint32_t attack, uint32_t flags, uint32_t fx1Offset, uint32_t fx2Offset, uint32_t hitCount) {
    mHitHelper.mhOwner = mhSelf;
    // The list is emptied before the new definition goes in, so entries gathered under the
    // previous attack do not carry over into this one.
    mHitHelper.ClearList();
    mHitHelper.mpCurrentDef = GetAttackDefinition(attack);
    muiAttackFlags = flags;
    muiAttackHitCount = hitCount;
    const camparams::Reader obj(mpAIParams, "BaseDravex");
    // Turns an offset in the "BaseDravex" parameters into an effect object. Offset 0 means the
    // attack has no such effect, and a stored value of 0xFFFFFFFF means the same; both give the
    // invalid handle without a search.
    auto fx = [&](uint32_t offset) {
        const uint32_t crc = offset != 0 ? obj.U32(offset, 0xFFFFFFFFu) : 0xFFFFFFFFu;
        return crc != 0xFFFFFFFFu && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(259, crc) : kInvalidGameObjHandle;
    };
    mHitHelper.mhDefaultHitFX = fx(fx1Offset);
    mhAttackFX2 = fx(fx2Offset);
    SetHitCallBackFunction();
    mbTrackTarget = 1;
    VK_LOG("boss", "F%u %s attack %u", camlog::Frame(), LogName(), attack);
}

// Returns true when it has already requested the web shot state, so the caller must not pick
// another attack after that. Fight kind 0 never uses this counter, nor does kind 2 during phase 2.
bool BaseDravex::CheckAntiAirCounter() {
    if (mParams.uiFightKind == 0 || (mParams.uiFightKind == 2 && muiPhase == 2)) return false;
    const float flat = mKnowledgeBank.mfTargetFlatDistance;
    // Written as a negated "greater than" so that a NaN distance is rejected too.
    if (!(flat > kAntiAirMinDist)) return false;
    uint32_t flags = 0;
    const GameObjHandle target = MeleeTarget(mKnowledgeBank);
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_GetPlayerStateFlags, &flags);
    // At least one bit of 0x34 must be set while 0x800 is clear: flags 0x10 pass, flags 0x810 do
    // not. The result is stored before the longer distance test, so mbAntiAirCounter can be up
    // even though the method returns false because the target is nearer than fAntiAirDist.
    mbAntiAirCounter = (flags & 0x34u) != 0 && (flags & 0x800u) == 0;
    if (!mbAntiAirCounter || !(flat > mParams.fAntiAirDist)) return false;
    SetNextState(kState_WebShot);
    return true;
}

// Gives the speed that covers the gap, less the stop distance, in the time the clip has left. With
// distance 10, length 8, stop 2 and 0.5 s remaining, the upper bound is min(8, 6) = 6, so the
// speed is 6 / 0.5 = 12, unless cap is lower. No time left gives 0, which also keeps the division
// below valid.
float BaseDravex::HomingSpeed(float distance, float length, float stop, float remaining, float cap) {
    if (!(remaining > 0.0f)) return 0.0f;
    // Nearer than the stop distance the dash stops short: the upper bound never drops below 0.
    const float high = std::max(0.0f, std::min(distance - stop, length - stop));
    // The upper bound must not be negative here, because std::clamp is undefined when its high
    // limit is below its low one.
    const float d = std::clamp(distance, 0.0f, high);
    return std::clamp(d / remaining, 0.0f, cap);
}

namespace {
// The duration left of the clip on the main node.
float RemainingOfMain(float elapsed) {
    // With no animation API the remaining time is 0, which the homing code treats as a finished
    // clip and answers with no movement.
    if (gpAPIAnimation == nullptr) return 0.0f;
    AnimCueGetParams sel;
    sel.hTree = BaseAI::kAnimTreeCRC;
    sel.uiId = BaseAI::kMainNodeCRC;
    const uint32_t anim = gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, sel);
    return gpAPIAnimation->AnimationGetDuration(anim) - elapsed;
}
}  // namespace

// Homing step of the slash, queued by UpdateSonicSlash while set 15 or 16 plays. It recomputes
// direction and speed on each call, so the dash follows a moving target and adapts to the time
// left.
void BaseDravex::UpdateSonicSlash_PostPhysic(float dt) {
    const float flat = mKnowledgeBank.mfTargetFlatDistance;
    BUVector3 vel(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr && MeleeTarget(mKnowledgeBank) != kInvalidGameObjHandle) {
        gpAPIPhysic->GetLinearVelocity(MeleeTarget(mKnowledgeBank), nullptr, vel);
    }
    // Aims where the target will be in half a second at its present velocity: a target running at
    // 4 units per second is led by 2 units. Without a target velocity the lead is zero.
    const BXVector3 aim = TargetPos() + BXVector3(vel) * 0.5f;
    const BXVector3 v = aim - OwnPos();
    const float length = v.Length();
    UpdateInstantLookAtPoint(aim);
    // The height difference is dropped so that the dash stays horizontal. The length test avoids
    // normalising a zero vector when the aim point lies straight above or below the boss.
    BXVector3 d(v.x, 0.0f, v.z);
    if (d.SquaredLength() > 0.0f) d.Normalize();
    // The slash clock advances here and not in UpdateSonicSlash, which ignores its dt, so it
    // counts the time spent homing.
    mfStateTimer += dt;
    const float remaining = RemainingOfMain(mfStateTimer);
    const float s = HomingSpeed(flat, length, 2.0f, remaining, kSlashMaxSpeed);
    const BXVector3 velocity(d.x * s, d.y, d.z * s);
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, remaining > 0.0f ? &velocity : &zero);
}

// Leap counterpart of the slash homing. It uses the full distance instead of the flat one, keeps
// the vertical part of the direction, and stops 2.5 units short instead of 2.
void BaseDravex::UpdateLeapAttack_PostPhysic(float dt) {
    const float dist = mKnowledgeBank.mfTargetDistance;
    BUVector3 vel(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr && MeleeTarget(mKnowledgeBank) != kInvalidGameObjHandle) {
        gpAPIPhysic->GetLinearVelocity(MeleeTarget(mKnowledgeBank), nullptr, vel);
    }
    const BXVector3 aim = TargetPos() + BXVector3(vel) * 0.5f;
    BXVector3 d = aim - OwnPos();
    const float length = d.Length();
    UpdateInstantLookAtPoint(aim);
    if (d.SquaredLength() > 0.0f) d.Normalize();
    mfStateTimer += dt;
    const float remaining = RemainingOfMain(mfStateTimer);
    const float s = HomingSpeed(dist, length, 2.5f, remaining, kMaxDispSpeed);
    const BXVector3 velocity(d.x * s, d.y, d.z * s);
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, remaining > 0.0f ? &velocity : &zero);
}

// Refills the hit record for attack 15, then puts a fresh copy of the blade template in each slot
// of maHandlesA. The record is set up before the early returns, so it is valid even when no blade
// can be made.
void BaseDravex::SpawnBladesOfFury() {
    mHitHelper.Reset();
    mHitHelper.mhOwner = mhSelf;
    mHitHelper.mpCurrentDef = GetAttackDefinition(15);
    muiAttackFlags = 8;
    SetHitCallBackFunction();
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle blade = gpAPIGameObj->FindGameObjFromCRC(258, kBladeTemplateCRC);
    if (blade == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s blades: no template", camlog::Frame(), LogName());
        return;
    }
    // The primitives are counted once on the template, and that count is then used for each copy
    // made from it.
    const uint32_t prims = std::min(gpAPIPhysic != nullptr ? gpAPIPhysic->ColPrimGetNb(blade, nullptr) : 0u, kMaxBladePrims);
    BUVector3 s, up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), heroPos(0.0f, 0.0f, 0.0f);
    const GameObjHandle target = MeleeTarget(mKnowledgeBank);
    if (target != kInvalidGameObjHandle) gpAPIGameObj->GetPos(target, nullptr, &s, &up, &front, &heroPos);
    const BXVector3 self = OwnPos();
    // Blades appear at the target's horizontal position but at the boss's own height, so a target
    // in mid-air does not lift them.
    const BUVector3 at(heroPos.x, self.y, heroPos.z);
    uint32_t made = 0;
    for (uint32_t i = 0; i < kBladeCount; ++i) {
        // A blade left in the slot from an earlier volley is killed before its handle is
        // overwritten; otherwise nothing here could reach it any more.
        if (maHandlesA[i] != kInvalidGameObjHandle) gpAPIGameObj->Kill(maHandlesA[i], nullptr);
        maHandlesA[i] = gpAPIGameObj->Copy(blade, nullptr, nullptr, 0);
        const GameObjHandle h = maHandlesA[i];
        // A failed copy skips its slot and leaves the invalid handle there. The other blades are
        // still made, and the logged count shows how many succeeded.
        if (h == kInvalidGameObjHandle) continue;
        ++made;
        gpAPIGameObj->Activate(h, nullptr, 1);
        gpAPIGameObj->SetPos(h, nullptr, &up, &front, &at);
        for (uint32_t j = 0; j < prims && gpAPIPhysic != nullptr; ++j) {
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(h, nullptr, j, 8);
            gpAPIPhysic->ColPrimFlagsAdd(h, nullptr, j, 0x11);
            gpAPIPhysic->ColPrimCollisionFlagsObjAdd(h, nullptr, j, 0x121);
            gpAPIPhysic->ColPrimNoCRFlagsObjAdd(h, nullptr, j, 0x120);
        }
        GameObjHandle self2 = mhSelf;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(h, nullptr, kMsg_SetRedirectionTarget, &self2);
        if (gpAPIAnimation != nullptr) {
            AnimCueGetParams sel;
            sel.uiId = kBladeNodeCRC;
            AnimCuePlayParams play;
            // All blades share one position and orientation, but each plays its own clip: blade 0
            // takes entry kBladeAnimEntry, blade 1 the next, and so on. Those entries must
            // therefore be consecutive in maAnims.
            play.hCueRes = maAnims[kBladeAnimEntry + i];
            play.uiFlags = 3;
            gpAPIAnimation->AnimCuePlay(h, nullptr, sel, &play);
        }
    }
    VK_LOG("boss", "F%u %s blades %u", camlog::Frame(), LogName(), made);
}

// ---------------------------------------------------------------------------------------------
// Fists, blades, claw

void BaseDravex::EnterFistCombo(uint32_t) {
    PlaySet(20, 24);
    PrepareAttack(0, 1, 0x24, 0, 2);
    TryPlayGrunt(4);
}
void BaseDravex::UpdateFistCombo(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (SetCompleted(20)) {
        PlaySet(21, 24);
        // The second blow has its own definition and effect, so the hit helper is reset and the
        // record filled again; otherwise set 21 would still strike with the data of attack 0.
        mHitHelper.Reset();
        PrepareAttack(1, 1, 0x28, 0, 2);
    } else if (SetCompleted(21)) {
        Decide();
    }
}
void BaseDravex::ExitFistCombo(uint32_t) { mbForcedRunningStart = 0; }

void BaseDravex::EnterFistStomp(uint32_t) {
    PlaySet(18, 24);
    PrepareAttack(3, 8, 0x30, 0x34, 0);
    TryPlayGrunt(6);
}
void BaseDravex::UpdateFistStomp(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (SetCompleted(18)) Decide();
}
void BaseDravex::ExitFistStomp(uint32_t) { mbForcedRunningStart = 0; }

void BaseDravex::EnterFistUppercut(uint32_t) {
    PlaySet(19, 24);
    PrepareAttack(2, 1, 0x38, 0, 0);
    // The controller hears of a close uppercut in fight kind 0 alone, and only when the target is
    // within the third decision range at the moment the attack starts.
    if (mParams.uiFightKind == 0 && mKnowledgeBank.mfTargetDistance < mfDecisionRange[2]) {
        SendToController(kMsg_DravexUppercutClose, nullptr);
    }
    CalcMoveByAnimScale();
    TryPlayGrunt(3);
}
void BaseDravex::UpdateFistUppercut(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (SetCompleted(19)) Decide();
}
void BaseDravex::ExitFistUppercut(uint32_t) { mbForcedRunningStart = 0; }

void BaseDravex::EnterFistAntiAir(uint32_t) {
    PlaySet(22, 24);
    PrepareAttack(4, 1, 0x2C, 0, 0);
}
void BaseDravex::UpdateFistAntiAir(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (SetCompleted(22)) Decide();
}
void BaseDravex::ExitFistAntiAir(uint32_t) {}

void BaseDravex::EnterScisorBlade(uint32_t) {
    PlaySet(100, 24);
    PrepareAttack(14, 8, 0x50, 0, 0);
    TryPlayGrunt(22);
}
void BaseDravex::UpdateScisorBlade(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    // Waits for any clip to be reported as ended on the first channel instead of asking for set
    // 100 by number; 0xFFFFFFFF there means none has.
    if (mKnowledgeBank.mhLastEndedAnim[0] != 0xFFFFFFFFu) Decide();
}
void BaseDravex::ExitScisorBlade(uint32_t) {}

// Entering plays the set and fills the record but creates no blades. That is the work of
// SpawnBladesOfFury, which fills in attack 15 again when it runs.
void BaseDravex::EnterBladesOfFury(uint32_t) {
    PlaySet(101, 24);
    PrepareAttack(15, 8, 0, 0, 0);
    TryPlayGrunt(23);
}
void BaseDravex::UpdateBladesOfFury(float dt) {
    if (mbTrackTarget) UpdateLookAt(dt, 1.0f);
    if (mKnowledgeBank.mhLastEndedAnim[0] != 0xFFFFFFFFu) Decide();
}
void BaseDravex::ExitBladesOfFury(uint32_t) {
    // The handles stay until ResetParams.
    for (GameObjHandle h : maHandlesA) {
        if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(h, nullptr);
    }
}

void BaseDravex::EnterClawAttack(uint32_t) {
    PlaySet(80, 24);
    TryPlayGrunt(34);
}
// Runs three sets in order: 80 leads in, 81 is held for 1.5 s, and 82 strikes. The hold ends by
// mfStateTimer and not by the clip, and the controller is told both when it starts and when the
// strike begins.
void BaseDravex::UpdateClawAttack(float dt) {
    if (SetCompleted(80)) {
        PlaySet(81, 1);
        mfStateTimer = 1.5f;
        SendToController(kMsg_DravexClawHoldStart, nullptr);
    } else if (SetPlaying(81)) {
        mfStateTimer -= dt;
        if (mfStateTimer < 0.0f) {
            PlaySet(82, 24);
            SendToController(kMsg_DravexClawStrike, nullptr);
        }
    } else if (SetCompleted(82)) {
        SetNextState(kState_StandStill);
    }
}
void BaseDravex::ExitClawAttack(uint32_t) {
    if (mbLeaveStandStill) ActivateStandStillPhase(false, false);
    mbNotifyStandStill = 1;
    // Scales the random number to 0..1 and uses it to pick a time between the two limits. With
    // limits 2 and 4 and a draw of 16384, r is about 0.5 and the timer becomes about 3. Without
    // the utility API the minimum is used.
    const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) * (1.0f / 32767.0f) : 0.0f;
    mfStateTimer = mParams.fPostClawStillMin + r * (mParams.fPostClawStillMax - mParams.fPostClawStillMin);
}

// ---------------------------------------------------------------------------------------------
// Slash, leap, stomp

void BaseDravex::EnterSonicSlash(uint32_t) {
    PlaySet(15, 24);
    mfStateTimer = 0.0f;
}
// Chains sets 15, 16 and 17, then decides. Homing is queued for the first two, so the last set
// plays without new steering. The return after Decide keeps a finished slash from queueing another
// homing step.
void BaseDravex::UpdateSonicSlash(float) {
    if (SetCompleted(15)) {
        PlaySet(16, 24);
    } else if (SetCompleted(16)) {
        PlaySet(17, 24);
    } else if (SetCompleted(17)) {
        Decide();
        return;
    }
    if (SetPlaying(15) || SetPlaying(16)) CallPostUpdate<&BaseDravex::UpdateSonicSlash_PostPhysic>(kPostPhysicsQueue);
}
void BaseDravex::ExitSonicSlash(uint32_t) {}

// Starts with zero extra velocity and homing off, so the boss does not drift towards the target
// until mbLeapHoming is raised. Gravity is switched off for the whole leap and comes back in
// ExitLeapAttack, so every way out must pass through that method.
void BaseDravex::EnterLeapAttack(uint32_t) {
    PrepareAttack(16, 8, 0, 0, 0);
    PlaySet(105, 24);
    mfStateTimer = 0.0f;
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero);
    mbLeapHoming = 0;
    EnableGravity(false);
    EnableMoveByAnimYVel(true);
    EnableStagedCam(true, kCam_Dizzy);
    TryPlayGrunt(21);
}
void BaseDravex::UpdateLeapAttack(float) {
    if (SetPlaying(105) && mbLeapHoming) CallPostUpdate<&BaseDravex::UpdateLeapAttack_PostPhysic>(kPostPhysicsQueue);
    const BXVector3 zero(0.0f, 0.0f, 0.0f);
    if (SetCompleted(105)) {
        PlaySet(106, 24);
    } else if (SetCompleted(106)) {
        PSRayIntersectionOut out;
        PhysicUtil::Raycast(OwnPos(), BXVector3(0.0f, -kLeapRay, 0.0f), 0.0f, 0, 0x2000001u, kGameObjHandle_Self, out, 0, 0, 0);
        // The ray points straight down for kLeapRay units, and the hit fraction gives the height
        // above ground: a fraction of 0.3 on a 20 unit ray would mean 6 units.
        const float ground = out.fFraction * kLeapRay;
        BXVector3 move(0.0f, 0.0f, 0.0f);
        BXVector4 rotation;
        if (AnimUtil::GetFirstMoveByAnimDisplacement(ResolveAnimSet(107), &move, &rotation) == 0) move = zero;
        // No vertical root move: no scale that could reach the ground (0, never a division by 0).
        mfLeapScaleY = move.y != 0.0f ? std::fabs(ground / move.y) : 0.0f;
        // A tiny but non-zero root move can push the quotient to infinity, and a NaN input would
        // pass straight through; neither may reach the movement module.
        if (!std::isfinite(mfLeapScaleY)) mfLeapScaleY = 0.0f;
        const BXVector3 scale(1.0f, mfLeapScaleY, 1.0f);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
        VK_LOG("boss", "F%u %s leap ground %.3f", camlog::Frame(), LogName(), ground);
        PlaySet(107, 24);
    } else if (SetCompleted(107)) {
        // The vertical scale belongs to the landing clip, so it goes back to 1 before the next
        // attack is chosen. Otherwise later root motion would be stretched as well.
        const BXVector3 one(1.0f, 1.0f, 1.0f);
        if (muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &one);
        Decide();
    }
}
void BaseDravex::ExitLeapAttack(uint32_t) {
    EnableStagedCam(false, kCam_Dizzy);
    EnableGravity(true);
}

void BaseDravex::EnterMassiveStomp(uint32_t) {
    PlaySet(83, 24);
    PrepareAttack(13, 8, 0, 0, 0);
}
// Reduces the state of the three stomp sets to one step number, 0 meaning nothing to do. It takes
// plain booleans and touches no members, so the priority between them is settled in this one
// place.
uint32_t BaseDravex::MassiveStompStep(bool completed83, bool playing84, bool completed84, bool completed85) {
    if (completed83) return 1;
    // Set 84 is held at its end: its completion comes before its playing.
    if (completed84) return 3;
    if (playing84) return 2;
    return completed85 ? 4 : 0;
}

void BaseDravex::UpdateMassiveStomp(float dt) {
    const uint32_t step = MassiveStompStep(SetCompleted(83), SetPlaying(84), SetCompleted(84), SetCompleted(85));
    if (step == 1) {
        PlaySet(84, 24);
        const float duration = gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(ResolveAnimSet(84)) : 0.0f;
        mfStateTimer = duration;
        GameObjHandle spot = kInvalidGameObjHandle;
        SendToController(kMsg_GetStompSpot, &spot);
        // Unanswered: the origin.
        mvStompSpotPos = MeleePos(spot);
        const BXVector3 self = OwnPos();
        const BXVector3 move = mvStompSpotPos - self;
        const float length = move.Length();
        // Speed and turn rate are chosen so that both finish with set 84: 12 units in 1.5 s gives
        // 8 per second, and a 90 degree turn would give 60 per second. A zero duration gives zero
        // rates instead of a division by zero.
        mfSelfAlignSpeed = duration > 0.0f ? length / duration : 0.0f;
        mvSelfAlignDir = length > 0.0f ? move * (1.0f / length) : BXVector3(0.0f, 0.0f, 0.0f);
        BXVector3 toTarget = TargetPos() - self;
        if (toTarget.SquaredLength() > 0.0f) toTarget.Normalize();
        const float angle = MathUtil::Get2DVectorAngle(Forward(), toTarget, BXVector3(0.0f, 1.0f, 0.0f));
        mfSelfAlignTurnRate = duration > 0.0f ? angle / duration : 0.0f;
    } else if (step == 2) {
        mfStateTimer -= dt;
        // The flag is up just for the duration of this call, so the alignment values computed in
        // step 1 take effect here and not in other code that tests it between frames.
        mbAlignSelf = 1;
        UpdateDudeAlign(dt);
        mbAlignSelf = 0;
    } else if (step == 3) {
        PlaySet(85, 24);
        if (gpAPIGameObj != nullptr) {
            const BUVector3 p = mvStompSpotPos;
            BUVector3 s, u(0.0f, 1.0f, 0.0f), f(0.0f, 0.0f, 1.0f);
            // Position is not requested, only orientation. The boss is then placed exactly on the
            // stomp spot with its present facing, which removes any error left by the
            // frame-by-frame move.
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &s, &u, &f, nullptr);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &u, &f, &p);
        }
        const BXVector3 at = OwnPos();
        VK_LOG("boss", "F%u %s stomp landed at %.2f %.2f spot %.2f %.2f", camlog::Frame(), LogName(), double(at.x),
               double(at.z), double(mvStompSpotPos.x), double(mvStompSpotPos.z));
    } else if (step == 4) {
        if (mParams.uiFightKind == 1 && muiPhase == 3) {
            ActivateStandStillPhase(true, false);
        } else {
            Decide();
        }
    }
}
void BaseDravex::ExitMassiveStomp(uint32_t) {
    // A pending request to leave the stand-still survives the stomp only in fight kind 1 during
    // phase 5; in all other cases it is cleared.
    if (!(mbLeaveStandStill && mParams.uiFightKind == 1 && muiPhase == 5)) mbLeaveStandStill = 0;
}

// ---------------------------------------------------------------------------------------------
// Charge

void BaseDravex::EnterCharge(uint32_t) {
    PlaySet(26, 24);
    EnableHeadTargetting(true);
    mbChargeStop = mbAggressorFlag = 0;
    mvRunAim = TargetPos();
    mfStateTimer = mParams.fChargeTime;
    muiWebHitCount = 0;
    if (mParams.uiFightKind == 2 && muiPhase == 2) EnableStagedCam(true, kCam_Six);
    if (mParams.uiFightKind == 0 && muiPhase == 1) {
        SendToController(kMsg_DravexChargeTutorial, nullptr);
        mbChargeApproachReported = 0;
    } else {
        // Marking the approach as already reported silences that message outside phase 1 of fight
        // kind 0.
        mbChargeApproachReported = 1;
    }
    mbChargeArmed = 0;
    mfChargeTurnRate = 1.0f;
    TryPlayGrunt(9);
}
// The numbered steps depend on their order. Set changes come first, then steering, then the ways
// the charge can end: time, dizziness, grab, wall and finally the end of the stop set. An ending
// that returns early keeps the later ones from overriding it in the same frame.
void BaseDravex::UpdateCharge(float dt) {
    const uint32_t kind = mParams.uiFightKind;
    // 1-3.
    mfStateTimer -= dt;
    // The turn rate starts at 1 and grows by 2 per second, so after 1.5 s it is 4 and the boss
    // corrects its course faster the longer it charges.
    mfChargeTurnRate += 2.0f * dt;
    // In fight kind 0 the aim follows the target every frame, even after steering is cut off. In
    // the other kinds it freezes at the cut-off, and dist then measures the way to that fixed
    // point.
    if (kind == 0) mvRunAim = TargetPos();
    const float dist = CalculateDistanceToPoint(mvRunAim, nullptr, true);
    // 4.
    if (!mbChargeApproachReported && dist < kChargeApproachDist && mbChargeArmed) {
        mbChargeApproachReported = 1;
        SendToController(kMsg_DravexChargeApproach, nullptr);
    }
    // 5, 6.
    if (SetCompleted(26)) {
        PlaySet(28, 24);
        // The run begins: from here on web hits count towards blinding.
        VK_LOG("boss", "F%u %s charge run", camlog::Frame(), LogName());
        if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x20000);
        EnableChargeColPrim(true);
        if (kind == 2 && muiPhase == 2) SendToController(kMsg_DravexChargeRun, nullptr);
    } else if (SetCompleted(28)) {
        PlaySet(29, 1);
    }
    // Sampled once, before the time limit can start set 30. A charge that runs out of time in this
    // frame can therefore still end in a grab or at a wall below.
    const bool running = SetPlaying(28) || SetPlaying(29);
    // 7.
    if (SetPlaying(28)) {
        UpdateHeadBoneTrack(dt);
    } else if (!mbChargeStop || (kind == 0 && muiPhase >= 3)) {
        mvRunAim = TargetPos();
        UpdateLookAtPoint(dt, mvRunAim, mfChargeTurnRate);
    }
    // 8.
    if (!mbChargeStop && dist < kChargeSteerDist && !SetPlaying(26)) {
        mbChargeStop = 1;
        VK_LOG("boss", "F%u %s charge steer off dist %.3f", camlog::Frame(), LogName(), dist);
    }
    // Dot product of the boss's forward vector and the direction to the target. For unit vectors 1
    // is straight ahead, 0.5 is 60 degrees off and 0 is exactly to the side.
    const float facing = Forward() * mKnowledgeBank.mvTargetDir;
    // 9.
    if (mfStateTimer < 0.0f && !SetPlaying(30)) {
        PlaySet(30, 24);
        if (kind == 0 && muiPhase == 1) SendToController(kMsg_DravexGrabStarted, nullptr);
        VK_LOG("boss", "F%u %s charge stop dist %.3f facing %.3f (time)", camlog::Frame(), LogName(), dist, facing);
    }
    // 10, 11.
    const GameObjHandle target = MeleeTarget(mKnowledgeBank);
    const bool protectedHero = MeleeAsk(target, kMsg_QueryDamperBlock);
    // Tested before the grab, so a protected target in the front half and within fChargeDizzyDist
    // stuns the boss. While the protection lasts, the grab step below is skipped entirely,
    // including its stop.
    if (protectedHero && mKnowledgeBank.mfTargetDistance < mParams.fChargeDizzyDist && facing > 0.0f) {
        VK_LOG("boss", "F%u %s charge dizzy dist %.3f facing %.3f", camlog::Frame(), LogName(), dist, facing);
        SetNextState(kState_Dizzy);
        return;
    }
    // 12.
    if (dist < kChargeGrabDist && running && !protectedHero) {
        // A grab normally needs the target within about 60 degrees of straight ahead, reachable,
        // and mbAggressorFlag down. Fight kind 0 from phase 3 on grabs regardless of these. If
        // neither case holds, the boss is close but has missed, and goes to the stop set.
        if ((facing > 0.5f && mKnowledgeBank.mbTargetReachable != 0 && !mbAggressorFlag) || (kind == 0 && muiPhase >= 3)) {
            VK_LOG("boss", "F%u %s charge grab dist %.3f facing %.3f", camlog::Frame(), LogName(), dist, facing);
            muiLastDecision = 8;
            SetNextState(kState_GrabIntro);
            if (kind == 0 && muiPhase == 1) PostSelf(kMsg_DravexChargeGrab, nullptr, 0);
            return;
        }
        VK_LOG("boss", "F%u %s charge stop dist %.3f facing %.3f", camlog::Frame(), LogName(), dist, facing);
        PlaySet(30, 24);
        return;
    }
    // 13.
    if (running && CheckWallCollision()) {
        VK_LOG("boss", "F%u %s charge stop dist %.3f facing wall", camlog::Frame(), LogName(), dist);
        PlaySet(30, 24);
        return;
    }
    // 14.
    if (SetCompleted(30)) Decide();
}
void BaseDravex::ExitCharge(uint32_t next) {
    // The three excluded states continue the charge in another form, so the group mask, the staged
    // camera and the time scale stay as they are for them. The clean-up after this block runs for
    // every next state.
    if (next != kState_BlindedRun && next != kState_Dizzy && next != kState_SpecialDizzy) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 0x20000);
        EnableStagedCam(false, kCam_Dizzy);
        TimeScaleManager::StopTimeScale(mhSelf, 0.1f);
    }
    SendToController(kMsg_DravexChargeEnd, nullptr);
    EnableChargeColPrim(false);
    EnableHeadTargetting(false);
    mbChargeStop = 0;
    muiWebHitCount = 0;
    if (mParams.uiFightKind == 0) SendToController(kMsg_DravexChargeEndKind0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Final phase

void BaseDravex::EnterFinalIdle(uint32_t) {
    PlaySet(114, 24);
    mfStateTimer = 0.0f;
    // The grunt is left out only in fight kind 1 outside phase 6.
    if (!(mParams.uiFightKind == 1 && muiPhase != 6)) TryPlayGrunt(10);
}
void BaseDravex::UpdateFinalIdle(float dt) {
    UpdateLookAt(dt, 1.0f);
    // The distance is looked at only when a clip has ended, so the idle set always plays through.
    // This also prevents rapid switching with the final move, which uses the same distance
    // threshold.
    if (mKnowledgeBank.mhLastEndedAnim[0] == 0xFFFFFFFFu) return;
    if (mKnowledgeBank.mfTargetFlatDistance >= kFinalCloseDist) {
        SetNextState(kState_FinalMove);
    } else {
        PlaySet(114, 24);
    }
}
void BaseDravex::ExitFinalIdle(uint32_t) {}

void BaseDravex::EnterFinalMove(uint32_t) {
    PlaySet(24, 1);
    TryPlayGrunt(33);
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams p;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
        // The state timer serves as storage for the original friction while friction is 0. Nothing
        // may use mfStateTimer as a clock during this state, or ExitFinalMove would restore a
        // wrong friction.
        mfStateTimer = p.fFriction;
        p.fFriction = 0.0f;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
    }
    EnableGravity(false);
}
void BaseDravex::UpdateFinalMove(float) {
    UpdateInstantLookAtPoint(TargetPos());
    if (mKnowledgeBank.mfTargetFlatDistance < kFinalCloseDist) SetNextState(kState_FinalIdle);
}
void BaseDravex::ExitFinalMove(uint32_t) {
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams p;
        // The parameters are read afresh and only the friction is replaced, so other physics
        // values changed during the move are kept.
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, p);
        p.fFriction = mfStateTimer;
        gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, p);
    }
    EnableGravity(true);
}
