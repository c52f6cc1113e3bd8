// The 4x4 matrix: products, transforms, inversion, rotations, orthonormalisation,
// quaternion extraction, decomposition and billboards.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "MathExpect.h"

namespace {

// Checks the 4x4 matrix with points as row vectors: rows 0 to 2 hold the axes, row 3 the position,
// and a product applies its left matrix first. Inputs are built from quaternions, scaled rows or
// raw floats, and results are compared with hand-computed rows, within a tolerance or byte for
// byte. Where no simple answer exists, one operation is checked against others, such as
// SetYawPitchRoll against three Rotate calls. Tables hold the cases, and SCOPED_TRACE names the
// one that failed.
const float kPi = 3.14159265358979f;

// Scaling the rows stretches along the matrix's own axes, before its rotation acts on a point. Row
// 3 is left alone, so the position does not scale.
BUMatrix Scaled(const BUMatrix& m, float sx, float sy, float sz) {
    BUMatrix r = m;
    r.SetRow(0, m.GetRow(0) * sx);
    r.SetRow(1, m.GetRow(1) * sy);
    r.SetRow(2, m.GetRow(2) * sz);
    return r;
}

// Ranges from the identity through a rigid and an unevenly scaled transform to a general matrix.
// The last has a full fourth column, so an inversion that assumed 0, 0, 0, 1 there would fail.
std::vector<BUMatrix> SampleMatrices() {
    std::vector<BUMatrix> out;
    out.push_back(Identity());
    out.push_back(FromQuat(AxisAngle(BUVector3(0, 1, 0), 0.7f), BUVector3(10, -5, 3)));
    out.push_back(Scaled(FromQuat(AxisAngle(BUVector3(0.6f, 0, 0.8f), 2.5f), BUVector3(-1, 2, 3)), 2, 0.5f, 3));
    BUMatrix general;  // a projective matrix with no zero element
    const float v[16] = {2, 1, 0.5f, 0.1f, -1, 3, 0.25f, 0.2f, 0.5f, -0.5f, 4, 1, 7, -3, 2, 1.5f};
    std::memcpy(general.m, v, sizeof(v));
    out.push_back(general);
    return out;
}

TEST(BUMatrix, InverseTimesMatrixIsIdentity) {
    for (const BUMatrix& m : SampleMatrices()) {
        BUMatrix inv, p1, p2;
        m.Invert(inv);
        // Both orders are multiplied out, so the result has to be a left and a right inverse.
        inv.Multiply(p1, m);
        m.Multiply(p2, inv);
        EXPECT_TRUE(Near(p1, Identity(), 2e-5f));
        EXPECT_TRUE(Near(p2, Identity(), 2e-5f));
        BUMatrix inPlace = m;
        // The output may be the matrix itself; reading elements already overwritten would make the
        // bytes differ.
        inPlace.Invert(inPlace);
        EXPECT_EQ(0, std::memcmp(inPlace.m, inv.m, sizeof(inv.m)));
    }
}

TEST(BUMatrix, SingularInverseIsACopy) {
    BUMatrix m = Identity();
    // A zero row makes the determinant zero. The 5 in row 3 and the 0x7F fill of the output tell a
    // real copy from an identity or an untouched result.
    m.SetRow(1, BUVector3(0, 0, 0));
    m.m[1][3] = 0;
    m.m[3][0] = 5;
    BUMatrix out;
    std::memset(out.m, 0x7F, sizeof(out.m));
    m.Invert(out);
    EXPECT_EQ(0, std::memcmp(out.m, m.m, sizeof(m.m)));
}

TEST(BUMatrix, MultiplyAppliesThisFirst) {
    BUMatrix t = Identity();
    t.SetRow(3, BUVector3(1, 0, 0));
    BUMatrix r = FromQuat(AxisAngle(BUVector3(0, 0, 1), kPi / 2));
    BUMatrix tr, rt;
    t.Multiply(tr, r);
    r.Multiply(rt, t);
    BUVector3 p;
    tr.TransformPoint(p, BUVector3(0, 0, 0));  // moved, then turned
    // The origin moves to (1, 0, 0), and the quarter turn about z carries it to (0, 1, 0). In the
    // other order the turn leaves the origin in place and only the move shows.
    EXPECT_TRUE(Near(p, BUVector3(0, 1, 0), 1e-6f));
    rt.TransformPoint(p, BUVector3(0, 0, 0));  // turned, then moved
    EXPECT_TRUE(Near(p, BUVector3(1, 0, 0), 1e-6f));
}

TEST(BUMatrix, TransformPointDividesAndVectorIgnoresPosition) {
    BUMatrix m = Identity();
    m.SetRow(3, BUVector3(1, 2, 3));
    BUVector3 out;
    m.TransformVector(out, BUVector3(4, 5, 6));
    EXPECT_EQ(out, BUVector3(4, 5, 6));
    m.TransformPoint(out, BUVector3(4, 5, 6));
    EXPECT_EQ(out, BUVector3(5, 7, 9));
    m.m[2][3] = 1;  // w = z + 1
    m.TransformPoint(out, BUVector3(4, 5, 3));
    // x, y and z come to 4 + 1, 5 + 2 and 3 + 3, and w is 3 + 1 = 4, which divides all three.
    EXPECT_EQ(out, BUVector3(5.0f / 4, 7.0f / 4, 6.0f / 4));
}

TEST(BUMatrix, RotateByZeroIsBitExact) {
    BUMatrix m;
    // Negative zero, a denormal and a very large value would show any arithmetic done on the
    // elements. The bytes are compared because == treats -0 and 0 as equal.
    const float v[16] = {0.1f, -0.0f, 3e-39f, 1, 1e30f, 2, -7, 0, 0.3f, 0.3f, 0.3f, 0, 5, 6, 7, 1};
    std::memcpy(m.m, v, sizeof(v));
    BUMatrix before = m;
    m.Rotate(BUVector3(1, 2, 3), 0.0f);
    // With a zero angle even an axis that cannot be normalised must leave the matrix as it was.
    m.Rotate(BUVector3(0, 0, 0), -0.0f);
    EXPECT_EQ(0, std::memcmp(m.m, before.m, sizeof(m.m)));
}

TEST(BUMatrix, RotationOfAxes) {
    struct Case {
        const char* name;
        BUVector3 axis;
        float angle;
        // Row i is where axis i ends up: a quarter turn about y sends x to (0, 0, -1).
        BUVector3 x, y, z;  // expected rows
    };
    // The turn about the diagonal by a third of a circle cycles the axes, x to y, y to z and z to
    // x.
    const Case cases[] = {
        {"quarter about y", {0, 1, 0}, kPi / 2, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"quarter about x", {1, 0, 0}, kPi / 2, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"quarter about z", {0, 0, 1}, kPi / 2, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"unnormalised axis", {0, 0, 5}, kPi / 2, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"half about y", {0, 1, 0}, kPi, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"negative quarter about y", {0, 1, 0}, -kPi / 2, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"third about the diagonal", {1, 1, 1}, 2 * kPi / 3, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMatrix m = Identity();
        m.SetRow(3, BUVector3(7, 8, 9));
        m.Rotate(c.axis, c.angle);
        // The tolerance is wide because Rotate works with table sine and cosine.
        EXPECT_TRUE(Near(m.GetRow(0), c.x, 2e-4f));
        EXPECT_TRUE(Near(m.GetRow(1), c.y, 2e-4f));
        EXPECT_TRUE(Near(m.GetRow(2), c.z, 2e-4f));
        // Rotate turns only the three axis rows; a full product with a rotation would have swung
        // the position as well.
        EXPECT_EQ(m.GetRow(3), BUVector3(7, 8, 9));
        EXPECT_EQ(m.m[3][3], 1.0f);
    }
}

TEST(BUMatrix, YawPitchRollIsRollThenPitchThenYaw) {
    const float angles[][3] = {{0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, -0.5f}, {0.3f, -1.1f, 2.0f}, {3.0f, 0.2f, -2.5f}};
    for (const auto& a : angles) {
        SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        BUMatrix m = Identity();
        m.SetRow(3, BUVector3(1, 2, 3));
        // A stray value in the fourth column, which SetYawPitchRoll has to clear while it keeps
        // the position.
        m.m[0][3] = 9;
        m.SetYawPitchRoll(a[0], a[1], a[2]);
        BUMatrix roll = Identity(), pitch = Identity(), yaw = Identity(), rp, expected;
        roll.Rotate(BUVector3(0, 0, 1), a[2]);
        pitch.Rotate(BUVector3(1, 0, 0), a[1]);
        yaw.Rotate(BUVector3(0, 1, 0), a[0]);
        // The left factor acts first, so roll is applied, then pitch, then yaw.
        roll.Multiply(rp, pitch);
        rp.Multiply(expected, yaw);
        // Set after the products, because SetYawPitchRoll leaves the position unrotated.
        expected.SetRow(3, BUVector3(1, 2, 3));
        EXPECT_TRUE(Near(m, expected, 1e-5f));
        EXPECT_EQ(m.m[0][3], 0.0f);
    }
}

TEST(BUMatrix, QuaternionRoundTrips) {
    struct Case {
        const char* name;
        BUVector3 axis;
        float angle;
    };
    // Small angles take the w branch; half turns take the x, y or z branch.
    const Case cases[] = {
        {"identity", {0, 1, 0}, 0},
        {"small about y", {0, 1, 0}, 0.3f},
        {"large about a skew axis", {0.48f, 0.6f, 0.64f}, 2.0f},
        {"half about x", {1, 0, 0}, kPi},
        {"half about y", {0, 1, 0}, kPi},
        {"half about z", {0, 0, 1}, kPi},
        {"near half about x-ish", {0.8f, 0.6f, 0}, 3.1f},
        {"near half about z-ish", {0, 0.6f, -0.8f}, 3.0f},
        {"negative angle", {0, 0.6f, 0.8f}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUQuaternion q = AxisAngle(c.axis, c.angle);
        // Negating all four components keeps the rotation. Choosing w >= 0 matches the sign that
        // ToQuat returns.
        if (q.w < 0) q = BUQuaternion(-q.x, -q.y, -q.z, -q.w);
        BUQuaternion back;
        FromQuat(q).ToQuat(back);
        EXPECT_GE(back.w, 0.0f);
        // At a half turn q and -q describe the same rotation.
        const bool same = Near(back, q, 1e-5f);
        const bool negated = Near(back, BUQuaternion(-q.x, -q.y, -q.z, -q.w), 1e-5f);
        EXPECT_TRUE(same || negated) << back.x << " " << back.y << " " << back.z << " " << back.w;
        EXPECT_NEAR(back.Dot(back), 1.0f, 1e-6f);
        // Comparing matrices removes the question of sign, as q and -q give the same one.
        EXPECT_TRUE(Near(FromQuat(back), FromQuat(q), 1e-5f));
    }
}

TEST(BUMatrix, DecomposeScaledRotation) {
    struct Case {
        const char* name;
        BUVector3 scale;
        BUVector3 expectedScale;
        bool checkRotation;
    };
    // One negative factor makes the basis left-handed. Negating all three axes makes it
    // right-handed again, so row lengths 2, 3 and 4 come back as -2, -3 and -4. A zero row reports
    // the small scale 1e-5 in place of 0.
    const Case cases[] = {
        {"uniform", {2, 2, 2}, {2, 2, 2}, true},
        {"non-uniform", {0.5f, 3, 7}, {0.5f, 3, 7}, true},
        {"mirrored", {-2, 3, 4}, {-2, -3, -4}, false},
        {"zero row", {1, 0, 1}, {1, 1e-5f, 1}, false},
    };
    const BUQuaternion q = AxisAngle(BUVector3(0.48f, 0.6f, 0.64f), 1.2f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMatrix m = Scaled(FromQuat(q, BUVector3(4, 5, 6)), c.scale.x, c.scale.y, c.scale.z);
        BUVector3 scale, pos;
        BUQuaternion rot;
        m.Decompose(scale, rot, pos);
        EXPECT_TRUE(Near(scale, c.expectedScale, 2e-6f));
        EXPECT_EQ(pos, BUVector3(4, 5, 6));
        // Skipped for the mirrored and zero-row cases, whose rotation is not expected to equal q.
        if (c.checkRotation) {
            EXPECT_TRUE(Near(rot, q, 1e-5f));
        }
    }
    // A mirrored basis comes back as the rotation with all three scales negated.
    BUMatrix mirrored = Scaled(FromQuat(q), -2, 3, 4);
    BUVector3 scale, pos;
    BUQuaternion rot;
    mirrored.Decompose(scale, rot, pos);
    // Scale and rotation are put together again, which must give the input back whatever signs
    // were chosen.
    EXPECT_TRUE(Near(Scaled(FromQuat(rot), scale.x, scale.y, scale.z), mirrored, 1e-5f));
}

TEST(BUMatrix, NormalizeOrthonormalises) {
    BUMatrix m = Identity();
    m.SetRow(0, BUVector3(3, 0.2f, 0.1f));
    m.SetRow(1, BUVector3(0.3f, 2, -0.4f));
    m.SetRow(2, BUVector3(0.1f, 0.5f, 4));
    m.SetRow(3, BUVector3(1, 2, 3));
    m.m[3][3] = 2;
    BUVector3 zDir = m.GetRow(2);
    zDir.Normalize();
    m.Normalize();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.GetRow(i).Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(m.GetRow(0).Dot(m.GetRow(1)), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetRow(1).Dot(m.GetRow(2)), 0.0f, 1e-6f);
    // Row 2 is the fixed one: it is only brought to unit length, and the other two rows are bent
    // to fit it.
    EXPECT_TRUE(Near(m.GetRow(2), zDir, 0));
    // Holds exactly and not just within a tolerance, so row 0 has to match the cross product of
    // the finished rows 1 and 2.
    EXPECT_EQ(m.GetRow(0), m.GetRow(1) ^ m.GetRow(2));
    EXPECT_EQ(m.GetRow(3), BUVector3(1, 2, 3));
    EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(BUMatrix, MakeOrthoNormal) {
    struct Case {
        const char* name;
        BUVector3 y, z;
        BUVector3 expectedZ;  // checked when nonzero
    };
    // The y direction wins and z gives way: z = (0, 1, 1) against y = (0, 1, 0) loses its y part
    // and becomes (0, 0, 1). For y and z parallel along a coordinate axis, one of the two other
    // axes stands in for z, the later one: z for y along x, but y for y along z.
    const Case cases[] = {
        {"orthogonal already", {0, 2, 0}, {0, 0, 3}, {0, 0, 1}},
        {"skewed z", {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},
        {"parallel, y along x: ties pick z", {1, 0, 0}, {2, 0, 0}, {0, 0, 1}},
        {"parallel, y along z: picks y", {0, 0, 1}, {0, 0, -1}, {0, 1, 0}},
        {"parallel, y along y: ties pick z", {0, 3, 0}, {0, 1, 0}, {0, 0, 1}},
        {"parallel skew", {1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
        {"zero z", {0.3f, 0.4f, 0.5f}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMatrix m = Identity();
        const BUVector3 pos(5, 6, 7);
        m.MakeOrthoNormal(&c.y, &c.z, &pos);
        BUVector3 yDir = c.y;
        yDir.Normalize();
        EXPECT_TRUE(Near(m.GetRow(1), yDir, 1e-6f));
        // These checks cover the cases without an expected z too, where any unit z perpendicular
        // to y will do.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.GetRow(i).Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(m.GetRow(0).Dot(m.GetRow(1)), 0.0f, 1e-5f);
        EXPECT_NEAR(m.GetRow(0).Dot(m.GetRow(2)), 0.0f, 1e-5f);
        EXPECT_NEAR(m.GetRow(1).Dot(m.GetRow(2)), 0.0f, 1e-5f);
        if (c.expectedZ.LengthSq() > 0) {
            EXPECT_TRUE(Near(m.GetRow(2), c.expectedZ, 1e-6f));
        }
        EXPECT_EQ(m.GetRow(3), pos);
    }
    // Only a position.
    BUMatrix m = Identity();
    const BUVector3 pos(1, 1, 1);
    // With both directions null only row 3 may change; the byte comparison covers the other twelve
    // elements.
    m.MakeOrthoNormal(nullptr, nullptr, &pos);
    BUMatrix expected = Identity();
    expected.SetRow(3, pos);
    EXPECT_EQ(0, std::memcmp(m.m, expected.m, sizeof(m.m)));
}

TEST(BUMatrix, IsIdentical) {
    const BUMatrix a = FromQuat(AxisAngle(BUVector3(0, 1, 0), 0.5f), BUVector3(1, 2, 3));
    struct Case {
        const char* name;
        BUMatrix b;
        float tol;
        bool expected;
    };
    BUMatrix moved = a;
    moved.m[3][0] += 0.05f;
    BUMatrix turned = a;
    turned.Rotate(BUVector3(0, 1, 0), 0.1f);  // rows' dot products drop by about 0.005
    // Each change lies between two tolerances. The shift of 0.05 passes at 0.06 and fails at 0.04;
    // the turn of 0.1 gives a dot product of cos(0.1), about 0.995, which passes at 0.01 and fails
    // at 0.001.
    const Case cases[] = {
        {"itself", a, 0, true},
        {"moved within tolerance", moved, 0.06f, true},
        {"moved beyond tolerance", moved, 0.04f, false},
        {"turned within tolerance", turned, 0.01f, true},
        {"turned beyond tolerance", turned, 0.001f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.IsIdentical(c.b, c.tol), c.expected);
    }
}

TEST(BUMatrix, FaceCamera) {
    // Three different row lengths show which scale ends up in which output row.
    BUMatrix self = Scaled(Identity(), 2, 3, 4);
    self.SetRow(3, BUVector3(7, 8, 9));
    // Must be gone from the result when an axis flag is set.
    self.m[0][3] = 5;
    // cameraY: turned a quarter about y, so F = -(z row) = (-1, 0, 0); up (0, 1, 0).
    // cameraX: turned a quarter about x, so F = (0, 1, 0); up (0, 0, 1).
    const BUMatrix cameraY = FromQuat(AxisAngle(BUVector3(0, 1, 0), kPi / 2));
    const BUMatrix cameraX = FromQuat(AxisAngle(BUVector3(1, 0, 0), kPi / 2));
    const BUMatrix reference = FromQuat(AxisAngle(BUVector3(0, 1, 0), -kPi / 2));  // x row (0, 0, 1)
    struct Case {
        const char* name;
        const BUMatrix* camera;
        uint32_t flags;
        const BUMatrix* ref;
        BUVector3 r0, r1, r2;
    };
    const uint32_t X = BUMatrix::kFaceCamera_KeepX, Y = BUMatrix::kFaceCamera_KeepY, Z = BUMatrix::kFaceCamera_KeepZ;
    // F is the direction named above. With all three flags row 2 is F times 4, row 1 is up times
    // 3, and row 0 is their cross product up ^ F times 2: for cameraY (-4, 0, 0), (0, 3, 0) and
    // (0, 0, 2). With fewer flags the kept row stays and the others turn around it; keeping x or y
    // puts row 2 along -F. A row kept from the reference brings its own length, here 1 and not 2.
    const Case cases[] = {
        {"all axes", &cameraY, X | Y | Z, nullptr, {0, 0, 2}, {0, 3, 0}, {-4, 0, 0}},
        {"all axes, other camera", &cameraX, X | Y | Z, nullptr, {-2, 0, 0}, {0, 0, 3}, {0, 4, 0}},
        {"keep y", &cameraY, Y, nullptr, {0, 0, -2}, {0, 3, 0}, {4, 0, 0}},
        {"keep y wins over z", &cameraY, Y | Z, nullptr, {0, 0, -2}, {0, 3, 0}, {4, 0, 0}},
        {"keep z", &cameraY, Z, nullptr, {0, 2, 0}, {-3, 0, 0}, {0, 0, 4}},
        {"keep x wins over y", &cameraX, X | Y, nullptr, {2, 0, 0}, {0, 0, 3}, {0, -4, 0}},
        {"keep x from the reference", &cameraX, X, &reference, {0, 0, 1}, {-3, 0, 0}, {0, -4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMatrix out;
        self.GetFaceCameraMat(out, *c.camera, c.ref, c.flags);
        EXPECT_TRUE(Near(out.GetRow(0), c.r0, 1e-5f));
        EXPECT_TRUE(Near(out.GetRow(1), c.r1, 1e-5f));
        EXPECT_TRUE(Near(out.GetRow(2), c.r2, 1e-5f));
        EXPECT_EQ(out.GetRow(3), BUVector3(7, 8, 9));
        EXPECT_EQ(out.m[0][3], 0.0f);
        EXPECT_EQ(out.m[3][3], 1.0f);
    }
    // The reference is ignored with the "from this" flag; no axis flag copies this.
    BUMatrix a, b;
    self.GetFaceCameraMat(a, cameraX, &reference, X | BUMatrix::kFaceCamera_FromThis);
    self.GetFaceCameraMat(b, cameraX, nullptr, X);
    EXPECT_EQ(0, std::memcmp(a.m, b.m, sizeof(a.m)));
    self.GetFaceCameraMat(a, cameraX, &reference, BUMatrix::kFaceCamera_FromThis);
    // The plain copy includes the 5 in the fourth column, which the axis cases clear.
    EXPECT_EQ(0, std::memcmp(a.m, self.m, sizeof(a.m)));
}

}  // namespace
