// The tendril boss's areas.
#include "Tools/MakeDemo/TharnArea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TharnBlocks.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace tharnarea {

namespace {

constexpr uint32_t kHierarchyLib = 5, kCueLib = 52, kTreeLib = 53;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;
constexpr uint32_t kBodyColour = 0x5A6B3AFFu;     // dull green
constexpr uint32_t kTendrilColour = 0x2F3A22FFu;  // dark green
constexpr uint32_t kPadColour = 0xF08020FFu;      // orange
constexpr uint32_t kPointColour = 0xF0E040FFu;    // yellow
constexpr uint32_t kDoorColour = 0x8C8C96FFu;     // grey
constexpr uint32_t kGruntKinds = 24;
constexpr float kPi = 3.14159265f;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// The main rows' cues as the boss finds them (0: a row of the tendrils only) and the seconds of
// each row's clip (the grab 2.0 s, the teleport's two 1.0 s).
constexpr uint32_t kRowCRCs[MonsterTharn::kAnimRows] = {
    0x13DE8954u, 0x552E4A6Au, 0x5F76C569u, 0x97BB99E8u, 0x9DE316EBu, 0, 0, 0, 0, 0,
    0x528B7631u, 0x9CFD76ADu, 0xB9C5ADF8u, 0x73389CD6u, 0xDD84D87Au, 0xB5994199u, 0x206ECB64u, 0x2AAC0805u,
    0x41B853DDu, 0x356FBDD8u, 0xF2077FBBu, 0x4FAE1652u, 0x156FE807u, 0x9BB1AECDu, 0x410C76AFu, 0x0E4DA59Fu,
    0xC630C722u, 0, 0, 0x0099845Cu, 0x7FBFE7E1u, 0x4C49CB1Bu, 0xD557C90Cu, 0x403B2ABDu, 0x14017858u,
    0xAFECEEC9u, 0x1C7FDEEFu, 0x0B5D9E0Du, 0x469CE584u, 0xF19EA806u, 0xDA08CD3Fu, 0xD0E4A133u, 0x613F146Du,
    0x34D0E87Eu, 0x553513BEu, 0x5C4B36B8u, 0xED902790u, 0xD8841332u, 0xDA906241u, 0, 0x69C24DF9u};
float RowSeconds(uint32_t row) {
    switch (row) {
        case 11: return 2.0f;
        case 12: case 13: case 14: return 1.2f;
        case 15: return 1.0f;
        case 0: case 17: case 18: case 33: case 40: case 46: return 1.0f;
        case 29: case 30: return 1.0f;
        case 34: case 48: return 1.5f;
        case 38: case 39: case 44: return 0.6f;
        case 16: case 41: return 0.5f;
        default: return 0.8f;
    }
}
// Tendril clips of the rows the tendrils play: the row 0 entries and the rest row as the data
// names them, the others "TharnTendril<row>_<tendril>".
constexpr uint32_t kRow0Tendrils[4] = {0xEF8AF0E5u, 0x1585CD86u, 0xF3124532u, 0x091D7851u};
constexpr uint32_t kRestTendrilCRC = 0x1B3CA73Au;
bool TendrilRow(uint32_t row, uint32_t t) {
    if (row == 37 || (row >= 42 && row <= 44) || row == 50 || row >= MonsterTharn::kAnimRows) return false;
    if (row >= 5 && row <= 7) return t <= 1;
    if (row == 27) return t == 1 || t == 2;
    if (row == 8 || row == 9) return true;
    return kRowCRCs[row] != 0;
}
uint32_t TendrilCueCRC(uint32_t row, uint32_t t) {
    if (row == 0) return kRow0Tendrils[t];
    if (row == 9) return kRestTendrilCRC;
    char name[32];
    std::snprintf(name, sizeof name, "TharnTendril%u_%u", row, t);
    return Crc(name);
}
const char* TendrilClip(uint32_t row) {
    switch (row) {
        case 5: return "TharnTendrilRaise";
        case 6: return "TharnTendrilHold";
        case 7: return "TharnTendrilLower";
        case 8: case 27: return "TharnTendrilHit";
        case 9: return "TharnTendrilRest";
        case 11: return "TharnTendrilReach";
        default: return "TharnTendrilSway";
    }
}
// The hero's rows: held (grab close and far), thrown, dropped.
struct HeroRow {
    uint32_t crc;
    const char* clip;
};
constexpr HeroRow kHeroRows[] = {{0x28D5F5B3u, "HeroFallLoop"}, {0x54E0644Au, "HeroFallLoop"}, {0xD7DD606Fu, "HeroLandLong"}};

// The body's bones: the root, the aim (chest) and head bones, the grab camera's bone behind and
// above, the swipe bone, and the four shoulder bones the tendrils hang from.
constexpr uint32_t kTendrilBones[4] = {0x702D67DEu, 0x8A225ABDu, 0x6CB5D209u, 0x96BAEF6Au};
constexpr float kShoulders[4][3] = {{-0.15f, 1.9f, -0.3f}, {0.15f, 1.9f, -0.3f}, {-0.5f, 1.7f, -0.45f}, {0.5f, 1.7f, -0.45f}};
// The tendril's bones: root, the three grab bones up the tendril, the tip and the hold bone.
constexpr uint32_t kGrabBones[3] = {0xB365A708u, 0x54DD8A0Fu, 0x431D337Cu};
constexpr float kSegment = 0.46f;
constexpr uint32_t kTendrilTip = 4;
// The tendril's primitives the boss finds (the first two of its fourteen: a capsule up the
// tendril and a sphere at its tip).
constexpr uint32_t kTendrilPrims[2] = {0x9A3A6E73u, 0x74340F5Fu};

const arena::Area& S15() { return arena::RequireArea("TharnS15"); }
const arena::Area& S13() { return arena::RequireArea("TharnS13"); }

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

tools::AnimQuat AboutX(float degrees) {
    const float h = 0.5f * degrees * 0.017453292f;
    return {std::sin(h), 0.0f, 0.0f, std::cos(h)};
}
tools::AnimQuat AboutZ(float degrees) {
    const float h = 0.5f * degrees * 0.017453292f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

std::vector<float> Times(float seconds) {
    std::vector<float> t;
    const uint32_t n = uint32_t(std::lround(seconds * 10.0f));
    for (uint32_t k = 0; k <= n; ++k) t.push_back(seconds * float(k) / float(n));
    return t;
}

// A clip turning the tendril's first grab bone about x by angle(u) degrees (u from 0 to 1; positive
// leans it forward) and about z by side(u).
template <class Angle, class Side>
tools::AnimClip TendrilClipDef(const char* name, float seconds, Angle angle, Side side) {
    tools::AnimClip c;
    c.name = name;
    c.duration = seconds;
    tools::AnimClipBone b;
    b.nameCRC = kGrabBones[0];
    b.times = Times(seconds);
    for (float t : b.times) {
        const float u = t / seconds;
        b.pos.push_back({0.0f, 0.0f, 0.0f});
        const tools::AnimQuat x = AboutX(angle(u)), z = AboutZ(side(u));
        // x then z: q = z * x.
        b.rot.push_back({z.w * x.x + z.x * x.w + z.y * x.z - z.z * x.y, z.w * x.y - z.x * x.z + z.y * x.w + z.z * x.x,
                         z.w * x.z + z.x * x.y - z.y * x.x + z.z * x.w, z.w * x.w - z.x * x.x - z.y * x.y - z.z * x.z});
    }
    c.bones = {b};
    c.sphere = true;
    return c;
}

std::vector<tools::AnimClip> Clips() {
    std::vector<tools::AnimClip> clips;
    // The body's rows: the chest bone still (the body stands where it is), with the events the
    // fight waits for: the grab window at 0.9 s of the grab, the release at half of each throw.
    for (uint32_t row = 0; row < MonsterTharn::kAnimRows; ++row) {
        if (kRowCRCs[row] == 0) continue;
        tools::AnimClip c;
        c.name = "TharnRow" + std::to_string(row);
        c.duration = RowSeconds(row);
        tools::AnimClipBone b;
        b.nameCRC = MonsterTharn::kAimBoneCRC;
        b.times = Times(c.duration);
        for (size_t k = 0; k < b.times.size(); ++k) {
            b.pos.push_back({0.0f, 1.4f, 0.2f});
            b.rot.push_back({0.0f, 0.0f, 0.0f, 1.0f});
        }
        c.bones = {b};
        c.sphere = true;
        if (row == 11) c.events = {{0.9f, "TharnGrabWindow", 0, {kNone}, MonsterTharn::kAnimEvent_GrabWindow}};
        if (row >= 12 && row <= 14) c.events = {{0.6f, "TharnThrow", 0, {kNone}, MonsterTharn::kAnimEvent_Throw}};
        clips.push_back(c);
    }
    const auto zero = [](float) { return 0.0f; };
    clips.push_back(TendrilClipDef("TharnTendrilSway", 1.0f, [](float u) { return 10.0f * std::sin(2.0f * kPi * u); }, zero));
    clips.push_back(TendrilClipDef("TharnTendrilRaise", 0.6f, [](float u) { return 70.0f * u; }, zero));
    clips.push_back(
        TendrilClipDef("TharnTendrilHold", 1.0f, [](float u) { return 70.0f + 5.0f * std::sin(2.0f * kPi * u); }, zero));
    clips.push_back(TendrilClipDef("TharnTendrilLower", 0.6f, [](float u) { return 70.0f * (1.0f - u); }, zero));
    clips.push_back(TendrilClipDef("TharnTendrilHit", 0.5f, zero, [](float u) { return 25.0f * std::sin(4.0f * kPi * u); }));
    clips.push_back(TendrilClipDef("TharnTendrilRest", 1.0f, [](float) { return -40.0f; }, zero));
    // The reach: forward and down to level by the grab window (0.9 s), then on down across where
    // the hero stands at the body's front.
    const auto reach = [](float u) { return u < 0.45f ? 90.0f * u / 0.45f : 90.0f + 50.0f * (u - 0.45f) / 0.55f; };
    clips.push_back(TendrilClipDef("TharnTendrilReach", 2.0f, reach, zero));
    return clips;
}

std::vector<tools::PakResource> Cues() {
    std::vector<tools::PakResource> cues;
    auto cue = [&cues](const std::string& name, uint32_t crc, const std::string& clip) {
        tools::PakResource r;
        r.name = name;
        r.crc = crc;
        r.body = tools::AnimCueBody({{clip, 1, 1.0f, 0}});
        cues.push_back(r);
    };
    for (uint32_t row = 0; row < MonsterTharn::kAnimRows; ++row) {
        if (kRowCRCs[row] != 0) cue("TharnCue" + std::to_string(row), kRowCRCs[row], "TharnRow" + std::to_string(row));
    }
    bool restWritten = false;
    for (uint32_t row = 0; row < MonsterTharn::kAnimRows; ++row) {
        for (uint32_t t = 0; t < MonsterTharn::kTendrilCount; ++t) {
            if (!TendrilRow(row, t)) continue;
            // The rest row is one cue for all four.
            if (row == 9 && restWritten) continue;
            restWritten = restWritten || row == 9;
            cue("TharnTendrilCue" + std::to_string(row) + "_" + std::to_string(t), TendrilCueCRC(row, t), TendrilClip(row));
        }
    }
    for (const HeroRow& h : kHeroRows) {
        char name[32];
        std::snprintf(name, sizeof name, "TharnHeroCue%08X", h.crc);
        cue(name, h.crc, h.clip);
    }
    return cues;
}

tools::PakResource Skeleton(const char* name, std::vector<tools::ModelBone> bones) {
    tools::ModelHierarchy h;
    h.bones = std::move(bones);
    tools::PakResource r;
    r.name = name;
    r.body = tools::HierarchyBody(h);
    return r;
}

tools::ModelBone Bone(const char* name, uint32_t crc, int32_t parent, float x, float y, float z) {
    tools::ModelBone b;
    if (name != nullptr) b.name = name;
    b.nameCRC = crc;
    b.parent = parent;
    b.local = tools::ModelMatrix::Translation(x, y, z);
    return b;
}

// A body of collision volumes named by CRC: (crc, sphere or capsule, radius, half height, up).
struct Volume {
    uint32_t crc;
    bool capsule;
    float radius, half, up;
    bool solid;
};
void SetBody(tools::PakGameObj& o, const std::vector<Volume>& volumes) {
    o.physic = {};
    o.hasPhysic = true;
    o.physic.physicDistance = 80.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = uint32_t(volumes.size());
    o.physic.volumeEntries = uint32_t(volumes.size());
    for (uint32_t i = 0; i < volumes.size(); ++i) {
        const Volume& d = volumes[i];
        tools::ColVolume v;
        v.crc = true;
        v.crcValue = d.crc;
        v.type = d.capsule ? 1 : 0;
        v.a = d.radius;
        v.b = d.half;
        v.local[13] = d.up;
        if (!d.solid) {
            v.objFlags = 0;
            v.envFlags = 0;
            v.mass = false;
        }
        tools::AppendColVolume(o.physic.volumeData, v);
        o.physic.volumeTable.push_back({d.crc, i});
    }
    std::sort(o.physic.volumeTable.begin(), o.physic.volumeTable.end());
}

tools::PakGameObj Marker(const char* name, const arena::Area& a, const char* mesh, float east, float ahead) {
    return arena::MeshModel(name, a, mesh, east, 0.0f, ahead);
}

// The boss and its four tendrils: the body's logic block from `args`, the tendrils named by it.
void AddBody(std::vector<tools::PakGameObj>& objects, const char* name, const arena::Area& a, const tools::TharnArgs& args,
             float ahead) {
    tools::PakGameObj boss = enemysentry::EnemyObject(name, a, "MonsterTharn", ahead);
    boss = arena::WithLogic(boss, "MonsterTharn", tools::TharnArgsBlock(args));
    for (auto& [offset, word] : boss.recordWords) {
        if (offset == 80) word = Crc("TharnSkeleton");
        if (offset == 84) word = Crc("TharnMesh");
    }
    for (auto& ref : boss.refResources) {
        if (ref.second == Crc("EnemyMesh")) ref.second = Crc("TharnMesh");
    }
    for (uint32_t row = 0; row < MonsterTharn::kAnimRows; ++row) {
        if (kRowCRCs[row] != 0) boss.refResources.push_back({23, kRowCRCs[row]});
    }
    for (const HeroRow& h : kHeroRows) boss.refResources.push_back({23, h.crc});
    boss.flags &= ~0x1u;  // inactive until its zone activates it
    // The body capsule (1.2 m across, 2.2 m tall) and the two attack spheres ahead, without
    // collisions until an attack turns them on.
    SetBody(boss, {{MonsterTharn::kBodyPrimCRC, true, 0.6f, 0.5f, 1.1f, true},
                   {MonsterTharn::kAttackPrimA, false, 0.5f, 0.0f, 1.2f, false},
                   {MonsterTharn::kAttackPrimB, false, 0.5f, 0.0f, 1.0f, false}});
    objects.push_back(boss);
    for (const tools::TharnArgs::Tendril& t : args.tendrils) {
        tools::ParamBlockBuilder redirect(24);
        redirect.U32(12, kNone);
        redirect.U32(16, kNone);
        redirect.U32(20, kNone);
        tools::PakGameObj tendril = arena::AreaLogic(t.name, a, "RedirectionObj", redirect.Bytes(), ahead);
        tendril.type = 258;
        tendril.infoVersion = 18;
        tendril.flags &= ~0x1u;  // shown with the boss
        tendril.recordWords = {{80, Crc("TharnTendrilSkeleton")}, {84, Crc("TharnTendrilMesh")}, {88, 1},
                               {276, MonsterTharn::kTendrilTreeCRC}};
        tendril.refResources = {{3, Crc("TharnTendrilMesh")}, {24, MonsterTharn::kTendrilTreeCRC}};
        // Its rows' cues (their clips' keys stay loaded while an object refers to them).
        for (uint32_t row = 0; row < MonsterTharn::kAnimRows; ++row) {
            for (uint32_t k = 0; k < MonsterTharn::kTendrilCount; ++k) {
                if (TendrilRow(row, k) && (row != 9 || k == 0)) tendril.refResources.push_back({23, TendrilCueCRC(row, k)});
            }
        }
        const float reach = 3.0f * kSegment;
        SetBody(tendril, {{kTendrilPrims[0], true, 0.15f, 0.5f * reach - 0.15f, 0.5f * reach, false},
                          {kTendrilPrims[1], false, 0.3f, 0.0f, reach, false}});
        objects.push_back(tendril);
    }
}

// The grab camera (a CameraFix turning to the boss) 9 m east of the boss and 6 m nearer the
// start, 4 m up, looking at it.
tools::PakGameObj GrabCamera(const arena::Area& a, uint32_t bossCRC) {
    tools::ParamBlockBuilder b(132);
    b.F32(12, 0.5f);
    b.F32(20, 1.0f);
    b.U32(28, kNone);
    b.U32(32, kNone);
    b.U32(80, 1);
    b.F32(88, 1.0f);
    b.U32(96, bossCRC);
    b.F32(104, 1.5f);
    b.U32(112, kNone);
    constexpr float kEast = 9.0f, kUp = 4.0f, kBack = 6.0f;
    tools::PakGameObj o = arena::AreaLogic("TharnGrabCamera", a, "CameraFix", b.Bytes(), kBossZ - kBack, kEast, kUp);
    o.crc = MonsterTharn::kGrabCameraCRC;
    // Looking from there at the boss's chest.
    const float at[3] = {-kEast, 1.4f - kUp, kBack};
    arena::LookAlong(o, at);
    return o;
}

// The grunt table: every kind DemoGruntHello as voice A (one in two) and DemoBeep as the sound.
std::vector<uint8_t> GruntTable() {
    tools::ParamBlockBuilder b(20);
    const std::vector<size_t> kinds = b.List(12, kGruntKinds, 36);
    for (size_t at : kinds) {
        b.U32(at + 12, Crc("DemoGruntHello"));
        b.U32(at + 16, Crc("DemoBeep"));
        b.U32(at + 20, kNone);
        b.U32(at + 24, 1);
        b.U32(at + 28, 0);
        b.U32(at + 32, 1);
    }
    b.U32(16, MonsterTharn::kAimBoneCRC);
    return b.Bytes();
}

}  // namespace

void AddTharnYards(tools::ColMapData& map) {
    for (const arena::Area* a : {&S13(), &S15()}) {
        const uint32_t ground = arena::YardMaterial(map, std::string(a->name) + "Ground", kFloorMask);
        arena::YardBox(map, ground, a->minX, -0.5f, a->minZ, a->maxX, 0.0f, a->maxZ);
    }
}

void AddTharnBlocks(std::vector<tools::PakParamEntry>& entries) {
    entries.push_back(arena::BlockEntry("TharnGrunts", MonsterTharn::kGruntTableCRC, GruntTable()));
}

void AddTharnS15Objects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"MonsterTharn", "RedirectionObj"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = S15();
    tools::TharnArgs args;
    args.uiStageType = MonsterTharn::kStage_S15;
    args.tendrils = {{"TharnS15Tendril0", 3}, {"TharnS15Tendril1", 3}, {"TharnS15Tendril2", 3}, {"TharnS15Tendril3", 3}};
    args.points = {"TharnS15PointA", "TharnS15PointB"};
    AddBody(objects, "TharnS15Boss", a, args, kBossZ);

    objects.push_back(GrabCamera(a, Crc("TharnS15Boss")));
    objects.push_back(Marker("TharnS15TargetA", a, "TharnPadMesh", 0.0f, kTargetAZ));
    objects.push_back(Marker("TharnS15TargetB", a, "TharnPadMesh", 0.0f, kTargetBZ));
    objects.push_back(Marker("TharnS15PointA", a, "TharnPointMesh", -kPointEast, kBossZ));
    objects.push_back(Marker("TharnS15PointB", a, "TharnPointMesh", kPointEast, kBossZ));

    // The zone: activates the boss, names its targets and starts its first phase.
    const uint32_t boss = Crc("TharnS15Boss");
    const tools::PakGameObj zone = arena::Centred(arena::CrossZone("TharnS15Zone", a, kZoneZ0, kZoneZ1));
    objects.push_back(zone);
    objects.push_back(arena::HeroZoneTrigger("TharnS15ZoneTrigger", zone,
                                             {{boss, MonsterTharn::kAction_BossActivate, {}},
                                              {boss, MonsterTharn::kAction_BossSetTarget, {Crc("TharnS15TargetA")}},
                                              {boss, MonsterTharn::kAction_BossSetTarget, {Crc("TharnS15TargetB")}},
                                              {boss, MonsterTharn::kAction_BossStartPhase, {}}},
                                             {}, true));
}

void AddTharnS13Objects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    (void)classes;  // the electrocution stage's area lists the boss's classes
    const arena::Area& a = S13();
    tools::TharnArgs args;
    args.uiStageType = MonsterTharn::kStage_S13;
    args.phases = {{0, {}}, {0, {0}}, {0, {0}}};
    args.tendrils = {{"TharnS13Tendril0", 2}, {"TharnS13Tendril1", 2}, {"TharnS13Tendril2", 2}};
    args.points = {};
    AddBody(objects, "TharnS13Boss", a, args, kDoorZ - kDoorHoldDistance);

    // The door: a grey slab across the way facing the start (the door hold puts the boss 6 m in
    // front of it, facing it).
    tools::PakGameObj door = Marker("TharnS13Door", a, "TharnDoorMesh", 0.0f, kDoorZ);
    const float rows[3][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t k = 0; k < 3; ++k) door.recordWords.push_back({16 * row + 4 * k, Bits(rows[row][k])});
    }
    objects.push_back(door);

    // The zone: activates the boss, names its door and starts the door hold.
    const uint32_t boss = Crc("TharnS13Boss");
    const tools::PakGameObj zone = arena::Centred(arena::CrossZone("TharnS13Zone", a, kZoneZ0, kZoneZ1));
    objects.push_back(zone);
    objects.push_back(arena::HeroZoneTrigger("TharnS13ZoneTrigger", zone,
                                             {{boss, MonsterTharn::kAction_BossActivate, {}},
                                              {boss, MonsterTharn::kAction_TharnSetDoor, {Crc("TharnS13Door")}},
                                              {boss, MonsterTharn::kAction_TharnDoorHold, {}}},
                                             {}, true));
}

TharnPatches WriteTharnModels(tools::PakWriter& w) {
    TharnPatches p;
    std::vector<tools::ModelBone> body = {Bone("TharnRoot", 0, -1, 0.0f, 0.0f, 0.0f),
                                          Bone(nullptr, MonsterTharn::kAimBoneCRC, 0, 0.0f, 1.4f, 0.2f),
                                          Bone(nullptr, MonsterTharn::kHeadBoneCRC, 0, 0.0f, 2.0f, 0.4f),
                                          Bone(nullptr, MonsterTharn::kCameraBoneCRC, 0, 0.0f, 3.5f, -5.0f),
                                          Bone(nullptr, MonsterTharn::kSwipeBoneCRC, 0, 0.6f, 1.2f, 0.8f)};
    for (uint32_t t = 0; t < 4; ++t) {
        body.push_back(Bone(nullptr, kTendrilBones[t], 0, kShoulders[t][0], kShoulders[t][1], kShoulders[t][2]));
    }
    std::vector<tools::ModelBone> tendril = {Bone("TharnTendrilRoot", 0, -1, 0.0f, 0.0f, 0.0f),
                                             Bone(nullptr, kGrabBones[0], 0, 0.0f, 0.0f, 0.0f),
                                             Bone(nullptr, kGrabBones[1], 1, 0.0f, kSegment, 0.0f),
                                             Bone(nullptr, kGrabBones[2], 2, 0.0f, kSegment, 0.0f),
                                             Bone(nullptr, MonsterTharn::kTipBoneCRC, 3, 0.0f, kSegment, 0.0f),
                                             Bone(nullptr, MonsterTharn::kHoldBoneCRC, kTendrilTip, 0.0f, 0.0f, 0.15f)};
    tools::WriteLibrary(w, kHierarchyLib, {Skeleton("TharnSkeleton", body), Skeleton("TharnTendrilSkeleton", tendril)});

    // The body: hunched, 2.2 m tall and 1.4 m broad; each tendril a dark rod from its shoulder to
    // its tip, carried by the tip bone (so that the grab's bone placement moves it).
    const float bodyLo[3] = {-0.7f, 0.0f, -0.5f}, bodyHi[3] = {0.7f, 2.2f, 0.5f};
    const float reach = 3.0f * kSegment;
    const float tendrilLo[3] = {-0.1f, -reach, -0.1f}, tendrilHi[3] = {0.1f, 0.15f, 0.1f};
    const float padLo[3] = {-1.5f, 0.02f, -1.5f}, padHi[3] = {1.5f, 0.08f, 1.5f};
    const float pointLo[3] = {-0.3f, 0.0f, -0.3f}, pointHi[3] = {0.3f, 3.0f, 0.3f};
    const float doorLo[3] = {-2.0f, 0.0f, -0.2f}, doorHi[3] = {2.0f, 3.5f, 0.2f};
    arena::WriteMeshes(w,
                       {{"TharnMesh", arena::BoxGeometry("TharnSkin", kBodyColour, 0, bodyLo, bodyHi, 1.1f, 1.6f)},
                        {"TharnTendrilMesh", arena::BoxGeometry("TharnTendrilSkin", kTendrilColour, kTendrilTip, tendrilLo,
                                                                tendrilHi, -0.5f * reach, reach)},
                        {"TharnPadMesh", arena::BoxGeometry("TharnPadMaterial", kPadColour, padLo, padHi)},
                        {"TharnPointMesh", arena::BoxGeometry("TharnPointMaterial", kPointColour, pointLo, pointHi)},
                        {"TharnDoorMesh", arena::BoxGeometry("TharnDoorMaterial", kDoorColour, doorLo, doorHi)}},
                       p.meshes);
    arena::WriteClips(w, Clips(), p);
    tools::WriteLibrary(w, kCueLib, Cues());

    // The tendrils' tree: one root over the node the boss plays their rows on.
    tools::PakResource tree = arena::OneNodeTree("TharnTendrilTree", MonsterTharn::kMainSlot);
    tree.crc = MonsterTharn::kTendrilTreeCRC;
    tools::WriteLibrary(w, kTreeLib, {tree});
    return p;
}

void WriteTharnModelsStreamed(tools::PakWriter& w, const TharnPatches& patches) { arena::WriteAnimatedModelStreamed(w, patches); }

}  // namespace tharnarea
