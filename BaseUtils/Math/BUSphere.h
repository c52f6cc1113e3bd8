// Sphere: centre and radius, and the engine's bounding-sphere builder.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class BUSphere {
public:
    BUSphere() = default;
    BUSphere(const BUVector3& c, float r) : center(c), radius(r) {}

    // A sphere around all the points (count at least 1): SphereFromDistantPoints, then
    // AddEveryPoints.
    void FromPoints(const BUVector3* pts, uint32_t count);
    // The sphere through the most separated pair of MostSeparatedPointsOnAABB.
    void SphereFromDistantPoints(const BUVector3* pts, uint32_t count);
    // Grows the sphere, point by point, just enough to take in each point outside it.
    void AddEveryPoints(const BUVector3* pts, uint32_t count);
    // The indices of the extreme pair along the axis whose extremes lie farthest apart: y when
    // strictly farther than both others, else z when strictly farther, else x.
    static void MostSeparatedPointsOnAABB(uint32_t& min, uint32_t& max, const BUVector3* pts, uint32_t count);

    BUVector3 center;
    float radius;
};
