// The sense marks (HUD element 2): where an objective is drawn and at what scale, how its
// bounding-sphere offset is smoothed, and the objective table in the logic sandbox (the 65th
// ignored, a duplicate and an unknown removal logged, a removal moving the last into its slot).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDVelkarSense.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace sensetest {

// Tests the sense marks at two levels. The projection, scale and smoothing tests pass plain
// numbers to HUDVelkarSense's static functions and need no sandbox. The table test spawns the
// element, registers and unregisters objectives through static calls, steps the sandbox and reads
// the outcome from the trace. This helper counts trace lines, not occurrences: a line holding the
// text twice adds 1.
size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

TEST(HUDVelkarSense, ProjectionPlacesAboveOnScreenAndOnTheCircleOffScreen) {
    // With unit axes, rel is already in view space with z ahead, and screen x is rel.x / (2 *
    // rel.z). Two cases straddle the circle: 0.79 / 2 = 0.395 squares to 0.156, under 0.16, while
    // 0.81 / 2 = 0.405 squares to 0.164 and is pulled back to the radius, 0.4.
    const BXVector3 axes[3] = {BXVector3(1, 0, 0), BXVector3(0, 1, 0), BXVector3(0, 0, 1)};
    struct Case {
        const char* name;
        BXVector3 rel;
        uint8_t type;
        bool placed;
        uint32_t alignment;
        float x, y, angle;
    };
    // Angles start from straight down the screen: the right edge gives minus a quarter turn, the
    // left edge plus a quarter, the top a half. Screen y grows downwards, so a target above has y
    // = -0.4.
    const float halfPi = 1.5707964f;
    const Case cases[] = {
        {"ahead, icon", BXVector3(0, 0, 10), 1, true, HUDVelkarSense::kAlign_Above, 0.0f, 0.0f, 0.0f},
        {"ahead, edge type hidden", BXVector3(0, 0, 10), 0, false, 0, 0, 0, 0},
        {"inside the 0.16 circle", BXVector3(0.79f, 0, 1), 1, true, HUDVelkarSense::kAlign_Above, 0.395f, 0.0f, 0.0f},
        {"outside the circle", BXVector3(0.81f, 0, 1), 1, true, HUDVelkarSense::kAlign_Edge, 0.4f, 0.0f, -halfPi},
        {"beside, left", BXVector3(-10, 0, 1), 0, true, HUDVelkarSense::kAlign_Edge, -0.4f, 0.0f, halfPi},
        {"above the view", BXVector3(0, 10, 1), 1, true, HUDVelkarSense::kAlign_Edge, 0.0f, -0.4f, 3.1415927f},
        // Behind and nearly straight back: pushed out to the screen's corner direction first.
        {"behind", BXVector3(0, -1, -10), 1, true, HUDVelkarSense::kAlign_Edge, 0.34300f, 0.20580f, -1.03038f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HUDVelkarSense::Placement at{};
        ASSERT_EQ(HUDVelkarSense::Project(c.rel, axes, 1.0f, 1.0f, 5.0f / 3.0f, c.type, at), c.placed);
        if (!c.placed) continue;
        EXPECT_EQ(at.alignment, c.alignment);
        EXPECT_NEAR(at.x, c.x, 1e-4f);
        EXPECT_NEAR(at.y, c.y, 1e-4f);
        EXPECT_NEAR(at.angle, c.angle, 1e-3f);
    }
}

TEST(HUDVelkarSense, ScaleFallsWithDistanceWithinItsLimits) {
    // The scale is 1 at 20 and changes by 1/120 per unit: 19 gives 1 + 1/120, 0 gives 1 + 20/120,
    // and 56 gives 1 - 36/120 = 0.7, the floor that 200 also gets.
    const struct {
        float distance, scale;
    } cases[] = {{20.0f, 1.0f}, {19.0f, 1.00833f}, {56.0f, 0.7f}, {200.0f, 0.7f}, {0.0f, 1.16667f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(HUDVelkarSense::ScaleForDistance(c.distance), c.scale, 1e-4f);
    }
}

TEST(HUDVelkarSense, OffsetSmoothingTakesTheFirstAndFollowsFastOrSlowly) {
    const float dt = 1.0f / 30.0f;
    // kUnset in the first component marks the whole offset as having no value yet, so the first
    // call copies its input unsmoothed.
    float s[3] = {ObjectiveArrow::kUnset, 0.0f, 0.0f};
    HUDVelkarSense::SmoothBSphereOffset(dt, BXVector3(0, 2, 0), s);
    EXPECT_FLOAT_EQ(s[1], 2.0f);  // unset: taken as it is
    HUDVelkarSense::SmoothBSphereOffset(dt, BXVector3(0, 3, 0), s);
    EXPECT_NEAR(s[1], 2.0f + 5.0f * dt, 1e-4f);  // 1 unit in a frame: rate 5
    // Saved because s is updated in place. The next move is 0.01 * 0.2 / 30, about 0.000067, hence
    // the tighter tolerance.
    const float before = s[1];
    HUDVelkarSense::SmoothBSphereOffset(dt, BXVector3(0, before + 0.01f, 0), s);
    EXPECT_NEAR(s[1], before + 0.01f * 0.2f * dt, 1e-6f);  // slow change: rate 0.2
}

TEST(HUDVelkarSenseSandbox, ObjectiveTableKeepsSixtyFourAndLogsDuplicatesAndUnknowns) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sense");
        sandbox::LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        sandbox::AddGameHudResources(options);
        sb.Spawn("HUDVelkarSense", {}, options);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        ASSERT_NE(HUDVelkarSense::smhMyHandle, kInvalidGameObjHandle);
        for (uint32_t i = 0; i < 65; ++i)
            HUDVelkarSense::RegisterObjective(0x1000 + i, kObjective_Icon, 255, BXVector3(), false);
        // The table already holds 64, and this repeat of the first handle gets no duplicate
        // message: a full table is checked before duplicates.
        HUDVelkarSense::RegisterObjective(0x1000, kObjective_Icon, 255, BXVector3(), false);
        sb.Step();
        EXPECT_EQ(Count(sb, "] F"), Count(sb, "objective "));
        EXPECT_EQ(Count(sb, " add: "), 64u) << sb.TraceText();
        EXPECT_EQ(Count(sb, "Trying to register an object already registered"), 0u);  // the table was full
        sb.ClearRecord();
        // The first removal leaves 63 entries, the second finds nothing and is logged. With a slot
        // free, the registration after them gets as far as the duplicate check.
        HUDVelkarSense::UnregisterObjective(0x1000);
        HUDVelkarSense::UnregisterObjective(0x1000);
        HUDVelkarSense::RegisterObjective(0x1001, kObjective_Icon, 255, BXVector3(), false);
        sb.Step();
        const std::string t = sb.TraceText();
        EXPECT_EQ(Count(sb, " remove"), 1u) << t;
        EXPECT_EQ(Count(sb, "Trying to unregister an non-registered"), 1u) << t;
        EXPECT_EQ(Count(sb, "Trying to register an object already registered. Handle = 0x00001001"), 1u) << t;
    });
}

}  // namespace sensetest
