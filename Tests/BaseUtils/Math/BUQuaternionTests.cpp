// Quaternions: product order, rotation, Slerp and the shortest arc.
#include <gtest/gtest.h>

#include <bit>

#include "MathExpect.h"

namespace {

// Checks quaternion products, Slerp and the shortest arc, mostly by comparing components and
// partly by rotating a vector and looking at where it lands. AxisAngle supplies the inputs, and
// the 4x4 matrix serves as a second opinion on the sense of rotation. Since q and -q are the same
// rotation, the expected values also fix which of the two signs is returned.
const float kQuatPi = 3.14159265358979f;

TEST(BUQuaternion, ProductAppliesTheRightFactorFirst) {
    const BUQuaternion a = AxisAngle(BUVector3(0, 0, 1), kQuatPi / 2);
    const BUQuaternion b = AxisAngle(BUVector3(1, 0, 0), kQuatPi / 2);
    const BUVector3 v(0, 1, 0);
    BUVector3 viaProduct, viaSteps;
    (a * b).Rotate(viaProduct, v);
    b.Rotate(viaSteps, v);
    // Input and output are the same vector here, so Rotate must not read a component it has
    // already written.
    a.Rotate(viaSteps, viaSteps);
    EXPECT_TRUE(Near(viaProduct, viaSteps, 1e-6f));
    // b turns y to z, and a leaves z alone. The other order would send y to -x, which b leaves
    // alone.
    EXPECT_TRUE(Near(viaProduct, BUVector3(0, 0, 1), 1e-6f));
}

TEST(BUQuaternion, RotateMatchesMatrixRotate) {
    const BUVector3 axis(0.48f, 0.6f, 0.64f);
    BUMatrix m = Identity();
    m.Rotate(axis, 1.3f);
    const BUQuaternion q = AxisAngle(axis, 1.3f);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The comparisons give 1 or 0, so e is unit axis i, whose image is row i of the matrix.
        BUVector3 e(i == 0, i == 1, i == 2), r;
        q.Rotate(r, e);
        EXPECT_TRUE(Near(r, m.GetRow(i), 2e-4f));  // the matrix uses table sine and cosine
    }
}

TEST(BUQuaternion, Slerp) {
    const BUQuaternion id(0, 0, 0, 1);
    const BUQuaternion quarterZ = AxisAngle(BUVector3(0, 0, 1), kQuatPi / 2);
    const BUQuaternion negQuarterZ(-quarterZ.x, -quarterZ.y, -quarterZ.z, -quarterZ.w);
    struct Case {
        const char* name;
        BUQuaternion a, b;
        float t;
        BUQuaternion expected;
    };
    // A negative dot product makes Slerp head for -b, so from id to negQuarterZ it ends at
    // quarterZ. The nearly equal pair is averaged: z is 0.001 / 2 and w is (1 + 0.9999995) / 2.
    const Case cases[] = {
        {"start", id, quarterZ, 0.0f, id},
        {"end", id, quarterZ, 1.0f, quarterZ},
        {"middle", id, quarterZ, 0.5f, AxisAngle(BUVector3(0, 0, 1), kQuatPi / 4)},
        {"short way round", id, negQuarterZ, 0.5f, AxisAngle(BUVector3(0, 0, 1), kQuatPi / 4)},
        {"short way, end is the negated b", id, negQuarterZ, 1.0f, quarterZ},
        {"dot -1 heads for the negated b", quarterZ, negQuarterZ, 0.5f, quarterZ},
        {"nearly equal: linear", id, BUQuaternion(0, 0, 0.001f, 0.9999995f), 0.5f, BUQuaternion(0, 0, 0.0005f, 0.99999975f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUQuaternion out;
        c.a.Slerp(out, c.b, c.t);
        EXPECT_TRUE(Near(out, c.expected, 1e-6f));
    }
    // w is clamped, so rounding never takes it past 1.
    for (float t = 0; t <= 1.0f; t += 0.01f) {
        BUQuaternion out;
        id.Slerp(out, id, t);
        EXPECT_LE(out.w, 1.0f);
    }
}

TEST(BUQuaternion, ShortestArc) {
    struct Case {
        const char* name;
        BUVector3 from, to;
        BUQuaternion expected;
        bool exact;
    };
    // Sine and cosine of 45 degrees, half of the quarter turn from x to y.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"equal", {0, 0, 1}, {0, 0, 1}, {0, 0, 0, 1}, true},
        {"opposite: half turn about y", {1, 0, 0}, {-1, 0, 0}, {0, 1, 0, 0}, true},
        {"opposite along y still turns about y", {0, 1, 0}, {0, -1, 0}, {0, 1, 0, 0}, true},
        {"x to y", {1, 0, 0}, {0, 1, 0}, {0, 0, h, h}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUQuaternion q;
        q.ShortestArcQuat(c.from, c.to);
        if (c.exact) {
            EXPECT_EQ(q, c.expected);
        } else {
            EXPECT_TRUE(Near(q, c.expected, 1e-6f));
        }
        // Opposite pairs stay out of this check; for them the fixed quaternion (0, 1, 0, 0) is
        // compared instead.
        if (c.from.Dot(c.to) > -0.5f) {
            BUVector3 r;
            q.Rotate(r, c.from);
            EXPECT_TRUE(Near(r, c.to, 1e-6f));
        }
    }
    // Just above the opposite threshold the general formula is used.
    const float d = std::bit_cast<float>(0xBF7FFFFEu);
    BUQuaternion q;
    q.ShortestArcQuat(BUVector3(1, 0, 0), BUVector3(d, std::sqrt(1 - d * d), 0));
    EXPECT_NE(q, BUQuaternion(0, 1, 0, 0));
}

}  // namespace
