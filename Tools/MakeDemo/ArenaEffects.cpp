// The arena's particle effects and their timeline.
#include "Tools/MakeDemo/ArenaEffects.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/FX/FX3dObj.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "GameAssets/GameLogic/Common/FX/FXSplashOnCamera.h"
#include "GameAssets/GameLogic/Common/FX/FXBoneToBone.h"
#include "GameAssets/GameLogic/Common/FX/FXBSplineObject.h"
#include "GameAssets/GameLogic/Common/FX/FXMatAnim.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"
#include "GameAssets/GameLogic/Common/FX/FXEmitter.h"
#include "GameAssets/GameLogic/Common/FX/FXGravityControl.h"
#include "GameAssets/GameLogic/Common/FX/FXPhysicObject.h"
#include "GameAssets/GameLogic/Common/FX/FXTimeRewinder.h"
#include "GameAssets/GameLogic/Common/FX/FXZoneActivator.h"
#include "GameAssets/GameLogic/Common/FX/FXSimpleInZoneSpawner.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoImpactMaker.h"
#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace arenafx {
namespace {

constexpr uint32_t kFxNone = 0xFFFFFFFFu;
// Where the effects sit, seen from the idle start view (the hero's camera held by the south
// wall 0.8 m behind the hero at (0, 0, -4), 1.8 m up and 0.5 m to its right, looking north 15
// degrees down, so that the hero itself is below the picture and the floor shows from about
// 2 m ahead of it): the fountain's spray on the floor to the right ahead of the hero, the pane
// 3 m ahead of it, the spark field over the floor in view; the darkened crate is the one
// against the east wall (DemoCrate4).
constexpr float kFountainPos[3] = {1.5f, 0.0f, -2.2f};
constexpr float kSparkFieldPos[3] = {0.0f, 0.0f, -1.0f};
constexpr float kPaneOffset[3] = {1.0f, 0.3f, 3.0f};
constexpr const char* kDarkCrate = "DemoCrate4";
// The impact maker shoots from the camera's place through aim points from the north wall's
// east end (x 4.3) round the corner to the east wall 2.8 m from the north one.
constexpr float kImpactFrom[3] = {0.5f, 1.8f, -4.8f};
constexpr float kImpactAimFirst[3] = {4.2f, 1.3f, 5.0f};
constexpr float kImpactAimLast[3] = {5.0f, 1.3f, 2.6f};

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

tools::PakGameObj WithLogic(tools::PakGameObj o, const std::string& className, const std::vector<uint8_t>& block) {
    static uint32_t nextId = 3600;
    o.hasLogic = true;
    o.logic.className = className;
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {nextId++, tools::PakParamBlock::Blob(block)};
    return o;
}

// An emitter's block: emission time, start delay, die time, repeat with its wait and cycles.
std::vector<uint8_t> EmitterBlock(float emit, float dieTime, bool repeat, float wait, uint32_t cycles) {
    tools::ParamBlockBuilder b(FXEmitterArgs::kSize);
    b.F32(FXEmitterArgs::kOffEmitMax, emit);
    b.F32(FXEmitterArgs::kOffEmitMin, emit);
    b.F32(FXEmitterArgs::kOffDieTime, dieTime);
    b.U32(FXEmitterArgs::kOffRepeat, repeat ? 1 : 0);
    b.F32(FXEmitterArgs::kOffWaitMin, wait);
    b.F32(FXEmitterArgs::kOffWaitMax, wait);
    b.U32(FXEmitterArgs::kOffMaxCycles, cycles);
    for (size_t off : {FXEmitterArgs::kOffCue, FXEmitterArgs::kOffReference, FXEmitterArgs::kOffStartZone, FXEmitterArgs::kOffStopZone}) {
        b.U32(off, kFxNone);
    }
    b.F32(FXEmitterArgs::kOffEmissionScale, 1.0f);
    return b.Bytes();
}

tools::PakEmitterData Emission(const char* type, float rate, uint32_t maxParticles, float speedMin, float speedMax,
                               float spread, std::array<float, 3> extents) {
    tools::PakEmitterData e;
    e.typeCRC = tools::PakCrc(type);
    e.rate = rate;
    e.maxParticles = maxParticles;
    e.speedMin = speedMin;
    e.speedMax = speedMax;
    e.pitchMin = -spread;
    e.pitchMax = spread;
    e.extents = extents;
    return e;
}

// A time trigger of the effects timeline (placed inactive: the timeline arms it).
tools::PakGameObj TimeTrigger(const char* name, float seconds, const std::vector<tools::ParamBlockBuilder::Action>& actions,
                              const std::vector<tools::TriggerMessage>& messages = {}) {
    tools::TriggerBlock t;
    t.name = name;
    t.mode = DemoTrigger::kMode_Time;
    t.channel = DemoTrigger::kChannel_Fx;
    t.param = tools::TriggerBlock::Seconds(seconds);
    t.activeAtLoad = false;
    t.enterActions = actions;
    t.enterMessages = messages;
    tools::PakGameObj o;
    o.name = name;
    return WithLogic(o, "DemoTrigger", t.Bytes());
}

// kAction_SpawnObject's words from byte 12: the target, the template, no bone, not attached, no
// random rotation, the offset from the target, then the enable block's u16 offset (8: the
// nested block right after the frustum flag) and no frustum test; the nested block's word 28
// is the enable word.
std::vector<uint32_t> SpawnWords(uint32_t target, uint32_t templ, const float offset[3]) {
    std::vector<uint32_t> w = {target, templ, kFxNone, 0, 0, 0, 0, 0, Bits(offset[0]), Bits(offset[1]), Bits(offset[2]), 8, 0};
    for (int i = 0; i < 7; ++i) w.push_back(0);
    w.push_back(1);
    return w;
}

// kAction_PlayLoopingSoundCue's words: enabled, not attached, no bone, the cue, no curve, an
// unread word, the object it plays at.
std::vector<uint32_t> LoopWords(uint32_t cue, uint32_t object) { return {0, 0, kFxNone, cue, kFxNone, 0, object}; }

}  // namespace

void WriteParticleTypes(tools::PakWriter& w) {
    // All live at most 0.5 s, blended over the bright floor: orange sparks, dark dust puffs that
    // grow, blue drops of the fountain.
    tools::PakParticleType spark;
    spark.flags = 0x3;
    spark.textureCRC = tools::PakCrc("SceneGlowTex");
    spark.lifeMin = 0.35f, spark.lifeMax = 0.5f;
    spark.sizeMin = 0.18f, spark.sizeMax = 0.3f;
    spark.colourCurve = {1.0f, 0.55f, 0.1f, 1.0f, 1.0f, 0.4f, 0.05f, 1.0f, 0.9f, 0.2f, 0.0f, 0.9f, 0.6f, 0.1f, 0.0f, 0.0f};
    tools::PakParticleType drop = spark;
    drop.sizeMin = 0.1f, drop.sizeMax = 0.16f;
    drop.colourCurve = {0.2f, 0.45f, 1.0f, 1.0f, 0.1f, 0.3f, 0.9f, 1.0f, 0.05f, 0.2f, 0.8f, 0.9f, 0.0f, 0.1f, 0.6f, 0.0f};
    tools::PakParticleType dust;
    dust.flags = 0x3;
    dust.textureCRC = tools::PakCrc("SceneGlowTex");
    dust.lifeMin = 0.4f, dust.lifeMax = 0.5f;
    dust.sizeMin = 0.3f, dust.sizeMax = 0.45f;
    dust.sizeCurve = {0.6f, 0.6f, 0.9f, 0.9f, 1.2f, 1.2f, 1.4f, 1.4f};
    dust.colourCurve = {0.3f, 0.25f, 0.2f, 0.9f, 0.3f, 0.25f, 0.2f, 0.8f, 0.3f, 0.25f, 0.2f, 0.5f, 0.3f, 0.25f, 0.2f, 0.0f};
    // The flux sphere's violet motes.
    tools::PakParticleType flux = spark;
    flux.lifeMin = 0.6f, flux.lifeMax = 0.9f;
    flux.colourCurve = {0.75f, 0.35f, 1.0f, 1.0f, 0.65f, 0.25f, 0.95f, 1.0f, 0.5f, 0.15f, 0.85f, 0.8f, 0.35f, 0.1f, 0.7f, 0.0f};
    tools::WriteLibrary(w, tools::kParticleTypeLibrary,
                        {tools::ParticleTypeResource("FxSpark", spark), tools::ParticleTypeResource("FxDust", dust),
                         tools::ParticleTypeResource("FxDrop", drop), tools::ParticleTypeResource("FxFlux", flux)});
}

tools::PakGameObj SparkEmitter(const std::string& name) {
    tools::PakGameObj spark = tools::EmitterObject(name, {Emission("FxSpark", 200.0f, 64, 0.8f, 1.8f, 1.2f, {0.1f, 0.1f, 0.1f})}, {});
    spark.flags = 0;
    return WithLogic(spark, "FXEmitter", EmitterBlock(0.3f, 0.5f, false, 0.0f, 0));
}

tools::PakGameObj FluxEmitter(const std::string& name) {
    tools::PakGameObj flux = tools::EmitterObject(name, {Emission("FxFlux", 160.0f, 96, 0.6f, 1.4f, 1.0f, {0.6f, 0.4f, 0.6f})}, {});
    flux.flags = 0;
    return WithLogic(flux, "FXEmitter", EmitterBlock(0.6f, 1.0f, false, 0.0f, 0));
}

std::vector<std::string> ArenaEffectTriggers() { return {"ArenaFxStart", "ArenaFxLoops", "ArenaFxPane", "ArenaFxEnd"}; }

void AddArenaEffects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& sparkZone = *arena::FindArea("Sparks");
    for (const char* name : {"FXEmitter", "FXManager", "FX3dObj", "FXSimpleInZoneSpawner"}) classes.push_back(tools::LogicResource(name));
    const uint32_t hero = BUCRCGenerate("Hero");
    const uint32_t manager = BUCRCGenerate("ArenaFX");

    // The templates the spark field copies: a burst of 0.3 s, then 0.5 s for the sparks to die.
    objects.push_back(SparkEmitter("SparkBurst"));
    tools::PakGameObj dust = tools::EmitterObject("DustPuff", {Emission("FxDust", 60.0f, 24, 0.3f, 0.8f, 1.0f, {0.2f, 0.1f, 0.2f})}, {});
    dust.flags = 0;
    objects.push_back(WithLogic(dust, "FXEmitter", EmitterBlock(0.3f, 0.5f, false, 0.0f, 0)));

    // The fountain's spray: no delays, emits 1.0 s, waits 0.5 s, three cycles, dies in 0.5 s.
    tools::PakGameObj fountain =
        tools::EmitterObject("ArenaFountain", {Emission("FxDrop", 120.0f, 64, 0.8f, 1.2f, 0.4f, {0.15f, 0.0f, 0.15f})}, {},
                             {kFountainPos[0], kFountainPos[1], kFountainPos[2]});
    fountain.flags = 0;
    objects.push_back(WithLogic(fountain, "FXEmitter", EmitterBlock(1.0f, 0.5f, true, 0.5f, 3)));

    tools::PakGameObj fx;
    fx.name = "ArenaFX";
    fx.hasLogic = true;
    fx.logic.className = "FXManager";
    fx.refResources = {{12, BUCRCGenerate("DemoFxLoop")}};  // the loop's samples load with the manager
    objects.push_back(fx);

    // The glass pane effect: fades in over 1 s, shows 2 s, fades out over 1 s.
    {
        tools::ParamBlockBuilder b(FX3dObj::kBlockSize);
        b.F32(FX3dObj::kOffFadeIn, 1.0f);
        b.F32(FX3dObj::kOffFull, 2.0f);
        b.F32(FX3dObj::kOffFadeOut, 1.0f);
        b.U32(FX3dObj::kOffAnimation, kFxNone);
        b.U32(FX3dObj::kOffLeaveOnReset, 1);
        tools::PakGameObj pane = scenedemo::GlassModel("GlassPaneFX", 0.0f, -20.0f, -4.0f);
        pane.flags = 0;
        objects.push_back(WithLogic(pane, "FX3dObj", b.Bytes()));
    }

    // The spark field: a box 6 x 2 x 6 m, a spawn every 0.25 s, sparks 60 %, dust 30 %, the
    // rest nothing, twelve counted spawns.
    {
        tools::ParamBlockBuilder b(FXSimpleInZoneSpawner::kBlockSize);
        b.U32(FXSimpleInZoneSpawner::kOffLimit, 12);
        b.F32(FXSimpleInZoneSpawner::kOffIntervalMin, 0.25f);
        b.F32(FXSimpleInZoneSpawner::kOffIntervalMax, 0.25f);
        b.F32(FXSimpleInZoneSpawner::kOffBoxDepth, 6.0f);
        b.F32(FXSimpleInZoneSpawner::kOffBoxWidth, 6.0f);
        b.F32(FXSimpleInZoneSpawner::kOffBoxHeight, 2.0f);
        b.U32(FXSimpleInZoneSpawner::kOffBoxShape, 1);
        b.U32(FXSimpleInZoneSpawner::kOffSpline, kFxNone);
        b.U32(FXSimpleInZoneSpawner::kOffActivation, kFxNone);
        // Centred 0.3 m up: the points below the floor burst up through it.
        b.F32(FXSimpleInZoneSpawner::kOffOffsetUp, 0.3f);
        const std::vector<size_t> e = b.List(FXSimpleInZoneSpawner::kOffEmitters, 2, FXSimpleInZoneSpawner::kEntryBytes);
        b.U32(e[0] + 12, BUCRCGenerate("SparkBurst"));
        b.F32(e[0] + 16, 60.0f);
        b.U32(e[1] + 12, BUCRCGenerate("DustPuff"));
        b.F32(e[1] + 16, 30.0f);
        tools::PakGameObj field;
        field.name = "ArenaSparkField";
        field.flags = 0;
        field.position[0] = kSparkFieldPos[0], field.position[1] = kSparkFieldPos[1], field.position[2] = kSparkFieldPos[2];
        objects.push_back(WithLogic(field, "FXSimpleInZoneSpawner", b.Bytes()));
    }

    // The spark zone in the area Sparks: waits until the hero comes within 2 m, then sprinkles a
    // burst every 0.2 to 0.3 s at random points of a box 3 x 1 x 3 m round it (sparks 80 %,
    // dust 20 %), without limit.
    {
        tools::ParamBlockBuilder b(FXSimpleInZoneSpawner::kBlockSize);
        b.F32(FXSimpleInZoneSpawner::kOffIntervalMin, 0.2f);
        b.F32(FXSimpleInZoneSpawner::kOffIntervalMax, 0.3f);
        b.F32(FXSimpleInZoneSpawner::kOffBoxDepth, 3.0f);
        b.F32(FXSimpleInZoneSpawner::kOffBoxWidth, 3.0f);
        b.F32(FXSimpleInZoneSpawner::kOffBoxHeight, 1.0f);
        b.U32(FXSimpleInZoneSpawner::kOffBoxShape, 1);
        b.U32(FXSimpleInZoneSpawner::kOffSpline, kFxNone);
        b.U32(FXSimpleInZoneSpawner::kOffActivation, hero);
        b.F32(FXSimpleInZoneSpawner::kOffActivationDistance, 2.0f);
        b.F32(FXSimpleInZoneSpawner::kOffOffsetUp, 0.5f);
        const std::vector<size_t> e = b.List(FXSimpleInZoneSpawner::kOffEmitters, 2, FXSimpleInZoneSpawner::kEntryBytes);
        b.U32(e[0] + 12, BUCRCGenerate("SparkBurst"));
        b.F32(e[0] + 16, 80.0f);
        b.U32(e[1] + 12, BUCRCGenerate("DustPuff"));
        b.F32(e[1] + 16, 20.0f);
        tools::PakGameObj zone;
        zone.name = "SparkZone";
        zone.position[0] = sparkZone.startX, zone.position[2] = sparkZone.startZ + 2.5f;
        objects.push_back(WithLogic(zone, "FXSimpleInZoneSpawner", b.Bytes()));
    }

    // The timeline: 12 s the spark field and slow motion (3 frames in, 0.5, held 0.5 s, 3 frames
    // out); 13 s eleven looping cues (ten play), the east crate dark and the fountain;
    // 18 s the pane 3 m ahead; 23 s everything back as loaded.
    objects.push_back(TimeTrigger("ArenaFxStart", 12.0f,
                                  {{BUCRCGenerate("ArenaSparkField"), kAction_ZoneSpawnerStart, {}},
                                   {manager, kAction_TimeScale, {0, 3, Bits(0.5f), Bits(0.5f), 3}}}));
    std::vector<tools::ParamBlockBuilder::Action> loops;
    for (int i = 0; i < 11; ++i) loops.push_back({manager, kAction_PlayLoopingSoundCue, LoopWords(BUCRCGenerate("DemoFxLoop"), hero)});
    const uint32_t darkCrate = BUCRCGenerate(kDarkCrate);
    loops.push_back({manager, kAction_SwapObjectMaterial, {BUCRCGenerate("DemoCrateMaterial"), darkCrate, BUCRCGenerate("DemoCrateDark")}});
    loops.push_back({BUCRCGenerate("ArenaFountain"), kAction_EmitterStart, {}});
    objects.push_back(TimeTrigger("ArenaFxLoops", 13.0f, loops));
    objects.push_back(TimeTrigger("ArenaFxPane", 18.0f,
                                  {{manager, kAction_SpawnObject, SpawnWords(hero, BUCRCGenerate("GlassPaneFX"), kPaneOffset)}}));
    objects.push_back(TimeTrigger("ArenaFxEnd", 23.0f,
                                  {{manager, kAction_SwapObjectMaterial,
                                    {BUCRCGenerate("DemoCrateMaterial"), darkCrate, BUCRCGenerate("DemoCrateMaterial")}}},
                                  {{manager, kMsg_RespawnReset, {}}}));
}

std::vector<std::string> ArenaMarkTriggers() {
    return {"ArenaMarksImpacts", "ArenaMarksSwap", "ArenaMarksUnswap", "ArenaMarksFade", "ArenaMarksUnfade",
            "ArenaMarksPulse", "ArenaMarksPulseStop"};
}

void AddArenaMarks(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"FXDecalManager", "OpacityManager", "FXMatSwapper", "EnvironmentMatAnim", "DemoImpactMaker"}) {
        classes.push_back(tools::LogicResource(name));
    }
    tools::PakGameObj decals;
    decals.name = "ArenaDecals";
    decals.crc = FXDecalManager::kNameCRC;
    decals.hasLogic = true;
    decals.logic.className = "FXDecalManager";
    objects.push_back(decals);
    tools::PakGameObj opacity;
    opacity.name = "ArenaOpacity";
    opacity.crc = OpacityManager::kNameCRC;
    opacity.hasLogic = true;
    opacity.logic.className = "OpacityManager";
    objects.push_back(opacity);

    // The impact maker: ten scorch marks 0.3 s apart, shot from the hero's camera (held by the
    // south wall, 1.8 m up) at the bare bricks right of the pillar: the north wall's east end and
    // the east wall above the crate against it, between 1.1 m and 1.6 m up, each mark facing out
    // of the wall it hit. Each waits 1 s, then fades out over 2 s; sizes 0.4 to 0.6 m, opacity
    // 0.8 to 1, any roll; drawn from 20 m, gone at 30 m.
    {
        using Args = ParamDescBlocks::FXDecalInfoArgs;
        tools::ParamBlockBuilder b(DemoImpactMaker::kBlockSize);
        b.F32(Args::kOffDelayMin, 1.0f);
        b.F32(Args::kOffDelayMax, 1.0f);
        b.F32(Args::kOffGroupFirst, 20.0f);
        b.F32(Args::kOffGroupSecond, 30.0f);
        b.F32(Args::kOffSizeMin, 0.4f);
        b.F32(Args::kOffSizeMax, 0.6f);
        b.F32(Args::kOffDepth, 1.0f);
        b.U32(Args::kOffGroupFlag, 0);
        b.F32(Args::kOffRotationMin, 0.0f);
        b.F32(Args::kOffRotationMax, 360.0f);
        b.F32(Args::kOffFade, 2.0f);
        b.U32(Args::kOffRemoveOutOfView, 0);
        b.F32(Args::kOffOpacityMin, 0.8f);
        b.F32(Args::kOffOpacityMax, 1.0f);
        // The walls' bricks (surface kind 2) take the first scorch texture, anything else the
        // default set's second one.
        const std::vector<size_t> sets = b.List(Args::kOffTextureSets, 2, Args::kSetBytes);
        b.U32(sets[0] + 12, 2);
        b.U32(b.List(sets[0] + 16, 1, Args::kTextureBytes)[0] + 12, BUCRCGenerate("ScorchTexA"));
        b.U32(sets[1] + 12, 0);
        b.U32(b.List(sets[1] + 16, 1, Args::kTextureBytes)[0] + 12, BUCRCGenerate("ScorchTexB"));
        b.U32(DemoImpactMaker::kOffCount, 10);
        b.F32(DemoImpactMaker::kOffInterval, 0.3f);
        for (uint32_t k = 0; k < 3; ++k) {
            b.F32(DemoImpactMaker::kOffAimFirst + 4 * k, kImpactAimFirst[k]);
            b.F32(DemoImpactMaker::kOffAimLast + 4 * k, kImpactAimLast[k]);
        }
        b.F32(DemoImpactMaker::kOffRise, 0.45f);
        tools::PakGameObj maker;
        maker.name = "ArenaImpactMaker";
        maker.position[0] = kImpactFrom[0], maker.position[1] = kImpactFrom[1], maker.position[2] = kImpactFrom[2];
        objects.push_back(WithLogic(maker, "DemoImpactMaker", b.Bytes()));
    }

    // The crate swapper: the courtyard's crates (DemoCrate0 to 5, wherever the physics left
    // them) and the streamed sections' crates in their dark material while applied. Crates 1
    // and 2 stand behind the glass boxes' additive panes, which wash their change out; the
    // section crate beside them shows it in the middle of the idle start view.
    {
        tools::ParamBlockBuilder b(16);
        const std::vector<size_t> e = b.List(FXMatSwapper::kOffEntries, 8, FXMatSwapper::kEntryBytes);
        for (size_t i = 0; i < e.size(); ++i) {
            const std::string crate = i < 6 ? "DemoCrate" + std::to_string(i) : std::string(i == 6 ? "ArenaNorthCrate" : "ArenaSouthCrate");
            b.U32(e[i] + 12, BUCRCGenerate("DemoCrateMaterial"));
            b.U32(e[i] + 16, BUCRCGenerate("DemoCrateDark"));
            b.U32(e[i] + 20, BUCRCGenerate(crate.c_str()));
            b.U32(e[i] + 24, kFxNone);
            b.U32(e[i] + 28, FXMatSwapper::kMode_Swap);
        }
        tools::PakGameObj swapper;
        swapper.name = "ArenaCrateSwap";
        swapper.flags = 0;  // inactive: applied by the timeline only
        objects.push_back(WithLogic(swapper, "FXMatSwapper", b.Bytes()));
    }

    // The floor's pulse: the courtyard floor material's in, loop and out animations.
    {
        tools::ParamBlockBuilder b(EnvironmentMatAnim::kBlockSize);
        b.U32(EnvironmentMatAnim::kOffEnvironment, BUCRCGenerate("Courtyard"));
        b.U32(EnvironmentMatAnim::kOffMaterial, 0x7C0A11E5u);  // the courtyard octree's floor material
        b.U32(EnvironmentMatAnim::kOffIn, BUCRCGenerate("FloorGlowIn"));
        b.U32(EnvironmentMatAnim::kOffLoop, BUCRCGenerate("FloorGlowLoop"));
        b.U32(EnvironmentMatAnim::kOffOut, BUCRCGenerate("FloorGlowOut"));
        tools::PakGameObj pulse;
        pulse.name = "ArenaFloorPulse";
        objects.push_back(WithLogic(pulse, "EnvironmentMatAnim", b.Bytes()));
    }

    // The timeline: 36 s the impacts; 40 s the crate swapped, 41 s back; 43 s the east crate
    // (DemoCrate4) faded out over 1 s with its shadow, 44.5 s back in; 45.5 s the floor's pulse,
    // 46.5 s its stop (idle once the running cycle and the out animation are done).
    const uint32_t swapper = BUCRCGenerate("ArenaCrateSwap");
    const uint32_t crateC = BUCRCGenerate(kDarkCrate);
    const uint32_t pulse = BUCRCGenerate("ArenaFloorPulse");
    objects.push_back(TimeTrigger("ArenaMarksImpacts", 36.0f, {}, {{BUCRCGenerate("ArenaImpactMaker"), kMsg_Activate, {}}}));
    objects.push_back(TimeTrigger("ArenaMarksSwap", 40.0f, {{swapper, FXMatSwapper::kAction_Do, {}}}));
    objects.push_back(TimeTrigger("ArenaMarksUnswap", 41.0f, {{swapper, FXMatSwapper::kAction_Undo, {}}}));
    objects.push_back(TimeTrigger("ArenaMarksFade", 43.0f,
                                  {{OpacityManager::kNameCRC, OpacityManager::kAction_Fade, {Bits(0.0f), Bits(1.0f), 1, 1, crateC}}}));
    objects.push_back(TimeTrigger("ArenaMarksUnfade", 44.5f,
                                  {{OpacityManager::kNameCRC, OpacityManager::kAction_Fade, {Bits(1.0f), Bits(1.0f), 1, 1, crateC}}}));
    objects.push_back(TimeTrigger("ArenaMarksPulse", 45.5f, {{pulse, EnvironmentMatAnim::kAction_Start, {}}}));
    objects.push_back(TimeTrigger("ArenaMarksPulseStop", 46.5f, {{pulse, EnvironmentMatAnim::kAction_Stop, {}}}));
}

// ---- effects that travel ---------------------------------------------------------------------

namespace {

// The comet's spline, seen from the idle start view left of the middle, 0.8 m up: a zigzag of
// four straight legs (12.0 m) from the nearest leg, 2.8 m ahead of the hero, to the farthest,
// 5.2 m ahead.
constexpr float kLoopHeight = 0.8f;
constexpr float kLoopPoints[5][2] = {{-1.7f, -1.2f}, {0.7f, -1.2f}, {-2.3f, 0.0f}, {0.8f, 0.0f}, {-2.25f, 1.2f}};
// The arc's bones: along the hero's arms from the left hand to the right one (hand L, upper
// arm L, upper arm R, hand R of the hero's skeleton).
constexpr uint32_t kArcBones[] = {0x1A244204u, 0x4DC12B8Bu, 0xB7CE16E8u, 0xE02B7F67u};

tools::PakGameObj LoopSpline() {
    tools::PakGameObj path;
    path.name = "ArenaLoop";
    path.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 12;
    sp.nodeCount = 5;
    sp.sphereCentre = {-0.7f, kLoopHeight, 0.0f};
    sp.sphereRadius = 3.0f;
    path.recordTail = tools::SplineRecordTail(sp);
    // Straight legs: each node's controls a third of the way to its neighbours.
    for (int i = 0; i < 5; ++i) {
        const float* p = kLoopPoints[i];
        const float* prev = kLoopPoints[i > 0 ? i - 1 : i];
        const float* next = kLoopPoints[i < 4 ? i + 1 : i];
        const tools::PakVec3 before = {p[0] + (prev[0] - p[0]) / 3.0f, kLoopHeight, p[1] + (prev[1] - p[1]) / 3.0f};
        const tools::PakVec3 after = {p[0] + (next[0] - p[0]) / 3.0f, kLoopHeight, p[1] + (next[1] - p[1]) / 3.0f};
        path.infoSubChunks.push_back(tools::SplineNodeSubChunk(before, {p[0], kLoopHeight, p[1]}, after));
    }
    return path;
}

}  // namespace

void WriteTravelParticleTypes(tools::PakWriter& w) {
    // The comet's sparks (their life follows the travel time) and the arc's, bright and larger.
    tools::PakParticleType comet;
    comet.flags = 0x3;
    comet.textureCRC = tools::PakCrc("SceneGlowTex");
    comet.lifeMin = 0.5f, comet.lifeMax = 0.5f;
    comet.sizeMin = 0.22f, comet.sizeMax = 0.3f;
    comet.colourCurve = {1.0f, 0.9f, 0.3f, 1.0f, 1.0f, 0.6f, 0.1f, 1.0f, 0.9f, 0.3f, 0.0f, 0.9f, 0.6f, 0.1f, 0.0f, 0.0f};
    tools::PakParticleType arc = comet;
    arc.lifeMin = 0.3f, arc.lifeMax = 0.4f;
    arc.sizeMin = 0.2f, arc.sizeMax = 0.3f;
    arc.colourCurve = {0.6f, 0.8f, 1.0f, 1.0f, 0.4f, 0.7f, 1.0f, 1.0f, 0.3f, 0.5f, 1.0f, 0.9f, 0.2f, 0.3f, 0.9f, 0.0f};
    tools::WriteLibrary(w, tools::kParticleTypeLibrary,
                        {tools::ParticleTypeResource("FxComet", comet), tools::ParticleTypeResource("FxArc", arc)});
}

std::vector<std::string> TravelEffectTriggers() { return {"ArenaFxComet", "ArenaFxArc", "ArenaFxSplash", "ArenaFxSplashOff"}; }

void AddTravelEffects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"FXBSplineObject", "FXBoneToBone", "FXSplashOnCamera"}) classes.push_back(tools::LogicResource(name));

    // Emitters that emit until stopped, their particles dying 0.2 s after.
    tools::PakGameObj comet = tools::EmitterObject("CometSparks", {Emission("FxComet", 120.0f, 256, 0.05f, 0.2f, 1.5f, {0.05f, 0.05f, 0.05f})}, {});
    comet.flags = 0;
    objects.push_back(WithLogic(comet, "FXEmitter", EmitterBlock(0.0f, 0.2f, false, 0.0f, 0)));
    tools::PakGameObj arc = tools::EmitterObject("ArcSparks", {Emission("FxArc", 240.0f, 96, 0.3f, 0.8f, 1.5f, {0.08f, 0.08f, 0.08f})}, {});
    arc.flags = 0;
    objects.push_back(WithLogic(arc, "FXEmitter", EmitterBlock(0.0f, 0.2f, false, 0.0f, 0)));

    objects.push_back(LoopSpline());

    // The comet: 6 m/s, stops at the end and comes back the other way 0.5 s later, three loops;
    // its sparks live as long as the way takes (12 m / 6 m/s).
    {
        tools::ParamBlockBuilder b(FXBSplineObject::kBlockSize);
        b.F32(FXBSplineObject::kOffSpeedMin, 6.0f);
        b.F32(FXBSplineObject::kOffSpeedMax, 6.0f);
        b.U32(FXBSplineObject::kOffSpline, BUCRCGenerate("ArenaLoop"));
        b.U32(FXBSplineObject::kOffStopAtEnd, 1);
        b.U32(FXBSplineObject::kOffTemplate, BUCRCGenerate("CometSparks"));
        b.U32(FXBSplineObject::kOffLoopLimit, 3);
        b.F32(FXBSplineObject::kOffIntervalMin, 0.5f);
        b.F32(FXBSplineObject::kOffIntervalMax, 0.5f);
        for (size_t off : {FXBSplineObject::kOffCue, FXBSplineObject::kOffCurve, FXBSplineObject::kOffLinked, FXBSplineObject::kOffSecondary}) {
            b.U32(off, kFxNone);
        }
        const std::vector<size_t> types = b.List(FXBSplineObject::kOffParticleTypes, 1, FXBSplineObject::kParticleTypeBytes);
        b.U32(types[0] + 16, BUCRCGenerate("FxComet"));
        tools::PakGameObj o;
        o.name = "ArenaComet";
        o.flags = 0;
        objects.push_back(WithLogic(o, "FXBSplineObject", b.Bytes()));
    }

    // The arc over the hero's arms as he idles at the start (no figure of its own: a model the
    // game does not animate would stand in its bind pose): travel at 2 m/s, a pause of 0.3 s,
    // one repeat (two runs), the second run back the other way.
    {
        tools::ParamBlockBuilder b(FXBoneToBone::kBlockSize);
        b.U32(FXBoneToBone::kOffRepeat, 1);
        b.U32(FXBoneToBone::kOffEmitter, BUCRCGenerate("ArcSparks"));
        b.U32(FXBoneToBone::kOffTarget, BUCRCGenerate("Hero"));
        b.U32(FXBoneToBone::kOffMaxRuns, 1);
        b.F32(FXBoneToBone::kOffPauseMin, 0.3f);
        b.F32(FXBoneToBone::kOffPauseMax, 0.3f);
        b.F32(FXBoneToBone::kOffSpeedMin, 2.0f);
        b.F32(FXBoneToBone::kOffSpeedMax, 2.0f);
        const std::vector<size_t> e = b.List(FXBoneToBone::kOffBones, 4, FXBoneToBone::kBoneEntryBytes);
        for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, kArcBones[i]);
        tools::PakGameObj o;
        o.name = "ArenaArc";
        o.flags = 0;
        objects.push_back(WithLogic(o, "FXBoneToBone", b.Bytes()));
    }

    // The splash: always triggered (distance above 5000), every 1.0 s, 0.5 m in front of the lens
    // of the controlled universe, repeating, one dust puff.
    {
        tools::ParamBlockBuilder b(FXSplashOnCamera::kBlockSize);
        b.F32(FXSplashOnCamera::kOffDistance, 6000.0f);
        b.F32(FXSplashOnCamera::kOffInterval, 1.0f);
        b.F32(FXSplashOnCamera::kOffLensDistance, 0.5f);
        b.U32(FXSplashOnCamera::kOffRepeat, 1);
        const std::vector<size_t> e = b.List(FXSplashOnCamera::kOffEmitters, 1, FXSplashOnCamera::kEmitterBytes);
        b.U32(e[0] + 12, BUCRCGenerate("DustPuff"));
        b.U32(FXSplashOnCamera::kOffUniverse, 2);
        tools::PakGameObj o;
        o.name = "ArenaSplash";
        o.flags = 0;
        objects.push_back(WithLogic(o, "FXSplashOnCamera", b.Bytes()));
    }

    // The timeline: 48 s the comet, 49 s the arc, 56 s the splash at once, 59 s the splash off.
    objects.push_back(TimeTrigger("ArenaFxComet", 48.0f, {{BUCRCGenerate("ArenaComet"), kAction_SplineStart, {}}}));
    objects.push_back(TimeTrigger("ArenaFxArc", 49.0f, {{BUCRCGenerate("ArenaArc"), kAction_BoneToBoneStart, {}}}));
    objects.push_back(TimeTrigger("ArenaFxSplash", 56.0f, {{BUCRCGenerate("ArenaSplash"), kAction_SplashStart, {}}}));
    objects.push_back(TimeTrigger("ArenaFxSplashOff", 59.0f, {{BUCRCGenerate("ArenaSplash"), kAction_SplashStop, {}}}));
}

}  // namespace arenafx

// ---- physics props, gravity and the rewound mist --------------------------------------------

namespace arenafx {
namespace {

// Seen from the idle start view: the thrower 3 m ahead of the hero and 1.5 m up, in the middle
// (3 m up would throw above the picture's top edge: the camera looks 15 degrees down); the two
// floating crates on the floor at the left; the lantern before the east wall above the east
// crate; the mist on the floor at the right, before the east crate.
constexpr float kThrowerPos[3] = {0.0f, 1.5f, -1.0f};
constexpr float kFloatPos[2][3] = {{-2.0f, 0.5f, -0.8f}, {-1.5f, 0.5f, 0.4f}};
constexpr float kLanternPos[3] = {4.2f, 1.4f, 2.4f};
constexpr float kMistPos[3] = {3.1f, 0.1f, -1.2f};

// A prop's block: mass (applied), friction, the world's gravity, a lifetime and a fade (0: never).
std::vector<uint8_t> PropBlock(float lifetime, float fade) {
    tools::ParamBlockBuilder b(FXPhysicObject::kBlockSize);
    b.F32(FXPhysicObject::kOffMass, 5.0f);
    b.U32(FXPhysicObject::kOffApplyMass, 1);
    b.F32(FXPhysicObject::kOffFriction, 0.75f);
    b.F32(FXPhysicObject::kOffGravity + 4, -9.8f);
    b.U32(FXPhysicObject::kOffIdleCue, kFxNone);
    b.U32(FXPhysicObject::kOffGrindCue, kFxNone);
    b.U32(FXPhysicObject::kOffIdleEffect, kFxNone);
    b.F32(FXPhysicObject::kOffLifetimeMin, lifetime);
    b.F32(FXPhysicObject::kOffLifetimeMax, lifetime);
    b.F32(FXPhysicObject::kOffFadeMin, fade);
    b.F32(FXPhysicObject::kOffFadeMax, fade);
    b.U32(FXPhysicObject::kOffCollideObjects, 1);
    return b.Bytes();
}

tools::PakGameObj PlacedAt(tools::PakGameObj o, const float p[3]) {
    o.position[0] = p[0], o.position[1] = p[1], o.position[2] = p[2];
    return o;
}

}  // namespace

void WritePropParticleTypes(tools::PakWriter& w) {
    // The mist: large pale puffs drifting up slowly, living 1.5 s.
    tools::PakParticleType mist;
    mist.flags = 0x3;
    mist.textureCRC = tools::PakCrc("SceneGlowTex");
    mist.lifeMin = 1.5f, mist.lifeMax = 1.5f;
    mist.sizeMin = 0.5f, mist.sizeMax = 0.8f;
    mist.sizeCurve = {0.6f, 0.6f, 1.0f, 1.0f, 1.3f, 1.3f, 1.5f, 1.5f};
    mist.colourCurve = {0.7f, 0.85f, 1.0f, 0.9f, 0.75f, 0.9f, 1.0f, 0.8f, 0.8f, 0.9f, 1.0f, 0.6f, 0.85f, 0.9f, 1.0f, 0.0f};
    tools::WriteLibrary(w, tools::kParticleTypeLibrary, {tools::ParticleTypeResource("FxMist", mist)});
}

std::vector<std::string> ArenaPropTriggers() {
    return {"ArenaPropsThrow", "ArenaPropsLantern", "ArenaPropsCrates", "ArenaPropsLanternOff", "ArenaPropsLanternOn", "ArenaPropsGravity",
            "ArenaPropsMist", "ArenaPropsRewind", "ArenaPropsMistOff"};
}

void AddArenaProps(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"FXPhysicObject", "FXPhysicObjectSpawner", "FXGravityControl", "FXZoneActivator", "FXTimeRewinder",
                             "FXMatAnimWorld"}) {
        classes.push_back(tools::LogicResource(name));
    }
    const uint32_t manager = BUCRCGenerate("ArenaFX");

    // The thrown prop: a crate body living 2 s, then fading over 1 s; the template waits inactive.
    tools::PakGameObj prop = scenedemo::PhysicCrateModel("ArenaPropCrate", kThrowerPos[0], kThrowerPos[1], kThrowerPos[2]);
    prop.flags = 0;
    objects.push_back(WithLogic(prop, "FXPhysicObject", PropBlock(2.0f, 1.0f)));
    // The thrower: every 0.4 s, 20 to 40 degrees off the vertical (forward), 4 to 6 m/s, spin 1
    // to 3, while no more than two props live ("above max": three at once), five in all.
    {
        tools::ParamBlockBuilder b(FXPhysicObjectSpawner::kBlockSize);
        b.U32(FXPhysicObjectSpawner::kOffMaxLive, 2);
        b.F32(FXPhysicObjectSpawner::kOffIntervalMin, 0.4f);
        b.F32(FXPhysicObjectSpawner::kOffIntervalMax, 0.4f);
        b.U32(FXPhysicObjectSpawner::kOffMaxTotal, 5);
        const std::vector<size_t> g = b.List(FXPhysicObjectSpawner::kOffGroups, 1, FXPhysicObjectSpawner::kGroupBytes);
        b.U32(g[0] + 12, kFxNone);  // no bone: the thrower's own frame
        b.F32(g[0] + 20, 40.0f);    // pitch max
        b.F32(g[0] + 24, 3.0f);     // spin max
        b.F32(g[0] + 28, 4.0f);     // speed min
        b.F32(g[0] + 32, 6.0f);     // speed max
        b.F32(g[0] + 44, 20.0f);    // pitch min
        b.F32(g[0] + 48, 1.0f);     // spin min
        b.U32(b.List(g[0] + 36, 1, 4)[0], BUCRCGenerate("ArenaPropCrate"));
        tools::PakGameObj thrower;
        thrower.name = "ArenaThrower";
        thrower.flags = 0;  // inactive until the timeline starts it
        objects.push_back(WithLogic(PlacedAt(thrower, kThrowerPos), "FXPhysicObjectSpawner", b.Bytes()));
    }

    // Two crates resting on the floor (shown from 61 s), never fading, and the gravity control
    // over them: up at 4 m/s² for 1 s (woken), weightless for 1 s, then the world's gravity
    // again; a slow spin (0.3 to 0.6 rad/s) so that they land about where they stood.
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "ArenaFloatA" : "ArenaFloatB";
        tools::PakGameObj crate = scenedemo::PhysicCrateModel(name, kFloatPos[i][0], kFloatPos[i][1], kFloatPos[i][2]);
        crate.flags = 0;  // shown when the window begins: the level's other views stay as they were
        objects.push_back(WithLogic(crate, "FXPhysicObject", PropBlock(0.0f, 0.0f)));
    }
    {
        tools::ParamBlockBuilder b(FXGravityControl::kBlockSize);
        const std::vector<size_t> steps = b.List(FXGravityControl::kOffSteps, 3, FXGravityControl::kStepBytes);
        const float gravity[3] = {4.0f, 0.0f, -9.8f};
        const float interval[3] = {1.0f, 1.0f, 0.0f};
        for (size_t i = 0; i < 3; ++i) {
            b.F32(steps[i] + 16, gravity[i]);
            b.F32(steps[i] + 24, interval[i]);
            b.F32(steps[i] + 28, interval[i]);
            b.U32(steps[i] + 32, 1);  // the body awake
        }
        const size_t list = b.Record({BUCRCGenerate("ArenaFloatA"), BUCRCGenerate("ArenaFloatB")});
        b.U16(FXGravityControl::kOffObjects, uint16_t(list - FXGravityControl::kOffObjects));
        b.U16(FXGravityControl::kOffObjects + 2, 2);
        b.F32(FXGravityControl::kOffSpinMin, 0.3f);
        b.F32(FXGravityControl::kOffSpinMax, 0.6f);
        tools::PakGameObj control;
        control.name = "ArenaAntiGravity";
        control.flags = 0;  // inactive: started by the timeline
        objects.push_back(WithLogic(control, "FXGravityControl", b.Bytes()));
    }

    // The lantern (a glass box, its template inactive) and the keeper that shows a copy of it
    // while active (enter mode 0) and hides it when left (leave mode 1); no animation. The
    // lantern's logic is a world material animator without animations: activated it shows its
    // object, deactivated it hides it, and the copy lives on to be shown again.
    {
        tools::PakGameObj lantern = scenedemo::GlassModel("ArenaLantern", kLanternPos[0], kLanternPos[1], kLanternPos[2]);
        lantern.flags = 0;
        tools::ParamBlockBuilder shown(FXMatAnimWorld::kOffEntries + 4);
        shown.U32(FXMatAnimWorld::kOffAnimation, kFxNone);
        objects.push_back(WithLogic(lantern, "FXMatAnimWorld", shown.Bytes()));
        tools::ParamBlockBuilder b(FXZoneActivator::kBlockSize);
        const std::vector<size_t> e = b.List(FXZoneActivator::kOffEntries, 1, FXZoneActivator::kEntryBytes);
        b.U32(e[0] + 12, BUCRCGenerate("ArenaLantern"));
        b.U32(e[0] + 16, 0);
        b.U32(e[0] + 20, 1);
        b.U32(e[0] + 24, kFxNone);
        b.U32(FXZoneActivator::kOffAnimation, kFxNone);
        b.U32(FXZoneActivator::kOffTarget, kFxNone);
        tools::PakGameObj keeper;
        keeper.name = "ArenaLanternKeeper";
        keeper.flags = 0;
        objects.push_back(WithLogic(keeper, "FXZoneActivator", b.Bytes()));
    }

    // The mist: emits until stopped, its puffs dying 1.5 s after; and the rewinder over it
    // (on its copy, made at load): 0.5 s after its start it eases the time scale to 0 over 1 s,
    // holds 1 s, then ramps to -1 over 2 s.
    {
        tools::PakGameObj mist = tools::EmitterObject("ArenaMist", {Emission("FxMist", 24.0f, 64, 0.2f, 0.5f, 0.6f, {0.3f, 0.05f, 0.3f})}, {},
                                                      {kMistPos[0], kMistPos[1], kMistPos[2]});
        mist.flags = 0;
        objects.push_back(WithLogic(mist, "FXEmitter", EmitterBlock(0.0f, 1.5f, false, 0.0f, 0)));
        tools::ParamBlockBuilder b(FXTimeRewinder::kBlockSize);
        b.F32(FXTimeRewinder::kOffStartDelay, 0.5f);
        b.F32(FXTimeRewinder::kOffTarget, -1.0f);
        b.F32(FXTimeRewinder::kOffSlowDown, 1.0f);
        b.F32(FXTimeRewinder::kOffStopTime, 1.0f);
        b.F32(FXTimeRewinder::kOffAcceleration, 2.0f);
        const size_t list = b.Record({BUCRCGenerate("ArenaMist")});
        b.U16(FXTimeRewinder::kOffObjects, uint16_t(list - FXTimeRewinder::kOffObjects));
        b.U16(FXTimeRewinder::kOffObjects + 2, 1);
        tools::PakGameObj rewind;
        rewind.name = "ArenaRewind";
        objects.push_back(WithLogic(rewind, "FXTimeRewinder", b.Bytes()));
    }

    // The timeline: 60 s the thrower (activated, then started); 60.5 s the lantern keeper, left
    // at 63 s and entered again at 63.5 s; 61 s the floating crates shown; 64 s the gravity steps; 66.5 s the mist; 67 s the
    // rewinder, its copy of the mist taking over from the mist itself; 72 s the mist off.
    const uint32_t thrower = BUCRCGenerate("ArenaThrower");
    const uint32_t keeper = BUCRCGenerate("ArenaLanternKeeper");
    const uint32_t gravity = BUCRCGenerate("ArenaAntiGravity");
    const uint32_t mist = BUCRCGenerate("ArenaMist");
    objects.push_back(TimeTrigger("ArenaPropsThrow", 60.0f,
                                  {{manager, kAction_SetObjectActive, {1, thrower}}, {thrower, kAction_PhysicSpawnerStart, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsLantern", 60.5f, {{keeper, kAction_ZoneActivatorStart, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsCrates", 61.0f,
                                  {{manager, kAction_SetObjectActive, {1, BUCRCGenerate("ArenaFloatA")}},
                                   {manager, kAction_SetObjectActive, {1, BUCRCGenerate("ArenaFloatB")}}}));
    objects.push_back(TimeTrigger("ArenaPropsLanternOff", 63.0f, {}, {{keeper, kMsg_Deactivate, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsLanternOn", 63.5f, {}, {{keeper, kMsg_Activate, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsGravity", 64.0f,
                                  {{manager, kAction_SetObjectActive, {1, gravity}}, {gravity, kAction_GravityStart, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsMist", 66.5f, {{mist, kAction_EmitterStart, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsRewind", 67.0f,
                                  {{BUCRCGenerate("ArenaRewind"), kAction_TimeRewindStart, {}}, {mist, kAction_EmitterStop, {}}}));
    objects.push_back(TimeTrigger("ArenaPropsMistOff", 72.0f, {{mist, kAction_EmitterStop, {}}}));
}

}  // namespace arenafx
