// The enemy zoo's ghost yard (area ZooGhost, input zoo-ghost.txt): a flat floor with the zoo's
// zones, two enemies (EnemyHuman class 24) spawned 14 m ahead, 3 m either side of the way, and
// ZooGhostDouble, a cyan ghost double (Enemy_Ghost3150 class 23) dormant 3 m ahead and 1.5 m east of
// the start, which a time trigger (GhostStart, 8 s into the level) wakes with kMsg_DecoyStart and
// no payload.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace zooghost {

void AddGhostYards(tools::ColMapData& map);
void AddGhostBlocks(std::vector<tools::PakParamEntry>& entries);
void AddGhostObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace zooghost
