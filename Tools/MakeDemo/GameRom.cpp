// The game ROM's packages.
#include "Tools/MakeDemo/GameRom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/Common/HUD/HUDSaving.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Objects/MusicObjects.h"
#include "GameAssets/GameLogic/Common/Objects/SoundObjects.h"
#include "GameAssets/GameLogic/Common/Objects/VolumetricSounds.h"
#include "GameAssets/GameLogic/FrontScreen/Control/FrontScreenControl.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDGameScreen.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDLevelSelect.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDSavegameSelect.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDStartScreen.h"
#include "GameAssets/GameLogic/Legal/Control/LegalControl.h"
#include "GameAssets/GameLogic/Legal/HUD/LegalScreen.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/VolumeManager.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/HUD/WiiNoHomeMenuHUD.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "GameAssets/GameLogic/Main/Misc/ExternTimer.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Common/FX/FXFogUtil.h"
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"
#include "Tools/MakeDemo/ArenaGround.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ChallengeHubRom.h"
#include "Tools/MakeDemo/ChallengeRom.h"
#include "Tools/MakeDemo/HeroJumpYard.h"
#include "Tools/MakeDemo/HeroSwingRiver.h"
#include "Tools/MakeDemo/HeroGrabArea.h"
#include "Tools/MakeDemo/HeroZipArea.h"
#include "Tools/MakeDemo/HeroLedgeArea.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/GameObjFixtures/CombatBlocks.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/ArenaNavMesh.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/Lib/colmapwriter/CourtyardLayout.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/MakeDemo/ExtrasHud.h"
#include "Tools/MakeDemo/GalleryRom.h"
#include "Tools/MakeDemo/HubScreensRom.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/HeroDrivenArea.h"
#include "Tools/MakeDemo/WalkRoutes.h"
#include "Tools/MakeDemo/HeroCombatArea.h"
#include "Tools/MakeDemo/HeroSpecialsArea.h"
#include "Tools/MakeDemo/Hero3150Area.h"
#include "Tools/MakeDemo/HeroGhostArea.h"
#include "Tools/MakeDemo/HeroShaftArea.h"
#include "Tools/MakeDemo/HeroHudArea.h"
#include "Tools/MakeDemo/HeroHurtArea.h"
#include "Tools/MakeDemo/AimArea.h"
#include "Tools/MakeDemo/HeroCrawlArea.h"
#include "Tools/MakeDemo/BlastsArea.h"
#include "Tools/MakeDemo/BreakablesArea.h"
#include "Tools/MakeDemo/HazardsArea.h"
#include "Tools/MakeDemo/VitalsArea.h"
#include "Tools/MakeDemo/WiringArea.h"
#include "Tools/MakeDemo/DialogsArea.h"
#include "Tools/MakeDemo/DebrisArea.h"
#include "Tools/MakeDemo/ScriptedArea.h"
#include "Tools/MakeDemo/TentaclesArea.h"
#include "Tools/MakeDemo/DoorsArea.h"
#include "Tools/MakeDemo/EscortArea.h"
#include "Tools/MakeDemo/FightsArea.h"
#include "Tools/MakeDemo/TurretsArea.h"
#include "Tools/MakeDemo/MinesArea.h"
#include "Tools/MakeDemo/SentriesArea.h"
#include "Tools/MakeDemo/PropsArea.h"
#include "Tools/MakeDemo/TreasureArea.h"
#include "Tools/MakeDemo/ParadoxArea.h"
#include "Tools/MakeDemo/GuidanceArea.h"
#include "Tools/MakeDemo/EnemyIdleArea.h"
#include "Tools/MakeDemo/EnemyPathsArea.h"
#include "Tools/MakeDemo/EnemyHitsArea.h"
#include "Tools/MakeDemo/EnemyArenaArea.h"
#include "Tools/MakeDemo/EnemyPatrolArea.h"
#include "Tools/MakeDemo/EnemyCombatArea.h"
#include "Tools/MakeDemo/EnemyPatternArea.h"
#include "Tools/MakeDemo/EnemySentryArea.h"
#include "Tools/MakeDemo/ZooArea.h"
#include "Tools/MakeDemo/DravexYard.h"
#include "Tools/MakeDemo/DravexMainArea.h"
#include "Tools/MakeDemo/DravexGrabArea.h"
#include "Tools/MakeDemo/DravexWebsArea.h"
#include "Tools/MakeDemo/DravexTutorialArea.h"
#include "Tools/MakeDemo/DravexChipsArea.h"
#include "Tools/MakeDemo/CEOArenaArea.h"
#include "Tools/MakeDemo/CEOPortalArea.h"
#include "Tools/MakeDemo/TharnArea.h"
#include "Tools/MakeDemo/ZooHeavyArea.h"
#include "Tools/MakeDemo/ZooDuskfellArea.h"
#include "Tools/MakeDemo/ZooZombiesArea.h"
#include "Tools/MakeDemo/ZooGhostArea.h"
#include "Tools/MakeDemo/ZooRobotsArea.h"
#include "Tools/MakeDemo/ZooCreaturesArea.h"
#include "Tools/Lib/HudDemoData/OptionsHudData.h"
#include "Tools/MakeDemo/CameraHolderAnims.h"
#include "Tools/MakeDemo/ArenaEffects.h"
#include "Tools/MakeDemo/ArenaLights.h"
#include "Tools/Lib/soundbank/SoundDemo.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace gamerom {
namespace {

constexpr uint32_t kLogicLibrary = 8;


// The package roles.
constexpr uint32_t kMainPackage = 1;
constexpr uint32_t kFrontScreenPackage = 3;
constexpr uint32_t kStartupPackage = 4;
constexpr uint32_t kArenaPackage = 10;
// The arena's streamed sections: the south one (current from the start) and the north one
// beyond the border zone north of the fountain.
constexpr uint32_t kArenaSouthPackage = 12;
constexpr uint32_t kArenaNorthPackage = 13;
constexpr uint32_t kGameAnimPackage = 20;
constexpr uint32_t kFrontScreenDataPackage = 101;
constexpr uint32_t kGameHudPackage = 999;
// Frames every load of the arena is held (the package script's delay), so that its loading
// screen shows, and frames the loading screen takes to hand the level over (its transition's
// 0.5 s in and 0.1 s hold, after which the hero's camera and input are live; rounded up to ten
// frames). The transition's 1.0 s out runs under the first steps.
constexpr unsigned long kArenaLoadDelay = 90;
constexpr unsigned long kLoadingScreenExit = 20;
// The frames a quick start takes to ask for the arena (the save file's load as at sign-in, with
// room to spare).
constexpr unsigned long kQuickStartAsk = 50;
static_assert(kQuickStartAsk + kArenaLoadDelay + kLoadingScreenExit == VK_QUICK_START_OFFSET,
              "the build's quick-start offset (Tools/MakeDemo/CMakeLists.txt) must match the frames a quick start takes");
constexpr uint32_t kSubtitleManagerCRC = 0x55D262BBu;

bool Save(tools::PakWriter& w, const std::string& root, const std::string& path) {
    if (w.SaveToRom(root, path.c_str())) return true;
    std::fprintf(stderr, "MakeDemo: cannot write %s/%s\n", root.c_str(), path.c_str());
    return false;
}

tools::PakGameObj LogicObject(const std::string& name, const std::string& className) {
    tools::PakGameObj o;
    o.name = name;
    o.hasLogic = true;
    o.logic.className = className;
    return o;
}

// The collision filter word of the level's surfaces only the cameras meet.
constexpr uint32_t kCameraOnlySurface = 4u;
// The filter word of the bricks that take the scorch marks: met by the environment rays (the
// decal manager's surface ray among them, 0x2000001), not by the cameras nor the hero's capsule.
constexpr uint32_t kMarkableBrickSurface = 0x2000000u;

// The fountain: a zone of the start area that the walk script crosses.
tools::PakGameObj FountainZone() {
    return arena::ZoneObject("Fountain", arena::RequireArea("Start"), -1.5f, 1.5f, -1.0f, 1.0f);
}

// Little-endian contents of a parameter block after its size word: two header words, then
// the fields from byte 12 of the block.
struct BlockContent {
    std::vector<uint8_t> b = std::vector<uint8_t>(8, 0);
    // Byte offsets below are of the whole block (the size word included).
    void U32(size_t at, uint32_t v) {
        const size_t i = at - 4;
        if (b.size() < i + 4) b.resize(i + 4, 0);
        for (int k = 0; k < 4; ++k) b[i + k] = uint8_t(v >> (8 * k));
    }
    void U16(size_t at, uint32_t v) {
        const size_t i = at - 4;
        if (b.size() < i + 2) b.resize(i + 2, 0);
        b[i] = uint8_t(v);
        b[i + 1] = uint8_t(v >> 8);
    }
    void F32(size_t at, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(at, u);
    }
    // An array of elements of `stride` bytes: its header at 12, the table at 16 (the table's
    // first word is the stride); each element's words go to its bytes 12, 16, 20, ...
    void Table(uint32_t stride, const std::vector<std::vector<uint32_t>>& elements) {
        constexpr size_t kHeader = 12, kTable = 16;
        U16(kHeader, kTable - kHeader);
        U16(kHeader + 2, uint32_t(elements.size()));
        U32(kTable, stride);
        for (size_t i = 0; i < elements.size(); ++i) {
            for (size_t f = 0; f < elements[i].size(); ++f) U32(kTable + i * stride + 12 + 4 * f, elements[i][f]);
        }
        U32(kTable + elements.size() * stride, 0);
    }
    tools::PakParamEntry Entry(uint32_t crc) const {
        tools::PakParamEntry e;
        e.header.crc = crc;
        e.header.name = "block";
        e.blocks.push_back({crc, tools::PakParamBlock::Blob(b)});
        return e;
    }
};

// The orbit camera's settings (area Cameras5): inertia (0.2 s ramp, 0.3 s coast), reset (behind
// the hero 15 degrees down over 0.5 s), pitch limits ±60 degrees, the anchor at the screen's
// centre and rotation speeds (manual 120 and 60 degrees a second, natural 90 and 30, the same
// while the anchor moves horizontally, none vertically).
constexpr uint32_t kOrbitInertia = 0x0B1E0001u, kOrbitReset = 0x0B1E0002u, kOrbitPitch = 0x0B1E0003u;
constexpr uint32_t kOrbitScreen = 0x0B1E0004u, kOrbitSpeeds = 0x0B1E0005u;

void AddOrbitSettingsBlocks(std::vector<tools::PakParamEntry>& entries) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    BlockContent inertia;
    inertia.U32(12, kNone), inertia.U32(16, kNone), inertia.F32(20, 0.2f), inertia.F32(24, 0.3f);
    entries.push_back(inertia.Entry(kOrbitInertia));
    BlockContent reset;
    reset.F32(12, -15.0f), reset.F32(16, 0.0f), reset.F32(20, 0.5f), reset.U32(24, kNone), reset.U32(28, 3);
    entries.push_back(reset.Entry(kOrbitReset));
    BlockContent pitch;
    pitch.F32(12, -60.0f), pitch.F32(16, 60.0f), pitch.F32(20, 0.0f), pitch.F32(24, 0.0f), pitch.U32(28, 0);
    entries.push_back(pitch.Entry(kOrbitPitch));
    BlockContent screen;
    screen.F32(12, 0.5f), screen.F32(16, 0.5f);
    entries.push_back(screen.Entry(kOrbitScreen));
    // Two arrays of one element each: the pitch speeds' (header at 12, element at 20) and the
    // yaw speeds' (header at 16, element at 48); each element's first word is its stride.
    BlockContent speeds;
    speeds.U16(12, 8), speeds.U16(14, 1), speeds.U16(16, 32), speeds.U16(18, 1);
    speeds.U32(20, 28), speeds.U32(48, 28);
    const float pitchSpeeds[4] = {60.0f, 30.0f, 30.0f, 0.0f}, yawSpeeds[4] = {120.0f, 90.0f, 90.0f, 0.0f};
    for (uint32_t k = 0; k < 4; ++k) speeds.F32(32 + 4 * k, pitchSpeeds[k]), speeds.F32(60 + 4 * k, yawSpeeds[k]);
    speeds.U32(76, 0);
    entries.push_back(speeds.Entry(kOrbitSpeeds));
}

// ---- The gate cutscene (area Gate) ------------------------------------------------------------

// The cutscene's transitions (black: 0.3 s to black, 0.2 s held, 0.3 s back), the level's skip
// settings (hold B 1.0 s, the prompt kept 2.0 s after a release, the skip's transition 0.25 s to
// black, 0.1 s held, 0.5 s back).
constexpr uint32_t kCutsceneTransitionType = 0x9319E4B6u, kCutsceneSkipSettings = 0x42A4DC87u;
constexpr uint32_t kCutsceneSettingsType = 0xA2DD97BDu, kCutscenePlayAction = 0xE9291C2Fu;
constexpr uint32_t kEndCutsceneCameraCRC = 0xF445E0BBu;

void AddGateCutsceneBlocks(std::vector<tools::PakParamEntry>& entries) {
    for (const char* name : {"DemoIntroFadeIn", "DemoIntroFadeOut"}) {
        BlockContent t;
        t.U32(4, kCutsceneTransitionType);
        t.F32(12, 0.3f), t.F32(16, 0.2f), t.F32(20, 0.3f);
        t.F32(24, 0.0f), t.F32(28, 0.0f), t.F32(32, 0.0f);  // black
        t.F32(36, 1.0f);
        entries.push_back(t.Entry(BUCRCGenerate(name)));
    }
    BlockContent skip;
    skip.F32(12, 1.0f);   // hold time
    skip.F32(16, 2.0f);   // prompt time
    skip.F32(20, 0.25f);  // skip transition: in
    skip.F32(24, 0.5f);   // out
    skip.F32(28, 0.1f);   // hold
    entries.push_back(skip.Entry(kCutsceneSkipSettings));
}

// The level data's blocks the game reads: the game sessions (one, from checkpoint 0), the acts
// (act 1 from checkpoint 0), the level transitions (the arena leads back to the front screen),
// the game settings, and the death transition (0.5 s to black, 0.5 s held, 0.5 s back).
// The hero class's blocks (unused until the arena's hero is built on it). "HeroParams" is the
// hero's parameter block with every field its set-up reads: look zone 10°–60° and turn speeds
// 180°/s and 540°/s, gravity 20 (the fall's own), grounded and airborne ground distances 0.25
// and 1.0, hurt-recovery times 0.5 and 0.25, a time-paradox interval of 10 s, the bones it looks
// up by tuning word (hands, feet, pelvis, spine, chest, head) and its capsule. Beside it: the
// health manager's block, the general tuning (respawn health ratio 0.5), the idle camera blend
// and the default stunned mode.
BlockContent HeroParamsBlock() {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    BlockContent hero;
    const std::pair<uint32_t, float> floats[] = {{0x0C, 10.0f}, {0x10, 60.0f}, {0x14, 180.0f}, {0x18, 540.0f},
                                                 {0x3C, 20.0f}, {0x58, 0.5f},  {0x5C, 0.25f},  {0x64, 10.0f},
                                                 {0x9C, 0.25f}, {0xA4, 1.0f},  {0x208, 1.0f},
                                                 // ground speeds: minimum (and Idle to Run) 1.5, maximum 7.0;
                                                 // the walk and run cycles' reference speeds
                                                 {0x38, tools::kHeroWalkSpeed}, {0x1C, tools::kHeroRunSpeed},
                                                 {0x50, tools::kHeroWalkSpeed}, {0x34, tools::kHeroRunSpeed},
                                                 // lean: input tolerance, blend rate 3/s, full at 360°/s
                                                 {0x11C, 0.1f}, {0x134, 3.0f}, {0x138, 360.0f}};
    for (const auto& [at, v] : floats) hero.F32(at, v);
    for (const auto& [at, v] : herojump::HeroJumpTuning()) hero.F32(at, v);
    for (const auto& [at, v] : heroswing::HeroSwingTuning()) hero.F32(at, v);
    for (const auto& [at, v] : herozip::HeroZipTuning()) hero.F32(at, v);
    {
        std::vector<std::pair<uint32_t, float>> ghost;
        heroghostarea::AddHeroGhostTuning(ghost);
        for (const auto& [at, v] : ghost) hero.F32(at, v);
    }
    // Tuning words naming bones and primitives (word n at byte 4n).
    const std::pair<uint32_t, uint32_t> words[] = {
        {16, tools::PakCrc("HeroFist")}, {17, kNone}, {18, kNone}, {19, kNone},  // the right hand's combat primitive
        {35, 0xE02B7F67u}, {36, 0x1A244204u},                                // the hands (entries 29, 30)
        {37, 0xE02B7F67u}, {38, 0x1A244204u},                                // the swinging hands (entries 9, 10)
        {61, tools::kHeroPelvisCRC}, {62, tools::PakCrc("HeroCapsule")}, {63, tools::PakCrc("HeroHead")},
        {66, tools::PakCrc("HeroSpine")}, {69, tools::kHeroChestCRC}, {81, kNone}, {84, kNone},
        {85, tools::kHeroChestCRC}};
    for (const auto& [word, v] : words) hero.U32(4 * word, v);
    hero.U32(0x230, tools::PakCrc("HeroHealth"));
    hero.U32(0x224, tools::PakCrc("DemoPunch"));  // the sound of a blow landing
    hero.U32(0x284, tools::PakCrc("HeroGrunts"));  // tuning word 161: the grunt block
    // The speed's sound: three wind loops on the variable HeroSpeed, full from 7 m/s.
    hero.F32(0x28C, 7.0f);
    hero.U32(0x290, tools::PakCrc("DemoWind1")), hero.U32(0x294, tools::PakCrc("DemoWind2"));
    hero.U32(0x2B8, tools::PakCrc("DemoWind3"));
    hero.U32(0x2B4, kNone);
    hero.U32(0x298, tools::PakCrc("HeroSpeed"));
    // The special moves: the ground grab holds its enemy 1.5 s; the aerial attack reaches 6 m
    // ahead without a target; the eagle kick comes down in 0.4 s and lands 3 m ahead without a
    // target; both displacements linear (no curve).
    hero.F32(0xC8, 1.5f), hero.F32(0x198, 6.0f), hero.F32(0x26C, 0.4f), hero.F32(0x278, 3.0f);
    hero.U32(0x270, kNone), hero.U32(0x274, kNone);
    // The combo movesets: the default one, no alternatives.
    hero.U32(0x268, tools::PakCrc("HeroMoves")), hero.U32(0x27C, kNone), hero.U32(0x29C, kNone);
    // The hero's own dash without a target goes 0.5 m; it has no charge effect.
    hero.F32(VK3150::kParam_DashLength, 0.5f), hero.U32(VK3150::kParam_ChargeEffect, kNone);
    // The shield's break: time at half speed, 0.2 s in, held 0.3 s, 0.2 s out, the sound scaled
    // alike; no shield model, bone, effects, sound or object of its own.
    constexpr uint32_t kBreak = VK3150::kParam_ShieldTimeScale;
    hero.F32(kBreak, 0.5f), hero.F32(kBreak + 4, 0.2f), hero.F32(kBreak + 8, 0.3f), hero.F32(kBreak + 12, 0.2f);
    hero.U32(kBreak + 16, 1), hero.F32(kBreak + 20, 1.0f);
    for (uint32_t w = 0; w < VK3150::kShieldSetupWords; ++w) hero.U32(VK3150::kParam_ShieldSetup + 4 * w, kNone);
    // The web texture the hero hands to the rope template: the template's own.
    hero.U32(VK3150::kParam_WebRopeTexture, tools::PakCrc("CourtyardStoneTex"));
    return hero;
}

// The hero's voice, footsteps and effects. "HeroGrunts": one record per grunt type (0 to 50),
// each with DemoGruntHello (the spoken line's stream without its subtitle) as both voice lines
// and DemoBeep as the body sound, weights 1, 1, 0; the voice from the head. (The lantern's
// chime is no voice line: a grunt drawn as the chime rang it at the hero, over the music.) "HeroFootsteps": DemoStep on
// stone (surface 0) and sand (1), walking or not, no footstep effect. "HeroEffects": no ground
// impacts or cue overrides; SparkBurst as the hurt effect, with DemoBeep, and as every effect of
// the groups and effect events; ComboSpark as the punches' hit effect.
void AddHeroVoiceBlocks(std::vector<tools::PakParamEntry>& entries) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    constexpr uint32_t kGruntTypes = 51, kGruntStride = 36;
    BlockContent grunts;
    grunts.U16(12, 8);  // the list's table at 20, after the bone
    grunts.U16(14, kGruntTypes);
    grunts.U32(16, tools::PakCrc("HeroHead"));
    grunts.U32(20, kGruntStride);
    for (uint32_t t = 0; t < kGruntTypes; ++t) {
        const size_t at = 20 + size_t(t) * kGruntStride;
        // The combat grunts (0 as a move starts, 49 as its blow swings) are silent: the blows
        // are heard.
        const bool combat = t == 0 || t == 49;
        grunts.U32(at + 12, combat ? kNone : tools::PakCrc("DemoGruntHello"));
        grunts.U32(at + 16, combat ? kNone : tools::PakCrc("DemoBeep"));
        grunts.U32(at + 20, combat ? kNone : tools::PakCrc("DemoGruntHello"));
        grunts.U32(at + 24, 1), grunts.U32(at + 28, 1), grunts.U32(at + 32, 0);
    }
    entries.push_back(grunts.Entry(tools::PakCrc("HeroGrunts")));
    BlockContent feet;
    const uint32_t step = tools::PakCrc("DemoStep");
    feet.Table(28, {{0, kNone, step, step}, {1, kNone, step, step}});
    entries.push_back(feet.Entry(tools::PakCrc("HeroFootsteps")));
    BlockContent effects;
    for (uint32_t i = 0; i < 6; ++i) effects.U32(12 + 4 * i, kNone);
    effects.U32(36, 0);  // no cue overrides
    effects.U32(40, tools::PakCrc("SparkBurst"));
    effects.U32(44, tools::PakCrc("DemoBeep"));
    // Effect groups A (with its second effect at the chest, 0.2 m ahead), B and C; the two bone
    // effects, the three impact kinds and the web-attach ground effect: all SparkBurst.
    const uint32_t spark = tools::PakCrc("SparkBurst");
    for (uint32_t g = 0; g < 3; ++g) {
        const size_t at = 48 + size_t(g) * 32;
        effects.U32(at, spark);
        effects.U32(at + 4, tools::PakCrc("HeroHead"));
        effects.F32(at + 8, 0.0f), effects.F32(at + 12, 0.0f), effects.F32(at + 16, g == 0 ? 0.2f : 0.0f);
        effects.U32(at + 20, g == 0 ? tools::PakCrc("DemoBeep") : kNone);
        effects.U32(at + 24, g == 0 ? spark : kNone);
        effects.U32(at + 28, g == 0 ? tools::kHeroChestCRC : kNone);
    }
    for (uint32_t at = 144; at <= 164; at += 4) effects.U32(at, spark);
    // The punches' hit effects: ComboSpark (area HeroCombat) for nodes 1 to 3, variant 0; an
    // argument array at 168, its table right after it.
    constexpr uint32_t kHitFXAt = 168, kHitFXTable = 172, kHitFXStride = 24, kHitFXNodes = 3;
    effects.U16(kHitFXAt, kHitFXTable - kHitFXAt);
    effects.U16(kHitFXAt + 2, kHitFXNodes);
    effects.U32(kHitFXTable, kHitFXStride);
    for (uint32_t n = 0; n < kHitFXNodes; ++n) {
        const size_t at = kHitFXTable + size_t(n) * kHitFXStride;
        effects.U32(at + 12, n + 1), effects.U32(at + 16, tools::PakCrc("ComboSpark")), effects.U32(at + 20, 0);
    }
    entries.push_back(effects.Entry(tools::PakCrc("HeroEffects")));
}

void AddHeroBlocks(std::vector<tools::PakParamEntry>& entries) {
    entries.push_back(HeroParamsBlock().Entry(tools::PakCrc("HeroParams")));
    // The hero's default moveset: three punches on input 1, the third a finisher.
    BlockContent moves;
    moves.b = tools::ComboMovesetBlock(tools::HeroMoves());
    entries.push_back(moves.Entry(tools::PakCrc("HeroMoves")));
    // The health manager's regen block: 2.0 s after damage, a constant 10 per second.
    BlockContent health;
    health.b = vitals::RegenBlock();
    entries.push_back(health.Entry(tools::PakCrc(vitals::kRegenBlockName)));
    BlockContent tuning;
    tuning.F32(0x54, 0.5f);  // the share of the most health a respawn gives at least
    // The hurt block: strong and giant hurt times and gravities, the difficulty factors, no
    // death music or effect, the electric times, the hit glow (red), the falling death's time.
    tuning.F32(0x100, 1.0f), tuning.F32(0x104, -20.0f), tuning.F32(0x108, 1.5f), tuning.F32(0x10C, -20.0f);
    for (uint32_t i = 0; i < 3; ++i) tuning.F32(0x110 + 4 * i, 1.0f);
    tuning.U32(0x11C, 0xFFFFFFFFu), tuning.U32(0x120, 0xFFFFFFFFu);
    tuning.F32(0x124, 1.0f), tuning.F32(0x128, 0.5f);
    const float glow[4] = {1.0f, 0.2f, 0.1f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) tuning.F32(0x12C + 4 * i, glow[i]);
    tuning.F32(0x13C, 1.0f);
    for (const auto& [at, v] : herograb::HeroGrabTuning()) tuning.F32(at, v);
    entries.push_back(tuning.Entry(0xC44D6D08u));
    BlockContent idleBlend;
    idleBlend.F32(12, 0.5f);
    entries.push_back(idleBlend.Entry(0x1710B644u));
    BlockContent stun;
    stun.U32(4, 0xF392546Du);  // a stunned-mode block
    // Fade-in 0.5 s, full 3.0 s, fade-out 0.5 s; the screen effect fading over 0.5 s at full
    // weight; jump, swing and main ability not allowed; on the ground and crawling the movement
    // factor stays 0.5 with no turn, transitions of 0.5 s held 1.0 s.
    stun.F32(0x0C, 0.5f), stun.F32(0x10, 3.0f), stun.F32(0x14, 0.5f);
    stun.F32(0x1C, 0.5f), stun.F32(0x28, 1.0f);
    stun.U32(0x2C, 0), stun.U32(0x30, 0), stun.U32(0x34, 0);
    for (const uint32_t wander : {0x38u, 0x4Cu}) {
        stun.F32(wander, 0.5f), stun.F32(wander + 4, 0.5f), stun.F32(wander + 8, 0.0f);
        stun.F32(wander + 12, 0.5f), stun.F32(wander + 16, 1.0f);
    }
    entries.push_back(stun.Entry(0x4B6AF8BEu));
    AddHeroVoiceBlocks(entries);
}

std::vector<tools::PakParamEntry> ArenaDataBlocks() {
    constexpr uint32_t kSessions = 0x7289979Fu, kActs = 0x4F1345AFu, kTransitions = 0x557235DCu;
    constexpr uint32_t kGameSettings = 0x79286601u, kDeathTransition = 0x4466EA9Au;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<tools::PakParamEntry> entries;
    BlockContent sessions;
    // session, spare, first checkpoint, hidden collectibles (an empty array), time period
    sessions.Table(32, {{0, 0, 0, 0, 0}});
    {
        // Session 0's hidden collectibles (the treasure yard's): the array's header at 40, its
        // table after the sessions' end.
        constexpr size_t kHeader = 16 + 24, kTable = 16 + 32 + 4;
        const std::vector<uint32_t> keys = treasure::SessionHiddenKeys();
        sessions.U16(kHeader, kTable - kHeader);
        sessions.U16(kHeader + 2, uint32_t(keys.size()));
        sessions.U32(kTable, 16);
        for (size_t k = 0; k < keys.size(); ++k) sessions.U32(kTable + 16 * k + 12, keys[k]);
    }
    entries.push_back(sessions.Entry(kSessions));
    BlockContent acts;
    acts.Table(20, {{1, 0}});  // act number, first checkpoint
    entries.push_back(acts.Entry(kActs));
    BlockContent transitions;
    transitions.Table(32, {{kArenaPackage, 5, kNone, kNone, 0}});  // level, next, section, checkpoint, movie
    entries.push_back(transitions.Entry(kTransitions));
    BlockContent settings;
    for (size_t i = 0; i < 10; ++i) settings.F32(12 + 4 * i, 0.0f);
    settings.F32(12 + 4 * 9, 0.25f);  // the tenth value: the level-of-detail transition time
    entries.push_back(settings.Entry(kGameSettings));
    BlockContent death;
    const float values[7] = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f};  // in, out, hold, RGB, alpha
    for (size_t i = 0; i < 7; ++i) death.F32(12 + 4 * i, values[i]);
    entries.push_back(death.Entry(kDeathTransition));
    AddOrbitSettingsBlocks(entries);
    AddHeroBlocks(entries);
    AddGateCutsceneBlocks(entries);
    wiring::AddWiringBlocks(entries);
    tentacles::AddTentaclesBlocks(entries);
    guidance::AddGuidanceBlocks(entries);
    turrets::AddTurretsBlocks(entries);
    mines::AddMinesBlocks(entries);
    sentries::AddSentriesBlocks(entries);
    doorsarea::AddDoorsBlocks(entries);
    enemyidle::AddEnemyIdleBlocks(entries);
    enemyhits::AddEnemyHitsBlocks(entries);
    hero3150area::AddHero3150Blocks(entries);
    heroshaft::AddHeroShaftBlocks(entries);
    enemyarena::AddEnemyArenaBlocks(entries);
    dialogs::AddDialogsBlocks(entries);
    zoo::AddZooBlocks(entries);
    dravexyard::AddDravexBlocks(entries);
    dravexmain::AddDravexMainBlocks(entries);
    dravexgrab::AddDravexGrabBlocks(entries);
    dravexwebs::AddDravexWebsBlocks(entries);
    dravextutorial::AddDravexTutorialBlocks(entries);
    dravexchips::AddDravexChipsBlocks(entries);
    ceoarena::AddCEOArenaBlocks(entries);
    ceoportal::AddCEOPortalBlocks(entries);
    tharnarea::AddTharnBlocks(entries);
    zooheavy::AddHeavyBlocks(entries);
    zoozombies::AddZombieBlocks(entries);
    zooghost::AddGhostBlocks(entries);
    zoorobots::AddBlocks(entries);
    zooduskfell::AddBlocks(entries);
    zoocreatures::AddBlocks(entries);
    return entries;
}

// A checkpoint: its object (where the hero respawns) with the index and kind in its
// parameter block and five empty action lists, and its zone across the checkpoints' area.
void AddCheckpoint(std::vector<tools::PakGameObj>& objects, char letter, uint32_t index, uint32_t kind, float x,
                   float z, float minZ, float maxZ, const std::vector<tools::ParamBlockBuilder::Action>& reached = {}) {
    const arena::Area& area = arena::RequireArea("Checkpoints");
    const std::string name = std::string("DemoCheckpoint") + letter;
    tools::PakGameObj o = LogicObject(name, "Checkpoint");
    o.position[0] = x;
    o.position[2] = z;
    tools::ParamBlockBuilder params(44);
    params.U32(12, index);
    params.U32(16, kind);
    params.U32(20, 0);  // the hero's rating is kept
    // Lists A to E empty, but list C (run when the checkpoint is reached) holds `reached`.
    if (!reached.empty()) params.Actions(24 + 4 * 2, reached);
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(params.Bytes())};
    objects.push_back(o);
    objects.push_back(arena::ZoneObject(name + "Zone", area, area.minX, area.maxX, minZ, maxZ));
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A camera controller's common block: its transition time, collision on or off, always
// registering, no hand-over, transition curve, parallax block or looseness.
BlockContent ControllerBlock(float transition, bool collision) {
    BlockContent p;
    p.F32(12, transition);
    p.U32(16, 0);
    p.F32(20, 1.0f);
    p.U32(24, collision ? 1 : 0);
    p.U32(28, 0xFFFFFFFFu);
    p.U32(32, 0xFFFFFFFFu);
    p.U32(76, 0);
    return p;
}

// The camera demo (area Cameras1, positions from its start point): the tower view, a camera
// ahead of the hero looking back down at the way, which its zone's trigger registers on entry
// (priority 10, linear over 1 s) and unregisters on exit (linear over 0.5 s); further on, the
// shake zone's trigger asks the camera holder for shake 3 at priority 5 and then at 2 (refused).
void AddCameraDemo(std::vector<tools::PakGameObj>& objects) {
    const arena::Area& area = arena::RequireArea("Cameras1");
    const float ox = area.startX, oz = area.startZ;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // The tower view at (0, 6, 14) looking at (0, 1, 8): its axes (side, up, at) in the record.
    tools::PakGameObj tower = LogicObject("TowerView", "BaseCameraControllerVK3380");
    tower.position[0] = ox, tower.position[1] = 6.0f, tower.position[2] = oz + 14.0f;
    const float len = std::sqrt(25.0f + 36.0f);
    const float at[3] = {0.0f, -5.0f / len, -6.0f / len}, up[3] = {0.0f, 6.0f / len, -5.0f / len},
                side[3] = {-1.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        tower.recordWords.push_back({0 + 4 * k, Bits(side[k])});
        tower.recordWords.push_back({16 + 4 * k, Bits(up[k])});
        tower.recordWords.push_back({32 + 4 * k, Bits(at[k])});
    }
    const BlockContent params = ControllerBlock(1.0f, false);
    tower.logic.hasParamBlock = true;
    tower.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(params.b)};
    objects.push_back(tower);

    objects.push_back(arena::Centred(arena::ZoneObject("TowerViewArea", area, ox - 2.0f, ox + 2.0f, oz + 6.0f, oz + 10.0f)));
    objects.push_back(arena::HeroZoneTrigger("TowerViewZone", objects.back(),
                                             {{tools::PakCrc("TowerView"), 0x2F91EE94u, {10, 0, 2, Bits(1.0f), 0}}},
                                             {{tools::PakCrc("TowerView"), 0x0A476E2Du, {2, Bits(0.5f), 0}}}));

    tools::TriggerBlock shakeZone;
    shakeZone.name = "ShakeZone";
    shakeZone.mode = 0;
    shakeZone.param = tools::PakCrc("ShakeArea");
    constexpr uint32_t kCameraShake = 0x1D0534A4u;
    shakeZone.enterMessages = {{tools::PakCrc("CamHolder0"), kCameraShake, {3, 0, Bits(0.5f), 5}},
                               {tools::PakCrc("CamHolder0"), kCameraShake, {3, 0, Bits(0.5f), 2}}};
    tools::PakGameObj shakeTrigger = LogicObject("ShakeZone", "DemoTrigger");
    shakeTrigger.logic.hasParamBlock = true;
    shakeTrigger.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(shakeZone.Bytes())};
    objects.push_back(shakeTrigger);
    objects.push_back(arena::ZoneObject("ShakeArea", area, area.minX, area.maxX, oz + 16.0f, oz + 20.0f));
    // Crates along both sides of the way, for the eye to follow the views by.
    for (int i = 0; i < 5; ++i) {
        for (const float side : {-2.5f, 2.5f}) {
            objects.push_back(scenedemo::CrateModel("CamWayCrate" + std::to_string(2 * i + (side > 0.0f ? 1 : 0)),
                                                    ox + side, 0.0f, oz + 2.0f + 5.0f * float(i)));
        }
    }
}

// The hero's own camera (a third-person camera the hero registers at 1/0): 0.5 s transitions,
// attached behind the hero at its resting pitch, 4.5 m away, 1.6 m up, 0.5 m to the side, 15
// degrees down within +-60, the stick turning it at 120 and 60 degrees a second, following the
// walk's heading at 90 and returning the pitch at 30 degrees a second, 1 s of hold after the
// stick, recovering to 4.5 m at 2 m/s; no field-of-view override.
BlockContent HeroCameraBlock(float distance, float height) {
    BlockContent p = ControllerBlock(0.5f, true);
    const std::pair<uint32_t, float> reals[] = {{80, distance}, {84, height},  {88, 0.5f},   {92, 15.0f},  {96, 60.0f},
                                                {100, -60.0f},  {104, 120.0f}, {108, 60.0f}, {116, 90.0f}, {124, 30.0f},
                                                {136, 0.0f},    {176, 1.0f},   {188, distance}, {192, 2.0f}};
    for (const auto& [at, v] : reals) p.F32(at, v);
    p.U32(120, 1);  // option bit 0: attached behind the hero
    p.U32(132, 1);  // option bit 1: at the resting pitch
    p.U32(200, 0);
    return p;
}

tools::PakGameObj HeroCamera() {
    tools::PakGameObj o = LogicObject("DemoHeroCam", "Camera3rd");
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(HeroCameraBlock(4.5f, 1.6f).b)};
    return o;
}

// The beam the hero's camera ducks under in area Cameras2 (area coordinates x -3 to 3, y 2.6 to
// 3.4, z 12.0 to 12.4): world coordinates.
struct BeamBox {
    float min[3], max[3];
};
BeamBox CameraBeam() {
    const arena::Area& a = arena::RequireArea("Cameras2");
    return BeamBox{{a.startX - 3.0f, 2.6f, a.startZ + 12.0f}, {a.startX + 3.0f, 3.4f, a.startZ + 12.4f}};
}

// The beam seen: the crate's unit box stretched to it (the object's axes carry the size).
tools::PakGameObj CameraBeamModel() {
    const BeamBox b = CameraBeam();
    return scenedemo::BoxModel("CamBeam", "DemoCrateMesh", b.min, b.max);
}

// The level's collision map: the courtyard's, and the beam for the cameras only (its material
// answers only the cameras' filter word 4: the hero walks through below it anyway).
tools::ColMapData ArenaCollision() {
    tools::ColMapData map;
    tools::MakeColMapFixture("courtyard", map);
    // The courtyard's walls (material 1) stop the cameras only (filter word 4, as the beam's):
    // the demos' ways lead out of the courtyard into the areas around it (the arch, the cinema,
    // the camera demos' ways north). The hero's capsule meets every other surface.
    if (map.materials.size() > 1) map.materials[1].mask = kCameraOnlySurface;
    // But for the south wall, 1 m behind the hero's start: a lens held by it sat inside the hero.
    // Without it the hero's camera frames him whole from its own distance, over the floor south of
    // the courtyard, and looks through the wall (open from outside).
    {
        const float south = -tools::DemoCourtyardLayout().halfSize;
        auto isSouthWall = [south](const tools::ColMapTri& t) {
            if (t.material != 1) return false;
            for (const auto& v : t.v) {
                if (std::fabs(v[2] - south) > 0.001f) return false;
            }
            return true;
        };
        map.tris.erase(std::remove_if(map.tris.begin(), map.tris.end(), isSouthWall), map.tris.end());
    }
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("CamBeamSurface"), uint16_t(map.materials.size() + 1),
                                                  0, 4u, 0.5f, 0.0f, 0.0f});
    const BeamBox b = CameraBeam();
    tools::AddColMapBox(map, b.min, b.max, uint32_t(map.materials.size() - 1));
    // The bricks the impact maker scorches (the north wall's east end and the east wall's north
    // part, 1.05 m to 2 m up, above the crate against it): thin plates on the walls' inner faces
    // with the walls' surface kind, since decals are made only on surfaces the environment rays meet.
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("CourtyardBrickMarks"),
                                                  uint16_t(map.materials.size() + 1), 0, kMarkableBrickSurface, 0.5f,
                                                  0.0f, 0.0f});
    map.materials.back().surfaceId = map.materials[1].surfaceId;
    const float northLo[3] = {3.8f, 1.05f, 4.98f}, northHi[3] = {5.0f, 2.0f, 5.0f};
    const float eastLo[3] = {4.98f, 1.05f, 2.2f}, eastHi[3] = {5.0f, 2.0f, 5.0f};
    tools::AddColMapBox(map, northLo, northHi, uint32_t(map.materials.size() - 1));
    tools::AddColMapBox(map, eastLo, eastHi, uint32_t(map.materials.size() - 1));
    // The collect demo's ground (outside the courtyard), for its thrown crate.
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("CollectGround"), uint16_t(map.materials.size() + 1), 0,
                                                  0xFFFFFFFFu, 0.6f, 0.0f, 0.0f});
    const arena::Area& collect = arena::RequireArea("Collect");
    const float groundLo[3] = {collect.minX, -0.5f, collect.minZ}, groundHi[3] = {collect.maxX, 0.0f, collect.maxZ};
    tools::AddColMapBox(map, groundLo, groundHi, uint32_t(map.materials.size() - 1));
    // The hero's field: flat ground at height 0 over the whole area.
    const arena::Area& field = arena::RequireArea("HeroWalk");
    const float fieldLo[3] = {field.minX, -0.5f, field.minZ}, fieldHi[3] = {field.maxX, 0.0f, field.maxZ};
    tools::AddColMapBox(map, fieldLo, fieldHi, uint32_t(map.materials.size() - 1));
    // The hurt demo's way: flat ground at height 0 over the whole area.
    const arena::Area& hurt = arena::RequireArea("HeroHurt");
    const float hurtLo[3] = {hurt.minX, -0.5f, hurt.minZ}, hurtHi[3] = {hurt.maxX, 0.0f, hurt.maxZ};
    tools::AddColMapBox(map, hurtLo, hurtHi, uint32_t(map.materials.size() - 1));
    // The area blasts' ground: flat at height 0 over the whole area.
    const arena::Area& blast = arena::RequireArea("Blasts");
    const float blastLo[3] = {blast.minX, -0.5f, blast.minZ}, blastHi[3] = {blast.maxX, 0.0f, blast.maxZ};
    tools::AddColMapBox(map, blastLo, blastHi, uint32_t(map.materials.size() - 1));
    // The ground around the courtyard, at height 0, under the earlier demos' areas and the ways
    // between them (x -40 to 60, z -30 to 80; the hero walks on the collision map).
    {
        const float lo[3] = {-40.0f, -0.5f, -30.0f}, hi[3] = {60.0f, 0.0f, 80.0f};
        tools::AddColMapBox(map, lo, hi, uint32_t(map.materials.size() - 1));
    }
    herojump::AddHeroJumpYard(map);
    // The contextual button's way: flat ground at height 0 over the whole area.
    const arena::Area& aim = arena::RequireArea("Aim");
    const float aimLo[3] = {aim.minX, -0.5f, aim.minZ}, aimHi[3] = {aim.maxX, 0.0f, aim.maxZ};
    tools::AddColMapBox(map, aimLo, aimHi, uint32_t(map.materials.size() - 1));
    herocrawl::AddHeroCrawlYard(map);
    heroswing::AddHeroSwingRiver(map);
    herozip::AddHeroZipYard(map);
    herograb::AddHeroGrabYard(map);
    heroledge::AddHeroLedgeYard(map);
    herodriven::AddHeroDrivenGround(map);
    vitals::AddVitalsGround(map);
    wiring::AddWiringGround(map);
    scripted::AddScriptedGround(map);
    tentacles::AddTentaclesGround(map);
    turrets::AddTurretsGround(map);
    mines::AddMinesGround(map);
    sentries::AddSentriesGround(map);
    props::AddPropsGround(map);
    treasure::AddTreasureGround(map);
    paradox::AddParadoxGround(map);
    guidance::AddGuidanceGround(map);
    dialogs::AddDialogsGround(map);
    breakablesarea::AddBreakablesGround(map);
    hazardsarea::AddHazardsGround(map);
    doorsarea::AddDoorsGround(map);
    escortarea::AddEscortGround(map);
    fightsarea::AddFightsGround(map);
    arenaground::AddFallOutGround(map);
    herohudarea::AddHeroHudGround(map);
    herocombatarea::AddHeroCombatGround(map);
    herospecialsarea::AddHeroSpecialsGround(map);
    hero3150area::AddHero3150Ground(map);
    heroghostarea::AddHeroGhostGround(map);
    heroshaft::AddHeroShaftGround(map);
    arenaground::AddAreaFences(map);
    enemysentry::AddEnemySentryYard(map);
    enemyidle::AddEnemyIdleYard(map);
    enemypaths::AddEnemyPathsYard(map);
    enemyhits::AddEnemyHitsYard(map);
    enemyarena::AddEnemyArenaYard(map);
    enemypatrol::AddEnemyPatrolYard(map);
    debris::AddDebrisGround(map);
    enemycombat::AddEnemyCombatYard(map);
    enemypattern::AddEnemyPatternYard(map);
    zoo::AddZooYards(map);
    dravexyard::AddDravexYard(map);
    dravexmain::AddDravexMainYard(map);
    dravexgrab::AddDravexGrabYard(map);
    dravexwebs::AddDravexWebsYard(map);
    dravextutorial::AddDravexTutorialYard(map);
    dravexchips::AddDravexChipsYard(map);
    ceoarena::AddCEOArenaYard(map);
    ceoportal::AddCEOPortalYard(map);
    tharnarea::AddTharnYards(map);
    zooheavy::AddHeavyYards(map);
    zoozombies::AddZombieYards(map);
    zooghost::AddGhostYards(map);
    zoorobots::AddYards(map);
    zooduskfell::AddYards(map);
    zoocreatures::AddYards(map);
    return map;
}

// One object per area, named after it, where the hero starts when a script names the area.
void AddStartPoints(std::vector<tools::PakGameObj>& objects) {
    for (const arena::Area& a : arena::Areas()) {
        tools::PakGameObj o;
        o.name = a.name;
        o.position[0] = a.startX;
        o.position[2] = a.startZ;
        objects.push_back(o);
    }
}

tools::PakGameObj LogicObjectWithBlock(const std::string& name, const std::string& className,
                                       const std::vector<uint8_t>& block) {
    static uint32_t nextId = 3000;
    tools::PakGameObj o = LogicObject(name, className);
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {nextId++, tools::PakParamBlock::Blob(block)};
    return o;
}

// The collect demo (area Collect): ten essence pickups north along its start, a marker template
// (the crate, found by the type-0 template's CRC) and the driver that puts a marker on
// checkpoint C.
void AddCollectDemo(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& area = arena::RequireArea("Collect");
    for (const char* name : {"DemoEssencePickup", "DemoMarkerDriver", "HUDTarget3D"}) {
        classes.push_back(tools::LogicResource(name));
    }
    for (int i = 0; i < 10; ++i) {
        const float z = 10.0f + 2.0f * float(i);
        if (!arena::Inside(area, area.startX, area.startX, z, z)) std::abort();
        tools::PakGameObj pickup = scenedemo::CrateModel("Essence" + std::to_string(i), area.startX, 0.0f, z);
        pickup.hasLogic = true;
        pickup.logic.className = "DemoEssencePickup";
        objects.push_back(pickup);
    }
    tools::PakGameObj marker = scenedemo::CrateModel("MarkerTemplate", area.startX - 2.0f, 0.0f, 34.0f);
    marker.crc = 0x0375046Fu;
    marker.hasLogic = true;
    marker.logic.className = "HUDTarget3D";
    objects.push_back(marker);
    BlockContent driver;
    driver.U32(12, tools::PakCrc("DemoCheckpointC"));
    driver.F32(16, area.minX);
    driver.F32(20, area.maxX);
    driver.F32(24, area.minZ);
    driver.F32(28, area.maxZ);
    objects.push_back(LogicObjectWithBlock("MarkerDriver", "DemoMarkerDriver", driver.b));
    // A crate beside the start that A throws onto a flat target 8 m north, at 10 m/s.
    classes.push_back(tools::LogicResource("DemoCrateThrow"));
    objects.push_back(scenedemo::PhysicCrateModel("ThrowCrate", area.startX + 1.5f, 0.5f, area.startZ + 2.0f));
    tools::PakGameObj target = scenedemo::CrateModel("ThrowTarget", area.startX + 1.5f, 0.0f, area.startZ + 10.0f);
    const float targetSize[3] = {1.2f, 0.05f, 1.2f};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t k = 0; k < 3; ++k)
            target.recordWords.push_back({16 * row + 4 * k, Bits(row == k ? targetSize[row] : 0.0f)});
    }
    objects.push_back(target);
    BlockContent thrower;
    thrower.U32(12, tools::PakCrc("ThrowCrate"));
    thrower.U32(16, tools::PakCrc("ThrowTarget"));
    thrower.F32(20, 10.0f);
    thrower.F32(24, area.minX);
    thrower.F32(28, area.maxX);
    thrower.F32(32, area.minZ);
    thrower.F32(36, area.maxZ);
    objects.push_back(LogicObjectWithBlock("CrateThrower", "DemoCrateThrow", thrower.b));
}

// A zone over the ground: the rectangle [x0, x1] x [z0, z1], `height` high.
tools::PakGameObj BoxZone(const std::string& name, float x0, float x1, float z0, float z1, float height) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 262;
    o.position[1] = -arena::kZoneFloorDepth;  // as ZoneObject's
    o.zone.height = height + arena::kZoneFloorDepth;
    o.zone.points = {{x0, 0.0f, z0}, {x1, 0.0f, z0}, {x1, 0.0f, z1}, {x0, 0.0f, z1}};
    return o;
}

// ---- The hero's move cameras (area Cameras5) -------------------------------------------------

// The shared head of a camera block: transition time (byte 12), always registered, collision,
// no transition curve, the default parallax, no looseness.
BlockContent MoveCamHead(float transition, bool collision) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    BlockContent b;
    b.F32(12, transition);
    b.U32(16, 0);
    b.F32(20, 1.0f);
    b.U32(24, collision ? 1 : 0);
    b.U32(28, kNone);
    b.U32(32, kNone);
    b.U32(76, 0);
    return b;
}

tools::PakGameObj MoveCamObject(const std::string& name, const std::string& className, const BlockContent& block) {
    tools::PakGameObj o = LogicObject(name, className);
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block.b)};
    return o;
}

// The swing: the hero camera's framing (distance 4.5, height 1.6, side 0.5, pitch 15°,
// limits ±60°, stick 120°/s and 60°/s, follow 90°, pitch return 30°, hold 1 s, recovery 4.5
// at 2 m/s), tilt 8° at 20°/s, no bank, held pitch +30°/−70° for 0.5 s, height factors
// 0.3/0.3 between −0.5 and 3.0 m.
BlockContent SwingCamBlock() {
    BlockContent swing = MoveCamHead(0.5f, true);
    const std::pair<uint32_t, float> swingFloats[] = {{80, 4.5f}, {84, 1.6f}, {88, 0.5f}, {92, 15.0f}, {96, 60.0f},
                                                      {100, -60.0f}, {104, 120.0f}, {108, 60.0f}, {116, 90.0f},
                                                      {124, 30.0f}, {176, 1.0f}, {188, 4.5f}, {192, 2.0f},
                                                      {224, 8.0f}, {228, 20.0f}, {232, 30.0f}, {236, -70.0f},
                                                      {240, 0.5f}, {248, 0.3f}, {252, 0.3f}, {256, 0.5f}, {260, 3.0f}};
    for (const auto& [at, v] : swingFloats) swing.F32(at, v);
    swing.U32(120, 1);  // attach behind the hero
    swing.U32(132, 1);  // start at the resting pitch
    swing.U32(264, 0);
    return swing;
}

// The strike: 1.8 m up, 1.0 m to the side, 3.5 m back, looking half way to the opponent
// 1.0 m up (both framing sets), field of view 65° over 0.3 s.
BlockContent StrikeCamBlock() {
    BlockContent strike = MoveCamHead(0.5f, false);
    for (const uint32_t first : {80u, 100u}) {
        strike.F32(first, 1.8f);
        strike.F32(first + 4, 1.0f);
        strike.F32(first + 8, 3.5f);
        strike.F32(first + 12, 0.5f);
        strike.F32(first + 16, 1.0f);
    }
    strike.F32(120, 0.3f);
    strike.F32(128, 65.0f);
    strike.U32(136, 0);
    return strike;
}

// The aerial attack: reach 1, 0.5 s in, 1 s of travel eased 0.3/0.7 after 0.2 s (0.6 s when
// the view faces the hero), end height averaged with the start's, looking 2 m ahead, 1 m up.
BlockContent AerialCamBlock() {
    BlockContent aerial = MoveCamHead(0.5f, true);
    const std::pair<uint32_t, float> aerialFloats[] = {{80, 1.0f}, {84, 0.5f}, {88, 1.0f}, {92, 0.3f}, {96, 0.7f},
                                                       {100, 0.2f}, {104, 0.6f}, {108, 2.0f}, {112, 2.0f}, {116, 1.0f}};
    for (const auto& [at, v] : aerialFloats) aerial.F32(at, v);
    return aerial;
}

// The hero class's camera set (used in the areas made for the hero class): one camera per
// slot named by the slot's name CRC (slots 0 and 12 have none). Slots 4 and 6 frame the hero as
// DemoHeroCam does; the move slots are the move cameras' classes with their blocks; the others
// are third-person cameras at distances of their own. Transitions of 0.5 s.
void AddHeroSlotCameras(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    struct SlotCam {
        uint32_t slot;
        uint32_t crc;
        const char* className;
    };
    const SlotCam cams[] = {
        {1, 0x151F1D6Du, "Camera3rd"},           {2, 0xA2BE8018u, "Camera3rd"},
        {3, 0xC9381F7Fu, "Camera3rd"},           {4, 0x725D658Bu, "Camera3rd"},
        {5, 0x626A164Cu, "Camera3rd"},           {6, 0xCEC557ECu, "Camera3rd"},
        {7, 0x11A9AB08u, "CameraWebSwing"},      {8, 0xAF5E43A6u, "CameraRubberBand"},
        {9, 0xB79EC39Cu, "Camera3rd"},           {10, 0xC5E3A506u, "CameraWebStrike"},
        {11, 0xAACA375Eu, "Camera3rdCrawl"},     {13, 0x733051F3u, "Camera3rd"},
        {14, 0x95F8E6B0u, "Camera3rd"},          {15, 0xC236432Eu, "Camera3rd"},
        {16, 0x6315EB19u, "Camera3rd"},          {17, 0x137FE82Du, "CameraAerialAttack"},
        {18, 0x129DED2Au, "Camera3rd"},          {19, 0x5F58D003u, "Camera3rd"},
        {20, 0x32CCEB44u, "Camera3rd"},          {21, 0x6A5A53BFu, "Camera3rd"},
        {22, 0x5B9E57FAu, "CameraRunningStart"},
    };
    for (const SlotCam& c : cams) {
        BlockContent block;
        const std::string cls = c.className;
        if (cls == "CameraWebSwing") block = SwingCamBlock();
        else if (cls == "CameraWebStrike") block = StrikeCamBlock();
        else if (cls == "CameraAerialAttack") block = AerialCamBlock();
        else if (cls == "CameraRunningStart") block = MoveCamHead(0.5f, true);
        else if (cls == "CameraRubberBand") {
            // The zip's camera: the hero camera's framing 5 m back, stretching out to 7 m over
            // 0.4 s once the hero moves and back over 0.8 s.
            block = HeroCameraBlock(5.0f, 1.6f);
            const std::pair<uint32_t, float> band[] = {{204, 0.7f}, {208, 0.3f}, {212, 0.4f}, {216, 0.8f}, {220, 7.0f}};
            for (const auto& [at, v] : band) block.F32(at, v);
        }
        else if (c.slot == 4 || c.slot == 6) {
            // The hero's ground cameras keep their heading while the hero turns (the stick
            // steers in the view's frame: a heading that followed the hero's would turn the
            // stick's right with it); the camera stick turns them.
            block = HeroCameraBlock(4.5f, 1.6f);
            block.F32(116, 0.0f);
        }
        else if (c.slot == 11) {
            // The crawl camera, 0.5 m out from the hero along the wall's normal, faces the wall
            // (its pitch held 75 to 85 degrees into it, looking a little up toward where the hero
            // climbs): it sees him from his first frame on the wall, even at the wall's foot,
            // where a view up along the wall would stand below the floor.
            block = HeroCameraBlock(5.0f, 0.5f);
            block.F32(96, 75.0f);
            block.F32(100, 85.0f);
        }
        else block = HeroCameraBlock(3.0f + 0.25f * float(c.slot), 1.2f + 0.05f * float(c.slot));
        tools::PakGameObj o = MoveCamObject("HeroSlotCam" + std::to_string(c.slot), c.className, block);
        o.crc = c.crc;
        objects.push_back(o);
    }
    for (const char* name : {"Camera3rdCrawl", "CameraRubberBand"}) classes.push_back(tools::LogicResource(name));
}

// The zones that turn the hero's move cameras on (kMsg_DemoHeroCamSlot {slot, on} to the hero
// on entry, {slot, 0} on exit; the cameras are those of the hero's camera set): the swing yard
// (slot 7), the strike zone with its dummy (slot 10), the running-start zone (slot 22) and the
// aerial zone (slot 17).
void AddMoveCameraDemo(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& area = arena::RequireArea("Cameras5");
    const float ox = area.startX, oz = area.startZ;
    struct Zone {
        const char* name;
        uint32_t slot;
        float z0, z1;
    };
    constexpr uint32_t kCamSlotMessage = 0xFA798B9Cu;  // kMsg_DemoHeroCamSlot
    const Zone zones[] = {{"SwingYard", 7, 2.0f, 14.0f}, {"StrikeZone", 10, 24.0f, 30.0f},
                          {"RunStartZone", 22, 34.0f, 42.0f}, {"AerialZone", 17, 46.0f, 52.0f}};
    for (const Zone& z : zones) {
        const std::string areaName = std::string(z.name) + "Area";
        tools::TriggerBlock t;
        t.name = z.name;
        t.mode = 0;
        t.param = tools::PakCrc(areaName.c_str());
        t.enterMessages = {{tools::PakCrc("Hero"), kCamSlotMessage, {z.slot, 1}}};
        t.exitMessages = {{tools::PakCrc("Hero"), kCamSlotMessage, {z.slot, 0}}};
        tools::PakGameObj trigger = LogicObject(z.name, "DemoTrigger");
        trigger.logic.hasParamBlock = true;
        trigger.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(t.Bytes())};
        objects.push_back(trigger);
        objects.push_back(arena::ZoneObject(areaName, area, ox - 2.0f, ox + 2.0f, oz + z.z0, oz + z.z1));
    }
    // The orbit camera over the court at the end of the way: 5 m from the hero, registered by its
    // zone at priority 8 (linear over 0.5 s) and unregistered on leaving it.
    BlockContent orbit = MoveCamHead(0.5f, false);
    orbit.U32(80, kOrbitInertia), orbit.U32(84, kOrbitReset), orbit.U32(88, 0), orbit.U32(92, kOrbitPitch);
    orbit.U16(96, 24);  // the distance sub-block at byte 120
    orbit.U32(100, 0xFFFFFFFFu), orbit.U32(108, kOrbitScreen), orbit.U32(112, kOrbitSpeeds);
    orbit.F32(132, 5.0f), orbit.F32(136, 3.0f), orbit.F32(140, 0.5f), orbit.F32(144, 1.0f), orbit.F32(148, 0.0f);
    objects.push_back(MoveCamObject("CourtOrbit", "CameraZorbastic", orbit));
    objects.push_back(arena::Centred(arena::ZoneObject("OrbitZoneArea", area, ox - 2.0f, ox + 2.0f, oz + 56.0f, oz + 64.0f)));
    objects.push_back(arena::HeroZoneTrigger("OrbitZone", objects.back(),
                                             {{tools::PakCrc("CourtOrbit"), 0x2F91EE94u, {8, 0, 2, Bits(0.5f), 0}}},
                                             {{tools::PakCrc("CourtOrbit"), 0x0A476E2Du, {2, Bits(0.5f), 0}}}));
    // The opponent the strike view frames, and crates along the way to judge the views by.
    objects.push_back(scenedemo::CrateModel("DemoDummy", ox + 3.0f, 0.0f, oz + 27.0f));
    for (int i = 0; i < 7; ++i) {
        for (const float side : {-4.5f, 4.5f}) {
            objects.push_back(scenedemo::CrateModel("MoveCamCrate" + std::to_string(2 * i + (side > 0.0f ? 1 : 0)),
                                                    ox + side, 0.0f, oz + 4.0f + 8.0f * float(i)));
        }
    }
    for (const char* name :
         {"CameraWebSwing", "CameraWebStrike", "CameraAerialAttack", "CameraRunningStart", "CameraZorbastic"}) {
        classes.push_back(tools::LogicResource(name));
    }
}

// ---- The level cameras (area Cameras3) -------------------------------------------------------

// A zone trigger that registers `camera` on entering its area (priority, linear over 0.5 s)
// and unregisters it on leaving (linear over 0.5 s).
void AddCameraZone(std::vector<tools::PakGameObj>& objects, const arena::Area& area, const char* camera,
                   const char* zone, uint32_t priority, float x0, float x1, float z0, float z1) {
    objects.push_back(arena::Centred(arena::ZoneObject(std::string(zone) + "Area", area, area.startX + x0,
                                                       area.startX + x1, area.startZ + z0, area.startZ + z1)));
    objects.push_back(arena::HeroZoneTrigger(zone, objects.back(),
                                             {{tools::PakCrc(camera), 0x2F91EE94u, {priority, 0, 2, Bits(0.5f), 0}}},
                                             {{tools::PakCrc(camera), 0x0A476E2Du, {2, Bits(0.5f), 0}}}));
}

// A camera object at a point of the area, looking along `at` (world up).
tools::PakGameObj PlacedCamera(const std::string& name, const std::string& className, const BlockContent& block,
                               const arena::Area& area, float x, float y, float z, const float at[3]) {
    tools::PakGameObj o = MoveCamObject(name, className, block);
    o.position[0] = area.startX + x, o.position[1] = y, o.position[2] = area.startZ + z;
    arena::LookAlong(o, at);
    return o;
}

// A two-node spline along +Z from (x, y, z0) to (x, y, z1), its controls on the line.
tools::PakGameObj StraightSplineZ(const std::string& name, float x, float y, float z0, float z1) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = 2;
    sp.sphereCentre = {x, y, 0.5f * (z0 + z1)};
    sp.sphereRadius = 0.5f * (z1 - z0);
    o.recordTail = tools::SplineRecordTail(sp);
    for (const float z : {z0, z1})
        o.infoSubChunks.push_back(tools::SplineNodeSubChunk({x, y, z - 4.0f}, {x, y, z}, {x, y, z + 4.0f}));
    return o;
}

// A fixed camera's block: a 0.5 s transition, no collision, looking at its target + (0, 1, 0);
// `turns`: it turns in place to watch the hero, otherwise it keeps its placed view.
BlockContent FixedCamBlock(bool turns) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    BlockContent fix = MoveCamHead(0.5f, false);
    fix.U32(80, turns ? 1 : 0), fix.F32(84, 0.0f), fix.F32(88, 1.0f), fix.F32(92, 0.0f), fix.U32(96, kNone);
    fix.F32(100, 0.0f), fix.F32(104, 1.0f), fix.F32(108, 0.0f), fix.U32(112, kNone), fix.U32(116, 1), fix.U32(120, 0);
    fix.F32(124, 0.0f), fix.F32(128, 0.0f);
    return fix;
}

// The ferry's camera: a fixed view 8 m east of the boat looking west at it, which the ferry's
// turn registers and releases.
void AddFerryCamera(std::vector<tools::PakGameObj>& objects) {
    const BlockContent fix = FixedCamBlock(false);
    const float west[3] = {-1.0f, -0.45f, 0.0f};
    objects.push_back(PlacedCamera("FerryCam", "CameraFix", fix, arena::RequireArea("Scripted"), scripted::kFerryCamEast,
                                   scripted::kFerryCamUp, scripted::kFerryCamAhead, west));
}

// The enemy yard's camera: a still view from 9 m east of the start and 9 m ahead, 3.5 m up,
// looking west across the yard, so that the hero stands beside the enemy he punches, not in front
// of it, and the first corpse stays in the picture while he fights the second. The zone covers the
// yard from 0.5 m ahead of the start (the first leg west stays under the hero's own camera).
void AddEnemyHitsCamera(std::vector<tools::PakGameObj>& objects) {
    const arena::Area& area = arena::RequireArea("EnemyHits");
    const BlockContent fix = FixedCamBlock(false);
    const float west[3] = {-1.0f, -0.25f, 0.0f};
    objects.push_back(PlacedCamera("HitsYardCam", "CameraFix", fix, area, 9.0f, 3.5f, 9.0f, west));
    AddCameraZone(objects, area, "HitsYardCam", "HitsYardZone", 8, -12.0f, 12.0f, 0.5f, 25.0f);
}

// The level cameras, in area coordinates (start (0, 0, 0), world axes, +X to the walk's right):
// SideRail rides the spline SideRailSpline (4, 2.5, 0) to (4, 2.5, 28) 3 m behind the hero,
// looking at him + (0, 1, 2), within 6 m, in RailZone; CornerFix at (9, 5, 32) turns in place to
// watch the hero + (0, 1, 0) in FixZone; StatueFocus frames the hero against the pillar CamStatue
// at (20, 0, 22) in FocusZone (4 m: 5 m back, 50 degrees; 12 m: 6 m back, 60 degrees; 2 m to
// the side and 0.8 m up), handing the view to StatueDelegate (a still camera above the statue)
// when the camera stick is held at 0.5 for 0.2 s, back 2 s after the stick is left alone. Every
// camera registers at priority 8.
void AddLevelCameraDemo(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& area = arena::RequireArea("Cameras3");
    const float ox = area.startX, oz = area.startZ;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    objects.push_back(StraightSplineZ("SideRailSpline", ox + 4.0f, 2.5f, oz, oz + 28.0f));
    BlockContent railBlock = MoveCamHead(0.5f, true);
    railBlock.U32(80, kNone), railBlock.U32(84, tools::PakCrc("SideRailSpline"));
    railBlock.F32(88, 0.0f), railBlock.F32(92, 1.0f), railBlock.F32(96, 0.0f);
    railBlock.F32(100, 3.0f);
    railBlock.F32(104, 0.0f), railBlock.F32(108, 1.0f), railBlock.F32(112, 2.0f);
    railBlock.F32(116, 6.0f), railBlock.U32(120, 0), railBlock.F32(124, 0.0f), railBlock.F32(128, 0.0f),
        railBlock.U32(132, kNone);
    const float ahead[3] = {0.0f, 0.0f, 1.0f};
    objects.push_back(PlacedCamera("SideRail", "CameraRail", railBlock, area, 4.0f, 2.5f, 0.0f, ahead));
    AddCameraZone(objects, area, "SideRail", "RailZone", 8, -2.0f, 2.0f, 2.0f, 26.0f);

    const BlockContent fix = FixedCamBlock(true);
    const float southWest[3] = {-1.0f, -0.5f, -1.0f};
    objects.push_back(PlacedCamera("CornerFix", "CameraFix", fix, area, 9.0f, 5.0f, 32.0f, southWest));
    AddCameraZone(objects, area, "CornerFix", "FixZone", 8, 6.0f, 12.0f, 20.0f, 28.0f);

    // The statue: a 1 m pillar (the crate's unit box).
    objects.push_back(scenedemo::CrateModel("CamStatue", ox + 20.0f, 0.0f, oz + 22.0f));
    BlockContent focus = MoveCamHead(0.5f, false);
    focus.U32(80, tools::PakCrc("CamStatue"));
    focus.F32(84, ox + 20.0f), focus.F32(88, 0.5f), focus.F32(92, oz + 22.0f);
    // The distance-keyed table: header at 96 (self-relative offset to the table at 196, two
    // entries), each entry 60 bytes: camera offset, target offset, key, distance, look speed,
    // manual limits, field of view.
    focus.U16(96, 196 - 96), focus.U16(98, 2);
    focus.U32(100, 0);
    focus.F32(104, 0.0f), focus.F32(108, 1.0f), focus.F32(112, 0.0f);
    focus.U32(116, kNone), focus.F32(120, -60.0f), focus.F32(124, 60.0f), focus.U32(128, 1);
    focus.U32(132, tools::PakCrc("StatueDelegate")), focus.F32(136, 2.0f), focus.F32(140, 0.5f), focus.U32(144, 1);
    focus.F32(148, 0.3f), focus.U32(152, kNone);
    for (uint32_t at = 156; at < 184; at += 4) focus.F32(at, 0.0f);
    focus.U32(184, kNone), focus.U32(188, 0);
    struct Entry {
        float key, distance, fov;
    };
    const Entry entries[2] = {{4.0f, 5.0f, 50.0f}, {12.0f, 6.0f, 60.0f}};
    // The camera stands 2 m to the side of the line through the hero to the statue, so that
    // the hero, a few metres short of the statue, stands beside it in the picture rather than
    // in front of it.
    constexpr float kStatueFocusSide = 2.0f;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t e = 196 + 60 * i;
        focus.U32(e, 60), focus.U32(e + 4, 0), focus.U32(e + 8, 0);
        const float fields[12] = {kStatueFocusSide, 0.8f,  0.0f,  0.0f, 0.5f, 0.0f, entries[i].key, entries[i].distance,
                                  120.0f,           20.0f, 10.0f, entries[i].fov};
        for (uint32_t k = 0; k < 12; ++k) focus.F32(e + 12 + 4 * k, fields[k]);
    }
    focus.U32(196 + 120, 0);
    const float toStatue[3] = {1.0f, 0.0f, 0.0f};
    objects.push_back(PlacedCamera("StatueFocus", "CameraFocus", focus, area, 12.0f, 2.0f, 22.0f, toStatue));
    AddCameraZone(objects, area, "StatueFocus", "FocusZone", 8, 14.0f, 22.0f, 16.0f, 30.0f);
    BlockContent still = MoveCamHead(0.5f, false);
    still.U32(80, 0), still.F32(84, 0.0f), still.F32(88, 1.0f), still.F32(92, 0.0f), still.U32(96, kNone);
    still.F32(100, 0.0f), still.F32(104, 0.0f), still.F32(108, 0.0f), still.U32(112, kNone), still.U32(116, 1),
        still.U32(120, 0);
    still.F32(124, 0.0f), still.F32(128, 0.0f);
    const float down[3] = {0.0f, -1.0f, 0.3f};
    objects.push_back(PlacedCamera("StatueDelegate", "CameraFix", still, area, 20.0f, 6.0f, 20.0f, down));
    // Crates along the rail's way and at the corner, for the eye to follow the views by.
    for (int i = 0; i < 4; ++i)
        objects.push_back(
            scenedemo::CrateModel("LevelCamCrate" + std::to_string(i), ox - 3.0f, 0.0f, oz + 4.0f + 6.0f * float(i)));
    objects.push_back(scenedemo::CrateModel("LevelCamCrate4", ox + 9.0f, 0.0f, oz + 29.0f));
    for (const char* name : {"CameraRail", "CameraFix", "CameraFocus"}) classes.push_back(tools::LogicResource(name));
}

// ---- The scripted views (area Cameras4) ------------------------------------------------------

// The colonnade camera's keys (a binary resource): at 2, 8 and 14 m along the colonnade's spline,
// offsets from the spline point (0, 3, -5), (3, 2, -4) and (0, 6, -2) (+X the walk's right), each
// looking at the point of interest 1 m above the spline point; no strafe keys.
// The health regeneration's curve: 10 per second at every health.
constexpr uint32_t kCurveLibraryChunk = 57;
tools::PakStreamedEntry HealthRegenCurve() {
    tools::PakCurve flat;
    flat.samples = {{0.0f, vitals::kRegenPerSecond}, {1000.0f, vitals::kRegenPerSecond}};
    flat.values = {0, 1};
    tools::PakStreamedEntry e;
    e.name = vitals::kRegenCurveName;
    e.body = tools::CurveBody(flat);
    return e;
}

tools::PakStreamedEntry ColonnadeKeys() {
    struct Key {
        float distance, offset[3];
    };
    const Key keys[3] = {{2.0f, {0.0f, 3.0f, -5.0f}}, {8.0f, {3.0f, 2.0f, -4.0f}}, {14.0f, {0.0f, 6.0f, -2.0f}}};
    tools::PakWriter bin;
    bin.U32(3);
    for (const Key& k : keys) {
        bin.F32(k.distance);
        for (float v : k.offset) bin.F32(v);
        // Rows side, up, at: at toward (0, 1, 0) from the offset, world up.
        float at[3] = {-k.offset[0], 1.0f - k.offset[1], -k.offset[2]};
        const float len = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
        for (float& v : at) v /= len;
        const float flat = std::sqrt(at[0] * at[0] + at[2] * at[2]);
        const float side[3] = {at[2] / flat, 0.0f, -at[0] / flat};
        const float up[3] = {at[1] * side[2] - at[2] * side[1], at[2] * side[0] - at[0] * side[2],
                             at[0] * side[1] - at[1] * side[0]};
        for (const float* row :
             {static_cast<const float*>(side), static_cast<const float*>(up), static_cast<const float*>(at)})
            for (int c = 0; c < 3; ++c) bin.F32(row[c]);
    }
    bin.U32(0);
    return tools::BinaryDataEntry("ColonnadeKeys", 0, bin.Data());
}

// The scripted views, in area coordinates: ColonnadeCam rides the colonnade's spline (0, 0, 2)
// to (0, 0, 18) by its keys while ColonnadeZone holds it registered (priority 8); BellMoment
// gives the view to BellView (a camera at (6, 4, 28) turning to watch the hero) for 3 s at
// priority 12, layer 1, when the hero enters BellMomentZone.
void AddScriptedCameraDemo(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& area = arena::RequireArea("Cameras4");
    const float ox = area.startX, oz = area.startZ;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    objects.push_back(StraightSplineZ("ColonnadeSpline", ox, 0.0f, oz + 2.0f, oz + 18.0f));
    BlockContent cam = MoveCamHead(0.5f, false);
    cam.U32(80, tools::PakCrc("ColonnadeSpline")), cam.U32(84, tools::PakCrc("ColonnadeKeys")), cam.F32(88, 0.0f);
    cam.U32(92, kNone), cam.U32(96, 0);
    objects.push_back(MoveCamObject("ColonnadeCam", "CameraSpline", cam));
    AddCameraZone(objects, area, "ColonnadeCam", "ColonnadeZone", 8, -2.0f, 2.0f, 1.0f, 19.0f);

    BlockContent bell = MoveCamHead(0.8f, false);
    bell.U32(80, 1), bell.F32(84, 0.0f), bell.F32(88, 1.0f), bell.F32(92, 0.0f), bell.U32(96, kNone);
    bell.F32(100, 0.0f), bell.F32(104, 1.0f), bell.F32(108, 0.0f), bell.U32(112, kNone), bell.U32(116, 1),
        bell.U32(120, 0);
    bell.F32(124, 0.0f), bell.F32(128, 0.0f);
    const float south[3] = {0.0f, -0.4f, -1.0f};
    objects.push_back(PlacedCamera("BellView", "CameraFix", bell, area, 6.0f, 4.0f, 28.0f, south));
    BlockContent moment;
    moment.U32(12, tools::PakCrc("BellView")), moment.F32(16, 3.0f), moment.U32(20, 0),
        moment.U32(24, tools::PakCrc("BellMomentZone"));
    moment.U32(28, 12), moment.U32(32, 1), moment.U32(36, 0);
    objects.push_back(MoveCamObject("BellMoment", "SimpleCamMoment", moment));
    objects.push_back(arena::ZoneObject("BellMomentZone", area, ox + 4.0f, ox + 8.0f, oz + 18.0f, oz + 22.0f));
    // The bell (a crate on a post) and the colonnade's columns.
    objects.push_back(scenedemo::CrateModel("CamBell", ox + 8.5f, 2.5f, oz + 27.0f));
    for (int i = 0; i < 4; ++i) {
        for (const float side : {-1.5f, 1.5f}) {
            objects.push_back(scenedemo::CrateModel("Column" + std::to_string(2 * i + (side > 0.0f ? 1 : 0)), ox + side,
                                                    0.0f, oz + 3.0f + 4.5f * float(i)));
        }
    }
    for (const char* name : {"CameraSpline", "SimpleCamMoment"}) classes.push_back(tools::LogicResource(name));
}

// ---- The level's music and ambiance ----------------------------------------------------------

constexpr float kNoTime = 0.0f;

std::vector<uint8_t> MusicBlock(const char* cue, uint32_t zoneCRC, uint32_t priority, bool autoplay, float restartMin,
                                float restartMax) {
    tools::ParamBlockBuilder b(SimpleMusicManager::kBlockSize);
    b.U32(SimpleMusicManager::kOffMusic, BUCRCGenerate(cue));
    b.U32(SimpleMusicManager::kOffZone, zoneCRC);
    b.U32(SimpleMusicManager::kOffPriority, priority);
    b.U32(SimpleMusicManager::kOffAutoplay, autoplay ? 1 : 0);
    b.F32(SimpleMusicManager::kOffRestartMin, restartMin);
    b.F32(SimpleMusicManager::kOffRestartMax, restartMax);
    return b.Bytes();
}

std::vector<uint8_t> AmbianceBlock(const char* cue, float fadeIn, float fadeOut, const char* zone, uint32_t priority) {
    tools::ParamBlockBuilder b(SimpleAmbianceManager::kBlockSize);
    b.U32(SimpleAmbianceManager::kOffCue, BUCRCGenerate(cue));
    b.F32(SimpleAmbianceManager::kOffFadeIn, fadeIn);
    b.F32(SimpleAmbianceManager::kOffFadeOut, fadeOut);
    b.U32(SimpleAmbianceManager::kOffZone, BUCRCGenerate(zone));
    b.U32(SimpleAmbianceManager::kOffPriority, priority);
    return b.Bytes();
}

// ---- The level's look: post effects, lens overrides, shadows and a fog bank ------------------

// Time triggers of the effects timeline that set the look (placed inactive; the timeline arms
// them, so their seconds count from its start), with their actions.
struct LookTrigger {
    const char* name;
    float seconds;
    std::vector<tools::ParamBlockBuilder::Action> actions;
};

std::vector<LookTrigger> ArenaLookTimeline() {
    // The camera system's lens of universe 0 (the render camera once the cameras take the picture).
    const uint32_t camera = BUCRCGenerate("CamLens0");
    return {{"ArenaLookOn", 0.2f,
             {{BUCRCGenerate("ArenaLook"), PostFXInitializer::kAction_InitOnCamera, {camera}},
              {BUCRCGenerate("ArenaShadows"), ShadowMapInitializer::kAction_Apply, {camera}}}},
            {"ArenaFogOn", 3.0f, {{BUCRCGenerate("ArenaFogBank"), FXFogUtil::kAction_StartFog, {}}}},
            {"ArenaFogOff", 8.0f, {{BUCRCGenerate("ArenaFogBank"), FXFogUtil::kAction_StopFog, {}}}},
            {"ArenaFovClear", 10.0f, {{BUCRCGenerate("ArenaLook"), PostFXInitializer::kAction_ClearFov, {camera}}}}};
}

std::vector<std::string> ArenaLookTriggers() {
    std::vector<std::string> names;
    for (const LookTrigger& t : ArenaLookTimeline()) names.push_back(t.name);
    return names;
}

// The courtyard's look: fog 25-90 m in a pale blue, bloom 1.2, no halo (or, with `halo`, a halo
// of opacity 1 and blur 1), over 0.5 s; far clip 150 m and 50 degrees; the light shaft's colour.
std::vector<uint8_t> ArenaLookBlock(bool halo = false) {
    tools::ParamBlockBuilder b(364);
    b.U32(268, 1);
    b.F32(308, 0.5f);
    b.U32(56, 1);
    b.F32(96, 25.0f);
    b.F32(20, 90.0f);
    const float colour[4] = {0.55f, 0.62f, 0.75f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) b.F32(76 + 4 * i, colour[i]);
    b.U32(240, 1);
    b.F32(68, 1.2f);
    b.F32(324, 150.0f);
    b.F32(360, 50.0f);
    b.U32(348, 1);
    const float shaft[4] = {1.0f, 0.9f, 0.7f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) b.F32(332 + 4 * i, shaft[i]);
    if (halo) {
        b.U32(248, 1);
        b.F32(252, 1.0f);
        b.F32(256, 1.0f);
    }
    return b.Bytes();
}

// Shadows on, four splits with the renderer's usual ranges, no scene box.
std::vector<uint8_t> ArenaShadowsBlock() {
    tools::ParamBlockBuilder b(112);
    b.U32(28, 1);
    b.U32(48, 4);
    const std::pair<uint32_t, float> fields[] = {{40, 90.0f}, {32, 0.0001f}, {24, 2.0f},  {44, 50.0f}, {52, 10.0f},
                                                 {20, 25.0f}, {12, 50.0f},   {16, 100.0f}, {36, 0.0f}, {60, 8.0f},
                                                 {56, 20.0f}, {108, 40.0f},  {68, 100.0f}, {72, 0.8f}, {76, 0.2f}};
    for (const auto& [offset, value] : fields) b.F32(offset, value);
    return b.Bytes();
}

// A rust-brown fog bank 2-12 m at priority 5, 1 s in and out.
std::vector<uint8_t> ArenaFogBankBlock() {
    tools::ParamBlockBuilder b(56);
    b.F32(12, 1.0f);
    b.U32(16, 1);
    b.F32(20, 12.0f);
    b.F32(24, 2.0f);
    b.F32(32, 1.0f);
    b.U32(36, 5);
    const float colour[4] = {0.60f, 0.30f, 0.20f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i) b.F32(40 + 4 * i, colour[i]);
    return b.Bytes();
}

void AddArenaLook(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"PostFXInitializer", "ShadowMapInitializer", "FXFogUtil"})
        classes.push_back(tools::LogicResource(name));
    objects.push_back(LogicObjectWithBlock("ArenaLook", "PostFXInitializer", ArenaLookBlock()));
    // The debris yard's look (LookPad applies it): the loot's golden halos show.
    objects.push_back(LogicObjectWithBlock("DebrisLook", "PostFXInitializer", ArenaLookBlock(true)));
    objects.push_back(LogicObjectWithBlock("ArenaShadows", "ShadowMapInitializer", ArenaShadowsBlock()));
    objects.push_back(LogicObjectWithBlock("ArenaFogBank", "FXFogUtil", ArenaFogBankBlock()));
    for (const LookTrigger& t : ArenaLookTimeline()) {
        tools::TriggerBlock trigger;
        trigger.name = t.name;
        trigger.mode = DemoTrigger::kMode_Time;
        trigger.channel = DemoTrigger::kChannel_Fx;
        trigger.param = tools::TriggerBlock::Seconds(t.seconds);
        trigger.activeAtLoad = false;
        trigger.enterActions = t.actions;
        objects.push_back(LogicObjectWithBlock(t.name, "DemoTrigger", trigger.Bytes()));
    }
}

// The objects of the level's music and ambiance: the courtyard's music (autoplay, priority 1),
// the arch's (its zone, priority 3), the garden's ambiance (its zone, priority 2) and the bell
// zone, whose entry plays the spoken line and hushes the ambiance (a mix snapshot) until the
// hero leaves it.
void AddArenaAudio(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"SimpleMusicManager", "SimpleAmbianceManager", "DemoTrigger", "Simple3DSound",
                             "SimpleVolumetricSoundSphere"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(LogicObjectWithBlock("DemoMusicCourtyard", "SimpleMusicManager",
                                           MusicBlock("DemoMusicA", 0xFFFFFFFFu, 1, true, 2.0f, 4.0f)));
    objects.push_back(
        LogicObjectWithBlock("DemoMusicArch", "SimpleMusicManager",
                             MusicBlock("DemoMusicB", BUCRCGenerate("DemoArchZone"), 3, false, kNoTime, kNoTime)));
    objects.push_back(BoxZone("DemoArchZone", 4.0f, 12.0f, -7.0f, -1.0f, 4.0f));
    objects.push_back(LogicObjectWithBlock("DemoAmbianceGarden", "SimpleAmbianceManager",
                                           AmbianceBlock("DemoAmbiance", 1.0f, 1.0f, "DemoGardenZone", 2)));
    objects.push_back(BoxZone("DemoGardenZone", -14.0f, 26.0f, -26.0f, 14.0f, 12.0f));
    // kAction_VOPlayRandom: cue A, an unread word, cue B, weights 1/0/0, the speaker, no bone.
    objects.push_back(arena::Centred(BoxZone("DemoBellArea", -7.0f, -3.0f, -6.0f, -2.0f, 4.0f)));
    objects.push_back(arena::HeroZoneTrigger(
        "DemoBellZone", objects.back(),
        {{BUCRCGenerate("VOManager"),
          kAction_VOPlayRandom,
          {BUCRCGenerate("DemoLineHello"), 0, 0xFFFFFFFFu, 1, 0, 0, BUCRCGenerate("Hero"), 0xFFFFFFFFu}},
         {BUCRCGenerate("AudioManager"), kAction_AudioApplyMixSnapshot, {BUCRCGenerate("DemoHushAmbiance")}}},
        {{BUCRCGenerate("AudioManager"), kAction_AudioRemoveMixSnapshot, {BUCRCGenerate("DemoHushAmbiance")}}}));
    // The cinema zone, west of the bell: entering it plays movie 5 (the cinema).
    objects.push_back(arena::Centred(BoxZone("DemoCinemaArea", -11.0f, -8.5f, -6.0f, -2.0f, 4.0f)));
    objects.push_back(arena::HeroZoneTrigger("DemoCinemaZone", objects.back(),
                                             {{BUCRCGenerate("MoviePlayer"), kAction_PlayMovie, {5, 0}}}));
    // The placed sounds' walk: a lantern post to the right of the path chimes every 0.6 s after
    // each chime; a water trough at the far end hums from a sphere of radius 2, fall-off 8.
    const arena::Area& sounds = arena::RequireArea("Sounds");
    {
        tools::ParamBlockBuilder b(Simple3DSound::kBlockSize);
        b.U32(Simple3DSound::kOffCue, BUCRCGenerate("DemoChime"));
        b.U32(Simple3DSound::kOffAutoplay, 1);
        b.U32(Simple3DSound::kOffRepeat, 1);
        b.F32(Simple3DSound::kOffRepeatMax, 0.6f);
        b.F32(Simple3DSound::kOffRepeatMin, 0.6f);
        b.U32(Simple3DSound::kOffMaster, 0xFFFFFFFFu);
        b.U32(Simple3DSound::kOffZone, 0xFFFFFFFFu);
        b.U32(Simple3DSound::kOffWatched, 0xFFFFFFFFu);
        tools::PakGameObj post = LogicObjectWithBlock("DemoLanternPost", "Simple3DSound", b.Bytes());
        post.position[0] = sounds.startX + 2.0f;
        post.position[1] = 1.5f;
        post.position[2] = 30.0f;
        objects.push_back(post);
    }
    {
        tools::ParamBlockBuilder b(SimpleVolumetricSound::kOffShape + 4);
        b.F32(SimpleVolumetricSound::kOffFallOff, 8.0f);
        b.U32(SimpleVolumetricSound::kOffCue, BUCRCGenerate("DemoHum"));
        b.U32(SimpleVolumetricSound::kOffCurve, 0xFFFFFFFFu);
        b.F32(SimpleVolumetricSound::kOffShape, 2.0f);
        tools::PakGameObj trough = LogicObjectWithBlock("DemoTroughHum", "SimpleVolumetricSoundSphere", b.Bytes());
        trough.position[0] = sounds.startX;
        trough.position[2] = 64.0f;
        objects.push_back(trough);
    }
    // The effects timeline: SELECT (hardware index 6); the effects add their time triggers to
    // its message list.
    tools::TriggerBlock fx;
    fx.name = "FxTimeline";
    fx.mode = DemoTrigger::kMode_Key;
    fx.channel = DemoTrigger::kChannel_Fx;
    fx.param = 6;
    for (const std::string& name : ArenaLookTriggers())
        fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    for (const std::string& name : arenafx::ArenaEffectTriggers())
        fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    for (const std::string& name : arenafx::ArenaMarkTriggers())
        fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    for (const std::string& name : arenafx::TravelEffectTriggers())
        fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    for (const std::string& name : arenafx::ArenaPropTriggers())
        fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    for (const std::string& name : arenalights::ArenaLightTriggers())
        fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    objects.push_back(LogicObjectWithBlock("FxTimeline", "DemoTrigger", fx.Bytes()));
}

// A mix snapshot that takes one sound category down to -100 dB (decibel curve), fading in and
// back out over the given times.
tools::NamedParamBlock HushSnapshot(const char* name, const char* category, float fadeIn, float fadeOut) {
    tools::ParamBlockBuilder b(AudioManager::kSnapBlockSize);
    b.F32(AudioManager::kSnapOffFadeIn, fadeIn);
    b.F32(AudioManager::kSnapOffFadeOut, fadeOut);
    const std::vector<size_t> e = b.List(AudioManager::kSnapOffElements, 1, sizeof(AudioManager::SnapshotElement));
    b.U32(e[0] + 12, BUCRCGenerate(category));
    b.F32(e[0] + 16, -100.0f);
    b.F32(e[0] + 20, fadeIn);
    b.F32(e[0] + 24, fadeOut);
    b.U32(e[0] + 28, 1);
    b.U32(e[0] + 32, VolumeManager::kFade_Decibel);
    b.U32(e[0] + 36, VolumeManager::kVolume_Decibel);
    return {name, 0, b.Bytes()};
}

// The main package's audio blocks: the hush snapshots (the ambiance, the hero's wind) and the
// voice-over manager's tables.
std::vector<tools::NamedParamBlock> MainAudioBlocks() {
    std::vector<tools::NamedParamBlock> blocks;
    // Ambiance at -100 dB, fading in over 0.5 s (decibel curve) and back over 1.0 s.
    blocks.push_back(HushSnapshot("DemoHushAmbiance", "Ambiance", 0.5f, 1.0f));
    // The hero's wind at -100 dB at once, back over 0.2 s: on everywhere but where a demo lets
    // it be heard.
    blocks.push_back(HushSnapshot("DemoHushWind", "Wind", 0.0f, 0.2f));
    {
        // Every class and type: priority by type (type 5 first), a line waits at most 10 s.
        tools::ParamBlockBuilder b(VOManager::kOffList + 4);
        const std::vector<size_t> e =
            b.List(VOManager::kOffList, VOManager::kClasses * VOManager::kTypes, sizeof(VOManager::PriorityEntry));
        for (uint32_t i = 0; i < e.size(); ++i) {
            b.U32(e[i] + 12, i % VOManager::kTypes);
            b.F32(e[i] + 16, float(1 + i % VOManager::kTypes));
            b.U32(e[i] + 20, i / VOManager::kTypes);
            b.U32(e[i] + 24, 1);
            b.F32(e[i] + 28, 10.0f);
        }
        blocks.push_back({"VOPriorityTable", VOManager::kPriorityTableCRC, b.Bytes()});
    }
    {
        // No cue of the demo names its type by a marker block: the list is empty.
        tools::ParamBlockBuilder b(VOManager::kOffList + 4);
        blocks.push_back({"VOTypes", VOManager::kTypesBlockCRC, b.Bytes()});
    }
    {
        // The default context: two lines of each type at once.
        tools::ParamBlockBuilder b(VOManager::kOffList + 4);
        const std::vector<size_t> e = b.List(VOManager::kOffList, VOManager::kTypes, sizeof(VOManager::WordEntry));
        for (size_t at : e) b.U32(at + 12, 2);
        blocks.push_back({"VODefaultContext", VOManager::kDefaultContextCRC, b.Bytes()});
    }
    return blocks;
}

// The voice-over manager's own block: per class the wildline, type-5 and type-3 cooldowns, and
// the wildline pause after a type-2 line.
std::vector<uint8_t> VOManagerBlock() {
    tools::ParamBlockBuilder b(VOManager::kOwnBlockSize);
    const float cooldowns[3] = {5.0f, 3.0f, 3.0f};
    const size_t lists[3] = {VOManager::kOffWildlineCooldowns, VOManager::kOffType5Cooldowns,
                             VOManager::kOffType3Cooldowns};
    for (int l = 0; l < 3; ++l) {
        for (size_t at : b.List(lists[l], VOManager::kClasses, sizeof(VOManager::WordEntry)))
            b.F32(at + 12, cooldowns[l]);
    }
    b.F32(VOManager::kOffGlobalPause, 2.0f);
    return b.Bytes();
}

// The logo jingle's cue and the object it plays at, as the start-up control names them.
constexpr uint32_t kJingleCueCRC = 0x06B82A2Cu;
constexpr uint32_t kJingleObjectCRC = 0x1066EB86u;

tools::PakGameObj Jingle() {
    tools::PakGameObj o;
    o.name = "LogoJingle";
    o.crc = kJingleObjectCRC;
    o.refResources = {{12, kJingleCueCRC}};  // the cue's samples load with the object
    return o;
}

// The border between the arena's two streamed sections, along the north wall of the
// courtyard and beyond: the hero inside it is in section 2.
tools::PakGameObj SectionBorderZone() {
    tools::PakGameObj o;
    o.name = "SectionBorder";
    o.type = 262;
    o.zone.height = 3.0f;
    o.zone.points = {{-12.0f, 0.0f, 4.2f}, {12.0f, 0.0f, 4.2f}, {12.0f, 0.0f, 30.0f}, {-12.0f, 0.0f, 30.0f}};
    return o;
}

// A streamed section of the arena: one crate of the courtyard's crate mesh (from the arena).
bool SaveArenaSection(const std::string& root, uint32_t index, const std::string& name, float x, float z) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "game", "arena section " + name);
    tools::WriteGameObjChunk(w, {scenedemo::CrateModel(name + "Crate", x, 0.0f, z)});
    tools::WriteStreamedDataStart(w);
    return Save(w, root, "Data/" + name + ".pak");
}

// A front-end page: its stand-in's object and its windows (written hidden: the stand-in shows
// them).
bool SaveFrontPage(const std::string& root, uint32_t index, const std::string& name, const std::string& info,
                   const std::string& objectName, const std::string& className,
                   const std::vector<huddemo::TextPageWindow>& windows) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "game", info);
    const huddemo::TextPageStreamed page = huddemo::WriteTextPage(w, name, windows);
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource(className)});
    tools::WriteGameObjChunk(w, {LogicObject(objectName, className)});
    tools::WriteStreamedDataStart(w);
    huddemo::WriteTextPageStreamed(w, page);
    return Save(w, root, "Data/" + name + ".pak");
}

huddemo::TextPageWindow PageWindow(const std::string& name, uint32_t screen, float x, float y, float width,
                                   float height, uint32_t colour, const std::u16string& text) {
    huddemo::TextPageWindow p;
    p.name = name;
    p.screen = screen;
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = width, p.pos[3] = height;
    p.colour = colour;
    p.text = text;
    return p;
}

// The front-screen data (101): the legal page on the lower screen.
bool SaveFrontScreenData(const std::string& root) {
    return SaveFrontPage(root, kFrontScreenDataPackage, "FrontScreenData", "front-screen data: the legal page",
                         "LegalScreen", "DemoLegalScreen",
                         {PageWindow("LegalPage", 1, 0.0f, 0.0f, 1.0f, 0.5f, 0x101018FFu, u"LEGAL NOTICE"),
                          PageWindow("LegalText", 1, 0.0f, 0.5f, 1.0f, 0.5f, 0x101018FFu, u"ALL RIGHTS RESERVED")});
}

// The front screen (3): its card on the upper screen, "PRESS START" on the lower one (a text
// window of its own over the panel, so that only the text pulses).
bool SaveFrontScreen(const std::string& root) {
    std::vector<huddemo::TextPageWindow> windows = {
        PageWindow("FrontScreenCard", 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x402070FFu, u""),
        PageWindow("FrontScreenTitle", 0, 0.0f, 0.3f, 1.0f, 0.4f, 0x00000000u, u"VK3380"),
        PageWindow("PressStart", 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, u""),
        PageWindow("PressStartText", 1, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFF00u, u"PRESS START")};
    windows[1].priority = 10;  // the title over the card
    // The text alone pulses, over its panel: white, with no background of its own (its alpha
    // is the pulse's).
    windows[3].parent = "PressStart";
    return SaveFrontPage(root, kFrontScreenPackage, "FrontScreen", "front screen: the start screen", "StartScreen",
                         "DemoStartScreen", windows);
}

// The start-up level (4): only the start-up objects, since the level goes when the second
// logo starts.
bool SaveStartup(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kStartupPackage, "game", "start-up level");
    const soundbank::JingleStreamed jingle = soundbank::WriteJingleLibraries(w, kJingleCueCRC);
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("StartupControlVK3380")});
    tools::WriteGameObjChunk(w, {LogicObject("StartupControl", "StartupControlVK3380"), Jingle()});
    tools::WriteStreamedDataStart(w);
    soundbank::WriteJingleStreamed(w, jingle);
    return Save(w, root, "Data/Startup.pak");
}

// The player, the hero class: on the hero's model (skeleton, skinned mesh, blend tree, the cues
// it plays), with an upright capsule HeroCapsule (radius 0.3, 1.8 m tall, standing on the
// ground) and the hero's parameter block, at the default area's start (the level control
// places it at the start area the input script names).
tools::PakGameObj Hero() {
    const arena::Area& start = arena::RequireArea(arena::kDefaultArea);
    tools::PakGameObj o = scenedemo::WalkerModel("Hero", start.startX, 0.0f, start.startZ);
    o.recordWords[0].second = tools::PakCrc("HeroSkeleton");
    o.recordWords[1].second = tools::PakCrc("HeroMesh");
    o.recordWords.push_back({276, tools::PakCrc(tools::kHeroTree)});
    o.refResources = {{3, tools::PakCrc("HeroMesh")}};  // geometry: its streamed data loads with it
    for (const tools::PakResource& cue : tools::HeroAnimCues()) o.refResources.push_back({23, cue.crc});
    for (const tools::PakResource& cue : tools::HeroCombatCues()) o.refResources.push_back({23, cue.crc});
    o.refResources.push_back({12, tools::PakCrc("DemoPunch")});  // the blow's samples load with the hero
    o.hasPhysic = true;
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = 1;
    o.physic.volumeEntries = 1;
    tools::ColVolume capsule;
    capsule.type = 1;
    capsule.a = 0.3f;   // radius
    capsule.b = 0.6f;   // half the segment: 0.3 + 0.6 + 0.6 + 0.3 = 1.8 m
    capsule.local[13] = 0.9f;
    capsule.crc = true;
    capsule.crcValue = tools::PakCrc("HeroCapsule");
    // Every object flag but 0x400, which the hero's own body never carries: rays that must pass
    // everything but him (the lasers' hero test) exclude it.
    capsule.objFlags = ~0x400u;
    capsule.envFlags =
        ~(kCameraOnlySurface |
          kMarkableBrickSurface);  // through the cameras' own surfaces (walls, beam) and the marked bricks
    tools::AppendColVolume(o.physic.volumeData, capsule);
    // The right hand's combat primitive HeroFist: a sphere ahead at chest height, switched on
    // only while a punch's window is open (no weight, no ground).
    tools::ColVolume fist;
    fist.type = 0;
    fist.a = 0.35f;
    fist.local[13] = 1.2f;
    fist.local[14] = 0.55f;
    fist.primFlags = 0;
    fist.objFlags = 0;
    fist.envFlags = 0;
    fist.massWeight = 0.0f;  // the body's mass and its centre stay the capsule's
    fist.crc = true;
    fist.crcValue = tools::PakCrc("HeroFist");
    tools::AppendColVolume(o.physic.volumeData, fist);
    // Only the fist is found by its name: the capsule's table entry stays as the hero had it
    // alone, so the hero's body keeps its collision flags.
    o.physic.volumeCount = 2;
    o.physic.volumeEntries = 2;
    o.physic.volumeTable = {{0, 0}, {fist.crcValue, 1}};
    o.hasLogic = true;
    o.logic.className = "VK3150";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {2999, tools::PakParamBlock::Blob(HeroParamsBlock().b)};
    return o;
}


// The SAVE touch button: its window and one action, DemoSaveGame sent to the level control.
tools::PakGameObj SaveButton() {
    std::vector<uint8_t> p;
    auto u32 = [&p](uint32_t v) {
        for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&p](uint16_t v) {
        p.push_back(uint8_t(v));
        p.push_back(uint8_t(v >> 8));
    };
    u32(0), u32(0);                          // header words
    u32(tools::PakCrc("SaveButton"));        // window
    u16(4), u16(1);                          // the action list: its table 4 bytes on, one element
    u32(20), u32(0), u32(0);                 // element header (its first word the table's stride)
    u32(tools::PakCrc("LevelControl"));      // target
    u16(4), u16(0);                          // the action record, 4 bytes after this field
    u32(0), u32(tools::PakCrc("DemoSaveGame"));
    tools::PakGameObj o = LogicObject("SaveButton", "ClickableHUD");
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(p)};
    return o;
}

// The level's small objects: the logger naming the game's log channels, the stereo parallax
// applied once (limit 0.6, base plane 0.1), the timer template the level's timers are copied from, and the
// fountain's lantern, which the level control's repeating timer rings every 2 s.
void AddSmallLevelObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Logger", "DSParallaxControler", "ExternTimer"})
        classes.push_back(tools::LogicResource(name));
    objects.push_back(LogicObject("Logger", "Logger"));
    {
        tools::ParamBlockBuilder b(20);
        b.F32(12, 0.6f);
        b.F32(16, 0.1f);
        objects.push_back(LogicObjectWithBlock("Parallax", "DSParallaxControler", b.Bytes()));
    }
    tools::PakGameObj timer = LogicObject("ExternTimerTemplate", "ExternTimer");
    timer.crc = ExternTimer::kTemplateCRC;
    objects.push_back(timer);
    tools::ParamBlockBuilder b(Simple3DSound::kBlockSize);
    b.U32(Simple3DSound::kOffCue, BUCRCGenerate("DemoChime"));
    b.U32(Simple3DSound::kOffAutoplay, 0);
    b.U32(Simple3DSound::kOffRepeat, 0);
    b.U32(Simple3DSound::kOffMaster, 0xFFFFFFFFu);
    b.U32(Simple3DSound::kOffZone, 0xFFFFFFFFu);
    b.U32(Simple3DSound::kOffWatched, 0xFFFFFFFFu);
    tools::PakGameObj lantern = LogicObjectWithBlock("FountainLantern", "Simple3DSound", b.Bytes());
    const arena::Area& start = arena::RequireArea("Start");
    lantern.position[0] = start.startX + 1.8f;
    lantern.position[1] = 1.5f;
    // Beside the fountain, 3 m ahead of the start: the hero's camera, which frames him from 4.5 m
    // behind, hears it ahead, under the music.
    lantern.position[2] = start.startZ + 3.0f;
    objects.push_back(lantern);
}

// DemoIntro's settings block: the hero listens; black transitions in and out; blocking (the HUD
// hidden) and skippable; the music stopped (0.5 s out, 0.5 s back, priority 15); the view of
// DemoSceneCamera blended in over 0.5 s; dialogs and voice-over stopped; the end-of-cutscene
// camera after it; the controlled universe.
std::vector<uint8_t> GateCutsceneSettings() {
    BlockContent s;
    s.U32(4, kCutsceneSettingsType);
    s.U32(12, 0), s.U32(16, 0);  // no object entries (defaults), no extra sound tracks
    s.U32(20, BUCRCGenerate("Hero"));
    s.U32(24, BUCRCGenerate("DemoIntroFadeIn"));
    s.U32(28, BUCRCGenerate("DemoIntroFadeOut"));
    s.U32(32, 1), s.U32(36, 1), s.U32(40, 1), s.U32(44, 0);
    s.F32(48, 0.5f);
    s.U32(52, BUCRCGenerate("DemoSceneCamera"));
    s.U32(56, 0);
    s.F32(60, 0.5f), s.F32(64, 0.5f);
    s.U32(68, 1), s.U32(72, 0), s.U32(76, 0);
    s.U32(80, 1);   // the end-of-cutscene camera
    s.U32(84, 15);  // music stop priority
    s.U32(88, 0);
    s.U32(92, 2);
    return s.b;
}

// The cutscene DemoIntro in the level: the walker's 3.6 m walk, DemoSceneCamera's swing and the
// spoken line with its subtitles, the settings above attached to the resource.
tools::PakStreamedEntry GateCutscene() {
    tools::PakStreamedEntry e;
    for (const tools::AnimClip& c : tools::DemoAnimClips()) {
        if (c.name != "DemoWalk") continue;
        const tools::CutsceneLayout intro = tools::DemoIntroLayout(c, "DemoSceneCamera");
        e.name = "DemoIntro";
        e.body = tools::CutsceneBody(intro);
        e.streamed = tools::CutsceneStreamed(intro);
        e.preload = 1;
        e.paramBlock = GateCutsceneSettings();
    }
    return e;
}

// The gate's objects: the player of DemoIntro (prepared when the level loads), the camera the
// cutscene animates, the camera that holds its last view until the hero moves, and the zone
// whose trigger plays the cutscene when the hero walks into it (3 m ahead of the area's start).
void AddGateCutscene(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    for (const char* name : {"CutscenePlayer", "CutscenePlayerRedirector", "CameraEndCutscene"}) {
        classes.push_back(tools::LogicResource(name));
    }
    BlockContent player;
    player.U32(12, 1);  // prepared at construction
    player.U32(16, BUCRCGenerate("DemoIntro"));
    for (size_t at : {20, 24, 28, 32, 36}) player.U32(at, 0);
    objects.push_back(LogicObjectWithBlock("DemoIntroPlayer", "CutscenePlayer", player.b));
    objects.push_back(LogicObject("CutsceneRedirector", "CutscenePlayerRedirector"));
    tools::PakGameObj camera = LogicObject("DemoSceneCamera", "BaseCameraControllerVK3380");
    camera.position[1] = 1.0f, camera.position[2] = -6.0f;
    const BlockContent cameraBlock = ControllerBlock(0.5f, false);
    camera.logic.hasParamBlock = true;
    camera.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(cameraBlock.b)};
    objects.push_back(camera);
    tools::PakGameObj endCamera = LogicObject("EndCutsceneCam", "CameraEndCutscene");
    endCamera.crc = kEndCutsceneCameraCRC;
    const BlockContent endBlock = ControllerBlock(0.5f, false);
    endCamera.logic.hasParamBlock = true;
    endCamera.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(endBlock.b)};
    objects.push_back(endCamera);
    const arena::Area& area = arena::RequireArea("Gate");
    objects.push_back(arena::Centred(arena::ZoneObject("DemoGateArea", area, area.startX - 2.0f, area.startX + 2.0f,
                                                       area.startZ + 3.0f, area.startZ + 5.0f)));
    objects.push_back(arena::HeroZoneTrigger("DemoGateZone", objects.back(),
                                             {{BUCRCGenerate("DemoIntroPlayer"), kCutscenePlayAction, {}}}));
}

// The spoken line's cue and sound, then the cutscene (its streamed data written later).
std::vector<size_t> WriteGateCutsceneLibraries(tools::PakWriter& w,
                                               const std::vector<tools::PakStreamedEntry>& cutscenes) {
    tools::WriteStreamedLibrary(w, kChunk_AudioSoundLib, {tools::DemoIntroLineSound()});
    tools::WriteStreamedLibrary(w, kChunk_AudioCueLib, {tools::DemoIntroLineCue()});
    return tools::WriteStreamedLibrary(w, kChunk_CutSceneLib, cutscenes);
}

// The playable level: the showcase's courtyard environment and scene, the hero, its camera, the
// level control, the fountain's zone and watcher.
bool SaveArena(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kArenaPackage, "game", "arena: universe 0's root");
    std::vector<tools::PakGameObj> objects;
    std::vector<tools::PakResource> classes;
    const scenedemo::ScenePatches scene = scenedemo::AddDemoScene(w, objects, classes, true);
    arenafx::WriteParticleTypes(w);
    arenafx::WriteTravelParticleTypes(w);
    arenafx::WritePropParticleTypes(w);
    for (const char* name : {"VK3150", "Camera3rd", "DemoLevelControl", "ZoneManager", "Checkpoint",
                             "BaseCameraControllerVK3380", "DemoTrigger", "ZoneTrigger",
                             "ClickableHUD"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(Hero());
    objects.push_back(HeroCamera());
    objects.push_back(CameraBeamModel());
    // Crates beside the camera walk (models only), for the eye to follow the view's turns by.
    const arena::Area& walk = arena::RequireArea("Cameras2");
    for (int i = 0; i < 6; ++i) {
        for (const float side : {-2.5f, 2.5f}) {
            objects.push_back(scenedemo::CrateModel("CamWalkCrate" + std::to_string(2 * i + (side > 0.0f ? 1 : 0)),
                                                    walk.startX + side, 0.0f, walk.startZ + 4.0f + 8.0f * float(i)));
        }
    }
    {
        // The level's kill height (byte 12): below it the hero has fallen out of the level.
        BlockContent control;
        control.F32(12, arenaground::KillHeight(ArenaCollision()));
        objects.push_back(LogicObjectWithBlock("LevelControl", "DemoLevelControl", control.b));
    }
    objects.push_back(LogicObject("FountainWatcher", "ZoneManager"));
    objects.push_back(LogicObject("SectionBorderWatcher", "ZoneManager"));
    objects.push_back(SaveButton());
    objects.push_back(FountainZone());
    AddStartPoints(objects);
    AddGateCutscene(objects, classes);
    // The checkpoints' course along the west wall: A and B permanent, C temporary (kind 2), and
    // between B and C, off the straight way, a hazard that kills the hero.
    // A opens the challenge A to B (which starts there), B ends it.
    const uint32_t manager = BUCRCGenerate("ChallengeManager");
    AddCheckpoint(objects, 'A', 1, 0, -2.75f, -3.0f, -3.5f, -2.5f,
                  {{manager, kAction_OpenChallenge, {challengerom::kChallenge}}});
    AddCheckpoint(objects, 'B', 2, 0, -2.75f, 0.0f, -0.5f, 0.5f, {{manager, kAction_EndChallenge, {challengerom::kChallenge}}});
    AddCheckpoint(objects, 'C', 3, 2, -2.75f, 3.5f, 3.0f, 4.0f);
    // Halfway from A to B, 100 essence the hero picks up on the way: B's save keeps them, so a
    // won challenge leaves essence to spend in the upgrade shop.
    {
        tools::PakGameObj essence = LogicObject("ChallengeEssence", "DemoEssencePickup");
        essence.position[0] = -2.75f;
        essence.position[2] = -1.5f;
        tools::ParamBlockBuilder amount(16);
        amount.U32(12, 100);
        essence.logic.hasParamBlock = true;
        essence.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(amount.Bytes())};
        objects.push_back(essence);
    }
    AddCameraDemo(objects);
    AddMoveCameraDemo(objects, classes);
    AddHeroSlotCameras(objects, classes);
    AddLevelCameraDemo(objects, classes);
    AddFerryCamera(objects);
    AddScriptedCameraDemo(objects, classes);
    AddCollectDemo(objects, classes);
    objects.push_back(arena::ZoneObject("DemoHazard", arena::RequireArea("Checkpoints"), -5.0f, -3.75f, 1.25f, 2.25f));
    AddArenaAudio(objects, classes);
    // West of A, off the checkpoints' straight way and away from the fountain: slow motion.
    objects.push_back(arena::ZoneObject("SlowZone", arena::RequireArea("Checkpoints"), -5.0f, -3.75f, -2.5f, -1.25f));
    objects.push_back(SectionBorderZone());
    AddArenaLook(objects, classes);
    // The challenge controls' templates (the challenge A to B starts from checkpoint A).
    challengerom::AddChallengeControls(objects, classes);
    arenafx::AddArenaEffects(objects, classes);
    AddSmallLevelObjects(objects, classes);
    arenafx::AddArenaMarks(objects, classes);
    arenafx::AddTravelEffects(objects, classes);
    arenafx::AddArenaProps(objects, classes);
    arenalights::AddArenaLights(objects, classes);
    herohurt::AddHeroHurtArea(objects, classes);
    aimarea::AddAimArea(objects, classes);
    herocrawl::AddHeroCrawlObjects(objects, classes);
    blasts::AddBlastsArea(objects, classes);
    heroswing::AddHeroSwingObjects(objects, classes);
    herozip::AddHeroZipObjects(objects, classes);
    herograb::AddHeroGrabObjects(objects, classes);
    heroledge::AddHeroLedgeObjects(objects, classes);
    herodriven::AddHeroDrivenArea(objects, classes);
    vitals::AddVitalsArea(objects, classes);
    wiring::AddWiringArea(objects, classes);
    scripted::AddScriptedArea(objects, classes);
    tentacles::AddTentaclesArea(objects, classes);
    turrets::AddTurretsArea(objects, classes);
    mines::AddMinesArea(objects, classes);
    sentries::AddSentriesArea(objects, classes);
    props::AddPropsArea(objects, classes);
    treasure::AddTreasureArea(objects, classes);
    paradox::AddParadoxArea(objects, classes);
    guidance::AddGuidanceArea(objects, classes);
    dialogs::AddDialogsArea(objects, classes);
    breakablesarea::AddBreakablesArea(objects, classes);
    hazardsarea::AddHazardsArea(objects, classes);
    doorsarea::AddDoorsArea(objects, classes);
    escortarea::AddEscortArea(objects, classes);
    fightsarea::AddFightsArea(objects, classes);
    enemysentry::AddEnemySentryObjects(objects, classes);
    enemyidle::AddEnemyIdleObjects(objects, classes);
    enemypaths::AddEnemyPathsObjects(objects);
    enemyhits::AddEnemyHitsObjects(objects, classes);
    enemyarena::AddEnemyArenaObjects(objects, classes);
    enemypatrol::AddEnemyPatrolObjects(objects, classes);
    AddEnemyHitsCamera(objects);
    enemycombat::AddEnemyCombatObjects(objects);
    enemypattern::AddEnemyPatternObjects(objects);
    herohudarea::AddHeroHudArea(objects, classes);
    herocombatarea::AddHeroCombatObjects(objects, classes);
    herospecialsarea::AddHeroSpecialsObjects(objects, classes);
    hero3150area::AddHero3150Objects(objects, classes);
    heroghostarea::AddHeroGhostObjects(objects, classes);
    heroshaft::AddHeroShaftObjects(objects, classes);
    debris::AddDebrisObjects(objects, classes);
    zoo::AddZooObjects(objects, classes);
    dravexyard::AddDravexObjects(objects, classes);
    dravexmain::AddDravexMainObjects(objects, classes);
    dravexgrab::AddDravexGrabObjects(objects, classes);
    dravexwebs::AddDravexWebsObjects(objects, classes);
    dravextutorial::AddDravexTutorialObjects(objects, classes);
    dravexchips::AddDravexChipsObjects(objects, classes);
    ceoarena::AddCEOArenaObjects(objects, classes);
    ceoportal::AddCEOPortalObjects(objects, classes);
    tharnarea::AddTharnS15Objects(objects, classes);
    tharnarea::AddTharnS13Objects(objects, classes);
    zooheavy::AddHeavyObjects(objects, classes);
    zoozombies::AddZombieObjects(objects, classes);
    zooghost::AddGhostObjects(objects, classes);
    zoorobots::AddObjects(objects, classes);
    zooduskfell::AddObjects(objects, classes);
    zoocreatures::AddObjects(objects, classes);
    // The arena areas' ground, walls and steps seen (after the others, which keep their places).
    const tools::ColMapData collision = ArenaCollision();
    arenaground::AddArenaGround(collision, tools::DemoCourtyardLayout().halfSize, objects);
    // A zone the stand-in trigger watches with action lists only is a ZoneTrigger's.
    const std::vector<std::string> zoneOnly = tools::ZoneOnlyStandIns(objects);
    for (const std::string& name : zoneOnly) {
        std::fprintf(stderr, "MakeDemo: %s watches a zone with action lists only: write a ZoneTrigger\n", name.c_str());
    }
    if (!zoneOnly.empty()) return false;
    // A script's "# start AREA" places the hero at the first object of the area's name: no other
    // object may take it.
    {
        std::map<std::string, int> named;
        for (const tools::PakGameObj& o : objects) ++named[o.name];
        bool clash = false;
        for (const arena::Area& a : arena::Areas()) {
            if (named[a.name] > 1) {
                std::fprintf(stderr, "MakeDemo: an object besides area %s's start point is named %s\n", a.name, a.name);
                clash = true;
            }
        }
        if (clash) return false;
    }
    tools::WriteLibrary(w, kLogicLibrary, classes);
    tools::WriteParamBlockLibrary(w, ArenaDataBlocks());
    // The hero class's model (skeleton, mesh, test clip), unused until the arena's hero is built
    // on the class.
    const tools::HeroModelPatches heroModel = tools::WriteHeroModel(w);
    const enemysentry::EnemyModelPatches enemyModel = enemysentry::WriteEnemyModel(w);
    std::vector<enemykinds::KindLook> zooLooks = zoorobots::Looks();
    for (const enemykinds::KindLook& look : zooduskfell::Looks()) zooLooks.push_back(look);
    for (const enemykinds::KindLook& look : zoocreatures::Looks()) zooLooks.push_back(look);
    const zoo::ZooPatches zooModels = zoo::WriteZooModels(w, zooLooks);
    const dravexyard::DravexPatches dravexModel = dravexyard::WriteDravexModel(w);
    const ceoarena::CEOPatches ceoModel = ceoarena::WriteCEOModel(w);
    const ceoportal::CEOPortalPatches ceoPortalModels = ceoportal::WriteCEOPortalModels(w);
    const tharnarea::TharnPatches tharnModels = tharnarea::WriteTharnModels(w);
    const scripted::FerryPatches ferryModel = scripted::WriteFerryModel(w);
    const tentacles::TentaclePatches tentacleModels = tentacles::WriteTentacleModels(w);
    const arena::AnimatedModelPatches bridgeModel = props::WriteBridgeModel(w);
    const doorsarea::DoorsPatches doorsModels = doorsarea::WriteDoorsModels(w);
    const fightsarea::FightsPatches fightsModels = fightsarea::WriteFightsModels(w);
    const arena::MeshPatches guidanceModels = guidance::WriteGuidanceModels(w);
    const tools::HeroModelPatches guidanceLook = guidance::WriteGuidanceHeroLook(w);
    const arena::MeshPatches creatureModels = zoocreatures::WriteModels(w);
    const std::vector<tools::PakStreamedEntry> cameraKeys = {ColonnadeKeys()};
    const std::vector<size_t> cameraKeyPatches = tools::WriteStreamedLibrary(w, 22, cameraKeys);
    const std::vector<tools::PakStreamedEntry> curves = {HealthRegenCurve()};
    const std::vector<size_t> curvePatches = tools::WriteStreamedLibrary(w, kCurveLibraryChunk, curves);
    // The SAVE button's window: the lower screen's bottom right corner, a filled quad (0x20) that is hit-tested
    // (0x100), shown by the button. Its label "SAVE" (the game HUD's string and style) is a child shown and hidden with
    // it.
    huddemo::PlainWindow saveLabel = huddemo::Quad("SaveButtonLabel", tools::PakCrc("SaveButtonLabel"), 1, 0.0f, 0.0f,
                                                   1.0f, 1.0f, 0xFFFFFFFFu, 0x201, 1);
    saveLabel.parentCrc = tools::PakCrc("SaveButton");
    saveLabel.text = true;
    saveLabel.stringCrc = tools::PakCrc("SaveButtonText");
    huddemo::WritePlainWindowLibrary(w, {huddemo::Quad("SaveButton", tools::PakCrc("SaveButton"), 1, 0.75f, 0.8f, 0.25f,
                                                       0.2f, 0x20A040FFu, 0x120, 50),
                                         saveLabel});
    tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    arenalights::LightCourtyard(courtyard);
    const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
    tools::PakEnvironment environment = scenedemo::CourtyardEnvironment(courtyard, occlusion);
    environment.collisionData = &collision;
    const tools::NavMeshData navMesh = arenanav::ArenaNavMesh();
    environment.navMeshData = &navMesh;
    tools::WriteEnvironments(w, {environment});
    // The level's sound: the showcase's cues and the spoken line (streams in Data/Streams.dat).
    const soundbank::SoundLibraries sound = soundbank::WriteSoundLibraries(w, true);
    const std::vector<tools::PakStreamedEntry> cutscenes = {GateCutscene()};
    const std::vector<size_t> cutscenePatches = WriteGateCutsceneLibraries(w, cutscenes);
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    scenedemo::WriteDemoSceneStreamed(w, scene);
    soundbank::WriteSoundStreamed(w, sound);
    tools::WriteHeroModelStreamed(w, heroModel);
    enemysentry::WriteEnemyModelStreamed(w, enemyModel);
    zoo::WriteZooModelsStreamed(w, zooModels);
    dravexyard::WriteDravexModelStreamed(w, dravexModel);
    ceoarena::WriteCEOModelStreamed(w, ceoModel);
    ceoportal::WriteCEOPortalModelsStreamed(w, ceoPortalModels);
    tharnarea::WriteTharnModelsStreamed(w, tharnModels);
    scripted::WriteFerryModelStreamed(w, ferryModel);
    tentacles::WriteTentacleModelsStreamed(w, tentacleModels);
    props::WriteBridgeModelStreamed(w, bridgeModel);
    doorsarea::WriteDoorsModelsStreamed(w, doorsModels);
    fightsarea::WriteFightsModelsStreamed(w, fightsModels);
    zoocreatures::WriteModelsStreamed(w, creatureModels);
    arena::WriteMeshesStreamed(w, guidanceModels);
    tools::WriteHeroModelStreamed(w, guidanceLook);
    tools::WriteStreamedData(w, cameraKeys, cameraKeyPatches);
    tools::WriteStreamedData(w, curves, curvePatches);
    tools::WriteStreamedData(w, cutscenes, cutscenePatches);
    return Save(w, root, "Data/Arena.pak");
}

// A text file of the game's sources; false, with the reason on stderr, when it cannot be read.
bool ReadText(const std::string& path, std::string* text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "MakeDemo: cannot read %s\n", path.c_str());
        return false;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    std::fclose(f);
    return true;
}

// Each input script of the game: "# offset P", "# start AREA", the start-up prefix, then its
// steps moved on by P frames (comment lines kept as they are). The prefix comes from
// Input/startup-prefix.txt, whose first line "# offset P" gives the frames it takes (a multiple
// of 10). A script whose source begins with "# quick-start", or one named in kQuickStartScripts,
// skips the front end instead: "# offset Q", "# start AREA", "# quick-start", then its steps moved
// on by Q, the frames a quick start takes until the arena is active behind its loading screen.
// The list holds the level-only scripts whose checks have been moved onto the quick start; the
// rest follow as their checks are.
constexpr const char* kQuickStartScripts[] = {"music", "sounds", "checkpoints", "blasts", "ferry", "enemy-hits",
                                              "enemy-paths", "hero-crawl", "hero-swing", "camera-blend", "camera-hero",
                                              "gate", "gate-skip", "slowmo", "challenge-info", "arena-idle",
                                              "collect", "sparks", "sentries", "props", "treasure", "enemy-arena",
                                              "enemy-patrol", "breakables", "hazards", "paradox",
                                              "doors", "dravex-yard", "escort", "fights",
                                              "dravex-main", "dravex-tutorial", "dravex-chips", "ceo-arena",
                                              "tharn-s15", "tharn-s13"};

bool WriteInputScripts(const std::string& root) {
    mkdir((root + "/Input").c_str(), 0755);
    std::string prefix;
    if (!ReadText(std::string(VK_GAME_INPUT_DIR) + "/startup-prefix.txt", &prefix)) return false;
    unsigned long offset = 0;
    if (std::sscanf(prefix.c_str(), "# offset %lu", &offset) != 1 || offset % 10 != 0) {
        std::fprintf(stderr, "MakeDemo: startup-prefix.txt must begin with \"# offset P\" (P a multiple of 10)\n");
        return false;
    }
    prefix = prefix.substr(prefix.find('\n') + 1);
    // The arena's load waits behind the loading screen, which then leaves behind the transition
    // screen: the steps begin that much later.
    offset += kArenaLoadDelay + kLoadingScreenExit;
    // The demos' scripts start in their areas; the start-up run, the music walk, the idle
    // run and the later save runs start in the default one.
    std::vector<std::pair<const char*, const char*>> scripts;  // script, area
    for (const arena::Area& area : arena::Areas()) scripts.emplace_back(area.script, area.name);
    for (const char* extra : {"startup", "music", "arena-idle", "continue", "resave", "delete", "cinema", "cinema-skip",
                              "options", "options-pages"}) {
        scripts.emplace_back(extra, arena::kDefaultArea);
    }
    scripts.emplace_back("gate-skip", "Gate");  // the gate cutscene skipped by holding B
    scripts.emplace_back("slowmo", "Checkpoints");  // the slow zone lies west of checkpoint A
    scripts.emplace_back("pause", "Checkpoints");   // the challenge runs from A to C
    scripts.emplace_back("challenge-info", "Checkpoints");
    scripts.emplace_back("save", "Checkpoints");    // the first save walks through A and B
    scripts.emplace_back("challenge-run", "Checkpoints");  // the challenge A to B
    for (const auto& [name, areaName] : scripts) {
        std::string text;
        // A walking demo's script is written from its route; the others are read.
        if (const walkroutes::Route* route = walkroutes::FindRoute(name)) {
            text = walkroutes::ScriptText(*route);
        } else if (!ReadText(std::string(VK_GAME_INPUT_DIR) + "/" + name + ".txt", &text)) {
            return false;
        }
        // A script that runs the start-up itself is copied as it is.
        if (text.rfind("# no prefix", 0) == 0) {
            if (!tools::WriteHostFile(root + "/Input/" + name + ".txt", text)) return false;
            continue;
        }
        // A quick-starting script boots straight into the arena.
        const std::string scriptName = name;
        bool quick = std::any_of(std::begin(kQuickStartScripts), std::end(kQuickStartScripts),
                                 [&](const char* s) { return scriptName == s; });
        if (text.rfind("# quick-start\n", 0) == 0) {
            text.erase(0, text.find('\n') + 1);
            quick = true;
        }
        const unsigned long steps = quick ? kQuickStartAsk + kArenaLoadDelay + kLoadingScreenExit : offset;
        std::string out = "# offset " + std::to_string(steps) + "\n# start " + areaName + "\n" +
                          (quick ? std::string("# quick-start\n") : prefix);
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            char* rest = nullptr;
            const unsigned long frame = std::strtoul(line.c_str(), &rest, 10);
            if (line.empty() || line[0] == '#' || rest == line.c_str()) {
                out += line + "\n";
            } else {
                out += std::to_string(frame + steps) + rest + "\n";
            }
        }
        if (!tools::WriteHostFile(root + "/Input/" + name + ".txt", out)) {
            std::fprintf(stderr, "MakeDemo: cannot write %s/Input/%s.txt\n", root.c_str(), name);
            return false;
        }
    }
    return true;
}

// The loading screen's demo hints (title kind 0 "TIP" or 1 "DID YOU KNOW?").
struct LoadingHint {
    const char* name;
    const char16_t* text;
    uint32_t kind;
};
constexpr int kLoadingHintCount = 5;
const LoadingHint kLoadingHints[kLoadingHintCount] = {
    {"DemoHint1", u"ESSENCE GLOWS WHERE FEW WALK.", 0},
    {"DemoHint2", u"A MARKER AT THE EDGE POINTS THE WAY.", 1},
    {"DemoHint3", u"CHECKPOINTS KEEP YOUR PROGRESS.", 0},
    {"DemoHint4", u"PRESS X FOR THE NEXT HINT.", 0},
    {"DemoHint5", u"THE COURTYARD HIDES MORE THAN IT SHOWS.", 1},
};

// Its block: the hint array at 12 (its table at 24, 20-byte elements: text CRC at 12, kind at
// 16) and no loading-state textures at 16.
std::vector<uint8_t> LoadingScreenBlock() {
    BlockContent b;
    b.U16(12, 12);
    b.U16(14, kLoadingHintCount);
    b.U32(16, 0);
    b.U32(24, 20);
    for (int i = 0; i < kLoadingHintCount; ++i) {
        b.U32(24 + 20 * i + 12, tools::PakCrc(kLoadingHints[i].name));
        b.U32(24 + 20 * i + 16, kLoadingHints[i].kind);
    }
    return b.b;
}

// The text notifications' element, found by the CRC of its name in the game's data.
tools::PakGameObj Notification() {
    tools::PakGameObj o = LogicObject("Notification", "HUDNotification");
    o.crc = 0x8704461Au;
    return o;
}

// The reward notifications' element, found the same way.
tools::PakGameObj BonusNotification() {
    tools::PakGameObj o = LogicObject("BonusNotification", "HUDNotificationBonus");
    o.crc = 0x0C03B0F8u;
    return o;
}

// A game HUD object found by the CRC of its name in the game's data.
tools::PakGameObj NamedHudObject(const std::string& name, const std::string& className, uint32_t crc) {
    tools::PakGameObj o = LogicObject(name, className);
    o.crc = crc;
    return o;
}

// The pause: its control, the pause menu, the challenge pause menu, the debug pause menu, the
// challenge result panel (element 37) and the menu bar's stand-in.
void AddPauseObjects(std::vector<tools::PakResource>& classes, std::vector<tools::PakGameObj>& objects) {
    const std::vector<std::tuple<std::string, std::string, uint32_t>> pause = {
        {"PauseControl", "DebugPauseControl", 0xD84632E3u}, {"PauseMenu", "PauseMenu", 0xF706F3AFu},
        {"ChallengePauseMenu", "ChallengePauseMenu", 0xCFD00100u}, {"DebugPauseMenu", "DebugPauseMenu", 0x966FFACBu},
        {"ChallengeResult", "HUDChallengeResult", 0}, {"ChallengeMedal", "HUDChallengeMedal", 0}};
    for (const auto& [name, className, crc] : pause) {
        classes.push_back(tools::LogicResource(className));
        objects.push_back(crc != 0 ? NamedHudObject(name, className, crc) : LogicObject(name, className));
    }
}

// A text window of the game HUD on a screen (0 upper, 1 lower): its panel colour (0xRRGGBBAA,
// alpha 0: none), text colour (0xAARRGGBB, 0: none) and priority.
huddemo::GameHudData::TextWindow HudTextWindow(const std::string& name, uint32_t crc, uint32_t parent, float x, float y,
                                               float w, float h, uint32_t colour, uint32_t textColour,
                                               uint32_t priority, uint32_t screen = 1, bool visible = false) {
    huddemo::GameHudData::TextWindow t;
    t.name = name;
    t.crc = crc;
    t.parentCrc = parent;
    t.pos[0] = x, t.pos[1] = y, t.pos[2] = w, t.pos[3] = h;
    t.colour = colour;
    t.textColour = textColour;
    t.priority = priority;
    t.screen = screen;
    t.visible = visible;
    return t;
}

// The pause's windows and texts: the background behind the pause screens, the menu bar's
// stand-in (panel, title, nine entries, highlight), the yes/no question's content, and the
// challenge result panel.
void AddPauseWindows(huddemo::GameHudData& hud) {
    using TW = huddemo::GameHudData::TextWindow;
    std::vector<TW> windows;
    // The pause background: the lower screen dimmed behind the menu (under the menu bar's 700).
    windows.push_back(HudTextWindow("PauseBackground", 0x84208F83u, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x080818E0u, 0, 650));
    // The menu bar's stand-in.
    constexpr uint32_t kBar = 0x5E1E2D10u;
    windows.push_back(HudTextWindow("MenuBarPanel", kBar, 0, 0.1f, 0.04f, 0.8f, 0.7f, 0x203060F0u, 0, 750));
    windows.push_back(HudTextWindow("MenuBarTitle", 0x5E1E2D11u, kBar, 0.0f, 0.02f, 1.0f, 0.14f, 0, 0xFFFFE080u, 3));
    windows[windows.size() - 1].visible = true;
    TW highlight = HudTextWindow("MenuBarHighlight", 0x5E1E2D12u, kBar, 0.04f, 0.2f, 0.92f, 0.09f, 0x6090FFC0u, 0, 1);
    windows.push_back(highlight);
    for (uint32_t i = 0; i < 9; ++i) {
        TW e = HudTextWindow("MenuBarEntry" + std::to_string(i), 0x5E1E2D20u + i, kBar, 0.0f, 0.2f + 0.09f * float(i),
                             1.0f, 0.09f, 0, 0xFFFFFFFFu, 2);
        e.visible = true;
        windows.push_back(e);
    }
    // The yes/no question inside the modal window's frame.
    constexpr uint32_t kYesNo = 0xF21E67F8u;
    windows.push_back(HudTextWindow("YesNoContent", kYesNo, 0, 0.1f, 0.2f, 0.8f, 0.6f, 0, 0, 3120));
    for (TW t :
         {HudTextWindow("YesNoText", 0xE98D66F3u, kYesNo, 0.0f, 0.15f, 1.0f, 0.3f, 0, 0xFFFFFFFFu, 1),
          HudTextWindow("YesNoYes", 0xC94021DBu, kYesNo, 0.05f, 0.6f, 0.4f, 0.25f, 0x183818FFu, 0xFFFFFFFFu, 1),
          HudTextWindow("YesNoNo", 0x85181865u, kYesNo, 0.55f, 0.6f, 0.4f, 0.25f, 0x381818FFu, 0xFFFFFFFFu, 1)}) {
        t.visible = true;
        if (t.crc == 0xC94021DBu || t.crc == 0x85181865u) t.stringCrc = t.crc;  // "YES", "NO"
        windows.push_back(t);
    }
    windows.push_back(HudTextWindow("WindowTitle", 0xAE495FEEu, 0, 0.1f, 0.12f, 0.8f, 0.08f, 0, 0xFFFFE080u, 3130));
    windows.push_back(HudTextWindow("WindowContainer", 0x183ECA69u, 0, 0.1f, 0.2f, 0.8f, 0.6f, 0, 0, 3120));
    // The challenge result panel (element 37) on the upper screen: name, description, the three
    // medal rows with their values, the caption and the objectives.
    constexpr uint32_t kResult = 0x6ACACA8Du;
    windows.push_back(HudTextWindow("ResultPanel", kResult, 0, 0.1f, 0.1f, 0.8f, 0.8f, 0x102040E0u, 0, 600, 0));
    auto child = [&](const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                     uint32_t colour, uint32_t textColour) {
        TW t = HudTextWindow(name, crc, parent, x, y, w, h, colour, textColour, 2, 0);
        t.visible = true;
        windows.push_back(t);
    };
    child("ResultName", 0xC18514C1u, kResult, 0.0f, 0.02f, 1.0f, 0.14f, 0, 0xFFFFE080u);
    child("ResultDescription", 0x710E549Bu, kResult, 0.0f, 0.16f, 1.0f, 0.1f, 0, 0xFFFFFFFFu);
    child("ResultTypeName", 0xC1916644u, kResult, 0.0f, 0.26f, 1.0f, 0.1f, 0, 0xFFC0C0FFu);
    const uint32_t rows[3] = {0xE1578B4Eu, 0x58AAEE59u, 0x0BF85D08u};
    const uint32_t values[3] = {0x0AC8A0C1u, 0xB335C5D6u, 0xE0677687u};
    const uint32_t icons[3] = {0x1E5228A1u, 0xA7AF4DB6u, 0xF4FDFEE7u};
    const uint32_t medalColours[3] = {0xB07040FFu, 0xC0C0D0FFu, 0xFFD040FFu};
    for (uint32_t i = 0; i < 3; ++i) {
        child("ResultRow" + std::to_string(i + 1), rows[i], kResult, 0.05f + 0.3f * float(i), 0.4f, 0.3f, 0.3f, 0, 0);
        child("ResultIcon" + std::to_string(i + 1), icons[i], rows[i], 0.3f, 0.0f, 0.4f, 0.5f, medalColours[i], 0);
        child("ResultValue" + std::to_string(i + 1), values[i], rows[i], 0.0f, 0.55f, 1.0f, 0.4f, 0, 0xFFFFFFFFu);
    }
    child("ResultNoMedal", 0xAC7A4AC0u, kResult, 0.0f, 0.4f, 1.0f, 0.3f, 0, 0xFFFFFFFFu);
    child("ResultCaption", 0x0EE3D0D2u, kResult, 0.0f, 0.74f, 1.0f, 0.1f, 0, 0xFFFFFFFFu);
    child("ResultObjectives", 0xDF8AB682u, kResult, 0.0f, 0.86f, 1.0f, 0.1f, 0, 0xFFC0FFC0u);
    // The result panel's medal flash: the burst behind the won medal, in the panel's middle.
    constexpr uint32_t kFlash = 0xAD580A7Fu;
    windows.push_back(HudTextWindow("ResultFlash", kFlash, kResult, 0.35f, 0.36f, 0.3f, 0.36f, 0, 0, 3, 0));
    child("ResultFlashBurst", 0xEB2E3F1Au, kFlash, 0.25f, 0.25f, 0.5f, 0.5f, 0xFFF0A080u, 0);
    child("ResultFlashMedal", 0x525DA990u, kFlash, 0.3f, 0.3f, 0.4f, 0.4f, 0xC0C0D0FFu, 0);
    // The challenge medal panel (element 39) on the upper screen's right, under the essence
    // counter (which holds the top right corner down to 0.17): the name, the time,
    // the time of the medal held, the objectives, the medal with its glow and halo, and the
    // amounts won.
    constexpr uint32_t kMedalPanel = 0xC2D504D9u;
    windows.push_back(HudTextWindow("MedalPanel", kMedalPanel, 0, 0.64f, 0.19f, 0.34f, 0.3f, 0x203050D0u, 0, 500, 0));
    auto medalChild = [&](const std::string& name, uint32_t crc, float x, float y, float w, float h, uint32_t colour,
                          uint32_t textColour, uint32_t priority) {
        TW t = HudTextWindow(name, crc, kMedalPanel, x, y, w, h, colour, textColour, priority, 0);
        t.visible = true;
        windows.push_back(t);
    };
    medalChild("MedalTitle", 0xB1D8C74Eu, 0.0f, 0.02f, 1.0f, 0.22f, 0, 0xFFFFE080u, 2);
    medalChild("MedalTime", 0xE602C929u, 0.3f, 0.3f, 0.7f, 0.25f, 0, 0xFFFFFFFFu, 2);
    medalChild("MedalTarget", 0x8D327894u, 0.3f, 0.55f, 0.7f, 0.2f, 0, 0xFFC0C0C0u, 2);
    medalChild("MedalObjectives", 0xA37EAC74u, 0.3f, 0.78f, 0.7f, 0.2f, 0, 0xFFC0FFC0u, 2);
    medalChild("MedalWin", 0x8AF43CDEu, 0.0f, 0.4f, 1.0f, 0.3f, 0, 0xFFFFFFFFu, 2);
    medalChild("MedalGlow", 0xC1BB52BCu, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFE06060u, 0, 1);
    medalChild("MedalHalo", 0xD4F4B4C9u, 0.04f, 0.34f, 0.22f, 0.5f, 0xFFF0A0A0u, 0, 3);
    medalChild("MedalIcon", 0xB76BA918u, 0.04f, 0.34f, 0.22f, 0.5f, 0xFFD040FFu, 0, 4);
    windows.push_back(HudTextWindow("MedalTracked", 0x1281612Au, 0, 0.64f, 0.5f, 0.34f, 0.06f, 0x203050A0u, 0, 500, 0));
    hud.AddTextWindows(windows);
    // The yes/no answers' styles: the selected answer bright yellow, the other light grey (both
    // well above 4.5:1 on the answers' dark panels and the menu bar's band).
    hud.AddTextStyle(0x2CA86B19u, 0xFFFFE040u);
    hud.AddTextStyle(0x45A14053u, 0xFFB8B8B8u);
    // The texts: the pause menu's entries and title, the questions, the challenge's.
    for (const auto& [crc, label] : std::vector<std::pair<uint32_t, std::u16string>>{
             {0x7785046Fu, u"CHALLENGES"}, {0x1C0BF795u, u"MAP"}, {0x3D23D3D7u, u"RESUME"}, {0xF93FCFB3u, u"SKILLS"},
             {0x918093D2u, u"RESTART"}, {0x2DF4317Eu, u"OPTIONS"}, {0xC38A1AEEu, u"QUIT"}, {0x016E7259u, u"PAUSE"},
             {0xBD16B71Cu, u"RESTART THE LEVEL?"}, {0x7F0C2893u, u"SAVE AND QUIT?"}, {0xC94021DBu, u"YES"},
             {0x85181865u, u"NO"}, {0x5E1E2D01u, u"A TO C"}, {0x5E1E2D02u, u"RUN FROM A TO C"},
             {challengerom::kTitleCRC, u"A TO B"}, {challengerom::kSubtitleCRC, u"RUN FROM A TO B"},
             {0x098FF423u, u"TIME TRIAL"}, {0x9597D198u, u"\xE008:\xE00F\x0002"}, {0x8C5758F3u, u"TIME"},
             {0x3EA70363u, u"CHECKPOINTS \xE008 OF \xE008"}, {0x432D89C6u, u"CHALLENGE: A TO B"},
             {0xC0160F31u, u"\xE008:\xE00F\x0002"}, {0xEDBCCE34u, u"\xE008 OF \xE008"}, {0x571939C5u, u"BRONZE!"},
             {0xB6BE0174u, u"SILVER!"}, {0xEFD23C3Cu, u"GOLD!"}, {0x429E1BBDu, u"WON \xE008"}}) {
        hud.SetLabel(crc, label);
    }
}

// The text and two-way choice windows of the modal window (inside its frame, over the lower
// screen), the error popups' questions, titles and answers and the start screen's choice (the
// font has capitals, digits and a few signs).
void AddPopupData(huddemo::GameHudData& hud) {
    auto window = [](const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                     uint32_t colour, uint32_t textColour, uint32_t priority, bool visible) {
        return HudTextWindow(name, crc, parent, x, y, w, h, colour, textColour, priority, 1, visible);
    };
    constexpr uint32_t kChoice = 0xE4918F84u;
    constexpr uint32_t kAnswerPanel = 0x182038FFu;  // dark: both answer styles read on it
    hud.AddTextWindows({window("TextContent", 0x078A0EA3u, 0, 0.12f, 0.3f, 0.76f, 0.45f, 0, 0xFFFFFFFFu, 3120, false),
                        window("ChoiceContent", kChoice, 0, 0.1f, 0.2f, 0.8f, 0.6f, 0, 0, 3120, false),
                        window("ChoiceText", 0x3095EB80u, kChoice, 0.03f, 0.12f, 0.94f, 0.45f, 0, 0xFFFFFFFFu, 1, true),
                        window("ChoiceFirst", 0xAF899C73u, kChoice, 0.05f, 0.66f, 0.42f, 0.2f, kAnswerPanel,
                               0xFFFFFFFFu, 1, true),
                        window("ChoiceSecond", 0xE829E6A3u, kChoice, 0.53f, 0.66f, 0.42f, 0.2f, kAnswerPanel,
                               0xFFFFFFFFu, 1, true)});
    for (const auto& [crc, label] : std::vector<std::pair<uint32_t, std::u16string>>{
             {0xFAD19689u, u"SAVE DATA"},
             {0x1A4E1DE5u, u"SAVE DATA"},
             {0xE51465B3u, u"SAVE DATA"},
             {0x2D5F2995u, u"DELETE SAVE DATA"},
             {0x11F2B7A4u, u"YES"},
             {0xE9A474FAu, u"OK"},
             {0x16FC9024u, u"NO SAVING"},
             {0x0AAC64E0u, u"NO SAVING"},
             {0x3C627B46u, u"KEEP IT"},
             {0xE969A87Au, u"CLOSE"},
             {0xD28217C8u, u"NO SAVE MEDIUM WAS CHOSEN. CHOOSE ONE?"},
             {0x54891973u, u"THE SAVE MEDIUM CANNOT BE USED. TURN THE POWER OFF AND CHECK IT."},
             {0x169C1FA6u, u"THE SAVE DATA COULD NOT BE READ. OK: TRY AGAIN."},
             {0x89A99417u, u"THE SAVE MEDIUM DID NOT ANSWER. OK: TRY AGAIN."},
             {0xEB1CBF5Du, u"NO SAVE MEDIUM WAS FOUND. THE GAME GOES ON WITHOUT SAVING."},
             {0xA2DB9565u, u"THE SAVE MEDIUM WAS CHANGED. THE GAME GOES ON WITHOUT SAVING."},
             {0x61D2B7C4u, u"THE SAVE DATA IS DAMAGED. OK: DELETE IT. KEEP IT: PLAY WITHOUT SAVING."},
             {0xFEA92314u, u"THE GAME COULD NOT BE SAVED. THE LAST SAVE IS KEPT. THE GAME GOES ON WITHOUT SAVING."},
             {0x7AD919CCu, u"THE SAVE DATA CANNOT BE USED. OK: DELETE IT. KEEP IT: PLAY WITHOUT SAVING."},
             {0xBC1C79EAu, u"THE SAVE DATA CANNOT BE READ. OK: DELETE IT. KEEP IT: PLAY WITHOUT SAVING."},
             {0x86FABC55u, u"THE SAVE MEDIUM IS FULL. THE GAME GOES ON WITHOUT SAVING."},
             {0x48A5810Du, u"THE SAVE DATA COULD NOT BE WRITTEN. THE GAME GOES ON WITHOUT SAVING."},
             {0x63B2074Au, u"THE SAVE MEDIUM IS WRITE-PROTECTED. THE GAME GOES ON WITHOUT SAVING."},
             {0x6F3CC95Du, u"THE SAVE MEDIUM WAS REMOVED. THE GAME GOES ON WITHOUT SAVING."},
             {0x7F0DC380u, u"THE SAVE MEDIUM IS BUSY. THE GAME GOES ON WITHOUT SAVING."},
             {0x1475F247u, u"OVERWRITE THE SAVE DATA?"},
             {0xD78A6ED4u,
              u"THIS SAVE DATA WAS MADE BY A NEWER VERSION OF THE GAME. IT IS KEPT. THE GAME GOES ON WITHOUT SAVING."},
             {0x1A690404u, u"DELETE THE SAVE DATA? IT CANNOT BE UNDONE."},
             {tools::PakCrc("ContinueText"), u"CONTINUE"},
             {tools::PakCrc("NewGameText"), u"NEW GAME"},
             // The button help of the menus and questions (mask 0x20001: select, back; a
             // message's close, bit 5; the option pages' rows and values, bits 18 and 19; the
             // messages of more pages, bits 12 and 13), and the arena's move and jump on bits 8
             // and 9.
             {0x60EA4847u, u"OK"},
             {0xA2777FF7u, u"BACK"},
             {0xCBBE0292u, u"OK"},
             {0xBD9495BAu, u"CHOOSE"},
             {0xB0E84C7Bu, u"CHANGE"},
             {0xFFB24BCCu, u"NEXT"},
             {0x8A36BCA0u, u"CLOSE"},
             {0x1A2097DFu, u"\\HEROMOVEX\\ MOVE"},
             {0x4A389D80u, u"\\JUMP\\ JUMP"},
             {tools::PakCrc("SaveButtonText"), u"SAVE"}}) {
        hud.SetLabel(crc, label);
    }
    // The button help's other bits, the pause's challenge titles and questions, the
    // notifications' texts and reward titles, the essence counter's bonus (+N) and the game's
    // name: every string the HUD can look up is in the tables.
    for (const auto& [crc, label] : std::vector<std::pair<uint32_t, std::u16string>>{
             {0xAC18243Bu, u"SELECT"}, {0xD7BF83F6u, u"SCROLL"}, {0xB45EC866u, u"CHANGE"}, {0x58590087u, u"INFO"},
             {0x04A8AA82u, u"PREVIOUS"}, {0x49DD8EB1u, u"NEXT"}, {0x9C07FA3Bu, u"VIEW"}, {0xCC0EB021u, u"ZOOM"},
             {0x65653D33u, u"ROTATE"}, {0x1A397B7Bu, u"RESET"}, {0x3A79CC4Eu, u"MAP"}, {0xDDBE4EA3u, u"SKIP"},
             {0xF4FB9DC5u, u"DETAILS"}, {0x38E5BAB4u, u"EQUIP"}, {0x3CD20882u, u"BUY"}, {0x41C12181u, u"PLAY"},
             {0x2F3F56DBu, u"HOLD"}, {0xC32AA1C9u, u"CHALLENGE COMPLETE"}, {0x0DAF596Cu, u"RESTART THE CHALLENGE?"},
             {0x1804E776u, u"PLAY THE CHALLENGE AGAIN?"}, {0xEFA07725u, u"LEAVE THE CHALLENGE?"},
             {0x21E9E429u, u"NEW CHALLENGE"}, {0xD631337Bu, u"NEW MESSAGE"}, {0x000B03FAu, u"A REWARD IS WAITING"},
             {0x5D49603Au, u"NEW HINT"}, {0x66308751u, u"UNLOCKED"}, {0x040B5F87u, u"NEW EXTRA"},
             {0x9737C728u, u"NEW RECORD"}, {0x658DDF8Bu, u"+\xE008"},
             {0x3A303F23u, u"VK3380"}, {0xF4A37B06u, u"VK3380"}, {0x5A7A2C5Bu, u"VK3380"}}) {
        hud.SetLabel(crc, label);
    }
}

// A 16x16 frame of the HUD's flip-book icons. The saving icon: a dim gold ring whose bright
// quarter turns a quarter a frame. The checkpoint icon: a green diamond that swells and shrinks.
tools::TexImage HudIconFrame(bool saving, uint32_t frame) {
    tools::TexImage im;
    im.width = im.height = 16;
    im.rgba.assign(16 * 16 * 4, 0);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            uint8_t* p = &im.rgba[(size_t(y) * 16 + x) * 4];
            if (saving) {
                const float r = std::sqrt(dx * dx + dy * dy);
                if (r < 4.0f || r > 7.5f) continue;
                const uint32_t quarter = (dx >= 0.0f ? (dy < 0.0f ? 0u : 1u) : (dy >= 0.0f ? 2u : 3u));
                const bool lit = quarter == frame % 4;
                p[0] = lit ? 255 : 120, p[1] = lit ? 230 : 90, p[2] = lit ? 90 : 20, p[3] = 255;
            } else {
                const float size = 4.0f + float(frame % 4 < 2 ? frame % 4 : 4 - frame % 4) * 1.5f;
                if (std::fabs(dx) + std::fabs(dy) > size) continue;
                p[0] = 60, p[1] = 230, p[2] = 110, p[3] = 255;
            }
        }
    }
    return im;
}

constexpr uint32_t kHudIconFrames = 4;
constexpr uint32_t kSavingIconParamsCRC = 0x7054D090u;  // the saving icon's flip-book parameters
constexpr uint32_t kCheckpointIconWindowCRC = 0x40B6F6FAu;

// A flip-book's block: the frames' texture CRCs (elements of three header words and the CRC) at
// 12, then the frame count and the frame time; `extra` more bytes for the owner's fields.
tools::ParamBlockBuilder HudFlipBookBlock(const std::string& prefix, float frameTime, size_t extra) {
    tools::ParamBlockBuilder b(22 + extra);
    const std::vector<size_t> elements = b.List(12, kHudIconFrames, 16);
    for (uint32_t i = 0; i < kHudIconFrames; ++i) b.U32(elements[i] + 12, tools::PakCrc(prefix + std::to_string(i)));
    b.U16(16, uint16_t(kHudIconFrames));
    b.F32(18, frameTime);
    return b;
}

constexpr uint32_t kSaveIconFrames = 6;

// The save icon's block (0x7054D090), one resource read by two screens: the legal warning page
// (its type word, the six frames of the icon the page shows at 12, 0.1 s a frame at 16; those
// textures live with the page in the boot level) and the saving icon (its flip-book at 20: its
// four frames, a frame every 0.125 s). The saving icon reads it from start-up, so it lives in the
// game HUD.
tools::ParamBlockBuilder SaveIconBlock() {
    tools::ParamBlockBuilder b(HUDSaving::kFlipBookAt + 10, LegalScreen::kBlockTypeCRC);
    const size_t table = b.List(12, kSaveIconFrames, 4)[0];
    for (uint32_t i = 0; i < kSaveIconFrames; ++i) b.U32(table + 4 + 4 * i, tools::PakCrc("LegalSaveIcon" + std::to_string(i)));
    b.F32(16, 0.1f);
    const std::vector<size_t> elements = b.List(HUDSaving::kFlipBookAt, kHudIconFrames, 16);
    for (uint32_t i = 0; i < kHudIconFrames; ++i) b.U32(elements[i] + 12, tools::PakCrc("SavingIconFrame" + std::to_string(i)));
    b.U16(HUDSaving::kFlipBookAt + 4, uint16_t(kHudIconFrames));
    b.F32(HUDSaving::kFlipBookAt + 6, 0.125f);
    return b;
}

// The game HUD (never paused): its strings, font and windows (the transition screen's
// full-screen quad, the button help bar, the notification panel) and the HUD objects: the
// game's HUD manager, the transition screen, the button help bar, the notifications and the
// template the HUD animations are copied from
// (its name is the one whose CRC the animation helper looks for).
bool SaveGameHud(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kGameHudPackage, "game", "game HUD (never paused)");
    huddemo::GameHudData hud;
    for (int i = 0; i < kLoadingHintCount; ++i)
        hud.SetLabel(tools::PakCrc(kLoadingHints[i].name), kLoadingHints[i].text);
    // The flip-books' frames.
    for (uint32_t i = 0; i < kHudIconFrames; ++i) {
        hud.AddTexture("SavingIconFrame" + std::to_string(i), HudIconFrame(true, i));
        hud.AddTexture("CheckpointIconFrame" + std::to_string(i), HudIconFrame(false, i));
    }
    // The icons (their flip-books give their pictures: no background of their own), the modal
    // windows' background and frame (over the transition's lower quad, so that a held
    // transition never hides a blocking popup).
    hud.AddPlainWindows(
        {huddemo::Quad("SavingIcon", 0x8F486A0Cu, 0, 0.86f, 0.80f, 0.10f, 0.14f, 0xFFFFFFFFu, 0x10, 900),
         huddemo::Quad("CheckpointIcon", kCheckpointIconWindowCRC, 0, 0.86f, 0.06f, 0.10f, 0.14f, 0xFFFFFFFFu, 0x10,
                       900),
         huddemo::Quad("WindowBackground", 0x0F7C4BF2u, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, 0x20, 3100),
         huddemo::Quad("WindowFrame", 0xBD4021A8u, 1, 0.1f, 0.2f, 0.8f, 0.6f, 0x3050A0FFu, 0x20, 3110)});
    AddPauseWindows(hud);
    AddPopupData(hud);
    optionshud::AddOptionsHudData(hud);
    extrashud::AddExtrasHudData(hud);
    hubscreens::AddHubHudData(hud);
    aimarea::AddAimHudData(hud);
    paradox::AddParadoxHudData(hud);
    herohudarea::AddHeroHudData(hud);
    zooduskfell::AddMissileHudData(hud);
    wiring::AddWiringHudData(hud);
    guidance::AddGuidanceHudData(hud);
    dialogs::AddDialogsHudData(hud);
    hud.WriteResources(w);
    std::vector<tools::PakResource> classes;
    std::vector<tools::PakGameObj> objects;
    AddPauseObjects(classes, objects);
    // The menus: input events, the menu bar, the options screen and the controller layout.
    for (const optionshud::MenuObject& m : optionshud::OptionsMenuObjects()) {
        classes.push_back(tools::LogicResource(m.className));
        tools::PakGameObj o = m.block.empty() ? LogicObject(m.name, m.className)
                                              : LogicObjectWithBlock(m.name, m.className, m.block);
        o.crc = m.crc;
        objects.push_back(o);
    }
    // The HUD's elements and managers: the transition screen, the button help bar with its
    // animation helper's template, the notifications, modal windows, error popups, touch buttons and the saving
    // icon.
    for (const auto& [name, className] : std::vector<std::pair<std::string, std::string>>{
             {"HUDManager", "HUDManagerVK3380"},
             {"TransitionScreen", "HUDTransitionScreen"},
             {"ButtonHelp", "HUDButtonHelper"},
             {"HUDAnimHelperTemplate_cjakojljhf", "HUDAnimHelper"},
             {"WindowManager", "HUDWindowManager"},
             {"PopupManager", "HUDPopupManager"},
             {"TouchManager", "ClickableHUDManager"},
             {"SavingIcon", "HUDSaving"},
             {"TutorialHints", "HUDTutorialHints"}}) {
        classes.push_back(tools::LogicResource(className));
        objects.push_back(LogicObject(name, className));
    }
    // The modal windows' object template: each window's object is a copy of it.
    classes.push_back(tools::LogicResource("BaseWindowComponentObj"));
    tools::PakGameObj windowTemplate = LogicObject("WindowObjectTemplate", "BaseWindowComponentObj");
    windowTemplate.crc = 0xA2243083u;
    objects.push_back(windowTemplate);
    // The wiring demo's clock and flash.
    wiring::AddWiringHudObjects(objects, classes);
    // The generic selector the gallery's pages show their strips in.
    for (const char* className : extrashud::ExtrasClasses()) classes.push_back(tools::LogicResource(className));
    for (const tools::PakGameObj& o : extrashud::ExtrasObjects()) objects.push_back(o);
    // The notifications: text messages (element 9) and rewards (element 10).
    classes.push_back(tools::LogicResource("HUDNotification"));
    classes.push_back(tools::LogicResource("HUDNotificationBonus"));
    objects.push_back(Notification());
    objects.push_back(BonusNotification());
    // The essence counter, the target markers' root and the loading screen with its hints.
    for (const char* className : {"HUDVelkarEssence", "HUDTargetBase", "HUDLoadingScreen"}) {
        classes.push_back(tools::LogicResource(className));
    }
    objects.push_back(LogicObject("EssenceCounter", "HUDVelkarEssence"));
    objects.push_back(LogicObject("TargetRoot", "HUDTargetBase"));
    objects.push_back(LogicObjectWithBlock("LoadingScreen", "HUDLoadingScreen", LoadingScreenBlock()));
    // The checkpoint icon (element 4): its flip-book, a frame every 0.15 s, shown for 1.5 s.
    tools::ParamBlockBuilder checkpointIcon = HudFlipBookBlock("CheckpointIconFrame", 0.15f, 4);
    checkpointIcon.F32(22, 1.5f);
    classes.push_back(tools::LogicResource("HUDCheckpoint"));
    objects.push_back(LogicObjectWithBlock("CheckpointIcon", "HUDCheckpoint", checkpointIcon.Bytes()));
    // The contextual action prompt (element 16) and the combat banner (element 32).
    aimarea::AddAimHudObjects(objects, classes);
    // The button tip (element 12).
    paradox::AddParadoxHudObjects(objects, classes);
    // The hero's health bar, gauge, combo counter and the boss bar.
    herohudarea::AddHeroHudObjects(objects, classes);
    zooduskfell::AddMissileHudObjects(objects, classes);
    // The guidance yard's goal banner (element 28).
    guidance::AddGuidanceHudObjects(objects, classes);
    // The subtitle manager is found by its fixed name CRC.
    classes.push_back(tools::LogicResource("SubtitleManager"));
    tools::PakGameObj subtitles = LogicObject("SubtitleManager", "SubtitleManager");
    subtitles.crc = kSubtitleManagerCRC;
    objects.push_back(subtitles);
    tools::WriteLibrary(w, kLogicLibrary, classes);
    // The save icon's block, shared by the saving icon and the legal warning page.
    tools::WriteParamBlockLibrary(w, {{"SavingIconFrames", kSavingIconParamsCRC, SaveIconBlock().Bytes()}}, 2900);
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    hud.WriteStreamed(w);
    return Save(w, root, "Data/GameHUD.pak");
}

// Universe 0's camera system in the main package: the camera manager, the camera holder (a 3D
// object with a skeleton and no model) with its lens (55 degrees, near 0.1) and listener, and the
// holder's shake table (type 3: DemoShakeSide).
void AddCameraSystem(std::vector<tools::PakResource>& classes, std::vector<tools::PakGameObj>& objects) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    classes.push_back(tools::LogicResource("CameraManagerVK3380"));
    classes.push_back(tools::LogicResource("CameraHolderVK3380"));
    tools::PakGameObj manager = LogicObject("CamManager0", "CameraManagerVK3380");
    BlockContent managerParams;
    managerParams.F32(12, 0.0f);
    managerParams.U32(28, tools::PakCrc("CamHolder0"));
    managerParams.U32(32, 0);
    manager.logic.hasParamBlock = true;
    manager.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(managerParams.b)};
    objects.push_back(manager);

    tools::PakGameObj holder = LogicObject("CamHolder0", "CameraHolderVK3380");
    holder.type = 258;
    holder.infoVersion = 18;
    // The skeleton whose lens bone carries the lens, and the blend tree the shakes play on.
    holder.recordWords = {
        {80, tools::PakCrc(camholder::kSkeleton)}, {84, kNone}, {276, tools::PakCrc(camholder::kTree)}};
    // The cues it plays are loaded with it.
    for (const char* cue : {camholder::kIdle, camholder::kShakeSide, camholder::kShakeRest}) {
        holder.refResources.push_back({23, tools::PakCrc(cue)});
    }
    holder.refResources.push_back({23, camholder::kStunSwayCueCRC});
    BlockContent holderParams;
    holderParams.U32(12, tools::PakCrc(camholder::kIdle));
    holderParams.U32(20, tools::PakCrc("CamListener0"));
    holderParams.U32(24, tools::PakCrc("CamLens0"));
    holderParams.U32(28, 0);
    holderParams.U32(32, 0);
    // The shake table at 16, elements of 24 bytes: {type 0, DemoShakeRest} (played when a
    // shake stops) and {type 3, DemoShakeSide}, neither with an alternative.
    holderParams.U16(16, 20);
    holderParams.U16(18, 2);
    holderParams.U32(36, 24);
    const std::pair<uint32_t, const char*> shakes[2] = {{0, camholder::kShakeRest}, {3, camholder::kShakeSide}};
    for (uint32_t i = 0; i < 2; ++i) {
        holderParams.U32(36 + 24 * i + 12, shakes[i].first);
        holderParams.U32(36 + 24 * i + 16, tools::PakCrc(shakes[i].second));
        holderParams.U32(36 + 24 * i + 20, kNone);
    }
    holder.logic.hasParamBlock = true;
    holder.logic.paramBlock = {kNone, tools::PakParamBlock::Blob(holderParams.b)};
    objects.push_back(holder);

    tools::PakGameObj lens;
    lens.name = "CamLens0";
    lens.type = 261;
    tools::PakCamera cam;
    cam.nearDistance = 0.3f;
    cam.farDistance = 60.0f;
    cam.fieldOfView = 55.0f * 0.017453292f;
    lens.recordTail = tools::CameraRecordTail(cam);
    objects.push_back(lens);

    tools::PakGameObj listener;
    listener.name = "CamListener0";
    objects.push_back(listener);
}

// Level 10's collision shapes (the courtyard's collision map: floor, walls, steps, ramps, and the
// camera walk's beam "CamBeam") as world boxes in levels/10-boxes.json, [{"name", "min", "max"}],
// for checks of the cameras' sight lines.
bool WriteArenaBoxes(const std::string& root) {
    const tools::CourtyardLayout& c = tools::DemoCourtyardLayout();
    const float h = c.halfSize, y = c.floorY, top = c.floorY + c.wallHeight;
    struct Box {
        std::string name;
        float min[3], max[3];
    };
    std::vector<Box> boxes = {{"floor", {-h, y, -h}, {h, y, h}},       {"wall-north", {-h, y, h}, {h, top, h}},
                              {"wall-south", {-h, y, -h}, {h, top, -h}}, {"wall-east", {h, y, -h}, {h, top, h}},
                              {"wall-west", {-h, y, -h}, {-h, top, h}}};
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const tools::CourtyardStep& st = c.steps[i];
        boxes.push_back({"step-" + std::to_string(i), {st.minX, y, st.minZ}, {st.maxX, y + st.top, st.maxZ}});
    }
    for (size_t i = 0; i < c.ramps.size(); ++i) {
        const tools::CourtyardRamp& r = c.ramps[i];
        boxes.push_back({"ramp-" + std::to_string(i), {std::min(r.x0, r.x1), y + std::min(r.y0, r.y1), r.minZ},
                         {std::max(r.x0, r.x1), y + std::max(r.y0, r.y1), r.maxZ}});
    }
    const BeamBox beam = CameraBeam();
    boxes.push_back({"CamBeam", {beam.min[0], beam.min[1], beam.min[2]}, {beam.max[0], beam.max[1], beam.max[2]}});
    std::string text = "[\n";
    char line[256];
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        std::snprintf(line, sizeof line, "  {\"name\": \"%s\", \"min\": [%g, %g, %g], \"max\": [%g, %g, %g]}%s\n",
                      b.name.c_str(), double(b.min[0]), double(b.min[1]), double(b.min[2]), double(b.max[0]),
                      double(b.max[1]), double(b.max[2]), i + 1 < boxes.size() ? "," : "");
        text += line;
    }
    text += "]\n";
    mkdir((root + "/levels").c_str(), 0755);
    if (!tools::WriteHostFile(root + "/levels/10-boxes.json", text)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/levels/10-boxes.json\n", root.c_str());
        return false;
    }
    return true;
}


// ---------------------------------------------------------------------------------------------
// The front end's own packages (the front-end ROM): the legal pages and the title as the game's
// screens run them, with the packages the boot level's control loads behind the pages.

constexpr uint32_t kCommonPackage = 2;
constexpr uint32_t kActOnePackage = 90;
constexpr uint32_t kFrontNone = 0xFFFFFFFFu;

// A string table of the rows (CRC, text), before the windows that show them.
void WriteFrontStrings(tools::PakWriter& w, const std::string& name,
                       const std::vector<std::pair<uint32_t, std::u16string>>& rows) {
    tools::WriteLanguageMap(w, {1});
    tools::PakStringTable table;
    table.name = name;
    for (const auto& [crc, text] : rows) table.rows.push_back({name + std::to_string(table.rows.size()), {text}, {}, crc});
    tools::WriteStringTableLibrary(w, {table});
}

// A text window in the game HUD's style inside `parent`, showing the string of that CRC.
huddemo::PlainWindow FrontText(const std::string& name, uint32_t crc, uint32_t screen, uint32_t parent, float y, float h,
                               uint32_t stringCrc) {
    huddemo::PlainWindow t = huddemo::Quad(name, crc, screen, 0.0f, y, 1.0f, h, 0xFFFFFFFFu,
                                           0x201u | (screen == 0 ? 0x10u : 0x0u), 2);
    t.parentCrc = parent;
    t.text = true;
    t.stringCrc = stringCrc;
    return t;
}

// A save icon's frame: a ring of six dots, the lit one turning a step a frame.
tools::TexImage SaveIconFrame(uint32_t frame) {
    tools::TexImage img;
    img.width = img.height = 32;
    img.rgba.assign(size_t(img.width) * img.height * 4, 0);
    for (uint32_t dot = 0; dot < kSaveIconFrames; ++dot) {
        const float a = 6.2831853f * float(dot) / float(kSaveIconFrames);
        const int cx = 16 + int(10.0f * std::cos(a)), cy = 16 + int(10.0f * std::sin(a));
        const bool lit = dot == frame % kSaveIconFrames;
        for (int y = cy - 3; y <= cy + 3; ++y) {
            for (int x = cx - 3; x <= cx + 3; ++x) {
                if (x < 0 || y < 0 || x >= 32 || y >= 32 || (x - cx) * (x - cx) + (y - cy) * (y - cy) > 9) continue;
                uint8_t* p = &img.rgba[(size_t(y) * img.width + size_t(x)) * 4];
                p[0] = lit ? 0xFF : 0x50, p[1] = lit ? 0xD0 : 0x50, p[2] = lit ? 0x40 : 0x60, p[3] = 0xFF;
            }
        }
    }
    return img;
}

// The boot level (101): the legal control, the pages, the loading window on the upper screen,
// the save icon's six frames (their block is the game HUD's, SaveIconBlock).
bool SaveLegalPages(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kFrontScreenDataPackage, "game", "front-screen data: the legal and warning pages");
    const uint32_t warningText = tools::PakCrc("LegalWarningText");
    WriteFrontStrings(w, "LegalPagesText",
                      {{LegalScreen::kLegalTextString, u"LEGAL NOTICE\n\nALL RIGHTS RESERVED"},
                       {warningText, u"DO NOT TURN THE POWER OFF\nWHILE THIS ICON SHOWS"}});
    // The icon's frames; their block is the game HUD's (SaveIconBlock).
    std::vector<tools::PakStreamedEntry> icons;
    for (uint32_t i = 0; i < kSaveIconFrames; ++i) {
        icons.push_back(huddemo::DiscardableTexture("LegalSaveIcon" + std::to_string(i), 0, SaveIconFrame(i)));
        icons.back().preload = 1;  // shown as soon as the page turns its frames
    }
    const std::vector<size_t> iconPatches = tools::WriteStreamedLibrary(w, 9, icons);
    constexpr uint32_t kLegalPage = 0xC84C79A3u, kWarningPage = 0x88C684F0u, kSaveIcon = 0x4EC85D80u;
    huddemo::PlainWindow icon = huddemo::Quad("LegalSaveIcon", kSaveIcon, 1, 0.44f, 0.62f, 0.12f, 0.16f, 0xFFFFFFFFu, 0x201, 3);
    icon.parentCrc = kWarningPage;
    // The loading window and the pages cover the title, which the front screen builds behind them
    // (its texts show before its windows fade in): above its windows' 90 and 660.
    huddemo::WritePlainWindowLibrary(
        w, {huddemo::UpperWindow("FrontLoading", LegalControl::kLoadingWindow, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x101018FFu, 95,
                                 false),
            huddemo::Quad("LegalPage", kLegalPage, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x101018FFu, 0x20, 670),
            FrontText("LegalPageText", LegalScreen::kLegalTextWindow, 1, kLegalPage, 0.2f, 0.6f, LegalScreen::kLegalTextString),
            huddemo::Quad("WarningPage", kWarningPage, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x181010FFu, 0x20, 670),
            FrontText("WarningPageText", tools::PakCrc("WarningPageText"), 1, kWarningPage, 0.15f, 0.4f, warningText), icon});
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("LegalControl"), tools::LogicResource("LegalScreen")});
    tools::WriteGameObjChunk(w, {NamedHudObject("LegalControl", "LegalControl", LegalScreen::kLegalControlCRC),
                                 NamedHudObject("LegalScreen", "LegalScreen", LegalControl::kScreenCRC)});
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, icons, iconPatches);
    return Save(w, root, "Data/FrontScreenData.pak");
}

// A front-end cutscene: the walker's walk with the camera's swing, without the spoken line; the
// front screen's control listens, the camera of that CRC takes the view.
tools::PakStreamedEntry FrontCutscene(const std::string& name, uint32_t cameraCRC) {
    tools::PakStreamedEntry e;
    for (const tools::AnimClip& c : tools::DemoAnimClips()) {
        if (c.name != "DemoWalk") continue;
        tools::CutsceneLayout layout = tools::DemoIntroLayout(c, name + "Camera");
        layout.cues.clear();
        e.name = name;
        e.body = tools::CutsceneBody(layout);
        e.streamed = tools::CutsceneStreamed(layout);
        e.preload = 1;
        BlockContent s;
        s.b = GateCutsceneSettings();
        s.U32(20, FrontScreenControl::kObjectCRC);
        s.U32(24, kFrontNone), s.U32(28, kFrontNone);
        s.U32(52, cameraCRC);
        e.paramBlock = s.b;
    }
    return e;
}

// A cutscene player of the cutscene of that name, prepared at construction.
tools::PakGameObj FrontCutscenePlayer(const std::string& name, uint32_t crc, const std::string& cutscene) {
    BlockContent player;
    player.U32(12, 1);
    player.U32(16, tools::PakCrc(cutscene));
    for (size_t at : {20, 24, 28, 32, 36}) player.U32(at, 0);
    tools::PakGameObj o = LogicObjectWithBlock(name, "CutscenePlayer", player.b);
    o.crc = crc;
    return o;
}

// The front screen (3): its control, the title screen, the cache manager, the intro and
// transition cutscenes with their cameras, and the title's windows ("VK3380" on the upper
// screen, "PRESS START" on the lower).
bool SaveFrontEnd(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kFrontScreenPackage, "game", "front screen: the title");
    const uint32_t titleText = tools::PakCrc("FrontTitleText"), pressText = tools::PakCrc("FrontPressStartText");
    using Slots = HUDSavegameSelect;
    std::vector<std::pair<uint32_t, std::u16string>> strings = {
        {titleText, u"VK3380"},
        {pressText, u"PRESS START"},
        {Slots::kuiHUDSavegameSelectStringCRCs[0], u"SELECT A FILE"},
        {Slots::kPercentStringCRC, u"\xE008 %"},
        {Slots::kEmptyNameCRC, u"NEW GAME"},
        {Slots::kPlayTimeStringCRC, u"PLAY TIME \xE008:\xE00F\x0002"},
        {Slots::kLevelsStringCRC, u"LEVELS \xE008/\xE008"},
        {Slots::kChallengesStringCRC, u"CHALLENGES \xE008/\xE008"},
        {Slots::kDeleteCaptionCRC, u"DELETE"},
        {Slots::kDeleteTextCRC, u"DELETE THIS FILE?"}};
    const char16_t* const entries[HUDGameScreen::kEntryCount] = {u"LEVELS", u"CONTINUE", u"EXTRAS",     u"CHALLENGES",
                                                                 u"UPGRADES", u"MAP",    u"EXTRA MODE", u"OPTIONS"};
    for (uint32_t i = 0; i < HUDGameScreen::kEntryCount; ++i)
        strings.push_back({HUDGameScreen::kuiHUDGameScreenStringCRCs[i], entries[i]});
    using Levels = HUDLevelSelect;
    const uint32_t arenaName = tools::PakCrc("FrontLevelArenaName");
    const uint32_t levelIcons[3] = {tools::PakCrc("FrontLevelArenaIcon"), tools::PakCrc("FrontLevelLockedIcon"),
                                    tools::PakCrc("FrontLevelLockedIcon")};
    const uint32_t arenaPicture = tools::PakCrc("FrontLevelArenaPicture"), lockedPicture = tools::PakCrc("FrontLevelLockedPicture");
    strings.push_back({arenaName, u"ARENA"});
    strings.push_back({Levels::kLockedNameCRC, u"LOCKED"});
    const char16_t* const completed[4] = {u"COMPLETED: EASY", u"COMPLETED: NORMAL", u"COMPLETED: HARD", u"NOT COMPLETED"};
    for (uint32_t i = 0; i < 4; ++i) strings.push_back({Levels::kCompletedStrings[i], completed[i]});
    WriteFrontStrings(w, "FrontScreenText", strings);
    // The front-end music the control starts 1 s after it opens.
    soundbank::WriteTitleMusicLibraries(w, FrontScreenControl::kFrontMusicCRC);
    huddemo::PlainWindow press = FrontText("FrontPressStart", HUDStartScreen::kTitleChildWindow, 1, HUDStartScreen::kTitleWindowA,
                                           0.0f, 1.0f, pressText);
    // The save-slot screen's details between the menu bar's band and the selector: the date,
    // time, play time, levels and challenges on the left (panel A), the picture and name of the
    // level reached on the right (panel B), the completion below them (panel C).
    auto panel = [](const std::string& name, uint32_t crc, float x, float y, float w, float h) {
        huddemo::PlainWindow p = huddemo::Quad(name, crc, 1, x, y, w, h, 0x304070FFu, 0x21, 1);
        p.parentCrc = Slots::kContentWindow;
        return p;
    };
    auto detail = [](const std::string& name, uint32_t crc, uint32_t parent, float y, float h, uint32_t stringCrc) {
        huddemo::PlainWindow t = FrontText(name, crc, 1, parent, y, h, stringCrc);
        t.alignX = 0;
        return t;
    };
    const std::vector<huddemo::PlainWindow> slotWindows = {
        huddemo::Quad("SlotsDetails", Slots::kContentWindow, 1, 0.04f, 0.27f, 0.92f, 0.33f, 0x182040E0u, 0x20, 665),
        panel("SlotsPanelA", Slots::kPanelCRCs[0], 0.02f, 0.05f, 0.55f, 0.65f),
        panel("SlotsPanelB", Slots::kPanelCRCs[1], 0.6f, 0.05f, 0.38f, 0.65f),
        panel("SlotsPanelC", Slots::kPanelCRCs[2], 0.02f, 0.74f, 0.96f, 0.22f),
        detail("SlotsDate", Slots::kDateWindow, Slots::kPanelCRCs[0], 0.0f, 0.2f, 0),
        detail("SlotsTime", Slots::kTimeWindow, Slots::kPanelCRCs[0], 0.2f, 0.2f, 0),
        detail("SlotsPlayTime", Slots::kPlayTimeWindow, Slots::kPanelCRCs[0], 0.4f, 0.2f, 0),
        detail("SlotsLevels", Slots::kLevelsWindow, Slots::kPanelCRCs[0], 0.6f, 0.2f, 0),
        detail("SlotsChallenges", Slots::kChallengesWindow, Slots::kPanelCRCs[0], 0.8f, 0.2f, 0),
        [] {
            huddemo::PlainWindow p = huddemo::Quad("SlotsPicture", Slots::kPictureWindow, 1, 0.1f, 0.05f, 0.8f, 0.6f,
                                                   0xFFFFFFFFu, 0x21, 1);
            p.parentCrc = Slots::kPanelCRCs[1];
            return p;
        }(),
        FrontText("SlotsName", Slots::kNameWindow, 1, Slots::kPanelCRCs[1], 0.7f, 0.3f, 0),
        FrontText("SlotsPercent", Slots::kPercentWindow, 1, Slots::kPanelCRCs[2], 0.0f, 1.0f, 0),
        // The level selection's details on the upper screen: the picture and name of the
        // highlighted level and the difficulty it was completed at (the list is the selector's).
        huddemo::UpperWindow("LevelsMain", Levels::kMainWindow, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x102040FFu, 95, false),
        huddemo::UpperWindow("LevelsInfo", Levels::kInfoPanel, Levels::kMainWindow, 0.1f, 0.05f, 0.8f, 0.9f, 0, 1),
        huddemo::UpperWindow("LevelsPicture", Levels::kPictureWindow, Levels::kInfoPanel, 0.15f, 0.0f, 0.7f, 0.6f,
                             0xFFFFFFFFu, 1),
        FrontText("LevelsName", Levels::kNameWindow, 0, Levels::kInfoPanel, 0.62f, 0.15f, 0),
        FrontText("LevelsCompleted", Levels::kCompletedWindow, 0, Levels::kInfoPanel, 0.8f, 0.15f, 0)};
    // "PRESS START" over the front end's backdrop (the pause background, 650, which the control
    // shows while it is active), under the menu bar (700).
    std::vector<huddemo::PlainWindow> windows = {
        huddemo::Quad("FrontTitleLower", HUDStartScreen::kTitleWindowA, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, 0x21, 660),
        press,
        huddemo::UpperWindow("FrontTitleUpper", HUDStartScreen::kTitleWindowB, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x402070FFu, 90),
        FrontText("FrontTitleName", tools::PakCrc("FrontTitleName"), 0, HUDStartScreen::kTitleWindowB, 0.3f, 0.4f,
                  titleText)};
    windows.insert(windows.end(), slotWindows.begin(), slotWindows.end());
    huddemo::WritePlainWindowLibrary(w, windows);
    const std::vector<tools::PakStreamedEntry> cutscenes = {
        FrontCutscene("FrontIntro", FrontScreenControl::kIntroCameraCRC),
        FrontCutscene("FrontTransition", FrontScreenControl::kTransitionCameraCRC)};
    const std::vector<size_t> cutscenePatches = tools::WriteStreamedLibrary(w, kChunk_CutSceneLib, cutscenes);
    // The save slots' pictures: an empty slot's list icon and its picture (the new game's).
    std::vector<tools::PakStreamedEntry> slotTextures = {
        huddemo::DiscardableTexture("SlotEmptyIcon", Slots::kEmptyIconCRC, tools::DemoSkyGradientImage()),
        huddemo::DiscardableTexture("SlotEmptyPicture", Slots::kEmptyPictureCRC, tools::DemoSkyGradientImage()),
        huddemo::DiscardableTexture("FrontLevelArenaIcon", levelIcons[0], tools::DemoStoneFloorImage()),
        huddemo::DiscardableTexture("FrontLevelArenaPicture", arenaPicture, tools::DemoStoneFloorImage()),
        huddemo::DiscardableTexture("FrontLevelLockedIcon", levelIcons[1], tools::DemoBrickWallImage()),
        huddemo::DiscardableTexture("FrontLevelLockedPicture", lockedPicture, tools::DemoBrickWallImage())};
    for (tools::PakStreamedEntry& t : slotTextures) t.preload = 1;  // set by the game, named by no window
    const std::vector<size_t> slotTexturePatches = tools::WriteStreamedLibrary(w, 9, slotTextures);
    // The level table: the arena (level 1, index 0, from checkpoint section 3, index 1), then
    // levels 2 and 3, locked until the arena is completed.
    tools::ParamBlockBuilder levelTable(16);
    const std::vector<size_t> rows = levelTable.List(12, 3, 52);
    for (uint32_t i = 0; i < 3; ++i) {
        levelTable.U32(rows[i] + 12, i + 1);
        levelTable.U32(rows[i] + 16, levelIcons[i]);
        levelTable.U32(rows[i] + 20, i);
        levelTable.U32(rows[i] + 24, i == 0 ? arenaPicture : lockedPicture);
        levelTable.U32(rows[i] + 40, 3);
        levelTable.U32(rows[i] + 44, 1);
        levelTable.U32(rows[i] + 48, i == 0 ? arenaName : Levels::kLockedNameCRC);
    }
    tools::WriteParamBlockLibrary(w, {{"FrontLevelTable", frontlevels::kLevelTableCRC, levelTable.Bytes()}}, 3300);
    std::vector<tools::PakResource> classes;
    for (const char* name : {"FrontScreenControl", "HUDStartScreen", "CacheManager", "CutscenePlayer",
                             "BaseCameraControllerVK3380", "HUDSavegameSelect", "HUDGameScreen", "HUDLevelSelect",
                             "HUDCharacterMenu"}) {
        classes.push_back(tools::LogicResource(name));
    }
    tools::WriteLibrary(w, kLogicLibrary, classes);
    std::vector<tools::PakGameObj> objects = {
        NamedHudObject("FrontScreenControl", "FrontScreenControl", FrontScreenControl::kObjectCRC),
        NamedHudObject("StartScreen", "HUDStartScreen", HUDStartScreen::kObjectCRC),
        LogicObject("CacheManager", "CacheManager"),
        // The save slots the control opens when the title passes with a slot in use, and the
        // main menu a used slot continues into.
        NamedHudObject("SaveSlots", "HUDSavegameSelect", FrontScreenControl::kSaveSelectCRC),
        NamedHudObject("MainMenu", "HUDGameScreen", FrontScreenControl::kMainMenuCRC),
        // The chooser the hub entries open (it hands the choice to the challenge hub).
        NamedHudObject("CharacterMenu", "HUDCharacterMenu", HUDGameScreen::kCharacterMenuCRC),
        [&] {
            // The level selection with its locked picture and icon.
            BlockContent block;
            block.U32(12, lockedPicture);
            block.U32(16, levelIcons[1]);
            tools::PakGameObj o = LogicObjectWithBlock("LevelSelect", "HUDLevelSelect", block.b);
            o.crc = FrontScreenControl::kLevelSelectCRC;
            return o;
        }(),
        FrontCutscenePlayer("FrontIntroPlayer", FrontScreenControl::kIntroCutsceneCRC, "FrontIntro"),
        FrontCutscenePlayer("FrontTransitionPlayer", FrontScreenControl::kTransitionCutsceneCRC, "FrontTransition")};
    for (const auto& [name, crc] : std::vector<std::pair<std::string, uint32_t>>{
             {"FrontIntroCamera", FrontScreenControl::kIntroCameraCRC},
             {"FrontTransitionCamera", FrontScreenControl::kTransitionCameraCRC}}) {
        tools::PakGameObj camera = LogicObject(name, "BaseCameraControllerVK3380");
        camera.crc = crc;
        camera.position[1] = 1.6f, camera.position[2] = -6.0f;
        const BlockContent cameraBlock = ControllerBlock(0.5f, false);
        camera.logic.hasParamBlock = true;
        camera.logic.paramBlock = {kFrontNone, tools::PakParamBlock::Blob(cameraBlock.b)};
        objects.push_back(camera);
    }
    // The intro's two characters: the walker's model, side by side before the intro's camera
    // (placed inactive; the intro activates them).
    for (uint32_t i = 0; i < 2; ++i) {
        tools::PakGameObj character =
            scenedemo::WalkerModel(i == 0 ? "FrontIntroCharacterA" : "FrontIntroCharacterB", i == 0 ? -0.8f : 0.8f, 0.0f, 0.0f);
        character.crc = FrontScreenControl::kIntroCharacterCRCs[i];
        character.flags = 0;
        objects.push_back(character);
    }
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, cutscenes, cutscenePatches);
    tools::WriteStreamedData(w, slotTextures, slotTexturePatches);
    return Save(w, root, "Data/FrontScreen.pak");
}

// A package of objects only (no streamed data of its own).
bool SaveObjectPackage(const std::string& root, uint32_t index, const std::string& name, const std::string& info,
                       const std::vector<std::string>& classNames, const std::vector<tools::PakGameObj>& objects) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "game", info);
    if (!classNames.empty()) {
        std::vector<tools::PakResource> classes;
        for (const std::string& c : classNames) classes.push_back(tools::LogicResource(c));
        tools::WriteLibrary(w, kLogicLibrary, classes);
    }
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    return Save(w, root, "Data/" + name + ".pak");
}

// The trigger that plays the front screen's intro: it fires once, as its package is activated.
// It lives in Common (2), not in the front screen (3): this game's start-up control activates 3
// behind the legal pages, and the intro pauses the boot level whose pages still run then; 2 is
// activated as the pages hand over.
tools::PakGameObj FrontIntroTrigger() {
    tools::TriggerBlock t;
    t.name = "FrontIntroTrigger";
    t.mode = DemoTrigger::kMode_Time;
    t.channel = DemoTrigger::kChannel_Trigger;
    t.param = tools::TriggerBlock::Seconds(0.0f);
    t.activeAtLoad = true;
    t.enterActions = {{FrontScreenControl::kObjectCRC, kAction_IntroFrontScreen, {}}};
    return LogicObjectWithBlock(t.name, "DemoTrigger", t.Bytes());
}

// Common (2): the cutscene player the front screen waits for (a cutscene of its own), the
// receiver of the front screen's entry and the intro's trigger.
bool SaveCommon(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kCommonPackage, "game", "common front-end objects");
    const std::vector<tools::PakStreamedEntry> cutscenes = {FrontCutscene("CommonCutscene", kFrontNone)};
    const std::vector<size_t> patches = tools::WriteStreamedLibrary(w, kChunk_CutSceneLib, cutscenes);
    tools::WriteLibrary(w, kLogicLibrary,
                        {tools::LogicResource("CutscenePlayer"), tools::LogicResource("DemoFlagProbe"),
                         tools::LogicResource("DemoTrigger")});
    tools::WriteGameObjChunk(
        w, {FrontCutscenePlayer("CommonCutscenePlayer", FrontScreenControl::kCutscenePlayerCRC, "CommonCutscene"),
            NamedHudObject("FrontEnteredProbe", "DemoFlagProbe", FrontScreenControl::kEnteredReceiverCRC),
            FrontIntroTrigger()});
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, cutscenes, patches);
    return Save(w, root, "Data/Common.pak");
}

// The packages the boot level's control loads behind the legal pages: Common (2: the cutscene
// player the front screen waits for and the receiver of its entry), the two it depends on and
// the challenge hub (5, 6: empty for now; 8: the hub), and act 1 (90: nothing of its own, depends on the
// arena).
bool SaveFrontEndPackages(const std::string& root) {
    return SaveLegalPages(root) && SaveFrontEnd(root) &&
           SaveCommon(root) &&
           SaveObjectPackage(root, 5, "CommonA", "common data A", {}, {}) &&
           SaveObjectPackage(root, 6, "CommonB", "common data B", {}, {}) &&
           challengehub::SaveChallengeHub(root) &&
           SaveObjectPackage(root, kActOnePackage, "Act1", "act 1", {}, {}) &&
           galleryrom::SaveGallery(root);
}

}  // namespace

tools::PakGameObj ControllerCamera(const std::string& name, uint32_t crc, float y, float z) {
    tools::PakGameObj camera = LogicObject(name, "BaseCameraControllerVK3380");
    camera.crc = crc;
    camera.position[1] = y, camera.position[2] = z;
    const BlockContent cameraBlock = ControllerBlock(0.5f, false);
    camera.logic.hasParamBlock = true;
    camera.logic.paramBlock = {kFrontNone, tools::PakParamBlock::Blob(cameraBlock.b)};
    return camera;
}

bool WriteGameRom(const std::string& root, bool frontEnd) {
    // Main.pak: the package list and the game's managers (for now the busy-flag demo).
    tools::PakWriter main;
    main.FileHeader();
    tools::WritePackageHeader(main, kMainPackage, "game", "game: main package");
    std::vector<tools::PakListEntry> packages = {{kFrontScreenPackage, "FrontScreen", {kFrontScreenDataPackage}},
                                                 {kStartupPackage, "Startup", {}},
                                                 {kArenaPackage, "Arena", {}},
                                                 {kArenaSouthPackage, "ArenaSouth", {kArenaPackage}},
                                                 {kArenaNorthPackage, "ArenaNorth", {kArenaPackage}},
                                                 {kGameAnimPackage, "Anim", {}},
                                                 {kFrontScreenDataPackage, "FrontScreenData", {}},
                                                 {kGameHudPackage, "GameHUD", {}}};
    if (frontEnd) {
        packages.push_back({kCommonPackage, "Common", {5, 6, 8}});
        packages.push_back({5, "CommonA", {}});
        packages.push_back({6, "CommonB", {}});
        packages.push_back({8, "ChallengeHub", {}});
        packages.push_back({kActOnePackage, "Act1", {kArenaPackage}});
        packages.push_back({galleryrom::kGalleryPackage, "Gallery", {}});
    }
    // Every area lies in a package of this ROM.
    std::vector<uint32_t> indices;
    for (const tools::PakListEntry& p : packages) indices.push_back(p.index);
    if (const arena::Area* stray = arena::AreaOutsidePackages(indices)) {
        std::fprintf(stderr, "MakeDemo: area %s names package %u, which the game ROM lacks\n", stray->name, unsigned(stray->package));
        return false;
    }
    tools::WritePackageList(main, packages);
    std::vector<std::pair<uint32_t, std::u16string>> mainStrings = hubscreens::RewardNames();
    if (frontEnd) {
        // The date and time formats the save slots' details use (month/day/year in English;
        // hours, two-digit minutes and the a.m./p.m. suffix), in the permanent package since the
        // HUD keeps their handles once found.
        mainStrings.push_back({HUD::kDateFormatCRC, u"\xE008/\xE008/\xE008"});
        mainStrings.push_back({HUD::kTimeFormatCRC, u"\xE008:\xE00F\x0002\xE00B"});
    }
    WriteFrontStrings(main, "MainText", mainStrings);
    std::vector<tools::PakResource> managers;
    std::vector<tools::PakGameObj> managerObjects;
    for (const auto& [name, className] : std::vector<std::pair<std::string, std::string>>{
             {"StartupSettings", "StartupControl"},
             {"FlagProbe", "DemoFlagProbe"},
             {"InputManager", "InputManagerVK3380"},
             {"LevelManager", "LevelManager"},
             {"GameStateManager", "GameStateManagerVK3380"},
             {"GameManager", "GameManager"},
             {"LevelStreamingManager", "LevelStreamingManager"},
             {"MoviePlayer", "MoviePlayer"},
             {"ZoneWatcherTemplate", "ZoneManager"},  // found by its fixed name CRC (below)
             {"UniverseManager", "UniverseManager"},
             {"AudioManager", "AudioManagerVK3380"},
             {"VolumeManager", "VolumeManager"},
             {"AmbianceZonesManager", "AmbianceZonesManager"},
             {"SaveGameManager", "SaveGameManager"},
             {"TimeScaleManager", "TimeScaleManager"},
             {"PlayTime", "TimeStamp"}}) {
        managers.push_back(tools::LogicResource(className));
        managerObjects.push_back(
            name == "MoviePlayer" ? LogicObjectWithBlock(name, className, tools::MoviePlayerBlock(tools::GameMovies()))
                                  : LogicObject(name, className));
    }
    // The challenge mode's keeper, with the shop's rewards and the challenge rewards in its block.
    managers.push_back(tools::LogicResource("ChallengeManager"));
    managerObjects.push_back(LogicObjectWithBlock("ChallengeManager", "ChallengeManager", challengerom::ChallengeManagerBlock()));
    // The lenses' post effects and property overrides: 55 degrees, clips 0.3 and 300 m by default
    // (the fog table's last sample stands at about 128 times the near clip: 0.3 m puts it
    // beyond the courtyard's far wall).
    managers.push_back(tools::LogicResource("PostFXManager"));
    managerObjects.push_back(LogicObject("PostFXManager", "PostFXManager"));
    managers.push_back(tools::LogicResource("GlowManager"));
    managerObjects.push_back(LogicObject("ArenaGlow", "GlowManager"));
    // Path finding over the level's nav mesh and its triangle locks.
    managers.push_back(tools::LogicResource("PathfindingManager"));
    managerObjects.push_back(LogicObject("PathfindingManager", "PathfindingManager"));
    managers.push_back(tools::LogicResource("PathfindingConflictManager"));
    managerObjects.push_back(LogicObject("PathfindingConflictManager", "PathfindingConflictManager"));
    // The enemies' combat rows round the hero (both universes share one table), music distance
    // 15 m, combat music DemoMusicCombat, stop delay 3 s; the object's name CRC is the one the enemies' code knows.
    {
        tools::PakGameObj combat = LogicObject("CombatManager", "CombatManager");
        combat.crc = 0xC6D71F7Au;
        combat.logic.hasParamBlock = true;
        combat.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(tools::LevelCombatManagerBlock())};
        managers.push_back(tools::LogicResource("CombatManager"));
        managerObjects.push_back(combat);
        // The pattern manager (found by its name's CRC) and the loaders' class.
        tools::PakGameObj patterns = LogicObject("PatternManager", "PatternManager");
        patterns.crc = 0xF32AD580u;
        managers.push_back(tools::LogicResource("PatternManager"));
        managers.push_back(tools::LogicResource("PatternLoader"));
        managerObjects.push_back(patterns);
        // The enemy group manager: the fighting enemies alert the passive ones near them.
        managers.push_back(tools::LogicResource("EnemyGroupManager"));
        managerObjects.push_back(LogicObject("EnemyGroupManager", "EnemyGroupManager"));
    }
    {
        tools::ParamBlockBuilder b(24);
        b.F32(12, 55.0f);
        b.F32(16, 0.3f);
        b.F32(20, 300.0f);
        managers.push_back(tools::LogicResource("CamPropertiesManager"));
        managerObjects.push_back(LogicObjectWithBlock("CamPropertiesManager", "CamPropertiesManager", b.Bytes()));
    }
    managers.push_back(tools::LogicResource("VOManager"));
    managerObjects.push_back(LogicObjectWithBlock("VOManager", "VOManager", VOManagerBlock()));
    // The dialogs: the manager, its template player and the picture-in-picture manager.
    dialogs::AddDialogsManagers(managers, managerObjects);
    // The end-of-level manager, found by its name's CRC: a level switch (the pause menu's quit to
    // the front screen) waits in it until the old level's packages are gone.
    managers.push_back(tools::LogicResource("EndLevelManager"));
    managerObjects.push_back(NamedHudObject("EndLevelManager", "EndLevelManager", 0x66D0A025u));
    // The zone watchers' template, the ambiance zone manager and its listener are found by fixed
    // name CRCs.
    for (tools::PakGameObj& o : managerObjects) {
        if (o.name == "AmbianceZonesManager") o.crc = AmbianceZonesManager::kNameCRC;
        if (o.name == "ZoneWatcherTemplate") o.crc = ZoneManager::kTemplateCRC;
    }
    // The template whose copies carry the volumetric sounds' cues.
    tools::PakGameObj carrier;
    carrier.name = "VolumetricSoundCarrier";
    carrier.crc = SimpleVolumetricSound::kCarrierTemplateCRC;
    managerObjects.push_back(carrier);
    tools::PakGameObj listener;
    listener.name = "AmbianceListener";
    listener.crc = AmbianceZonesManager::kListenerCRC;
    managerObjects.push_back(listener);
    AddCameraSystem(managers, managerObjects);
    // The HOME Menu notice: here rather than in the game HUD, which is activated only at the
    // end of start-up, so that a HOME press over the legal page finds it.
    managers.push_back(tools::LogicResource("WiiNoHomeMenuHUD"));
    managerObjects.push_back(NamedHudObject("HomeNotice", "WiiNoHomeMenuHUD", WiiNoHomeMenuHUD::kObjectCRC));
    // Game-wide notices (an enemy's death) passed on to the objects that subscribe to them.
    managers.push_back(tools::LogicResource("NotificationsManager"));
    managerObjects.push_back(LogicObject("NotificationsManager", "NotificationsManager"));
    tools::WriteLibrary(main, kLogicLibrary, managers);
    {
        // Its windows on the lower screen: a hidden holder, and the banner whose alpha fades.
        huddemo::PlainWindow banner = huddemo::Quad("HomeNoticeBanner", WiiNoHomeMenuHUD::kFadeWindowCRC, 1, 0.0f, 0.0f,
                                                    1.0f, 1.0f, 0xF0F0F000u, 0x221, 1);
        banner.parentCrc = WiiNoHomeMenuHUD::kRootWindowCRC;
        huddemo::WritePlainWindowLibrary(main, {huddemo::Quad("HomeNotice", WiiNoHomeMenuHUD::kRootWindowCRC, 1, 0.1f,
                                                              0.38f, 0.8f, 0.24f, 0xFFFFFFFFu, 0x0, 3600),
                                                banner});
    }
    {
        std::vector<tools::NamedParamBlock> blocks = MainAudioBlocks();
        for (tools::NamedParamBlock& t : challengerom::ChallengeTables(frontEnd)) blocks.push_back(t);
        tools::WriteParamBlockLibrary(main, blocks, 2000);
    }
    const camholder::Written holderAnims = camholder::WriteLibraries(main);
    tools::WriteGameObjChunk(main, managerObjects);
    tools::WriteStreamedDataStart(main);
    camholder::WriteStreamed(main, holderAnims);

    // Anim.pak: the walker's animations, as the showcase writes them, its steps playing DemoStep
    // through the effects table.
    tools::PakWriter anim;
    tools::WriteAnimDemoPackage(anim, kGameAnimPackage, true);

    tools::PakWriter streams;
    const std::vector<uint8_t> streamsDat = soundbank::DemoStreamsDat(true);
    streams.Bytes(streamsDat.data(), streamsDat.size());
    if (!Save(main, root, "Data/Main.pak") || !Save(streams, root, "Data/Streams.dat") ||
        !Save(anim, root, "Data/Anim.pak") || !SaveArena(root) ||
        !SaveArenaSection(root, kArenaSouthPackage, "ArenaSouth", 1.5f, 1.0f) ||
        !SaveArenaSection(root, kArenaNorthPackage, "ArenaNorth", 2.0f, 3.5f) || !SaveStartup(root) ||
        !SaveGameHud(root) ||
        !(frontEnd ? SaveFrontEndPackages(root) : SaveFrontScreen(root) && SaveFrontScreenData(root))) {
        return false;
    }

    // The start-up flow brings the levels in (start-up control: 4; the start-up level: 101, 3
    // and 999; the start screen: the arena). The start-up level keeps the reference the script
    // gives it, so its objects outlive the level manager's kill when the second logo starts and
    // end by themselves; the walker's animations, which share the walker's geometry with the
    // arena, wait for it.
    const std::string script =
        "# <frame> load|unload|forceunload|activate|deactivate <package index>, <frame> delay <package> <frames>\n"
        "1 load 999    # GameHUD\n"
        "1 load 4      # Startup\n"
        "2 activate 999\n"
        "1 delay 10 " +
        std::to_string(kArenaLoadDelay) + "  # every load of the arena waits behind the loading screen\n";
    mkdir((root + "/Debug").c_str(), 0755);
    if (!tools::WriteHostFile(root + "/Debug/PackageScript.txt", script)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Debug/PackageScript.txt\n", root.c_str());
        return false;
    }
    const std::string readme =
        "The game ROM, written by MakeDemo --game.\n"
        "\n"
        "Input/<script>.txt are the game's input scripts (vk3380 --input): their first line is\n"
        "'# offset P' (the frames before the script's own steps), the second '# start AREA', the\n"
        "arena's area the hero starts in; a third line '# quick-start' boots straight into the arena\n"
        "without the logos and the front end. The arena's areas (level 10; metres on the ground, the\n"
        "hero starts facing +Z):\n\n" +
        arena::AreaTableText() +
        (frontEnd ? std::string("\nThe front-end ROM (MakeDemo --game-front-end): the game's own legal pages and title.\n"
                                "101 is the boot level (the legal control and pages, the loading window, the save\n"
                                "icon's frames); 3 the front screen (its control, the title screen, the cache manager,\n"
                                "the intro and transition cutscenes and their cameras, the intro's two characters, the\n"
                                "front menu, the title's windows, the front-end music); 2 Common (the cutscene player\n"
                                "the front screen waits for, the receiver of its entry, the trigger that plays the\n"
                                "intro), loaded\n"
                                "behind the pages and activated after them, with 5 and 6 (empty) and 8 (the challenge hub:\n"
                                "its node map, the upgrade shop, the memos and the newspapers);\n"
                                "90 act 1, nothing "
                                "of its own, depending on the arena (10).\n")
                  : std::string());
    if (!tools::WriteHostFile(root + "/README.txt", readme)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/README.txt\n", root.c_str());
        return false;
    }
    if (!WriteInputScripts(root) || !WriteArenaBoxes(root)) return false;
    // The front end's own runs, their start-up written out.
    if (!frontEnd) return true;
    for (const char* name : {"frontend-new.txt", "frontend-continue.txt", "frontend-slots.txt", "frontend-delete.txt",
                             "challenge-map.txt", "gallery-costumes.txt", "gallery-pages.txt", "challenge-shop.txt", "extras.txt",
                             "credits.txt"}) {
        std::string text;
        if (!ReadText(std::string(VK_GAME_INPUT_DIR) + "/" + name, &text) ||
            !tools::WriteHostFile(root + "/Input/" + name, text))
            return false;
    }
    return true;
}

}  // namespace gamerom
