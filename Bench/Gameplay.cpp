// The damage managers in the logic sandbox: BM_AoeCast, one cast of the area damage manager with
// 40 hittable objects in its radius (each filtered, its falloff computed and its hit posted),
// and BM_DoTTick, one frame of the damage-over-time manager with its 16 entries ticking. Goal:
// each under 50 µs. Both run with the sandbox's tracing off (the managers, the engine's message
// and post work and the facade's answers); the *Traced variants run the same work with the
// sandbox's trace on (every call, message and log line written as text, as the sandbox tests
// see it), which is where most of their time then goes. The sandbox's frame steps between
// iterations are not timed. BM_TriggerFrame: one frame of a level's triggers, 200 zone triggers
// watching the hero against a zone and 4 proximity triggers of 32 objects each (the edge tests,
// nothing entering or leaving, so no list is sent). Goal: under 0.2 ms. BM_PickableScan: one update
// of the pickable manager with its 320 entries registered, none within reach. Goal: under 0.1 ms.
// BM_ChunkBreak: one break of a 10-sub-model geometry with the chunk budget free (10 copies set up,
// stored in the small ring, evicting the previous break's, and their throws posted). Goal: under
// 0.3 ms. BM_TentacleFrame: one frame of a tentacle manager's 16 tentacles (four copies of each
// of its four templates) with the four header spikes standing round the hero and aiming at him
// (procedural aim, force field on), the others hidden. Goal: under 0.2 ms, beside a boss.
// BM_ProjectileFlight: one frame of 60 pooled bullets in ray-cast flight. BM_StandFrame: one frame
// of 20 stands, each with its cannon copy in Attack and the hero outside the cannon's cone (the
// cone is measured again every frame, no shot posted). Goal: under 0.2 ms each. BM_MineField:
// one frame of 30 ground mines and 5 homing mines idle round the hero, who stands inside the
// seekers' radius behind a wall (each seeker's sight ray runs once in 16 frames, the stored
// result between). Goal: under 0.1 ms: mine fields are placed by the dozen.
// cone is measured again every frame, no shot posted). Goal: under 0.2 ms each. BM_PropsFrame:
// one frame of a level's props, 40 idle simple props, 10 moving objects on their legs and 10
// distance glows following the hero. Goal: under 60 µs.
// cone is measured again every frame, no shot posted). Goal: under 0.2 ms each. BM_ChallengeInit:
// the challenge manager's table fills (rewards, challenges, challenge rewards) over the game ROM's
// tables. BM_ChallengeSpread: a gold completion spreading over a 128-node map (every challenge
// beside four packages, each package beside its neighbours). Goal: under 100 µs each.
// BM_ChunksFrame: one frame of 60 active debris chunks after a big break, all on screen and
// settling (gravity removed, slowed down), half of them striking the ground with a click. Goal:
// under 60 µs.
// BM_EssenceOrbs: one frame of 40 essence orbs homing onto the hero 50 m away (a big reward
// launches dozens at once next to combat). Goal: under 40 µs.
// BM_NodeMapFrame: one frame of the challenge node map with 128 nodes and 128 strands (the wave
// placing and scaling every node, every strand refreshed from its ends, the selector following
// its node). Goal: under 0.2 ms.
// BM_DamageZoneTick: one tick of a damage zone holding the hero, 10 AI characters and 14 extra
// objects, all inside (the hero test, the AI test with its is-dead queries, the extra test).
// Goal: under 30 µs: zones tick every 0.05 s, several in a section.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/PatrolStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Laser.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDVelkarSense.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/HomingMine.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DestructibleChunkManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/BaseTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/SpikeTentacle.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXMatAnimByDistance.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DestructibleChunk/DestructibleChunk.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/MovingObject.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarEssence.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageZone/DamageZone.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Cannon.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ProximityTrigger.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/ZoneTrigger.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipSpline.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Gallery/Control/ActionFigureControl.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kObjects = 40;
constexpr uint32_t kChunkSubModels = 10;
constexpr uint32_t kZoneTriggers = 200;
constexpr uint32_t kProximityTriggers = 4;
constexpr uint32_t kWatchedPerTrigger = 32;
constexpr uint32_t kSenseObjectives = 64;
constexpr uint32_t kTentacleCopies = 4;  // the manager's copies of each template
constexpr uint32_t kBullets = 60;
constexpr uint32_t kStands = 20;

struct GameplayWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj aoe, dot;
    std::vector<uint32_t> targets;
    AoeManager* pAoe = nullptr;
    DoTManager* pDoT = nullptr;
    std::vector<ZoneTrigger*> zones;
    std::vector<ProximityTrigger*> proximity;
    sandbox::Obj pickable, pickHero, breaker;
    std::vector<uint32_t> pieces;
    size_t nextPiece = 0;
    PickableManager* pPickable = nullptr;
    HUDVelkarSense* pSense = nullptr;
    std::vector<sandbox::Obj> tentacles;
    std::vector<GLLogicInstance*> tentacleLogic;
    std::vector<sandbox::Obj> bullets;
    std::vector<GLLogicInstance*> standLogic;  // the stands and their cannon copies
    std::vector<GLLogicInstance*> mineLogic;
    std::vector<GLLogicInstance*> laserLogic;  // laser copies testing the hero's object
    GLLogicInstance* patrolLogic = nullptr;    // a patrol stand scanning with its lasers
    sandbox::Obj figureViewer, figureParts[3];  // the gallery's figure viewer, a figure and two attachments
};

template <class T>
T* LogicOf(sandbox::LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(o), nullptr, nullptr, kGOType_Any);
    return obj != nullptr && obj->GetLogicInstance() != nullptr ? static_cast<T*>(obj->GetLogicInstance()->GetLogicObj())
                                                                : nullptr;
}

// A spike's level block: standing (not hidden) or hidden, a web target or not.
std::vector<uint8_t> SpikeBlock(bool standing, bool webTarget) {
    tools::ParamBlockBuilder b(76);
    b.U32(BaseTentacle::kOffBigVortex, 1);
    b.U32(SpikeTentacle::kOffWebTarget, webTarget ? 1 : 0);
    b.U32(SpikeTentacle::kOffFXPoints, 1);
    b.U32(SpikeTentacle::kOffStartHidden, standing ? 0 : 1);
    b.U32(SpikeTentacle::kOffPushOrigin, 0xFFFFFFFFu);
    return b.Bytes();
}

// The tentacles' tuning: aim distances round the hero, the spike bone carrying the force field.
std::vector<uint8_t> TentacleTuning() {
    tools::ParamBlockBuilder t(64);
    t.F32(TentacleDesign::kOffHitAngle, 1.2f);
    t.F32(TentacleDesign::kOffAnticipation, 1.0f);
    t.F32(TentacleDesign::kOffAimOn, 10.0f);
    t.F32(TentacleDesign::kOffAimOff, 12.0f);
    const std::vector<size_t> bones = t.List(TentacleDesign::kOffForceFieldBones, 1, 16);
    t.U32(bones[0] + 12, SpikeTentacle::kSpikeBoneCRC);
    t.U32(TentacleDesign::kOffHitsToBeat, 3);
    t.F32(TentacleDesign::kOffAimAnimOn, 6.0f);
    t.F32(TentacleDesign::kOffAimAnimOff, 8.0f);
    return t.Bytes();
}

GameplayWorld& World() {
    static GameplayWorld* w = [] {
        GameplayWorld* made = new GameplayWorld;
        made->aoe = made->sb.Spawn("AoeManager", {}, {.package = 2, .name = "0x10EE7642"});
        {
            // Pooled bullets in ray-cast flight (a short ray each frame, a life that never ends).
            tools::ParamBlockBuilder b(SimpleProjectileParams::kSize);
            b.F32(SimpleProjectileParams::kOffSpeed, 20.0f);
            b.F32(SimpleProjectileParams::kOffMaxLifeTime, 1.0e9f);
            b.U32(SimpleProjectileParams::kOffRaycastMode, 1);
            b.F32(SimpleProjectileParams::kOffRayLength, 0.3f);
            b.U32(SimpleProjectileParams::kOffUpdatedShot, 1);
            for (uint32_t i = 0; i < kBullets; ++i) {
                made->bullets.push_back(made->sb.Spawn("SimpleProjectile", b.Bytes(),
                                                       {.package = 2, .name = "Bullet" + std::to_string(i)}));
            }
        }
        made->dot = made->sb.Spawn("DoTManager", {}, {.package = 2, .name = "DoTManager"});
        for (uint32_t i = 0; i < kObjects; ++i) made->sb.SpawnHelper("Target" + std::to_string(i), 2);
        // The triggers: zone triggers on one zone, proximity triggers each watching its objects.
        made->sb.Spawn("", {}, {.package = 2, .name = "BenchZone", .type = 262});
        made->sb.SpawnHelper("BenchHero", 2);
        const sandbox::Obj sense = made->sb.Spawn("HUDVelkarSense", {}, {.package = 2, .name = "BenchSense"});
        for (uint32_t i = 0; i < kSenseObjectives; ++i) made->sb.SpawnHelper("Sensed" + std::to_string(i), 2);
        tools::ZoneTriggerBlock zone;
        zone.zoneCRC = BUCRCGenerate("BenchZone");
        const std::vector<uint8_t> zoneBlock = zone.Bytes();
        std::vector<sandbox::Obj> zoneObjs, proximityObjs;
        for (uint32_t i = 0; i < kZoneTriggers; ++i) {
            zoneObjs.push_back(made->sb.Spawn("ZoneTrigger", zoneBlock, {.package = 2, .name = "Zone" + std::to_string(i)}));
        }
        for (uint32_t t = 0; t < kProximityTriggers; ++t) {
            tools::ProximityTriggerBlock p;
            p.radius = 4.0f;
            p.margin = 0.5f;
            for (uint32_t i = 0; i < kWatchedPerTrigger; ++i) {
                const std::string name = "Watched" + std::to_string(t * kWatchedPerTrigger + i);
                made->sb.SpawnHelper(name, 2);
                p.objects.push_back({BUCRCGenerate(name.c_str()), {}, {}});
            }
            proximityObjs.push_back(made->sb.Spawn("ProximityTrigger", p.Bytes(), {.package = 2, .name = "Near" + std::to_string(t)}));
        }
        {
            tools::ParamBlockBuilder b(28);
            b.F32(PickableManager::kOffPickUpDist, 1.5f);
            made->pickable = made->sb.Spawn("PickableManager", b.Bytes(), {.package = 2, .name = "0xE691EA88"});
        }
        made->breaker = made->sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "BenchBreaker", .type = 258});
        std::vector<sandbox::Obj> pieces;
        for (uint32_t i = 0; i < kChunkSubModels; ++i) {
            pieces.push_back(made->sb.Spawn("", {}, {.package = 2, .name = "BenchPiece" + std::to_string(i), .type = 258}));
        }
        {
            // The gallery's figure viewer with its pivot, and a figure of three templates.
            tools::ParamBlockBuilder b(40);
            b.F32(12, 1.5f);
            b.F32(16, 2.0f);
            b.F32(20, 0.6f);
            b.F32(24, 3.0f);
            made->figureViewer = made->sb.Spawn("ActionFigureControl", b.Bytes(), {.package = 2, .name = "0xE47CE0BE"});
            made->sb.Spawn("", {}, {.package = 2, .name = "0x329DD8D2", .type = 258});
            for (uint32_t i = 0; i < 3; ++i)
                made->figureParts[i] = made->sb.Spawn("", {}, {.package = 2, .name = "BenchFigure" + std::to_string(i), .type = 258});
        }
        if (!made->sb.Start()) std::abort();
        for (sandbox::Obj o : pieces) made->pieces.push_back(made->sb.Handle(o));
        made->sb.AnswerValue("API3dObj.GeometryGet", sandbox::Value::Int(7));
        made->sb.AnswerValue("API3dObj.GetNbSubModel", sandbox::Value::Int(kChunkSubModels));
        made->sb.Answer("API3dObj.GetSubModelInfo", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            auto* info = const_cast<SubModelInfo*>(static_cast<const SubModelInfo*>(c.values[2].p));
            info->avTransform[3] = BUVector3(float(c.values[1].i) * 0.2f, 0.0f, 0.0f);
            return sandbox::Value::Int(1);
        });
        made->sb.Answer("API3dObj.CopyAndSetHierarchy", [made](const sandbox::Call&) -> std::optional<sandbox::Value> {
            const uint32_t h = made->pieces[made->nextPiece];
            made->nextPiece = (made->nextPiece + 1) % made->pieces.size();
            return sandbox::Value::Int(h);
        });
        made->pickHero = made->sb.Find("BenchHero");
        made->pPickable = LogicOf<PickableManager>(made->sb, made->pickable);
        PlayerData::RegisterHero(made->sb.Handle(made->sb.Find("BenchHero")), 0);
        UniverseManager::smuiControlledUniverse = 0;
        for (sandbox::Obj o : zoneObjs) made->zones.push_back(LogicOf<ZoneTrigger>(made->sb, o));
        for (sandbox::Obj o : proximityObjs) made->proximity.push_back(LogicOf<ProximityTrigger>(made->sb, o));
        for (uint32_t i = 0; i < kProximityTriggers * kWatchedPerTrigger; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find("Watched" + std::to_string(i)));
            BUVector3 pos(20.0f + float(i % 16), 0.0f, float(i / 16));
            gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
        }
        // The sensed objects: the even ones ahead of the camera (on screen), the odd ones behind.
        made->pSense = LogicOf<HUDVelkarSense>(made->sb, sense);
        for (uint32_t i = 0; i < kSenseObjectives; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find("Sensed" + std::to_string(i)));
            BUVector3 pos(float(i % 8) - 3.5f, 0.0f, (i % 2 == 0 ? 30.0f : -30.0f) + float(i / 8));
            gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
            HUDVelkarSense::RegisterObjective(h, kObjective_Icon, 255, BXVector3(), true);
        }
        made->sb.Step();
        for (uint32_t i = 0; i < kObjects; ++i) {
            const uint32_t h = made->sb.Handle(made->sb.Find("Target" + std::to_string(i)));
            BUVector3 pos(float(i % 8) - 3.5f, 0.0f, float(i / 8) - 2.0f);
            gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
            gpAPIGameObj->AddGroupMask(h, nullptr, 0x20);
            made->targets.push_back(h);
        }
        // The cast touches every target (the physics of the sandbox is recorded).
        made->sb.Answer("APIPhysic.SphereCast", [made](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            const PSSphereCastIn& in = *static_cast<const PSSphereCastIn*>(c.values[0].p);
            SphereCastHit_MsgData msg;
            msg.uiUser = in.uiUser;
            msg.vCentre = in.vCentre;
            msg.fRadius = in.fRadius;
            for (uint32_t h : made->targets) {
                msg.hObject = h;
                gpAPILogic->SendMessage(in.hRequester, nullptr, 108, &msg);
            }
            return sandbox::Value::Int(kObjects);
        });
        made->pAoe = LogicOf<AoeManager>(made->sb, made->aoe);
        made->pDoT = LogicOf<DoTManager>(made->sb, made->dot);
        if (made->pAoe == nullptr || made->pDoT == nullptr) std::abort();
        return made;
    }();
    return *w;
}

void AoeCast(benchmark::State& state, bool traced) {
    GameplayWorld& w = World();
    w.sb.SetTracing(traced);
    AoeDataIn request;
    request.cast.hRequester = w.sb.Handle(w.aoe);
    request.cast.fRadius = 10.0f;
    request.uiMinDamage = 10;
    request.uiMaxDamage = 30;
    for (auto _ : state) {
        w.pAoe->AddAoe(request);  // a single cast: 40 hits posted
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
void BM_AoeCast(benchmark::State& state) { AoeCast(state, false); }
void BM_AoeCastTraced(benchmark::State& state) { AoeCast(state, true); }
BENCHMARK(BM_AoeCast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AoeCastTraced)->Unit(benchmark::kMicrosecond);

void DoTTick(benchmark::State& state, bool traced) {
    GameplayWorld& w = World();
    w.sb.SetTracing(traced);
    DoTDataIn entry;
    entry.fTickInterval = 1.0f / 30.0f;  // every frame
    entry.fRemaining = 1e30f;
    entry.hOwner = w.sb.Handle(w.aoe);
    entry.uiFlags = DoTDataIn::kFlag_RecomputeOrigin;
    w.pDoT->Clear();
    for (uint32_t i = 0; i < DoTManager::kMaxEntries; ++i) {
        entry.hTarget = w.targets[i];
        w.pDoT->Add(entry);
    }
    for (auto _ : state) {
        w.pDoT->UpdateActive(1.0f / 30.0f);
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
    if (w.pDoT->Count() != DoTManager::kMaxEntries) state.SkipWithError("entries lost");
}
void BM_DoTTick(benchmark::State& state) { DoTTick(state, false); }
void BM_DoTTickTraced(benchmark::State& state) { DoTTick(state, true); }
BENCHMARK(BM_DoTTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoTTickTraced)->Unit(benchmark::kMicrosecond);

void BM_TriggerFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    for (ZoneTrigger* z : w.zones) {
        if (z == nullptr) state.SkipWithError("a zone trigger is missing");
    }
    for (ProximityTrigger* p : w.proximity) {
        if (p == nullptr) state.SkipWithError("a proximity trigger is missing");
    }
    for (auto _ : state) {
        for (ZoneTrigger* z : w.zones) z->UpdateActive(1.0f / 30.0f);
        for (ProximityTrigger* p : w.proximity) p->UpdateActive(1.0f / 30.0f);
    }
}
BENCHMARK(BM_TriggerFrame)->Unit(benchmark::kMicrosecond);

void BM_PickableScan(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.pPickable == nullptr) state.SkipWithError("no pickable manager");
    // The hero's pick-up bone at the origin, every pickable 50 m away.
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    PlayerData::SetHeroCarryBone(0, 3);
    const BUVector3 far(50.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(w.targets[0], nullptr, nullptr, nullptr, &far);
    while (w.pPickable != nullptr && w.pPickable->Count() < PickableManager::kCapacity) {
        PickableManager::RegisterPickableObject(w.targets[0], 0);
    }
    if (PlayerData::GetObjControlled() == kInvalidGameObjHandle) state.SkipWithError("no hero: the scan would stop at once");
    for (auto _ : state) w.pPickable->UpdateActive(1.0f / 30.0f);
    if (w.pPickable != nullptr && w.pPickable->Count() != PickableManager::kCapacity) state.SkipWithError("an entry was picked");
}
BENCHMARK(BM_PickableScan)->Unit(benchmark::kMicrosecond);

void BM_ChunkBreak(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    GOGameObj* breaker = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(w.breaker));
    if (breaker == nullptr || breaker->GetLogicInstance() == nullptr) {
        state.SkipWithError("no breaking object");
        return;
    }
    uint32_t made = 0;
    for (auto _ : state) {
        GLLogicMgrBC::PushLogicInstance(breaker->GetLogicInstance());
        ChunkHelper::CreateSubModelChunk(nullptr, 10.0f, &made, nullptr, false, nullptr);
        GLLogicMgrBC::PopLogicInstance();
        state.PauseTiming();
        if (made != kChunkSubModels) state.SkipWithError("chunks missing");
        DestructibleChunkManager::smuiRenderedChunkCount = 0;  // the budget free again
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChunkBreak)->Unit(benchmark::kMicrosecond);
// One update of the sense marks with 64 objectives, half on screen: runs every frame while the
// sense is on.
void BM_SenseHud(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.pSense == nullptr || w.pSense->GetCount() != kSenseObjectives) state.SkipWithError("the objectives are missing");
    for (auto _ : state) w.pSense->UpdateVisual(1.0f / 30.0f);
}
BENCHMARK(BM_SenseHud)->Unit(benchmark::kMicrosecond);

// The tentacles join the world when their benchmark first runs: the animation answer they need
// would otherwise sit in front of every resource look-up of the benchmarks before them.
// True when every header spike has started its procedural aim (the aim record played in its
// block idle cue).
bool AddTentacles(GameplayWorld& w) {
    w.sb.SetTracing(true);
    // Animations are found by their CRCs (the aim animations among them); the hero stands at the
    // origin.
    w.sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        if (c.values.size() < 2 || c.values[0].i != 23) return std::nullopt;
        return sandbox::Value::Int(c.values[1].i);
    });
    w.sb.World().SetBinary(TentacleDesign::kCRC, TentacleTuning());
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    GameManager::smuiSpawnStatus = 2;
    const BUVector3 origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(w.sb.Handle(w.pickHero), nullptr, nullptr, nullptr, &origin);
    // The manager's copies: low and high floor spikes and in-loop-out tentacles hidden, the
    // header spikes standing (web targets), all on a 4 m ring round the hero, within the aim
    // distances.
    for (uint32_t i = 0; i < kTentacleCopies; ++i) {
        const std::string n = std::to_string(i);
        w.tentacles.push_back(w.sb.Spawn("SpikeTentacle", SpikeBlock(false, false), {.package = 2, .name = "LowTent#" + n}));
        w.tentacles.push_back(w.sb.Spawn("SpikeTentacle", SpikeBlock(false, false), {.package = 2, .name = "HighTent#" + n}));
        w.tentacles.push_back(w.sb.Spawn("InLoopOutTentacle", {}, {.package = 2, .name = "LoopTent#" + n}));
        w.tentacles.push_back(w.sb.Spawn("SpikeTentacle", SpikeBlock(true, true), {.package = 2, .name = "HeaderSpike#" + n}));
    }
    for (uint32_t i = 0; i < w.tentacles.size(); ++i) {
        const uint32_t h = w.sb.Handle(w.tentacles[i]);
        const float a = float(i) * 0.3926991f;
        BUVector3 pos(4.0f * std::cos(a), 0.0f, 4.0f * std::sin(a));
        gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(h);
        if (o == nullptr || o->GetLogicInstance() == nullptr) std::abort();
        w.tentacleLogic.push_back(o->GetLogicInstance());
    }
    w.sb.Step();
    w.sb.Step();
    const size_t aims = w.sb.Calls("APIAnimation.AnimCuePlay").size();
    w.sb.ClearRecord();
    w.sb.SetTracing(false);
    return aims >= 2 * kTentacleCopies;  // the block idle cue and the aim record inside it
}

void BM_TentacleFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.tentacleLogic.empty() && !AddTentacles(w)) {
        state.SkipWithError("the header spikes do not aim");
        return;
    }
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    GameManager::smuiSpawnStatus = 2;
    uint32_t standing = 0;
    for (GLLogicInstance* l : w.tentacleLogic) standing += l->GetLogicObj()->GetCurrentState(0) == SpikeTentacle::kState_BlockPath ? 1 : 0;
    if (standing != kTentacleCopies) state.SkipWithError("the header spikes are not standing");
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (GLLogicInstance* l : w.tentacleLogic) {
            GLLogicMgrBC::PushLogicInstance(l);
            l->UpdateState(dt);
            GLLogicMgrBC::PopLogicInstance();
        }
    }
}
BENCHMARK(BM_TentacleFrame)->Unit(benchmark::kMicrosecond);
// One frame of 60 pooled bullets in ray-cast flight: each moves itself and casts one ray (nothing
// in the way). Turret rooms keep dozens of bullets in the air. Goal: under 0.2 ms.
void BM_ProjectileFlight(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    std::vector<SimpleProjectile*> bullets;
    const SimpleProjectileData launch;
    std::vector<uint8_t> bytes(sizeof launch);
    std::memcpy(bytes.data(), &launch, sizeof launch);
    for (const sandbox::Obj& o : w.bullets) {
        w.sb.Send(o, kMsg_SetPooled);
        w.sb.Send(o, kMsg_LaunchProjectile, bytes);
        if (SimpleProjectile* p = LogicOf<SimpleProjectile>(w.sb, o)) bullets.push_back(p);
    }
    w.sb.Step();
    if (bullets.size() != kBullets) state.SkipWithError("bullets missing");
    for (auto _ : state) {
        for (SimpleProjectile* p : bullets) p->UpdateShotImp(1.0f / 30.0f);
    }
}
BENCHMARK(BM_ProjectileFlight)->Unit(benchmark::kMicrosecond);


// The stands join the world when their benchmark first runs: a cannon template, stand data of
// one weapon (that cannon) and 20 active stands on a row 10 m north of the hero, facing north.
// True when every stand carries a cannon copy in Attack, aimed at the hero.
bool AddStands(GameplayWorld& w) {
    w.sb.SetTracing(true);
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    const BUVector3 origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(w.sb.Handle(w.pickHero), nullptr, nullptr, nullptr, &origin);
    tools::ParamBlockBuilder cannon(CannonParams::kOffOffTargetBulletType + 4);
    cannon.F32(BaseCannon::kOffAttackDuration, 1.0e9f);
    cannon.F32(BaseCannon::kOffWaitDuration, 1.0f);
    cannon.U32(CannonParams::kOffHitDefinition, 0xFFFFFFFFu);
    cannon.U32(CannonParams::kOffBulletType, 0xFFFFFFFFu);
    cannon.F32(CannonParams::kOffShotInterval, 0.5f);
    cannon.U32(CannonParams::kOffAttackFX, 0xFFFFFFFFu);
    cannon.U32(CannonParams::kOffMuzzleFX, 0xFFFFFFFFu);
    cannon.U32(CannonParams::kOffOffTargetBulletType, 0xFFFFFFFFu);
    w.sb.Spawn("Cannon", cannon.Bytes(), {.package = 2, .name = "BenchCannon"});
    constexpr uint32_t kStandData = 0x5D5D5D5Du;
    tools::ParamBlockBuilder data(BaseStand::kOffIdleAnim + 4);
    const std::vector<size_t> weapons = data.List(BaseStand::kOffWeapons, 1, 24);
    data.U32(weapons[0] + 16, BUCRCGenerate("BenchCannon"));
    data.U32(BaseStand::kOffIdleAnim, 0xFFFFFFFFu);
    w.sb.World().SetBinary(kStandData, data.Bytes());
    tools::ParamBlockBuilder stand(BaseStand::kOffStartActive + 4);
    stand.U32(BaseStand::kOffStandData, kStandData);
    stand.U32(BaseStand::kOffStartActive, 1);
    std::vector<sandbox::Obj> stands;
    for (uint32_t i = 0; i < kStands; ++i) {
        stands.push_back(w.sb.Spawn("BaseStand", stand.Bytes(), {.package = 2, .name = "BenchStand" + std::to_string(i)}));
    }
    for (uint32_t i = 0; i < kStands; ++i) {
        const BUVector3 pos(float(i) - 10.0f, 0.0f, 10.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->SetPos(w.sb.Handle(stands[i]), nullptr, &up, &at, &pos);
    }
    w.sb.Step();
    w.sb.Step();
    w.sb.ClearRecord();
    w.sb.SetTracing(false);
    uint32_t attacking = 0;
    for (sandbox::Obj o : stands) {
        GOGameObj* obj = GOGameObjMgrBC::GetObj(w.sb.Handle(o), nullptr, nullptr, kGOType_Any);
        BaseStand* s = LogicOf<BaseStand>(w.sb, o);
        if (obj == nullptr || s == nullptr || s->WeaponCount() != 1) return false;
        GOGameObj* weapon = GOGameObjMgrBC::sHandles.Get(s->Weapon(0));
        if (weapon == nullptr || weapon->GetLogicInstance() == nullptr) return false;
        w.standLogic.push_back(obj->GetLogicInstance());
        w.standLogic.push_back(weapon->GetLogicInstance());
        const auto* cannon = static_cast<const BaseCannon*>(weapon->GetLogicInstance()->GetLogicObj());
        attacking += cannon->GetCurrentState(0) == BaseCannon::kState_Attack && cannon->Target() != kInvalidGameObjHandle ? 1 : 0;
    }
    return attacking == kStands;
}

void BM_StandFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.standLogic.empty() && !AddStands(w)) {
        state.SkipWithError("the stands' cannons are not attacking");
        return;
    }
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (GLLogicInstance* l : w.standLogic) {
            GLLogicMgrBC::PushLogicInstance(l);
            l->UpdateState(dt);
            GLLogicMgrBC::PopLogicInstance();
        }
    }
}
BENCHMARK(BM_StandFrame)->Unit(benchmark::kMicrosecond);

// The mines' design (detection 8 m, the blast, homing 10 m/s over 2 s after 1.5 s) and their
// geometry's object block, answered only while the mines are made (the other benchmarks' objects
// keep their own geometry).
constexpr uint32_t kMineDesignCRC = 0x4D494E45u, kMineObjectCRC = 0x4D494E4Fu;
constexpr uint32_t kGroundMines = 30, kSeekers = 5;
bool gMinesBeingMade = false;

bool AddMines(GameplayWorld& w) {
    w.sb.SetTracing(true);
    using D = MineDesignArgs;
    tools::ParamBlockBuilder design(D::kSize);
    design.F32(D::kOffDetectionRadius, 8.0f);
    design.U32(D::kOffWebShotExplodes, 1);
    design.F32(D::kOffHomingMaxSpeed, 10.0f);
    design.F32(D::kOffHomingAccelTime, 2.0f);
    design.F32(D::kOffHomingDelay, 1.5f);
    design.SelfOffset(D::kOffExplosionHit, design.Record({0, 0, 0, 7, 1, 0x3F800000u, 0, 20, 0, 0x40800000u, 0, 0, 0}));
    w.sb.World().SetBinary(kMineDesignCRC, design.Bytes());
    using O = MineObjectArgs;
    tools::ParamBlockBuilder object(O::kSize, O::kTypeCRC);
    for (uint32_t off : {O::kOffActivateFX, O::kOffExplodeFX, O::kOffOpenFX, O::kOffWebShotShield, O::kOffIdleSound,
                         O::kOffHomingSound, O::kOffSoundSpeedVar}) {
        object.U32(off, 0xFFFFFFFFu);
    }
    const uint32_t objectBlock = w.sb.World().SetBinary(kMineObjectCRC, object.Bytes());
    w.sb.Answer("API3dObj.GeometryGet", [objectBlock](const sandbox::Call&) -> std::optional<sandbox::Value> {
        if (!gMinesBeingMade) return std::nullopt;
        return sandbox::Value::Int(objectBlock);
    });
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    PlayerData::SetHeroAimBone(0, PlayerData::kNoBone);
    GameManager::smuiSpawnStatus = 2;
    const BUVector3 hero(200.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(w.sb.Handle(w.pickHero), nullptr, nullptr, nullptr, &hero);
    // The wall between the hero and the seekers, 3 m west of him.
    const float lo[3] = {196.5f, -1.0f, -20.0f}, hi[3] = {197.0f, 6.0f, 20.0f};
    w.sb.World().AddWall(lo, hi);
    tools::ParamBlockBuilder params(HomingMine::kOffMineDesign + 4);
    params.U32(HomingMine::kOffMineDesign, kMineDesignCRC);
    std::vector<sandbox::Obj> mines;
    gMinesBeingMade = true;
    for (uint32_t i = 0; i < kGroundMines + kSeekers; ++i) {
        const bool seeker = i >= kGroundMines;
        mines.push_back(w.sb.Spawn(seeker ? "HomingMine" : "StaticMine", params.Bytes(),
                                   {.package = 2, .name = (seeker ? "BenchSeeker#" : "BenchMine#") + std::to_string(i)}));
    }
    w.sb.Step();
    gMinesBeingMade = false;
    uint32_t seekers = 0;
    for (uint32_t i = 0; i < mines.size(); ++i) {
        const uint32_t h = w.sb.Handle(mines[i]);
        // Ground mines along a 40 m way beside the hero; seekers 5 m west of him.
        const BUVector3 pos = i < kGroundMines ? BUVector3(202.0f, 0.0f, -20.0f + 1.3f * float(i))
                                               : BUVector3(195.0f, 1.5f, -4.0f + 2.0f * float(i - kGroundMines));
        gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(h);
        if (o == nullptr || o->GetLogicInstance() == nullptr) return false;
        w.mineLogic.push_back(o->GetLogicInstance());
        seekers += i >= kGroundMines && o->GetLogicInstance()->GetLogicObj()->GetCurrentState(0) == HomingMine::kState_Idle ? 1 : 0;
    }
    w.sb.Step();
    w.sb.ClearRecord();
    w.sb.SetTracing(false);
    return seekers == kSeekers;
}

// One frame of the field: the ground mines measure the hero's distance, the seekers look for
// him (the sight ray once in 16 frames).
void BM_MineField(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.mineLogic.empty() && !AddMines(w)) {
        state.SkipWithError("the mines are not idle");
        return;
    }
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    GameManager::smuiSpawnStatus = 2;
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (GLLogicInstance* l : w.mineLogic) {
            GLLogicMgrBC::PushLogicInstance(l);
            l->UpdateState(dt);
            GLLogicMgrBC::PopLogicInstance();
        }
        state.PauseTiming();
        w.sb.Step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MineField)->Unit(benchmark::kMicrosecond);
// A laser template of the hero-only test (no hit definition, every update tested).
std::vector<uint8_t> BenchLaserBlock() {
    tools::ParamBlockBuilder b(LaserParams::kSize);
    b.F32(BaseCannon::kOffAttackDuration, 1.0e9f);
    b.F32(BaseCannon::kOffWaitDuration, 0.0f);
    for (uint32_t off : {LaserParams::kOffHitDefinition, LaserParams::kOffMuzzleBone, LaserParams::kOffBeamBone}) b.U32(off, 0xFFFFFFFFu);
    b.U32(LaserParams::kOffSkipFrames, 0);
    b.F32(LaserParams::kOffExtraLength, 0.0f);
    b.U32(LaserParams::kOffFastUpdate, 0);
    return b.Bytes();
}

// Ten laser copies on a row 5 m north of the hero, attacking, seen by the render camera and
// updated every frame; true when all attack.
bool AddLasers(GameplayWorld& w) {
    w.sb.SetTracing(true);
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    w.sb.AnswerValue("API3dObj.IsVisibleInCam", sandbox::Value::Int(1));
    const sandbox::Obj templ = w.sb.Spawn("Laser", BenchLaserBlock(), {.package = 2, .name = "BenchLaser", .type = 258});
    w.sb.Step();
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t copy = gpAPIGameObj->Copy(w.sb.Handle(templ), nullptr, nullptr, 0);
        const BUVector3 pos(float(i) - 5.0f, 1.0f, 5.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, -1.0f);
        gpAPIGameObj->SetPos(copy, nullptr, &up, &at, &pos);
        gpAPILogic->SetUpdateFrequency(copy, nullptr, UpdateFrequencyParams{});
        gpAPILogic->SendMessage(copy, nullptr, kMsg_WeaponStart, nullptr);
        GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(copy);
        if (obj == nullptr || obj->GetLogicInstance() == nullptr) return false;
        w.laserLogic.push_back(obj->GetLogicInstance());
    }
    w.sb.Step();
    w.sb.Step();
    w.sb.ClearRecord();
    w.sb.SetTracing(false);
    uint32_t attacking = 0;
    for (GLLogicInstance* l : w.laserLogic) {
        attacking += static_cast<const BaseCannon*>(l->GetLogicObj())->GetCurrentState(0) == BaseCannon::kState_Attack ? 1 : 0;
    }
    return attacking == 10;
}

// Runs the instances' updates for one frame.
void UpdateAll(const std::vector<GLLogicInstance*>& logic, float dt) {
    for (GLLogicInstance* l : logic) {
        GLLogicMgrBC::PushLogicInstance(l);
        l->UpdateState(dt);
        GLLogicMgrBC::PopLogicInstance();
    }
}

void BM_LaserTest(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.laserLogic.empty() && !AddLasers(w)) {
        state.SkipWithError("the lasers are not attacking");
        return;
    }
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    for (auto _ : state) UpdateAll(w.laserLogic, 1.0f / 30.0f);
}
BENCHMARK(BM_LaserTest)->Unit(benchmark::kMicrosecond);

// A patrol stand 10 m north of the hero on a spline-less patrol, scanning with three detection
// lasers of the laser template; true when it scans with all three.
bool AddPatrol(GameplayWorld& w) {
    if (w.laserLogic.empty() && !AddLasers(w)) return false;
    w.sb.SetTracing(true);
    constexpr uint32_t kStandData = 0x5E5E5E5Eu, kPatrolData = 0x6E6E6E6Eu;
    tools::ParamBlockBuilder data(BaseStand::kOffIdleAnim + 4);
    data.F32(PatrolStand::kOffWarmUpTime, 2.0f);
    data.U32(BaseStand::kOffIdleAnim, 0xFFFFFFFFu);
    w.sb.World().SetBinary(kStandData, data.Bytes());
    tools::ParamBlockBuilder patrol(PatrolStand::kDataSize);
    for (uint32_t off = 0x0C; off < PatrolStand::kDataSize; off += 4) patrol.U32(off, 0xFFFFFFFFu);
    for (uint32_t off : {PatrolStand::kDataFirePitchSpeed, PatrolStand::kDataFireYawSpeed, PatrolStand::kDataScanPitchSpeed,
                         PatrolStand::kDataScanYawSpeed}) {
        patrol.F32(off, 90.0f);
    }
    patrol.U32(PatrolStand::kDataHitPoints, 20);
    patrol.U32(PatrolStand::kDataStandData, kStandData);
    w.sb.World().SetBinary(kPatrolData, patrol.Bytes());
    tools::ParamBlockBuilder p(PatrolStand::kParamsSize);
    for (uint32_t off = 0x14; off < PatrolStand::kParamsSize; off += 4) p.U32(off, 0xFFFFFFFFu);
    for (uint32_t off : {0x28u, 0x2Cu, PatrolStand::kOffScanStartActions, PatrolStand::kOffScanEndActions}) p.U32(off, 0);
    p.U32(PatrolStand::kOffPatrolData, kPatrolData);
    p.F32(PatrolStand::kOffPatrolSpeed, 3.0f);
    p.F32(PatrolStand::kOffDetectionAngle, 20.0f);
    p.U32(PatrolStand::kOffDetectionLaser, BUCRCGenerate("BenchLaser"));
    const sandbox::Obj stand = w.sb.Spawn("PatrolStand", p.Bytes(), {.package = 2, .name = "BenchPatrol", .type = 258});
    const BUVector3 pos(0.0f, 6.0f, 60.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->SetPos(w.sb.Handle(stand), nullptr, &up, &at, &pos);
    w.sb.Step();
    w.sb.Step();
    w.sb.ClearRecord();
    w.sb.SetTracing(false);
    GOGameObj* obj = GOGameObjMgrBC::GetObj(w.sb.Handle(stand), nullptr, nullptr, kGOType_Any);
    PatrolStand* s = LogicOf<PatrolStand>(w.sb, stand);
    if (obj == nullptr || s == nullptr || s->GetCurrentState(0) != PatrolStand::kState_Scanning) return false;
    for (uint32_t i = 0; i < PatrolStand::kLaserCount; ++i) {
        if (s->DetectionLaser(i) == kInvalidGameObjHandle) return false;
    }
    w.patrolLogic = obj->GetLogicInstance();
    return true;
}

// One scanning frame: the stand's update (aim and the hero's detection) and its laser pass, which
// tests each laser once in ten updates (the optimisation while scanning).
void BM_PatrolScan(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    if (w.patrolLogic == nullptr && !AddPatrol(w)) {
        state.SkipWithError("the patrol stand is not scanning");
        return;
    }
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    auto* patrol = static_cast<PatrolStand*>(w.patrolLogic->GetLogicObj());
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        GLLogicMgrBC::PushLogicInstance(w.patrolLogic);
        patrol->UpdateTargetSplinePos(dt);
        patrol->UpdateMovement(dt);
        patrol->UpdateDetectionLaser(dt);
        patrol->CheckActivation();
        GLLogicMgrBC::PopLogicInstance();
    }
}
BENCHMARK(BM_PatrolScan)->Unit(benchmark::kMicrosecond);
// ---- the challenge manager ----
// Tables like the game ROM's: one described challenge, 75 rewards (three of the shop), two
// challenge rewards in one package.
struct ChallengeBenchTables {
    std::vector<ChallengeDescArgs> challenges;
    ChallengeManager::OwnBlock own;
    ChallengeBenchTables() {
        ChallengeDescArgs rec;
        const uint32_t words[18] = {1, 10, 0, 1, 1, 0, 0, 14, 11, 10, 0x5E1E2D03u, 0x5E1E2D04u, ~0u, ~0u, ~0u, ~0u, 0, 7};
        std::memcpy(rec.auiWords, words, sizeof words);
        challenges.push_back(rec);
        for (uint32_t r = 1; r < 76; ++r) {
            ChallengeManager::RewardDescArgs a;
            a.uiReward = r;
            a.uiType = r >= 69 && r <= 71 ? 2 : 12;
            a.uiPriceCode = r >= 69 && r <= 71 ? 100 * r : uint32_t(-2);
            own.rewards.push_back(a);
        }
        own.challengeRewards = {{20, ~0u, 0}, {21, ~0u, 0}};
        ChallengeManager::ChallengeRewardPackageDescArgs p;
        p.uiPackage = 7;
        p.rewards = {20, 21};
        own.packages.push_back(p);
    }
};

void BM_ChallengeInit(benchmark::State& state) {
    static const ChallengeBenchTables tables;
    for (auto _ : state) {
        ChallengeManager::InitializeRewards(tables.own);
        ChallengeManager::InitializeChallenges(tables.challenges);
        ChallengeManager::InitializeChallengesReward(tables.own);
    }
}
BENCHMARK(BM_ChallengeInit)->Unit(benchmark::kMicrosecond);

// The 128-node map: challenges 0..63 and packages 0..63; challenge i is beside packages i and
// (i + 1) % 64 and challenge (i + 1) % 64 (of kind 2); package p beside challenges p and p - 1
// and packages p +- 1.
bool BenchNeighbors(ChallengeConnection (&links)[8]) {
    const uint32_t n = links[0].uiIndex;
    const bool challenge = (links[0].ucFlags & 1) != 0;
    for (ChallengeConnection& l : links) l = ChallengeConnection{255, 1};
    if (challenge) {
        links[0] = {n % 64, 0};
        links[1] = {(n + 1) % 64, 0};
        links[2] = {(n + 1) % 64, 3};
    } else {
        links[0] = {n, 1};
        links[1] = {(n + 63) % 64, 1};
        links[2] = {(n + 1) % 64, 0};
        links[3] = {(n + 63) % 64, 0};
    }
    return true;
}

void BM_ChallengeSpread(benchmark::State& state) {
    ChallengeManager::ResetStatics();
    ChallengeManager::spfnGetNeighbors = &BenchNeighbors;
    for (uint32_t p = 0; p < 64; ++p) ChallengeManager::smChallengeRewardPackageDesc[p].uiType = p % 4;
    for (uint32_t c = 0; c < 64; ++c) ChallengeManager::smChallengeDesc[c].uiGoldPackage = (c + 5) % 64;
    for (auto _ : state) {
        state.PauseTiming();
        for (ChallengeManager::ChallengeDesc& c : ChallengeManager::smChallengeDesc) c.uiStatus = 4;
        for (ChallengeManager::ChallengeRewardPackageDesc& p : ChallengeManager::smChallengeRewardPackageDesc) p.uiState = 1;
        state.ResumeTiming();
        ChallengeManager::HandleSetChallengeState(10, 5, 0x10);
    }
    ChallengeManager::ResetStatics();
}
BENCHMARK(BM_ChallengeSpread)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

constexpr uint32_t kActiveChunks = 60;

// The chunks of BM_ChunksFrame, started and settling on screen: every contact clicks (no travel
// asked), they settle at once and live on.
bool AddChunks(GameplayWorld& w, std::vector<sandbox::Obj>& chunks, std::vector<GLLogicInstance*>& logic) {
    using C = DestructibleChunk;
    tools::ParamBlockBuilder b(C::kBlockSize);
    for (uint32_t off : {C::kChunkOffCurve, C::kChunkOffVolumeVar, C::kChunkOffBounceFx, C::kChunkOffMotionFx,
                         C::kChunkOffFirstImpactFx, C::kChunkOffFirstMotionFx}) {
        b.U32(off, 0xFFFFFFFFu);
    }
    b.U32(C::kChunkOffCue, BUCRCGenerate("BenchClick"));
    b.F32(C::kChunkOffFullSpeed, 6.0f);
    b.F32(C::kChunkOffMinTravel, -1.0f);
    b.U32(C::kChunkOffSettle, 1);
    b.F32(C::kChunkOffSettleDamping, 2.0f);
    b.F32(C::kChunkOffSettledSpeed, 0.0f);
    std::vector<uint32_t> preset(15, 0);
    const float mass = 1.0f;
    std::memcpy(&preset[14], &mass, 4);
    b.SelfOffset(C::kChunkOffPhysics, b.Record(preset));
    for (uint32_t i = 0; i < kActiveChunks; ++i) {
        chunks.push_back(w.sb.Spawn("DestructibleChunk", b.Bytes(), {.package = 2, .name = "Chunk" + std::to_string(i), .type = 258}));
    }
    w.sb.AnswerValue("API3dObj.IsVisible", sandbox::Value::Int(1));
    w.sb.Step();
    // Away from the other benchmarks' objects, out of reach of their blasts and triggers.
    for (uint32_t i = 0; i < kActiveChunks; ++i) {
        const BUVector3 at(500.0f + float(i), 0.0f, 500.0f);
        gpAPIGameObj->SetPos(w.sb.Handle(chunks[i]), nullptr, nullptr, nullptr, &at);
    }
    for (sandbox::Obj c : chunks) w.sb.Send(c, kMsg_ChunkStart);
    w.sb.Step();
    w.sb.Step();
    for (sandbox::Obj c : chunks) {
        GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(c));
        if (obj == nullptr || obj->GetLogicInstance() == nullptr) return false;
        logic.push_back(obj->GetLogicInstance());
        if (obj->GetLogicInstance()->GetLogicObj()->GetCurrentState(0) != C::kStateActive) return false;
    }
    return true;
}

}  // namespace

void BM_ChunksFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    static std::vector<sandbox::Obj> chunks;
    static std::vector<GLLogicInstance*> logic;
    if (logic.empty() && !AddChunks(w, chunks, logic)) {
        state.SkipWithError("the chunks are not active");
        return;
    }
    PhysicPrimCollisionWithEnv_MsgData contact{};
    contact.vNormal = BUVector3(0.0f, 1.0f, 0.0f);
    // The contacts go to the chunks as the physics sends them, not through the sandbox's
    // padded copy of a test's payload.
    std::vector<GameObjHandle> handles;
    for (sandbox::Obj c : chunks) handles.push_back(w.sb.Handle(c));
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < logic.size(); ++i) {
            GLLogicMgrBC::PushLogicInstance(logic[i]);
            logic[i]->UpdateState(dt);
            GLLogicMgrBC::PopLogicInstance();
            if (i % 2 == 0) gpAPILogic->SendMessage(handles[i], nullptr, PSColModelBC::kMsg_PhysicPrimCollisionWithEnv, &contact);
        }
    }
}
BENCHMARK(BM_ChunksFrame)->Unit(benchmark::kMicrosecond);

namespace {

// The props of BM_PropsFrame: idle simple props, lifts going back and forth without a wait, and
// glows with their reference set (the hero 3 m from it).
bool AddProps(GameplayWorld& w, std::vector<GLLogicInstance*>& logic) {
    constexpr uint32_t kIdleProps = 40, kMovers = 10, kGlows = 10;
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    const BUVector3 origin(0.0f, 0.0f, 3.0f);
    gpAPIGameObj->SetPos(w.sb.Handle(w.pickHero), nullptr, nullptr, nullptr, &origin);
    w.sb.SpawnHelper("PropsRef", 2);
    std::vector<sandbox::Obj> objects;
    tools::ParamBlockBuilder idle(Simple3DObj::kBlockSize);
    idle.F32(Simple3DObj::kOffStartOpacity, 1.0f);
    for (uint32_t off : {Simple3DObj::kOffSoundCurve, Simple3DObj::kOffSoundCue, Simple3DObj::kOffRespawnZone}) idle.U32(off, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < kIdleProps; ++i) {
        objects.push_back(w.sb.Spawn("Simple3DObj", idle.Bytes(), {.package = 2, .name = "Prop" + std::to_string(i)}));
    }
    tools::ParamBlockBuilder mover(MovingObject::kBlockSize);
    for (uint32_t off : {MovingObject::kOffMoveCue, MovingObject::kOffExplosionFx, MovingObject::kOffAttachedFx,
                         MovingObject::kOffEndObject, MovingObject::kOffSpline, MovingObject::kOffToucher,
                         MovingObject::kOffStopCue}) {
        mover.U32(off, 0xFFFFFFFFu);
    }
    mover.F32(MovingObject::kOffTravelTime, 1000.0f);
    mover.F32(MovingObject::kOffAccelTime, 1.0f);
    mover.U32(MovingObject::kOffBackAndForth, 1);
    mover.F32(MovingObject::kOffEndOffset + 4, 4.0f);
    for (uint32_t i = 0; i < kMovers; ++i) {
        objects.push_back(w.sb.Spawn("MovingObject", mover.Bytes(), {.package = 2, .name = "Mover" + std::to_string(i)}));
    }
    tools::ParamBlockBuilder glow(FXMatAnimByDistance::kBlockSize);
    glow.F32(FXMatAnimByDistance::kOffRange, 6.0f);
    glow.F32(FXMatAnimByDistance::kOffMinDistance, 1.0f);
    std::vector<sandbox::Obj> glows;
    for (uint32_t i = 0; i < kGlows; ++i) {
        glows.push_back(w.sb.Spawn("FXMatAnimByDistance", glow.Bytes(), {.package = 2, .name = "Glow" + std::to_string(i)}));
        objects.push_back(glows.back());
    }
    w.sb.Step();
    for (uint32_t i = kIdleProps; i < kIdleProps + kMovers; ++i) w.sb.Send(objects[i], kMsg_Respawned, {});
    uint32_t record[4] = {16, kAction_MatAnimSetReference, 0, BUCRCGenerate("PropsRef")};
    for (sandbox::Obj g : glows) {
        DoActionData data{};
        data.hSender = kInvalidGameObjHandle;
        data.pAction = record;
        std::vector<uint8_t> bytes(sizeof data);
        std::memcpy(bytes.data(), &data, sizeof data);
        w.sb.Send(g, kMsg_DoAction, bytes);
    }
    w.sb.Step();
    w.sb.Step();
    for (sandbox::Obj o : objects) {
        GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(o));
        if (obj == nullptr || obj->GetLogicInstance() == nullptr) return false;
        logic.push_back(obj->GetLogicInstance());
    }
    uint32_t moving = 0;
    for (uint32_t i = kIdleProps; i < kIdleProps + kMovers; ++i) {
        moving += logic[i]->GetLogicObj()->GetCurrentState(0) == MovingObject::kState_Move ? 1 : 0;
    }
    return moving == kMovers;
}

}  // namespace

// One 30 Hz frame of every logic instance's state update per iteration.
void UpdateFrames(benchmark::State& state, const std::vector<GLLogicInstance*>& logic) {
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        for (GLLogicInstance* l : logic) {
            GLLogicMgrBC::PushLogicInstance(l);
            l->UpdateState(dt);
            GLLogicMgrBC::PopLogicInstance();
        }
    }
}

void BM_PropsFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    static std::vector<GLLogicInstance*> logic;
    if (logic.empty() && !AddProps(w, logic)) {
        state.SkipWithError("the moving objects do not move");
        return;
    }
    UpdateFrames(state, logic);
}
BENCHMARK(BM_PropsFrame)->Unit(benchmark::kMicrosecond);

namespace {

// The orbs of BM_EssenceOrbs, launched with no delay and flying in their Homing state.
// One orb placed, then copied as the launcher copies its template.
bool AddOrbs(GameplayWorld& w, std::vector<GLLogicInstance*>& logic) {
    constexpr uint32_t kOrbs = 40;
    UniverseManager::smuiControlledUniverse = 0;
    PlayerData::RegisterHero(w.sb.Handle(w.pickHero), 0);
    PlayerData::SetHeroCarryBone(0, 255);
    const BUVector3 hero(1000.0f, 0.0f, 1050.0f), start(1000.0f, 0.0f, 1000.0f);
    gpAPIGameObj->SetPos(w.sb.Handle(w.pickHero), nullptr, nullptr, nullptr, &hero);
    const sandbox::Obj first = w.sb.Spawn("VelkarEssence", tools::ParamBlockBuilder(40).Bytes(), {.package = 2, .name = "BenchOrb"});
    if (!first.Valid()) return false;
    w.sb.Step();
    std::vector<GameObjHandle> orbs;
    for (uint32_t i = 0; i < kOrbs; ++i) {
        const GameObjHandle orb = gpAPIGameObj->Copy(w.sb.Handle(first), nullptr, nullptr, 0);
        if (orb == kInvalidGameObjHandle) return false;
        gpAPIGameObj->SetPos(orb, nullptr, nullptr, nullptr, &start);
        VelkarEssence::PropertiesCall call = VelkarEssence::MakePropertiesCall({0, 1, {0.0f, 1.0f, 0.0f}, 0.0f});
        gpAPILogic->SendMessage(orb, nullptr, kMsg_MemberCallWithArg, &call);
        float v[3] = {float(i % 5) - 2.0f, 4.0f, float(i / 5) - 4.0f};
        gpAPILogic->SendMessage(orb, nullptr, kMsg_PushHeldObject, v);
        orbs.push_back(orb);
    }
    for (int i = 0; i < 6; ++i) w.sb.Step();
    for (GameObjHandle h : orbs) {
        GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(h);
        if (obj == nullptr || obj->GetLogicInstance() == nullptr) return false;
        if (obj->GetLogicInstance()->GetLogicObj()->GetCurrentState(0) != VelkarEssence::kState_Homing) return false;
        logic.push_back(obj->GetLogicInstance());
    }
    return true;
}

}  // namespace

void BM_EssenceOrbs(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    static std::vector<GLLogicInstance*> logic;
    if (logic.empty() && !AddOrbs(w, logic)) {
        state.SkipWithError("the orbs do not home");
        return;
    }
    UpdateFrames(state, logic);
}
BENCHMARK(BM_EssenceOrbs)->Unit(benchmark::kMicrosecond);

// The node table as the hero meets it every frame: 250 registered records scanned, and 20 zip
// splines of 8 nodes each choosing their segment in the hero's view (their SetNearest work
// without the spline reads). Goal: under 40 µs.
void BM_NodeTableScan(benchmark::State& state) {
    WebZipNode::ClearNodeRecords();
    static ParamDescBlocks::WebZipNodeArgs plain, spline;
    plain.uiSize = ParamDescBlocks::WebZipNodeArgs::kSize;
    spline.uiSize = ParamDescBlocks::WebZipNodeArgs::kSize + 4;
    for (uint32_t i = 0; i < WebZipNode::kMaxNodes; ++i) {
        MinimalNode n;
        n.hNode = 1000 + i;
        n.pArgs = i < 20 ? &spline : &plain;
        n.vSphereCenter.Set(float(i % 17) * 3.0f, 5.0f, float(i / 17) * 3.0f);
        n.fSphereRadius = i < 20 ? 6.0f : 0.0f;
        WebZipNode::AddNodeRecord(n);
    }
    BXVector3 views[20][8];
    for (uint32_t s = 0; s < 20; ++s) {
        for (uint32_t k = 0; k < 8; ++k) views[s][k].Set(float(k) - 4.0f + float(s) * 0.1f, 3.0f + float(k % 3), 6.0f + float(s));
    }
    const BXVector3 hero(20.0f, 0.0f, 20.0f);
    for (auto _ : state) {
        const MinimalNode* nodes = WebZipNode::GetRegisterWebZipNode();
        const uint32_t count = WebZipNode::GetRegisterWebZipNodeCount();
        uint32_t near = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const float reach = 30.0f + nodes[i].fSphereRadius;
            near += (nodes[i].vSphereCenter - hero).SquaredLength() <= reach * reach ? 1 : 0;
        }
        for (uint32_t s = 0; s < 20; ++s) {
            uint32_t segment = 0;
            float t = 0.0f;
            WebZipSpline::ChooseSegment(views[s], 8, false, 0.7f, 0.5f, segment, t);
            benchmark::DoNotOptimize(t);
        }
        benchmark::DoNotOptimize(near);
    }
    WebZipNode::ClearNodeRecords();
}
BENCHMARK(BM_NodeTableScan)->Unit(benchmark::kMicrosecond);

// Five stretching ropes of 30 points rebuilt (their points with the shaped spiral offset), as
// after every physics step. Goal: under 40 µs.
void BM_WebRopeRefresh(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    static std::vector<WebRope*> ropes;
    if (ropes.empty()) {
        w.sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        w.sb.Step();
        WebRope::smhTextureHandle = 7;
        w.sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        for (uint32_t i = 0; i < 5; ++i) {
            WebRopeData data;
            data.Start.Init(BXVector3(float(i), 0.0f, 0.0f));
            data.End.Init(BXVector3(float(i), 10.0f, 35.0f));
            const GameObjHandle h = WebRope::CreateRope(&data, false);
            w.sb.Step();
            GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(h);
            if (obj != nullptr && obj->GetLogicInstance() != nullptr) {
                ropes.push_back(static_cast<WebRope*>(obj->GetLogicInstance()->GetLogicObj()));
            }
        }
    }
    if (ropes.size() != 5 || ropes[0]->GetPointCount() != WebRope::kMaxWebPts) state.SkipWithError("ropes missing");
    BUVector3 points[WebRope::kMaxWebPts];
    const BXVector3 a(0.0f, 0.0f, 0.0f), b(0.0f, 10.0f, 35.0f);
    for (auto _ : state) {
        for (WebRope* rope : ropes) {
            benchmark::DoNotOptimize(rope->BuildStraightPoints(a, a + (b - a) * 0.5f, 0.5f, 1.0f, true, points));
        }
    }
}
BENCHMARK(BM_WebRopeRefresh)->Unit(benchmark::kMicrosecond);

namespace {

void BM_NodeMapFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    static WebOfChallengeObj* map = nullptr;
    if (map == nullptr) {
        std::vector<tools::NodeMapNode> nodes;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        for (uint32_t i = 0; i < 128; ++i) {
            const float a = float(i) * 0.049087385f;
            nodes.push_back({i % 2 == 0 ? 1u : 2u, 20.0f * std::cos(a), 20.0f * std::sin(a), i % 2 == 0 ? i / 2 : i % 100});
            links.push_back({i, (i + 1) % 128});
        }
        w.sb.World().SetBinary(WebOfChallengeObj::kNodeMapCRC, tools::NodeMapBytes(nodes, links));
        w.sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        w.sb.Spawn("", {}, {.package = 7, .name = "0x317AF321", .type = 258});
        w.sb.Spawn("", {}, {.package = 7, .name = "0x62284714", .type = 258});
        const sandbox::Obj o = w.sb.Spawn("WebOfChallengeObj", {}, {.package = 7, .name = "0xE059FCED"});
        w.sb.Step();
        GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(o));
        if (obj != nullptr && obj->GetLogicInstance() != nullptr) {
            map = static_cast<WebOfChallengeObj*>(obj->GetLogicInstance()->GetLogicObj());
        }
    }
    if (map == nullptr || map->NodeCount() != 128 || map->StrandCount() != 128) {
        state.SkipWithError("node map missing");
        return;
    }
    for (auto _ : state) map->UpdateFrame(1.0f / 30.0f);
}
BENCHMARK(BM_NodeMapFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
void BM_DamageZoneTick(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    static sandbox::Obj zone;
    static std::vector<uint32_t> ai;
    constexpr uint32_t kAI = 10, kExtras = 14;
    if (!zone.Valid()) {
        const sandbox::Obj hero = w.sb.Spawn("SandboxFreeHero", {}, {.name = "ZoneHero"});
        for (uint32_t i = 0; i < kAI; ++i) {
            tools::ParamBlockBuilder cart(72);
            cart.U32(20, 100);
            for (uint32_t off : {12u, 40u, 56u}) cart.U32(off, 0xFFFFFFFFu);
            const sandbox::Obj o = w.sb.Spawn("Cart", cart.Bytes(), {.group = 14, .name = "ZoneAI" + std::to_string(i)});
            w.sb.Step();
            ai.push_back(w.sb.Handle(o));
        }
        std::vector<uint32_t> extras;
        for (uint32_t i = 0; i < kExtras; ++i) {
            const std::string name = "ZoneExtra" + std::to_string(i);
            w.sb.Spawn("SandboxEcho", {}, {.name = name});
            extras.push_back(BUCRCGenerate(name.c_str()));
        }
        tools::ParamBlockBuilder b(52);
        b.U32(DamageZone::kOffZone, 0xFFFFFFFFu);
        b.U32(DamageZone::kOffSettingsResource, 0xFFFFFFFFu);
        // Settings: tick 0.5 s, damage 2 s, rest 1 s, warning 1 s.
        b.SelfOffset(DamageZone::kOffSettings, b.Record({36, 0, 0, 0x3F000000u, 0x40000000u, 0x3F800000u, 0x3F800000u, 0, 0}));
        b.U32(DamageZone::kOffAI, 1);
        b.SelfOffset(DamageZone::kOffExtras, b.Record(extras));
        b.U16(DamageZone::kOffExtras + 2, uint16_t(kExtras));
        b.U32(DamageZone::kOffStartEnabled, 1);
        b.U32(DamageZone::kOffHero, 1);
        zone = w.sb.Spawn("DamageZone", b.Bytes(), {.name = "BenchZone", .type = 262});
        w.sb.Step();
        w.sb.AnswerValue("APIZone.IsPointInZone", sandbox::Value::Int(1));
        PlayerData::RegisterHero(w.sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
    }
    // The AI characters as registered combat enemies for the run.
    const uint32_t kept = EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies;
    EnemyInfo saved[kAI];
    for (uint32_t i = 0; i < kAI; ++i) {
        saved[i] = EnemyGroupManager::smpRegisteredCombatEnemies[i];
        EnemyGroupManager::smpRegisteredCombatEnemies[i] = EnemyInfo();
        EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy = ai[i];
    }
    EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = kAI;
    const Timer_MsgData tick{0, 0, DamageZone::kTick};
    std::vector<uint8_t> payload(sizeof tick);
    std::memcpy(payload.data(), &tick, sizeof tick);
    w.sb.Send(zone, kMsg_Timer, payload);
    for (auto _ : state) {
        w.sb.Send(zone, kMsg_Timer, payload);
        state.PauseTiming();
        w.sb.Step();
        w.sb.ClearRecord();
        state.ResumeTiming();
    }
    DamageZone* z = LogicOf<DamageZone>(w.sb, zone);
    if (z == nullptr || z->AICount() != kAI || z->ExtraCount() != kExtras || z->SlotTarget(0) == kInvalidGameObjHandle) {
        state.SkipWithError("targets lost");
    }
    for (uint32_t i = 0; i < kAI; ++i) EnemyGroupManager::smpRegisteredCombatEnemies[i] = saved[i];
    EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = kept;
}
BENCHMARK(BM_DamageZoneTick)->Unit(benchmark::kMicrosecond);

// One frame of the gallery's figure viewer in its viewing mode with a three-object figure (a
// figure and two attachments), turning by itself after the idle time. Goal: under 50 µs.
void BM_FigureViewerFrame(benchmark::State& state) {
    GameplayWorld& w = World();
    w.sb.SetTracing(false);
    GOGameObj* o = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(w.figureViewer));
    GLLogicInstance* viewer = o != nullptr ? o->GetLogicInstance() : nullptr;
    if (viewer == nullptr) {
        state.SkipWithError("no figure viewer");
        return;
    }
    const FigureModelRecord model{w.sb.Handle(w.figureParts[0]), 0xFFFFFFFFu, 1, {0, 0, 0}, -2.5f, 0.5f, 0.5f, 0.0f,
                                  -1.5f, -0.6f, 0.6f, w.sb.Handle(w.figureParts[1]), w.sb.Handle(w.figureParts[2]), 0, 1};
    std::vector<uint8_t> record(sizeof model);
    std::memcpy(record.data(), &model, sizeof model);
    if (viewer->GetLogicObj()->GetCurrentState(0) != ActionFigureControl::kState_Viewing) {
        w.sb.Send(w.figureViewer, GameMessages::kMsg_Activate, record);
        for (int i = 0; i < 60; ++i) w.sb.Step();
        w.sb.Send(w.figureViewer, GameMessages::kMsg_FigureEnterView);
        for (int i = 0; i < 240; ++i) w.sb.Step();
        w.sb.ClearRecord();
    }
    ActionFigureControl* control = static_cast<ActionFigureControl*>(viewer->GetLogicObj());
    if (control->GetCurrentState(0) != ActionFigureControl::kState_Viewing || !control->IsAutoTurning()) {
        state.SkipWithError("the figure is not in view turning by itself");
        return;
    }
    const float dt = 1.0f / 30.0f;
    for (auto _ : state) {
        GLLogicMgrBC::PushLogicInstance(viewer);
        viewer->UpdateState(dt);
        GLLogicMgrBC::PopLogicInstance();
    }
}
BENCHMARK(BM_FigureViewerFrame)->Unit(benchmark::kMicrosecond);

// BM_PiPFogBlend: one step of a picture-in-picture view's fog blend (six values between the start
// and target fog), a smoke of the blend the view runs each frame while its fog fades.
void BM_PiPFogBlend(benchmark::State& state) {
    PostFx_Fog start{{0.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f}, true, 0.45454544f};
    const PostFx_Fog target{{5.0f, 40.0f, 0.6f, 0.7f, 0.8f, 1.0f}, true, 0.45454544f};
    float a = 0.0f;
    for (auto _ : state) {
        const PostFx_Fog f = PiPControl::BlendFog(start, target, a);
        benchmark::DoNotOptimize(f);
        a = a < 1.0f ? a + 0.01f : 0.0f;
    }
}
BENCHMARK(BM_PiPFogBlend);
