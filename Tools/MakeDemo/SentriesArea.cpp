// The sentry yard.
#include "Tools/MakeDemo/SentriesArea.h"

#include <cmath>
#include <cstring>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/BaseStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/PatrolStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TrackingStand.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/FlameThrower.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretWeapon/Laser.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"
#include "Tools/MakeDemo/TurretsArea.h"

namespace sentries {

namespace {

// Fills the sentry yard of the demo level: its collision boxes, its parameter entries and its
// placed objects. The three Add functions share no state and are joined by name checksums alone,
// so a name must be changed wherever it is hashed. One such chain runs from the object TrackStand
// to the entry TrackData, on to TrackStandData, to the weapon template HeatNozzle and to the hit
// FlameHit. Positions are metres from the area's start, and the blocks are written at the offsets
// the game's own classes declare.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kSentryYardMask = 0xFFD7FFFFu;

const arena::Area& Area() { return arena::RequireArea("Sentries"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The entry's header and its one block carry the same checksum, which is what the other blocks
// store when they refer to the entry by Crc(name).
tools::PakParamEntry Entry(const char* name, const std::vector<uint8_t>& bytes) {
    tools::PakParamEntry e;
    e.header.name = name;
    e.header.crc = Crc(name);
    e.blocks.push_back({Crc(name), tools::PakParamBlock::Blob(bytes)});
    return e;
}

// A hit definition of type 2 (subtype 1, force 1) and `damage`.
std::vector<uint8_t> HitBlock(uint32_t damage) {
    // A 12-byte header and ten words of fields, 52 bytes in all. The words from 32 on are left as
    // the builder made them.
    tools::ParamBlockBuilder hit(12 + 40, Laser::kHitDefinitionType);
    hit.U32(12, 2);
    hit.U32(16, 1);
    hit.F32(20, 1.0f);
    hit.U32(24, 0);
    hit.U32(28, damage);
    return hit.Bytes();
}

// Stand data of one weapon on a bone the stand models lack (so at the stand's origin), without
// an attack cue, with the warm-up time of the sentry stands.
std::vector<uint8_t> StandData(const char* weapon, float warmUp, uint32_t type) {
    // The block ends right behind the idle animation, its last fixed field. The weapon list holds
    // one element of 24 bytes whose own fields start 12 bytes in, hence the + 12 to + 22 below.
    tools::ParamBlockBuilder b(BaseStand::kOffIdleAnim + 4, type);
    const std::vector<size_t> weapons = b.List(BaseStand::kOffWeapons, 1, 24);
    b.U32(weapons[0] + 12, Crc("Nozzle"));
    b.U32(weapons[0] + 16, Crc(weapon));
    b.U16(weapons[0] + 20, 0);
    b.U16(weapons[0] + 22, 0);
    b.F32(PatrolStand::kOffWarmUpTime, warmUp);
    b.U32(BaseStand::kOffIdleAnim, kNone);
    return b.Bytes();
}


tools::PakGameObj Placed(const std::string& name, const char* mesh, float east, float up, float ahead, bool back = false) {
    return arena::PlacedModel(Area(), name, mesh, east, up, ahead, back);
}

}  // namespace

// A laser weapon attacking for 60 s without pauses, testing every update, hurting with `hit`
// (none: detection only).
std::vector<uint8_t> LaserBlock(uint32_t hit) {
    tools::ParamBlockBuilder b(LaserParams::kSize);
    b.F32(BaseCannon::kOffAttackDuration, 60.0f);
    b.F32(BaseCannon::kOffWaitDuration, 0.0f);
    b.U32(LaserParams::kOffHitDefinition, hit);
    b.U32(LaserParams::kOffMuzzleBone, kNone);
    b.U32(LaserParams::kOffBeamBone, kNone);
    b.U32(LaserParams::kOffSkipFrames, 0);
    b.F32(LaserParams::kOffExtraLength, 0.0f);
    b.U32(LaserParams::kOffFastUpdate, 0);
    return b.Bytes();
}

void AddSentriesGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "SentriesGround", kSentryYardMask);
    // The slab is half a metre thick with its top at height 0, the level from which the objects'
    // heights are counted.
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // The pillar has a material of its own because its mask differs from the ground's: bits 12 and
    // 18 are cleared as well.
    const uint32_t pillar = arena::YardMaterial(map, "SentriesPillar", kSentryYardMask & ~0x41000u);
    const float x = a.startX + kPillarEast, z = a.startZ + kPillarAhead;
    // The box stands on the floor and is centred on the pillar's spot: 4.25 to 1.75 m west, 45.5
    // to 46.5 m ahead and 4 m high. The visible pillar in AddSentriesArea uses the same constants,
    // so changing those keeps the two together.
    arena::YardBox(map, pillar, x - 0.5f * kPillarWide, 0.0f, z - 0.5f * kPillarDeep, x + 0.5f * kPillarWide, kPillarHigh,
                   z + 0.5f * kPillarDeep);
}

void AddSentriesBlocks(std::vector<tools::PakParamEntry>& entries) {
    entries.push_back(Entry("FlameHit", HitBlock(4)));
    entries.push_back(Entry("FenceHit", HitBlock(3)));
    // The last argument is the block's type: the tracking stand needs its own, the other two
    // stands pass 0.
    entries.push_back(Entry("TrackStandData", StandData("HeatNozzle", 1.5f, TrackingStand::kStandDataType)));
    entries.push_back(Entry("TowerStandData", StandData("TowerGun", 2.0f, 0)));
    entries.push_back(Entry("FenceStandData", StandData("FenceBeam", 0.0f, 0)));
    // TrackStand: turns from 30 to 120 degrees a second at 60 per second squared, 10 hit points,
    // out within 12 m, engaging within 9 m, firing at least 2 s; no cues, glow, shield or cocoon.
    using T = TrackingStand;
    tools::ParamBlockBuilder t(T::kDataSize, T::kDataType);
    // Every word behind the header first becomes "none", and the real values are written over it.
    // The fill has to stay ahead of them, and a field that must be zero, such as 0x14, needs an
    // explicit write.
    for (uint32_t off = 0x0C; off < T::kDataSize; off += 4) t.U32(off, kNone);
    t.U32(0x14, 0);
    t.F32(T::kDataTopPitchSpeed, 120.0f);
    t.F32(T::kDataTopYawSpeed, 120.0f);
    t.U32(T::kDataHitPoints, 10);
    t.F32(T::kDataMaxBlind, 2.0f);
    t.U32(T::kDataStandData, Crc("TrackStandData"));
    t.F32(T::kDataPopRange, 12.0f);
    // From 30 to 120 degrees a second at 60 per second squared, the turret needs (120 - 30) / 60 =
    // 1.5 s to reach its top speed.
    t.F32(T::kDataStartPitchSpeed, 30.0f);
    t.F32(T::kDataStartYawSpeed, 30.0f);
    t.F32(T::kDataPitchAccel, 60.0f);
    t.F32(T::kDataYawAccel, 60.0f);
    t.F32(T::kDataActivationRange, 9.0f);
    t.F32(T::kDataShortestFiring, 2.0f);
    t.U32(T::kDataShieldAtReset, 0);
    entries.push_back(Entry("TrackData", t.Bytes()));
    // PatrolTower: turning 90 degrees a second, 20 hit points, no cues, shield or cocoon.
    using P = PatrolStand;
    tools::ParamBlockBuilder p(P::kDataSize);
    for (uint32_t off = 0x0C; off < P::kDataSize; off += 4) p.U32(off, kNone);
    // Scanning and firing share one speed on both axes, so the head turns no faster once it has
    // found the hero.
    for (uint32_t off : {P::kDataFirePitchSpeed, P::kDataFireYawSpeed, P::kDataScanPitchSpeed, P::kDataScanYawSpeed}) p.F32(off, 90.0f);
    p.U32(P::kDataHitPoints, 20);
    p.F32(P::kDataMaxBlind, 2.0f);
    p.U32(P::kDataStandData, Crc("TowerStandData"));
    entries.push_back(Entry("TowerData", p.Bytes()));
}

void AddSentriesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    for (const char* name : {"Laser", "FlameThrower", "PatrolStand", "TrackingStand"}) classes.push_back(tools::LogicResource(name));
    // The templates lie under the yard's far end; copies are placed where they are used.
    objects.push_back(arena::EffectTemplate(a, "HeatFlame", scenedemo::kSentryFlameMesh, 1000.0f, -10.0f, -10.0f, 50.0f));
    tools::ParamBlockBuilder flame(FlameThrowerParams::kSize);
    flame.F32(BaseCannon::kOffAttackDuration, 60.0f);
    flame.F32(BaseCannon::kOffWaitDuration, 0.0f);
    flame.U32(FlameThrowerParams::kOffHitDefinition, Crc("FlameHit"));
    flame.U32(FlameThrowerParams::kOffFlameFX, Crc("HeatFlame"));
    // Together with the 4 damage of FlameHit this sets the burn rate: a hit every 0.5 s makes 8
    // damage a second.
    flame.F32(FlameThrowerParams::kOffHitInterval, 0.5f);
    // The weapon templates stand 5 m under the floor and 4 m apart. Their names must match those
    // given to StandData, or to the tower's detection laser below.
    objects.push_back(arena::WithLogic(Placed("HeatNozzle", scenedemo::kTurretBarrelMesh, -6.0f, -5.0f, 60.0f), "FlameThrower",
                                       flame.Bytes()));
    objects.push_back(arena::WithLogic(Placed("DetectLaser", scenedemo::kSentryBeamMesh, -2.0f, -5.0f, 60.0f), "Laser",
                                       LaserBlock(kNone)));
    objects.push_back(arena::WithLogic(Placed("FenceBeam", scenedemo::kSentryBeamMesh, 2.0f, -5.0f, 60.0f), "Laser",
                                       LaserBlock(Crc("FenceHit"))));
    objects.push_back(arena::WithLogic(Placed("TowerGun", scenedemo::kTurretBarrelMesh, 6.0f, -5.0f, 60.0f), "Cannon",
                                       turrets::CannonBlock()));

    tools::ParamBlockBuilder track(TrackingStand::kParamsSize);
    // The fill starts at 0x14 here, not at 0x0C as in the data blocks, so the words before it keep
    // what the builder put there.
    for (uint32_t off = 0x14; off < TrackingStand::kParamsSize; off += 4) track.U32(off, kNone);
    track.U32(TrackingStand::kOffTrackingData, Crc("TrackData"));
    track.U32(TrackingStand::kOffActivationMode, 1);
    objects.push_back(arena::WithLogic(Placed("TrackStand", scenedemo::kTurretStandMesh, kTrackEast, kTurretUp, kTrackAhead, true),
                                       "TrackingStand", track.Bytes()));

    // The path is 12 m long, which the tower's patrol speed of 3 m a second covers in 4 s.
    objects.push_back(turrets::Rail("PatrolPath", a.startX - 6.0f, a.startX + 6.0f, 0.0f, a.startZ + 40.0f));
    tools::ParamBlockBuilder tower(PatrolStand::kParamsSize);
    for (uint32_t off = 0x14; off < PatrolStand::kParamsSize; off += 4) tower.U32(off, kNone);
    // These four words must be zero instead of "none", so they are written after the fill.
    tower.U32(0x28, 0);
    tower.U32(0x2C, 0);
    tower.U32(PatrolStand::kOffScanStartActions, 0);
    tower.U32(PatrolStand::kOffScanEndActions, 0);
    tower.U32(PatrolStand::kOffPatrolData, Crc("TowerData"));
    tower.U32(PatrolStand::kOffPatrolSpline, Crc("PatrolPath"));
    tower.F32(PatrolStand::kOffPatrolSpeed, 3.0f);
    tower.F32(PatrolStand::kOffDetectionAngle, 20.0f);
    tower.U32(PatrolStand::kOffDetectionLaser, Crc("DetectLaser"));
    // The tower looks down onto the middle of its path from the start.
    tools::PakGameObj towerObj = Placed("PatrolTower", scenedemo::kTurretStandMesh, kTowerEast, kTowerUp, kTowerAhead);
    // The path lies 50 - 40 = 10 m in front of the tower and 6 m below it, so the pitch is
    // atan2(6, 10), about 0.54 rad or 31 degrees.
    const float down = std::atan2(kTowerUp, kTowerAhead - 40.0f);
    // The rows are the tower's right, up and forward axes. Forward comes to about (0, -0.51,
    // -0.86), down and back towards the start; right is -X, so that the three stay a right-handed
    // set without mirroring.
    const float towerRows[3][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, std::cos(down), -std::sin(down)}, {0.0f, -std::sin(down), -std::cos(down)}};
    for (uint32_t row = 0; row < 3; ++row) {
        // A matrix row takes 16 bytes of the record, of which the first three words are set: row
        // 2, column 1 lands at byte 36.
        for (uint32_t k = 0; k < 3; ++k) towerObj.recordWords.push_back({16 * row + 4 * k, Bits(towerRows[row][k])});
    }
    objects.push_back(arena::WithLogic(towerObj, "PatrolStand", tower.Bytes()));

    // The model is placed by its centre, so it is raised by half its height, while the collision
    // box is given from the floor up.
    tools::PakGameObj pillar = Placed("Pillar", scenedemo::kTurretWallMesh, kPillarEast, 0.5f * kPillarHigh, kPillarAhead);
    const float scale[3] = {kPillarWide, kPillarHigh, kPillarDeep};
    for (uint32_t row = 0; row < 3; ++row) {
        // A pure scale: 2.5, 4 and 1 on the diagonal and zeros elsewhere, which also clears any
        // turn in these words.
        for (uint32_t k = 0; k < 3; ++k) pillar.recordWords.push_back({16 * row + 4 * k, Bits(row == k ? scale[row] : 0.0f)});
    }
    objects.push_back(pillar);

    // FenceStand faces east, so its laser crosses the way.
    tools::ParamBlockBuilder fence(BaseStand::kOffStartActive + 4);
    fence.U32(BaseStand::kOffStandData, Crc("FenceStandData"));
    fence.U32(BaseStand::kOffStartActive, 1);
    tools::PakGameObj fenceStand = Placed("FenceStand", scenedemo::kTurretStandMesh, kFenceEast, kFenceUp, kFenceAhead);
    // The third row, the forward axis, is +X. From 10 m west the beam therefore runs over the
    // middle of the way at 1 m height.
    const float rows[3][3] = {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t k = 0; k < 3; ++k) fenceStand.recordWords.push_back({16 * row + 4 * k, Bits(rows[row][k])});
    }
    objects.push_back(arena::WithLogic(fenceStand, "BaseStand", fence.Bytes()));
}

}  // namespace sentries
