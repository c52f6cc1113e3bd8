// The main boss fight's area.
#include "Tools/MakeDemo/DravexMainArea.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BossDravex/Objects/DravexController.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/CameraHolderAnims.h"
#include "Tools/MakeDemo/DravexYard.h"

namespace dravexmain {

namespace {

const arena::Area& MainArea() { return arena::RequireArea("DravexMain"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// A point of the fight (a plain object) `east` and `ahead` metres from the area's start.
struct Point {
    const char* name;
    float east, ahead;
};
// Stages 0 to 7 spawn at the boss's place, stage 7 a little farther north.
constexpr Point kSpawns[8] = {{"DravexMainSpawn0", 0.0f, kBossZ}, {"DravexMainSpawn1", 0.0f, kBossZ},
                              {"DravexMainSpawn2", 0.0f, kBossZ}, {"DravexMainSpawn3", 0.0f, kBossZ},
                              {"DravexMainSpawn4", 0.0f, kStompZ}, {"DravexMainSpawn5", 0.0f, kStompZ},
                              {"DravexMainSpawn6", 0.0f, kBossZ},  {"DravexMainSpawn7", 0.0f, kBossZ + 6.0f}};
// Goo spots: table A along the flanks (stages 0 to 2), table B round the stand-still point.
constexpr Point kSpotsA[6] = {{"DravexMainSpotA0", -14.0f, 10.0f}, {"DravexMainSpotA1", 14.0f, 10.0f},
                              {"DravexMainSpotA2", -14.0f, 24.0f}, {"DravexMainSpotA3", 14.0f, 24.0f},
                              {"DravexMainSpotA4", -14.0f, 38.0f}, {"DravexMainSpotA5", 14.0f, 38.0f}};
constexpr Point kSpotsB[6] = {{"DravexMainSpotB0", -20.0f, 14.0f}, {"DravexMainSpotB1", 20.0f, 14.0f},
                              {"DravexMainSpotB2", -20.0f, 30.0f}, {"DravexMainSpotB3", 20.0f, 30.0f},
                              {"DravexMainSpotB4", -8.0f, 48.0f},  {"DravexMainSpotB5", 8.0f, 48.0f}};
constexpr Point kGrabs[6] = {{"DravexMainGrab0", -8.0f, 20.0f}, {"DravexMainGrab1", 8.0f, 20.0f},
                             {"DravexMainGrab2", -8.0f, 32.0f}, {"DravexMainGrab3", 8.0f, 32.0f},
                             {"DravexMainGrab4", 0.0f, 42.0f},  {"DravexMainGrab5", 0.0f, 12.0f}};
constexpr Point kStomp = {"DravexMainStomp", 0.0f, kStompZ};
constexpr Point kLanding = {"DravexMainLanding", 0.0f, 20.0f};
// The strafe: a circle round the stand-still point; the crawl: a line south of it.
constexpr float kStrafeRadius = 12.0f;
constexpr uint32_t kStrafeNodes = 12;

tools::PakGameObj PointObject(const arena::Area& a, const Point& p) {
    tools::PakGameObj o;
    o.name = p.name;
    o.position[0] = a.startX + p.east;
    o.position[2] = a.startZ + p.ahead;
    return o;
}

// A closed spline: `nodes` nodes on a circle of `radius` round (x, z), the first node repeated
// at the end, each node's controls along the tangent.
tools::PakGameObj CircleSpline(const std::string& name, float x, float z, float radius, uint32_t nodes) {
    tools::PakGameObj spline;
    spline.name = name;
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = nodes + 1;
    sp.sphereCentre = {x, 0.0f, z};
    sp.sphereRadius = radius;
    spline.recordTail = tools::SplineRecordTail(sp);
    const float step = 6.2831853f / float(nodes);
    // The tangent's length that makes a cubic segment follow the arc.
    const float k = radius * 4.0f / 3.0f * std::tan(step / 4.0f);
    for (uint32_t i = 0; i <= nodes; ++i) {
        const float t = step * float(i % nodes);
        const float px = x + radius * std::sin(t), pz = z + radius * std::cos(t);
        const float tx = std::cos(t) * k, tz = -std::sin(t) * k;
        spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({px - tx, 0.0f, pz - tz}, {px, 0.0f, pz}, {px + tx, 0.0f, pz + tz}));
    }
    return spline;
}

// A list of name CRCs: elements of a 12-byte header and the CRC.
void NameList(tools::ParamBlockBuilder& b, uint32_t field, const Point* points, uint32_t count) {
    const std::vector<size_t> e = b.List(field, count, DravexController::kListElementSize);
    for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, Crc(points[i].name));
}

// A module's arguments: the spline and the speed (no animations of its own).
std::vector<uint32_t> ModuleArgs(const char* spline, float speed) {
    uint32_t s = 0;
    std::memcpy(&s, &speed, 4);
    return {Crc(spline), s, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
}

// The controller's block: the boss, its 8 spawn points, 6 grab points, goo spots A and B, the
// stage-3 stomp spot, the landing spot, the strafe and crawl splines, the stage-5 camera cue
// (3 s) and duration 4 s, the stage-7 limit 20 s and stillness interval 3 s; the first two
// stand-still starts order the claw, the stand-still's end starts stage 5 and the stage-5 end
// deactivates the boss.
std::vector<uint8_t> ControllerBlock() {
    using DC = DravexController;
    const uint32_t self = Crc("DravexMainCtrl");
    tools::ParamBlockBuilder b(DC::kBlockSize);
    NameList(b, DC::kOffSpotsA, kSpotsA, 6);
    NameList(b, DC::kOffSpotsB, kSpotsB, 6);
    std::vector<uint32_t> spawns;
    for (const Point& p : kSpawns) spawns.push_back(Crc(p.name));
    b.SelfOffset(DC::kOffSpawns, b.Record(spawns));
    NameList(b, DC::kOffGrabs, kGrabs, 6);
    b.U32(DC::kOffLanding, Crc(kLanding.name));
    b.U32(DC::kOffBoss, Crc("DravexMainBoss"));
    b.U32(DC::kOffStompSpot, Crc(kStomp.name));
    b.SelfOffset(DC::kOffStrafeArgs, b.Record(ModuleArgs("DravexMainStrafe", 6.0f)));
    b.SelfOffset(DC::kOffCrawlArgs, b.Record(ModuleArgs("DravexMainCrawl", 1.5f)));
    b.Actions(DC::kOffStageEndActions, {{self, GameMessages::kAction_DravexDeactivateBoss, {0}}});
    b.Actions(DC::kOffStandStillEndActions, {{self, GameMessages::kAction_DravexStartStage, {5}}});
    b.Actions(DC::kOffStandStill2Actions, {{self, GameMessages::kAction_DravexClawAttack, {0}}});
    b.Actions(DC::kOffStandStill1Actions, {{self, GameMessages::kAction_DravexClawAttack, {0}}});
    b.F32(DC::kOffStage7Limit, 20.0f);
    b.U32(DC::kOffCameraCue, Crc(camholder::kStageSweep));
    b.F32(DC::kOffStage5Duration, 4.0f);
    b.F32(DC::kOffStillInterval, 3.0f);
    return b.Bytes();
}

}  // namespace

void AddDravexMainYard(tools::ColMapData& map) {
    const arena::Area& a = MainArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexMainGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddDravexMainBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 300 hit points, ratios 0.7, 0.5, -, 0.6, -, 0.4, regeneration to 0.9 (0.6 once weakened),
    // fight kind 1; every phase: Idle close by, Walk from 4 m, Run from 10 m (a walk's time-out
    // forces the web shot).
    const tools::Dravex5Tuning tuning = tools::DemoDravex5Tuning();
    for (const tools::NamedParamBlock& b : tools::Dravex5Blocks(tuning, "DravexMain")) {
        entries.push_back(arena::BlockEntry(b.name.c_str(), b.crc, b.bytes));
    }
}

void AddDravexMainObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Dravex5", "DravexController"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = MainArea();
    tools::PakGameObj boss = dravexyard::BossObject("DravexMainBoss", a, "Dravex5", kBossZ);
    boss.flags &= ~0x1u;  // inactive until stage 0 spawns it
    objects.push_back(boss);
    objects.push_back(arena::AreaLogic("DravexMainCtrl", a, "DravexController", ControllerBlock(), 0.0f, -3.0f));
    for (const Point& p : kSpawns) objects.push_back(PointObject(a, p));
    for (const Point& p : kSpotsA) objects.push_back(PointObject(a, p));
    for (const Point& p : kSpotsB) objects.push_back(PointObject(a, p));
    for (const Point& p : kGrabs) objects.push_back(PointObject(a, p));
    objects.push_back(PointObject(a, kStomp));
    objects.push_back(PointObject(a, kLanding));
    objects.push_back(CircleSpline("DravexMainStrafe", a.startX, a.startZ + kStompZ, kStrafeRadius, kStrafeNodes));
    objects.push_back(arena::LineSpline("DravexMainCrawl", a.startX, 0.0f, a.startZ + kStage7Z0 - 6.0f, a.startZ + kStage7Z0, 4));
    const uint32_t ctrl = Crc("DravexMainCtrl");
    // The pads start their stages once (the hero crosses them again when he backs off).
    auto pad = [&](const char* name, float x0, float x1, float z0, float z1, const tools::TriggerActions& enter) {
        objects.push_back(arena::Centred(arena::ZoneObject(name, a, a.startX + x0, a.startX + x1, a.startZ + z0, a.startZ + z1)));
        objects.push_back(arena::HeroZoneTrigger(std::string(name) + "Trigger", objects.back(), enter, {}, true));
    };
    pad("DravexMainStage0", a.minX - a.startX, a.maxX - a.startX, kStage0Z0, kStage0Z1,
        {{ctrl, GameMessages::kAction_DravexStartStage, {0}}});
    pad("DravexMainStage3", kStage3X0, kStage3X1, kSidePadZ0, kSidePadZ1, {{ctrl, GameMessages::kAction_DravexStartStage, {3}}});
    pad("DravexMainStage6", kStage6X0, kStage6X1, kSidePadZ0, kSidePadZ1, {{ctrl, GameMessages::kAction_DravexStartStage, {6}}});
    pad("DravexMainStage7", kStage7X0, kStage7X1, kStage7Z0, kStage7Z1,
        {{ctrl, GameMessages::kAction_DravexStartStage, {7}}, {ctrl, GameMessages::kAction_DravexSetStage, {7}}});
}

}  // namespace dravexmain
