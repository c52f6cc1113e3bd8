// The level's scripted ferry.
#include "Tools/MakeDemo/ScriptedArea.h"

#include <cmath>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/ScriptedEvents/SimpleScriptedEvents.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace scripted {

namespace {

constexpr uint32_t kHierarchyLib = 5, kAnimLib = 6, kGeometryLib = 7, kCueLib = 52, kTreeLib = 53;
// Where the first entry's data offset word lies in a one-entry library chunk.
constexpr size_t kFirstEntryOffsetWord = 12 + 16 + 12 + 12 + 12;
// Every query bit but the crawlable ones.
constexpr uint32_t kScriptedQueryMask = 0xFFD7FFFFu;
constexpr const char* kRootBone = "FerryRoot";
constexpr const char* kHullBone = "FerryHull";
// The boat's place from the area's start when it is called, and how far each slide takes it.
constexpr float kFerryEast = 6.0f, kFerryAhead = 8.0f, kFerryIn = 4.0f, kFerryOut = 6.0f;
constexpr float kBobHeight = 0.15f;
constexpr uint32_t kFerryCamPriority = 20;

const arena::Area& Area() { return arena::RequireArea("Scripted"); }

uint32_t Crc(const char* name) { return tools::PakCrc(name); }

float FerryX() { return Area().startX + kFerryEast; }
float FerryZ(float ahead) { return Area().startZ + kFerryAhead + ahead; }

// Key times every `step` seconds from 0 to `duration`.
std::vector<float> Times(float duration, float step) {
    std::vector<float> t;
    const uint32_t n = uint32_t(std::lround(duration / step));
    for (uint32_t k = 0; k <= n; ++k) t.push_back(float(k) * step);
    return t;
}

// The root's track: from `z0` to `z1` metres past the boat's place, turning from `yaw0` to
// `yaw1` radians about the vertical.
tools::AnimClipBone RootTrack(float duration, float z0, float z1, float yaw0, float yaw1) {
    tools::AnimClipBone b;
    b.name = kRootBone;
    b.times = Times(duration, 0.1f);
    for (float t : b.times) {
        const float f = t / duration;
        const float yaw = yaw0 + (yaw1 - yaw0) * f;
        b.pos.push_back({FerryX(), 0.0f, FerryZ(z0 + (z1 - z0) * f)});
        b.rot.push_back({0.0f, std::sin(0.5f * yaw), 0.0f, std::cos(0.5f * yaw)});
    }
    return b;
}

tools::AnimClipBone HullTrack(float duration, bool bob) {
    tools::AnimClipBone b;
    b.name = kHullBone;
    b.times = Times(duration, 0.1f);
    for (float t : b.times) b.pos.push_back({0.0f, bob ? kBobHeight * std::sin(2.0f * 3.14159265f * t / duration) : 0.0f, 0.0f});
    b.rot.assign(b.times.size(), tools::AnimQuat{});
    return b;
}

std::vector<tools::AnimClip> FerryClips() {
    constexpr float kPi = 3.14159265f;
    std::vector<tools::AnimClip> clips(4);
    clips[0].name = "FerryInClip";
    clips[0].duration = 3.0f;
    clips[0].bones = {RootTrack(3.0f, 0.0f, kFerryIn, 0.0f, 0.0f), HullTrack(3.0f, false)};
    clips[1].name = "FerryBobClip";
    clips[1].duration = 1.0f;
    clips[1].bones = {RootTrack(1.0f, kFerryIn, kFerryIn, 0.0f, 0.0f), HullTrack(1.0f, true)};
    // The turn: half way round; FerryCam comes in 0.2 s after its start and goes 0.2 s before
    // its end.
    clips[2].name = "FerryTurnClip";
    clips[2].duration = 2.0f;
    clips[2].bones = {RootTrack(2.0f, kFerryIn, kFerryIn, 0.0f, kPi), HullTrack(2.0f, false)};
    clips[2].events = {{0.2f, "FerryCamOn", 0, {Crc("FerryCam"), kFerryCamPriority}, SimpleScriptedEvents::kAnimEvent_CameraRegister},
                       {1.8f, "FerryCamOff", 0, {kFerryCamPriority}, SimpleScriptedEvents::kAnimEvent_CameraRelease}};
    clips[3].name = "FerryOutClip";
    clips[3].duration = 1.5f;
    clips[3].bones = {RootTrack(1.5f, kFerryIn, kFerryIn + kFerryOut, kPi, kPi), HullTrack(1.5f, false)};
    return clips;
}

// The boat: a hull 4 m long and 1.6 m wide with a cabin towards its bow, all on the hull bone.
tools::ModelGeometry FerryGeometry() {
    tools::ModelGeometry g;
    // The object stands at the world's origin, far from the boat: the sphere it is seen by covers
    // the boat's way (its place to 10 m north of it), and every distance keeps the one LOD.
    g.sphere[0] = FerryX(), g.sphere[1] = 0.7f, g.sphere[2] = FerryZ(0.5f * (kFerryIn + kFerryOut)), g.sphere[3] = 7.5f;
    g.distances[1] = g.distances[2] = g.distances[3] = 4000.0f;
    tools::ModelMaterial material;
    material.name = "FerryMaterial";
    material.flags = 0x800;
    material.colour = 0xE0782CFFu;
    material.shaded = true;
    g.materials.push_back(material);
    tools::ModelLOD l;
    const float hullLo[3] = {-0.8f, 0.0f, -2.0f}, hullHi[3] = {0.8f, 0.6f, 2.0f};
    const float cabinLo[3] = {-0.5f, 0.6f, 0.2f}, cabinHi[3] = {0.5f, 1.4f, 1.4f};
    tools::AddDemoWalkerBox(l, 1, hullLo, hullHi, 0);
    tools::AddDemoWalkerBox(l, 1, cabinLo, cabinHi, 0);
    l.groups[0] = uint32_t(l.prims.size());
    g.lods.push_back(l);
    return g;
}

}  // namespace

void AddScriptedGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "ScriptedGround", kScriptedQueryMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddScriptedArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    classes.push_back(tools::LogicResource("SimpleScriptedEvents"));
    classes.push_back(tools::LogicResource("Simple3DSound"));
    // The ferry: its object stays at the world's origin (where a respawn puts it back); its root
    // bone carries it to its place.
    tools::PakGameObj ferry = arena::AreaLogic("Ferry", a, "SimpleScriptedEvents", tools::FerryEvents().Bytes(), 0.0f);
    ferry.position[0] = ferry.position[1] = ferry.position[2] = 0.0f;
    ferry.type = 258;
    ferry.infoVersion = 18;
    ferry.recordWords = {{80, Crc("FerrySkeleton")}, {84, Crc("FerryMesh")}, {88, 1}, {276, Crc("FerryTree")}};
    ferry.refResources = {{3, Crc("FerryMesh")}, {24, Crc("FerryTree")}};
    for (const char* cue : {"FerryIn", "FerryBob", "FerryTurn", "FerryOut"}) ferry.refResources.push_back({23, Crc(cue)});
    objects.push_back(ferry);
    objects.push_back(arena::CrossZone("FerryDock", a, 10.0f, 12.0f));
    objects.push_back(arena::CrossZone("FerryBoard", a, 18.0f, 20.0f));
    objects.push_back(arena::AreaLogic("FerryBell", a, "Simple3DSound", {}, kFerryAhead + kFerryIn, kFerryEast));
    // The call: a stand-in trigger whose message list asks the ferry for its first event (a
    // trigger's action lists hold actions, and the ferry takes messages).
    objects.push_back(arena::CrossZone("FerryCallArea", a, 3.0f, 5.0f));
    tools::TriggerBlock call;
    call.name = "FerryCall";
    call.mode = 0;
    call.param = Crc("FerryCallArea");
    call.enterMessages = {{Crc("Ferry"), kMsg_ScriptedEventStart, {0}}};
    objects.push_back(arena::AreaLogic("FerryCall", a, "DemoTrigger", call.Bytes(), 4.0f));
}

FerryPatches WriteFerryModel(tools::PakWriter& w) {
    FerryPatches p;
    tools::ModelHierarchy h;
    tools::ModelBone root;
    root.name = kRootBone;
    root.local = tools::ModelMatrix::Translation(FerryX(), 0.0f, FerryZ(0.0f));
    tools::ModelBone hull;
    hull.name = kHullBone;
    hull.parent = 0;
    h.bones = {root, hull};
    tools::PakResource skeleton;
    skeleton.name = "FerrySkeleton";
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton});

    p.mesh = FerryGeometry();
    tools::PakResource mesh;
    mesh.name = "FerryMesh";
    mesh.body = tools::GeometryBody(p.mesh);
    p.meshOffsetWord = w.Size() + kFirstEntryOffsetWord;
    tools::WriteLibrary(w, kGeometryLib, {mesh});

    for (const tools::AnimClip& c : FerryClips()) {
        tools::PakStreamedEntry e;
        e.name = c.name;
        e.body = tools::AnimBody(c);
        e.streamed = tools::AnimStreamedChunk(c);
        e.preload = 1;
        p.clips.push_back(e);
    }
    p.clipPatches = tools::WriteStreamedLibrary(w, kAnimLib, p.clips);

    std::vector<tools::PakResource> cues;
    for (const char* name : {"FerryIn", "FerryBob", "FerryTurn", "FerryOut"}) {
        tools::PakResource r;
        r.name = name;
        r.body = tools::AnimCueBody({{std::string(name) + "Clip", 1, 1.0f, 0}});
        cues.push_back(r);
    }
    tools::WriteLibrary(w, kCueLib, cues);

    // One root over the node the events play on.
    tools::PakResource tree = arena::OneNodeTree("FerryTree", SimpleScriptedEvents::kCueCRC);
    tools::WriteLibrary(w, kTreeLib, {tree});
    return p;
}

void WriteFerryModelStreamed(tools::PakWriter& w, const FerryPatches& patches) {
    w.PatchU32(patches.meshOffsetWord, uint32_t(w.Size()));
    tools::WriteGeometryStreamed(w, patches.mesh);
    tools::WriteStreamedData(w, patches.clips, patches.clipPatches);
}

}  // namespace scripted
