// The arithmetic of the hero's web actions: grab ratio and pull speeds, the pull ease, the
// throw's speed search (with the limits that would step for ever), the throw-on-target turn,
// the kick's prediction, the web-break effect's place, the web shot's lead, the main ability's
// poll, the throw record's bytes and the combat route's grab choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GameAssets/GameLogic/BaseHero/Helper/WebActionMath.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

namespace {

using webactions::MainAbilityAction;

TEST(WebActionMath, GrabRatioAndPullsEndTogether) {
    struct Case {
        const char* name;
        float distance, nearD, farD, ratio;
    } cases[] = {
        {"at near", 4.0f, 4.0f, 12.0f, 0.0f},   {"inside near", 2.0f, 4.0f, 12.0f, 0.0f},
        {"at far", 12.0f, 4.0f, 12.0f, 1.0f},   {"beyond far", 30.0f, 4.0f, 12.0f, 1.0f},
        {"halfway", 8.0f, 4.0f, 12.0f, 0.5f},   {"equal distances", 8.0f, 5.0f, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ratio is the way from near to far, held between 0 and 1: (8 - 4) / (12 - 4) = 0.5.
        // With equal distances that would divide by zero, so the answer is 0.
        const float r = webactions::GrabRatio(c.distance, c.nearD, c.farD);
        EXPECT_FLOAT_EQ(r, c.ratio);
        // Both pulls end together: each node's duration over its speed is the pull's.
        const float d1 = 0.8f, d2 = 1.4f, pull = d1 + (d2 - d1) * r;
        // At a ratio of 0.5 the pull lasts 0.8 + 0.6 × 0.5 = 1.1 s. The short node is slowed to
        // 0.8 / 1.1 = 0.73 and the long one sped up to 1.4 / 1.1 = 1.27, so both take 1.1 s.
        EXPECT_NEAR(d1 / webactions::PullNodeSpeed(d1, pull), pull, 1e-6f);
        EXPECT_NEAR(d2 / webactions::PullNodeSpeed(d2, pull), pull, 1e-6f);
    }
    // A pull without duration gives the normal speed instead of a division by zero.
    EXPECT_EQ(webactions::PullNodeSpeed(0.8f, 0.0f), 1.0f);
}

TEST(WebActionMath, PullEase) {
    EXPECT_FLOAT_EQ(webactions::PullEase(0.0f), 0.0f);
    EXPECT_NEAR(webactions::PullEase(0.4f), 0.5f, 1e-6f);  // t = 0.5
    // The ease is complete at 0.8 s, and any later time stays at 1 without overshooting.
    EXPECT_FLOAT_EQ(webactions::PullEase(0.8f), 1.0f);
    EXPECT_FLOAT_EQ(webactions::PullEase(3.0f), 1.0f);
}

TEST(WebActionMath, ThrowSpeedSearch) {
    const BXVector3 g(0.0f, -9.81f, 0.0f), from(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* name;
        BXVector3 to;
        float vmin, vmax;
        // How many speeds were tried. Checking it shows that the search ends, and how soon, even
        // for limits it could never step between.
        uint32_t solves;
        bool found;
        float speed;
    } cases[] = {
        {"equal limits, one solve", BXVector3(0.0f, 1.0f, 14.0f), 15.0f, 15.0f, 1, true, 15.0f},
        {"reachable at the first speed", BXVector3(0.0f, 1.0f, 14.0f), 12.0f, 20.0f, 1, true, 12.0f + 14.0f / 20.0f * 8.0f},
        // 60 m needs 24.3 m/s at least: at 10 nothing reaches (the caller then throws straight up).
        {"equal limits, out of reach", BXVector3(0.0f, 1.0f, 60.0f), 10.0f, 10.0f, 1, false, 10.0f},
        // 5 m needs 7.0 m/s: from 0.5 + 0.05 × 99.5 = 5.475 the search steps by 1 to 7.475.
        {"steps up by one", BXVector3(0.0f, 1.0f, 5.0f), 0.5f, 100.0f, 3, true, 7.475f},
        {"maximum 0", BXVector3(0.0f, 1.0f, 14.0f), 12.0f, 0.0f, 1, true, 12.0f},
        {"maximum below minimum", BXVector3(0.0f, 1.0f, 14.0f), 20.0f, 12.0f, 1, true, 20.0f},
    };
    // The first speed is vmin + (vmax - vmin) × distance / vmax, so 14 m between 12 and 20 starts
    // at 17.6. The stepping case tries 5.475, 6.475 and 7.475, hence three solves. A maximum of 0
    // or one below the minimum leaves the minimum as the only speed tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts away from zero, so a search that finds nothing has to clear the velocity itself.
        BXVector3 v(9.0f, 9.0f, 9.0f);
        uint32_t solves = 0;
        const float s = webactions::ThrowSpeedSearch(from, c.to, c.vmin, c.vmax, v, g, &solves);
        EXPECT_EQ(solves, c.solves);
        // Failure is told by a zero velocity and not by the returned speed, which is still the
        // last one tried.
        EXPECT_EQ(v.SquaredLength() > 1e-6f, c.found);
        EXPECT_NEAR(s, c.speed, 0.01f);
        if (c.found) EXPECT_NEAR(v.Length(), s, 1e-3f);
    }
}

TEST(WebActionMath, ThrowOnTargetTurnsWholeRadians) {
    float turn = 0.0f, rest = 0.0f, blend = 0.0f;
    // Two whole radians are turned and 0.5 is left. The blend is that rest as a share of a quarter
    // turn, 0.5 / 1.571 = 0.318.
    webactions::ThrowOnTargetTurn(2.5f, &turn, &rest, &blend);
    EXPECT_FLOAT_EQ(turn, 2.0f);
    EXPECT_NEAR(rest, 0.5f, 1e-6f);
    EXPECT_NEAR(blend, 0.5f * 2.0f / 3.14159265f, 1e-6f);
    // The whole part is cut towards zero, so the rest keeps the sign of the angle. Rounding down
    // would give -3 and a rest of +0.5.
    webactions::ThrowOnTargetTurn(-2.5f, &turn, &rest, &blend);
    EXPECT_FLOAT_EQ(turn, -2.0f);
    EXPECT_NEAR(rest, -0.5f, 1e-6f);
    // Exactly one radian is not turned at all: the whole of it goes to the blend, 1 / 1.571 =
    // 0.637.
    webactions::ThrowOnTargetTurn(1.0f, &turn, &rest, &blend);
    EXPECT_FLOAT_EQ(turn, 0.0f);
    EXPECT_NEAR(blend, 2.0f / 3.14159265f, 1e-6f);
}

TEST(WebActionMath, KickPredictionTakesAtLeastOneStep) {
    // Steps are counted at 60 a second, so 0.5 s makes 30. One millisecond is only 0.06 of a step
    // and is raised to 1, as is a time of 0.
    EXPECT_EQ(webactions::KickPredictionSteps(0.001f), 1u);
    EXPECT_EQ(webactions::KickPredictionSteps(0.0f), 1u);
    EXPECT_EQ(webactions::KickPredictionSteps(0.5f), 30u);
    const BXVector3 k = webactions::PredictKickPoint(BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 4.0f, 0.0f),
                                                     BXVector3(0.0f, -0.5f, 0.0f), 0.5f);
    // Start plus velocity × time plus half the acceleration × time squared: 1 + 2 - 0.0625 =
    // 2.9375.
    EXPECT_NEAR(k.y, 1.0f + 4.0f * 0.5f - 0.25f * 0.25f, 1e-4f);
}

TEST(WebActionMath, WebBreakEffectSitsBeforeTheRopeEnd) {
    // The point moves 0.7 towards the second position in the horizontal plane only. The height
    // stays at 5 although the other end is at 0.
    const BXVector3 at = webactions::WebBreakFXPos(BXVector3(0.0f, 5.0f, 10.0f), BXVector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(at.x, 0.0f, 1e-6f);
    EXPECT_NEAR(at.y, 5.0f, 1e-6f);
    EXPECT_NEAR(at.z, 9.3f, 1e-5f);
    // One end is straight above the other, so there is no horizontal direction to normalise, and
    // the height must still come back unchanged.
    const BXVector3 under = webactions::WebBreakFXPos(BXVector3(1.0f, 5.0f, 1.0f), BXVector3(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(under.y, 5.0f);
}

TEST(WebActionMath, WebShotLead) {
    float t = 0.0f;
    // The flight time is taken to where the target is now, 13 / 65 = 0.2 s, and the target moves 5
    // × 0.2 = 1 in that time. The longer way to the new point is not worked in.
    BXVector3 at = webactions::LeadWebshot(BXVector3(), BXVector3(0.0f, 0.0f, 13.0f), BXVector3(5.0f, 0.0f, 0.0f), 65.0f, &t);
    EXPECT_NEAR(t, 0.2f, 1e-6f);
    EXPECT_NEAR(at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.z, 13.0f, 1e-5f);
    // A speed of zero or less cannot give a flight time, so the result has to be the same as with
    // a speed of 65.
    for (float speed : {0.0f, -3.0f}) {
        at = webactions::LeadWebshot(BXVector3(), BXVector3(0.0f, 0.0f, 13.0f), BXVector3(5.0f, 0.0f, 0.0f), speed, &t);
        EXPECT_NEAR(t, 0.2f, 1e-6f);
    }
}

TEST(WebActionMath, MainAbilityPoll) {
    webactions::MainAbilityPoll base;
    // Passes the energy and toggle-time checks but has no input, so each case changes only what it
    // is about.
    base.uiEnergy = 10, base.uiCost = 5, base.fMinToggleTime = 1.0f, base.fSinceToggle = 2.0f;
    struct Case {
        const char* name;
        void (*edit)(webactions::MainAbilityPoll&);
        // Passed by reference and possibly cleared by the poll. A start uses the prompt up, while
        // under autopilot it stays set for a later poll.
        bool prompt;
        MainAbilityAction action;
        bool promptAfter;
    } cases[] = {
        {"input held", [](webactions::MainAbilityPoll& p) { p.fInput = 1.0f; }, false, MainAbilityAction::kStart, false},
        {"held within the toggle time", [](webactions::MainAbilityPoll& p) { p.fInput = 1.0f, p.fSinceToggle = 0.5f; },
         false, MainAbilityAction::kNone, false},
        {"no input", [](webactions::MainAbilityPoll&) {}, false, MainAbilityAction::kNone, false},
        {"prompt closed, once", [](webactions::MainAbilityPoll&) {}, true, MainAbilityAction::kStart, false},
        {"too little energy", [](webactions::MainAbilityPoll& p) { p.fInput = 1.0f, p.uiEnergy = 4; }, false,
         MainAbilityAction::kNone, false},
        {"running, pressed, bit 0", [](webactions::MainAbilityPoll& p) { p.bActive = p.bInputPressed = p.bCurrentUsedBit0 = true; },
         false, MainAbilityAction::kStop, false},
        {"running, pressed, no bit 0", [](webactions::MainAbilityPoll& p) { p.bActive = p.bInputPressed = true; }, false,
         MainAbilityAction::kNone, false},
        {"autopilot", [](webactions::MainAbilityPoll& p) { p.fInput = 1.0f, p.bAutopilot = true; }, true,
         MainAbilityAction::kNone, true},
        {"stunned", [](webactions::MainAbilityPoll& p) { p.fInput = 1.0f, p.bStunned = true; }, false,
         MainAbilityAction::kNone, false},
        {"stunned, allowed", [](webactions::MainAbilityPoll& p) { p.fInput = 1.0f, p.bStunned = p.bStunAllowsAbility = true; },
         false, MainAbilityAction::kStart, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that edits do not add up from one to the next.
        webactions::MainAbilityPoll p = base;
        c.edit(p);
        bool prompt = c.prompt;
        EXPECT_EQ(webactions::PollMainAbility(p, prompt), c.action);
        EXPECT_EQ(prompt, c.promptAfter);
    }
    // The prompt's start happens once: the next poll without input does nothing.
    bool prompt = true;
    EXPECT_EQ(webactions::PollMainAbility(base, prompt), MainAbilityAction::kStart);
    EXPECT_EQ(webactions::PollMainAbility(base, prompt), MainAbilityAction::kNone);
}

TEST(WebActionMath, ThrowRecordBytes) {
    webactions::ThrowRecord r;
    r.vStart = BXVector3(1.0f, 2.0f, 3.0f);
    r.vVelocity = BXVector3(4.0f, 5.0f, 6.0f);
    r.vCameraUp = BXVector3(0.0f, 1.0f, 0.0f);
    r.bHasTarget = true;
    const BXVector3 offset(0.5f, 0.0f, 0.0f);
    PositionHelper target(0x1234, 7, &offset, Enums::PositionOffsetType_e(1), nullptr);
    r.SetTarget(target);
    r.hThrower = 0x99;
    r.fSpeed = 14.5f;
    uint8_t bytes[webactions::ThrowRecord::kSize];
    r.Write(bytes);
    static_assert(webactions::ThrowRecord::kSize == 116);
    // Copies the bytes out, because reading them through a float pointer would break the aliasing
    // rules and could be misaligned.
    auto F = [&bytes](size_t at) {
        float f = 0.0f;
        std::memcpy(&f, bytes + at, 4);
        return f;
    };
    auto U = [&bytes](size_t at) {
        uint32_t u = 0;
        std::memcpy(&u, bytes + at, 4);
        return u;
    };
    EXPECT_EQ(F(0), 1.0f);
    EXPECT_EQ(F(12), 4.0f);
    // The camera's up vector starts at 24, so its y, the only component that is not zero, lies at
    // 28.
    EXPECT_EQ(F(28), 1.0f);
    EXPECT_EQ(bytes[36], 1);
    // The buffer was never initialised, so these three filler bytes are zero only if Write sets
    // them itself.
    EXPECT_EQ(bytes[37] | bytes[38] | bytes[39], 0);
    EXPECT_EQ(F(44), 0.5f);
    // The position record starts at 40 and runs up to the thrower at 108; the target's handle and
    // bone lie 52 and 56 bytes into it.
    EXPECT_EQ(U(40 + 52), 0x1234u);
    EXPECT_EQ(U(40 + 56), 7u);
    EXPECT_EQ(U(108), 0x99u);
    EXPECT_EQ(F(112), 14.5f);
    webactions::ThrowRecord back;
    ASSERT_TRUE(webactions::ThrowRecord::Read(bytes, sizeof bytes, back));
    EXPECT_EQ(back.vVelocity.z, 6.0f);
    EXPECT_EQ(back.hTarget, 0x1234u);
    EXPECT_EQ(back.fSpeed, 14.5f);
    // One byte too few is refused, and so is a null pointer even with the right size.
    EXPECT_FALSE(webactions::ThrowRecord::Read(bytes, 115, back));
    EXPECT_FALSE(webactions::ThrowRecord::Read(nullptr, 116, back));
    // Without a target the record keeps the position record's defaults: no object, bone 255.
    webactions::ThrowRecord none;
    // The buffer still holds the first record, so the defaults have to be written over the old
    // target and not just left out.
    none.Write(bytes);
    EXPECT_EQ(U(40 + 52), 0xFFFFFFFFu);
    EXPECT_EQ(U(40 + 56), 255u);
    EXPECT_EQ(bytes[36], 0);
}

TEST(WebActionMath, TheWebGrabPicksTheNearestGrabbableAhead) {
    const BXVector3 hero, front(0.0f, 0.0f, 1.0f);
    const BXVector3 positions[4] = {BXVector3(0.0f, 0.5f, 8.0f), BXVector3(0.0f, 0.5f, -3.0f), BXVector3(6.0f, 0.5f, 2.0f),
                                    BXVector3(0.5f, 0.5f, 13.0f)};
    EXPECT_EQ(webactions::PickGrabCandidate(hero, front, positions, 4, 12.0f), 0);   // behind, wide and far skipped
    // The index counts from the pointer passed in. Here the array starts at the second position,
    // so the 2 answered on the next line is the last of the four, 13 m ahead: out of reach at 12
    // and within it at 14.
    EXPECT_EQ(webactions::PickGrabCandidate(hero, front, positions + 1, 3, 12.0f), -1);
    EXPECT_EQ(webactions::PickGrabCandidate(hero, front, positions + 1, 3, 14.0f), 2);
}

}  // namespace
