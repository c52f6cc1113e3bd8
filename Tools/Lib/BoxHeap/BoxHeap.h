// A heap of unit boxes tilted about x, dropped in layers on the level floor, and the measures of
// how it came to rest: speeds, sleepers, the lowest corner and the deepest overlap of two boxes.
// Shared by physicsdemo's heap scene, the physics tests and the step benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class PSRigidBody;
class PSRigidBodyGO;
struct PSPhysicParams;

namespace tools {

// The largest tilt of a heap box about x, in radians.
constexpr float kHeapMaxTilt = 0.16f;

// Box i of a heap laid in side x side columns per layer (x 1.05 apart, z 1.2 apart, centred
// on the origin), layers 1.2 apart from y = 0.6 up, each box turned about x by an angle
// within +-kHeapMaxTilt hashed from its index (tilted boxes reach 0.573 from their centre, so the
// boxes start apart and fall a little onto each other).
BUMatrix HeapBoxTransform(uint32_t i, uint32_t side);

// A unit box of mass 1 that turns (its inertia computed from the box), placed as box i of the
// heap, awake, not yet registered.
PSRigidBodyGO* NewHeapBox(uint32_t i, uint32_t side, const PSPhysicParams& params);

// Penetration depth of two boxes of the given half extents placed by a and b (rows 0-2 axes,
// row 3 centre): the least overlap over the 15 separating axes, 0 or less when they are apart.
float BoxOverlapDepth(const BUMatrix& a, const BUVector3& halfA, const BUMatrix& b, const BUVector3& halfB);

struct HeapState {
    double meanSpeed = 0.0;  // of the linear speeds
    double maxSpeed = 0.0;
    uint32_t asleep = 0;     // bodies in the sleeping state
    float lowestCorner = 0.0f;
    float worstOverlap = 0.0f;  // the deepest BoxOverlapDepth of two bodies (0 when none touch)
};

// Measures unit boxes (half extents 0.5).
HeapState MeasureHeap(const std::vector<const PSRigidBody*>& boxes);

}  // namespace tools
