// The gated yard (area Doors, 24 x 70 m, start facing +Z). GateLever, a switch on a 1 m post 2 m
// west and 6 m ahead (its front facing the hero as he comes), opens Gate when pulled On: a 4 m
// double gate 10 m ahead whose two leaves swing open about their outer hinges in 1.5 s, solid
// while closed.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace tools {
struct ColMapData;
}

namespace doorsarea {

// Where the yard's pieces stand, from the area's start (metres east and ahead).
constexpr float kLeverEast = -2.0f, kLeverAhead = 6.0f;
constexpr float kGateAhead = 10.0f, kGateWidth = 4.0f, kGateHeight = 3.0f;
// The gate's opening time.
constexpr float kGateOpenTime = 1.5f;

// The ground: flat at height 0 over the whole area.
void AddDoorsGround(tools::ColMapData& map);
// The lever and the gate.
void AddDoorsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The gate's skeleton, mesh, opening clip and cue, and the doors' blend tree, written before the
// package's objects; the mesh's and clip's data follow in the streamed part.
struct DoorsPatches {
    arena::MeshPatches meshes;
    std::vector<tools::PakStreamedEntry> clips;
    std::vector<size_t> clipPatches;
};
DoorsPatches WriteDoorsModels(tools::PakWriter& w);
void WriteDoorsModelsStreamed(tools::PakWriter& w, const DoorsPatches& patches);

}  // namespace doorsarea
