// The game ROM's grab yard (area HeroGrab): its ground, a swing point marked 12 m above the
// yard for the web climb, the physics crate GrabCrate 8 m ahead of the start (a DemoThrowable,
// 20 kg), the throw target GrabDummy 10 m beyond it (within the kick's 20 m reach; a
// DemoCombatDummy on a crate without physics) and the general tuning block's web-action floats.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace herograb {

// Relative to the area's start (z ahead).
constexpr float kSwingPointZ = 2.0f, kSwingPointHeight = 12.0f;
constexpr float kCrateZ = 8.0f, kCrateMass = 20.0f, kDummyZ = kCrateZ + 10.0f;

void AddHeroGrabYard(tools::ColMapData& map);
void AddHeroGrabObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The general tuning block's words of the web actions (byte offset, value).
const std::vector<std::pair<uint32_t, float>>& HeroGrabTuning();

}  // namespace herograb
