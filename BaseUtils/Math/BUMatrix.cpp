// Decomposition of a matrix into scale, rotation and position.
#include "BaseUtils/Math/BUMatrix.h"

#include "BaseUtils/Math/BUQuaternion.h"

// Divides each axis row by its length, then passes the unit rows to ToQuat, which can express only
// an unmirrored basis.
void BUMatrix::Decompose(BUVector3& scale, BUQuaternion& rot, BUVector3& pos) const {
    float s[3];
    BUMatrix_BC unit = *this;
    for (int i = 0; i < 3; ++i) {
        s[i] = GetRow(i).Length();
        if (s[i] == 0.0f) s[i] = 1e-5f;
        unit.SetRow(i, GetRow(i) / s[i]);
    }
    // Negating three rows flips handedness: a diagonal of 2, 3, -1 reports scale (-2, -3, -1).
    if ((unit.GetRow(1) ^ unit.GetRow(2)).Dot(unit.GetRow(0)) < 0.0f) {
        for (int i = 0; i < 3; ++i) {
            unit.SetRow(i, -unit.GetRow(i));
            s[i] = -s[i];
        }
    }
    scale = BUVector3(s[0], s[1], s[2]);
    unit.ToQuat(rot);
    pos = GetRow(3);
}
