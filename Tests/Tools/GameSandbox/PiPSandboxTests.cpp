// Picture-in-picture views in the logic sandbox: the wanted-status table, a pending index played
// after streaming, the manager and a view destroyed at the wrong time, the slow motion ended by a
// scale of 1.0, the deferred render switch, glitch records, the timer view's steps, the white
// flash's times and the timeline banners' states.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDPiPTimeLine.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPControl.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPWhiteFlash.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Objects/RedirectionObj.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/SandboxTraceRun.h"
#include "Tools/Lib/GameObjFixtures/PiPBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace piptest {

using sandbox::LogicSandbox;
using sandbox::Obj;

// Resources are keyed by the CRC of their name, so a test can register one under Crc("PiPIntro")
// and have a block refer to it by the same call.
uint32_t Crc(const char* name) { return BUCRCGenerate(name); }

// A view block with the stage's intro motion (time scale 0.5, blend 0.3 s).
tools::PiPViewBlock View(uint32_t index) {
    // Returned as a value so that a test can change single fields before turning the block into
    // bytes. It refers to the intro motion only by CRC; AddIntro or an equivalent has to supply
    // the motion itself.
    tools::PiPViewBlock v;
    v.index = index;
    v.introMotionCRC = Crc("PiPIntro");
    return v;
}

// The time scale of 0.5 is what later tests look for as "time scale 0.50". Called before the view
// is spawned, so the motion is there when the view wants it.
void AddIntro(LogicSandbox& sb) {
    tools::PiPMotionBlock intro;
    intro.timeScale = 0.5f;
    intro.timeScaleBlend = 0.3f;
    sb.World().SetBinary(Crc("PiPIntro"), tools::PiPMotionBlockBytes(intro));
}

// A kMsg_DoAction payload for an action record {0, action, 0, words...} kept in *record.
std::vector<uint8_t> ActionPayload(std::vector<uint32_t>* record) {
    // The payload carries the address of the record, not its words. The vector must therefore
    // outlive the send and must not grow after this call, which is why it is taken by pointer and
    // kept in a local by the tests.
    DoActionData d{kInvalidGameObjHandle, record->data()};
    std::vector<uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
}

std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Uses the sandbox's default frame. The timed tests below show its length: 0.2 s is 6 frames and
// 0.5 s is 15, so 30 frames make a second.
void Steps(LogicSandbox& sb, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) sb.Step();
}

sandboxtest::TraceRun TraceOf(LogicSandbox& sb) { return {sb.Trace()}; }

// Drives a view through the status requests 0 to 3 at fixed frames and compares the trace with
// lines that must and must not appear. The states belong to the view's own progress; the status is
// what it reports outward, so 2 is reached only after Preparing and PrePlay.
TEST(PiPControlSandbox, WantedStatusTable) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> wanted;  // {frame, status}
        uint32_t frames;
        std::vector<const char*> seen;
        std::vector<const char*> unseen;
    };
    const Case cases[] = {
        {"2 from unprepared prepares, waits for the render texture, plays", {{3, 2}}, 20,
         {"state UnPrepared -> Preparing", "status 0 -> 1", "state Preparing -> PrePlay", "status 1 -> 2", "state PrePlay -> Play"}, {}},
        {"1 prepares and stays prepared", {{3, 1}}, 20, {"status 0 -> 1"}, {"PrePlay"}},
        {"0 while prepared unprepares", {{3, 1}, {15, 0}}, 20, {"status 1 -> 0"}, {"PrePlay"}},
        {"2 while prepared plays", {{3, 1}, {15, 2}}, 20, {"state Preparing -> Prepared", "state Prepared -> PrePlay"}, {}},
        {"3 while playing stops", {{3, 2}, {20, 3}}, 25, {"state Play -> PostPlay", "status 2 -> 0", "state PostPlay -> UnPrepared"}, {}},
        {"3 while unprepared does nothing", {{3, 3}}, 20, {}, {"Preparing"}},
        {"the same status twice is one request", {{3, 2}, {4, 2}}, 20, {"state UnPrepared -> Preparing"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("pipwanted");
            LogicSandbox sb(dir.Path());
            AddIntro(sb);
            sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
            const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(View(1)), {.name = "NarrativeView"});
            ASSERT_TRUE(sb.Start());
            // BeginFrame comes before the requests so that Frame() already names the frame about
            // to run. A request listed for frame 3 is thus handled in frame 3, ahead of that
            // frame's update.
            for (uint32_t f = 0; f < c.frames; ++f) {
                sb.BeginFrame();
                for (const auto& [frame, status] : c.wanted) {
                    if (frame == sb.Frame()) sb.Send(v, kMsg_PiPSetWantedStatus, {status});
                }
                sb.Step();
            }
            const sandboxtest::TraceRun r = TraceOf(sb);
            // The expected lines need to appear at least once, and the excluded ones not at all.
            // An excluded text is a fragment: "PrePlay" rules out any transition into or out of
            // that state.
            for (const char* s : c.seen) EXPECT_GE(r.Count(s), 1u) << s << "\n" << r.Text();
            for (const char* s : c.unseen) EXPECT_EQ(r.Count(s), 0u) << s << "\n" << r.Text();
            // The general check would accept two transitions, so the repeated request gets an
            // exact count. It is chosen by the word "twice" in the case name, so that word has to
            // stay if the case is renamed.
            if (std::string(c.name).find("twice") != std::string::npos) EXPECT_EQ(r.Count("state UnPrepared -> Preparing"), 1u) << r.Text();
        });
    }
}

// An index asked for too early is kept by the manager, with the loading object shown meanwhile. It
// is played once both conditions hold: a view of that index exists and the streaming is done. The
// test fulfils them one at a time, the view first.
TEST(PiPManagerSandbox, PendingIndexPlaysOnceTheSectionIsStreamed) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pippending");
        LogicSandbox sb(dir.Path());
        AddIntro(sb);
        const Obj manager = sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
        sb.SpawnHelper("0x1734562F");
        const Obj streaming = sb.Spawn("SandboxEcho", {}, {.package = 3, .name = "Streaming"});
        ASSERT_TRUE(sb.Start());
        // With no valid streaming manager the section counts as still streaming, which holds the
        // request back for as long as the test wants.
        LevelStreamingManager::smhLevelStreamingManager = kInvalidGameObjHandle;
        sb.Step();
        // No view of index 5 exists yet, so the manager can only remember the number.
        sb.Post(manager, -1, kMsg_PiPPlay, U32(5));
        Steps(sb, 3);
        // The view arrives but streaming is not finished. Three more frames without a play line
        // show that the view's presence alone is not enough.
        const Obj view = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(View(5)), {.package = 4, .name = "NarrativeView"});
        ASSERT_TRUE(view.Valid());
        Steps(sb, 3);
        EXPECT_EQ(TraceOf(sb).Count("manager play 5"), 0u) << "still streaming\n" << sb.TraceText();
        // A valid handle is the only thing that changes here, so the play that follows is due to
        // it.
        LevelStreamingManager::smhLevelStreamingManager = sb.Handle(streaming);
        Steps(sb, 3);
        const sandboxtest::TraceRun r = TraceOf(sb);
        // Each line is expected exactly once although the manager looked at the pending index over
        // many frames: one note, one show and one hide of the loading object, one play.
        EXPECT_EQ(r.Count("manager pending 5"), 1u) << r.Text();
        EXPECT_EQ(r.Count("send kMsg_Activate -> 0x1734562F"), 1u) << r.Text();
        EXPECT_EQ(r.Count("send kMsg_Deactivate -> 0x1734562F"), 1u) << r.Text();
        EXPECT_EQ(r.Count("manager play 5"), 1u) << r.Text();
        EXPECT_EQ(r.Count("NarrativeView state UnPrepared -> Preparing"), 1u) << r.Text();
        // The handle is static and names an object of this sandbox, so it is cleared before the
        // sandbox goes away.
        LevelStreamingManager::smhLevelStreamingManager = kInvalidGameObjHandle;
    });
}

TEST(PiPManagerSandbox, DestroyedWithAPendingIndexHidesTheLoadingObject) {
    struct Case {
        const char* name;
        bool pending;
        uint32_t deactivations;
    };
    // The case with nothing pending guards the other direction: a manager that showed no loading
    // object must not send a hide either.
    const Case cases[] = {{"pending", true, 1}, {"nothing pending", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("pipmgrgone");
            LogicSandbox sb(dir.Path());
            const Obj manager = sb.Spawn("PiPManager", {}, {.package = 3, .name = "PiPManager"});
            sb.SpawnHelper("0x1734562F");
            ASSERT_TRUE(sb.Start());
            LevelStreamingManager::smhLevelStreamingManager = kInvalidGameObjHandle;
            sb.Step();
            // No view of index 9 is ever spawned, so the request is certain to be pending when the
            // manager is unloaded.
            if (c.pending) sb.Post(manager, -1, kMsg_PiPPlay, U32(9));
            Steps(sb, 2);
            ASSERT_TRUE(sb.Unload(manager));
            sb.Step();
            EXPECT_EQ(TraceOf(sb).Count("send kMsg_Deactivate -> 0x1734562F"), c.deactivations) << sb.TraceText();
        });
    }
}

TEST(PiPControlSandbox, ViewDestroyedWhilePlayingFreesTheCamera) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pipgone");
        LogicSandbox sb(dir.Path());
        AddIntro(sb);
        sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
        const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(View(1)), {.package = 3, .name = "SecondView"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(v, kMsg_PiPSetWantedStatus, {2});
        // Fifteen frames take the view through preparation into play, where it holds the camera
        // and the slow motion.
        Steps(sb, 15);
        // Asserted before the unload; otherwise the camera being free afterwards would prove
        // nothing.
        ASSERT_TRUE(PiPManager::smbCameraUsed) << sb.TraceText();
        ASSERT_TRUE(sb.Unload(v));
        sb.Step();
        EXPECT_FALSE(PiPManager::smbCameraUsed);
        const sandboxtest::TraceRun r = TraceOf(sb);
        // The view is gone from the middle of its play, without a stop request, so its destruction
        // has to do the work of a normal end: report status 0, free the shared camera and set the
        // time scale back to 1.
        EXPECT_EQ(r.Count("SecondView status 2 -> 0"), 1u) << r.Text();
        EXPECT_EQ(r.Count("SecondView time scale 1.00"), 1u) << "the slow motion ends with the view\n" << r.Text();
    });
}

TEST(PiPControlSandbox, ActionsWhilePlaying) {
    struct Case {
        const char* name;
        uint32_t action;
        // These follow the three leading words {0, action, 0}. For a time scale the value is the
        // fifth word here, at byte 28, written as the bits of a float.
        std::vector<uint32_t> words;  // from byte 12
        // Left empty when a case needs no resource; nothing is registered under "Glitch" then.
        std::vector<uint8_t> glitch;  // the glitch resource "Glitch", when any
        std::vector<const char*> seen;
        std::vector<const char*> unseen;
    };
    const Case cases[] = {
        {"a scale of 1.0 ends the slow motion", kAction_PiPTimeScale, {0, 0, 0, 0, 0x3F800000u /* 1.0 */}, {},
         {"NarrativeView time scale 1.00"}, {}},
        {"a scale of 1.0 in the tolerance band (0.995)", kAction_PiPTimeScale, {0, 0, 0, 0, 0x3F7EB852u}, {}, {"NarrativeView time scale 1.00"}, {}},
        {"a scale of 0.25 restarts the slow motion", kAction_PiPTimeScale, {0, 0, 0, 0, 0x3E800000u}, {}, {"NarrativeView time scale 0.25"}, {"NarrativeView time scale 1.00"}},
        {"a glitch of another tag starts nothing", kAction_PiPGlitch, {0, 0, Crc("Glitch")},
         tools::PiPGlitchBlockBytes(0x12345678u, {0.1f}), {"refused: not a glitch record"}, {"glitch step"}},
        {"a glitch of no step starts nothing", kAction_PiPGlitch, {0, 0, Crc("Glitch")},
         tools::PiPGlitchBlockBytes(PiPControl::kGlitchTag, {}), {"has no step"}, {"glitch step"}},
        {"a glitch of two steps runs both", kAction_PiPGlitch, {0, 0, Crc("Glitch")},
         tools::PiPGlitchBlockBytes(PiPControl::kGlitchTag, {0.1f, 0.2f}), {"NarrativeView glitch step 0", "NarrativeView glitch step 1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("pipactions");
            LogicSandbox sb(dir.Path());
            AddIntro(sb);
            if (!c.glitch.empty()) sb.World().SetBinary(Crc("Glitch"), c.glitch);
            sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
            const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(View(1)), {.name = "NarrativeView"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.Send(v, kMsg_PiPSetWantedStatus, {2});
            Steps(sb, 15);
            // The slow motion must have started exactly once before the action is sent. Otherwise
            // a later "time scale 1.00" could not be put down to the action.
            ASSERT_EQ(TraceOf(sb).Count("NarrativeView time scale 0.50"), 1u) << sb.TraceText();
            // The record stays in this local until after the send, because the payload only points
            // to it.
            std::vector<uint32_t> record = {0, c.action, 0};
            record.insert(record.end(), c.words.begin(), c.words.end());
            sb.Send(v, kMsg_DoAction, ActionPayload(&record));
            // Twelve frames are 0.4 s, longer than the two glitch steps of 0.1 s and 0.2 s
            // together, so the second step has time to appear.
            Steps(sb, 12);
            const sandboxtest::TraceRun r = TraceOf(sb);
            for (const char* s : c.seen) EXPECT_GE(r.Count(s), 1u) << s << "\n" << r.Text();
            for (const char* s : c.unseen) EXPECT_EQ(r.Count(s), 0u) << s << "\n" << r.Text();
        });
    }
}

TEST(PiPControlSandbox, RefusedSnapshotEntriesAreEachTold) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pipsnapshot");
        LogicSandbox sb(dir.Path());
        tools::PiPMotionBlock intro;
        intro.timeScale = 0.5f;
        // The motion names a sound snapshot by CRC. The snapshot is registered below under the
        // same name and is read when the view starts to play.
        intro.snapshotCRC = Crc("PiPDuck");
        sb.World().SetBinary(Crc("PiPIntro"), tools::PiPMotionBlockBytes(intro));
        // Two entries of a category no resource names: the volume manager refuses the first.
        tools::ParamBlockBuilder duck(24);
        // The builder returns where each of the two entries begins. Both get the same unknown
        // category at byte 12 and a value of -12.0 at byte 16, so neither can be applied.
        const std::vector<size_t> entries = duck.List(12, 2, 40);
        for (size_t e : entries) {
            duck.U32(e + 12, 0xDEAD0001u);
            duck.F32(e + 16, -12.0f);
        }
        sb.World().SetBinary(Crc("PiPDuck"), duck.Bytes());
        sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
        const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(View(1)), {.name = "NarrativeView"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(v, kMsg_PiPSetWantedStatus, {2});
        Steps(sb, 15);
        const sandboxtest::TraceRun r = TraceOf(sb);
        EXPECT_EQ(r.Count("NarrativeView audio none snapshot PiPDuck"), 1u) << r.Text();
        // Both entries must be reported. A loop that stopped at the first refusal would leave
        // entry 1 out, and the trace would say nothing about it.
        EXPECT_EQ(r.Count("NarrativeView snapshot PiPDuck entry 0 dropped"), 1u) << r.Text();
        EXPECT_EQ(r.Count("NarrativeView snapshot PiPDuck entry 1 dropped"), 1u) << r.Text();
    });
}

// The list has eight slots. With seven taken the view's camera gets the last one without a word;
// with eight taken it reports the lack of room once and still goes on to play.
TEST(PiPControlSandbox, LensMaskTable) {
    struct Case {
        const char* name;
        uint32_t taken;  // slots held by other live cameras
        uint32_t reports;
    };
    const Case cases[] = {{"seven taken: the eighth slot", 7, 0}, {"eight taken: no room", 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("piplens");
            LogicSandbox sb(dir.Path());
            AddIntro(sb);
            sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
            // The shared PiP camera (found by its CRC at the manager's Init); the view keeps it.
            sb.Spawn("SandboxEcho", {}, {.name = "0xB332E78C", .type = 261});
            // The other cameras are real objects kept in the sandbox, so their handles are valid
            // and their slots count as in use.
            std::vector<Obj> others;
            for (uint32_t i = 0; i < c.taken; ++i) others.push_back(sb.SpawnHelper("Other" + std::to_string(i)));
            tools::PiPViewBlock b = View(1);
            // Has the view keep the shared camera spawned above, the one that will ask for a slot.
            b.keepCameras = true;
            const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(b), {.name = "NarrativeView"});
            ASSERT_TRUE(sb.Start());
            // Emptied first, so the number of slots in use is exactly that of the case and does
            // not depend on what the start left there.
            for (CameraLenseWantedMask& slot : GameStateManager::smCameraLenseWantedMaskList) slot = {kInvalidGameObjHandle, 0};
            for (uint32_t i = 0; i < c.taken; ++i) GameStateManager::smCameraLenseWantedMaskList[i] = {sb.Handle(others[i]), 15};
            sb.Step();
            sb.Send(v, kMsg_PiPSetWantedStatus, {2});
            Steps(sb, 15);
            const sandboxtest::TraceRun r = TraceOf(sb);
            // Asserted because the case with seven slots expects no report, and a view that never
            // began to play would meet that too.
            ASSERT_EQ(r.Count("NarrativeView state Preparing -> PrePlay"), 1u) << r.Text();
            EXPECT_EQ(r.Count("NarrativeView No more cameralense room available"), c.reports) << r.Text();
        });
    }
}

// A hand-over view switches the main render and takes over the controlled universe, but only once
// it has been told that it is stopped. A plain view ends on the stop request alone and changes
// neither.
TEST(PiPControlSandbox, HandOverAtTheEndControlsTheViewsUniverse) {
    struct Case {
        const char* name;
        bool handOver;
        uint32_t controlled;  // after the stop
        uint32_t switches;
    };
    const Case cases[] = {{"a hand-over view", true, 1, 1}, {"a plain view", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("piphandover");
            LogicSandbox sb(dir.Path());
            AddIntro(sb);
            sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
            tools::PiPViewBlock b = View(1);
            b.handOver = c.handOver;
            const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(b), {.name = "NarrativeView"});
            ASSERT_TRUE(sb.Start());
            // Starts from 0 so that the 1 expected after the hand-over is a visible change.
            UniverseManager::smuiControlledUniverse = 0;
            sb.Step();
            sb.Send(v, kMsg_PiPSetWantedStatus, {2});
            Steps(sb, 15);
            sb.Send(v, kMsg_PiPSetWantedStatus, {3});
            Steps(sb, 3);
            if (c.handOver) {
                // Three frames after the stop request the universe is still the old one. Changing
                // it here would hand over control while the view is still ending.
                EXPECT_EQ(UniverseManager::smuiControlledUniverse, 0u) << "not before the view is stopped";
                // The test sends this message itself; it is the signal the hand-over waits for.
                // The plain view does not get it and must still reach status 0.
                sb.Send(v, kMsg_PiPStopped);
            }
            Steps(sb, 3);
            const sandboxtest::TraceRun r = TraceOf(sb);
            EXPECT_EQ(r.Count("NarrativeView switch main render"), c.switches) << r.Text();
            EXPECT_EQ(r.Count("NarrativeView status 2 -> 0"), 1u) << r.Text();
            EXPECT_EQ(UniverseManager::smuiControlledUniverse, c.controlled) << r.Text();
        });
    }
}

// A switch asked for during preparation cannot be carried out yet, so the view remembers it and
// performs it on entering PrePlay.
TEST(PiPControlSandbox, MainRenderSwitchDuringPreparingWaitsForPrePlay) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pipswitch");
        LogicSandbox sb(dir.Path());
        AddIntro(sb);
        sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
        const Obj v = sb.Spawn("PiPControl", tools::PiPViewBlockBytes(View(1)), {.name = "SecondView"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        sb.Send(v, kMsg_PiPSetWantedStatus, {2});
        // Three frames leave the view in Preparing, which the request has to meet for this test to
        // be about deferral.
        Steps(sb, 3);
        sb.Send(v, kMsg_PiPSwitchMainRender);
        Steps(sb, 3);
        EXPECT_EQ(TraceOf(sb).Count("switch main render"), 0u) << "deferred while preparing\n" << sb.TraceText();
        Steps(sb, 10);
        const sandboxtest::TraceRun r = TraceOf(sb);
        EXPECT_EQ(r.Count("switch main render"), 1u) << r.Text();
        // Equal frame numbers show that the switch happens on the transition itself and not some
        // frames into the play.
        EXPECT_EQ(r.Frame("switch main render"), r.Frame("state Preparing -> PrePlay")) << r.Text();
    });
}

TEST(PiPTimerControlSandbox, StepsAndSuccess) {
    struct Case {
        const char* name;
        // The third member of a step is its duration in seconds. A step with duration 0 has no
        // timer and lasts until something else ends it.
        std::vector<tools::PiPViewBlock::Step> steps;
        // Counted from the play request. Since 0 means that no success is sent, the loop tests for
        // it and frame 0 itself cannot be used.
        uint32_t successFrame;  // 0 none
        uint32_t timers, successes;
    };
    const Case cases[] = {
        {"all durations 0: no timer; a success stops the steps", {{~0u, ~0u, 0.0f}, {~0u, ~0u, 0.0f}}, 30, 0, 1},
        {"1 s then 0 s: the timer runs once", {{~0u, ~0u, 1.0f}, {~0u, ~0u, 0.0f}}, 0, 1, 0},
        {"no step: a success finds no step to end", {}, 30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("piptimer");
            LogicSandbox sb(dir.Path());
            AddIntro(sb);
            sb.Spawn("PiPManager", {}, {.name = "PiPManager"});
            tools::PiPViewBlock b = View(1);
            b.steps = c.steps;
            const Obj v = sb.Spawn("PiPTimerControl", tools::PiPViewBlockBytes(b), {.name = "PiPTimerControl"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.Send(v, kMsg_PiPSetWantedStatus, {2});
            // Ninety frames are 3 s, well past the single step of 1 s, so a timer wrongly started
            // for the following step of 0 s would be seen.
            for (uint32_t f = 0; f < 90; ++f) {
                if (f == c.successFrame && f != 0) sb.Send(v, kMsg_PiPSuccess);
                sb.Step();
            }
            const sandboxtest::TraceRun r = TraceOf(sb);
            EXPECT_EQ(r.Count("PiPTimerControl timer "), c.timers) << r.Text();
            // A success is reported only if there was a step to end. The view without steps gets
            // the same message at frame 30 and must ignore it.
            EXPECT_EQ(r.Count("PiPTimerControl success"), c.successes) << r.Text();
        });
    }
}

TEST(PiPTimerControlSandbox, StepCountBeyondTheBlockTakesTheStepsPresent) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("piptimercount");
        LogicSandbox sb(dir.Path());
        AddIntro(sb);
        tools::PiPViewBlock b = View(1);
        b.steps = {{~0u, ~0u, 0.0f}, {~0u, ~0u, 0.0f}};
        // The bytes are built correctly for two steps first, and only the count is then
        // overwritten, so the block really ends after the second step.
        std::vector<uint8_t> bytes = tools::PiPViewBlockBytes(b);
        const uint16_t declared = 40;  // the count word at 78 (74 without the size word)
        std::memcpy(bytes.data() + 74, &declared, 2);
        sb.Spawn("PiPTimerControl", bytes, {.name = "PiPTimerControl"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // The count in the data is not taken at its word: the view limits it to the steps that fit
        // in the block and tells both numbers. Reading by the declared 40 would run past the end.
        EXPECT_EQ(TraceOf(sb).Count("PiPTimerControl 40 steps declared, 2 in the block"), 1u) << sb.TraceText();
    });
}

// Two things can kill the hero: the time limit running out and the danger cutscene coming to its
// end. A limit of 0 switches the first one off and does not mean an immediate death.
TEST(PiPDangerControlSandbox, TimeLimitAndDangerCutscene) {
    struct Case {
        const char* name;
        float limit;
        bool dangerEnds;  // the danger cutscene ends at frame 60
        int32_t killFrame;  // frames after play; -1 never
    };
    const Case cases[] = {
        {"a limit of 0 never kills by time", 0.0f, false, -1},
        {"a limit of 1 s kills after it", 1.0f, false, 31},
        {"a limit of 0: the danger cutscene's end kills", 0.0f, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("pipdanger");
            LogicSandbox sb(dir.Path());
            AddIntro(sb);
            const Obj danger = sb.SpawnHelper("RadioTalk");
            tools::PiPViewBlock b = View(1);
            std::vector<uint8_t> bytes = tools::PiPViewBlockBytes(b);
            const uint32_t dangerCRC = Crc("RadioTalk");
            // The offsets here are four less than in the layout, as the bytes lack the leading
            // size word: the limit belongs at byte 76 and is written at 72.
            std::memcpy(bytes.data() + 72, &c.limit, 4);       // byte 76
            std::memcpy(bytes.data() + 76, &dangerCRC, 4);     // byte 80
            const uint32_t none = ~0u;
            std::memcpy(bytes.data() + 80, &none, 4);          // no success cutscene
            const Obj v = sb.Spawn("PiPDangerControl", bytes, {.name = "SecondView"});
            ASSERT_TRUE(sb.Start());
            GameManager::smuiSpawnStatus = 2;
            sb.Step();
            sb.Send(v, kMsg_PiPSetWantedStatus, {2});
            sb.Step();
            // The cutscene's handle is the first word of the message. With it the view can tell
            // that the cutscene now ready is the danger cutscene named in its block.
            std::vector<uint8_t> prepared(12, 0);
            const uint32_t h = sb.Handle(danger);
            std::memcpy(prepared.data(), &h, 4);
            sb.Send(v, kMsg_CutscenePrepared, prepared);
            // Steps just until play begins, at most 20 frames, so the frames counted below start
            // at the play and not at the request.
            for (uint32_t f = 0; f < 20 && TraceOf(sb).Count("state PrePlay -> Play") == 0; ++f) sb.Step();
            const uint32_t play = sb.Frame();
            for (uint32_t f = 0; f < 100; ++f) {
                if (c.dangerEnds && f == 60) {
                    // The end message also starts with the handle of the cutscene, followed by
                    // words left at 0.
                    std::vector<uint8_t> ended(16, 0);
                    std::memcpy(ended.data(), &h, 4);
                    sb.Send(v, kMsg_CutsceneEnd, ended);
                }
                sb.Step();
            }
            const sandboxtest::TraceRun r = TraceOf(sb);
            ASSERT_EQ(r.Count("SecondView state PrePlay -> Play"), 1u) << r.Text();
            // Frame() gives -1 when the line is not in the trace, which is what the case without a
            // death expects.
            const int32_t kill = r.Frame("SecondView kills the hero");
            if (c.killFrame < 0) {
                EXPECT_EQ(kill, -1) << r.Text();
            } else {
                // A limit of 1 s is 30 frames and is passed on the next one, hence 31. The margin
                // of 2 allows for the play frame being read after the step that began it.
                EXPECT_NEAR(kill - int32_t(play), c.killFrame, 2) << r.Text();
                // The time limit stays exceeded for the rest of the run, yet the kill must be sent
                // only once.
                EXPECT_EQ(r.Count("kills the hero"), 1u) << r.Text();
            }
        });
    }
}

// A cue end forwarded by the view's frame carries the address of the engine's end record: the
// animation that ended is that record's resource, not the address.
TEST(PiPControl, ForwardedCueEndNamesTheEndedAnimation) {
    AnimCueEnd_MsgData end;
    end.hResource = 0x1234u;
    struct Case {
        const char* name;
        uint32_t kind;
        void* record;
        uint32_t size;
        uint32_t anim;
    };
    // The record is read only if the kind is 0, the pointer is set and the size covers the whole
    // forward; a size of 0xFFFFFFFF means unknown and is accepted. In each other case the answer
    // is 0xFFFFFFFF, no animation. Kind 6 passes the same pointer to show that the kind is looked
    // at before the record.
    const Case cases[] = {
        {"a cue end", 0, &end, uint32_t(sizeof(ForwardAnimEventData)), 0x1234u},
        {"a cue end of unknown size", 0, &end, 0xFFFFFFFFu, 0x1234u},
        {"an animation event", 6, &end, uint32_t(sizeof(ForwardAnimEventData)), 0xFFFFFFFFu},
        {"a cue end without its record", 0, nullptr, uint32_t(sizeof(ForwardAnimEventData)), 0xFFFFFFFFu},
        {"a short forward", 0, &end, 8, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        const ForwardAnimEventData forward{7, c.kind, c.record};
        EXPECT_EQ(PiPControl::ForwardedAnimEnd(&forward, c.size), c.anim) << c.name;
    }
    // An unknown size passes the length check, so a null forward has to be caught by itself.
    EXPECT_EQ(PiPControl::ForwardedAnimEnd(nullptr, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(PiPWhiteFlash, FadeInOpacity) {
    struct Case {
        float timer, time, opacity;
    };
    // Times up to 0.001 give full opacity at once, which also keeps 0 and negative times out of
    // the division. Above that the opacity is timer / time, at most 1: 0.1 / 0.2 is 0.5, 0.5 / 0.2
    // is cut to 1, and 0.0011 is just long enough to start from 0.
    const Case cases[] = {{0.0f, 0.001f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 1.0f}, {0.1f, 0.2f, 0.5f}, {0.5f, 0.2f, 1.0f}, {0.0f, 0.0011f, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PiPWhiteFlash::FadeInOpacity(c.timer, c.time), c.opacity) << c.timer << " " << c.time;
}

TEST(PiPWhiteFlashSandbox, TimesOfTheCard) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("pipflash");
        LogicSandbox sb(dir.Path());
        const Obj flash = sb.Spawn("PiPWhiteFlash", {}, {.name = "ViewFlash"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // The three floats are the lengths of fade-in, hold and fade-out in seconds. At 30 frames
        // per second they come to 6, 9 and 15 frames, the distances checked below.
        std::vector<uint32_t> record = {0, kAction_WhiteFlashStart, 0, 0x3E4CCCCDu /* 0.2 */, 0x3E99999Au /* 0.3 */, 0x3F000000u /* 0.5 */, 3};
        sb.Send(flash, kMsg_DoAction, ActionPayload(&record));
        // The three phases take 30 frames together; ten more leave room for the start and for the
        // final "off" line.
        Steps(sb, 40);
        const sandboxtest::TraceRun r = TraceOf(sb);
        const int32_t in = r.Frame("ViewFlash FadeIn"), shown = r.Frame("ViewFlash Shown"), out = r.Frame("ViewFlash FadeOut"),
                      off = r.Frame("ViewFlash off");
        // Only the first frame needs an assertion. Were a later phase missing, its frame would be
        // -1 and the distance to the one before would fail its check.
        ASSERT_GE(in, 0) << r.Text();
        EXPECT_NEAR(shown - in, 6, 1) << r.Text();
        EXPECT_NEAR(out - shown, 9, 1) << r.Text();
        EXPECT_NEAR(off - out, 15, 1) << r.Text();
    });
}

TEST(HUDPiPTimeLine, LabelsSwapByUniverse) {
    struct Case {
        uint32_t universe, text1, text2;
    };
    // Only universe 1 keeps the order of the two texts. Universe 2 is listed next to 0 to show
    // that the rule is "1 or not 1", not a choice between two values.
    const Case cases[] = {{1, 10, 20}, {0, 20, 10}, {2, 20, 10}};
    for (const Case& c : cases) {
        uint32_t t1 = 0, t2 = 0;
        HUDPiPTimeLine::Labels(c.universe, 10, 20, &t1, &t2);
        EXPECT_EQ(t1, c.text1) << c.universe;
        EXPECT_EQ(t2, c.text2) << c.universe;
    }
}

// The gameplay slide takes 75 frames. A view request that arrives meanwhile is kept and acted on
// when the slide ends, so requests at 0 and at 40 both give 75. One that arrives at 100 finds the
// banner waiting and is followed at once.
TEST(HUDPiPTimeLineSandbox, ViewDuringTheGameplaySlideFollowsAtOnce) {
    struct Case {
        const char* name;
        uint32_t pipFrame;  // frames after the gameplay request
        int32_t inPiP;      // frames from InGameplay to InPiP; -1 never
    };
    const Case cases[] = {{"same frame", 0, 75}, {"during the slide", 40, 75}, {"after the slide", 100, 100}, {"never", 1000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("piptimeline");
            LogicSandbox sb(dir.Path());
            sandbox::SpawnOptions options;
            sandbox::AddGameHudResources(options);
            options.name = "HUDPiPTimeLine";
            const Obj h = sb.Spawn("HUDPiPTimeLine", {}, options);
            ASSERT_TRUE(sb.Start());
            sb.Step();
            sb.Send(h, kMsg_PiPTimeLineGameplay);
            // The longest case needs about 295 frames: 100 before the request, then 15, 120 and
            // 60. The request frame 1000 lies beyond the loop, so that case never sends it.
            for (uint32_t f = 0; f < 400; ++f) {
                if (f == c.pipFrame) sb.Send(h, kMsg_PiPTimeLinePiP);
                sb.Step();
            }
            const sandboxtest::TraceRun r = TraceOf(sb);
            const int32_t g = r.Frame("hud 35 InGameplay"), p = r.Frame("hud 35 InPiP");
            ASSERT_GE(g, 0) << r.Text();
            if (c.inPiP < 0) {
                EXPECT_EQ(p, -1) << r.Text();
                // Without a request the slide still ends, in the waiting state, entered once and
                // not left.
                EXPECT_EQ(r.Count("hud 35 WaitPiP"), 1u) << r.Text();
                return;
            }
            EXPECT_NEAR(p - g, c.inPiP, 1) << r.Text();
            // From here the timing is the same however the request came: 0.5 s to become active, 4
            // s on display and 2 s to leave, ending in Disabled.
            EXPECT_NEAR(r.Frame("hud 35 Active") - p, 15, 1) << r.Text();
            EXPECT_NEAR(r.Frame("hud 35 Out") - r.Frame("hud 35 Active"), 120, 2) << r.Text();
            EXPECT_NEAR(r.Frame("hud 35 Disabled") - r.Frame("hud 35 Out"), 60, 2) << r.Text();
        });
    }
}

TEST(HUDTimeLineSandbox, ShowWithoutTextNorWindowStaysDisabled) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("timeline");
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        sandbox::AddGameHudResources(options);
        options.name = "HUDTimeLine";
        const Obj h = sb.Spawn("HUDTimeLine", {}, options);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Both text words and the window word are all ones, meaning none. The times of 0.5, 2.0
        // and 0.5 s are ordinary, so the only reason to stay disabled is that there is nothing to
        // show.
        std::vector<uint32_t> record = {0, kAction_HUDTimeLineShow, 0, ~0u, ~0u, 0, 0x3F000000u, 0x40000000u, 0x3F000000u, ~0u, 1, 0, 0, 0};
        sb.Send(h, kMsg_DoAction, ActionPayload(&record));
        Steps(sb, 10);
        EXPECT_EQ(TraceOf(sb).Count("hud 33 In"), 0u) << sb.TraceText();
        // The first word gives the record's size, five words or 20 bytes. That is too short for a
        // show action, and the handler must refuse it by that size before reading the fields
        // beyond the end.
        std::vector<uint32_t> shortRecord = {20, kAction_HUDTimeLineShow, 0, 1, 2};
        sb.Send(h, kMsg_DoAction, ActionPayload(&shortRecord));
        Steps(sb, 2);
        EXPECT_EQ(TraceOf(sb).Count("hud 33 show refused: record of 20 bytes"), 1u) << sb.TraceText();
    });
}

}  // namespace piptest
