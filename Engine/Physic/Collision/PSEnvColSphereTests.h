// The sphere's and the capsule's contact tests against one static environment triangle, the
// capsule's edge sub-tests and the line-against-capsule routine they share.
//
// Contacts: distance negative when penetrating, normal from the triangle toward the shape,
// point on the triangle's side. The sphere gives at most 1 contact, the capsule at most 2.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSShape.h"

class PSEnvColTriangle;

struct TestSphereStaticColWithEnvData {
    BUVector3 vCentre;
    float fRadius;
    const PSEnvColTriangle* pTriangle;
    float fMargin;
};

struct TestSweptSphereStaticColWithEnvData {
    BUVector3 vCentre;
    BUVector3 vHalfAxis;  // the segment runs from centre - half axis to centre + half axis
    float fRadius;
    const PSEnvColTriangle* pTriangle;
    float fMargin;
};

// Shared by the capsule entry's sub-tests for one call.
struct TestSweptSphereStaticColWithEnvWorkData {
    BUPlane plane;          // reversed for a two-sided triangle with the centre behind it
    BUVector3 vAxis;        // the half axis, turned so that axis . n >= 0
    uint32_t uiVertexMask;  // bit 2v: test vertex v from the front, 2v+1: from the back
    uint32_t uiEdgeMask;    // bit i: test edge i
    uint32_t uiSides;       // 1 one-sided, 3 two-sided
    uint32_t uiContactCount;
    float fHalfRadius;
    float fCentreHeight;  // h
    float fAxisHeight;    // k = axis . n, never negative
    float afEdgeDist[3];  // g_i
    float afEdgeAxis[3];  // q_i
};

uint32_t TestSphereStaticColWithEnv(const TestSphereStaticColWithEnvData& in, PSColTestContactInfo* out);
uint32_t TestSweptSphereStaticColWithEnv(const TestSweptSphereStaticColWithEnvData& in, PSColTestContactInfo* out);
uint32_t TestSweptSphereStaticColWithEnvPlane(const TestSweptSphereStaticColWithEnvData& in,
                                              TestSweptSphereStaticColWithEnvWorkData& w, PSColTestContactInfo* out);
uint32_t TestSweptSphereStaticColWithEnvPlaneParallel(const TestSweptSphereStaticColWithEnvData& in,
                                                      TestSweptSphereStaticColWithEnvWorkData& w,
                                                      PSColTestContactInfo* out);
uint32_t TestSweptSphereEdgeCollision(const TestSweptSphereStaticColWithEnvData& in, unsigned int edge,
                                      TestSweptSphereStaticColWithEnvWorkData& w, PSColTestContactInfo* out);
uint32_t TestSweptSphereEdgeCollisionParallel(const TestSweptSphereStaticColWithEnvData& in, unsigned int edge,
                                              TestSweptSphereStaticColWithEnvWorkData& w, PSColTestContactInfo* out);
uint32_t TestSweptSphereEdgeCollisionPlaneParallel(const TestSweptSphereStaticColWithEnvData& in, unsigned int edge,
                                                   TestSweptSphereStaticColWithEnvWorkData& w,
                                                   PSColTestContactInfo* out);
uint32_t TestSweptSphereEdgeInteriorCollision(const TestSweptSphereStaticColWithEnvData& in, unsigned int edge,
                                              TestSweptSphereStaticColWithEnvWorkData& w, PSColTestContactInfo* out);
uint32_t TestSweptSphereEdgeInteriorCollisionParallel(const TestSweptSphereStaticColWithEnvData& in,
                                                      unsigned int edge, TestSweptSphereStaticColWithEnvWorkData& w,
                                                      PSColTestContactInfo* out);

// The line origin + rayDir t against the capsule of segment start + dir u (0 <= u <= 1) and
// radius: 0 on a miss, 2 on a hit with the entry and exit parameters.
uint32_t TestVectorAgainstSweptSphere(const BUVector3& start, const BUVector3& dir, const BUVector3& origin,
                                      const BUVector3& rayDir, float radius, float& tIn, float& tOut);
