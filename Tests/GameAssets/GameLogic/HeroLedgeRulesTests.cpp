// The ledge run's rules: distances kept on open ledges and wrapped round closed ones, the ledge
// speed, the choice between the ledge states, Run and the drop-off, the ledge taken at a node's
// ends, the walk/run animation speeds, and the ledge block's reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/BaseHero/Helper/LedgeRunMath.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/LedgeRunSpline.h"

namespace {

using ledgerun::LedgeFlags;

// Closed ledges give a position in [0, L), so 23 on a ledge of 10 becomes 3. Open ones keep the
// margin of 0.01 from both ends, so the same 23 becomes 9.99. A length of 0 and a NaN position
// both give 0, before any margin or wrap could count.
TEST(HeroLedgeRules, DistancesClampOnOpenLedgesAndWrapOnClosedOnes) {
    struct Case {
        const char* name;
        float s, L;
        bool closed;
        float want;
    } cases[] = {
        {"closed -1 of 10", -1.0f, 10.0f, true, 9.0f},
        {"closed 23 of 10", 23.0f, 10.0f, true, 3.0f},
        {"closed -10 of 10 wraps to 0", -10.0f, 10.0f, true, 0.0f},
        {"closed -20 of 10", -20.0f, 10.0f, true, 0.0f},
        {"closed 10 of 10", 10.0f, 10.0f, true, 0.0f},
        {"closed 20 of 10", 20.0f, 10.0f, true, 0.0f},
        {"closed 4 of 10", 4.0f, 10.0f, true, 4.0f},
        {"open -1 of 10", -1.0f, 10.0f, false, 0.01f},
        {"open 23 of 10", 23.0f, 10.0f, false, 9.99f},
        {"open 4 of 10", 4.0f, 10.0f, false, 4.0f},
        {"zero-length path", 3.0f, 0.0f, true, 0.0f},
        {"zero-length open path", 3.0f, 0.0f, false, 0.0f},
        {"not a number", NAN, 10.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float got = ledgerun::ClampLedgePos(c.s, c.L, 0.01f, c.closed);
        EXPECT_NEAR(got, c.want, 1e-5f);
        // On a closed ledge L is the same point as 0, so a result equal to L would break the
        // half-open range. Zero-length paths are left out because 0 < 0 cannot hold.
        if (c.closed && c.L > 0.0f) EXPECT_LT(got, c.L);
    }
}

TEST(HeroLedgeRules, SpeedWalksAtATenthAndRunsAtFullStick) {
    EXPECT_NEAR(ledgerun::LedgeSpeed(0.1f, 1.5f, 7.0f), 1.5f, 1e-5f);
    EXPECT_NEAR(ledgerun::LedgeSpeed(1.0f, 1.5f, 7.0f), 7.0f, 1e-4f);
}

TEST(HeroLedgeRules, MoveChoiceOfStateByStickEndsAndDropOff) {
    const LedgeFlags none;
    // The fourth flag is bDropOff. The second and third differ between open and closedEnds, and
    // they decide whether reaching an end gives state 5 or holds the hero in 76.
    const LedgeFlags open{true, true, true, true};
    const LedgeFlags closedEnds{true, false, false, true};
    struct Case {
        const char* name;
        float D, a, m;
        bool pushed;
        LedgeFlags flags;
        float timer;
        uint32_t next;
        bool dropped;
    } cases[] = {
        {"stick at rest", 5.0f, 0.0f, 0.0f, false, open, 0.0f, 76, false},
        {"pushed along", 5.0f, 0.9f, 1.0f, true, open, 0.0f, 77, false},
        {"pushed 60 degrees off", 5.0f, 0.49f, 1.0f, true, none, 0.0f, 76, false},
        {"within 0.025 of the start", 0.025f, 0.9f, 1.0f, true, closedEnds, 0.0f, 76, false},
        {"start that allows leaving", 0.02f, 0.9f, 1.0f, true, open, 0.0f, 5, false},
        {"end that allows leaving", 9.99f, 0.9f, 1.0f, true, open, 0.0f, 5, false},
        {"end without a block", 9.99f, 0.9f, 1.0f, true, none, 0.0f, 76, false},
        {"pushing away, 0.3 s", 5.0f, 0.1f, 1.0f, true, open, 0.2f, 76, false},
        {"pushing away, 0.4 s", 5.0f, 0.1f, 1.0f, true, open, 0.3f, 43, true},
        {"pushing away where dropping is not allowed", 5.0f, 0.1f, 1.0f, true, LedgeFlags{true, true, true, false}, 0.3f, 76, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one frame of 0.1 s on a ledge of length 10, with the timer passed in as it
        // stood before the frame. From 0.2 the timer reaches 0.3 and nothing happens; from 0.3 it
        // reaches 0.4 and the hero drops into state 43.
        const ledgerun::LedgeMoveChoice got = ledgerun::ChooseLedgeMove(c.D, 10.0f, c.a, c.m, c.pushed, c.flags, c.timer, 0.1f);
        EXPECT_EQ(got.uiNext, c.next);
        EXPECT_EQ(got.bDropped, c.dropped);
        // The timer may only survive a frame that pushes away where dropping is allowed. Any other
        // frame has to clear it, or several short pushes would add up to a drop. The last case
        // checks this too: it passes in 0.3 with bDropOff off and must get 0 back.
        if (!(c.m > 0.4f && c.a < 0.4f && c.flags.bDropOff)) EXPECT_EQ(got.fDropTimer, 0.0f) << "the timer returns to 0";
    }
}

TEST(HeroLedgeRules, EntryAtTheEndsRefusedFacingAwayTakenAnywhereWithoutThem) {
    const LedgeFlags both{true, true, true, false};
    const LedgeFlags neither{true, false, false, false};
    // A taken entry lies at r times the length, so 0.98 of 10 gives 9.8. Near an end, the dot
    // belonging to that end decides: 0.9 is accepted, 0.5 and -0.9 are refused. With the end flags
    // off, the same -0.9 is accepted.
    struct Case {
        const char* name;
        float r;
        bool nearStart, nearEnd;
        float startDot, endDot;
        LedgeFlags flags;
        bool taken;
        float distance;
    } cases[] = {
        {"start facing along", 0.05f, true, false, 0.9f, -0.9f, both, true, 0.5f},
        {"start at its very node", 0.0005f, true, false, 0.9f, -0.9f, both, false, 0.0f},
        {"start facing away", 0.05f, true, false, 0.5f, 0.0f, both, false, 0.0f},
        {"end facing along", 0.98f, false, true, -0.9f, 0.9f, both, true, 9.8f},
        {"end facing away", 0.98f, false, true, 0.9f, -0.9f, both, false, 0.0f},
        {"end entries disabled", 0.98f, false, true, 0.9f, -0.9f, neither, true, 9.8f},
        {"middle", 0.5f, false, false, 0.0f, 0.0f, both, true, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1, a value no taken entry can have, shows up an accepted entry that never
        // wrote its distance.
        float distance = -1.0f;
        EXPECT_EQ(ledgerun::ChooseLedgeEntry(c.r, 10.0f, c.nearStart, c.nearEnd, c.startDot, c.endDot, c.flags, &distance),
                  c.taken);
        if (c.taken) EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
}

TEST(HeroLedgeRules, AnimationSpeedsMatchTheLedgeSpeed) {
    // Walk cycle 0.8 s, run cycle 0.4 s, run reference 7.
    ledgerun::LedgeAnimSpeeds s = ledgerun::LedgeRunAnimSpeeds(0.675f, 7.0f, 0.8f, 0.4f, 0.0f);
    // The walk's reference speed is 1.35, so 0.675 plays the walk at half speed. Its 0.8 s cycle
    // then lasts 1.6 s, and the run needs 0.25 to stretch 0.4 s to the same 1.6 s, which keeps the
    // feet in step while the two are blended.
    EXPECT_NEAR(s.fWalk, 0.5f, 1e-5f);
    EXPECT_NEAR(s.fRun, 0.25f, 1e-5f);
    // Half way through the blend both cycles last the mean of their lengths, (0.8 + 0.4) / 2 = 0.6
    // s.
    s = ledgerun::LedgeRunAnimSpeeds(4.0f, 7.0f, 0.8f, 0.4f, 0.5f);
    EXPECT_NEAR(s.fWalk, 0.8f / 0.6f, 1e-5f);
    EXPECT_NEAR(s.fRun, 0.4f / 0.6f, 1e-5f);
    // At full run the run leads: 14 / 7 = 2 gives a cycle of 0.2 s, and the walk must play at 4 to
    // match it.
    s = ledgerun::LedgeRunAnimSpeeds(14.0f, 7.0f, 0.8f, 0.4f, 1.0f);
    EXPECT_NEAR(s.fRun, 2.0f, 1e-5f);
    EXPECT_NEAR(s.fWalk, 4.0f, 1e-5f);
    // Durations of 0 and equal references give finite speeds.
    for (const float v : {0.0f, 1.0f, 3.0f, 9.0f}) {
        s = ledgerun::LedgeRunAnimSpeeds(v, 1.35f, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(std::isfinite(s.fWalk) && std::isfinite(s.fRun)) << v;
    }
    EXPECT_EQ(ledgerun::LedgeBlendTarget(1.0f, 7.0f), 0.0f);
    EXPECT_EQ(ledgerun::LedgeBlendTarget(7.0f, 7.0f), 1.0f);
    // The blend is linear from 1.35 to the run reference: (4.175 - 1.35) / (7 - 1.35) = 0.5. When
    // both references are equal the span is 0, and the next line expects 1 instead of a division
    // by it.
    EXPECT_NEAR(ledgerun::LedgeBlendTarget(4.175f, 7.0f), 0.5f, 1e-5f);
    EXPECT_EQ(ledgerun::LedgeBlendTarget(1.35f, 1.35f), 1.0f);
}

TEST(HeroLedgeRules, LedgeBlockReadsWithBounds) {
    std::vector<uint8_t> block(ParamDescBlocks::LedgeRunSplineArgs::kSize, 0);
    auto word = [&block](uint32_t at, uint32_t v) { std::memcpy(block.data() + at, &v, 4); };
    // The first word is the block's own size, and Read goes by it when deciding which fields are
    // present.
    word(0, ParamDescBlocks::LedgeRunSplineArgs::kSize);
    word(0x48, 0x12345678u);
    word(0x50, 1), word(0x54, 0), word(0x58, 1), word(0x60, 2);
    ParamDescBlocks::LedgeRunSplineArgs args;
    ASSERT_TRUE(ParamDescBlocks::LedgeRunSplineArgs::Read(block.data(), args));
    EXPECT_EQ(args.uiSplineCRC, 0x12345678u);
    EXPECT_EQ(args.bLeaveAtStart, 1u);
    EXPECT_EQ(args.bLeaveAtEnd, 0u);
    EXPECT_EQ(args.bDropOff, 1u);
    EXPECT_EQ(args.uiSourcePlacement, 2u);
    // A block that ends at the web-zip node's 72 bytes: the ledge's fields keep their defaults.
    word(0, 72);
    ASSERT_TRUE(ParamDescBlocks::LedgeRunSplineArgs::Read(block.data(), args));
    // The bytes at 0x48 still hold 0x12345678, but a size of 72 ends just before them. Getting the
    // default back shows that Read obeys the size word and also overwrites what the reused args
    // held from the first read.
    EXPECT_EQ(args.uiSplineCRC, 0xFFFFFFFFu);
    EXPECT_EQ(args.bDropOff, 0u);
    EXPECT_FALSE(ParamDescBlocks::LedgeRunSplineArgs::Read(nullptr, args));
}

}  // namespace
