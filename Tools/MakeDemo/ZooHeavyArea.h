// The enemy zoo's heavy yard (area ZooHeavy, input zoo-heavy.txt): a flat floor with a 2 m ledge
// east of the way 9..13 m ahead, the zoo's zones, one Crasher (EnemyHeavy class 17, the grey
// look) spawned 14 m ahead facing the start, and a pattern loader ordering it through its missile
// (10), its left-right strike combo (8) and its stomp (9) in turn. Its missiles are the zoo's
// rocket template, the one its missile pool names.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace zooheavy {

void AddHeavyYards(tools::ColMapData& map);
void AddHeavyBlocks(std::vector<tools::PakParamEntry>& entries);
void AddHeavyObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace zooheavy
