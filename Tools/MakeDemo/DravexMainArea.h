// The game ROM's main boss fight (area DravexMain): a flat floor, the boss DravexMainBoss
// (Dravex5, inactive until its controller spawns it) 30 m ahead of the start facing it, and its
// controller DravexMainCtrl with the fight's points (spawns, goo spots, grab points, the stomp
// and landing spots) and splines (the strafe's circle, the crawl's line). Pads start stages once:
// Stage0 (4 to 6 m ahead, across the area), Stage3 (east), Stage6 (west), Stage7 (at the far
// end, which also sets stage 7). The boss wears the boss yard's look and clips.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace dravexmain {

// Relative to the area's start (x east, z ahead).
constexpr float kBossZ = 30.0f;
constexpr float kStage0Z0 = 4.0f, kStage0Z1 = 6.0f;
// The stage-3 stomp spot, the stand-still point the strafe circles at 12 m.
constexpr float kStompZ = 36.0f;
// The side pads of stages 3 (east) and 6 (west), and stage 7's pad at the far end.
constexpr float kSidePadZ0 = -4.0f, kSidePadZ1 = 16.0f;
constexpr float kStage3X0 = 12.0f, kStage3X1 = 18.0f;
constexpr float kStage6X0 = -18.0f, kStage6X1 = -12.0f;
constexpr float kStage7X0 = -10.0f, kStage7X1 = 10.0f, kStage7Z0 = 50.0f, kStage7Z1 = 54.0f;

void AddDravexMainYard(tools::ColMapData& map);
// The boss's tuning block (0xA082FE97) and its decision blocks.
void AddDravexMainBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexMainObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace dravexmain
