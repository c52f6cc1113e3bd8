// The grab module: intro, hold, throw-off, loss and the explode hand-over.
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/GrabModule.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/OwnerAnim.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDWebPP.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace grabmodule {

// Runs a grab from behind as a state machine on BaseModule: approach, closing in, hold, then
// throw-off or loss. Activate checks the tuning and requests GrabIntro, whose work happens after
// the engine's logic step. The intro takes external control of the target through messages and
// enters Grabbed only if the target confirms it. Mashing during the hold leads to GrabThrown,
// while an ended control leads to GrabLostTarget. Masses, collision flags and external control are
// shared between the states, so Deactivate undoes them once more for a grab that was cut short.
constexpr uint32_t kClosingInAnimCRC = 0xA57633B5u;
constexpr uint32_t kClosingInAnimType = 23;
constexpr uint32_t kGroupGrabbing = 0x2000000u;
// The intro flag is set on the owner alone and removed by ExitGrabIntro. The hold flag is set on
// both bodies when the closing in starts and stays until Deactivate.
constexpr uint32_t kNoCollideIntro = 2, kNoCollideHold = 0x40000u;
// Large but still finite as a float. The damage over time gets it as its remaining time, so in
// practice ExitGrabbed ends the damage, not the clock.
constexpr float kUnlimited = 3e37f;
// Indexed by state number, so the order has to follow the numbers that the Enter methods pass to
// LogState, from 0 for GrabIntro to 4 for GrabExplode.
const char* const kStateNames[GrabModule::kStateCount] = {"GrabIntro", "Grabbed", "GrabThrown", "GrabLostTarget", "GrabExplode"};

// The external-control record the hero reads: controller, start, two flag bytes, a word, the
// exit state, two spare words.
struct ControlRecord {
    GameObjHandle hController = kInvalidGameObjHandle;
    uint8_t ucStart = 0;
    uint8_t aucFlags[2] = {1, 1};
    // Fills the byte fields up to 4, so that uiWord starts at offset 8 without hidden padding.
    uint8_t ucPad = 0;
    uint32_t uiWord = 0;
    uint32_t uiExitState = 0xFFFFFFFFu;
    uint32_t auiSpare[2] = {0, 0};
};
// The record crosses to the hero as a bare pointer, so its layout is fixed: 4 + 4 + 4 + 4 + 8 = 24
// bytes.
static_assert(sizeof(ControlRecord) == 24);

}  // namespace grabmodule

// Refuses NaN and infinite tuning. A NaN as the winning progress, for example, would make the
// comparison in UpdateGrabbed false for good, and mashing could not break the hold.
bool GrabModule::Tuning::Valid() const {
    for (float f : afMashing) {
        if (!std::isfinite(f)) return false;
    }
    return std::isfinite(fGrabRangeSq) && std::isfinite(oHoldHit.fForce);
}

// Binds the states to their methods. GrabExplode needs no update because its entry already ends
// the module, and GrabLostTarget leaves nothing behind that an exit would have to undo.
GrabModule::GrabModule() : BaseModule(kStateCount, 1) {
    SetStateFn(kState_GrabIntro, UpdateFn(&GrabModule::UpdateGrabIntro), StateFn(&GrabModule::EnterGrabIntro),
               StateFn(&GrabModule::ExitGrabIntro));
    SetStateFn(kState_Grabbed, UpdateFn(&GrabModule::UpdateGrabbed), StateFn(&GrabModule::EnterGrabbed), StateFn(&GrabModule::ExitGrabbed));
    SetStateFn(kState_GrabThrown, UpdateFn(&GrabModule::UpdateGrabThrown), StateFn(&GrabModule::EnterGrabThrown),
               StateFn(&GrabModule::ExitGrabThrown));
    SetStateFn(kState_GrabLostTarget, UpdateFn(&GrabModule::UpdateGrabLostTarget), StateFn(&GrabModule::EnterGrabLostTarget), nullptr);
    SetStateFn(kState_GrabExplode, nullptr, StateFn(&GrabModule::EnterGrabExplode), nullptr);
    // Default hold hit, used unless the tuning is replaced. Its damage is above 0, so the damage
    // over time runs by default.
    mTuning.oHoldHit.uiType = 2;
    mTuning.oHoldHit.uiDamage = 2;
}

GrabModule::~GrabModule() = default;

void GrabModule::RegisterEnemy(BaseEnemy* owner) {
    mpEnemy = owner;
    if (owner != nullptr && GetOwner() == nullptr) RegisterOwner(owner);
}

// Depends on the bank that Activate sets; before that, or without a target, the result is the
// invalid handle.
GameObjHandle GrabModule::Target() const {
    if (mpOwnerBank == nullptr || mpOwnerBank->mpTarget == nullptr) return kInvalidGameObjHandle;
    return mpOwnerBank->mpTarget->hTarget;
}

GameObjHandle GrabModule::OwnHandle() const { return mpEnemy != nullptr ? mpEnemy->mhOwnObject : kInvalidGameObjHandle; }

// An invalid handle yields the origin and a front of +Z, so a caller that must tell this apart has
// to test the handle itself.
BXVector3 GrabModule::PosOf(GameObjHandle h, BXVector3* front) const {
    BUVector3 s(0, 0, 0), u(0, 0, 0), a(0, 0, 1), p(0, 0, 0);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, &s, &u, &a, &p);
    if (front != nullptr) *front = BXVector3(a.x, a.y, a.z);
    return BXVector3(p.x, p.y, p.z);
}

bool GrabModule::Ended(uint32_t entry) const { return owneranim::Ended(mpEnemy, entry); }

void GrabModule::Play(uint32_t entry, uint32_t flags) { owneranim::Play(mpEnemy, entry, flags); }

void GrabModule::LogState(uint32_t state) const {
    VK_LOG("enemy", "F%u %s grab %u %s", camlog::Frame(), mpEnemy != nullptr ? mpEnemy->LogName() : "?", state,
           grabmodule::kStateNames[state % kStateCount]);
}

void GrabModule::Log(const char* what) const {
    VK_LOG("enemy", "F%u %s %s", camlog::Frame(), mpEnemy != nullptr ? mpEnemy->LogName() : "?", what);
}

// The range is compared squared and in three dimensions, with a separate limit on height. With
// rangeSq 4, an offset of (1, 0, 1) gives 2 and passes, while (2, 0, 1) gives 5 and fails.
bool GrabModule::GrabAllowedAt(bool targetAgrees, const BXVector3& own, const BXVector3& target, float rangeSq) {
    if (!targetAgrees) return false;
    const BXVector3 d = target - own;
    return d.SquaredLength() <= rangeSq && std::fabs(d.y) <= kMaxHeight;
}

bool GrabModule::IsGrabAllowed() const {
    const GameObjHandle target = Target();
    // Starts at 0, so a missing target, or one that does not answer, counts as a refusal.
    uint8_t can = 0;
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_CanBeGrabbed, &can);
    return GrabAllowedAt(can != 0, PosOf(OwnHandle()), PosOf(target), mTuning.fGrabRangeSq);
}

// Scales the intro animation's travel so that it ends kStopShort before the target. If 3 units
// remain after that margin and the animation covers 2, the scale is 1.5. Results are held between
// 0.01 and 2; a target nearer than the margin would give a negative value and gets 0.01, and
// unusable input gets 2.
float GrabModule::IntroScale(float distance, float displacement) {
    if (!std::isfinite(distance) || !std::isfinite(displacement) || !(displacement > 0.0f)) return 2.0f;
    return std::fmin(2.0f, std::fmax(0.01f, (distance - kStopShort) / displacement));
}

float GrabModule::ApproachSpeed(float distance, float duration) {
    if (!std::isfinite(distance) || !std::isfinite(duration) || !(duration > 0.0f)) return 0.0f;
    return (distance - kHoldDistance) / duration;
}

float GrabModule::TurnStep(float angle, float remaining, float dt) {
    if (!std::isfinite(angle)) return 0.0f;
    if (!std::isfinite(remaining) || !std::isfinite(dt) || remaining <= dt || dt <= 0.0f) return angle;
    return angle / remaining * dt;
}

// Makes the target play an animation while it is under external control. With fullPlay the start
// time, factor and speed are set explicitly; otherwise they keep the defaults of the message data.
void GrabModule::SendControllerUpdate(uint32_t anim, uint32_t flags, uint8_t transition, float blend, bool fullPlay) {
    const GameObjHandle target = Target();
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    ControllerUpdateMsgData u;
    u.uiFlags = ControllerUpdateMsgData::kFlag_Play;
    u.mPlayNode = mTargetCueParams[0];
    u.mPlay.hCueRes = anim;
    u.mPlay.uiFlags = flags;
    u.mPlay.uiTransKind = transition;
    u.mPlay.fTransTime = blend;
    if (fullPlay) {
        u.mPlay.fStartTime = 0.0f;
        u.mPlay.fFactor = 1.0f;
        u.mPlay.fSpeed = 1.0f;
    }
    gpAPILogic->SendMessage(target, nullptr, kMsg_ControllerUpdate, &u);
}

// Adds or removes one collision flag on the owner's or the target's primitive. The target is asked
// for its main primitive, while the owner's is found by the CRC in its parameters.
void GrabModule::SetCollisionFlag(bool add, uint32_t flag, bool target) {
    if (gpAPIPhysic == nullptr) return;
    GameObjHandle h = OwnHandle();
    uint32_t prim = 0;
    if (target) {
        h = Target();
        if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
        gpAPILogic->SendMessage(h, nullptr, kMsg_GetMainPrimitive, &prim);
    } else if (mpEnemy != nullptr && mpEnemy->mpEnemyParams != nullptr) {
        const int32_t i = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, mpEnemy->mpEnemyParams->uiBodyPrimCRC);
        // A body primitive that is not found falls back to index 0.
        prim = i < 0 ? 0 : uint32_t(i);
    }
    if (h == kInvalidGameObjHandle) return;
    if (add) gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(h, nullptr, prim, flag);
    else gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(h, nullptr, prim, flag);
}

void GrabModule::SetMasslessAndStill() {
    const GameObjHandle own = OwnHandle(), target = Target();
    if (gpAPIPhysic == nullptr) return;
    // Both masses have to be read before the loop below sets them to 0, or there would be nothing
    // to restore.
    mfSavedOwnMass = own != kInvalidGameObjHandle ? gpAPIPhysic->GetMass(own, nullptr) : 0.0f;
    mfSavedTargetMass = target != kInvalidGameObjHandle ? gpAPIPhysic->GetMass(target, nullptr) : 0.0f;
    for (GameObjHandle h : {own, target}) {
        if (h == kInvalidGameObjHandle) continue;
        gpAPIPhysic->SetMass(h, nullptr, 0.0f);
        gpAPIPhysic->SetLinearVelocity(h, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    VK_LOG("enemy", "F%u %s mass 0 (saved %.1f and %.1f)", camlog::Frame(), mpEnemy != nullptr ? mpEnemy->LogName() : "?",
           double(mfSavedOwnMass), double(mfSavedTargetMass));
}

void GrabModule::RestoreMasses() {
    // Nothing saved means nothing to do. Several exits call this method, and after the first
    // restore the saved values are 0, so the later calls return here.
    if (gpAPIPhysic == nullptr || (mfSavedOwnMass <= 0.0f && mfSavedTargetMass <= 0.0f)) return;
    if (mfSavedOwnMass > 0.0f && OwnHandle() != kInvalidGameObjHandle) gpAPIPhysic->SetMass(OwnHandle(), nullptr, mfSavedOwnMass);
    if (mfSavedTargetMass > 0.0f && Target() != kInvalidGameObjHandle) gpAPIPhysic->SetMass(Target(), nullptr, mfSavedTargetMass);
    VK_LOG("enemy", "F%u %s mass restored %.1f and %.1f", camlog::Frame(), mpEnemy != nullptr ? mpEnemy->LogName() : "?",
           double(mfSavedOwnMass), double(mfSavedTargetMass));
    mfSavedOwnMass = mfSavedTargetMass = 0.0f;
}

void GrabModule::End(uint32_t ownerState) {
    // The owner's next state is set before the end is requested, so it is already valid when the
    // owner reads it.
    muiOwnerNextState = ownerState;
    SetNextState(kState_Ended, 0);
}

void GrabModule::Activate() {
    // Has to come first, since Target() finds nothing without the bank.
    mpOwnerBank = mpEnemy != nullptr ? &mpEnemy->mKnowledgeBank : nullptr;
    muiOwnerNextState = 7;
    if (gpAPIGameObj != nullptr && OwnHandle() != kInvalidGameObjHandle) gpAPIGameObj->AddGroupMask(OwnHandle(), nullptr, grabmodule::kGroupGrabbing);
    // Forgets the masses and flags of an earlier grab, so that RestoreMasses cannot put back old
    // values.
    mfSavedOwnMass = mfSavedTargetMass = 0.0f;
    mucGrabFlags = 0;
    if (!mTuning.Valid()) {
        Log("grab tuning refused");
        // With refused tuning the loss animation plays and the owner then moves on to its next
        // state, without the target being touched by an approach.
        SetNextState(kState_GrabLostTarget, 0);
        return;
    }
    SetNextState(kState_GrabIntro, 0);
}

void GrabModule::Deactivate() {
    SetCollisionFlag(false, grabmodule::kNoCollideHold, false);
    uint8_t decoy = 0;
    const GameObjHandle target = Target();
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_IsDecoy, &decoy);
    // The hold flag is removed from the target only if it does not report itself as a decoy. The
    // answer starts at 0, so a silent target is treated as a real one.
    if (decoy == 0) SetCollisionFlag(false, grabmodule::kNoCollideHold, true);
    if (gpAPIGameObj != nullptr && OwnHandle() != kInvalidGameObjHandle) gpAPIGameObj->RemoveGroupMask(OwnHandle(), nullptr, grabmodule::kGroupGrabbing);
    RestoreMasses();
    // Comes last and sends a release only if the target still names this owner, or leaves the
    // question unanswered.
    StopGrabbingExternalControl();
}

// Spreads the seven tuning values: 0 is both the start and the lower limit of the progress, 1 the
// upper limit that breaks the hold, 2 and 3 the rate thresholds, 4 the decay, 5 and 6 the gains.
void GrabModule::InitButtonMashing() {
    ButtonMashingHelper::Params p;
    const float* m = mTuning.afMashing;
    p.fFirst = m[0];
    p.fProgressMin = m[0];
    p.fProgressMax = m[1];
    p.fRateThreshold0 = m[2];
    p.fRateThreshold1 = m[3];
    p.fDecay = m[4];
    p.fGain0 = m[5];
    p.fGain1 = m[6];
    p.uiLogicInput = kMashInput;
    p.ucFlags = ButtonMashingHelper::kOption_AnyInput;
    mButtonMashing.SetParams(p);
    // Both the shown and the target value return to the start, so a second hold does not begin
    // with the progress of the first.
    mButtonMashing.mfDisplayed = mButtonMashing.mfTarget = m[0];
    mButtonMashing.mfTimeSinceLastPress = 0.0f;
}

// Control is requested first, then the target is asked for its grabbed animations, which it writes
// into the caller's six entries. Without a target the entries stay unchanged. Whether control was
// granted is not reported, so callers query the controller afterwards.
void GrabModule::StartExternalControl(GameObjHandle target, GameObjHandle owner, uint32_t (&anims)[6]) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    grabmodule::ControlRecord r;
    r.hController = owner;
    r.ucStart = 1;
    r.uiWord = 1;
    gpAPILogic->SendMessage(target, nullptr, kMsg_ExternalControl, &r);
    gpAPILogic->SendMessage(target, nullptr, kMsg_GetGrabbedAnims, anims);
}

bool GrabModule::StopExternalControl(GameObjHandle target, GameObjHandle owner) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    // Preset to the owner, so a target that does not answer is still sent the release. One that
    // names another controller is left alone and the result is false.
    uint32_t controller = owner;
    gpAPILogic->SendMessage(target, nullptr, kMsg_GetExternalController, &controller);
    if (controller != owner) return false;
    grabmodule::ControlRecord r;
    r.hController = owner;
    r.ucStart = 0;
    r.uiWord = 0;
    gpAPILogic->SendMessage(target, nullptr, kMsg_ExternalControl, &r);
    return true;
}

void GrabModule::StartGrabbingExternalControl() { StartExternalControl(Target(), OwnHandle(), mhTargetAnims); }

void GrabModule::StopGrabbingExternalControl() {
    // Logged only when a release was really sent, as several states and Deactivate call this
    // method.
    if (StopExternalControl(Target(), OwnHandle())) Log("grab releases");
}

int32_t GrabModule::HandleMessageWhenActive(uint32_t message, void* data) {
    const uint32_t state = GetCurrentState(0);
    switch (message) {
        case kMsg_ExternalControlEnded:
            Log("grab end received");
            // Only the intro and the hold are broken off. In the later states the grab is already
            // ending, and their animations are left to finish.
            if (state == kState_GrabIntro || state == kState_Grabbed) SetNextState(kState_GrabLostTarget, 0);
            return 1;
        case kMsg_SetAggressor:  // the first alternate hero's main ability
            // The flag does not stop the approach at once; PostUpdateGrabIntro reads it when the
            // intro animation ends and then goes to GrabLostTarget.
            if (state == kState_GrabIntro) mucGrabFlags |= kFlag_NotGrabbable;
            return 1;
        case kMsg_MainAbilityInExternalControl:  // the second alternate hero's
            if (state == kState_GrabIntro) mucGrabFlags |= kFlag_NotGrabbable;
            break;
        default:
            break;
    }
    return BaseModule::HandleMessageWhenActive(message, data);
}

// GrabIntro: the approach, the closing in and the hold closing.

void GrabModule::EnterGrabIntro(uint32_t) {
    LogState(0);
    if (mpEnemy == nullptr) return;
    mpEnemy->mKnowledgeBank.mbGroundSnap = 1;
    Play(kAnimIntro);
    const GameObjHandle target = Target();
    if (target != kInvalidGameObjHandle) mpEnemy->UpdateInstantLookAt(target);
    // Has to follow Play, because the displacement belongs to the animation now running.
    const float s = IntroScale(mpEnemy->mKnowledgeBank.mfTargetDistance, mpEnemy->GetMoveByAnimDisplacement(0));
    if (mpEnemy->muiMoveByAnimModule != 0) {
        // Only the horizontal axes are stretched; the height keeps a scale of 1, so the
        // animation's vertical movement stays as it was made.
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, 1.0f, s);
        PhysicUtil::SetMoveByAnimationParams(mpEnemy->muiMoveByAnimModule, true, &zero, &scale);
    }
    uint8_t decoy = 0;
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_IsDecoy, &decoy);
    // A decoy can be approached but not held. For other targets the flag is cleared, so just the
    // abilities used during this intro can set it.
    if (decoy != 0) mucGrabFlags |= kFlag_NotGrabbable;
    else mucGrabFlags &= uint8_t(~kFlag_NotGrabbable);
    mfIntroTimer = 0.0f;
    SetCollisionFlag(true, grabmodule::kNoCollideIntro, false);
    mucGrabFlags &= uint8_t(~kFlag_ClosingIn);
}

// Hands the work to the step after the engine's logic, where PostUpdateGrabIntro places the two
// bodies.
void GrabModule::UpdateGrabIntro(float) { CallModulePostUpdate<&GrabModule::PostUpdateGrabIntro>(kEngineState_PostLogic); }

void GrabModule::PostUpdateGrabIntro(float dt) {
    // The state can change between the update and this call. Requiring both the current and the
    // next state to be GrabIntro keeps a grab that is already leaving from moving anyone.
    if (mpEnemy == nullptr || GetCurrentState(0) != kState_GrabIntro || GetNextState(0) != kState_GrabIntro) return;
    const GameObjHandle target = Target();
    BXVector3 targetFront;
    const BXVector3 targetPos = PosOf(target, &targetFront);
    if (target != kInvalidGameObjHandle) mpEnemy->UpdateInstantLookAtPoint(targetPos);
    auto stop = [&] {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    };
    // First phase: the approach has ended. mbIntroClosing lets this run once per intro.
    if (Ended(kAnimIntro) && (mucGrabFlags & kFlag_ClosingIn) == 0 && !mbIntroClosing) {
        stop();
        // Movement by animation is switched off because the closing in sets the owner's position
        // directly, and the two would add up.
        if (mpEnemy->muiMoveByAnimModule != 0) PhysicUtil::SetMoveByAnimationParams(mpEnemy->muiMoveByAnimModule, false, nullptr, nullptr);
        if (!IsGrabAllowed() || (mucGrabFlags & kFlag_NotGrabbable) != 0) {
            SetNextState(kState_GrabLostTarget, 0);
            return;
        }
        // Collision is disabled on both bodies before they are brought to the hold distance, where
        // they could otherwise push each other apart.
        SetCollisionFlag(true, grabmodule::kNoCollideHold, false);
        SetCollisionFlag(true, grabmodule::kNoCollideHold, true);
        StartGrabbingExternalControl();
        Play(kAnimClosingIn);
        const uint32_t closing = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(grabmodule::kClosingInAnimType, grabmodule::kClosingInAnimCRC) : 0xFFFFFFFFu;
        SendControllerUpdate(closing, 8, 2, 0.1f, true);
        const BXVector3 own = PosOf(OwnHandle());
        float d = std::sqrt((own - targetPos).SquaredLength());
        if (d <= 1e-6f) d = 0.0f;
        // Measured after Play, so the duration is that of the closing-in animation over which the
        // gap has to shrink.
        mfApproachSpeed = ApproachSpeed(d, mpEnemy->GetAnimDuration(0));
        mucGrabFlags |= kFlag_ClosingIn;
        mbIntroClosing = true;
        Log("grab closing in");
        return;
    }
    // Second phase: the closing in has ended, and the owner is put at its exact place once,
    // whatever error the gradual movement left.
    if (mbIntroClosing && Ended(kAnimClosingIn) && !mbHoldClosing) {
        Play(kAnimHoldCloses);
        SendControllerUpdate(mhTargetAnims[0], 8, 2, 0.1f, true);
        // The target's front is flattened to the ground plane and normalised again; if almost
        // nothing is left of it, +Z is used.
        BXVector3 f(targetFront.x, 0.0f, targetFront.z);
        const float l = std::sqrt(f.SquaredLength());
        f = l > 1e-6f ? f * (1.0f / l) : BXVector3(0.0f, 0.0f, 1.0f);
        // The place lies behind the target along its front: with a target at (0, 0, 5) facing +Z,
        // the owner stands at z = 5 - kHoldDistance and faces the same way.
        const BXVector3 p = targetPos - f * kHoldDistance;
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(f.x, f.y, f.z), pos(p.x, p.y, p.z);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
        stop();
        // Ends the gradual movement at the bottom of this method, which would otherwise pull the
        // owner off this place in the next step.
        mucGrabFlags &= uint8_t(~kFlag_ClosingIn);
        mbHoldClosing = true;
        return;
    }
    if (mbHoldClosing && Ended(kAnimHoldCloses)) {
        stop();
        // A target that refused the external control ends the grab before the hold starts.
        uint32_t controller = kInvalidGameObjHandle;
        if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_GetExternalController, &controller);
        // The controller starts as the invalid handle, so a target that does not answer also
        // counts as a refusal, provided the owner's own handle is valid.
        if (controller != OwnHandle()) {
            Log("grab refused by the target");
            End(7);
            return;
        }
        SetNextState(kState_Grabbed, 0);
        return;
    }
    // Between the phases, the gap closes a little per step: the target is turned on its spot and
    // the owner slides toward it.
    if ((mucGrabFlags & kFlag_ClosingIn) != 0 && gpAPIGameObj != nullptr) {
        // Counts from the start of the closing in, since the timer was set to 0 on entry and is
        // not advanced during the approach.
        mfIntroTimer += dt;
        const float remaining = mpEnemy->GetAnimDuration(0) - mfIntroTimer;
        BXVector3 ownFront;
        const BXVector3 own = PosOf(OwnHandle(), &ownFront);
        const float angle = MathUtil::Get2DVectorAngle(ownFront, targetFront, BXVector3(0.0f, 1.0f, 0.0f));
        BXVector3 turned = targetFront;
        // The angle is measured anew on each step and divided over the time still left, so earlier
        // errors do not build up.
        turned.RotateY(TurnStep(angle, remaining, dt));
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(turned.x, turned.y, turned.z), tp(targetPos.x, targetPos.y, targetPos.z);
        if (target != kInvalidGameObjHandle) gpAPIGameObj->SetPosAt(target, nullptr, &up, &at, &tp);
        BXVector3 dir = targetPos - own;
        const float l = std::sqrt(dir.SquaredLength());
        dir = l > 1e-6f ? dir * (1.0f / l) : BXVector3(0.0f, 0.0f, 1.0f);
        // At a speed of 3 and a step of 0.02 s the owner moves 0.06 units. A negative speed moves
        // it away from the target along the same line.
        const BXVector3 next = own + dir * (mfApproachSpeed * dt);
        const BUVector3 oat(ownFront.x, ownFront.y, ownFront.z), op(next.x, next.y, next.z);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &oat, &op);
    }
}

void GrabModule::ExitGrabIntro(uint32_t) {
    SetCollisionFlag(false, grabmodule::kNoCollideIntro, false);
    // Both phase marks are cleared here, so that an intro broken off halfway starts the next one
    // at its first phase.
    mbIntroClosing = mbHoldClosing = false;
    if (mpEnemy != nullptr) mpEnemy->EnableGravity();
}

// Grabbed: the hold while the player mashes.

void GrabModule::EnterGrabbed(uint32_t) {
    LogState(1);
    BXVector3 targetFront, ownFront;
    const BXVector3 p = PosOf(Target(), &targetFront);
    PosOf(OwnHandle(), &ownFront);
    // The place is taken along the owner's own front, and the owner is then given the target's
    // facing.
    const BXVector3 place = p - ownFront * kHoldDistance;
    const BUVector3 up(0.0f, 1.0f, 0.0f), at(targetFront.x, targetFront.y, targetFront.z), pos(place.x, place.y, place.z);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    // Saves the masses that the exits restore, so it may run once per hold; a second call would
    // save the zeros.
    SetMasslessAndStill();
    InitButtonMashing();
    mfIntroTimer = 0.0f;
    mucGrabFlags &= uint8_t(~kFlag_DamageRunning);
    // No step of progress is negative, so the first update is sure to log.
    mfLoggedMash = -1.0f;
    if (mpEnemy != nullptr) mpEnemy->TryPlayGrunt(kGrabGrunt, false);
}

// One step of the hold: the mash progress is advanced, shown and tested for victory, then the
// struggle animations are matched to the mashing rate. The damage over time is started on the
// first update that gets this far.
void GrabModule::UpdateGrabbed(float dt) {
    if (mpEnemy == nullptr) return;
    // The owner runs at the target's time scale while it holds it.
    float scale = 1.0f;
    mpEnemy->SyncTimeScaleWithTarget(scale);
    // With the override the press comes from mbPressed instead of the helper's own input. It is
    // cleared right after, so one press counts for one update.
    const float progress = mbPressOverride ? mButtonMashing.UpdateButtonMashing(dt, mbPressed) : mButtonMashing.UpdateButtonMashing(dt);
    mbPressed = false;
    // Converting a negative or non-finite float to unsigned is undefined, so such progress is
    // shown as 0. The display is also capped at 100.
    const float clamped = std::fmax(0.0f, std::isfinite(progress) ? progress : 0.0f);
    HUDWebPP::SetPercent(uint32_t(std::fmin(clamped, 100.0f)), OwnHandle());
    // The progress in steps of 5.
    if (std::floor(clamped / 5.0f) * 5.0f != mfLoggedMash) {
        // Rounds down to a step of 5: 37.6 / 5 = 7.52 becomes 7, hence 35, and nothing is logged
        // again until 40 is reached or the value falls below 35.
        mfLoggedMash = std::floor(clamped / 5.0f) * 5.0f;
        VK_LOG("enemy", "F%u %s mash %.0f", camlog::Frame(), mpEnemy->LogName(), double(mfLoggedMash));
    }
    // The small margin keeps rounding from holding back a progress that has just reached its
    // limit.
    if (progress + 1e-6f >= mTuning.afMashing[1]) {
        SetNextState(kState_GrabThrown, 0);
        return;
    }
    const uint8_t zone = mButtonMashing.GetZone();
    if (zone != ButtonMashingHelper::kZone_Fast) {
        // An animation is started only when it is not already playing; otherwise it would restart
        // on each update and freeze at its first frame. The target's matching animation is sent at
        // the same moment.
        if (!mpEnemy->IsCurrentPlayingAnimSet(kAnimStruggle, 0)) {
            Play(kAnimStruggle, 1);
            SendControllerUpdate(mhTargetAnims[1], 1, 1, 0.2f, false);
        }
    } else if (!mpEnemy->IsCurrentPlayingAnimSet(kAnimStruggleFast, 0)) {
        Play(kAnimStruggleFast, 1);
        SendControllerUpdate(mhTargetAnims[2], 1, 1, 0.2f, false);
    }
    const HitDefinition& def = mTuning.oHoldHit;
    // The flag starts the damage once per hold. Read as a signed number, a damage of 0 or below
    // means that the hold does not hurt.
    if ((mucGrabFlags & kFlag_DamageRunning) != 0 || int32_t(def.uiDamage) <= 0) return;
    mucGrabFlags |= kFlag_DamageRunning;
    mhGrabFX = OwnHandle();
    DoTDataIn dot;
    dot.hit.uiType = def.uiType;
    dot.hit.uiEffect = def.uiSubtype;
    dot.hit.uiWord = def.uiSubtypeParam;
    dot.hit.fForce = def.fForce;
    dot.hit.iDamage = int32_t(def.uiDamage);
    dot.hit.uiTagValue = 0;
    dot.hit.uiFlags = 0;
    dot.hit.hAttacker = dot.hit.hSource = OwnHandle();
    const BXVector3 own = PosOf(OwnHandle());
    // The hit's origin is one unit above the owner's position.
    dot.hit.afOrigin[0] = own.x, dot.hit.afOrigin[1] = own.y + 1.0f, dot.hit.afOrigin[2] = own.z;
    dot.fTickInterval = kDoTPeriod;
    dot.fRemaining = grabmodule::kUnlimited;
    dot.hTarget = Target();
    // The owner's handle is what ExitGrabbed later sends to have this damage removed.
    dot.hOwner = OwnHandle();
    if (gpAPILogic != nullptr && DoTManager::GetHandle() != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(DoTManager::GetHandle(), nullptr, kMsg_ApplyDoT, &dot);
    }
    Log("grab damage over time on");
}

void GrabModule::ExitGrabbed(uint32_t to) {
    if (mhGrabFX != kInvalidGameObjHandle) mhGrabFX = kInvalidGameObjHandle;
    // Undoes the time scale that the hold synchronised with the target.
    if (mpEnemy != nullptr) mpEnemy->SetTimeScaleEffected(true);
    HUDWebPP::SetPercent(0, OwnHandle());
    uint32_t owner = OwnHandle();
    if (gpAPILogic != nullptr && DoTManager::GetHandle() != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(DoTManager::GetHandle(), nullptr, kMsg_RemoveOwnerDoT, &owner);
    }
    // A throw-off keeps the masses at 0 for its own animation, and ExitGrabThrown restores them.
    // Any other way out restores them here.
    if (to != kState_GrabThrown) RestoreMasses();
}

// GrabThrown: the hero broke free and throws the owner off.

void GrabModule::EnterGrabThrown(uint32_t) {
    LogState(2);
    if (mpEnemy != nullptr && mpEnemy->muiMoveByAnimModule != 0) {
        // A scale of 1 replaces the one the approach may have set, so the throw travels exactly as
        // far as its animation.
        const BXVector3 zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
        PhysicUtil::SetMoveByAnimationParams(mpEnemy->muiMoveByAnimModule, true, &zero, &one);
    }
    Play(kAnimThrown);
    SendControllerUpdate(mhTargetAnims[3], 8, 0, 0.2f, false);
}

// Waits for the throw animation, then releases the target before handing the owner its state 62,
// so the hero is free once the module has ended.
void GrabModule::UpdateGrabThrown(float) {
    if (!Ended(kAnimThrown)) return;
    StopGrabbingExternalControl();
    End(62);
}

// Completes what ExitGrabbed left open on the way to a throw.
void GrabModule::ExitGrabThrown(uint32_t) { RestoreMasses(); }

// GrabLostTarget: the grab failed or the hero got away.

void GrabModule::EnterGrabLostTarget(uint32_t) {
    LogState(3);
    // The state is also reached before control was taken. The release then depends on whom the
    // target names as its controller.
    StopGrabbingExternalControl();
    Play(kAnimLost);
}

void GrabModule::UpdateGrabLostTarget(float) {
    if (!Ended(kAnimLost)) return;
    StopGrabbingExternalControl();
    // Passes on the state set in Activate, 7, unless something has replaced it in the meantime.
    End(muiOwnerNextState);
}

// Ends the module on entry and hands the owner its state 115; the target is released by
// Deactivate, not here.
void GrabModule::EnterGrabExplode(uint32_t) {
    LogState(4);
    End(115);
}
