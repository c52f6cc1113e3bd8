// Queries over the broad phase: the handles whose boxes overlap a query box, marked by a scan of
// one axis's edges, and the ray, sphere and arc tests of the bodies found.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/PSQueryRecords.h"

class PSBroadPhaseMgr;
class PSRigidBody;

class PSBroadPhaseQuery {
public:
    // Marks in visited (one byte per handle, 0 on entry) the handles overlapping the quantised
    // query box on all three axes; start/end are the edge ranges per axis; lowest/highest are
    // widened over every handle touched.
    static void CheckForVisitedHandles(const PSBroadPhaseMgr& bp, uint8_t* visited, const uint32_t* start,
                                       const uint32_t* end, const uint32_t* qmin, const uint32_t* qmax,
                                       uint32_t& lowest, uint32_t& highest);
    // Indices of the handles whose boxes overlap the box, in index order (count returned).
    static uint32_t FindCandidates(PSBroadPhaseMgr& bp, const BUVector3& min, const BUVector3& max, uint32_t* out,
                                   uint32_t capacity);
    // Rays: lowers fraction, sets kind to 2 and the hit object for a nearer object hit.
    static void ExecuteAABBRayCast(PSBroadPhaseMgr& bp, const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                   float& fraction, const BUSphere& sphere, RayIntersectResults_e& kind);
    static uint32_t ExecuteAABBSphereCast(PSBroadPhaseMgr& bp, PSSphereCastIn& query);
    static bool ExecuteAABBArcCollision(PSBroadPhaseMgr& bp, TestArcCircleCollisionIn arc, float& distance,
                                        BUVector3& point);

    // One body's tests behind the masks, the ignored object and the body flags.
    static bool BodyRay(PSRigidBody& body, const PSRayIntersectIn& in, PSRayIntersectOut& out, float& f,
                        const BUSphere& sphere);
    static bool BodySphere(PSRigidBody& body, const PSSphereCastIn& in, PSSphereCastOut* out);
    static bool BodyArc(PSRigidBody& body, const TestArcCircleCollisionIn& in, float& distance, BUVector3& point);
};
