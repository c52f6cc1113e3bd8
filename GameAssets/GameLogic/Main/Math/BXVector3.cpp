// BXVector3's degenerate cases, perpendiculars, rotations and constants.
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

#include <cfloat>

#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "Platform/Os/Log.h"

// Holds the shared vector constants and the operations that need a fallback or a matrix. Dividing
// by zero and setting the length of a near-zero vector log a message and store a fixed result. The
// rotations treat the vector as a row multiplied from the left, so they turn it in the same sense
// as the BXMatrix3 methods.
const BXVector3 BXVector3::sZero(0.0f, 0.0f, 0.0f);
const BXVector3 BXVector3::sOne(1.0f, 1.0f, 1.0f);
const BXVector3 BXVector3::sUnitX(1.0f, 0.0f, 0.0f);
const BXVector3 BXVector3::sUnitY(0.0f, 1.0f, 0.0f);
const BXVector3 BXVector3::sUnitZ(0.0f, 0.0f, 1.0f);
const BXVector3 BXVector3::sUnitInvX(-1.0f, 0.0f, 0.0f);
const BXVector3 BXVector3::sUnitInvY(0.0f, -1.0f, 0.0f);
const BXVector3 BXVector3::sUnitInvZ(0.0f, 0.0f, -1.0f);

BXVector3& BXVector3::operator/=(float f) {
    if (f == 0.0f) {
        VK_LOG("game", "Division by 0 using '/=' operator");
        Set(FLT_MAX, FLT_MAX, FLT_MAX);
        return *this;
    }
    return *this *= 1.0f / f;
}

void BXVector3::LogNormalizeFallback() {
    VK_LOG("game", "Trying to normalize a zero length BXVector3, it will be set to (0.0f, 0.0f, 1.0f)");
}

void BXVector3::SetLength(float n) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // Lengths up to 1e-6 take the fallback below, which keeps n / length from growing out of
    // range. A negative n reverses the vector.
    if (length > 1e-6f) {
        *this *= n / length;
        return;
    }
    VK_LOG("game", "Trying to SetLenght on a zero length BXVector3, it will be set to (0.0f, 0.0f, _fNewLenght)");
    Set(0.0f, 0.0f, n);
}

BXVector3 BXVector3::PerpNormalOf(BXVector3 v) {
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    unsigned i;
    if (ax >= ay) {
        // Picks the axis on which v has its smallest component, the one furthest from v's
        // direction, so the difference below cannot shrink to 0.
        i = az > ay ? 1u : 2u;
    } else {
        i = az > ax ? 0u : 2u;
    }
    const float component = i == 0 ? v.x : (i == 1 ? v.y : v.z);
    // v must not be zero. Removing the part along v leaves a perpendicular: (1, 2, 2) picks X, f
    // is 1/9, and (8/9, -2/9, -2/9) is then normalized.
    const float f = component / v.SquaredLength();
    BXVector3 out = BXVector3(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f) - v * f;
    out.Normalize();
    return out;
}

void BXVector3::Rotate(const BXVector3& axis, float angle) {
    BXMatrix3 r;
    r.FromAxisAngle(axis, angle);
    *this = *this * r;
}

void BXVector3::RotateX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Same result as multiplying by the matrix in BXMatrix3::RotateX: (0, 1, 0) turned by 90
    // degrees gives (0, 0, -1).
    const float ny = y * c + z * s;
    const float nz = -y * s + z * c;
    y = ny;
    z = nz;
}

void BXVector3::RotateY(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float nx = x * c - z * s;
    const float nz = x * s + z * c;
    x = nx;
    z = nz;
}
