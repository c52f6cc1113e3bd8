// Perching: the perch auto-lock of the airborne states (the common data, the score, the
// reachability and the velocity bend), the landing on a perch target, WebZipPerch (42) with its
// path and post-physics placement, the perched checks, the crouch look, the zip animation's
// angle, speed and ends, and GetOffPerch (43).
//
// The current and previous perch targets are one pair: miPerchTarget / miPreviousPerchTarget
// (the handles the airborne states already move) with their parameters in mPerchTargetInfo /
// mPreviousPerchInfo; the previous one is the "recently left" perch the search skips.
#include <algorithm>
#include <cmath>

#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

uint32_t PerchFrame() { return camlog::Frame(); }

// Animation slot numbers for GetAnim and PlayMainAnim. HandleWebzipAnimEnd tests 79 and 83 as
// plain numbers, so a change here has to be made there too.
constexpr uint32_t kSlotPerchLand = 79, kSlotPerchIdle = 82, kSlotCrouchTurn = 83, kSlotGetOff = 85;
// The get-off motion is measured on the resource found by this CRC, while slot 85 is what gets
// played. If the slot takes another animation, this value has to follow, or the speed given to the
// body no longer fits the picture.
constexpr uint32_t kGetOffAnimCRC = 0xD9FC1328u;
constexpr uint32_t kAnimType = 5;

bool PerchAlive(GameObjHandle h) { return BaseHeroVK::ZipObjAlive(h); }

BXVector3 PerchPos(GameObjHandle h, BXVector3* up = nullptr, BXVector3* at = nullptr, BXVector3* right = nullptr) {
    return BaseHeroVK::ZipObjPos(h, up, at, right);
}

}  // namespace

// With false here, ExitWebZipPerch drops mhZipNode for every next state except WebZip and
// WebZipLeap.
bool BaseHeroVK::CheckSpecificPerchStates(uint32_t) { return false; }

// ---------------------------------------------------------------------------------------------
// The auto-lock

void BaseHeroVK::InitCommonPerchTargetAcquisitionData(float dt, PerchTargetAcquisitionCommonData& data) {
    data.fDt = dt;
    data.vVelocity = GetSafeLinearVelocity();
    data.fSpeed = data.vVelocity.Length();
    data.vVelocityDir = data.fSpeed > 1e-6f ? data.vVelocity * (1.0f / data.fSpeed) : BXVector3();
    data.vHorizontalVelocity = BXVector3(data.vVelocity.x, 0.0f, data.vVelocity.z);
    data.fHorizontalSpeed = data.vHorizontalVelocity.Length();
    data.vHorizontalDir =
        data.fHorizontalSpeed > 1e-6f ? data.vHorizontalVelocity * (1.0f / data.fHorizontalSpeed) : BXVector3();
    data.vPosition = PerchPos(kGameObjHandle_Self);
    data.vGravity = BXVector3(0.0f, kStateGravity, 0.0f);
    if (gpAPIPhysic != nullptr) {
        PSPhysicParams params;
        gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
        data.vGravity = params.vGravity;
    }
    // A body whose own gravity is switched off reports about zero here. The flight prediction
    // needs a real fall, so the move-by-animation estimate stands in.
    if (std::fabs(data.vGravity.y) < 1e-6f) data.vGravity = GetApproximatedMoveByAnimGravity();
    float m = 0.0f;
    BXVector3 d = GetInputDirectionRelativeToCam(&m);
    // A magnitude that is not finite would pass into the threshold tests and the score, so it
    // counts as a released stick.
    if (!std::isfinite(m)) m = 0.0f;
    if (d.SquaredLength() > 1e-6f) d.Normalize(); else d = BXVector3();
    data.vStickDir = d;
    // The stick direction turned a quarter circle in the ground plane: (0, 0, 1) gives (1, 0, 0).
    // GetPerchScore projects on it to measure how far a perch lies to the side.
    data.vStickSide = BXVector3(d.z, 0.0f, -d.x);
    data.fStickMagnitude = m;
    data.vNeededAccel = BXVector3();
}

bool BaseHeroVK::GetNeededAccel(PerchTargetAcquisitionCommonData& data, const BXVector3& target, BXVector3& accel) {
    return zipperch::NeededAccel(data.vPosition, data.vVelocity, data.vGravity.y, data.fDt, target, accel);
}

// Besides the answer, this leaves the acceleration in data.vNeededAccel, which
// AdjustVelToGetOnTarget applies later. It must therefore be called last for the target that is
// finally kept.
bool BaseHeroVK::IsPerchReachable(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info) {
    if (info.hNode == kInvalidGameObjHandle) return false;
    const BXVector3 p = NodePoint(info.hNode, info.Params);
    return GetNeededAccel(data, p, data.vNeededAccel);
}

// Lower is better, and kRejectedScore rules a perch out. With the stick pushed past 0.2, a perch
// ahead and at most 2 units to the side is rated by its offset from the stick line. In other cases
// the rating comes from the hero's present flight path.
float BaseHeroVK::GetPerchScore(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info) {
    if (info.Params.uiFirstMode != 1) return zipperch::kRejectedScore;
    const BXVector3 p = NodePoint(info.hNode, info.Params);
    const BXVector3 d = p - data.vPosition;
    if (data.fStickMagnitude > 0.2f) {
        const float lateral = std::fabs(d * data.vStickSide);
        const float ahead = d * data.vStickDir;
        // A falling hero cannot climb back to a perch above him, so such a perch does not get the
        // stick rating.
        const bool aboveWhileFalling = d.y > 0.0f && data.vVelocity.y < 0.0f;
        // A local result is used on purpose: writing to data.vNeededAccel here would replace the
        // value of the current target while the candidates are being compared.
        BXVector3 accel;
        if (ahead >= 0.0f && lateral <= 2.0f && !aboveWhileFalling && GetNeededAccel(data, p, accel)) {
            bool blocked = false;
            if (d.Length() > 1.0f) {
                const BXVector3 v = data.vVelocity + accel * data.fDt;
                const float g = data.vGravity.y;
                // Time to the top of the jump. With gravity -10 and upward speed 5, t is 0.5 and
                // the rise is 5 * 0.5 - 10 * 0.25 * 0.5 = 1.25. The sight test then starts from
                // that point. A falling hero gives a negative t and keeps the start 0.6 above his
                // position.
                const float t = std::fabs(g) > 1e-6f ? -v.y / g : 0.0f;
                BXVector3 test = data.vPosition + BXVector3(0.0f, 0.6f, 0.0f);
                if (t > 1e-6f) {
                    test = data.vPosition + BXVector3(v.x, 0.0f, v.z) * t;
                    test.y = data.vPosition.y + v.y * t + g * t * t * 0.5f;
                }
                PSRayIntersectionOut out;
                // The ray stops at 95% of the way, so the surface the perch itself sits on is less
                // likely to count as an obstacle.
                blocked = PhysicUtil::Raycast(test, (p - test) * 0.95f, 0.0f, 0x200, 0x2000101, mhSelf, out) != 0;
            }
            // A blocked view rejects the perch outright; it does not get a second chance through
            // the path score below.
            if (blocked) return zipperch::kRejectedScore;
            // Height difference and sideways offset count alike, and the distance ahead is left
            // out. A perch 3 below and 1 to the side scores about 3.16 however far along the stick
            // it lies.
            return std::sqrt(d.y * d.y + lateral * lateral);
        }
    }
    return zipperch::PathPerchScore(p, data.vPosition, data.vVelocity, ZipTuningF(kParam_LandLookAheadTime, 0.1f),
                                    info.Params.fSecondTuning);
}

// Walks the registered zip nodes and keeps the lowest score. The comparison is strict, so of two
// equal scores the earlier node wins, and a rejected one cannot be chosen because the search
// starts from kRejectedScore. When nothing qualifies, out is left untouched.
bool BaseHeroVK::GetBestPerchTarget(PerchTargetAcquisitionCommonData& data, PerchAutoLockTargetInfo& out,
                                    GameObjHandle excluded) {
    // The search reaches about three seconds of travel: speed 5 gives 15 units, before the limits
    // are applied.
    const float radius = std::clamp(3.0f * data.fSpeed, skfPerchHelperMinRadius, skfPerchHelperMaxRadius);
    float best = zipperch::kRejectedScore;
    bool found = false;
    MinimalNode* nodes = WebZipNode::GetRegisterWebZipNode();
    const uint32_t count = std::min(WebZipNode::GetRegisterWebZipNodeCount(), WebZipNode::kMaxNodes);
    for (uint32_t i = 0; i < count; ++i) {
        const GameObjHandle node = nodes[i].hNode;
        if (node == excluded || node == kInvalidGameObjHandle) continue;
        PerchAutoLockTargetInfo candidate;
        candidate.hNode = node;
        if (!ReadNodeParams(node, candidate.Params)) continue;
        const BXVector3 p = NodePoint(node, candidate.Params);
        if ((p - data.vPosition).SquaredLength() > radius * radius) continue;
        GameObjHandle occupant = kInvalidGameObjHandle;
        // The node reports its user in occupant. Any user, this hero included, takes the node out
        // of the search; without the logic API the node counts as free.
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(node, nullptr, kMsg_GetWebZipNodeUser, &occupant);
        if (occupant != kInvalidGameObjHandle) continue;
        const float score = GetPerchScore(data, candidate);
        if (score < best) {
            best = score;
            out = candidate;
            found = true;
        }
    }
    return found;
}

// Bends the horizontal velocity toward the target and leaves the vertical part to gravity. It
// relies on data.vNeededAccel having been filled by IsPerchReachable for this same target, and
// does nothing when no target is locked.
bool BaseHeroVK::AdjustVelToGetOnTarget(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info) {
    if (info.hNode == kInvalidGameObjHandle || miPerchTarget < 0) return false;
    const BXVector3 v = data.vVelocity + data.vNeededAccel * data.fDt;
    // Depending on this context bit, the bend goes into mvFallVelocity, without a vertical part,
    // or straight into the body's velocity with its present vertical speed kept.
    if (gpAPIPhysic != nullptr && (gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr) & 1u) != 0) {
        mvFallVelocity = BXVector3(v.x, 0.0f, v.z);
    } else {
        SetSafeLinearVelocity(BXVector3(v.x, data.vVelocity.y, v.z));
    }
    return true;
}

// One step of the auto-lock: forget the old perch once far enough, drop a target that can no
// longer be reached, search again if needed, then bend the velocity. The order matters, because
// the search excludes the perch that the earlier steps have just moved to the previous slot.
void BaseHeroVK::UpdatePerchHelper(float dt) {
    PerchTargetAcquisitionCommonData data;
    InitCommonPerchTargetAcquisitionData(dt, data);
    // A hero who steers must get 2 units away before the perch he left can be locked again,
    // against 0.6 with the stick at rest. Without the exclusion he could be pulled straight back
    // to it.
    const float release = data.fStickMagnitude > 0.1f ? 2.0f : 0.6f;
    if (miPreviousPerchTarget >= 0) {
        const BXVector3 p = NodePoint(miPreviousPerchTarget, mPreviousPerchInfo.Params);
        if ((p - data.vPosition).Length() > release) {
            miPreviousPerchTarget = -1;
            mPreviousPerchInfo = PerchAutoLockTargetInfo();
        }
    }
    if (GameObjHandle(miPerchTarget) != mPerchTargetInfo.hNode) mPerchTargetInfo.hNode = GameObjHandle(miPerchTarget);
    const bool reachable = miPerchTarget >= 0 && IsPerchReachable(data, mPerchTargetInfo);
    if (!reachable && miPerchTarget >= 0) {
        miPreviousPerchTarget = miPerchTarget;
        mPreviousPerchInfo = mPerchTargetInfo;
        miPerchTarget = -1;
        mPerchTargetInfo = PerchAutoLockTargetInfo();
    }
    mfPerchSearchTimer += dt;
    // Without a reachable target the search runs on every update. With one, it runs at most every
    // 0.1 seconds and while the stick is in use, so the player can steer the lock to another
    // perch. A search that finds nothing keeps the present target.
    if (!reachable || (mfPerchSearchTimer >= 0.1f && data.fStickMagnitude > 1e-6f)) {
        PerchAutoLockTargetInfo found;
        if (GetBestPerchTarget(data, found, miPreviousPerchTarget)) {
            mPerchTargetInfo = found;
            miPerchTarget = found.hNode;
            // Called for its side effect: the needed acceleration still belongs to the former
            // target and must be worked out for the new one.
            IsPerchReachable(data, mPerchTargetInfo);
        }
        mfPerchSearchTimer = 0.0f;
    }
    AdjustVelToGetOnTarget(data, mPerchTargetInfo);
}

// Turns a locked target into a landing once the hero's movement of the last frame's length passes
// close enough. It hands the landing height, linked object and node to the zip members before
// requesting the state, since EnterWebZipPerch and the path code read them from there.
bool BaseHeroVK::CheckLandToPerch(float catchRadius) {
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_Land || state == kHeroState_WebZipLeap || state == kHeroState_WebZipPerch) return false;
    if ((muiHurtFlags & kHurtFlag_Dead) != 0 || miPerchTarget < 0) return false;
    const float radius = std::max(0.5f, catchRadius);
    // The handle can be changed without its parameters. They are read again then, and the landing
    // is given up if the node does not supply them.
    if (mPerchTargetInfo.hNode != GameObjHandle(miPerchTarget)) {
        mPerchTargetInfo.hNode = miPerchTarget;
        if (!ReadNodeParams(miPerchTarget, mPerchTargetInfo.Params)) return false;
    }
    const BXVector3 p = NodePoint(miPerchTarget, mPerchTargetInfo.Params);
    const BXVector3 pos = PerchPos(kGameObjHandle_Self);
    // The distance is taken to the stretch covered in a frame, not to a single position. At speed
    // 30 and 1/30 second that stretch is 1 unit, enough to jump over a small catch radius between
    // two updates.
    const float d2 = zipperch::SegmentDistanceSq(p, pos, GetSafeLinearVelocity() * mfLastFrameTime);
    // Holding jump within 1 unit, with the reward owned, marks the landing as a leap. The mark is
    // not cleared here, so it still holds if the catch itself comes in a later call.
    if (d2 < 1.0f && gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Jump, muiInputChannel) &&
        ChallengeManager::IsRewardOwned(ChallengeManager::kReward_ZipLeap)) {
        mbPerchLeap = true;
    }
    const float own = mPerchTargetInfo.Params.fSecondTuning;
    // A radius set on the node replaces the caller's, even when it is smaller than the 0.5 floor:
    // with 0.3 the squared distance must be at most 0.09.
    const float r = own >= 1e-6f ? own : radius;
    if (d2 > r * r) return false;
    mfZipHeight = mPerchTargetInfo.Params.fFirstTuning;
    mhZipSecondTarget = mPerchTargetInfo.Params.hLinkedObj;
    mhZipNode = miPerchTarget;
    if (mbPerchLeap) {
        muiZipFlags |= kZip_KeepCamera | kZip_LeapFreeze;
        RequestState(kHeroState_WebZipLeap);
    } else {
        RequestState(kHeroState_WebZipPerch);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// WebZipPerch (42)

void BaseHeroVK::CreateWebZipPerchPath(GameObjHandle target) {
    if (target == kInvalidGameObjHandle) return;
    KillZipPath();
    AnchorParams params;
    ReadNodeParams(target, params);
    const BXVector3 t = PerchAlive(mhZipSecondTarget) ? PerchPos(mhZipSecondTarget) : PerchPos(target);
    const BXVector3 e = SnappedPerchPoint(t, mfZipHeight, 2.0f * mfZipHeight);
    const BXVector3 s = PerchPos(kGameObjHandle_Self);
    mhZipPath = CreateZipSpline({{s, s, s}, {e, e, e}});
    mfZipTravelled = 0.0f;
}

// Moves the end node alone, so the path follows a moving perch while its start stays where the
// hero set off. The length can change with each call.
void BaseHeroVK::UpdateWebZipPerchPath(GameObjHandle target) {
    if (!PerchAlive(target) || mhZipPath == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    const BXVector3 t = PerchAlive(mhZipSecondTarget) ? PerchPos(mhZipSecondTarget) : PerchPos(target);
    const BXVector3 e = SnappedPerchPoint(t, mfZipHeight, 2.0f * mfZipHeight);
    gpAPIBSpline->SetNodePosition(mhZipPath, nullptr, 1, e, e, e, true, true);
}

// Sets up either a flight to the perch or a hero who is already sitting on it. CheckLandToPerch,
// or another caller, must have set mhZipNode, mfZipHeight and mhZipSecondTarget beforehand.
void BaseHeroVK::EnterWebZipPerch(uint32_t previous) {
    StartZipSound();
    AnchorParams params;
    // A lock keeps UpdatePerched from looking for web grabs and combos. ExitWebZipPerch lifts it
    // again.
    if (ReadNodeParams(mhZipNode, params)) mbPerchLock = params.bFlag1 == 0;
    uint32_t word = 0;
    if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SwingAnchorTaken, &word);
    }
    // The perch just reached becomes the one to skip, so the airborne search after leaving does
    // not pick it at once.
    miPreviousPerchTarget = miPerchTarget;
    mPreviousPerchInfo = mPerchTargetInfo;
    miPerchTarget = -1;
    mPerchTargetInfo = PerchAutoLockTargetInfo();
    muiZipFlags &= ~uint32_t(kZip_CrouchLook);
    muiZipKind = 1;
    // Gravity is off for the whole stay, since the position is set directly; ExitWebZipPerch turns
    // it on again.
    SetGravityY(0.0f);
    // Coming from play, the hero still has to travel to the perch. Coming from the inactive or
    // cutscene state he counts as seated, with no path and the idle animation.
    if (previous != kHeroState_Inactive && previous != kHeroState_InCutscene) {
        muiZipFlags |= kZip_LandingStarted | kZip_Arrived;
        muiZipFlags &= ~uint32_t(kZip_PerchReady);
        // An animation of slot 33 that is already playing is left to run. The second test keeps a
        // missing slot 33 from counting as a match.
        if (maAnimTrees[0].GetPlaying(kNode_Body) != GetAnim(33) || GetAnim(33) == kNoAnim) {
            PlayMainAnim(kSlotPerchLand, 0x18, 1, 0.0f);
        }
        CreateWebZipPerchPath(mhZipNode);
    } else {
        muiZipFlags |= kZip_Perched | kZip_PerchReady;
        muiZipFlags &= ~uint32_t(kZip_LandingStarted | kZip_Arrived);
        PlayMainAnim(kSlotPerchIdle, 1, 0, 0.0f);
    }
    miLastZipTarget = PerchAlive(mhZipSecondTarget) ? mhZipSecondTarget : mhZipNode;
    const float speed = GetSafeLinearVelocity().Length();
    // Very slow arrivals get speed 2, so the path is covered in reasonable time: 0.4 becomes 2,
    // while 5 stays 5.
    mfPerchSpeed = speed < 1.0f ? 2.0f : speed;
    StoreRelativePerchOri();
    GameObjHandle self = mhSelf;
    if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
        // Registering as the node's user makes GetBestPerchTarget pass over this node for as long
        // as the hero holds it.
        gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SetWebZipNodeUser, &self);
    }
    ResetComboNodesData(false);
    mfStateTime = 0.0f;
    mGetOff = zipperch::GetOffTimer();
    // A perch the data gives no landing for is reached at once.
    if (GetAnim(kSlotPerchLand) == kNoAnim) muiZipFlags |= kZip_Perched;
    mbPerched = (muiZipFlags & kZip_Perched) != 0;
    if (mbPerched) {
        VK_LOG("hero", "F%u %s perched on 0x%08X", PerchFrame(), LogName(), mhZipNode);
    }
}

// Moves the hero along the path until he is perched, then leaves the frame to the perched checks.
// A web swing is tried last, and not while another state is already requested.
void BaseHeroVK::UpdateWebZipPerch(float dt) {
    CallPostUpdate<&BaseHeroVK::UpdateWebZipPostPhysic>(kEngineState_Physics);
    if ((muiZipFlags & kZip_Perched) == 0 && mhZipPath != kInvalidGameObjHandle && gpAPIBSpline != nullptr) {
        UpdateWebZipPerchPath(mhZipNode);
        // Measured after the end node has moved, so the limit below fits the present path.
        const float length = gpAPIBSpline->GetLength(mhZipPath, nullptr);
        mfZipTravelled += mfPerchSpeed * dt;
        // The travel stops just short of the end. On a path of length 10 at speed 5 and steps of
        // 0.1, each step adds 0.5, and the twentieth is cut from 10 to 9.99.
        if (mfZipTravelled > 0.999f * length) {
            mfZipTravelled = 0.999f * length;
            muiZipFlags |= kZip_ArrivalAnimDone;
            // While the landing animation still plays, arrival alone does not make him perched;
            // its end in HandleWebzipAnimEnd does.
            if (GetAnim(kSlotPerchLand) == kNoAnim || maAnimTrees[0].GetPlaying(kNode_Body) != GetAnim(kSlotPerchLand)) {
                muiZipFlags |= kZip_Perched;
                mbPerched = true;
                VK_LOG("hero", "F%u %s perched on 0x%08X", PerchFrame(), LogName(), mhZipNode);
            }
        }
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIBSpline->GetPosAtDistance(mhZipPath, nullptr, mfZipTravelled, &pos, nullptr, nullptr);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
        // The position has been set outright, so any velocity left would let physics carry him off
        // the path.
        SetSafeLinearVelocity(BXVector3());
    }
    if ((muiZipFlags & kZip_Perched) != 0 && UpdatePerched(dt)) return;
    if (GetPendingState() != kBaseObjectNoState) return;
    CheckWebSwing(dt, false);
}

void BaseHeroVK::ExitWebZipPerch(uint32_t next) {
    mbPerchLock = false;
    // Passing on to WebZip keeps both the node and its user entry. Other states release the node,
    // but just when this hero is the one registered, so another user is not thrown off.
    if (next != kHeroState_WebZip) {
        GameObjHandle linked = kInvalidGameObjHandle;
        if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_GetWebZipNodeUser, &linked);
            if (linked == mhSelf) gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_ZipReleaseRider, nullptr);
        }
        if (!CheckSpecificPerchStates(next) && next != kHeroState_WebZipLeap) mhZipNode = kInvalidGameObjHandle;
    }
    StopZipSound();
    KillZipPath();
    muiZipFlags &= ~uint32_t(kZip_Perched | kZip_Arrived | kZip_LandingStarted | kZip_ArrivalAnimDone);
    mbPerched = false;
    SetGravityY(kStateGravity);
}

// Places the hero on the landing point after physics, once the landing has started, he has arrived
// and the arrival is marked done. In WebZip the zip must also be one that lands on its target. A
// pending state change stops it, so the new state is not disturbed.
void BaseHeroVK::UpdateWebZipPostPhysic(float) {
    if (GetPendingState() != kBaseObjectNoState) return;
    const uint32_t state = GetCurrentState(0);
    if (state != kHeroState_WebZip && state != kHeroState_WebZipPerch) return;
    const uint32_t need = kZip_Arrived | kZip_ArrivalAnimDone | kZip_LandingStarted;
    if ((muiZipFlags & need) != need || muiZipKind == 2 || muiZipKind == 4) return;
    if (state == kHeroState_WebZip && (muiZipFlags & kZip_LandOnTarget) == 0) return;
    UpdateWebzipLandPos(mhZipNode);
}

// Snaps the hero to the landing point and rebuilds his facing from the orientation kept relative
// to it, so he turns along with a perch that rotates.
void BaseHeroVK::UpdateWebzipLandPos(GameObjHandle target) {
    if (!PerchAlive(target) || gpAPIGameObj == nullptr) return;
    GameObjHandle point = PerchAlive(mhZipSecondTarget) ? mhZipSecondTarget : target;
    BXVector3 up, at, right;
    const BXVector3 p = PerchPos(point, &up, &at, &right);
    const BXVector3 place = SnappedPerchPoint(p, mfZipHeight, 2.0f * mfZipHeight);
    // The kept facing in the world: relative rows times the point's axes.
    const BXVector3 axes[3] = {right, up, at};
    BXVector3 front;
    // Indexes x, y and z as an array from x, which relies on the three lying next to each other in
    // the row.
    for (int j = 0; j < 3; ++j) front += axes[j] * (&mZipRelOri.row[2].x)[j];
    BXVector3 flat(front.x, 0.0f, front.z);
    // The facing is flattened so he stands upright. If it points almost straight up or down, with
    // less than about 0.03 left in the plane, the kept up axis supplies the heading, and world +z
    // is the last resort.
    if (flat.SquaredLength() < 0.001f) {
        BXVector3 u;
        for (int j = 0; j < 3; ++j) u += axes[j] * (&mZipRelOri.row[1].x)[j];
        flat = BXVector3(u.x, 0.0f, u.z);
    }
    if (flat.SquaredLength() < 1e-6f) flat = BXVector3(0.0f, 0.0f, 1.0f);
    flat.Normalize();
    const BXVector3 worldUp(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &worldUp, &flat, &place);
    SetSafeLinearVelocity(BXVector3());
    mbAirControlForce = true;
    mvAirControlForce = BXVector3();
    mfAirTime = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Perched

bool BaseHeroVK::UpdatePerched(float dt) {
    if (!mbPerchLock && CheckWebGrabAndCombo(dt)) {
        mfStateTime += dt;
        return true;
    }
    if ((muiZipFlags & kZip_PerchSettling) != 0) return false;
    mfStateTime += dt;
    if (CheckWebzipLeap(true) || CheckJump() || CheckLedgeRunning(dt) || CheckPerchToIdle(dt) || CheckWebZipInput(dt)) return true;
    UpdateWebZipCrouchLook(dt);
    return false;
}

bool BaseHeroVK::CheckPerchToIdle(float dt) {
    float m = 0.0f;
    BXVector3 d = GetInputDirectionRelativeToCam(&m);
    if (!std::isfinite(m)) m = 0.0f;
    if (d.SquaredLength() > 1e-6f) d.Normalize();
    const bool rewarded = ChallengeManager::IsRewardOwned(ChallengeManager::kReward_GetOffPerch);
    // The timer advances with each call and builds on earlier ones; EnterWebZipPerch starts it
    // afresh. It gets no time on frames where an earlier check in UpdatePerched has already
    // succeeded.
    if (!mGetOff.Update(m, d, rewarded, dt)) return false;
    RequestState(kHeroState_GetOffPerch);
    return true;
}

// Turns the perched hero toward the stick, in the plane of his own up axis. The flag is cleared on
// each call and set again while more than about 5 degrees remain, so it tells HandleWebzipAnimEnd
// whether to repeat the turn animation.
void BaseHeroVK::UpdateWebZipCrouchLook(float dt) {
    BXVector3 up;
    PerchPos(kGameObjHandle_Self, &up);
    muiZipFlags &= ~uint32_t(kZip_CrouchLook);
    float m = 0.0f;
    const BXVector3 d = GetInputDirectionRelativeToCam(&m, &up);
    if (m > 0.5f && d.SquaredLength() > 1e-6f) {
        mLookHelper.SetLookAt(d, up);
        // Angles are in radians: half a turn and a full turn here, 10 and 30 degrees in the zone
        // below.
        mLookHelper.SetLookMaxSpeed(3.14159265f, 6.2831853f);
        mLookHelper.SetLookZone(0.174533f, 0.523599f);
        const float left = mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
        if (left > 0.0872665f) {
            if (GetAnim(kSlotCrouchTurn) != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) != GetAnim(kSlotCrouchTurn)) {
                PlayMainAnim(kSlotCrouchTurn, 0x10, 16, 0.0f);
            }
            muiZipFlags |= kZip_CrouchLook;
            // The facing has changed, so the relative orientation is stored anew; otherwise the
            // placement after physics would turn him back.
            StoreRelativePerchOri();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The zip animation

void BaseHeroVK::SetWebZipAnimAngle() {
    if (mhZipPath == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    BUVector3 a(0, 0, 0), b(0, 0, 0);
    gpAPIBSpline->GetNodePosition(mhZipPath, nullptr, 0, a, nullptr, nullptr);
    gpAPIBSpline->GetNodePosition(mhZipPath, nullptr, 1, b, nullptr, nullptr);
    const BXVector3 d = BXVector3(b) - BXVector3(a);
    BXVector3 h(d.x, 0.0f, d.z);
    // A nearly vertical path has no usable horizontal part. With the x axis instead, the angle
    // still comes out close to 90 degrees.
    if (h.SquaredLength() < 0.01f) h = BXVector3(1.0f, 0.0f, 0.0f);
    const float dl = d.Length();
    float r = 0.0f;
    if (dl > 1e-6f) {
        // Rounding can push the cosine slightly past 1, where acos has no result.
        const float c = std::clamp((h * d) / (h.Length() * dl), -1.0f, 1.0f);
        r = std::acos(c) * 2.0f / 3.14159265f;
    }
    maAnimTrees[1].BlenderSetFade(0x0D970DAF, r, 0.0f, 0);
    mfZipAnimAngle = d.y <= 0.0f ? -r : r;
}

// Fits blend and speeds of the zip animation to the path length, so the path must exist first. For
// kind 3 the short limit grows: the default 6 becomes 9.75.
void BaseHeroVK::SetWebZipAnimSpeed() {
    SetWebZipAnimAngle();
    if (mhZipPath == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return;
    const float length = gpAPIBSpline->GetLength(mhZipPath, nullptr);
    float shortLimit = ZipTuningF(zipperch::ZipTuning::kOffShortLength, 6.0f);
    if (muiZipKind == 3) shortLimit *= 1.625f;
    const float longLimit = ZipTuningF(zipperch::ZipTuning::kOffLongLength, 20.0f);
    const float dX = mfZipMotionDuration;
    // If slot 71 is empty or has no length, the motion duration is used in its place, so the speed
    // calculation is not handed a zero here.
    const float arm = GetAnim(71) != kNoAnim && gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(GetAnim(71)) : dX;
    mZipSpeeds = zipperch::ComputeZipAnimSpeeds(length, shortLimit, longLimit, dX, arm > 0.0f ? arm : dX);
    maAnimTrees[1].BlenderSetFade(0x20331837, mZipSpeeds.fBlend, 0.0f, 0);
    maAnimTrees[1].BlenderSetFade(0xF99788AD, mZipSpeeds.fBlend, 0.0f, 0);
    maAnimTrees[1].SetSpeed(0x579EBA5C, mZipSpeeds.fSpeedX);
    maAnimTrees[1].SetSpeed(0x6B938505, mZipSpeeds.fSpeedY);
}

// Moves the zip and perch states on when one of their animations ends. Returns 1 if the animation
// belongs to them and 0 to leave it to others.
int32_t BaseHeroVK::HandleWebzipAnimEnd(void* data) {
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    // An empty handle must be turned away first, or it would match any slot that has no animation.
    if (end == nullptr || end->hResource == kNoAnim) return 0;
    const uint32_t anim = end->hResource;
    const uint32_t state = GetCurrentState(0);
    if (anim == GetAnim(70) || anim == GetAnim(76)) {
        muiZipFlags |= kZip_Arrived | kZip_ArrivalAnimDone;
        return 1;
    }
    if (anim == GetAnim(78)) {
        if (state == kHeroState_WebZip) RequestState(kHeroState_Idle);
        return 1;
    }
    // The landing is shared by WebZip and WebZipPerch. The hero registers as user before the node
    // is told to send its actions, so it knows him by then.
    if (anim == GetAnim(79)) {
        if (state != kHeroState_WebZip && state != kHeroState_WebZipPerch) return 1;
        muiZipFlags |= kZip_Perched;
        mbPerched = true;
        VK_LOG("hero", "F%u %s perched on 0x%08X", PerchFrame(), LogName(), mhZipNode);
        if (gpAPILogic != nullptr && mhZipNode != kInvalidGameObjHandle) {
            GameObjHandle self = mhSelf;
            gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SetWebZipNodeUser, &self);
            gpAPILogic->SendMessage(mhZipNode, nullptr, kMsg_SendWebZipNodeActions, nullptr);
        }
        AnimTreeHelper::Play(end, GetAnim(kSlotPerchIdle), 0, 1, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    if (anim == GetAnim(83)) {
        muiZipFlags |= kZip_Perched;
        // The turn repeats while the stick still asks for it, otherwise the perch idle takes over.
        const uint32_t follow = (muiZipFlags & kZip_CrouchLook) != 0 ? 83 : kSlotPerchIdle;
        AnimTreeHelper::Play(end, GetAnim(follow), 0, (muiZipFlags & kZip_CrouchLook) != 0 ? 16 : 1, 0.0f, 0.0f, 1.0f,
                             1.0f, 3);
        return 1;
    }
    if (anim == GetAnim(80) || anim == GetAnim(81) || anim == GetAnim(84)) {
        if (state == kHeroState_WebZip || state == kHeroState_WebZipLeap) {
            // Saved before the fall is requested, so the speed of the zip or leap is not lost with
            // the state.
            mvExitVelocity = GetSafeLinearVelocity();
            RequestState(kHeroState_Fall);
        }
        return 1;
    }
    if (anim == GetAnim(kSlotGetOff)) {
        RequestState(kHeroState_Fall);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// GetOffPerch (43)

BXVector3 BaseHeroVK::GetAdditionalVelToGetOffPerch(const BXVector3& direction) {
    if (gpAPIPhysic == nullptr) return BXVector3();
    const BXVector3 h = PerchPos(kGameObjHandle_Self);
    TestArcCircleCollisionInputData in;
    // A quarter circle out and down. From the origin along (1, 0, 0) it is centred at (1, 0.3, 0),
    // starts at (0, 0.3, 0) and ends at (1, -0.7, 0).
    in.vCentre = h + direction + BXVector3(0.0f, 0.3f, 0.0f);
    in.vStart = h + BXVector3(0.0f, 0.3f, 0.0f);
    in.vEnd = BXVector3(in.vCentre) - BXVector3(0.0f, 1.0f, 0.0f);
    in.fRadius = 1.0f;
    in.uiEnvMask = 0x2000101;
    float fraction = 0.0f;
    BUVector3 hit(0.0f, 0.0f, 0.0f);
    if (!gpAPIPhysic->TestArcCircleCollision(in, fraction, hit)) return BXVector3();
    const uint32_t anim = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, kGetOffAnimCRC) : 0xFFFFFFFFu;
    if (anim == 0xFFFFFFFFu || gpAPIAnimation == nullptr) return BXVector3();
    const float duration = gpAPIAnimation->AnimationGetDuration(anim);
    BUVector3 motion(0.0f, 0.0f, 0.0f);
    gpAPIAnimation->AnimationGetMoveBoneFinalPosition(anim, &motion, nullptr);
    const BXVector3 toHit(hit.x - h.x, 0.0f, hit.z - h.z);
    const float speed = zipperch::GetOffSpeed(toHit.Length(), BXVector3(motion.x, 0.0f, motion.z).Length(), duration);
    return direction * speed;
}

// Steps off toward the stick, or along the present facing if the stick is at rest. The facing is
// set before the animation and the speed, as both go by that direction.
void BaseHeroVK::EnterGetOffPerch(uint32_t previous) {
    float m = 0.0f;
    BXVector3 d = GetInputDirectionRelativeToCam(&m);
    if (m > 1e-6f && d.SquaredLength() > 1e-6f && gpAPIGameObj != nullptr) {
        d.Normalize();
        const BXVector3 up(0.0f, 1.0f, 0.0f);
        mLookHelper.SetLookAt(d, up);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &d, nullptr);
    } else {
        PerchPos(kGameObjHandle_Self, nullptr, &d);
    }
    PlayMainAnim(kSlotGetOff, 0x18, 1, 0.1f);
    const BXVector3 extra = GetAdditionalVelToGetOffPerch(d);
    const BXVector3 scale(1.0f, 1.0f, 1.0f);
    PhysicUtil::SetMoveByAnimResidualVelocity(maPhysicModules[0], &extra, &scale);
    // The body carries the animation's root motion (forward over its length) and the extra speed,
    // so the step off the edge happens whether or not the move-by-animation module drives it.
    float rootSpeed = 0.0f;
    const uint32_t length = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, kGetOffAnimCRC) : 0xFFFFFFFFu;
    if (length != 0xFFFFFFFFu && gpAPIAnimation != nullptr) {
        const float duration = gpAPIAnimation->AnimationGetDuration(length);
        BUVector3 motion(0.0f, 0.0f, 0.0f);
        gpAPIAnimation->AnimationGetMoveBoneFinalPosition(length, &motion, nullptr);
        // Average speed of the root motion: 1.2 units in 0.6 seconds give 2. An animation without
        // length adds nothing.
        if (duration > 1e-6f) rootSpeed = BXVector3(motion.x, 0.0f, motion.z).Length() / duration;
    }
    BXVector3 flatDir(d.x, 0.0f, d.z);
    if (flatDir.SquaredLength() > 1e-6f) flatDir.Normalize();
    SetSafeLinearVelocity(extra + flatDir * rootSpeed);
    mvFallVelocity = BXVector3();
    SetGravityY(0.0f);
    // The step off keeps the camera of the state it came from. The two tests guard the read and
    // the write of the slot table.
    if (previous < muiStateTableCount && muiStateTableCount > kHeroState_GetOffPerch) {
        mpuiStateCameraSlots[kHeroState_GetOffPerch] = mpuiStateCameraSlots[previous];
    }
    // Without the get-off animation the hero steps off at once: the fall takes over.
    if (GetAnim(kSlotGetOff) == kNoAnim) {
        SetGravityY(kStateGravity);
        SetSafeLinearVelocity(d * 2.0f);
        RequestState(kHeroState_Fall);
    }
}

// Keeps the exit velocity current on each frame, since the end of the get-off animation requests
// the fall without setting it. Upward speed is cut to zero, so the step off does not start the
// fall with a rise.
void BaseHeroVK::UpdateGetOffPerch(float dt) {
    UpdateGroundDetection();
    if (CheckWebSwing(dt, false) || CheckAirToCrawl(dt)) return;
    BXVector3 v = GetSafeLinearVelocity();
    if (v.y > 0.0f) v.y = 0.0f;
    mvExitVelocity = v;
}
