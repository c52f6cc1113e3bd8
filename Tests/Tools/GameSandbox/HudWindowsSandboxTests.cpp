// Modal windows, dialogs, error popups, touch-button registrations, the end-of-level wait, the
// saving icon and the flip-books, in the logic sandbox.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/Common/HUD/HUDCheckpoint.h"
#include "GameAssets/GameLogic/Common/HUD/HUDPopupManager.h"
#include "GameAssets/GameLogic/Common/Manager/QuitGameManager.h"
#include "GameAssets/GameLogic/Common/Misc/SoftBodyRope.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/HUD/HUDSaving.h"
#include "GameAssets/GameLogic/Common/Manager/EndLevelManager.h"
#include "GameAssets/GameLogic/Common/Misc/AnimationUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/ClickableHUD.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Matching is by plain substring, so a short part can hit several lines. Tests that expect one
// line pass enough text to single it out. The lines are copied, so the result stays valid while
// the sandbox steps on.
std::vector<std::string> TraceWith(const sandbox::LogicSandbox& sb, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// A window that finishes when told; counts its deletions.
class ProbeComponent : public BaseWindowComponent {
public:
    // Both fade times are zeroed after Initialize, so a window opens and closes without fade
    // frames and the tests can wait a handful of frames for either.
    explicit ProbeComponent(bool callerOwned, int8_t priority = 0) {
        Initialize(callerOwned, false);
        mcPriority = priority;
        mfFadeInTime = 0.0f;
        mfFadeOutTime = 0.0f;
    }
    // The counter is shared by all probes and also counts those on a test's stack, so a test that
    // reads it resets it first and compares while its own stack probe is still alive.
    ~ProbeComponent() override { ++smiDeleted; }
    void NotifyActive(bool active) override { mbActive = active; }
    // Returning true is what ends the window, so setting mbDone closes it at its next update. The
    // update count shows whether the manager ever ran the component.
    bool Update(float) override {
        ++muiUpdates;
        return mbDone;
    }
    bool mbDone = false;
    bool mbActive = false;
    uint32_t muiUpdates = 0;
    static inline int smiDeleted = 0;
};

// Member order matters: the sandbox is built on the directory's path and, being declared later, is
// destroyed before the directory. Probes that a test declares after the rig die before it, so a
// test that leaves such windows open calls RemoveAllComponents before its body ends.
struct WindowRig {
    testsupport::TestTempDir dir{"windows"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj manager;
    WindowRig() {
        manager = sb.Spawn("HUDWindowManager", {}, {.package = 2, .name = "WindowManager"});
        // The template every window's object is copied from.
        sb.Spawn("BaseWindowComponentObj", {}, {.package = 2, .name = "0xA2243083"});
        sb.Spawn("InputManagerVK3380", {}, {.package = 5, .name = "Input"});
        sb.Step();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step();
    }
};

TEST(HudWindowManager, TheEleventhWindowIsRefused) {
    // The window manager is reached through static functions, so its slots belong to the process.
    // A child process per test keeps windows left by one test out of the next.
    test::RunInChildProcess([] {
        WindowRig r;
        std::vector<std::unique_ptr<ProbeComponent>> c;
        // The probes are caller-owned, so the vector alone deletes them. Indices 0 to 9 fill the
        // ten slots and index 10 is the one refused.
        for (int i = 0; i < 11; ++i) c.push_back(std::make_unique<ProbeComponent>(true));
        for (int i = 0; i < 10; ++i) EXPECT_NE(HUDWindowManager::AddComponent(c[i].get()), HUDWindowManager::kNoWindow);
        EXPECT_EQ(HUDWindowManager::AddComponent(c[10].get()), HUDWindowManager::kNoWindow);
        HUDWindowManager::RemoveAllComponents();
    });
}

TEST(HudWindowManager, PrioritiesTiesAndPushingAside) {
    test::RunInChildProcess([] {
        WindowRig r;
        ProbeComponent a(true), b(true), never(true, -1);
        // Added first so that it takes slot 0, which the check near the end looks up directly. Its
        // priority of -1 is below the 0 of a and b.
        HUDWindowManager::AddComponent(&never);
        const uint32_t ida = HUDWindowManager::AddComponent(&a);
        HUDWindowManager::AddComponent(&b);
        r.Run(4);
        // The low 16 bits of a window id are its slot, the number that TopSlot and WindowObject
        // work with. Here a and b both have priority 0, and a was added first.
        EXPECT_EQ(HUDWindowManager::TopSlot(), int32_t(ida & 0xFFFF)) << "ties go to the lower slot";
        EXPECT_TRUE(a.mbActive);
        // A higher priority pushes a aside: no result, not freed, and a opens again later.
        ProbeComponent high(true, 5);
        const uint32_t idh = HUDWindowManager::AddComponent(&high);
        r.Run(4);
        EXPECT_EQ(HUDWindowManager::TopSlot(), int32_t(idh & 0xFFFF));
        EXPECT_NE(HUDWindowManager::WindowObject(ida & 0xFFFF), kInvalidGameObjHandle) << "a keeps its slot";
        // Once high finishes, its slot is released and the choice is made again among the waiting
        // windows. The tie between a and b must then fall to a as before.
        high.mbDone = true;
        r.Run(4);
        EXPECT_EQ(HUDWindowManager::WindowObject(idh & 0xFFFF), kInvalidGameObjHandle) << "the finished window is freed";
        EXPECT_EQ(HUDWindowManager::TopSlot(), int32_t(ida & 0xFFFF)) << "a shows again";
        // The two are finished one after the other because a window only ends through its own
        // update, and b gets its turn when a is gone. After that only the -1 window is left, and
        // the six frames would let it show if its priority allowed that.
        a.mbDone = true;
        r.Run(4);
        b.mbDone = true;
        r.Run(6);
        EXPECT_NE(HUDWindowManager::WindowObject(0), kInvalidGameObjHandle) << "priority -1 is never shown, never done";
        EXPECT_EQ(never.muiUpdates, 0u);
        HUDWindowManager::RemoveAllComponents();
    });
}

TEST(HudWindowManager, EachWindowRunsInACopyOfTheTemplateKilledWithItsWindow) {
    test::RunInChildProcess([] {
        WindowRig r;
        ProbeComponent a(true);
        a.mucFlags |= BaseWindowComponent::kFlag_BusyWindow;
        const uint32_t id = HUDWindowManager::AddComponent(&a);
        // The handle is kept in a local because WindowObject answers with the invalid handle once
        // the window is freed, and the last checks still need the old one to ask whether the
        // object was killed.
        const GameObjHandle object = HUDWindowManager::WindowObject(id & 0xFFFF);
        r.Run(4);
        ASSERT_NE(object, kInvalidGameObjHandle);
        EXPECT_NE(object, GameObjHandle(id)) << "an engine object, not the slot's own state";
        EXPECT_FALSE(gpAPIGameObj->IsKilled(object, nullptr));
        EXPECT_TRUE(a.mbActive);
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Window), 1u) << "the copy holds the busy flag";
        a.mbDone = true;
        r.Run(6);
        EXPECT_EQ(HUDWindowManager::WindowObject(id & 0xFFFF), kInvalidGameObjHandle);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(object, nullptr));
        EXPECT_EQ(GameStateManager::GetBusyFlagCount(kBusyFlag_Window), 0u);
    });
}

TEST(HudWindowManager, WindowIdsDifferAcrossReusesOfASlot) {
    test::RunInChildProcess([] {
        WindowRig r;
        ProbeComponent a(true);
        // Already done before it is added, so the window closes at its first update without any
        // input and frees its slot within the six frames.
        a.mbDone = true;
        const uint32_t first = HUDWindowManager::AddComponent(&a);
        r.Run(6);
        const uint32_t second = HUDWindowManager::AddComponent(&a);
        // Equal low halves show the same slot was reused, so the ids must differ in their upper 16
        // bits. That is what lets a holder of the first id tell that its window is gone.
        EXPECT_EQ(first & 0xFFFF, second & 0xFFFF);
        EXPECT_NE(first, second);
        HUDWindowManager::RemoveAllComponents();
    });
}

TEST(HudWindowManager, OnlyHeapComponentsAreDeletedAndTheRequesterHearsOfTheFree) {
    test::RunInChildProcess([] {
        WindowRig r;
        const sandbox::Obj requester = r.sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Requester"});
        r.sb.Step();
        ProbeComponent::smiDeleted = 0;
        ProbeComponent own(true);
        // The order counts, as the deletion counter is not reset between the rounds: the
        // caller-owned round must leave it at 0, then the heap round raises it to 1.
        for (bool callerOwned : {true, false}) {
            SCOPED_TRACE(callerOwned ? "caller-owned" : "heap");
            // The object state is driven by messages directly, without the manager, so the test
            // decides when the free arrives and can send it twice.
            WindowObjectState obj;
            // The heap probe is handed over here: with callerOwned false, the window's object has
            // to delete it when told to free, and the test keeps no claim on it.
            BaseWindowComponent* c = callerOwned ? static_cast<BaseWindowComponent*>(&own) : new ProbeComponent(false);
            WindowInitializeMsg init{c, r.sb.Handle(requester), 0x00070003u};
            obj.HandleMessage(GameMessages::kMsg_WindowInitialize, &init);
            obj.HandleMessage(GameMessages::kMsg_WindowFreeComponent, nullptr);
            EXPECT_EQ(ProbeComponent::smiDeleted, callerOwned ? 0 : 1);
            obj.HandleMessage(GameMessages::kMsg_WindowFreeComponent, nullptr);
            EXPECT_EQ(ProbeComponent::smiDeleted, callerOwned ? 0 : 1) << "never a second delete";
        }
        // Four free messages were sent, two for each object, but only the first of each pair may
        // notify the requester, which makes two lines.
        EXPECT_EQ(TraceWith(r.sb, "send kMsg_WindowComponentFreed -> Requester").size(), 2u) << r.sb.TraceText();
    });
}

// Inputs of one frame: the world's values, seen as pressed when they went down this frame.
void Press(sandbox::LogicSandbox& sb, std::initializer_list<std::pair<uint32_t, float>> inputs) {
    // Takes two whole frames: the values are held during the first and set to zero in the second.
    // Without that release, a second Press of the same input would look held, not newly pressed.
    sb.BeginFrame();
    for (const auto& [input, value] : inputs) sb.World().SetInput(input, value);
    sb.Step();
    sb.BeginFrame();
    for (const auto& [input, value] : inputs) sb.World().SetInput(input, 0.0f);
    sb.Step();
}

// Opens a frame with these input values (the others keep theirs); the caller's Update calls
// belong to it until the next Frame.
void Frame(sandbox::LogicSandbox& sb, std::initializer_list<std::pair<uint32_t, float>> inputs) {
    // This step ends the frame that the previous call left open. Values are set after BeginFrame
    // so that they count as changes of the new frame.
    sb.Step();
    sb.BeginFrame();
    for (const auto& [input, value] : inputs) sb.World().SetInput(input, value);
}

TEST(HudDialogs, InputRulesOfTheThreeDialogs) {
    test::RunInChildProcess([] {
        WindowRig r;
        // Yes/no: left selects yes, right no; a held axis does not repeat; back and select in
        // one frame: back wins (no).
        YesNoWindowComponent yn;
        // The dialog is never given to the window manager. Its Update is called by hand with zero
        // time, so the inputs alone decide the outcome.
        yn.Initialize(true);
        Frame(r.sb, {{7, -1.0f}});
        EXPECT_FALSE(yn.Update(0.0f));
        EXPECT_EQ(yn.mucSelection, 1);
        // The axis passes through zero for one frame, so the following move to the right is a
        // fresh press and not a continued deflection.
        Frame(r.sb, {{7, 0.0f}});
        Frame(r.sb, {{7, 1.0f}});
        yn.Update(0.0f);
        EXPECT_EQ(yn.mucSelection, 0);
        // The selection is forced back to yes while the axis is still held right. A repeat would
        // turn it to 0 at the next update, so a remaining 1 proves there was none.
        yn.mucSelection = 1;
        Frame(r.sb, {});
        yn.Update(0.0f);
        EXPECT_EQ(yn.mucSelection, 1) << "a held axis does not repeat";
        // The selection stands at 1 (yes) at this point, so select alone would close with 1. The 0
        // expected below can only come from back.
        Frame(r.sb, {{7, 0.0f}, {9, 1.0f}, {10, 1.0f}});
        EXPECT_TRUE(yn.Update(0.0f));
        EXPECT_EQ(yn.mucSelection, 0) << "back wins";
        Frame(r.sb, {{9, 0.0f}, {10, 0.0f}});
        // Choice with back disabled: back does nothing, select closes.
        ChoiceWindowComponent ch;
        ch.Initialize(true);
        ch.mucBackChoice = kChoice_BackDisabled;
        ch.SetSelectedChoice(kChoice_Second);
        Frame(r.sb, {{10, 1.0f}});
        EXPECT_FALSE(ch.Update(0.0f));
        // Back is released in the same frame as select goes down, so select is the only new press
        // that Update sees.
        Frame(r.sb, {{10, 0.0f}, {9, 1.0f}});
        EXPECT_TRUE(ch.Update(0.0f));
        EXPECT_EQ(ch.mucSelection, kChoice_Second);
        Frame(r.sb, {{9, 0.0f}});
        // Back with back choice 1 closes with the first choice.
        ch.Initialize(true);
        ch.SetSelectedChoice(kChoice_Second);
        Frame(r.sb, {{10, 1.0f}});
        EXPECT_TRUE(ch.Update(0.0f));
        EXPECT_EQ(ch.mucSelection, kChoice_First);
        Frame(r.sb, {{10, 0.0f}});
        // A text of type 0 never completes.
        TextWindowComponent text;
        text.Initialize(true, kTextWindow_NoInput);
        Frame(r.sb, {{9, 1.0f}});
        EXPECT_FALSE(text.Update(0.0f));
        r.sb.Step();
        // A second formatted text frees the first buffer.
        FormattedTextBuffer::smiLive = 0;
        text.SetFormattedText(0xFFFFFFFFu);
        text.SetFormattedText(0xFFFFFFFFu);
        EXPECT_EQ(FormattedTextBuffer::smiLive, 1);
        text.Initialize(true, kTextWindow_Select);
        EXPECT_EQ(FormattedTextBuffer::smiLive, 0);
    });
}

TEST(HudPopups, AnswersOfEachKindReachTheRequester) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t input;  // pressed before select (0 none)
        float value;
        const char* answer;  // the popup manager's line
    };
    // For yes/no the answer numbers run opposite to the dialog's selection: yes is selection 1 but
    // answer 0, and no is selection 0 but answer 1. The rows without an input take what is
    // selected when the popup opens, which is no for type 0 and the second choice for type 8.
    const Case cases[] = {
        {"text", 4, 0, 0.0f, "popup 4 answered 0"},
        {"yes", 0, 7, -1.0f, "popup 0 answered 0"},
        {"no", 0, 0, 0.0f, "popup 0 answered 1"},
        {"choice second", 8, 0, 0.0f, "popup 8 answered 0"},
        {"choice first", 8, 8, 1.0f, "popup 8 answered 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            WindowRig r;
            r.sb.Spawn("HUDPopupManager", {}, {.package = 3, .name = "Popups"});
            const sandbox::Obj requester = r.sb.Spawn("SandboxEcho", {}, {.package = 4, .name = "Requester"});
            r.sb.Step();
            HUDPopupManager::ShowError(ErrorMessageType_e(c.type), r.sb.Handle(requester));
            r.Run(4);
            r.Run(12);  // the frame opens over 0.25 s
            // The selection is moved in frames of its own before select is pressed, so the answer
            // cannot depend on how two inputs in one frame are ordered.
            if (c.input != 0) Press(r.sb, {{c.input, c.value}});
            Press(r.sb, {{9, 1.0f}});
            r.Run(4);
            EXPECT_EQ(TraceWith(r.sb, "send kMsg_PopupResult -> Requester").size(), 1u) << r.sb.TraceText();
            EXPECT_EQ(TraceWith(r.sb, c.answer).size(), 1u) << r.sb.TraceText();
            EXPECT_TRUE(TraceWith(r.sb, "send kMsg_PopupClosed").empty()) << "an answered popup is not also closed";
        });
    }
}

TEST(HudPopups, TheBlockingPopupNeverCloses) {
    test::RunInChildProcess([] {
        WindowRig r;
        r.sb.Spawn("HUDPopupManager", {}, {.package = 3, .name = "Popups"});
        r.sb.Step();
        HUDPopupManager::ShowError(ErrorMessageType_e(1), kInvalidGameObjHandle);
        r.Run(4);
        Press(r.sb, {{9, 1.0f}});
        Press(r.sb, {{10, 1.0f}});
        r.Run(30);
        // TopSlot gives -1 when no window is shown, so any other value means the popup outlasted
        // select, back and the 30 frames.
        EXPECT_NE(HUDWindowManager::TopSlot(), -1);
        EXPECT_NE(HUDPopupManager::shHideLowerScreen, kInvalidHUDWndHandle);
    });
}

TEST(HudTouch, TheThirtyThirdRegistrationIsRefused) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("touch");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj m = sb.Spawn("ClickableHUDManager", {}, {.package = 2, .name = "TouchManager"});
        sb.Step();
        for (uint32_t i = 0; i < 33; ++i) {
            // Each record carries its own index in both fields, so an entry can be recognised
            // later by value: entry i holds object 1000 + i.
            ClickableHUDManager::RegisterHUDMsg rec{GameObjHandle(1000 + i), HUDWndHandle(i)};
            std::vector<uint8_t> p(sizeof rec);
            std::memcpy(p.data(), &rec, sizeof rec);
            sb.Send(m, GameMessages::kMsg_ClickableRegister, p);
        }
        // Objects 1000 to 1031 fill the table, and the 33rd, 1032, is dropped without disturbing
        // the last entry.
        EXPECT_EQ(ClickableHUDManager::smuiRegisteredHUD, 32u);
        EXPECT_EQ(ClickableHUDManager::smhRegisteredHUD[31].hObject, GameObjHandle(1031));
        ClickableHUDManager::RegisterHUDMsg first{GameObjHandle(1000), 0};
        ClickableHUDManager::UnregisterHUD(&first);
        EXPECT_EQ(ClickableHUDManager::smuiRegisteredHUD, 31u);
        // Removal fills the gap with the last entry instead of shifting the rest, so a
        // registration's index does not stay fixed and the table's order is not kept.
        EXPECT_EQ(ClickableHUDManager::smhRegisteredHUD[0].hObject, GameObjHandle(1031)) << "the last moves in";
    });
}

TEST(EndLevel, TheSwitchIsPostedOnceAfterThePackagesAreGone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("endlevel");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj m = sb.Spawn("EndLevelManager", {}, {.package = 2, .name = "EndLevel"});
        const sandbox::Obj gsm = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "States"});
        sb.Step();
        // The echo object stands in for the game state manager, so the switch message goes to it
        // and appears in the trace under the name States.
        GameStateManager::smuiMyId = sb.Handle(gsm);
        // The loaded flag is set by hand, which lets the test decide exactly when the package
        // counts as gone.
        sb.World().Package(50).bLoaded = true;
        EndLevelUnloadMsg msg{};
        msg.auiPackages[0] = 50;
        msg.uiCount = 1;
        std::vector<uint8_t> p(sizeof msg);
        std::memcpy(p.data(), &msg, sizeof msg);
        sb.Send(m, GameMessages::kMsg_EndLevelUnload, p);
        for (int i = 0; i < 5; ++i) sb.Step();
        EXPECT_TRUE(TraceWith(sb, "kMsg_SwitchToNextLevel").empty()) << "package 50 is still loaded";
        sb.World().Package(50).bLoaded = false;
        // Several frames pass after the unload instead of one, so a message posted again each
        // frame would push the count above 1.
        for (int i = 0; i < 5; ++i) sb.Step();
        EXPECT_EQ(TraceWith(sb, "kMsg_SwitchToNextLevel -> States").size(), 1u) << sb.TraceText();
    });
}

TEST(HudSavingIcon, MinimumDisplayTimes) {
    struct Case {
        const char* name;
        int activeFrames;  // frames of 0.0625 s the save runs
        int goneAt;        // the frame (from the start) whose update first finds the time shown
                           // at its minimum; the state changes on the next
    };
    // Sixteen frames of 0.0625 s make 1.0 s and forty-eight make 3.0 s, so 17 and 49 each lie one
    // frame past a full span. The step is a power of two, so the times add up without rounding and
    // the exact frame can be tested.
    const Case cases[] = {{"0.25 s", 4, 17}, {"1.5 s", 24, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("saving");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj icon = sb.Spawn("HUDSaving", {}, {.package = 2, .name = "Saving"});
            sb.Step(0.0625f);
            auto set = [&](uint32_t v) {
                std::vector<uint8_t> p(4);
                std::memcpy(p.data(), &v, 4);
                sb.Send(icon, GameMessages::kMsg_SavingActive, p);
            };
            set(1);
            const uint32_t start = sb.Frame();
            int gone = -1;
            // The limit of 60 lies beyond the latest expected change, frame 50. If the icon never
            // goes, gone stays -1 and the comparison fails instead of the loop running on.
            for (int f = 1; f <= 60 && gone < 0; ++f) {
                // Switched off before step activeFrames + 1, so exactly activeFrames steps run
                // with the save active: four steps, or 0.25 s, in the first case.
                if (f == c.activeFrames + 1) set(0);
                sb.Step(0.0625f);
                if (!TraceWith(sb, "state 0 -> 1").empty()) gone = int(sb.Frame() - start);
            }
            EXPECT_EQ(gone, c.goneAt + 1) << sb.TraceText();
        });
    }
}

TEST(AnimationUtilTest, FlipBookAndColourFade) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("anim");
        sandbox::LogicSandbox sb(dir.Path());
        sb.Step();
        AnimationUtil::TextureAnim book;
        book.InitWindow(HUD(), 4, 0.033f);
        // 0.2 s holds six whole frames of 0.033 s (0.198 s), and six steps through a book of four
        // end on 6 mod 4 = 2.
        book.Update(0.2f);
        EXPECT_EQ(book.GetCurrentFrame(), 2u) << "six frames on from 0";
        AnimationUtil::TextureAnim quick;
        quick.InitWindow(HUD(), 4, 0.01f);
        quick.Update(0.011f);
        EXPECT_EQ(quick.GetCurrentFrame(), 1u) << "the first change after the time as given";
        // With the 0.001 s left over, 0.031 s has passed, just short of 0.033 s. At 0.01 s a frame
        // the book would have moved three frames on and wrapped to 0.
        quick.Update(0.03f);
        EXPECT_EQ(quick.GetCurrentFrame(), 1u) << "then 0.033 s a frame";
        AnimationUtil::ColorAnim fade;
        fade.Init(0xFFFFFFFFu, 0.0f, 1.0f, 1.0f, 2.0f);
        EXPECT_EQ(fade.Update(0.5f), 0u);
        // Half a second of a 2.0 s fade from 0 to 1 gives 0.5 / 2.0 = 0.25.
        EXPECT_FLOAT_EQ(fade.GetCurrentColour().w, 0.25f);
        const uint32_t h1 = fade.Start(0);
        const uint32_t h2 = fade.Start(0);
        EXPECT_NE(h1, h2);
        fade.Stop();
    });
}

// A flip-book block as the game's data lays it out: size word, two header words, the frame
// array's header at 12 (offset, count), u16 frame count, f32 frame time, then the array's
// elements of 16 bytes (three header words, the first the stride, then the texture's CRC).
std::vector<uint8_t> FlipBookBlock(uint16_t listed, uint16_t frames, float frameTime) {
    // The fixed part takes 4 + 8 + 4 + 2 + 4 = 22 bytes and the elements follow directly, so four
    // listed frames give 22 + 64 = 86 bytes.
    std::vector<uint8_t> b(22 + 16 * size_t(listed), 0);
    // The fields are written with memcpy because offsets such as 18 and 22 are not aligned for
    // four-byte access.
    auto u16 = [&b](size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    auto u32 = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    u32(0, uint32_t(b.size()));
    // The array's offset counts from its own header at 12, so 10 leads to the first element at 22.
    // An empty list keeps offset 0.
    if (listed > 0) u16(12, 22 - 12);
    u16(14, listed);
    u16(16, frames);
    std::memcpy(b.data() + 18, &frameTime, 4);
    for (uint16_t i = 0; i < listed; ++i) u32(22 + 16 * size_t(i) + 12, 0xC0DE0000u + i);
    if (listed > 0) u32(22, 16);
    return b;
}

TEST(AnimationUtilTest, FlipBookParametersAreReadWithinTheirBlock) {
    struct Case {
        const char* name;
        uint16_t listed, frames;
        size_t cut;  // bytes taken off the block's end
        bool ok;
        uint32_t expectFrames;
    };
    // The expected count is the smallest of the listed elements, the stated frames and 16. When a
    // read fails, it must be 0.
    const Case cases[] = {
        {"four listed, four frames", 4, 4, 0, true, 4},
        {"the count capped by the list", 3, 5, 0, true, 3},
        {"fewer frames than listed", 4, 2, 0, true, 2},
        {"capped at sixteen", 20, 20, 0, true, 16},
        {"an empty list", 0, 3, 0, true, 0},
        {"the last element cut short", 4, 4, 1, false, 0},
        {"the frame time cut", 0, 0, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = FlipBookBlock(c.listed, c.frames, 0.25f);
        // Only the buffer shrinks, while the size word inside still states the full length. The
        // reader therefore has to go by the size it is passed: with 85 of 86 bytes the fourth
        // element no longer fits, and with 19 of 22 the float at 18 does not.
        block.resize(block.size() - c.cut);
        AnimationUtil::FlipBookParams p;
        EXPECT_EQ(AnimationUtil::ReadFlipBookParams(block.data(), block.size(), 12, p), c.ok);
        EXPECT_EQ(p.uiFrames, c.expectFrames);
        if (c.ok) {
            EXPECT_FLOAT_EQ(p.fFrameTime, 0.25f);
            // The end is that of the fixed fields, not of the array's elements, so it stays 22
            // however many frames are listed.
            EXPECT_EQ(p.uiEnd, 22u);
        }
    }
    AnimationUtil::FlipBookParams p;
    EXPECT_FALSE(AnimationUtil::ReadFlipBookParams(nullptr, 0, 12, p));
    // The stated size of 8 ends before the fields begin at 12. The temporary block lives until the
    // call returns, so the pointer stays valid for the read.
    EXPECT_FALSE(AnimationUtil::ReadFlipBookParams(FlipBookBlock(1, 1, 0.1f).data(), 8, 12, p)) << "past the end";
}

TEST(HudCheckpointIcon, AppearShowsTheIconForItsDisplayTime) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("checkpointicon");
        sandbox::LogicSandbox sb(dir.Path());
        // After the size word and two header words: an empty texture list, no frames, 0.1 s a
        // frame, 2.0 s shown.
        std::vector<uint8_t> p(22, 0);
        const float frameTime = 0.1f, display = 2.0f;
        // These offsets are four lower than in FlipBookBlock, whose first four bytes are the size
        // word. The display time directly follows the frame time and fills the block to its 22
        // bytes.
        std::memcpy(p.data() + 14, &frameTime, 4);
        std::memcpy(p.data() + 18, &display, 4);
        const sandbox::Obj icon = sb.Spawn("HUDCheckpoint", p, {.package = 2, .name = "CheckpointIcon"});
        sb.Step();
        std::vector<uint8_t> show = {1, 0, 0, 0};
        sb.Send(icon, GameMessages::kMsg_HUDAppear, show);
        for (int i = 0; i < 3; ++i) sb.Step(0.1f);
        // Either state will do here, since the check fails only when both lines are missing.
        EXPECT_FALSE(TraceWith(sb, "element 4 Visible").empty() && TraceWith(sb, "element 4 TransitIn").empty())
            << "the base appearance runs\n" << sb.TraceText();
        // Together with the three steps before, 2.8 s have passed, which leaves 0.8 s beyond the
        // display time for the icon to go.
        for (int i = 0; i < 25; ++i) sb.Step(0.1f);
        EXPECT_FALSE(TraceWith(sb, "element 4 Inactive").empty()) << "gone after its two seconds\n" << sb.TraceText();
    });
}

TEST(SoftBodyRopeTest, CreateSetsCollisionsAndAMoveKeepsOrDropsTheVelocity) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("rope");
        sandbox::LogicSandbox sb(dir.Path());
        sb.Step();
        // The answer must be in place before Create runs, as the rope takes its handle from it and
        // passes that 7 on in the later calls.
        sb.AnswerValue("APISoftBody.SpringSysCreate", sandbox::Value::Int(7));
        {
            // The inner block ends the rope's life before the last check, so its destructor has
            // already run when the destroy call is counted.
            SoftBodyRope rope;
            SBRopeParams params{};
            rope.Create(params, 8, nullptr, 0x3);
            ASSERT_EQ(rope.GetHandle(), 7u);
            ASSERT_EQ(sb.Calls("APISoftBody.SpringSysCreate").size(), 1u);
            // 4294967295 is 0xFFFFFFFF, so every object collision flag is cleared, while the 0x3
            // given to Create is added as environment flags.
            EXPECT_EQ(sb.Calls("APISoftBody.SpringSysRemoveCollisionObjFlags").at(0).args, "7,4294967295");
            EXPECT_EQ(sb.Calls("APISoftBody.SpringSysAddCollisionEnvFlags").at(0).args, "7,3");
            // Both calls move point 2 to the same place and differ only in the last argument, and
            // between them they must reach the engine twice.
            rope.SetRopePtPos(2, BXVector3(1.0f, 2.0f, 3.0f), false);
            rope.SetRopePtPos(2, BXVector3(1.0f, 2.0f, 3.0f), true);
            EXPECT_EQ(sb.Calls("APISoftBody.SpringSysSetParticleInfo").size(), 2u);
        }
        EXPECT_EQ(sb.Calls("APISoftBody.SpringSysDestroy").size(), 1u) << "the rope goes with its holder";
    });
}

TEST(QuitGame, TheManagerRemovesItselfInInit) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("quit");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj quit = sb.Spawn("QuitGameManager", {}, {.package = 2, .name = "Quit"});
        // No message is sent to the manager; only two steps pass, so the kill has to come from the
        // manager itself.
        sb.Step();
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(quit), nullptr));
    });
}

}  // namespace
