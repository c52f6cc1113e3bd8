// The arena's lights and glows, shown by the effects timeline from 24 s to 35 s: the sun
// "ArenaSun" switched by "ArenaSunSwitch" when the hero stands in "ArenaStartZone", the
// flickering lamp "ArenaLamp", the beacon "ArenaBeacon" driving copies of the spot "ArenaSpot",
// the torch "ArenaTorch" flickered by "ArenaTorchLight", the glow and the glow animation of the
// crate "DemoCrate1", sparks on a copy of the crate "ArenaSparkHost", and their time triggers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace arenalights {

// The light groups the courtyard's surfaces and the level's crates take light from: the
// level's lights (group 0x1) and the sun (0x2). The walker takes group 0x1 only.
constexpr uint32_t kArenaSurfaceLightMask = 0x3;

// A light object of a kind (0x10 point, 0x20 spot, 0x40 directional) lighting the groups of
// `groupMask`, on at load when `active`.
tools::PakGameObj LightObject(const char* name, uint32_t kind, float x, float y, float z, float intensity, float rangeStart,
                              float rangeEnd, std::array<uint8_t, 3> colour, bool active, uint32_t groupMask = 0xFFFFFFFFu);

// The lights' objects and the logic classes they use (the arena package). The crates already
// among `objects` take light from the level's lights and the sun.
void AddArenaLights(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// Makes the courtyard's prims and object instances take light from the level's lights and the sun.
void LightCourtyard(tools::PakOctree& courtyard);
// The names of their time triggers, which the timeline arms.
std::vector<std::string> ArenaLightTriggers();

}  // namespace arenalights
