// The hero's ledge animations for the game ROM: full-body clips of the walker's pose (a run
// cycle with the arms held out for balance, a crouch on the ledge, its turn and the run's turn)
// and the cues the hero finds them by (slots 5, 155, 158 and 159 of its animation table).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

constexpr HeroAnimSlot kHeroSlot_LedgeRun{5, 0xA8F0620Fu};
constexpr HeroAnimSlot kHeroSlot_LedgeIdle{155, 0x7C8598D7u};
constexpr HeroAnimSlot kHeroSlot_LedgeIdleTurn{158, 0x2E683E9Cu};
constexpr HeroAnimSlot kHeroSlot_LedgeRunTurn{159, 0x70171F66u};
// The run cycle's length (two steps) and the turns' lengths.
constexpr float kHeroLedgeRunCycle = 0.4f, kHeroLedgeTurn = 0.3f, kHeroLedgeIdleTurn = 0.4f;

std::vector<AnimClip> HeroLedgeClips();
std::vector<PakResource> HeroLedgeCues();

}  // namespace tools
