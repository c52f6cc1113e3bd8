// The recording manifold.
#include "Engine/Physic/NarrowPhase/PSManifold.h"

int PSManifold::AddContactPoint(const BUVector3& normal, const BUVector3& point, float distance, bool swap,
                                uint32_t partA, uint32_t partB, PSEnvColTriangle* triangle, bool) {
    if (distance > mfBreakingThreshold || muiNbPoints >= kMaxRecorded) return 0;
    maPoints[muiNbPoints++] = PSRecordedContact{normal, point, distance, swap, partA, partB, triangle};
    return 1;
}

void PSManifold::SendNoContactResponseNotification(const BUVector3& normal, const BUVector3& point, float distance,
                                                   bool swap, uint32_t partA, uint32_t partB,
                                                   PSEnvColTriangle* triangle) {
    if (distance > mfBreakingThreshold) return;
    mLastNotification = PSRecordedContact{normal, point, distance, swap, partA, partB, triangle};
    ++muiNotifications;
}
