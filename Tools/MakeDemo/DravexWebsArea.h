// The game ROM's web fight (area DravexWebs): a flat floor, the boss DravexWebsBoss (DemoDravex
// with the web fight's tuning) 20 m ahead facing the start, its controller DravexWebsCtrl, whose
// zone (4 to 6 m ahead, across the area) starts the fight, the zip post ZipPost (8 m up, 30 m
// ahead, 10 m east), four goo spots GooA to GooD, the templates of the web balls and the goo,
// the possession's proximity effect and a wall 4 m behind the start that ends a ram. The boss wears the boss yard's look and clips.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace dravexwebs {

// Relative to the area's start (z ahead).
constexpr float kBossZ = 20.0f;
constexpr float kZoneZ0 = 4.0f, kZoneZ1 = 6.0f;
constexpr float kZipEast = 10.0f, kZipUp = 8.0f, kZipZ = 30.0f;
constexpr float kShotSpeed = 20.0f;
constexpr float kWallZ = -4.0f;

void AddDravexWebsYard(tools::ColMapData& map);
// The boss's tuning block ("DravexWebsTuning").
void AddDravexWebsBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexWebsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace dravexwebs
