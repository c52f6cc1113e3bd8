// The gated yard.
#include "Tools/MakeDemo/DoorsArea.h"

#include <cmath>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Key.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SecurityDoor.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/SimpleDoor.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/Switch.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace doorsarea {

namespace {

constexpr uint32_t kHierarchyLib = 5, kCueLib = 52, kTreeLib = 53;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFD7FFFFu;
constexpr float kHalfPi = 1.57079633f;
// The gate's leaves: a weathered green, 0.2 m thick.
constexpr uint32_t kGateColour = 0x3C7850FFu;
constexpr float kLeafThickness = 0.2f;
// The levers: a warm red post 1 m tall, a yellow handle.
constexpr uint32_t kPostColour = 0xC8402CFFu, kHandleColour = 0xE8C020FFu;
constexpr float kPostHeight = 1.0f;
// The vault: a steel grey slab 0.3 m thick; its hologram's lights dark red while locked, bright
// red while lit, green once put out.
constexpr uint32_t kVaultColour = 0x6A7078FFu;
constexpr float kVaultThickness = 0.3f;
constexpr uint32_t kLightDark = 0x501818FFu, kLightLit = 0xF02020FFu, kLightOut = 0x20E040FFu;
// The hologram's lock materials by row: base, lit, removed.
constexpr uint32_t kHoloLights[3][3] = {{0x7B1249ADu, 0x44009FCBu, 0x75EE9018u},
                                        {0xDC90ED86u, 0xB33423C8u, 0x9C14CB48u},
                                        {0x93B2463Du, 0x0EA85FAEu, 0xF60087E2u}};

const arena::Area& Area() { return arena::RequireArea("Doors"); }
uint32_t Crc(const char* name) { return tools::PakCrc(name); }

// A bone turning about `axis` (0 x, 1 y) from `from` to `to` radians over `duration`, eased in
// and out, standing at `at` from its parent.
tools::AnimClipBone TurnTrack(const char* bone, const float at[3], int axis, float from, float to, float duration) {
    tools::AnimClipBone b;
    b.name = bone;
    const uint32_t steps = uint32_t(std::lround(duration * 10.0f));
    for (uint32_t k = 0; k <= steps; ++k) {
        const float t = duration * float(k) / float(steps);
        const float f = 0.5f - 0.5f * std::cos(3.14159265f * t / duration);
        const float half = 0.5f * (from + (to - from) * f);
        b.times.push_back(t);
        b.pos.push_back({at[0], at[1], at[2]});
        b.rot.push_back(axis == 0 ? tools::AnimQuat{std::sin(half), 0.0f, 0.0f, std::cos(half)}
                                  : tools::AnimQuat{0.0f, std::sin(half), 0.0f, std::cos(half)});
    }
    return b;
}

// The switch's tuning on the lever's geometry: reached from 1.5 m, the handle's pull as its
// operating animation; with `holdsHero`, the hero is placed on the spot bone in front of it and
// held for his animation 0 (his ground idle standing in for a pull of his own); no other
// animations, materials or cues.
std::vector<uint8_t> LeverGeometryBlock(bool holdsHero) {
    using S = Switch;
    tools::ParamBlockBuilder b(S::kSettingsSize, S::kSettingsCRC);
    for (uint32_t offset : {S::kSetAnim3, S::kSetAnimEnable, S::kSetHeroAnim1, S::kSetAnimDisable, S::kSetAnimReverse,
                            S::kSetAimBone, S::kSetOnCue, S::kSetOffCue}) {
        b.U32(offset, kNone);
    }
    b.U32(S::kSetAnimOperate, Crc("LeverPullCue"));
    b.U32(S::kSetHeroAnim0, holdsHero ? tools::kHeroSlot_GroundIdle.crc : kNone);
    b.U32(S::kSetSpotBone, holdsHero ? Crc("LeverSpot") : kNone);
    b.U32(S::kSetWebShotTarget, 0);
    b.F32(S::kSetRange, kLeverRange);
    return b.Bytes();
}

// A bone sliding by `rise` metres up over `duration`, eased in and out, from `at`.
tools::AnimClipBone SlideTrack(const char* bone, const float at[3], float from, float to, float duration) {
    tools::AnimClipBone b;
    b.name = bone;
    const uint32_t steps = uint32_t(std::lround(duration * 10.0f));
    for (uint32_t k = 0; k <= steps; ++k) {
        const float t = duration * float(k) / float(steps);
        const float f = 0.5f - 0.5f * std::cos(3.14159265f * t / duration);
        b.times.push_back(t);
        b.pos.push_back({at[0], at[1] + from + (to - from) * f, at[2]});
        b.rot.push_back(tools::AnimQuat{0.0f, 0.0f, 0.0f, 1.0f});
    }
    return b;
}

// The vault's tuning on its geometry: its slide up and down, the hologram of three lights at
// its hologram bone, the key slot; no materials, linked object or cues.
std::vector<uint8_t> VaultGeometryBlock() {
    using D = SecurityDoor;
    tools::ParamBlockBuilder b(D::kSettingsSize, D::kSettingsCRC);
    for (uint32_t off = 12; off < D::kSettingsSize; off += 4) b.U32(off, kNone);
    b.U32(D::kSetOpeningAnim, Crc("VaultOpenCue"));
    b.U32(D::kSetClosingAnim, Crc("VaultCloseCue"));
    b.U32(D::kSetKeyBone, Crc("VaultKeySlot"));
    b.U32(D::kSetHologramBone, Crc("VaultHoloBone"));
    b.U32(D::kSetHologram, Crc("VaultHologram"));
    return b.Bytes();
}

}  // namespace

tools::PakGameObj LeverPost(const arena::Area& a, const std::string& name, float east, float ahead, bool holdsHero) {
    tools::PakGameObj o =
        arena::PlacedModel(a, name, holdsHero ? "LeverPostMesh" : "FreeLeverPostMesh", east, 0.0f, ahead, true);
    for (auto& word : o.recordWords) {
        if (word.first == 80) word.second = Crc("LeverSkeleton");
    }
    o.recordWords.push_back({88, 1});
    o.recordWords.push_back({276, gated::kBlendTreeCRC});
    o.refResources.push_back({24, gated::kBlendTreeCRC});
    o.refResources.push_back({23, Crc("LeverPullCue")});
    arena::AddBoxBody(o, 0.1f, 0.5f * kPostHeight, 0.1f, 0.5f * kPostHeight);
    return o;
}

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
    lever.Actions(Switch::kOffOnActions, {{Crc("DoorsGate"), SimpleDoor::kAction_DoorOpen, {}}});
    objects.push_back(arena::WithLogic(LeverPost(a, "GateLever", kLeverEast, kLeverAhead, true), "Switch", lever.Bytes()));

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
    tools::PakGameObj o = arena::MeshModel("DoorsGate", a, "GateMesh", 0.0f, 0.0f, kGateAhead);
    o.recordWords = {{80, Crc("GateSkeleton")}, {84, Crc("GateMesh")}, {88, 1}, {276, gated::kBlendTreeCRC}};
    o.refResources = {{3, Crc("GateMesh")}, {24, gated::kBlendTreeCRC}, {23, Crc("GateOpenCue")}};
    arena::AddBoxBody(o, 0.5f * kGateWidth, 0.5f * kGateHeight, 0.5f * kLeafThickness, 0.5f * kGateHeight);
    objects.push_back(arena::WithLogic(o, "SimpleDoor", gate.Bytes()));

    // The key pads: each hands its key card straight to the hero as he crosses it.
    classes.push_back(tools::LogicResource("Key"));
    classes.push_back(tools::LogicResource("SecurityDoor"));
    const char* keys[3] = {"KeyA", "KeyB", "KeyC"};
    for (int i = 0; i < 3; ++i) {
        const std::string pad = std::string("KeyPad") + char('A' + i);
        objects.push_back(arena::Centred(arena::CrossZone(pad, a, kKeyPadAhead[i] - 1.0f, kKeyPadAhead[i] + 1.0f)));
        objects.push_back(arena::HeroZoneTrigger(
            pad + "Trigger", objects.back(),
            {{Crc(keys[i]), Key::kAction_KeyGive, {Crc("Hero"), 0, 0, 0, kNone, 0}}}, {}, true));
        tools::ParamBlockBuilder key(Key::kBlockSize);
        key.U32(Key::kOffDoor, Crc("VaultDoor"));
        key.U32(Key::kOffSettings, Crc("VaultKeyData"));
        objects.push_back(arena::WithLogic(arena::MeshModel(keys[i], a, scenedemo::kDebrisLootMesh, 0.0f, 1.0f, kKeyPadAhead[i]),
                                           "Key", key.Bytes()));
    }
    // The vault: three lock lights, open from either side once they are out.
    tools::ParamBlockBuilder vault(SecurityDoor::kBlockSize);
    vault.U32(SecurityDoor::kOffDirectionMode, 2);
    vault.F32(SecurityDoor::kOffTimedSeconds, 0.0f);
    vault.U32(SecurityDoor::kOffKind, SecurityDoor::kKind_ThreeLights);
    vault.U32(SecurityDoor::kOffPuzzle, kNone);
    tools::PakGameObj v = arena::MeshModel("VaultDoor", a, "VaultMesh", 0.0f, 0.0f, kVaultAhead);
    v.recordWords = {{80, Crc("VaultSkeleton")}, {84, Crc("VaultMesh")}, {88, 1}, {276, gated::kBlendTreeCRC}};
    v.refResources = {{3, Crc("VaultMesh")}, {24, gated::kBlendTreeCRC}, {23, Crc("VaultOpenCue")}, {23, Crc("VaultCloseCue")}};
    arena::AddBoxBody(v, 0.5f * kVaultWidth, 0.5f * kVaultHeight, 0.5f * kVaultThickness, 0.5f * kVaultHeight);
    objects.push_back(arena::WithLogic(v, "SecurityDoor", vault.Bytes()));
    // The hologram the vault copies, kept out of sight under the yard.
    objects.push_back(arena::MeshModel("VaultHologram", a, "VaultHologramMesh", 0.0f, -20.0f, kVaultAhead));
}

void AddDoorsBlocks(std::vector<tools::PakParamEntry>& entries) {
    tools::ParamBlockBuilder s(Key::kSettingsSize, Key::kSettingsCRC);
    s.U32(Key::kSetFx, kNone);
    entries.push_back(arena::BlockEntry("VaultKeyData", Crc("VaultKeyData"), s.Bytes()));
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
    // The lever: its post and the handle's pivot on top of it.
    tools::ModelHierarchy leverBones;
    tools::ModelBone post;
    post.name = "LeverRoot";
    tools::ModelBone handle;
    handle.name = "LeverHandle";
    handle.parent = 0;
    handle.local = tools::ModelMatrix::Translation(0.0f, kPostHeight, 0.0f);
    // Where the hero stands to pull it: 0.9 m in front of the post and 0.7 m to its right as he
    // faces it, turned towards it.
    tools::ModelBone spot;
    spot.name = "LeverSpot";
    spot.parent = 0;
    spot.local.m[0] = -1.0f, spot.local.m[10] = -1.0f;
    spot.local.m[12] = -0.7f, spot.local.m[14] = 0.9f;
    leverBones.bones = {post, handle, spot};
    tools::PakResource leverSkeleton;
    leverSkeleton.name = "LeverSkeleton";
    leverSkeleton.body = tools::HierarchyBody(leverBones);
    // The vault: a root, the slab that slides up, the key slot and the hologram above it on the
    // side the hero comes from.
    tools::ModelHierarchy vaultBones;
    tools::ModelBone vaultRoot;
    vaultRoot.name = "VaultRoot";
    tools::ModelBone slab;
    slab.name = "VaultSlab";
    slab.parent = 0;
    tools::ModelBone slot = slab;
    slot.name = "VaultKeySlot";
    slot.local = tools::ModelMatrix::Translation(1.4f, 1.2f, -0.3f);
    tools::ModelBone holo = slab;
    holo.name = "VaultHoloBone";
    holo.local = tools::ModelMatrix::Translation(0.0f, kVaultHeight + 0.4f, -0.3f);
    vaultBones.bones = {vaultRoot, slab, slot, holo};
    tools::PakResource vaultSkeleton;
    vaultSkeleton.name = "VaultSkeleton";
    vaultSkeleton.body = tools::HierarchyBody(vaultBones);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton, leverSkeleton, vaultSkeleton});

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
    // The lever's mesh: a warm red post and a yellow handle; its geometry carries the switch's
    // tuning.
    tools::ModelGeometry lever;
    lever.sphere[1] = 0.75f, lever.sphere[3] = 1.0f;
    lever.distances[1] = lever.distances[2] = lever.distances[3] = 4000.0f;
    tools::ModelMaterial postColour = m, handleColour = m;
    postColour.name = "LeverPostMaterial";
    postColour.colour = kPostColour;
    handleColour.name = "LeverHandleMaterial";
    handleColour.colour = kHandleColour;
    lever.materials = {postColour, handleColour};
    tools::ModelLOD leverLod;
    const float postLo[3] = {-0.1f, 0.0f, -0.1f}, postHi[3] = {0.1f, kPostHeight, 0.1f};
    const float handleLo[3] = {-0.04f, 0.0f, -0.04f}, handleHi[3] = {0.04f, 0.5f, 0.04f};
    tools::AddDemoWalkerBox(leverLod, 0, postLo, postHi, 0);
    tools::AddDemoWalkerBox(leverLod, 1, handleLo, handleHi, 1);
    leverLod.groups[0] = uint32_t(leverLod.prims.size());
    lever.lods.push_back(leverLod);
    lever.paramBlock = LeverGeometryBlock(true);
    tools::ModelGeometry freeLever = lever;
    freeLever.paramBlock = LeverGeometryBlock(false);
    // The vault's slab, its tuning on its geometry.
    tools::ModelGeometry vaultMesh;
    vaultMesh.sphere[1] = 0.5f * kVaultHeight, vaultMesh.sphere[3] = 0.5f * kVaultWidth + kVaultHeight;
    vaultMesh.distances[1] = vaultMesh.distances[2] = vaultMesh.distances[3] = 4000.0f;
    tools::ModelMaterial vaultColour = m;
    vaultColour.name = "VaultMaterial";
    vaultColour.colour = kVaultColour;
    vaultMesh.materials = {vaultColour};
    tools::ModelLOD vaultLod;
    const float vt = 0.5f * kVaultThickness, vw = 0.5f * kVaultWidth;
    const float slabLo[3] = {-vw, 0.0f, -vt}, slabHi[3] = {vw, kVaultHeight, vt};
    tools::AddDemoWalkerBox(vaultLod, 1, slabLo, slabHi, 0);
    vaultLod.groups[0] = uint32_t(vaultLod.prims.size());
    vaultMesh.lods.push_back(vaultLod);
    vaultMesh.paramBlock = VaultGeometryBlock();
    // The hologram: three lights side by side, each drawn with its row's base material; the lit
    // and removed looks are swapped onto it.
    tools::ModelGeometry holoMesh;
    holoMesh.sphere[3] = 1.0f;
    holoMesh.distances[1] = holoMesh.distances[2] = holoMesh.distances[3] = 4000.0f;
    tools::ModelLOD holoLod;
    for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t colours[3] = {kLightDark, kLightLit, kLightOut};
        for (uint32_t c = 0; c < 3; ++c) {
            tools::ModelMaterial light = m;
            light.name = "VaultLight" + std::to_string(r) + std::to_string(c);
            light.nameCRC = kHoloLights[r][c];
            light.colour = colours[c];
            light.shaded = false;
            holoMesh.materials.push_back(light);
        }
        const float x = (float(r) - 1.0f) * 0.6f;
        const float lo[3] = {x - 0.2f, -0.2f, -0.05f}, hi[3] = {x + 0.2f, 0.2f, 0.05f};
        tools::AddDemoWalkerBox(holoLod, 0, lo, hi, 3 * r);
    }
    holoLod.groups[0] = uint32_t(holoLod.prims.size());
    holoMesh.lods.push_back(holoLod);
    arena::WriteMeshes(w,
                       {{"GateMesh", g}, {"LeverPostMesh", lever}, {"FreeLeverPostMesh", freeLever}, {"VaultMesh", vaultMesh},
                        {"VaultHologramMesh", holoMesh}},
                       p.meshes);

    // The opening: both leaves swing a quarter turn away from the lever's side.
    tools::AnimClip open;
    open.name = "GateOpenClip";
    open.duration = kGateOpenTime;
    const float leftHinge[3] = {-half, 0.0f, 0.0f}, rightHinge[3] = {half, 0.0f, 0.0f};
    open.bones = {TurnTrack("GateLeafL", leftHinge, 1, 0.0f, -kHalfPi, kGateOpenTime),
                  TurnTrack("GateLeafR", rightHinge, 1, 0.0f, kHalfPi, kGateOpenTime)};
    // The pull: the handle on top of the post tilts from upright to 55 degrees back.
    tools::AnimClip pull;
    pull.name = "LeverPullClip";
    pull.duration = kLeverPullTime;
    const float handleAt[3] = {0.0f, kPostHeight, 0.0f};
    pull.bones = {TurnTrack("LeverHandle", handleAt, 0, 0.0f, -0.96f, kLeverPullTime)};
    // The vault's slab slides up into the wall above in 1 s, and back down.
    tools::AnimClip vaultOpen, vaultClose;
    vaultOpen.name = "VaultOpenClip";
    vaultOpen.duration = kVaultSlideTime;
    const float slabAt[3] = {0.0f, 0.0f, 0.0f};
    vaultOpen.bones = {SlideTrack("VaultSlab", slabAt, 0.0f, kVaultHeight - 0.1f, kVaultSlideTime)};
    vaultClose = vaultOpen;
    vaultClose.name = "VaultCloseClip";
    vaultClose.bones = {SlideTrack("VaultSlab", slabAt, kVaultHeight - 0.1f, 0.0f, kVaultSlideTime)};
    arena::WriteClips(w, {open, pull, vaultOpen, vaultClose}, p);

    tools::PakResource openCue, pullCue;
    openCue.name = "GateOpenCue";
    openCue.body = tools::AnimCueBody({{open.name, 1, 1.0f, 0}});
    pullCue.name = "LeverPullCue";
    pullCue.body = tools::AnimCueBody({{pull.name, 1, 1.0f, 0}});
    tools::PakResource vaultOpenCue, vaultCloseCue;
    vaultOpenCue.name = "VaultOpenCue";
    vaultOpenCue.body = tools::AnimCueBody({{vaultOpen.name, 1, 1.0f, 0}});
    vaultCloseCue.name = "VaultCloseCue";
    vaultCloseCue.body = tools::AnimCueBody({{vaultClose.name, 1, 1.0f, 0}});
    tools::WriteLibrary(w, kCueLib, {openCue, pullCue, vaultOpenCue, vaultCloseCue});

    tools::PakResource tree = arena::OneNodeTree("GatedTree", gated::kAnimCue);
    tree.crc = gated::kBlendTreeCRC;
    tools::WriteLibrary(w, kTreeLib, {tree});
    return p;
}

void WriteDoorsModelsStreamed(tools::PakWriter& w, const DoorsPatches& patches) {
    arena::WriteAnimatedModelStreamed(w, patches);
}

}  // namespace doorsarea
