// The enemy base: the messages of its moves and idle waits, its spawn, its body effects, its voice
// and its patrol point, the contacts and animation events others forward to it, and the trigger
// actions relayed as a query. The behaviour behind them (moves, spawns, patrols, voice) comes
// later; until then the operations they call answer neutrally.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"

namespace {

// The body data's effect fields: a 16-bit offset counted from the field to the effect's block.
constexpr uint32_t kOffBodyFX = 112, kOffBodyFX2 = 116;
constexpr uint32_t kAnimSetPursuitStop = 46;

}  // namespace

bool BaseEnemy::StartBodyFX(uint32_t field, FXResultSlot* slot) {
    const void* bodyData = DataRecord(muiBodyDataCRC);
    const camparams::Reader body(bodyData);
    if (!body.Valid() || body.Size() < field + 2) return false;
    uint16_t rel = 0;
    std::memcpy(&rel, static_cast<const uint8_t*>(bodyData) + field, 2);
    if (rel == 0) return false;
    const uint64_t at = uint64_t(field) + rel;
    if (at + ParamDescBlocks::FXPlayArgs::kSize > body.Size()) return false;
    ParamDescBlocks::FXPlayArgs play;
    if (!ParamDescBlocks::FXPlayArgs::Read(static_cast<const uint8_t*>(bodyData) + at, body.Size() - uint32_t(at), play)) return false;
    FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, &play, slot);
    return true;
}

void BaseEnemy::OnTryToStartMoving() {
    // Only while the move that posted it is still the next state.
    if (GetNextState(kMainLayer) != muiTryMoveState) return;
    bool moveNeeded = false;
    if (TryToStartMoving(&moveNeeded)) return;
    if (!moveNeeded) {
        mfMoveCooldown = 0.5f;
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    mbMoveByPath = true;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (!IsCurrentPlayingAnimSet(kAnimSetPursuitStop, 0)) PlayAnimSet(kAnimSetPursuitStop, 1, 0.15f, 0, 1, 1.0f, 0.0f, true, nullptr);
    EnterCombatPursuit(kState_CombatMove);
}

void BaseEnemy::GoToPatrolPoint(GameObjHandle point) {
    mhPatrolPoint = point;
    muiPatrolState = kState_PatrolMove;
    mPatrolPointData = PatrolPointData();
    if (point != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(point, nullptr, kMsg_GetPatrolPointData, &mPatrolPointData);
    mThreatSensor.SetCannotDetectAggressor((mPatrolPointData.uiFlags & 1u) != 0);
    if (IsDying() || mbAggressive) return;
    if (GetCurrentState(kMainLayer) != kState_PatrolMove) {
        SetNextState(kState_PatrolMove, kMainLayer);
        return;
    }
    if (point == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BXVector3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f), at(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(point, nullptr, &x, &y, &z, &at);
    AIPathRequest request;
    request.fProbeBelow = 20.0f;
    request.fProbeAbove = 2.0f;
    request.bUseLocks = 1;
    request.eGroupId = 0;
    request.bValidateGroup = 0;
    request.fStartPlaceRadius = request.fGoalPlaceRadius = 2.0f;
    request.fStartPlaceHeight = request.fGoalPlaceHeight = 1.0f;
    request.ePriority = 2;
    GetPath(at, request);
}

bool SpawnData::FromBytes(const void* data, uint32_t size, SpawnData* out) {
    if (data == nullptr || size < kWireSize || out == nullptr) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    auto word = [b](uint32_t at) {
        uint32_t w = 0;
        std::memcpy(&w, b + at, 4);
        return w;
    };
    auto vec = [b](uint32_t at) {
        float v[3];
        std::memcpy(v, b + at, sizeof v);
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) ? BXVector3(v[0], v[1], v[2]) : BXVector3(0.0f, 0.0f, 0.0f);
    };
    out->hTarget = word(0x00);
    out->vTargetPos = vec(0x04);
    out->hSpawnAnim = word(0x10);
    out->vInitialPos = vec(0x14);
    out->vInitialRight = vec(0x20);
    out->vInitialUp = vec(0x2C);
    out->vInitialAt = vec(0x38);
    out->hSpawner = word(0x44);
    out->hSpawnController = word(0x48);
    out->uiSpawnerValue = word(0x4C);
    out->hPatrolZone = word(0x50);
    out->hAttackZone = word(0x54);
    out->hFirstPatrolPoint = word(0x58);
    out->eSpawnEffect = word(0x5C);
    out->ucGeneration = b[0x60];
    out->ucFlags = b[0x61];
    return true;
}

void SpawnData::ToBytes(uint8_t (&out)[kWireSize]) const {
    std::memset(out, 0, sizeof out);
    auto word = [&out](uint32_t at, uint32_t w) { std::memcpy(out + at, &w, 4); };
    auto vec = [&out](uint32_t at, const BXVector3& v) {
        const float f[3] = {v.x, v.y, v.z};
        std::memcpy(out + at, f, sizeof f);
    };
    word(0x00, hTarget);
    vec(0x04, vTargetPos);
    word(0x10, hSpawnAnim);
    vec(0x14, vInitialPos);
    vec(0x20, vInitialRight);
    vec(0x2C, vInitialUp);
    vec(0x38, vInitialAt);
    word(0x44, hSpawner);
    word(0x48, hSpawnController);
    word(0x4C, uiSpawnerValue);
    word(0x50, hPatrolZone);
    word(0x54, hAttackZone);
    word(0x58, hFirstPatrolPoint);
    word(0x5C, eSpawnEffect);
    out[0x60] = ucGeneration;
    out[0x61] = ucFlags;
}

void BaseEnemy::DeactivateAttackCol() {
    mHitHelper.Reset();
    if (mpEnemyParams == nullptr || gpAPIPhysic == nullptr) return;
    for (const uint32_t crc : {mpEnemyParams->auiWords5To11[5], mpEnemyParams->auiWords5To11[6]}) {
        const int32_t prim = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
        if (prim >= 0) gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(prim), 0x11);
    }
}

bool BaseEnemy::HandleMoveAndBodyMessage(uint32_t message, void* data, uint32_t size, int32_t* result) {
    const bool sized = size != GLPostedMessage::kUnknownSize;
    auto has = [&](uint32_t need) { return data != nullptr && (!sized || size >= need); };
    auto word = [&] {
        uint32_t w = 0;
        std::memcpy(&w, data, 4);
        return w;
    };
    *result = kMessageToBase;
    switch (message) {
        case kMsg_PhysicPrimCollision:
            if (data != nullptr && HandlePhysicPrimCol(data)) *result = 0;
            return true;
        case PSColModelBC::kMsg_PhysicPrimCollisionWithEnv:
            if (data != nullptr) HandlePhysicPrimColWithEnv(data);
            return true;
        case kMsg_PSRedirectorPostUpdate:
            HandlePSRedirectorPostUpdate(data);
            *result = 1;
            return true;
        case kMsg_PhysicPrimCollisionRedirected:
            if (data != nullptr) HandlePhysicPrimCol(data);
            return true;
        case kMsg_PathRequestDone:
            HandlePathfinding();
            return true;
        case kMsg_ForwardAnimEvent:
            if (has(sizeof(RedirectionMessageData))) {
                RedirectionMessageData forward;
                std::memcpy(&forward, data, sizeof forward);
                HandleRedirectionMessage(forward);
            }
            return true;
        case kMsg_PostAnimEvent:
            if (data != nullptr && HandlePostAnimEvent(data)) *result = 0;
            return true;
        case kMsg_DeactivateAttackCol:
            DeactivateAttackCol();
            return true;
        case kMsg_CameraRelayAction:  // a trigger action asked as a query: its result written back
            if (has(sizeof(CameraRelayActionData))) {
                RunRelayedAction(data, [this](void* action) { return action != nullptr ? HandleAction(static_cast<DoActionData*>(action)) : 0; });
            }
            return true;
        case kMsg_TryToStartMoving:
            OnTryToStartMoving();
            *result = 1;
            return true;
        case kMsg_TryIdleWaiting:
        case kMsg_TryIdleWaitingAlt:
        case kMsg_TryIdleWaitingWithFlag:
            TryIdleWaiting();
            return true;
        case kMsg_Spawn: {
            // A posted record shorter than its wire size is refused.
            SpawnData spawn;
            if (data != nullptr && SpawnData::FromBytes(data, sized ? size : SpawnData::kWireSize, &spawn)) Spawn(spawn);
            *result = 1;
            return true;
        }
        case kMsg_QuerySpawnTargetPos:
            if (has(12)) {
                const float v[3] = {mvSpawnTargetPos.x, mvSpawnTargetPos.y, mvSpawnTargetPos.z};
                std::memcpy(data, v, sizeof v);
            }
            *result = 1;
            return true;
        case kMsg_StartBodyFX:
            StartBodyFX(kOffBodyFX, &mBodyFX);
            return true;
        case kMsg_StopBodyFX: {
            mBodyFX.StopAndForget();
            return true;
        }
        case kMsg_StartBodyFX2:
            StartBodyFX(kOffBodyFX2, nullptr);
            return true;
        case kMsg_ReplaceVOAnim:
            if (has(4) && !IsDying() && !mbAggressive) {
                mhReplaceVOAnim = word();
                StartReplaceVOAnim();
            }
            return true;
        case kMsg_GoToPatrolPoint:
            GoToPatrolPoint(has(4) ? word() : kInvalidGameObjHandle);
            return true;
        case kMsg_EnemyNoticeA:
        case kMsg_EnemyNoticeB:
            return true;
        default:
            return false;
    }
}
