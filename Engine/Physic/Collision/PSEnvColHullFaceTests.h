// The convex hull against one environment triangle by a search over the hull's faces and edges,
// in the hull's own space: the triangle's plane, the hull face nearest a triangle vertex or edge,
// the triangle's edges against the hull's edges. Contacts as the other triangle tests: distance
// negative when penetrating, normal from the triangle toward the hull, point on the triangle's
// side; at most 4.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSEnvColHullTests.h"

// Shared by the sub-tests of one call.
struct TestHullStaticColWithEnvWorkData {
    BUPlane plane;           // the triangle's plane in hull space
    BUVector3 av[3];         // the triangle's vertices in hull space
    float fBestSeparation;   // starts at -1,000,000
    uint32_t uiContactCount;
    uint32_t uiBestFace;
    uint32_t auiVertexFlags[3];  // 1: the vertex goes to the interior-vertex test
    uint32_t auiVertexFaces[3];
};

// Sub-test flags.
constexpr uint32_t kHullSub_Found = 1;
constexpr uint32_t kHullSub_Separated = 4;

// The face whose normal is most aligned with dir, climbing from the start face of dir's dominant
// axis over neighbouring faces.
uint32_t HullGetNormalClosestFace(const CMConvexHullDef& def, const BUVector3& dir);
uint32_t TestConvexHullStaticColWithEnvPlane(const TestConvexHullStaticColWithEnvData& in,
                                             TestHullStaticColWithEnvWorkData& w, const BUPlane& plane,
                                             PSColTestContactInfo* out);
uint32_t TestConvexHullStaticColWithEnvFace(const TestConvexHullStaticColWithEnvData& in,
                                            TestHullStaticColWithEnvWorkData& w, PSColTestContactInfo* out);
uint32_t TestConvexHullStaticColWithEnvComputeTriPlaneContacts(const TestConvexHullStaticColWithEnvData& in,
                                                               TestHullStaticColWithEnvWorkData& w, float side,
                                                               PSColTestContactInfo* out);
uint32_t TestConvexHullStaticColWithEnvTriEdge(const TestConvexHullStaticColWithEnvData& in,
                                               TestHullStaticColWithEnvWorkData& w, unsigned int edge,
                                               PSColTestContactInfo* out);
// The two points where plane cuts a hull face, hull space.
struct HullPlaneEdgeIntersectionOut {
    BUVector3 vFirst;
    BUVector3 vSecond;
    uint32_t uiFace;
    uint32_t uiRing;  // ring position of the first point's ring edge
};

// The hull face cut by plane whose normal is most aligned with dir: 2 with the cut, else 0 (also
// when a face's ring has more than 32 vertices or the hull more than 256 faces).
uint32_t TestConvexHullStaticColWithEnvTriEdgeInteriorGetMaxIntersections(const CMConvexHullDef& def,
                                                                         const BUPlane& plane, const BUVector3& dir,
                                                                         HullPlaneEdgeIntersectionOut& out);
uint32_t TestConvexHullStaticColWithEnvTriEdgeInterior(const TestConvexHullStaticColWithEnvData& in,
                                                       TestHullStaticColWithEnvWorkData& w, unsigned int edge,
                                                       PSColTestContactInfo* out);
// The segment origin + dir t (t up to 1) into the hull: nonzero with t and the face it enters by.
uint32_t TestConvexHullStaticColWithEnvPointInteriorTestRay(const CMConvexHullDef& def, const BUVector3& origin,
                                                            const BUVector3& dir, float& t, unsigned int& face);
// An interior triangle vertex the face sub-test handed over: contacts along the face normal.
uint32_t TestConvexHullStaticColWithEnvPointInterior(const TestConvexHullStaticColWithEnvData& in,
                                                     TestHullStaticColWithEnvWorkData& w, unsigned int vertex,
                                                     PSColTestContactInfo* out);

// The whole test: planes, faces, edges (interior edges and vertices along the face normal).
uint32_t TestConvexHullStaticColWithEnvSearch(const TestConvexHullStaticColWithEnvData& in, PSColTestContactInfo* out);
