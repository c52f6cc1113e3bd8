// The game's quaternion: x, y, z, then w.
#pragma once

#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"

class BXQuaternion {
public:
    BXQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    BXQuaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    // The rotation of the matrix with these three rows.
    BXQuaternion(const BXVector3& row0, const BXVector3& row1, const BXVector3& row2) {
        FromRotationMatrix(BXMatrix3(row0, row1, row2));
    }

    // The rotation of an orientation matrix (the largest of w, x, y, z is solved first).
    void FromRotationMatrix(const BXMatrix3& m);
    // The matrix of this (unit) quaternion.
    BXMatrix3 ToRotationMatrix() const;

    static const BXQuaternion sIdentity, sZero;
    // Next index of the cyclic order x → y → z → x.
    static const unsigned uiNext[3];

    float x, y, z, w;
};
