// A reference save file built by hand: a known state with a distinct value in every field, and
// the 9,364-byte file of that state written byte by byte at the offsets of the save format's
// tables (literal numbers, independent of the game's serialiser). Shared by the tests, the save
// tool (--golden), the fuzz seeds and the benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"

namespace savegolden {

// Slots 0 and 1 in use with different values, slot 2 fresh; byte 8 set.
SaveGameData KnownState();
// The file of KnownState: the 4-byte word 0, then the image.
std::vector<uint8_t> HandBuiltFile();

}  // namespace savegolden
