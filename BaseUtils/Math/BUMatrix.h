// The engine's 4x4 matrix (common and platform layers together).
#pragma once

#include "BaseUtils/Math/3ds/BUMatrix_3ds.h"

class BUQuaternion;

class BUMatrix : public BUMatrix_3ds {
public:
    // Splits the matrix into axis lengths, rotation and position: a zero-length axis reports
    // a scale of 1e-5; a mirrored basis reports all three scales negative.
    void Decompose(BUVector3& scale, BUQuaternion& rot, BUVector3& pos) const;
};
