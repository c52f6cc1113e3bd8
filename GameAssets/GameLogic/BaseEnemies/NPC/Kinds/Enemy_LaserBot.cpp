// The LaserBot: a robot that burns its target with a tracking laser beam, dodges announced hits
// sideways while firing, launches the hero into the air with a close strike and moves by
// backward dashes. The beam is a copied laser object hung on the shooting bone whose end bone is
// placed where the aiming ray ends; it re-aims every 11th update, and when the beam's time is up
// one damaging ray along it reports the objects it touches (message 119), each turned into a hit.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace enemylaserbot {

constexpr uint32_t kLaserObjectType = 0x102;
// AimBeam casts with the object and environment masks together, or with the environment mask alone
// when the beam is blinded. FireBeamDamage casts twice: environment alone to find the reach, then
// damage objects alone.
constexpr uint32_t kObjectFlags = 256, kEnvFlags = 0x2000001u, kDamageObjectFlags = 1;
// Length given to a blinded beam, which no longer ends at the aim point and needs a reach of its
// own.
constexpr float kBlindRayLength = 50.0f;
constexpr float kCoolDown = 0.8f;
// A dodge covers 10 units at 30 units per second and counts as arrived within 0.5, so a full one
// lasts about 9.5 / 30 = 0.32 seconds.
constexpr float kDodgeSpeed = 30.0f, kDodgeStop = 0.5f, kDodgeLength = 10.0f;
constexpr float kMinBeamSeconds = 1.5f, kMaxBeamSeconds = 2.0f;
// The Raycast result that AimBeam reads as an object hit; 0 means nothing was hit, and other
// values are handled as a hit on the surroundings.
constexpr uint32_t kRayHitObjectKind = 2;

// The shooting bone of the LaserBot's model and the two bones of the laser object, looked up
// once for the whole program by the first LaserBot that fires.
uint32_t ShootBone() {
    // The static is filled on the first call and shared by every LaserBot afterwards, which relies
    // on them having the same skeleton. The value 255 stands for no bone, so callers test for it
    // before using the index.
    static const uint32_t uiShootBoneIdx =
        gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, EnemyHuman::kHandBoneCRC) : 255u;
    return uiShootBoneIdx;
}
uint32_t EndBone(GameObjHandle laser) {
    // The handle matters on the first call alone. The index then serves all lasers, which works
    // because each one is copied from the same template.
    static const uint32_t suiEndBoneIdx = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(laser, nullptr, EnemyHuman::kLaserEndBoneCRC) : 255u;
    return suiEndBoneIdx;
}
uint32_t StartBone(GameObjHandle laser) {
    static const uint32_t suiStartBoneIdx =
        gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(laser, nullptr, EnemyHuman::kLaserStartBoneCRC) : 255u;
    return suiStartBoneIdx;
}

}  // namespace enemylaserbot

void EnemyHuman::ConstructClassLaserBot() {
    // Each state gets its update, enter and exit functions. The last argument puts all three under
    // the combat attack state, so they belong to the combat branch of the state tree.
    SetStateFn(kState_DashMoveSpecial, UpdateFn(&EnemyHuman::UpdateDashMoveSpecial), StateFn(&EnemyHuman::EnterDashMoveSpecial),
               StateFn(&EnemyHuman::ExitDashMoveSpecial), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_LaserBot_DoTAttackD, UpdateFn(&EnemyHuman::UpdateLaserBot_DoTAttackD), StateFn(&EnemyHuman::EnterLaserBot_DoTAttackD),
               StateFn(&EnemyHuman::ExitLaserBot_DoTAttackD), nullptr, nullptr, nullptr, kState_CombatAttack);
    SetStateFn(kState_LaserBot_AirLauncher, UpdateFn(&EnemyHuman::UpdateLaserBot_AirLauncher),
               StateFn(&EnemyHuman::EnterLaserBot_AirLauncher), StateFn(&EnemyHuman::ExitLaserBot_AirLauncher), nullptr, nullptr,
               nullptr, kState_CombatAttack);
}

void EnemyHuman::InitClassLaserBot() {
    // The index is the number of a combat order and the entry is the state that carries it out.
    // Orders 8 and 9 share one Android attack, while 3, 7 and 10 lead to the states registered
    // above.
    CombatOrderStates[3] = kState_DashMoveSpecial;
    CombatOrderStates[7] = kState_LaserBot_AirLauncher;
    CombatOrderStates[8] = kState_Android_AttackB;
    CombatOrderStates[9] = kState_Android_AttackB;
    CombatOrderStates[10] = kState_LaserBot_DoTAttackD;
    InitMeleeAttacks();
    mBeamAttack.uiType = 2;
    mBeamAttack.uiDamage = 20;
    // Also used as the thickness of the damage ray in FireBeamDamage, so changing it widens or
    // narrows what the beam can touch.
    mBeamAttack.fAreaRadius = 0.3f;
    mLauncherAttack.uiType = 3;
    mLauncherAttack.uiDamage = 10;
    mLauncherAttack.fForce = 2.0f;
    // A laser that already exists is kept, so a repeated init does not make a second copy and lose
    // the handle of the first.
    if (mhLaser != kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(enemylaserbot::kLaserObjectType, kLaserTemplateCRC);
    // The copy belongs to this enemy and is killed in UnInitClassLaserBot. If the template is not
    // found the handle stays invalid and the attack still runs and does damage, just without a
    // visible beam.
    if (templ != kInvalidGameObjHandle) mhLaser = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
}

void EnemyHuman::UnInitClassLaserBot() {
    // The laser may already have been killed elsewhere, hence the test before killing it together
    // with its children. Clearing the handle afterwards lets a later init copy a new one.
    if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhLaser, nullptr)) {
        gpAPIGameObj->KillWithChildren(mhLaser, nullptr);
    }
    mhLaser = kInvalidGameObjHandle;
}

void EnemyHuman::LaserBotOnRayCastHit(const PSRayIntersectionOut* ray) {
    // Reports that arrive once the beam state has been left are dropped, because the exit has
    // cleared the attack definition they would be judged by.
    if (ray == nullptr || GetCurrentState(kMainLayer) != kState_LaserBot_DoTAttackD) return;
    // The ray result is repacked as a collision contact, so the beam goes through the same hit
    // path as a physical strike. The damage comes from mBeamAttack, which FireBeamDamage has made
    // current before casting.
    PhysicPrimCollision_MsgData contact;
    contact.hOther = ray->hObject;
    contact.uiOwnPrimitiveId = 0;
    contact.uiOtherPrimitiveId = uint32_t(ray->iPrimitive);
    contact.vPoint = ray->vPoint;
    contact.vNormal = ray->vNormal;
    contact.ucOwnFlag = 0;
    VK_LOG("enemy", "F%u %s beam touches %s", camlog::Frame(), LogName(), camlog::Name(ray->hObject).szText);
    mHitHelper.OnCollisionHit(&contact);
}

BXVector3 EnemyHuman::ShootBonePos() const {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    const uint32_t bone = enemylaserbot::ShootBone();
    if (gpAPI3dObj != nullptr && bone != 255) {
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, nullptr, nullptr, nullptr, &p);
        return BXVector3(p.x, p.y, p.z);
    }
    // Without the bone the beam starts 1.2 units above the robot's own position, so aiming and
    // damage keep working from about the same place.
    const BXVector3 own = OwnPos();
    return BXVector3(own.x, own.y + 1.2f, own.z);
}

bool EnemyHuman::TargetDampsBeam() const {
    uint8_t answer = 0;
    const GameObjHandle target = CurrentTarget();
    // The target writes its reply into answer, which is read right after the call. With no target
    // or no reply it stays 0, meaning not damped.
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_QueryDamperBlock, &answer);
    // A frozen target position has the same effect as a damper: the beam shoots past the aim point
    // instead of ending on it.
    return answer != 0 || mKnowledgeBank.mbFreezeTargetPos != 0;
}

// Normally the vector ends exactly at the aim point. A blind beam keeps the direction but gets a
// length of 50: from the origin to (3, 0, 4) the length is 5, the factor 10 and the result (30, 0,
// 40). If both points coincide there is no direction to scale, so it points along z.
BXVector3 EnemyHuman::BeamVector(const BXVector3& from, const BXVector3& aim, bool blind) {
    BXVector3 v = aim - from;
    if (!blind) return v;
    const float l = std::sqrt(v.SquaredLength());
    return l > 1e-6f ? v * (enemylaserbot::kBlindRayLength / l) : BXVector3(0.0f, 0.0f, enemylaserbot::kBlindRayLength);
}

void EnemyHuman::AimBeam(bool start) {
    const BXVector3 from = ShootBonePos();
    const BXVector3 aim = mKnowledgeBank.mvTargetAimPos;
    // The first aim of an attack ignores dampers; they count from the first re-aim onwards.
    const bool blind = !start && TargetDampsBeam();
    const BXVector3 v = BeamVector(from, aim, blind);
    PSRayIntersectionOut out;
    // A blind ray has an object mask of 0, so it passes through the target and is stopped by the
    // surroundings alone.
    const uint32_t r = PhysicUtil::Raycast(from, v, 0.0f, blind ? 0u : enemylaserbot::kObjectFlags, enemylaserbot::kEnvFlags,
                                           kGameObjHandle_Self, out);
    BXVector3 end = from + v;
    // On an object hit the beam ends at the aim point and not where the ray met the body. A hit on
    // the surroundings ends it at the contact, and no hit leaves it at the full vector.
    if (r == enemylaserbot::kRayHitObjectKind) end = aim;
    else if (r != 0) end = BXVector3(out.vPoint.x, out.vPoint.y, out.vPoint.z);
    mvBeamEnd = end;
    if (mhLaser != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        const uint32_t endBone = enemylaserbot::EndBone(mhLaser);
        if (endBone != 255) {
            BXVector3 dir = end - from;
            const float l = std::sqrt(dir.SquaredLength());
            dir = l > 1e-6f ? dir * (1.0f / l) : BXVector3(0.0f, 0.0f, 1.0f);
            // The end bone's up axis is laid along the beam, so the direction goes into up and the
            // world's vertical into at. A beam of no length takes the z axis instead, which avoids
            // a division by zero.
            const BUVector3 up(dir.x, dir.y, dir.z), at(0.0f, 1.0f, 0.0f), pos(end.x, end.y, end.z);
            gpAPI3dObj->BoneSetWorldPos(mhLaser, nullptr, endBone, &up, &at, &pos);
        }
    }
    VK_LOG("enemy", "F%u %s beam end %.2f %.2f %.2f%s", camlog::Frame(), LogName(), double(end.x), double(end.y), double(end.z),
           blind ? " blind" : "");
}

// Works from the current bone and aim point rather than mvBeamEnd, which can be up to ten updates
// old. The cast's own result is not read; touched objects come back through LaserBotOnRayCastHit.
void EnemyHuman::FireBeamDamage() {
    const BXVector3 from = ShootBonePos();
    BXVector3 v = BeamVector(from, mKnowledgeBank.mvTargetAimPos, TargetDampsBeam());
    PSRayIntersectionOut env;
    // The first ray finds the nearest obstacle and shortens the vector to it, so nothing behind a
    // wall is damaged. A 20 unit beam with a fraction of 0.25 is cut to 5 units. Fractions outside
    // 0 to 1 are ignored.
    if (PhysicUtil::Raycast(from, v, 0.0f, 0, enemylaserbot::kEnvFlags, kGameObjHandle_Self, env) != 0 && env.fFraction >= 0.0f &&
        env.fFraction <= 1.0f) {
        v = v * env.fFraction;
    }
    PSRayIntersectionOut out;
    // Must be set before the cast, since the reported contacts are judged by the current
    // definition. It stays set through the cool-down and is cleared on exit.
    mHitHelper.mpCurrentDef = &mBeamAttack;
    PhysicUtil::Raycast(from, v, mBeamAttack.fAreaRadius, enemylaserbot::kDamageObjectFlags, 0, kGameObjHandle_Self, out,
                        PSRayIntersectIn::kFlag_ReportObjects);
    VK_LOG("enemy", "F%u %s beam damage ray %.2f m", camlog::Frame(), LogName(), double(std::sqrt(v.SquaredLength())));
}

// DashMoveSpecial: a backward dash to the objective of its order.

void EnemyHuman::EnterDashMoveSpecial(uint32_t) {
    mKnowledgeBank.mbGroundSnap = 1;
    PlayEntry(kAnimDash);
    const BXVector3 own = OwnPos();
    BXVector3 to = mKnowledgeBank.mCurrentOrder.vObjective;
    const uint32_t tri = mKnowledgeBank.muiNavTri;
    // A ray that ends in the triangle it started from means there is no worthwhile way to go, so
    // the dash is given up for idle. With no known triangle the test is skipped and the dash goes
    // ahead.
    if (tri != 0xFFFFFFFFu && PathfindingManager::NavMeshRayCast(mKnowledgeBank.mNavMesh, tri, own, to, false) == tri) {
        VK_LOG("enemy", "F%u %s dash stays in its triangle", camlog::Frame(), LogName());
        SetNextState(kState_CombatIdle, kMainLayer);
        return;
    }
    // The height is levelled so that the distance below is purely horizontal.
    to.y = own.y;
    const float displacement = GetMoveByAnimDisplacement(0);
    if (displacement > 1e-6f && muiMoveByAnimModule != 0) {
        // The clip's own travel is stretched or shrunk to end at the objective: a clip that moves
        // 4 units with a goal 6 away is scaled by 1.5. With no travel or no module the clip plays
        // unscaled.
        const float s = std::sqrt((to - own).SquaredLength()) / displacement;
        const BXVector3 zero(0.0f, 0.0f, 0.0f), scale(s, s, s);
        PhysicUtil::SetMoveByAnimationParams(muiMoveByAnimModule, true, &zero, &scale);
    }
    // The robot turns its back to the goal, because the clip moves it backward.
    UpdateInstantLookAtOppositePoint(to);
    VK_LOG("enemy", "F%u %s dash to %.2f %.2f", camlog::Frame(), LogName(), double(to.x), double(to.z));
}

void EnemyHuman::UpdateDashMoveSpecial(float) {
    if (AnimEnded(kAnimDash)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitDashMoveSpecial(uint32_t) {}

// LaserBot_DoTAttackD: the beam.

void EnemyHuman::EnterLaserBot_DoTAttackD(uint32_t) {
    PlayEntry(kAnimBeamCharge);
    const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f;
    // The random part gives 1.5 to 2 seconds; r = 0.5 gives 1.75, and without the utility API it
    // is 1.5. The timer already runs during the charge, so the visible beam lasts that much less.
    mfStateTimer = enemylaserbot::kMinBeamSeconds + (enemylaserbot::kMaxBeamSeconds - enemylaserbot::kMinBeamSeconds) * r;
    muiBeamCounter = 0;
    mucPhase &= uint8_t(~(kPhase_BeamCoolDown | kPhase_BeamOn));
    // These bits outlive the state. A dodge left from an earlier attack would move the robot as
    // soon as the new beam is on.
    maucHumanFlags[2] &= uint8_t(~(kFlag2_Dodge | kFlag2_BeamStarted));
    // Paired with EnableUpdateFrequency in the exit function, so any new way out of this state
    // must still pass through there.
    EnemyUtil::DisableUpdateFrequency();
    mHitHelper.mpCurrentDef = nullptr;
}

void EnemyHuman::UpdateLaserBot_DoTAttackD(float dt) {
    UpdateInstantLookAt();
    mfStateTimer -= dt;
    // Charge phase: nothing but turning happens until the clip ends. Then the beam is switched on
    // once, and the bit keeps this block from running again during the same attack.
    if ((maucHumanFlags[2] & kFlag2_BeamStarted) == 0) {
        if (!AnimEnded(kAnimBeamCharge)) return;
        mucPhase |= kPhase_BeamOn;
        maucHumanFlags[2] |= kFlag2_BeamStarted;
        if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPI3dObj != nullptr) {
            gpAPIGameObj->Activate(mhLaser, nullptr, 1);
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
            // The laser is set to the origin with plain axes before it is attached, clearing the
            // placement the previous beam left on it.
            gpAPIGameObj->SetPos(mhLaser, nullptr, &up, &front, &origin);
            const uint32_t bone = enemylaserbot::ShootBone();
            gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhLaser, nullptr, bone == 255 ? 0 : bone);
            (void)enemylaserbot::StartBone(mhLaser);
        }
        AimBeam(true);
        return;
    }
    if ((mucPhase & kPhase_BeamOn) != 0) {
        // Re-aims on updates 11, 22 and so on. In between the end bone keeps its place, so a
        // moving target can run ahead of the beam.
        if (++muiBeamCounter > 10) {
            muiBeamCounter = 0;
            AimBeam(false);
        }
        // The damage comes once, at the end of the beam. The same timer is then loaded with the
        // cool-down and the two phase bits are swapped, so this branch cannot run twice.
        if (mfStateTimer <= 0.0f) {
            FireBeamDamage();
            mfStateTimer = enemylaserbot::kCoolDown;
            mucPhase |= kPhase_BeamCoolDown;
            mucPhase &= uint8_t(~kPhase_BeamOn);
            if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhLaser, nullptr, 0);
            return;
        }
        if ((maucHumanFlags[2] & kFlag2_Dodge) != 0) UpdateLaserDodge();
        return;
    }
    if ((mucPhase & kPhase_BeamCoolDown) != 0) {
        // Repeated through the cool-down, which also halts a dodge that was still under way when
        // the beam ended.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        if (mfStateTimer <= 0.0f) SetNextState(kState_CombatIdle, kMainLayer);
    }
}

void EnemyHuman::UpdateLaserDodge() {
    const BXVector3 own = OwnPos();
    // Here mvMoveBackLookOffset holds a world position, the dodge goal chosen in HandlePreHit.
    // Height is ignored.
    BXVector3 d(mvMoveBackLookOffset.x - own.x, 0.0f, mvMoveBackLookOffset.z - own.z);
    const float l = std::sqrt(d.SquaredLength());
    // Ends the dodge and also keeps a tiny l out of the division below.
    if (l < enemylaserbot::kDodgeStop) {
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        maucHumanFlags[2] &= uint8_t(~kFlag2_Dodge);
        return;
    }
    if (!IsCurrentPlayingAnimSet(kAnimDodge, 0)) PlayEntry(kAnimDodge);
    // Constant speed whatever the distance: an offset of (6, 0, 8) has length 10 and becomes the
    // velocity (18, 0, 24).
    d = d * (enemylaserbot::kDodgeSpeed / l);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(d.x, 0.0f, d.z));
}

// Types outside 60 to 87 are dodged. Within that range just 72, 73, 74, 82, 83 and 84 are; the
// others get through unless a dodge is already running.
bool EnemyHuman::LaserDodgesType(uint32_t type) {
    if (type < 60 || type > 87) return true;
    const uint32_t t = type - 60;
    return t == 12 || t == 13 || t == 14 || t == 22 || t == 23 || t == 24;
}

void EnemyHuman::HandlePreHit(const PreHitDefinition& def, HitDataResult& result) {
    BaseEnemy::HandlePreHit(def, result);
    // This handler serves all human kinds, so everything below is limited to a LaserBot whose beam
    // is on and whose target position is not frozen.
    if (mKnowledgeBank.GetEnemyMetaClass() != kKind_LaserBot || GetCurrentState(kMainLayer) != kState_LaserBot_DoTAttackD ||
        (mucPhase & kPhase_BeamOn) == 0 || mKnowledgeBank.mbFreezeTargetPos != 0) {
        return;
    }
    // Only the hero the player controls is dodged.
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    GameObjHandle hero = universe < 2 ? PlayerData::smPlayerSpecificData[universe].hHero : kInvalidGameObjHandle;
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsKilled(hero, nullptr)) hero = kInvalidGameObjHandle;
    if (hero == kInvalidGameObjHandle || CurrentTarget() != hero) return;
    if (LaserDodgesType(def.auiWords[0])) maucHumanFlags[2] |= kFlag2_Dodge;
    // The bit may have been set by an earlier hit. While that dodge runs, even a type that would
    // not start one is absorbed and picks a new goal.
    if ((maucHumanFlags[2] & kFlag2_Dodge) == 0) return;
    result.ucCode = kOutcome_Absorbed;
    const BXVector3 own = OwnPos();
    BXVector3 point = CombatManager::GetSlotPos(&mKnowledgeBank);
    // A combat slot farther than about 2.24 units (root of 5) becomes the dodge goal itself. If
    // the robot already stands near its slot, a sideways step is worked out instead.
    if ((point - own).SquaredLength() <= 5.0f) {
        BXVector3 dir(mKnowledgeBank.mvTargetDir.x, 0.0f, mKnowledgeBank.mvTargetDir.z);
        const float l = std::sqrt(dir.SquaredLength());
        dir = l > 1e-6f ? dir * (enemylaserbot::kDodgeLength / l) : BXVector3(enemylaserbot::kDodgeLength, 0.0f, 0.0f);
        const bool positive = (gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) % 2 == 0;
        // Turns the direction to the target by a quarter, to a random side: (0, 0, 10) gives (10,
        // 0, 0) or (-10, 0, 0).
        const BXVector3 side = positive ? BXVector3(dir.z, 0.0f, -dir.x) : BXVector3(-dir.z, 0.0f, dir.x);
        point = own + side;
        const uint32_t tri = mKnowledgeBank.muiNavTri;
        if (tri != 0xFFFFFFFFu) {
            BXVector3 to = point;
            // If the ray does not leave the starting triangle, the opposite side is tried. The
            // second result is not tested, so the goal is whatever the last cast left in to.
            if (PathfindingManager::NavMeshRayCast(mKnowledgeBank.mNavMesh, tri, own, to, true) == tri) {
                to = own - side;
                PathfindingManager::NavMeshRayCast(mKnowledgeBank.mNavMesh, tri, own, to, true);
            }
            point = to;
        }
    }
    mvMoveBackLookOffset = point;
    VK_LOG("enemy", "F%u %s dodge to %.2f %.2f", camlog::Frame(), LogName(), double(point.x), double(point.z));
}

void EnemyHuman::ExitLaserBot_DoTAttackD(uint32_t to) {
    const uint8_t outcome = mKnowledgeBank.mucLastHitOutcome;
    const uint32_t type = mKnowledgeBank.muiLastHitType;
    // A hit that pushes the robot out of the beam towards anything but idle may count as a
    // counter. Setting the next state from within the exit replaces the state that was about to
    // follow.
    if (outcome != 0 && outcome != 2 && to != kState_CombatIdle &&
        (mKnowledgeBank.muiLastHitWord1 == 2 || type == 2 || type == 5 || type == 13)) {
        VK_LOG("enemy", "F%u %s beam countered", camlog::Frame(), LogName());
        SetNextState(kState_CombatHurtAttackCountered, kMainLayer);
    }
    EnemyUtil::EnableUpdateFrequency();
    if (mhLaser != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // Detached and switched off but not killed, since the next beam uses the same laser again.
        gpAPIGameObj->LeaveParent(mhLaser, nullptr);
        gpAPIGameObj->Activate(mhLaser, nullptr, 0);
    }
    mucPhase &= uint8_t(~(kPhase_BeamCoolDown | kPhase_BeamOn));
    mHitHelper.mpCurrentDef = nullptr;
    // An interruption can come in mid-dodge, and the robot would otherwise carry the dodge speed
    // into the next state.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

// LaserBot_AirLauncher: the launching strike.

void EnemyHuman::EnterLaserBot_AirLauncher(uint32_t) {
    // Contacts during the strike are judged by this definition until the exit clears it, also when
    // the strike is cut short.
    mHitHelper.mpCurrentDef = &mLauncherAttack;
    PlayEntry(kAnimLauncher);
    ScaleStrikeRoot(0.25f);
    UpdateInstantLookAt();
}

void EnemyHuman::UpdateLaserBot_AirLauncher(float dt) {
    // Ten times the update's time is passed, so the robot follows its target much faster than with
    // the plain dt.
    UpdateLookAt(dt * 10.0f, 1.0f);
    if (AnimEnded(kAnimLauncher)) SetNextState(kState_CombatIdle, kMainLayer);
}

void EnemyHuman::ExitLaserBot_AirLauncher(uint32_t) { mHitHelper.mpCurrentDef = nullptr; }
