// The arena's ground drawn: one model per box of the level's collision map outside the
// courtyard.
#pragma once

#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace arenaground {

// The camera filter word: a material that answers only it is for the cameras alone.
constexpr uint32_t kCameraOnlyMask = 4u;

// Appends one model per box of map.boxes whose material the hero collides with (boxes for the
// cameras alone are drawn by their own fixtures), stretched to it: floors (top at or below 0)
// in the floor mesh, reaching down to the lowest drawn box so that a trench's walls are solid,
// raised boxes in the lighter stone mesh. Floors at one height are drawn once where they overlap
// (the smaller one whole, the larger cut around it), and none over the courtyard's own floor
// (x and z within courtyardHalf of the origin). Returns the number of models added.
size_t AddArenaGround(const tools::ColMapData& map, float courtyardHalf, std::vector<tools::PakGameObj>& objects);

}  // namespace arenaground
