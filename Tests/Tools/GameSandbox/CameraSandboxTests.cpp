// The game's cameras in the logic sandbox: universe 0's camera manager with test controllers
// (their registrations, switches, transitions, differed registrations and listeners, read
// from the `camera` lines, the trace and the manager's answers), the controller base's
// transitions and collision, the holder's shakes and the lens-property stack on a fake lens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"
#include "GameAssets/GameLogic/Common/Camera/CameraHolder.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Tests/Tools/GameSandbox/CameraTestParams.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxClasses.h"

namespace {

// Runs the camera manager, a controller base, the camera holder and the lens properties through
// scripted frames and checks what they log and answer. Messages travel as raw bytes made by Bytes,
// and a query's answer is copied back out of the same buffer. Rig sets up a manager with named
// cameras for the manager and controller tests, while the holder and lens tests build a bare
// sandbox. Sandbox cases run through InChild, so each starts with fresh process-wide state. Timing
// checks rest on a step of 1/30 s: a 1 s transition is expected to end 30 steps later.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

using camtest::Params;

// Universe 0's manager and named test controllers placed apart, looking at the origin.
struct Rig {
    sandbox::LogicSandbox sb;
    sandbox::Obj manager;
    std::vector<sandbox::Obj> cams;

    // Spawns the manager before the cameras, steps once, then gives each camera its universe and
    // pose. A camera beyond the end of params gets an empty parameter block, so a test may pass
    // blocks for the first few names only.
    explicit Rig(const std::string& dir, const std::vector<std::string>& names,
                 const std::vector<std::vector<uint8_t>>& params = {})
        : sb(dir) {
        manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "Manager"});
        for (size_t i = 0; i < names.size(); ++i) {
            cams.push_back(sb.Spawn("TestCamController", i < params.size() ? params[i] : std::vector<uint8_t>{},
                                    {.package = 2, .name = names[i]}));
        }
        sb.Step();
        for (size_t i = 0; i < cams.size(); ++i) {
            uint32_t universe = 0;
            sb.Send(cams[i], kMsg_CameraSetUniverse, Bytes(universe));
            // Cameras stand 4 m apart on x: index 0 at (0, 2, -6), index 1 at (4, 2, -6). Tests
            // tell from the view's x which camera is shown, so changing this spacing breaks their
            // expected numbers.
            const BXVector3 up(0, 1, 0), front(0, 0, 1), pos(float(i) * 4.0f, 2.0f, -6.0f);
            gpAPIGameObj->SetPos(sb.Handle(cams[i]), nullptr, &up, &front, &pos);
        }
    }
    uint32_t H(size_t i) { return sb.Handle(cams[i]); }
    // Fills only the incoming transition; the outgoing type and time stay 0. Unregister does the
    // reverse, so a transition back is chosen by the unregistering call, not by the earlier
    // registration.
    int32_t Register(size_t i, uint32_t priority, uint32_t layer, uint32_t type = 1, float time = 0.0f) {
        RegisterCamData d;
        d.Set(H(i), priority, layer, type, time, 0, 0.0f, 0, 0);
        return sb.Send(manager, kMsg_RegisterCamera, Bytes(d));
    }
    void Unregister(uint32_t camera, uint32_t priority, uint32_t layer, uint32_t typeOut = 1, float timeOut = 0.0f) {
        RegisterCamData d;
        d.Set(camera, priority, layer, 0, 0.0f, typeOut, timeOut, 0, 0);
        sb.Send(manager, kMsg_UnregisterCamera, Bytes(d));
    }
    uint32_t Current() { return camtest::CurrentCamera(sb, manager); }
    // The handle is the key of the query and the manager overwrites the record in place. Priority
    // and layer are zeroed first, so the 24/3 that tests expect for an unplaced camera can only
    // come from the manager.
    RegisterCamData Slot(uint32_t camera) {
        RegisterCamData d;
        d.hCamera = camera;
        d.uiPriority = d.uiLayer = 0;
        std::vector<uint8_t> out = Bytes(d);
        sb.SendQuery(manager, kMsg_CameraGetSlot, &out);
        std::memcpy(&d, out.data(), sizeof d);
        return d;
    }
    // The `camera` lines without their sandbox frame prefix.
    std::vector<std::string> CameraLines() {
        // The tag with its trailing space is 9 characters, hence the offset. Lines without the tag
        // are left out, so the size of the result counts camera lines alone.
        std::vector<std::string> lines;
        for (const std::string& l : sb.Trace()) {
            const size_t at = l.find("[camera] ");
            if (at != std::string::npos) lines.push_back(l.substr(at + 9));
        }
        return lines;
    }
    // Searches the camera lines of the whole run, so a match may come from any earlier step. Use a
    // part specific enough to name the switch that is meant.
    bool Logged(const std::string& part) {
        for (const std::string& l : CameraLines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Unlike Logged, this looks at all trace lines, including message sends, and adds one per
    // matching line however often the part occurs in it.
    size_t Count(const std::string& part) {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The temporary directory is created inside the child and outlives the body, so a sandbox built in
// the body is gone before the directory is. Globals changed by a body, such as the allocation
// hook, do not reach the next case.
void InChild(const char* tag, const std::function<void(const std::string&)>& body) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir(tag);
        body(dir.Path());
    });
}

TEST(CameraManagerSandbox, EdgeCasesOfTheTable) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> run;
    };
    const Case cases[] = {
        {"layer 2 beats layer 0 at one priority; unregistering it returns with its outgoing transition",
         [](Rig& r) {
             r.Register(0, 5, 0);
             r.sb.Step();
             r.Register(1, 5, 2, 2, 0.5f);
             r.sb.Step();
             EXPECT_EQ(r.Current(), r.H(1));
             // Nothing steps between this and the checks below, so the manager has to switch back
             // while handling the message. The logged type 2 and 0.25 s are the outgoing values
             // given here, not the 0.5 s CamB came in with.
             r.Unregister(r.H(1), 5, 2, 2, 0.25f);
             EXPECT_EQ(r.Current(), r.H(0));
             EXPECT_TRUE(r.Logged("switch CamB -> CamA type 2 time 0.25 blend 0")) << r.sb.TraceText();
         }},
        {"a second camera into an occupied slot: the first is told, the second shown",
         [](Rig& r) {
             r.Register(0, 3, 1);
             r.sb.Step();
             r.Register(1, 3, 1);
             EXPECT_EQ(r.Count("send kMsg_CameraUnregistered -> CamA"), 1u) << r.sb.TraceText();
             EXPECT_EQ(r.Current(), r.H(1));
         }},
        {"the wildcard unregistration empties the table and leaves the manager idle",
         [](Rig& r) {
             r.Register(0, 3, 1);
             r.Register(1, 7, 2);
             r.sb.Step();
             // The invalid handle together with 24/3 is the wildcard. It has to clear both slots,
             // 3/1 and 7/2, in one message.
             r.Unregister(kInvalidGameObjHandle, 24, 3);
             EXPECT_EQ(r.Current(), kInvalidGameObjHandle);
             EXPECT_TRUE(r.Logged("idle"));
             EXPECT_GE(r.Count("send kMsg_CameraExitActive -> CamA"), 1u) << r.sb.TraceText();
         }},
        {"a registration before the first frame with a camera is a cut",
         [](Rig& r) {
             // Asks for type 2 over 1 s with no step taken yet. The expected line shows type 1 and
             // a cut, though the requested time is still printed.
             r.Register(0, 3, 1, 2, 1.0f);
             EXPECT_TRUE(r.Logged("switch - -> CamA type 1 time 1.00 blend 0 cut")) << r.sb.TraceText();
         }},
        {"a differed camera of kind 5 whose slot stays taken is dropped",
         [](Rig& r) {
             // CamA holds 4/0, the very slot the differed CamB asks for, and never leaves it.
             r.Register(0, 4, 0);
             RegisterDifferedCamData d{};
             d.data.Set(r.H(1), 4, 0, 0, 0.0f, 0, 0.0f, 0, 0);
             d.fDelay = 0.2f;
             d.fResetDelay = 0.0f;
             d.ucKind = 5;
             r.sb.Send(r.manager, kMsg_RegisterDifferedCamera, Bytes(d));
             // Ten steps are about 0.33 s, past the 0.2 s delay, so CamB has had its chance by the
             // time the slot is read.
             for (int i = 0; i < 10; ++i) r.sb.Step();
             EXPECT_EQ(r.Current(), r.H(0));
             EXPECT_EQ(r.Slot(r.H(1)).uiPriority, 24u);
         }},
        {"a camera that refuses is never placed", [](Rig& r) {
             // Goes through the static call instead of a message because its bool result is what
             // is being checked. CamR is the camera whose parameters make it refuse.
             EXPECT_FALSE(CameraManager::RegisterCamera(r.sb.Handle(r.manager), r.H(2), 6, 1, 1, 0.0f));
             EXPECT_EQ(r.Slot(r.H(2)).uiPriority, 24u);
             EXPECT_TRUE(r.Logged("refused CamR"));
         }},
        {"the slot of an unknown camera is 24/3", [](Rig& r) {
             const RegisterCamData d = r.Slot(r.H(1));
             EXPECT_EQ(d.uiPriority, 24u);
             EXPECT_EQ(d.uiLayer, 3u);
         }},
        {"out of the table: priority 24 or layer 3 is refused and never stored", [](Rig& r) {
             r.Register(0, 24, 0);
             r.Register(0, 2, 3);
             EXPECT_EQ(r.Current(), kInvalidGameObjHandle);
             // One line per refused registration and no other, which also shows that no switch was
             // logged.
             EXPECT_EQ(r.CameraLines().size(), 2u);
             EXPECT_TRUE(r.Logged("refused CamA @24/0 (out of the table)"));
         }},
        {"a dead current camera is replaced by a cut", [](Rig& r) {
             r.Register(0, 2, 0);
             // Priority 3 beats CamA's 2, so CamB is the current camera when it is killed.
             r.Register(1, 3, 0);
             r.sb.Step();
             gpAPIGameObj->Kill(r.H(1), nullptr);
             r.sb.Step();
             r.sb.Step();
             EXPECT_EQ(r.Current(), r.H(0));
             EXPECT_TRUE(r.Logged("-> CamA type 1 time 0.00 blend 0 cut")) << r.sb.TraceText();
         }},
        {"reset of an empty table: the next registration is a cut and recentres", [](Rig& r) {
             r.Register(0, 2, 0);
             r.sb.Step();
             r.Unregister(kInvalidGameObjHandle, 24, 3);
             r.sb.Send(r.manager, kMsg_Reset);
             // A step with a camera has already passed here, so without the reset this would not
             // count as a first registration. As there, type 2 is logged as type 1 with a cut.
             r.Register(1, 2, 0, 2, 1.0f);
             EXPECT_TRUE(r.Logged("switch - -> CamB type 1 time 1.00 blend 0 cut")) << r.sb.TraceText();
             EXPECT_GE(r.Count("send kMsg_CameraRecenter -> CamB"), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("cammgr", [&c](const std::string& dir) {
            // Parameter 20 is the registration chance; 0 makes CamR turn down registration, while
            // CamA and CamB keep empty blocks.
            Rig r(dir, {"CamA", "CamB", "CamR"}, {{}, {}, Params({{20, 0.0f}})});
            c.run(r);
        });
    }
}

TEST(CameraManagerSandbox, ANonFinitePoseIsNotPublished) {
    InChild("camnan", [](const std::string& dir) {
        Rig r(dir, {"CamA"});
        r.Register(0, 1, 0);
        // This step publishes a good view first; without it there would be no last view to fall
        // back on when x becomes NaN.
        r.sb.Step();
        const float nan = std::nanf("");
        const BXVector3 up(0, 1, 0), front(0, 0, 1), pos(nan, 2.0f, -6.0f);
        gpAPIGameObj->SetPos(r.H(0), nullptr, &up, &front, &pos);
        r.sb.Step();
        r.sb.Step();
        std::vector<uint8_t> view(48, 0);
        r.sb.SendQuery(r.manager, kMsg_CameraGetView, &view);
        float v[12];
        std::memcpy(v, view.data(), sizeof v);
        for (float f : v) EXPECT_TRUE(std::isfinite(f));
        // Elements 9 to 11 of the twelve floats are the view's position, so 9 is x, which was 0 in
        // CamA's last finite pose.
        EXPECT_NEAR(v[9], 0.0f, 1e-4f) << "the last good view";
        size_t lines = 0;
        for (const std::string& l : r.CameraLines()) lines += l.find("pose not finite, last view kept") != std::string::npos;
        // Two steps run with the bad pose, yet the message may appear once at most: it must not
        // repeat every frame.
        EXPECT_LE(lines, 1u);
    });
}

size_t gGameAllocations = 0;
void* (*gSavedNewFn)(size_t) = nullptr;
// Counts a request and forwards it to the saved allocator, so the code under test still gets its
// memory. Only allocations made through gNewFn are seen.
void* CountingNew(size_t size) {
    ++gGameAllocations;
    return gSavedNewFn(size);
}

TEST(CameraManagerSandbox, RegistrationAndTheFrameUpdateAllocateNothing) {
    InChild("camalloc", [](const std::string& dir) {
        Rig r(dir, {"CamA", "CamB"});
        r.Register(0, 1, 0);
        r.sb.Step();
        // The original must be saved before the hook goes in, since CountingNew calls it on every
        // request. CamA's registration and the first step come earlier, so their allocations are
        // not counted.
        gSavedNewFn = gNewFn;
        gNewFn = &CountingNew;
        r.Register(1, 2, 1, 2, 0.5f);
        // Sends the manager's update message directly instead of stepping, so the count covers the
        // manager's own work and not the rest of a sandbox frame.
        for (int i = 0; i < 5; ++i) r.sb.Send(r.manager, kMsg_CameraManagerAfterPhysic);
        r.Unregister(r.H(1), 2, 1, 2, 0.5f);
        // Restored before the check and before the rig is torn down, so neither goes through the
        // counter.
        gNewFn = gSavedNewFn;
        EXPECT_EQ(gGameAllocations, 0u);
    });
}

// Each case defers CamB into slot 4/1 by 0.2 s, about 6 steps, then looks after 15 steps whether
// it was placed. The kinds differ in what the stick, input 60 or a taken slot does to the wait.
TEST(CameraManagerSandbox, DifferedKinds) {
    struct Case {
        const char* name;
        uint8_t kind;
        bool stick;      // camera stick moved every frame
        bool hold;       // input 60 held every frame
        bool slotTaken;  // another camera holds the slot
        bool registers;  // after 0.5 s
    };
    const Case cases[] = {
        {"kind 0: registers when the timer runs out", 0, false, false, false, true},
        {"kind 1: the stick keeps resetting the timer", 1, true, false, false, false},
        {"kind 2: input 60 held does nothing that frame", 2, false, true, false, false},
        {"kind 2: without it, registers", 2, false, false, false, true},
        {"kind 3: the stick resets", 3, true, false, false, false},
        {"kind 4: the stick drops it", 4, true, false, false, false},
        {"kind 5: registers as soon as the slot is free", 5, false, false, false, true},
        {"kind 5: dropped while its slot stays taken", 5, false, false, true, false},
        {"kind 6: registers when the slot is free at the end", 6, false, false, false, true},
        {"kind 6: dropped when the slot is taken at the end", 6, false, false, true, false},
        {"kind 7: nothing", 7, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("camdiff", [&c](const std::string& dir) {
            Rig r(dir, {"CamA", "CamB"});
            // CamA takes 4/1 itself, the slot CamB will ask for. In the other cases it goes to 0/0
            // further down, which leaves 4/1 free.
            if (c.slotTaken) r.Register(0, 4, 1);
            RegisterDifferedCamData d{};
            d.data.Set(r.H(1), 4, 1, 0, 0.0f, 0, 0.0f, 0, 0);
            d.fDelay = 0.2f;
            d.fResetDelay = 0.2f;
            d.ucKind = c.kind;
            r.sb.Send(r.manager, kMsg_RegisterDifferedCamera, Bytes(d));
            // Set once before the steps; the stick cases rely on the value lasting through all
            // fifteen of them.
            if (c.stick) r.sb.World().SetInput(37, 0.5f);
            if (c.hold) r.sb.World().SetInput(60, 1.0f);
            if (!c.slotTaken) r.Register(0, 0, 0);  // keeps the manager running
            for (int i = 0; i < 15; ++i) r.sb.Step();
            // CamB's priority reads 4 once it is in the table and 24 while it is not, so this one
            // comparison covers both outcomes.
            const bool placed = r.Slot(r.H(1)).uiPriority == 4;
            EXPECT_EQ(placed, c.registers) << r.sb.TraceText();
        });
    }
}

TEST(CameraManagerSandbox, ListenersIgnoreTheNinthAndDuplicates) {
    InChild("camlisten", [](const std::string& dir) {
        Rig r(dir, {"CamA"});
        std::vector<sandbox::Obj> listeners;
        for (int i = 0; i < 9; ++i) listeners.push_back(r.sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "L" + std::to_string(i)}));
        r.sb.Step();
        for (const sandbox::Obj& l : listeners) r.sb.Send(r.manager, kMsg_TargetAdded, Bytes(r.sb.Handle(l)));
        // L0 is already on the list, so this second request must not earn it a second update per
        // frame.
        r.sb.Send(r.manager, kMsg_TargetAdded, Bytes(r.sb.Handle(listeners[0])));
        r.Register(0, 1, 0);
        // Taken after the registration, so updates sent while CamA was being registered do not
        // count towards the single step measured below.
        const size_t before = r.Count("send kMsg_TargetUpdate -> ");
        r.sb.Step();
        // One update each for L0 to L7. A place for L8 as well would make nine.
        EXPECT_EQ(r.Count("send kMsg_TargetUpdate -> ") - before, 8u) << r.sb.TraceText();
        EXPECT_EQ(r.Count("send kMsg_TargetUpdate -> L8"), 0u);
    });
}

// Switches from CamA to CamB and compares the frame of the logged end with the transition's
// length: 0.5 s is 15 frames, 1 s is 30.
TEST(CameraControllerSandbox, TransitionsEndOnTime) {
    struct Case {
        const char* name;
        uint32_t type;
        float time;
        float blockTime;
        const char* switchLine;
        int framesToEnd;  // frames after the switch's frame; -1 none (a cut)
    };
    const Case cases[] = {
        {"negotiated type 0 and time 0: linear over the block's time", 0, 0.0f, 0.5f, "switch CamA -> CamB type 2 time 0.50 blend 0", 15},
        {"linear over 1 s", 2, 1.0f, 0.0f, "switch CamA -> CamB type 2 time 1.00 blend 0", 30},
        {"angular over 1 s", 3, 1.0f, 0.0f, "switch CamA -> CamB type 3 time 1.00 blend 0", 30},
        {"linear of no time is a cut", 2, 0.0f, 0.0f, "switch CamA -> CamB type 2 time 0.00 blend 0 cut", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("camtrans", [&c](const std::string& dir) {
            Rig r(dir, {"CamA", "CamB"}, {{}, Params({{12, c.blockTime}})});
            r.Register(0, 1, 0);
            r.sb.Step();
            r.sb.Step();
            r.Register(1, 2, 0, c.type, c.time);
            ASSERT_TRUE(r.Logged(c.switchLine)) << r.sb.TraceText();
            // Read right after the registration, because the switch happens inside that message
            // and before the next step.
            const uint32_t start = r.sb.Frame();
            // Forty steps leave ten spare after the longest transition of 30 frames.
            for (int i = 0; i < 40; ++i) r.sb.Step();
            uint32_t end = 0;
            for (const std::string& l : r.sb.Trace()) {
                // Skips the line's first character and parses the frame number behind it. If
                // several lines match, the last one wins.
                if (l.find("transition end CamB") != std::string::npos) end = uint32_t(std::stoul(l.substr(1)));
            }
            if (c.framesToEnd < 0) {
                EXPECT_EQ(end, 0u);
            } else {
                // If no end was logged, end is still 0 and the unsigned difference wraps to a huge
                // value, so the check fails instead of passing by accident.
                EXPECT_NEAR(double(end - start), double(c.framesToEnd), 1.0) << r.sb.TraceText();
            }
            // At the end the view is the target's pose.
            std::vector<uint8_t> view(48, 0);
            r.sb.SendQuery(r.manager, kMsg_CameraGetView, &view);
            float v[12];
            std::memcpy(v, view.data(), sizeof v);
            EXPECT_NEAR(v[9], 4.0f, 1e-3f);
            EXPECT_NEAR(v[10], 2.0f, 1e-3f);
            EXPECT_NEAR(v[11], -6.0f, 1e-3f);
        });
    }
}

// Needs no sandbox, as the interpolation is a static function working on the ratio passed by
// reference. A free step closes 2 * rate * dt of the gap, here 0.2.
TEST(CameraControllerSandbox, CollisionPullsInAtOnceAndMovesOutAtTwiceTheRate) {
    const float kRate = 1.0f, kDt = 0.1f;
    float ratio = 1.0f;
    // A hit at 0.3: at once.
    const float hit = 0.3f;
    if (hit <= ratio) ratio = hit;
    EXPECT_FLOAT_EQ(ratio, 0.3f);
    BaseCameraController::InterpolateCollisionDistanceRatio(1.0f, kDt, kRate, ratio);
    // From 0.3 the gap to 1 is 0.7; a fifth of it is 0.14, which gives 0.44.
    EXPECT_NEAR(ratio, 0.44f, 1e-6f);
    const float gap = 1.0f - ratio;
    BaseCameraController::InterpolateCollisionDistanceRatio(1.0f, kDt, kRate, ratio);
    EXPECT_NEAR(1.0f - ratio, gap * 0.8f, 1e-6f) << "each free step closes 20 % of the gap";
    // The ratio is about 0.552 by now, above the new limit of 0.5, so it drops to 0.5 in one call
    // instead of easing down.
    BaseCameraController::InterpolateCollisionDistanceRatio(0.5f, kDt, kRate, ratio);
    EXPECT_FLOAT_EQ(ratio, 0.5f) << "capped by the hit";
}

TEST(CameraControllerSandbox, ATransitionStaysInFrontOfAWall) {
    for (const bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "a wall between the point of interest and the target" : "no wall");
        InChild("camwall", [wall](const std::string& dir) {
            // CamB: collision on; its point of interest is (0, 1, 0).
            Rig r(dir, {"CamA", "CamB"}, {{}, Params({{12, 0.5f}}, {{24, 1}})});
            // CamA at z -2 and CamB at z -6 lie on opposite sides of the wall, a thin slab around
            // z -3, so the blend has to cross it.
            const BXVector3 up(0, 1, 0), front(0, 0, 1), a(0, 2, -2), b(0, 2, -6);
            gpAPIGameObj->SetPos(r.H(0), nullptr, &up, &front, &a);
            gpAPIGameObj->SetPos(r.H(1), nullptr, &up, &front, &b);
            if (wall) {
                const float lo[3] = {-5.0f, -5.0f, -3.1f}, hi[3] = {5.0f, 5.0f, -2.9f};
                r.sb.World().AddWall(lo, hi);
            }
            r.Register(0, 1, 0);
            r.sb.Step();
            r.sb.Step();
            r.Register(1, 2, 0, 2, 0.5f);
            float nearest = 0.0f;
            // Fourteen steps stop just short of the 15-frame transition. A longer loop would also
            // sample CamB's own pose at z -6 once the blend is over.
            for (int i = 0; i < 14; ++i) {
                r.sb.Step();
                std::vector<uint8_t> view(48, 0);
                r.sb.SendQuery(r.manager, kMsg_CameraGetView, &view);
                float v[12];
                std::memcpy(v, view.data(), sizeof v);
                // Keeps the lowest z seen. With the wall it must stay above -3, the slab's middle;
                // without it the blend gets beyond -5, which shows that the wall makes the
                // difference.
                nearest = std::min(nearest, v[11]);
            }
            if (wall) {
                EXPECT_GT(nearest, -3.0f) << r.sb.TraceText();
            } else {
                EXPECT_LT(nearest, -5.0f);
            }
        });
    }
}

// Both ways must leave the camera in slot 4/2; what differs is whether the trace shows a posted or
// a sent registration.
TEST(CameraControllerSandbox, RegisterSelfIsSentOutsideAConstructorAndPostedInOne) {
    for (const bool inConstructor : {false, true}) {
        SCOPED_TRACE(inConstructor ? "from the constructor: posted" : "from a message: sent");
        InChild("camself", [inConstructor](const std::string& dir) {
            sandbox::LogicSandbox sb(dir);
            const sandbox::Obj manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "Manager"});
            sb.Step();
            // Has to precede the spawn, because in the constructor case the camera registers
            // itself while it is being created.
            UniverseManager::SetControlledUniverse(0);
            const sandbox::Obj cam = sb.Spawn("TestCamController", inConstructor ? Params({{20, 1.0f}}, {{80, 4}}) : std::vector<uint8_t>{},
                                              {.package = 2, .name = "CamSelf"});
            if (!inConstructor) {
                const uint32_t action[8] = {32, kAction_CameraRegisterSelf, 0, 4, 0, 1, 0, 0};
                std::vector<uint8_t> bytes(sizeof action);
                std::memcpy(bytes.data(), action, sizeof action);
                sb.Send(cam, sandbox::kMsg_TestCamAction, bytes);
            }
            // Gives the posted registration a frame to arrive before the slot is read. The sent
            // one has already been handled.
            sb.Step();
            size_t posted = 0, sent = 0;
            for (const std::string& l : sb.Trace()) {
                posted += l.find("post q-1 kMsg_RegisterCamera -> Manager") != std::string::npos;
                sent += l.find("send kMsg_RegisterCamera -> Manager") != std::string::npos;
            }
            // The two counts exclude each other: a posted registration must not show up as a send
            // to the manager as well, nor a sent one as a post.
            EXPECT_EQ(posted, inConstructor ? 1u : 0u) << sb.TraceText();
            EXPECT_EQ(sent, inConstructor ? 0u : 1u);
            RegisterCamData d;
            d.hCamera = sb.Handle(cam);
            std::vector<uint8_t> out = Bytes(d);
            sb.SendQuery(manager, kMsg_CameraGetSlot, &out);
            std::memcpy(&d, out.data(), sizeof d);
            EXPECT_EQ(d.uiPriority, 4u);
            EXPECT_EQ(d.uiLayer, 2u);
        });
    }
}

TEST(CameraControllerSandbox, RegistrationChance) {
    struct Case {
        const char* name;
        float chance;
        uint32_t rand;  // GLAPIUtil::Rand's answer
        bool allowed;
    };
    // Draws are read against 32767, so 8191 is about 0.25 and 24575 about 0.75. The first two
    // cases pin the ends: the draw 32767 still passes at chance 1, and the draw 0 still fails at
    // chance 0.
    const Case cases[] = {{"chance 1", 1.0f, 32767, true},     {"chance 0", 0.0f, 0, false},
                          {"0.5, draw 0.25", 0.5f, 8191, true}, {"0.5, draw 0.75", 0.5f, 24575, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("camchance", [&c](const std::string& dir) {
            Rig r(dir, {"CamA"}, {Params({{20, c.chance}})});
            r.sb.AnswerValue("APIUtil.Rand", sandbox::Value::Int(c.rand));
            // Starts at 0, so a query that writes nothing reads as a refusal.
            std::vector<uint8_t> out(1, 0);
            r.sb.SendQuery(r.cams[0], kMsg_CameraCanRegister, &out);
            EXPECT_EQ(out[0] != 0, c.allowed);
        });
    }
}

TEST(CameraControllerSandbox, IdleTimerUnregistersUnlessTheStickKeepsItAlive) {
    for (const bool stick : {false, true}) {
        SCOPED_TRACE(stick ? "stick moved every frame" : "stick still");
        InChild("camidle", [stick](const std::string& dir) {
            Rig r(dir, {"CamA"});
            r.Register(0, 2, 0);
            r.sb.Step();
            uint8_t on = 1;
            // Switched on in both cases, so the stick input is the only thing that differs between
            // them.
            r.sb.Send(r.cams[0], kMsg_CameraStickResetsIdleTimer, Bytes(on));
            float seconds = 2.0f;
            r.sb.Send(r.cams[0], kMsg_CameraStartIdleTimer, Bytes(seconds));
            if (stick) r.sb.World().SetInput(37, 0.7f);
            // Ninety steps are 3 s against a 2 s timer of about 60 steps, so a timer that is not
            // being reset has clearly run out.
            for (int i = 0; i < 90; ++i) r.sb.Step();
            // One comparison serves both cases: CamA must still be current with the stick moved,
            // and must be gone with it still.
            EXPECT_EQ(r.Current() == r.H(0), stick) << r.sb.TraceText();
        });
    }
}

// Plays shakes at given frames and compares the holder's log line by line. The ShakeData values
// are, in order, type, mode, seconds and priority, as the expected lines show.
TEST(CameraHolderSandbox, Shakes) {
    struct Step {
        uint32_t frame;
        CameraHolder::ShakeData shake;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;  // in order
    };
    const Case cases[] = {
        {"equal priority replaces", {{1, {3, 0, 1.0f, 5}}, {3, {4, 0, 1.0f, 5}}}, {"shake 3 mode 0 @5 for 1.00", "shake 4 mode 0 @5 for 1.00", "shake stop"}},
        {"lower priority refused", {{1, {3, 0, 0.5f, 5}}, {3, {3, 0, 0.5f, 2}}}, {"shake 3 mode 0 @5 for 0.50", "shake refused 3 @2", "shake stop"}},
        {"type 10 plays 3", {{1, {10, 0, 0.2f, 1}}}, {"shake 3 mode 0 @1 for 0.20", "shake stop"}},
        {"types outside 0 to 13 refused", {{1, {14, 0, 0.2f, 1}}}, {"shake refused type 14 (0 to 13)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InChild("camshake", [&c](const std::string& dir) {
            sandbox::LogicSandbox sb(dir);
            const sandbox::Obj holder = sb.Spawn("CameraHolderVK3380", {}, {.package = 2, .name = "Holder"});
            sb.Step();
            int32_t on = 1;
            sb.Send(holder, kMsg_Activate, Bytes(on));
            for (uint32_t f = 0; f < 40; ++f) {
                // Shakes due at frame f are sent before that frame's step, so the step already
                // plays them.
                for (const Step& s : c.steps) {
                    if (s.frame == f) sb.Send(holder, kMsg_CameraShake, Bytes(s.shake));
                }
                sb.Step();
            }
            std::vector<std::string> lines;
            for (const std::string& l : sb.Trace()) {
                const size_t at = l.find("] F");
                if (l.find("[camera]") == std::string::npos || at == std::string::npos) continue;
                // Cuts everything up to the space after the universe tag, leaving only the
                // message. A line without the tag is kept whole, because npos + 1 wraps to 0, and
                // then fails the comparison visibly.
                lines.push_back(l.substr(l.find(' ', l.find("u0 ")) + 1));
            }
            std::string all;
            for (const std::string& l : lines) all += l + "|";
            // Must be an assertion that stops the case, since the loop below indexes both lists by
            // the same i.
            ASSERT_EQ(lines.size(), c.lines.size()) << all;
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
        });
    }
}

TEST(CameraHolderSandbox, HalfASecondShakeStopsItselfFifteenFramesLater) {
    InChild("camshake", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        const sandbox::Obj holder = sb.Spawn("CameraHolderVK3380", {}, {.package = 2, .name = "Holder"});
        sb.Step();
        int32_t on = 1;
        sb.Send(holder, kMsg_Activate, Bytes(on));
        sb.Step();
        sb.Send(holder, kMsg_CameraShake, Bytes(CameraHolder::ShakeData{3, 0, 0.5f, 5}));
        const uint32_t start = sb.Frame();
        uint32_t stop = 0;
        for (int i = 0; i < 30; ++i) sb.Step();
        for (const std::string& l : sb.Trace()) {
            if (l.find("shake stop") != std::string::npos) stop = uint32_t(std::stoul(l.substr(1)));
        }
        // Half a second is 15 steps. With no stop line the unsigned difference wraps and the check
        // fails.
        EXPECT_NEAR(double(stop - start), 15.0, 1.0) << sb.TraceText();
    });
}

TEST(CameraHolderPlain, ShakeTypeByDistance) {
    struct Case {
        const char* name;
        float distance;
        float nearDistance;
        float farDistance;
        uint32_t expected;
    };
    // Near type 8, far type 2.
    const Case cases[] = {{"inside near", 1.0f, 2.0f, 10.0f, 8}, {"beyond far", 12.0f, 2.0f, 10.0f, 2},
                          {"half-way", 6.0f, 2.0f, 10.0f, 5},    {"near equals far, at it", 5.0f, 5.0f, 5.0f, 8},
                          {"near equals far, beyond", 5.5f, 5.0f, 5.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraHolder::ShakeScale s{};
        s.Source.Init(BXVector3(0, 0, 0));
        s.Target.Init(BXVector3(c.distance, 0, 0));
        s.uiNearType = 8;
        s.uiFarType = 2;
        s.fNearDistance = c.nearDistance;
        s.fFarDistance = c.farDistance;
        EXPECT_EQ(CameraHolder::ComputeShakeByDistance(s), c.expected);
    }
}

TEST(CamPropertiesSandbox, RequestsByPriorityOnAFakeLens) {
    InChild("camprops", [](const std::string& dir) {
        sandbox::LogicSandbox sb(dir);
        const sandbox::Obj lensObj = sb.SpawnHelper("Lens");
        sb.Step();
        const GameObjHandle lens = sb.Handle(lensObj);
        // The lens starts at the same 1.0 that the property stack is given, so the first fade has
        // a known starting point.
        gpAPICamera->SetFOVAngle(lens, nullptr, 1.0f);
        CamProperties props(lens, 1.0f, 0.1f, 100.0f);
        auto request = [&](uint32_t priority, float value, float in, float out, float ttl) {
            CamPropertySetData d;
            d.meProperty = kCamProperty_FOV;
            d.muiPriority = priority;
            d.mhCamera = lens;
            d.mfValue = value;
            d.mfFadeInTime = in;
            d.mfFadeOutTime = out;
            d.mfTimeToLive = ttl;
            return props.SetProperty(d);
        };
        auto run = [&](float seconds) {
            // The quotient of two floats may fall just below a whole number; rounding keeps the
            // number of 0.1 s updates exact where truncation could lose one.
            for (int i = 0; i < int(std::lround(seconds / 0.1f)); ++i) props.Update(0.1f);
        };
        auto fov = [&]() { return gpAPICamera->GetFOVAngle(lens, nullptr); };

        // 0.5 at priority 5 over 1 s: 0.5 per second.
        EXPECT_EQ(request(5, 0.5f, 1.0f, 2.0f, CamPropertyData::kUnlimited), 1u);
        run(0.5f);
        EXPECT_NEAR(fov(), 0.75f, 1e-4f);
        // Brings the total to 1.1 s, past the 1 s fade, so this also checks that the value stops
        // at 0.5 and does not overshoot.
        run(0.6f);
        EXPECT_NEAR(fov(), 0.5f, 1e-5f);
        props.Update(0.1f);
        EXPECT_FALSE(props.IsDirty(kCamProperty_FOV)) << "settled";
        // Priority 3 below it changes nothing; clearing 5 fades to 3's value over its 2 s.
        EXPECT_EQ(request(3, 0.9f, 0.0f, 0.0f, CamPropertyData::kUnlimited), 1u);
        run(0.3f);
        EXPECT_NEAR(fov(), 0.5f, 1e-5f);
        CamPropertySet set;
        set.meProperty = kCamProperty_FOV;
        set.muiPriority = 5;
        EXPECT_EQ(props.ClearProperty(set), 1u);
        // From 0.5 to 0.9 over 2 s is 0.2 per second, so 0.7 after one second.
        run(1.0f);
        EXPECT_NEAR(fov(), 0.7f, 1e-4f);
        run(1.1f);
        EXPECT_NEAR(fov(), 0.9f, 1e-5f);
        // A request that lives 3 s hands back with its fade-out time.
        EXPECT_EQ(request(7, 0.4f, 0.0f, 0.0f, 3.0f), 1u);
        props.Update(0.1f);
        EXPECT_NEAR(fov(), 0.4f, 1e-5f) << "a fade-in of 0 applies at the next update";
        // With the update above, 3.3 s have passed, more than the 3 s of life. The fade-out time
        // is 0, so the value is back at priority 3's 0.9 already.
        run(3.2f);
        EXPECT_EQ(props.GetTimedCount(), 0u);
        EXPECT_NEAR(fov(), 0.9f, 1e-5f);
        // Refusals.
        EXPECT_EQ(request(0, 0.2f, 0.0f, 0.0f, CamPropertyData::kUnlimited), 0u) << "priority 0";
        EXPECT_EQ(request(24, 0.2f, 0.0f, 0.0f, CamPropertyData::kUnlimited), 0u) << "above 23";
        set.muiPriority = 9;
        EXPECT_EQ(props.ClearProperty(set), 0u) << "an empty slot";
        set.meProperty = 3;
        // Priority 3 still holds a request, so the refusal can only come from the selector.
        set.muiPriority = 3;
        EXPECT_EQ(props.ClearProperty(set), 0u) << "a selector above 2";
    });
}

}  // namespace
