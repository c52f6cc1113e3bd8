// The gated yard (area Doors, 24 x 70 m, start facing +Z). GateLever, a switch on a 1 m post 2 m
// west and 6 m ahead (its front facing the hero as he comes), opens Gate when pulled On: a 4 m
// double gate 10 m ahead whose two leaves swing open about their outer hinges in 1.5 s, solid
// while closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace tools {
struct ColMapData;
}

namespace doorsarea {

// Where the yard's pieces stand, from the area's start (metres east and ahead).
constexpr float kLeverEast = -2.0f, kLeverAhead = 6.0f;
constexpr float kGateAhead = 10.0f, kGateWidth = 4.0f, kGateHeight = 3.0f;
// The gate's opening time.
constexpr float kGateOpenTime = 1.5f;

// The levers: a 1 m post whose handle tilts back as it is pulled (in 1 s), reached from
// 1.5 m (the switch's tuning on the post's geometry, its operating animation "LeverPullCue").
constexpr float kLeverRange = 1.5f, kLeverPullTime = 1.0f;
// A lever named `name` (its post with a box body of its size, from the ground up 1 m) at `east`
// and `ahead` metres from the area's start, facing back down the area so that the hero coming up
// faces its front. With `holdsHero`, pulling it places the hero 0.9 m in front of it and 0.7 m
// to its right and holds him for his animation; else he stays free.
tools::PakGameObj LeverPost(const arena::Area& a, const std::string& name, float east, float ahead, bool holdsHero);

// The ground: flat at height 0 over the whole area.
void AddDoorsGround(tools::ColMapData& map);
// The lever and the gate.
void AddDoorsArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

// The gate's and the levers' skeletons, meshes, clips and cues, and the doors' and switches'
// blend tree, written before the package's objects; the meshes' and clips' data follow in the
// streamed part.
using DoorsPatches = arena::AnimatedModelPatches;
DoorsPatches WriteDoorsModels(tools::PakWriter& w);
void WriteDoorsModelsStreamed(tools::PakWriter& w, const DoorsPatches& patches);

}  // namespace doorsarea
