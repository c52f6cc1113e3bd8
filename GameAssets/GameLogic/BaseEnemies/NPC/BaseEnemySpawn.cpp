// The enemy base: its spawn from a spawner's record and the spawning states (the spawn
// animation, the search look after a spawn effect, the walk to the initial position).
#include <cstring>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Platform/Os/Log.h"

namespace {

// The enemy's own spawn actions in its parameter block.
constexpr uint32_t kOffEnemySpawnActions = 0x50;
// Sent as the payload of kMsg_PlayGrunt to the hero, so it is the hero who plays this grunt and
// not the enemy.
constexpr uint32_t kGruntSpawnInView = 48;
// The low four bits set. Spawn sends mask 0 for a hidden spawn and UpdateSpawning sends this one
// to undo it.
constexpr uint32_t kSpawnAllRenderCams = 15;
// A distance. It is squared before use, so the test is against 0.0001.
constexpr float kSpawnArrivedAtInitialPos = 0.01f;

}  // namespace

// Takes everything it needs from the record in one pass and ends by choosing a state. Without a
// spawn animation the enemy goes straight to its first state. With one, that state is kept in
// muiInitialState, and the spawning states go on to it when they are done.
void BaseEnemy::Spawn(const SpawnData& data) {
    // Hittable from the start. EnterSpawning takes the group away again for the length of the
    // spawn animation and ExitSpawning gives it back.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kHittableGroup);
    if (data.hTarget != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // A local copy, because the record is const and the message takes a writable pointer.
        GameObjHandle target = data.hTarget;
        gpAPILogic->SendMessage(data.hTarget, nullptr, kMsg_SpawnedFromSpawner, &target);
    }
    // 2. The aggressor: the controlled hero unless the enemy already has a target it keeps.
    if (mKnowledgeBank.mpTarget == nullptr || mKnowledgeBank.mpTarget->hTarget == kInvalidGameObjHandle ||
        (data.ucFlags & kSpawnFlag_KeepTarget) == 0) {
        // The record's target wins over the controlled hero. The aggressor is left alone only if
        // the enemy already has a valid target and the record carries the keep flag.
        const GameObjHandle hero = data.hTarget != kInvalidGameObjHandle ? data.hTarget : PlayerData::GetObjControlled();
        if (hero != kInvalidGameObjHandle) SetAggressor(hero);
    }
    // 3. Zones, the kept values, the current transform as the initial one.
    mhPatrolZone = data.hPatrolZone;
    // One zone in the record serves as both the inner and the outer attack zone.
    mhAttackZoneInner = mhAttackZoneOuter = data.hAttackZone;
    mbWaitingAtInitialPos = false;
    mbSpawnFlag4 = (data.ucFlags & kSpawnFlag_Bit4) != 0;
    muiSpawnerValue = data.uiSpawnerValue;
    mvSpawnTargetPos = data.vTargetPos;
    if (gpAPIGameObj != nullptr) {
        // Read before the initial transform flag is looked at, so an enemy without that flag
        // treats the place where it spawned as its initial one.
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &mvInitialAxes[0], &mvInitialAxes[1], &mvInitialAxes[2], &mvInitialPos);
    }
    // 4. Active, weapon drawn.
    Activate(true);
    ToggleWeapon(true);
    // 5.
    mhSpawnAnim = data.hSpawnAnim;
    mbSpawnAnimDrivesMove = (data.ucFlags & kSpawnFlag_AnimDrivesMove) != 0;
    mhSpawner = data.hSpawner;
    mbSpawnedBySpawner = data.hSpawner != kInvalidGameObjHandle;
    mhSpawnController = data.hSpawnController;
    const bool useInitial = (data.ucFlags & kSpawnFlag_UseInitialTransform) != 0;
    if (useInitial) {
        // Replaces the transform just read. The enemy itself is not moved here: it walks from
        // where it stands to this position in the SpawnMoveToInitialPos state.
        mvInitialPos = data.vInitialPos;
        mvInitialAxes[0] = data.vInitialRight;
        mvInitialAxes[1] = data.vInitialUp;
        mvInitialAxes[2] = data.vInitialAt;
    }
    // Shared by the two patrol branches. It is not called when the initial transform is used, even
    // if the record names a patrol point.
    auto takeFirstPoint = [&] {
        mhPatrolPoint = mhFirstPatrolPoint = data.hFirstPatrolPoint;
        // Reset first, so values of an earlier point cannot remain if the message brings no
        // answer.
        mPatrolPointData = PatrolPointData();
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhPatrolPoint, nullptr, kMsg_GetPatrolPointData, &mPatrolPointData);
        // Bit 0 of the point's flags keeps the threat sensor from detecting the aggressor.
        mThreatSensor.SetCannotDetectAggressor((mPatrolPointData.uiFlags & 1u) != 0);
    };
    char line[48];
    MakeLogName(mhOwnObject, line, sizeof line);
    // All bits set means no spawn animation. The order of the tests below matters: the initial
    // transform comes before a patrol point, and the plain initial state is the last resort.
    if (mhSpawnAnim == 0xFFFFFFFFu) {
        // 6. Straight into the first state.
        if (useInitial) {
            SetNextState(kState_SpawnMoveToInitialPos, kMainLayer);
        } else if (data.hFirstPatrolPoint == kInvalidGameObjHandle) {
            // Set here because this branch has no state of its own for it. The walk to the initial
            // position sets it in EnterSpawnMoveToInitialPos, and a patrolling enemy is not made
            // aggressive here.
            SetAgressive(true);
            SetNextState(muiInitialState, kMainLayer);
        } else {
            takeFirstPoint();
            SetNextState(kState_PatrolMove, kMainLayer);
        }
    } else {
        // 7. The spawn animation first.
        if (useInitial) {
            // Only stored for now: UpdateSpawning or UpdateSpawningSearch moves on to it. With
            // neither an initial transform nor a patrol point, muiInitialState keeps the value it
            // already had.
            muiInitialState = kState_SpawnMoveToInitialPos;
        } else if (data.hFirstPatrolPoint != kInvalidGameObjHandle) {
            muiInitialState = kState_PatrolMove;
            takeFirstPoint();
        }
        // A patrolling enemy is not aggressive yet.
        SetAgressive(muiInitialState != kState_PatrolMove);
        // EnterSpawning reads mbFadeInMark, which is set only further down. The fade-in therefore
        // relies on the state being entered after this method has finished, not within this call.
        SetNextState(kState_Spawning, kMainLayer);
        if (data.eSpawnEffect == kSpawnEffect_Hidden) {
            // Makes UpdateSpawning give the render mask back on its second update, and makes
            // ExitSpawning pass through the search state.
            mbSpawnEffectMark = true;
            uint32_t none = 0;
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_SetRenderCamMask, &none);
        } else if (data.eSpawnEffect == kSpawnEffect_FadeIn) {
            // Opacity 0 over no time, so the enemy starts out invisible. EnterSpawning then brings
            // it up to 1 over the length of the animation.
            OpacityManager::ChangeObjectOpacity(mhOwnObject, 0.0f, 0.0f, false, false);
            mbFadeInMark = true;
        }
        // 8. A grunt when the spawn effect happens in the player's view.
        if ((mbSpawnEffectMark || mbFadeInMark) && gpAPICamera != nullptr && gpAPILogic != nullptr) {
            // The view test uses a sphere of radius 1 at the enemy's position. Without a render
            // camera or a controlled hero there is no grunt.
            const GameObjHandle camera = gpAPICamera->GetRenderCam(0);
            const GameObjHandle hero = PlayerData::GetObjControlled();
            if (camera != kInvalidGameObjHandle && hero != kInvalidGameObjHandle &&
                gpAPICamera->IsSphereInFrustum(camera, nullptr, OwnPos(), 1.0f)) {
                uint32_t grunt = kGruntSpawnInView;
                gpAPILogic->SendMessage(hero, nullptr, kMsg_PlayGrunt, &grunt);
            }
        }
    }
    VK_LOG("enemy", "F%u %s spawn anim %d point %d", camlog::Frame(), line, mhSpawnAnim != 0xFFFFFFFFu ? 1 : 0,
           data.hFirstPatrolPoint != kInvalidGameObjHandle ? 1 : 0);
    // 9. The enemy's own spawn actions.
    const trigger::Block block(mpEnemyParamBlock);
    // Sent last, when the target, the zones and the next state are already set.
    block.SendList(kOffEnemySpawnActions);
}

// Holds the enemy still and unhittable while the animation plays: no gravity, no mass, no
// velocity. ExitSpawning undoes the group, the gravity and the mass, so a change here needs its
// counterpart there.
void BaseEnemy::EnterSpawning(uint32_t) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, kHittableGroup);
    DisableGravity();
    if (gpAPIPhysic != nullptr) {
        // The physics context depends on whether the spawn animation moves the enemy: 5 if it
        // does, 0 if not.
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, mbSpawnAnimDrivesMove ? 5u : 0u);
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    PlayAnim(mhSpawnAnim, 1, 0.0f, 0, 2, nullptr, 1.0f, 0.0f);
    // Must follow PlayAnim, since it asks for the length of the animation just started. The value
    // is both the state's timer and the time of the fade-in below.
    mfStateTimer = GetAnimDuration(0);
    // The fade-in lasts as long as the spawn animation.
    if (mbFadeInMark) OpacityManager::ChangeObjectOpacity(mhOwnObject, 1.0f, mfStateTimer, false, false);
    // UpdateSpawning counts from here, so its first update sees 1.
    muiSpawnFrameCount = 0;
}

// Ends in one of two ways: by the animation's time if the enemy has no spawn controller, or when
// the controller says so, in which case the timer is not looked at.
void BaseEnemy::UpdateSpawning(float dt) {
    ++muiSpawnFrameCount;
    // Equality makes this happen once: the count is 1 on the first update, 2 on the second, and
    // past it from then on. A hidden enemy is thus kept out of the render cameras until its
    // animation has begun.
    if (mbSpawnEffectMark && muiSpawnFrameCount == 2 && gpAPILogic != nullptr) {
        uint32_t all = kSpawnAllRenderCams;
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SetRenderCamMask, &all, 4, kPostQueue_Auto);
    }
    if (mhSpawnController == kInvalidGameObjHandle) {
        mfStateTimer -= dt;
        if (mfStateTimer <= 0.0f) SetNextState(muiInitialState, kMainLayer);
        return;
    }
    // Preset to done, so a controller that writes no answer lets the enemy go on instead of
    // holding it in this state for good.
    uint8_t done = 1;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhSpawnController, nullptr, kMsg_IsSpawnDone, &done);
    if (done != 0) SetNextState(muiInitialState, kMainLayer);
}

// Gives back what EnterSpawning took away, and sends an enemy with a spawn effect through the
// search state first.
void BaseEnemy::ExitSpawning(uint32_t) {
    if (mbSpawnEffectMark || mbFadeInMark) {
        mbSpawnEffectMark = mbFadeInMark = false;
        // Overrides the state UpdateSpawning asked for. Nothing is lost by it, because
        // muiInitialState still holds the destination and the search state goes on to it.
        SetNextState(kState_SpawningSearch, kMainLayer);
    }
    EnableGravity();
    // Mass was 0 during the animation. Without parameters the enemy gets a mass of 1.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, mpEnemyParams != nullptr ? mpEnemyParams->fMass : 1.0f);
    ResetPhysic();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kHittableGroup);
}

// A class without a search animation skips the state at once. Otherwise the state lasts as long as
// the animation, timed in the same way as the spawn animation.
void BaseEnemy::EnterSpawningSearch(uint32_t) {
    if (ResolveAnimSet(kAnimSpawningSearch) == 0xFFFFFFFFu) {
        SetNextState(muiInitialState, kMainLayer);
        return;
    }
    PlayAnimSet(kAnimSpawningSearch, 1, 0.2f, 0, 2, 1.0f, 0.0f, true, nullptr);
    mfStateTimer = GetAnimDuration(0);
}

void BaseEnemy::UpdateSpawningSearch(float dt) {
    mfStateTimer -= dt;
    if (mfStateTimer <= 0.0f) SetNextState(muiInitialState, kMainLayer);
}

// Asks for a path to the initial position; UpdateSpawnMoveToInitialPos then follows it. Physics
// context 7 holds for the walk, and the exit sets 3.
void BaseEnemy::EnterSpawnMoveToInitialPos(uint32_t) {
    SetAgressive(true);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 7);
    const BXVector3 d = OwnPos() - mvInitialPos;
    // Both sides are squared, which saves a root. At 0.005 away, 0.000025 is below 0.0001 and the
    // enemy has arrived; at 0.02 away, 0.0004 is above it and the enemy walks.
    if (d * d <= kSpawnArrivedAtInitialPos * kSpawnArrivedAtInitialPos) {
        // Combat idle and not muiInitialState: after a spawn animation muiInitialState is this
        // very state, and the enemy would enter it again.
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    PlayAnimSet(0, 1, 0.1f, 0, 2, 1.0f, 0.0f, false, nullptr);
    AIPathRequest request;
    request.fProbeBelow = 20.0f;
    request.fProbeAbove = 2.0f;
    request.bUseLocks = 1;
    request.eGroupId = 0;
    request.fStartPlaceRadius = request.fGoalPlaceRadius = 2.0f;
    request.fStartPlaceHeight = request.fGoalPlaceHeight = 1.0f;
    request.ePriority = 2;
    GetPath(mvInitialPos, request);
}

void BaseEnemy::UpdateSpawnMoveToInitialPos(float dt) {
    // The request may still be waiting in the queue, in which case the enemy stands and tries
    // again next update. If no path exists it gives up the walk and fights from where it is.
    if (mpPathfinding == &mPathModule) {
        const PathfindingModule& module = mPathModule.mModule;
        if (module.mucState == PathfindingModule::kState_Queued) return;
        if (module.mucState == PathfindingModule::kState_NoPath) {
            SetNextState(kState_CombatIdle, kMainLayer);
            return;
        }
    }
    // Starts as the enemy's own position and is handed to UpdateAdvanceInPath to fill in, so the
    // steering point always has a defined value.
    BXVector3 steer = OwnPos();
    const uint32_t status = UpdateAdvanceInPath(dt, true, &steer);
    // These three statuses all end the walk in combat idle, with no second request for a path.
    if (status == 0 || status == 3 || status == 4) {
        SetNextState(kState_CombatIdle, kMainLayer);
    } else if (status == PathfindingModule::kStatus_Special) {
        HandlePathAdvanceSpecialAction();
    } else {
        CarryAlongPath(dt, steer);
    }
}

void BaseEnemy::ExitSpawnMoveToInitialPos(uint32_t) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, 3);
}
