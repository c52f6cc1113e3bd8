// The enemy zoo's creature yard.
#include "Tools/MakeDemo/ZooCreaturesArea.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreatureMother.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyEgg.h"
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/TurretsArea.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace zoocreatures {

namespace {

constexpr const char* kArea = "ZooCreatures";
// Every query bit but the web's reach and the crawlable ones (the zoo's floors), and but the two
// that projectiles pass through: the eggs land on this floor.
constexpr uint32_t kYardMask = 0xF7D7FFFFu & ~0x41000u;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kHatchlingClass = 14, kMotherClass = 15;
constexpr const char* kHatchlingLook = "ZooHatchlingKind";
constexpr const char* kMotherLook = "ZooMotherKind";
constexpr const char* kEggMesh = "ZooEggMesh";
constexpr const char* kBeamMesh = "ZooHatchlingBeamMesh";
constexpr const char* kBeamSkeleton = "ZooHatchlingBeamSkeleton";
constexpr uint32_t kHierarchyLib = 5;
// Templates lie under the yard's far end; copies are placed where they are used.
constexpr float kTemplateUp = -5.0f, kTemplateAhead = 32.0f;
constexpr float kZoneHeight = 5.0f;
// The spawners: the hatchlings 11 m ahead 0.8 m either side of the way (a step in front of
// where the hero stands: they land there when they come down), the mother 24 m ahead.
constexpr float kHatchlingAhead = 11.0f, kHatchlingEast = 0.8f, kMotherAhead = 24.0f;
constexpr const char* kHatchlingSpawners[2] = {"ZooHatchlingSpawnA", "ZooHatchlingSpawnB"};
constexpr const char* kMotherSpawner = "ZooMotherSpawn";
// The egg: launched at 6 m/s, a body of 1 kg, 20 s on the ground at most before it is gone.
constexpr float kEggSpeed = 6.0f, kEggMass = 1.0f, kEggLife = 30.0f, kEggGroundTime = 20.0f, kEggHalf = 0.2f;
// The hits: the laser's burn (a hit reaction every 0.1 s without damage, so that two lasers of
// 5 s leave the hero standing) and the fist (6).
constexpr uint32_t kLaserDamage = 0, kFistDamage = 6;

const arena::Area& Yard() { return arena::RequireArea(kArea); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
std::string Named(const char* what) { return std::string(kArea) + what; }

// The yard for the zoo's pattern loader: the hatchlings perch (3), laser (7), come down (3) and
// punch (8); the mother lays her eggs (9), then punches (7).
const zoo::ZooYard& PatternYard() {
    static const zoo::ZooYard yard = {
        kArea, kHatchlingLook,
        {{"ZooHatchling", kHatchlingClass, 0.0f, {3, 7, 3, 8}}, {"ZooMother", kMotherClass, 0.0f, {9, 7}}}, {3}, nullptr};
    return yard;
}

void PutHit(std::vector<std::pair<uint32_t, uint32_t>>& words, uint32_t at, uint32_t type, uint32_t damage) {
    auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    words.push_back({at + 0, type});
    words.push_back({at + 4, 1});
    words.push_back({at + 8, bits(1.0f)});
    words.push_back({at + 12, 0});
    words.push_back({at + 16, damage});
    for (uint32_t off = 20; off < 40; off += 4) words.push_back({at + off, 0});
}

// The hatchling's words: not perched at its spawn, no mutation spawner, no action lists, the
// laser's burn and the fist as attacks 0 and 1, no effects.
std::vector<std::pair<uint32_t, uint32_t>> HatchlingWords() {
    using P = EnemyCreatureParams;
    std::vector<std::pair<uint32_t, uint32_t>> w = {
        {P::kOffStartPerched, 0}, {P::kOffPerchSearch, 0}, {P::kOffMutationSpawner, kNone}};
    for (uint32_t off = P::kOffMutationActions; off < P::kOffAttacks; off += 4) w.push_back({off, 0});
    PutHit(w, P::kOffAttacks, 2, kLaserDamage);
    PutHit(w, P::kOffAttacks + P::kAttackBytes, 2, kFistDamage);
    PutHit(w, P::kOffAttacks + 2 * P::kAttackBytes, 2, kFistDamage);
    PutHit(w, P::kOffAttacks + 3 * P::kAttackBytes, 2, kFistDamage);
    for (uint32_t i = 0; i < P::kFX_Count; ++i) w.push_back({P::kOffFX + 4 * i, kNone});
    return w;
}

// The mother's words: one grow and one egg laying, not lowered by generation; her eggs hatch
// through the first hatchling spawner; the fist twice; no effects.
std::vector<std::pair<uint32_t, uint32_t>> MotherWords() {
    using P = EnemyCreatureMotherParams;
    std::vector<std::pair<uint32_t, uint32_t>> w = {{P::kOffGrowCount, 1},
                                                    {P::kOffEggCount, 1},
                                                    {P::kOffGrowDecrease, 0},
                                                    {P::kOffEggDecrease, 0},
                                                    {P::kOffEggSpawner, Crc(kHatchlingSpawners[0])}};
    PutHit(w, P::kOffAttacks, 2, kFistDamage);
    PutHit(w, P::kOffAttacks + P::kAttackBytes, 2, kFistDamage);
    for (uint32_t i = 0; i < P::kFX_Count; ++i) w.push_back({P::kOffFX + 4 * i, kNone});
    return w;
}

// A class's template: found by the spawners through the class's template name CRC.
tools::PakGameObj ClassTemplate(const char* name, uint32_t enemyClass, const char* look, const char* logic,
                                const std::vector<std::pair<uint32_t, uint32_t>>& words, float east) {
    const arena::Area& a = Yard();
    tools::PakGameObj o = zoo::HumanTemplate(name, a, enemyClass, look, kTemplateAhead, Crc(Named("Extra")), logic, words);
    o.crc = Spawner::ClassData(enemyClass)->uiTemplateCRC;
    o.position[0] = a.startX + east;
    // The creatures' primitives: the body capsule and a fist sphere ahead of each hand (reaching
    // 1.1 m ahead), whose collisions stay off until a swing.
    o.physic.volumeData.clear();
    tools::ColVolume body;
    body.type = 1;
    body.a = 0.3f;
    body.b = 0.6f;
    body.local[13] = 0.9f;
    body.crc = true;
    body.crcValue = EnemyCreature::kBodyPrimCRC;
    tools::AppendColVolume(o.physic.volumeData, body);
    o.physic.volumeTable = {{body.crcValue, 0}};
    uint32_t index = 1;
    for (const auto& [crc, side] : {std::pair<uint32_t, float>{EnemyCreature::kAttackPrimACRC, -0.3f},
                                    std::pair<uint32_t, float>{EnemyCreature::kAttackPrimBCRC, 0.3f}}) {
        tools::ColVolume fist;
        fist.type = 0;
        fist.a = 0.4f;
        fist.local[12] = side;
        fist.local[13] = 1.1f;
        fist.local[14] = 0.7f;
        fist.objFlags = 0;
        fist.envFlags = 0;
        fist.mass = false;
        fist.crc = true;
        fist.crcValue = crc;
        tools::AppendColVolume(o.physic.volumeData, fist);
        o.physic.volumeTable.push_back({crc, index++});
    }
    o.physic.volumeCount = o.physic.volumeEntries = index;
    std::sort(o.physic.volumeTable.begin(), o.physic.volumeTable.end());
    return o;
}

// A spawner of a class, facing the start, sending its enemy into the yard's zones.
tools::PakGameObj SpawnerObject(const char* name, uint32_t enemyClass, float ahead, float east) {
    tools::ParamBlockBuilder b(Spawner::kParamEnd);
    for (const uint32_t at : {Spawner::kOffSpawnAnim, Spawner::kOffTarget, Spawner::kOffFirstPatrolPoint, Spawner::kOffPreSpawnAnim,
                              Spawner::kOffCarrier}) {
        b.U32(at, kNone);
    }
    b.U32(Spawner::kOffClass, enemyClass);
    b.U32(Spawner::kOffPatrolZone, Crc(Named("Patrol")));
    b.U32(Spawner::kOffAttackZone, Crc(Named("Outer")));
    tools::PakGameObj s = arena::AreaLogic(name, Yard(), "Spawner", b.Bytes(), ahead, east);
    // Facing the start.
    const float rows[3][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t w;
            std::memcpy(&w, &rows[row][k], 4);
            s.recordWords.push_back({16 * row + 4 * k, w});
        }
    }
    return s;
}

// A perch point on a pillar's top: a web-zip node of the perch mode, active from the start.
tools::PakGameObj PerchPoint(const std::string& name, float east) {
    const arena::Area& a = Yard();
    tools::ParamBlockBuilder block(72);
    block.F32(0x0C, 0.5f);
    block.F32(0x10, 0.3f);
    block.U32(0x14, kNone);
    block.U32(0x18, kNone);
    block.U32(0x1C, 0);  // perch
    block.U32(0x20, kNone);
    block.U32(0x28, kNone);
    block.U32(0x2C, 1);
    block.U32(0x30, 0);
    block.F32(0x3C, 1.0f);
    block.U32(0x44, 1);
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX + east;
    o.position[1] = kPillarHeight;
    o.position[2] = a.startZ + kPillarAhead;
    o.hasLogic = true;
    o.logic.className = "WebZipNode";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(block.Bytes())};
    return o;
}

// The egg: a projectile with a tumbling body; landed, it waits on the ground for its hatching
// and hatches through the first hatchling spawner.
tools::PakGameObj EggTemplate() {
    using P = SimpleProjectileParams;
    using E = EnemyEggParams;
    // The block without its size word: a field at offset `at` lies at byte at - 4.
    std::vector<uint8_t> block = turrets::BulletBlock("BulletTrail", kEggSpeed);
    block.resize(E::kSize - 4, 0);
    auto u32 = [&](uint32_t at, uint32_t v) { std::memcpy(block.data() + at - 4, &v, 4); };
    auto f32 = [&](uint32_t at, float v) { std::memcpy(block.data() + at - 4, &v, 4); };
    f32(P::kOffMass, kEggMass);
    f32(P::kOffMaxLifeTime, kEggLife);
    f32(P::kOffDelay, kEggGroundTime);
    u32(P::kOffRaycastMode, 1);
    u32(P::kOffTrailFX, kNone);
    f32(E::kOffAngularDamping, 0.5f);
    f32(E::kOffRestitution, 0.2f);
    f32(E::kOffFriction, 0.8f);
    f32(E::kOffLinearDamping, 0.1f);
    u32(E::kOffLandingFX, kNone);
    u32(E::kOffSpawner, Crc(kHatchlingSpawners[0]));
    u32(E::kOffHatchAnim, kNone);
    u32(E::kOffMaterialAnim, kNone);
    u32(E::kOffMaterial, kNone);
    tools::PakGameObj egg = arena::PlacedModel(Yard(), "ZooEgg", kEggMesh, -8.0f, kTemplateUp, kTemplateAhead);
    egg.flags = 0;
    // A turning body of its own, so that gravity bends its flight; it answers no object query,
    // so that its own flight's ray passes through it.
    egg.hasPhysic = true;
    egg.physic.bodyFlags = 0x2;
    egg.physic.physicDistance = 50.0f;
    egg.physic.hasVolumes = true;
    egg.physic.volumeCount = 1;
    egg.physic.volumeEntries = 1;
    tools::ColVolume box;
    box.a = kEggHalf, box.b = kEggHalf * 1.4f, box.c = kEggHalf;
    box.objFlags = 0;
    tools::AppendColVolume(egg.physic.volumeData, box);
    egg = arena::WithLogic(egg, "EnemyEgg", block);
    egg.crc = EnemyCreatureMother::kEggTemplateCRC;
    return egg;
}

}  // namespace

std::vector<enemykinds::KindLook> Looks() { return {{kHatchlingLook, 0x40D040FFu}, {kMotherLook, 0x1E5A28FFu}}; }

void AddYards(tools::ColMapData& map) {
    const arena::Area& a = Yard();
    const uint32_t ground = arena::YardMaterial(map, Named("Ground"), kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    const uint32_t pillar = arena::YardMaterial(map, Named("Pillar"), kYardMask);
    for (const float east : {-kPillarEast, kPillarEast}) {
        arena::YardBox(map, pillar, a.startX + east - kPillarHalf, 0.0f, a.startZ + kPillarAhead - kPillarHalf, a.startX + east + kPillarHalf,
                       kPillarHeight, a.startZ + kPillarAhead + kPillarHalf);
    }
}

void AddBlocks(std::vector<tools::PakParamEntry>& entries) { zoo::AddYardBlock(entries, PatternYard()); }

void AddObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"EnemyCreature", "EnemyCreatureMother", "EnemyEgg"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = Yard();
    const std::string outer = Named("Outer"), inner = Named("Inner"), patrol = Named("Patrol");
    objects.push_back(arena::CrossZone(outer, a, -4.0f, 34.0f, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone(inner, a, -3.0f, 33.0f, 0.0f, kZoneHeight));
    objects.push_back(arena::CrossZone(patrol, a, 8.0f, 34.0f, 0.0f, kZoneHeight));
    // The pillars seen, and their perch points.
    for (const float east : {-kPillarEast, kPillarEast}) {
        tools::PakGameObj p = arena::PlacedModel(a, east < 0.0f ? Named("PillarW") : Named("PillarE"), "ZooPillarMesh", east, 0.0f,
                                                 kPillarAhead);
        objects.push_back(p);
    }
    objects.push_back(PerchPoint(Named("PerchW"), -kPillarEast));
    objects.push_back(PerchPoint(Named("PerchE"), kPillarEast));
    // The classes' templates, the egg and the laser beam.
    objects.push_back(ClassTemplate("ZooHatchling", kHatchlingClass, kHatchlingLook, "EnemyCreature", HatchlingWords(), -2.0f));
    objects.push_back(ClassTemplate("ZooMother", kMotherClass, kMotherLook, "EnemyCreatureMother", MotherWords(), 2.0f));
    objects.push_back(EggTemplate());
    tools::PakGameObj beam = arena::PlacedModel(a, Named("Beam"), kBeamMesh, -10.0f, kTemplateUp, kTemplateAhead);
    beam.flags = 0;
    beam.recordWords = {{80, Crc(kBeamSkeleton)}, {84, Crc(kBeamMesh)}, {88, 1}};
    beam.crc = EnemyCreature::kLaserBeamCRC;
    objects.push_back(beam);
    // The spawners.
    objects.push_back(SpawnerObject(kHatchlingSpawners[0], kHatchlingClass, kHatchlingAhead, -kHatchlingEast));
    objects.push_back(SpawnerObject(kHatchlingSpawners[1], kHatchlingClass, kHatchlingAhead, kHatchlingEast));
    objects.push_back(SpawnerObject(kMotherSpawner, kMotherClass, kMotherAhead, 0.0f));
    // The patterns, registered and the spawners activated once the hero comes into the yard.
    objects.push_back(arena::AreaLogic(Named("Patterns"), a, "PatternLoader", zoo::LoaderBlock(PatternYard()), 1.0f, -6.0f));
    objects.push_back(arena::Centred(arena::CrossZone(Named("Entry"), a, -4.0f, 34.0f, 0.0f, kZoneHeight)));
    objects.push_back(arena::HeroZoneTrigger(Named("EntryTrigger"), objects.back(),
                                             {{Crc(Named("Patterns")), kAction_RegisterLoaderPatterns, {}},
                                              {Crc(kHatchlingSpawners[0]), kAction_ActivateSpawner, {}},
                                              {Crc(kHatchlingSpawners[1]), kAction_ActivateSpawner, {}},
                                              {Crc(kMotherSpawner), kAction_ActivateSpawner, {}}},
                                             {}, true));
}

arena::MeshPatches WriteModels(tools::PakWriter& w) {
    arena::MeshPatches p;
    const float eggLo[3] = {-kEggHalf, -kEggHalf * 1.4f, -kEggHalf}, eggHi[3] = {kEggHalf, kEggHalf * 1.4f, kEggHalf};
    // The beam's bones: its start, which the creature turns along the beam (the box reaches
    // the beam's full length along it; the ground hides what lies beyond the end), and its end.
    tools::ModelHierarchy h;
    tools::ModelBone start, end;
    start.nameCRC = EnemyCreature::kBeamStartBoneCRC;
    end.nameCRC = EnemyCreature::kBeamEndBoneCRC;
    end.parent = 0;
    end.local = tools::ModelMatrix::Translation(0.0f, 0.0f, EnemyCreature::kLaserLength);
    h.bones = {start, end};
    tools::PakResource skeleton;
    skeleton.name = kBeamSkeleton;
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton});
    const float beamLo[3] = {-0.04f, -0.04f, 0.0f}, beamHi[3] = {0.04f, 0.04f, EnemyCreature::kLaserLength};
    const float pillarLo[3] = {-kPillarHalf, 0.0f, -kPillarHalf}, pillarHi[3] = {kPillarHalf, kPillarHeight, kPillarHalf};
    arena::WriteMeshes(w,
                       {{kEggMesh, arena::BoxGeometry("ZooEggColour", 0xE8DCB0FFu, eggLo, eggHi)},
                        {kBeamMesh, arena::BoxGeometry("ZooHatchlingBeamColour", 0x30FF30FFu, 0, beamLo, beamHi, 0.0f,
                                                       EnemyCreature::kLaserLength)},
                        {"ZooPillarMesh", arena::BoxGeometry("ZooPillarColour", 0x8C8478FFu, pillarLo, pillarHi)}},
                       p);
    return p;
}

void WriteModelsStreamed(tools::PakWriter& w, const arena::MeshPatches& patches) { arena::WriteMeshesStreamed(w, patches); }

}  // namespace zoocreatures
