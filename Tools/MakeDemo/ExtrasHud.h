// The start screen's EXTRAS and CREDITS in the game HUD package: the generic selector's
// windows and its twelve pictures (the showcase's textures, three shades each), the text
// panel's templates and the extras' descriptions, the credits' windows, strings and blocks,
// and the two objects (the selector, found by its fixed name CRC, and the credits).
#pragma once

#include <vector>

#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace extrashud {

void AddExtrasHudData(huddemo::GameHudData& hud);
// The selector and the credits objects with their parameter blocks.
std::vector<tools::PakGameObj> ExtrasObjects();
std::vector<const char*> ExtrasClasses();

}  // namespace extrashud
