// The demo enemy stand-in.
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The stand-in list's clips by entry (animation cues by name CRC; entries not listed play
// nothing).
struct ListEntry {
    uint32_t uiEntry;
    const char* szCue;
};
constexpr ListEntry kListEntries[] = {
    {DemoEnemy::kAnimIdle, "EnemyIdle"},
    {DemoEnemy::kAnimSwing, "EnemySwing"},
    {DemoEnemy::kAnimFlinch, "EnemyFlinch"},
    {DemoEnemy::kAnimStop, "EnemyStop"},
};

BaseEnemyParams MakeParams() {
    BaseEnemyParams p;
    p.uiBodyPrimCRC = BUCRCGenerate("EnemyCapsule");
    return p;
}

}  // namespace

// The body capsule of the enemy model; the targeting bone is looked up by InitParams.
BaseEnemyParams DemoEnemy::smParams = MakeParams();

const BaseEnemyParams* DemoEnemy::NamedParams() {
    // The demo's template, named in the log (and its copies after it) from its construction on.
    camlog::AddKnownName("DemoEnemy");
    return &smParams;
}

void DemoEnemy::InitParams() {
    // The targeting bone is the model's chest: the hero's target searches aim at it (the feet
    // would put the floor in their line of sight), and so do his hits and web shots.
    // Its eyes are the model's head: a sight ray from the feet would meet a knee-high wall.
    if (gpAPI3dObj != nullptr) {
        smParams.uiTargetBoneCRC = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kTargetingBoneCRC);
        smParams.uiEyeBoneCRC = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, BUCRCGenerate(kEyeBoneName));
    }
}

DemoEnemy::DemoEnemy(void* paramData) : BaseEnemy(NamedParams(), kState_DemoStepToSlot + 1, paramData), mvWalkGoal(0.0f, 0.0f, 0.0f) {
    for (uint32_t& a : mauiAnimList) a = 0xFFFFFFFFu;
    SetStateFn(kState_DemoWalkTo, UpdateFn(&DemoEnemy::UpdateWalkTo), StateFn(&DemoEnemy::EnterWalkTo), nullptr, nullptr,
               nullptr, nullptr, kState_Active);
    // The attack's update is the class's: the base's bookkeeping around the swing (a template
    // holds no states).
    if (!IsTemplate()) SetStateFn(kState_CombatAttack, UpdateFn(&DemoEnemy::UpdateSwing), StateFn(&DemoEnemy::EnterSwing), StateFn(&DemoEnemy::ExitSwing),
               nullptr, nullptr, nullptr, kState_ExecutingOrder);
    if (!IsTemplate()) SetStateFn(kState_DemoStepToSlot, UpdateFn(&DemoEnemy::UpdateStepToSlot), StateFn(&DemoEnemy::EnterStepToSlot), nullptr,
               nullptr, nullptr, nullptr, kState_AwaitingOrder);
    mSwing.uiType = kSwingType;
    mSwing.uiDamage = kSwingDamage;
}

void DemoEnemy::InitClassSpecific() {
    CombatOrderStates[0] = kState_CombatIdle;
    CombatOrderStates[1] = kState_CombatOrderIdle;
    CombatOrderStates[3] = kState_CombatAttack;
    CombatOrderStates[5] = kState_MeleeTaunt;
    CombatOrderStates[6] = kState_OrderedCombatMove;
    CombatOrderStates[7] = kState_CombatAttack;  // a pattern's attack (act sub-type 0)
    // No start animations: near the slot it steps there straight, further it goes by path.
    CombatOrderStates[11] = kState_DemoStepToSlot;
    CombatOrderStates[12] = kState_CombatPursuit;
    CombatOrderStates[13] = kState_CombatPursuit;
}

void DemoEnemy::EnterStepToSlot(uint32_t) { mfWalkTime = 0.0f; }

void DemoEnemy::UpdateStepToSlot(float dt) {
    UpdateLookAt(dt, 1.0f);
    mfWalkTime += dt;
    BXVector3 to = mKnowledgeBank.mCurrentOrder.vObjective - OwnPos();
    to.y = 0.0f;
    if (!(to.SquaredLength() > kStepArrival * kStepArrival) || mfWalkTime > kStepSeconds) {
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    WalkToward(dt, mKnowledgeBank.mCurrentOrder.vObjective, kWalkSpeed);
}

void DemoEnemy::EnterSwing(uint32_t previous) {
    EnterCombatAttack(previous);
    mHitHelper.Reset();
    mHitHelper.mhOwner = mhOwnObject;
    mHitHelper.mpCurrentDef = &mSwing;
    mfSwingTime = 0.0f;
    PlayAnimSet(kAnimSwing, 0, 0.1f, 0, 0, 1.0f, 0.0f, false, nullptr);
    ActivateAttackCol(true, BUCRCGenerate("EnemyFist"));
    // A copy without a body of its own has no fist primitive to collide: its swing lands by reach.
    mbSwingByReach = gpAPIPhysic == nullptr || gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, BUCRCGenerate("EnemyFist")) < 0;
    VK_LOG("enemy", "F%u %s swings", camlog::Frame(), LogName());
}

void DemoEnemy::UpdateSwing(float dt) {
    UpdateLookAt(dt, 1.0f);
    const float before = mfSwingTime;
    // The lunge while the fist is out, to within reach of the hero.
    if (before < kSwingOnSeconds && mKnowledgeBank.mfTargetFlatDistance > kLungeStop) {
        BXVector3 to = mKnowledgeBank.mvTargetPos - OwnPos();
        to.y = 0.0f;
        const float d = to.Length();
        if (d > kLungeStop) WalkToward(dt, OwnPos() + to * ((d - kLungeStop) / d), kLungeSpeed);
    }
    mfSwingTime += dt;
    if (mbSwingByReach && before < kSwingOnSeconds) SwingReach();
    if (before < kSwingOnSeconds && mfSwingTime >= kSwingOnSeconds) {
        ActivateAttackCol(false, BUCRCGenerate("EnemyFist"));
        mHitHelper.mpCurrentDef = nullptr;
    }
    if (mfSwingTime >= kSwingSeconds) SetNextState(kState_CombatIdle, kMainLayer);
}

void DemoEnemy::SwingReach() {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    if (target == nullptr || target->hTarget == kInvalidGameObjHandle || mHitHelper.WasHit(target->hTarget)) return;
    if (!SwingReaches(OwnPos(), OwnForward(), mKnowledgeBank.mvTargetPos)) return;
    // The fist's contact as the physics would report it: on the target's aim point, its normal
    // from the target toward the fist.
    PhysicPrimCollision_MsgData contact;
    contact.hOther = target->hTarget;
    const BXVector3 aim = target->vAimPos;
    contact.vPoint = BUVector3(aim.x, aim.y, aim.z);
    BXVector3 n = OwnPos() - mKnowledgeBank.mvTargetPos;
    n.y = 0.0f;
    if (n.SquaredLength() > 1e-8f) n.Normalize();
    contact.vNormal = BUVector3(n.x, n.y, n.z);
    contact.ucOwnFlag = 1;
    HandleCollision(&contact);
}

bool DemoEnemy::SwingReaches(const BXVector3& pos, const BXVector3& forward, const BXVector3& target) {
    BXVector3 to = target - pos;
    to.y = 0.0f;
    const float d = std::sqrt(to.x * to.x + to.z * to.z);
    if (!(d <= kSwingReach) || !(std::fabs(target.y - pos.y) <= kSwingHeight)) return false;
    if (d < 1e-4f) return true;
    const float f = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    return f > 1e-4f && (forward.x * to.x + forward.z * to.z) / (d * f) >= kSwingCone;
}

void DemoEnemy::ExitSwing(uint32_t next) {
    if (mfSwingTime < kSwingOnSeconds) ActivateAttackCol(false, BUCRCGenerate("EnemyFist"));
    mHitHelper.mpCurrentDef = nullptr;
    ExitCombatAttack(next);
}

void DemoEnemy::PostInit() {
    BaseEnemy::PostInit();
    if (IsTemplate()) return;
    // Without a wanted row in extra data, it fights in the first row.
    if (mKnowledgeBank.mucWantedRow == kNoWantedRow) mKnowledgeBank.SetCombatWantedRow(0);
    // Its paths as wide as its body capsule (EnemyCapsule, radius 0.3) and a margin, where the
    // body primitive did not already set them (the path module's 1 m default blocks every edge of
    // the arena's 1 m nav-mesh grid).
    if (mpPathfinding != nullptr && mPathModule.mModule.mfAgentRadius >= 1.0f) mpPathfinding->SetAgentRadius(kBodyRadius + 0.05f);
    PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, true, nullptr);
}

void DemoEnemy::FillStandInAnimList(uint32_t* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) list[i] = 0xFFFFFFFFu;
    for (const ListEntry& e : kListEntries) {
        if (e.uiEntry >= count) continue;
        list[e.uiEntry] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, BUCRCGenerate(e.szCue)) : 0xFFFFFFFFu;
    }
}

void DemoEnemy::InitAnimList() {
    FillStandInAnimList(mauiAnimList, kAnimListCount);
    // The hurt and death entries as the walker's poses: the flinches (9, 10) and the push-back
    // (30) its flinch, the impact (42) and the stand-up (45) its stop; the deaths (14-17) a cue
    // each, since the dying tells its steps apart by their cues.
    if (gpAPIResource != nullptr) {
        const auto cue = [](const char* name) { return gpAPIResource->FindResourceFromCRC(23, BUCRCGenerate(name)); };
        const uint32_t flinch = cue("EnemyFlinch"), stop = cue("EnemyStop");
        for (const uint32_t e : {9u, 10u, 30u}) mauiAnimList[e] = flinch;
        for (const uint32_t e : {42u, 45u}) mauiAnimList[e] = stop;
        mauiAnimList[kAnimDeath] = cue("EnemyDeath");
        mauiAnimList[kAnimDeathFall] = cue("EnemyDeathFall");
        mauiAnimList[kAnimDeathLand] = cue("EnemyDeathLand");
        mauiAnimList[kAnimDeathFly] = cue("EnemyDeathFly");
    }
    mphAnimList = mauiAnimList;
    muiAnimCount = kAnimListCount;
}

int32_t DemoEnemy::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DemoAIProbe) {
        Probe(data);
        return 1;
    }
    if (message == kMsg_DemoCombatZones) {
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
        if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < 12)) return 0;
        GameObjHandle zones[3];
        std::memcpy(zones, data, sizeof zones);
        mhAttackZoneInner = zones[0], mhAttackZoneOuter = zones[1], mhPatrolZone = zones[2];
        mbTargetInAttackZone = false;
        mbFighter = true;
        return 1;
    }
    return BaseEnemy::HandleMessage(message, data);
}

int32_t DemoEnemy::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseEnemy::HandleAction(data);
    // The record: its size word (0 when the trigger left it unset), the action, a word, the
    // object's name; a record too short for the name has none.
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t size = 0, action = 0;
    std::memcpy(&size, record, 4);
    if (size != 0 && size < 8) return BaseEnemy::HandleAction(data);
    std::memcpy(&action, record + 4, 4);
    if (action != kAction_DemoWalkTo) return BaseEnemy::HandleAction(data);
    if (IsTemplate() || gpAPIGameObj == nullptr || (size != 0 && size < 16)) return 1;
    std::memcpy(&muiWalkGoalName, record + 12, 4);
    const GameObjHandle goal = gpAPIGameObj->FindGameObjFromCRC(264, muiWalkGoalName);
    if (goal == kInvalidGameObjHandle) {
        VK_LOG("enemy", "F%u %s walk to crc:%08X: no such object", camlog::Frame(), LogName(), muiWalkGoalName);
        return 1;
    }
    BUVector3 pos;
    gpAPIGameObj->GetPos(goal, nullptr, nullptr, nullptr, nullptr, &pos);
    mvWalkGoal = BXVector3(pos.x, pos.y, pos.z);
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return 1;
    SetNextState(kState_DemoWalkTo, kMainLayer);
    return 1;
}

void DemoEnemy::EnterWalkTo(uint32_t) {
    mfWalkTime = 0.0f;
    // The path as wide as the body capsule (EnemyCapsule, radius 0.3) and a margin.
    if (mpPathfinding != nullptr) mpPathfinding->SetAgentRadius(kBodyRadius + 0.05f);
    UpdateNavMeshInformation();
    GetPath(mvWalkGoal, AIPathRequest());
    VK_LOG("enemy", "F%u %s walks to %.2f %.2f %.2f", camlog::Frame(), LogName(), double(mvWalkGoal.x), double(mvWalkGoal.y),
           double(mvWalkGoal.z));
}

namespace {
DemoEnemy* sapInCombat[DemoEnemy::kMaxInCombat] = {};
uint32_t suiNextAttackFrame = 0;
const DemoEnemy* spLastAttacker = nullptr;
}  // namespace

DemoEnemy::~DemoEnemy() {
    for (DemoEnemy*& e : sapInCombat) e = e == this ? nullptr : e;
    if (spLastAttacker == this) spLastAttacker = nullptr;
}

void DemoEnemy::EnterCombat(uint32_t from) {
    BaseEnemy::EnterCombat(from);
    for (DemoEnemy*& e : sapInCombat) {
        if (e == nullptr || e == this) {
            e = this;
            break;
        }
    }
}

void DemoEnemy::ExitCombat(uint32_t to) {
    for (DemoEnemy*& e : sapInCombat) e = e == this ? nullptr : e;
    BaseEnemy::ExitCombat(to);
}

DemoEnemy* DemoEnemy::NextAttacker() {
    DemoEnemy* best = nullptr;
    for (DemoEnemy* e : sapInCombat) {
        if (e == nullptr || !e->mbFighter) continue;
        const AIKnowledgeBank& b = e->mKnowledgeBank;
        // A pattern's participant takes the pattern's orders only.
        if ((b.muiCombatFlags & CombatManager::kCombat_InPattern) != 0) continue;
        if (b.mucCombatRow >= CombatManager::kRows || (b.muiCombatFlags & CombatManager::kCombat_AwaitingOrder) == 0 ||
            b.mbOrderRingEmpty == 0 || !e->IsTargetInAttackZone()) {
            continue;
        }
        // At its slot: within its row's outer distance of the hero.
        float rows[6];
        CombatManager::GetRowDistances(&b, rows);
        if (!(b.mfTargetFlatDistance <= rows[3] * 0.5f)) continue;
        // In turn: the last attacker only when no other can.
        const bool better = best == nullptr || (best == spLastAttacker && e != spLastAttacker) ||
                            ((e == spLastAttacker) == (best == spLastAttacker) &&
                             b.mfTargetFlatDistance < best->mKnowledgeBank.mfTargetFlatDistance);
        if (better) best = e;
    }
    return best;
}

void DemoEnemy::PreUpdateCombat(float dt) {
    BaseEnemy::PreUpdateCombat(dt);
    const uint32_t frame = camlog::Frame();
    if (frame < suiNextAttackFrame) return;
    DemoEnemy* attacker = NextAttacker();
    if (attacker == nullptr) return;
    AIKnowledgeOrder order;
    order.ucType = 3;
    if (!attacker->mKnowledgeBank.PushOrder(order)) return;
    suiNextAttackFrame = frame + kAttackEveryFrames;
    spLastAttacker = attacker;
}

void DemoEnemy::PostUpdatePatrol(float dt) {
    BaseEnemy::PostUpdatePatrol(dt);
    if (IsTemplate() || !mbFighter || GetCurrentState(kMainLayer) == kState_OutOfZoneMoveBackToInitialPos) return;
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    // Seen, or told of by a fighting enemy nearby.
    const bool alerted = (mThreatSensor.mucThreatFlags & AIThreatSensor::kThreat_AlertedByOthers) != 0;
    if (target == nullptr || target->hTarget == kInvalidGameObjHandle || (mKnowledgeBank.mbTargetVisible == 0 && !alerted)) return;
    if (!IsTargetInAttackZone()) return;
    mThreatSensor.mucThreatFlags &= uint8_t(~AIThreatSensor::kThreat_AlertedByOthers);
    VK_LOG("enemy", "F%u %s notices the hero at %.2f m%s", camlog::Frame(), LogName(), double(mKnowledgeBank.mfTargetDistance),
           alerted ? " (alerted)" : "");
    SetNextState(kState_CombatIdle, kMainLayer);
}

void DemoEnemy::CarryAlongPath(float dt, const BXVector3& point) { WalkToward(dt, PathStepAim(dt, point), kWalkSpeed); }

BXVector3 DemoEnemy::PathStepAim(float dt, const BXVector3& point) const {
    const PathfindingModule& m = mPathModule.mModule;
    const float step = kWalkSpeed * dt;
    if (mpPathfinding != &mPathModule || m.mucState != PathfindingModule::kState_Ready ||
        m.mucLastStatus != PathfindingModule::kStatus_Moving || !(step > m.mfLookAhead)) {
        return point;
    }
    // Never past the look-ahead before a special node (its move starts there) nor past the end.
    float limit = m.GetLength();
    for (uint32_t i = m.muiNodeIdx + 1; i < m.GetNodeCount(); ++i) {
        if (!PathIsPlainType(m.GetNodeData(i).eMovementType)) {
            limit = m.GetNodeDistance(i) - m.mfLookAhead;
            break;
        }
    }
    const float reach = std::min(m.mfTravelled + step, limit);
    return reach > m.mfTravelled + m.mfLookAhead ? m.GetPosAtDistance(reach) : point;
}

void DemoEnemy::WalkToward(float dt, const BXVector3& point, float speed) {
    if (gpAPIGameObj == nullptr) return;
    const BXVector3 pos = OwnPos();
    BXVector3 to = point - pos;
    to.y = 0.0f;
    const float d = std::sqrt(to.x * to.x + to.z * to.z);
    if (!(d > 1e-4f)) return;
    const float step = std::min(d, speed * dt) / d;
    BXVector3 move(to.x * step, 0.0f, to.z * step);
    // The walk places the copy, so it looks ahead for the level's walls at knee height: a step
    // into one slides along it, and a step still blocked is not taken (a body put inside a low
    // wall would stand on its top).
    for (int tries = 0; tries < 2; ++tries) {
        const BXVector3 knee(pos.x, pos.y + kKneeHeight, pos.z);
        const float len = std::sqrt(move.x * move.x + move.z * move.z);
        if (!(len > 1e-5f)) return;
        const BXVector3 reach = move * ((len + kBodyRadius) / len);
        PSRayIntersectionOut hit;
        if (PhysicUtil::Raycast(knee, reach, 0.0f, 0, 0x2000001, kGameObjHandle_Self, hit) == 0) break;
        if (tries == 1) return;
        BXVector3 n(hit.vNormal.x, 0.0f, hit.vNormal.z);
        const float nl = std::sqrt(n.x * n.x + n.z * n.z);
        if (!(nl > 1e-4f)) return;
        n = n * (1.0f / nl);
        const float into = move.x * n.x + move.z * n.z;
        if (into < 0.0f) move = move - n * into;
    }
    // Up a slope it rises with the ground under the step (gravity takes it down again).
    float y = pos.y;
    PSRayIntersectionOut ground;
    const BXVector3 above(pos.x + move.x, pos.y + kKneeHeight, pos.z + move.z);
    if (PhysicUtil::Raycast(above, BXVector3(0.0f, -kKneeHeight, 0.0f), 0.0f, 0, 0x2000001, kGameObjHandle_Self, ground) != 0 &&
        ground.vPoint.y > y) {
        y = ground.vPoint.y;
    }
    const BUVector3 next(pos.x + move.x, y, pos.z + move.z);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &next);
}

void DemoEnemy::UpdateWalkTo(float dt) {
    mfWalkTime += dt;
    UpdateNavMeshInformation();
    BXVector3 point = OwnPos();
    const uint32_t status = UpdateAdvanceInPath(dt, true, &point);
    if (status == PathfindingModule::kStatus_End) {
        const BXVector3 at = OwnPos();
        VK_LOG("enemy", "F%u %s walked to %.2f %.2f after %.2f s", camlog::Frame(), LogName(), double(at.x), double(at.z),
               double(mfWalkTime));
        SetNextState(kState_PatrolIdle, kMainLayer);
        return;
    }
    if (status == PathfindingModule::kStatus_NoPath || status == kPathStatus_Stuck) {
        if (status == kPathStatus_Stuck || mfWalkTime > kWalkPathWait) {
            VK_LOG("enemy", "F%u %s walk ends: status %u", camlog::Frame(), LogName(), status);
            SetNextState(kState_PatrolIdle, kMainLayer);
        }
        return;
    }
    // Along the path at the walking pace, placed directly (the stand-in has no walk animation
    // whose move bone would carry it); never past the point steered to.
    WalkToward(dt, point, kWalkSpeed);
}

bool DemoEnemy::ReadProbe(const void* data, uint32_t* kind, uint32_t (&words)[kProbeWords], uint32_t* count) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < 8)) return false;
    uint32_t header[2];
    std::memcpy(header, data, sizeof header);
    uint32_t n = header[1] < kProbeWords ? header[1] : kProbeWords;
    if (size != GLPostedMessage::kUnknownSize && (size - 8) / 4 < n) n = (size - 8) / 4;
    for (uint32_t& w : words) w = 0;
    std::memcpy(words, static_cast<const uint8_t*>(data) + 8, n * 4);
    *kind = header[0];
    *count = n;
    return true;
}

void DemoEnemy::ProbeBank(BaseAI& ai, uint32_t kind, const uint32_t* words, uint32_t count) {
    AIKnowledgeBank& bank = ai.mKnowledgeBank;
    switch (kind) {
        case 0: {
            char line[256];
            int at = 0;
            for (uint32_t i = 0; i < count && at < int(sizeof line) - 24; ++i) {
                at += std::snprintf(line + at, sizeof line - size_t(at), " %u %u", words[i], AIKnowledgeBank::MetaClassOf(words[i]));
            }
            line[at] = '\0';
            VK_LOG("enemy", "F%u %s meta%s", camlog::Frame(), ai.LogName(), line);
            break;
        }
        case 1:
            for (uint32_t i = 0; i < count; ++i) {
                AIKnowledgeOrder order;
                order.ucType = uint8_t(words[i]);
                if (bank.PushOrder(order)) {
                    VK_LOG("enemy", "F%u %s order push %u", camlog::Frame(), ai.LogName(), words[i] & 0xFFu);
                } else {
                    VK_LOG("enemy", "F%u %s order push refused", camlog::Frame(), ai.LogName());
                }
            }
            break;
        case 2:
            for (uint32_t i = 0; i < (count > 0 ? count : 1u); ++i) {
                if (bank.TakeOrder()) {
                    VK_LOG("enemy", "F%u %s order take %u", camlog::Frame(), ai.LogName(), bank.mCurrentOrder.ucType);
                } else {
                    VK_LOG("enemy", "F%u %s order take none", camlog::Frame(), ai.LogName());
                }
            }
            break;
        case 3:
            for (uint32_t i = 0; i < count; ++i) {
                float r = 0.0f;
                std::memcpy(&r, &words[i], 4);
                if (!(r > 0.0f)) {
                    VK_LOG("enemy", "F%u %s halo %g off", camlog::Frame(), ai.LogName(), double(r));
                    continue;
                }
                const BXVector3 c = HaloColour(r);
                VK_LOG("enemy", "F%u %s halo %g %.4f %.4f %.4f", camlog::Frame(), ai.LogName(), double(r), double(c.x), double(c.y),
                       double(c.z));
            }
            break;
        default:
            break;
    }
}

void DemoEnemy::Probe(const void* data) {
    uint32_t kind = 0, count = 0;
    uint32_t words[kProbeWords];
    if (!ReadProbe(data, &kind, words, &count)) return;
    if (kind <= 3) {
        ProbeBank(*this, kind, words, count);
        return;
    }
    switch (kind) {
        case 10:
            VK_LOG("enemy", "F%u %s states %u", camlog::Frame(), LogName(), HeldStateCount());
            break;
        case 11: {
            // As for a dead enemy (health 0).
            const uint32_t health = mKnowledgeBank.muiHealth;
            mKnowledgeBank.muiHealth = 0;
            for (uint32_t i = 0; i < count; ++i) {
                VK_LOG("enemy", "F%u %s %s in Dead %s", camlog::Frame(), LogName(), StateName(words[i]),
                       AcceptedWhileDead(words[i]) ? "accepted" : "refused");
            }
            mKnowledgeBank.muiHealth = health;
            break;
        }
        case 12:
            for (uint32_t i = 0; i < count; ++i) {
                float h = 0.0f;
                std::memcpy(&h, &words[i], 4);
                mKnowledgeBank.mfGroundDistance = 0.0f;
                mKnowledgeBank.mvTargetPos = BXVector3(0.0f, OwnPos().y + h, 0.0f);
                VK_LOG("enemy", "F%u %s target too high %g %d", camlog::Frame(), LogName(), double(h), CheckTargetTooHigh() ? 1 : 0);
            }
            break;
        case 13: {
            // A fall measured at each listed height (floats, metres below its start) while the
            // body falls at 5 m/s, as after a hit of the hero being processed.
            const uint8_t flags = mucFlags;
            mucFlags |= kFlag_HitInProgress;
            mhKiller = kInvalidGameObjHandle;
            mbFallTracked = mbFallRebased = mbFallCredited = false;
            const BXVector3 at = OwnPos();
            FallStep(-5.0f, at);
            for (uint32_t i = 0; i < count; ++i) {
                float h = 0.0f;
                std::memcpy(&h, &words[i], 4);
                FallStep(-5.0f, BXVector3(at.x, at.y - h, at.z));
            }
            mucFlags = flags;
            mbFallTracked = mbFallRebased = mbFallCredited = false;
            VK_LOG("enemy", "F%u %s fall ends, health %u", camlog::Frame(), LogName(), mKnowledgeBank.muiHealth);
            break;
        }
        default:
            break;
    }
}

GL_LOGIC_FACTORY(DemoEnemy)
