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
    tools::WriteLibrary(w, kLogicLibrary, classes);
    const tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
    tools::WriteEnvironments(w, {scenedemo::CourtyardEnvironment(courtyard, occlusion)});
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    scenedemo::WriteDemoSceneStreamed(w, scene);
    return Save(w, root, "Data/Arena.pak");
}

// The start-up prefix of every input script (nothing until the start-up flow exists).
constexpr uint32_t kStartupOffset = 0;
constexpr const char* kStartupPrefix = "";

// Each input script of the game: "# offset P", the start-up prefix, then its steps moved on by
// P frames (comment lines kept as they are).
bool WriteInputScripts(const std::string& root) {
    mkdir((root + "/Input").c_str(), 0755);
    for (const char* name : {"walk"}) {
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
    huddemo::WritePlainWindowLibrary(w, {quad});
    tools::WriteLibrary(w, kLogicLibrary,
                        {tools::LogicResource("HUDManagerVK3380"), tools::LogicResource("HUDTransitionScreen")});
    tools::WriteGameObjChunk(w, {LogicObject("HUDManager", "HUDManagerVK3380"),
                                 LogicObject("TransitionScreen", "HUDTransitionScreen")});
    tools::WriteStreamedDataStart(w);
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
             {"ZoneWatcherTemplate", "ZoneManager"},
             {"UniverseManager", "UniverseManager"},
             {"LevelBoot", "DemoLevelBoot"}}) {
        managers.push_back(tools::LogicResource(className));
        managerObjects.push_back(LogicObject(name, className));
    }
    tools::WriteLibrary(main, kLogicLibrary, managers);
    tools::WriteGameObjChunk(main, managerObjects);
    tools::WriteStreamedDataStart(main);

    // Anim.pak: the walker's animations, as the showcase writes them.
    tools::PakWriter anim;
    tools::WriteAnimDemoPackage(anim, tools::kAnimDemoIndex);

    if (!Save(main, root, "Data/Main.pak") || !Save(anim, root, "Data/Anim.pak") || !SaveArena(root) ||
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
