// The driven hero's demo (area HeroDriven, a way north of its own): GrabPad, where a stand-in
// grabber carries the hero 3 m sideways and lets go; an off-limit wall along the area's east
// side by the pad; AutoPad, whose trigger sends the hero's autopilot to AutopilotGoal 12 m
// beyond, behind a low wall the way bends round; and a 1 m step down at z 50 before a wall at
// the area's north end. Distances from the area's start.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace herodriven {

constexpr float kGrabPadZ0 = 6.0f, kGrabPadZ1 = 8.0f;
constexpr float kOffLimitX = 12.0f;             // the off-limit wall's face, east of the start
constexpr float kAutoPadZ0 = 30.0f, kAutoPadZ1 = 32.0f;
constexpr float kGoalZ = 44.0f;                 // AutopilotGoal, 12 m beyond AutoPad's far edge
constexpr float kLowWallZ = 38.0f, kLowWallHalfWidth = 8.0f, kLowWallHeight = 1.0f;
constexpr float kStepZ = 50.0f, kStepDrop = 1.0f;
constexpr float kCarry = 3.0f, kCarryTime = 1.0f;

void AddHeroDrivenArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
void AddHeroDrivenGround(tools::ColMapData& map);

}  // namespace herodriven
