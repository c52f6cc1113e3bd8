// The treasure yard (area Treasure) of the game ROM: a gem that chimes and goes when the hero
// touches it, a hidden golden collectible (and the invisible template lending it its model), a
// totem of a hidden template kind, the checkpoint that saves the totem, and the reward table's
// records of the two kinds.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace treasure {

// Where the objects stand, metres east, up and ahead of the area's start.
constexpr float kGemAhead = 6.0f, kGemUp = 0.5f;
constexpr float kHiddenEast = 2.0f, kHiddenAhead = 14.0f, kHiddenUp = 0.5f;
constexpr float kTotemEast = -2.0f, kTotemAhead = 22.0f, kTotemUp = 0.5f;
constexpr float kCheckpointAhead = 26.0f;
constexpr uint32_t kCheckpointIndex = 12;
constexpr float kStartCheckpointAhead = 1.5f;
constexpr uint32_t kStartCheckpointIndex = 11;
// HiddenOne's place in game session 0's list of hidden collectibles.
constexpr uint32_t kHiddenSessionIndex = 3;
// The orbs of each reward: count and amount of the currency orbs.
constexpr uint32_t kHiddenOrbs = 4, kTotemOrbs = 6, kOrbAmount = 1;

// The yard's ground.
void AddTreasureGround(tools::ColMapData& map);
// The gem and its chime, the hidden collectible and its template, the totem and its template, the
// checkpoint.
void AddTreasureArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The reward table's act array (at 16, three acts, each with the records of the hidden
// collectibles and of TotemKind) and its big-orb thresholds.
void AddRewardActs(tools::ParamBlockBuilder& table);
// Session 0's hidden collectibles: three keys of none, then HiddenOne's.
std::vector<uint32_t> SessionHiddenKeys();

}  // namespace treasure
