// The enemy zoo's creature yard (area ZooCreatures, input zoo-creatures.txt): a flat floor with
// two 3 m pillars 6 m either side of the way 18 m ahead, each topped by a perch point; two
// spawners of hatchlings (EnemyCreature class 14, in green) 11 m ahead, a step either side of the
// way (where they land when they come down, in front of the standing hero), and one of the
// mother (EnemyCreatureMother class 15, dark green, one egg laying, one grow) 24 m ahead. The
// hatchlings are ordered to perch (3), to laser the hero (7), to come down (3) and to punch (8);
// the mother to lay her eggs (9), then to punch (7). Her eggs (EnemyEgg, a pale box) land on the
// floor (whose material projectiles do not pass through) and activate a copy of the first
// hatchling spawner with her zones and the next generation. Walking into the yard activates the
// spawners. The bodies are stand-ins: the enemy kinds' model in the kinds' colours at its own
// size; the laser beam's template a thin green box without the beam's bones.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/EnemyKindAnims.h"

namespace zoocreatures {

// The perch pillars' places from the area's start (east, ahead) and their height.
constexpr float kPillarEast = 6.0f, kPillarAhead = 18.0f, kPillarHeight = 3.0f, kPillarHalf = 0.5f;

// The hatchling's and the mother's looks, written with the human kinds'.
std::vector<enemykinds::KindLook> Looks();

void AddYards(tools::ColMapData& map);
void AddBlocks(std::vector<tools::PakParamEntry>& entries);
void AddObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The egg's and the beam's meshes (their streamed parts through WriteModelsStreamed).
arena::MeshPatches WriteModels(tools::PakWriter& w);
void WriteModelsStreamed(tools::PakWriter& w, const arena::MeshPatches& patches);

}  // namespace zoocreatures
