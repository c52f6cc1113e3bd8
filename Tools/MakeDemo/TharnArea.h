// The game ROM's tendril boss areas. TharnS13 (the door-hold stage): a flat yard, a grey door 30 m
// ahead facing the start, the boss with three tendrils 24 m ahead, the zone 1 to 3 m ahead that
// activates it, names its door and starts its door hold. TharnS15 (the electrocution stage): a
// flat yard on the nav mesh, the boss 38 m ahead of the start facing it, the zone 1 to 3 m ahead
// that activates it, names its two floor-attack targets (orange pads, the first under the zone,
// the second 16 m ahead) and starts its first phase; two electrocution points (yellow posts)
// either side of the boss; the grab camera 9 m east of it. The boss is a hunched dull green body
// 2.2 m tall with dark tendrils rising from its shoulders (each a redirection object forwarding
// its hits and cue ends to the boss), one clip a row it plays and one a tendril row.
#pragma once

#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace tharnarea {

// Relative to the area's start (z ahead, x east).
constexpr float kBossZ = 38.0f;
constexpr float kZoneZ0 = 1.0f, kZoneZ1 = 3.0f;
constexpr float kTargetAZ = 2.0f, kTargetBZ = 16.0f;
constexpr float kPointEast = 8.0f;
// TharnS13: the door 30 m ahead; the door hold places the boss this far in front of it.
constexpr float kDoorZ = 30.0f, kDoorHoldDistance = 6.0f;

void AddTharnYards(tools::ColMapData& map);
// The grunt table (0xB3F7DE0E) shared by both stages.
void AddTharnBlocks(std::vector<tools::PakParamEntry>& entries);
void AddTharnS15Objects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
void AddTharnS13Objects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The body's and the tendrils' skeletons, meshes, clips, cues and tree (before the package's
// objects); the meshes' and clips' data follow in the streamed part.
using TharnPatches = arena::AnimatedModelPatches;
TharnPatches WriteTharnModels(tools::PakWriter& w);
void WriteTharnModelsStreamed(tools::PakWriter& w, const TharnPatches& patches);

}  // namespace tharnarea
