// The menus in the logic sandbox: the global menu bar, the options pages, input events, the
// costume cheats, the options screen and the controller layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobals.h"
#include "GameAssets/GameLogic/Common/HUD/Options/HUDOptionsScreen.h"
#include "GameAssets/GameLogic/Common/HUD/Options/OptionWindowComponents.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Misc/CheatsManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxClasses.h"
#include "Tools/Lib/HudDemoData/OptionsHudData.h"

namespace {

using sandboxtest::TraceLinesWith;

using sandbox::LogicSandbox;
using sandbox::Obj;

// Message payloads are raw bytes, so this copies the object's memory as it stands. It suits plain
// records without pointers to owned data, such as the message structs and the handle passed here.
template <class T>
std::vector<uint8_t> OptionsBytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// The game HUD's windows and the menus' data in package 2, the menu bar (by its name's CRC,
// with the ROM's parameter block) and the animation helper's template beside it.
struct MenuRig {
    // The order of the members matters: the sandbox is built from the directory's path, and
    // because members are destroyed in reverse it is gone before the directory is.
    testsupport::TestTempDir dir{"menus"};
    LogicSandbox sb{dir.Path()};
    Obj bar;
    MenuRig() {
        sandbox::SpawnOptions options;
        options.package = 2;
        options.name = "0xACCC1642";
        // Both callbacks below capture this shared pointer by value, so the data stays alive as
        // long as either of them does, whenever the sandbox calls them.
        auto data = std::make_shared<huddemo::GameHudData>();
        optionshud::AddOptionsHudData(*data);
        options.resources = [data](tools::PakWriter& w) { data->WriteResources(w); };
        options.streamed = [data](tools::PakWriter& w) { data->WriteStreamed(w); };
        std::vector<uint8_t> block;
        // The menu bar's parameter block is looked up by class name. Without a match the block
        // stays empty and the bar is spawned with no parameters.
        for (const optionshud::MenuObject& m : optionshud::OptionsMenuObjects())
            if (m.className == "HUDGlobals") block = m.block;
        bar = sb.Spawn("HUDGlobals", block, options);
        sb.Spawn("HUDAnimHelper", {}, {.package = 3, .name = "0x79891791"});
    }
    HUDGlobals* Bar() { return sandboxtest::LogicOf<HUDGlobals>(sb, bar); }
    // Bit i of each mask stands for entry i, and the defaults switch on all sixteen. The label
    // loop writes `count` elements, so the count must not exceed the size of ahLabels.
    void Open(int32_t count, int32_t highlight, uint16_t enabled = 0xFFFF, uint16_t visible = 0xFFFF) {
        HUDGlobalsMenuData d;
        d.iCount = count;
        d.iHighlight = highlight;
        d.uiEnabledMask = enabled;
        d.uiVisibleMask = visible;
        for (int32_t i = 0; i < count; ++i) d.ahLabels[i] = 0xFFFFFFFFu;
        sb.Send(bar, GameMessages::kMsg_HUDGlobalsOpen, OptionsBytes(d));
    }
    // At the default step of a thirtieth of a second, Run(30) is one second, the time the tests
    // allow the bar to finish opening.
    void Run(int frames, float dt = 1.0f / 30.0f) {
        for (int i = 0; i < frames; ++i) sb.Step(dt);
    }
};

TEST(HUDGlobals, CountZeroHidesEveryFrameAndStaysOpening) {
    test::RunInChildProcess([] {
        MenuRig r;
        ASSERT_TRUE(r.sb.Start());
        r.Run(2);
        r.Open(0, 0);
        r.Run(20);
        HUDGlobals* g = r.Bar();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetCurrentState(), HUDGlobals::kState_Opening);
        // The loop covers the full capacity and not the opened count, which is 0 and would check
        // nothing.
        for (uint32_t i = 0; i < HUDGlobals::kMaxEntries; ++i) EXPECT_FALSE(g->Element(i).mFrame.IsVisible()) << i;
    });
}

TEST(HUDGlobals, ArrowsFollowTheVisibleEntriesBesideTheHighlight) {
    test::RunInChildProcess([] {
        struct Case {
            const char* name;
            uint16_t visible;
            bool left, right;
        };
        // Three entries are opened with the highlight on entry 0. With the full mask entries 1 and
        // 2 lie to its right, so the right arrow alone shows; mask 0x0001 leaves just the
        // highlighted entry and no arrow.
        const Case cases[] = {{"entries after only", 0xFFFF, false, true}, {"nothing beside it", 0x0001, false, false}};
        MenuRig r;
        ASSERT_TRUE(r.sb.Start());
        r.Run(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The second case opens the same bar again while it is still showing the first, so the
            // arrows and the bar must also be switched off, not just left hidden.
            r.Open(3, 0, 0xFFFF, c.visible);
            r.Run(30);
            HUDGlobals* g = r.Bar();
            ASSERT_EQ(g->GetCurrentState(), HUDGlobals::kState_Idle);
            EXPECT_EQ(g->LeftArrow().IsVisible(), c.left);
            EXPECT_EQ(g->RightArrow().IsVisible(), c.right);
            EXPECT_EQ(g->HighlightBar().IsVisible(), c.left || c.right);
        }
    });
}

TEST(HUDGlobals, ADisabledEntryStaysGreyEvenHighlighted) {
    test::RunInChildProcess([] {
        MenuRig r;
        ASSERT_TRUE(r.sb.Start());
        r.Run(2);
        // Clearing bit 1 gives 0xFFFD, which disables entry 1, the one being highlighted. The cast
        // is there because the arithmetic is done in a wider type than the 16-bit mask.
        r.Open(3, 1, uint16_t(0xFFFF & ~0x2u));
        r.Run(30);
        HUDGlobals* g = r.Bar();
        const RGBA c = g->ElementColor(1);
        EXPECT_EQ(c.r, 135);
        EXPECT_EQ(c.g, 135);
        EXPECT_EQ(c.b, 135);
        EXPECT_EQ(c.a, 62);
        // The label has to carry the same colour as the entry, here as fractions: 135 / 255 is
        // about 0.529 and 62 / 255 about 0.243.
        const BUVector4 label = g->Element(1).mLabel.GetColor();
        EXPECT_NEAR(label.x, 135.0f / 255.0f, 1e-3f);
        EXPECT_NEAR(label.w, 62.0f / 255.0f, 1e-3f);
        EXPECT_NEAR(g->GetElementOpacity(1), 62.0f / 255.0f, 1e-6f);
        // Entry 0 has the same grey of 135 but full alpha, so it is the alpha that tells a
        // disabled entry from one that is merely not highlighted.
        EXPECT_EQ(g->ElementColor(0).a, 255);
        EXPECT_EQ(g->ElementColor(0).r, 135) << "enabled, not highlighted";
    });
}

TEST(HUDGlobals, TheStripSlidesOnlyBeyondItsToleranceAtTheMinimumSpeed) {
    test::RunInChildProcess([] {
        MenuRig r;
        ASSERT_TRUE(r.sb.Start());
        r.Run(2);
        r.Open(3, 1);
        r.Run(30);
        HUDGlobals* g = r.Bar();
        ASSERT_EQ(g->GetCurrentState(), HUDGlobals::kState_Idle);
        const float target = g->GetStripTargetX();
        // The two offsets, 0.004 here and 0.006 below, bracket the tolerance. The smaller one must
        // leave both the state and the position alone over three frames.
        g->Strip().SetPosX(target + 0.004f);
        r.Run(3);
        EXPECT_EQ(g->GetCurrentState(), HUDGlobals::kState_Idle);
        EXPECT_NEAR(g->Strip().GetPosX(), target + 0.004f, 1e-6f);
        g->Strip().SetPosX(target + 0.006f);
        r.Run(1);
        // Idle only requests the change in this frame, so the next state is checked and not the
        // current one. The strip starts to move in the following frame, which is why the position
        // is read in between.
        EXPECT_EQ(g->GetNextState(), HUDGlobals::kState_Moving) << "Idle noticed the distance";
        const float before = g->Strip().GetPosX();
        r.Run(1);
        // Five times the distance of 0.006 would be 0.03 per second, so the minimum of 0.1
        // applies. One frame then covers about 0.0033, which is less than the distance left, so
        // the strip does not stop early at its target.
        EXPECT_NEAR(before - g->Strip().GetPosX(), 0.1f / 30.0f, 1e-5f) << "max(0.1, 5 x 0.006) per second";
    });
}

// ---------------------------------------------------------------------------------------------
// Option pages: driven directly, with the input manager for the inputs.

struct PageRig {
    testsupport::TestTempDir dir{"pages"};
    LogicSandbox sb{dir.Path()};
    PageRig() {
        sb.Spawn("InputManagerVK3380", {}, {.package = 5, .name = "Input"});
        sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Echo"});
    }
    bool Start() {
        if (!sb.Start()) return false;
        // The pages are driven under mask 0x10. The input event tests further down use 0x2
        // instead, and there 0x10 yields no events.
        sb.World().SetInputMask(0x10);
        // The input manager takes over a few frames after its start.
        for (int i = 0; i < 4; ++i) sb.Step();
        return true;
    }
    // One frame with these inputs held (0 releases): the page's update runs after the step.
    template <class Page>
    bool Frame(Page& page, std::vector<std::pair<uint32_t, float>> inputs, float dt = 0.1f) {
        sb.BeginFrame();
        // Clearing these inputs first means that a frame holds just what the caller passed, and an
        // empty list is a release. The pages take 7 as the change of a value, 8 as the change of
        // row, 9 as select and 10 as back.
        for (uint32_t i : {7u, 8u, 9u, 10u, 21u}) sb.World().SetInput(i, 0.0f);
        for (const auto& [input, value] : inputs) sb.World().SetInput(input, value);
        // The page is updated after the inputs are set and before the sandbox steps, so it sees
        // this frame's inputs. True means that the page has ended and mucResult holds its outcome.
        const bool done = page.Update(dt);
        sb.Step(dt);
        return done;
    }
};

TEST(AudioOptions, SelectGivesOneWithoutAVolumeChangeAndZeroAfterOneEvenWhenMovedBack) {
    test::RunInChildProcess([] {
        PageRig r;
        ASSERT_TRUE(r.Start());
        r.sb.Step();
        {
            SCOPED_TRACE("rows only");
            AudioOptionsWindowComponent page;
            page.Create();
            page.Initialize(true);
            page.NotifyVisible(true);
            r.Frame(page, {{8, 1.0f}});
            r.Frame(page, {});
            r.Frame(page, {{8, -1.0f}});
            r.Frame(page, {});
            // The row went down and up again with a release after each move, and no volume was
            // touched. Select must then end the page as unchanged, so that nothing is saved for
            // mere browsing.
            EXPECT_TRUE(r.Frame(page, {{9, 1.0f}}));
            EXPECT_EQ(page.mucResult, kOptionResult_Unchanged);
        }
        {
            SCOPED_TRACE("moved and back");
            AudioOptionsWindowComponent page;
            page.Create();
            page.Initialize(true);
            page.NotifyVisible(true);
            r.Frame(page, {{7, -1.0f}});
            EXPECT_NEAR(AudioManager::smfUserSFXVolume, 0.9f, 1e-5f);
            // The volume goes from 1.0 to 0.9 and back to 1.0. The page still reports a change
            // below, so the result depends on a step having been made and not on comparing the
            // final volume with the first.
            r.Frame(page, {{7, 1.0f}});
            EXPECT_NEAR(AudioManager::smfUserSFXVolume, 1.0f, 1e-5f);
            r.Frame(page, {});
            EXPECT_TRUE(r.Frame(page, {{9, 1.0f}}));
            EXPECT_EQ(page.mucResult, kOptionResult_Changed);
        }
    });
}

TEST(AudioOptions, TheMusicVolumeReachesTheAudioAndTheSaveAndBackRestoresTheEntryVolumes) {
    test::RunInChildProcess([] {
        PageRig r;
        ASSERT_TRUE(r.Start());
        r.sb.Step();
        // Both volumes must be set before the page is initialised, because the values found on
        // entry are what back restores. They differ from each other, so a mix-up of the two would
        // show.
        AudioManager::smfUserMusicVolume = 0.8f;
        AudioManager::smfUserSFXVolume = 0.7f;
        {
            SCOPED_TRACE("back");
            AudioOptionsWindowComponent page;
            page.Create();
            page.Initialize(true);
            page.NotifyVisible(true);
            r.Frame(page, {{8, 1.0f}});
            r.Frame(page, {});
            r.Frame(page, {{8, 1.0f}});  // row 2, music
            r.Frame(page, {{7, -1.0f}});
            // No release lies between the two frames, yet both count: 0.8 goes to 0.7 and then to
            // 0.6. The rows above were moved with a release after each press.
            r.Frame(page, {{7, -1.0f}});
            EXPECT_NEAR(AudioManager::smfUserMusicVolume, 0.6f, 1e-5f);
            EXPECT_TRUE(r.Frame(page, {{10, 1.0f}}));
            EXPECT_EQ(page.mucResult, kOptionResult_Cancelled);
            EXPECT_NEAR(AudioManager::smfUserMusicVolume, 0.8f, 1e-6f);
            EXPECT_NEAR(AudioManager::smfUserSFXVolume, 0.7f, 1e-6f);
            const auto calls = r.sb.Calls("APIAudio.SetMusicVolume");
            // The list must be checked before back() is used, as taking the last element of an
            // empty one is undefined.
            ASSERT_FALSE(calls.empty());
            EXPECT_NEAR(std::stof(calls.back().args), 0.8f, 1e-4f) << "the music plays at the entry volume again";
        }
        {
            SCOPED_TRACE("select");
            AudioOptionsWindowComponent page;
            page.Create();
            page.Initialize(true);
            page.NotifyVisible(true);
            r.Frame(page, {{8, 1.0f}});
            r.Frame(page, {});
            r.Frame(page, {{8, 1.0f}});
            // The previous block restored the music to 0.8, and this one builds on that: three
            // held frames of 0.1 each bring it to 0.5. The blocks therefore cannot be swapped or
            // run alone with the same numbers.
            for (int i = 0; i < 3; ++i) r.Frame(page, {{7, -1.0f}});
            r.Frame(page, {});
            EXPECT_TRUE(r.Frame(page, {{9, 1.0f}}));
            EXPECT_EQ(page.mucResult, kOptionResult_Changed);
            EXPECT_NEAR(std::stof(r.sb.Calls("APIAudio.SetMusicVolume").back().args), 0.5f, 1e-4f);
            GameManagerSaveData saved;
            GameManager::GetDataToSave(saved);
            EXPECT_NEAR(saved.fMusicVolume, 0.5f, 1e-5f) << "the save carries it";
            EXPECT_NEAR(saved.fSFXVolume, 0.7f, 1e-6f);
            // The trace is shared by both blocks, but this line holds the final volumes of the
            // second, so it must appear exactly once.
            EXPECT_EQ(TraceLinesWith(r.sb, "[gamehud] volume music 0.50 sfx 0.70 voice 1.00"), 1u);
        }
    });
}

TEST(AudioOptions, ALoadedSaveIsHeardAtItsVolumes) {
    test::RunInChildProcess([] {
        PageRig r;
        ASSERT_TRUE(r.Start());
        struct Case {
            const char* name;
            float saved, heard;
        };
        // The second case holds a value no slider can give, as a damaged save might. It has to be
        // limited on loading, so 7.0 is heard as 1.0.
        const Case cases[] = {{"music 0.30", 0.3f, 0.3f}, {"out of range", 7.0f, 1.0f}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            GameManagerSaveData g;
            g.fMusicVolume = c.saved;
            GameManager::SetLoadedData(g, false);
            EXPECT_NEAR(AudioManager::smfUserMusicVolume, c.heard, 1e-6f);
            // No step is run after the load, so the last call shows that loading itself passes the
            // volume on to the audio.
            EXPECT_NEAR(std::stof(r.sb.Calls("APIAudio.SetMusicVolume").back().args), c.heard, 1e-4f);
        }
    });
}

TEST(AudioOptions, AVolumeOutsideZeroToOneIsClampedOnRead) {
    // NaN needs a case of its own, because each ordered comparison with it is false and a simple
    // clamp can let it through. Here it reads as full volume.
    const float cases[][2] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {7.0f, 1.0f}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(AudioOptionsWindowComponent::ReadVolume(c[0]), c[1]);
    }
}

TEST(DifficultyOptions, TheLockedHardestIsRefusedAndTwoToZeroSendsOnlyTheOffMessage) {
    test::RunInChildProcess([] {
        PageRig r;
        ASSERT_TRUE(r.Start());
        r.sb.Step();
        {
            SCOPED_TRACE("locked");
            // Nothing is marked as completed here, which keeps difficulty 2 locked. The page still
            // lets the selection move from 1 to 2; the refusal comes with select.
            GameManager::smCompletedLevels[1] = 0;
            GameManager::smuiGameplayDifficulty = 1;
            DifficultyOptionsWindowComponent page;
            page.Create();
            page.Initialize(true);
            page.NotifyVisible(true);
            r.Frame(page, {{7, 1.0f}});
            EXPECT_EQ(page.muiSelected, 2u);
            r.Frame(page, {});
            EXPECT_FALSE(r.Frame(page, {{9, 1.0f}})) << "the page stays open";
            EXPECT_EQ(page.mucResult, kOptionResult_Pending);
            bool refused = false;
            // A refused select leaves no result behind, so the test looks for the lookup of the
            // cue's resource among the recorded calls. One match anywhere in the list is enough.
            for (const sandbox::Call& c : r.sb.Calls("APIResource.FindResourceFromCRC")) refused |= c.args == "12,1818791109";
            EXPECT_TRUE(refused) << "the refusal cue";
        }
        {
            SCOPED_TRACE("2 to 0");
            // The seventeen low bits are set, against 0 in the locked case, so difficulty 2 is a
            // permitted starting point.
            GameManager::smCompletedLevels[1] = 0x1FFFF;
            GameManager::smuiGameplayDifficulty = 2;
            DifficultyOptionsWindowComponent page;
            page.Create();
            page.Initialize(true);
            page.NotifyVisible(true);
            r.Frame(page, {{7, -1.0f}});
            r.Frame(page, {});
            r.Frame(page, {{7, -1.0f}});
            r.Frame(page, {});
            // The selection went 2, 1, 0 with a release after each press. The messages are counted
            // after select: passing through 1 adds none, and leaving 2 sends the off message once.
            EXPECT_TRUE(r.Frame(page, {{9, 1.0f}}));
            EXPECT_EQ(page.mucResult, kOptionResult_Changed);
            EXPECT_EQ(GameManager::smuiGameplayDifficulty, 0u);
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_HardestDifficultyOff"), 1u);
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_HardestDifficultyOn"), 0u);
        }
    });
}

TEST(GameOptions, TheSelectionNeverRestsOnTheDisabledFirstRow) {
    test::RunInChildProcess([] {
        PageRig r;
        ASSERT_TRUE(r.Start());
        r.sb.Step();
        GameOptionsWindowComponent page;
        page.Create();
        page.Initialize(true);
        page.NotifyVisible(true);
        // The page opens on row 1 because row 0 is disabled. Moving up from there has nowhere to
        // go, so the row must stay 1 and not wrap or land on 0.
        EXPECT_EQ(page.miRow, 1);
        r.Frame(page, {{8, -1.0f}});
        EXPECT_EQ(page.miRow, 1);
        r.Frame(page, {});
        // The failed move up left the selection on row 1, so this press changes that row's value.
        // If the row had moved, the camera setting checked below would stay as it was.
        r.Frame(page, {{7, 1.0f}});  // camera Y inverted
        r.Frame(page, {});
        EXPECT_TRUE(r.Frame(page, {{9, 1.0f}}));
        EXPECT_EQ(page.mucResult, kOptionResult_Changed);
        EXPECT_EQ(GameManager::smbCameraYAxisInverted, 1);
        GameManagerSaveData saved;
        GameManager::GetDataToSave(saved);
        EXPECT_EQ(saved.bCameraYAxisInverted, 1) << "the save carries it";
    });
}

// ---------------------------------------------------------------------------------------------
// Input events

struct EventRig {
    testsupport::TestTempDir dir{"events"};
    LogicSandbox sb{dir.Path()};
    Obj helper, listener;
    EventRig() {
        helper = sb.Spawn("InputEventHelper", {}, {.package = 2, .name = "0x3D88AD7E"});
        listener = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Listener"});
    }
    // The payload is the bare 32-bit handle. Registration does not check that the object exists,
    // which the capacity test uses with invented handles.
    void Register(uint32_t handle) { sb.Send(helper, GameMessages::kMsg_RegisterInputEvents, OptionsBytes(handle)); }
    // The frames (counted from `from`) on which the listener got events.
    std::vector<uint32_t> EventFrames() const {
        std::vector<uint32_t> frames;
        for (const std::string& l : sb.Trace()) {
            // Trace lines start with one character followed by the frame number, so the number is
            // read from the second character up to the first non-digit. Two events in one frame
            // give that frame twice, and the frames are absolute, so callers subtract their own
            // start.
            if (l.find("kMsg_InputEvent -> Listener") == std::string::npos) continue;
            frames.push_back(uint32_t(std::stoul(l.substr(1))));
        }
        return frames;
    }
};

TEST(InputEventHelper, AHeldAxisRepeatsAfterPointThreeThenEveryPointFifteen) {
    test::RunInChildProcess([] {
        EventRig r;
        ASSERT_TRUE(r.sb.Start());
        r.sb.World().SetInputMask(0x2);
        r.Register(r.sb.Handle(r.listener));
        r.sb.Step(0.05f);
        r.sb.BeginFrame();
        // The frame number is read after BeginFrame, so it is the frame in which the axis is first
        // held, and the first event falls at offset 0.
        const uint32_t start = r.sb.Frame();
        r.sb.World().SetInput(7, 1.0f);
        // Thirteen steps of 0.05 s cover the offsets 0 to 0.60 s. The repeats fall at 0.30, 0.45
        // and 0.60, and the next at 0.75 lies beyond the run.
        for (int i = 0; i < 13; ++i) r.sb.Step(0.05f);
        std::vector<uint32_t> seconds100;
        // A frame lasts 0.05 s, which is 5 hundredths, so the first repeat six frames after the
        // start becomes 30. Whole numbers allow an exact comparison.
        for (uint32_t f : r.EventFrames()) seconds100.push_back((f - start) * 5);
        EXPECT_EQ(seconds100, (std::vector<uint32_t>{0, 30, 45, 60})) << "hundredths of a second";
    });
}

TEST(InputEventHelper, TheEleventhRegistrationIsIgnoredAndTwiceMeansEachEventTwice) {
    test::RunInChildProcess([] {
        EventRig r;
        ASSERT_TRUE(r.sb.Start());
        r.sb.World().SetInputMask(0x2);
        InputEventHelper* h = sandboxtest::LogicOf<InputEventHelper>(r.sb, r.helper);
        ASSERT_NE(h, nullptr);
        const uint32_t listener = r.sb.Handle(r.listener);
        r.Register(listener);
        // The same handle is not filtered out: it takes a second place in the list, so one press
        // reaches the listener twice in the same frame.
        r.Register(listener);
        r.sb.Step();
        r.sb.BeginFrame();
        r.sb.World().SetInput(9, 1.0f);
        r.sb.Step();
        EXPECT_EQ(r.EventFrames().size(), 2u) << "registered twice";
        r.sb.World().SetInput(9, 0.0f);
        r.sb.Send(r.helper, GameMessages::kMsg_UnregisterInputEvents, OptionsBytes(listener));
        EXPECT_EQ(h->ListenerCount(), 0u) << "one unregistration removes both";
        // The list is empty at this point, so ten of the eleven invented handles fit and the last
        // is dropped. No step follows, so no event is sent to objects that do not exist.
        for (uint32_t i = 0; i < 11; ++i) r.Register(0x100 + i);
        EXPECT_EQ(h->ListenerCount(), 10u);
    });
}

TEST(InputEventHelper, NothingWhileTheMaskLacksTheMenuBit) {
    test::RunInChildProcess([] {
        EventRig r;
        ASSERT_TRUE(r.sb.Start());
        // 0x10 does not contain the bit 0x2 that the other event tests set. A button and an axis
        // are both held over ten steps, so neither a first event nor a repeat may slip through.
        r.sb.World().SetInputMask(0x10);
        r.Register(r.sb.Handle(r.listener));
        r.sb.Step();
        r.sb.BeginFrame();
        r.sb.World().SetInput(9, 1.0f);
        r.sb.World().SetInput(7, 1.0f);
        for (int i = 0; i < 10; ++i) r.sb.Step();
        EXPECT_TRUE(r.EventFrames().empty());
    });
}

// ---------------------------------------------------------------------------------------------
// Cheats

struct CheatRig {
    testsupport::TestTempDir dir{"cheats"};
    LogicSandbox sb{dir.Path()};
    Obj cheats;
    CheatRig() {
        sandbox::SpawnOptions manager{.package = 3, .name = "ChallengeManager"};
        // The options are filled with the class's resources first and passed to Spawn afterwards.
        // The name set above is what the trace shows as the receiver of the reward messages.
        sandbox::AddSandboxClassResources("SandboxChallengeManager", manager);
        sb.Spawn("SandboxChallengeManager", {}, manager);
        cheats = sb.Spawn("CheatsManagerVK3380", {}, {.package = 2});
    }
    void Enable(bool on) {
        // The switch is the first byte of an eight-byte payload, and the others stay 0. The step
        // after sending lets the manager run one frame with the new setting before any direction
        // is pressed.
        uint8_t payload[8] = {uint8_t(on ? 1 : 0), 0, 0, 0, 0, 0, 0, 0};
        sb.Send(cheats, GameMessages::kMsg_EnableCheatInput, std::vector<uint8_t>(payload, payload + 8));
        sb.Step();
    }
    // Presses the directions one by one: held for one frame, released for `gap` frames.
    void Enter(const std::vector<uint32_t>& directions, int gap = 2, float dt = 1.0f / 30.0f) {
        for (uint32_t d : directions) {
            sb.BeginFrame();
            sb.World().SetInput(d, 1.0f);
            sb.Step(dt);
            sb.BeginFrame();
            sb.World().SetInput(d, 0.0f);
            sb.Step(dt);
            // One released frame has already been stepped above, so the loop starts at 1. A gap of
            // 2 therefore gives two released frames, and a gap below 1 still gives one.
            for (int i = 1; i < gap; ++i) sb.Step(dt);
        }
    }
    uint32_t Recognised(uint32_t cheat) const {
        return TraceLinesWith(sb, "[game] cheat " + std::to_string(cheat) + " recognised");
    }
};

// The directions come from the manager's own table, so the tests follow it if it changes. The
// number must be a valid row, as nothing checks it here.
std::vector<uint32_t> Sequence(uint32_t cheat) {
    return std::vector<uint32_t>(std::begin(CheatsManagerVK3380::kSequences[cheat]),
                                 std::end(CheatsManagerVK3380::kSequences[cheat]));
}

TEST(Cheats, AFullSequenceIsRecognisedOnceResetsAndUnlocksAgainWhenEnteredTwice) {
    test::RunInChildProcess([] {
        CheatRig r;
        ASSERT_TRUE(r.sb.Start());
        r.sb.World().SetInputMask(0x2);
        r.Enable(true);
        r.Enter(Sequence(0));
        EXPECT_EQ(r.Recognised(0), 1u);
        CheatsManager* c = sandboxtest::LogicOf<CheatsManager>(r.sb, r.cheats);
        // The progress must return to 0 after recognition, or the second entry of the sequence
        // below could not start from its first step.
        EXPECT_EQ(c->ReachedStep(0), 0u) << "reset";
        EXPECT_EQ(CheatsManager::smbCheatIsActive[0], 1);
        r.Enter(Sequence(0));
        EXPECT_EQ(r.Recognised(0), 2u);
        // The payload is shown as hex bytes with the lowest first: 14 00 00 00 is 0x14, which is
        // 20. The count of 2 shows that a cheat already active still sends its reward again.
        EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_SetChallengeRewardState -> ChallengeManager 14000000"), 2u)
            << "costume 13's reward (20 in the map) each time";
        EXPECT_EQ(r.Recognised(1) + r.Recognised(2), 0u);
    });
}

TEST(Cheats, GapsExtraDirectionsAndDetectionOffDropTheProgress) {
    {
        struct Case {
            const char* name;
            bool enabled;
            int gapFrames;     // frames released between presses at 30 a second
            bool twoAtOnce;    // the fourth press holds a second direction too
        };
        // Each row spoils one condition of an otherwise correct entry. 45 frames at 30 a second
        // make the 1.5 s pause, while the usual gap of 2 frames is about 0.07 s.
        const Case cases[] = {{"1.5 s gap", true, 45, false}, {"two directions at once", true, 2, true},
                              {"detection off", false, 2, false}};
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            // Each case gets a child process of its own, so cheat state held in statics cannot
            // pass from one case to the next.
            test::RunInChildProcess([&k] {
            CheatRig r;
            ASSERT_TRUE(r.sb.Start());
            r.sb.World().SetInputMask(0x2);
            r.Enable(k.enabled);
            std::vector<uint32_t> seq = Sequence(0);
            for (size_t i = 0; i < seq.size(); ++i) {
                r.sb.BeginFrame();
                r.sb.World().SetInput(seq[i], 1.0f);
                // Input 33 is held together with the fourth direction of the sequence for one
                // frame. The right direction is down as well, so it is the extra one that must
                // spoil the entry.
                if (k.twoAtOnce && i == 3) r.sb.World().SetInput(33, 1.0f);
                r.sb.Step(1.0f / 30.0f);
                r.sb.BeginFrame();
                r.sb.World().SetInput(seq[i], 0.0f);
                r.sb.World().SetInput(33, 0.0f);
                r.sb.Step(1.0f / 30.0f);
                for (int g = 1; g < k.gapFrames; ++g) r.sb.Step(1.0f / 30.0f);
            }
            EXPECT_EQ(r.Recognised(0), 0u);
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_SetChallengeRewardState"), 0u);
            });
        }
    }
}

TEST(Cheats, ARepeatedDirectionNeedsTheReleaseBetweenItsSteps) {
    test::RunInChildProcess([] {
        {
            SCOPED_TRACE("held through both");
            CheatRig r;
            ASSERT_TRUE(r.sb.Start());
            r.sb.World().SetInputMask(0x2);
            r.Enable(true);
            // D held over four frames counts once: the second D never comes.
            r.sb.BeginFrame();
            r.sb.World().SetInput(31, 1.0f);
            for (int i = 0; i < 4; ++i) r.sb.Step(1.0f / 30.0f);
            r.sb.BeginFrame();
            r.sb.World().SetInput(31, 0.0f);
            r.sb.Step(1.0f / 30.0f);
            std::vector<uint32_t> rest = Sequence(1);
            // The first two steps are both D and were covered by the long hold, so the rest is
            // entered without them. Had the hold counted twice, the sequence would now be complete
            // and recognised.
            rest.erase(rest.begin(), rest.begin() + 2);
            r.Enter(rest);
            EXPECT_EQ(r.Recognised(1), 0u);
        }
    });
    test::RunInChildProcess([] {
        {
            SCOPED_TRACE("released between");
            CheatRig r;
            ASSERT_TRUE(r.sb.Start());
            r.sb.World().SetInputMask(0x2);
            r.Enable(true);
            // Enter releases each direction for two frames, so the two Ds arrive as separate
            // presses. Together with the case above this shows that the release makes the
            // difference.
            r.Enter(Sequence(1));
            EXPECT_EQ(r.Recognised(1), 1u);
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_SetChallengeRewardState -> ChallengeManager 15000000"), 1u);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The options screen and the controller layout

struct ScreenRig {
    testsupport::TestTempDir dir{"options"};
    LogicSandbox sb{dir.Path()};
    Obj screen, caller, saver;
    ScreenRig() {
        screen = sb.Spawn("HUDOptionsScreen", {}, {.package = 2, .name = "0xA32DFB24"});
        caller = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Caller"});
        saver = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Saver"});
    }
    HUDOptionsScreen* Screen() { return sandboxtest::LogicOf<HUDOptionsScreen>(sb, screen); }
    // No menu bar exists in this rig, so the test sends the bar's opened message itself. The steps
    // between let the screen act on one message before the next arrives. The caller's handle goes
    // along so that the screen can hand control back on closing.
    void Activate(uint32_t value) {
        OptionsScreenActivateData d{sb.Handle(caller), value};
        sb.Send(screen, GameMessages::kMsg_Activate, OptionsBytes(d));
        sb.Step();
        sb.Send(screen, GameMessages::kMsg_HUDGlobalsOpened);
        sb.Step();
    }
    void Event(uint32_t input, float value) {
        InputEvent e{input, value, 1};
        sb.Send(screen, GameMessages::kMsg_InputEvent, OptionsBytes(e));
    }
    // This plays a page that has ended, so the screen's reaction to a result code can be tested
    // without opening one. 0 stands for applied, 1 for unchanged and 2 for cancelled.
    void Result(uint8_t code) {
        BaseWindowComponentResult r{0, kWindowResult_Options, code};
        sb.Send(screen, GameMessages::kMsg_WindowResult, OptionsBytes(r));
        sb.Step();
    }
};

TEST(HUDOptionsScreen, EachOpeningHighlightsTheGameEntry) {
    test::RunInChildProcess([] {
        ScreenRig r;
        ASSERT_TRUE(r.sb.Start());
        r.Activate(5);
        EXPECT_EQ(r.Screen()->GetSelection(), 1u);
        r.Event(7, 1.0f);
        r.Event(7, 1.0f);
        // From entry 1 two presses lead to 3, the last one. A third press must stay there, so this
        // list does not wrap, unlike the preset choice in the controller layout.
        EXPECT_EQ(r.Screen()->GetSelection(), 3u);
        r.Event(7, 1.0f);
        EXPECT_EQ(r.Screen()->GetSelection(), 3u) << "no move past the last entry";
        r.Event(10, 1.0f);
        r.sb.Step();
        // The closed message is sent by hand for the same reason as the opened one. Control goes
        // back to the caller once, and the count would show a doubled hand-over.
        r.sb.Send(r.screen, GameMessages::kMsg_HUDGlobalsClosed);
        EXPECT_EQ(TraceLinesWith(r.sb, "send kMsg_OptionsScreenClosing -> Caller"), 1u);
        EXPECT_EQ(TraceLinesWith(r.sb, "send kMsg_Activate -> Caller"), 1u) << "control back to the caller";
        r.Activate(5);
        EXPECT_EQ(r.Screen()->GetSelection(), 1u);
    });
}

TEST(HUDOptionsScreen, OnlyResultZeroWritesThePermanentDataAndAutoSaveDecidesTheRequest) {
    test::RunInChildProcess([] {
        struct Case {
            const char* name;
            uint8_t code;
            bool autoSave;
            bool written, requested;
        };
        // The rows run from results that must write nothing to those that must. Auto-save affects
        // the request alone: with it off, an applied result still updates the permanent data.
        const Case cases[] = {{"unchanged", 1, true, false, false},
                              {"cancelled", 2, true, false, false},
                              {"applied", 0, true, true, true},
                              {"applied, auto-save off", 0, false, true, false}};
        ScreenRig r;
        ASSERT_TRUE(r.sb.Start());
        // The link needs the saver's handle, so that a save request has a receiver and shows up in
        // the trace under the name Saver.
        SaveGameManagerLink::smhSaveManager = r.sb.Handle(r.saver);
        // The game manager's record joins the save copies (as its object does when it starts).
        SaveDataManager::smParticipants.pfnGameGet = &GameManager::GetDataToSave;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.Activate(7);
            SaveGameManagerLink::smbAutoSave = c.autoSave;
            // The two volumes are made different before each result, so the stored one can turn
            // into 0.25 only if the data was written. Setting them again in each round hides what
            // an earlier case left behind.
            SaveDataManager::smPermanentData.mGame.fMusicVolume = 1.0f;
            AudioManager::smfUserMusicVolume = 0.25f;
            // The trace is not cleared between cases, so the number before the result is
            // subtracted from the number after it.
            const uint32_t before = TraceLinesWith(r.sb, "kMsg_SaveGameSaveRequest -> Saver");
            r.Result(c.code);
            EXPECT_EQ(SaveDataManager::smPermanentData.mGame.fMusicVolume == 0.25f, c.written);
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_SaveGameSaveRequest -> Saver") - before, c.requested ? 1u : 0u);
            EXPECT_EQ(r.Screen()->GetCurrentState(),
                      c.requested ? HUDOptionsScreen::kState_Saving : HUDOptionsScreen::kState_Active);
            if (c.requested) {
                // The saver is an echo, and the test answers for it. Without the saved message the
                // screen would stay in its saving state and the next case would start from there.
                r.sb.Send(r.screen, GameMessages::kMsg_SaveGameSaved);
                r.sb.Step();
                EXPECT_EQ(r.Screen()->GetCurrentState(), HUDOptionsScreen::kState_Active);
            }
        }
        SaveGameManagerLink::smbAutoSave = true;
    });
}

// A page that never ends.
class StuckPage : public BaseWindowComponent {
public:
    // An update that always returns false means the page does not finish, so it keeps its window
    // until it is removed. The test below uses that to occupy the slots.
    StuckPage() { Initialize(true, false); }
    void NotifyActive(bool) override {}
    bool Update(float) override { return false; }
};

TEST(HUDOptionsScreen, APageTheWindowManagerRefusesLeavesTheScreenActive) {
    test::RunInChildProcess([] {
        ScreenRig r;
        ASSERT_TRUE(r.sb.Start());
        // The test owns the pages, and the window manager is given plain pointers. They must live
        // through the steps that follow and until the manager has let go of them.
        std::vector<std::unique_ptr<StuckPage>> pages;
        for (uint32_t i = 0; i < HUDWindowManager::kSlotCount; ++i) {
            pages.push_back(std::make_unique<StuckPage>());
            ASSERT_NE(HUDWindowManager::AddComponent(pages.back().get()), HUDWindowManager::kNoWindow);
        }
        r.Activate(5);
        // Select on the highlighted game entry asks for a page while each slot is taken, so the
        // request must fail without leaving the screen waiting for a result that cannot come.
        r.Event(9, 1.0f);
        r.sb.Step();
        EXPECT_EQ(r.Screen()->GetCurrentState(), HUDOptionsScreen::kState_Active);
        EXPECT_EQ(TraceLinesWith(r.sb, "[gamehud] options: the game page was refused (no window free)"), 1u);
        r.Event(7, -1.0f);
        EXPECT_EQ(r.Screen()->GetSelection(), 0u) << "still usable";
        // The slots must be emptied before the vector is destroyed at the end of the block, or the
        // manager would be left with pointers to deleted pages.
        HUDWindowManager::RemoveAllComponents();
    });
}

TEST(HUDNewControlerLayout, WithOnePresetTheAxisIsIgnoredAndConfirmReportsOne) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("layout");
        LogicSandbox sb(dir.Path());
        const Obj layout = sb.Spawn("HUDNewControlerLayout", {}, {.package = 2, .name = "0xA9637E11"});
        sb.Spawn("HUDOptionsScreen", {}, {.package = 3, .name = "0xA32DFB24"});
        ASSERT_TRUE(sb.Start());
        // With a single preset there is nothing to choose, so the axis event below must leave the
        // selection at 0. The presets are set before the layout is activated.
        InputManager::smuiPresetCount = 1;
        InputManager::smuiPlayerCurrentControlPreset[0] = 0;
        sb.Send(layout, GameMessages::kMsg_Activate);
        sb.Step();
        HUDNewControlerLayout* l = sandboxtest::LogicOf<HUDNewControlerLayout>(sb, layout);
        ASSERT_NE(l, nullptr);
        InputEvent right{7, 1.0f, 1};
        sb.Send(layout, GameMessages::kMsg_InputEvent, OptionsBytes(right));
        EXPECT_EQ(l->GetSelectedPreset(), 0u);
        InputEvent select{9, 1.0f, 1};
        sb.Send(layout, GameMessages::kMsg_InputEvent, OptionsBytes(select));
        sb.Step();
        // The chosen preset equals the current one, so nothing is loaded. The window result is
        // still sent once, because the options screen has to learn that the page is over.
        EXPECT_EQ(TraceLinesWith(sb, "kMsg_LoadControlPreset"), 0u);
        EXPECT_EQ(TraceLinesWith(sb, "send kMsg_WindowResult -> "), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] options: game result 1"), 1u) << "confirmed, nothing changed";
        // One call switches the stereo display off and one switches it on again, so the counts
        // show that the pair is balanced over one opening.
        EXPECT_EQ(TraceLinesWith(sb, "GLAPI3DS.SetStereoActive 0"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "GLAPI3DS.SetStereoActive 1"), 1u) << "the stereo display back on";
    });
}

TEST(HUDNewControlerLayout, WithTwoPresetsTheSelectionWrapsAndAChangedPresetIsLoaded) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("layout2");
        LogicSandbox sb(dir.Path());
        const Obj layout = sb.Spawn("HUDNewControlerLayout", {}, {.package = 2, .name = "0xA9637E11"});
        sb.Spawn("HUDOptionsScreen", {}, {.package = 3, .name = "0xA32DFB24"});
        const Obj input = sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "InputManager"});
        ASSERT_TRUE(sb.Start());
        // The static handle points at the echo, so the request to load a preset is recorded
        // instead of being carried out.
        InputManager::smuiMyObjHandle = sb.Handle(input);
        InputManager::smuiPresetCount = 2;
        InputManager::smuiPlayerCurrentControlPreset[0] = 0;
        sb.Send(layout, GameMessages::kMsg_Activate);
        sb.Step();
        HUDNewControlerLayout* l = sandboxtest::LogicOf<HUDNewControlerLayout>(sb, layout);
        ASSERT_NE(l, nullptr);
        InputEvent left{7, -1.0f, 1};
        sb.Send(layout, GameMessages::kMsg_InputEvent, OptionsBytes(left));
        EXPECT_EQ(l->GetSelectedPreset(), 1u) << "wraps below 0";
        EXPECT_EQ(l->GetLoadedTex(), 0xFFFFFFFFu) << "no picture in the package: an empty frame";
        // Two more presses go from 1 to 0 and back to 1, which takes the selection over both ends.
        // It finishes on 1, different from the current preset 0, and so select has something to
        // load.
        sb.Send(layout, GameMessages::kMsg_InputEvent, OptionsBytes(left));
        sb.Send(layout, GameMessages::kMsg_InputEvent, OptionsBytes(left));
        EXPECT_EQ(l->GetSelectedPreset(), 1u);
        InputEvent select{9, 1.0f, 1};
        sb.Send(layout, GameMessages::kMsg_InputEvent, OptionsBytes(select));
        sb.Step();
        EXPECT_EQ(TraceLinesWith(sb, "send kMsg_LoadControlPreset -> InputManager"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "[gamehud] options: game result 0"), 1u) << "a changed preset";
    });
}

TEST(Cheats, TheDebugConsoleActivatesACheatByName) {
    test::RunInChildProcess([] {
        CheatRig r;
        ASSERT_TRUE(r.sb.Start());
        const std::string name = CheatsManagerVK3380::kCheatNames[2];
        std::vector<uint8_t> payload(name.begin(), name.end());
        // The iterators of a string leave out its terminator, so the closing zero has to be added
        // for a command that is read as C text.
        payload.push_back(0);
        r.sb.Send(r.cheats, GameMessages::kMsg_DebugConsoleCommand, payload);
        // Neither the input mask nor the cheat input was switched on in this test, so the console
        // works apart from the sequence detection. The flag is set as soon as the message is sent,
        // without a step.
        EXPECT_EQ(CheatsManager::smbCheatIsActive[2], 1);
        EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_SetChallengeRewardState -> ChallengeManager 16000000"), 1u)
            << "costume 21's reward (22 in the map)";
    });
}

}  // namespace
