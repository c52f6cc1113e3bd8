// The game ROM's packages.
#include "Tools/MakeDemo/GameRom.h"

#include <cstdio>
#include <cstdlib>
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

// The object the logo jingle plays at.
tools::PakGameObj Jingle() {
    tools::PakGameObj o;
    o.name = "Jingle";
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
    tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource("StartupControlVK3380")});
    tools::WriteGameObjChunk(w, {LogicObject("StartupControl", "StartupControlVK3380"), Jingle()});
    tools::WriteStreamedDataStart(w);
    return Save(w, root, "Data/Startup.pak");
}

// The player's stand-in: the crate model with the hero's logic.
tools::PakGameObj Hero() {
    tools::PakGameObj o = scenedemo::CrateModel("Hero", 0.0f, 0.0f, -4.0f);
    o.hasLogic = true;
    o.logic.className = "DemoHero";
    return o;
}

huddemo::PlainWindow PlainQuad(const std::string& name, uint32_t crc, uint32_t screen, float x, float y, float width,
                              float height, uint32_t colour, uint32_t flags, uint32_t priority) {
    huddemo::PlainWindow p;
    p.name = name;
    p.crc = crc;
    p.screen = screen;
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = width, p.pos[3] = height;
    p.colour = colour;
    p.flags = flags;
    p.priority = priority;
    return p;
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

// The playable level: the showcase's courtyard environment and scene, the hero, its camera, the
// level control, the fountain's zone and watcher and the play-time clock.
bool SaveArena(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kArenaPackage, "game", "arena: universe 0's root");
    std::vector<tools::PakGameObj> objects;
    std::vector<tools::PakResource> classes;
    const scenedemo::ScenePatches scene = scenedemo::AddDemoScene(w, objects, classes);
    for (const char* name : {"DemoHero", "DemoFollowCamera", "DemoLevelControl", "ZoneManager", "TimeStamp", "ClickableHUD"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(Hero());
    objects.push_back(LogicObject("HeroCamera", "DemoFollowCamera"));
    objects.push_back(LogicObject("LevelControl", "DemoLevelControl"));
    objects.push_back(LogicObject("FountainWatcher", "ZoneManager"));
    objects.push_back(LogicObject("SectionBorderWatcher", "ZoneManager"));
    objects.push_back(LogicObject("PlayTime", "TimeStamp"));
    objects.push_back(SaveButton());
    objects.push_back(FountainZone());
    objects.push_back(SectionBorderZone());
    tools::WriteLibrary(w, kLogicLibrary, classes);
    // The SAVE button's window: the lower screen's bottom right corner, a filled quad (0x20) that is hit-tested (0x100), shown by the
    // button.
    huddemo::WritePlainWindowLibrary(w, {PlainQuad("SaveButton", tools::PakCrc("SaveButton"), 1, 0.75f, 0.8f, 0.25f, 0.2f, 0x20A040FFu, 0x120, 50)});
    const tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
    tools::WriteEnvironments(w, {scenedemo::CourtyardEnvironment(courtyard, occlusion)});
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    scenedemo::WriteDemoSceneStreamed(w, scene);
    return Save(w, root, "Data/Arena.pak");
}

// The start-up prefix of every input script, read from Input/startup-prefix.txt: its first
// line "# offset P" gives the frames it takes (a multiple of 10), its steps come before every
// script's own.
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

// Each input script of the game: "# offset P", the start-up prefix, then its steps moved on by
// P frames (comment lines kept as they are).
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
    for (const char* name : {"walk", "startup", "save", "continue", "resave", "delete"}) {
        std::string text;
        if (!ReadText(std::string(VK_GAME_INPUT_DIR) + "/" + name + ".txt", &text)) return false;
        std::string out = "# offset " + std::to_string(offset) + "\n# start Start\n" + prefix;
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

// The game HUD (never paused): the transition screen's full-screen window (found by its CRC)
// and the HUD objects: the game's HUD manager and the transition screen.
bool SaveGameHud(const std::string& root) {
    constexpr uint32_t kTransitionWindowCRC = 0x691310B2u;
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kGameHudPackage, "game", "game HUD (never paused)");
    huddemo::PlainWindow quad;
    quad.name = "TransitionScreen";
    quad.crc = kTransitionWindowCRC;
    quad.colour = 0x000000FFu;
    quad.priority = 1000;
    quad.flags = 0x31;  // the upper screen's wide variant, drawn as a filled quad
    huddemo::WritePlainWindowLibrary(w, {quad, PlainQuad("SavingIcon", 0x8F486A0Cu, 0, 0.86f, 0.80f, 0.10f, 0.14f, 0xF0C020FFu, 0x30, 900),
                                         PlainQuad("WindowBackground", 0x0F7C4BF2u, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, 0x20, 800),
                                         PlainQuad("WindowFrame", 0xBD4021A8u, 1, 0.1f, 0.2f, 0.8f, 0.6f, 0x3050A0FFu, 0x20, 810)});
    std::vector<tools::PakResource> classes;
    std::vector<tools::PakGameObj> objects;
    // The HUD's managers: modal windows, error popups, touch buttons and the saving icon.
    for (const auto& [name, className] : std::vector<std::pair<std::string, std::string>>{
             {"HUDManager", "HUDManagerVK3380"},
             {"TransitionScreen", "HUDTransitionScreen"},
             {"WindowManager", "HUDWindowManager"},
             {"PopupManager", "HUDPopupManager"},
             {"TouchManager", "ClickableHUDManager"},
             {"SavingIcon", "HUDSaving"}}) {
        classes.push_back(tools::LogicResource(className));
        objects.push_back(LogicObject(name, className));
    }
    tools::WriteLibrary(w, kLogicLibrary, classes);
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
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
             {"ZoneWatcherTemplate", "ZoneManager"},
             {"UniverseManager", "UniverseManager"},
             {"SaveGameManager", "SaveGameManager"}}) {
        managers.push_back(tools::LogicResource(className));
        managerObjects.push_back(LogicObject(name, className));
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
        "2 activate 999\n"
        "1 load 4      # Startup\n";
    mkdir((root + "/Debug").c_str(), 0755);
    if (!tools::WriteHostFile(root + "/Debug/PackageScript.txt", script)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Debug/PackageScript.txt\n", root.c_str());
        return false;
    }
    return WriteInputScripts(root);
}

}  // namespace gamerom
