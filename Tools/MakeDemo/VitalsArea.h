// The health demo (area Vitals, 12 x 40 m): the damage-surface and damage-over-time managers;
// HotFloor, a strip of floor across the way (6 to 9 m ahead of the start) whose material the
// damage surface "HotFloor" registers (damage 5 every 0.5 s, 0.2 s after the last
// contact, orange sparks "HotSpark" on the hurt hero); HitPad (20 to 22 m ahead) whose hitter
// deals one hit of type 0 and damage 60.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace vitals {

constexpr float kHotFloorZ0 = 6.0f, kHotFloorZ1 = 9.0f;
constexpr float kHitPadZ0 = 20.0f, kHitPadZ1 = 22.0f;
constexpr uint32_t kHotDamage = 5;
constexpr float kHotTick = 0.5f, kHotLinger = 0.2f;
constexpr int32_t kHitPadDamage = 60;
// The hero's regeneration: 2.0 s after damage, a constant 10 per second.
constexpr float kRegenDelay = 2.0f;
constexpr float kRegenPerSecond = 10.0f;
// The health block's name (the hero posts it at its activation) and its curve's.
constexpr const char* kRegenBlockName = "HeroHealth";
constexpr const char* kRegenCurveName = "HealthRegenFlat";

// The area's floor: the way at height 0, HotFloor's strip with its damaging material.
void AddVitalsGround(tools::ColMapData& map);
// The managers, the stand-in surface, the spark template, HitPad and its hitter.
void AddVitalsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The regen block's bytes after its size word: the delay at 12, the curve table's u16 offset and
// count at 16, the table (one curve name per unlocked count) after it.
std::vector<uint8_t> RegenBlock();

}  // namespace vitals
