// The box a ray query searches: the box of its two end points grown by a radius on every side.
// One place, so that the navigation mesh's walks share the ray box of the physics requests.
#pragma once

#include "BaseUtils/Math/BUAABB.h"

inline void NMFillRaycastVolume(BUAABB& box, const BUVector3& a, const BUVector3& b, float radius) {
    box.min = BUVector3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z) -
              BUVector3(radius, radius, radius);
    box.max = BUVector3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z) +
              BUVector3(radius, radius, radius);
}
