// The game ROM's grab fight (area DravexGrab): a flat floor with a wall 4 m high across it 48 m
// ahead, the boss DravexGrabBoss (DemoDravex with the grab fight's tuning) 14 m ahead and 3 m west,
// facing the wall, its controller DravexGrabCtrl, whose zone (24 to 26 m ahead, across the area) starts the
// fight, the blade template of the blades of fury and the spots the controller names. The boss
// wears the boss yard's look and clips.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace dravexgrab {

// Relative to the area's start (z ahead).
constexpr float kBossZ = 14.0f, kBossWest = 3.0f;
constexpr float kZoneZ0 = 24.0f, kZoneZ1 = 26.0f;
constexpr float kWallZ = 48.0f, kWallHeight = 4.0f;
// The timed trigger that forces the blades of fury (decision 15) that many seconds after the fight
// starts.
constexpr const char* kBladesCueName = "DravexGrabBlades";
constexpr float kBladesCueSeconds = 33.0f;
constexpr uint32_t kBladesDecision = 15;

void AddDravexGrabYard(tools::ColMapData& map);
// The boss's tuning block ("DravexGrabTuning").
void AddDravexGrabBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexGrabObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace dravexgrab
