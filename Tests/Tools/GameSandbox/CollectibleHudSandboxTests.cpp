// The collectible HUD elements in the logic sandbox: the essence counter easing towards the
// player's count, the hidden-collectible counter's nearest distance and bands, and the hint
// panel's selection after its first sync.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/HUD/HUDHiddenVelkars.h"
#include "GameAssets/GameLogic/Common/HUD/HUDHiddenVelkarsHints.h"
#include "GameAssets/GameLogic/Common/HUD/HUDVelkarEssence.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// The values of the trace's "[gamehud] essence N" lines, in order.
std::vector<int> EssenceShown(const LogicSandbox& sb) {
    // The number is parsed 18 characters after the match, the length of the searched text
    // including its trailing space. A line that has the text but no number after it is skipped,
    // because sscanf then does not return 1.
    std::vector<int> out;
    for (const std::string& l : sb.Trace()) {
        const size_t at = l.find("[gamehud] essence ");
        int v = 0;
        if (at != std::string::npos && std::sscanf(l.c_str() + at + 18, "%d", &v) == 1) out.push_back(v);
    }
    return out;
}

// Distance messages carry the raw four bytes of a float as their payload.
std::vector<uint8_t> CollectibleFloat(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

TEST(HUDVelkarEssence, StepRows) {
    struct Case {
        const char* name;
        // The step is the difference divided by 10 and truncated, but at least 1 in size while a
        // difference remains. From 6 to 35 the difference is 29, so the step is 2 and the result
        // 8. From 2 to 0 the tenth truncates to 0, so the minimum of 1 applies and gives 1.
        int32_t displayed, real, expected;
    };
    const Case cases[] = {
        {"a tenth of 35, truncated", 0, 35, 3},
        {"a tenth of 29: 2", 6, 35, 8},
        {"within 19: steps of 1", 16, 35, 17},
        {"exactly 20 away: 2", 15, 35, 17},
        {"down by at least 1", 2, 0, 1},
        {"down a tenth", 100, 0, 90},
        {"settled", 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HUDVelkarEssence::StepTowards(c.displayed, c.real), c.expected);
    }
}

TEST(HUDVelkarEssence, CountsUpPickupByPickupAndLandsExactly) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("essence");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj e = sb.Spawn("HUDVelkarEssence");
        ASSERT_TRUE(sb.Start());
        HUDVelkarEssence* h = sandboxtest::LogicOf<HUDVelkarEssence>(sb, e);
        ASSERT_NE(h, nullptr);
        // With the count untouched there is nothing to show, so the element has to stay disabled
        // until a pickup changes the number.
        for (int i = 0; i < 3; ++i) sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kDisabled);
        PlayerData::smuiVelkarEssenceCount = 35;
        // Six seconds cover the whole count-up, which takes 26 changes: seven steps of 3 or 2
        // bring it to 16, then nineteen steps of 1 bring it to 35. The time also has to end before
        // the hold after settling runs out.
        for (int i = 0; i < 60; ++i) sb.Step(0.1f);
        const std::vector<int> shown = EssenceShown(sb);
        // Must stop the test here on failure, because the next check reads five elements from the
        // start of the vector.
        ASSERT_GE(shown.size(), 5u);
        // Each step is taken from the remaining difference: 35 gives 3, 32 gives 3, 29 gives 2, 27
        // gives 2 and 25 gives 2.
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 5), (std::vector<int>{3, 6, 8, 10, 12}));
        EXPECT_EQ(shown.back(), 35);
        EXPECT_EQ(h->GetDisplayed(), 35);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kActive) << "held for 3 s after settling";
        for (int i = 0; i < 40; ++i) sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kDisabled) << "slid out";

        // Down from 2 to 0: -1 twice.
        PlayerData::smuiVelkarEssenceCount = 2;
        // The refresh makes 2 the displayed number before the count drops to 0. Without it the
        // counter would start down from the 35 shown earlier.
        sb.Send(e, GameMessages::kMsg_HUDVelkarEssenceRefresh);
        PlayerData::smuiVelkarEssenceCount = 0;
        // The trace keeps the earlier values too, so the size taken after the refresh marks where
        // the new ones begin.
        const size_t before = EssenceShown(sb).size();
        for (int i = 0; i < 20; ++i) sb.Step(0.1f);
        const std::vector<int> down = EssenceShown(sb);
        EXPECT_EQ(std::vector<int>(down.begin() + long(before), down.end()), (std::vector<int>{1, 0}));

        // A hold keeps it up while the count is settled.
        PlayerData::smuiVelkarEssenceCount = 1;
        sb.Send(e, GameMessages::kMsg_HUDVelkarEssenceHold, {1});
        // Six seconds are longer than the 3 s an element stays up after settling, so only the hold
        // can explain that it is still active.
        for (int i = 0; i < 60; ++i) sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kActive);
        sb.Send(e, GameMessages::kMsg_HUDVelkarEssenceHold, {0});
        // 2.5 s after the release it must still be up. The next 15 steps bring the total to 4 s,
        // enough for the rest of the 3 s and the slide out.
        for (int i = 0; i < 25; ++i) sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kActive) << "3 s after the hold ends";
        for (int i = 0; i < 15; ++i) sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kDisabled);
    });
}

TEST(HUDHiddenVelkars, NearestDistanceOfAFrameAndTheFarLimit) {
    // Each limit is the exclusive upper end of its band: 4.99 is in band 0, 5.0 already in band 1,
    // and 20.0 gets 3, which means out of range.
    const float limits[3] = {5.0f, 10.0f, 20.0f};
    struct Case {
        const char* name;
        float d;
        uint32_t band;
    };
    const Case bands[] = {{"near", 4.99f, 0}, {"middle starts at the near limit", 5.0f, 1},
                          {"far", 19.99f, 2}, {"exactly at the far limit: out", 20.0f, 3}};
    for (const Case& c : bands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HUDHiddenVelkars::BandOf(c.d, limits), c.band);
    }
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hidden");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj o = sb.Spawn("HUDHiddenVelkars");
        ASSERT_TRUE(sb.Start());
        HUDHiddenVelkars* h = sandboxtest::LogicOf<HUDHiddenVelkars>(sb, o);
        ASSERT_NE(h, nullptr);
        const float lim[3] = {5.0f, 10.0f, 20.0f};
        const float per[3] = {0.5f, 1.0f, 2.0f};
        h->SetRanges(lim, per);
        sb.Step(0.1f);
        sb.Send(o, GameMessages::kMsg_HUDHiddenVelkarRegister);
        // The smallest value comes second on purpose. Keeping the first report would give 15 and
        // keeping the last would give 9, so 7 proves that the minimum is taken.
        for (float d : {15.0f, 7.0f, 9.0f}) sb.Send(o, GameMessages::kMsg_HUDHiddenVelkarDistance, CollectibleFloat(d));
        EXPECT_EQ(h->GetNearestDistance(), 7.0f) << "the smallest of the frame";
        // The step turns the nearest distance gathered from messages into the current one and
        // chooses the band from it: 7 lies between 5 and 10, so the period is 1.0.
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentDistance(), 7.0f);
        EXPECT_EQ(h->GetPulsePeriod(), 1.0f) << "middle band";
        for (int i = 0; i < 3; ++i) sb.Step(0.1f);
        // Middle to near at the same phase fraction.
        const float fraction = h->GetPulseTime() / h->GetPulsePeriod();
        // 2.0 is below the near limit of 5, so the next step changes the period from 1.0 to 0.5 in
        // the middle of a pulse.
        sb.Send(o, GameMessages::kMsg_HUDHiddenVelkarDistance, CollectibleFloat(2.0f));
        sb.Step(0.1f);
        EXPECT_EQ(h->GetPulsePeriod(), 0.5f);
        // The 0.1 s of this step counts against the old period of 1.0, adding 0.1 to the fraction,
        // and the time is then rescaled to the new period. Advancing after the rescale would add
        // 0.1 / 0.5 = 0.2 and fail here.
        EXPECT_NEAR(h->GetPulseTime() / 0.5f, fraction + 0.1f / 1.0f, 1e-4f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kActive) << "slid in with the first band";
        sb.Send(o, GameMessages::kMsg_HUDHiddenVelkarDistance, CollectibleFloat(20.0f));
        sb.Step(0.1f);
        EXPECT_NE(h->GetFlags() & HUDHiddenVelkars::kFlag_OutOfRange, 0) << "exactly at the far limit";
        EXPECT_EQ(h->GetCurrentDistance(), HUDHiddenVelkars::kNone);
    });
}

TEST(HUDHiddenVelkars, RangeTableIsBounded) {
    // The buffer is larger than the size passed to the reader, so the tests can shorten the
    // declared block without reading outside the vector.
    std::vector<uint8_t> block(64, 0);
    // Both offsets are relative to the field that holds them: 12 + 12 = 24 for the limits and 16 +
    // 20 = 36 for the periods.
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(block.data() + at, &v, 2); };
    auto putf = [&](size_t at, float v) { std::memcpy(block.data() + at, &v, 4); };
    put16(12, 12);  // limits at 24
    put16(16, 20);  // periods at 36
    putf(24, 3);
    putf(28, 6);
    putf(32, 9);
    putf(36, 0.2f);
    putf(40, 0.4f);
    putf(44, 0.8f);
    float l[3] = {}, p[3] = {};
    // Three periods from 36 end at 36 + 12 = 48, so a size of 48 just fits and 47 cuts the last
    // float.
    ASSERT_TRUE(HUDHiddenVelkars::ReadRangeTable(block.data(), 48, l, p));
    EXPECT_EQ(l[2], 9.0f);
    EXPECT_EQ(p[0], 0.2f);
    EXPECT_FALSE(HUDHiddenVelkars::ReadRangeTable(block.data(), 47, l, p)) << "periods past the block";
    // The limits become 3, 2, 9. Choosing a band needs them in rising order, so the reader refuses
    // the table.
    putf(28, 2);
    EXPECT_FALSE(HUDHiddenVelkars::ReadRangeTable(block.data(), 48, l, p)) << "limits not increasing";
    put16(12, 0xFFF0);
    EXPECT_FALSE(HUDHiddenVelkars::ReadRangeTable(block.data(), 48, l, p)) << "offset out of the block";
}

TEST(HUDHiddenVelkarsHints, SelectsTheLastSlotAfterTheFirstSync) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hints");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj o = sb.Spawn("HUDHiddenVelkarsHints");
        ASSERT_TRUE(sb.Start());
        HUDHiddenVelkarsHints* h = sandboxtest::LogicOf<HUDHiddenVelkarsHints>(sb, o);
        ASSERT_NE(h, nullptr);
        // Session 4 has no hidden collectibles and session 5 has three, so switching the current
        // session between two shows tests both outcomes on one panel.
        GameSessionInfo empty;
        empty.iSession = 4;
        GameSessionInfo three;
        three.iSession = 5;
        three.hiddenCollectibles = {0x11, 0x22, 0x33};
        GameManager::smSessions = {empty, three};
        GameManager::smuiCurrentGameSession = 4;
        sb.Send(o, GameMessages::kMsg_HUDHiddenVelkarsHintsShow, {1});
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDCollectibleElement::kDisabled) << "no hidden collectibles: straight back";
        GameManager::smuiCurrentGameSession = 5;
        // One bit per collectible, by position in the session's list: 0x2 is bit 1, the second
        // entry.
        GameManager::smSessionVelkarCollectedFlags[5] = 0x2;
        sb.Send(o, GameMessages::kMsg_HUDHiddenVelkarsHintsShow, {1});
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCount(), 3);
        // Slots count from zero, so the last of three is 2.
        EXPECT_EQ(h->GetSelected(), 2);
        EXPECT_EQ(h->GetCollectedFlags(), 0x2);
    });
}

}  // namespace
