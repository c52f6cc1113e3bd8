// The CEO boss arena.
#include "Tools/MakeDemo/CEOArenaArea.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/CEOPortalArea.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/PoseClips.h"

namespace ceoarena {

namespace {

const arena::Area& ArenaArea() { return arena::RequireArea("CEOArena"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;
constexpr uint32_t kColour = 0x2E2E32FFu;       // charcoal
constexpr uint32_t kGhostColour = 0xA8C8FFFFu;  // pale blue
constexpr uint32_t kClipCount = 16;
constexpr uint32_t kGruntCount = 26;
constexpr uint32_t kGhostTreeCRC = 0x5B0C3D11u;

// The hero skeleton's bones the clips turn, and the mover bone after the extra ones.
enum Bone : uint32_t {
    kPelvis = 1, kSpine = 2, kChest = 3, kHead = 4, kUpperArmR = 5, kForearmR = 6, kUpperArmL = 9, kForearmL = 10,
    kThighR = 13, kShinR = 14, kThighL = 16, kShinL = 17
};

// Bone A on the chest (hits land there), bone B on the head (the voices), then the mover.
std::vector<tools::ModelBone> ExtraBones() {
    auto bone = [](uint32_t crc, uint32_t parent, float y) {
        tools::ModelBone b;
        b.nameCRC = crc;
        b.parent = int32_t(parent);
        b.local = tools::ModelMatrix::Translation(0.0f, kScale * y, 0.0f);
        return b;
    };
    std::vector<tools::ModelBone> bones = {bone(CEO::kBoneACRC, kChest, 0.1f), bone(CEO::kBoneBCRC, kHead, 0.1f)};
    for (const tools::ModelBone& b : ceoportal::CEOFightBones(kScale)) bones.push_back(b);
    tools::ModelBone mover;
    mover.name = tools::kHeroMoverBone;
    mover.parent = 0;
    bones.push_back(mover);
    return bones;
}

using poseclips::AboutX;
using poseclips::AboutY;

// A clip's pose: angles about x (positive: limbs forward) swinging there and back in a loop, or
// eased from the first to the second in a one-shot; root motion of (moveX, moveZ) over the clip;
// `turn` degrees about the vertical of the pelvis (the turns).
using Turn = poseclips::Turn;
struct ClipDef {
    const char* name;
    float seconds;
    std::vector<Turn> turns;
    bool swing = false;
    float moveX = 0.0f, moveZ = 0.0f;
    float turn = 0.0f;
};

// The clip of each list entry 0 to 15: idle, the turns left and right, walk, run, -, -, victory,
// the dashes back, left and right, the leap's three parts, the evade and the afterimage.
const std::vector<ClipDef>& ClipDefs() {
    const std::vector<Turn> leanBack = {{kChest, 0.0f, -25.0f}, {kUpperArmR, 10.0f, -40.0f}, {kUpperArmL, 10.0f, -40.0f}};
    static const std::vector<ClipDef> defs = {
        {"CEOIdle", 2.0f, {{kChest, 0.0f, 4.0f}, {kUpperArmR, 10.0f, 14.0f}, {kUpperArmL, 10.0f, 14.0f}}, true},
        {"CEOTurnL", 0.6f, {{kThighL, 0.0f, 20.0f}}, false, 0.0f, 0.0f, 90.0f},
        {"CEOTurnR", 0.6f, {{kThighR, 0.0f, 20.0f}}, false, 0.0f, 0.0f, -90.0f},
        {"CEOWalk", 1.0f, {{kThighR, 25.0f, -25.0f}, {kThighL, -25.0f, 25.0f}, {kUpperArmR, -20.0f, 20.0f}, {kUpperArmL, 20.0f, -20.0f}},
         true, 0.0f, kWalkSpeed},
        {"CEORun", 0.5f, {{kThighR, 45.0f, -45.0f}, {kThighL, -45.0f, 45.0f}, {kShinR, -60.0f, -20.0f}, {kShinL, -20.0f, -60.0f},
                          {kUpperArmR, -45.0f, 45.0f}, {kUpperArmL, 45.0f, -45.0f}},
         true, 0.0f, 3.5f},
        {"CEOIdle", 2.0f, {}, true},
        {"CEOIdle", 2.0f, {}, true},
        {"CEOVictory", 1.5f, {{kUpperArmR, 10.0f, 160.0f}, {kUpperArmL, 10.0f, 160.0f}}},
        {"CEODashBack", 0.6f, leanBack, false, 0.0f, -kDashMetres},
        {"CEODashLeft", 0.6f, {{kChest, 0.0f, 10.0f}}, false, -kDashMetres, 0.0f},
        {"CEODashRight", 0.6f, {{kChest, 0.0f, 10.0f}}, false, kDashMetres, 0.0f},
        {"CEOLeapUp", 0.5f, {{kThighR, 0.0f, 60.0f}, {kThighL, 0.0f, 60.0f}}},
        {"CEOLeapAir", 0.5f, {{kUpperArmR, 0.0f, 120.0f}, {kUpperArmL, 0.0f, 120.0f}}, false, 0.0f, 3.0f},
        {"CEOLeapLand", 0.5f, {{kThighR, 60.0f, 0.0f}, {kThighL, 60.0f, 0.0f}}},
        {"CEOEvade", 1.0f, {{kChest, 0.0f, -30.0f}, {kHead, 0.0f, -20.0f}}, true},
        // The afterimage: arms thrown out as the copy fades.
        {"CEOAfterimage", 1.0f, {{kUpperArmR, 10.0f, 100.0f}, {kUpperArmL, 10.0f, 100.0f}, {kChest, 0.0f, 20.0f}}},
    };
    return defs;
}

std::vector<tools::AnimClip> Clips() {
    std::vector<uint32_t> crcs;
    const tools::ModelHierarchy skeleton = poseclips::ScaledSkeleton(kScale, ExtraBones(), crcs);
    const uint32_t mover = uint32_t(skeleton.bones.size() - 1);
    std::vector<tools::AnimClip> clips;
    for (uint32_t k = 0; k < ClipDefs().size(); ++k) {
        const ClipDef& d = ClipDefs()[k];
        // Entries 5 and 6 repeat the idle clip.
        if (k == 5 || k == 6) continue;
        tools::AnimClip c = poseclips::PoseClip(
            d.name, d.seconds, d.swing, d.turns, skeleton, crcs,
            [&d, mover](uint32_t i, float u, float s, tools::AnimVec3& pos, tools::AnimQuat& q) {
                if (i == mover) pos.x = d.moveX * u, pos.z = d.moveZ * u;
                if (i == kPelvis && d.turn != 0.0f) q = AboutY(d.turn * s);
            });
        if (d.moveX != 0.0f || d.moveZ != 0.0f) {
            c.flags = 0x2;
            c.moveBone = mover;
            c.finalPos = tools::AnimVec3{d.moveX, 0.0f, d.moveZ};
        }
        c.sphere = true;
        clips.push_back(c);
    }
    return clips;
}

// One cue a list entry (CEOAnim<entry>): entries past 15 play the portal fight's attack clips.
std::vector<tools::PakResource> Cues() {
    std::vector<tools::PakResource> cues;
    for (uint32_t entry = 0; entry < CEO::kAnimCount; ++entry) {
        char name[24];
        std::snprintf(name, sizeof name, "CEOAnim%u", entry);
        tools::PakResource cue;
        cue.name = name;
        const std::string clip = entry < kClipCount ? std::string(ClipDefs()[entry].name) : ceoportal::CEOAttackClip(entry);
        cue.body = tools::AnimCueBody({{clip, 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    return cues;
}

// The afterimage's tree: one leaf, the node the copies play their clip on.
tools::PakResource GhostTree() {
    tools::AnimTreeDef def;
    def.blenders = {{tools::PakCrc("CEOGhostTreeRoot"), 1, 0, 1, 1.0f}};
    def.leaves = {{EvadeClone::kNode_Body, 0, 0, "", 0}};
    def.links = {{0, 1}};
    tools::PakResource tree;
    tree.name = "CEOGhostTree";
    tree.crc = kGhostTreeCRC;
    tree.body = tools::AnimTreeBody(def);
    return tree;
}

// The grunt table: every entry DemoGruntHello as voice A and DemoBeep as the sound; voice B none.
std::vector<uint8_t> GruntTable() {
    std::vector<tools::CEOGrunt> grunts(kGruntCount);
    for (tools::CEOGrunt& g : grunts) {
        g.uiVoiceA = tools::PakCrc("DemoGruntHello");
        g.uiSound = tools::PakCrc("DemoBeep");
    }
    return tools::CEOGruntBlock(grunts, CEO::kBoneBCRC);
}

// A model object of the look `look` (its skeleton and mesh) with the enemy's tree.
tools::PakGameObj LookObject(const char* name, const arena::Area& a, const char* className, const char* look, float z) {
    tools::PakGameObj o = enemysentry::EnemyObject(name, a, className, z);
    const std::string skeleton = std::string(look) + "Skeleton", mesh = std::string(look) + "Mesh";
    for (auto& [offset, word] : o.recordWords) {
        if (offset == 80) word = tools::PakCrc(skeleton);
        if (offset == 84) word = tools::PakCrc(mesh);
    }
    for (auto& ref : o.refResources) {
        if (ref.second == tools::PakCrc("EnemyMesh")) ref.second = tools::PakCrc(mesh);
    }
    return o;
}

tools::PakGameObj BossObject(const arena::Area& a) {
    tools::CEOObject args;
    args.uiFightCRC = tools::PakCrc("CEOArenaFight");
    args.uiUsePaths = 1;
    // No replacement object: the last 5 % are taken like the rest.
    args.uiReplacementCRC = 0xFFFFFFFFu;
    tools::PakGameObj boss = arena::WithLogic(LookObject("CEO", a, "CEO", "CEO", kBossZ), "CEO", tools::CEOObjectBlock(args));
    boss.flags &= ~0x1u;  // inactive until its zone activates it
    for (const tools::PakResource& cue : Cues()) boss.refResources.push_back({23, tools::PakCrc(cue.name)});
    // The body capsule (0.9 m across, 2.7 m tall), the web-shot sphere round it and the two
    // attack spheres (the first two of its collision table), all without collisions but the
    // capsule's. (A body of more than four primitives falls through the floor: the attack
    // states' other ten are left for them.)
    boss.physic = {};
    boss.hasPhysic = true;
    boss.physic.physicDistance = 80.0f;
    boss.physic.hasVolumes = true;
    const std::vector<uint32_t> crcs = {CEO::kBodyPrimCRC, CEO::kWebShotPrimCRC, CEO::kAttackPrimACRC, CEO::kAttackPrimBCRC};
    boss.physic.volumeCount = uint32_t(crcs.size());
    boss.physic.volumeEntries = uint32_t(crcs.size());
    for (uint32_t i = 0; i < crcs.size(); ++i) {
        tools::ColVolume v;
        v.crc = true;
        v.crcValue = crcs[i];
        if (i == 0) {
            v.type = 1;
            v.a = 0.45f;
            v.b = 0.9f;
            v.local[13] = 1.35f;
        } else {
            v.type = 0;
            v.a = i == 1 ? 1.0f : 0.25f;
            v.local[13] = i == 1 ? 1.35f : 1.0f + 0.1f * float(i);
            v.objFlags = 0;
            v.envFlags = 0;
            v.mass = false;
        }
        tools::AppendColVolume(boss.physic.volumeData, v);
        boss.physic.volumeTable.push_back({crcs[i], i});
    }
    return boss;
}

// The afterimage model the boss copies three times: the same body in pale blue, without a body
// of its own, inactive.
tools::PakGameObj GhostObject(const arena::Area& a) {
    tools::PakGameObj ghost = arena::WithLogic(LookObject("CEOAfterimage", a, "EvadeClone", "CEOGhost", kBossZ + 6.0f),
                                               "EvadeClone", {});
    ghost.crc = CEO::kAfterimageCRC;
    ghost.flags &= ~0x1u;
    ghost.physic = {};
    ghost.hasPhysic = false;
    for (auto& [offset, word] : ghost.recordWords) {
        if (offset == 276) word = kGhostTreeCRC;
    }
    for (auto& ref : ghost.refResources) {
        if (ref.first == 24) ref.second = kGhostTreeCRC;
    }
    return ghost;
}

}  // namespace

std::vector<std::array<float, 4>> RoomWalls() {
    const float w = kRoomHalfWidth, t = kRoomWall, s = kRoomSouthZ, n = kRoomNorthZ;
    return {{-w - t, s - t, -w, n + t}, {w, s - t, w + t, n + t}, {-w - t, s - t, w + t, s}, {-w - t, n, w + t, n + t}};
}

void AddCEOArenaYard(tools::ColMapData& map) {
    const arena::Area& a = ArenaArea();
    const uint32_t ground = arena::YardMaterial(map, "CEOArenaGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    const uint32_t wall = arena::YardMaterial(map, "CEOArenaWall", kFloorMask);
    for (const auto& r : RoomWalls()) {
        arena::YardBox(map, wall, a.startX + r[0], 0.0f, a.startZ + r[1], a.startX + r[2], kRoomWallHeight, a.startZ + r[3]);
    }
}

void AddCEOArenaBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 300 hit points, bands {4, 10, 18}, phases {1.0, 0.6, 0.3}: band 0 the claws and the ground
    // combo, band 1 Walk and DashStrafe, bands 2 and 3 Walk twice as likely as MultiRocket;
    // dash-strafe limit 3, pursuit Walk.
    tools::CEOTuning fight = tools::DemoCEOTuning();
    for (tools::CEOTuning::Phase& p : fight.phases) p.bands[0] = {{1, 1.0f}, {2, 1.0f}};
    entries.push_back(arena::BlockEntry("CEOArenaFight", tools::PakCrc("CEOArenaFight"), tools::CEOFightBlock(fight)));
    entries.push_back(arena::BlockEntry("CEOGrunts", CEO::kGruntTableCRC, GruntTable()));
}

void AddCEOArenaObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"CEO", "EvadeClone"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = ArenaArea();
    objects.push_back(BossObject(a));
    objects.push_back(GhostObject(a));
    const tools::PakGameObj on = arena::Centred(arena::CrossZone("CEOActivate", a, kActivateZ0, kActivateZ1));
    objects.push_back(on);
    objects.push_back(arena::HeroZoneTrigger("CEOActivateTrigger", on, {{tools::PakCrc("CEO"), CEO::kAction_BossActivate, {0}}},
                                             {}, true));
    // Beside and behind the start, so that only the step back crosses it.
    const tools::PakGameObj off = arena::Centred(arena::ZoneObject("CEOEvadeOff", a, a.startX + kEvadeOffX0, a.startX + kEvadeOffX1,
                                                                   a.startZ + kEvadeOffZ0, a.startZ + kEvadeOffZ1));
    objects.push_back(off);
    objects.push_back(arena::HeroZoneTrigger("CEOEvadeOffTrigger", off,
                                             {{tools::PakCrc("CEO"), CEO::kAction_CEODisableEvade, {0}}}, {}, true));
}

CEOPatches WriteCEOModel(tools::PakWriter& w) {
    CEOPatches p;
    p.look = tools::WriteHeroLook(w, "CEO", kColour, ExtraBones(), kScale);
    p.ghost = tools::WriteHeroLook(w, "CEOGhost", kGhostColour, ExtraBones(), kScale);
    p.clips = tools::WriteHeroLookClips(w, Clips());
    tools::WriteHeroLookAnims(w, Cues(), {GhostTree()});
    return p;
}

void WriteCEOModelStreamed(tools::PakWriter& w, const CEOPatches& patches) {
    tools::WriteHeroModelStreamed(w, patches.look);
    tools::WriteHeroModelStreamed(w, patches.ghost);
    tools::WriteHeroModelStreamed(w, patches.clips);
}

}  // namespace ceoarena
