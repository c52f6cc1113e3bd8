// The sentry yard (area Sentries, 40 x 70 m far west, start facing +Z): TrackStand, a tracking
// turret hidden 20 m ahead and 3 m east that pops out within 12 m of the hero and scorches him
// with its flame thrower HeatNozzle within 9 m; PatrolTower 50 m ahead sweeping three red
// detection lasers along PatrolPath (6 m west to 6 m east, 40 m ahead) and firing its cannon
// TowerGun once it has seen him; Pillar, 46 m ahead and 3 m west, to hide behind; FenceStand, 10 m
// west and 30 m ahead, whose laser FenceBeam crosses the way east.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace sentries {

// Where the yard's pieces stand, from the area's start (metres east, up and ahead).
constexpr float kTrackEast = 3.0f, kTrackAhead = 20.0f;
constexpr float kTowerEast = 0.0f, kTowerAhead = 50.0f;
constexpr float kPillarEast = -3.0f, kPillarAhead = 46.0f, kPillarWide = 2.5f, kPillarDeep = 1.0f, kPillarHigh = 4.0f;
constexpr float kFenceEast = -10.0f, kFenceUp = 1.0f, kFenceAhead = 30.0f;
// The height of the tracking turret (about the hero's aim point) and of the patrol tower's head,
// which looks down onto its path, so that the start lies outside its cone.
constexpr float kTurretUp = 1.0f, kTowerUp = 6.0f;

// The ground and the pillar.
void AddSentriesGround(tools::ColMapData& map);
// The hits, the laser and stand data blocks.
void AddSentriesBlocks(std::vector<tools::PakParamEntry>& entries);
// The weapon and effect templates, the stands, the patrol path and the pillar's model.
void AddSentriesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// A laser weapon's parameter block: attacking for 60 s without pauses, testing every update,
// hurting with the hit definition `hit` (-1: detection only).
std::vector<uint8_t> LaserBlock(uint32_t hit);

}  // namespace sentries
