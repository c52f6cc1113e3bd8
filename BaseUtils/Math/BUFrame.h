// A transform node: two matrices and two links. Game objects use (world, local, parent
// frame, extra frame multiplied after the parent's world matrix); bone hierarchies use
// (current, rest, parent frame, root frame).
#pragma once

#include "BaseUtils/Math/BUMatrix.h"

class BUFrame {
public:
    // Clears the two links only; the matrices are left as they are.
    BUFrame() : mpParent(nullptr), mpExtra(nullptr) {}

    BUMatrix mMatrix;       // world (object) or current (bone) matrix; a frame begins with it
    BUMatrix mLocalMatrix;  // local (object) or rest (bone) matrix
    BUFrame* mpParent;      // null at the top of a hierarchy
    BUFrame* mpExtra;       // extra frame (object) or root frame (bone); may be null
};
