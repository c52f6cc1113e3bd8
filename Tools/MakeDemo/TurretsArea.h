// The turret yard (area Turrets, 30 x 60 m far west, start facing +Z): GateStand, a stand 18 m
// ahead and 3 m west facing the start, whose PadCannon TurretPad (4 to 6 m) switches on and
// StandOffPad (east, 9 to 11 m across, 6 to 10 m ahead) switches off; SprayWall across its
// barrel's line 6 m ahead of it, where its off-target bullets leave scorch marks; SweepStand
// gliding back and forth on a 10 m rail 30 m ahead; SpinStand turning 24 m ahead and 6 m east,
// which ReversePad (8 to 12 m east, 20 to 24 m ahead) turns the other way.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace turrets {

// Where the yard's pieces stand, from the area's start (metres east, up and ahead).
constexpr float kGateEast = -3.0f, kGateUp = 1.0f, kGateAhead = 18.0f;
constexpr float kWallWest = -6.0f, kWallEast = -2.0f, kWallAhead = 12.0f, kWallHeight = 2.0f, kWallThick = 0.3f;

// The ground and SprayWall.
void AddTurretsGround(tools::ColMapData& map);
// A bullet template's block: ray-cast flight at `speed` m/s for at most 2 s (updated each frame),
// its trail, sparks and a scorch mark on walls, an impact cue.
std::vector<uint8_t> BulletBlock(const char* trail, float speed = 20.0f);
// The hit definition, the decal and the stand data blocks.
void AddTurretsBlocks(std::vector<tools::PakParamEntry>& entries);
// The bullet, weapon and effect templates, the stands, the wall's model and the pads.
void AddTurretsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace turrets
