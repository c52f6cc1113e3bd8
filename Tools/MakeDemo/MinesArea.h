// The mine yard (area Mines, 30 x 70 m far west, start facing +Z): StaticMineA, a ground mine on
// the way 14 m ahead; FarMine 60 m ahead, which only opens; Seeker, a homing mine hovering 1.5 m
// up 30 m ahead and 3 m east, with its laser template SeekerLaser; RocketStand 56 m ahead and
// 6 m west facing the start, whose RocketLauncher fires HomingRocket copies once RocketPad (34 to
// 36 m) wakes it. Every blast shows MineBlast, a white-orange flash.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace mines {

// Where the yard's pieces stand, from the area's start (metres east, up and ahead).
constexpr float kStaticAhead = 14.0f, kFarAhead = 60.0f;
constexpr float kSeekerEast = 3.0f, kSeekerUp = 1.5f, kSeekerAhead = 30.0f;
constexpr float kStandEast = -6.0f, kStandUp = 1.0f, kStandAhead = 56.0f;
constexpr float kPadFrom = 34.0f, kPadTo = 36.0f;

// The ground.
void AddMinesGround(tools::ColMapData& map);
// A homing rocket's block: a 0.5 s Trigger leg at `speed` m/s, half speed while the target
// web-strikes, its smoke trail and the flash, a launch beep, a flight hum and a heavy thud at the
// blast; with `missileMarker` it reports itself to the missile marker.
std::vector<uint8_t> RocketBlock(float speed = 6.0f, bool missileMarker = false);
// The mines' design and object blocks, the launcher's hit and the stand data.
void AddMinesBlocks(std::vector<tools::PakParamEntry>& entries);
// The mines, the laser, rocket and flash templates, the stand with its launcher and the pad.
void AddMinesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace mines
