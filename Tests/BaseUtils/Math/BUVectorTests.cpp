// Vectors: cross product, lengths and colour packing.
#include <gtest/gtest.h>

#include "BaseUtils/Math/BUVector2.h"
#include "BaseUtils/Math/BUVector4.h"
#include "MathExpect.h"

namespace {

// Packs float colours with ToABGR and checks the words bit for bit, then checks the vector
// operators and length methods. The colour cases are a table run through one loop, each under its
// own trace name. Cross products, negation and SetLength compare exactly because their inputs give
// whole numbers; Normalize goes through Near with a tolerance.
TEST(BUVector4, ToABGR) {
    struct Case {
        const char* name;
        BUVector4 c;
        uint32_t expected;
    };
    // Red is the lowest byte and alpha the highest: in the first case alpha 1 gives FF, blue 0
    // gives 00, green 0.5 gives 80 and red 1 gives FF.
    const Case cases[] = {
        {"red, half green, opaque", {1.0f, 0.5f, 0.0f, 1.0f}, 0xFF0080FFu},
        {"zero", {0, 0, 0, 0}, 0},
        {"just below 0.99999 is 255 via floor", {0.99998f, 0, 0, 0}, 0xFFu},
        {"0.99999 threshold", {std::bit_cast<float>(0x3F7FFF58), 0, 0, 0}, 0xFFu},
        {"above one saturates", {2.0f, 100.0f, 1.0f, 1.5f}, 0xFFFFFFFFu},
        {"quarter steps", {0.25f, 0.75f, 1.0f / 256.0f, 255.0f / 256.0f}, 0xFF01C040u},
        {"half a step under", {0.498046875f, 0, 0, 0}, 0x7Fu},
        {"c + 1 rounds before the bits are taken", {std::nextafter(0.5f, 0.0f), 0, 0, 0}, 0x80u},
        {"negative gives 0", {-0.5f, -0.0f, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.c.ToABGR(), c.expected);
    }
}

TEST(BUVector3, CrossNegateAndLengths) {
    const BUVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    EXPECT_EQ(x ^ y, z);
    EXPECT_EQ(y ^ z, x);
    EXPECT_EQ(z ^ x, y);
    EXPECT_EQ(y ^ x, -z);
    EXPECT_EQ(BUVector3(1, 2, 3) ^ BUVector3(4, 5, 6), BUVector3(-3, 6, -3));
    EXPECT_EQ(-BUVector4(1, -2, 3, -4), BUVector4(-1, 2, -3, 4));

    BUVector3 v(3, 0, 4);
    v.Normalize();
    // The length of (3, 0, 4) is 5, and 0.6 and 0.8 have no exact float form.
    EXPECT_TRUE(Near(v, BUVector3(0.6f, 0, 0.8f), 1e-7f));
    v = BUVector3(0, -2, 0);
    v.SetLength(5);
    EXPECT_EQ(v, BUVector3(0, -5, 0));

    BUVector2 a(1.5f, -2.0f);
    BUVector2 b(a);
    EXPECT_EQ(b, a);
}

}  // namespace
