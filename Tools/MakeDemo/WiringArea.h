// The level's wiring demo (area Wiring, 20 x 60 m far west, start facing +Z): pads the hero
// walks over in turn (PadA 6 to 8 m ahead, WrongPad 10 to 12, PadB 14 to 16, PadC 22 to 24) count
// up GemCounter and the objective GemGoal (target 3, hidden 2 s after it) and step the sequence
// PadOrder (WrongPad steps 3 out of turn); PadA starts WalkTimer (4 s, an event at half) and
// PadC stops it. The third count opens ExitRelay; the sequence's third step starts the generic
// clock (6 s down, a 1 s intro pulse, the warning at 3 s) whose expiry fires ExitRelay, which
// then flashes the screen (0.2, 0.3 and 0.5 s). Beacons watches BeaconL (-3 m east, 30 ahead)
// and BeaconR (3, 33) come within 4 m of the hero (margin 0.5, group edges only); PressZone (40
// to 44) enables ButtonPost, whose X press checks GemCounter.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace tools {
struct ColMapData;
}
namespace huddemo {
class GameHudData;
}

namespace wiring {

// The ground: flat at height 0 over the whole area.
void AddWiringGround(tools::ColMapData& map);
// The pads' zones, the triggers, the beacons and the clock's expiry block.
void AddWiringArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
void AddWiringBlocks(std::vector<tools::PakParamEntry>& entries);
// The game HUD's windows of the clock, the flash, the objective counter (and its gem icon), the
// keys and the door timer; the strings of the clock (its title and its seconds, minutes and
// counter formats) and the objective counter's "count/target".
void AddWiringHudData(huddemo::GameHudData& hud);
// The HUD package's clock, flash, key, door timer and objective counter elements.
void AddWiringHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace wiring
