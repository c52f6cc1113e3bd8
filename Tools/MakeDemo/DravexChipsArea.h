// The game ROM's last boss fight (area DravexChips): a flat floor, the boss DravexChipsBoss
// (Dravex6, inactive until its controller spawns it) wearing three green chips on its back, and
// its controller DravexChipsCtrl, whose pad (2 to 4 m ahead) starts stage 0 once. Timed triggers
// break a chip 20 s after stages 0 and 1 start and 30 s after stage 3 starts (the third break
// kills the boss); stage 1 lets the boss decide again; stage 2 puts hero and boss at their places
// for the charge and its prompt, and 6 s later starts stage 3, where the boss, freed from its
// starting pose, charges and stomps by its phase-3 rule. The boss wears the boss yard's look.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace dravexchips {

// Relative to the area's start (z ahead).
constexpr float kPadZ0 = 2.0f, kPadZ1 = 4.0f;
constexpr float kPlaceZ = 14.0f;
// Seconds from a stage's start to the next chip's break.
constexpr float kBreakAfter = 20.0f;
// Seconds from stage 3's start to the last break: its charges, a stomp and charges again.
constexpr float kLastBreakAfter = 30.0f;
// Seconds from stage 2's start (its charge and prompt) to stage 3's.
constexpr float kStage3After = 6.0f;
constexpr uint32_t kChipCount = 3;
constexpr uint32_t kChipColour = 0x00FF80FFu;  // glowing green

void AddDravexChipsYard(tools::ColMapData& map);
// The boss's tuning block (0x1316D354) and its decision blocks.
void AddDravexChipsBlocks(std::vector<tools::PakParamEntry>& entries);
void AddDravexChipsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace dravexchips
