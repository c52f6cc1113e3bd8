// The platform's table sine and cosine.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Math/SinCos.h"

namespace {

TEST(SinCosFIdx, QuarterTurnsAreExact) {
    struct Case {
        float idx, s, c;
    };
    // A full turn is 256 units, so 64 is a quarter turn and 512 + 64 is the same angle two turns
    // on. The comparison is exact, without tolerance.
    const Case cases[] = {{0, 0, 1}, {64, 1, 0}, {128, 0, -1}, {192, -1, 0}, {256, 0, 1}, {-64, -1, 0}, {512 + 64, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idx);
        float s, co;
        platform::SinCosFIdx(&s, &co, c.idx);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(co, c.c);
    }
}

TEST(SinCosFIdx, CloseToTheStandardFunctionsAndPeriodic) {
    // The step of 0.37 puts most samples between whole indices, and the range covers negative
    // angles and more than one turn each way.
    for (float idx = -300.0f; idx < 300.0f; idx += 0.37f) {
        float s, c, s2, c2;
        platform::SinCosFIdx(&s, &c, idx);
        const double a = idx * 2.0 * 3.14159265358979323846 / 256.0;
        EXPECT_NEAR(s, std::sin(a), 1e-4) << idx;
        EXPECT_NEAR(c, std::cos(a), 1e-4) << idx;
        platform::SinCosFIdx(&s2, &c2, idx + 256.0f);
        EXPECT_NEAR(s, s2, 1e-4) << idx;
    }
    float s, c;
    // Infinity has no angle, so both results must be NaN.
    platform::SinCosFIdx(&s, &c, INFINITY);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    platform::SinCosFIdx(&s, &c, 1e30f);  // huge but finite: a whole number of steps
    EXPECT_TRUE(std::isfinite(s) && std::isfinite(c));
}

}  // namespace
