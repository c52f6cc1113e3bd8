// The level's guidance demo (area Guidance, 20 x 60 m far west, start facing +Z): GoalPad (3 to
// 5 m ahead) shows the goal banner and switches on the beacon's waypoint (50 m, through WayA and
// WayB); HurtPad (8 to 10 m) hits the hero hard (type 2, damage 80); HintPad (14 to 16) shows the
// tutorial hint HintTitle / HintText once (tutorial item 5) in the game HUD's modal text window;
// NotePad (20 to 22) shows the beacon's note for 2 s; CostumePad (26 to 28) dresses universe 0's
// hero, and the mannequin ahead (a figure of the hero's model), in the blue costume.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/MakeDemo/AreaObjects.h"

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
// The costume tables.
void AddGuidanceBlocks(std::vector<tools::PakParamEntry>& entries);
// The ghosts' blue block and the beacon's pillar, written before the package's objects (their
// data follow with arena::WriteMeshesStreamed).
arena::MeshPatches WriteGuidanceModels(tools::PakWriter& w);
// The blue costume's look of the hero's model (its data follow with tools::WriteHeroModelStreamed).
tools::HeroModelPatches WriteGuidanceHeroLook(tools::PakWriter& w);
// The goal banner's element in the game HUD.
void AddGuidanceHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace guidance
