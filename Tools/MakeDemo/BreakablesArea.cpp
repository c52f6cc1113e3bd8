// The breakables' yard.
#include "Tools/MakeDemo/BreakablesArea.h"

#include <cstring>
#include <limits>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/Destructible.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/DestructibleChunk/DestructibleChunk.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/BlastsArea.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace breakablesarea {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// The templates stand 25 m behind the start, out of the hero's view.
constexpr float kTemplatesAhead = -25.0f;

const arena::Area& Area() { return arena::RequireArea("Breakables"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The model with a rigid body: one box of the half sizes; `moves` lets it move and turn.
tools::PakGameObj WithBoxBody(tools::PakGameObj o, float hx, float hy, float hz, bool moves) {
    arena::AddBoxBody(o, hx, hy, hz);
    if (moves) o.physic.bodyFlags = 0x2;
    return o;
}

// The crate: friction 0.6, the world's gravity, stages of 30 and 20 hit points, gone when it
// explodes (offset 64) with its wreck in its place; everybody may damage it. Its body stands
// fixed (an infinite mass makes a body static): a hit pushes with 15 per point of damage, and
// 450 on a 50 kg crate sends it tumbling out of the second blast's reach.
std::vector<uint8_t> CrateBlock() {
    using D = Destructible;
    tools::ParamBlockBuilder b(D::kBlockSize);
    b.F32(D::kOffFriction, 0.6f);
    b.F32(D::kOffAngularDamping, 0.5f);
    b.F32(D::kOffGravity + 4, -9.8f);
    b.F32(D::kOffLinearDamping, 0.5f);
    b.F32(D::kOffRestitution, 0.1f);
    b.F32(D::kOffLinearSleep, 0.2f);
    b.F32(D::kOffAngularSleep, 0.2f);
    b.F32(D::kOffMass, kCrateMass);
    b.U32(D::kOffResidual, Crc("CrateWreck"));
    const std::vector<size_t> stages = b.List(D::kOffStages, 2, D::kStageBytes);
    b.U32(stages[0] + D::kStageHitPoints, kStage1HitPoints);
    b.U32(stages[1] + D::kStageHitPoints, kStage2HitPoints);
    b.U32(D::kOffTurnOff, 1);
    b.U32(D::kOffExplodeSound, kNone);
    b.U32(D::kOffHitSound, kNone);
    return b.Bytes();
}

// The chunk template: the click on impact (full volume at 6 m/s, at least 20 %, 0.2 m between
// clicks), a spin of 90 to 360 degrees a second, settled or removed after 3 s, a life of 6 s;
// its physics: the world's gravity, body mass 1, bouncing a little.
std::vector<uint8_t> ChunkBlock() {
    using C = DestructibleChunk;
    tools::ParamBlockBuilder b(C::kBlockSize);
    b.U32(C::kChunkOffCue, Crc("DemoChunkClick"));
    for (uint32_t off : {C::kChunkOffCurve, C::kChunkOffVolumeVar, C::kChunkOffBounceFx, C::kChunkOffMotionFx,
                         C::kChunkOffFirstImpactFx, C::kChunkOffFirstMotionFx}) {
        b.U32(off, kNone);
    }
    b.F32(C::kChunkOffFullSpeed, 6.0f);
    b.F32(C::kChunkOffMinVolume, 20.0f);
    b.F32(C::kChunkOffMinTravel, 1.5f);  // a chunk sliding along the ground clicks every 1.5 m, not every other frame
    b.U32(C::kChunkOffSettle, 1);
    b.F32(C::kChunkOffSettleTime, kChunkSettleAfter);
    b.F32(C::kChunkOffSettleDamping, 2.0f);
    b.F32(C::kChunkOffSettledSpeed, 0.1f);
    b.F32(C::kChunkOffMinSpin, 90.0f);
    b.F32(C::kChunkOffMaxSpin, 360.0f);
    b.F32(C::kChunkOffLifetime, kChunkLifetime);
    // Gravity, record mass, sleep thresholds, restitution, friction, dampings, restitution
    // weight, body mass.
    const float values[ParamDescBlocks::PhysicsParamsArgs::kValueCount] = {0.0f, -9.8f, 0.0f, 1.0f, 0.2f, 0.2f,
                                                                           0.3f, 0.6f, 0.1f, 0.1f, 0.5f, 1.0f};
    std::vector<uint32_t> preset = {ParamDescBlocks::PhysicsParamsArgs::kSize, ChunkHelper::kPhysicsParamsTypeCRC, 0};
    for (float v : values) preset.push_back(Bits(v));
    b.SelfOffset(C::kChunkOffPhysics, b.Record(preset));
    return b.Bytes();
}

tools::PakGameObj Marker(const std::string& name, float east, float up, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = Area().startX + east, o.position[1] = up, o.position[2] = Area().startZ + ahead;
    return o;
}

void AddBlastPad(std::vector<tools::PakGameObj>& objects, const std::string& name, float z0, float z1, uint32_t damage) {
    HitDefinition blast;
    blast.uiType = 2;
    blast.uiDamage = damage;
    blast.fAreaRadius = kBlastRadius;
    // The pads reach from 1 m below the ground to 2.5 m above it.
    objects.push_back(arena::Centred(arena::CrossZone(name + "Area", Area(), z0, z1, -1.0f, 3.5f)));
    objects.push_back(arena::HeroZoneTrigger(name, objects.back(), {blasts::ExecuteAoe(Crc("CrateCentre"), blast)}, {}, true));
}

}  // namespace

void AddBreakablesGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "BreakablesGround", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddBreakablesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Destructible", "DestructibleChunk", "ChunkHelper", "DestructibleChunkManager", "InteractiveObject"}) {
        classes.push_back(tools::LogicResource(name));
    }
    const arena::Area& a = Area();
    const float h = 0.5f * scenedemo::kCrateSize;

    // The templates first, so that the chunk set-up finds its template.
    tools::PakGameObj wreck = arena::MeshModel("CrateWreck", a, scenedemo::kCrateWreckMesh, 0.0f, h, kTemplatesAhead);
    wreck.flags = 0;  // inactive: only its copy is shown
    objects.push_back(wreck);
    tools::PakGameObj chunk = WithBoxBody(arena::MeshModel("ChunkT", a, scenedemo::kCrateSplinterMesh, 2.0f, 0.1f, kTemplatesAhead),
                                          0.25f, 0.06f, 0.06f, true);
    chunk.crc = ChunkHelper::kDefaultChunkCRC;  // the chunk set-up's default template
    chunk.refResources.push_back({12, Crc("DemoChunkClick")});  // the click's sample loaded with the level
    objects.push_back(arena::WithLogic(chunk, "DestructibleChunk", ChunkBlock()));
    objects.push_back(arena::AreaLogic("ChunkSetup", a, "ChunkHelper", {}, kTemplatesAhead, 4.0f));
    objects.push_back(arena::AreaLogic("ChunkManager", a, "DestructibleChunkManager", {}, kTemplatesAhead, 6.0f));

    tools::PakGameObj crate =
        WithBoxBody(arena::MeshModel("Crate1", a, scenedemo::kCrateWholeMesh, 0.0f, h, kCrateAhead), h, h, h, true);
    for (const char* mesh : {scenedemo::kCrateCrackedMesh, scenedemo::kCrateSplinterMesh}) crate.refResources.push_back({3, Crc(mesh)});
    objects.push_back(arena::WithLogic(crate, "Destructible", CrateBlock()));
    objects.push_back(Marker("CrateCentre", 0.0f, h, kCrateAhead));
    AddBlastPad(objects, "BlastPad1", kPad1Z0, kPad1Z1, kPad1Damage);
    AddBlastPad(objects, "BlastPad2", kPad2Z0, kPad2Z1, kPad2Damage);
    objects.push_back(arena::AreaLogic("Leftover", a, "InteractiveObject", {}, kLeftoverAhead, kLeftoverEast));
}

}  // namespace breakablesarea
