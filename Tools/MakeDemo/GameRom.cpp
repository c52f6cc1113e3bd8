// The game ROM's packages.
#include "Tools/MakeDemo/GameRom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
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
constexpr uint32_t kArenaNorthPackage = 12;
constexpr uint32_t kArenaSouthPackage = 13;
constexpr uint32_t kGameAnimPackage = 20;
constexpr uint32_t kFrontScreenDataPackage = 101;
constexpr uint32_t kGameHudPackage = 999;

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

// A zone over a rectangle of the ground, 2.5 m high, which must lie inside its area.
tools::PakGameObj ZoneObject(const std::string& name, const arena::Area& area, float minX, float maxX, float minZ,
                             float maxZ) {
    if (!arena::Inside(area, minX, maxX, minZ, maxZ)) {
        std::fprintf(stderr, "MakeDemo: zone %s reaches out of its area %s\n", name.c_str(), area.name);
        std::abort();
    }
    tools::PakGameObj o;
    o.name = name;
    o.type = 262;
    o.zone.height = 2.5f;
    o.zone.points = {{minX, 0.0f, minZ}, {maxX, 0.0f, minZ}, {maxX, 0.0f, maxZ}, {minX, 0.0f, maxZ}};
    return o;
}

const arena::Area& AreaNamed(const char* name) {
    const arena::Area* a = arena::FindArea(name);
    if (a == nullptr) {
        std::fprintf(stderr, "MakeDemo: no arena area %s\n", name);
        std::abort();
    }
    return *a;
}

// The fountain: a zone of the start area that the walk script crosses.
tools::PakGameObj FountainZone() { return ZoneObject("Fountain", AreaNamed("Start"), -1.5f, 1.5f, -1.0f, 1.0f); }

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

// The level data's blocks the game reads: the game sessions (one, from checkpoint 0), the acts
// (act 1 from checkpoint 0), the level transitions (the arena leads back to the front screen),
// the game settings, and the death transition (0.5 s to black, 0.5 s held, 0.5 s back).
std::vector<tools::PakParamEntry> ArenaDataBlocks() {
    constexpr uint32_t kSessions = 0x7289979Fu, kActs = 0x4F1345AFu, kTransitions = 0x557235DCu;
    constexpr uint32_t kGameSettings = 0x79286601u, kDeathTransition = 0x4466EA9Au;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<tools::PakParamEntry> entries;
    BlockContent sessions;
    // session, spare, first checkpoint, hidden collectibles (an empty array), time period
    sessions.Table(32, {{0, 0, 0, 0, 0}});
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
    return entries;
}

// A checkpoint: its object (where the hero respawns) with the index and kind in its
// parameter block and five empty action lists, and its zone across the checkpoints' area.
void AddCheckpoint(std::vector<tools::PakGameObj>& objects, char letter, uint32_t index, uint32_t kind, float x,
                   float z, float minZ, float maxZ) {
    const arena::Area& area = AreaNamed("Checkpoints");
    const std::string name = std::string("DemoCheckpoint") + letter;
    tools::PakGameObj o = LogicObject(name, "Checkpoint");
    o.position[0] = x;
    o.position[2] = z;
    BlockContent params;
    params.U32(12, index);
    params.U32(16, kind);
    params.U32(20, 0);  // the hero's rating is kept
    for (size_t list = 0; list < 5; ++list) params.U32(24 + 4 * list, 0);  // lists A to E: empty
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(params.b)};
    objects.push_back(o);
    objects.push_back(ZoneObject(name + "Zone", area, area.minX, area.maxX, minZ, maxZ));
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

// The front screen (3): its card on the upper screen, "PRESS START" on the lower one.
bool SaveFrontScreen(const std::string& root) {
    std::vector<huddemo::TextPageWindow> windows = {
        PageWindow("FrontScreenCard", 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x402070FFu, u""),
        PageWindow("FrontScreenTitle", 0, 0.0f, 0.3f, 1.0f, 0.4f, 0x00000000u, u"VK3380"),
        PageWindow("PressStart", 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, u"PRESS START")};
    windows[1].priority = 10;  // the title over the card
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
    for (const char* name : {"DemoHero", "DemoFollowCamera", "DemoLevelControl", "ZoneManager", "TimeStamp", "Checkpoint"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(Hero());
    objects.push_back(LogicObject("HeroCamera", "DemoFollowCamera"));
    objects.push_back(LogicObject("LevelControl", "DemoLevelControl"));
    objects.push_back(LogicObject("FountainWatcher", "ZoneManager"));
    objects.push_back(LogicObject("SectionBorderWatcher", "ZoneManager"));
    objects.push_back(LogicObject("PlayTime", "TimeStamp"));
    objects.push_back(FountainZone());
    AddStartPoints(objects);
    // The checkpoints' course along the west wall: A and B permanent, C temporary (kind 2), and
    // between B and C, off the straight way, a hazard that kills the hero.
    AddCheckpoint(objects, 'A', 1, 0, -2.75f, -3.0f, -3.5f, -2.5f);
    AddCheckpoint(objects, 'B', 2, 0, -2.75f, 0.0f, -0.5f, 0.5f);
    AddCheckpoint(objects, 'C', 3, 2, -2.75f, 3.5f, 3.0f, 4.0f);
    objects.push_back(ZoneObject("DemoHazard", AreaNamed("Checkpoints"), -5.0f, -3.75f, 1.25f, 2.25f));
    // West of A, off the checkpoints' straight way and away from the fountain: slow motion.
    objects.push_back(ZoneObject("SlowZone", AreaNamed("Checkpoints"), -5.0f, -3.75f, -2.5f, -1.25f));
    objects.push_back(SectionBorderZone());
    tools::WriteLibrary(w, kLogicLibrary, classes);
    tools::WriteParamBlockLibrary(w, ArenaDataBlocks());
    const tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
    tools::WriteEnvironments(w, {scenedemo::CourtyardEnvironment(courtyard, occlusion)});
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    scenedemo::WriteDemoSceneStreamed(w, scene);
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

// Each input script of the game: "# offset P", "# start Start", the start-up prefix, then its
// steps moved on by P frames (comment lines kept as they are). The prefix comes from
// Input/startup-prefix.txt, whose first line "# offset P" gives the frames it takes (a multiple
// of 10).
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
    // The demos' scripts start in their areas; the start-up run starts in the default one.
    std::vector<std::pair<const char*, const char*>> scripts;  // script, area
    for (const arena::Area& area : arena::Areas()) scripts.emplace_back(area.script, area.name);
    scripts.emplace_back("startup", arena::kDefaultArea);
    scripts.emplace_back("slowmo", "Checkpoints");  // the slow zone lies west of checkpoint A
    for (const auto& [name, areaName] : scripts) {
        std::string text;
        if (!ReadText(std::string(VK_GAME_INPUT_DIR) + "/" + name + ".txt", &text)) return false;
        std::string out = "# offset " + std::to_string(offset) + "\n# start " + areaName + "\n" + prefix;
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
                out += std::to_string(frame + offset) + rest + "\n";
            }
        }
        if (!tools::WriteHostFile(root + "/Input/" + name + ".txt", out)) {
            std::fprintf(stderr, "MakeDemo: cannot write %s/Input/%s.txt\n", root.c_str(), name);
            return false;
        }
    }
    return true;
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
    hud.WriteResources(w);
    tools::WriteLibrary(w, kLogicLibrary,
                        {tools::LogicResource("HUDManagerVK3380"), tools::LogicResource("HUDTransitionScreen"),
                         tools::LogicResource("HUDButtonHelper"), tools::LogicResource("HUDAnimHelper"),
                          tools::LogicResource("HUDNotification"), tools::LogicResource("HUDNotificationBonus")});
    tools::WriteGameObjChunk(w, {LogicObject("HUDManager", "HUDManagerVK3380"),
                                 LogicObject("TransitionScreen", "HUDTransitionScreen"),
                                 LogicObject("ButtonHelp", "HUDButtonHelper"),
                                 LogicObject("HUDAnimHelperTemplate_cjakojljhf", "HUDAnimHelper"),
                                 Notification(), BonusNotification()});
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
    tools::WritePackageList(main, {{kFrontScreenPackage, "FrontScreen", {kFrontScreenDataPackage}},
                                   {kStartupPackage, "Startup", {}},
                                   {kArenaPackage, "Arena", {}},
                                   {kArenaNorthPackage, "ArenaNorth", {kArenaPackage}},
                                   {kArenaSouthPackage, "ArenaSouth", {kArenaPackage}},
                                   {kGameAnimPackage, "Anim", {}},
                                   {kFrontScreenDataPackage, "FrontScreenData", {}},
                                   {kGameHudPackage, "GameHUD", {}}});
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
             {"TimeScaleManager", "TimeScaleManager"},
             {"ZoneWatcherTemplate", "ZoneManager"},
             {"UniverseManager", "UniverseManager"}}) {
        managers.push_back(tools::LogicResource(className));
        managerObjects.push_back(LogicObject(name, className));
    }
    // The zone watchers' template is found by the CRC its name has in the game's data.
    constexpr uint32_t kZoneWatcherTemplateCRC = 0x54BC2E4Cu;
    for (tools::PakGameObj& o : managerObjects) {
        if (o.name == "ZoneWatcherTemplate") o.crc = kZoneWatcherTemplateCRC;
    }
    tools::WriteLibrary(main, kLogicLibrary, managers);
    tools::WriteGameObjChunk(main, managerObjects);
    tools::WriteStreamedDataStart(main);

    // Anim.pak: the walker's animations, as the showcase writes them.
    tools::PakWriter anim;
    tools::WriteAnimDemoPackage(anim, kGameAnimPackage);

    if (!Save(main, root, "Data/Main.pak") || !Save(anim, root, "Data/Anim.pak") || !SaveArena(root) ||
        !SaveArenaSection(root, kArenaNorthPackage, "ArenaNorth", 1.5f, 1.0f) ||
        !SaveArenaSection(root, kArenaSouthPackage, "ArenaSouth", 2.0f, 3.5f) || !SaveFrontScreen(root) ||
        !SaveStartup(root) || !SaveFrontScreenData(root) || !SaveGameHud(root)) {
        return false;
    }

    // The start-up flow brings the levels in (start-up control: 4; the start-up level: 101, 3
    // and 999; the start screen: the arena). The start-up level keeps the reference the script
    // gives it, so its objects outlive the level manager's kill when the second logo starts and
    // end by themselves; the walker's animations, which share the walker's geometry with the
    // arena, wait for it.
    const std::string script =
        "# <frame> load|unload|forceunload|activate|deactivate <package index>\n"
        "1 load 999    # GameHUD\n"
        "1 load 4      # Startup\n"
        "2 activate 999\n";
    mkdir((root + "/Debug").c_str(), 0755);
    if (!tools::WriteHostFile(root + "/Debug/PackageScript.txt", script)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Debug/PackageScript.txt\n", root.c_str());
        return false;
    }
    const std::string readme =
        "The game ROM, written by MakeDemo --game.\n"
        "\n"
        "Input/<script>.txt are the game's input scripts (vk3380 --input): their first line is\n"
        "'# offset P' (the frames of the start-up prefix), the second '# start AREA', the arena's\n"
        "area the hero starts in. The arena's areas (level 10; metres on the ground, the hero\n"
        "starts facing +Z):\n\n" +
        arena::AreaTableText();
    if (!tools::WriteHostFile(root + "/README.txt", readme)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/README.txt\n", root.c_str());
        return false;
    }
    return WriteInputScripts(root);
}

}  // namespace gamerom
