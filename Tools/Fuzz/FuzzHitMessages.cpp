// Fuzz target: arbitrary payloads of the damage and energy managers' messages in the logic
// sandbox. Each step of the input is a selector byte (bits 0-1 the manager: area, damage over
// time, delayed hits, bullets; with bit 6 set bit 0 picks the special ability or the time paradox
// manager instead, or with bits 6 and 1 set the enemy group or notifications manager, or with bits
// 6 and 5 set (bit 1 clear) a pooled bullet or a stand's cannon copy; else with bit 5 set bits 0-1 pick, modulo 3, the damage surface, health or
// shield manager; bits 2-4 the message of its table; bit 7 sent at once instead of posted), a
// length byte, then that many payload bytes (fewer when the input ends). The steps then run once
// more to a pooled soldier rocket or a homing mine (bit 0), with their own message tables, and once
// more to a breakable crate or a debris chunk (bit 0), with theirs. Posted payloads keep
// their length, so a record shorter than its message's is refused by the manager; a payload sent
// at once is zero-padded to 160 bytes (a sender at once hands over a whole record). Two frames run
// after each step. With libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a
// driver that runs seeded mutations of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/NotificationsManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ReminderManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/Destructible.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DestructibleChunk/DestructibleChunk.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Cart/Cart.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageZone/DamageZone.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Cannon.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameObjFixtures/AbilityBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kSphereCastHit = 108;
constexpr size_t kSendBytes = 160;

struct ManagerWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj managers[12];
    sandbox::Obj bullet;                               // a pooled ray-cast bullet
    GameObjHandle cannon = kInvalidGameObjHandle;       // the cannon copy a stand made
    sandbox::Obj hazards[2];                           // a pooled rocket and a homing mine
    sandbox::Obj breakables[4];                        // a crate of two stages, a chunk, a cart, a damage zone
    sandbox::Obj fight[2];                             // a web-shot target and a goo spot
};

constexpr uint32_t kBullet = 12, kCannon = 13;
constexpr uint32_t kStandDataCRC = 0x5E5E5E5Eu;
constexpr uint32_t kMineDesignCRC = 0x4D494E45u, kMineObjectCRC = 0x4D494E4Fu;

std::vector<uint8_t> BulletBlock() {
    tools::ParamBlockBuilder b(SimpleProjectileParams::kSize);
    b.F32(SimpleProjectileParams::kOffSpeed, 20.0f);
    b.F32(SimpleProjectileParams::kOffMaxLifeTime, 2.0f);
    b.U32(SimpleProjectileParams::kOffRaycastMode, 1);
    b.F32(SimpleProjectileParams::kOffRayLength, 25.0f);
    b.U32(SimpleProjectileParams::kOffUpdatedShot, 1);
    return b.Bytes();
}

std::vector<uint8_t> CannonBlock() {
    tools::ParamBlockBuilder c(CannonParams::kOffOffTargetBulletType + 4);
    c.F32(BaseCannon::kOffAttackDuration, 2.0f);
    c.F32(BaseCannon::kOffWaitDuration, 1.0f);
    c.U32(CannonParams::kOffHitDefinition, 0xFFFFFFFFu);
    c.U32(CannonParams::kOffBulletType, BUCRCGenerate("FuzzBullet"));
    c.F32(CannonParams::kOffShotInterval, 0.5f);
    c.U32(CannonParams::kOffAttackFX, 0xFFFFFFFFu);
    c.U32(CannonParams::kOffOffTargetShots, 1);
    c.U32(CannonParams::kOffMuzzleFX, 0xFFFFFFFFu);
    c.U32(CannonParams::kOffOffTargetBulletType, BUCRCGenerate("FuzzBullet"));
    return c.Bytes();
}

// Stand data of one weapon: the cannon template.
std::vector<uint8_t> StandData() {
    tools::ParamBlockBuilder data(BaseStand::kOffIdleAnim + 4);
    const std::vector<size_t> weapons = data.List(BaseStand::kOffWeapons, 1, 24);
    data.U32(weapons[0] + 16, BUCRCGenerate("FuzzCannon"));
    data.U32(BaseStand::kOffIdleAnim, 0xFFFFFFFFu);
    return data.Bytes();
}

ManagerWorld& World() {
    static ManagerWorld* w = [] {
        ManagerWorld* made = new ManagerWorld;
        made->managers[0] = made->sb.Spawn("AoeManager", {}, {.package = 2, .name = "0x10EE7642"});
        made->managers[1] = made->sb.Spawn("DoTManager", {}, {.package = 2, .name = "DoTManager"});
        made->managers[2] = made->sb.Spawn("DelayedHitManager", {}, {.package = 2, .name = "DelayedHitManager"});
        made->managers[3] = made->sb.Spawn("BulletManager", {}, {.package = 2, .name = "BulletManager"});
        made->managers[4] = made->sb.Spawn("SpecialAbilityManager", tools::AbilitySettingsBlock({tools::AbilitySettingsElement()}), {.package = 2, .name = "SpecialAbilityManager"});
        made->managers[5] = made->sb.Spawn("TimeParadoxManager", tools::FluxBlock(), {.package = 2, .name = "TimeParadoxManager"});
        made->sb.SpawnHelper("0xEDC417B8", 2);
        tools::DamageSurfacePreset preset;
        preset.tick = 0.5f, preset.linger = 0.2f, preset.damage = 5;
        made->managers[6] =
            made->sb.Spawn("DamageSurfaceManager", tools::DamageSurfacePresetsBlock({preset}), {.package = 2, .name = "Surfaces"});
        made->managers[7] = made->sb.Spawn("HealthManager", tools::HealthBarsBlock(100, 150), {.package = 2, .name = "Health"});
        made->managers[8] = made->sb.Spawn("ShieldManager", tools::ShieldBlock(100, 200, 10, 1.0f), {.package = 2, .name = "Shield"});
        made->managers[9] = made->sb.Spawn("ReminderManager", {}, {.package = 2, .name = "Reminders"});
        made->managers[10] = made->sb.Spawn("EnemyGroupManager", {}, {.package = 2, .name = "EnemyGroups"});
        made->managers[11] = made->sb.Spawn("NotificationsManager", {}, {.package = 2, .name = "Notifications"});
        made->sb.SpawnHelper("Target", 2);
        made->bullet = made->sb.Spawn("SimpleProjectile", BulletBlock(), {.package = 2, .name = "FuzzBullet"});
        made->sb.Spawn("Cannon", CannonBlock(), {.package = 2, .name = "FuzzCannon"});
        made->sb.World().SetBinary(kStandDataCRC, StandData());
        tools::ParamBlockBuilder stand(BaseStand::kOffStartActive + 4);
        stand.U32(BaseStand::kOffStandData, kStandDataCRC);
        stand.U32(BaseStand::kOffStartActive, 1);
        const sandbox::Obj standObj = made->sb.Spawn("BaseStand", stand.Bytes(), {.package = 2, .name = "FuzzStand"});
        // The hazards: a rocket, and a homing mine with its design and object blocks (the
        // latter as its geometry's).
        tools::ParamBlockBuilder rocket(68);
        for (uint32_t off : {16u, 20u, 40u, 44u, 52u}) rocket.U32(off, 0xFFFFFFFFu);
        rocket.F32(24, 0.5f);
        rocket.F32(48, 6.0f);
        made->hazards[0] = made->sb.Spawn("SoldierSIEGERocket", rocket.Bytes(), {.package = 2, .name = "FuzzRocket"});
        tools::ParamBlockBuilder design(MineDesignArgs::kSize);
        design.F32(MineDesignArgs::kOffDetectionRadius, 8.0f);
        design.F32(MineDesignArgs::kOffHomingMaxSpeed, 10.0f);
        design.F32(MineDesignArgs::kOffHomingAccelTime, 2.0f);
        design.F32(MineDesignArgs::kOffHomingDelay, 0.2f);
        made->sb.World().SetBinary(kMineDesignCRC, design.Bytes());
        tools::ParamBlockBuilder object(MineObjectArgs::kSize, MineObjectArgs::kTypeCRC);
        for (uint32_t off = MineObjectArgs::kOffActivateFX; off < MineObjectArgs::kSize; off += 4) object.U32(off, 0xFFFFFFFFu);
        object.U32(MineObjectArgs::kOffUpdateFrequency, 0);
        made->sb.AnswerValue("API3dObj.GeometryGet", sandbox::Value::Int(made->sb.World().SetBinary(kMineObjectCRC, object.Bytes())));
        tools::ParamBlockBuilder mine(HomingMine::kOffMineDesign + 4);
        mine.U32(HomingMine::kOffMineDesign, kMineDesignCRC);
        made->hazards[1] = made->sb.Spawn("HomingMine", mine.Bytes(), {.package = 2, .name = "FuzzMine"});
        {
            tools::ParamBlockBuilder crate(Destructible::kBlockSize);
            crate.F32(Destructible::kOffMass, 50.0f);
            for (uint32_t off : {Destructible::kOffResidual, Destructible::kOffExplodeSound, Destructible::kOffHitSound}) {
                crate.U32(off, 0xFFFFFFFFu);
            }
            const std::vector<size_t> stages = crate.List(Destructible::kOffStages, 2, Destructible::kStageBytes);
            crate.U32(stages[0] + Destructible::kStageHitPoints, 30);
            crate.U32(stages[1] + Destructible::kStageHitPoints, 20);
            made->breakables[0] = made->sb.Spawn("Destructible", crate.Bytes(), {.package = 2, .name = "FuzzCrate", .type = 258});
            tools::ParamBlockBuilder chunk(DestructibleChunk::kBlockSize);
            chunk.F32(DestructibleChunk::kChunkOffFullSpeed, 10.0f);
            chunk.U32(DestructibleChunk::kChunkOffSettle, 1);
            chunk.F32(DestructibleChunk::kChunkOffSettleTime, 0.1f);
            chunk.U32(DestructibleChunk::kChunkOffPushable, 1);
            chunk.F32(DestructibleChunk::kChunkOffLifetime, 1.0f);
            std::vector<uint32_t> preset(15, 0);
            const float mass = 1.0f;
            std::memcpy(&preset[14], &mass, 4);
            chunk.SelfOffset(DestructibleChunk::kChunkOffPhysics, chunk.Record(preset));
            made->breakables[1] = made->sb.Spawn("DestructibleChunk", chunk.Bytes(), {.package = 2, .name = "FuzzChunk", .type = 258});
            // The escorted cart (no spline) and a damage zone over its own object, tracking the cart.
            tools::ParamBlockBuilder cart(72);
            cart.U32(Cart::kOffSpline, 0xFFFFFFFFu);
            cart.U32(Cart::kOffHitPoints, 50);
            cart.F32(Cart::kOffTopSpeed, 3.0f);
            cart.U32(Cart::kOffPlug, 0xFFFFFFFFu);
            cart.U32(Cart::kOffPluggedCheckpoint, 0xFFFFFFFFu);
            made->breakables[2] = made->sb.Spawn("Cart", cart.Bytes(), {.package = 2, .name = "FuzzCart", .type = 258});
            tools::ParamBlockBuilder zone(52);
            zone.U32(DamageZone::kOffZone, 0xFFFFFFFFu);
            zone.U32(DamageZone::kOffSettingsResource, 0xFFFFFFFFu);
            const std::vector<uint32_t> settings = {36, 0, 0, 0x3F000000u, 0x40000000u, 0x3F800000u, 0x3F800000u, 0, 0};
            zone.SelfOffset(DamageZone::kOffSettings, zone.Record(settings));
            zone.U32(DamageZone::kOffStartEnabled, 1);
            zone.U32(DamageZone::kOffAI, 1);
            const size_t extras = zone.Record({BUCRCGenerate("FuzzCart")});
            zone.SelfOffset(DamageZone::kOffExtras, extras);
            zone.U16(DamageZone::kOffExtras + 2, 1);
            made->breakables[3] = made->sb.Spawn("DamageZone", zone.Bytes(), {.package = 2, .name = "FuzzZone", .type = 262});
        }
        {
            // A target ringing the crate, and a goo spot (without its geometry's tuning it
            // removes itself at once, so that its refusals are what is exercised).
            tools::ParamBlockBuilder target(16);
            target.Actions(0x0C, {{tools::PakCrc("FuzzCrate"), kAction_CuePlay, {}}});
            made->fight[0] = made->sb.Spawn("WebShotTarget", target.Bytes(), {.package = 2, .name = "FuzzTarget"});
            tools::ParamBlockBuilder spot(0x58);
            spot.F32(0x20, 1.5f);
            made->fight[1] = made->sb.Spawn("SchmuSpot", spot.Bytes(), {.package = 2, .name = "FuzzSpot"});
        }
        if (!made->sb.Start()) std::abort();
        made->sb.Send(made->hazards[0], kMsg_SetPooled, {});
        GOGameObj* standGO = GOGameObjMgrBC::GetObj(made->sb.Handle(standObj), nullptr, nullptr, kGOType_Any);
        if (standGO == nullptr || standGO->GetLogicInstance() == nullptr) std::abort();
        made->cannon = static_cast<BaseStand*>(standGO->GetLogicInstance()->GetLogicObj())->Weapon(0);
        if (made->cannon == kInvalidGameObjHandle) std::abort();
        for (const sandbox::Obj& o : made->managers) {
            if (!o.Valid()) std::abort();
        }
        made->sb.Send(made->managers[4], kMsg_SavingActive, {});
        made->sb.Step();
        return made;
    }();
    return *w;
}

// The hazards' messages (a second pass over the input's steps: bit 0 picks the rocket or the
// mine, bits 2-4 the message, bit 7 sent at once).
constexpr uint32_t kHazardMessages[2][8] = {
    {kMsg_LaunchProjectile, kMsg_Explode, kMsg_SetAggressor, kSphereCastHit, 119, 7, 32, 5},
    {5, 32, kMsg_SetAggressor, kMsg_MineLaserOff, kMsg_Explode, 7, kMsg_HitData, kMsg_Respawned},
};

// The breakables' messages (a third pass: bits 0-1 pick the crate, the chunk, the cart or the
// damage zone, bits 2-4 the message, bit 7 sent at once).
constexpr uint32_t kBreakableMessages[4][8] = {
    // kMsg_GetEnvCheckPoint is the target-position query the crate answers.
    {kMsg_HitData, kMsg_SetGeometry, kMsg_DestructibleInvulnerable, kMsg_DestructibleVulnerable, kMsg_GetEnvCheckPoint,
     kMsg_QueryDamageableBy, kMsg_DestructibleCreateResidual, kMsg_LevelRespawned},
    {kMsg_SetPhysicsParams, kMsg_ChunkFlag, kMsg_SetLifetime, kMsg_ChunkStart, kMsg_ThrowChunk, kMsg_HitData, 32, kMsg_SetMass},
    {kMsg_HitData, 7, kMsg_ControllerUpdate, kMsg_GetAnimTreeNodes, kMsg_IsDead, kMsg_CheckpointReachedBroadcast, kMsg_HitData,
     kMsg_LevelRespawned},
    {5, kMsg_HitResult, kMsg_RespawnReset, kMsg_Respawned, 5, kMsg_HitResult, kMsg_HitData, kMsg_Respawned},
};

// The fight objects' messages (a fourth pass: bit 0 picks the target or the spot, bits 2-4 the
// message, bit 7 sent at once).
constexpr uint32_t kFightMessages[2][8] = {
    {kMsg_HitData, kMsg_Reset, kMsg_RespawnReset, kMsg_HitData, kMsg_HitData, kMsg_Respawned, kMsg_HitData, kMsg_Reset},
    {kMsg_HitData, kMsg_SchmuSpotLaunch, kMsg_SchmuSpotRecall, kMsg_SchmuSpotStartTrap, kMsg_SchmuSpotLowThreshold,
     kMsg_ExternalControlEnded, kMsg_Respawned, kMsg_AnimCueEnd},
};

// One pass of the input's steps {selector, length, payload} to `objects`: bits 0-1 of the
// selector (as `mask` keeps them) pick the object, bits 2-4 the message of its row, bit 7 sends
// it at once (padded) instead of posting it.
void RunPass(sandbox::LogicSandbox& sb, const uint8_t* data, size_t size, const uint32_t (*table)[8],
             const sandbox::Obj* objects, uint8_t mask) {
    for (size_t step = 0; step + 1 < size;) {
        const uint8_t selector = data[step++];
        size_t length = data[step++];
        if (length > size - step) length = size - step;
        const uint32_t message = table[selector & mask][(selector >> 2) & 7];
        std::vector<uint8_t> payload(data + step, data + step + length);
        step += length;
        if ((selector & 0x80) != 0) {
            payload.resize(kSendBytes, 0);
            sb.Send(objects[selector & mask], message, payload);
        } else {
            sb.Post(objects[selector & mask], -1, message, payload);
        }
        sb.Step();
    }
}

constexpr uint32_t kMessages[14][8] = {
    {kMsg_AoeRequest, kSphereCastHit, kMsg_RespawnReset, kMsg_DoAction, kMsg_AoeRequest, kSphereCastHit, kMsg_RespawnReset, kMsg_DoAction},
    {kMsg_ApplyDoT, kMsg_RemoveTargetDoT, kMsg_RemoveOwnerDoT, kMsg_RespawnReset, kMsg_ApplyDoT, kMsg_RemoveTargetDoT,
     kMsg_RemoveOwnerDoT, kMsg_RespawnReset},
    {kMsg_DelayedHitRequest, kMsg_DelayedHitRequest, kMsg_HitData, kMsg_RespawnReset, kMsg_DelayedHitRequest,
     kMsg_DelayedHitRequest, kMsg_HitData, kMsg_RespawnReset},
    {kMsg_RegisterBulletType, kMsg_UnregisterBulletType, kMsg_BulletPoolUpdate, kMsg_RespawnReset, kMsg_RegisterBulletType,
     kMsg_UnregisterBulletType, kMsg_BulletPoolUpdate, kMsg_RespawnReset},
    {kMsg_StartSpecialAbility, kMsg_StopSpecialAbility, kMsg_TryPerfect, kMsg_AddSpecialEnergy, kMsg_PlayerDamaged,
     kMsg_GetMaxSpecialEnergy, kMsg_RewardUnlocked, kMsg_AddSpecialEnergyBonus},
    {kMsg_StartFluxAttack, kMsg_AddFlux, kMsg_CanStartFluxAttack, kMsg_SetFlux, kMsg_InfiniteFlux, kMsg_RespawnReset,
     kMsg_SetFlux, kMsg_CanStartFluxAttack},
    {kMsg_RegisterDamageSurface, kMsg_UnregisterDamageSurfaces, kMsg_HitResult, kMsg_RespawnReset,
     kMsg_RegisterDamageSurface, kMsg_UnregisterDamageSurfaces, kMsg_HitResult, kMsg_RegisterDamageSurface},
    {kMsg_InflictDamage, kMsg_AddHealth, kMsg_SetCurrentHealth, kMsg_GetHealthBar, kMsg_SetMaxHealthScale,
     kMsg_SetHealthRegenParams, kMsg_RewardUnlocked, kMsg_FullHeal},
    {kMsg_ShieldAbsorbDamage, kMsg_BreakShield, kMsg_SetShieldRegenScale, kMsg_PlayShieldCondition, kMsg_RewardUnlocked,
     kMsg_RespawnReset, kMsg_SavingActive, 35},
    {kMsg_ReminderCount, kMsg_ReminderClearCount, kMsg_ReminderRestartDelay, kMsg_ReminderDismiss, kMsg_ReminderArm,
     kMsg_ReminderDisarm, kMsg_ReminderGetData, kMsg_LevelRespawned},
    {kMsg_RegisterEnemy, kMsg_UnregisterEnemy, kMsg_SendToEnemies, kMsg_RegisterCivilian, kMsg_UnregisterCivilian,
     kMsg_SendToEnemies, kMsg_EnemyGroupReset, kMsg_LevelRespawned},
    {kMsg_NotificationSubscribe, kMsg_Notify, kMsg_RemoveZoneListener, kMsg_Notify, kMsg_NotificationSubscribe, kMsg_Notify,
     kMsg_RemoveZoneListener, kMsg_Notify},
    {kMsg_LaunchProjectile, kMsg_SetPooled, kMsg_HitResult, kMsg_ProjectileHitCheck, kMsg_LaunchProjectile,
     kMsg_ProjectileWallHit, kMsg_ProjectileHitPending, kMsg_RespawnReset},
    {kMsg_WeaponSetOwnerData, kMsg_WeaponStart, kMsg_WeaponStop, kMsg_SetAggressor, kMsg_CannonShotOnTarget,
     kMsg_CannonShotOffTarget, kMsg_UniverseChanged, kMsg_WeaponUpdate},
};

void Add(std::vector<uint8_t>& out, uint8_t selector, const void* payload, size_t size) {
    out.push_back(selector);
    out.push_back(uint8_t(size));
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    out.insert(out.end(), p, p + size);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    std::vector<uint8_t> aoe, dot, delayed, bullets;
    AoeDataIn ring;
    ring.cast.fRadius = 6.0f;
    ring.fStartRadius = 1.0f;
    ring.fDuration = 1.0f;
    ring.uiMinDamage = 10, ring.uiMaxDamage = 30;
    Add(aoe, 0, &ring, sizeof ring);
    AoeDataIn single = ring;
    single.fDuration = 0.0f;
    Add(aoe, 0x80, &single, sizeof single);
    SphereCastHit_MsgData hit;
    hit.uiUser = 2;
    Add(aoe, 1 << 2, &hit, sizeof hit);
    DoTDataIn d;
    d.fTickInterval = 0.5f, d.fRemaining = 2.0f, d.hTarget = 0x10001, d.hOwner = 0x20001;
    Add(dot, 1, &d, sizeof d);
    Add(dot, 1 | (2 << 2), &d.hOwner, 4);
    ObjectToHitData pending;
    pending.fDue = 0.2f;
    Add(delayed, 2, &pending, sizeof pending);
    Add(delayed, 2 | 0x80, &pending, sizeof pending);
    const uint32_t request[2] = {0x12345678u, 10};
    Add(bullets, 3, request, sizeof request);
    Add(bullets, 3 | (1 << 2), request, 4);
    std::vector<uint8_t> special, flux;
    const uint32_t main = 0, boost = 4, amount = 30;
    Add(special, 0x40 | (3 << 2), &amount, 4);
    Add(special, 0x40, &main, 4);
    Add(special, 0x40, &boost, 4);
    Add(special, 0x40 | (2 << 2) | 0x80, &main, 4);
    Add(special, 0x40 | (1 << 2), &main, 4);
    const uint32_t full = 100;
    Add(flux, 0x41 | (3 << 2), &full, 4);
    Add(flux, 0x41 | (2 << 2) | 0x80, &main, 1);
    Add(flux, 0x41, &main, 0);
    std::vector<uint8_t> surfaces, health, shield;
    DamageSurfaceRegisterPrivMsgData reg;
    reg.hOwner = 0x10001, reg.uiSurfaceId = 7, reg.hEnvironment = 0xA0000, reg.damage.fTickInterval = 0.5f;
    Add(surfaces, 0x20, &reg, sizeof reg);
    Add(surfaces, 0x20 | (1 << 2), &reg.hOwner, 4);
    const uint32_t damage[2] = {30, 0};
    Add(health, 0x21, damage, sizeof damage);
    Add(health, 0x21 | (1 << 2), damage, 4);
    Add(health, 0x21 | (3 << 2) | 0x80, damage, sizeof damage);
    Add(shield, 0x22 | (6 << 2), nullptr, 0);
    Add(shield, 0x22, damage, sizeof damage);
    std::vector<uint8_t> reminders;
    for (uint8_t id : {uint8_t(13), uint8_t(15), uint8_t(17), uint8_t(255)}) {
        Add(reminders, 0x23, &id, 1);                // count
        Add(reminders, 0x23 | (4 << 2), &id, 1);     // arm
        Add(reminders, 0xA3 | (6 << 2), &id, 1);     // get data, sent
    }
    std::vector<uint8_t> groups;
    const uint32_t registration[2] = {1, 0};
    Add(groups, 0x42, registration, sizeof registration);  // register, combat list
    uint32_t relay[13] = {0x80 | 0x30, 0xFFFFFFFFu, 0, 0, 0, 0, kMsg_CameraShake, 16, 0, 1, 2, 3, 4};
    Add(groups, 0x42 | (2 << 2), relay, sizeof relay);
    Add(groups, 0x43, &registration[1], 1);  // subscribe
    Add(groups, 0x43 | (1 << 2), &registration[1], 1);  // notify
    std::vector<uint8_t> turret;
    SimpleProjectileData launch;
    Add(turret, 0x60 | (1 << 2), nullptr, 0);                          // pooled
    Add(turret, 0x60, &launch, SimpleProjectileData::kWireSize);        // launch, posted
    Add(turret, 0xE0 | (4 << 2), &launch, SimpleProjectileData::kWireSize);  // launch, sent
    Add(turret, 0x60, &launch, 40);                                    // short: refused
    CannonOwnerData owner;
    Add(turret, 0x61, &owner, sizeof owner);
    Add(turret, 0x61, &owner, 8);                                      // short: refused
    Add(turret, 0x61 | (1 << 2), nullptr, 0);
    const uint32_t retarget[2] = {0x10001, 3};
    Add(turret, 0x61 | (3 << 2), retarget, sizeof retarget);
    Add(turret, 0x61 | (3 << 2), retarget, 4);                         // short: refused
    const float dt = 0.5f;
    Add(turret, 0xE1 | (7 << 2), &dt, 4);
    return {{"turret", turret}, {"groups", groups}, {"reminders", reminders}, {"aoe", aoe},   {"dot", dot},           {"delayed", delayed}, {"bullets", bullets}, {"special", special},
            {"flux", flux}, {"surfaces", surfaces}, {"health", health},   {"shield", shield},   {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x1000) return 0;
    ManagerWorld& w = World();
    size_t at = 0;
    while (at + 1 < size) {
        const uint8_t selector = data[at++];
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        const uint32_t manager = (selector & 0x62) == 0x60 ? kBullet + (selector & 1)
                                 : (selector & 0x42) == 0x42 ? 10 + (selector & 1)
                                 : (selector & 0x40) != 0   ? 4 + (selector & 1)
                                 : (selector & 0x20) != 0 ? 6 + (selector & 3)
                                                          : selector & 3;
        const uint32_t message = kMessages[manager][(selector >> 2) & 7];
        std::vector<uint8_t> payload(data + at, data + at + length);
        at += length;
        if (message == kMsg_DoAction) continue;  // actions carry host pointers: not from input
        if (message == kMsg_Notify) {
            // Its record's pointer is a host pointer: the input gives the kind, the pointer names
            // a live record.
            static EnemyDeadNotification dead;
            NotifyData notify;
            notify.ucKind = payload.empty() ? 0 : payload[0];
            notify.pData = &dead;
            payload.assign(reinterpret_cast<const uint8_t*>(&notify), reinterpret_cast<const uint8_t*>(&notify) + sizeof notify);
        }
        if (message == kMsg_ReminderGetData) {
            // Its record's pointer is a host pointer: the input gives the id, the pointer names a
            // live record.
            static ReminderData out;
            ReminderGetData get;
            get.ucId = payload.empty() ? 0 : payload[0];
            get.pOut = &out;
            payload.assign(reinterpret_cast<const uint8_t*>(&get), reinterpret_cast<const uint8_t*>(&get) + sizeof get);
        }
        if (message == kMsg_LaunchProjectile && (selector & 0x80) != 0) {
            // A sent launch record ends in hit filters, host function pointers: not from input.
            payload.resize(kSendBytes, 0);
            std::memset(payload.data() + SimpleProjectileData::kWireSize, 0, sizeof(SimpleProjectileData) - SimpleProjectileData::kWireSize);
        }
        if (manager == kCannon) {
            // The copy has no sandbox index: it is reached through the logic facade.
            if ((selector & 0x80) != 0) {
                payload.resize(kSendBytes + 4096, 0);
                gpAPILogic->SendMessage(w.cannon, nullptr, message, payload.data());
            } else {
                gpAPILogic->PostMessage(w.cannon, nullptr, message, payload.empty() ? nullptr : payload.data(),
                                        uint32_t(payload.size()), kPostQueue_Auto);
            }
        } else if ((selector & 0x80) != 0) {
            payload.resize(kSendBytes, 0);
            w.sb.Send(manager == kBullet ? w.bullet : w.managers[manager], message, payload);
        } else {
            w.sb.Post(manager == kBullet ? w.bullet : w.managers[manager], -1, message, payload);
        }
        w.sb.Step();
        w.sb.Step();
    }
    // The same steps once more to the rocket and the mine.
    for (size_t step = 0; step + 1 < size;) {
        const uint8_t selector = data[step++];
        size_t length = data[step++];
        if (length > size - step) length = size - step;
        const uint32_t message = kHazardMessages[selector & 1][(selector >> 2) & 7];
        std::vector<uint8_t> payload(data + step, data + step + length);
        step += length;
        if ((selector & 0x80) != 0) {
            payload.resize(kSendBytes, 0);
            // A sent launch record ends in hit filters, host function pointers: not from input.
            if (message == kMsg_LaunchProjectile) {
                std::memset(payload.data() + SimpleProjectileData::kWireSize, 0, sizeof(SimpleProjectileData) - SimpleProjectileData::kWireSize);
            }
            w.sb.Send(w.hazards[selector & 1], message, payload);
        } else {
            w.sb.Post(w.hazards[selector & 1], -1, message, payload);
        }
        w.sb.Step();
    }
    // And once more to the crate and the chunk, then to the fight objects (kMsg_DoAction, which
    // carries a pointer, is not among theirs).
    RunPass(w.sb, data, size, kBreakableMessages, w.breakables, 3);
    RunPass(w.sb, data, size, kFightMessages, w.fight, 1);
    for (const sandbox::Obj& o : w.breakables) {
        if (w.sb.Handle(o) != kInvalidGameObjHandle) w.sb.Send(o, kMsg_LevelRespawned, {});
    }
    for (const sandbox::Obj& o : w.hazards) w.sb.Send(o, kMsg_Respawned, {});
    w.sb.Send(w.hazards[0], kMsg_RemoveExploded, {});
    for (const sandbox::Obj& o : w.managers) w.sb.Send(o, kMsg_RespawnReset, {});
    w.sb.Send(w.bullet, kMsg_RespawnReset, {});
    gpAPILogic->SendMessage(w.cannon, nullptr, kMsg_LevelRespawned, nullptr);
    w.sb.Send(w.managers[5], kMsg_StartFluxAttack, {});
    w.sb.Step();
    w.sb.ClearRecord();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_hit_messages",
        "usage: fuzz_hit_messages [--runs N] | INPUT...\n"
        "  sends N seeded mutations of message sequences (selector, length, payload) to the damage\n"
        "  and reminder managers, a bullet and a cannon in the logic sandbox (default 200), or each INPUT file once\n",
        200, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations(Seeds(), runs, 0x41A0E, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_hit_messages: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
