// BXQuaternion: conversion from and to orientation matrices.
#include "GameAssets/GameLogic/Main/Math/BXQuaternion.h"

#include <cmath>

// Converts between quaternions and orientation matrices in the element layout of
// BXMatrix3::FromAxisAngle, so both directions must keep the same signs.
const BXQuaternion BXQuaternion::sIdentity(0.0f, 0.0f, 0.0f, 1.0f);
const BXQuaternion BXQuaternion::sZero(0.0f, 0.0f, 0.0f, 0.0f);
const unsigned BXQuaternion::uiNext[3] = {1, 2, 0};

void BXQuaternion::FromRotationMatrix(const BXMatrix3& m) {
    const float trace = m.row[0].x + m.row[1].y + m.row[2].z;
    // For a rotation the trace is 4w² - 1, so a positive one puts |w| above 0.5, well away from 0
    // as a divisor. The identity has trace 3, which gives r = 2 and w = 1.
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        w = 0.5f * r;
        const float k = 0.5f / r;
        x = (m.row[2].y - m.row[1].z) * k;
        y = (m.row[0].z - m.row[2].x) * k;
        z = (m.row[1].x - m.row[0].y) * k;
        return;
    }
    unsigned i = 0;
    if (m.row[1].y > m.row[0].x) i = 1;
    if (m.row[2].z > m.M(i, i)) i = 2;
    const unsigned j = uiNext[i];
    const unsigned k = uiNext[j];
    // The largest diagonal term belongs to the largest of x, y and z, so r, which is twice that
    // component, is not near 0. A half turn about Y has the diagonal (-1, 1, -1): i is 1, r is 2,
    // y is 1 and w is 0.
    const float r = std::sqrt(m.M(i, i) - m.M(j, j) - m.M(k, k) + 1.0f);
    float q[3];
    q[i] = 0.5f * r;
    const float f = 0.5f / r;
    w = (m.M(k, j) - m.M(j, k)) * f;
    q[j] = (m.M(j, i) + m.M(i, j)) * f;
    q[k] = (m.M(k, i) + m.M(i, k)) * f;
    x = q[0];
    y = q[1];
    z = q[2];
}

BXMatrix3 BXQuaternion::ToRotationMatrix() const {
    return BXMatrix3(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * w * z, 2.0f * x * z + 2.0f * w * y,
                     2.0f * x * y + 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z - 2.0f * w * x,
                     2.0f * x * z - 2.0f * w * y, 2.0f * y * z + 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y);
}
