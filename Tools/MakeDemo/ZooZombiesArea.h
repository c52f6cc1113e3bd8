// The enemy zoo's zombie yard (area ZooZombies, input zoo-zombies.txt): a flat floor with the
// zoo's zones, a wooden cart (Cart, 100 hit points, no spline: it stands) 20 m ahead on the way,
// and three zombies (Enemy_Zombie class 12, sickly green) spawned 14 m ahead, 2 m apart, against
// the cart; a pattern loader orders each through its cart attack (10) and its fist (7) in turn.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace zoozombies {

void AddZombieYards(tools::ColMapData& map);
void AddZombieBlocks(std::vector<tools::PakParamEntry>& entries);
void AddZombieObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace zoozombies
