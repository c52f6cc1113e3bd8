// The hero's combat demo (area HeroCombat, a yard of its own facing +Z): the training dummies
// DummyA (health 100) 5 m ahead and DummyB (health 30) 16 m ahead, a platform 1.5 m high from
// 26 to 34 m ahead reached by a ramp beside it, and DummyC below its far edge 37.5 m ahead. Each
// dummy is a crate on an upright capsule (radius 0.3, 1.8 m tall) that the hero's fist finds.
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace herocombatarea {

// From the area's start, metres ahead.
constexpr float kDummyAZ = 5.0f, kDummyBZ = 16.0f, kDummyCZ = 37.5f;
constexpr uint32_t kDummyAHealth = 100, kDummyBHealth = 30;
constexpr float kPlatformZ0 = 26.0f, kPlatformZ1 = 34.0f, kPlatformHeight = 1.5f;
// The platform's width (centred on the way) and the ramp's: west of it, rising north from
// kRampZ0 to the platform's near edge.
constexpr float kPlatformHalfWidth = 2.0f;
constexpr float kRampZ0 = 18.0f;
constexpr float kRampX0 = -6.0f, kRampX1 = -2.0f;

// A dummy: the crate drawn on its capsule, the body kept upright, the block's health; standing
// at (x, up, z) in the level. `objFlags`: the capsule's object collision flags (every bit: it
// blocks the cameras' rays too, bit 4).
tools::PakGameObj CombatDummyAt(const std::string& name, float x, float up, float z, uint32_t health,
                                uint32_t objFlags = 0xFFFFFFFFu);

void AddHeroCombatGround(tools::ColMapData& map);
void AddHeroCombatObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace herocombatarea
