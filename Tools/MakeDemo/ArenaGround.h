// The arena's ground drawn: one model per box of the level's collision map outside the
// courtyard.
#pragma once

#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace arenaground {

// The camera filter word: a material that answers only it is for the cameras alone.
constexpr uint32_t kCameraOnlyMask = 4u;
// The filter word of the areas' fences: met by the hero's capsule (whose filter has every word but
// the cameras' and the marked bricks') and by the ray that tells whether the hero can reach a web
// node (AnchorHelper::kFenceSurface), not by the cameras nor any other ray; never drawn.
constexpr uint32_t kFenceMask = 0x10000000u;
// How far below the level's lowest floor the level control takes a hero for fallen out.
constexpr float kKillDepth = 10.0f;

// Appends one model per box of map.boxes whose material the hero collides with (boxes for the
// cameras alone are drawn by their own fixtures), stretched to it: floors (top at or below 0)
// in the floor mesh, reaching down to the lowest drawn box so that a trench's walls are solid,
// raised boxes in the lighter stone mesh. Floors at one height are drawn once where they overlap
// (the smaller one whole, the larger cut around it), and none over the courtyard's own floor
// (x and z within courtyardHalf of the origin). Returns the number of models added.
size_t AddArenaGround(const tools::ColMapData& map, float courtyardHalf, std::vector<tools::PakGameObj>& objects);

// Fences every area with invisible walls of kFenceMask on its rim, from below its lowest floor to
// far above any swing, and a lid over them; the areas on the ground round the courtyard (whose demos walk from one to
// the next) share one fence round that ground. Returns the number of walls added.
size_t AddAreaFences(tools::ColMapData& map);

// The fall-out yard's ground: floor at 0 over area FallOut but for FallPit, a shaft kFallPitLength
// long across the yard, kFallPitAhead ahead of the start, with no bottom.
constexpr float kFallPitAhead = 8.0f, kFallPitLength = 6.0f;
void AddFallOutGround(tools::ColMapData& map);

// The level's kill height: its lowest floor (the lowest top of a box the hero meets) less
// kKillDepth.
float KillHeight(const tools::ColMapData& map);

}  // namespace arenaground
