// The convex hull's contact test against one static environment triangle.
//
// Contacts: distance negative when penetrating, normal from the triangle toward the hull, point
// on the triangle's side; at most 4.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Physic/Collision/PSShape.h"

class PSEnvColTriangle;
class PSColConvexHull;
struct CMConvexHullDef;

struct TestConvexHullStaticColWithEnvData {
    BUMatrix mWorld;
    BUMatrix mInvWorld;
    const CMConvexHullDef* pDef;
    PSEnvColTriangle* pTriangle;
    float fMargin;
    const PSColConvexHull* pHull;  // the hull whose support function the pair test uses
};

uint32_t TestConvexHullStaticColWithEnv(const TestConvexHullStaticColWithEnvData& in, PSColTestContactInfo* out);
