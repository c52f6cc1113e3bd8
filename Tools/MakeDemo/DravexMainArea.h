// The game ROM's main boss fight (area DravexMain): a flat floor, the boss DravexMainBoss
// (Dravex5, inactive until its controller spawns it) 30 m ahead of the start facing it, and its
// controller DravexMainCtrl, whose pad Stage0 (4 to 6 m ahead) starts stage 0 once. The boss wears
// the boss yard's look and clips.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace dravexmain {

// Relative to the area's start (z ahead).
constexpr float kBossZ = 30.0f;
constexpr float kStage0Z0 = 4.0f, kStage0Z1 = 6.0f;

void AddDravexMainYard(tools::ColMapData& map);
// The boss's tuning block (0xA082FE97) and its decision blocks.
void AddDravexMainBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexMainObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace dravexmain
