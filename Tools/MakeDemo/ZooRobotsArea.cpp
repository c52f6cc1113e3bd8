// The enemy zoo's robot yards.
#include "Tools/MakeDemo/ZooRobotsArea.h"

#include <cstring>

#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyGrenade.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/MakeDemo/TurretsArea.h"

namespace zoorobots {

namespace {

// Templates lie under the yard's far end, beside the human kinds' ones.
constexpr float kTemplateUp = -5.0f, kTemplateAhead = 32.0f;
constexpr float kGrenadeMass = 1.0f, kGrenadeLife = 4.0f, kGrenadeBurst = 2.0f, kGrenadeHalf = 0.12f, kGrenadeFuse = 0.5f;
constexpr uint32_t kNone = 0xFFFFFFFFu;

void PutU32(std::vector<uint8_t>& block, uint32_t at, uint32_t value) {
    if (at + 4 <= block.size()) std::memcpy(block.data() + at, &value, 4);
}

void PutF32(std::vector<uint8_t>& block, uint32_t at, float value) {
    if (at + 4 <= block.size()) std::memcpy(block.data() + at, &value, 4);
}

}  // namespace

const std::vector<zoo::ZooYard>& Yards() {
    static const std::vector<zoo::ZooYard> yards = {
        // Two Androids 3 m either side of the way: class 36 (three blows) at once, class 1 (one
        // blow) from 8 s on; the first its grenade (9), then its combo (8), the second the other way
        // round, each in turn.
        {"ZooAndroid", "ZooAndroidKind", {{"ZooAndroid36", 36, -3.0f, {9, 8}}, {"ZooAndroid1", 1, 3.0f, {}, 8.0f}}, {8, 9}, nullptr},
        // A Cleaner on the way: its dash and grab (7), again and again.
        {"ZooCleaner", "ZooCleanerKind", {{"ZooCleanerA", 10, 0.0f}}, {7}, nullptr},
        // A Blocker on the way: its move to a slot (3), its guard breaker (7), in turn.
        {"ZooBlocker", "ZooBlockerKind", {{"ZooBlockerA", 7, 0.0f}}, {3, 7}, nullptr},
        // A LaserBot on the way: its beam (10), its dash back (3), in turn.
        {"ZooLaserBot", "ZooLaserBotKind", {{"ZooLaserBotA", 13, 0.0f}}, {10, 3}, nullptr},
    };
    return yards;
}

std::vector<enemykinds::KindLook> Looks() { return {{"ZooAndroidKind", 0xF0F0F0FFu}, {"ZooCleanerKind", 0xF08020FFu}, {"ZooBlockerKind", 0x8030C0FFu}, {"ZooLaserBotKind", 0x909098FFu}}; }

void AddYards(tools::ColMapData& map) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardFloor(map, y);
}

void AddBlocks(std::vector<tools::PakParamEntry>& entries) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardBlock(entries, y);
}

void AddObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("EnemyGrenade"));
    const arena::Area& a = arena::RequireArea("ZooAndroid");
    // The Androids' grenade: a body thrown under gravity whose landing lights a 0.5 s fuse, then
    // bursts over 2 m.
    std::vector<uint8_t> block = turrets::BulletBlock("BulletTrail", 10.0f);
    block.resize(EnemyGrenadeParams::kSize, 0);
    PutF32(block, SimpleProjectileParams::kOffMass, kGrenadeMass);
    PutF32(block, SimpleProjectileParams::kOffMaxLifeTime, kGrenadeLife);
    PutF32(block, SimpleProjectileParams::kOffAreaRadius, kGrenadeBurst);
    PutF32(block, SimpleProjectileParams::kOffDelay, kGrenadeFuse);
    PutU32(block, SimpleProjectileParams::kOffRaycastMode, 0);
    PutU32(block, EnemyGrenadeParams::kOffTrailFX, kNone);
    PutU32(block, EnemyGrenadeParams::kOffLandingFX, kNone);
    PutF32(block, EnemyGrenadeParams::kOffAngularDamping, 0.5f);
    PutF32(block, EnemyGrenadeParams::kOffFriction, 0.5f);
    PutU32(block, EnemyGrenadeParams::kOffMode, EnemyGrenade::kMode_Thrown);
    tools::PakGameObj grenade = arena::PlacedModel(a, "ZooGrenade", scenedemo::kTurretBulletMesh, -6.0f, kTemplateUp, kTemplateAhead);
    grenade.flags = 0;
    // A turning body of its own, so that gravity bends its flight.
    arena::AddBoxBody(grenade, kGrenadeHalf, kGrenadeHalf, kGrenadeHalf);
    grenade.physic.bodyFlags = 0x2;
    grenade = arena::WithLogic(grenade, "EnemyGrenade", block);
    grenade.crc = EnemyHuman::kGrenadeCRC;
    objects.push_back(grenade);
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardObjects(objects, y);
}

}  // namespace zoorobots
