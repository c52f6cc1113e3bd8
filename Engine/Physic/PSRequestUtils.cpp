// Anti-tunnelling test: nothing to hit yet.
#include "Engine/Physic/PSRequestUtils.h"

// Reports no hit for any body or move: it zeroes the correction, returns 0 and leaves the hit
// record untouched.
int32_t PSRequestUtils::TestKeyPhysics(PSRigidBody* body, bool first, bool report, BUVector3& correction,
                                       PSRayIntersectOut& hit, const BUVector3& from, BUVector3* unused) {
    (void)body;
    (void)first;
    (void)report;
    (void)hit;
    (void)from;
    (void)unused;
    correction = BUVector3(0.0f, 0.0f, 0.0f);
    return 0;
}
