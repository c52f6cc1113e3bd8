// Bounding sphere from a point set: a first guess from the extreme points of the box, then
// one pass that grows it around every point left outside.
#include "BaseUtils/Math/BUSphere.h"

#include <cmath>

// Fits a sphere around a point set in two passes. The extreme points along each axis give a
// starting sphere centred midway between the chosen pair, and a second pass shifts and widens it
// for each point still outside. FromPoints runs the two in that order, because AddEveryPoints
// builds on the centre and radius that SphereFromDistantPoints leaves.
void BUSphere::MostSeparatedPointsOnAABB(uint32_t& min, uint32_t& max, const BUVector3* pts, uint32_t count) {
    uint32_t minI[3] = {0, 0, 0}, maxI[3] = {0, 0, 0};
    for (uint32_t i = 1; i < count; ++i) {
        const float v[3] = {pts[i].x, pts[i].y, pts[i].z};
        for (int a = 0; a < 3; ++a) {
            const float lo = a == 0 ? pts[minI[a]].x : a == 1 ? pts[minI[a]].y : pts[minI[a]].z;
            const float hi = a == 0 ? pts[maxI[a]].x : a == 1 ? pts[maxI[a]].y : pts[maxI[a]].z;
            if (v[a] < lo) minI[a] = i;
            else if (v[a] > hi) maxI[a] = i;
        }
    }
    float dist[3];
    for (int a = 0; a < 3; ++a) dist[a] = (pts[maxI[a]] - pts[minI[a]]).LengthSq();
    int pick = 0;
    if (dist[1] > dist[0] && dist[1] > dist[2]) pick = 1;
    else if (dist[2] > dist[0] && dist[2] > dist[1]) pick = 2;
    min = minI[pick];
    max = maxI[pick];
}

void BUSphere::SphereFromDistantPoints(const BUVector3* pts, uint32_t count) {
    uint32_t lo, hi;
    MostSeparatedPointsOnAABB(lo, hi, pts, count);
    center = (pts[lo] + pts[hi]) * 0.5f;
    radius = (pts[hi] - center).Length();
}

void BUSphere::AddEveryPoints(const BUVector3* pts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const BUVector3 offset = pts[i] - center;
        const float dist2 = offset.LengthSq();
        if (dist2 > radius * radius) {
            const float dist = std::sqrt(dist2);
            const float newRadius = (radius + dist) * 0.5f;
            // With radius 1 and a point 3 from the centre, newRadius is 2 and the centre moves 1
            // towards the point, so the far side stays in place. dist is above 0 here, since dist2
            // exceeded a square.
            center += offset * ((newRadius - radius) / dist);
            radius = newRadius;
        }
    }
}

void BUSphere::FromPoints(const BUVector3* pts, uint32_t count) {
    SphereFromDistantPoints(pts, count);
    AddEveryPoints(pts, count);
}
