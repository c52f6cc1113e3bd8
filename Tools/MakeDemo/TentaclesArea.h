// The level's tentacles (area Tentacles, 30 x 50 m far west, start facing +Z): SpikeGuard, a
// spike 12 m ahead that SpikePad (4 to 6 m) raises from its purple swirl and SpikeTimer sends
// back down 6 s later; Slammer, 2 m east and 20 m ahead, which SlamPad (16 to 18 m) makes slam
// the floor three times; TentacleMgr, whose HeaderPad (28 to 30 m) starts header spikes at four
// spots round ArenaCore (38 m ahead), one every 6 s.
#pragma once

#include <cstddef>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace tools {
struct ColMapData;
}

namespace tentacles {

// Where the demo's tentacles stand, from the area's start (metres east and ahead).
constexpr float kSpikeAhead = 12.0f;
constexpr float kSlammerEast = 2.0f, kSlammerAhead = 20.0f;
constexpr float kCoreAhead = 38.0f;

// The ground: flat at height 0 over the whole area.
void AddTentaclesGround(tools::ColMapData& map);
// The tentacles, their templates and effects, pads, timer and manager.
void AddTentaclesArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The tuning, swirl and effects blocks.
void AddTentaclesBlocks(std::vector<tools::PakParamEntry>& entries);

// The tentacles' and effects' skeletons, meshes, clips, cues and tree, written before the
// package's objects; the meshes' and clips' data follow in the streamed part.
using TentaclePatches = arena::AnimatedModelPatches;
TentaclePatches WriteTentacleModels(tools::PakWriter& w);
void WriteTentacleModelsStreamed(tools::PakWriter& w, const TentaclePatches& patches);

}  // namespace tentacles
