// The flux sphere, the portal effect and the in-level prompts in the logic sandbox: the
// sphere's closing and end, the portal's near test, reopening and light, the button tip's
// ignore time, answers and release on unload, the prompt windows' results and unload, the
// contextual button's ownership, use and respawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/FXPortal.h"
#include "GameAssets/GameLogic/BaseGameplay/FX/TimeParadoxSphere.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ButtonPromptWindow.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ButtonTip.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/ContextualActionButton.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/TutorialScreen.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace paradoxprompts {

using sandbox::LogicSandbox;
using sandbox::Obj;

// Ordered comparisons with NaN are false, so a time check may let it through or stop it depending
// on how it is written; the sphere test sends it to pin down the refusal.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the raw object representation, padding included, into a message payload. T must be
// trivially copyable, and a pointer inside it is copied as a pointer, so what it points at has to
// outlive the delivery.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

// Parameter blocks name their targets by this hash, so the strings passed here must match the
// names given in SpawnOptions, such as "First" or "Model".
uint32_t Crc(const char* name) { return BUCRCGenerate(name); }

// Counts matching lines, not occurrences, over the whole trace so far. Counts therefore accumulate
// through a test, and a short part also matches longer lines that contain it.
size_t Count(const LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The frame of the first trace line holding `part`, -1 when none.
int FrameOf(const LogicSandbox& sb, const std::string& part) {
    for (const std::string& l : sb.Trace()) {
        // A trace line starts with one character followed by the frame number; the + 1 skips that
        // character and atoi stops at the first non-digit.
        if (l.find(part) != std::string::npos) return std::atoi(l.c_str() + 1);
    }
    return -1;
}

// The position of the first trace line holding `part`, -1 when none.
long IndexOf(const LogicSandbox& sb, const std::string& part) {
    const std::vector<std::string>& t = sb.Trace();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].find(part) != std::string::npos) return long(i);
    }
    return -1;
}

// The position of the last trace line holding `part`, -1 when none.
long LastIndexOf(const LogicSandbox& sb, const std::string& part) {
    const std::vector<std::string>& t = sb.Trace();
    // The condition tests i before decrementing it, so the unsigned index visits position 0 and an
    // empty trace skips the loop instead of wrapping around.
    for (size_t i = t.size(); i-- > 0;) {
        if (t[i].find(part) != std::string::npos) return long(i);
    }
    return -1;
}

// Builds an action record of three header words (size in bytes, action id, 0) followed by the
// argument words, and sends it with no sender.
void Action(LogicSandbox& sb, Obj o, uint32_t action, std::vector<uint32_t> words = {}) {
    // The message carries just a pointer to the words. Static storage keeps them alive after the
    // return, until the next call rewrites them.
    static std::vector<uint32_t> record;
    record = {0, action, 0};
    record.insert(record.end(), words.begin(), words.end());
    // The size is filled in last because it depends on the arguments: with one argument there are
    // 4 words, so it is 16; with none it is 12.
    record[0] = uint32_t(4 * record.size());
    DoActionData data{};
    data.hSender = kInvalidGameObjHandle;
    // Taken after the insert, which may reallocate the vector and would leave an earlier pointer
    // dangling.
    data.pAction = record.data();
    sb.Send(o, kMsg_DoAction, Bytes(data));
}

void Steps(LogicSandbox& sb, int n) {
    for (int i = 0; i < n; ++i) sb.Step();
}

void PlaceAt(LogicSandbox& sb, Obj o, float x, float y, float z) {
    const BUVector3 p(x, y, z);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, nullptr, nullptr, &p);
}

// A hero and two action targets in package 3 (so that unloading package 2 leaves them).
struct Stage {
    Obj hero, first, second;
    // Every test builds the stage before starting the sandbox. One options object is reused with a
    // new name each time, so the three objects share package 3.
    explicit Stage(LogicSandbox& sb) {
        sandbox::SpawnOptions o;
        o.package = 3;
        o.name = "Hero";
        hero = sb.Spawn("", {}, o);
        o.name = "First";
        first = sb.Spawn("", {}, o);
        o.name = "Second";
        second = sb.Spawn("", {}, o);
    }
    // Registers the hero at index 0 and selects universe 0 as the controlled one; the two numbers
    // have to agree for the hero to count as the player's. The tests call it once the sandbox has
    // started.
    void Control(LogicSandbox& sb) const {
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
    }
};

// ---- the flux sphere ----

std::vector<uint8_t> SphereBlock() {
    // The start actions go to First and the end actions to Second, so the target in the trace
    // tells which list ran. With the closing animation left at 0xFFFFFFFF, no material animation
    // end arrives by itself and the sphere finishes on its time, unless a test sends the message.
    tools::ParamBlockBuilder b(TimeParadoxSphere::kBlockSize);
    b.F32(TimeParadoxSphere::kOffRadius, 4.0f);
    b.U32(TimeParadoxSphere::kOffEmitter, 0xFFFFFFFFu);
    b.U32(TimeParadoxSphere::kOffMaterial, 0xFFFFFFFFu);
    b.U32(TimeParadoxSphere::kOffCloseAnim, 0xFFFFFFFFu);
    b.Actions(TimeParadoxSphere::kOffStartActions, {{Crc("First"), kAction_CuePlay, {}}});
    b.Actions(TimeParadoxSphere::kOffEndActions, {{Crc("Second"), kAction_CuePlay, {}}});
    return b.Bytes();
}

TEST(ParadoxSphereSandbox, TimesOnTheirEdges) {
    struct Row {
        const char* name;
        std::vector<uint8_t> payload;
        bool starts;
        int closingFrame;  // frames after the start (-1: never within the run)
        int endFrame;      // the end actions, frames after the start (-1: never)
        int slack;         // frames either way (the engine's frame times are tick-rounded)
    };
    // The frames follow from about 30 steps a second plus one for the first update: 8 s gives 241,
    // 10 s gives 301 and 1.5 s gives 46. Closing begins 2 s before the end, so a time of 1.5 s is
    // inside that span from the start.
    const Row rows[] = {
        {"ten seconds: closing after 8 s, idle after 10", Bytes(10.0f), true, 241, 301, 8},
        {"below two seconds: closing on the first update", Bytes(1.5f), true, 1, 46, 0},
        {"negative: closing on the first update, ended the next frame", Bytes(-1.0f), true, 1, 2, 0},
        {"not a number: refused", Bytes(kNaN), false, -1, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The managers keep their state in static members, so each row runs in a process of its
        // own and begins without the sphere, hero or masks left by the row before.
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("sphere-times");
            LogicSandbox sb(dir.Path());
            Stage stage(sb);
            const Obj sphere = sb.Spawn("TimeParadoxSphere", SphereBlock());
            ASSERT_TRUE(sb.Start());
            stage.Control(sb);
            sb.Step();
            // Read before the message is sent, so the expected frames count from the moment of
            // sending.
            const uint32_t start = sb.Frame();
            sb.Send(sphere, kMsg_FluxAttackTime, r.payload);
            // Long enough for the slowest row: the end is due at 301 and may slip by 8, which
            // makes 309.
            Steps(sb, 320);
            const std::string t = sb.TraceText();
            EXPECT_EQ(Count(sb, "sphere active"), r.starts ? 1u : 0u) << t;
            EXPECT_EQ(Count(sb, "kMsg_DoAction -> First"), r.starts ? 1u : 0u) << t;
            EXPECT_EQ(Count(sb, "kMsg_DoAction -> Second"), r.starts ? 1u : 0u) << t;
            EXPECT_EQ(Count(sb, "sphere closing"), r.starts ? 1u : 0u) << t;
            EXPECT_EQ(Count(sb, "sphere refused"), r.starts ? 0u : 1u) << t;
            if (r.closingFrame >= 0) EXPECT_NEAR(FrameOf(sb, "sphere closing"), int(start) + r.closingFrame, r.slack) << t;
            // Three tolerances apply: the ten second row gets its 8 frames, the 1.5 s row gets one
            // frame because its end also depends on rounded frame times, and the negative row must
            // end exactly on frame 2.
            if (r.endFrame >= 0) EXPECT_NEAR(FrameOf(sb, "kMsg_DoAction -> Second"), int(start) + r.endFrame, r.slack + (r.slack == 0 && r.endFrame > 2 ? 1 : 0)) << t;
            // The time left answers the slowed enemies: 0 or less once over.
            std::vector<uint8_t> reply = Bytes(-1.0f);
            sb.SendQuery(sphere, kMsg_GetTimeParadoxTimeLeft, &reply);
            float left = 1.0f;
            std::memcpy(&left, reply.data(), 4);
            EXPECT_LE(left, 0.0f);
        });
    }
}

TEST(ParadoxSphereSandbox, EndsOnItsAnimationOrAResetAndClearsTheManagersSphere) {
    struct Row {
        const char* name;
        float time;
        uint32_t message;  // 0: none (the time runs out)
    };
    // Five seconds is about 150 frames, while a row runs for 33 steps after the start. An end seen
    // in the first three rows must therefore come from the message, and only the 0.5 s row, about
    // 15 frames, can run out by itself.
    const Row rows[] = {
        {"the closing animation ended", 5.0f, kMsg_MaterialAnimEnded},
        {"a reset while active", 5.0f, kMsg_RespawnReset},
        {"a reload while active", 5.0f, kMsg_LevelReload},
        {"no closing animation to wait for: ends with its time", 0.5f, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("sphere-end");
            LogicSandbox sb(dir.Path());
            Stage stage(sb);
            const Obj sphere = sb.Spawn("TimeParadoxSphere", SphereBlock());
            ASSERT_TRUE(sb.Start());
            stage.Control(sb);
            sb.Step();
            // The sphere is spawned directly here, so the manager is told about it by hand;
            // otherwise the check that the handle is cleared would prove nothing.
            TimeParadoxManager::smhCurrentSphere = sb.Handle(sphere);
            // Kept from before the end, because the sphere is expected to be killed by the time
            // IsKilled is asked about it.
            const GameObjHandle handle = sb.Handle(sphere);
            sb.Send(sphere, kMsg_FluxAttackTime, Bytes(r.time));
            Steps(sb, 3);
            MaterialAnimEnd_MsgData end{};
            // The animation end carries a zeroed data struct; the reset and reload messages are
            // sent without a payload.
            if (r.message != 0) sb.Send(sphere, r.message, r.message == kMsg_MaterialAnimEnded ? Bytes(end) : std::vector<uint8_t>{});
            Steps(sb, 30);
            const std::string t = sb.TraceText();
            EXPECT_EQ(TimeParadoxManager::smhCurrentSphere, kInvalidGameObjHandle);
            // Exactly one end, although the sphere keeps being stepped after the message: the end
            // actions must not run a second time.
            EXPECT_EQ(Count(sb, "sphere end"), 1u) << t;
            EXPECT_EQ(Count(sb, "kMsg_DoAction -> Second"), 1u) << t;
            EXPECT_TRUE(gpAPIGameObj->IsKilled(handle, nullptr)) << t;
        });
    }
}

// ---- the portal ----

// A portal with `types` types whose model, light and near object are the objects Model, Light
// and Near; near radius 3.
std::vector<uint8_t> PortalBlock(uint32_t types) {
    // Types differ by their index alone, since they all refer to the same three objects; the tests
    // tell them apart by the number in the trace line.
    tools::ParamBlockBuilder b(FXPortal::kBlockSize);
    b.U32(FXPortal::kOffPortalBone, 0xFFFFFFFFu);
    b.U32(FXPortal::kOffSpline, 0xFFFFFFFFu);
    b.F32(FXPortal::kOffNearRadius, 3.0f);
    b.U32(FXPortal::kOffSoundObject, 0xFFFFFFFFu);
    const std::vector<size_t> el = b.List(FXPortal::kOffTypes, types, FXPortal::kElementSize);
    for (size_t e : el) {
        // Every word from 0x0C to the end of the element is first set to 0xFFFFFFFF, and the three
        // references are written over that. Swapping the order would wipe the references out.
        for (uint32_t off = 0x0C; off < FXPortal::kElementSize; off += 4) b.U32(e + off, 0xFFFFFFFFu);
        b.U32(e + FXPortal::kElModel, Crc("Model"));
        b.U32(e + FXPortal::kElLight, Crc("Light"));
        b.U32(e + FXPortal::kElNearObject, Crc("Near"));
    }
    return b.Bytes();
}

// The members are initialised in declaration order, so sb must stay ahead of stage, whose
// constructor already spawns into it.
struct PortalStage {
    LogicSandbox sb;
    Stage stage;
    Obj portal;
    explicit PortalStage(const std::string& dir, uint32_t types = 1) : sb(dir), stage(sb) {
        sandbox::SpawnOptions o;
        o.package = 3;
        for (const char* n : {"Model", "Light", "Near"}) {
            o.name = n;
            sb.Spawn("", {}, o);
        }
        // Fresh options, so that the portal takes neither package 3 nor the last name from the
        // loop. It starts inactive and is opened by an action.
        sandbox::SpawnOptions p;
        p.objectActive = false;
        portal = sb.Spawn("FXPortal", PortalBlock(types), p);
    }
    // Returns false when the sandbox does not start, before any handle is used. On success one
    // step has run with the hero in place.
    bool Start() {
        if (!sb.Start()) return false;
        stage.Control(sb);
        PlaceAt(sb, portal, 0.0f, 0.0f, 0.0f);
        // At distance 20 the hero is far outside the near radius of 3, so no near line appears
        // before a test moves him.
        PlaceAt(sb, stage.hero, 0.0f, 0.0f, 20.0f);
        sb.Step();
        return true;
    }
};

TEST(PortalSandbox, NearTestOnlyEveryHalfSecond) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("portal-near");
        PortalStage s(dir.Path());
        ASSERT_TRUE(s.Start());
        Action(s.sb, s.portal, kAction_FXPortalOpen, {0});
        Steps(s.sb, 3);
        ASSERT_EQ(Count(s.sb, "FXPortal open 0"), 1u) << s.sb.TraceText();
        // Standing at the radius: on at the next test, at most 0.5 s later, once.
        const uint32_t in = s.sb.Frame();
        // Distance 3 equals the near radius, which makes this the edge case: the radius itself
        // counts as near.
        PlaceAt(s.sb, s.stage.hero, 0.0f, 0.0f, 3.0f);
        Steps(s.sb, 20);
        ASSERT_EQ(Count(s.sb, "near on"), 1u) << s.sb.TraceText();
        // Half a second is about 15 frames; the sixteenth allows for the rounding of frame times.
        EXPECT_LE(FrameOf(s.sb, "near on") - int(in), 16);
        // Out of it: off at the next test.
        const uint32_t out = s.sb.Frame();
        PlaceAt(s.sb, s.stage.hero, 0.0f, 0.0f, 3.5f);
        // Stops on the step where the test switches off, so the phase of the timer is known from
        // here: the next near test lies about 15 frames ahead. A fixed number of steps would lose
        // that, and the check below depends on it.
        for (int i = 0; i < 20 && Count(s.sb, "near off") == 0; ++i) s.sb.Step();
        ASSERT_EQ(Count(s.sb, "near off"), 1u) << s.sb.TraceText();
        EXPECT_LE(FrameOf(s.sb, "near off") - int(out), 16);
        // Through the radius and out again between two tests: nothing.
        Steps(s.sb, 2);
        PlaceAt(s.sb, s.stage.hero, 0.0f, 0.0f, 1.0f);
        // With the 2 steps before the move this makes 8 frames since the last test, short of the
        // 15 or so to the next one, so the hero is gone again before anyone looks.
        Steps(s.sb, 6);
        PlaceAt(s.sb, s.stage.hero, 0.0f, 0.0f, 20.0f);
        // Covers more than two test intervals, so a late reaction to the short visit would still
        // show up as a second line.
        Steps(s.sb, 40);
        EXPECT_EQ(Count(s.sb, "near on"), 1u) << s.sb.TraceText();
    });
}

TEST(PortalSandbox, ReopeningTheOpenTypeClosesAndReopens) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("portal-reopen");
        PortalStage s(dir.Path(), 2);
        ASSERT_TRUE(s.Start());
        struct Row {
            uint32_t type;
            const char* line;  // what follows
            size_t closes;     // closes so far
        };
        // The rows run in sequence on one portal, each starting from the state the last one left.
        // With two types, 7 is out of range, yet it still closes type 1 first, which brings the
        // closes to 3.
        const Row rows[] = {{0, "FXPortal open 0", 0}, {0, "FXPortal close 0", 1}, {1, "FXPortal close 0", 2},
                            {7, "FXPortal open 7 refused", 3}};
        for (const Row& r : rows) {
            SCOPED_TRACE(r.line);
            Action(s.sb, s.portal, kAction_FXPortalOpen, {r.type});
            Steps(s.sb, 3);
            // At least one, because the trace is never cleared and a line from an earlier row may
            // match too. The exact check is the running number of closes below.
            EXPECT_GE(Count(s.sb, r.line), 1u) << s.sb.TraceText();
            EXPECT_EQ(Count(s.sb, "FXPortal close"), r.closes) << s.sb.TraceText();
        }
        // The reopened portal is open again with its model; the refused type left it closed.
        EXPECT_EQ(Count(s.sb, "FXPortal open 0"), 2u);
        EXPECT_EQ(Count(s.sb, "FXPortal open 1"), 1u);
        const auto* portal = s.sb.Started() ? &s.portal : nullptr;
        ASSERT_NE(portal, nullptr);
    });
}

TEST(PortalSandbox, LightSwitchedOffBeforeOpeningIsNotMadeAndOnWhileOpenIs) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("portal-light");
        PortalStage s(dir.Path());
        ASSERT_TRUE(s.Start());
        // The copies the portal makes are sent kMsg_Activate: the model, and the light when made.
        auto made = [&] { return Count(s.sb, "send kMsg_Activate ->"); };
        // Sent while the portal is still closed, so the portal has to remember the setting and
        // apply it when it opens.
        Action(s.sb, s.portal, kAction_FXPortalLight, {0});
        Action(s.sb, s.portal, kAction_FXPortalOpen, {0});
        Steps(s.sb, 3);
        EXPECT_EQ(Count(s.sb, "FXPortal open 0"), 1u) << s.sb.TraceText();
        // One activation is the model alone; a light made in spite of the setting would raise this
        // to 2.
        EXPECT_EQ(made(), 1u) << s.sb.TraceText();
        Action(s.sb, s.portal, kAction_FXPortalLight, {1});
        Steps(s.sb, 2);
        EXPECT_EQ(made(), 2u) << s.sb.TraceText();
        Action(s.sb, s.portal, kAction_FXPortalLight, {1});
        Steps(s.sb, 2);
        EXPECT_EQ(made(), 2u) << "a light already there is not made twice";
    });
}

// ---- the button tip ----

std::vector<uint8_t> TipBlock(uint32_t type, float hold) {
    tools::ParamBlockBuilder b(ButtonTip::kBlockSize);
    b.U32(ButtonTip::kOffText, 0xFFFFFFFFu);
    b.U32(ButtonTip::kOffType, type);
    b.F32(ButtonTip::kOffHold, hold);
    // Two actions on different targets, so the trace shows their order as well as their delivery.
    b.Actions(ButtonTip::kOffActions, {{Crc("First"), kAction_CuePlay, {}}, {Crc("Second"), kAction_CuePlay, {}}});
    return b.Bytes();
}

struct TipStage {
    LogicSandbox sb;
    Stage stage;
    Obj tip;
    TipStage(const std::string& dir, uint32_t type, float hold) : sb(dir), stage(sb) {
        tip = sb.Spawn("ButtonTip", TipBlock(type, hold));
    }
    bool Start() {
        if (!sb.Start()) return false;
        stage.Control(sb);
        // Added before any tip is shown, so this is the mask that has to be in force again when
        // the tip goes away.
        GameStateManager::smInputMask.AddMask(0x141, 1);
        sb.Step();
        return true;
    }
    // Takes two steps: the input is down in the first and up in the second. Without the release, a
    // later call would look like the same press still being held.
    void Press(uint32_t input) {
        sb.BeginFrame();
        sb.World().SetInput(input, 1.0f);
        sb.Step();
        sb.BeginFrame();
        sb.World().SetInput(input, 0.0f);
        sb.Step();
    }
};

TEST(ButtonTipSandbox, PressesAnswersAndActionsByType) {
    struct Row {
        const char* name;
        uint32_t type;
        uint32_t input;
        bool sphere;            // a flux sphere exists
        const char* answer;     // the answer line ("" none)
    };
    const Row rows[] = {
        {"type 0: the hero's prompt closed", 0, 54, false, "send kMsg_PromptClosed -> Hero"},
        {"type 1: the same", 1, 54, false, "send kMsg_PromptClosed -> Hero"},
        {"type 3: no message", 3, 57, false, ""},
        {"type 4: the hero's flux attack", 4, 49, false, "send kMsg_TimeParadoxAttack -> Hero"},
        {"type 4 while a sphere exists: silent, the actions still go", 4, 49, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("tip-types");
            TipStage s(dir.Path(), r.type, 0.0f);
            ASSERT_TRUE(s.Start());
            // The tip needs a valid handle here, not a real sphere, so First's is enough. The
            // other rows clear it explicitly.
            TimeParadoxManager::smhCurrentSphere = r.sphere ? s.sb.Handle(s.stage.first) : kInvalidGameObjHandle;
            Action(s.sb, s.tip, kAction_ButtonTipShow);
            s.sb.Step();
            EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Overlay), 1u);
            // Pressed within the first 0.5 s: ignored.
            s.Press(r.input);
            EXPECT_EQ(Count(s.sb, "done type"), 0u) << s.sb.TraceText();
            // Brings the total to about 18 steps, past the 15 that make up half a second. The
            // ignore time has to run down although the tip itself holds the overlay pause.
            Steps(s.sb, 15);
            s.Press(r.input);
            const std::string t = s.sb.TraceText();
            EXPECT_EQ(Count(s.sb, "done type"), 1u) << t;
            EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Overlay), 0u);
            const long first = IndexOf(s.sb, "kMsg_DoAction -> First"), second = IndexOf(s.sb, "kMsg_DoAction -> Second");
            // A missing line gives -1, and the order check after this one would pass with First
            // absent, so its presence is checked separately.
            EXPECT_GE(first, 0) << t;
            EXPECT_GT(second, first) << t;
            if (r.answer[0] != '\0') {
                // The count has to come with the order check: for a missing answer the position is
                // -1, which is less than any real one.
                EXPECT_EQ(Count(s.sb, r.answer), 1u) << t;
                EXPECT_LT(IndexOf(s.sb, r.answer), first) << "the message before the actions";
            } else {
                EXPECT_EQ(Count(s.sb, "-> Hero"), 0u) << t;
            }
        });
    }
}

TEST(ButtonTipSandbox, UnloadedWhileVisibleGivesThePauseAndTheMaskBack) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("tip-unload");
        TipStage s(dir.Path(), 0, 0.0f);
        ASSERT_TRUE(s.Start());
        Action(s.sb, s.tip, kAction_ButtonTipShow);
        Steps(s.sb, 2);
        ASSERT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Overlay), 1u);
        // Unloads the tip without any press, so the pause count and the input mask have to be
        // given back by the unload path instead of the normal answer.
        ASSERT_TRUE(s.sb.Unload(s.tip));
        s.sb.Step();
        EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Overlay), 0u);
        EXPECT_FALSE(GameStateManager::IsPaused());
        // The gameplay mask is the one applied again.
        const std::vector<std::string>& t = s.sb.Trace();
        std::string lastMask;
        for (const std::string& l : t) {
            // Each change of the mask leaves a line and 0x141 was already traced at the start, so
            // the last line is what tells which mask is in force now.
            if (l.find("[game] input mask") != std::string::npos) lastMask = l;
        }
        EXPECT_NE(lastMask.find("0x00000141"), std::string::npos) << s.sb.TraceText();
    });
}

// ---- the prompt windows ----

std::vector<uint8_t> WindowBlock(uint32_t fieldsEnd) {
    tools::ParamBlockBuilder b(fieldsEnd);
    // Starts at 16, which leaves the action list at 12 out of the fill.
    for (uint32_t off = 16; off < fieldsEnd; off += 4) b.U32(off, 0xFFFFFFFFu);
    b.U32(24, 0);  // prompt type 0 / no picture replaced below for the screen
    // The longer block has its zero word at 28 instead of 24, so 24 goes back to 0xFFFFFFFF; the
    // shorter one ends before 28 and keeps the zero at 24.
    if (fieldsEnd > 28) {
        b.U32(24, 0xFFFFFFFFu);
        b.U32(28, 0);
    }
    b.Actions(12, {{Crc("First"), kAction_CuePlay, {}}});
    return b.Bytes();
}

TEST(PromptWindowSandbox, ResultsAndUnloadWhileOpen) {
    struct Row {
        const char* className;
        uint32_t openAction;
        uint32_t fieldsEnd;
        const char* answer;  // "" none
    };
    const Row rows[] = {
        {"ButtonPromptWindow", kAction_ButtonPromptOpen, ButtonPromptWindow::kBlockSize, "send kMsg_PromptClosed -> Hero"},
        {"TutorialScreen", kAction_TutorialScreenOpen, TutorialScreen::kBlockSize, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.className);
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("prompt-windows");
            LogicSandbox sb(dir.Path());
            Stage stage(sb);
            const Obj window = sb.Spawn(r.className, WindowBlock(r.fieldsEnd));
            ASSERT_TRUE(sb.Start());
            stage.Control(sb);
            sb.Step();
            Action(sb, window, r.openAction);
            Action(sb, window, r.openAction);  // open already: nothing
            sb.Step();
            EXPECT_EQ(HUDWindowManager::ComponentCount(), 1u);
            EXPECT_EQ(Count(sb, " open"), 1u) << sb.TraceText();
            // No payload: handled; another window's result: left to it; its own: closes.
            sb.Post(window, -1, kMsg_WindowResult);
            sb.Step();
            EXPECT_EQ(Count(sb, "recv kMsg_WindowResult - = 1"), 1u) << sb.TraceText();
            BaseWindowComponentResult other{0x7FFF0009u, 0, 0};
            // A result of 0 means not handled, which lets a message for another window travel on.
            // The start of the action list is checked next to show that nothing closed.
            EXPECT_EQ(sb.Send(window, kMsg_WindowResult, Bytes(other)), 0);
            EXPECT_EQ(Count(sb, "kMsg_DoAction -> First"), 0u);
            // The window id is the one AddComponent gave: slot 0 with the first serial.
            uint32_t id = 0;
            for (const std::string& l : sb.Trace()) {
                // Skips the 7 characters of "window " so that strtoul starts at the 0x prefix,
                // which base 16 accepts. The loop keeps the last match.
                const size_t at = l.find("window 0x");
                if (at != std::string::npos && l.find("added") != std::string::npos) id = uint32_t(std::strtoul(l.c_str() + at + 7, nullptr, 16));
            }
            BaseWindowComponentResult mine{id, 0, 1};
            EXPECT_EQ(sb.Send(window, kMsg_WindowResult, Bytes(mine)), 1);
            sb.Step();
            const std::string t = sb.TraceText();
            EXPECT_EQ(Count(sb, " closed"), 1u) << t;
            EXPECT_EQ(Count(sb, "kMsg_DoAction -> First"), 1u) << t;
            if (r.answer[0] != '\0') EXPECT_LT(IndexOf(sb, r.answer), IndexOf(sb, "kMsg_DoAction -> First")) << t;
            else EXPECT_EQ(Count(sb, "-> Hero"), 0u) << t;
            // Opened again and unloaded while open: its window goes with it.
            HUDWindowManager::RemoveAllComponents();
            Action(sb, window, r.openAction);
            sb.Step();
            EXPECT_EQ(HUDWindowManager::ComponentCount(), 1u);
            ASSERT_TRUE(sb.Unload(window));
            sb.Step();
            EXPECT_EQ(HUDWindowManager::ComponentCount(), 0u);
        });
    }
}

// ---- the contextual action button ----

std::vector<uint8_t> ButtonBlock() {
    tools::ParamBlockBuilder b(ContextualActionButton::kBlockSize);
    b.Actions(ContextualActionButton::kOffActions, {{Crc("First"), kAction_CuePlay, {}}});
    return b.Bytes();
}

TEST(ContextualButtonSandbox, OwnsTypeFourOnlyWhenFreeAndActsBeforeGoingInactive) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("ctx-button");
        LogicSandbox sb(dir.Path());
        Stage stage(sb);
        const Obj button = sb.Spawn("ContextualActionButton", ButtonBlock());
        ASSERT_TRUE(sb.Start());
        stage.Control(sb);
        sb.Step();
        // Owned elsewhere: enabling registers nothing.
        ASSERT_TRUE(ContextualActionManager::RegisterAction(4, sb.Handle(stage.second)));
        Action(sb, button, kAction_ContextualButtonEnable);
        sb.Step();
        EXPECT_EQ(ContextualActionManager::GetOwner(4), sb.Handle(stage.second));
        Action(sb, button, kAction_ContextualButtonDisable);
        sb.Step();
        EXPECT_EQ(ContextualActionManager::GetOwner(4), sb.Handle(stage.second)) << "not given up by a non-owner";
        // Second gives the type up with its own handle; otherwise the button could not take it in
        // the next part.
        ASSERT_TRUE(ContextualActionManager::UnregisterAction(4, true, sb.Handle(stage.second)));
        // Free: owned; used: the actions, then Inactive and the type free again.
        sb.Send(button, kMsg_Activate);
        sb.Step();
        EXPECT_EQ(ContextualActionManager::GetOwner(4), sb.Handle(button));
        sb.Send(button, kMsg_DoContextualAction);
        sb.Step();
        const std::string t = sb.TraceText();
        EXPECT_EQ(Count(sb, "kMsg_DoAction -> First"), 1u) << t;
        // The disable action earlier may have left the same state line, so the last one is taken:
        // it belongs to the use, and must come after the actions.
        EXPECT_LT(IndexOf(sb, "kMsg_DoAction -> First"), LastIndexOf(sb, "state 1 -> 0")) << t;
        EXPECT_EQ(ContextualActionManager::GetOwner(4), kInvalidGameObjHandle);
    });
}

TEST(ContextualButtonSandbox, StateAtTheCheckpointComesBackAfterRespawn) {
    struct Row {
        const char* name;
        bool activeAtCheckpoint;
        bool activeAtDeath;
    };
    // The state at death is the opposite of the one at the checkpoint, so a button that merely
    // kept its last state would fail both rows.
    const Row rows[] = {
        {"active at the checkpoint", true, false},
        {"inactive at the checkpoint", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::RunInChildProcess([&] {
            testsupport::TestTempDir dir("ctx-respawn");
            LogicSandbox sb(dir.Path());
            Stage stage(sb);
            const Obj button = sb.Spawn("ContextualActionButton", ButtonBlock());
            ASSERT_TRUE(sb.Start());
            stage.Control(sb);
            sb.Step();
            auto set = [&](bool active) {
                sb.Send(button, active ? kMsg_Activate : kMsg_Deactivate);
                sb.Step();
            };
            set(r.activeAtCheckpoint);
            // The checkpoint is what records the state; the change made after it must not reach
            // the recorded value.
            sb.Send(button, kMsg_CheckpointReachedBroadcast);
            set(r.activeAtDeath);
            sb.Send(button, kMsg_RespawnReset);
            sb.Step();
            // The reset must leave type 4 free in both rows, including the one where the button
            // was active at death. The recorded state comes back with the respawn message, not
            // here.
            EXPECT_EQ(ContextualActionManager::GetOwner(4), kInvalidGameObjHandle);
            sb.Send(button, kMsg_Respawned);
            sb.Step();
            // Compares two booleans: the button owns the type again exactly when it was active at
            // the checkpoint.
            EXPECT_EQ(ContextualActionManager::GetOwner(4) == sb.Handle(button), r.activeAtCheckpoint) << sb.TraceText();
        });
    }
}

}  // namespace paradoxprompts
