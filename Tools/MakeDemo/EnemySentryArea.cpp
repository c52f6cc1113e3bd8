// The sentry yard.
#include "Tools/MakeDemo/EnemySentryArea.h"

#include <cstring>
#include <string>
#include <utility>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace enemysentry {

namespace {

const arena::Area& SentryArea() { return arena::RequireArea("EnemySentry"); }

uint32_t Bits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
// An enemy's parameter block.
constexpr uint32_t kSentryBlockSize = 32;
constexpr uint32_t kSentryClass = 1;
// The AI characters' animation tree and the node they play on (found by these CRCs).
constexpr uint32_t kEnemyTree = 0x7D272261u;
constexpr uint32_t kEnemyMainNode = 0x89BD20D0u;

}  // namespace

void AddEnemySentryYard(tools::ColMapData& map) {
    const arena::Area& a = SentryArea();
    const uint32_t ground = arena::YardMaterial(map, "EnemySentryGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    const uint32_t wall = arena::YardMaterial(map, "WatchWall", kYardMask);
    arena::YardBox(map, wall, a.startX - kWallWest1, 0.0f, a.startZ + kWallZ, a.startX - kWallWest0, kWallHeight,
                   a.startZ + kWallZ + 0.5f);
}

// The enemies' idle cue: the hero's ground idle (the enemy model has the hero's skeleton).
std::vector<tools::PakResource> EnemyCues() {
    tools::PakResource idle;
    idle.name = "EnemyIdle";
    idle.body = tools::AnimCueBody({{tools::kHeroClip_GroundIdle, 1, 1.0f, 0}});
    // The spawners' spawn animation of 1 s: the perched crouch.
    tools::PakResource spawn;
    spawn.name = "EnemySpawnRise";
    spawn.body = tools::AnimCueBody({{"HeroPerchIdle", 1, 1.0f, 0}});
    std::vector<tools::PakResource> cues = {idle, spawn};
    // The demo enemy's hurt and death: the hero's small flinch, and a cue of its own for each
    // step of the dying (DeathIn tells them apart by their cues) from the hero's death clips.
    for (const auto& [name, clip] : std::vector<std::pair<const char*, const char*>>{{"EnemyFlinch", "HeroHurtSmallFront"},
                                                                                      {"EnemyDeath", "HeroDeathCollapse"},
                                                                                      {"EnemyDeathFall", "HeroDeathFalling"},
                                                                                      {"EnemyDeathLand", "HeroDeathGround"},
                                                                                      {"EnemyDeathFly", "HeroDeathGround"}}) {
        tools::PakResource cue;
        cue.name = name;
        cue.body = tools::AnimCueBody({{clip, 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    return cues;
}

// The enemies' tree: one root over the main node the AI characters play their animations on.
tools::PakResource EnemyTree() {
    tools::AnimTreeDef def;
    def.blenders = {{tools::PakCrc("EnemyTreeRoot"), 1, 0, 1, 1.0f}};
    def.leaves = {{kEnemyMainNode, 0, 0, "", 0}};
    def.links = {{0, 1}};
    tools::PakResource tree;
    tree.name = "EnemyTree";
    tree.crc = kEnemyTree;
    tree.body = tools::AnimTreeBody(def);
    return tree;
}

void FaceStart(tools::PakGameObj& o) {
    const float rows[3][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t k = 0; k < 3; ++k) o.recordWords.push_back({16 * row + 4 * k, Bits(rows[row][k])});
    }
}

tools::PakGameObj EnemyObject(const std::string& name, const arena::Area& area, const std::string& className, float ahead,
                              uint32_t extraData) {
    // The enemy class (16), the body data (20: none) and the extra data (28).
    tools::ParamBlockBuilder block(kSentryBlockSize);
    block.U32(16, kSentryClass);
    block.U32(20, 0xFFFFFFFFu);
    block.U32(28, extraData);
    tools::PakGameObj o = arena::AreaLogic(name, area, className, block.Bytes(), ahead);
    // The enemy model, lit like the hero.
    o.type = 258;
    o.infoVersion = 18;
    o.recordWords = {{80, tools::PakCrc("EnemySkeleton")}, {84, tools::PakCrc("EnemyMesh")}, {88, 1}, {276, kEnemyTree}};
    o.refResources = {{3, tools::PakCrc("EnemyMesh")}, {24, kEnemyTree}};
    for (const tools::PakResource& cue : EnemyCues()) o.refResources.push_back({23, tools::PakCrc(cue.name)});
    FaceStart(o);
    // The body: an upright capsule EnemyCapsule (radius 0.3, 1.8 m tall) and the fist EnemyFist,
    // a sphere ahead at chest height whose collisions stay off until a swing.
    o.hasPhysic = true;
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = 2;
    o.physic.volumeEntries = 2;
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.3f;
    capsule.b = 0.6f;
    capsule.local[13] = 0.9f;
    capsule.crc = true;
    capsule.crcValue = tools::PakCrc("EnemyCapsule");
    tools::AppendColVolume(o.physic.volumeData, capsule);
    tools::ColVolume fist;
    fist.type = 0;
    fist.a = 0.3f;
    fist.local[13] = 1.2f;
    fist.local[14] = 0.6f;
    fist.objFlags = 0;  // no object collisions until a swing adds flag 1
    fist.envFlags = 0;
    fist.mass = false;
    fist.crc = true;
    fist.crcValue = tools::PakCrc("EnemyFist");
    tools::AppendColVolume(o.physic.volumeData, fist);
    // Found by their names' CRCs (the table sorted by CRC).
    o.physic.volumeTable = {{capsule.crcValue, 0}, {fist.crcValue, 1}};
    if (o.physic.volumeTable[0].first > o.physic.volumeTable[1].first) std::swap(o.physic.volumeTable[0], o.physic.volumeTable[1]);
    return o;
}

void AddEnemySentryObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("DemoSentry"));
    objects.push_back(EnemyObject("Sentry", SentryArea(), "DemoSentry", kSentryZ));
}

EnemyModelPatches WriteEnemyModel(tools::PakWriter& w) {
    // The eye: 12 cm above the head's base and in front of the face, outside the body capsule
    // (0.3 m), so that the sight ray does not start inside the sentry's own body.
    tools::ModelBone eye;
    eye.name = "EnemyEye";
    eye.parent = 4;
    eye.local = tools::ModelMatrix::Translation(0.0f, 0.12f, 0.35f);
    EnemyModelPatches patches;
    patches.enemy = tools::WriteHeroLook(w, "Enemy", 0x3C2850FFu, {eye});
    // The pale look: the same skeleton, a second geometry an enemy may take instead.
    patches.pale = tools::WriteHeroLook(w, "EnemyPale", 0xB4BCC8FFu, {eye});
    tools::WriteHeroLookAnims(w, EnemyCues(), {EnemyTree()});
    return patches;
}

void WriteEnemyModelStreamed(tools::PakWriter& w, const EnemyModelPatches& patches) {
    tools::WriteHeroModelStreamed(w, patches.enemy);
    tools::WriteHeroModelStreamed(w, patches.pale);
}

}  // namespace enemysentry
