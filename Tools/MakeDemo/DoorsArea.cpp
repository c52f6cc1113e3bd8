// The gated yard.
#include "Tools/MakeDemo/DoorsArea.h"

#include <cmath>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SimpleDoor.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Switch.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/HazardsArea.h"

namespace doorsarea {

namespace {

constexpr uint32_t kHierarchyLib = 5, kAnimLib = 6, kCueLib = 52, kTreeLib = 53;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFD7FFFFu;
constexpr float kHalfPi = 1.57079633f;
// The gate's leaves: a weathered green, 0.2 m thick.
constexpr uint32_t kGateColour = 0x3C7850FFu;
constexpr float kLeafThickness = 0.2f;

const arena::Area& Area() { return arena::RequireArea("Doors"); }
uint32_t Crc(const char* name) { return tools::PakCrc(name); }

// A leaf's opening: its hinge bone at `hingeX` turning about the vertical by `angle` radians.
tools::AnimClipBone LeafTrack(const char* bone, float hingeX, float angle) {
    tools::AnimClipBone b;
    b.name = bone;
    const uint32_t steps = uint32_t(std::lround(kGateOpenTime * 10.0f));
    for (uint32_t k = 0; k <= steps; ++k) {
        const float t = kGateOpenTime * float(k) / float(steps);
        // Eased in and out, as a heavy gate swings.
        const float f = 0.5f - 0.5f * std::cos(3.14159265f * t / kGateOpenTime);
        const float half = 0.5f * angle * f;
        b.times.push_back(t);
        b.pos.push_back({hingeX, 0.0f, 0.0f});
        b.rot.push_back(tools::AnimQuat{0.0f, std::sin(half), 0.0f, std::cos(half)});
    }
    return b;
}

}  // namespace

void AddDoorsGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "DoorsGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddDoorsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Switch", "SimpleDoor"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = Area();
    // The lever starts Off; pulled On, it opens the gate.
    tools::ParamBlockBuilder lever(Switch::kBlockSize);
    lever.U32(Switch::kOffResetPosition, 1);
    lever.Actions(Switch::kOffOnActions, {{Crc("Gate"), SimpleDoor::kAction_DoorOpen, {}}});
    objects.push_back(arena::WithLogic(hazardsarea::LeverPost(a, "GateLever", kLeverEast, kLeverAhead), "Switch", lever.Bytes()));

    // The gate: closed at first, opening with its clip's cue, without sounds, materials or
    // occluders; a box body across its width, passable once it is open.
    tools::ParamBlockBuilder gate(SimpleDoor::kBlockSize);
    for (uint32_t offset : {SimpleDoor::kOffClosingAnim, SimpleDoor::kOffMaterial, SimpleDoor::kOffClosingMatAnim,
                            SimpleDoor::kOffOpeningMatAnim, SimpleDoor::kOffClosedMatAnim, SimpleDoor::kOffClosedAnim,
                            SimpleDoor::kOffOpeningCue, SimpleDoor::kOffClosingCue, SimpleDoor::kOffOpenedAnim,
                            SimpleDoor::kOffOpenedMatAnim, SimpleDoor::kOffKeyBone}) {
        gate.U32(offset, kNone);
    }
    gate.U32(SimpleDoor::kOffOpeningAnim, Crc("GateOpenCue"));
    gate.U32(SimpleDoor::kOffStartsClosed, 1);
    tools::PakGameObj o = arena::MeshModel("Gate", a, "GateMesh", 0.0f, 0.0f, kGateAhead);
    o.recordWords = {{80, Crc("GateSkeleton")}, {84, Crc("GateMesh")}, {88, 1}, {276, gated::kBlendTreeCRC}};
    o.refResources = {{3, Crc("GateMesh")}, {24, gated::kBlendTreeCRC}, {23, Crc("GateOpenCue")}};
    o.hasPhysic = true;
    o.physic.bodyFlags = 0;
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = 1;
    o.physic.volumeEntries = 1;
    tools::ColVolume box;
    box.a = 0.5f * kGateWidth, box.b = 0.5f * kGateHeight, box.c = 0.5f * kLeafThickness;
    box.local[13] = 0.5f * kGateHeight;
    tools::AppendColVolume(o.physic.volumeData, box);
    objects.push_back(arena::WithLogic(o, "SimpleDoor", gate.Bytes()));
}

DoorsPatches WriteDoorsModels(tools::PakWriter& w) {
    DoorsPatches p;
    // The skeleton: a root and a hinge bone at each outer end of the gate.
    const float half = 0.5f * kGateWidth;
    tools::ModelHierarchy h;
    tools::ModelBone root;
    root.name = "GateRoot";
    tools::ModelBone left;
    left.name = "GateLeafL";
    left.parent = 0;
    left.local = tools::ModelMatrix::Translation(-half, 0.0f, 0.0f);
    tools::ModelBone right = left;
    right.name = "GateLeafR";
    right.local = tools::ModelMatrix::Translation(half, 0.0f, 0.0f);
    h.bones = {root, left, right};
    tools::PakResource skeleton;
    skeleton.name = "GateSkeleton";
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton});

    // The mesh: each leaf a box reaching from its hinge to the middle.
    tools::ModelGeometry g;
    g.sphere[0] = 0.0f, g.sphere[1] = 0.5f * kGateHeight, g.sphere[2] = 0.0f, g.sphere[3] = half + kGateHeight;
    g.distances[1] = g.distances[2] = g.distances[3] = 4000.0f;
    tools::ModelMaterial m;
    m.name = "GateMaterial";
    m.flags = 0x800;
    m.colour = kGateColour;
    m.shaded = true;
    g.materials.push_back(m);
    tools::ModelLOD l;
    const float t = 0.5f * kLeafThickness;
    const float leftLo[3] = {0.0f, 0.0f, -t}, leftHi[3] = {half - 0.02f, kGateHeight, t};
    const float rightLo[3] = {0.02f - half, 0.0f, -t}, rightHi[3] = {0.0f, kGateHeight, t};
    tools::AddDemoWalkerBox(l, 1, leftLo, leftHi, 0);
    tools::AddDemoWalkerBox(l, 2, rightLo, rightHi, 0);
    l.groups[0] = uint32_t(l.prims.size());
    g.lods.push_back(l);
    arena::WriteMeshes(w, {{"GateMesh", g}}, p.meshes);

    // The opening: both leaves swing a quarter turn away from the lever's side.
    tools::AnimClip open;
    open.name = "GateOpenClip";
    open.duration = kGateOpenTime;
    open.bones = {LeafTrack("GateLeafL", -half, -kHalfPi), LeafTrack("GateLeafR", half, kHalfPi)};
    tools::PakStreamedEntry e;
    e.name = open.name;
    e.body = tools::AnimBody(open);
    e.streamed = tools::AnimStreamedChunk(open);
    e.preload = 1;
    p.clips.push_back(e);
    p.clipPatches = tools::WriteStreamedLibrary(w, kAnimLib, p.clips);

    tools::PakResource cue;
    cue.name = "GateOpenCue";
    cue.body = tools::AnimCueBody({{open.name, 1, 1.0f, 0}});
    tools::WriteLibrary(w, kCueLib, {cue});

    tools::AnimTreeDef def;
    def.blenders = {{Crc("GatedTreeRoot"), 1, 0, 1, 1.0f}};
    def.leaves = {{gated::kAnimCue, 0, 0, "", 0}};
    def.links = {{0, 1}};
    tools::PakResource tree;
    tree.name = "GatedTree";
    tree.crc = gated::kBlendTreeCRC;
    tree.body = tools::AnimTreeBody(def);
    tools::WriteLibrary(w, kTreeLib, {tree});
    return p;
}

void WriteDoorsModelsStreamed(tools::PakWriter& w, const DoorsPatches& patches) {
    arena::WriteMeshesStreamed(w, patches.meshes);
    tools::WriteStreamedData(w, patches.clips, patches.clipPatches);
}

}  // namespace doorsarea
