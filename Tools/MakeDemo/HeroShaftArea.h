// The 3150 hero's free fall (area HeroShaft, facing +Z): a pad beside a shaft 16 x 16 m wide and
// 160 m tall. Crossing ShaftPad (z 3..5) starts the fall (StartFreefall ShaftStart, no intro
// skip): the hero drops along ShaftSpline (150 m, y 155 down to 5; node extents 6, speed 18, the
// last node 12) in a 3 x 3 lane grid of spacing 3, past the flying crates of ShaftCars (a 16 m
// spline across the shaft at y 80), and at the spline's end respawns at ShaftBottom on the pad.
// Figures are metres from the area's start.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace heroshaft {

constexpr float kPadZ0 = 3.0f, kPadZ1 = 5.0f;
constexpr float kBottomZ = 12.0f;
// The shaft: its centre east of the start and ahead, its half width, its top.
constexpr float kShaftEast = 20.0f, kShaftAhead = 10.0f, kShaftHalf = 8.0f, kShaftTop = 160.0f;
constexpr float kFallTop = 155.0f, kFallBottom = 5.0f;
constexpr float kNodeFractions[4] = {0.0f, 0.3f, 0.6f, 1.0f};
constexpr float kNodeSpeeds[4] = {18.0f, 18.0f, 18.0f, 12.0f};
constexpr float kExtent = 6.0f;
constexpr uint32_t kGridCells = 3;
constexpr float kGridSpacing = 3.0f;
constexpr float kLateralSpeed = 8.0f, kLateralRate = 4.0f, kBoost = 10.0f, kBoostRate = 10.0f;
constexpr uint32_t kDamage = 10;
constexpr float kCarsY = 80.0f, kCarGapMin = 6.0f, kCarGapMax = 10.0f, kCarScroll = 8.0f, kCarSway = 0.5f;

void AddHeroShaftGround(tools::ColMapData& map);
void AddHeroShaftObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The free-fall data block.
void AddHeroShaftBlocks(std::vector<tools::PakParamEntry>& entries);

}  // namespace heroshaft
