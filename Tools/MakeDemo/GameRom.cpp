// The game ROM's packages.
#include "Tools/MakeDemo/GameRom.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Objects/MusicObjects.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/VolumeManager.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "GameAssets/GameLogic/Common/FX/FXFogUtil.h"
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"
#include "Tools/Lib/soundbank/SoundDemo.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace gamerom {
namespace {

constexpr uint32_t kLogicLibrary = 8;


// The package roles.
constexpr uint32_t kMainPackage = 1;
constexpr uint32_t kFrontScreenPackage = 3;
constexpr uint32_t kStartupPackage = 4;
constexpr uint32_t kArenaPackage = 10;
constexpr uint32_t kFrontScreenDataPackage = 101;
constexpr uint32_t kGameHudPackage = 999;

bool Save(tools::PakWriter& w, const std::string& root, const std::string& path) {
    if (w.SaveToRom(root, path.c_str())) return true;
    std::fprintf(stderr, "MakeDemo: cannot write %s/%s\n", root.c_str(), path.c_str());
    return false;
}

// A package with nothing in it yet (its role's objects come with the classes that fill it).
bool SaveEmptyPackage(const std::string& root, uint32_t index, const std::string& name, const std::string& info) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "game", info);
    tools::WriteStreamedDataStart(w);
    return Save(w, root, "Data/" + name + ".pak");
}

tools::PakGameObj LogicObject(const std::string& name, const std::string& className) {
    tools::PakGameObj o;
    o.name = name;
    o.hasLogic = true;
    o.logic.className = className;
    return o;
}

// The fountain: a zone of the start area that the walk script crosses.
tools::PakGameObj FountainZone() {
    tools::PakGameObj o;
    o.name = "Fountain";
    o.type = 262;
    o.position[2] = 0.0f;
    o.zone.height = 2.5f;
    o.zone.points = {{-1.5f, 0.0f, -1.0f}, {1.5f, 0.0f, -1.0f}, {1.5f, 0.0f, 1.0f}, {-1.5f, 0.0f, 1.0f}};
    return o;
}

tools::PakGameObj LogicObjectWithBlock(const std::string& name, const std::string& className,
                                       const std::vector<uint8_t>& block) {
    static uint32_t nextId = 3000;
    tools::PakGameObj o = LogicObject(name, className);
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {nextId++, tools::PakParamBlock::Blob(block)};
    return o;
}

// A zone over the ground: the rectangle [x0, x1] x [z0, z1], `height` high.
tools::PakGameObj BoxZone(const std::string& name, float x0, float x1, float z0, float z1, float height) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 262;
    o.zone.height = height;
    o.zone.points = {{x0, 0.0f, z0}, {x1, 0.0f, z0}, {x1, 0.0f, z1}, {x0, 0.0f, z1}};
    return o;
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
    const uint32_t camera = BUCRCGenerate("SceneCamera");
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

// The courtyard's look: fog 25-90 m in a pale blue, bloom 1.2, no halo, over 0.5 s; far clip
// 150 m and 50 degrees; the light shaft's colour.
std::vector<uint8_t> ArenaLookBlock() {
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
    for (const char* name : {"PostFXInitializer", "ShadowMapInitializer", "FXFogUtil"}) classes.push_back(tools::LogicResource(name));
    objects.push_back(LogicObjectWithBlock("ArenaLook", "PostFXInitializer", ArenaLookBlock()));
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
    for (const char* name : {"SimpleMusicManager", "SimpleAmbianceManager", "DemoTrigger"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(LogicObjectWithBlock("DemoMusicCourtyard", "SimpleMusicManager",
                                           MusicBlock("DemoMusicA", 0xFFFFFFFFu, 1, true, 2.0f, 4.0f)));
    objects.push_back(LogicObjectWithBlock("DemoMusicArch", "SimpleMusicManager",
                                           MusicBlock("DemoMusicB", BUCRCGenerate("DemoArchZone"), 3, false, kNoTime, kNoTime)));
    objects.push_back(BoxZone("DemoArchZone", 4.0f, 12.0f, -7.0f, -1.0f, 4.0f));
    objects.push_back(LogicObjectWithBlock("DemoAmbianceGarden", "SimpleAmbianceManager",
                                           AmbianceBlock("DemoAmbiance", 1.0f, 1.0f, "DemoGardenZone", 2)));
    objects.push_back(BoxZone("DemoGardenZone", -14.0f, 26.0f, -26.0f, 14.0f, 12.0f));
    tools::TriggerBlock bell;
    bell.name = "DemoBellZone";
    bell.mode = DemoTrigger::kMode_Zone;
    bell.param = BUCRCGenerate("DemoBellArea");
    // kAction_VOPlayRandom: cue A, an unread word, cue B, weights 1/0/0, the speaker, no bone.
    bell.enterActions = {{BUCRCGenerate("VOManager"), kAction_VOPlayRandom,
                          {BUCRCGenerate("DemoLineHello"), 0, 0xFFFFFFFFu, 1, 0, 0, BUCRCGenerate("Hero"), 0xFFFFFFFFu}},
                         {BUCRCGenerate("AudioManager"), kAction_AudioApplyMixSnapshot, {BUCRCGenerate("DemoHushAmbiance")}}};
    bell.exitActions = {{BUCRCGenerate("AudioManager"), kAction_AudioRemoveMixSnapshot, {BUCRCGenerate("DemoHushAmbiance")}}};
    objects.push_back(LogicObjectWithBlock("DemoBellZone", "DemoTrigger", bell.Bytes()));
    objects.push_back(BoxZone("DemoBellArea", -7.0f, -3.0f, -6.0f, -2.0f, 4.0f));
    // The effects timeline: SELECT (hardware index 6); the effects add their time triggers to
    // its message list.
    tools::TriggerBlock fx;
    fx.name = "FxTimeline";
    fx.mode = DemoTrigger::kMode_Key;
    fx.channel = DemoTrigger::kChannel_Fx;
    fx.param = 6;
    for (const std::string& name : ArenaLookTriggers()) fx.enterMessages.push_back({BUCRCGenerate(name.c_str()), kMsg_Activate, {}});
    objects.push_back(LogicObjectWithBlock("FxTimeline", "DemoTrigger", fx.Bytes()));
}

// The main package's audio blocks: the hush snapshot and the voice-over manager's tables.
std::vector<tools::NamedParamBlock> MainAudioBlocks() {
    std::vector<tools::NamedParamBlock> blocks;
    {
        // Ambiance at -100 dB, fading in over 0.5 s (decibel curve) and back over 1.0 s.
        tools::ParamBlockBuilder b(AudioManager::kSnapBlockSize);
        b.F32(AudioManager::kSnapOffFadeIn, 0.5f);
        b.F32(AudioManager::kSnapOffFadeOut, 1.0f);
        const std::vector<size_t> e = b.List(AudioManager::kSnapOffElements, 1, sizeof(AudioManager::SnapshotElement));
        b.U32(e[0] + 12, BUCRCGenerate("Ambiance"));
        b.F32(e[0] + 16, -100.0f);
        b.F32(e[0] + 20, 0.5f);
        b.F32(e[0] + 24, 1.0f);
        b.U32(e[0] + 28, 1);
        b.U32(e[0] + 32, VolumeManager::kFade_Decibel);
        b.U32(e[0] + 36, VolumeManager::kVolume_Decibel);
        blocks.push_back({"DemoHushAmbiance", 0, b.Bytes()});
    }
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
    const size_t lists[3] = {VOManager::kOffWildlineCooldowns, VOManager::kOffType5Cooldowns, VOManager::kOffType3Cooldowns};
    for (int l = 0; l < 3; ++l) {
        for (size_t at : b.List(lists[l], VOManager::kClasses, sizeof(VOManager::WordEntry))) b.F32(at + 12, cooldowns[l]);
    }
    b.F32(VOManager::kOffGlobalPause, 2.0f);
    return b.Bytes();
}

// The player's stand-in: the crate model with the hero's logic.
tools::PakGameObj Hero() {
    tools::PakGameObj o = scenedemo::CrateModel("Hero", 0.0f, 0.0f, -4.0f);
    o.hasLogic = true;
    o.logic.className = "DemoHero";
    return o;
}

// The playable level: the showcase's courtyard environment and scene, the hero, its camera, the
// level control, the fountain's zone and watcher and the play-time clock.
bool SaveArena(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kArenaPackage, "game", "arena: universe 0's root");
    std::vector<tools::PakGameObj> objects;
    std::vector<tools::PakResource> classes;
    const scenedemo::ScenePatches scene = scenedemo::AddDemoScene(w, objects, classes);
    for (const char* name : {"DemoHero", "DemoFollowCamera", "DemoLevelControl", "ZoneManager", "TimeStamp"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(Hero());
    objects.push_back(LogicObject("HeroCamera", "DemoFollowCamera"));
    objects.push_back(LogicObject("LevelControl", "DemoLevelControl"));
    objects.push_back(LogicObject("FountainWatcher", "ZoneManager"));
    objects.push_back(LogicObject("PlayTime", "TimeStamp"));
    objects.push_back(FountainZone());
    AddArenaAudio(objects, classes);
    AddArenaLook(objects, classes);
    tools::WriteLibrary(w, kLogicLibrary, classes);
    const tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
    tools::WriteEnvironments(w, {scenedemo::CourtyardEnvironment(courtyard, occlusion)});
    // The level's sound: the showcase's cues and the spoken line (streams in Data/Streams.dat).
    const soundbank::SoundLibraries sound = soundbank::WriteSoundLibraries(w, true);
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    scenedemo::WriteDemoSceneStreamed(w, scene);
    soundbank::WriteSoundStreamed(w, sound);
    return Save(w, root, "Data/Arena.pak");
}

// The start-up prefix of every input script (nothing until the start-up flow exists).
constexpr uint32_t kStartupOffset = 0;
constexpr const char* kStartupPrefix = "";

// Each input script of the game: "# offset P", the start-up prefix, then its steps moved on by
// P frames (comment lines kept as they are).
bool WriteInputScripts(const std::string& root) {
    mkdir((root + "/Input").c_str(), 0755);
    for (const char* name : {"walk", "music", "arena-idle"}) {
        const std::string source = std::string(VK_GAME_INPUT_DIR) + "/" + name + ".txt";
        std::FILE* f = std::fopen(source.c_str(), "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "MakeDemo: cannot read %s\n", source.c_str());
            return false;
        }
        std::string text;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
        std::string out = "# offset " + std::to_string(kStartupOffset) + "\n# start Start\n" + kStartupPrefix;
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
                out += std::to_string(frame + kStartupOffset) + rest + "\n";
            }
        }
        if (!tools::WriteHostFile(root + "/Input/" + name + ".txt", out)) {
            std::fprintf(stderr, "MakeDemo: cannot write %s/Input/%s.txt\n", root.c_str(), name);
            return false;
        }
    }
    return true;
}

// The game HUD (never paused): its strings, font and windows (the transition screen's
// full-screen quad, the button help bar) and the HUD objects: the game's HUD manager, the
// transition screen, the button help bar and the template the HUD animations are copied from
// (its name is the one whose CRC the animation helper looks for).
bool SaveGameHud(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kGameHudPackage, "game", "game HUD (never paused)");
    huddemo::GameHudData hud;
    hud.WriteResources(w);
    tools::WriteLibrary(w, kLogicLibrary,
                        {tools::LogicResource("HUDManagerVK3380"), tools::LogicResource("HUDTransitionScreen"),
                         tools::LogicResource("HUDButtonHelper"), tools::LogicResource("HUDAnimHelper")});
    tools::WriteGameObjChunk(w, {LogicObject("HUDManager", "HUDManagerVK3380"),
                                 LogicObject("TransitionScreen", "HUDTransitionScreen"),
                                 LogicObject("ButtonHelp", "HUDButtonHelper"),
                                 LogicObject("HUDAnimHelperTemplate_cjakojljhf", "HUDAnimHelper")});
    tools::WriteStreamedDataStart(w);
    hud.WriteStreamed(w);
    return Save(w, root, "Data/GameHUD.pak");
}

}  // namespace

bool WriteGameRom(const std::string& root) {
    // Main.pak: the package list and the game's managers (for now the busy-flag demo).
    tools::PakWriter main;
    main.FileHeader();
    tools::WritePackageHeader(main, kMainPackage, "game", "game: main package");
    tools::WritePackageList(main, {{kFrontScreenPackage, "FrontScreen", {}},
                                   {kStartupPackage, "Startup", {}},
                                   {kArenaPackage, "Arena", {}},
                                   {tools::kAnimDemoIndex, "Anim", {}},
                                   {kFrontScreenDataPackage, "FrontScreenData", {}},
                                   {kGameHudPackage, "GameHUD", {}}});
    std::vector<tools::PakResource> managers;
    std::vector<tools::PakGameObj> managerObjects;
    for (const auto& [name, className] : std::vector<std::pair<std::string, std::string>>{
             {"FlagProbe", "DemoFlagProbe"},
             {"InputManager", "InputManagerVK3380"},
             {"LevelManager", "LevelManager"},
             {"ZoneWatcherTemplate", "ZoneManager"},  // found by its fixed name CRC (below)
             {"UniverseManager", "UniverseManager"},
             {"LevelBoot", "DemoLevelBoot"},
             {"AudioManager", "AudioManagerVK3380"},
             {"VolumeManager", "VolumeManager"},
             {"AmbianceZonesManager", "AmbianceZonesManager"}}) {
        managers.push_back(tools::LogicResource(className));
        managerObjects.push_back(LogicObject(name, className));
    }
    // The lenses' post effects and property overrides: 55 degrees, clips 0.1 and 300 m by default.
    managers.push_back(tools::LogicResource("PostFXManager"));
    managerObjects.push_back(LogicObject("PostFXManager", "PostFXManager"));
    {
        tools::ParamBlockBuilder b(24);
        b.F32(12, 55.0f);
        b.F32(16, 0.1f);
        b.F32(20, 300.0f);
        managers.push_back(tools::LogicResource("CamPropertiesManager"));
        managerObjects.push_back(LogicObjectWithBlock("CamPropertiesManager", "CamPropertiesManager", b.Bytes()));
    }
    managers.push_back(tools::LogicResource("VOManager"));
    managerObjects.push_back(LogicObjectWithBlock("VOManager", "VOManager", VOManagerBlock()));
    // The zone watchers' template, the ambiance zone manager and its listener are found by fixed
    // name CRCs.
    for (tools::PakGameObj& o : managerObjects) {
        if (o.name == "AmbianceZonesManager") o.crc = AmbianceZonesManager::kNameCRC;
        if (o.name == "ZoneWatcherTemplate") o.crc = ZoneManager::kTemplateCRC;
    }
    tools::PakGameObj listener;
    listener.name = "AmbianceListener";
    listener.crc = AmbianceZonesManager::kListenerCRC;
    managerObjects.push_back(listener);
    tools::WriteLibrary(main, kLogicLibrary, managers);
    tools::WriteParamBlockLibrary(main, MainAudioBlocks(), 2000);
    tools::WriteGameObjChunk(main, managerObjects);
    tools::WriteStreamedDataStart(main);

    // Anim.pak: the walker's animations, as the showcase writes them.
    tools::PakWriter anim;
    tools::WriteAnimDemoPackage(anim, tools::kAnimDemoIndex);

    tools::PakWriter streams;
    const std::vector<uint8_t> streamsDat = soundbank::DemoStreamsDat(true);
    streams.Bytes(streamsDat.data(), streamsDat.size());
    if (!Save(main, root, "Data/Main.pak") || !Save(streams, root, "Data/Streams.dat") || !Save(anim, root, "Data/Anim.pak") || !SaveArena(root) ||
        !SaveEmptyPackage(root, kFrontScreenPackage, "FrontScreen", "front screen") ||
        !SaveEmptyPackage(root, kStartupPackage, "Startup", "start-up level") ||
        !SaveEmptyPackage(root, kFrontScreenDataPackage, "FrontScreenData", "front-screen data") ||
        !SaveGameHud(root)) {
        return false;
    }

    // Until the start-up flow exists, the package script brings the arena in.
    const std::string script =
        "# <frame> load|unload|forceunload|activate|deactivate <package index>\n"
        "# The arena (10) is loaded and activated by the level manager from frame 2; the walker's\n"
        "# animations, which share the walker's geometry with it, are queued after it.\n"
        "1 load 999    # GameHUD\n"
        "2 activate 999\n"
        "3 load 12     # Anim: the walker's animations\n"
        "4 activate 12\n";
    mkdir((root + "/Debug").c_str(), 0755);
    if (!tools::WriteHostFile(root + "/Debug/PackageScript.txt", script)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Debug/PackageScript.txt\n", root.c_str());
        return false;
    }
    return WriteInputScripts(root);
}

}  // namespace gamerom
