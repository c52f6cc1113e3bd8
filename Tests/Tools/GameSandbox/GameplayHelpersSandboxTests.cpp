// The gameplay helpers: the button-mash meter's rows, the contact softening, the swept attack
// primitives and the soft-body release (the last two on the sandbox's recording facade).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/CollisionInterpolationModule.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ContactVelocityHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/PhysicsParamsArgs.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/SoftBodyHelper.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// Each row runs a new helper in 0.05 s frames and presses on the last frame of each period, so the
// target is read on the very frame of the last press. The helper is driven through public fields
// and a frame call only, which is why no sandbox or child process is needed.
TEST(ButtonMashingHelper, Rows) {
    struct Case {
        const char* name;
        float spacing;     // seconds between presses (0: held, pressed once)
        uint32_t presses;
        float decay;
        float max;
        float target;      // after the presses
    };
    const Case cases[] = {
        {"0.2 s apart: +5 a press", 0.2f, 4, 0.0f, 100.0f, 20.0f},
        {"0.5 s apart: nothing", 0.5f, 4, 0.0f, 100.0f, 0.0f},
        {"0.5 s apart with decay: down to the minimum", 0.5f, 4, -10.0f, 100.0f, 0.0f},
        {"clamped at the maximum", 0.2f, 10, 0.0f, 12.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonMashingHelper m;
        m.mfDecay = c.decay;
        m.mfMax = c.max;
        const float dt = 0.05f;
        // Adding 0.5 rounds to the nearest frame count, so a quotient a hair under a whole number
        // is not cut down by the cast: 0.2 / 0.05 gives 4 frames and 0.5 / 0.05 gives 10.
        const uint32_t every = uint32_t(c.spacing / dt + 0.5f);
        for (uint32_t f = 1; f <= every * c.presses; ++f) m.UpdateButtonMashing(dt, f % every == 0);
        // Four presses of +5 give 20. In the clamped row ten presses would give 50, but the target
        // stops at the maximum of 12.
        EXPECT_NEAR(m.GetTarget(), c.target, 1e-3f);
        EXPECT_GE(m.GetTarget(), m.mfMin);
        EXPECT_LE(m.GetTarget(), m.mfMax);
    }
    // The shown value follows at the zone's rate: 25/s reaches 5 in 0.2 s.
    ButtonMashingHelper m;
    // The press on the fourth frame sets the target to 5, and the shown value already moves in
    // that same update: 25 * 0.05 = 1.25. Three more frames bring it to exactly 5.
    for (int f = 1; f <= 4; ++f) m.UpdateButtonMashing(0.05f, f == 4);
    EXPECT_NEAR(m.GetDisplayed(), 1.25f, 1e-4f);
    for (int f = 0; f < 3; ++f) m.UpdateButtonMashing(0.05f, false);
    EXPECT_NEAR(m.GetDisplayed(), 5.0f, 1e-4f);
    // Bad time steps change nothing.
    m.UpdateButtonMashing(-1.0f, false);
    // Comparisons with NAN are false, so a plain test for a negative step would not stop it; the
    // helper needs a check that covers both.
    m.UpdateButtonMashing(NAN, false);
    EXPECT_NEAR(m.GetTarget(), 5.0f, 1e-4f);
}

TEST(ContactVelocityHelper, HeadOnWallKeepsTheRatio) {
    struct Case {
        const char* name;
        float ratio;
        BXVector3 v;
        float kept;  // speed into the wall after
        bool changed;
    };
    // A body moving along +Z has a negative dot product with this normal, which is what counts as
    // moving into the wall.
    const BXVector3 n(0.0f, 0.0f, -1.0f);  // the wall faces the body coming along +Z
    const Case cases[] = {
        {"ratio 0: all lost", 0.0f, BXVector3(0, 0, 4), 0.0f, true},
        {"ratio 0.5: half kept", 0.5f, BXVector3(0, 0, 4), 2.0f, true},
        {"moving away: untouched", 0.0f, BXVector3(0, 0, -4), -4.0f, false},
        {"at rest: untouched", 0.0f, BXVector3(0, 0, 0.0005f), 0.0005f, false},
        {"not finite: untouched", 0.0f, BXVector3(0, 0, INFINITY), INFINITY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactVelocityHelper h;
        h.SetRatio(c.ratio);
        // Soften edits the velocity in place, so each row works on a copy.
        BXVector3 v = c.v;
        EXPECT_EQ(h.Soften(v, n), c.changed);
        EXPECT_EQ(h.HadContact(), c.changed);
        // The infinite row is left out because infinity minus infinity is NaN, which says nothing
        // about closeness; its return value is still checked above.
        if (std::isfinite(c.kept)) EXPECT_NEAR(v.z, c.kept, 1e-5f);
    }
    // After a contact the ratio falls to what the speed kept, then recovers at 2/s to the cap.
    ContactVelocityHelper h;
    h.SetRatio(1.0f);
    BXVector3 v(0, 0, 4);
    h.Soften(v, n);
    // Soften at ratio 1 let the full speed of 4 through, so ending the step at speed 1 gives the
    // ratio 1 / 4 = 0.25.
    h.FinishStep(1.0f);  // speed 1 of 4
    EXPECT_NEAR(h.GetRatio(), 0.25f, 1e-5f);
    // 0.25 + 2 * 0.1 = 0.45, still under the cap of 1.
    h.PreUpdate(0.1f, 1.0f);
    EXPECT_NEAR(h.GetRatio(), 0.45f, 1e-5f);
    // A whole second would add 2 and reach 2.45, so the cap of 0.6 passed in this call decides.
    h.PreUpdate(1.0f, 0.6f);
    EXPECT_NEAR(h.GetRatio(), 0.6f, 1e-5f);
    h.FinishStep(0.0f);
    EXPECT_EQ(h.GetRatio(), 0.0f) << "at rest";
}

TEST(CollisionInterpolationModule, SweepsOnlyMovesAboveAMillimetre) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sweeps");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj owner = sb.SpawnHelper("Attacker");
        ASSERT_TRUE(sb.Start());
        // The answer below captures this by reference, so changing it moves the primitive seen by
        // the next update.
        BUVector3 where(1.0f, 1.0f, 1.0f);
        sb.AnswerValue("APIPhysic.ColPrimGetFlags", Value::Int(1));
        // The position comes back through an output pointer, the last recorded argument. The
        // record holds it as const, hence the cast before writing.
        sb.Answer("APIPhysic.ColPrimGetWorldPos", [&where](const sandbox::Call& c) -> std::optional<Value> {
            *const_cast<BUVector3*>(static_cast<const BUVector3*>(c.values.back().p)) = where;
            return Value::Int(0);
        });
        CollisionInterpolationModule m;
        const uint32_t prims[1] = {0};
        CollisionInterpolationData d;
        d.hObject = sb.Handle(owner);
        EXPECT_FALSE(m.Initialize(d)) << "no primitive list";
        d.puiPrimitives = prims;
        // The list holds a single entry, so the count has to be refused before the entries are
        // read.
        d.uiPrimitiveCount = 6;
        EXPECT_FALSE(m.Initialize(d)) << "more than five";
        d.uiPrimitiveCount = 1;
        ASSERT_TRUE(m.Initialize(d));
        EXPECT_EQ(m.UpdateCollisionCheck(), 0u) << "first sight";
        where.x += 0.0005f;
        EXPECT_EQ(m.UpdateCollisionCheck(), 0u) << "half a millimetre";
        where.x += 0.5f;
        EXPECT_EQ(m.UpdateCollisionCheck(), 1u);
        // The count covers the whole test, so it also proves that the two updates before the long
        // move cast no ray.
        EXPECT_EQ(sb.Calls("APIPhysic.RayIntersect").size(), 1u);
        m.Reset();
        EXPECT_EQ(m.UpdateCollisionCheck(), 0u);
    });
}

TEST(SoftBodyHelper, DestroyTwiceReleasesOnce) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("softbody");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        SoftBodyHelper h;
        // Any ids other than kNone will do; they stand for a spring system and a wind that are
        // held.
        h.muiSpringSystem = 3;
        h.muiWind = 4;
        h.Destroy();
        // The first call leaves kNone behind, so this one finds nothing to release. Without that
        // reset the same ids would go to the facade twice.
        h.Destroy();
        EXPECT_EQ(sb.Calls("APISoftBody.SpringSysDestroy").size(), 1u);
        EXPECT_EQ(sb.Calls("APIPhysic.WindRemove").size(), 1u);
        EXPECT_EQ(h.muiSpringSystem, SoftBodyHelper::kNone);
    });
}

TEST(PhysicsParamsArgs, CopiesMemberWise) {
    ParamDescBlocks::PhysicsParamsArgs a;
    // Halves of small whole numbers are exact in a float, so the copy can be compared with
    // EXPECT_EQ: entry 11 is 11 * 0.5 = 5.5.
    for (uint32_t i = 0; i < ParamDescBlocks::PhysicsParamsArgs::kValueCount; ++i) a.afValues[i] = float(i) * 0.5f;
    a.auiHeader[1] = 0x1234u;
    const ParamDescBlocks::PhysicsParamsArgs b(a);
    EXPECT_EQ(b.auiHeader[1], 0x1234u);
    EXPECT_EQ(b.afValues[11], 5.5f);
}

}  // namespace
