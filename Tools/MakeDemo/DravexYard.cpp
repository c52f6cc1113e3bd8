// The boss yard.
#include "Tools/MakeDemo/DravexYard.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DemoDravex.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaEffects.h"
#include "Tools/MakeDemo/PoseClips.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DravexChipsArea.h"
#include "Tools/MakeDemo/DravexTutorialArea.h"
#include "Tools/MakeDemo/EnemySentryArea.h"

namespace dravexyard {

namespace {

const arena::Area& YardArea() { return arena::RequireArea("DravexYard"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kYardMask = 0xF7D7FFFFu;
constexpr uint32_t kColour = 0x6E1414FFu;  // dark red
constexpr uint32_t kBodyPrimCRC = 0x7E678633u, kChargePrimCRC = 0xEF75329Au;
constexpr uint32_t kShieldCRC = 0xEE0B684Au;
constexpr uint32_t kGruntCount = 36;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The hero skeleton's bones the clips turn, and the mover bone after the extra ones.
enum Bone : uint32_t {
    kPelvis = 1, kSpine = 2, kChest = 3, kHead = 4, kUpperArmR = 5, kForearmR = 6, kUpperArmL = 9, kForearmL = 10,
    kThighR = 13, kShinR = 14, kThighL = 16, kShinL = 17
};

// The bones the boss finds by CRC that the hero's skeleton lacks (the chest, the hands and the
// left foot it has), each on the hero bone it belongs to, and the mover carrying root motion.
std::vector<tools::ModelBone> ExtraBones() {
    auto bone = [](uint32_t crc, uint32_t parent, float x, float y, float z) {
        tools::ModelBone b;
        b.nameCRC = crc;
        b.parent = int32_t(parent);
        b.local = tools::ModelMatrix::Translation(kScale * x, kScale * y, kScale * z);
        return b;
    };
    std::vector<tools::ModelBone> bones = {
        bone(BaseDravex::kHeadBoneCRC, kHead, 0.0f, 0.1f, 0.0f),
        bone(0x744D4845u, kChest, 0.0f, 0.1f, 0.35f),                   // carry: ahead of the chest
        bone(0x007F0345u, kHead, 0.0f, 0.45f, 0.0f),                    // the finishing prompt, over the head
        bone(tools::PakCrc("DravexSpine"), kSpine, 0.0f, 0.0f, 0.0f),
        bone(tools::PakCrc("DravexPelvis"), kPelvis, 0.0f, 0.0f, 0.0f),
        bone(tools::PakCrc("DravexArmL"), kUpperArmL, 0.0f, 0.0f, 0.0f),
        bone(tools::PakCrc("DravexShieldArm"), kForearmL, 0.0f, -0.15f, 0.1f)};
    tools::ModelBone mover;
    mover.name = tools::kHeroMoverBone;
    mover.parent = 0;
    bones.push_back(mover);
    return bones;
}

using poseclips::AboutX;

// A clip's pose: angles about x (positive: limbs forward) of some bones, swinging from `from`
// to `to` and back when `swing` (a loop), else from `from` to `to`; `move` metres of root motion
// forward over the clip.
using Turn = poseclips::Turn;
struct ClipEvent {
    float time;
    uint32_t id;
};
struct ClipDef {
    const char* name;
    float seconds;
    std::vector<Turn> turns;
    bool swing = false;
    float move = 0.0f;
    std::vector<ClipEvent> events = {};
    float rise = 0.0f;  // metres of root motion up over the clip
};

const std::vector<ClipDef>& ClipDefs() {
    static const std::vector<ClipDef> defs = {
        {"DravexStand", 2.0f, {{kChest, 0.0f, 4.0f}, {kUpperArmR, 10.0f, 14.0f}, {kUpperArmL, 10.0f, 14.0f}}, true},
        {"DravexHurt", 0.8f, {{kChest, -25.0f, 0.0f}, {kHead, -20.0f, 0.0f}, {kUpperArmR, -30.0f, 10.0f}, {kUpperArmL, -30.0f, 10.0f}}},
        {"DravexFlinch", 0.4f, {{kChest, -12.0f, 0.0f}, {kHead, -10.0f, 0.0f}}},
        // The palm push: both arms thrust straight ahead and back.
        {"DravexRepel", 1.2f, {{kUpperArmR, 10.0f, 90.0f}, {kUpperArmL, 10.0f, 90.0f}, {kChest, -10.0f, 15.0f}}, true},
        {"DravexWalk", 1.0f, {{kThighR, 25.0f, -25.0f}, {kThighL, -25.0f, 25.0f}, {kUpperArmR, -20.0f, 20.0f}, {kUpperArmL, 20.0f, -20.0f}},
         true, kWalkSpeed},
        {"DravexRun", 0.5f, {{kThighR, 45.0f, -45.0f}, {kThighL, -45.0f, 45.0f}, {kShinR, -60.0f, -20.0f}, {kShinL, -20.0f, -60.0f},
                             {kUpperArmR, -45.0f, 45.0f}, {kUpperArmL, 45.0f, -45.0f}, {kChest, 15.0f, 15.0f}},
         true, 0.5f * kRunSpeed},
        {"DravexDizzy", 1.0f, {{kChest, -10.0f, 10.0f}, {kHead, 15.0f, -15.0f}}, true},
        // The guard: the forearms raised before the face.
        {"DravexGuard", 0.5f, {{kUpperArmR, 60.0f, 70.0f}, {kUpperArmL, 60.0f, 70.0f}, {kForearmR, 80.0f, 90.0f}, {kForearmL, 80.0f, 90.0f}}},
        {"DravexLunge", 1.0f, {{kUpperArmR, 20.0f, 95.0f}, {kUpperArmL, 20.0f, 95.0f}, {kChest, 0.0f, 25.0f}}, false, 3.0f},
        // The regeneration: arms spread and raised, the head thrown back.
        {"DravexRegen", kRegenSeconds, {{kUpperArmR, 0.0f, 150.0f}, {kUpperArmL, 0.0f, 150.0f}, {kHead, 0.0f, -30.0f}}, true},
        {"DravexFall", 0.6f, {{kUpperArmR, 30.0f, 120.0f}, {kUpperArmL, 30.0f, 120.0f}, {kThighR, 0.0f, 30.0f}}},
        {"DravexTaunt", 1.5f, {{kUpperArmR, 10.0f, 160.0f}, {kChest, 0.0f, -15.0f}}, true},
        // The close-combat blows: a fist thrown ahead, the blow landing half-way.
        {"DravexPunch", 0.6f, {{kUpperArmR, 10.0f, 95.0f}, {kChest, 0.0f, 20.0f}}, false, 0.0f, {{0.3f, BaseDravex::kAnimEvent_AttackHit}}},
        // A wind-up: crouched, arms back.
        {"DravexWindUp", 0.4f, {{kChest, 0.0f, 30.0f}, {kUpperArmR, 0.0f, -40.0f}, {kUpperArmL, 0.0f, -40.0f}}},
        // The blades of fury: both arms flung wide, the blades spawned at the swing's height.
        {"DravexFling", 1.0f, {{kUpperArmR, 20.0f, 150.0f}, {kUpperArmL, 20.0f, 150.0f}}, false, 0.0f,
         {{0.5f, BaseDravex::kAnimEvent_SpawnBlades}}},
        // The grabs: the charge's seize (no event: the charge took control on entry) and the
        // plain grab reaching out, connecting half-way.
        {"DravexSeize", 1.2f, {{kUpperArmR, 20.0f, 80.0f}, {kUpperArmL, 20.0f, 80.0f}, {kChest, 10.0f, 0.0f}}},
        {"DravexGrab", 1.0f, {{kUpperArmR, 20.0f, 90.0f}, {kUpperArmL, 20.0f, 90.0f}, {kChest, 0.0f, 20.0f}}, false, 0.0f,
         {{0.5f, BaseDravex::kAnimEvent_GrabConnect}}},
        // The smash's run (4 m of root motion) and the smash: arms high, then down with the blow.
        {"DravexSmashRun", 1.0f, {{kThighR, 30.0f, -30.0f}, {kThighL, -30.0f, 30.0f}}, false, 4.0f},
        {"DravexSmash", 1.5f, {{kUpperArmR, 170.0f, 40.0f}, {kUpperArmL, 170.0f, 40.0f}, {kChest, -15.0f, 35.0f}}, false, 0.0f,
         {{0.9f, BaseDravex::kAnimEvent_AttackHit}}},
        // The ram: a fast run with the hero held ahead (7 m/s).
        {"DravexRam", 0.5f, {{kThighR, 45.0f, -45.0f}, {kThighL, -45.0f, 45.0f}, {kUpperArmR, 80.0f, 80.0f}, {kUpperArmL, 80.0f, 80.0f}},
         true, 3.5f},
        // The massive stomp's leap: a 1.5 s arc.
        {"DravexArc", 1.5f, {{kThighR, 0.0f, 60.0f}, {kThighL, 0.0f, 60.0f}, {kUpperArmR, 0.0f, 150.0f}}},
        // The web shot: the aim raised, the shot (its event half-way) and the recovery.
        {"DravexAim", 0.3f, {{kUpperArmR, 10.0f, 85.0f}}},
        {"DravexShoot", 0.4f, {{kUpperArmR, 85.0f, 95.0f}, {kChest, 0.0f, -8.0f}}, false, 0.0f,
         {{0.2f, BaseDravex::kAnimEvent_ShootProjectile}}},
        {"DravexAimDown", 0.3f, {{kUpperArmR, 95.0f, 10.0f}}},
        // The web zip: crouched for the jump, the flight (4 m up and 6 m ahead of root motion,
        // scaled onto the zip point) and the landing.
        {"DravexZipCrouch", 0.4f, {{kChest, 0.0f, 30.0f}, {kUpperArmR, 0.0f, 160.0f}}},
        {"DravexZipFly", 0.8f, {{kUpperArmR, 160.0f, 170.0f}, {kThighR, 0.0f, 40.0f}}, false, 6.0f, {}, 4.0f},
        {"DravexZipLand", 0.4f, {{kChest, 30.0f, 0.0f}, {kThighR, 40.0f, 0.0f}}},
        // Possessed: the head rolling in a loop, the fall to a knee, the finisher.
        {"DravexPossessed", 1.0f, {{kHead, -20.0f, 20.0f}, {kChest, 10.0f, 25.0f}}, true},
        {"DravexKnee", 0.8f, {{kThighR, 0.0f, 80.0f}, {kChest, 0.0f, 30.0f}}},
        // The charge's start: the run's stride over one second, its phase cue half-way.
        {"DravexCharge", 1.0f, {{kThighR, 45.0f, -45.0f}, {kThighL, -45.0f, 45.0f}, {kShinR, -60.0f, -20.0f}, {kShinL, -20.0f, -60.0f},
                                {kUpperArmR, -45.0f, 45.0f}, {kUpperArmL, 45.0f, -45.0f}, {kChest, 15.0f, 15.0f}},
         true, kRunSpeed},
        // The finishing shot's flash: the board on the right arm swept up once.
        {"DravexFlash", kFlashSeconds, {{kUpperArmR, 0.0f, 170.0f}}},
    };
    return defs;
}

// The clip each set plays.
const char* SetClip(uint32_t set) {
    if (set >= 15 && set <= 22) return "DravexPunch";
    if (set == 26) return "DravexWindUp";
    if (set == 47 || set == 50 || set == 53) return "DravexAim";
    if (set == 48) return "DravexAim";
    if (set == 54) return "DravexAimDown";
    if (set == 51) return "DravexShoot";
    if (set == 49 || set == 52 || set == 55) return "DravexAim";
    if (set == 56) return "DravexDizzy";
    if (set == 57) return "DravexSeize";
    if (set == 58) return "DravexGrab";
    if (set == 61) return "DravexSmashRun";
    if (set == 62 || set == 63) return "DravexSmash";
    if (set == 67) return "DravexRam";
    if (set == 73 || set == 74) return "DravexFling";
    if ((set >= 80 && set <= 83) || set == 85 || set == 100 || (set >= 105 && set <= 107)) return "DravexPunch";
    if (set == 84) return "DravexArc";
    if (set == 101) return "DravexFling";
    if (set == 102) return "DravexZipCrouch";
    if (set == 103) return "DravexZipFly";
    if (set == 104) return "DravexZipLand";
    if (set == 110 || set == 112) return "DravexKnee";
    if (set == 111) return "DravexPossessed";
    if (set == 113) return "DravexFall";
    if (set == 114) return "DravexStand";
    if (set >= 1 && set <= 7) return "DravexHurt";
    if (set == 9) return "DravexFlinch";
    if (set == 23) return "DravexRepel";
    if (set == 25) return "DravexWalk";
    if (set == 28) return "DravexCharge";
    if (set >= 27 && set <= 30) return "DravexRun";
    if (set >= 34 && set <= 37) return "DravexDizzy";
    if (set >= 40 && set <= 43) return "DravexGuard";
    if (set == 60) return "DravexLunge";
    // The grab's intro, miss, smash and ram: one-shots (their states wait for their ends).
    if ((set >= 57 && set <= 59) || (set >= 61 && set <= 63) || set == 65 || set == 67 || set == 68) return "DravexLunge";
    if (set == 72) return "DravexRegen";
    if (set >= 75 && set <= 77) return "DravexFall";
    if (set == 8 || set == 24) return "DravexTaunt";
    // The web shot's three aims (its first set is replaced at once).
    if (set == 48 || set == 51 || set == 54) return "DravexShoot";
    return "DravexStand";
}

// The sets whose states tell them apart by their clips (a state waits for one set's end while
// another plays): each plays a copy of its clip of its own, DravexSet<set>.
bool OwnClip(uint32_t set) {
    return (set >= 15 && set <= 22) || (set >= 26 && set <= 30) || (set >= 47 && set <= 68) || set == 73 || set == 74 || (set >= 75 && set <= 77) ||
           (set >= 80 && set <= 85) || (set >= 100 && set <= 107) || (set >= 110 && set <= 114);
}

std::string SetClipName(uint32_t set) {
    if (!OwnClip(set)) return SetClip(set);
    char name[24];
    std::snprintf(name, sizeof name, "DravexSet%u", set);
    return name;
}

// The clip definitions: the shared ones, then each own-clip set's copy of its clip.
std::vector<ClipDef> AllClipDefs() {
    static std::vector<std::string> names;
    std::vector<ClipDef> defs = ClipDefs();
    if (names.empty()) {
        for (uint32_t set = 0; set < BaseDravex::kAnimCount; ++set) {
            if (OwnClip(set)) names.push_back(SetClipName(set));
        }
    }
    size_t n = 0;
    for (uint32_t set = 0; set < BaseDravex::kAnimCount; ++set) {
        if (!OwnClip(set)) continue;
        for (const ClipDef& d : ClipDefs()) {
            if (std::string(d.name) != SetClip(set)) continue;
            ClipDef copy = d;
            copy.name = names[n].c_str();
            defs.push_back(copy);
        }
        ++n;
    }
    return defs;
}

std::vector<tools::AnimClip> Clips() {
    std::vector<uint32_t> crcs;
    const tools::ModelHierarchy skeleton = poseclips::ScaledSkeleton(kScale, ExtraBones(), crcs);
    const uint32_t mover = uint32_t(skeleton.bones.size() - 1);
    std::vector<tools::AnimClip> clips;
    for (const ClipDef& d : AllClipDefs()) {
        tools::AnimClip c = poseclips::PoseClip(d.name, d.seconds, d.swing, d.turns, skeleton, crcs,
                                                [&d, mover](uint32_t i, float u, float, tools::AnimVec3& pos, tools::AnimQuat&) {
                                                    if (i == mover) pos.z = d.move * u, pos.y += d.rise * u;
                                                });
        if (d.move != 0.0f || d.rise != 0.0f) {
            c.flags = 0x2;
            c.moveBone = mover;
            c.finalPos = tools::AnimVec3{0.0f, d.rise, d.move};
        }
        for (const ClipEvent& ev : d.events) {
            tools::AnimClipEvent e;
            char name[32];
            std::snprintf(name, sizeof name, "DravexEvent%08X", ev.id);
            e.time = ev.time, e.name = name, e.id = ev.id;
            c.events.push_back(e);
        }
        if (std::string(d.name) == "DravexRegen") {
            tools::AnimClipEvent e;
            e.time = kRegenEventAt, e.name = "DravexRegenHitPoints", e.id = BaseDravex::kAnimEvent_RegenHitPoints;
            c.events.push_back(e);
        }
        if (std::string(d.name) == "DravexCharge") {
            tools::AnimClipEvent e;
            e.time = kChargeCueAt, e.name = "DravexChargeCue", e.id = BaseDravex::kAnimEvent_PhaseCueB;
            c.events.push_back(e);
        }
        c.sphere = true;
        clips.push_back(c);
    }
    return clips;
}

// One cue an entry of the boss's animation list (DravexAnim<set>), and the three shield cues.
std::vector<tools::PakResource> Cues() {
    std::vector<tools::PakResource> cues;
    for (uint32_t set = 0; set < BaseDravex::kAnimCount; ++set) {
        char name[24];
        std::snprintf(name, sizeof name, "DravexAnim%u", set);
        tools::PakResource cue;
        cue.name = name;
        cue.body = tools::AnimCueBody({{SetClipName(set), 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "DravexShield%u", i);
        tools::PakResource cue;
        cue.name = name;
        cue.body = tools::AnimCueBody({{"DravexGuard", 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    // The hurt cues the variants swap in by their own names (standard and alternate sets 1 to 4)
    // and the chip fight's alternate entry 57: the hurt clip, the grab's lunge.
    const uint32_t hurts[] = {0x6CDB7207u, 0x60990818u, 0x869696A8u, 0x6FED8EA2u,
                              0x579D92C4u, 0x2E78B336u, 0xAF888576u, 0x448EB6E1u};
    for (uint32_t i = 0; i < 8; ++i) {
        tools::PakResource cue;
        cue.name = "DravexHurtSwap" + std::to_string(i);
        cue.crc = hurts[i];
        cue.body = tools::AnimCueBody({{"DravexHurt", 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    tools::PakResource alternate;
    alternate.name = "DravexAltAnim57";
    alternate.crc = 0x4416683Au;
    alternate.body = tools::AnimCueBody({{SetClip(57), 1, 1.0f, 0}});
    cues.push_back(alternate);
    tools::PakResource flash;
    flash.name = kFlashCue;
    flash.body = tools::AnimCueBody({{"DravexFlash", 1, 1.0f, 0}});
    cues.push_back(flash);
    return cues;
}

// The hero's clips the boss drives while it holds him, under the names its table knows them by:
// the seizes and the carries on the hero's falling loop, the impacts and smashes on his long
// landing.
std::vector<tools::PakResource> HeroControlCues() {
    struct Row {
        uint32_t crc;
        const char* clip;
    };
    static const Row kRows[] = {{0x2973D269u, "HeroFallLoop"}, {0x4FA2D510u, "HeroFallLoop"}, {0x8CA40101u, "HeroFallLoop"},
                                {0x024D8D99u, "HeroLandLong"}, {0x0A043AFEu, "HeroLandLong"}, {0xD4879044u, "HeroLandLong"},
                                {0x1BB804FFu, "HeroFallLoop"}, {0xC2593FAAu, "HeroLandLong"}, {0xB9DDF189u, "HeroLandLong"},
                                {0xDD0E6D1Eu, "HeroFallLoop"}};
    std::vector<tools::PakResource> cues;
    for (const Row& r : kRows) {
        tools::PakResource cue;
        char name[32];
        std::snprintf(name, sizeof name, "DravexHeroCue%08X", r.crc);
        cue.name = name;
        cue.crc = r.crc;
        cue.body = tools::AnimCueBody({{r.clip, 1, 1.0f, 0}});
        cues.push_back(cue);
    }
    return cues;
}

// The boss's own spark emitters: impact, repel, scissor and hit effects.
constexpr const char* kEmitters[4] = {"DravexImpactFX", "DravexRepelFX", "DravexScisorFX", "DravexHitFX"};

// The boss's object block: the enemy words, no notice object, the activation actions none, the
// impact, repel, scissor and hit effects its own emitters (the grab's SparkBurst), block value
// 0x4C; a DemoDravex's tuning block when one is named; then a variant's lists.
std::vector<uint8_t> ObjectBlock(uint32_t tuningCRC, const BlockLists& lists) {
    tools::ParamBlockBuilder b(0x58);
    if (tuningCRC != kNone) b.U32(DemoDravex::kObjOffTuningCRC, tuningCRC);
    b.U32(16, 0);
    b.U32(20, kNone);
    b.U32(28, kNone);
    b.U32(BaseDravex::kObjOffNotifyCRC, kNone);
    b.Actions(BaseDravex::kObjOffActions, {});
    b.U32(0x44, tools::PakCrc("SparkBurst"));
    const uint32_t offsets[4] = {BaseDravex::kObjOffImpactFX, BaseDravex::kObjOffRepelFX, BaseDravex::kObjOffScisorFX,
                                 BaseDravex::kObjOffHitFX};
    for (uint32_t i = 0; i < 4; ++i) b.U32(offsets[i], tools::PakCrc(kEmitters[i]));
    b.U32(BaseDravex::kObjOffBlockValue, 0x4C);
    if (lists) lists(b);
    return b.Bytes();
}

// A grunt table: entries 0 to 35, each with DemoGruntHello as both voice lines and DemoBeep as
// the sound, weights 1, 1, 1.
std::vector<uint8_t> GruntTable() {
    tools::ParamBlockBuilder b(16);
    const std::vector<size_t> e = b.List(12, kGruntCount, 36);
    for (const size_t at : e) {
        b.U32(at + 12, tools::PakCrc("DemoGruntHello"));
        b.U32(at + 16, tools::PakCrc("DemoBeep"));
        b.U32(at + 20, tools::PakCrc("DemoGruntHello"));
        b.U32(at + 24, 1), b.U32(at + 28, 1), b.U32(at + 32, 1);
    }
    return b.Bytes();
}

}  // namespace

void AddDravexYard(tools::ColMapData& map) {
    const arena::Area& a = YardArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexYardGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddDravexBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 200 hit points, idle 1 s, run 3 s, walk 2 s, guard 2 s, contexts at 4, 10 and 20 m, three
    // hits in Hurt to guard, hurt 1.5 s, fight kind 2; context 0 {Repel, Taunt, Idle} (Repel
    // twice as likely from phase 1), 1 {Walk}, 2 and 3 {Run}.
    tools::DravexTuning t;
    t.uiGruntTableCRC = tools::PakCrc("DravexGrunts");
    t.uiVKGruntTableCRC = tools::PakCrc("DravexHeroGrunts");
    for (uint32_t p = 0; p < 3; ++p) {
        t.lists[p][0] = {{10, p > 0 ? 2.0f : 1.0f}, {17, 1.0f}, {0, 1.0f}};
        t.lists[p][1] = {{1, 1.0f}};
        t.lists[p][2] = t.lists[p][3] = {{2, 1.0f}};
    }
    // Attacks 5, 9, 10 and 11 deal 10.
    t.attackDamage = {0, 0, 0, 0, 0, 10, 0, 0, 0, 10, 10, 10};
    std::vector<uint8_t> block = tools::DravexTuningBlock(t);
    entries.push_back(arena::BlockEntry("DravexTuning", DemoDravex::kTuningCRC, block));
    entries.push_back(arena::BlockEntry("DravexGrunts", tools::PakCrc("DravexGrunts"), GruntTable()));
    entries.push_back(arena::BlockEntry("DravexHeroGrunts", tools::PakCrc("DravexHeroGrunts"), GruntTable()));
}

tools::PakGameObj BossObject(const char* name, const arena::Area& a, const char* className, float z, uint32_t tuningCRC,
                             const BlockLists& lists) {
    tools::PakGameObj boss = enemysentry::EnemyObject(name, a, className, z);
    boss = arena::WithLogic(boss, className, ObjectBlock(tuningCRC, lists));
    for (auto& [offset, word] : boss.recordWords) {
        if (offset == 80) word = tools::PakCrc("DravexSkeleton");
        if (offset == 84) word = tools::PakCrc("DravexMesh");
    }
    for (auto& ref : boss.refResources) {
        if (ref.second == tools::PakCrc("EnemyMesh")) ref.second = tools::PakCrc("DravexMesh");
    }
    for (const tools::PakResource& cue : Cues()) boss.refResources.push_back({23, cue.crc != 0 ? cue.crc : tools::PakCrc(cue.name)});
    for (const tools::PakResource& cue : HeroControlCues()) boss.refResources.push_back({23, cue.crc});
    // The body: the capsule (1.2 m across, 3.4 m tall) and the charge sphere ahead at chest
    // height, without collisions until a charge turns them on.
    boss.physic = {};
    boss.hasPhysic = true;
    boss.physic.physicDistance = 80.0f;
    boss.physic.hasVolumes = true;
    boss.physic.volumeCount = 2;
    boss.physic.volumeEntries = 2;
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.6f;
    capsule.b = 1.1f;
    capsule.local[13] = 1.7f;
    capsule.crc = true;
    capsule.crcValue = kBodyPrimCRC;
    tools::AppendColVolume(boss.physic.volumeData, capsule);
    tools::ColVolume charge;
    charge.type = 0;
    charge.a = 0.8f;
    charge.local[13] = 2.2f;
    charge.local[14] = 1.0f;
    charge.objFlags = 0;
    charge.envFlags = 0;
    charge.mass = false;
    charge.crc = true;
    charge.crcValue = kChargePrimCRC;
    tools::AppendColVolume(boss.physic.volumeData, charge);
    boss.physic.volumeTable = {{kBodyPrimCRC, 0}, {kChargePrimCRC, 1}};
    return boss;
}

void AddDravexObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"DemoDravex", "DemoDravexController"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = YardArea();
    objects.push_back(BossObject("Dravex", a, "DemoDravex", kBossZ));
    // The effect templates the boss copies (the DravexMain boss shares them).
    for (const char* name : kEmitters) objects.push_back(arenafx::SparkEmitter(name));
    // The shield the guard shows at the shield-arm bone: a flat box template, inactive.
    tools::PakGameObj shield = arena::MeshModel("DravexShield", a, "DravexShieldMesh", 0.0f, 0.0f, kBossZ);
    shield.crc = kShieldCRC;
    shield.flags = 0;
    objects.push_back(shield);
    objects.push_back(arena::AreaLogic("DravexCtrl", a, "DemoDravexController", {}, 0.0f, -3.0f));
    const tools::PakGameObj zone = arena::Centred(arena::CrossZone("DravexZone", a, kZoneZ0, kZoneZ1));
    objects.push_back(zone);
    objects.push_back(arena::HeroZoneTrigger("DravexZoneTrigger", zone,
                                             {{tools::PakCrc("DravexCtrl"), GameMessages::kAction_Activate, {0}}}, {}, true));
}

DravexPatches WriteDravexModel(tools::PakWriter& w) {
    DravexPatches p;
    p.look = tools::WriteHeroLook(w, "Dravex", kColour, ExtraBones(), kScale);
    // The shield: a bright bronze board 1.2 m wide and 1.6 m tall.
    const float lo[3] = {-0.6f, -0.8f, -0.05f}, hi[3] = {0.6f, 0.8f, 0.05f};
    // The blade of the blades of fury: a thin bright red blade 2 m tall.
    const float bladeLo[3] = {-0.12f, 0.0f, -0.04f}, bladeHi[3] = {0.12f, 2.0f, 0.04f};
    // The web shot's ball (white, 0.4 m), the goo (a green blob) and the possession's ring.
    const float ballLo[3] = {-0.2f, -0.2f, -0.2f}, ballHi[3] = {0.2f, 0.2f, 0.2f};
    const float gooLo[3] = {-0.5f, 0.0f, -0.5f}, gooHi[3] = {0.5f, 0.5f, 0.5f};
    const float ringLo[3] = {-1.5f, 0.0f, -1.5f}, ringHi[3] = {1.5f, 0.05f, 1.5f};
    std::vector<std::pair<std::string, tools::ModelGeometry>> meshes = {
        {"DravexShieldMesh", arena::BoxGeometry("DravexShieldMaterial", 0xD2A03CFFu, lo, hi)},
        {"DravexBladeMesh", arena::BoxGeometry("DravexBladeMaterial", 0xFF1010FFu, bladeLo, bladeHi)},
        {"DravexWebBallMesh", arena::BoxGeometry("DravexWebBallMaterial", 0xF8F8F8FFu, ballLo, ballHi)},
        {"DravexGooMesh", arena::BoxGeometry("DravexGooMaterial", 0x30C030FFu, gooLo, gooHi)},
        {"DravexPossessFxMesh", arena::BoxGeometry("DravexPossessFxMaterial", 0xA040E0FFu, ringLo, ringHi)}};
    // The fights' furniture: the first fight's tip boards (6 x 2 m, one colour each) and its
    // flash (a white board 3 m wide on the skeleton's right arm), the last fight's chips (0.5 m).
    for (uint32_t tip = 0; tip < dravextutorial::kTipCount; ++tip) {
        const float tlo[3] = {-3.0f, -1.0f, -0.05f}, thi[3] = {3.0f, 1.0f, 0.05f};
        const std::string n = std::to_string(tip);
        meshes.push_back({"DravexTipMesh" + n, arena::BoxGeometry(("DravexTipMaterial" + n).c_str(), dravextutorial::kTipColours[tip], tlo, thi)});
    }
    const float flo[3] = {-1.5f, 0.5f, -0.05f}, fhi[3] = {1.5f, 3.5f, 0.05f};
    meshes.push_back({"DravexFlashMesh", arena::BoxGeometry("DravexFlashMaterial", 0xFFFFFFFFu, kUpperArmR, flo, fhi, 2.0f, 3.0f)});
    const float clo[3] = {-0.25f, -0.25f, -0.25f}, chi[3] = {0.25f, 0.25f, 0.25f};
    meshes.push_back({"DravexChipMesh", arena::BoxGeometry("DravexChipMaterial", dravexchips::kChipColour, clo, chi)});
    arena::WriteMeshes(w, meshes, p.meshes);
    p.clips = tools::WriteHeroLookClips(w, Clips());
    std::vector<tools::PakResource> cues = Cues();
    for (const tools::PakResource& cue : HeroControlCues()) cues.push_back(cue);
    tools::WriteHeroLookAnims(w, cues, {});
    return p;
}

void WriteDravexModelStreamed(tools::PakWriter& w, const DravexPatches& patches) {
    tools::WriteHeroModelStreamed(w, patches.look);
    tools::WriteHeroModelStreamed(w, patches.clips);
    arena::WriteMeshesStreamed(w, patches.meshes);
}

}  // namespace dravexyard
