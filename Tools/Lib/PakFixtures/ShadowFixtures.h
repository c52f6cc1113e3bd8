// An environment octree for the projected shadow tests, benchmark and demo: a rolling
// terrain of n x n cells, one triangle-strip prim per row of cells, under one leaf node that
// receives projected shadows.
#pragma once

#include <cstdint>

#include "Tools/Lib/PakFixtures/OctreeFixtures.h"

namespace tools {

// The terrain spans x and z from -size / 2 to size / 2; heights follow a gentle wave of the
// given amplitude.
PakOctree MakeShadowTerrainOctree(uint32_t cells, float size, float amplitude);
// The terrain's height at (x, z).
float ShadowTerrainHeight(float x, float z, float amplitude);

}  // namespace tools
