// The debris and loot demo (area Debris, 20 x 60 m far west, start facing +Z). Positions are
// metres from the start. RockRain (a rain spawner at (0, 8, 12), half sizes 3, 0.5, 3) drops
// copies of RockA and RockB (dark violet 0.3 m rocks with bodies, standing beside the area) from
// RainPad (z 4 to 6) until RainStopPad (z 20 to 22). LiftField (anti-gravity: start 1 s, end 3 s,
// 3 steps) lifts ten orange 0.6 m barrels (two rows of five at z 31 and 34, x -6 to -2, linear
// damping 0.99 so a released one slows to a hover) from LiftPad (z 24 to 26) and sets them down
// at DropPad (z 27 to 28.5). LookPad (z 38 to 39.5) gives the hero's camera the arena's look with
// the halo on, HaloPad (z 40 to 42) lights the golden halos of the three gems at (0, 0.5, 44),
// (0.8, 0.5, 46) and (3, 0.5, 48), registered with the level's pickable manager (reach 1.5);
// the hero walks through the first two and past the third.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace tools {
struct ColMapData;
}

namespace debris {

// The rain's box and the barrels' and gems' places, from the start.
constexpr float kRainCentre[3] = {0.0f, 8.0f, 12.0f};
constexpr float kRainHalf[3] = {3.0f, 0.5f, 3.0f};
constexpr float kLootPos[3][3] = {{0.0f, 0.5f, 44.0f}, {0.8f, 0.5f, 46.0f}, {3.0f, 0.5f, 48.0f}};

// The ground: flat at height 0 over the whole area.
void AddDebrisGround(tools::ColMapData& map);
// The rain, the barrels and their field, the pickable manager, the gems, the pads.
void AddDebrisObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace debris
