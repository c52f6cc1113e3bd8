// Convex hull blocks built from a point set, for the object fixtures, the tests and the fuzz
// seeds: vertices, support vertices (the hull shrunk by a margin), faces with their rings of
// edge planes and neighbour faces, and the six start faces.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tools {

using HullPoint = std::array<float, 3>;

// The hull block of the convex hull of points (at most 64; coplanar face points merged into
// one face). Empty when the points span no volume.
std::vector<uint8_t> MakeHullFromPoints(const std::vector<HullPoint>& points, float margin = 0.04f);

// Point sets of the sample hulls: a cube of half size h, a wedge (a box cut along a diagonal)
// and a rounded hull of 32 vertices.
std::vector<HullPoint> CubePoints(float h);
std::vector<HullPoint> WedgePoints(float hx, float hy, float hz);
std::vector<HullPoint> RoundPoints(float radius);

}  // namespace tools
