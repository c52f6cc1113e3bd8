// Tolerant comparisons of the math types for the math tests.
#pragma once

#include <gtest/gtest.h>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUVector3.h"

// Compares vectors, quaternions and matrices element by element within an absolute tolerance, and
// builds matrices and rotations for tests to compare. A failed comparison returns the values in
// its message, so a test wraps the call in EXPECT_TRUE and still sees the numbers. The matrix
// forms share NearMatrix, and FromQuat builds on Identity.
inline ::testing::AssertionResult Near(const BUVector3& a, const BUVector3& b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult Near(const BUQuaternion& a, const BUQuaternion& b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
        std::fabs(a.w - b.w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

template <int N, class M>
::testing::AssertionResult NearMatrix(const M& a, const M& b, float tol) {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            // The negated test makes a NaN element fail, since a comparison with NaN is false;
            // writing it as a greater-than would let NaN pass.
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol))
                return ::testing::AssertionFailure()
                       << "element [" << i << "][" << j << "]: " << a.m[i][j] << " vs " << b.m[i][j];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const BUMatrix_BC& a, const BUMatrix_BC& b, float tol) {
    return NearMatrix<4>(a, b, tol);
}
inline ::testing::AssertionResult Near(const BUMatrix3& a, const BUMatrix3& b, float tol) {
    return NearMatrix<3>(a, b, tol);
}

inline BUMatrix Identity() {
    BUMatrix m;
    m.SetIdentity();
    return m;
}

// The matrix whose rows are the images of the axes under q, with a position.
inline BUMatrix FromQuat(const BUQuaternion& q, const BUVector3& pos = BUVector3(0, 0, 0)) {
    // Starting from identity leaves the fourth column at 0, 0, 0, 1, assuming SetRow with a
    // three-part vector writes just the first three elements.
    BUMatrix m = Identity();
    const BUVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        BUVector3 r;
        q.Rotate(r, axes[i]);
        m.SetRow(i, r);
    }
    m.SetRow(3, pos);
    return m;
}

// The unit quaternion of a turn of angle radians about a unit axis.
inline BUQuaternion AxisAngle(const BUVector3& axis, float angle) {
    // A quaternion holds half the angle: a turn of pi about z gives s = 1 and a w of about 0, so
    // (0, 0, 1, 0).
    const float s = std::sin(angle / 2);
    return BUQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2));
}
