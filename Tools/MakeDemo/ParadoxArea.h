// The paradox yard (area Paradox) of the game ROM: a button tip on a pad that stops the game
// until L is pressed, a portal arch opened and closed by pads that hums while the hero is near,
// a contextual lever that rings a bell, and the flux pad where the time-paradox manager sends
// its sphere round the hero.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}
namespace huddemo {
class GameHudData;
}

namespace paradox {

// Where things stand, metres ahead of the area's start.
constexpr float kTipPadZ0 = 4.0f, kTipPadZ1 = 6.0f;
constexpr float kPortalPadZ0 = 12.0f, kPortalPadZ1 = 14.0f;
constexpr float kArchAhead = 20.0f;
constexpr float kNearRadius = 3.0f;
constexpr float kClosePadZ0 = 30.0f, kClosePadZ1 = 32.0f;
constexpr float kFluxPadZ0 = 36.0f, kFluxPadZ1 = 38.0f;
constexpr float kSphereRadius = 4.0f;
// The tip's text.
constexpr const char16_t* kTipText = u"PRESS L TO JUMP";

void AddParadoxGround(tools::ColMapData& map);
void AddParadoxArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The button tip's HUD element (element 12): its windows on the upper screen and the tip's text.
void AddParadoxHudData(huddemo::GameHudData& hud);
void AddParadoxHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace paradox
