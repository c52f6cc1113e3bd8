// The enemy base: the counter blow to the hero's web strike and the aerial web pull toward a
// point.
#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// These are entry numbers, not cues: PlayAnimSet and EntryCompleted take them as they are, while a
// duration needs ResolveAnimSet first, which yields 0xFFFFFFFF when there is no cue.
constexpr uint32_t kAnimCounterIn = 61, kAnimCounterBlow = 62, kAnimPullIn = 94, kAnimPull = 95;
constexpr uint32_t kCounterHittableMask = 0x20;
// Compared with a squared length, so the reach itself is the root, about 2.51 units.
constexpr float kCounterReachSquared = 6.3202f;
constexpr float kCounterGrace = 1.0f;

// The payload is the address of this function's own parameter, so it is valid only while
// SendMessage runs. A queued message could not carry it.
void TellCounter(uint32_t on) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_WebStrikeCountered, &on);
}

void PullContext(uint32_t c) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, c);
}

}  // namespace

// Two clocks are set here. mfStateTimer gives the target 2 seconds to come into reach, and
// mfCounterTimeout limits the part after that. The group mask removed here and the hero's notice
// are both undone in ExitWebStrikeCounter.
void BaseEnemy::EnterWebStrikeCounter(uint32_t) {
    PlayAnimSet(kAnimCounterIn, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kCounterHittableMask);
    TellCounter(1);
    mfStateTimer = 2.0f;
    // Ends even when the animation data never leads into the blow (entry 62).
    const float d = GetAnimDuration(0);
    // A clip of 1.5 s gives a limit of 2.5 s. A zero, negative or non-finite duration counts as 0
    // and leaves just the grace second.
    mfCounterTimeout = (std::isfinite(d) && d > 0.0f ? d : 0.0f) + kCounterGrace;
}

void BaseEnemy::ExitWebStrikeCounter(uint32_t) {
    SetTimeScaleEffected(true);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCounterHittableMask);
    TellCounter(0);
}

void BaseEnemy::UpdateWebStrikeCounter(float dt) {
    float scale = 1.0f;
    SyncTimeScaleWithTarget(scale);
    // While waiting, the early return keeps mfCounterTimeout from running, so its full length is
    // still there when the blow starts.
    if (mbCounterWaitForTarget) {
        const BXVector3 d = OwnPos() - mKnowledgeBank.mvTargetPos;
        if (d.SquaredLength() <= kCounterReachSquared) {
            PlayAnimSet(kAnimCounterBlow, 24, 0.0f, 0, 0, 1.0f, 0.0f, false, nullptr);
            mbCounterWaitForTarget = false;
        }
        mfStateTimer -= dt;
        if (mfStateTimer < 0.0f) SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    mfCounterTimeout -= dt;
    const bool blown = EntryCompleted(kAnimCounterBlow);
    if (blown || mfCounterTimeout < 0.0f) {
        if (!blown) VK_LOG("enemy", "F%u %s counter without its blow ends", camlog::Frame(), LogName());
        SetNextState(kState_CombatIdle, kMainLayer);
        // Motion left over from the counter would otherwise carry on into combat idle.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

// Linear blend with the fraction held to 0..1: time 0.25 of duration 0.5 gives the midpoint. A
// zero or non-finite duration yields the destination at once.
BXVector3 BaseEnemy::AerialPullPoint(const BXVector3& from, const BXVector3& to, float time, float duration) {
    float f = std::isfinite(duration) && duration > 0.0f ? time / duration : 1.0f;
    // Written as a negation so that a NaN fraction also becomes 1.
    if (!(f < 1.0f)) f = 1.0f;
    if (f < 0.0f) f = 0.0f;
    return from + (to - from) * f;
}

// The follow module first gets the enemy's own position, so it holds still in the air until an
// update moves the goal. With no cue the duration is 0, and the first step then aims straight at
// the pull point.
void BaseEnemy::EnterAerialWebPullIn(uint32_t) {
    PlayAnimSet(kAnimPullIn, 24, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
    mbAerialPullHold = true;
    mfPullTime = 0.0f;
    const uint32_t cue = ResolveAnimSet(kAnimPullIn);
    mfPullDuration = cue != 0xFFFFFFFFu ? AnimUtil::GetFirstDuration(cue) : 0.0f;
    DisableGravity();
    PhysicUtil::SetFollowPositionParams(muiFollowModule, OwnPos());
    PullContext(8);
}

void BaseEnemy::ExitAerialWebPullIn(uint32_t to) {
    SetTimeScaleEffected(true);
    // The pull that follows still needs gravity off and the pull point kept; ExitAerialWebPull
    // restores both. Any other next state has to be cleaned up here.
    if (to == kState_AerialWebPull) return;
    EnableGravity();
    mvAerialPullPos = BXVector3(0.0f, 0.0f, 0.0f);
}

void BaseEnemy::UpdateAerialWebPullIn(float dt) {
    float scale = 1.0f;
    SyncTimeScaleWithTarget(scale);
    UpdateAerialWebPullPostPhysic(dt);
    if (EntryCompleted(kAnimPullIn)) SetNextState(kState_AerialWebPull, kMainLayer);
}

void BaseEnemy::UpdateAerialWebPullPostPhysic(float dt) {
    // A zero vector means that no pull point is set, which is why the exits reset it to zero.
    if (!mbAerialPullHold || mvAerialPullPos.SquaredLength() == 0.0f) return;
    mfPullTime += dt;
    // The blend starts from the current position, not from where the pull began, so the fraction
    // applies to the gap that remains: at half the duration the goal lies halfway along what is
    // left.
    PhysicUtil::SetFollowPositionParams(muiFollowModule, AerialPullPoint(OwnPos(), mvAerialPullPos, mfPullTime, mfPullDuration));
}

void BaseEnemy::EnterAerialWebPull(uint32_t) {
    PullContext(5);
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target != nullptr) {
        BXVector3 d = target->vPos - OwnPos();
        // A target at the same spot, or a non-finite position, gives no direction to normalise, so
        // the enemy then keeps its facing.
        if (std::isfinite(d.SquaredLength()) && d.SquaredLength() > 1e-12f) {
            d = d * (1.0f / std::sqrt(d.SquaredLength()));
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(d.x, d.y, d.z);
            const BXVector3 p = OwnPos();
            const BUVector3 own(p.x, p.y, p.z);
            GOUtil::SafeSetPos(kGameObjHandle_Self, nullptr, &up, &front, &own);
        }
    }
    mfPullTime = 0.0f;
    const uint32_t cue = ResolveAnimSet(kAnimPull);
    mfPullDuration = cue != 0xFFFFFFFFu ? AnimUtil::GetFirstDuration(cue) : 0.0f;
    PlayAnimSet(kAnimPull, 24, 0.2f, 0, 2, 1.0f, 0.0f, false, nullptr);
}

void BaseEnemy::ExitAerialWebPull(uint32_t) {
    EnableGravity();
    mvAerialPullPos = BXVector3(0.0f, 0.0f, 0.0f);
}

void BaseEnemy::UpdateAerialWebPull(float) {
    // The end of the animation is the only way out from here; the exit to the fall state turns
    // gravity back on.
    if (EntryCompleted(kAnimPull)) SetNextState(kState_Fall, kMainLayer);
}
