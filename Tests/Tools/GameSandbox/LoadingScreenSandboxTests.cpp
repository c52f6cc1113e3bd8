// The loading screens in the logic sandbox: the dots' order and timing, the shuffled hints (each
// once before any repeat), the panels for zero and one hint, the modes without transition, the
// activity query, what the screen holds while up, and the small indicator's pause flag.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/HUD/HUDLoadingScreen.h"
#include "GameAssets/GameLogic/Common/HUD/HUDMiniLoading.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"

namespace {

using sandbox::LogicSandbox;

// A loading screen's block (without its size word) with `n` hints of kind i % 3.
std::vector<uint8_t> LoadingParams(uint32_t n) {
    const uint32_t stride = 20;
    // Callers of put give offsets counted from the size word, which this buffer omits, so each
    // write lands 4 bytes earlier. The buffer ends exactly with the last hint: n = 2 gives 20 + 40
    // = 60 bytes, while n = 0 keeps one zero word where the table would begin.
    std::vector<uint8_t> b(24 - 4 + (n == 0 ? 4 : n * stride), 0);
    auto put = [&b](uint32_t offset, uint32_t w) { std::memcpy(&b[offset - 4], &w, 4); };
    // The count sits in the high half and the low half is the distance from this word to the
    // table: 12 + 12 = 24. Two hints give 0x0002000C, so n must stay below 65536.
    put(12, (n << 16) | 12u);  // the hint table at 24
    put(16, 0);                // no loading-state textures
    // Only the first entry's leading word carries the stride; in later entries it stays zero.
    if (n > 0) put(24, stride);
    for (uint32_t i = 0; i < n; ++i) {
        // Each hint gets a distinct value here. Hint 2 starts at 24 + 40 = 64, so its two words go
        // to 76 and 80.
        put(24 + i * stride + 12, 0xA0000000u + i);
        put(24 + i * stride + 16, i % 3);
    }
    return b;
}

// The hint panel and the next-tip panel as plain windows of the lower screen.
sandbox::SpawnOptions LoadingWindows() {
    // Shared ownership, because both writer callbacks capture the data by value and may run after
    // this function has returned.
    auto hud = std::make_shared<huddemo::GameHudData>();
    huddemo::PlainWindow hint, tip;
    hint.name = "HintPanel";
    // The CRCs come from the screen's own constants, so the windows follow if those change.
    hint.crc = HUDLoadingScreen::kHintPanelCRC;
    hint.screen = 1;
    tip.name = "NextTipPanel";
    tip.crc = HUDLoadingScreen::kNextTipPanelCRC;
    tip.screen = 1;
    hud->AddPlainWindows({hint, tip});
    sandbox::SpawnOptions options;
    options.resources = [hud](tools::PakWriter& w) { hud->WriteResources(w); };
    options.streamed = [hud](tools::PakWriter& w) { hud->WriteStreamed(w); };
    return options;
}

// Counts over the whole trace, and a line holding the text twice still counts once. To detect an
// event within one step, compare the count before and after it.
uint32_t LoadingLines(const LogicSandbox& sb, const std::string& part) {
    uint32_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
    return n;
}

// The index counts missing dots, and from 3 upwards the row is empty rather than read out of
// range.
TEST(HUDLoadingScreen, DotRows) {
    EXPECT_STREQ(HUDLoadingScreen::DotsFor(0), "...");
    EXPECT_STREQ(HUDLoadingScreen::DotsFor(1), "..");
    EXPECT_STREQ(HUDLoadingScreen::DotsFor(2), ".");
    EXPECT_STREQ(HUDLoadingScreen::DotsFor(3), "");
    EXPECT_STREQ(HUDLoadingScreen::DotsFor(9), "");
}

// Init publishes the screen's handle in a static of GameStateManager, so a child process keeps
// that state out of the other tests. A failed ASSERT leaves only the lambda.
TEST(HUDLoadingScreen, DotsCycleEveryHalfSecondAndTheScreenHoldsItsFlags) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("loading");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj o = sb.Spawn("HUDLoadingScreen", LoadingParams(0));
        ASSERT_TRUE(sb.Start());
        HUDLoadingScreen* h = sandboxtest::LogicOf<HUDLoadingScreen>(sb, o);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GameStateManager::smuiLoadingScreenId, sb.Handle(o)) << "published by Init";
        sb.Send(o, GameMessages::kMsg_Activate);
        std::vector<std::string> seen;
        std::vector<uint32_t> frames;
        // Forty steps of 0.1 s cover 4 s. With a change every six frames that yields about six
        // changes, enough for the five compared below.
        for (int i = 0; i < 40; ++i) {
            const std::string before = h->GetDots();
            const size_t lines = LoadingLines(sb, "loading dots");
            sb.Step(0.1f);
            // A change is recognised by a new trace line, not by comparing strings, so the frame
            // noted is the one in which the screen reported it.
            if (LoadingLines(sb, "loading dots") != lines) {
                seen.push_back(h->GetDots());
                frames.push_back(sb.Frame());
            }
            (void)before;
        }
        ASSERT_GE(seen.size(), 5u);
        // As DotsFor indices this is 0, 3, 2, 1, 0: the index counts down and wraps from 0 to 3.
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 5),
                  (std::vector<std::string>{"...", "", ".", "..", "..."}));
        // Five steps only reach 0.5 s, and the interval has to be exceeded, so the change falls on
        // the sixth.
        for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 6u) << "more than 0.5 s apart";
        // 0xFFFFFFFF marks a handle that is not held; the same value is expected again once the
        // screen is off.
        EXPECT_NE(h->GetPauseHandle(), 0xFFFFFFFFu);
        EXPECT_NE(h->GetBusyHandle(), 0xFFFFFFFFu);
        EXPECT_NE(h->GetInputHandle(), 0xFFFFFFFFu);
        EXPECT_NE(h->GetMusicHandle(), 0xFFFFFFFFu);
        EXPECT_EQ(h->GetCachedLoadingState(), 5u) << "no streaming manager: loaded";
        // Starts at 0 so that reading 1 proves the query was answered.
        std::vector<uint8_t> active(1, 0);
        sb.SendQuery(o, GameMessages::kMsg_IsActiveQuery, &active);
        EXPECT_EQ(active[0], 1);
        // A second activation while up stacks nothing.
        const uint32_t pause = h->GetPauseHandle();
        sb.Send(o, GameMessages::kMsg_Activate);
        sb.Step(0.1f);
        EXPECT_EQ(h->GetPauseHandle(), pause);
        // The byte chooses the way out: 0 leaves the screen, 1 waits for start.
        sb.Send(o, GameMessages::kMsg_Deactivate, {0});
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDLoadingScreen::kFadeOut) << "mode 0 ends behind the transition";
        // Two steps have passed in kFadeOut without reaching kOff; this message is what lets the
        // screen finish.
        sb.Send(o, GameMessages::kMsg_TransitionCovered, {0, 0, 0, 0});
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDLoadingScreen::kOff);
        EXPECT_EQ(h->GetPauseHandle(), 0xFFFFFFFFu);
        EXPECT_EQ(h->GetBusyHandle(), 0xFFFFFFFFu);
        EXPECT_EQ(h->GetMusicHandle(), 0xFFFFFFFFu);
    });
}

TEST(HUDLoadingScreen, HintsEachOnceBeforeAnyRepeat) {
    struct Case {
        const char* name;
        uint32_t hints;
        bool panel, nextTip;
    };
    const Case cases[] = {
        {"no hints: no panels", 0, false, false},
        {"one hint: no next-tip panel", 1, true, false},
        {"seven hints", 7, true, true},
        {"98 hints", 98, true, true},
        {"120 hints: the first 98", 120, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("hints");
            LogicSandbox sb(dir.Path());
            sb.Spawn("HUDManagerVK3380");
            // The windows are supplied even for zero hints, so a hidden panel there results from
            // the count and not from a missing window.
            const sandbox::Obj o = sb.Spawn("HUDLoadingScreen", LoadingParams(c.hints), LoadingWindows());
            ASSERT_TRUE(sb.Start());
            HUDLoadingScreen* h = sandboxtest::LogicOf<HUDLoadingScreen>(sb, o);
            ASSERT_NE(h, nullptr);
            sb.Send(o, GameMessages::kMsg_Activate);
            sb.Step(0.1f);
            const uint32_t n = c.hints < 98 ? c.hints : 98;
            EXPECT_EQ(h->GetHintCount(), n);
            EXPECT_EQ(h->IsHintPanelShown(), c.panel);
            EXPECT_EQ(h->IsNextTipShown(), c.nextTip);
            // Without hints the set below would still hold one value, and both the size and the
            // range check would fail.
            if (n == 0) return;
            // Activation has already shown the first hint, so n - 1 pages complete the round: six
            // calls for seven hints.
            std::set<uint32_t> shown = {h->GetShownHint()};
            for (uint32_t i = 1; i < n; ++i) {
                h->SetNextHint(false);
                EXPECT_TRUE(shown.insert(h->GetShownHint()).second) << "repeat after " << i;
            }
            EXPECT_EQ(shown.size(), n);
            // Together with the size check this proves that the values are exactly 0 to n - 1;
            // with 120 hints, 98 to 119 never appear.
            EXPECT_LT(*shown.rbegin(), n);
            // Also pins that the order is not reshuffled at the wrap. With a single hint the loop
            // above is skipped and paging returns the same hint.
            const uint32_t first = h->GetHintOrder()[0];
            h->SetNextHint(false);
            EXPECT_EQ(h->GetShownHint(), first) << "paging wraps round the order";
        });
    }
}

TEST(HUDLoadingScreen, OtherModesEndAtOnceAndAnswerInactive) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("modes");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        // Hints and windows are both present, so the hidden panel below is down to the mode alone.
        const sandbox::Obj o = sb.Spawn("HUDLoadingScreen", LoadingParams(3), LoadingWindows());
        ASSERT_TRUE(sb.Start());
        HUDLoadingScreen* h = sandboxtest::LogicOf<HUDLoadingScreen>(sb, o);
        ASSERT_NE(h, nullptr);
        // The second pass reuses the same screen and therefore depends on the first having ended
        // in kOff.
        for (uint8_t mode : {uint8_t(1), uint8_t(7)}) {
            SCOPED_TRACE(int(mode));
            sb.Send(o, GameMessages::kMsg_ActivateWithMode, {mode});
            sb.Step(0.1f);
            EXPECT_EQ(h->GetMode(), mode);
            EXPECT_EQ(h->GetCurrentState(), HUDLoadingScreen::kEnabled);
            EXPECT_EQ(h->GetMusicHandle(), 0xFFFFFFFFu) << "no audio status outside mode 0";
            EXPECT_FALSE(h->IsHintPanelShown());
            // Starts at 9, so a 0 must have been written by the answer.
            std::vector<uint8_t> active(1, 9);
            sb.SendQuery(o, GameMessages::kMsg_IsActiveQuery, &active);
            EXPECT_EQ(active[0], 0) << "0 outside mode 0 even while up";
            sb.Send(o, GameMessages::kMsg_Deactivate, {0});
            sb.Step(0.1f);
            EXPECT_EQ(h->GetCurrentState(), HUDLoadingScreen::kOff) << "at once, without transition";
        }
        // Checks the whole trace, so even a brief pass through the fade within a step would show.
        // The match is by text and must follow any rewording of that trace line.
        EXPECT_EQ(LoadingLines(sb, "loading FadeOut"), 0u);
        // kMsg_Activate with a nonzero byte: the simple screen.
        sb.Send(o, GameMessages::kMsg_Activate, {1});
        sb.Step(0.1f);
        EXPECT_EQ(h->GetMode(), 1);
    });
}

TEST(HUDLoadingScreen, WaitForStartGoesToPressStart) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("start");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj o = sb.Spawn("HUDLoadingScreen", LoadingParams(2));
        ASSERT_TRUE(sb.Start());
        HUDLoadingScreen* h = sandboxtest::LogicOf<HUDLoadingScreen>(sb, o);
        ASSERT_NE(h, nullptr);
        sb.Send(o, GameMessages::kMsg_Activate);
        sb.Step(0.1f);
        // With byte 1 the screen stays up and keeps its input handle while it waits.
        sb.Send(o, GameMessages::kMsg_Deactivate, {1});
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(), HUDLoadingScreen::kPressStart);
        EXPECT_NE(h->GetInputHandle(), 0xFFFFFFFFu);
    });
}

TEST(HUDMiniLoading, WithoutAnObjectTakesThePauseFlagOnly) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("mini");
        LogicSandbox sb(dir.Path());
        // Spawned without parameters, which is what leaves it with no object.
        const sandbox::Obj o = sb.Spawn("HUDMiniLoading");
        ASSERT_TRUE(sb.Start());
        HUDMiniLoading* h = sandboxtest::LogicOf<HUDMiniLoading>(sb, o);
        ASSERT_NE(h, nullptr);
        sb.Send(o, GameMessages::kMsg_Activate);
        sb.Step(0.1f);
        EXPECT_NE(h->GetPauseHandle(), 0xFFFFFFFFu);
        EXPECT_TRUE(sb.Calls("GLAPIEngine.SetIsInBlockingLoadingScreen").empty()) << "no object: never marked";
        sb.Send(o, GameMessages::kMsg_Deactivate);
        sb.Step(0.1f);
        EXPECT_EQ(h->GetPauseHandle(), 0xFFFFFFFFu);
        // The list was empty while the indicator was up, so this single call comes from the
        // deactivation.
        EXPECT_EQ(sb.Calls("GLAPIEngine.SetIsInBlockingLoadingScreen").size(), 1u) << "leaving still clears it";
    });
}

}  // namespace
