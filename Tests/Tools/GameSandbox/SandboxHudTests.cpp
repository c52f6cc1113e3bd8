// The game HUD: the window wrapper and its helpers, the HUD manager's forced-action
// resolution, the element base and the transition screen (in the logic sandbox).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDTransitionScreen.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Frames of the trace lines holding `part`.
std::vector<uint32_t> HudFrames(const sandbox::LogicSandbox& sb, const std::string& part) {
    // The match is a plain substring search and each matching line adds an entry. Two matches in
    // one frame therefore give that frame twice, and size() counts lines, not distinct frames.
    std::vector<uint32_t> frames;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) frames.push_back(uint32_t(std::stoul(l.substr(1))));
    }
    return frames;
}

// The HUD manager's records on arrays of the test's own, without any engine facade.
struct HudArrays {
    // The HUD manager keeps working on these arrays after the constructor, so the object must
    // outlive every manager call. The tests that use it run in a child process, which also keeps
    // the replaced static pointers out of the other tests.
    HUDElementData elements[kHUDElementCount];
    HUDLayerData layers[kHUDLayerCount];
    HudArrays() {
        gpAPIHUD = nullptr;
        gpAPILogic = nullptr;
        gpAPIGameObj = nullptr;
        HUDManager::UseArrays(elements, layers);
    }
    // An element taking part in the resolution: shown, with a wrapper.
    void Show(uint32_t id) {
        // Made-up handles, different for each id and between wrapper and base: element 5 gets
        // 0x105 and 0x205. No window stands behind them, so these tests can check records but not
        // windows.
        elements[id].hWrapper = 0x100 + id;
        elements[id].hBase = 0x200 + id;
        elements[id].bShown = 1;
    }
};

TEST(HUDWrapper, TimeAndNumberFormatsFollowTheLanguage) {
    struct Case {
        const char* name;
        uint32_t language, hours, shown;
        const char* suffix;
    };
    // Only the hour is passed on; the minutes in the names are for reading. Languages 1 and 14
    // turn 23 into 11, yet hour 0 stays 0 and does not become 12. Language 2 keeps 23 and gets an
    // empty suffix, not a null one.
    const Case cases[] = {{"23:59 in language 1", 1, 23, 11, " p.m."},
                          {"0:05 in language 1", 1, 0, 0, " a.m."},
                          {"23:59 in language 14", 14, 23, 11, "PM"},
                          {"23:59 in language 2", 2, 23, 23, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start values that no case expects, so an output the call forgets to write fails the
        // check.
        uint32_t shown = 99;
        const char* suffix = nullptr;
        HUD::TimeArgs(c.language, c.hours, &shown, &suffix);
        EXPECT_EQ(shown, c.shown);
        EXPECT_STREQ(suffix, c.suffix);
    }
    uint32_t g[4] = {};
    // The result is the index of the last group, which is also the number of separators: 1,234,567
    // gives 2 and 999 gives 0. Four entries are enough for any 32-bit value, as 4,294,967,295 has
    // four groups.
    EXPECT_EQ(HUD::NumberGroups(1234567, g), 2u);
    EXPECT_EQ(g[0], 1u);
    EXPECT_EQ(g[1], 234u);
    EXPECT_EQ(g[2], 567u);
    EXPECT_EQ(HUD::NumberGroups(999, g), 0u);
    EXPECT_EQ(HUD::NumberGroups(4000000000u, g), 3u);
    EXPECT_EQ(g[0], 4u);
}

TEST(HUDWrapper, AlphaColourAndPlacementOnSandboxWindows) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hudwrapper");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        HUD root;
        root.Create(kHUDWnd_Plain, 10);
        ASSERT_TRUE(root.IsValid());
        // The parent covers half the screen in each direction, so sizes relative to the parent and
        // sizes on the screen differ in the checks below.
        root.SetSizeAndPos(BURect(0.0f, 0.0f, 0.5f, 0.5f));
        HUD wnd;
        wnd.Create(kHUDWnd_Plain, root, 10);
        ASSERT_TRUE(wnd.IsValid());

        // Values outside 0 to 1 are clamped: 1.5 reads back as 1 and -0.2 as 0.
        wnd.SetAlpha(1.5f, false);
        EXPECT_FLOAT_EQ(wnd.GetAlpha(), 1.0f);
        wnd.SetAlpha(-0.2f, false);
        EXPECT_FLOAT_EQ(wnd.GetAlpha(), 0.0f);

        // Four different alphas, none equal to the 1.0 passed to SetRGB, so a call that also wrote
        // the alpha or mixed up the corners would show.
        const BUVector4 corners[4] = {BUVector4(1, 1, 1, 0.2f), BUVector4(1, 1, 1, 0.4f), BUVector4(1, 1, 1, 0.6f),
                                      BUVector4(1, 1, 1, 0.8f)};
        wnd.SetColors(corners);
        wnd.SetRGB(BUVector4(0.5f, 0.25f, 0.0f, 1.0f), false);
        BUVector4 back[4];
        wnd.GetColors(back);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(back[i].x, 0.5f);
            EXPECT_FLOAT_EQ(back[i].y, 0.25f);
            EXPECT_FLOAT_EQ(back[i].w, corners[i].w) << "corner " << i << " keeps its alpha";
        }

        // A window of 0.2 x 0.1 placed by its right-bottom corner at (0.5, 0.5).
        wnd.SetSizeAndPos(BURect(0.0f, 0.0f, 0.2f, 0.1f));
        // The position is that of the chosen corner, so the left-top corner comes out at 0.5 - 0.2
        // = 0.3 and 0.5 - 0.1 = 0.4.
        HUDUtil::SetPos(wnd.GetHandle(), 0.5f, 0.5f, kHUDHAlign_Right, kHUDVAlign_Bottom);
        EXPECT_NEAR(wnd.GetPosX(), 0.3f, 1e-6);
        EXPECT_NEAR(wnd.GetPosY(), 0.4f, 1e-6);
        // Centred horizontally, half the width is taken off: 0.5 - 0.1 = 0.4. The vertical value 2
        // gives the same y as the bottom alignment before it.
        HUDUtil::SetPos(wnd.GetHandle(), 0.5f, 0.5f, kHUDHAlign_Centre, HUDVAligns_e(2));
        EXPECT_NEAR(wnd.GetPosX(), 0.4f, 1e-6);
        EXPECT_NEAR(wnd.GetPosY(), 0.4f, 1e-6);

        // Width 0.5 inside a parent of width 0.5 under the root of width 1.
        wnd.SetSizeAndPos(BURect(0.0f, 0.0f, 0.5f, 0.5f));
        // Sizes multiply up the chain of parents: 0.5 of the child times 0.5 of the root is 0.25
        // of the screen.
        EXPECT_NEAR(HUDUtil::GetHUDScreenSize(wnd.GetHandle()).x, 0.25f, 1e-6);

        // An empty wrapper does nothing and answers neutral values.
        HUD none(0x12345678u);
        EXPECT_FALSE(none.IsValid());
        none.SetAlpha(0.5f, true);
        EXPECT_FLOAT_EQ(none.GetAlpha(), 0.0f);
        EXPECT_FALSE(none.IsVisible());
        none.Destroy();
        wnd.Destroy();
        EXPECT_FALSE(wnd.IsValid());
    });
}

TEST(GOUtilTest, PlacementDropsDegenerateDirectionsAndDistancesAreInclusive) {
    // Two parallel directions leave the sideways axis undefined, whatever their lengths, so no
    // orientation can be built from them.
    EXPECT_FALSE(GOUtil::CanOrient(BUVector3(0, 1, 0), BUVector3(0, 2, 0))) << "parallel: position only";
    EXPECT_TRUE(GOUtil::CanOrient(BUVector3(0, 1, 0), BUVector3(0, 0, 1)));
    EXPECT_FALSE(GOUtil::CanOrient(BUVector3(0, 0.0001f, 0), BUVector3(0, 0, 1))) << "too short";
    struct Case {
        const char* name;
        BUVector3 b;
        float distance;
        bool ignoreHeight, closer;
    };
    // The distance from the origin to (3, 4, 0) is exactly 5, so a limit of 5 still counts as
    // closer and 4.99 does not. With the height ignored, the 10 units along y drop out and 0 is
    // left.
    const Case cases[] = {{"3-4-5 at 5", BUVector3(3, 4, 0), 5.0f, false, true},
                          {"3-4-5 at 4.99", BUVector3(3, 4, 0), 4.99f, false, false},
                          {"height ignored", BUVector3(0, 10, 0), 1.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GOUtil::PositionsCloserThanValue(BUVector3(0, 0, 0), c.b, c.distance, c.ignoreHeight), c.closer);
    }
}

TEST(HUDManagerTest, OwnActionsWinTiesAndTheLowerLayerDecidesBetweenEqualLayers) {
    test::RunInChildProcess([] {
        struct Case {
            const char* name;
            uint32_t layerPriority;
            uint8_t expected;
        };
        // The element's own hide has priority 10. A layer show at 10 ties and loses to it; at 11
        // it is higher and wins.
        const Case cases[] = {{"layer show at 10", 10, kHUDForce_Hide}, {"layer show at 11", 11, kHUDForce_Show}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            HudArrays a;
            a.Show(5);
            HUDManager::AddHudToLayer(5, kHUDLayer_Gameplay);
            HUDManager::AddForceHUDAction(5, kHUDForce_Hide, 10);
            // The same call takes an element id or a layer id; the first argument alone decides
            // whose list the action joins.
            HUDManager::AddForceHUDAction(kHUDLayer_Gameplay, kHUDForce_Show, c.layerPriority);
            HUDManager::ResolveForcedActions(0.1f);
            EXPECT_EQ(a.elements[5].uiForcedType, c.expected);
        }
        HudArrays a;
        a.Show(8);
        HUDManager::AddHudToLayer(8, kHUDLayer_Gameplay);
        HUDManager::AddHudToLayer(8, kHUDLayer_Gauges);
        // The gauges' action goes in first and the gameplay action second, both at 30. Hide
        // winning shows that the order of adding actions does not settle a tie between layers.
        HUDManager::AddForceHUDAction(kHUDLayer_Gauges, kHUDForce_FadeOut, 30);
        HUDManager::AddForceHUDAction(kHUDLayer_Gameplay, kHUDForce_Hide, 30);
        // Priority 0 is the lowest used here. The element joins this layer only after the action
        // was added, and the show must still lose to the two actions at 30.
        const uint32_t zero = HUDManager::AddForceHUDAction(kHUDLayer_Cutscene, kHUDForce_Show, 0);
        HUDManager::AddHudToLayer(8, kHUDLayer_Cutscene);
        HUDManager::ResolveForcedActions(0.1f);
        EXPECT_EQ(a.elements[8].uiForcedType, kHUDForce_Hide) << "layer 2 before layer 6";
        // The handle belongs to the cutscene layer, so removing it from the gameplay layer must
        // not take away the hide that is stored there.
        HUDManager::RemoveForceHUDAction(kHUDLayer_Gameplay, zero);  // another record's handle: nothing
        HUDManager::ResolveForcedActions(0.1f);
        EXPECT_EQ(a.elements[8].uiForcedType, kHUDForce_Hide);
    });
}

TEST(HUDManagerTest, FullListsAndOutOfRangeIdsAreRefused) {
    test::RunInChildProcess([] {
        HudArrays a;
        // Ten actions fill the list of element 3. The next one is refused even at priority 99: a
        // full list does not push out weaker entries.
        for (int i = 0; i < 10; ++i) EXPECT_NE(HUDManager::AddForceHUDAction(3, kHUDForce_Hide, 30), kHUDForceActionFull);
        EXPECT_EQ(HUDManager::AddForceHUDAction(3, kHUDForce_Show, 99), kHUDForceActionFull);
        EXPECT_EQ(a.elements[3].mForced.GetCount(), 10u);
        EXPECT_EQ(HUDManager::AddForceHUDAction(43, kHUDForce_Hide, 30), kHUDForceActionFull);
        EXPECT_EQ(HUDManager::AddForceHUDAction(0xF000000Fu, kHUDForce_Hide, 30), kHUDForceActionFull);
        // These calls return nothing to check; they must simply ignore ids out of range. The
        // registration of 0x1234 under id 43 is looked up again further down.
        HUDManager::RemoveForceHUDAction(kHUDForceActionFull, 5);
        HUDManager::ShowHUDElement(1000, true);
        HUDManager::SetHUDElementID(43, 0x1234, kHUDLayer_Global);
        // Ids 0 to 39 make 40 attempts on a list for 32 members, so 32 to 39 are dropped and the
        // count stays at the limit.
        for (uint32_t id = 0; id < 40; ++id) HUDManager::AddHudToLayer(id, kHUDLayer_Subtitles);
        EXPECT_EQ(a.layers[4].uiMemberCount, kHUDLayerMaxMembers) << "the 33rd member is refused";
        HUDManager::AddHudToLayer(1, 0xF0000020u);
        // The element count stands for "not found". It is one past the last valid index, so a
        // caller must compare before indexing with it.
        EXPECT_EQ(HUDManager::FindElementId(0x1234), kHUDElementCount);
        // Of the kinds tried, 3 and 8 go to element 10, while 0, 9 and 200 end at element 9, so an
        // unknown kind still gets an element.
        EXPECT_EQ(HUDManagerVK3380::NotificationElement(3), 10u);
        EXPECT_EQ(HUDManagerVK3380::NotificationElement(8), 10u);
        EXPECT_EQ(HUDManagerVK3380::NotificationElement(9), 9u);
        EXPECT_EQ(HUDManagerVK3380::NotificationElement(200), 9u);
        EXPECT_EQ(HUDManagerVK3380::NotificationElement(0), 9u);
    });
}

TEST(HUDManagerTest, ForcedFadeOutDropsAlphaByFrameTimeAndEndsHidden) {
    test::RunInChildProcess([] {
        HudArrays a;
        a.Show(12);
        // Without this frame the fade below would not start from a settled alpha of 1 with no
        // transition pending.
        HUDManager::ResolveForcedActions(0.1f);  // first frame: fully shown
        EXPECT_FLOAT_EQ(a.elements[12].fAlpha, 1.0f);
        EXPECT_EQ(a.elements[12].bTransitionPending, 0);
        const uint32_t h = HUDManager::AddForceHUDAction(12, kHUDForce_FadeOut, 30);
        float previous = 1.0f;
        int frames = 0;
        // The pending flag is still 0 when the loop begins, because the new action is seen only by
        // the next resolve; the frames == 0 test lets the first pass in.
        while (a.elements[12].bTransitionPending != 0 || frames == 0) {
            HUDManager::ResolveForcedActions(0.1f);
            ++frames;
            // Ends the loop if the fade never finishes. Ten steps of 0.1 should do, and rounding
            // may add another.
            ASSERT_LE(frames, 12);
            // Alpha falls by the frame time, 0.1 here. The last step takes only what is left: from
            // 0.05 it drops by 0.05, not below zero.
            EXPECT_NEAR(previous - a.elements[12].fAlpha, previous > 0.1f ? 0.1f : previous, 1e-5);
            previous = a.elements[12].fAlpha;
        }
        // Compared exactly, since the fade must end on 0 and not on a small rounding remainder.
        EXPECT_EQ(a.elements[12].fAlpha, 0.0f);
        EXPECT_GE(frames, 10);
        // A show midway jumps to full alpha.
        HUDManager::RemoveForceHUDAction(12, h);
        // Priority 1 is enough because the fade-out at 30 was removed just before; with that still
        // in the list the show would lose.
        HUDManager::AddForceHUDAction(12, kHUDForce_Show, 1);
        HUDManager::ResolveForcedActions(0.1f);
        EXPECT_FLOAT_EQ(a.elements[12].fAlpha, 1.0f);
        // While a pause transition is held nothing resolves.
        const uint32_t pause = HUDManager::smPauseTransitionFlag.AddFlag(0);
        // At 50 this outranks the show at 1, so the type staying Show comes from the held flag and
        // not from the priorities.
        HUDManager::AddForceHUDAction(12, kHUDForce_Hide, 50);
        HUDManager::ResolveForcedActions(0.1f);
        EXPECT_EQ(a.elements[12].uiForcedType, kHUDForce_Show);
        // The flag is released with the handle AddFlag returned. The waiting hide was kept in the
        // list and takes effect on the next resolve.
        HUDManager::smPauseTransitionFlag.RemoveFlag(pause);
        HUDManager::ResolveForcedActions(0.1f);
        EXPECT_EQ(a.elements[12].uiForcedType, kHUDForce_Hide);
    });
}

// Fields that are not set here keep whatever the struct's own defaults give them. The bytes are
// copied out before the local goes away.
std::vector<uint8_t> TransitionRequest(float in, float hold, float out, uint32_t requester) {
    HUDTransitionScreenData r;
    r.fFadeIn = in;
    r.fHold = hold;
    r.fFadeOut = out;
    r.hRequester = requester;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + sizeof r);
}

// Runs the transition screen with the given requests (frame, fade-in, hold, fade-out) at
// 0.1 s per frame and answers the trace.
struct TransitionAt {
    // Counts the test loop, not the trace: loop value 1 is the frame the trace numbers as 2.
    uint32_t frame;
    // All three are in seconds.
    float in, hold, out;
};

TEST(HUDTransitionScreenTest, CoversFadesOutAndReleasesTheBusyFlagOnTime) {
    struct Case {
        const char* name;
        std::vector<TransitionAt> requests;
        float timeScale;
        // Trace frames (the request arrives in frame 2): covered notice, TransitOut, Inactive.
        uint32_t covered;
        uint32_t fadeOut;
        uint32_t inactive;
    };
    // At 0.1 s per frame the first case is covered in frame 6 after a fade-in over frames 2 to 6,
    // starts its fade-out in 17 and is done five frames later, in 22. With fade-in 0 it is covered
    // at once in 2, fades out from 12 and ends in 17. The covered notice and the fade-out are 11
    // frames apart in one case and 10 in the other, so work out new rows from the trace rather
    // than by adding durations.
    const Case cases[] = {
        {"0.5/1.0/0.5", {{1, 0.5f, 1.0f, 0.5f}}, 1.0f, 6, 17, 22},
        {"at time scale 0.5", {{1, 0.5f, 1.0f, 0.5f}}, 0.5f, 6, 17, 22},
        {"fade-in 0", {{1, 0.0f, 1.0f, 0.5f}}, 1.0f, 2, 12, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("transition");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj screen = sb.Spawn("HUDTransitionScreen");
            const sandbox::Obj requester = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Requester"});
            sb.SetTimeScale(c.timeScale);
            // The step passes scaled time, so every frame stands for 0.1 s of unscaled time. At
            // scale 0.5 it passes 0.05 and the expected frames stay the same, which shows that the
            // screen measures its durations without the scale.
            sb.Step(0.1f * c.timeScale);
            for (uint32_t f = 1; f < 40; ++f) {
                sb.BeginFrame();
                for (const TransitionAt& r : c.requests) {
                    if (r.frame != f) continue;
                    sb.Send(screen, kMsg_TransitionScreenRequest,
                            TransitionRequest(r.in, r.hold, r.out, sb.Handle(requester)));
                    // The payload byte 1 asks the element to appear; 0 asks it to disappear.
                    sb.Send(screen, kMsg_HUDAppear, {1});
                }
                sb.Step(0.1f * c.timeScale);
            }
            const std::vector<uint32_t> covered = HudFrames(sb, "send kMsg_TransitionCovered -> Requester");
            ASSERT_EQ(covered.size(), 1u) << sb.TraceText();
            EXPECT_EQ(covered[0], c.covered) << sb.TraceText();
            const std::vector<uint32_t> out = HudFrames(sb, "element 0 TransitOut");
            ASSERT_EQ(out.size(), 1u) << sb.TraceText();
            EXPECT_EQ(out[0], c.fadeOut) << sb.TraceText();
            const std::vector<uint32_t> inactive = HudFrames(sb, "element 0 Inactive");
            // At least two lines are expected here, so the last one marks the end of the
            // transition; the first may date from before the request.
            ASSERT_GE(inactive.size(), 2u) << sb.TraceText();
            EXPECT_EQ(inactive.back(), c.inactive) << sb.TraceText();
            // The busy flag counts its holders. Zero after the run means that the screen released
            // what it took, which would otherwise stay held after the screen has gone.
            EXPECT_EQ(GameStateManager::smBusyFlag.GetFlagCount(kBusyFlag_TransitionScreen), 0u);
            EXPECT_EQ(HudFrames(sb, "[gamehud] covered -> ").size(), 1u) << sb.TraceText();
        });
    }
}

TEST(HUDTransitionScreenTest, ASecondRequestDuringTheFadeOutFadesBackIn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("transition2");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj screen = sb.Spawn("HUDTransitionScreen");
        const sandbox::Obj requester = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Requester"});
        sb.Step(0.1f);
        for (uint32_t f = 1; f < 60; ++f) {
            sb.BeginFrame();
            // With the same durations as the first timing case, the fade-out runs from trace frame
            // 17 to 22. Loop value 18 is trace frame 19, which falls inside it.
            if (f == 1 || f == 18) {
                sb.Send(screen, kMsg_TransitionScreenRequest, TransitionRequest(0.5f, 1.0f, 0.5f, sb.Handle(requester)));
                sb.Send(screen, kMsg_HUDAppear, {1});
            }
            // Loop value 10 is trace frame 11, in the hold between the covered notice in 6 and the
            // fade-out in 17.
            if (f == 10) EXPECT_EQ(sb.Send(screen, kMsg_HUDIsVisible), 1);
            sb.Step(0.1f);
        }
        // Each request gets its own covered notice, even though the second one interrupts the
        // fade-out of the first.
        EXPECT_EQ(HudFrames(sb, "send kMsg_TransitionCovered -> Requester").size(), 2u) << sb.TraceText();
        const std::vector<uint32_t> in = HudFrames(sb, "element 0 TransitIn");
        ASSERT_EQ(in.size(), 2u) << sb.TraceText();
        EXPECT_NEAR(double(in[1]), 18.0, 1.0);
        const std::vector<uint32_t> inactive = HudFrames(sb, "element 0 Inactive");
        // The first request alone would be over in frame 22, so an end at 36 or later shows that
        // the second hold and fade-out ran as well.
        EXPECT_GE(inactive.back(), 36u) << "stays until the second request is done" << sb.TraceText();
        EXPECT_EQ(sb.Send(screen, kMsg_HUDIsVisible), 0) << sb.TraceText();
    });
}

}  // namespace

// Object, trigger and data utilities.
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/DecisionsHelper.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "BaseUtils/BUCrc.h"

namespace {

TEST(DataUtilTest, ReadsStopAtTheEndOfTheirBlock) {
    // Lowest byte first: 78 56 34 12 reads as 0x12345678 and 00 00 80 3f as 1.0f. The last two
    // bytes are too few for another word.
    const uint8_t data[] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3f, 1, 2};
    uint32_t word = 0;
    float f = 0.0f;
    // A read returns the position after the value, so calls can be chained, or null when the value
    // does not fit. After a failed read the output keeps its old value, here 7.
    EXPECT_EQ(DataUtil::ReadInt32(data, data + sizeof data, word), data + 4);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(DataUtil::ReadFloat(data + 4, data + sizeof data, f), data + 8);
    EXPECT_FLOAT_EQ(f, 1.0f);
    word = 7;
    EXPECT_EQ(DataUtil::ReadInt32(data + 8, data + sizeof data, word), nullptr) << "two bytes left";
    EXPECT_EQ(word, 7u);
    BUVector3 v(0, 0, 0);
    // Three floats need 12 bytes and the array has only 10.
    EXPECT_EQ(DataUtil::ReadVector(data, data + sizeof data, v), nullptr);

    struct Case {
        const char* name;
        uint32_t size;       // the header's size word
        uint32_t blockSize;  // bytes the caller has
        bool read;
    };
    // The size word counts the 8-byte header too, so 16 means a body of 8. 24 runs past the 16
    // bytes there are, and 4 would make the body size negative. 0xFFFFFFF0 is for a check that
    // adds the size to a position, where the sum could wrap around and look small.
    const Case cases[] = {{"exact block", 16, 16, true},
                          {"size past the block", 24, 16, false},
                          {"size below the header", 4, 16, false},
                          {"header cut", 16, 6, false},
                          {"huge size", 0xFFFFFFF0u, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is stored lowest byte first and reads as 0xC3D40004. The array always has 16
        // bytes; a cut block is made only by moving the end pointer.
        uint8_t block[16] = {0x04, 0x00, 0xD4, 0xC3};
        std::memcpy(block + 4, &c.size, 4);
        DataUtil::TaggedBlock tagged;
        const uint8_t* next = DataUtil::ReadTaggedBlock(block, block + c.blockSize, tagged);
        EXPECT_EQ(next != nullptr, c.read);
        if (c.read) {
            EXPECT_EQ(tagged.uiTag, 0xC3D40004u);
            EXPECT_EQ(tagged.uiBodySize, c.size - 8);
            EXPECT_EQ(next, block + c.size);
        }
    }
}

TEST(DecisionsHelperTest, ZeroWeightsAndExcludedDecisionsAreNeverPicked) {
    DecisionsHelper d;
    d.Add(10, 1.0f);
    d.Add(11, 0.0f);
    d.Add(12, 3.0f);
    uint32_t picked[3] = {};
    // Walks through all 32768 values instead of drawing at random, so the result is the same on
    // every run. Weights 1 and 3 split them into about 8192 and 24576, hence the ratio of 3.
    for (uint32_t r = 0; r <= 32767; ++r) {
        uint32_t index = 99;
        const DecisionInfo info = d.PickDecisionWith(r, &index);
        ASSERT_LT(index, 3u);
        ASSERT_EQ(info.uiDecision, 10 + index);
        ++picked[index];
    }
    EXPECT_EQ(picked[1], 0u);
    EXPECT_NEAR(double(picked[2]) / double(picked[0]), 3.0, 0.01);
    // The bit number is the decision's id, 10, and not its index 0 in the list. With 11 at weight
    // 0, only 12 is left to pick.
    d.muiExcludedMask = 1u << 10;
    for (uint32_t r = 0; r <= 32767; r += 97) EXPECT_EQ(d.PickDecisionWith(r, nullptr).uiDecision, 12u);
    // A forced decision wins even with weight 0. It is used up by the pick, so the second call
    // goes back to the weights and the mask.
    d.muiForced = 11;
    EXPECT_EQ(d.PickDecisionWith(0, nullptr).uiDecision, 11u) << "forced once";
    EXPECT_EQ(d.PickDecisionWith(0, nullptr).uiDecision, 12u);
    DecisionsHelper none;
    // With nothing to pick from, the id is 0xFFFFFFFF, so callers must test for it before using
    // the decision.
    EXPECT_EQ(none.PickDecisionWith(5, nullptr).uiDecision, 0xFFFFFFFFu);
    DecisionsHelper full;
    for (uint32_t i = 0; i < DecisionsHelper::kMaxDecisions; ++i) EXPECT_TRUE(full.Add(i, 1.0f));
    EXPECT_FALSE(full.Add(99, 1.0f));
}

// A class sending the actions of its parameter block from its constructor and on kMsg_Reset.
class ActionSenderForTest : public BaseObject {
public:
    explicit ActionSenderForTest(void* params) : BaseObject(1, params, false) {
        SetStateFn(0, nullptr, nullptr, nullptr);
        // Relies on the base class having taken the parameters in the initialiser list, as Send
        // reads them through GetParamData.
        Send();
    }
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_Reset) {
            Send();
            return 1;
        }
        return BaseObject::HandleMessage(message, data);
    }

private:
    void Send() {
        // The block begins with its size word; the action list follows.
        const uint8_t* block = static_cast<const uint8_t*>(GetParamData());
        if (block == nullptr) return;
        uint32_t size = 0;
        // The size word sets the end that SendActions gets as its limit, so it must cover the
        // whole block, itself included. Too large a value would let records behind the block pass.
        std::memcpy(&size, block, 4);
        const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(block + 4);
        TriggerUtil::SendActions(*list, nullptr, block, block + size);
    }
};
GL_LOGIC_FACTORY(ActionSenderForTest)

// The parameter block after its size word: the array header (table at +4, one element), the
// element starting with the table's stride word (target CRC at +16, offset word at +20) and the
// action record at +32.
std::vector<uint8_t> ActionBlock(uint32_t targetCRC, uint16_t recordOffset) {
    // Offsets here start behind the size word, so in the object's own block each lies 4 bytes
    // higher. The record offset counts from the offset word itself: 20 + 12 = 32 is the record,
    // with its action id 4 bytes in, at 36. An offset of 200 would lead to 220, far past the 40
    // bytes.
    std::vector<uint8_t> b(40, 0);
    const uint16_t header[2] = {4, 1};
    std::memcpy(b.data(), header, 4);
    const uint32_t stride = 20;
    std::memcpy(b.data() + 4, &stride, 4);
    std::memcpy(b.data() + 16, &targetCRC, 4);
    std::memcpy(b.data() + 20, &recordOffset, 2);
    const uint32_t action = 0x0A0B0C0Du;
    std::memcpy(b.data() + 36, &action, 4);
    return b;
}

TEST(TriggerUtilTest, ActionsArePostedFromAConstructorAndSentLater) {
    struct Case {
        const char* name;
        uint16_t recordOffset;
        bool delivered;
    };
    const Case cases[] = {{"record inside the block", 12, true}, {"record past the block", 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            // The class must be registered before it is spawned by name. Doing so in the child
            // keeps it out of the other tests' processes.
            ASSERT_TRUE(GLAddLogicClass("ActionSenderForTest", &GLInstanciateActionSenderForTest));
            testsupport::TestTempDir dir("actions");
            sandbox::LogicSandbox sb(dir.Path());
            sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Target"});
            ASSERT_TRUE(sb.Start());
            // The action names its target by the CRC of the object's name, so this string must
            // match the name of the echo object above.
            const uint32_t crc = BUCRCGenerate("Target");
            const sandbox::Obj sender = sb.Spawn("ActionSenderForTest", ActionBlock(crc, c.recordOffset));
            ASSERT_TRUE(sender.Valid());
            sb.Step();
            sb.BeginFrame();
            sb.Send(sender, kMsg_Reset);
            sb.Step();
            const size_t posted = HudFrames(sb, "kMsg_DoAction -> Target").size();
            // Two deliveries: one for the constructor and one for the reset message. With the bad
            // offset both attempts must leave no trace.
            EXPECT_EQ(posted, c.delivered ? 2u : 0u) << sb.TraceText();
            if (c.delivered) {
                const std::string text = sb.TraceText();
                // The constructor's action is posted in frame 0, before any step has run, while
                // the one from the message handler is sent directly in frame 2. The word after the
                // frame number tells the two ways apart.
                EXPECT_NE(text.find("F0 post q-1 kMsg_DoAction -> Target"), std::string::npos) << "from the constructor"
                                                                                           << text;
                EXPECT_NE(text.find("F2 send kMsg_DoAction -> Target"), std::string::npos) << "from a message" << text;
            }
        });
    }
}

TEST(DataUtilTest, AWorkBufferBlockGoesBackWithItsWholeSize) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("memalloc");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        void* p = DataUtil::MemAlloc(100, kMemAlloc_WorkBuffer);
        ASSERT_NE(p, nullptr);
        DataUtil::MemFree(p);
        DataUtil::MemFree(nullptr);
        // MemFree gets only a pointer, yet the call must report the full size: the 100 bytes asked
        // for plus 8 more make 108. Freeing null must add no call, hence the count of one.
        const std::vector<sandbox::Call> freed = sb.Calls("APIUtil.FreeWorkBuffer");
        ASSERT_EQ(freed.size(), 1u);
        EXPECT_EQ(freed[0].args.substr(0, 3), "108") << freed[0].args;
    });
}

}  // namespace

namespace {

// The parameter block of SandboxHudElement.
std::vector<uint8_t> ElementParams(uint32_t appear, uint32_t disappear, BURect home, float slideDuration) {
    // Two words, then five floats from offset 8: 8 + 20 = 28 bytes, without a size word. In the
    // tests below kind 3 slides, kind 1 fades and kind 0 is used where no transition is wanted.
    std::vector<uint8_t> b(28);
    const float f[5] = {home.x, home.y, home.width, home.height, slideDuration};
    std::memcpy(b.data(), &appear, 4);
    std::memcpy(b.data() + 4, &disappear, 4);
    std::memcpy(b.data() + 8, f, sizeof f);
    return b;
}

std::vector<uint8_t> FloatBytes(float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

HUDWndHandle BaseWindowOf(sandbox::LogicSandbox& sb, sandbox::Obj o) {
    // Without an answer the word stays 0xFFFFFFFF, so a silent element does not hand back a
    // leftover handle.
    std::vector<uint8_t> out(4, 0xFF);
    sb.SendQuery(o, kMsg_HUDGetBaseWindow, &out);
    HUDWndHandle h = kInvalidHUDWndHandle;
    std::memcpy(&h, out.data(), 4);
    return h;
}

TEST(BaseHUDElementTest, ASlideWithADurationArrivesOnTimeAtAnyTimeScale) {
    const float scales[] = {1.0f, 0.5f, 0.25f};
    for (float scale : scales) {
        SCOPED_TRACE(scale);
        test::RunInChildProcess([scale] {
            testsupport::TestTempDir dir("slide");
            sandbox::LogicSandbox sb(dir.Path());
            // The window travels from x = -0.2, just its own width left of the screen, to 0.1.
            // That is 0.3 in 0.5 s, or 0.6 units per second and 0.06 per step.
            const sandbox::Obj e = sb.Spawn("SandboxHudElement", ElementParams(3, 3, BURect(0.1f, 0.2f, 0.2f, 0.1f), 0.5f));
            sb.SetTimeScale(scale);
            sb.Step(0.1f * scale);
            const HUD wnd = HUD::FromHandle(BaseWindowOf(sb, e));
            ASSERT_TRUE(wnd.IsValid());
            sb.BeginFrame();
            sb.Send(e, kMsg_HUDAppear, {1});
            std::vector<float> xs;
            for (int f = 0; f < 8; ++f) {
                sb.Step(0.1f * scale);
                xs.push_back(wnd.GetPosX());
            }
            // The trace gives states as numbers: 2 is the way in and 0 is fully visible. The
            // frames between the two lines measure the slide.
            const std::vector<uint32_t> in = HudFrames(sb, "-> 2");
            const std::vector<uint32_t> visible = HudFrames(sb, "state 2 -> 0");
            ASSERT_EQ(in.size(), 1u) << sb.TraceText();
            ASSERT_EQ(visible.size(), 1u) << sb.TraceText();
            EXPECT_EQ(visible[0] - in[0], 5u) << "five steps of 0.1 s" << sb.TraceText();
            // Entered at x = -0.2 and moved once in the same frame; the engine's frame clock
            // rounds a scaled frame time slightly, hence the tolerance.
            EXPECT_NEAR(xs[0], -0.2f + 0.06f, 4e-3) << "starts left of the screen";
            // The positions run -0.14, -0.08, -0.02, 0.04 and then 0.1. The step that reaches home
            // is left out, as it may be cut to land exactly there; the last position is checked on
            // its own.
            for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 0.06f, 4e-3) << "0.6 units/s, step " << i;
            EXPECT_NEAR(xs.back(), 0.1f, 1e-6) << "ends home";
        });
    }
}

TEST(BaseHUDElementTest, ForcedFadesKeepTheirReferenceAndVisibilityLastsUntilInactive) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("forced");
        sandbox::LogicSandbox sb(dir.Path());
        // Appears without a transition and disappears with a fade, so the alpha is already 1 when
        // the forced fades begin.
        const sandbox::Obj e = sb.Spawn("SandboxHudElement", ElementParams(0, 1, BURect(0.1f, 0.1f, 0.2f, 0.1f), -1.0f));
        sb.Step(0.1f);
        const HUD wnd = HUD::FromHandle(BaseWindowOf(sb, e));
        sb.BeginFrame();
        sb.Send(e, kMsg_HUDAppear, {1});
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_FLOAT_EQ(wnd.GetAlpha(), 1.0f);
        EXPECT_EQ(sb.Send(e, kMsg_HUDIsVisible), 1);

        // A forced fade in without a forced fade out before it is ignored.
        sb.BeginFrame();
        sb.Send(e, kMsg_HUDForceFadeIn, FloatBytes(0.5f));
        sb.Step(0.1f);
        // State 4 is the forced fade in, so no line may lead into it yet.
        EXPECT_TRUE(HudFrames(sb, "-> 4").empty()) << sb.TraceText();

        // Two forced fade outs of 1 s: the second starts again from the first one's level.
        sb.BeginFrame();
        sb.Send(e, kMsg_HUDForceFadeOut, FloatBytes(1.0f));
        // Four steps of a 1 s fade bring the alpha to about 0.6; the limit of 0.85 leaves room for
        // a frame of delay.
        for (int i = 0; i < 4; ++i) sb.Step(0.1f);
        const float midway = wnd.GetAlpha();
        EXPECT_LT(midway, 0.85f);
        sb.BeginFrame();
        sb.Send(e, kMsg_HUDForceFadeOut, FloatBytes(1.0f));
        sb.Step(0.1f);
        sb.Step(0.1f);
        // Restarted from 1.0, the fade stands near 0.8 after two steps, above the level midway.
        // Had the second request taken the current alpha as its reference, it would have gone on
        // falling from there.
        EXPECT_GT(wnd.GetAlpha(), midway + 0.05f) << "the reference alpha stays 1.0" << sb.TraceText();
        // Twelve more steps outlast what is left of the 1 s fade.
        for (int i = 0; i < 12; ++i) sb.Step(0.1f);
        EXPECT_FLOAT_EQ(wnd.GetAlpha(), 0.0f);
        EXPECT_EQ(sb.Send(e, kMsg_HUDIsVisible), 0);

        // Back in; then a fade-out (kind 1) keeps the window flagged visible until Inactive.
        sb.BeginFrame();
        sb.Send(e, kMsg_HUDForceFadeIn, FloatBytes(0.2f));
        for (int i = 0; i < 4; ++i) sb.Step(0.1f);
        EXPECT_FLOAT_EQ(wnd.GetAlpha(), 1.0f);
        sb.BeginFrame();
        // Asks the element to disappear, which starts its fade of kind 1.
        sb.Send(e, kMsg_HUDAppear, {0});
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_EQ(sb.Send(e, kMsg_HUDIsVisible), 1) << "during TransitOut" << sb.TraceText();
        for (int i = 0; i < 12; ++i) sb.Step(0.1f);
        EXPECT_EQ(sb.Send(e, kMsg_HUDIsVisible), 0) << sb.TraceText();
    });
}

}  // namespace

namespace {

TEST(HUDManagerTest, RegistrationWrapsTheBaseWindowAndForcedActionsFadeTheWrapper) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("hudmanager");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj manager = sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj element = sb.Spawn("SandboxHudElement", ElementParams(0, 0, BURect(0.1f, 0.1f, 0.2f, 0.1f), -1.0f),
                                              {.package = 2, .name = "Gauge"});
        sb.Step(0.1f);
        // Checks that the spawned manager has put its own arrays behind the shared pointer; the
        // registration below writes into whatever that points to.
        ASSERT_EQ(HUDManager::smpHudsData, HUDManagerVK3380::smHUDElementsVK3380);
        const HUDWndHandle base = BaseWindowOf(sb, element);
        // Read before the registration, which slips a wrapper between the two windows: root,
        // wrapper, base. Afterwards the parent of the base window is the wrapper.
        const HUDWndHandle root = gpAPIHUD->GetParent(base);
        sb.BeginFrame();
        HUDManager::SetHUDElementID(5, sb.Handle(element), kHUDLayer_Gameplay);
        // Points into the manager's live record, so the checks further down see later changes
        // through the same pointer.
        const HUDElementData* r = HUDManager::GetElementData(5);
        ASSERT_NE(r->hWrapper, kInvalidHUDWndHandle);
        EXPECT_EQ(r->hBase, base);
        EXPECT_EQ(gpAPIHUD->GetParent(base), r->hWrapper);
        EXPECT_EQ(gpAPIHUD->GetParent(r->hWrapper), root);
        HUDManager::ShowHUDElement(5, true);
        // Showing and forcing only record the wish; the wrapper's visible flag is read after a
        // step in which the manager has resolved it.
        sb.Step(0.1f);
        EXPECT_NE(gpAPIHUD->WndGetFlags(r->hWrapper) & kHUDWndFlag_Visible, 0u);

        // The trigger action hides the gameplay extras (layers 6 and 12); element 5 is in 2.
        sb.BeginFrame();
        const uint32_t hide = HUDManager::AddForceHUDAction(kHUDLayer_Gameplay, kHUDForce_Hide, 30);
        sb.Step(0.1f);
        EXPECT_EQ(gpAPIHUD->WndGetFlags(r->hWrapper) & kHUDWndFlag_Visible, 0u);
        EXPECT_EQ(HudFrames(sb, "send kMsg_HUDForcedHide -> Gauge").size(), 1u) << sb.TraceText();
        EXPECT_EQ(HudFrames(sb, "[gamehud] layer 2 hide @30 (handle").size(), 1u) << sb.TraceText();
        sb.BeginFrame();
        // With the hide gone, the earlier ShowHUDElement counts again, so the element returns
        // without another call.
        HUDManager::RemoveForceHUDAction(kHUDLayer_Gameplay, hide);
        sb.Step(0.1f);
        EXPECT_NE(gpAPIHUD->WndGetFlags(r->hWrapper) & kHUDWndFlag_Visible, 0u);

        // The action id sits 4 bytes into the record, as in ActionBlock above.
        uint8_t action[8] = {};
        const uint32_t id = HUDManagerVK3380::kAction_HUDHideGameplayExtras;
        std::memcpy(action + 4, &id, 4);
        DoActionData doAction{};
        doAction.hSender = kInvalidGameObjHandle;
        // The payload carries this pointer and not the bytes, so the array must stay alive until
        // both sends are done.
        doAction.pAction = action;
        std::vector<uint8_t> payload(sizeof doAction);
        std::memcpy(payload.data(), &doAction, sizeof doAction);
        EXPECT_EQ(sb.Send(manager, kMsg_DoAction, payload), 1);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Gauges)->mForced.GetCount(), 1u);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Cutscene)->mForced.GetCount(), 1u);
        // The same action a second time must not add another entry, or the list would fill up and
        // one removal would no longer bring the layers back.
        sb.Send(manager, kMsg_DoAction, payload);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Gauges)->mForced.GetCount(), 1u) << "placed once";
        // A level reload takes back the action the trigger placed, so the extras do not stay
        // hidden in the reloaded level.
        sb.Send(manager, kMsg_LevelReload, {0});
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Gauges)->mForced.GetCount(), 0u);

        // Copied first, because r is the live record and unregistering clears it.
        const HUDWndHandle wrapper = r->hWrapper;
        HUDManager::UnsetHUDElementID(5);
        EXPECT_EQ(gpAPIHUD->GetParent(base), root) << "the base window goes back to its parent";
        EXPECT_FALSE(gpAPIHUD->WndExists(wrapper, nullptr, nullptr, nullptr));
        EXPECT_EQ(r->hElement, kInvalidGameObjHandle);
    });
}

}  // namespace

namespace {

TEST(HUDManagerTest, TheGameManagerTakesOverThePlainManagersRecordsAndRemovesIt) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("takeover");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj plain = sb.Spawn("HUDManager", {}, {.package = 2, .name = "PlainHud"});
        sb.Step(0.1f);
        ASSERT_NE(HUDManager::smTempHUDManagerHandle, kInvalidGameObjHandle);
        const GameObjHandle plainHandle = sb.Handle(plain);
        // The lookup gives back the same handle while the object lives and the invalid one once it
        // is gone; the last check of this test relies on that.
        ASSERT_EQ(gpAPIGameObj->GetGameObj(plainHandle, nullptr), plainHandle);
        // Leaves a forced action and a member in the plain manager's records, so that there is
        // something to lose in the handover.
        const uint32_t handle = HUDManager::AddForceHUDAction(kHUDLayer_Cutscene, kHUDForce_Hide, 10);
        HUDManager::AddHudToLayer(22, kHUDLayer_Cutscene);
        const sandbox::Obj game = sb.Spawn("HUDManagerVK3380", {}, {.package = 3, .name = "GameHud"});
        ASSERT_TRUE(game.Valid());
        sb.Step(0.1f);
        sb.Step(0.1f);
        EXPECT_EQ(HUDManager::smpHudLayerData, HUDManagerVK3380::smHudLayerData);
        // Fetched after the handover: a pointer taken earlier would still lead to the plain
        // manager's own records.
        const HUDLayerData* layer = HUDManager::GetLayerData(kHUDLayer_Cutscene);
        ASSERT_EQ(layer->mForced.GetCount(), 1u) << "the forced action survives the handover";
        // The handle must stay the same, because whoever placed the action still needs it to
        // remove the action later.
        EXPECT_EQ(layer->mForced.GetEntry(0).uiHandle, handle);
        EXPECT_EQ(layer->uiMemberCount, 1u);
        EXPECT_EQ(HUDManager::smTempHUDManagerHandle, kInvalidGameObjHandle);
        EXPECT_EQ(HUDManager::smuiMyHandle, sb.Handle(game));
        // The kill is checked one step after the handover itself.
        sb.Step(0.1f);
        EXPECT_EQ(gpAPIGameObj->GetGameObj(plainHandle, nullptr), kInvalidGameObjHandle)
            << "the plain manager is killed" << sb.TraceText();
    });
}

}  // namespace

namespace {

TEST(HUDTransitionScreenTest, ItsWindowShowsTheHighestKindsColourAtFullAlphaForAnInstantFadeIn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("transitionwnd");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        HUD quad;
        quad.Create(kHUDWnd_Plain, 100);
        // The window is registered under its CRC before the screen is spawned, so the screen can
        // find it when it starts.
        ASSERT_TRUE(GetHUDMgr()->SetWindowHandle(HUDTransitionScreen::kWindowCRC, quad.GetHandle()));
        const sandbox::Obj screen = sb.Spawn("HUDTransitionScreen");
        ASSERT_TRUE(screen.Valid());
        sb.Step(0.1f);
        EXPECT_FALSE(quad.IsVisible()) << "hidden until asked";

        auto request = [](float in, uint8_t kind, float r, float g, float b) {
            HUDTransitionScreenData d;
            d.fFadeIn = in;
            d.fHold = 1.0f;
            d.fFadeOut = 0.5f;
            d.fRed = r, d.fGreen = g, d.fBlue = b;
            d.uiKind = kind;
            std::vector<uint8_t> bytes(sizeof d);
            std::memcpy(bytes.data(), &d, sizeof d);
            return bytes;
        };
        sb.BeginFrame();
        // Kind 11 comes first and kind 9 second, so taking the latest request would show red. Blue
        // means that the higher kind wins, whatever the order.
        sb.Send(screen, kMsg_TransitionScreenRequest, request(0.0f, 11, 0.0f, 0.0f, 1.0f));
        sb.Send(screen, kMsg_TransitionScreenRequest, request(0.0f, 9, 1.0f, 0.0f, 0.0f));
        sb.Send(screen, kMsg_HUDAppear, {1});
        sb.Step(0.1f);
        EXPECT_TRUE(quad.IsVisible());
        const BUVector4 c = quad.GetColor();
        EXPECT_FLOAT_EQ(c.w, 1.0f) << "an instant fade-in shows full alpha at once";
        EXPECT_FLOAT_EQ(c.z, 1.0f) << "kind 11's blue, though queued first";
        EXPECT_FLOAT_EQ(c.x, 0.0f);
        // The fade-out: the alpha falls to 0 and the window is hidden again.
        float last = 1.0f;
        // The hold of 1.0 s and the fade-out of 0.5 s need about 15 frames, so 20 reach the end.
        // Alpha may stay level or fall but must not rise; the small margin is for rounding.
        for (int i = 0; i < 20; ++i) {
            sb.Step(0.1f);
            EXPECT_LE(quad.GetAlpha(), last + 1e-6f);
            last = quad.GetAlpha();
        }
        EXPECT_FLOAT_EQ(quad.GetAlpha(), 0.0f);
        EXPECT_FALSE(quad.IsVisible());
    });
}

TEST(HUDTransitionScreenTest, TheLowerScreensQuadFollowsTheUpperOneFrameByFrame) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("transitionlower");
        sandbox::LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        HUD quad, lower;
        quad.Create(kHUDWnd_Plain, 100);
        lower.Create(kHUDWnd_Plain, 100);
        ASSERT_TRUE(GetHUDMgr()->SetWindowHandle(HUDTransitionScreen::kWindowCRC, quad.GetHandle()));
        // The lower window is found by the CRC of its name, worked out here, while the upper one
        // has a ready-made constant.
        ASSERT_TRUE(GetHUDMgr()->SetWindowHandle(BUCRCGenerate(HUDTransitionScreen::kLowerWindowName), lower.GetHandle()));
        // Shown on purpose: otherwise the check that it is hidden would pass even if the screen
        // never touched it.
        lower.SetVisible(true);
        const sandbox::Obj screen = sb.Spawn("HUDTransitionScreen");
        ASSERT_TRUE(screen.Valid());
        sb.Step(0.1f);
        EXPECT_FALSE(lower.IsVisible()) << "hidden with the upper one until asked";

        HUDTransitionScreenData d;
        d.fFadeIn = 0.5f;
        d.fHold = 0.5f;
        d.fFadeOut = 0.5f;
        d.fRed = 0.25f;
        std::vector<uint8_t> bytes(sizeof d);
        std::memcpy(bytes.data(), &d, sizeof d);
        sb.BeginFrame();
        sb.Send(screen, kMsg_TransitionScreenRequest, bytes);
        sb.Send(screen, kMsg_HUDAppear, {1});
        sb.Step(0.1f);
        float brightest = 0.0f;
        bool seenVisible = false;
        // Fade-in, hold and fade-out of 0.5 s each take about 15 frames, so 25 also cover the time
        // after the end.
        for (int i = 0; i < 25; ++i) {
            sb.Step(0.1f);
            SCOPED_TRACE("frame " + std::to_string(i));
            if (quad.IsVisible()) {
                EXPECT_TRUE(lower.IsVisible());
                EXPECT_FLOAT_EQ(lower.GetAlpha(), quad.GetAlpha());
                EXPECT_FLOAT_EQ(lower.GetColor().x, quad.GetColor().x);
                // Shows that the comparison ran at least once; if the upper window never appeared,
                // the loop would pass without checking a thing.
                seenVisible = true;
            }
            brightest = std::max(brightest, lower.GetAlpha());
        }
        EXPECT_TRUE(seenVisible);
        EXPECT_FLOAT_EQ(brightest, 1.0f) << "fully covered in the hold";
        // Read after the end: the fade-out lowers the alpha and leaves the colour as it was.
        EXPECT_FLOAT_EQ(lower.GetColor().x, 0.25f) << "the request's colour";
        EXPECT_FALSE(quad.IsVisible());
        EXPECT_FALSE(lower.IsVisible()) << "hidden again with the upper one";
    });
}

}  // namespace
