// The game ROM: the game's own package set beside the engine showcase, written with the
// showcase's writers. Package roles: 1 the permanent main package with the game's managers,
// 4 the start-up level, 3 and 101 the front screen, 10 the playable level (universe 0's root,
// the courtyard scene), 999 the game HUD (never paused).
#pragma once

#include <cstdint>
#include <string>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace gamerom {

// A camera under a plain camera controller (0.5 s transitions, no collision) at (0, y, z),
// looking along +z.
tools::PakGameObj ControllerCamera(const std::string& name, uint32_t crc, float y, float z);

// Writes the game ROM directory (packages, package script) to root; false, with the reason on
// stderr, when a file cannot be written. With frontEnd the front end is the game's own (the legal
// control and pages in 101, the front screen's control and title in 3, and the packages 2, 5, 6,
// 8 and 90 they load) in place of the stand-ins.
bool WriteGameRom(const std::string& root, bool frontEnd = false);

}  // namespace gamerom
