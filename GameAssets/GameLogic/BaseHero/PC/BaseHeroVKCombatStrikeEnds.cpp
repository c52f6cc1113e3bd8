// The web strike's endings: the punch on a target standing on a perch (34), the aerial slam and
// its outro (35, 36) with their ropes and landing test, the evade through the target and its
// outro (37, 38), the hero's flip at the evade's end and the eagle kick's rise end.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKSequence.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStrikeUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {
// Group argument that the exits below pass to TargetManager::Pause(false, ...) when they end the
// pause on the target searches.
constexpr uint32_t kEndsAllTargetGroups = 5;
constexpr uint32_t kEndsTargetInAir = 0x04;
// The hero's bones the slam's ropes start from and pass by.
constexpr uint32_t kSlamRopeBones[2] = {0xA4FD69CAu, 0x5EF254A9u};
constexpr uint32_t kSlamChestBone = 0x744D4845u;
constexpr float kPunchGoalRise = 1.0f;
constexpr float kSlamProbeAhead = 1.5f;

// An invalid handle counts as killed, and so does any handle while the object API is missing, so a
// caller that skips killed objects needs no null checks of its own.
bool IsKilledObject(GameObjHandle h) {
    return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr);
}

// The states an evade may lead into without resetting the combo.
bool EvadeKeepsCombo(uint32_t next) {
    // ExitWebStrikeEvade asks this about the state it is leaving for. A state missing from the
    // list makes it reset the combo nodes and, except for external control, snap the hero to the
    // ground, so a new follow-up move out of the evade has to be added here to carry the combo on.
    switch (next) {
        case kHeroState_Combo:
        case kHeroState_ComboGrabIntro:
        case kHeroState_ComboGrab:
        case kHeroState_ComboAerialGrab:
        case kHeroState_AirLauncher:
        case kHeroState_WebStrike:
        case kHeroState_AerialWebStrikeEvadeToFall:
        case kHeroState_EagleKick:
        case kHeroState_AerialAttack:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Without a current move there is neither a range nor a connect offset to work from, so the look
// is left as it stands. EnterWebStrikePunchPerch calls this once with dt 0, just before it
// suspends the look-at for the punch.
void BaseHeroVK::UpdateCombatLookAt(float dt) {
    const ComboData& move = maComboData[kComboSlot_Current];
    if (move.uiNode == 0 || move.pMove == nullptr) return;
    // Toward a target within the move's look-at range (its step scaled again while the first
    // animation plays), else the free look.
    const float range = move.pMove->fLookAtRange;
    // The distance is compared with the range squared, so fLookAtRange is given in plain metres: a
    // range of 3 lets targets in below a returned value of 9.
    if (mCombatFlow.bLookAtTarget && mhCombatTarget != kInvalidGameObjHandle &&
        GetDistanceToOptimalTarget(mhCombatTarget, true, true) < range * range) {
        if (mStateAnimHelper.GetCurrentPhase() == kStateAnimPhase_0) {
            // The scale feeds back into itself: last frame's fConnectScale goes in and the result
            // replaces it, so this must run once per update and only while phase 0 plays.
            mCombatFlow.fConnectScale =
                ScaleComboMoveByAnimToConnect(NeedComboFallCheck(), move.pMove->fConnectOffset, mCombatFlow.fConnectScale);
        }
        LookAtTarget(mhCombatTarget, dt, nullptr, true, nullptr, 0.0f);
    } else {
        mLookHelper.UpdateLook(dt, mhSelf, false, false);
    }
}

// Unpacks the move's raw area words into the record the target takes. Word 0 is the type, 1 the
// subtype, 2 the force, 3 the subtype's parameter and 4 the minimum damage; a change to that order
// in the move data has to be matched here.
void BaseHeroVK::SendComboAoeSetup(const CombatMoveArgs* move) {
    if (move == nullptr || mhCombatTarget == kInvalidGameObjHandle) return;
    AoeDataIn aoe;
    aoe.cast.hRequester = mhSelf;
    aoe.cast.fRadius = move->area.fRadius;
    aoe.cast.uiUser = 1;
    aoe.uiType = move->area.auiWords[0];
    aoe.uiSubtype = move->area.auiWords[1];
    // Word 2 holds the bits of a float, so it is copied and not converted: 0x3F800000 must become
    // 1.0, where a cast would give 1065353216. A NaN or infinite force falls back to 1.
    std::memcpy(&aoe.fForce, &move->area.auiWords[2], 4);
    if (!std::isfinite(aoe.fForce)) aoe.fForce = 1.0f;
    aoe.uiSubtypeParam = move->area.auiWords[3];
    aoe.uiMinDamage = move->area.auiWords[4];
    aoe.hHitSource = mhSelf;
    // The record is a local passed by address and without a size, so whoever handles the message
    // must not keep the pointer.
    herostrike::Send(mhCombatTarget, kMsg_SetImpactAoe, &aoe);
}

// Shortens the flat part of the scale in place and leaves y alone. With a step of 2 m along z and
// a scale of 1 the length is 2; if the ledge clamp allows 1.5, the ratio is 0.75 and both x and z
// are multiplied by it, which keeps the direction of the step.
void BaseHeroVK::AdaptMoveByAnimScaleToAvoidFalling(BXVector3& scale, uint32_t anim) {
    BXVector3 step;
    if (anim == 0xFFFFFFFFu || AnimUtil::GetFirstMoveByAnimDisplacement(anim, &step, nullptr) == 0) return;
    // The animation's flat step as the scale makes it, kept short of a ledge.
    const float length = BXVector3(step.x * scale.x, 0.0f, step.z * scale.z).Length();
    // Guards the division below. The negated comparison also turns away NaN, and the scale then
    // stays as the caller gave it.
    if (!(length > 1e-6f) || !std::isfinite(length)) return;
    const float ratio = ClampMoveDistanceToAvoidFalling(length, nullptr) / length;
    scale.x *= ratio;
    scale.z *= ratio;
}

// Starts again from a scale of 1 and narrows it for the clip of the given phase. The check on
// phase keeps the index inside the move's four sequence entries. With no clip for the phase the
// plain 1 is still stored, so a shortening made for an earlier phase does not linger.
void BaseHeroVK::ResetComboMoveByAnimScaleToAvoidFalling(uint32_t phase) {
    BXVector3 scale(1.0f, 1.0f, 1.0f);
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    if (move != nullptr && phase < 4 && move->auiSequenceCRC[phase] != 0xFFFFFFFFu && gpAPIResource != nullptr) {
        AdaptMoveByAnimScaleToAvoidFalling(
            scale, gpAPIResource->FindResourceFromCRC(StateAnimTreeHelper::kAnimationType, move->auiSequenceCRC[phase]));
    }
    mvMoveByAnimScale = scale;
    UpdateMoveByAnimScale();
}

// ---------------------------------------------------------------------------------------------
// WebStrikePunchPerch (34)

void BaseHeroVK::EnterWebStrikePunchPerch(uint32_t) {
    LogSpecial(kHeroState_WebStrikePunchPerch);
    // Cleared before the question is sent, so a target that does not answer leaves the handle
    // invalid and the goal falls back to the target below.
    mhPerchObject = kInvalidGameObjHandle;
    herostrike::Send(mhCombatTarget, kMsg_GetPerchObject, &mhPerchObject);
    RestoreStrikeGravity();
    UpdateCombatLookAt(0.0f);
    mbLookAtSuspended = true;
    NeedComboFallCheck();
    SendComboAoeSetup(maComboData[kComboSlot_Current].pMove);
    // Start and goal are both taken once, on entry. The update only blends between these two
    // points, so a perch or target that moves during the punch does not drag the hero with it.
    mvPunchStart = herostrike::ObjectPos(mhSelf);
    // Without a perch the goal is the target itself, 1 m up.
    const GameObjHandle perch = mhPerchObject != kInvalidGameObjHandle ? mhPerchObject : mhCombatTarget;
    // With neither a perch nor a target the goal equals the start, and the blend in the update
    // holds the hero where he is.
    mvPunchGoal = perch != kInvalidGameObjHandle ? herostrike::ObjectPos(perch) + BXVector3(0.0f, kPunchGoalRise, 0.0f) : mvPunchStart;
}

void BaseHeroVK::UpdateWebStrikePunchPerch(float) {
    // The default of 1 means the goal itself: once phase 0 has ended, or when the clip has no
    // usable length or time, the hero is held there and not left part of the way.
    float t = 1.0f;
    if (mStateAnimHelper.GetCurrentPhase() == kStateAnimPhase_0 && (mStateAnimHelper.GetEndedMask() & 1u) == 0 &&
        gpAPIAnimation != nullptr) {
        // The first animation's share played carries the hero from start to goal.
        const float length = maAnimTrees[0].GetDuration(kHeroMoveSequenceNode);
        const float time = maAnimTrees[0].GetTime(kHeroMoveSequenceNode);
        // The share is clamped to 0..1 so that a clip time past its end cannot carry the hero
        // beyond the goal. With a clip of 0.8 s at 0.2 s, t is 0.25 and the position is three
        // quarters start and one quarter goal.
        if (length > 1e-6f && std::isfinite(time)) t = std::fmin(1.0f, std::fmax(0.0f, time / length));
    }
    const BXVector3 p = mvPunchStart * (1.0f - t) + mvPunchGoal * t;
    if (gpAPIGameObj != nullptr) {
        const BUVector3 position(p);
        gpAPIGameObj->SetPos(mhSelf, nullptr, nullptr, nullptr, &position);
    }
}

void BaseHeroVK::ExitWebStrikePunchPerch(uint32_t next) {
    herostrike::Post(mhSelf, kMsg_ComboMoveEnded);
    mbLookAtSuspended = false;
    if (mhCombatTarget != kInvalidGameObjHandle) {
        // Both answers start at zero, so a target that ignores the questions counts as grounded
        // and not perched. The early return needs both answers and a jump as the next state, and
        // it also skips the flush and the bounding-sphere call further down.
        uint32_t flags = 0;
        uint8_t perched = 0;
        herostrike::Send(mhCombatTarget, kMsg_GetPlayerStateFlags, &flags);
        herostrike::Send(mhCombatTarget, kMsg_QueryIsAirLaunched, &perched);
        // A target still perched in the air keeps the searches paused for the hero's jump.
        if ((flags & kEndsTargetInAir) != 0 && perched != 0 && next == kHeroState_Jump) return;
        TryFlushCombatTarget();
    }
    TargetManager::Pause(false, kEndsAllTargetGroups);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetAccurateBSphereComputation(mhSelf, nullptr, false);
}

// ---------------------------------------------------------------------------------------------
// AerialWebStrikeSlam (35) and its outro (36)

void BaseHeroVK::EnterAerialWebStrikeSlam(uint32_t) {
    LogSpecial(kHeroState_AerialWebStrikeSlam);
    mbSlamRopesArmed = false;
    mCombatFlow.bNextMoveWindow = false;
    mCombatFlow.bLookAtTarget = false;
    mbTargetGrounded = false;
    // Both rope slots start empty. CreateAerialWebStrikeSlamRope fills the first free one, and the
    // exits of the slam and its outro kill whatever is in them.
    mahSlamRopes[0] = mahSlamRopes[1] = kInvalidGameObjHandle;
    SnapOnGround();
    struct {
        GameObjHandle hHero;
        uint32_t uiBone;
        uint8_t aucBytes[24];
    } slam = {mhSelf, 255, {}};
    if (gpAPI3dObj != nullptr) slam.uiBone = gpAPI3dObj->FindBoneIndexFromCRC(mhSelf, nullptr, kSlamChestBone);
    // The index is written as an offset into the whole message less the 8 bytes taken by the
    // handle and the bone index, so entry 12 of the array is byte 20 of the payload. Adding a
    // field in front of the array would shift it.
    slam.aucBytes[20 - 8] = 3;
    herostrike::Post(mhCombatTarget, kMsg_WebStrikeSlam, &slam, sizeof slam);
}

void BaseHeroVK::UpdateAerialWebStrikeSlam(float dt) {
    UpdateUp(dt, BXVector3(0.0f, 1.0f, 0.0f), false);
    UpdateMoveByAnimScale();
    ApplyWebStrikeEndMoveGravity(60.0f);
    // Bit 0 of the ended mask stands for phase 0. The test for a pending state keeps this from
    // replacing a change that something else has already asked for, and from asking again on each
    // frame until the outro starts.
    if ((mStateAnimHelper.GetEndedMask() & 1u) != 0 && GetPendingState() == kHeroState_None) {
        RequestState(kHeroState_AerialWebStrikeSlamOutro);
    }
}

// The slam and its outro share one clean-up. When the outro follows, the ropes, the animation
// scale and the target's ended message are left for the outro's exit; on any other way out they
// are dealt with here. The target searches resume in both cases.
void BaseHeroVK::ExitAerialWebStrikeSlam(uint32_t next) {
    TargetManager::Pause(false, kEndsAllTargetGroups);
    if (next == kHeroState_AerialWebStrikeSlamOutro) return;
    ResetWebStrikeSlamWebRopes();
    SetComboMoveByAnimScale(1.0f);
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    herostrike::Post(mhCombatTarget, kMsg_WebStrikeSlamEnded);
}

// Hands the hit to the target as a flat byte record of HitData::kWireSize, not as the struct, for
// the target to store as pending. mHit must therefore be filled before the outro is entered.
void BaseHeroVK::EnterAerialWebStrikeSlamOutro(uint32_t) {
    if (mhCombatTarget == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    uint8_t wire[HitData::kWireSize];
    mHit.ToBytes(wire);
    gpAPILogic->SendMessage(mhCombatTarget, nullptr, kMsg_StorePendingHit, wire);
}

void BaseHeroVK::UpdateAerialWebStrikeSlamOutro(float dt) {
    UpdateUp(dt, BXVector3(0.0f, 1.0f, 0.0f), false);
    if (!AllowMovementAndCombat(dt)) CheckWebSwing(dt, false);
}

// A jump out of the outro leaves the pause on the target searches untouched. The rest of the
// clean-up runs whatever comes next, because the slam's own exit passed it on.
void BaseHeroVK::ExitAerialWebStrikeSlamOutro(uint32_t next) {
    if (next != kHeroState_Jump) TargetManager::Pause(false, kEndsAllTargetGroups);
    SetComboMoveByAnimScale(1.0f);
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    ResetWebStrikeSlamWebRopes();
    if (!IsKilledObject(mhCombatTarget)) herostrike::Post(mhCombatTarget, kMsg_WebStrikeSlamEnded);
}

// Fills the first empty slot, and the slot also picks the bone the rope starts from, so the two
// ropes leave the hero from different bones. The value 2 means no free slot, and a third call
// returns false without making a rope.
bool BaseHeroVK::CreateAerialWebStrikeSlamRope(WebRopeData& data) {
    uint32_t slot = 2;
    for (uint32_t i = 0; i < 2 && slot == 2; ++i) {
        if (mahSlamRopes[i] == kInvalidGameObjHandle) slot = i;
    }
    if (slot == 2 || mhCombatTarget == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return false;
    struct {
        GameObjHandle hObject;
        uint32_t uiBone;
    } attach = {kInvalidGameObjHandle, PositionHelper::kNoBone};
    // The record starts out as no object and no bone, which is what the rope's end is given when
    // the target does not reply.
    herostrike::Send(mhCombatTarget, kMsg_GetWebAttachPoint, &attach);
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(mhSelf, nullptr, kSlamRopeBones[slot]);
    const uint32_t chest = gpAPI3dObj->FindBoneIndexFromCRC(mhSelf, nullptr, kSlamChestBone);
    data.Start.SetObjHandle(mhSelf, bone);
    data.End.SetObjHandle(attach.hObject, attach.uiBone);
    data.Mid1.SetObjHandle(mhSelf, bone);
    data.Mid2.SetObjHandle(mhSelf, chest);
    // Sets bits 0 and 4 and, through the cast, drops any flag above the low eight bits.
    data.uiFlags = uint8_t(data.uiFlags | 0x11);
    // A rope that could not be made leaves the invalid handle in its slot, so the slot still
    // counts as free on the next call.
    mahSlamRopes[slot] = WebRope::CreateRope(&data, true);
    return mahSlamRopes[slot] != kInvalidGameObjHandle;
}

// Clearing each handle after the kill makes a repeated call harmless: the second one finds both
// slots empty and kills nothing.
void BaseHeroVK::ResetWebStrikeSlamWebRopes() {
    for (GameObjHandle& rope : mahSlamRopes) {
        if (rope != kInvalidGameObjHandle) WebRope::KillRope(rope);
        rope = kInvalidGameObjHandle;
    }
}

void BaseHeroVK::CheckWebStrikeSlamEnemyLandingPos() {
    UpdateGroundDetection();
    BXVector3 right, up, front;
    const BXVector3 pos = herostrike::ObjectPos(mhSelf, &right, &up, &front);
    PSRayIntersectionOut ground;
    const bool hasGround = PhysicUtil::Raycast(pos, BXVector3(0.0f, -50.0f, 0.0f), 0.0f, 1, 0x2000001, mhSelf, ground) != 0;
    // With no ground within 50 m below, the height is taken as 0 and the probe runs level. The
    // lower bound of 0 keeps a hit above the hero's position from tilting it upward.
    const float h = hasGround ? std::fmax(0.0f, pos.y - ground.vPoint.y) : 0.0f;
    // Ahead by 1.5 m and down to the ground's level.
    const BXVector3 dir = front * kSlamProbeAhead - BXVector3(0.0f, h, 0.0f);
    const float length = std::sqrt(h * h + (kSlamProbeAhead * h) * (kSlamProbeAhead * h)) + kSlamProbeAhead;
    BXVector3 ray = dir;
    if (ray.SquaredLength() > 1e-12f) ray = ray * (length / ray.Length());
    PSRayIntersectionOut out;
    // Any hit on the way counts as blocked. Only the flag is set here; no state is requested, so
    // the decision is left to whoever reads it.
    mbSlamLandingBlocked = PhysicUtil::Raycast(pos, ray, 0.0f, 1, 0x2000001, mhSelf, out) != 0;
    VK_LOG("combat", "F%u %s slam landing %s", camlog::Frame(), LogName(), mbSlamLandingBlocked ? "blocked" : "clear");
}

// ---------------------------------------------------------------------------------------------
// WebStrikeEvade (37), AerialWebStrikeEvadeOutro (38)

void BaseHeroVK::EnterWebStrikeEvade(uint32_t) {
    LogSpecial(kHeroState_WebStrikeEvade);
    const BXVector3 hero = herostrike::ObjectPos(mhSelf);
    // Without a target the hero's own position stands in, the vector between them is zero, and the
    // turn below is skipped.
    const BXVector3 target = mhCombatTarget != kInvalidGameObjHandle ? herostrike::ObjectPos(mhCombatTarget) : hero;
    BXVector3 step;
    const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove;
    if (move != nullptr && move->auiSequenceCRC[0] != 0xFFFFFFFFu && gpAPIResource != nullptr) {
        const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(StateAnimTreeHelper::kAnimationType, move->auiSequenceCRC[0]);
        // A failed look-up may leave something in step, so it is set back to zero before the scale
        // is worked out from it.
        if (cue != 0xFFFFFFFFu && AnimUtil::GetFirstMoveByAnimDisplacement(cue, &step, nullptr) == 0) step = BXVector3();
    }
    BXVector3 to = target - hero;
    // The scale takes the full distance, height included, so it has to be computed before y is
    // dropped. Only the facing is flat: a target 3 m ahead and 4 m up gives a distance of 5 but a
    // level direction.
    const float scale = combatflow::EvadeScale(to.Length(), step.x, step.z);
    to.y = 0.0f;
    if (to.SquaredLength() > 1e-6f && gpAPIGameObj != nullptr) {
        to.Normalize();
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(to);
        gpAPIGameObj->SetPos(mhSelf, nullptr, &up, &front, nullptr);
        mLookHelper.SetLookAt(to, BXVector3(0.0f, 1.0f, 0.0f));
    }
    SetComboMoveByAnimScale(scale);
    VK_LOG("combat", "F%u %s evade scale %.3f", camlog::Frame(), LogName(), scale);
    mbTargetGrounded = false;
    mCombatFlow.bLookAtTarget = false;
    mbLookAtSuspended = true;
    herostrike::Send(mhCombatTarget, kMsg_WebStrikeEvade);
    // Installed on entry so that the end of phase 0 is reported to the hero as a message; the
    // callback passes all phases on to the default handler.
    mStateAnimHelper.SetCallback(this, &BaseHeroVK::WebStrikeEvadeAnimEndCallback);
}

void BaseHeroVK::UpdateWebStrikeEvade(float) {
    // The combo gets the first chance. If it asks for a state, the pending test below fails and
    // the outro is not requested; otherwise the start of the phase with index 3 (bit value 8)
    // leads into the outro.
    TryNextCombo();
    if ((mStateAnimHelper.GetStartedMask() & 8u) != 0 && GetPendingState() == kHeroState_None) {
        RequestState(kHeroState_AerialWebStrikeEvadeOutro);
    }
}

void BaseHeroVK::ExitWebStrikeEvade(uint32_t next) {
    SetComboMoveByAnimScale(1.0f);
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    RestoreStrikeGravity();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(mhSelf, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    mbLookAtSuspended = false;
    herostrike::Send(maCameras[10].hCamera, kMsg_WebStrikeFOVOff);
    herostrike::Send(mhCombatTarget, kMsg_WebStrikeEnded);
    // Comes after the ended message, which still needs the combat target's handle.
    TryFlushCombatTarget();
    if (!EvadeKeepsCombo(next)) {
        ResetComboNodesData(true);
        if (next != kHeroState_ExternalControl) SnapOnGround();
    }
    // The rope lives on through the evade itself and is killed on leaving it; the handle is then
    // cleared so that no later clean-up kills it a second time.
    if (mhWebStrikeRope != kInvalidGameObjHandle) {
        WebRope::KillRope(mhWebStrikeRope);
        mhWebStrikeRope = kInvalidGameObjHandle;
    }
    const uint8_t cleanup = 0;
    herostrike::Post(mhSelf, kMsg_CombatCleanupRequest, &cleanup, 1);
}

void BaseHeroVK::EnterAerialWebStrikeEvadeOutro(uint32_t) {}

void BaseHeroVK::UpdateAerialWebStrikeEvadeOutro(float dt) {
    if (!AllowMovementAndCombat(dt)) CheckWebSwing(dt, false);
}

// The owner pointer is the hero that registered the callback. Only phase 0 posts the extra
// message, while the default handler runs for any phase and its result is what the caller gets.
bool BaseHeroVK::WebStrikeEvadeAnimEndCallback(void* owner, AnimCueEnd_MsgData* message, uint32_t phase) {
    auto* hero = static_cast<BaseHeroVK*>(owner);
    if (hero == nullptr) return false;
    if (phase == kStateAnimPhase_0) herostrike::Post(hero->mhSelf, kMsg_WebStrikeEvadeAnimEnd);
    return DefaultComboAnimEndCallback(owner, message, phase);
}

bool BaseHeroVK::EagleKickAnimEndCallback(void* owner, AnimCueEnd_MsgData* message, uint32_t phase) {
    auto* hero = static_cast<BaseHeroVK*>(owner);
    if (hero == nullptr) return false;
    if (phase == kStateAnimPhase_0) {
        // The end of the kick's first phase stops the aerial tracking before the rise-end message
        // is posted, so the handler of that message already sees it off.
        hero->mbAerialTracking = false;
        herostrike::Post(hero->mhSelf, kMsg_EagleKickRiseEnd);
    }
    return DefaultComboAnimEndCallback(owner, message, phase);
}

// Turns the hero half round about his own up axis: up and position are written back as read and
// only the front is negated. The look helper is given the same direction so that it agrees with
// the body. The result is always true.
bool BaseHeroVK::DoFlipChar() {
    BXVector3 right, up, front;
    const BXVector3 pos = herostrike::ObjectPos(mhSelf, &right, &up, &front);
    const BXVector3 back = -front;
    if (gpAPIGameObj != nullptr) {
        const BUVector3 u(up), b(back), p(pos);
        gpAPIGameObj->SetPos(mhSelf, nullptr, &u, &b, &p);
    }
    mLookHelper.SetLookAt(back, BXVector3(0.0f, 1.0f, 0.0f));
    VK_LOG("combat", "F%u %s flip", camlog::Frame(), LogName());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The rush's after-physics step

void BaseHeroVK::UpdateComboVelkarRushAfterPhysic() {
    if (muiRushControlBone == PositionHelper::kNoBone || gpAPI3dObj == nullptr) return;
    BUVector3 local(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetLocalPos(mhSelf, nullptr, muiRushControlBone, nullptr, nullptr, nullptr, &local);
    // The bone's local height is used as an animated value and not as a place: for the hero it
    // goes to the camera manager, for the paired objects below it becomes their opacity. A value
    // that is not finite is sent as 0.
    float height = std::isfinite(local.y) ? local.y : 0.0f;
    herostrike::Send(PlayerData::GetCameraManager(muiUniverse), kMsg_CameraSetReportedValue, &height);
    for (uint32_t i = 0; i < 3; ++i) {
        const GameObjHandle object = maPairedHelpers[i].GetPairedObject();
        if (object == kInvalidGameObjHandle) continue;
        BUVector3 on(0.0f, 0.0f, 0.0f);
        // The hero's bone index is used on the paired object as well, so both skeletons must have
        // the control bone at the same index. A height of 0.4 gives an opacity of 0.4, values
        // outside 0..1 are clamped, and one that is not finite shows the object fully.
        gpAPI3dObj->BoneGetLocalPos(object, nullptr, muiRushControlBone, nullptr, nullptr, nullptr, &on);
        gpAPI3dObj->SetObjectOpacity(object, nullptr, std::isfinite(on.y) ? std::fmin(1.0f, std::fmax(0.0f, on.y)) : 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// The strike's events

void BaseHeroVK::CheckWebStrikeLine() {
    // Both ways of breaking off stand the hero upright and go to the in-air outro. Only when there
    // is a target to tell are the interrupted flag set, the message posted and the strike camera's
    // widened view switched off.
    const auto interrupt = [this](bool tellTarget) {
        if (tellTarget) {
            mbWebStrikeInterrupted = true;
            herostrike::Post(mhCombatTarget, kMsg_WebStrikeInterrupted);
            herostrike::Send(maCameras[10].hCamera, kMsg_WebStrikeFOVOff);
        }
        SetHeroUpright();
        RequestState(kHeroState_WebStrikeInAirOutro);
    };
    if (mhCombatTarget == kInvalidGameObjHandle) {
        interrupt(false);
        return;
    }
    // A target that answers neither question leaves both at 0, so the strike goes on without a ray
    // test. An abort answer settles the matter before any ray is cast.
    uint8_t abort = 0, line = 0;
    herostrike::Send(mhCombatTarget, kMsg_WebStrikeAbortQuery, &abort);
    herostrike::Send(mhCombatTarget, kMsg_QueryWebStrikeRaycast, &line);
    bool blocked = abort != 0;
    if (!blocked && line != 0) {
        // Both ends are raised by 1 m, which keeps the ray parallel to the line between the two
        // positions but off the ground they stand on.
        const BXVector3 lift(0.0f, 1.0f, 0.0f);
        const BXVector3 from = herostrike::ObjectPos(mhSelf) + lift;
        const BXVector3 to = herostrike::ObjectPos(mhCombatTarget) + lift;
        PSRayIntersectionOut out;
        if (PhysicUtil::Raycast(from, to - from, 0.0f, 1, 0x2000001, mhSelf, out) != 0 && out.hObject != mhCombatTarget) {
            // The group stays 0 when the ray stops on something without an object handle, so plain
            // scenery blocks the strike. Objects of groups 29 and 38 do not, and neither does the
            // target itself when it is hit first.
            uint32_t group = 0;
            if (gpAPIGameObj != nullptr && out.hObject != kInvalidGameObjHandle) group = gpAPIGameObj->GetGroupId(out.hObject, nullptr);
            blocked = group != 29 && group != 38;
        }
    }
    if (blocked) interrupt(true);
}

void BaseHeroVK::HandleStrikeHitEvent() {
    if (mhCombatTarget == kInvalidGameObjHandle) return;
    herostrike::Send(maCameras[10].hCamera, kMsg_WebStrikeFOVOff);
    mbStrikeLanded = true;
    if (const CombatMoveArgs* move = maComboData[kComboSlot_Current].pMove) TriggerControllerAndCameraShake(move->uiShakeIndex);
    mHit.hAttacker = mHit.hSource = mhSelf;
    BXVector3 dir = herostrike::ObjectPos(mhCombatTarget) - herostrike::ObjectPos(mhSelf);
    // When hero and target share a position the direction stays a zero vector, as normalizing it
    // would divide by zero.
    if (dir.SquaredLength() > 1e-12f) dir.Normalize();
    mHit.afDirection[0] = dir.x, mHit.afDirection[1] = dir.y, mHit.afDirection[2] = dir.z;
    const uint32_t enemy = mCombatFlow.battle.uiEnemyFlags;
    // Either enemy flag changes the hit to type 2, but only 0x10 also marks the target as perched.
    // Both have to be settled before ApplyDamage below, which takes mHit as it is at that moment.
    if ((enemy & (0x04u | 0x10u)) != 0) mHit.uiType = 2;
    if ((enemy & 0x10u) != 0) mbPerchedTarget = true;
    ApplyDamage(mhCombatTarget, nullptr, &mHit);
    // The list is emptied first, so after the hit it starts again with this target and holds no
    // one from an earlier move.
    mCombatFlow.hitList.Clear();
    mCombatFlow.hitList.Admit(mhCombatTarget);
}
