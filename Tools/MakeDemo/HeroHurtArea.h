// The hero's hurt demo (area HeroHurt, a straight way north): two hitters on HitPad, a stunning
// hitter on StunPad, checkpoint DemoCheckpointH and a deadly hitter on DeathPad, each pad a zone
// across the area; and the hero's health manager of universe 0.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace herohurt {

// The pads' extents along the way, from the area's start.
constexpr float kHitPadZ0 = 6.0f, kHitPadZ1 = 8.0f;
constexpr float kStunPadZ0 = 14.0f, kStunPadZ1 = 16.0f;
constexpr float kCheckpointZ0 = 24.0f, kCheckpointZ1 = 27.0f;
constexpr float kDeathPadZ0 = 34.0f, kDeathPadZ1 = 36.0f;
// The checkpoint's index (after the courtyard's A to C).
constexpr uint32_t kCheckpointIndex = 8;

void AddHeroHurtArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace herohurt
