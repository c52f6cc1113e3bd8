// The contact tests of one moving shape against one static environment triangle. Each is a
// separating-axis search: the triangle's plane first, then the shape's faces, the triangle's
// edges (interior edges through their own variant) and, where the shape has one, a vertex
// stage; the feature with the least penetration gives the contacts.
//
// Contacts: distance negative when penetrating, normal from the triangle toward the shape,
// point on the triangle's side. At most 8 contacts are written to the front of the output.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSShape.h"

class PSEnvColTriangle;

// Sub-test flags.
constexpr uint32_t kPSEnvTest_Found = 0x1;
constexpr uint32_t kPSEnvTest_Final = 0x2;
constexpr uint32_t kPSEnvTest_Separated = 0x4;
// How much a first candidate must beat the best separation by.
constexpr float kPSEnvTest_Hysteresis = 0.0001f;

// The box entry's input.
struct TestBoxStaticColWithEnvData {
    float afHalfExtents[3];
    BUMatrix mWorld;     // normalised: unit axes in rows 0-2, centre in row 3
    BUMatrix mInvWorld;  // world to box space
    const PSEnvColTriangle* pTriangle;
    float fMargin;
};

// Shared by the box entry's sub-tests for one call.
struct TestBoxStaticColWithEnvWorkData {
    BUVector3 vLocalNormal;
    BUVector3 avLocalVertices[3];
    float afProjExtents[3];  // (axis_i . n) x half extent i
    float fRadius;           // the box's half size along n
    float fCentreHeight;     // n . centre + d
    float fBestSeparation;
    uint32_t uiBestContactCount;
};

// Edge index from the sum of two vertex indices (0+1 edge 0, 1+2 edge 1, 0+2 edge 2).
extern const uint8_t suiVertexTotalToEdgeIdx[4];

// The box against the triangle: contacts written (0 to 7).
uint32_t TestBoxStaticColWithEnv(const TestBoxStaticColWithEnvData& in, PSColTestContactInfo* out);
uint32_t TestBoxStaticColWithEnvBoxFaces(const TestBoxStaticColWithEnvData& in, TestBoxStaticColWithEnvWorkData& w,
                                         PSColTestContactInfo* out);
uint32_t TestBoxStaticColWithEnvEdgeEdge(const TestBoxStaticColWithEnvData& in, TestBoxStaticColWithEnvWorkData& w,
                                         unsigned int edge, PSColTestContactInfo* out);
uint32_t TestBoxStaticColWithEnvEdgeEdgeInterior(const TestBoxStaticColWithEnvData& in,
                                                 TestBoxStaticColWithEnvWorkData& w, unsigned int edge,
                                                 PSColTestContactInfo* out);
uint32_t TestBoxStaticColWithEnvComputeTriPlaneContacts(const TestBoxStaticColWithEnvData& in,
                                                        TestBoxStaticColWithEnvWorkData& w, PSColTestContactInfo* out);

// Fills the box entry's input from a box's half extents and normalised world transform.
void PSMakeBoxEnvTestData(TestBoxStaticColWithEnvData& in, const BUVector3& half, const BUMatrix& world,
                          const PSEnvColTriangle* triangle, float margin);
