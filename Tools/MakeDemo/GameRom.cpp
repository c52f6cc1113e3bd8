// The game ROM's packages.
#include "Tools/MakeDemo/GameRom.h"

#include <cstdio>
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

// The playable level: the showcase's courtyard environment and scene.
bool SaveArena(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kArenaPackage, "game", "arena: universe 0's root");
    std::vector<tools::PakGameObj> objects;
    std::vector<tools::PakResource> classes;
    const scenedemo::ScenePatches scene = scenedemo::AddDemoScene(w, objects, classes);
    tools::WriteLibrary(w, kLogicLibrary, classes);
    const tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
    tools::WriteEnvironments(w, {scenedemo::CourtyardEnvironment(courtyard, occlusion)});
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    scenedemo::WriteDemoSceneStreamed(w, scene);
    return Save(w, root, "Data/Arena.pak");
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
    quad.flags = 0x11;  // the upper screen's wide variant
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
    tools::WriteLibrary(main, kLogicLibrary, {tools::LogicResource("DemoFlagProbe")});
    tools::WriteGameObjChunk(main, {LogicObject("FlagProbe", "DemoFlagProbe")});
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
        "1 load 10     # Arena: the playable level\n"
        "1 load 12     # Anim: the walker's animations\n"
        "1 load 999    # GameHUD\n"
        "2 activate 10\n"
        "2 activate 12\n"
        "2 activate 999\n";
    mkdir((root + "/Debug").c_str(), 0755);
    if (!tools::WriteHostFile(root + "/Debug/PackageScript.txt", script)) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Debug/PackageScript.txt\n", root.c_str());
        return false;
    }
    return true;
}

}  // namespace gamerom
