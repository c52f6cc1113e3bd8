// The 3x3 matrix: transpose, product order, scaling and inversion.
#include <gtest/gtest.h>

#include <cstring>

#include "MathExpect.h"

namespace {

// Checks inversion, products and transposes against hand-computed matrices, which Make fills row
// by row and Near compares within a tolerance. Results come back through an out parameter. For
// Invert that may be the matrix itself, and the result must then match the separate output byte
// for byte.
BUMatrix3 Make(std::initializer_list<float> v) {
    BUMatrix3 m;
    std::copy(v.begin(), v.end(), &m.m[0][0]);
    return m;
}

BUMatrix3 Identity3() {
    BUMatrix3 m;
    m.SetIdentity();
    return m;
}

TEST(BUMatrix3, InvertTimesMatrixIsIdentity) {
    const BUMatrix3 cases[] = {
        Make({2, 0, 0, 0, 3, 0, 0, 0, 4}),
        Make({1, 2, 3, 0, 1, 4, 5, 6, 0}),
        Make({0.5f, -1, 2, 3, 0.25f, -2, 1, 1, 1}),
    };
    for (const BUMatrix3& m : cases) {
        BUMatrix3 inv, p;
        m.Invert(inv);
        m.Multiply(p, inv);
        EXPECT_TRUE(Near(p, Identity3(), 1e-5f));
        BUMatrix3 inPlace = m;
        inPlace.Invert(inPlace);
        EXPECT_EQ(0, std::memcmp(inPlace.m, inv.m, sizeof(inv.m)));
    }
    // The known inverse of the second case.
    BUMatrix3 inv;
    Make({1, 2, 3, 0, 1, 4, 5, 6, 0}).Invert(inv);
    EXPECT_TRUE(Near(inv, Make({-24, 18, 5, 20, -15, -4, -5, 4, 1}), 1e-4f));
}

TEST(BUMatrix3, SingularInverseIsZero) {
    BUMatrix3 out = Identity3();
    // Row 1 is twice row 0, so the determinant is zero. Starting from the identity shows that the
    // output is really overwritten.
    Make({1, 2, 3, 2, 4, 6, 0, 1, 1}).Invert(out);
    EXPECT_TRUE(Near(out, Make({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0));
}

TEST(BUMatrix3, MultiplyAppliesTheArgumentFirst) {
    const BUMatrix3 a = Make({0, 1, 0, -1, 0, 0, 0, 0, 1});  // quarter turn about z
    const BUMatrix3 b = Make({2, 0, 0, 0, 1, 0, 0, 0, 1});   // stretch x
    BUMatrix3 out;
    a.Multiply(out, b);  // out = b x a
    // The first row of b, (2, 0, 0), times a gives (0, 2, 0); a x b would give (0, 1, 0).
    EXPECT_TRUE(Near(out, Make({0, 2, 0, -1, 0, 0, 0, 0, 1}), 0));
    BUMatrix3 t;
    out.Transpose(t);
    EXPECT_TRUE(Near(t, Make({0, -1, 0, 2, 0, 0, 0, 0, 1}), 0));
    out.Multiply(t, 0.5f);
    EXPECT_TRUE(Near(t, Make({0, 1, 0, -0.5f, 0, 0, 0, 0, 0.5f}), 0));
}

}  // namespace
