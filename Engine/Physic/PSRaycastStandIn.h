// The ray test the shadow code asks of the collision system, answered by a stand-in until
// the collision maps exist: no hit, or the hit with one horizontal ground plane when one is
// set. The ignored object is accepted for the real test's sake and not read.
#pragma once

#include "BaseUtils/Math/BUVector3.h"

class GOGameObj;

struct PSRayHit {
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
    float fDistance = 0.0f;  // from the origin along the ray, in world units
};

class PSRaycastStandIn {
public:
    // A ray from origin along ray (its length is the reach); true with the nearest hit.
    static bool TestRayIntersection(const BUVector3& origin, const BUVector3& ray, const GOGameObj* ignore,
                                    PSRayHit* hit);
    // The plane y = height answers the rays that cross it from above or below (on: true).
    static void SetGroundPlane(bool on, float height);
    static bool HasGroundPlane();
    static float GetGroundHeight();
};
