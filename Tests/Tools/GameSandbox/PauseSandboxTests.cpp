// Pausing in the logic sandbox: the pause control's refusals and its abandoned and ended
// entries, the pause menu's entries, questions and quit, every request given back on every way
// out; the challenge medal and result panels.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/HUD/DebugPauseControl.h"
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeMedal.h"
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeResult.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/HUD/PauseMenu.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandboxtest::TraceLinesWith;

using sandbox::LogicSandbox;

// Message payloads here are raw host-order bytes, so the word is copied as it lies in memory:
// Word(1) gives the four bytes a handler reads back as 1. The length must match what the message
// expects, here one 32-bit word.
std::vector<uint8_t> Word(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The pad of one frame: the logic inputs down (with the mask they are read under) and the
// horizontal axis.
struct PausePad {
    // Each pair is {input, mask}, and both halves have to match a query. With {12, 1} in the set,
    // input 12 asked under mask 2 still reads as up. That is how a test chooses between START for
    // the pause control and START for the open menu.
    std::set<std::pair<int64_t, int64_t>> down;
    // Reaches the logic as the value of input 7 alone; the other inputs asked through GetInput
    // read 0.
    float horizontal = 0.0f;
};

// The pause's objects in a sandbox: the HUD manager, the window manager, the notification
// element, the pause control, the pause menu and the sandbox's menu bar.
struct PauseRig {
    LogicSandbox sb;
    PausePad pad;
    sandbox::Obj control, menu, bar, note;

    // Objects are spawned and the input answers installed here, but nothing runs until Start(),
    // which lets a test spawn objects of its own in between. Both answers capture `this` and read
    // `pad` at each call, so a change to `pad` counts from the next query and the rig must stay at
    // one address for as long as the sandbox runs.
    explicit PauseRig(const std::string& dir) : sb(dir) {
        sb.Spawn("HUDManagerVK3380");
        sb.Spawn("HUDWindowManager");
        note = sb.Spawn("HUDNotification", {}, {.name = "0x8704461A"});
        control = sb.Spawn("DebugPauseControl", {}, {.name = "0xD84632E3"});
        menu = sb.Spawn("PauseMenu", {}, {.name = "0xF706F3AF"});
        bar = sb.Spawn("SandboxMenuBar", {}, {.name = "0xACCC1642"});
        sb.Answer("APIInput.IsInputDown", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Without both an input and a mask there is no pair to look up, so a shorter call
            // reads as not down.
            if (c.values.size() < 2) return sandbox::Value::Int(0);
            return sandbox::Value::Int(pad.down.count({c.values[0].i, c.values[1].i}) != 0 ? 1 : 0);
        });
        sb.Answer("APIInput.GetInput", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(!c.values.empty() && c.values[0].i == 7 ? pad.horizontal : 0.0);
        });
    }
    // Returns false when the sandbox itself fails to start, and the tests assert on it before
    // touching the logic. The control is activated explicitly and given one frame to take that in;
    // only then can a pressed START mean anything to it.
    bool Start() {
        if (!sb.Start()) return false;
        sb.Send(control, kMsg_Activate);
        sb.Step(0.1f);
        return true;
    }
    // The logic is looked up at each call and not kept in the rig, so it is to be used after
    // Start().
    DebugPauseControl* Control() { return sandboxtest::LogicOf<DebugPauseControl>(sb, control); }
    PauseMenu* Menu() { return sandboxtest::LogicOf<PauseMenu>(sb, menu); }
    // One frame with an input down (read under `mask`).
    void Press(int64_t input, int64_t mask, float axis = 0.0f) {
        // The assignment replaces the whole set, so exactly one input is down for this frame. Both
        // members are cleared after the step, so a following Steps() sees the input released. Two
        // Press calls in a row have no released frame between them.
        pad.down = {{input, mask}};
        pad.horizontal = axis;
        sb.Step(0.1f);
        pad.down.clear();
        pad.horizontal = 0.0f;
    }
    // Frames of 0.1 s, the length Press uses too, so Steps(6) is 0.6 s of game time.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) sb.Step(0.1f);
    }
    // START, then until the menu bar is open and the main page reads input.
    void OpenMenu() {
        // START is read under mask 1 while the game runs. Once the menu is open, the tests press
        // the same input under mask 2 to resume. The press and the eight steps make nine frames,
        // and tests that expect a refusal use the same span to show that no pause came late.
        Press(12, 1);
        Steps(8);
    }
    // Queues a notification of that type and steps until it is displayed (Active).
    void ShowNotification(uint8_t type) {
        // Only the type is set; the other fields keep the defaults of the struct. The whole struct
        // is then sent as bytes, so its memory layout is the message format.
        HUDNotificationParams p;
        p.ucType = type;
        std::vector<uint8_t> bytes(sizeof p);
        std::memcpy(bytes.data(), &p, sizeof p);
        sb.Send(note, kMsg_QueueNotification, bytes);
        // The query comes before the step, so the rig stops on the first frame that reports the
        // notification active and does not use up its display time. The wait is limited to 20
        // frames, or 2 s.
        for (int i = 0; i < 20; ++i) {
            // The query writes its answer into this buffer. It is made anew with a zero each turn,
            // so an unanswered query counts as not active.
            std::vector<uint8_t> out(1, 0);
            sb.SendQuery(note, kMsg_IsNotificationActive, &out);
            if (out[0] != 0) return;
            sb.Step(0.1f);
        }
    }
    // Checks both sides of the bookkeeping: what the control and the menu believe they hold, and
    // what is really left in the shared game state. A request dropped from an object's own record
    // but never given back would pass the first two lines and fail the later ones. The checks are
    // EXPECTs, so one leak does not hide another.
    void ExpectNothingHeld() {
        EXPECT_FALSE(Control()->HoldsAnything()) << "the pause control gives everything back";
        EXPECT_FALSE(Menu()->HoldsAnything()) << "the pause menu gives everything back";
        EXPECT_FALSE(GameStateManager::IsPaused());
        EXPECT_EQ(GameStateManager::smInputMask.GetCount(), 0u) << "no input mask left";
        for (uint32_t layer : {kHUDLayer_Gameplay, kHUDLayer_Subtitles}) {
            // A layer without data has no forced actions to count, so it is passed over and does
            // not fail the test.
            HUDLayerData* d = HUDManager::GetLayerData(layer);
            // The message prints the low four bits of the layer constant to keep it short.
            if (d != nullptr) EXPECT_EQ(d->mForced.GetCount(), 0u) << "no forced action left on layer " << (layer & 0xF);
        }
    }
};

// The notification must be on display before START is pressed, because the refusal is decided from
// its state at that moment. The paused flag and the trace are both checked: a pause that began and
// ended within the nine frames would leave the flag clear but still leave its trace line.
TEST(DebugPauseControl, StartWhileANotificationIsActiveDoesNotPause) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        PauseRig r(dir.Path());
        ASSERT_TRUE(r.Start());
        r.ShowNotification(9);
        r.OpenMenu();
        EXPECT_FALSE(GameStateManager::IsPaused()) << r.sb.TraceText();
        EXPECT_EQ(TraceLinesWith(r.sb, "pause control: pause begins"), 0u);
        r.ExpectNothingHeld();
    });
}

TEST(DebugPauseControl, BusyKindsThatBlockAndThoseThatDoNot) {
    struct Case {
        const char* name;
        BusyFlag_e kind;
        int32_t session;
        bool pauses;
    };
    // The session matters only for kind 2, which appears twice with a different outcome: blocked
    // in session 0, not blocked in session 4. The window case uses session 4 to show that its
    // block does not depend on the first session.
    const Case cases[] = {
        {"kind 3 never blocks", kBusyFlag_CinematicVoice, 0, true},
        {"kind 2 outside the first session does not block", kBusyFlag_Cinematic, 4, true},
        {"kind 2 in the first session blocks", kBusyFlag_Cinematic, 0, false},
        {"a window blocks", kBusyFlag_Window, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session number and the busy flags are static state, so each case gets a process of
        // its own and cannot pass its flags on to the next.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("pause");
            PauseRig r(dir.Path());
            ASSERT_TRUE(r.Start());
            GameManager::smuiCurrentGameSession = c.session;
            // The flag is raised before START, so this tests the refusal to begin. A flag raised
            // once the pause has begun takes another path, tested below. The returned value
            // identifies this one request and is needed to remove it again.
            const uint32_t busy = GameStateManager::AddBusyFlag(c.kind);
            r.OpenMenu();
            EXPECT_EQ(GameStateManager::IsPaused(), c.pauses);
            // Counting the menu's own line shows that an accepted pause went all the way to an
            // open menu with entry 2 selected, and did not stop at the paused flag.
            EXPECT_EQ(TraceLinesWith(r.sb, "pause menu: open, selection 2"), c.pauses ? 1u : 0u);
            GameStateManager::RemoveBusyFlag(busy);
        });
    }
}

// Both ways in get the same busy flag at the same point of the entry. By START, the pause is given
// up before the menu is activated and everything is returned. From a tutorial, the entry goes on
// and the requested page is opened despite the flag.
TEST(DebugPauseControl, ABusyFlagDuringTheEntryAbandonsThePauseUnlessFromATutorial) {
    for (bool tutorial : {false, true}) {
        SCOPED_TRACE(tutorial ? "from a tutorial" : "by START");
        test::RunInChildProcess([tutorial] {
            testsupport::TestTempDir dir("pause");
            PauseRig r(dir.Path());
            ASSERT_TRUE(r.Start());
            if (tutorial) {
                r.sb.Send(r.control, kMsg_OpenPauseMenuPageFromTutorial, Word(1));
            } else {
                r.pad.down = {{12, 1}};
            }
            // Two steps are needed: in the first the control sees the input or the message and
            // asks for its active state, in the second it enters that state and the game is
            // paused. The input is released between them so that START is not read twice.
            r.sb.Step(0.1f);
            r.pad.down.clear();
            r.sb.Step(0.1f);
            ASSERT_TRUE(GameStateManager::IsPaused()) << "the pause begins at once";
            // Timing is the point here: the game is already paused, but the menu has not been
            // activated yet. Raised earlier, the flag would test the refusal; raised after the
            // entry, it would find the menu open.
            const uint32_t busy = GameStateManager::AddBusyFlag(kBusyFlag_Loading);
            r.Steps(6);
            if (tutorial) {
                EXPECT_EQ(TraceLinesWith(r.sb, "pause control: pause abandoned"), 0u);
                EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_PauseMenuOpenPage -> "), 1u) << r.sb.TraceText();
                EXPECT_TRUE(GameStateManager::IsPaused());
            } else {
                EXPECT_EQ(TraceLinesWith(r.sb, "pause control: pause abandoned"), 1u) << r.sb.TraceText();
                // The abandoned entry must not have woken the menu, otherwise a menu would stay
                // open without a pause behind it.
                EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_Activate -> PauseMenu"), 0u);
                GameStateManager::RemoveBusyFlag(busy);
                r.ExpectNothingHeld();
            }
        });
    }
}

// Covers the gap between asking for a state and entering it. An end request in that gap has to
// cancel the pending entry, yet must not run the end of a pause, since nothing was taken that
// could be given back.
TEST(DebugPauseControl, EndPauseDuringTheEntryLeavesIdleWithoutEndingAPauseNeverBegun) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        PauseRig r(dir.Path());
        ASSERT_TRUE(r.Start());
        r.pad.down = {{12, 1}};
        r.sb.Step(0.1f);  // Idle asks for Active
        r.pad.down.clear();
        r.sb.Send(r.control, kMsg_EndPause);  // before Active is entered
        r.Steps(6);
        // Neither line may appear. A begin without an end would mean the request was lost, and an
        // end without a begin would give back requests that were never made.
        EXPECT_EQ(TraceLinesWith(r.sb, "pause control: pause begins"), 0u);
        EXPECT_EQ(TraceLinesWith(r.sb, "pause control: pause ends"), 0u);
        EXPECT_EQ(r.Control()->GetCurrentState(0), uint16_t(DebugPauseControl::kIdle));
        r.ExpectNothingHeld();
        // The control is not stuck: the next START pauses, kMsg_EndPause ends it at once.
        r.OpenMenu();
        EXPECT_TRUE(GameStateManager::IsPaused());
        r.sb.Send(r.control, kMsg_EndPause);
        // Three frames are enough for an established pause to return to idle. The checks name the
        // control and the paused flag only, since the message ends the control's own part.
        r.Steps(3);
        EXPECT_EQ(r.Control()->GetCurrentState(0), uint16_t(DebugPauseControl::kIdle));
        EXPECT_FALSE(r.Control()->HoldsAnything());
        EXPECT_FALSE(GameStateManager::IsPaused());
    });
}

// Type 2 sends the hot key to the challenge information screen and not to a page of the pause
// menu. The test follows the whole trip: hot key, display message, screen open and game paused,
// then back, screen closed and every request returned.
TEST(DebugPauseControl, TheChallengeNotificationsHotKeyOpensTheChallengeInformationScreen) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        PauseRig r(dir.Path());
        // Spawned between the rig's constructor and Start(), so the extra screen and the result
        // panel are present from the first frame.
        const sandbox::Obj info = r.sb.Spawn("ChallengePauseMenu", {}, {.name = "0xCFD00100"});
        r.sb.Spawn("HUDChallengeResult");
        ASSERT_TRUE(r.Start());
        r.ShowNotification(2);
        // The hot key is read under mask 1, the one used while the game runs; the back input
        // further down is pressed under mask 2, as for the pause menu.
        r.Press(HUDNotification::kHotKeyInput, 1);
        r.Steps(10);
        EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_DisplayChallengeInfo -> "), 1u) << r.sb.TraceText();
        EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_OpenPauseMenuPage -> "), 0u) << "no pause page for type 2";
        EXPECT_EQ(TraceLinesWith(r.sb, "challenge pause menu: open (back allowed)"), 1u);
        EXPECT_TRUE(GameStateManager::IsPaused());
        ChallengePauseMenu* menu = sandboxtest::LogicOf<ChallengePauseMenu>(r.sb, info);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetCurrentState(0), uint16_t(ChallengePauseMenu::kActive));
        r.Press(10, 2);
        r.Steps(8);
        EXPECT_EQ(TraceLinesWith(r.sb, "challenge pause menu: closed (back)"), 1u);
        // Leaving the screen also shortens the notification that led to it, and this must be asked
        // for once only.
        EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_HalveNotificationTime -> "), 1u);
        EXPECT_FALSE(menu->HoldsAnything());
        r.ExpectNothingHeld();
    });
}

TEST(DebugPauseMenu, SelectionWrapsAndRepeatsFasterAfterASecond) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj menu = sb.Spawn("DebugPauseMenu", {}, {.name = "0x966FFACB"});
        float axis = 0.0f;
        // The answer reads the local `axis` by reference, so assigning it between steps is the
        // whole input script. This menu asks for input 8, while the rig's horizontal axis is input
        // 7.
        sb.Answer("APIInput.GetInput", [&axis](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            return sandbox::Value::Float(!c.values.empty() && c.values[0].i == 8 ? axis : 0.0);
        });
        ASSERT_TRUE(sb.Start());
        DebugPauseMenu* m = sandboxtest::LogicOf<DebugPauseMenu>(sb, menu);
        ASSERT_NE(m, nullptr);
        sb.Send(menu, kMsg_Activate);
        // 0.0625 s is 1/16 and exact in binary, so the repeat timers add up without rounding and
        // the frame numbers expected below are firm.
        sb.Step(0.0625f);
        ASSERT_EQ(m->Selection(), 0u);
        // Held down: a move at once, then every 0.5 s, and every 0.4 s once held over 1 s.
        axis = 1.0f;
        std::vector<uint32_t> moves;
        uint32_t last = m->Selection();
        // One frame more than the last expected move, so an early sixth move at frame 34 would be
        // caught too.
        for (uint32_t frame = 1; frame <= 34; ++frame) {
            sb.Step(0.0625f);
            if (m->Selection() != last) moves.push_back(frame), last = m->Selection();
        }
        // The gaps are 9, 9, 7 and 7 frames. Eight frames make exactly 0.5 s and do not yet
        // trigger a repeat; the ninth does. From frame 19 the axis has been down for over 1 s and
        // the interval is 0.4 s, or 6.4 frames, so the move falls on the seventh. The selection
        // runs 1, 2, 3, 4, 0.
        EXPECT_EQ(moves, (std::vector<uint32_t>{1, 10, 19, 26, 33}));
        EXPECT_EQ(m->Selection(), 0u) << "five moves down wrap to the first item";
        // Released, then up: wraps to the last item.
        axis = 0.0f;
        // A frame with the axis at rest ends the held period, so the push upwards starts afresh.
        sb.Step(0.0625f);
        axis = -1.0f;
        // Stops at the first change, before a repeat could carry the selection on from 4 to 3.
        for (int i = 0; i < 8 && m->Selection() == 0; ++i) sb.Step(0.0625f);
        EXPECT_EQ(m->Selection(), 4u);
    });
}

TEST(PauseMenu, EntriesSkipHiddenOnesAndStayAtTheEnds) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        PauseRig r(dir.Path());
        ASSERT_TRUE(r.Start());
        // Cleared before the menu opens so that the reward cannot be in the state that shows entry
        // 3. Without this the mask and the first step of the table would depend on the initial
        // reward data.
        ChallengeManager::smRewardDesc[ChallengeManager::kChallengeMapReward].ucFlags = 0;
        r.OpenMenu();
        PauseMenu* m = r.Menu();
        ASSERT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kMainMenuActive)) << r.sb.TraceText();
        // 0x77 is 0111 0111 in binary: bits 0, 1, 2, 4, 5 and 6 are set and bit 3 is clear.
        EXPECT_EQ(m->VisibleMask(), 0x77u) << "entry 3 hidden while reward 65 is not in state 1";
        struct Step {
            float axis;
            uint32_t selection;
        };
        for (const Step& s : {Step{1, 4}, Step{1, 5}, Step{1, 6}, Step{1, 6}, Step{-1, 5}, Step{-1, 4}, Step{-1, 2},
                              Step{-1, 1}, Step{-1, 0}, Step{-1, 0}}) {
            // One frame moves one entry. From the opening selection 2, a step down lands on 4
            // because 3 is hidden, and on the way back 4 goes to 2. At 6 and at 0 a further push
            // changes nothing; unlike the debug menu, this one does not wrap.
            r.Press(7, 2, s.axis);
            EXPECT_EQ(m->Selection(), s.selection);
        }
        // The resume closes everything again.
        r.Press(12, 2);
        r.Steps(6);
        r.ExpectNothingHeld();
        EXPECT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kInactive));
    });
}

TEST(PauseMenu, BackAndStartOnACompletedChallengeDoNothing) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pause");
        PauseRig r(dir.Path());
        ASSERT_TRUE(r.Start());
        // The three values together describe a finished challenge, and they are in place before
        // START so that the menu opens with the reduced set of entries.
        GameManager::smuiCurrentChallenge = 3;
        GameManager::smiChallengeMode = 1;
        GameManager::smbChallengeCompleted = 1;
        r.OpenMenu();
        PauseMenu* m = r.Menu();
        ASSERT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kMainMenuActive));
        // 0x52 is 0101 0010 in binary, leaving entries 1, 4 and 6. The usual opening entry 2 is
        // not among them, and the next visible one after it is 4.
        EXPECT_EQ(m->VisibleMask(), 0x52u);
        EXPECT_EQ(m->Selection(), 4u) << "RESUME is hidden: the selection moves to RESTART";
        // Both inputs that would normally resume are tried in turn, under the menu's own mask.
        // With RESUME hidden they must not offer another way back into a challenge that is over.
        r.Press(10, 2);
        r.Press(12, 2);
        r.Steps(3);
        EXPECT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kMainMenuActive));
        EXPECT_TRUE(GameStateManager::IsPaused());
    });
}

TEST(PauseMenu, RestartQuestionAnswers) {
    for (uint8_t answer : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(answer != 0 ? "yes: the level restarts" : "no: back with the selection unchanged");
        test::RunInChildProcess([answer] {
            testsupport::TestTempDir dir("pause");
            PauseRig r(dir.Path());
            ASSERT_TRUE(r.Start());
            r.OpenMenu();
            PauseMenu* m = r.Menu();
            // One push takes the selection from 2 to 4, over the hidden entry 3. Input 9 then
            // confirms it, and the question state is entered by the following step.
            r.Press(7, 2, 1.0f);
            ASSERT_EQ(m->Selection(), 4u);
            r.Press(9, 2);
            r.sb.Step(0.1f);
            ASSERT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kQuestion));
            // The test answers in place of the window. The first field must be the question the
            // menu is waiting for, so it is asked from the menu itself once the question has been
            // opened.
            BaseWindowComponentResult result{m->RestartQuestion(), kWindowResult_YesNo, answer};
            std::vector<uint8_t> payload(sizeof result);
            std::memcpy(payload.data(), &result, sizeof result);
            r.sb.Send(r.menu, kMsg_WindowResult, payload);
            // The answer did not come from the window, so the window is still up and has to be
            // cleared away by hand.
            HUDWindowManager::RemoveAllComponents();
            if (answer == 0) {
                // A single step leads back from the question to the main page. The later resume
                // shows that a declined question leaves no request behind.
                r.sb.Step(0.1f);
                EXPECT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kMainMenuActive));
                EXPECT_EQ(m->Selection(), 4u);
                r.Press(12, 2);
                r.Steps(6);
                r.ExpectNothingHeld();
                return;
            }
            // Checked before any step, right after the answer: the requests must outlive the
            // question and be released only when the restart is through, eight frames later.
            EXPECT_TRUE(m->HoldsAnything()) << "the restart holds its busy and pause entries meanwhile";
            r.Steps(8);
            EXPECT_EQ(TraceLinesWith(r.sb, "pause menu: restart yes"), 1u);
            EXPECT_EQ(m->GetCurrentState(0), uint16_t(PauseMenu::kInactive)) << r.sb.TraceText();
            EXPECT_FALSE(m->HoldsAnything());
            EXPECT_FALSE(r.Control()->HoldsAnything());
        });
    }
}

TEST(PauseMenu, QuitSavesFirstOnlyWithAutoSave) {
    for (bool autoSave : {false, true}) {
        SCOPED_TRACE(autoSave ? "auto-save on" : "auto-save off");
        test::RunInChildProcess([autoSave] {
            testsupport::TestTempDir dir("pause");
            PauseRig r(dir.Path());
            const sandbox::Obj saver = r.sb.Spawn("SandboxEcho", {}, {.name = "Saver"});
            ASSERT_TRUE(r.Start());
            // The echo object plays the save manager, so a save request shows up in the trace as a
            // message to "Saver", and the test decides when the save is finished.
            SaveGameManagerLink::smhSaveManager = r.sb.Handle(saver);
            SaveGameManagerLink::smbAutoSave = autoSave;
            r.OpenMenu();
            PauseMenu* m = r.Menu();
            // Four pushes reach entry 6 whether or not entry 3 is visible: 2, 3, 4, 5, 6 or 2, 4,
            // 5, 6 and once more against the end.
            for (int i = 0; i < 4; ++i) r.Press(7, 2, 1.0f);
            ASSERT_EQ(m->Selection(), 6u);
            r.Press(9, 2);
            r.sb.Step(0.1f);
            BaseWindowComponentResult yes{m->QuitQuestion(), kWindowResult_YesNo, 1};
            std::vector<uint8_t> payload(sizeof yes);
            std::memcpy(payload.data(), &yes, sizeof yes);
            r.sb.Send(r.menu, kMsg_WindowResult, payload);
            HUDWindowManager::RemoveAllComponents();
            r.Steps(6);
            // After six frames the two paths must differ: with auto-save the request is out and
            // the quit is waiting for its answer; without it the quit has already happened and
            // nothing was asked of the saver.
            EXPECT_EQ(TraceLinesWith(r.sb, "kMsg_SaveGameSaveRequest -> Saver"), autoSave ? 1u : 0u) << r.sb.TraceText();
            EXPECT_EQ(TraceLinesWith(r.sb, "pause menu: quit to the front screen"), autoSave ? 0u : 1u);
            if (autoSave) {
                // The reply of the save manager is sent by the test. Only after it may the front
                // screen be reached, so a quit line before this point would mean the save was not
                // waited for.
                r.sb.Send(r.menu, GameMessages::kMsg_SaveGameSaved);
                r.Steps(6);
                EXPECT_EQ(TraceLinesWith(r.sb, "pause menu: quit to the front screen"), 1u);
            }
            EXPECT_EQ(TraceLinesWith(r.sb, "[game] reload level 3"), 1u);
            EXPECT_FALSE(r.Control()->HoldsAnything());
            EXPECT_FALSE(r.Menu()->HoldsAnything());
        });
    }
}

// ---- the challenge medal panel ----
std::vector<uint8_t> MedalInit(uint32_t type) {
    // Two words back to back: the name at byte 0, here all ones, and the type at byte 4.
    std::vector<uint8_t> b(8);
    const uint32_t name = 0xFFFFFFFFu;
    std::memcpy(b.data(), &name, 4);
    std::memcpy(b.data() + 4, &type, 4);
    return b;
}

// The layout is packed: a flag byte, then four words at offsets 1, 5, 9 and 13, which makes 17
// bytes. The words are unaligned, hence the byte copies; a plain struct of these fields would be
// padded and shift each word.
std::vector<uint8_t> StepStatus(uint32_t done, uint32_t total, uint32_t count, uint32_t target) {
    std::vector<uint8_t> b(17, 0);
    b[0] = 1;
    std::memcpy(b.data() + 1, &done, 4);
    std::memcpy(b.data() + 5, &total, 4);
    std::memcpy(b.data() + 9, &count, 4);
    std::memcpy(b.data() + 13, &target, 4);
    return b;
}

TEST(HUDChallengeMedal, TwoChangesDuringAPopGiveOneMorePopToTheLater) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("medal");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj medal = sb.Spawn("HUDChallengeMedal");
        ASSERT_TRUE(sb.Start());
        HUDChallengeMedal* h = sandboxtest::LogicOf<HUDChallengeMedal>(sb, medal);
        ASSERT_NE(h, nullptr);
        sb.Send(medal, kMsg_InitChallengeMedal, MedalInit(0));
        sb.Send(medal, kMsg_SetChallengeMedal, Word(3));
        // One second lets the panel slide in with its first medal. That first medal causes no pop,
        // which is why the count at the end is 2 and not 3.
        for (int i = 0; i < 10; ++i) sb.Step(0.1f);
        ASSERT_EQ(h->GetCurrentState(0), uint16_t(HUDChallengeMedal::kActive));
        sb.Send(medal, kMsg_SetChallengeMedal, Word(2));
        sb.Step(0.1f);
        ASSERT_EQ(h->GetCurrentState(0), uint16_t(HUDChallengeMedal::kChangeMedalIn));
        // Both changes arrive with no frame between them while the pop to 2 is running. There is
        // room for one pending medal, so 0 replaces 1, and 1 is never shown.
        sb.Send(medal, kMsg_SetChallengeMedal, Word(1));
        sb.Send(medal, kMsg_SetChallengeMedal, Word(0));
        EXPECT_TRUE(h->HasPendingMedal());
        // Three seconds cover the rest of the first pop and the whole of the second.
        for (int i = 0; i < 30; ++i) sb.Step(0.1f);
        EXPECT_EQ(h->PopCount(), 2u) << "one more pop, not two";
        EXPECT_EQ(h->CurrentMedalTexture(), h->MedalTextureFor(0)) << "to the later medal";
        EXPECT_EQ(h->MedalValue(), 0u);
        EXPECT_EQ(h->GetCurrentState(0), uint16_t(HUDChallengeMedal::kActive));
        EXPECT_EQ(TraceLinesWith(sb, "challenge medal pops to 0"), 1u);
        EXPECT_EQ(TraceLinesWith(sb, "challenge medal pops to 1"), 0u);
    });
}

TEST(HUDChallengeMedal, TimesObjectivesAndTheWayBackIn) {
    uint32_t m = 0, s = 0;
    // 125.5 s is 2 minutes and 5 seconds; the half second is dropped and not rounded up.
    HUDChallengeMedal::SplitTime(125.5f, m, s);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(s, 5u);
    HUDChallengeMedal::SplitTime(-3.0f, m, s);
    EXPECT_EQ(m + s, 0u) << "a negative time shows 0:00";
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("medal");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj medal = sb.Spawn("HUDChallengeMedal");
        ASSERT_TRUE(sb.Start());
        HUDChallengeMedal* h = sandboxtest::LogicOf<HUDChallengeMedal>(sb, medal);
        ASSERT_NE(h, nullptr);
        struct Case {
            uint32_t type;
            uint32_t args;
        };
        // The same status message goes out twice and only the type differs, so the number of text
        // arguments follows from the type: one for type 4, two for type 1.
        for (const Case& c : {Case{4, 1}, Case{1, 2}}) {
            SCOPED_TRACE("type " + std::to_string(c.type));
            sb.Send(medal, kMsg_InitChallengeMedal, MedalInit(c.type));
            sb.Send(medal, kMsg_UpdateChallengeStatus, StepStatus(1, 3, 5, 9));
            EXPECT_EQ(h->ObjectiveArgCount(), c.args);
        }
        sb.Send(medal, kMsg_SetChallengeMedal, Word(2));
        for (int i = 0; i < 10; ++i) sb.Step(0.1f);
        sb.Send(medal, kMsg_HideChallengeMedal);
        // The way out is only requested at this point. The appear message comes before the next
        // step, so it has to override a pending change, and one frame later the panel is on its
        // way in.
        ASSERT_EQ(h->GetNextState(0), uint16_t(HUDChallengeMedal::kOut));
        sb.Send(medal, kMsg_HUDAppear, {1});
        sb.Step(0.1f);
        EXPECT_EQ(h->GetCurrentState(0), uint16_t(HUDChallengeMedal::kIn)) << "back in while sliding out";
    });
}

// ---- the challenge result panel ----
TEST(HUDChallengeResult, TimesRowsAndCounts) {
    uint32_t m = 0, s = 0, h = 0;
    // The input counts hundredths of a second: 12345 is 2 x 6000 + 3 x 100 + 45.
    HUDChallengeResult::ConvertToTime(12345, m, s, h);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(s, 3u);
    EXPECT_EQ(h, 45u);
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("result");
        LogicSandbox sb(dir.Path());
        sb.Spawn("HUDManagerVK3380");
        const sandbox::Obj result = sb.Spawn("HUDChallengeResult");
        ASSERT_TRUE(sb.Start());
        HUDChallengeResult* r = sandboxtest::LogicOf<HUDChallengeResult>(sb, result);
        ASSERT_NE(r, nullptr);
        // The struct is sent whole each time. The fields of `info` therefore carry over from one
        // send to the next, and each part below changes only what it needs.
        auto send = [&](const HUDChallengeInfo& info) {
            std::vector<uint8_t> b(sizeof info);
            std::memcpy(b.data(), &info, sizeof info);
            sb.Send(result, kMsg_SetChallengeResultInfo, b);
        };
        HUDChallengeInfo info;
        info.uiType = 0;
        // Three equal values leave a single row to show, the last one, and it is centred at 0.5.
        info.auiMedalValues[0] = info.auiMedalValues[1] = info.auiMedalValues[2] = 500;
        send(info);
        EXPECT_FALSE(r->Row(0).bShown);
        EXPECT_FALSE(r->Row(1).bShown);
        EXPECT_TRUE(r->Row(2).bShown);
        EXPECT_FLOAT_EQ(r->Row(2).fX, 0.5f);
        EXPECT_EQ(r->Row(2).uiAlign, uint32_t(kHUDHAlign_Centre));
        // Medal values of 0 and in the wrong order keep the layout rules and divide nothing.
        info.auiMedalValues[0] = 0, info.auiMedalValues[1] = 900, info.auiMedalValues[2] = 0;
        send(info);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(r->Row(i).bShown);
        EXPECT_EQ(r->Row(0).uiAlign, uint32_t(kHUDHAlign_Left));
        // Counts 6 (medal 0), 5, 3, 2: range 6, range 4, single 2.
        info.uiType = 1;
        info.uiMedalValue0 = 6;
        info.auiMedalValues[0] = 5, info.auiMedalValues[1] = 3, info.auiMedalValues[2] = 2;
        send(info);
        // A row starts one below the value of the medal before it and is a range while that start
        // lies above its own value. Row 1 starts at 5 - 1 = 4 with 3 as its own value, a range;
        // row 2 starts at 3 - 1 = 2, equal to its own value, a single number. Row 0 starts at the
        // separate medal 0 value, 6.
        EXPECT_TRUE(r->RowIsRange(0));
        EXPECT_EQ(r->RowArgument(0), 6u);
        EXPECT_TRUE(r->RowIsRange(1));
        EXPECT_EQ(r->RowArgument(1), 4u);
        EXPECT_FALSE(r->RowIsRange(2));
        EXPECT_EQ(r->RowArgument(2), 2u);
        // A won medal flashes only once the fade-in has reached 0.3 s.
        info.ucResult = 2;
        info.uiNewMedal = 2;
        send(info);
        HUDChallengeResult::StartFadeIn();
        // The flash is asked to advance before the fade has moved at all; it must report
        // unfinished and leave its time at 0.
        EXPECT_FALSE(HUDChallengeResult::UpdateScale(0.1f));
        EXPECT_FLOAT_EQ(HUDChallengeResult::smfScaleTime, 0.0f) << "the flash stays hidden during the fade";
        // 0.2 s is short of the 0.3 s fade and returns false; the second call brings it to 0.4 s
        // and returns true, which releases the flash.
        EXPECT_FALSE(HUDChallengeResult::UpdateFade(0.2f));
        EXPECT_TRUE(HUDChallengeResult::UpdateFade(0.2f));
        EXPECT_FALSE(HUDChallengeResult::UpdateScale(0.1f));
        EXPECT_GT(HUDChallengeResult::smfScaleTime, 0.0f);
        EXPECT_FALSE(HUDChallengeResult::UpdateScale(0.1f));  // 0.15: turns down
        EXPECT_FALSE(HUDChallengeResult::UpdateScale(0.1f));
        // The flash time goes up to 0.15 and back down: 0.1, 0.15, 0.05, and the fourth update
        // reaches the end and returns true.
        EXPECT_TRUE(HUDChallengeResult::UpdateScale(0.1f));
    });
}

}  // namespace
