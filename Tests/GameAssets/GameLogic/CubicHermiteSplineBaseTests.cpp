// Hermite curves from curve data: the capacity rule, the extrapolation modes (with the offset
// accumulation after the end kept as authored), constant sections and refused blocks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"
#include "Support/LogRecorder.h"
#include "Tools/Lib/GameMathCases/GameMathCases.h"

namespace {

using gamemath::CurveKeyData;
using gamemath::WriteCurveData;

// Loads small curves from written key blocks and compares single evaluations with values worked
// out by hand. The block gives the keys and the extrapolation kinds, loading turns neighbouring
// keys into sections in a fixed array, and evaluation reads those. A curve of n sections needs n +
// 1 keys, so this capacity of 4 takes five.
constexpr uint32_t kCapacity = 4;

struct Curve {
    SplineSection sections[kCapacity];
    // The curve works on the array above it, so both live in one object and end together.
    CubicHermiteSplineBase curve{sections, kCapacity};
    bool Load(const std::vector<uint8_t>& data) { return curve.InitFromData(data.data(), uint32_t(data.size())); }
};

std::vector<CurveKeyData> Keys(uint32_t count) {
    std::vector<CurveKeyData> keys;
    // Whole times land on keys, where the value is i * i whatever the slopes of 1 are.
    for (uint32_t i = 0; i < count; ++i) keys.push_back({float(i), float(i * i), 1, 1, 0});
    return keys;
}

TEST(CubicHermiteSpline, CapacityPlusOneKeysMakeTheFullCurve) {
    Curve c;
    ASSERT_TRUE(c.Load(WriteCurveData(0, 0, Keys(kCapacity + 1))));
    EXPECT_EQ(c.curve.GetSectionCount(), kCapacity);
    EXPECT_EQ(c.curve.GetEndTime(), float(kCapacity));
    for (uint32_t i = 0; i <= kCapacity; ++i) EXPECT_FLOAT_EQ(c.curve.Evaluate(float(i)), float(i * i)) << i;
}

TEST(CubicHermiteSpline, KeysBeyondCapacityPlusOneAreLeftUnused) {
    Curve c;
    // Six keys: the last, at time 5 with value 25, must not count, so holding at time 100 gives
    // 16.
    ASSERT_TRUE(c.Load(WriteCurveData(0, 0, Keys(kCapacity + 2))));
    EXPECT_EQ(c.curve.GetSectionCount(), kCapacity);
    EXPECT_EQ(c.curve.GetEndTime(), float(kCapacity)) << "the last used key's time";
    EXPECT_FLOAT_EQ(c.curve.Evaluate(100.0f), float(kCapacity * kCapacity));
}

TEST(CubicHermiteSpline, ExtrapolationModes) {
    // Keys at 1, 2, 3 with values 10, 20, 40; duration 2.
    const std::vector<CurveKeyData> ramp = {{1, 10, 0, 0, 0}, {2, 20, 0, 0, 0}, {3, 40, 0, 0, 0}};
    struct Case {
        const char* name;
        uint32_t kind;
        float t;
        float expected;
    };
    // The period is 2, so time 4 wraps to 2 and reads 20. With offset, the end value 40 is added,
    // not the difference 30, giving 60. Ping-pong mirrors 3.5 to 2.5, halfway between 20 and 40
    // with flat slopes: 30.
    const Case cases[] = {
        {"hold before", 0, -5, 10},
        {"hold after", 0, 50, 40},
        {"loop at exactly the start time gives the end value", 1, 1, 40},
        {"loop after: one period on", 1, 4, 20},
        {"loop before: one period back", 1, 0, 20},
        {"loop with offset after adds the end value per loop", 2, 4, 60},
        {"loop with offset before adds start - end per loop", 2, 0, 20 + (10 - 40)},
        {"ping-pong at end + 0.25 duration", 3, 3.5f, 30},
        {"linear after", 4, 5, 40},
        {"unknown kind holds", 9, 50, 40},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Curve c;
        // Both ends get the same kind, so only the side on which the time falls decides the case.
        ASSERT_TRUE(c.Load(WriteCurveData(cs.kind, cs.kind, ramp)));
        EXPECT_FLOAT_EQ(c.curve.Evaluate(cs.t), cs.expected);
    }
    Curve pingPong;
    ASSERT_TRUE(pingPong.Load(WriteCurveData(3, 3, ramp)));
    EXPECT_FLOAT_EQ(pingPong.curve.Evaluate(3.5f), pingPong.curve.Evaluate(2.5f));
    Curve linear;
    // Before the start the first key's third number is the slope: 10 + 2 * (0 - 1) = 8. After the
    // end the last key's fourth is: 40 + 3 * (5 - 3) = 46.
    ASSERT_TRUE(linear.Load(WriteCurveData(4, 4, {{1, 10, 2, 0, 0}, {3, 40, 0, 3, 0}})));
    EXPECT_FLOAT_EQ(linear.curve.Evaluate(0), 8);
    EXPECT_FLOAT_EQ(linear.curve.Evaluate(5), 46);
}

TEST(CubicHermiteSpline, NoDataOrOneKeyReads0) {
    Curve none;
    EXPECT_TRUE(none.curve.InitFromData(nullptr, 0));
    Curve one;
    // One key loads without error but makes no section, so its value 5 is never read.
    ASSERT_TRUE(one.Load(WriteCurveData(0, 0, {{1, 5, 0, 0, 0}})));
    for (float t : {-1e30f, 0.0f, 1.0f, 1e30f, FLT_MAX}) {
        EXPECT_EQ(none.curve.Evaluate(t), 0.0f);
        EXPECT_EQ(one.curve.Evaluate(t), 0.0f);
    }
}

TEST(CubicHermiteSpline, TwoKeysAtOneTimeDoNotDivideByZero) {
    Curve c;
    // Looping over a period of 0: which of the two values comes back is left open, but it must be
    // one of them.
    ASSERT_TRUE(c.Load(WriteCurveData(1, 1, {{1, 3, 0, 0, 0}, {1, 7, 0, 0, 0}})));
    for (float t : {-3.0f, 0.0f, 1.0f, 2.0f, 100.0f}) {
        SCOPED_TRACE(t);
        const float v = c.curve.Evaluate(t);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_TRUE(v == 3.0f || v == 7.0f);
    }
}

TEST(CubicHermiteSpline, KeysCloserThanAFloatsInverseReachStayFinite) {
    // Sections and durations so short (denormal) that their inverse overflows, or that the loop
    // count of a time two units away does, in every mode.
    const std::vector<CurveKeyData> spans[] = {{{1e-41f, 0, 0, 0, 0}, {6e-41f, FLT_MIN, 0, 0, 0}},
                                               {{2.7e-44f, -9e-41f, 0, 0, 0}, {5.1e-39f, 6.5e-27f, 0, 9.4e-38f, 0}}};
    // In the first span 1 / 5e-41 is beyond a float's range. In the second the inverse of 5.1e-39
    // still fits, but a distance of 2 divided by it does not.
    for (const std::vector<CurveKeyData>& keys : spans) {
        for (uint32_t mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE(mode);
            Curve c;
            ASSERT_TRUE(c.Load(WriteCurveData(mode, mode, keys)));
            for (float t : {-2.0f, -1.0f, 0.0f, 3e-41f, 1.0f, 2.0f}) EXPECT_TRUE(std::isfinite(c.curve.Evaluate(t))) << t;
        }
    }
}

TEST(CubicHermiteSpline, ConstantSectionHoldsItsStartValue) {
    Curve c;
    // The key at a section's start sets its kind: the first holds 10, ignoring its slopes and the
    // 30 that follows.
    ASSERT_TRUE(c.Load(WriteCurveData(0, 0, {{0, 10, 5, 5, 1}, {1, 30, 0, 0, 7}, {2, 50, 0, 0, 0}})));
    EXPECT_EQ(c.curve.Evaluate(0.5f), 10.0f);
    EXPECT_EQ(c.curve.Evaluate(0.99f), 10.0f);
    EXPECT_EQ(c.curve.Evaluate(1.5f), 0.0f) << "a section of an unknown kind reads 0";
}

TEST(CubicHermiteSpline, BadBlocksAreRefused) {
    std::vector<uint8_t> shortBlock = WriteCurveData(0, 0, Keys(3));
    shortBlock.resize(shortBlock.size() - 1);
    std::vector<uint8_t> hugeCount = WriteCurveData(0, 0, Keys(2));
    // Sets the top byte of the leading little-endian word, turning 2 into 0x80000002. Multiplied
    // by an even key size in 32 bits, that wraps to the size of two keys, so a wrapped product
    // would pass the length check.
    hugeCount[3] = 0x80;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"header cut", {1, 0, 0, 0, 0}},
        {"keys run past the block", shortBlock},
        {"key count beyond any block", hugeCount},
        {"decreasing times", WriteCurveData(0, 0, {{2, 1, 0, 0, 0}, {1, 2, 0, 0, 0}})},
        {"NaN time", WriteCurveData(0, 0, {{0, 1, 0, 0, 0}, {NAN, 2, 0, 0, 0}})},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        test::LogRecorder log({"game"});
        Curve c;
        EXPECT_FALSE(c.Load(cs.data));
        // One line per refused block, neither silent nor repeated.
        EXPECT_EQ(log.Lines("game").size(), 1u);
        // A refused block leaves no half-loaded sections: the curve reads 0 like an empty one.
        EXPECT_EQ(c.curve.Evaluate(0.5f), 0.0f);
        EXPECT_EQ(c.curve.Evaluate(1e6f), 0.0f);
    }
}

}  // namespace
