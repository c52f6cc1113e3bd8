// The front end's flow in the logic sandbox: the front screen's control opening the wanted menu,
// its music, the intro and the title's hand-over; the start screen's sign-in and the slot it
// makes current; the cache manager's one update per wake.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/FrontScreen/Control/FrontScreenControl.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/HUDStartScreen.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// A cutscene player that says it can play.
class FrontPlayerStub : public BaseObject {
public:
    // State 0 has an update that does nothing and is made the next state at once, so the stub
    // stays alive and takes messages without acting by itself.
    explicit FrontPlayerStub(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&FrontPlayerStub::Idle), nullptr, nullptr);
        SetNextState(0);
    }
    // The answer goes back through the sender's buffer: the first byte of `data` becomes 1 for
    // kMsg_CutsceneIsLoaded, and a null buffer is left alone. Other messages change nothing but
    // also return 1.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_CutsceneIsLoaded && data != nullptr) *static_cast<uint8_t*>(data) = 1;
        return 1;
    }

private:
    void Idle(float) {}
};
// The macro supplies GLInstanciateFrontPlayerStub, which FrontRig registers under the class name
// before it spawns the stub.
GL_LOGIC_FACTORY(FrontPlayerStub)

// A screen that notes the frame on which each message reached it.
struct FrontInboxEntry {
    uint32_t uiMessage;
    uint32_t uiFrame;
};
// File-wide, because the sandbox creates the FrontInbox objects and a test has no pointer to them.
// Nothing here clears it, so the exact count checked for menu 4 relies on each case running in its
// own process.
std::vector<FrontInboxEntry> sFrontInbox;
class FrontInbox : public BaseObject {
public:
    explicit FrontInbox(void* paramData) : BaseObject(1, paramData, false) {
        SetStateFn(0, UpdateFn(&FrontInbox::Idle), nullptr, nullptr);
        SetNextState(0);
    }
    int32_t HandleMessage(uint32_t message, void*) override {
        // Messages can arrive while no engine is set; frame 0 is noted for those.
        sFrontInbox.push_back({message, gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0});
        return 1;
    }

private:
    void Idle(float) {}
};
GL_LOGIC_FACTORY(FrontInbox)

template <class T>
std::vector<uint8_t> FrontBytes(const T& value) {
    // Turns a message's data into the byte payload that Send takes. It is a raw memory copy, so T
    // must be trivially copyable, and a pointer inside it is copied as an address: what it points
    // to must live until the receiver has read it.
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// The front screen control with the objects it talks to. Most are SandboxEcho objects checked
// through the sandbox's trace, so the tests find what was sent by searching for a message name and
// the receiver's name.
struct FrontRig {
    LogicSandbox sb;
    sandbox::Obj control, startScreen, mainMenu, saveSelect, player, intro, transition, receiver;
    // The order matters: the two stub classes are registered before Spawn asks for them by name,
    // the wanted menu is set before the control exists, and all objects are spawned before Start.
    explicit FrontRig(const std::string& dir, int8_t menu) : sb(dir) {
        EXPECT_TRUE(GLAddLogicClass("FrontPlayerStub", &GLInstanciateFrontPlayerStub));
        EXPECT_TRUE(GLAddLogicClass("FrontInbox", &GLInstanciateFrontInbox));
        GameStateManagerVK3380::smiWantedFrontScreenMenu = menu;
        startScreen = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x1A7E8DDF"});
        mainMenu = sb.Spawn("FrontInbox", {}, {.package = 3, .name = "0xA6779A7E"});
        saveSelect = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0xEF18909A"});
        intro = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x50CE333E"});
        transition = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x2AA17121"});
        receiver = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "0x6FA403F6"});
        player = sb.Spawn("FrontPlayerStub", {}, {.package = 2, .name = "0x63123D19"});
        control = sb.Spawn("FrontScreenControl", {}, {.package = 3, .name = "0x664A81D3"});
        EXPECT_TRUE(sb.Start());
    }
    // The intro is prepared: the control goes Active at its next update.
    void Prepare() { sb.Send(control, GameMessages::kMsg_CutscenePrepared, FrontBytes(sb.Handle(intro))); }
    void Run(uint32_t frames) {
        // The fixed step makes 30 frames one second, which is how the tests turn delays into frame
        // counts: 0.5 s is 15 frames and 1.0 s is 30.
        for (uint32_t i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    // Returns the frame of the first trace line that holds `part`, begins with 'F' and is later
    // than `after`, or -1 when there is none. The number is read from behind the 'F' up to the
    // first character that is not a digit, so a line beginning "F12 " gives 12. Lines with another
    // first letter are skipped even if they hold the text.
    int64_t FrameOf(const std::string& part, int64_t after = -1) const {
        for (const std::string& l : sb.Trace()) {
            if (l.find(part) == std::string::npos || l[0] != 'F') continue;
            const int64_t f = std::stoll(l.substr(1));
            if (f > after) return f;
        }
        return -1;
    }
    // Counts lines, not occurrences, over the whole trace since the sandbox was made, and unlike
    // FrameOf it takes lines with any beginning. A later check therefore includes what earlier
    // steps produced.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
};

// A trigger's action record carrying `action` in its second word.
struct FrontAction {
    // The words that are not set stay zero, so the action is the record's one non-zero value.
    uint32_t auiWords[4] = {};
    explicit FrontAction(uint32_t action) { auiWords[1] = action; }
};

TEST(FrontScreenControl, OpensTheWantedMenuOnceActive) {
    struct Case {
        const char* name;
        int8_t menu;
        const char* line;  // what the menu opens; null: nothing
    };
    const Case cases[] = {
        {"0: the title behind the long fade", 0, "send kMsg_Activate -> 0x1A7E8DDF"},
        {"1: the title behind the short fade", 1, "send kMsg_Activate -> 0x1A7E8DDF"},
        {"2: the main menu", 2, "send kMsg_Activate -> 0xA6779A7E"},
        {"3: the main menu's cursor reset", 3, "send kMsg_StartMenuReset -> 0xA6779A7E"},
        {"4: the challenge menu, 5 frames later", 4, "delayed kMsg_EnterChallengeMode -> 0xA6779A7E"},
        {"5: nothing", 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wanted menu, the GameManager values and the inbox are static, so a child process per
        // case keeps one case's values out of the next.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("front");
            auto owned = std::make_unique<FrontRig>(dir.Path(), c.menu);
            FrontRig& rig = *owned;
            rig.Run(3);
            // Not active before the intro is prepared.
            EXPECT_EQ(rig.Count("front screen active"), 0u);
            rig.Prepare();
            rig.Run(45);
            // The menu number is part of the searched text, so this also proves that the control
            // read the value FrontRig set before spawning it.
            const int64_t active = rig.FrameOf("front screen active menu " + std::to_string(c.menu));
            ASSERT_GE(active, 0);
            // Menus 0 and 1 are the two that open the title behind a fade, and each asks for one
            // transition screen; 2 to 5 ask for none.
            EXPECT_EQ(rig.Count("send kMsg_TransitionScreenRequest"), c.menu <= 1 ? 1u : 0u);
            EXPECT_EQ(rig.Count("send kMsg_FrontScreenEntered -> 0x6FA403F6"), 1u);
            if (c.line == nullptr) {
                // The arrow and name alone are searched, so any message to the main menu or the
                // title would fail the case, not just an opening one.
                EXPECT_EQ(rig.Count("-> 0xA6779A7E"), 0u);
                EXPECT_EQ(rig.Count("-> 0x1A7E8DDF"), 0u);
            } else {
                // The menu opens on the very frame the control becomes active. This holds for menu
                // 4 too, since its "delayed" line is written when the message is posted, not when
                // it arrives.
                EXPECT_EQ(rig.FrameOf(c.line), active);
                EXPECT_EQ(rig.Count("-> 0xA6779A7E"), c.menu >= 2 ? 1u : 0u);
            }
            if (c.menu == 4) {
                // Posted at once, delivered at least 5 frames later.
                ASSERT_EQ(sFrontInbox.size(), 1u);
                EXPECT_EQ(sFrontInbox[0].uiMessage, FrontScreenControl::kChallengeMenuMessage);
                EXPECT_GE(int64_t(sFrontInbox[0].uiFrame) - active, 5);
            }
            // The music starts 1.0 s after the front screen is active, once.
            const int64_t music = rig.FrameOf("[frontend] F", -1) >= 0 ? rig.FrameOf("music on") : -1;
            // 1.0 s is 30 steps of 1/30 s; one frame either way is allowed. With `active` at 5,
            // the music may start on frames 34 to 36.
            EXPECT_GE(music - active, 29);
            EXPECT_LE(music - active, 31);
            // Two more seconds, twice the music's delay, so a timer that started the music again
            // would show up in the counts below.
            rig.Run(60);
            EXPECT_EQ(rig.Count("[frontend] F" + std::to_string(music) + " music on"), 1u);
            EXPECT_EQ(rig.Count("music on"), 1u);
            EXPECT_EQ(rig.Count("music play crc:B1122266"), 1u);
            EXPECT_EQ(GameManager::smbIsNeedPressStart, 1u);
            EXPECT_EQ(GameManager::smuiCurrentLevel, 1u);
        });
    }
}

TEST(FrontScreenControl, OneInputMaskForAllInstancesGivenBackWithThem) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("front");
        // Menu 5 opens nothing, which leaves the input mask as the thing to watch.
        auto owned = std::make_unique<FrontRig>(dir.Path(), 5);
        FrontRig& rig = *owned;
        const sandbox::Obj second = rig.sb.Spawn("FrontScreenControl", {}, {.package = 4, .name = "SecondFront"});
        rig.Run(2);
        rig.Prepare();
        // Prepare reaches the rig's own control only, so the second one needs its own message,
        // with the same intro, to become active.
        rig.sb.Send(second, GameMessages::kMsg_CutscenePrepared, FrontBytes(rig.sb.Handle(rig.intro)));
        rig.Run(3);
        EXPECT_EQ(rig.Count("front screen active menu 5"), 2u);
        // Both controls are active by now, yet one mask line is expected: the handle is static and
        // shared by the instances.
        EXPECT_EQ(rig.Count("[game] input mask 0x00000002 @3"), 1u);
        EXPECT_NE(FrontScreenControl::smuiInputMaskHandle, 0u);
        ASSERT_TRUE(rig.sb.Unload(second));
        rig.Run(1);
        // Unloading the second control is enough to bring the shared handle back to 0; the test
        // does not unload the first one.
        EXPECT_EQ(FrontScreenControl::smuiInputMaskHandle, 0u);
    });
}

TEST(FrontScreenControl, TheIntroPlaysAndStopsAtOnceWhenReturningToAMenu) {
    struct Case {
        const char* name;
        int8_t menu;
        bool stopped;
    };
    const Case cases[] = {{"power-on: the intro plays", 0, false}, {"back with menu 2: stopped at once", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("front");
            auto owned = std::make_unique<FrontRig>(dir.Path(), c.menu);
            FrontRig& rig = *owned;
            rig.Run(2);
            // The request carries just the address of this record, and FrontBytes copies that
            // address, not the record. Being static keeps it valid however late the control reads
            // it.
            static const FrontAction action(kAction_IntroFrontScreen);
            const DoActionData request{kInvalidGameObjHandle, &action};
            rig.sb.Send(rig.control, kMsg_DoAction, FrontBytes(request));
            rig.Run(2);
            const int64_t play = rig.FrameOf("send kMsg_CutscenePlay -> 0x50CE333E");
            ASSERT_GE(play, 0);
            // With menu 2 the skip must fall on the same frame as the play. With menu 0 the
            // expected -1 means that no skip was sent in the frames run so far.
            EXPECT_EQ(rig.FrameOf("send kMsg_CutsceneSkip -> 0x50CE333E"), c.stopped ? play : -1);
        });
    }
}

TEST(FrontScreenControl, PassingTheTitleDuringTheIntroStopsItAtHalfASecondAndGoesOnAtOne) {
    struct Case {
        const char* name;
        uint8_t toSaveSelect;
        const char* next;
    };
    const Case cases[] = {
        {"a slot in use: the save-slot screen", 1, "kMsg_Activate -> 0xEF18909A"},
        {"no slot in use: the transition cutscene", 0, "send kMsg_CutscenePlay -> 0x2AA17121"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("front");
            auto owned = std::make_unique<FrontRig>(dir.Path(), 0);
            FrontRig& rig = *owned;
            rig.Run(2);
            rig.Prepare();
            rig.Run(2);
            // Taken before the message is sent, so it is the zero point for both delays measured
            // below.
            const int64_t passed = rig.sb.Frame();
            // The payload is a single byte, and it decides where the control goes next: 1 leads to
            // the save-slot screen, 0 to the transition cutscene.
            rig.sb.Send(rig.control, kMsg_TitlePassed, {c.toSaveSelect});
            rig.Run(45);
            const int64_t stop = rig.FrameOf("send kMsg_CutsceneSkip -> 0x50CE333E");
            const int64_t next = rig.FrameOf(c.next);
            // Half a second is 15 frames and one second is 30. The windows, 14 to 17 and 29 to 33,
            // leave room for a frame of rounding and for frames spent on delivery and state
            // changes.
            EXPECT_GE(stop - passed, 14);
            EXPECT_LE(stop - passed, 17);
            EXPECT_GE(next - passed, 29);
            EXPECT_LE(next - passed, 33);
            if (c.toSaveSelect == 0) {
                EXPECT_EQ(rig.Count("transition cutscene"), 1u);
                // The menus are closed and the music statuses go with the transition.
                EXPECT_EQ(rig.Count("send kMsg_Deactivate -> 0x1A7E8DDF"), 1u);
                EXPECT_EQ(rig.Count("send kMsg_FrontTransitionStarted -> 0x1A7E8DDF"), 1u);
                // The control stays Active under the cutscene: its music is not pushed again.
                rig.Run(60);
                const int64_t transition = rig.FrameOf("transition cutscene");
                // FrameOf looks for frames strictly after its second argument, so passing
                // transition - 1 includes the transition's own frame: for a transition on frame 34
                // it searches from 34 on.
                EXPECT_EQ(rig.FrameOf("music on", transition - 1), -1);
                // The title is passed soon after the control becomes active, so the transition
                // falls close to the music's 1.0 s start. The music may have started once or not
                // at all; both are accepted.
                EXPECT_LE(rig.Count("music play crc:B1122266"), 1u);
            }
        });
    }
}

TEST(FrontScreenControl, TheTransitionsEndStartsANewGameAndReloadsActOneWithoutAStreamedControl) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("front");
        auto owned = std::make_unique<FrontRig>(dir.Path(), 0);
        FrontRig& rig = *owned;
        rig.Run(2);
        // Set to 1 first, so that the 0 checked after the reload proves a reset and not just a
        // starting value.
        GameManager::smbIsCurrentChallengeTracked = 1;
        rig.sb.Send(rig.control, kMsg_FrontStartNewGame);
        rig.Run(1);
        // The payload is the handle of the cutscene that ended. It must be the transition's for
        // the new game to start, as the foreign handle sent further down shows.
        rig.sb.Send(rig.control, GameMessages::kMsg_CutsceneEnd, FrontBytes(rig.sb.Handle(rig.transition)));
        rig.Run(2);
        EXPECT_EQ(rig.Count("new game"), 2u);  // the frontend line and its reload line
        EXPECT_EQ(rig.Count("no streamed level control, act 1 reloaded (package 90)"), 1u);
        EXPECT_EQ(GameManager::smbIsCurrentChallengeTracked, 0u);
        EXPECT_EQ(GameManager::smuiCurrentLevel, 1u);
        // A cutscene end from anything else starts nothing.
        rig.sb.Send(rig.control, GameMessages::kMsg_CutsceneEnd, FrontBytes(uint32_t(0x12345)));
        // Message number 5 is sent with three words as a further input that must not start a game;
        // the count stays at 2 because the trace keeps the earlier lines.
        rig.sb.Send(rig.control, 5, FrontBytes(std::array<uint32_t, 3>{0, 0xDEADBEEFu, 0}));
        rig.Run(2);
        EXPECT_EQ(rig.Count("new game"), 2u);
    });
}

// The start screen with a stand-in front screen control; `used` marks the slots holding a game.
struct StartRig {
    LogicSandbox sb;
    sandbox::Obj screen, control, saver;
    explicit StartRig(const std::string& dir, std::array<bool, 3> used, bool saveManager) : sb(dir) {
        control = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "0x664A81D3"});
        saver = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "SaveStub"});
        screen = sb.Spawn("HUDStartScreen", {}, {.package = 3, .name = "0x1A7E8DDF"});
        EXPECT_TRUE(sb.Start());
        // `uiEmpty` is the reverse of `used`: 0 marks a slot that holds a game. The values are
        // written after Start, so they are in place when the first message is sent.
        for (uint32_t i = 0; i < 3; ++i) SaveGameManager::smSaveGameData.aSlots[i].uiEmpty = used[i] ? 0 : 1;
        // Slot 2 serves as a marker: a test can tell a current slot that was left alone, still 2,
        // from one that was set to 0.
        SaveGameManager::smuiCurrentSaveSlot = 2;
        // The save manager is an echo object that never answers by itself, so a test decides when,
        // and with which message, the load request is answered.
        SaveGameManagerLink::smhSaveManager = saveManager ? sb.Handle(saver) : kInvalidGameObjHandle;
    }
    void Run(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) sb.Step(1.0f / 30.0f);
    }
    void Input(uint32_t input) {
        const InputEvent event{input, 1.0f, 1};
        sb.Send(screen, kMsg_InputEvent, FrontBytes(event));
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1u : 0u;
        return n;
    }
};

TEST(HUDStartScreen, StartSignsInAndPassesTheTitle) {
    struct Case {
        const char* name;
        std::array<bool, 3> used;
        const char* passed;
        uint8_t slot0Empty;
        uint32_t current;
        // The default lets the first two cases leave it out.
        bool showWhileClosing = false;  // kMsg_StartScreenShowTitle each frame of the closing
    };
    const Case cases[] = {
        {"all slots empty: slot 0 current and used, a new game", {false, false, false}, "title passed 0", 0, 0},
        {"slot 1 in use: the save-slot screen, the flags unchanged", {false, true, false}, "title passed 1", 1, 2},
        {"the title asked for again while closing: no effect", {false, false, false}, "title passed 0", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("start");
            auto owned = std::make_unique<StartRig>(dir.Path(), c.used, true);
            StartRig& rig = *owned;
            // START before the title is up is ignored.
            rig.Input(HUDStartScreen::kStartInput);
            rig.sb.Send(rig.screen, kMsg_Activate, FrontBytes(uint32_t(0)));
            rig.Run(3);
            EXPECT_EQ(rig.Count("title shown"), 1u);
            EXPECT_EQ(rig.Count("title start"), 0u);
            // Other inputs are ignored.
            rig.Input(1);
            rig.Run(2);
            EXPECT_EQ(rig.Count("title start"), 0u);
            rig.Input(HUDStartScreen::kStartInput);
            rig.Run(3);
            EXPECT_EQ(rig.Count("title start"), 1u);
            EXPECT_TRUE(SaveGameManagerLink::smbAutoSave);
            EXPECT_EQ(rig.Count("send kMsg_SaveGameLoadRequest -> SaveStub"), 1u);
            // START alone does not pass the title: the screen waits for the save manager's answer,
            // which the test sends next.
            EXPECT_EQ(rig.Count("title passed"), 0u);
            rig.sb.Send(rig.screen, kMsg_SaveGameLoaded);
            // The title closes once its 0.3 s fade-in is over.
            for (int f = 0; f < 12; ++f) {
                // Asking again on each frame is the hardest case: if the request restarted the
                // fade or reopened the title, it would never finish closing and the "title passed"
                // count would stay 0.
                if (c.showWhileClosing) rig.sb.Send(rig.screen, kMsg_StartScreenShowTitle);
                rig.Run(1);
            }
            EXPECT_EQ(rig.Count(c.passed), 1u);
            EXPECT_EQ(rig.Count("send kMsg_TitlePassed -> 0x664A81D3"), 1u);
            // With all slots empty, slot 0 is taken: its flag goes from 1 to 0 and the current
            // slot from 2 to 0. With slot 1 in use nothing is chosen yet, so the flag stays 1 and
            // the current slot stays 2.
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, c.slot0Empty);
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[1].uiEmpty, c.used[1] ? 0 : 1);
            EXPECT_EQ(SaveGameManager::smuiCurrentSaveSlot, c.current);
            EXPECT_EQ(GameManager::smbPassedTitleScreen, 1u);
            // Closed: the title no longer takes START.
            rig.Input(HUDStartScreen::kStartInput);
            rig.sb.Send(rig.screen, kMsg_StartScreenShowTitle);
            rig.Run(3);
            EXPECT_EQ(rig.Count("title start"), 1u);
        });
    }
}

TEST(HUDStartScreen, WithoutSavingTheTitlePassesAsANewGame) {
    struct Case {
        const char* name;
        bool saveManager;
        bool refused;  // the save manager answers that the load failed
        bool cheat;
    };
    const Case cases[] = {
        {"a refused load", true, true, false},
        {"saving disabled by a cheat: no load asked", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("start");
            // Slot 1 holds a game, which leads to "title passed 1" after a successful load.
            // Expecting 0 here shows that the failed or skipped load decides, not the slot flags.
            auto owned = std::make_unique<StartRig>(dir.Path(), std::array<bool, 3>{false, true, false}, c.saveManager);
            StartRig& rig = *owned;
            // The save manager's handle is valid in both cases, so a missing load request can be
            // put down to this flag.
            SaveGameManagerLink::smbSaveDisabledByCheat = c.cheat;
            rig.sb.Send(rig.screen, kMsg_Activate);
            rig.Run(3);
            rig.Input(HUDStartScreen::kStartInput);
            rig.Run(3);
            EXPECT_EQ(rig.Count("send kMsg_SaveGameLoadRequest"), c.cheat ? 0u : 1u);
            // Only the refused case needs an answer; with the cheat no load was asked for, and the
            // title has to pass without one.
            if (c.refused) rig.sb.Send(rig.screen, kMsg_SaveGameDoneWithoutAutoSave);
            rig.Run(12);
            EXPECT_EQ(rig.Count("title passed 0"), 1u);
            if (c.refused) EXPECT_FALSE(SaveGameManagerLink::smbAutoSave);
            // Without saving no slot is taken.
            EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, 1u);
        });
    }
}

TEST(CacheManager, EachWakeRunsOneUpdate) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("cache");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj cache = sb.Spawn("CacheManager", {}, {.package = 3});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Counts how often an object went from no state into state 0. The cache manager is the one
        // object spawned here, so the lines are taken as its own.
        const auto entered = [&sb] {
            size_t n = 0;
            for (const std::string& l : sb.Trace()) n += l.find("state none -> 0") != std::string::npos;
            return n;
        };
        // After Start and one step it has not entered state 0: without a wake it does no update.
        EXPECT_EQ(entered(), 0u);
        sb.Send(cache, kMsg_CacheWake);
        for (int i = 0; i < 4; ++i) sb.Step();
        // The second wake uses the other message, with two bytes of data. A total of 2 after it
        // also shows that the manager had left state 0 after the first wake, since the counted
        // line begins from "none".
        sb.Send(cache, kMsg_CacheWakeAlt, {1, 2});
        for (int i = 0; i < 4; ++i) sb.Step();
        EXPECT_EQ(entered(), 2u);
    });
}

}  // namespace
