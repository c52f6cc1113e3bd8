// The demo courtyard's layout, described once for every writer that derives data from it (the
// collision map here; walkable meshes and sound occluders may follow): a square floor closed by
// four walls, steps against the north wall and a ramp in the south-east corner. The drawn
// courtyard's floor and walls have the same extents (floor at height 0, half size 5, walls 2
// high).
#pragma once

#include <string>
#include <vector>

namespace tools {

// An axis-aligned box: the top of a step.
struct CourtyardStep {
    float minX, maxX, minZ, maxZ, top;
};

// A ramp along x: from height y0 at x0 to y1 at x1, between minZ and maxZ.
struct CourtyardRamp {
    float x0, x1, minZ, maxZ, y0, y1;
};

struct CourtyardLayout {
    float floorY = 0.0f;
    float halfSize = 5.0f;    // the floor spans -halfSize to halfSize in x and z
    float wallHeight = 2.0f;  // walls stand on the floor's edges
    std::vector<CourtyardStep> steps;
    std::vector<CourtyardRamp> ramps;
    // Surface names (their CRCs name the collision materials): floor, walls, steps, ramps.
    std::string floorSurface = "CourtyardStone", wallSurface = "CourtyardBrick";
    std::string stepSurface = "CourtyardStep", rampSurface = "CourtyardRamp";
};

const CourtyardLayout& DemoCourtyardLayout();

}  // namespace tools
