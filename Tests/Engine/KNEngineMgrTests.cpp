// The engine manager: manager construction and destruction order, Init failures, the passes of
// a frame with their engine states, the platform step, and language requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Animation/ANAnimJobsMgr.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/ANCutsceneMgr.h"
#include "Engine/Audio/ADSoundTrackMgrBC.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Profile/PFProfileMgr.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
#include "KNEngineTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using Strings = std::vector<std::string>;

// Checks the engine's whole life from the outside: construction, Init, frames, quitting and
// Terminate, plus language changes and simple settings. Most tests hook mOnLine, which is called
// as log lines are written, so a test can read or change engine state at an exact point inside a
// frame, and afterwards compare the captured lines with the tables below. Many let
// KNEngineMgr::Run do the whole life and set beforehand when the applet closes; others construct
// the engine and call its steps themselves. The log grows through a test, so repeated runs are
// judged by the difference in line counts. Global manager pointers must be null once Terminate is
// done.
const Strings kConstructionOrder = {
    "SGSaveGameMgrImp", "STStreamMgr",    "PKPackageMgr",   "INInputMgr",    "GRGraphicsMgr",
    "ADVoiceMgr",       "ADAudioMgr",     "ADSoundTrackMgrBC", "RZResourceMgr", "GLLogicMgr",
    "GLParamBlockMgr",  "GOGameObjMgr",   "HUDMgrImp",      "PSPhysicMgr",   "PSRaycastMgrBC",
    "SBSoftBodyMgr",    "MVMovieMgr",     "ANAnimationMgr", "ANCutsceneMgr", "GRCameraMgr",
};

// Not the reverse of construction: the save-game manager is built first but goes seventeenth, and
// the stream manager, built second, goes last. There are 19 names against 20 above because
// ADSoundTrackMgrBC is missing here.
const Strings kDestructionOrder = {
    "HUDMgrImp",     "GOGameObjMgr",  "PSPhysicMgr", "PSRaycastMgrBC", "SBSoftBodyMgr",
    "GLLogicMgr",    "MVMovieMgr",    "ADVoiceMgr",  "ADAudioMgr",     "ANAnimationMgr",
    "ANCutsceneMgr", "GRCameraMgr",   "GRGraphicsMgr", "INInputMgr",   "PKPackageMgr",
    "RZResourceMgr", "SGSaveGameMgrImp", "GLParamBlockMgr", "STStreamMgr",
};

// The work Terminate does before it destroys the first manager. Lines are compared whole, so the
// argument in "GRCameraMgr::FreeCameras 1" is part of the check.
const Strings kTerminateSteps = {
    "ANCutsceneMgr::StopAll",
    "PKPackageMgrBC::Free",
    "RZRefResourceProcessRequestThread::Stop",
    "RZDiscardableDataLoadingThread::Stop",
    "ADAudioMgr::Terminate",
    "INInputMgr::Terminate",
    "SGSaveGameMgrImp::Terminate",
    "GRCameraMgr::FreeCameras 1",
    "RZResourceMgr::Terminate",
    "GRGraphicsMgr::StopRendering",
    "STStreamMgr::Quit",
};

// The order in which Init starts the managers. The failure cases below name how many of these
// eight entries they expect, so a change of order here changes their counts too.
const Strings kFullInitOrder = {"STStreamMgr", "RZResourceMgr", "INInputMgr",  "ANAnimationMgr",
                                "GRGraphicsMgr", "PSPhysicMgr", "ADAudioMgr", "MVMovieMgr"};

// n must not exceed the size of the list, since the end iterator is computed without a check. The
// largest value used is 8, the length of kFullInitOrder.
Strings Prefix(const Strings& all, size_t n) { return Strings(all.begin(), all.begin() + long(n)); }

// Lines of the "engine" channel between "Terminate" and the first destruction, less the
// per-package lines.
Strings TerminateSteps(const std::vector<LogEntry>& all) {
    // Collects from the first "Terminate" line and stops at the first "destroy " line, so with
    // several engine lives in the log just the first is returned.
    Strings out;
    bool in = false;
    for (const LogEntry& e : all) {
        if (e.channel != "engine") continue;
        // Compared whole, so "Terminate done" cannot start the collection.
        if (e.line == "Terminate") {
            in = true;
            continue;
        }
        if (!in) continue;
        // rfind with position 0 can match at the start of the line only, which makes it a prefix
        // test; the same idiom is used throughout these tests.
        if (e.line.rfind("destroy ", 0) == 0) break;
        if (e.line.rfind("package ", 0) == 0) continue;
        out.push_back(e.line);
    }
    return out;
}

// Each manager is expected at the address of its own static buffer, so a pointer to an object
// built anywhere else fails. The movie manager has no such buffer here and is merely checked for
// being present. Valid between ConstructEngine and Terminate.
void ExpectAllManagersPublished() {
    EXPECT_EQ(gpSaveGameMgrPtr, reinterpret_cast<SGSaveGameMgrImp*>(guiSaveGameMgrBuf));
    EXPECT_EQ(gpStreamMgrPtr, reinterpret_cast<STStreamMgr*>(guiStreamMgrBuf));
    EXPECT_EQ(gpPackageMgrPtr, reinterpret_cast<PKPackageMgr*>(guiPackageMgrBuf));
    EXPECT_EQ(gpInputMgrPtr, reinterpret_cast<INInputMgr*>(guiInputMgrBuf));
    EXPECT_EQ(gpGraphicsMgrPtr, reinterpret_cast<GRGraphicsMgr*>(guiGraphicsMgrBuf));
    EXPECT_EQ(gpVoiceMgrPtr, reinterpret_cast<ADVoiceMgr*>(guiVoiceMgrBuf));
    EXPECT_EQ(gpAudioMgrPtr, reinterpret_cast<ADAudioMgr*>(guiAudioMgrBuf));
    EXPECT_EQ(gpSoundTrackMgrPtr, reinterpret_cast<ADSoundTrackMgrBC*>(guiSoundTrackMgrBuf));
    EXPECT_EQ(gpResourceMgrPtr, reinterpret_cast<RZResourceMgr*>(guiResourceMgrBuf));
    EXPECT_EQ(gpLogicMgrPtr, reinterpret_cast<GLLogicMgr*>(guiLogicMgrBuf));
    EXPECT_EQ(gpParamBlockMgrPtr, reinterpret_cast<GLParamBlockMgr*>(guiParamBlockMgrBuf));
    EXPECT_EQ(gpGameObjMgrPtr, reinterpret_cast<GOGameObjMgr*>(guiGameObjMgrBuf));
    EXPECT_EQ(gpHUDMgrPtr, reinterpret_cast<HUDMgrImp*>(guiHUDMgrBuf));
    EXPECT_EQ(gpPhysicMgrPtr, reinterpret_cast<PSPhysicMgr*>(guiPhysicMgrBuf));
    EXPECT_EQ(gpRaycastMgrPtr, reinterpret_cast<PSRaycastMgrBC*>(guiRaycastMgrBuf));
    EXPECT_EQ(gpSoftBodyMgrPtr, reinterpret_cast<SBSoftBodyMgr*>(guiSoftBodyMgrBuf));
    EXPECT_NE(gpMovieMgr, nullptr);
    EXPECT_EQ(gpAnimationMgrPtr, reinterpret_cast<ANAnimationMgr*>(guiAnimationMgrBuf));
    EXPECT_EQ(gpAnimJobsMgrPtr, reinterpret_cast<ANAnimJobsMgr*>(guiAnimJobsMgrBuf));
    EXPECT_EQ(gpCutsceneMgrPtr, reinterpret_cast<ANCutsceneMgr*>(guiCutsceneMgrBuf));
    EXPECT_EQ(gpCameraMgrPtr, reinterpret_cast<GRCameraMgr*>(guiCameraMgrBuf));
}

// The counterpart after Terminate. The sound-track manager is left out because its pointer stays
// set; the profile manager and the engine itself are added, though the check for published
// managers does not cover them.
void ExpectAllManagersGone() {
    EXPECT_EQ(gpSaveGameMgrPtr, nullptr);
    EXPECT_EQ(gpStreamMgrPtr, nullptr);
    EXPECT_EQ(gpPackageMgrPtr, nullptr);
    EXPECT_EQ(gpInputMgrPtr, nullptr);
    EXPECT_EQ(gpGraphicsMgrPtr, nullptr);
    EXPECT_EQ(gpVoiceMgrPtr, nullptr);
    EXPECT_EQ(gpAudioMgrPtr, nullptr);
    EXPECT_EQ(gpResourceMgrPtr, nullptr);
    EXPECT_EQ(gpLogicMgrPtr, nullptr);
    EXPECT_EQ(gpParamBlockMgrPtr, nullptr);
    EXPECT_EQ(gpGameObjMgrPtr, nullptr);
    EXPECT_EQ(gpHUDMgrPtr, nullptr);
    EXPECT_EQ(gpPhysicMgrPtr, nullptr);
    EXPECT_EQ(gpRaycastMgrPtr, nullptr);
    EXPECT_EQ(gpSoftBodyMgrPtr, nullptr);
    EXPECT_EQ(gpMovieMgr, nullptr);
    EXPECT_EQ(gpAnimationMgrPtr, nullptr);
    EXPECT_EQ(gpAnimJobsMgrPtr, nullptr);
    EXPECT_EQ(gpCutsceneMgrPtr, nullptr);
    EXPECT_EQ(gpCameraMgrPtr, nullptr);
    EXPECT_EQ(gpProfileMgr, nullptr);
    EXPECT_EQ(gpEngineMgrPtr, nullptr);
}

// Number of frames the main loop ran, from the per-frame lines.
size_t FramesRun(const std::vector<LogEntry>& frames) { return frames.size(); }

using KNEngineMgrLifeTest = EngineTest;

TEST_F(KNEngineMgrLifeTest, ConstructsAndDestroysInTableOrder) {
    ConstructEngine();
    EXPECT_EQ(Suffixes("engine", "construct "), kConstructionOrder);
    ExpectAllManagersPublished();

    // Reached through the global pointer, which must therefore be set by construction; Terminate
    // then sets it back to null.
    gpEngineMgrPtr->Terminate();
    // The log holds a single engine life here, so the collected steps belong to this Terminate.
    EXPECT_EQ(TerminateSteps(All()), kTerminateSteps);
    EXPECT_EQ(Suffixes("engine", "destroy "), kDestructionOrder);
    ExpectAllManagersGone();
    // The sound-track manager is never destroyed by the engine.
    EXPECT_NE(gpSoundTrackMgrPtr, nullptr);
}

TEST_F(KNEngineMgrLifeTest, RunTwiceInOneProcessRepeatsTheSameLife) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The applet is global and still holds the first run's close order, so it is reset before
        // the new one is set.
        platform::AppletReset();
        platform::AppletSetCloseAfterFrames(1);
        // Lines from the first run are still in the log during the second, so each run is measured
        // by what it adds: 20 constructions and 19 destructions.
        size_t constructedBefore = Lines("engine", "construct ").size();
        size_t destroyedBefore = Lines("engine", "destroy ").size();
        // Cleared so that the check after Run proves this run installed the hook, and not the one
        // before.
        GRCameraFactory::spfnResolveTexture = nullptr;
        EXPECT_TRUE(KNEngineMgr::Run());
        EXPECT_NE(GRCameraFactory::spfnResolveTexture, nullptr) << "texture cameras reach texture resources";
        EXPECT_EQ(Lines("engine", "construct ").size() - constructedBefore, kConstructionOrder.size());
        EXPECT_EQ(Lines("engine", "destroy ").size() - destroyedBefore, kDestructionOrder.size());
        ExpectAllManagersGone();
    }
    // Each run starts its frames from zero.
    EXPECT_EQ(Lines("engine", "frame 0:").size(), 2u);
}

TEST_F(KNEngineMgrLifeTest, InitFailsWithQuitFlagAlreadySetBeforeAnyManagerInit) {
    KNEngineMgr* engine = ConstructEngine();
    // The qualified name picks the base class's Quit, which sets the quit flag, rather than the
    // engine's own, which starts a countdown of frames.
    engine->KNEngineMgrBC::Quit();
    EXPECT_FALSE(engine->Init());
    EXPECT_TRUE(Lines("engine", "init ").empty());
    EXPECT_EQ(gpProfileMgr, nullptr);
    // Construction and Init are separate, so although no manager was initialised, all of them
    // exist and must be destroyed. Terminate has to work from that state.
    engine->Terminate();
    EXPECT_EQ(Suffixes("engine", "destroy "), kDestructionOrder);
    ExpectAllManagersGone();
}

// One start-up scenario for KNEngineMgr::Run: what is made to go wrong, and how far Init is
// expected to get. arrange is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct InitCase {
    const char* name;
    void (*arrange)();
    const char* quitDuringInitOf;  // set the quit flag when this manager's init is logged
    bool runResult;
    // Includes the manager that fails, since its "init" line is logged as well: with input failing
    // the count is 3, for streaming, resources and input.
    size_t initsDone;  // entries of kFullInitOrder initialised
    bool framesRun;
};

TEST_F(KNEngineMgrLifeTest, InitFailuresStopStartUpAndStillTerminate) {
    // Two cases stand apart. A movie manager that cannot be allocated is tolerated: seven inits,
    // frames run and Run returns true, while one that exists but fails its init stops the
    // start-up. A main package that fails to load comes after Init, so all eight inits are done
    // and still no frame runs.
    const InitCase cases[] = {
        {"streaming fails", [] { STStreamMgr::SetInitFailsForTest(true); }, nullptr, false, 1, false},
        {"resources fail", [] { RZResourceMgr::SetInitFailsForTest(true); }, nullptr, false, 2, false},
        {"input fails", [] { INInputMgrImp::SetInitFailsForTest(true); }, nullptr, false, 3, false},
        {"audio fails", [] { ADAudioMgr::SetInitFailsForTest(true); }, nullptr, false, 7, false},
        {"movies fail", [] { MVMovieMgr::SetInitFailsForTest(true); }, nullptr, false, 8, false},
        {"quit during physics init", [] {}, "init PSPhysicMgr", false, 6, false},
        {"quit during audio init", [] {}, "init ADAudioMgr", false, 7, false},
        {"no movie manager", [] { MVMovieMgr::SetAllocationFailsForTest(true); }, nullptr, true, 7, true},
        {"main package fails", [] { PKPackageMgrBC::SetLoadFailsForTest(true); }, nullptr, false, 8, false},
        {"nothing fails", [] {}, nullptr, true, 8, true},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged; otherwise a case would fail at the earliest
        // manager still told to fail.
        ResetHooks();
        platform::AppletReset();
        platform::AppletSetCloseAfterFrames(1);
        c.arrange();
        std::string quitAt = c.quitDuringInitOf ? c.quitDuringInitOf : "";
        mOnLine = [&](const LogEntry& e) {
            // Runs inside the logging call, so the flag goes up at the moment the manager's init
            // line appears. With physics as sixth entry, audio, the seventh, must not start.
            if (!quitAt.empty() && e.line == quitAt && gpEngineMgrPtr) gpEngineMgrPtr->KNEngineMgrBC::Quit();
        };
        size_t initsBefore = Lines("engine", "init ").size();
        size_t framesBefore = Lines("engine", "frame ").size();
        size_t terminatedBefore = Lines("engine", "Terminate done").size();

        EXPECT_EQ(KNEngineMgr::Run(), c.runResult);

        Strings inits = Suffixes("engine", "init ");
        // Drops the init lines of earlier cases, leaving those of this run for comparison with the
        // expected prefix.
        inits.erase(inits.begin(), inits.begin() + long(initsBefore));
        Strings expected = Prefix(kFullInitOrder, c.initsDone);
        EXPECT_EQ(inits, expected);
        EXPECT_EQ(Lines("engine", "frame ").size() > framesBefore, c.framesRun);
        // A start-up that fails must still shut down, and exactly once.
        EXPECT_EQ(Lines("engine", "Terminate done").size(), terminatedBefore + 1);
        ExpectAllManagersGone();
        // The hook refers to quitAt, which dies at the end of this iteration, so it must not stay
        // installed.
        mOnLine = nullptr;
    }
}

TEST_F(KNEngineMgrLifeTest, WithoutMovieManagerNoMoviePassRuns) {
    MVMovieMgr::SetAllocationFailsForTest(true);
    platform::AppletSetCloseAfterFrames(2);
    EXPECT_TRUE(KNEngineMgr::Run());
    EXPECT_FALSE(Lines("engine", "frame ").empty());
    EXPECT_TRUE(Lines("passes", "MVMovieMgr::").empty());
    // Shows that passes were logged at all; without it, the absence of movie lines would prove
    // nothing.
    EXPECT_FALSE(Lines("passes", "GOGameObjMgrImp::Update").empty());
}

// One expected pass of a frame and the engine state it must run under. The text is a prefix, long
// enough to include an argument where that tells two calls of the same method apart.
struct PassStep {
    const char* call;  // start of the "passes" line
    EngineStates_e state;
};

using KNEngineMgrFrameTest = EngineTest;

TEST_F(KNEngineMgrFrameTest, PassesRunInOrderWithTheirEngineStates) {
    // The order is the contract: 28 passes in each frame. Activation and kill requests are
    // processed again after logic, after the object update and after physics, so objects asked for
    // or killed by one pass are settled before the next one looks at them. The posted-message
    // passes carry 0, 1 and 2 in turn, and the first kill pass is the one logged with 1.
    const PassStep kFrame[] = {
        {"GOGameObjMgrBC::ProcessActivationRequests", kEngineState_Requests},
        {"GOGameObjMgrBC::ProcessKillRequests 1", kEngineState_Requests},
        {"PKPackageMgrBC::Update", kEngineState_Packages},
        {"INInputMgrImp::Update", kEngineState_Input},
        {"GLLogicMgrBC::ProcessPostedDelayedMessages", kEngineState_Requests},
        {"GLLogicMgrImp::Update", kEngineState_Logic},
        {"GLLogicMgrBC::ProcessPostLogicUpdates", kEngineState_PostLogic},
        {"GOGameObjMgrBC::ProcessActivationRequests", kEngineState_Requests},
        {"GOGameObjMgrBC::ProcessKillRequests 0", kEngineState_Requests},
        {"GLLogicMgrBC::ProcessPostedMessages 0", kEngineState_Requests},
        {"MVMovieMgr::Update", kEngineState_Movie},
        {"GOGameObjMgrImp::Update", kEngineState_GameObjects},
        {"GOGameObjMgrBC::ProcessActivationRequests", kEngineState_Requests},
        {"GOGameObjMgrBC::ProcessKillRequests 0", kEngineState_Requests},
        {"GOGameObjMgrBC::ProcessActivationRequests", kEngineState_Requests},
        {"GOGameObjMgrBC::ProcessKillRequests 0", kEngineState_Requests},
        {"GLLogicMgrBC::ProcessPostedMessages 1", kEngineState_Requests},
        {"SGSaveGameMgrImp::Update", kEngineState_SaveGame},
        {"RZResourceMgrImp::Update", kEngineState_Resources},
        {"PSPhysicMgr::Update", kEngineState_Physics},
        {"GOGameObjMgrBC::UpdatePostPhysicAnim", kEngineState_Physics},
        {"GOGameObjMgrBC::ProcessActivationRequests", kEngineState_Requests},
        {"GOGameObjMgrBC::ProcessKillRequests 0", kEngineState_Requests},
        {"GLLogicMgrBC::ProcessPostedMessages 2", kEngineState_Requests},
        {"GRGraphicsMgr::Update", kEngineState_Graphics},
        {"GRGraphicsMgr::Render", kEngineState_Render},
        {"PSRaycastMgrBC::LaunchRaycastJobs", kEngineState_Render},
        {"ADAudioMgr::Update", kEngineState_Audio},
    };
    // The states in the order the engine enters them: 18 entries for 28 passes, because several
    // passes share a state. Entering the same state again is recorded too, hence the two Requests
    // entries in a row after GameObjects.
    const uint32_t kStates[] = {
        kEngineState_Requests, kEngineState_Packages,    kEngineState_Input,    kEngineState_Requests,
        kEngineState_Logic,    kEngineState_PostLogic,   kEngineState_Requests, kEngineState_Movie,
        kEngineState_GameObjects, kEngineState_Requests, kEngineState_Requests, kEngineState_SaveGame,
        kEngineState_Resources, kEngineState_Physics,    kEngineState_Requests, kEngineState_Graphics,
        kEngineState_Render,   kEngineState_Audio,
    };
    std::vector<std::vector<uint32_t>> traces;
    mOnLine = [&](const LogEntry& e) {
        if (e.channel == "engine" && e.line.rfind("frame ", 0) == 0 && gpEngineMgrPtr) {
            // Copied while the frame's own line is being logged, because the engine and its trace
            // are gone once Run returns.
            const uint32_t* t = gpEngineMgrPtr->GetStateTrace();
            traces.emplace_back(t, t + gpEngineMgrPtr->GetStateTraceCount());
        }
    };
    // Two frames and then three more for the countdown make the five frames expected below.
    platform::AppletSetCloseAfterFrames(2);
    ASSERT_TRUE(KNEngineMgr::Run());

    // Split the "passes" lines into frames at each per-frame line.
    std::vector<std::vector<LogEntry>> frames(1);
    // Passes that run while the main package is still loading are left out; they belong to no
    // frame.
    bool started = false;
    for (const LogEntry& e : All()) {
        if (e.channel == "engine" && e.line == "main package ready") started = true;
        if (!started) continue;
        // The line closes a frame, so it opens the next group. Starting with one group, five
        // frames leave six, the last holding what runs after the loop.
        if (e.channel == "engine" && e.line.rfind("frame ", 0) == 0) frames.emplace_back();
        if (e.channel == "passes") frames.back().push_back(e);
    }
    // The last group is the forced package update after the loop.
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_EQ(frames.back().size(), 1u);
    EXPECT_EQ(frames.back()[0].line.rfind("PKPackageMgrBC::Update 0 1", 0), 0u) << frames.back()[0].line;

    ASSERT_EQ(traces.size(), 5u);
    // Stops one short of the end, since the last group was checked above and is not a frame.
    for (size_t f = 0; f + 1 < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::vector<LogEntry>& got = frames[f];
        // Must be fatal: the loop below indexes kFrame by the position in got.
        ASSERT_EQ(got.size(), std::size(kFrame));
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(kFrame[i].call);
            EXPECT_EQ(got[i].line.rfind(kFrame[i].call, 0), 0u) << got[i].line;
            EXPECT_EQ(got[i].state, uint32_t(kFrame[i].state)) << EngineStateName(got[i].state);
        }
        EXPECT_EQ(traces[f], std::vector<uint32_t>(std::begin(kStates), std::end(kStates)));
    }
}

TEST_F(KNEngineMgrFrameTest, CloseOrderEndsTheLoopThreeFramesLater) {
    struct Case {
        const char* name;
        platform::AppletEvent event;
        // 0 means that this case uses the scripted event instead.
        uint32_t closeAfter;
        size_t frames;
    };
    // The order is taken at the given frame and three more run: 1 gives 4, 5 gives 8, an event at
    // 3 gives 6 and one at 2 gives 5. A wake by cancel counts as a close order like the others.
    const Case cases[] = {
        {"close after 1 frame", {0, platform::AppletEventKind::kClose, 0}, 1, 4},
        {"close after 5 frames", {0, platform::AppletEventKind::kClose, 0}, 5, 8},
        {"close event at frame 3", {3, platform::AppletEventKind::kClose, 0}, 0, 6},
        {"wake by cancel at frame 2", {2, platform::AppletEventKind::kWakeByCancel, 0}, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AppletReset();
        if (c.closeAfter) {
            platform::AppletSetCloseAfterFrames(c.closeAfter);
        } else {
            platform::AppletAddEvent(c.event);
        }
        size_t before = Lines("engine", "frame ").size();
        // The render counter is global and runs on between cases, so the case looks at the
        // difference.
        size_t rendersBefore = uiRenderCount;
        ASSERT_TRUE(KNEngineMgr::Run());
        EXPECT_EQ(FramesRun(Lines("engine", "frame ")) - before, c.frames);
        // The countdown frames must still be rendered, not just counted.
        EXPECT_EQ(uiRenderCount - rendersBefore, c.frames);
    }
}

// The streaming worker holds the main package's open (a slow or stuck medium) until the engine
// quits; SIGTERM, raised meanwhile, must end the start-up's wait for the package. A hold that
// outlasts a generous bound is let go and reported: the wait did not see the close order.
TEST_F(KNEngineMgrFrameTest, CloseSignalEndsTheWaitForTheMainPackage) {
    // Written by the streaming worker and read by the test thread, hence the atomics. It lives on
    // the test's stack, so the worker has to be finished with it when Run returns.
    struct Hold {
        std::atomic<bool> held{false};
        std::atomic<bool> releasedByQuit{false};
    } hold;
    // Has no captures and receives its state through the user pointer instead.
    auto hook = [](STIOTask*, void* user) {
        Hold* h = static_cast<Hold*>(user);
        if (h->held.exchange(true)) return;  // only the first task (the main package's open) is held
        // Raised from the worker while the package's open is held, so the close order arrives when
        // the main thread cannot yet have the package.
        std::raise(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(gpEngineMgrPtr && gpEngineMgrPtr->IsQuitRequested()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Tells the two ways out of the wait apart: it stays false when the deadline passed
        // without a quit.
        h->releasedByQuit = gpEngineMgrPtr && gpEngineMgrPtr->IsQuitRequested();
    };
    mOnLine = [&](const LogEntry& e) {
        // At "Init done" the stream manager exists and the main package has not been asked for, so
        // its open is the first task the hook sees.
        if (e.line == "Init done" && gpStreamMgrPtr) gpStreamMgrPtr->SetTaskHookForTest(hook, &hold);
    };
    platform::AppletInstallSignalHandlers();
    const bool ran = KNEngineMgr::Run();
    // Puts back the default action, so an interrupt during later tests ends the process again.
    // This comes before the checks, which may fail.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    // A close order during loading is a normal end, unlike a package that fails to load, for which
    // Run returns false.
    EXPECT_TRUE(ran);
    EXPECT_TRUE(hold.held);
    EXPECT_TRUE(hold.releasedByQuit) << "the start-up went on waiting for the main package after SIGTERM";
    EXPECT_EQ(Lines("engine", "close order while the main package loads").size(), 1u);
    EXPECT_TRUE(Lines("engine", "frame ").empty());
    EXPECT_EQ(Lines("engine", "main package ready").size(), 0u);
}

TEST_F(KNEngineMgrFrameTest, QuitTwiceKeepsTheFirstCountdown) {
    int graphicsPasses = 0;
    mOnLine = [&](const LogEntry& e) {
        if (e.line.rfind("GRGraphicsMgr::Update", 0) != 0 || !gpEngineMgrPtr) return;
        ++graphicsPasses;
        // Asks in frames 0 and 1. Had the second call restarted the countdown, a fourth frame
        // would run.
        if (graphicsPasses <= 2) gpEngineMgrPtr->Quit();
    };
    ASSERT_TRUE(KNEngineMgr::Run());
    // Started during frame 0 (the platform step of that frame already counts it down): frames 0,
    // 1 and 2 run, the second Quit in frame 1 changes nothing.
    EXPECT_EQ(Lines("engine", "frame ").size(), 3u);
    EXPECT_EQ(Lines("engine", "close order taken").size(), 1u);
}

TEST_F(KNEngineMgrFrameTest, PlatformStepThrottlesDuringABlockingLoadingScreen) {
    struct Case {
        const char* name;
        bool blocking;
        int64_t sleptBetweenGraphicsAndRenderUs;
    };
    // The blocking loading screen adds 10 ms to the 300 microseconds that a normal frame sleeps in
    // the same stretch, giving 10300.
    const Case cases[] = {
        {"normal frame", false, 300},
        {"blocking loading screen", true, 10300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AppletReset();
        platform::AppletSetCloseAfterFrames(3);
        // -1 until a graphics pass has been seen, so a Render line without one gives no span.
        int64_t atGraphics = -1;
        std::vector<int64_t> spans;
        mOnLine = [&](const LogEntry& e) {
            if (e.line.rfind("GRGraphicsMgr::Update", 0) == 0) {
                // Set during the graphics pass, ahead of the platform step, so it takes effect in
                // the very span being measured, the first one included.
                if (gpEngineMgrPtr) gpEngineMgrPtr->SetIsInBlockingLoadingScreen(c.blocking);
                atGraphics = mClock.SleptMicroseconds();
            } else if (e.line == "GRGraphicsMgr::Render" && atGraphics >= 0) {
                // The clock's total of slept time only grows; the difference is what was slept
                // between the two passes.
                spans.push_back(mClock.SleptMicroseconds() - atGraphics);
            }
        };
        ASSERT_TRUE(KNEngineMgr::Run());
        // The first two frames: later ones run the quit countdown, which skips the throttle.
        ASSERT_GE(spans.size(), 2u);
        EXPECT_EQ(spans[0], c.sleptBetweenGraphicsAndRenderUs);
        EXPECT_EQ(spans[1], c.sleptBetweenGraphicsAndRenderUs);
    }
}

TEST_F(KNEngineMgrFrameTest, TimeScaleTakesEffectAtTheNextFrame) {
    // Values read from the log line of the delayed-message pass, next to the engine's field at the
    // same moment, so the argument handed on can be compared with its source.
    struct Seen {
        float step, measured, scale, measuredField;
    };
    std::vector<Seen> delayed;
    std::vector<float> audio;
    int graphicsPasses = 0;
    mOnLine = [&](const LogEntry& e) {
        if (!gpEngineMgrPtr) return;
        Seen s{};
        unsigned frame = 0;
        // Requires all four values, so lines of other passes fall through to the branches below.
        if (std::sscanf(e.line.c_str(), "GLLogicMgrBC::ProcessPostedDelayedMessages %f %f %f %u", &s.step, &s.measured,
                        &s.scale, &frame) == 4) {
            s.measuredField = gpEngineMgrPtr->GetMeasuredFrameTime();
            delayed.push_back(s);
        } else if (e.line.rfind("GRGraphicsMgr::Update", 0) == 0) {
            // The second graphics pass belongs to frame 1, whose earlier passes have already run
            // with the old scale.
            if (++graphicsPasses == 2) gpEngineMgrPtr->SetRequestedTimeScale(0.5f);
        } else {
            float m = 0;
            // Lines of other passes convert nothing, so the audio list gets one entry for each
            // audio pass.
            if (std::sscanf(e.line.c_str(), "ADAudioMgr::Update %f", &m) == 1) audio.push_back(m);
        }
    };
    platform::AppletSetCloseAfterFrames(2);
    ASSERT_TRUE(KNEngineMgr::Run());
    ASSERT_EQ(delayed.size(), 5u);
    ASSERT_EQ(audio.size(), 5u);
    for (size_t f = 0; f < delayed.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        // Requested during frame 1's graphics pass: frames 0 and 1 keep scale 1.
        float scale = f < 2 ? 1.0f : 0.5f;
        EXPECT_FLOAT_EQ(delayed[f].scale, scale);
        // The step is the fixed frame time multiplied by the scale: about 1/60 s at scale 1 and
        // 1/120 s at scale 0.5.
        EXPECT_FLOAT_EQ(delayed[f].step, KNEngineMgrBC::kMinFrameTime * scale);
        // The measured time passed on is the field, already scaled; unscaled it is near 1/60.
        EXPECT_FLOAT_EQ(delayed[f].measured, delayed[f].measuredField);
        // Dividing by the scale brings the value back to real time; the tolerance leaves room for
        // small differences in the measurement.
        EXPECT_NEAR(delayed[f].measured / scale, KNEngineMgrBC::kMinFrameTime, 0.002f);
        // The audio pass must get the scaled measured time, the same as the delayed messages in
        // that frame.
        EXPECT_FLOAT_EQ(audio[f], delayed[f].measured);
    }
}

TEST_F(KNEngineMgrFrameTest, LoadFactorFollowsSlowFramesInTheLoop) {
    std::vector<float> loadFactors;
    int graphicsPasses = 0;
    mOnLine = [&](const LogEntry& e) {
        if (!gpEngineMgrPtr) return;
        if (e.line.rfind("GRGraphicsMgr::Update", 0) == 0) {
            // Frames 1 to 3 do 50 ms of work.
            ++graphicsPasses;
            // 50 ms is about three frame times, so these frames count as slow. The clock is moved
            // forward by hand; nothing really waits.
            if (graphicsPasses >= 2 && graphicsPasses <= 4) mClock.AdvanceSeconds(0.05);
        } else if (e.channel == "engine" && e.line.rfind("frame ", 0) == 0) {
            loadFactors.push_back(gpEngineMgrPtr->GetLoadFactor());
        }
    };
    platform::AppletSetCloseAfterFrames(5);
    ASSERT_TRUE(KNEngineMgr::Run());
    // A slow frame adds 0.1 and a normal one takes off 0.01: three slow frames lead from 1.0 to
    // 1.3, and four normal ones bring it down to 1.26. Frame 0 is normal and stays at 1.0, so the
    // factor does not fall below that. Five frames and the three of the countdown make eight
    // values.
    const float expected[] = {1.0f, 1.1f, 1.2f, 1.3f, 1.29f, 1.28f, 1.27f, 1.26f};
    ASSERT_EQ(loadFactors.size(), std::size(expected));
    for (size_t i = 0; i < loadFactors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(loadFactors[i], expected[i], 1e-5f);
    }
}

// Every frame starts the 3D objects' frame: the object pass sees this frame's counter, load
// factor and unscaled frame time.
TEST_F(KNEngineMgrFrameTest, TheObjectPassSeesTheFramesCountersAndLoadFactor) {
    struct Seen {
        uint32_t frame, engineFrame;
        float load, engineLoad, real, measured, scale;
    };
    std::vector<Seen> seen;
    int graphicsPasses = 0;
    mOnLine = [&](const LogEntry& e) {
        if (!gpEngineMgrPtr) return;
        if (e.line.rfind("GOGameObjMgrImp::Update", 0) == 0) {
            const GO3dObjFrameContext& c = GO3dObjGetFrameContext();
            // Context and engine values are taken in the same call, since the engine's change with
            // each frame and are gone after Run.
            seen.push_back(Seen{c.uiFrameCounter, gpEngineMgrPtr->GetFrameCounter(), c.fLoadFactor,
                                gpEngineMgrPtr->GetLoadFactor(), c.fRealFrameTime,
                                gpEngineMgrPtr->GetMeasuredFrameTime(), gpEngineMgrPtr->GetTimeScale()});
        } else if (e.line.rfind("GRGraphicsMgr::Update", 0) == 0) {
            ++graphicsPasses;
            // From frame 1 on, the scaled and unscaled times differ by a factor of two; at scale 1
            // a mix-up between them would go unnoticed.
            if (graphicsPasses == 1) gpEngineMgrPtr->SetRequestedTimeScale(0.5f);
            if (graphicsPasses >= 2 && graphicsPasses <= 3) mClock.AdvanceSeconds(0.05);  // slow frames
        }
    };
    platform::AppletSetCloseAfterFrames(3);
    ASSERT_TRUE(KNEngineMgr::Run());
    // At least four frames are needed for the new scale and both slow frames to show in the object
    // pass.
    ASSERT_GE(seen.size(), 4u);
    for (size_t f = 0; f < seen.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(seen[f].frame, seen[f].engineFrame);
        EXPECT_EQ(seen[f].load, seen[f].engineLoad);
        EXPECT_NEAR(seen[f].real, seen[f].measured / seen[f].scale, 1e-6f) << "the time before the scale";
    }
    // Two slow frames raise the factor by 0.2 and the few normal ones after them take off 0.01
    // each, so it is still above 1 in the last frame.
    EXPECT_GT(seen.back().load, 1.0f) << "slow frames raised it";
}

using KNEngineMgrLanguageTest = EngineTest;

TEST_F(KNEngineMgrLanguageTest, DeferredChangeWhilePendingIsDropped) {
    // Init is not called, so the test itself carries out the loader's step with
    // ProcessLanguageChange.
    KNEngineMgr* engine = ConstructEngine();
    RZDiscardableDataLoadingThread& loader = gpResourceMgrPtr->GetDiscardableLoader();

    // With true the loader is asked to follow, but the active language changes at once, before the
    // loader has done anything.
    engine->SetActiveLanguage(kLanguage_French, true);
    EXPECT_TRUE(loader.IsLanguageChangeRequested());
    EXPECT_EQ(engine->GetActiveLanguage(), kLanguage_French);

    engine->SetActiveLanguage(kLanguage_German, true);
    // The second request is dropped, not queued: both the active and the requested language stay
    // French while the loader still has that change to make.
    EXPECT_EQ(engine->GetActiveLanguage(), kLanguage_French);
    EXPECT_EQ(engine->GetRequestedLanguage(), kLanguage_French);

    // Returns true when it completed a pending change. The request is then cleared and the changed
    // flag raised, and a further call finds nothing to do and returns false.
    EXPECT_TRUE(loader.ProcessLanguageChange());
    EXPECT_FALSE(loader.IsLanguageChangeRequested());
    EXPECT_TRUE(engine->IsLanguageChanged());
    EXPECT_FALSE(loader.ProcessLanguageChange());

    // The same request that was dropped above goes through now that the loader is free.
    engine->SetActiveLanguage(kLanguage_German, true);
    EXPECT_EQ(engine->GetActiveLanguage(), kLanguage_German);
    EXPECT_TRUE(loader.IsLanguageChangeRequested());
}

TEST_F(KNEngineMgrLanguageTest, ImmediateChangeBypassesTheLoader) {
    KNEngineMgr* engine = ConstructEngine();
    // With false no request is left for the loader, and the requested language follows the active
    // one so that no later frame sees a difference to pick up.
    engine->SetActiveLanguage(kLanguage_Spanish, false);
    EXPECT_EQ(engine->GetActiveLanguage(), kLanguage_Spanish);
    EXPECT_EQ(engine->GetRequestedLanguage(), kLanguage_Spanish);
    EXPECT_FALSE(gpResourceMgrPtr->GetDiscardableLoader().IsLanguageChangeRequested());
}

TEST_F(KNEngineMgrLanguageTest, RequestIsPickedUpInTheFirstFrameAfterTheLoaderFinished) {
    // Per frame: the active language at the first pass, and whether the HUD was told.
    std::vector<Languages_e> activeAtStart;
    std::vector<int> hudUpdates;
    int graphicsPasses = 0;
    mOnLine = [&](const LogEntry& e) {
        if (!gpEngineMgrPtr) return;
        // This line comes once in each frame, in its second pass, so it marks the frame's start.
        // It has to come before any HUD line, because the branch below adds to the last entry.
        if (e.line == "GOGameObjMgrBC::ProcessKillRequests 1") {
            activeAtStart.push_back(gpEngineMgrPtr->GetActiveLanguage());
            hudUpdates.push_back(0);
        } else if (e.line == "HUDMgrBC::UpdateActiveLanguage") {
            ++hudUpdates.back();
        } else if (e.line.rfind("GRGraphicsMgr::Update", 0) == 0) {
            ++graphicsPasses;
            if (graphicsPasses == 1) {
                // Frame 0: a deferred change to French keeps the loader busy, then the facade
                // asks for German.
                gpEngineMgrPtr->SetActiveLanguage(kLanguage_French, true);
                // This sets only the requested language; the engine compares it with the active
                // one at the start of a frame and must leave it waiting while the loader is busy.
                gpEngineMgrPtr->SetRequestedLanguage(kLanguage_German);
            } else if (graphicsPasses == 3) {
                // Frame 2: the loader finishes the French change.
                gpResourceMgrPtr->GetDiscardableLoader().ProcessLanguageChange();
            }
        }
    };
    // The test plays the loader's part in the change.
    RZDiscardableDataLoadingThread::SetLanguageChangesHeldForTest(true);
    platform::AppletSetCloseAfterFrames(3);
    const bool ran = KNEngineMgr::Run();
    // Released ahead of the assertions, since the switch is global and a failed assertion would
    // otherwise leave it on for later tests.
    RZDiscardableDataLoadingThread::SetLanguageChangesHeldForTest(false);
    ASSERT_TRUE(ran);
    ASSERT_EQ(activeAtStart.size(), 6u);
    // English until the change in frame 0, so French from frame 1. The loader finishes late in
    // frame 2, so German is first active at the start of frame 3.
    const Languages_e expectedActive[] = {kLanguage_English, kLanguage_French, kLanguage_French,
                                          kLanguage_German,  kLanguage_German, kLanguage_German};
    // One update, for French in frame 2. German never completes, because nothing plays the
    // loader's part a second time, so the HUD is not told again.
    const int expectedHud[] = {0, 0, 1, 0, 0, 0};
    for (size_t f = 0; f < activeAtStart.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(activeAtStart[f], expectedActive[f]);
        EXPECT_EQ(hudUpdates[f], expectedHud[f]);
    }
    // The German request was handed to the loader in frame 3 and is still pending.
    EXPECT_EQ(Lines("engine", "language change requested").size(), 2u);
}

// The request byte is shared by the main thread and the loader thread; with it atomic the
// handover is race-free (checked by the thread sanitizer build) and no request is lost.
TEST_F(KNEngineMgrLanguageTest, RequestByteIsSafeBetweenMainAndLoaderThreads) {
    // 20000 requests from two threads would otherwise flood the captured log.
    platform::LogSetEnabled("engine", false);
    platform::LogSetEnabled("passes", false);
    KNEngineMgr* engine = ConstructEngine();
    RZDiscardableDataLoadingThread& loader = gpResourceMgrPtr->GetDiscardableLoader();
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::thread loaderThread([&] {
        while (!stop.load(std::memory_order_acquire)) {
            // Polls without sleeping, so many requests meet a loader that is just finishing, which
            // is where a lost handover would show.
            if (loader.ProcessLanguageChange()) {
                served.fetch_add(1, std::memory_order_acq_rel);
            } else {
                std::this_thread::yield();
            }
        }
    });
    // Each attempt asks for the language that is not active, so an accepted request is seen
    // as a change of the active language and a dropped one (loader still busy) as none.
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        // Choosing the language that is not active makes an accepted request visible in the check
        // that follows.
        Languages_e next = engine->GetActiveLanguage() == kLanguage_French ? kLanguage_German : kLanguage_French;
        engine->SetActiveLanguage(next, true);
        if (engine->GetActiveLanguage() == next) ++accepted;
    }
    while (loader.IsLanguageChangeRequested()) std::this_thread::yield();
    // Set after the last request has been served; stopping sooner could leave one accepted but not
    // counted.
    stop.store(true, std::memory_order_release);
    loaderThread.join();
    // Each accepted request must be completed exactly once: a smaller count means one was lost, a
    // larger one that it was served twice.
    EXPECT_EQ(served.load(), accepted);
    // No frame has run to take the flag down, so it is still up from the completed changes.
    EXPECT_TRUE(engine->IsLanguageChanged());
}

// A main package with two objects: "Listener" runs the recording logic class, "Mute" has no
// logic.
std::vector<uint8_t> ListenerMainPackage() {
    // The chunks are written in the order in which they are read: headers, package list, library,
    // objects and the start of the streamed data. The logic class must be in the library because
    // the listener refers to it by name.
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 1, "test", "language listener");
    tools::WritePackageList(w, {});
    tools::WriteLibrary(w, 8, {tools::LogicResource("RecorderLogic")});
    tools::PakGameObj listener;
    // The tests look the objects up by the checksum of these names, so the spelling must match
    // there.
    listener.name = "Listener";
    listener.hasLogic = true;
    listener.logic.className = "RecorderLogic";
    tools::PakGameObj mute;
    mute.name = "Mute";
    tools::WriteGameObjChunk(w, {listener, mute});
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

GOGameObj* FindObject(const char* name) {
    // Goes from name to checksum to handle to object. A missing object is left for the caller to
    // detect, which the test does by asserting that the result is not null.
    const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, tools::PakCrc(name), false);
    return GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
}

TEST_F(KNEngineMgrLanguageTest, ListenerLogicGetsMessage88OncePerCompletedChange) {
    // Registered before the package is loaded, since loading creates the listener's logic from its
    // class name.
    test::RecorderLogic::Register();
    // Written before Init and the start of the main loop, which load it as the main package.
    ASSERT_TRUE(mRom.Write("Data/Main.pak", ListenerMainPackage()));
    // The test plays the loader's part in each change.
    RZDiscardableDataLoadingThread::SetLanguageChangesHeldForTest(true);
    KNEngineMgr* engine = ConstructEngine();
    ASSERT_TRUE(engine->Init());
    ASSERT_TRUE(engine->BeginMainLoop());
    GOGameObj* listener = FindObject("Listener");
    GOGameObj* mute = FindObject("Mute");
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(mute, nullptr);
    ASSERT_NE(listener->GetLogicInstance(), nullptr);
    ASSERT_NE(listener->GetLogicInstance()->GetLogicObj(), nullptr);
    // The case with a listener that has no logic depends on this; with logic, the message would
    // reach it.
    ASSERT_EQ(mute->GetLogicInstance(), nullptr);
    RZDiscardableDataLoadingThread& loader = gpResourceMgrPtr->GetDiscardableLoader();

    // What happens before the case's frame: nothing, a deferred request, the loader's completion
    // of an earlier request, or both in one go.
    enum Action { kNone, kRequest, kComplete, kRequestAndComplete };
    // The cases run in order on one engine and build on each other; both counters are running
    // totals, not numbers for the single frame.
    struct Case {
        const char* name;
        GOGameObj* listener;
        Action action;
        Languages_e language;
        int received;     // messages 88 received so far, after the frame
        int hudUpdates;   // HUD language updates so far, after the frame
    };
    // The message and the HUD update are independent: with the mute object or no listener, the HUD
    // total goes from 2 to 3 and 4 while the message total stays at 2. A change completed without
    // a listener is not delivered later, so putting the listener back sends nothing.
    const Case cases[] = {
        {"no change", listener, kNone, kLanguage_English, 0, 0},
        {"change asked, loader still busy", listener, kRequest, kLanguage_French, 0, 0},
        {"loader finished", listener, kComplete, kLanguage_French, 1, 1},
        {"the next frame sends nothing more", listener, kNone, kLanguage_French, 1, 1},
        {"second change completed", listener, kRequestAndComplete, kLanguage_German, 2, 2},
        {"listener without logic", mute, kRequestAndComplete, kLanguage_French, 2, 3},
        {"no listener", nullptr, kRequestAndComplete, kLanguage_German, 2, 4},
        {"listener back, nothing pending", listener, kNone, kLanguage_German, 2, 4},
        {"third change completed", listener, kRequestAndComplete, kLanguage_Spanish, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->SetLanguageListener(c.listener);
        if (c.action == kRequest || c.action == kRequestAndComplete) engine->SetActiveLanguage(c.language, true);
        if (c.action == kComplete || c.action == kRequestAndComplete) {
            // Done before the frame, so that this very frame finds the changed flag up and reports
            // it.
            ASSERT_TRUE(loader.ProcessLanguageChange());
        }
        ASSERT_TRUE(engine->RunFrame());
        // The frame takes the flag down after reporting, which is what keeps the next frame from
        // sending again.
        EXPECT_FALSE(engine->IsLanguageChanged());
        EXPECT_EQ(engine->GetActiveLanguage(), c.language);
        EXPECT_EQ(test::RecorderLogic::Count(kMsg_LanguageChanged), c.received);
        EXPECT_EQ(int(Lines("passes", "HUDMgrBC::UpdateActiveLanguage").size()), c.hudUpdates);
    }
    // Looks at everything the logic received, so any other message, a wrong target or an
    // unexpected payload is caught as well.
    for (const test::RecorderLogic::Received& r : test::RecorderLogic::Log()) {
        EXPECT_EQ(r.uiMessage, uint32_t(kMsg_LanguageChanged));
        EXPECT_EQ(r.hTarget, listener->GetHandle());
        EXPECT_TRUE(r.payload.empty());
    }
    // The listener belongs to the package, so the engine is made to forget it before the shutdown
    // in TearDown.
    engine->SetLanguageListener(nullptr);
    RZDiscardableDataLoadingThread::SetLanguageChangesHeldForTest(false);
}

using KNEngineMgrSettingsTest = EngineTest;

TEST_F(KNEngineMgrSettingsTest, AssertFilterPrefixKeepsOldValueWhenTooLong) {
    struct Case {
        const char* name;
        size_t length;
        bool stored;
    };
    // The prefix is stored between two commas, so the longest one, 252 characters, takes up 254.
    // One character more and the whole call is refused rather than cut short.
    const Case cases[] = {
        {"short", 5, true},
        {"longest stored", 252, true},
        {"first refused", 253, false},
        {"far too long", 400, false},
    };
    KNEngineMgrBC engine;
    engine.SetAssertFilterPrefix("old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix(c.length, 'x');
        engine.SetAssertFilterPrefix(prefix.c_str());
        // A refused call has to leave the earlier value intact, commas included.
        std::string expected = c.stored ? "," + prefix + "," : ",old,";
        EXPECT_EQ(std::string(engine.GetAssertFilterPrefix()), expected);
        // Puts a known value back, so the next refused case can be told from one that kept the
        // previous prefix.
        engine.SetAssertFilterPrefix("old");
    }
}

TEST_F(KNEngineMgrSettingsTest, GameNameKeepsAtMost259Characters) {
    struct Case {
        const char* name;
        size_t length;
        size_t kept;
    };
    // Unlike the filter prefix, a long name is cut, not refused: 260 characters keep the first
    // 259, which with the terminator fill 260 bytes.
    const Case cases[] = {
        {"short", 5, 5},
        {"longest kept whole", 259, 259},
        {"one too many", 260, 259},
        {"far too long", 300, 259},
    };
    KNEngineMgrBC engine;
    EXPECT_STREQ(engine.GetGameName(), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name(c.length, 'n');
        engine.SetGameName(name.c_str());
        EXPECT_EQ(std::string(engine.GetGameName()), name.substr(0, c.kept));
    }
    // Null is accepted and clears the name; it must not leave the last long one in place.
    engine.SetGameName(nullptr);
    EXPECT_STREQ(engine.GetGameName(), "");
}

TEST_F(KNEngineMgrSettingsTest, GameLogicTargetStartsAtOne) {
    KNEngineMgrBC engine;
    EXPECT_EQ(engine.GetGameLogicTarget(), 1u);
    // 0 is a valid target and must not be taken for "not set" and turned back into the default.
    engine.SetGameLogicTarget(0);
    EXPECT_EQ(engine.GetGameLogicTarget(), 0u);
}

TEST_F(KNEngineMgrSettingsTest, InitPublishesTheThreadDataManager) {
    // Cleared first, so a pointer left by an earlier engine cannot satisfy the check.
    gpThreadDataMgr = nullptr;
    KNEngineMgr* engine = ConstructEngine();
    ASSERT_TRUE(engine->Init());
    EXPECT_NE(gpThreadDataMgr, nullptr);
    engine->Terminate();
}

TEST_F(KNEngineMgrSettingsTest, ConsoleLanguageMapsToEngineLanguage) {
    struct Case {
        uint8_t console;
        Languages_e engine;
    };
    // Portuguese and Traditional Chinese fall back to English here, as does 200, a value outside
    // the named languages.
    const Case cases[] = {
        {platform::kConsoleLanguage_Japanese, kLanguage_Japanese},
        {platform::kConsoleLanguage_English, kLanguage_English},
        {platform::kConsoleLanguage_French, kLanguage_French},
        {platform::kConsoleLanguage_German, kLanguage_German},
        {platform::kConsoleLanguage_Italian, kLanguage_Italian},
        {platform::kConsoleLanguage_Spanish, kLanguage_Spanish},
        {platform::kConsoleLanguage_SimplifiedChinese, kLanguage_SimplifiedChinese},
        {platform::kConsoleLanguage_Korean, kLanguage_Korean},
        {platform::kConsoleLanguage_Dutch, kLanguage_Dutch},
        {platform::kConsoleLanguage_Portuguese, kLanguage_English},
        {platform::kConsoleLanguage_TraditionalChinese, kLanguage_English},
        {200, kLanguage_English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.console));
        // Set before construction, which is when the engine reads the console's language; no Init
        // is needed.
        platform::SetSystemLanguage(c.console);
        KNEngineMgr* engine = ConstructEngine();
        EXPECT_EQ(engine->GetActiveLanguage(), c.engine);
        EXPECT_EQ(engine->GetRequestedLanguage(), c.engine);
        EXPECT_EQ(engine->GetConsoleLanguage(), c.engine);
        // The managers live in fixed global buffers, so an engine has to be gone before the next
        // one is built.
        engine->Terminate();
    }
}

TEST_F(KNEngineMgrSettingsTest, TimeScaleAcceptsOnlyPositiveFiniteValues) {
    KNEngineMgrBC engine;
    // Each value needs its own care: NaN fails any comparison, so a test for "not positive" lets
    // it through, while infinity is positive and has to be refused for not being finite.
    const float refused[] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    // A value other than the default 1, so a refused call that resets the scale is noticed as well
    // as one that stores the bad value.
    engine.SetRequestedTimeScale(2.0f);
    for (float v : refused) {
        SCOPED_TRACE(v);
        engine.SetRequestedTimeScale(v);
        EXPECT_EQ(engine.GetRequestedTimeScale(), 2.0f);
    }
    // A request alone does not change the active scale; that happens at the start of a frame, and
    // none has run.
    EXPECT_EQ(engine.GetTimeScale(), 1.0f);
}

}  // namespace
