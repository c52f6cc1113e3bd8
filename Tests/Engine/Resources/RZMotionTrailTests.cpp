// Motion-trail resources: record versions, derived values, the clamped point count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Engine/Resources/RZMotionTrail.h"
#include "TexResTestEnv.h"

namespace {
// Checks how motion-trail records become key times, lengths, curve keys and deltas, and how many
// points a trail gets. The record tests build a body, load it as a one-entry library and read the
// resource back, while the point-count test calls the static computation directly. Sizes must
// match the record version exactly, or the library fails to load.
constexpr uint32_t kTrailLib = 36;
}  // namespace

TEST(RZMotionTrail, RecordsAndDerivedValues) {
    struct Case {
        const char* name;
        uint16_t version;
        float keyTimes[3];
        float minLength, fullLength;
        float expectedTimes[3];
        float expectedMin, expectedFull;
    };
    // Version 4 ignores the written lengths of 9 and uses 2 and 3. A key time is raised to at
    // least 0 and to at least the one before it: -1, 0.5, 0.2 becomes 0, 0.5, 0.5. The minimum
    // length is held between 0 and the full length, so 5 against 3 gives 3.
    const Case cases[] = {
        {"version 4 defaults 2 and 3", 4, {0.1f, 0.2f, 0.3f}, 9, 9, {0.1f, 0.2f, 0.3f}, 2.0f, 3.0f},
        {"key times clamped", 5, {-1.0f, 0.5f, 0.2f}, 1, 3, {0.0f, 0.5f, 0.5f}, 1.0f, 3.0f},
        {"bounded value above its bound", 5, {0, 0, 0}, 5, 3, {0, 0, 0}, 3.0f, 3.0f},
        {"bounded value below 0", 5, {0, 0, 0}, -1, 3, {0, 0, 0}, 0.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads an entry called "T", so each needs its own environment.
        test::TexResEnv e;
        tools::PakTrail t;
        t.version = c.version;
        for (int i = 0; i < 3; ++i) t.keyTimes[i] = c.keyTimes[i];
        t.minLength = c.minLength;
        t.fullLength = c.fullLength;
        for (int p = 0; p < 4; ++p) {
            // The squares make the steps within a curve 1, 3 and 5, so a delta taken from the
            // wrong key gives a different number.
            for (int k = 0; k < 4; ++k) t.keys[p][k][0] = float(p * 10 + k * k);
        }
        t.values[1] = 6.5f;
        ASSERT_TRUE(e.LoadOne(kTrailLib, "T", c.version, tools::TrailBody(t)));
        RZMotionTrail* m = e.Find<RZMotionTrail>(kRes_MotionTrail, "T");
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m->GetKeyTime(i), c.expectedTimes[i]);
        EXPECT_FLOAT_EQ(m->GetMinLength(), c.expectedMin);
        EXPECT_FLOAT_EQ(m->GetFullLength(), c.expectedFull);
        EXPECT_FLOAT_EQ(m->GetDelta(2, 2).x, 5.0f);  // 9 - 4
        EXPECT_FLOAT_EQ(m->GetKey(3, 1).x, 31.0f);
        EXPECT_FLOAT_EQ(m->GetFadeOutDistance(), 6.5f);
        EXPECT_EQ(m->GetPointCount(), 32u);
        EXPECT_TRUE(m->PointCountChanged());
        EXPECT_EQ(m->GetTexture(), nullptr);
    }
}

TEST(RZMotionTrail, PointCountIsClampedBeforeTheIntegerConversion) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float duration, rate;
        uint32_t subdivisions;
        uint32_t expected;
    };
    // The expected counts follow (floor(duration * rate) + 1) * (subdivisions + 1), held between 1
    // and 1024: 0.5 s at 30 gives 16 * 2 = 32. Converting an infinite, NaN or too large float to
    // an integer is undefined in C++, so the clamp has to come first. In the last case
    // subdivisions + 1 would wrap to 0 in 32 bits, yet the result must be 1024.
    const Case cases[] = {
        {"0.5 s at 30 with 1 subdivision", 0.5f, 30.0f, 1, 32},
        {"zero duration", 0.0f, 30.0f, 0, 1},
        {"1023 samples", 1022.9f, 1.0f, 0, 1023},
        {"1024 samples", 1023.0f, 1.0f, 0, 1024},
        {"above 1024", 2.0f, 4000.0f, 3, 1024},
        {"huge product", 1e30f, 1e9f, 0, 1024},
        {"infinite duration", inf, 30.0f, 0, 1024},
        {"NaN duration", nan, 30.0f, 0, 1},
        {"negative duration", -5.0f, 30.0f, 2, 3},
        {"huge subdivisions", 1.0f, 1.0f, 0xFFFFFFFFu, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RZMotionTrail::ComputePointCount(c.duration, c.rate, c.subdivisions), c.expected);
    }
}

// A record shorter or longer than its version's is damage: the library fails, no empty trail
// is left to look loaded.
TEST(RZMotionTrail, RecordOfAnotherSizeIsDamage) {
    for (const size_t size : {size_t(0), size_t(300), size_t(311), size_t(313)}) {
        SCOPED_TRACE(testing::Message() << "record of " << size << " bytes");
        test::TexResEnv e;
        tools::PakTrail t;
        std::vector<uint8_t> body = tools::TrailBody(t);
        // Pins the full version 5 size, so that 311 and 313 really are one byte off on either
        // side.
        ASSERT_EQ(body.size(), 312u);
        body.resize(size);
        EXPECT_FALSE(e.LoadOne(kTrailLib, "Damaged", 5, body));
    }
}
