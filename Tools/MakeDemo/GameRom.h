// The game ROM: the game's own package set beside the engine showcase, written with the
// showcase's writers. Package roles: 1 the permanent main package with the game's managers,
// 4 the start-up level, 3 and 101 the front screen, 10 the playable level (universe 0's root,
// the courtyard scene), 999 the game HUD (never paused).
#pragma once

#include <string>

namespace gamerom {

// Writes the game ROM directory (packages, package script) to root; false, with the reason on
// stderr, when a file cannot be written.
bool WriteGameRom(const std::string& root);

}  // namespace gamerom
