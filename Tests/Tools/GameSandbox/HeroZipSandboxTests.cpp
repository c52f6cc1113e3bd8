// The hero's web zip and perch in the logic sandbox, on real web-zip nodes and real splines: the
// camera turned toward the zip and reset at its start, the zip's sound, a killed target, the
// wall target's arrival (crawl or drop), the leap gates, the double jump's and the swing's waits,
// the perch point's probe and the perch auto-lock's choice among nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ZipPerchMath.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/CameraTestParams.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Sent by ZipRun::Run alone; the value just has to differ from the messages the hero handles
// itself.
constexpr uint32_t kMsg_ZipTestRun = 0x21B7E5A1u;
constexpr uint32_t kZipSoundCRC = 0xCA3B8A0Bu;
constexpr uint32_t kInputZip = 59;
constexpr uint32_t kInputJump = 56;
// The zip motion's length resource the hero reads (type 5), answered as a 1 s animation.
constexpr uint32_t kZipMotionLengthCRC = 0x5A17D070u;
// Any value does, as long as the resource lookup that hands it out and the duration query that
// recognises it agree.
constexpr uint32_t kZipMotionHandle = 0x7777u;

// The stand-in hero; a test message runs a function inside its own logic (where it resolves).
// One hero sandbox per process: each runs in a child process.
class ZipHero : public DemoHeroVK {
public:
    // The sandbox creates the hero through the factory, so this pointer is the tests' way to the
    // C++ object. It is cleared by the destructor of the hero it names.
    static ZipHero* spHero;
    explicit ZipHero(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    ~ZipHero() override {
        if (spHero == this) spHero = nullptr;
    }
    // Without a stored function the message falls through to the base class like any other, so a
    // stray one does nothing special.
    int32_t HandleMessageImp(uint32_t message, void* data) override {
        if (message == kMsg_ZipTestRun && mRun) {
            mRun(*this);
            return 1;
        }
        return DemoHeroVK::HandleMessageImp(message, data);
    }
    void SetPerchTarget(GameObjHandle h) { miPerchTarget = int32_t(h); }
    // Set by every swing test (CheckWebSwing) that runs.
    bool TakeSwingTested() {
        // Reading also clears the flag, so each call answers for the time since the last one. The
        // test calls it once per frame to learn whether that frame ran a swing test.
        const bool was = mbAnchorRefreshed;
        mbAnchorRefreshed = false;
        return was;
    }
    // Holds a function just for the length of ZipRun::Run, so the references it captures are not
    // kept past the call.
    std::function<void(ZipHero&)> mRun;
};
ZipHero* ZipHero::spHero = nullptr;

GL_LOGIC_FACTORY(ZipHero)

// A web-zip node's block: kind, perch height, catch radius; active, no parent, zone or link.
std::vector<uint8_t> NodeParams(uint32_t kind, float height, float catchRadius) {
    // The first list holds floats and the second integers, each with its byte offset in the node's
    // block. 0xFFFFFFFF is the invalid handle that stands for no parent, zone or link.
    return camtest::Params({{0x0C, 0.5f}, {0x10, height}, {0x3C, catchRadius}},
                           {{0x14, 0xFFFFFFFFu}, {0x18, 0xFFFFFFFFu}, {0x1C, kind}, {0x20, 0xFFFFFFFFu},
                            {0x28, 0xFFFFFFFFu}, {0x2C, 1}, {0x44, 1}},
                           ParamDescBlocks::WebZipNodeArgs::kSize);
}

// Sets position and orientation together; without a front the object faces +Z, the way the hero
// looks in these tests.
void Place(sandbox::LogicSandbox& sb, sandbox::Obj o, const BXVector3& pos, const BXVector3& front = {0, 0, 1}) {
    const BXVector3 up(0, 1, 0);
    gpAPIGameObj->SetPos(sb.Handle(o), nullptr, &up, &front, &pos);
}

// The hero at the origin facing +Z with the nodes placed; a floor (top at 0) under the hero
// and, unless `floorUnderNodes` is off, under the nodes as well.
struct ZipRun {
    // Declared before the sandbox that uses its path, so it is destroyed after it.
    testsupport::TestTempDir dir{"herozip"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    sandbox::Obj manager;
    std::vector<sandbox::Obj> nodes;
    uint32_t muiCue = 0;
    bool mbOneSecondZip = false;  // the zip motion lasts 1 s (else the data has none: at once)

    struct Node {
        std::string name;
        BXVector3 pos;
        uint32_t kind = 1;
        float height = 0.3f;
        float catchRadius = 1.0f;
    };
    // The engine answers are in place before anything is spawned, since objects may ask for
    // resources while they start. The optional hook runs between the two, the last chance to
    // change the world ahead of the objects.
    explicit ZipRun(const std::vector<Node>& list, bool floorUnderNodes = true,
                    std::function<void(sandbox::LogicSandbox&)> before = nullptr, bool oneSecondZip = false)
        : mbOneSecondZip(oneSecondZip) {
        static const bool sAdded = GLAddLogicClass("ZipHero", &GLInstanciateZipHero);
        EXPECT_TRUE(sAdded);
        // The short floor ends at z 5: the hero at the origin still stands on it, while a node at
        // z 12 has nothing below.
        const float floorMin[3] = {-10, -1, -10}, floorMax[3] = {10, 0, floorUnderNodes ? 30.0f : 5.0f};
        sb.World().AddWall(floorMin, floorMax);
        // The zip's sound: a cue of the fake sound service behind the hero's sound record.
        muiCue = sb.World().SetCue("zip", 5.0f);
        // The answer keeps a pointer to this run, so a ZipRun must stay where it was built. An
        // empty result leaves a lookup to the sandbox's usual answer; just the zip's sound (type
        // 12) and, if asked for, the length of its motion (type 5) are replaced.
        sb.Answer("APIResource.FindResourceFromCRC", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 2 && c.values[0].i == 12 && uint32_t(c.values[1].i) == kZipSoundCRC) {
                return sandbox::Value::Int(muiCue);
            }
            if (mbOneSecondZip && c.values.size() >= 2 && c.values[0].i == 5 && uint32_t(c.values[1].i) == kZipMotionLengthCRC) {
                return sandbox::Value::Int(kZipMotionHandle);
            }
            return std::nullopt;
        });
        // Only the made-up handle gets a length of 1 s. Without it the zip has no duration and the
        // hero arrives at once, which most tests here rely on to stay short.
        sb.Answer("APIAnimation.AnimationGetDuration", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (!c.values.empty() && uint32_t(c.values[0].i) == kZipMotionHandle) return sandbox::Value::Float(1.0);
            return std::nullopt;
        });
        if (before) before(sb);
        manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 2, .name = "CamManager"});
        // nodes[i] belongs to list[i], and the spawn order is also the order in the table of
        // registered nodes, on which the search test depends.
        for (const Node& n : list) {
            nodes.push_back(sb.Spawn("WebZipNode", NodeParams(n.kind, n.height, n.catchRadius), {.package = 2, .name = n.name}));
        }
        hero = sb.Spawn("ZipHero", {}, {.package = 10});
        sb.Step();
        // Everything is placed before the activation, so the hero's first active frame already
        // sees the scene as the test describes it.
        for (size_t i = 0; i < list.size(); ++i) Place(sb, nodes[i], list[i].pos);
        Place(sb, hero, BXVector3(0, 0, 0));
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
    }
    ZipHero* Hero() { return ZipHero::spHero; }
    // The message is handled during Send, so the function has finished when this returns. Callers
    // may therefore capture locals by reference and read the results right after.
    void Run(std::function<void(ZipHero&)> fn) {
        Hero()->mRun = std::move(fn);
        sb.Send(hero, kMsg_ZipTestRun);
        Hero()->mRun = nullptr;
    }
    // One frame with the zip input pressed, then a frame without.
    void PressZip() {
        // The input has to go down and up again: the release in the second frame keeps a held
        // button from asking for another zip. By the end two frames have run.
        sb.BeginFrame();
        sb.World().SetInput(kInputZip, 1.0f);
        sb.Step();
        sb.BeginFrame();
        sb.World().SetInput(kInputZip, 0.0f);
        sb.Step();
    }
    // Searches the whole trace from the start of the run, so a text that could already appear
    // during the set-up would prove nothing.
    bool Traced(const std::string& part) { return sandboxtest::TraceLinesWith(sb, part) > 0; }
};

// A reward unlocked for the length of a test.
struct RewardOn {
    uint32_t reward;
    uint32_t old;
    // The old flags are saved in the initialiser list, before the body overwrites them. With on
    // false the reward is locked, whatever it was before.
    RewardOn(uint32_t r, bool on) : reward(r), old(ChallengeManager::smRewardDesc[r].ucFlags) {
        ChallengeManager::smRewardDesc[r].ucFlags = on ? 1u : 0u;
    }
    // Runs on an early return from a failed assertion as well, so the shared table does not keep
    // the test's value.
    ~RewardOn() { ChallengeManager::smRewardDesc[reward].ucFlags = old; }
};

// The camera closes two thirds of the angle between its front and the way to the node: a quarter
// turn of 1.571 gives 1.047, logged as 1.05, and a half turn of 3.142 gives 2.094, logged as 2.09.
// A camera already in line gets no turn at all, but is reset like the others.
TEST(HeroZipSandbox, ZipStartTurnsTheReportedCameraByTwoThirdsAndResetsIt) {
    struct Case {
        const char* name;
        BXVector3 cameraFront;
        const char* turn;  // the turn's log text, null: no turn
    };
    const Case cases[] = {
        {"camera along the lead", {0, 0, 1}, nullptr},
        {"a quarter turn away", {1, 0, 0}, "zip camera turn 1.05"},
        {"facing away (pi)", {0, 0, -1}, "zip camera turn 2.09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            ZipRun r({{"ZipNode", {0, 0.5f, 12}, 0}});
            const sandbox::Obj cam = r.sb.Spawn("TestCamController", {}, {.package = 2, .name = "ZipCam"});
            r.sb.Step();
            r.sb.Send(cam, kMsg_CameraSetUniverse, std::vector<uint8_t>(4, 0));
            // The camera sits 6 m behind the hero and 2 m up; between the cases just its front
            // changes.
            Place(r.sb, cam, BXVector3(0, 2, -6), c.cameraFront);
            RegisterCamData d;
            d.Set(r.sb.Handle(cam), 10, 0, 1, 0.0f, 0, 0.0f, 0, 0);
            std::vector<uint8_t> bytes(sizeof d);
            // The registration travels as the raw bytes of the struct, which the manager reads
            // back on its side.
            std::memcpy(bytes.data(), &d, sizeof d);
            r.sb.Send(r.manager, kMsg_RegisterCamera, bytes);
            r.sb.Step();
            // The turn works on the camera the manager reports as current, so the rest would say
            // nothing if this one had not been taken.
            ASSERT_EQ(camtest::CurrentCamera(r.sb, r.manager), r.sb.Handle(cam));
            r.PressZip();
            EXPECT_TRUE(r.Traced("state 4 -> 40"));
            EXPECT_TRUE(r.Traced("send kMsg_Reset -> ZipCam"));
            if (c.turn != nullptr) {
                EXPECT_TRUE(r.Traced(c.turn));
                EXPECT_TRUE(r.Traced("kMsg_CameraSetDirection"));
            } else {
                EXPECT_FALSE(r.Traced("zip camera turn"));
            }
        });
    }
}

// The motion has no length here, so the zip starts and arrives within a few frames. One play and
// one stop show that the sound is neither started twice nor left running.
TEST(HeroZipSandbox, TheZipSoundPlaysFromTheStartToTheArrival) {
    test::RunInChildProcess([] {
        ZipRun r({{"ZipNode", {0, 0.5f, 12}, 0}});
        r.PressZip();
        r.sb.Step();
        ASSERT_TRUE(r.Traced("zip arrived"));
        const std::vector<sandbox::Call> plays = r.sb.Calls("APIAudio.PlayCueEx");
        ASSERT_EQ(plays.size(), 1u) << "one zip sound";
        EXPECT_EQ(r.sb.Calls("APIAudio.StopHandle").size(), 1u) << "stopped at the arrival";
        // The same frame is allowed, because so short a zip may begin and end within one.
        EXPECT_LE(plays[0].frame, r.sb.Calls("APIAudio.StopHandle")[0].frame);
    });
}

TEST(HeroZipSandbox, AMissingOrKilledTargetEndsInAFall) {
    struct Case {
        const char* name;
        bool kill;
        bool none;
        bool fall;
    };
    const Case cases[] = {
        {"no target", false, true, true},
        {"killed target", true, false, true},
        {"live target", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            ZipRun r({{"ZipNode", {0, 0.5f, 12}, 0}});
            const GameObjHandle node = c.none ? kInvalidGameObjHandle : r.sb.Handle(r.nodes[0]);
            // The handle is kept after the object is gone, so the hero itself has to notice that
            // it no longer leads to a node.
            if (c.kill) gpAPIGameObj->Kill(node, nullptr);
            r.sb.BeginFrame();
            // Calls the path's creation directly: the zip input would look for a target by itself
            // and would not offer a missing or dead one.
            r.Run([node](ZipHero& h) { h.CreateWebZipPath(node); });
            r.sb.Step();
            EXPECT_EQ(r.Traced("state 4 -> 13"), c.fall);
            // Exactly one of the two must happen: either the hero falls and no zip is logged, or
            // the zip starts and there is no fall.
            EXPECT_EQ(r.Traced("zip to "), !c.fall);
        });
    }
}

// The node hangs at height 2, so with the long floor the surface is 2 m below it. With the short
// one there is nothing to crawl on, and the hero drops in state 13, the same fall as after a lost
// target.
TEST(HeroZipSandbox, AWallTargetEndsInACrawlOverASurfaceElseInADrop) {
    struct Case {
        const char* name;
        bool floor;
        std::string next;
    };
    const Case cases[] = {
        {"surface 2 below the point", true, "state 40 -> " + std::to_string(kHeroState_TransitToCrawl)},
        {"nothing below", false, "state 40 -> 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            ZipRun r({{"WallNode", {0, 2, 12}, 4}}, c.floor);
            r.PressZip();
            // The zip arrives at once, but the state after it follows on later frames.
            for (int i = 0; i < 3; ++i) r.sb.Step();
            EXPECT_TRUE(r.Traced("kind 4")) << "the zip to the wall point";
            EXPECT_TRUE(r.Traced(c.next));
        });
    }
}

TEST(HeroZipSandbox, LeapGatesOnAPerchArrivalAndNearAZipEnd) {
    // A perch target 0.5 ahead: a jump pressed within 1 of it leaps (reward 67), else the hero
    // perches.
    struct Case {
        const char* name;
        bool jump;
        bool rewarded;
        uint32_t state;
    };
    const Case cases[] = {
        {"jump with the reward", true, true, kHeroState_WebZipLeap},
        {"no jump", false, true, kHeroState_WebZipPerch},
        {"jump without the reward", true, false, kHeroState_WebZipPerch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            // Stands before the run, so the reward is set when the hero is created and put back
            // after the sandbox is gone.
            RewardOn reward(ChallengeManager::kReward_ZipLeap, c.rewarded);
            // Placed far away first (the hero would perch on it by itself), then brought near.
            ZipRun r({{"Perch", {0, 0, 40}, 1, 0.0f, 1.0f}});
            const GameObjHandle node = r.sb.Handle(r.nodes[0]);
            r.sb.BeginFrame();
            // Moved and used within one frame, so the hero's own search has no step in which to
            // take the node first.
            Place(r.sb, r.nodes[0], BXVector3(0, 0, 0.5f));
            if (c.jump) r.sb.World().SetInput(kInputJump, 1.0f);
            bool caught = false;
            r.Run([&](ZipHero& h) {
                h.SetPerchTarget(node);
                // All rows must be caught; the jump and the reward decide just which state
                // follows, the leap or the perch.
                caught = h.CheckLandToPerch(-1.0f);
            });
            r.sb.Step();
            EXPECT_TRUE(caught);
            EXPECT_TRUE(r.Traced("state 4 -> " + std::to_string(c.state)));
        });
    }
    // Near a zip's end: jump with the stick pushed above 0.7 (and the reward). The pad value v
    // reads as the magnitude 0.1 + 0.9 v^2: 0.80 gives 0.676, 0.83 gives 0.720.
    struct Stick {
        float pad;
        bool leap;
    };
    for (const Stick s : {Stick{0.80f, false}, Stick{0.83f, true}}) {
        SCOPED_TRACE(s.pad);
        test::RunInChildProcess([&] {
            RewardOn reward(ChallengeManager::kReward_ZipLeap, true);
            // No nodes are needed, since the check is called directly and depends on the input and
            // the reward.
            ZipRun r({});
            r.sb.BeginFrame();
            r.sb.World().SetInput(kInputJump, 1.0f);
            r.sb.World().SetInput(36, s.pad);
            bool leap = false;
            r.Run([&](ZipHero& h) { leap = h.CheckWebzipLeap(false); });
            r.sb.Step();
            EXPECT_EQ(leap, s.leap);
        });
    }
}

TEST(HeroZipSandbox, ADoubleJumpWaitsForAQuarterSecondOfZip) {
    // Jump pressed early in the zip: the press is kept, and the double jump (state 11)
    // comes on the first frame whose zip time exceeds 0.25 s (reward 29).
    test::RunInChildProcess([] {
        RewardOn reward(ChallengeManager::kReward_DoubleJump, true);
        // The last argument gives the zip its 1 s length; otherwise it would arrive before the
        // quarter second is reached.
        ZipRun r({{"ZipNode", {0, 0.5f, 12}, 0}}, true, nullptr, true);
        r.PressZip();
        ASSERT_TRUE(r.Traced("state 4 -> 40"));
        r.sb.BeginFrame();
        // Jump is down for this one frame and released in the loop below, so a double jump that
        // comes later must stem from the remembered press.
        r.sb.World().SetInput(kInputJump, 1.0f);
        r.sb.Step();
        // The zip time stops growing on the frame the double jump is asked for (the state
        // follows on the next): the first check that saw more than 0.25 s.
        for (int i = 0; i < 30 && r.Hero()->GetCurrentState(0) == kHeroState_WebZip; ++i) {
            r.sb.BeginFrame();
            r.sb.World().SetInput(kInputJump, 0.0f);
            r.sb.Step();
        }
        EXPECT_EQ(r.Hero()->GetCurrentState(0), kHeroState_DoubleJump);
        EXPECT_TRUE(r.Traced("state 40 -> 11"));
        const float t = r.Hero()->GetZipTime();
        EXPECT_GT(t, 0.25f);
        // The first frame past 0.25 s can be at most one frame of 1/30 s late, so the time must
        // lie in (0.2500, 0.2833], with a little room for rounding.
        EXPECT_LE(t, 0.25f + 1.0f / 30.0f + 1e-4f) << "asked on the first frame past the quarter second";
        EXPECT_FALSE(r.Traced("zip arrived")) << "the 1 s zip was cut short";
    });
}

TEST(HeroZipSandbox, TheSwingIsTestedFromHalfASecondOfZipOn) {
    test::RunInChildProcess([] {
        ZipRun r({{"ZipNode", {0, 0.5f, 12}, 0}}, true, nullptr, true);
        r.PressZip();
        ASSERT_TRUE(r.Traced("state 4 -> 40"));
        uint32_t before = 0, after = 0;
        // Throws away a swing test from before the zip, for example while the hero still stood,
        // which would spoil the first reading.
        r.Hero()->TakeSwingTested();
        for (int i = 0; i < 40 && r.Hero()->GetCurrentState(0) == kHeroState_WebZip; ++i) {
            r.sb.Step();
            const float t = r.Hero()->GetZipTime();
            // While zipping (the 1 s zip's arrival takes its own way out).
            if (r.Hero()->GetCurrentState(0) != kHeroState_WebZip || t > 0.9f) break;
            const bool tested = r.Hero()->TakeSwingTested();
            SCOPED_TRACE(t);
            // Checked both ways: no test before half a second, and a test on every frame from then
            // on.
            EXPECT_EQ(tested, t >= 0.5f);
            (t >= 0.5f ? after : before) += 1;
        }
        // The loop may break early, so these counts make sure that both sides of the limit were
        // really seen. At 30 frames a second there are about 15 frames before 0.5 s and about 12
        // from there to 0.9 s.
        EXPECT_GE(before, 10u);
        EXPECT_GE(after, 5u);
    });
}

// The probe starts the height above the node and goes down twice that far. For the node at y 2 and
// a height of 0.3 it runs from 2.3 to 1.7, misses the floor at 0 and returns its lower end, 1.7. A
// height of 3 runs from 5 to -1 and stops at the floor, or ends at -1 where there is none.
TEST(HeroZipSandbox, PerchPointProbesTheGroundOnlyWithAHeight) {
    struct Case {
        const char* name;
        float height;
        bool floor;
        float y;
        size_t rays;
    };
    const Case cases[] = {
        {"height 0: the node itself", 0.0f, true, 2.0f, 0},
        {"height 0.3 over the floor (2 below): missed, lowered by the miss", 0.3f, true, 2.3f - 0.6f, 1},
        {"height 3 reaches the floor", 3.0f, true, 0.0f, 1},
        {"height 3 over nothing", 3.0f, false, 5.0f - 6.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            ZipRun r({}, true);
            // Rays cast during the set-up are counted first and taken off below, so the numbers
            // belong to this one call.
            const size_t before = r.sb.Calls("APIPhysic.RayIntersect").size();
            BXVector3 p;
            r.Run([&](ZipHero& h) {
                // x 50 lies outside the floor, which ends at x 10, so nothing can be hit there.
                p = h.SnappedPerchPoint(BXVector3(c.floor ? 0.0f : 50.0f, 2.0f, 0.0f), c.height, 2.0f * c.height);
            });
            EXPECT_NEAR(p.y, c.y, 1e-4f);
            EXPECT_EQ(r.sb.Calls("APIPhysic.RayIntersect").size() - before, c.rays);
        });
    }
}

TEST(HeroZipSandbox, PerchSearchKeepsTheFirstOfEqualScoresAndSkipsOccupiedNodes) {
    test::RunInChildProcess([] {
        ZipRun r({{"PerchA", {0.5f, 0, 2}, 1, 0.0f, 1.0f}, {"PerchB", {-0.5f, 0, 2}, 1, 0.0f, 1.0f}});
        const GameObjHandle a = r.sb.Handle(r.nodes[0]), b = r.sb.Handle(r.nodes[1]);
        ASSERT_GE(WebZipNode::GetRegisterWebZipNodeCount(), 2u);
        // The tie below is decided by the table's order, so that order is made sure of first.
        ASSERT_EQ(WebZipNode::GetRegisterWebZipNode()[0].hNode, a) << "A is first in the table";
        // Each search starts with fresh data and an empty result, so an earlier winner cannot
        // influence the next one. The velocity runs along +Z, midway between the nodes at x 0.5
        // and -0.5, which makes their scores equal.
        auto best = [&r]() {
            BaseHeroVK::PerchTargetAcquisitionCommonData data;
            data.fDt = 1.0f / 30.0f;
            data.vVelocity = BXVector3(0, 0, 20);
            data.fSpeed = 20.0f;
            data.vGravity = BXVector3(0, -20, 0);
            BaseHeroVK::PerchAutoLockTargetInfo out;
            bool found = false;
            r.Run([&](ZipHero& h) { found = h.GetBestPerchTarget(data, out, kInvalidGameObjHandle); });
            return found ? out.hNode : kInvalidGameObjHandle;
        };
        EXPECT_EQ(best(), a) << "equal scores (0.5 off the flight line each): the first stays";
        // A user that is not the hero; a node with the hero's own handle might not count as taken.
        const GameObjHandle other = 0x1234;
        auto occupy = [&r, other](size_t i) {
            std::vector<uint8_t> p(4);
            std::memcpy(p.data(), &other, 4);
            r.sb.Send(r.nodes[i], kMsg_SetWebZipNodeUser, p);
        };
        occupy(0);
        EXPECT_EQ(best(), b) << "an occupied node is skipped";
        occupy(1);
        EXPECT_EQ(best(), kInvalidGameObjHandle) << "nothing free";
    });
}

// The point is 1 m above and 3 m ahead, with the stick pushed straight at it. While the hero
// rises, the stick's score is the height difference, 1.0. Once he falls he moves away from the
// point, so the score comes from his flight line and reaches the rejection value.
TEST(HeroZipSandbox, APointAboveAFallingHeroIsNotScoredByTheStick) {
    struct Case {
        const char* name;
        float vy;
        float score;
    };
    const Case cases[] = {
        {"rising: stick score = height", 8.0f, 1.0f},
        {"falling: the flight line's score, far off it", -8.0f, zipperch::kRejectedScore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            ZipRun r({{"Perch", {0, 1, 3}, 1, 0.0f, 1.0f}});
            BaseHeroVK::PerchAutoLockTargetInfo info;
            info.hNode = r.sb.Handle(r.nodes[0]);
            float score = 0.0f;
            r.Run([&](ZipHero& h) {
                // A failed assertion leaves just this inner function; the score then stays 0 and
                // the comparison below fails as well.
                ASSERT_TRUE(h.ReadNodeParams(info.hNode, info.Params));
                BaseHeroVK::PerchTargetAcquisitionCommonData data;
                data.fDt = 1.0f / 30.0f;
                data.vVelocity = BXVector3(0, c.vy, 4);
                data.fSpeed = data.vVelocity.Length();
                data.vGravity = BXVector3(0, -20, 0);
                data.vStickDir = BXVector3(0, 0, 1);
                // The side has to be at right angles to the stick's direction, here X against Z.
                data.vStickSide = BXVector3(1, 0, 0);
                data.fStickMagnitude = 1.0f;
                score = h.GetPerchScore(data, info);
            });
            // The tolerance grows with the expected value, so one check serves both 1.0 and the
            // rejection score.
            EXPECT_NEAR(score, c.score, c.score * 1e-5f);
        });
    }
}

}  // namespace
