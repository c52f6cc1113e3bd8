// Ray test stand-in: an optional ground plane.
#include "Engine/Physic/PSRaycastStandIn.h"

#include <atomic>
#include <cmath>

namespace {

// Tests a ray against one optional horizontal plane, whose switch and height are shared by all
// callers as atomics. The plane starts switched off, so rays miss until SetGroundPlane enables it.
std::atomic<bool> gbPsGround{false};
std::atomic<float> gfPsGroundHeight{0.0f};

}  // namespace

bool PSRaycastStandIn::TestRayIntersection(const BUVector3& origin, const BUVector3& ray, const GOGameObj* ignore,
                                           PSRayHit* hit) {
    (void)ignore;
    if (!gbPsGround.load(std::memory_order_relaxed) || ray.y == 0.0f) return false;
    // From y = 10 with ray.y = -20 and height 0, t is 0.5; a level ray was rejected above because
    // it would divide by zero.
    const float t = (gfPsGroundHeight.load(std::memory_order_relaxed) - origin.y) / ray.y;
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    if (hit) {
        hit->vPoint = origin + ray * t;
        hit->fDistance = ray.Length() * t;
    }
    return true;
}

void PSRaycastStandIn::SetGroundPlane(bool on, float height) {
    gfPsGroundHeight.store(height, std::memory_order_relaxed);
    gbPsGround.store(on, std::memory_order_relaxed);
}

bool PSRaycastStandIn::HasGroundPlane() { return gbPsGround.load(std::memory_order_relaxed); }

float PSRaycastStandIn::GetGroundHeight() { return gfPsGroundHeight.load(std::memory_order_relaxed); }
