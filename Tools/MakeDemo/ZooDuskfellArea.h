// The enemy zoo's Duskfell yards, built by the zoo's yard pieces. ZooDuskfell: a magenta Duskfell
// of class 39 on the way (berserk at 30 % health, restored to 50 %, damage x 1.5), her leap with
// the volley of violet darts (7), her combo (8) and her dash kick (9) in turn; the yard's attack
// zone is her leash. ZooGrabber: her violet grabbing sister (class 21), her laser grab (10) and
// her grab from behind (9) in turn.
#pragma once

#include <vector>

#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace zooduskfell {

const std::vector<zoo::ZooYard>& Yards();
// The two kinds' looks, written with the human kinds'.
std::vector<enemykinds::KindLook> Looks();

void AddYards(tools::ColMapData& map);
void AddBlocks(std::vector<tools::PakParamEntry>& entries);
void AddObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The missile warning marker of the game HUD (package 999): its windows (a full-screen base, the
// 24 px marker and the red pulsing square inside it) and its object, MissileHUD3150.
void AddMissileHudData(huddemo::GameHudData& hud);
void AddMissileHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace zooduskfell
