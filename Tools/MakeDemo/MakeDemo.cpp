// Writes the demo ROM directory that the game runs on: the main package, the packages it
// lists, and the scripted package commands of the demo run (Debug/PackageScript.txt).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"
#include "Tools/MakeDemo/GameRom.h"
#include "Tools/MakeDemo/RefResDemo.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"
#include "Tools/Lib/soundbank/SoundDemo.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/FoliageFixtures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

using tools::LogicResource;

constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kResourcesListLibrary = 58;
constexpr uint32_t kTypeLogicCode = 1;

tools::PakResource List(const std::string& name, const std::vector<std::string>& logicRefs) {
    tools::PakResource r;
    r.name = name;
    for (const std::string& ref : logicRefs) r.refs.push_back({kTypeLogicCode, tools::PakCrc(ref)});
    r.hasBody = false;
    return r;
}

// A string table of the demo level: the demo movie's subtitle, two timed sub-strings.
tools::PakStringTable DemoLevelStrings(const char* name, uint32_t mask, const std::u16string& line1,
                                       const std::u16string& line2) {
    tools::PakStringTable t;
    t.name = name;
    t.languageMask = mask;
    t.rows.push_back({"DemoMovieSubtitle", {line1, line2}, {{0.0f, 2.0f}, {2.0f, 4.0f}}});
    return t;
}

// Parameter data of a DemoStateCycler: size, updates per state, label.
tools::PakParamBlock CyclerParams(uint32_t id, uint32_t updatesPerState, const std::string& label) {
    std::vector<uint8_t> content(28, 0);
    for (uint32_t i = 0; i < 4; ++i) content[i] = uint8_t(updatesPerState >> (8 * i));
    for (size_t i = 0; i < label.size() && i < 23; ++i) content[4 + i] = uint8_t(label[i]);
    return {id, tools::PakParamBlock::Blob(content)};
}

tools::PakGameObj Cycler(const std::string& name, const std::string& className, uint32_t flags,
                         const tools::PakParamBlock& params) {
    tools::PakGameObj o;
    o.name = name;
    o.flags = flags;
    o.hasLogic = true;
    o.logic.className = className;
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = params;
    return o;
}

// A zone of the demo level: a 6 x 4 rectangle 2.5 high, with cube-map data.
tools::PakGameObj Courtyard() {
    tools::PakGameObj o;
    o.name = "Courtyard";
    o.type = 262;
    o.position[0] = 4.0f;
    o.zone.flags = 0x2;
    o.zone.height = 2.5f;
    o.zone.points = {{-3.0f, 0.0f, -2.0f}, {3.0f, 0.0f, -2.0f}, {3.0f, 0.0f, 2.0f}, {-3.0f, 0.0f, 2.0f}};
    o.infoSubChunks = {tools::ZoneCubeMapSubChunk(1, 6)};
    return o;
}

// The demo parts' script lines merged in frame order (commands run in the order they are listed).
std::string SortedByFrame(const std::string& text) {
    std::vector<std::pair<unsigned long, std::string>> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        lines.emplace_back(std::strtoul(line.c_str(), nullptr, 10), line);
        pos = end + 1;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& l : lines) out += l.second + "\n";
    return out;
}

// (A file that cannot be written is named with the reason by the writer.)
bool Save(tools::PakWriter& w, const std::string& root, const char* path) { return w.SaveToRom(root, path); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: MakeDemo OUTDIR\n       MakeDemo --game OUTDIR\n       MakeDemo --game-front-end OUTDIR\n"
                    "Writes the demo ROM directory (packages and the package script) to OUTDIR; with --game the game "
                    "ROM instead, with --game-front-end the game ROM with the game's own front end.\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--game") == 0) return gamerom::WriteGameRom(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--game-front-end") == 0) return gamerom::WriteGameRom(argv[2], true) ? 0 : 1;
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: MakeDemo OUTDIR | MakeDemo --game OUTDIR | MakeDemo --game-front-end OUTDIR\n");
        return 2;
    }
    const std::string root = argv[1];

    // Main.pak: the package list (Level depends on Common; Missing has no file) and the
    // game-wide resources.
    tools::PakWriter main;
    main.FileHeader();
    tools::WritePackageHeader(main, 1, "demo", "main package");
    tools::WritePackageList(main, {{2, "Level", {3}}, {3, "Common", {}}, {4, "Missing", {}}, {5, "DemoLevel", {}},
                                   tools::TexResDemoListEntry(),
                                   {streamlevel::kStreamLevelIndex, "StreamLevel", {}}, huddemo::HudDemoListEntry(),
                                   soundbank::SoundDemoListEntry(), {tools::kAnimDemoIndex, "Anim", {}}});
    tools::WriteLibrary(main, kLogicLibrary, {LogicResource("GameManager"), LogicResource("HudManager")});
    tools::WriteLibrary(main, kResourcesListLibrary, {List("MainList", {"GameManager", "HudManager"})});
    tools::WriteStreamedDataStart(main);

    // Common.pak: resources shared with the level.
    tools::PakWriter common;
    common.FileHeader();
    tools::WritePackageHeader(common, 3, "demo", "common objects");
    tools::WriteLibrary(common, kLogicLibrary, {LogicResource("Door"), LogicResource("Switch"), LogicResource("Pickup")});
    tools::WriteDemoModels(common);
    tools::WriteStreamedDataStart(common);

    // Level.pak: its own resources, one shared with Common by (CRC, type), and one entry for
    // another language column, which is not loaded.
    tools::PakWriter level;
    level.FileHeader();
    tools::WritePackageHeader(level, 2, "demo", "level");
    tools::WriteLibrary(level, kLogicLibrary, {LogicResource("Enemy"), LogicResource("Pickup"), LogicResource("SubtitleFr", 0x2)});
    tools::WriteLibrary(level, kResourcesListLibrary, {List("LevelList", {"Enemy", "Pickup"})});
    tools::WriteDemoFoliage(level);
    tools::WriteStreamedDataStart(level);

    // DemoLevel.pak: objects whose logic classes come from the game's class registry: two
    // running state cyclers, an inactive one, and one whose class the game does not know;
    // and a zone.
    tools::PakWriter demo;
    demo.FileHeader();
    tools::WritePackageHeader(demo, 5, "demo", "demo level");
    // Column 0 English, column 1 French; the demo movie's subtitles, two timed lines (upper
    // case: the demo HUD font has no lower-case glyphs).
    tools::WriteLanguageMap(demo, {1, 2});
    tools::WriteStringTableLibrary(
        demo, {DemoLevelStrings("DemoLevelTextEn", 0x1, u"A LANTERN GLOWS", u"THE SQUARES TURN"),
               DemoLevelStrings("DemoLevelTextFr", 0x2, u"UNE LANTERNE BRILLE", u"LES CARRES TOURNENT")});
    std::vector<tools::PakResource> demoClasses = {LogicResource("DemoStateCycler"), LogicResource("MissingClass")};
    std::vector<tools::PakGameObj> demoObjects = {
        Cycler("Lamp", "DemoStateCycler", 0x1, CyclerParams(0xFFFFFFFFu, 4, "Lamp")),
        Cycler("Beacon", "DemoStateCycler", 0x1, CyclerParams(0xFFFFFFFFu, 6, "Beacon")),
        Cycler("Spare", "DemoStateCycler", 0x0, CyclerParams(0xFFFFFFFFu, 5, "Spare")),
        Cycler("Stranger", "MissingClass", 0x1, CyclerParams(0xFFFFFFFFu, 5, "Stranger")), Courtyard()};
    // A camera riding a spline, lights, and lanterns that switch off by distance.
    for (const std::string& c : tools::DemoKindLogicClasses()) demoClasses.push_back(LogicResource(c));
    for (const tools::PakGameObj& o : tools::DemoKindObjects()) demoObjects.push_back(o);
    const scenedemo::ScenePatches sceneWords = scenedemo::AddDemoScene(demo, demoObjects, demoClasses);
    // A logic object that reaches the level through the facade tables only: it turns the crate,
    // finds the lanterns by a radius query and kills the spare cycler at its 40th update; then it
    // throws a scene crate, fades another, recolours a third, gives the walker the glass's
    // shadow record and hangs a rope from the lamp.
    {
        tools::PakGameObj probe;
        probe.name = "FacadeProbe";
        probe.hasLogic = true;
        probe.logic.className = "DemoFacadeProbe";
        probe.logic.hasParamBlock = true;
        tools::PakWriter p;
        p.U32(tools::PakCrc("Crate"));
        p.U32(tools::PakCrc("Spare"));
        p.F32(1.0f);
        p.U32(tools::PakCrc("DemoWalker"));
        p.U32(tools::PakCrc("Head"));
        p.U32(tools::PakCrc("HudDemoStyle"));
        p.U32(tools::PakCrc("DemoCrate4"));
        p.U32(tools::PakCrc("DemoCrate5"));
        p.U32(tools::PakCrc("DemoCrate3"));
        p.U32(tools::PakCrc("Glass"));
        p.U32(tools::PakCrc("DemoLamp"));
        probe.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(p.Data())};
        demoObjects.push_back(probe);
        demoClasses.push_back(LogicResource("DemoFacadeProbe"));
    }
    // Logic objects without a parameter block: the one that plays the demo movie on the lower
    // screen at frame 60, the one that makes the level's sound (music, ambiance, the lanterns'
    // cues) and the one that plays the level's cutscene DemoIntro at frame 30 (START skips it).
    const std::pair<const char*, const char*> directors[] = {
        {"MoviePlayer", "DemoMovieLogic"}, {"SoundDirector", "DemoSoundLogic"}, {"CutsceneDirector", "DemoCutsceneLogic"}};
    for (const auto& [name, className] : directors) {
        tools::PakGameObj director;
        director.name = name;
        director.hasLogic = true;
        director.logic.className = className;
        demoObjects.push_back(director);
        demoClasses.push_back(LogicResource(className));
    }
    tools::WriteLibrary(demo, kLogicLibrary, demoClasses);
    // The cutscene: its chunk table, end pose and first chunk load with the package, the later
    // chunks stream in around its clock; the audio cue its spoken line names (and the cue's
    // sound, which carries the line's category) come first.
    tools::WriteStreamedLibrary(demo, kChunk_AudioSoundLib, {tools::DemoIntroLineSound()});
    tools::WriteStreamedLibrary(demo, kChunk_AudioCueLib, {tools::DemoIntroLineCue()});
    std::vector<tools::PakStreamedEntry> cutscenes;
    for (const tools::AnimClip& c : tools::DemoAnimClips()) {
        if (c.name != "DemoWalk") continue;
        const tools::CutsceneLayout intro = tools::DemoIntroLayout(c);
        tools::PakStreamedEntry e;
        e.name = "DemoIntro";
        e.body = tools::CutsceneBody(intro);
        e.streamed = tools::CutsceneStreamed(intro);
        e.preload = 1;
        cutscenes.push_back(e);
    }
    const std::vector<size_t> cutscenePatches = tools::WriteStreamedLibrary(demo, kChunk_CutSceneLib, cutscenes);
    // Particle types, then emitters with fields and an instance (the particles tool runs them).
    tools::WriteLibrary(demo, tools::kParticleTypeLibrary, tools::DemoParticleTypes());
    for (const tools::PakGameObj& o : tools::DemoParticleObjects()) demoObjects.push_back(o);
    tools::PakOctree courtyard = tools::DemoCourtyardOctree();
    // The showcase draws its courtyard unlit (the prim colour under the texture): its one light
    // stands far off for the shadows and would leave the floor dark.
    for (tools::PakOctreeMaterial& m : courtyard.materials) m.flags |= 0x20;
    {
        // The courtyard environment, with the sound occlusion map of its wall and doorway.
        const std::vector<uint8_t> occlusion = soundbank::OcclusionChunkBody(soundbank::DemoCourtyardOcclusion());
        tools::PakEnvironment e = scenedemo::CourtyardEnvironment(courtyard, occlusion);
        e.lightGridCRCs = {tools::PakCrc("CourtyardGrid")};
        tools::WriteEnvironments(demo, {e});
    }
    tools::WriteGameObjChunk(demo, demoObjects);
    tools::WriteStreamedDataStart(demo);
    scenedemo::WriteDemoSceneStreamed(demo, sceneWords);
    tools::WriteStreamedData(demo, cutscenes, cutscenePatches);

    // Anim.pak: the walker skeleton and mesh, its animations, cues and trees.
    tools::PakWriter anim;
    tools::WriteAnimDemoPackage(anim, tools::kAnimDemoIndex);

    if (!Save(anim, root, "Data/Anim.pak") || !Save(main, root, "Data/Main.pak") ||
        !Save(common, root, "Data/Common.pak") ||
        !Save(level, root, "Data/Level.pak") || !Save(demo, root, "Data/DemoLevel.pak") ||
        !tools::SaveTexResDemo(root) || !streamlevel::WriteStreamLevel(root) || !huddemo::WriteHudDemo(root) ||
        !soundbank::SaveSoundDemo(root)) {
        return 1;
    }

    // The scripted run (see PKDebugScript).
    const std::string script =
        "# <frame> load|unload|forceunload|activate|deactivate <package index>\n"
        "1 load 5      # DemoLevel: objects with logic\n"
        "2 load 2      # Level: its dependency Common (3) loads first\n"
        "3 load 12     # Anim: animations whose key data loads with them\n"
        "1 optional 4  # Missing: the run goes on without it\n"
        "4 load 4      # Missing: no file, fails with message 13\n"
        "5 activate 5  # DemoLevel (asked again until its load has finished)\n"
        "6 load 3      # Common again: reference count 2\n"
        "8 activate 3\n"
        "8 activate 2\n"
        "10 activate 5\n"
        "20 unload 3   # Common: count 1, Level still depends on it\n"
        "20 activate 5\n"
        "25 deactivate 2\n"
        "26 unload 2   # Level goes, then Common with its last reference\n"
        "40 unload 4\n" +
        SortedByFrame(std::string(tools::TexResDemoScript()) + streamlevel::StreamLevelScript() +
                      huddemo::HudDemoScript() + soundbank::SoundDemoScript());
    const std::string path = root + "/Debug/PackageScript.txt";
    mkdir((root + "/Debug").c_str(), 0755);
    return tools::WriteHostFile(path, script) ? 0 : 1;
}
