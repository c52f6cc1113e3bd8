// The level's nav mesh: one mesh per area row of the table below (the mesh named after its
// area), floor grids of 1 m cells with the area's walls as holes. An area that joins later adds
// its row (and, for special ground, its group with its 16-byte data and movement type).
#pragma once

#include <array>
#include <vector>

#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace arenanav {

struct AreaNavMesh {
    const char* area;
    float y;                                    // the floor's height
    std::vector<std::array<float, 4>> holes;    // walls: x0, z0, x1, z1 relative to the area's start
};

const std::vector<AreaNavMesh>& AreaNavMeshes();
// Every row's mesh, in the table's order (mesh index = row).
tools::NavMeshData ArenaNavMesh();

}  // namespace arenanav
