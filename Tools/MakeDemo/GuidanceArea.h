// The level's guidance demo (area Guidance, 20 x 60 m far west, start facing +Z): HurtPad (8 to
// 10 m ahead) hits the hero hard (type 2, damage 80) and HintPad (14 to 16) shows the tutorial
// hint HintTitle / HintText once (tutorial item 5) in the game HUD's modal text window.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace tools {
struct ColMapData;
}
namespace huddemo {
class GameHudData;
}

namespace guidance {

// The ground: flat at height 0 over the whole area.
void AddGuidanceGround(tools::ColMapData& map);
// The pads, their triggers and the hitter.
void AddGuidanceArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The hint's strings in the game HUD.
void AddGuidanceHudData(huddemo::GameHudData& hud);

}  // namespace guidance
