// The game HUD package's parts of the gallery's pages: the generic selector's windows and its
// object (found by its fixed name CRC), the text panel's templates, and the credits' windows
// and strings; the credits' object itself goes into the gallery's package.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace extrashud {

void AddExtrasHudData(huddemo::GameHudData& hud);
// The selector's object with its parameter block.
std::vector<tools::PakGameObj> ExtrasObjects();
// The credits' object (HUDCredits) with its entries.
tools::PakGameObj CreditsObject();
std::vector<const char*> ExtrasClasses();

}  // namespace extrashud
