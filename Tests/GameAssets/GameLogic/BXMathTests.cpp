// The game math types: their edge cases, the rotation sign convention every caller relies on,
// and seeded property runs of the orientation builders, axis-angle and quaternion conversions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix4.h"
#include "GameAssets/GameLogic/Main/Math/BXQuaternion.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "Support/LogRecorder.h"
#include "Tools/Lib/GameMathCases/GameMathCases.h"

namespace {

constexpr float kPi = 3.14159265f;
// A failing sample is reported with its index, and the seeds are fixed, so the same draw can be
// reached again when debugging.
constexpr int kSamples = 10000;


// Unit rows at right angles would also fit a mirrored frame, so the last check pins the
// handedness. For the identity, row 1 x row 2 is (0, 1, 0) x (0, 0, 1) = (1, 0, 0), which equals
// row 0; with row 0 negated the difference would have length 2.
void ExpectOrthonormal(const BXMatrix3& m, float tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.row[i].Length(), 1.0f, tolerance) << "row " << i;
    EXPECT_NEAR(m.row[0] * m.row[1], 0.0f, tolerance);
    EXPECT_NEAR(m.row[1] * m.row[2], 0.0f, tolerance);
    EXPECT_NEAR(m.row[2] * m.row[0], 0.0f, tolerance);
    const BXVector3 side = m.row[1].Cross(m.row[2]);
    EXPECT_NEAR((side - m.row[0]).Length(), 0.0f, tolerance) << "row0 = row1 x row2";
}

TEST(BXMath, EdgeCaseTableAgrees) {
    for (const gamemath::MathCase& c : gamemath::EvaluateCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(gamemath::Agrees(c));
    }
}

// The limit itself counts as zero length: 1e-6 gives the fallback (0, 0, 1) and returns 0, while
// 2e-6 is scaled up to a unit vector and returns the old length. For (3, 0, 4) the length is
// sqrt(9 + 16) = 5, hence (0.6, 0, 0.8).
TEST(BXVector3, NormalizeFallsBackAtOrBelowALengthOf1e6) {
    struct Case {
        const char* name;
        BXVector3 v;
        BXVector3 expected;
        float returned;
    };
    const Case cases[] = {
        {"zero", BXVector3(0, 0, 0), BXVector3(0, 0, 1), 0.0f},
        {"length exactly 1e-6", BXVector3(0, 1e-6f, 0), BXVector3(0, 0, 1), 0.0f},
        {"length 2e-6 normalises", BXVector3(0, 2e-6f, 0), BXVector3(0, 1, 0), 2e-6f},
        {"length 5", BXVector3(3, 0, 4), BXVector3(0.6f, 0, 0.8f), 5.0f},
    };
    // The recorder has to exist before the loop: the count of 2 after it is made up of the zero
    // row and the 1e-6 row, and the other two rows must log nothing.
    test::LogRecorder log({"game"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BXVector3 v = c.v;
        EXPECT_FLOAT_EQ(v.Normalize(), c.returned);
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
        EXPECT_FLOAT_EQ(v.z, c.expected.z);
    }
    EXPECT_EQ(log.Count("Trying to normalize a zero length BXVector3"), 2);
}

TEST(BXVector3, DivisionByZeroGivesTheLargestFloat) {
    test::LogRecorder log({"game"});
    BXVector3 v(1, 2, 3);
    // Plain float division would give infinity here. The operator stores FLT_MAX in each component
    // instead, whatever its numerator, and logs once for the whole vector.
    v /= 0.0f;
    EXPECT_EQ(v, BXVector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(log.Count("Division by 0 using '/=' operator"), 1);
    BXVector3 w(1, 2, 4);
    w /= 2.0f;
    EXPECT_EQ(w, BXVector3(0.5f, 1, 2));
}

TEST(BXVector3, IsABUVector3) {
    static_assert(sizeof(BXVector3) == 12);
    BXVector3 v(1, 2, 3);
    BUVector3* base = &v;
    EXPECT_EQ(base->y, 2.0f);
    EXPECT_EQ(BXMatrix4::sIdentity.af[5], 1.0f);
    EXPECT_EQ(BXMatrix4::sIdentity.af[4], 0.0f);
}

// The sign convention of Rotate, relied on by the hero, cameras and gameplay: a row vector
// times FromAxisAngle turns by −angle in the right-handed sense (the at axis turned by +90°
// about up becomes −side).
TEST(BXRotateConvention, RowVectorTimesAxisAngleMatrixTurnsByMinusAngle) {
    // By the closed form below, v x axis is (0, 0, 1) x (0, 1, 0) = (-1, 0, 0). At 90° the cosine
    // term vanishes and the axis is perpendicular to v, so that product is the whole result.
    BXVector3 at(0, 0, 1);
    at.Rotate(BXVector3(0, 1, 0), kPi / 2);
    EXPECT_NEAR(at.x, -1.0f, 1e-6f);
    EXPECT_NEAR(at.y, 0.0f, 1e-6f);
    EXPECT_NEAR(at.z, 0.0f, 1e-6f);

    BXMatrix3 frame = BXMatrix3::sIdentity;
    frame.Rotate(BXVector3(0, 1, 0), kPi / 2);
    EXPECT_NEAR((frame.row[2] - at).Length(), 0.0f, 1e-6f) << "matrix rows turn as vectors do";

    // RotateY agrees with Rotate about (0, 1, 0).
    BXVector3 y(0, 0, 1);
    y.RotateY(kPi / 2);
    EXPECT_NEAR((y - at).Length(), 0.0f, 1e-6f);
    BXVector3 x(0, 1, 0);
    x.RotateX(kPi / 2);
    BXVector3 xr(0, 1, 0);
    xr.Rotate(BXVector3(1, 0, 0), kPi / 2);
    EXPECT_NEAR((x - xr).Length(), 0.0f, 1e-6f);

    // The closed form for a unit axis.
    std::mt19937 rng(11);
    for (int i = 0; i < 100; ++i) {
        const BXVector3 axis = gamemath::RandomUnit(rng);
        const BXVector3 v = gamemath::RandomUnit(rng) * 3.0f;
        const float a = std::uniform_real_distribution<float>(-kPi, kPi)(rng);
        BXVector3 r = v;
        r.Rotate(axis, a);
        // The usual axis-angle formula has axis x v; the swapped order v x axis flips the sine
        // term and so turns by minus the angle. axis * v is a dot product and gives the part of v
        // along the axis.
        const BXVector3 closed = v * std::cos(a) + v.Cross(axis) * std::sin(a) + axis * ((axis * v) * (1 - std::cos(a)));
        EXPECT_NEAR((r - closed).Length(), 0.0f, 1e-5f);
    }
}

TEST(BXMatrix3, BuildersAreOrthonormalOver10000SeededSamples) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> angle(-kPi, kPi);
    for (int i = 0; i < kSamples; ++i) {
        SCOPED_TRACE(i);
        // Length 4 shows that the builder normalises its direction: without that, row 2 would have
        // length 4 and fail the unit check.
        const BXVector3 a = gamemath::RandomUnit(rng) * 4.0f;
        const BXVector3 b = gamemath::RandomUnit(rng);
        BXMatrix3 m;
        m.FromAtAndWantedUp(a, b);
        ExpectOrthonormal(m, 1e-5f);
        BXVector3 at = a;
        at.Normalize();
        EXPECT_NEAR((m.row[2] - at).Length(), 0.0f, 1e-6f) << "at is the given direction";
        m.FromUpAndWantedAt(a, b);
        ExpectOrthonormal(m, 1e-5f);
        // C++ leaves the order in which these three arguments are drawn open, so one seed can pair
        // yaw, pitch and roll differently between compilers; the check has to hold for any triple.
        m.FromYawPitchRoll(angle(rng), angle(rng), angle(rng));
        ExpectOrthonormal(m, 1e-5f);
        m.FromAxisAngle(b, angle(rng));
        ExpectOrthonormal(m, 1e-5f);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(BXMatrix3, ToAxisAngleInvertsFromAxisAngleInsideTheBandOver10000SeededSamples) {
    std::mt19937 rng(5678);
    // Both ends stay 0.011 away from a trouble spot: near 0 a rotation hardly shows its axis, and
    // near pi (3.1415927 - 0.011 is about 3.130593) an axis and its opposite describe almost the
    // same turn.
    std::uniform_real_distribution<float> angle(0.011f, 3.1305928f);
    for (int i = 0; i < kSamples; ++i) {
        SCOPED_TRACE(i);
        const BXVector3 axis = gamemath::RandomUnit(rng);
        const float a = angle(rng);
        BXMatrix3 m;
        m.FromAxisAngle(axis, a);
        BXVector3 axisOut;
        float angleOut = 0.0f;
        m.ToAxisAngle(axisOut, angleOut);
        EXPECT_NEAR(angleOut, a, 2e-4f);
        // The axis may be off by more than the angle because at small angles it matters little: at
        // 0.011, an axis error of 0.02 moves the matrix by about 0.00022, close to the 2e-4
        // allowed below.
        EXPECT_NEAR((axisOut - axis).Length(), 0.0f, 2e-2f);
        // The rebuilt matrix is the same rotation.
        BXMatrix3 back;
        back.FromAxisAngle(axisOut, angleOut);
        for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(back.M(k), m.M(k), 2e-4f);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(BXMatrix3, InverseAndSlerpOver10000SeededSamples) {
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    std::uniform_real_distribution<float> t(0.0f, 1.0f);
    for (int i = 0; i < kSamples; ++i) {
        SCOPED_TRACE(i);
        BXMatrix3 a;
        a.FromAxisAngle(gamemath::RandomUnit(rng), angle(rng));
        BXMatrix3 inv = a;
        inv.Inverse();
        const BXMatrix3 product = a * inv;
        for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(product.M(k), BXMatrix3::sIdentity.M(k), 1e-5f);
        BXMatrix3 b;
        b.FromAxisAngle(gamemath::RandomUnit(rng), angle(rng));
        BXMatrix3 s;
        s.Slerp(a, b, 0.0f);
        for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(s.M(k), a.M(k), 1e-5f);
        // Inside the axis-angle band the interpolated frame stays a rotation (near a half turn
        // the axis is read from the diagonal, an approximation slerp inherits).
        BXMatrix3 relative = a;
        relative.TransposeMultiply(b);
        BXVector3 axis;
        float turn = 0.0f;
        relative.ToAxisAngle(axis, turn);
        s.Slerp(a, b, t(rng));
        if (turn < 3.1315928f) ExpectOrthonormal(s, 1e-4f);
        // Quaternion round trip.
        const BXQuaternion q(a.row[0], a.row[1], a.row[2]);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        // The round trip is compared as matrices because q and -q stand for the same rotation.
        const BXMatrix3 back = q.ToRotationMatrix();
        for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(back.M(k), a.M(k), 1e-5f);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(BXMatrix3, FacadeRecordRoundTrip) {
    // Nine different values make a transposed copy visible: row 1, column 2 is 6, where a
    // transposed record would hold 8.
    const BXMatrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const GLAPIMatrix3 record = m;
    EXPECT_EQ(record.m[1][2], 6.0f);
    EXPECT_EQ(BXMatrix3(record), m);
}

TEST(BXMatrix3, SlerpWithToleranceSnapsToB) {
    BXMatrix3 a = BXMatrix3::sIdentity;
    BXMatrix3 b;
    b.FromAxisAngle(BXVector3(0, 1, 0), 0.05f);
    BXMatrix3 s;
    // The frames are 0.05 apart. A tolerance of 0.1 covers that, so the result is exactly b
    // although t is 0.5; the tolerance of 0.01 below does not, so the slerp runs and t = 0 gives
    // a.
    s.SlerpWithTolerance(a, b, 0.5f, 0.1f);
    EXPECT_EQ(s, b);
    s.SlerpWithTolerance(a, b, 0.0f, 0.01f);
    for (unsigned k = 0; k < 9; ++k) EXPECT_NEAR(s.M(k), a.M(k), 1e-6f);
}

}  // namespace
