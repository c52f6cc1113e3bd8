// The level's combat manager block, shared by the game ROM and the logic sandbox: the block
// without its size word.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Five rows round the target for both universes (1.5-3.0 m with 8 slots, 3.0-5.0 with 12,
// 5.0-8.0 with 16, 8.0-12.0 with 16, 12.0-18.0 with 24), music distance 15 m, combat music
// DemoMusicCombat in both universes, stop delay 3 s.
std::vector<uint8_t> LevelCombatManagerBlock();

}  // namespace tools
