// The game ROM's swing yard (area HeroSwing): SwingRiver, a trench across the yard, the two
// posts on its banks whose web-zip nodes the hero swings from, a no-swing zone over the start,
// the web rope's template, and the hero's tuning for the anchor search and the swing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace heroswing {

// Along the yard, from the start (z ahead): SwingRiver from 12 to 21, 2 m deep.
constexpr float kRiverStart = 12.0f, kRiverEnd = 21.0f, kRiverDepth = 2.0f;
// The posts: 14 m tall, 0.5 m square; the near one on the near bank 3.5 m left of the way, its
// node on its top; the far one on the far bank 3.5 m right, its arm reaching back over the river
// to the way, its node under the arm's tip.
constexpr float kPostHeight = 14.0f, kPostHalf = 0.25f, kPostSide = 3.5f;
constexpr float kNearPostZ = 11.0f, kFarPostZ = 22.0f, kFarNodeZ = 18.0f;
constexpr float kNodeBelowArm = 0.4f;

// The yard's ground, river and posts in the level's collision map.
void AddHeroSwingRiver(tools::ColMapData& map);
// The nodes, the no-swing zone and the rope template; their classes.
void AddHeroSwingObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The hero block's words for the anchor search and the swing (byte offset, value).
const std::vector<std::pair<uint32_t, float>>& HeroSwingTuning();

}  // namespace heroswing
