// The fight furniture's yard.
#include "Tools/MakeDemo/FightsArea.h"

#include <cmath>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/SchmuSpot.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/WebShotTarget.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace fightsarea {

namespace {

constexpr uint32_t kHierarchyLib = 5, kCueLib = 52, kTreeLib = 53;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFD7FFFFu;
// The puddle: a dull olive film 3 cm thick; the bell post: a brass yellow.
constexpr uint32_t kGooColour = 0x7A8A40FFu, kBellColour = 0xD8B040FFu;
// The cocoon: 0.9 m across, 1.9 m tall about its bone.
constexpr float kCocoonHalf = 0.45f, kCocoonHeight = 1.9f;
// Its clips: the wrap grows it from a tenth in 0.4 s, the struggle wobbles it once a second, the
// release shrinks it to nothing in 0.5 s.
constexpr float kWrapTime = 0.4f, kStruggleTime = 1.0f, kReleaseTime = 0.5f;

const arena::Area& Area() { return arena::RequireArea("Fights"); }
uint32_t Crc(const char* name) { return tools::PakCrc(name); }

// A model of one of the yard's meshes, drawn on the yard's skeleton (its meshes stand on its root).
tools::PakGameObj YardModel(const char* name, const char* mesh, float east, float ahead) {
    tools::PakGameObj o = arena::MeshModel(name, Area(), mesh, east, 0.0f, ahead);
    o.recordWords = {{80, Crc("GooCocoonSkeleton")}, {84, Crc(mesh)}, {88, 1}};
    return o;
}

// The cocoon's bone scaled from `from` to `to` (on every axis) and turned about Y by `wobble`
// radians at the middle of the clip, keyed every tenth of a second.
tools::AnimClip CocoonClip(const char* name, float duration, float from, float to, float wobble) {
    tools::AnimClip c;
    c.name = name;
    c.duration = duration;
    tools::AnimClipBone b;
    b.name = "CocoonBody";
    const uint32_t steps = uint32_t(std::lround(duration * 10.0f));
    for (uint32_t k = 0; k <= steps; ++k) {
        const float f = float(k) / float(steps);
        const float s = from + (to - from) * f;
        const float half = 0.5f * wobble * std::sin(6.2831853f * f);
        b.times.push_back(duration * f);
        b.pos.push_back({0.0f, 0.0f, 0.0f});
        b.rot.push_back({0.0f, std::sin(half), 0.0f, std::cos(half)});
        b.scale.push_back({s, s, s});
    }
    c.bones = {b};
    return c;
}

tools::PakResource Cue(const char* name, const std::string& clip) {
    tools::PakResource r;
    r.name = name;
    r.body = tools::AnimCueBody({{clip, 1, 1.0f, 0}});
    return r;
}

// The spot's level block: reusable, radius 1.5, the meter from 0 to 100 at 3 and 6 presses a
// second (gains 40 and 80, decay 20), damage over time of type 2, 2 every 0.5 s; no action lists
// and no effects.
std::vector<uint8_t> SpotBlock() {
    using S = SchmuSpot;
    tools::ParamBlockBuilder b(0x58);
    for (uint32_t offset : {S::kOffActivateActions, S::kOffResetActions, S::kOffTrapActions, S::kOffLaunchActions,
                            S::kOffLandActions, S::kOffFreeActions, S::kOffRecallActions, S::kOffTrapFx, S::kOffFreeFx}) {
        b.U32(offset, 0);
    }
    b.F32(S::kOffRadius, kSpotRadius);
    b.F32(S::kOffMashMin, 0.0f);
    b.F32(S::kOffMashMax, 100.0f);
    b.F32(S::kOffSlowRate, 3.0f);
    b.F32(S::kOffFastRate, 6.0f);
    b.F32(S::kOffDecay, -20.0f);
    b.F32(S::kOffSlowGain, 40.0f);
    b.F32(S::kOffFastGain, 80.0f);
    b.U32(S::kOffOneShot, 0);
    tools::ParamBlockBuilder dot(0x28);
    dot.U32(0x0C, 2);
    dot.U32(0x1C, kGooDamage);
    dot.F32(0x24, kGooTick);
    b.Nested(S::kOffDoT, dot);
    return b.Bytes();
}

}  // namespace

std::vector<uint8_t> GooSpotBlock() { return SpotBlock(); }

std::vector<uint8_t> GooTuningBlock() {
    using S = SchmuSpot;
    tools::ParamBlockBuilder b(0x64, S::kTuningType);
    for (uint32_t offset = 0x0C; offset < 0x64; offset += 4) b.U32(offset, kNone);
    b.U32(0x0C, Crc("GooCocoonWrapCue"));
    b.U32(0x14, Crc("GooCocoonStruggleCue"));
    b.U32(0x18, Crc("GooCocoonReleaseCue"));
    b.U32(0x1C, Crc("GooHeroCaughtCue"));
    b.U32(0x24, Crc("GooHeroStruggleCue"));
    b.U32(0x28, Crc("GooHeroBreakFreeCue"));
    b.U32(S::kOffCocoonName, Crc("GooCocoon"));
    return b.Bytes();
}

void AddFightsGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "FightsGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddFightsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"SchmuSpot", "WebShotTarget"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = Area();
    // The spot finds its animations by name: the cues it plays on the cocoon and the hero.
    tools::PakGameObj spot = YardModel("GooSpot", "GooSpotMesh", 0.0f, kSpotAhead);
    for (const char* cue : {"GooCocoonWrapCue", "GooCocoonStruggleCue", "GooCocoonReleaseCue", "GooHeroCaughtCue", "GooHeroStruggleCue",
                            "GooHeroBreakFreeCue"}) {
        spot.refResources.push_back({23, Crc(cue)});
    }
    objects.push_back(arena::WithLogic(spot, "SchmuSpot", SpotBlock()));

    // The cocoon's template: inactive, copied at each trap; its skeleton and tree play the spot's
    // cocoon cues.
    tools::PakGameObj cocoon = arena::MeshModel("GooCocoon", a, "GooCocoonMesh", 0.0f, 0.0f, kSpotAhead);
    cocoon.flags = 0;
    cocoon.recordWords = {{80, Crc("GooCocoonSkeleton")}, {84, Crc("GooCocoonMesh")}, {88, 1}, {276, Crc("GooCocoonTree")}};
    cocoon.refResources = {{3, Crc("GooCocoonMesh")}, {24, Crc("GooCocoonTree")}};
    for (const char* cue : {"GooCocoonWrapCue", "GooCocoonStruggleCue", "GooCocoonReleaseCue"}) cocoon.refResources.push_back({23, Crc(cue)});
    objects.push_back(cocoon);

    // The bell: a post the web shot aims at once enabled, ringing its cue when hit.
    tools::PakGameObj post = YardModel("BellTarget", "BellTargetMesh", kBellEast, kBellAhead);
    arena::AddBoxBody(post, 0.2f, 0.75f, 0.2f, 0.75f);
    tools::ParamBlockBuilder target(0x10);
    target.Actions(WebShotTarget::kOffActions, {{Crc("FightsBellCue"), kAction_CuePlay, {}}});
    objects.push_back(arena::WithLogic(post, "WebShotTarget", target.Bytes()));
    tools::TriggerBlock on;
    on.name = "BellOn";
    on.mode = DemoTrigger::kMode_Time;
    on.param = tools::TriggerBlock::Seconds(kBellOnAfter);
    on.enterActions = {{Crc("BellTarget"), kAction_WebShotTargetEnable, {}}};
    objects.push_back(arena::AreaLogic("BellOn", a, "DemoTrigger", on.Bytes(), 0.0f, 2.0f));
    tools::ParamBlockBuilder bell(PreparedCue::kBlockSize);
    bell.U32(PreparedCue::kOffCue, Crc("DemoGemChime"));
    bell.U32(PreparedCue::kOffEmitter, kNone);
    objects.push_back(arena::AreaLogic("FightsBellCue", a, "PreparedCue", bell.Bytes(), kBellAhead, kBellEast, 1.5f));
}

FightsPatches WriteFightsModels(tools::PakWriter& w) {
    FightsPatches p;
    tools::ModelHierarchy h;
    tools::ModelBone root;
    root.name = "CocoonRoot";
    tools::ModelBone body;
    body.name = "CocoonBody";
    body.parent = 0;
    h.bones = {root, body};
    tools::PakResource skeleton;
    skeleton.name = "GooCocoonSkeleton";
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHierarchyLib, {skeleton});

    const float gooLo[3] = {-kSpotRadius, 0.0f, -kSpotRadius}, gooHi[3] = {kSpotRadius, 0.03f, kSpotRadius};
    tools::ModelGeometry goo = arena::BoxGeometry("GooSpotMaterial", kGooColour, gooLo, gooHi);
    goo.sphere[3] = kSpotRadius * 1.5f;
    goo.paramBlock = GooTuningBlock();
    const float cocoonLo[3] = {-kCocoonHalf, 0.0f, -kCocoonHalf}, cocoonHi[3] = {kCocoonHalf, kCocoonHeight, kCocoonHalf};
    tools::ModelGeometry cocoon =
        arena::BoxGeometry("GooCocoonMaterial", kCocoonColour, 1, cocoonLo, cocoonHi, 0.5f * kCocoonHeight, kCocoonHeight);
    // Its own flat colour, unshaded, so that it shows as it is.
    for (tools::ModelMaterial& m : cocoon.materials) m.shaded = false;
    const float postLo[3] = {-0.2f, 0.0f, -0.2f}, postHi[3] = {0.2f, 1.5f, 0.2f};
    tools::ModelGeometry post = arena::BoxGeometry("BellTargetMaterial", kBellColour, postLo, postHi);
    arena::WriteMeshes(w, {{"GooSpotMesh", goo}, {"GooCocoonMesh", cocoon}, {"BellTargetMesh", post}}, p.meshes);

    arena::WriteClips(w,
                      {CocoonClip("GooCocoonWrap", kWrapTime, 0.1f, 1.0f, 0.0f),
                       CocoonClip("GooCocoonStruggle", kStruggleTime, 1.0f, 1.0f, 0.3f),
                       CocoonClip("GooCocoonRelease", kReleaseTime, 1.0f, 0.0f, 0.0f)},
                      p);
    // The hero's goo animations stand on his ground idle: caught and breaking free play it once,
    // the struggle repeats it.
    tools::WriteLibrary(w, kCueLib,
                        {Cue("GooCocoonWrapCue", "GooCocoonWrap"), Cue("GooCocoonStruggleCue", "GooCocoonStruggle"),
                         Cue("GooCocoonReleaseCue", "GooCocoonRelease"), Cue("GooHeroCaughtCue", tools::kHeroClip_GroundIdle),
                         Cue("GooHeroStruggleCue", tools::kHeroClip_GroundIdle),
                         Cue("GooHeroBreakFreeCue", tools::kHeroClip_GroundIdle)});

    tools::PakResource tree = arena::OneNodeTree("GooCocoonTree", SchmuSpot::kSpotNode);
    tools::WriteLibrary(w, kTreeLib, {tree});
    return p;
}

void WriteFightsModelsStreamed(tools::PakWriter& w, const FightsPatches& patches) { arena::WriteAnimatedModelStreamed(w, patches); }

}  // namespace fightsarea
