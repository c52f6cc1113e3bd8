// The game ROM's first boss fight (area DravexTutorial): a flat floor, the boss
// DravexTutorialBoss (Dravex1, inactive until its controller spawns it) 16 m ahead of the start
// facing it, and its controller DravexTutorialCtrl, whose pad (2 to 4 m ahead) starts stage 0
// once. The controller shows eight coloured tip boards over the far end, frames the boss
// with its focus camera, holds a fixed camera on the first charge and plays a white flash (a
// board the boss's skeleton sweeps) for the finishing shot. The boss wears the boss yard's look.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace dravextutorial {

// Relative to the area's start (z ahead).
constexpr float kBossZ = 16.0f;
constexpr float kPadZ0 = 2.0f, kPadZ1 = 4.0f;
constexpr uint32_t kTipCount = 8;
// Each tip board's colour (RGBA), unlit, none of them elsewhere in the area's pictures.
constexpr uint32_t kTipColours[kTipCount] = {0xFFFF00FFu, 0x00FFFFFFu, 0xFF00FFFFu, 0xFF8000FFu,
                                             0x80FF00FFu, 0x0040FFFFu, 0xFF80C0FFu, 0x8000FFFFu};

void AddDravexTutorialYard(tools::ColMapData& map);
// The boss's tuning block (0xC1C395D2) and its decision blocks.
void AddDravexTutorialBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexTutorialObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace dravextutorial
