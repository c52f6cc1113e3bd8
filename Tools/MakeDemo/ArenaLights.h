// The arena's lights and glows, shown by the effects timeline from 24 s to 35 s: the sun
// "ArenaSun" switched by "ArenaSunSwitch" when the hero stands in "ArenaStartZone", the
// flickering lamp "ArenaLamp", the beacon "ArenaBeacon" driving copies of the spot "ArenaSpot",
// the torch "ArenaTorch" flickered by "ArenaTorchLight", the glow and the glow animation of the
// crate "DemoCrate1", sparks on a copy of the crate "ArenaSparkHost", and their time triggers.
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace arenalights {

// The lights' objects and the logic classes they use (the arena package).
void AddArenaLights(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The names of their time triggers, which the timeline arms.
std::vector<std::string> ArenaLightTriggers();

}  // namespace arenalights
