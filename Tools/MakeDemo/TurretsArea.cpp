// The turret yard.
#include "Tools/MakeDemo/TurretsArea.h"

#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectile.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/RotatingStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/SplineStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Cannon.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace turrets {

namespace {

// The all-ones word stands for no resource in fields that take a CRC: the cannon's attack effect,
// the stands' idle clip and, through the fill in BulletBlock, the effects a bullet does not name.
// Flags and empty lists are written as zero, so the two values must not be swapped.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Every query bit but 19 and 21, the same mask VitalsArea.cpp gives its floor. SprayWall starts
// from it and drops two bits more.
constexpr uint32_t kYardMask = 0xFFD7FFFFu;
// The spray wall's surface kind (the wall tables and the decal's texture set use kind 0).
constexpr uint16_t kWallSurface = 0;

const arena::Area& Area() { return arena::RequireArea("Turrets"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
// Gives the float's bit pattern, not its rounded value: 1.0 becomes 0x3F800000. The record patches
// for SprayWall are plain 32-bit words, and copying the bytes avoids reading a float through a
// pointer of another type.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The CRC of the name goes both into the header and onto the entry's single block, so a block
// named here is referred to elsewhere by Crc of the same string.
tools::PakParamEntry Entry(const char* name, const std::vector<uint8_t>& bytes) {
    tools::PakParamEntry e;
    e.header.name = name;
    e.header.crc = Crc(name);
    e.blocks.push_back({Crc(name), tools::PakParamBlock::Blob(bytes)});
    return e;
}

tools::PakGameObj Placed(const std::string& name, const char* mesh, float east, float up, float ahead, bool back = false) {
    return arena::PlacedModel(Area(), name, mesh, east, up, ahead, back);
}

// An effect template below the yard.
tools::PakGameObj Effect(const std::string& name, const char* mesh, float full, float east) {
    // Height and distance ahead are fixed, so the templates differ only in `east`; the callers
    // space them 2 m apart.
    return arena::EffectTemplate(Area(), name, mesh, full, east, -10.0f, 50.0f);
}

std::vector<uint8_t> CannonBlock() {
    // The block ends right after the last field set here. A field at a higher offset needs a
    // larger size first.
    tools::ParamBlockBuilder b(CannonParams::kOffOffTargetBulletType + 4);
    b.F32(BaseCannon::kOffAttackDuration, 2.0f);
    b.F32(BaseCannon::kOffWaitDuration, 1.0f);
    b.U32(CannonParams::kOffHitDefinition, Crc("TurretHit"));
    b.U32(CannonParams::kOffBulletType, Crc("TurretBullet"));
    b.F32(CannonParams::kOffShotInterval, 0.5f);
    b.U32(CannonParams::kOffAttackFX, kNone);
    b.U32(CannonParams::kOffOffTargetShots, 1);
    b.F32(CannonParams::kOffFirstShotDelay, 0.3f);
    b.U32(CannonParams::kOffMuzzleFX, Crc("MuzzleFlash"));
    b.U32(CannonParams::kOffOffTargetBulletType, Crc("SprayBullet"));
    return b.Bytes();
}

std::vector<uint8_t> GateBlock() {
    tools::ParamBlockBuilder b(BaseStand::kOffStartActive + 4);
    b.U32(BaseStand::kOffStandData, Crc("GateStandData"));
    // The gun starts switched off and waits for TurretPad's kAction_StandActive; SweepStand and
    // SpinStand start active instead.
    b.U32(BaseStand::kOffStartActive, 0);
    return b.Bytes();
}

// The rail: a two-node spline from (x0, y, z) to (x1, y, z).
tools::PakGameObj Rail(const std::string& name, float x0, float x1, float y, float z) {
    tools::PakGameObj spline;
    spline.name = name;
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = 2;
    // The bounding sphere sits midway and just reaches both nodes: for the rail from 8 m west to 2
    // m east, the centre is 3 m west and the radius 5 m. x0 must be below x1, or the radius turns
    // negative.
    sp.sphereCentre = {0.5f * (x0 + x1), y, z};
    sp.sphereRadius = 0.5f * (x1 - x0);
    spline.recordTail = tools::SplineRecordTail(sp);
    // Each node gets a point 1 m before it, its own place and a point 1 m after it. All share y
    // and z, so the rail stays straight.
    spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({x0 - 1.0f, y, z}, {x0, y, z}, {x0 + 1.0f, y, z}));
    spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({x1 - 1.0f, y, z}, {x1, y, z}, {x1 + 1.0f, y, z}));
    return spline;
}

}  // namespace

std::vector<uint8_t> BulletBlock(const char* trail, float speed) {
    using P = SimpleProjectileParams;
    tools::ParamBlockBuilder b(P::kSize);
    // Fills the tail of the block with none before anything else is written. The writes below then
    // replace single words, so this loop has to stay first.
    for (uint32_t off = P::kOffHitResultFX; off < P::kSize; off += 4) b.U32(off, kNone);
    b.F32(P::kOffMass, 0.0f);
    b.F32(P::kOffSpeed, speed);
    // At the default 20 m/s, 2 s of flight reach 40 m, well past the start from a stand 18 m ahead
    // of it.
    b.F32(P::kOffMaxLifeTime, 2.0f);
    b.F32(P::kOffAreaRadius, 0.0f);
    b.U32(P::kOffImpactCue, Crc("TurretImpactCue"));
    b.U32(P::kOffTrailFX, Crc(trail));
    b.F32(P::kOffAreaDuration, 0.0f);
    b.U32(0x38, 0);
    b.U32(P::kOffAbsorbGroup, 0);
    b.U32(P::kOffWallCues, 0);
    b.U32(P::kOffWallFX, 0);
    // The list field is zeroed just above, then filled in by List, which returns the offset of its
    // one 20-byte record. The surface kind goes 12 bytes into that record and the spark's name 16
    // bytes in.
    const std::vector<size_t> fx = b.List(P::kOffWallFX, 1, 20);
    b.U32(fx[0] + 12, 0);
    b.U32(fx[0] + 16, Crc("BulletSpark"));
    b.F32(P::kOffDelay, 0.0f);
    b.U32(P::kOffInstantGroup, 0);
    b.U32(P::kOffRaycastMode, 1);
    b.F32(P::kOffRayLength, 0.3f);
    b.F32(P::kOffRayRadius, 0.1f);
    for (uint32_t off : {P::kOffNoContactResponse, P::kOffIgnoreClass2, P::kOffIgnoreClass16, 0x7Cu, P::kOffHitFlag40000,
                         P::kOffAreaBlockedByWalls, P::kOffAreaImmuneGroup, P::kOffHitDefinition, P::kOffNoEnvCollision}) {
        // These words are switches, groups and the hit definition; zero has to be written
        // explicitly, since an all-ones word left by the fill would read as a set switch. The hit
        // itself is named in CannonBlock, as TurretHit.
        b.U32(off, 0);
    }
    b.U32(P::kOffUpdatedShot, 1);
    b.U32(P::kOffDecal, Crc("BulletDecal"));
    return b.Bytes();
}

void AddTurretsGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "TurretsGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // The wall gets its own material, with surface kind 0 and bits 12 and 18 cleared from the
    // yard's mask. It is the last one pushed, which is how the box below finds its index; another
    // push in between would give the wall the wrong material.
    map.materials.push_back(tools::ColMapMaterial{Crc("SprayWallSurface"), kWallSurface, 0, kYardMask & ~0x41000u, 0.6f,
                                                  0.0f, 0.0f});
    // The wall's middle plane lies 12 m ahead, so with 0.3 m of thickness the box runs from 11.85
    // to 12.15 m. AddTurretsArea builds the visible wall from the same constants, which keeps the
    // picture and the collision together.
    const float z = a.startZ + kWallAhead;
    arena::YardBox(map, uint32_t(map.materials.size() - 1), a.startX + kWallWest, 0.0f, z - 0.5f * kWallThick,
                   a.startX + kWallEast, kWallHeight, z + 0.5f * kWallThick);
}

void AddTurretsBlocks(std::vector<tools::PakParamEntry>& entries) {
    // The bullets' hit: type 2, subtype 1, force 1, damage 5.
    tools::ParamBlockBuilder hit(12 + 40);
    hit.U32(12, 2);
    hit.U32(16, 1);
    hit.F32(20, 1.0f);
    hit.U32(24, 0);
    hit.U32(28, 5);
    entries.push_back(Entry("TurretHit", hit.Bytes()));
    // A black scorch of 0.3 to 0.4 m on any surface, held 3 s, then fading over 2 s.
    using Args = ParamDescBlocks::FXDecalInfoArgs;
    tools::ParamBlockBuilder d(Args::kSize);
    d.F32(Args::kOffDelayMin, 3.0f);
    d.F32(Args::kOffDelayMax, 3.0f);
    d.F32(Args::kOffGroupFirst, 20.0f);
    d.F32(Args::kOffGroupSecond, 30.0f);
    d.F32(Args::kOffSizeMin, 0.3f);
    d.F32(Args::kOffSizeMax, 0.4f);
    d.F32(Args::kOffDepth, 1.0f);
    d.U32(Args::kOffGroupFlag, 0);
    d.F32(Args::kOffRotationMin, 0.0f);
    d.F32(Args::kOffRotationMax, 360.0f);
    d.F32(Args::kOffFade, 2.0f);
    d.U32(Args::kOffRemoveOutOfView, 0);
    d.F32(Args::kOffOpacityMin, 0.9f);
    d.F32(Args::kOffOpacityMax, 1.0f);
    const std::vector<size_t> sets = d.List(Args::kOffTextureSets, 1, Args::kSetBytes);
    // The set holds for surface kind 0, the kind of SprayWall's material. The nested list below
    // adds its one texture, working with offsets into the block, which stay good while the block
    // grows.
    d.U32(sets[0] + 12, 0);
    d.U32(d.List(sets[0] + 16, 1, Args::kTextureBytes)[0] + 12, Crc("ScorchTexB"));
    entries.push_back(Entry("BulletDecal", d.Bytes()));
    // GateStand's one weapon, PadCannon on its bone Mount with the cue TurretShot; the other
    // stands carry none.
    tools::ParamBlockBuilder gate(BaseStand::kOffIdleAnim + 4);
    const std::vector<size_t> weapons = gate.List(BaseStand::kOffWeapons, 1, 24);
    gate.U32(weapons[0] + 12, Crc("Mount"));
    gate.U32(weapons[0] + 16, Crc("PadCannon"));
    // The record's word at 20 is split: a 16-bit offset, counted from that field, to the cue
    // names, and their 16-bit count at 22. The count must match the number of names given to
    // Record, here one.
    gate.SelfOffset(weapons[0] + 20, gate.Record({Crc("TurretShot")}));
    gate.U16(weapons[0] + 22, 1);
    gate.U32(BaseStand::kOffIdleAnim, kNone);
    entries.push_back(Entry("GateStandData", gate.Bytes()));
    // SweepStand and SpinStand share this block. Its weapon list is never filled in, so they only
    // move.
    tools::ParamBlockBuilder empty(BaseStand::kOffIdleAnim + 4);
    empty.U32(BaseStand::kOffIdleAnim, kNone);
    entries.push_back(Entry("BareStandData", empty.Bytes()));
}

void AddTurretsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    for (const char* name : {"SimpleProjectile", "Cannon", "BaseStand", "SplineStand", "RotatingStand"}) {
        classes.push_back(tools::LogicResource(name));
    }
    objects.push_back(Effect("BulletTrail", scenedemo::kTurretTrailMesh, 1000.0f, -10.0f));
    objects.push_back(Effect("SprayTrail", scenedemo::kSprayTrailMesh, 1000.0f, -8.0f));
    objects.push_back(Effect("BulletSpark", scenedemo::kTurretSparkMesh, 0.2f, -6.0f));
    objects.push_back(Effect("MuzzleFlash", scenedemo::kTurretFlashMesh, 0.1f, -4.0f));
    // The templates lie under the yard's far end; copies are placed where they are used.
    objects.push_back(arena::WithLogic(Placed("TurretBullet", scenedemo::kTurretBulletMesh, 0.0f, -5.0f, 50.0f),
                                       "SimpleProjectile", BulletBlock("BulletTrail")));
    objects.push_back(arena::WithLogic(Placed("SprayBullet", scenedemo::kSprayBulletMesh, 2.0f, -5.0f, 50.0f),
                                       "SimpleProjectile", BulletBlock("SprayTrail")));
    objects.push_back(
        arena::WithLogic(Placed("PadCannon", scenedemo::kTurretBarrelMesh, 4.0f, -5.0f, 50.0f), "Cannon", CannonBlock()));

    objects.push_back(arena::WithLogic(Placed("GateStand", scenedemo::kTurretStandMesh, kGateEast, kGateUp, kGateAhead, true),
                                       "BaseStand", GateBlock()));
    tools::PakGameObj wall = Placed("SprayWall", scenedemo::kTurretWallMesh, 0.5f * (kWallWest + kWallEast),
                                    0.5f * kWallHeight, kWallAhead);
    const float scale[3] = {kWallEast - kWallWest, kWallHeight, kWallThick};
    for (uint32_t row = 0; row < 3; ++row) {
        // Writes the 3 x 3 part of a matrix stored in rows of 16 bytes: 4, 2 and 0.3 on the
        // diagonal and zero elsewhere. The fourth word of each row is left as it is.
        for (uint32_t k = 0; k < 3; ++k) wall.recordWords.push_back({16 * row + 4 * k, Bits(row == k ? scale[row] : 0.0f)});
    }
    objects.push_back(wall);

    // Rail takes world coordinates while Placed takes offsets from the start, so both must be
    // moved together. SweepStand is placed at the rail's west end; 10 m at a speed of 4 take 2.5 s
    // each way, besides the pause of 1 at the ends.
    objects.push_back(Rail("SweepRail", a.startX - 8.0f, a.startX + 2.0f, 0.5f, a.startZ + 30.0f));
    tools::ParamBlockBuilder sweep(SplineStand::kOffStraightLine + 4);
    sweep.U32(BaseStand::kOffStandData, Crc("BareStandData"));
    sweep.U32(BaseStand::kOffStartActive, 1);
    sweep.U32(SplineStand::kOffSpline, Crc("SweepRail"));
    sweep.F32(SplineStand::kOffSpeed, 4.0f);
    sweep.F32(SplineStand::kOffEndPause, 1.0f);
    sweep.U32(SplineStand::kOffStraightLine, 1);
    objects.push_back(arena::WithLogic(Placed("SweepStand", scenedemo::kTurretStandMesh, -8.0f, 0.5f, 30.0f), "SplineStand", sweep.Bytes()));
    tools::ParamBlockBuilder spin(RotatingStand::kOffReverse + 4);
    spin.U32(BaseStand::kOffStandData, Crc("BareStandData"));
    spin.U32(BaseStand::kOffStartActive, 1);
    spin.F32(RotatingStand::kOffRotationSpeed, 90.0f);
    spin.U32(RotatingStand::kOffRotationCue, Crc("TurretHum"));
    spin.U32(RotatingStand::kOffReverse, 0);
    objects.push_back(arena::WithLogic(Placed("SpinStand", scenedemo::kTurretStandMesh, 6.0f, 0.5f, 24.0f), "RotatingStand",
                                       spin.Bytes()));

    objects.push_back(arena::Centred(arena::CrossZone("TurretPadArea", a, 4.0f, 6.0f)));
    // The trigger is built from the zone pushed just before, so nothing may be pushed between the
    // two. The trigger is complete before push_back can move the vector's contents, so reading
    // back() here is sound.
    objects.push_back(arena::HeroZoneTrigger("TurretPad", objects.back(), {{Crc("GateStand"), kAction_StandActive, {}}}, {}, true));
    objects.push_back(arena::Centred(
        arena::ZoneObject("StandOffPadArea", a, a.startX + 9.0f, a.startX + 11.0f, a.startZ + 6.0f, a.startZ + 10.0f)));
    objects.push_back(arena::HeroZoneTrigger("StandOffPad", objects.back(), {{Crc("GateStand"), kAction_StandOff, {}}}, {}, true));
    objects.push_back(arena::Centred(
        arena::ZoneObject("ReversePadArea", a, a.startX + 8.0f, a.startX + 12.0f, a.startZ + 20.0f, a.startZ + 24.0f)));
    objects.push_back(arena::HeroZoneTrigger("ReversePad", objects.back(),
                                             {{Crc("SpinStand"), kAction_StandReverseRotation, {}}}, {}, true));
}

}  // namespace turrets
