// A plane: a normal and one further float (arrays of planes have a stride of four floats).
#pragma once

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class BXPlane {
public:
    // Zeroes the normal and leaves the fourth float as it is.
    BXPlane() : normal(0.0f, 0.0f, 0.0f) {}

    BXVector3 normal;
    float d;
};

static_assert(sizeof(BXPlane) == 16, "four floats per plane");
