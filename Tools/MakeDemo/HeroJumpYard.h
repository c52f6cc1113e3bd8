// The game ROM's jump yard (area HeroJump): its ground with the trench JumpGap and the box
// DropStep, and the hero's tuning words for jumping, falling and landing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace herojump {

// The trench and the box, relative to the area's start (x across, z ahead): JumpGap from 6.0
// to 8.5 ahead, 1.0 deep, across the whole yard; DropStep 3.0 high, 4 m wide, from 18 to 21 ahead.
constexpr float kGapStart = 6.0f, kGapEnd = 8.5f, kGapDepth = 1.0f;
constexpr float kStepStart = 18.0f, kStepEnd = 21.0f, kStepHalfWidth = 2.0f, kStepHeight = 3.0f;

// Adds the yard's ground, trench and box to the level's collision map.
void AddHeroJumpYard(tools::ColMapData& map);

// The hero block's words for the airborne states (byte offset, value).
const std::vector<std::pair<uint32_t, float>>& HeroJumpTuning();

}  // namespace herojump
