// physicsdemo [--scene NAME] [--list] [--frames N] [--csv FILE] [--png DIR] [--png-every N]
// [--log CHANNELS]: a physics scenario built in code, stepped by the physics manager with the
// scenario's frame-time sequence. Writes one CSV row per body per frame, draws the bodies
// flat-shaded with the software GPU (with --png: the engine runs headless and renders each
// frame; its own physics step is paused while it does, the scenario steps the world itself),
// prints "check <name>: ok" or "check <name>: FAIL <why>" for the scenario's checks and exits 1
// when one fails, 2 for bad options.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "Engine/GameLogic/PSPhysicFacade.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/FlatScene/FlatScene.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Demos/physicsdemo/BodiesScene.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"

namespace physicsdemo {

// Runs one named scenario and judges it. main finds the Scenario, sets up a world, calls its build
// function, steps the physics manager once per frame while storing a FrameRecord, and hands the
// records to the scenario's check. The world is either the headless engine's or a bare manager
// made here; in both cases gpPhysicMgrPtr must be set before build runs, because builders such as
// MakeBox register their bodies with it. Bodies put in the list are deleted by main, after the
// checks and before the world is torn down. gpScene and gpBodies let the camera reach the scenario
// while a frame is drawn.
PSRigidBodyGO* MakeBox(const char* name, const BUVector3& pos, const PSPhysicParams& params, const BUVector3& half) {
    auto* b = new PSRigidBodyGO;
    b->SetDebugName(name);
    b->GetColModel().AddBox(half, BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    b->SetPhysicParams(&params);
    b->InitMassFromPrimitives();
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    b->SetBodyTransform(m);
    b->OverrideActivationState(kPSActivationState_Active);
    gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
    return b;
}

}  // namespace physicsdemo

namespace {

using tools::AddBox;
using tools::AddShaded;
using tools::DrawFlat;
using tools::FlatBatch;

using namespace physicsdemo;

// freefall: 0.1 s frames, then 1/60 s; paused for frames 60-69; time scale 0.5 for 120-149.
float FreefallTime(uint32_t f) { return f < 10 ? 0.1f : 1.0f / 60.0f; }
// Both ends are included, ten frames in all. FreefallCheck compares frame 59 with frame 69, so its
// numbers change with these.
bool FreefallPaused(uint32_t f) { return f >= 60 && f <= 69; }
float FreefallScale(uint32_t f) { return f >= 120 && f <= 149 ? 0.5f : 1.0f; }

// FreefallCheck finds the bodies by position: 0 is the faller, 1 the damped one, 2 the floater.
// They stand 2 apart in x and fall along y, so they stay clear of each other.
void FreefallBuild(std::vector<DemoBody>& bodies) {
    PSPhysicParams plain;
    bodies.push_back({"faller", MakeBox("faller", BUVector3(0.0f, 10.0f, 0.0f), plain), {220, 90, 60}});
    PSPhysicParams damped;
    damped.fLinearDamping = 0.5f;
    bodies.push_back({"damped", MakeBox("damped", BUVector3(2.0f, 10.0f, 0.0f), damped), {70, 150, 220}});
    PSPhysicParams floating;
    floating.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    bodies.push_back({"floater", MakeBox("floater", BUVector3(-2.0f, 5.0f, 0.0f), floating), {90, 200, 90}});
}

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.6g", v);
    return b;
}

void FreefallCheck(const std::vector<DemoBody>& bodies, const std::vector<FrameRecord>& frames,
                   std::vector<CheckResult>& out) {
    (void)bodies;
    const uint32_t n = uint32_t(frames.size());
    // Counts 0 for frames past the end, so a run shortened with --frames can be asked about any
    // frame.
    auto sub = [&](uint32_t f) { return f < n ? frames[f].substeps : 0u; };
    // Substep counts.
    {
        std::string why;
        uint32_t sixes = 0;
        for (uint32_t f = 0; f < n; ++f) {
            const uint32_t s = sub(f);
            if (s == 6) ++sixes;
            if (s > 6) why += "frame " + std::to_string(f) + " ran " + std::to_string(s) + "; ";
            // One substep is the normal count, with none on frame 0 or while paused. Frame 10, the
            // first after the 0.1 s frames, has to run 0.1 / (1/60) = 6.
            uint32_t want = 1;
            if (f == 0 || frames[f].paused) want = 0;
            else if (f == 10) want = 6;
            // Six substeps leave the accumulator a rounding above one step: frame 11 catches up.
            else if (f == 11) want = s == 2 ? 2 : 1;
            if (s != want) why += "frame " + std::to_string(f) + " ran " + std::to_string(s) + " not " + std::to_string(want) + "; ";
        }
        // Skipped for runs that end before frame 10, which cannot contain the six.
        if (n > 10 && sixes != 1) why += "six substeps " + std::to_string(sixes) + " times; ";
        out.push_back({"substeps", why.empty(), why});
    }
    // Nothing moves while paused.
    if (n > 70) {
        std::string why;
        for (size_t b = 0; b < frames[59].bodies.size(); ++b) {
            // Exact equality is meant: frame 59 is the last before the pause and 69 the last
            // within it, and without substeps the positions may not change by even a rounding.
            if (!(frames[59].bodies[b].pos == frames[69].bodies[b].pos))
                why += std::string(bodies[b].name) + " moved while paused; ";
        }
        out.push_back({"paused", why.empty(), why});
    }
    // The faller gains 10 units/s per second of (scaled) substep time.
    {
        double t = 0.0;
        // Uses the substeps that really ran, not the frame times, so the pause adds nothing and
        // the slowed frames count half.
        for (const FrameRecord& r : frames) t += double(r.substeps) * r.step * r.timeScale;
        const double want = -10.0 * t;
        const double got = frames.back().bodies[0].vel.y;
        // The relative part allows 0.1 percent, about 0.03 at 30 units/s. The absolute part serves
        // runs where nothing has moved yet and the expected speed is 0.
        const bool ok = std::fabs(got - want) <= 1e-3 * std::fabs(want) + 1e-4;
        out.push_back({"faller-gravity", ok, "vy " + Num(got) + " expected " + Num(want)});
    }
    // Damped: slower and higher (once anything has moved).
    if (n > 1) {
        const BodySample& f = frames.back().bodies[0];
        const BodySample& d = frames.back().bodies[1];
        // Both fall, so the velocities are negative and the slower body has the greater one.
        const bool ok = d.vel.y > f.vel.y && d.pos.y > f.pos.y;
        out.push_back({"damped-slower", ok, "damped vy " + Num(d.vel.y) + " faller vy " + Num(f.vel.y)});
    }
    // Time scale 0.5: the substep keeps its length, the velocity gains half as much.
    if (n > 131) {
        // Frames 129 and 130 both lie inside the slowed range, so the difference is one slowed
        // substep: -10 / 60 * 0.5, about -0.083.
        const double gain = frames[130].bodies[0].vel.y - frames[129].bodies[0].vel.y;
        const double want = -10.0 * (1.0 / 60.0) * 0.5;
        const bool ok = std::fabs(frames[130].step - 1.0 / 60.0) < 1e-7 && std::fabs(gain - want) < 1e-4;
        out.push_back({"time-scale", ok, "frame 130 velocity change " + Num(gain) + " expected " + Num(want)});
    }
    // Floater: awake, then asks to sleep once its 2 s of rest have passed (frame 80); alone in
    // its island, it falls asleep at the next island pass.
    if (n > 90) {
        // n stands for "not seen yet", as it is no valid frame index.
        uint32_t first2 = n, first1 = n;
        for (uint32_t f = 0; f < n; ++f) {
            const unsigned s = frames[f].bodies[2].state;
            if (s == 2 && first2 == n) first2 = f;
            if (s == 1 && first1 == n) first1 = f;
        }
        double rest = 0.0;
        // Adds up the time before the floater first shows state 2; if it never does, this runs
        // over all frames and the test below fails on first2.
        for (uint32_t f = 0; f < first2 && f < n; ++f) rest += double(frames[f].substeps) * frames[f].step * frames[f].timeScale;
        // State 1 has to come after state 2, and the rest must be 2 s give or take 0.05, with one
        // more 1/60 s step allowed at the upper end.
        const bool ok = first2 < n && first1 > first2 && first1 < n && rest >= 1.95 && rest <= 2.05 + 1.0 / 60.0;
        out.push_back({"floater-sleep", ok,
                       first2 < n ? "state 2 from frame " + std::to_string(first2) + " after " + Num(rest) + " s"
                                  : std::string("never asked to sleep")});
    }
}

// The hooks and the decor are left out and so are null; main and SceneBatches test them before
// use.
const Scenario kScenarios[] = {
    {"freefall", "three boxes in free fall: plain, damped and without gravity, with frame-time changes, a pause and "
                 "a slowed time",
     180, FreefallTime, FreefallPaused, FreefallScale, FreefallBuild, FreefallCheck},
};

// Points at a vector local to main, set once the scenario is built and cleared before the bodies
// are deleted, so drawing code must test it.
std::vector<DemoBody>* gpBodies = nullptr;
const Scenario* gpScene = nullptr;

std::vector<FlatBatch> SceneBatches() {
    std::vector<FlatBatch> out;
    // Grey marks every 5 units from y = 10 down to y = -50 beside the bodies, a scale for the
    // eye (they collide with nothing).
    const float grey[3] = {150, 150, 140};
    // Scenarios with their own decor get no marks.
    for (int y = 10; y >= -50 && !(gpScene && gpScene->decor); y -= 5) {
        BUMatrix mark;
        mark.SetIdentity();
        mark.SetRow(3, BUVector3(-5.0f, float(y), 0.0f));
        // Multiples of 10 get the longer mark. This works below zero as well: -10 % 10 is 0, while
        // -5 % 10 is -5.
        AddBox(out, mark, BUVector3(y % 10 == 0 ? 1.0f : 0.5f, 0.15f, 0.15f), grey);
    }
    if (gpBodies) {
        // A body for which AddBodyShape draws nothing is shown as a unit cube at its transform.
        for (const DemoBody& d : *gpBodies)
            if (!AddBodyShape(out, d)) AddBox(out, d.body->GetTransform(), BUVector3(0.5f, 0.5f, 0.5f), d.colour);
    }
    if (gpScene && gpScene->decor) gpScene->decor(out);
    return out;
}

class DemoCamera : public GRMainCamera {
public:
    // The batches are rebuilt on each call, so they show the bodies where the last step left them.
    void Render() override { DrawFlat(this, SceneBatches()); }
};

const char* kUsage =
    "usage: physicsdemo [--scene NAME] [--list] [--frames N] [--csv FILE] [--png DIR] [--png-every N]\n"
    "                   [--log CHANNELS]\n"
    "  runs a physics scenario built in code (default freefall; --list prints them) for its frame\n"
    "  count or N frames, writes one CSV row per body per frame to FILE\n"
    "  (frame,substeps,body,x,y,z,vx,vy,vz,state,contacts), draws the bodies to DIR every Nth frame\n"
    "  (default 30) and prints the scenario's checks; exit 1 when a check fails, 2 for bad options\n";

}  // namespace

int main(int argc, char** argv) {
    // --list takes no value: answered before the shared option reader.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") != 0) continue;
        // --list is found at any position but accepted only as the sole argument.
        if (argc != 2) {
            std::fprintf(stderr, "physicsdemo: --list takes no other option\n%s", kUsage);
            return 2;
        }
        for (const Scenario& s : kScenarios) std::printf("%s: %s (%u frames)\n", s.name, s.description, s.frames);
        // This scene has no Scenario entry, so its line is written by hand; main runs it through
        // RunBodiesScene.
        std::printf("bodies: bodies built by the object loader from physics chunks, their mass and inertia\n");
        for (size_t i = 0; i < kContactScenarioCount; ++i)
            std::printf("%s: %s (%u frames)\n", kContactScenarios[i].name, kContactScenarios[i].description,
                        kContactScenarios[i].frames);
        std::printf("%s: %s (%u frames)\n", kHeapScenario.name, kHeapScenario.description, kHeapScenario.frames);
        std::printf("%s: %s (%u frames)\n", kTunnelScenario.name, kTunnelScenario.description, kTunnelScenario.frames);
        for (size_t i = 0; i < kSoftScenarioCount; ++i)
            std::printf("%s: %s (%u frames)\n", kSoftScenarios[i].name, kSoftScenarios[i].description,
                        kSoftScenarios[i].frames);
        std::printf("%s: %s (%u frames)\n", kMeshScenario.name, kMeshScenario.description, kMeshScenario.frames);
        std::printf("%s: %s (%u frames)\n", kMaterialScenario.name, kMaterialScenario.description,
                    kMaterialScenario.frames);
        for (size_t i = 0; i < kShapeScenarioCount; ++i)
            std::printf("%s: %s (%u frames)\n", kShapeScenarios[i].name, kShapeScenarios[i].description,
                        kShapeScenarios[i].frames);
        for (size_t i = 0; i < kJointScenarioCount; ++i)
            std::printf("%s: %s (%u frames)\n", kJointScenarios[i].name, kJointScenarios[i].description,
                        kJointScenarios[i].frames);
        return 0;
    }
    const char* sceneName = "freefall";
    const char* csvFile = nullptr;
    const char* logList = nullptr;
    // 0 stands for the scenario's own frame count, filled in once the scenario is known.
    uint32_t frames = 0;
    platform::Options options;
    options.pngEvery = 30;
    const int status = tools::ParseDemoCommandLine("physicsdemo", kUsage, argc, argv, 1, &frames, &options,
                                                   {{"--scene", &sceneName}, {"--csv", &csvFile}, {"--log", &logList}});
    // A status of 0 or more is the exit code to return at once; a negative one means carry on.
    if (status >= 0) return status;
    if (std::strcmp(sceneName, "bodies") == 0) return RunBodiesScene(options);
    // A new scenario table needs a lookup here and a line in the --list branch above; otherwise it
    // cannot be started or is not shown.
    const Scenario* scene = nullptr;
    for (const Scenario& s : kScenarios)
        if (std::strcmp(s.name, sceneName) == 0) scene = &s;
    for (size_t i = 0; i < kContactScenarioCount; ++i)
        if (std::strcmp(kContactScenarios[i].name, sceneName) == 0) scene = &kContactScenarios[i];
    if (!scene && std::strcmp(kHeapScenario.name, sceneName) == 0) scene = &kHeapScenario;
    if (!scene && std::strcmp(kTunnelScenario.name, sceneName) == 0) scene = &kTunnelScenario;
    for (size_t i = 0; i < kSoftScenarioCount; ++i)
        if (std::strcmp(kSoftScenarios[i].name, sceneName) == 0) scene = &kSoftScenarios[i];
    if (!scene && std::strcmp(kMeshScenario.name, sceneName) == 0) scene = &kMeshScenario;
    if (!scene && std::strcmp(kMaterialScenario.name, sceneName) == 0) scene = &kMaterialScenario;
    for (size_t i = 0; i < kShapeScenarioCount; ++i)
        if (std::strcmp(kShapeScenarios[i].name, sceneName) == 0) scene = &kShapeScenarios[i];
    for (size_t i = 0; i < kJointScenarioCount; ++i)
        if (std::strcmp(kJointScenarios[i].name, sceneName) == 0) scene = &kJointScenarios[i];
    if (!scene) {
        std::fprintf(stderr, "physicsdemo: no scene named '%s' (--list prints them)\n", sceneName);
        return 2;
    }
    if (logList) {
        const char* bad = nullptr;
        unsigned badLength = 0;
        // The whole list is checked before any channel is enabled. The bad name is a piece of the
        // list, not a string of its own, so it is printed with its length.
        if (!platform::LogCheckList(logList, &bad, &badLength)) {
            std::fprintf(stderr, "physicsdemo: unknown log channel '%.*s'\n", int(badLength), bad);
            return 2;
        }
        platform::LogEnableList(logList);
    }
    if (frames == 0) frames = scene->frames;
    FILE* csv = nullptr;
    if (csvFile) {
        // Opened before the world is started, so a path that cannot be written ends the run early.
        csv = platform::HostFopenForWrite(csvFile, nullptr);
        if (!csv) {
            std::fprintf(stderr, "physicsdemo: cannot write %s\n", csvFile);
            return 2;
        }
        std::fprintf(csv, "frame,substeps,body,x,y,z,vx,vy,vz,state,contacts\n");
    }

    // The world: the engine's (drawn) or one of the tool's own.
    const bool draw = !options.pngDir.empty();
    // A scenario can ask for the engine even when nothing is drawn.
    const bool engine = draw || scene->needsEngine;
    tools::HeadlessDemoRun run("physicsdemo");
    DemoCamera* cam = nullptr;
    if (engine && !run.Start(options)) {
        if (csv) std::fclose(csv);
        return 1;
    }
    if (draw) {
        gpGraphicsMgrPtr->SetClearColor(kScreen_Upper, 0x8CB4DC);
        gpGraphicsMgrPtr->SetClearColor(kScreen_Lower, 0x303030);
        cam = new DemoCamera();
        cam->SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
        cam->muiRenderIdx = 0;
        cam->mfFov = 1.0f;
        cam->mfAspect = 400.0f / 240.0f;
        cam->mfNear = 0.5f;
        cam->mfFar = 200.0f;
        // The marks run from y = 10 to -50, so the default camera looks at their middle, y = -20.
        BUVector3 eye(8.0f, -8.0f, -52.0f), target(0.0f, -20.0f, 0.0f);
        if (scene->decor) {
            eye = scene->eye;
            target = scene->target;
        }
        tools::AimCamera(*cam, eye, target);
        gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, cam);
    } else if (!engine) {
        // Without the engine, main prepares what the physics needs: the node pool first, then the
        // manager in its static buffer.
        BUDbvtNodePool::StaticInit();
        gpPhysicMgrPtr = new (guiPhysicMgrBuf) PSPhysicMgr;
        gpPhysicMgrPtr->Init();
    }
    PSPhysicMgr& mgr = *gpPhysicMgrPtr;

    std::vector<DemoBody> bodies;
    gpScene = scene;
    scene->build(bodies);
    gpBodies = &bodies;
    std::vector<FrameRecord> records;
    for (uint32_t f = 0; f < frames; ++f) {
        FrameRecord r;
        r.dt = scene->frameTime(f);
        r.timeScale = scene->timeScale(f);
        r.paused = scene->paused(f);
        // Set on every frame, not just on changes, because drawing the frame before has left the
        // physics paused.
        PSPhysicFacade::PausePhysic(r.paused);
        mgr.SetEngineTimeScale(r.timeScale);
        if (scene->beforeFrame) scene->beforeFrame(f, bodies);
        // The time passed is already scaled: 1/60 s at scale 0.5 becomes 1/120 s. The manager is
        // told the scale as well, and FreefallCheck still expects one full 1/60 s substep in such
        // a frame.
        mgr.Update(r.dt * r.timeScale);
        r.substeps = mgr.GetLastSubSteps();
        r.step = mgr.GetStep();
        // Collected once per frame after the step, then used for each body's count.
        const auto objectContacts = ObjectContactCounts();
        for (const DemoBody& d : bodies) {
            BodySample s;
            s.pos = d.body->GetPosition();
            s.vel = d.body->GetLinearVelocity();
            s.state = d.body->GetActivationState();
            s.contacts = BodyContactCount(d.body, objectContacts);
            // Recorded with or without a CSV file, since the checks work from the records.
            r.bodies.push_back(s);
            if (csv) {
                std::fprintf(csv, "%u,%u,%s,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%u,%u\n", f, r.substeps, d.name, s.pos.x,
                             s.pos.y, s.pos.z, s.vel.x, s.vel.y, s.vel.z, s.state, s.contacts);
            }
        }
        // Runs after the body rows, so extra rows such as those of soft particles follow them
        // within the same frame.
        if (scene->afterFrame) scene->afterFrame(f, r.substeps, csv);
        records.push_back(r);
        if (draw) {
            // The engine's frame only draws: its own physics step stays paused.
            PSPhysicFacade::PausePhysic(true);
            gpEngineMgrPtr->RunFrame();
        }
    }
    // Drawing leaves the pause set, so it is lifted before the checks and the shutdown.
    PSPhysicFacade::PausePhysic(false);
    if (csv) std::fclose(csv);

    std::vector<CheckResult> checks;
    // Must come before the bodies are deleted, as checks may read them directly; the soft scenes
    // also end their spring systems here, while the world still exists.
    scene->check(bodies, records, checks);
    int failures = 0;
    for (const CheckResult& c : checks) {
        if (c.ok) {
            std::printf("check %s: ok\n", c.name.c_str());
        } else {
            std::printf("check %s: FAIL %s\n", c.name.c_str(), c.why.c_str());
            ++failures;
        }
    }
    gpBodies = nullptr;
    for (DemoBody& d : bodies) delete d.body;
    if (engine) {
        if (draw) run.PrintGpuStats();
        run.Stop();
        // Deleted after the engine has stopped drawing with it; without --png it is null and
        // delete does nothing.
        delete cam;
    } else {
        // Built with placement new, so the destructor is called directly and the buffer is not
        // freed.
        gpPhysicMgrPtr->~PSPhysicMgr();
        gpPhysicMgrPtr = nullptr;
    }
    if (draw) std::printf("PNG of the displays every %u frame(s) in %s\n", options.pngEvery, options.pngDir.c_str());
    std::printf("physicsdemo: %s\n", failures ? "FAILED" : "all checks ok");
    return failures ? 1 : 0;
}
