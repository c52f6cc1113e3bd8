// The arc-against-triangle test of the physics requests: where the arc's plane cuts the
// triangle, the part of that cut inside the sector, and its point nearest the arc's centre.
#include <algorithm>

#include "Engine/Physic/PSRequestUtils.h"

bool PSRequestUtils::TestArcVsTriangle(const TestArcCircleCollisionIn& arc, const BUVector3& v0, const BUVector3& v1,
                                       const BUVector3& v2, float& distance, BUVector3& point) {
    const BUVector3* v[3] = {&v0, &v1, &v2};
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = arc.arcPlane.normal.Dot(*v[i]) + arc.arcPlane.d;
    BUVector3 q[2];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (d[i] * d[j] >= 0.0f) continue;  // a vertex on the plane makes no crossing
        if (n == 2) return false;
        const float s = d[i] / (d[i] - d[j]);
        q[n++] = *v[i] + (*v[j] - *v[i]) * s;
    }
    if (n != 2) return false;
    const BUVector3 e = q[1] - q[0];
    float lo = 0.0f, hi = 1.0f;
    const BUPlane* planes[2] = {&arc.startPlane, &arc.endPlane};
    for (const BUPlane* p : planes) {
        const float k = p->normal.Dot(e);
        const float g = p->normal.Dot(q[0]) + p->d;
        if (k > 0.0f)
            hi = std::min(hi, -g / k);
        else if (k < 0.0f)
            lo = std::max(lo, -g / k);
        else if (g > 0.0f)
            return false;
    }
    if (lo >= hi) return false;
    const float ee = e.LengthSq();
    if (ee < 1e-8f) return false;
    const float u = std::clamp((arc.vCentre - q[0]).Dot(e) / ee, lo, hi);
    const BUVector3 x = q[0] + e * u;
    const float dd = (x - arc.vCentre).LengthSq();
    if (dd > distance * distance) return false;
    distance = std::sqrt(dd);
    point = x;
    return true;
}
