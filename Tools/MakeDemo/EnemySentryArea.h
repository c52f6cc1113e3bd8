// The game ROM's sentry yard (area EnemySentry): its ground, the wall WatchWall 6 m ahead of the
// start (3 m high, from 0.5 to 6.5 m west) that hides the hero from the sentry while he stands
// behind it, and the sentry 10 m ahead facing the start: the enemy model (the hero's model,
// darker, with an eye bone) with its body capsule and fist, run by DemoSentry.
#pragma once

#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace enemysentry {

// Relative to the area's start (z ahead, x east).
constexpr float kSentryZ = 10.0f;
constexpr float kWallZ = 6.0f, kWallWest0 = 0.5f, kWallWest1 = 6.5f, kWallHeight = 3.0f;

void AddEnemySentryYard(tools::ColMapData& map);
void AddEnemySentryObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// An enemy of class 1 on the enemy model (its body capsule EnemyCapsule and fist EnemyFist) run
// by className, ahead metres ahead of the area's start and facing it (-Z), with the extra-data
// record of that CRC (-1 none); and that facing alone.
tools::PakGameObj EnemyObject(const std::string& name, const arena::Area& area, const std::string& className, float ahead,
                              uint32_t extraData = 0xFFFFFFFFu);
void FaceStart(tools::PakGameObj& o);

// The enemy model ("EnemySkeleton" with the eye bone EnemyEye, "EnemyMesh" darker than the
// hero's) and its pale look ("EnemyPaleSkeleton", "EnemyPaleMesh"), with the enemies' tree and
// idle cue; the streamed parts of both go through WriteEnemyModelStreamed.
struct EnemyModelPatches {
    tools::HeroModelPatches enemy, pale;
};
EnemyModelPatches WriteEnemyModel(tools::PakWriter& w);
void WriteEnemyModelStreamed(tools::PakWriter& w, const EnemyModelPatches& patches);

}  // namespace enemysentry
