// The hero on the ground in the logic sandbox: the stick, the ground velocity, the switch
// between standing and running, the walk/run blend, the running start, the guarded state
// request, smooth pause, the animation set and events, and the leg targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// The hero with its ground members open to the tests.
class GroundHeroForTest : public DemoHeroVK {
public:
    // The sandbox creates the hero by class name and gives the tests just a handle, so the
    // constructor leaves the object's address here. The hero constructed last wins, so a test
    // works with one hero at a time.
    static GroundHeroForTest* spHero;
    explicit GroundHeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    // Clears the pointer only while it still names this object, so destroying an older hero can't
    // wipe out the address of a newer one.
    ~GroundHeroForTest() override {
        if (spHero == this) spHero = nullptr;
    }
    // Overwrites the velocity and facing that the movement methods read. Call it directly before
    // the method under test, with no Step between, because the hero's own update may replace the
    // values.
    void SetSnapshots(const BXVector3& velocity, const BXVector3& facing) {
        mvVelSnapshot = velocity;
        mvFacingSnapshot = facing;
    }
    void SetController(GameObjHandle h) { mhController = h; }
    float WalkRunBlend() const { return mfWalkRunBlend; }
    // Index 0 of the cue rates belongs to the walk cue and index 1 to the run cue.
    float WalkCueRate() const { return mafCueRates[0]; }
    float RunCueRate() const { return mafCueRates[1]; }
    uint8_t RunStartPhase() const { return mucRunStartPhase; }
    bool Paused() const { return mbSmoothPaused; }
    uint32_t InputMaskHandle() const { return muiInputMaskHandle; }
    float FootOffset(uint32_t leg) const { return mafFootOffset[leg]; }
};
GroundHeroForTest* GroundHeroForTest::spHero = nullptr;

// Provides GLInstanciateGroundHeroForTest, which GroundRun registers under the class name it later
// spawns.
GL_LOGIC_FACTORY(GroundHeroForTest)

constexpr float kMin = 1.5f;
constexpr float kMax = 7.0f;

// The demo's tuning: ground speeds 1.5 and 7.0, cycle speeds 1.5 and 7.0.
std::vector<uint8_t> GroundTuning(float minSpeed = kMin, float maxSpeed = kMax, float walk = 1.5f, float run = 7.0f) {
    tools::ParamBlockBuilder b(0x300);
    // Each value is written at its own parameter offset, so the order of these calls doesn't
    // matter. The grounded distance 0.25 and the airborne distance 1.0 also decide which ground
    // distances the state tests can use.
    b.F32(BaseHeroVK::kParam_MaxGroundSpeed, maxSpeed);
    b.F32(BaseHeroVK::kParam_RunCycleSpeed, run);
    b.F32(BaseHeroVK::kParam_MinGroundSpeed, minSpeed);
    b.F32(BaseHeroVK::kParam_WalkCycleSpeed, walk);
    b.F32(0x10, 50.0f);
    b.F32(BaseHeroVK::kParam_GroundedDistance, 0.25f);
    b.F32(BaseHeroVK::kParam_AirborneDistance, 1.0f);
    b.F32(0x18, 180.0f);
    return b.Bytes();
}

// Builds the 12-byte set-state record: the state at byte 0, the ground distance at byte 8, and
// zeros in bytes 4 to 7. The infinite default stands for no ground in reach; pass a finite
// distance to place the hero near the floor.
std::vector<uint8_t> GroundSetState(uint32_t state, float ground = INFINITY) {
    uint8_t r[12] = {};
    std::memcpy(r, &state, 4);
    std::memcpy(r + 8, &ground, 4);
    return std::vector<uint8_t>(r, r + sizeof r);
}

// A sandbox with the test hero activated (in Idle).
struct GroundRun {
    // The directory must be declared before the sandbox: members are constructed in this order and
    // the sandbox takes the path. On destruction the order reverses, so the sandbox is gone before
    // its directory.
    testsupport::TestTempDir dir{"heroground"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero;
    // Brings a hero to Idle in two stages: register and spawn, then activate in a frame of its
    // own. The tests build each GroundRun inside a child process, so the class registry and the
    // static hero pointer start fresh every time.
    explicit GroundRun(const std::vector<uint8_t>& tuning = GroundTuning()) {
        // Registration has to come before Spawn, which finds the class by this name.
        EXPECT_TRUE(GLAddLogicClass("GroundHeroForTest", &GLInstanciateGroundHeroForTest));
        hero = sb.Spawn("GroundHeroForTest", tuning, {.package = 10});
        // Lets the spawn finish before the activation message is sent to the hero.
        sb.Step();
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
    }
    // Dereferences the static pointer without a check, so it is valid only once the constructor
    // has spawned the hero and while that hero lives.
    GroundHeroForTest& H() { return *GroundHeroForTest::spHero; }
    // Sends the state through the message path and runs a full step. When it returns, the new
    // state's own update may already have requested another state, so the tests check the current
    // state before going on.
    void Enter(uint32_t state, float ground = INFINITY) {
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, GroundSetState(state, ground));
        sb.Step();
    }
};

// Compares axis by axis. A NaN makes its comparison false, so a NaN component never counts as
// near.
bool Near(const BXVector3& a, const BXVector3& b, float eps = 1e-4f) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

std::string Str(const BXVector3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// GroundVelocity is called as a static function on plain values, so this test needs neither a
// sandbox nor a child process.
TEST(HeroGround, GroundVelocityTable) {
    const BXVector3 fwd(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
    // A 30-degree slope rising toward +z: its normal and the direction along it.
    const float s30 = 0.5f, c30 = 0.8660254f;
    // The two vectors are perpendicular: 0.866 * 0.5 - 0.5 * 0.866 = 0. Full speed along the slope
    // is therefore 7 * (0, 0.5, 0.866), about (0, 3.5, 6.06).
    const BXVector3 slope(0.0f, c30, -s30), along(0.0f, s30, c30);
    struct Case {
        const char* name;
        BXVector3 d;
        float m;
        BXVector3 n;
        BXVector3 current;
        BXVector3 expected;
    };
    // Magnitudes from 0.1 to 1.0 map linearly onto 1.5 to 7.0: 0.37225 gives 1.5 + 5.5 * (0.27225
    // / 0.9), about 3.16. On the slope the smaller vertical speed is kept: a fall of -5 or -1
    // replaces the climb of 3.5, while the horizontal 6.06 stays as it is.
    const Case cases[] = {
        {"0.09: no velocity", fwd, 0.09f, up, {1.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f}},
        {"0.09 falling: the fall kept", fwd, 0.09f, up, {1.0f, -3.0f, 2.0f}, {0.0f, -3.0f, 0.0f}},
        {"0.09 rising: not kept", fwd, 0.09f, up, {0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"0.1: the minimum", fwd, 0.1f, up, {}, fwd * kMin},
        {"1.0: the maximum", fwd, 1.0f, up, {}, fwd * kMax},
        {"0.37225 (raw 0.55)", fwd, 0.37225f, up, {}, fwd * (kMin + (kMax - kMin) * (0.27225f / 0.9f))},
        {"30-degree slope: along it", fwd, 1.0f, slope, {}, along * kMax},
        {"30-degree slope, a stronger fall wins", fwd, 1.0f, slope, {0.0f, -5.0f, 0.0f},
         BXVector3(0.0f, -5.0f, c30 * kMax)},
        {"30-degree slope, a weaker fall too (the smaller vertical)", fwd, 1.0f, slope, {0.0f, -1.0f, 0.0f},
         BXVector3(0.0f, -1.0f, c30 * kMax)},
        {"direction along the normal: unprojected", slope, 1.0f, slope, {}, slope * kMax},
        {"no direction: no NaN", BXVector3(), 1.0f, slope, {}, BXVector3()},
        {"NaN magnitude: no velocity", fwd, NAN, up, {}, BXVector3()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BXVector3 v = BaseHeroVK::GroundVelocity(c.d, c.m, c.n, c.current, kMin, kMax);
        // Checked apart from the comparison so that a NaN or infinity is reported as such and not
        // just as a wrong vector. The rows with no direction and with a NaN magnitude depend on
        // this.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << Str(v);
        EXPECT_TRUE(Near(v, c.expected, 1e-3f)) << Str(v) << " expected " << Str(c.expected);
    }
    // Along the slope: perpendicular to its normal.
    const BXVector3 v = BaseHeroVK::GroundVelocity(fwd, 0.6f, slope, BXVector3(), kMin, kMax);
    // The product of two vectors is their dot product, so zero means the velocity has no part
    // pushing into the slope or lifting off it.
    EXPECT_NEAR(v * slope, 0.0f, 1e-5f);
}

TEST(HeroGround, StickIsReshapedFromTheDeadZone) {
    test::RunInChildProcess([] {
        GroundRun r;
        struct Case {
            const char* name;
            float rawX, rawY;  // pad values as the logic inputs read them (up negative)
            float magnitude;
            float y;
        };
        // From 0.1 upward the magnitude follows 0.1 + 0.9 * raw * raw: 0.55 gives 0.1 + 0.27225 =
        // 0.37225. Below that the raw value passes through. On the diagonal the raw length is the
        // root of 2, which gives 1.9; the returned magnitude is capped at 1, but y is not and
        // stays 1.9 / sqrt(2), about 1.34.
        const Case cases[] = {
            {"0.09: raw", 0.0f, -0.09f, 0.09f, 0.09f},
            {"0.1: 0.109", 0.0f, -0.1f, 0.109f, 0.109f},
            {"0.55: 0.37225", 0.0f, -0.55f, 0.37225f, 0.37225f},
            {"1.0: 1.0", 0.0f, -1.0f, 1.0f, 1.0f},
            {"diagonal 1.0: capped at 1", 1.0f, -1.0f, 1.0f, 0.1f / std::sqrt(2.0f) + 0.9f * std::sqrt(2.0f)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.sb.World().SetInput(BaseHeroVK::kInputMoveX, c.rawX);
            r.sb.World().SetInput(BaseHeroVK::kInputMoveY, c.rawY);
            float x = 0.0f, y = 0.0f;
            // The magnitude is the return value and the reshaped axes come back through the
            // pointers. The y axis changes sign on the way, so pushing up, negative on the pad, is
            // positive here.
            const float m = r.H().GetAnalogInput(&x, &y, BaseHeroVK::kInputMoveX, BaseHeroVK::kInputMoveY);
            EXPECT_NEAR(m, c.magnitude, 1e-5f);
            EXPECT_NEAR(y, c.y, 1e-5f);
        }
        // Without a camera the stick's up is the world's +z.
        r.sb.World().SetInput(BaseHeroVK::kInputMoveX, 0.0f);
        // Both axes are written again because the diagonal row left them deflected.
        r.sb.World().SetInput(BaseHeroVK::kInputMoveY, -1.0f);
        float m = 0.0f;
        const BXVector3 d = r.H().GetInputDirectionRelativeToCam(&m);
        EXPECT_TRUE(Near(d, BXVector3(0.0f, 0.0f, 1.0f))) << Str(d);
    });
}

TEST(HeroGround, IdleAndRunSwitchAtTheMinimumSpeed) {
    struct Case {
        const char* name;
        uint32_t state;
        float speed;  // forward speed of the snapshot
        uint32_t next;
    };
    // The two thresholds differ on purpose of the rule, not by rounding: with c = 1.5 a standing
    // hero starts at 1.5, while a running one keeps going down to 0.15. The gap stops the state
    // from flickering near one speed. The speed is signed along the facing, so -3.0 is below 0.15
    // and stands.
    const Case cases[] = {
        {"Idle at 0.99 c stays", kHeroState_Idle, 0.99f * kMin, kHeroState_Idle},
        {"Idle at c runs", kHeroState_Idle, kMin, kHeroState_Run},
        {"Run at 0.1 c stays", kHeroState_Run, 0.1f * kMin, kHeroState_Run},
        {"Run below 0.1 c stands", kHeroState_Run, 0.099f * kMin, kHeroState_Idle},
        {"Run backwards stands", kHeroState_Run, -3.0f, kHeroState_Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GroundRun r;
            r.Enter(c.state);
            ASSERT_EQ(r.H().GetCurrentState(0), c.state);
            // (The state's own update already chose from the sandbox's still hero: undone.)
            r.H().RequestState(c.state);
            // Velocity and facing share the +z axis, so the forward speed is exactly the row's
            // value, sign included.
            r.H().SetSnapshots(BXVector3(0.0f, 0.0f, c.speed), BXVector3(0.0f, 0.0f, 1.0f));
            // This only requests a state. No Step follows, so the outcome is read from the next
            // state and not from the current one.
            r.H().CheckMoveTypeChange(1.0f / 30.0f);
            EXPECT_EQ(r.H().GetNextState(0), c.next);
        });
    }
    // Tuning without speeds: a standing hero never runs.
    test::RunInChildProcess([] {
        // With a minimum of zero, a hero at speed zero would already meet the rule of running at
        // the minimum speed. This case pins down that missing speeds keep it standing instead.
        GroundRun r(GroundTuning(0.0f, 0.0f));
        r.H().SetSnapshots(BXVector3(), BXVector3(0.0f, 0.0f, 1.0f));
        EXPECT_FALSE(r.H().CheckMoveTypeChange(1.0f / 30.0f));
        EXPECT_EQ(r.H().GetNextState(0), uint32_t(kHeroState_Idle));
    });
}

TEST(HeroGround, WalkRunBlendAndCueSpeeds) {
    struct Case {
        const char* name;
        float walk, run, speed;
        float blend, walkRate, runRate;
    };
    // Without cue durations (no animation plays) the cues keep speed 1.0 between the speeds.
    const Case cases[] = {
        {"walk speed exactly: walk cue 1.0, blend 0", 1.5f, 7.0f, 1.5f, 0.0f, 1.0f, 1.0f},
        {"half the walk speed", 1.5f, 7.0f, 0.75f, 0.0f, 0.5f, 1.0f},
        {"between: the blend", 1.5f, 7.0f, 4.25f, 0.5f, 1.0f, 1.0f},
        {"run speed exactly: blend 1", 1.5f, 7.0f, 7.0f, 1.0f, 1.0f, 1.0f},
        {"above the run speed", 1.5f, 7.0f, 14.0f, 1.0f, 1.0f, 2.0f},
        {"equal speeds: a step (below)", 3.0f, 3.0f, 2.9f, 0.0f, 2.9f / 3.0f, 1.0f},
        {"equal speeds: a step (at)", 3.0f, 3.0f, 3.0f, 1.0f, 1.0f, 1.0f},
        {"zero speeds: speed 1.0", 0.0f, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f},
    };
    // One hero can serve all the rows because each call snaps the blend to its target, so nothing
    // carries over from the row before.
    test::RunInChildProcess([&cases] {
        GroundRun r;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            r.H().SetSnapshots(BXVector3(0.0f, 0.0f, c.speed), BXVector3(0.0f, 0.0f, 1.0f));
            // The last argument snaps the blend. It is (speed - walk) / (run - walk), held to 0 to
            // 1: 4.25 gives 2.75 / 5.5 = 0.5. Below the walk speed the walk cue slows to speed /
            // walk, 0.75 / 1.5 = 0.5; above the run speed the run cue quickens, 14 / 7 = 2. Equal
            // speeds leave no range to divide by, hence the step.
            r.H().UpdateMoveAnimSpeed(1.0f / 30.0f, c.walk, c.run, true);
            EXPECT_NEAR(r.H().WalkRunBlend(), c.blend, 1e-5f);
            EXPECT_NEAR(r.H().WalkCueRate(), c.walkRate, 1e-5f);
            EXPECT_NEAR(r.H().RunCueRate(), c.runRate, 1e-5f);
        }
        // Unsnapped, the blend moves 4.0 per second.
        r.H().SetSnapshots(BXVector3(), BXVector3(0.0f, 0.0f, 1.0f));
        // Snapping at speed zero puts the blend at a known 0 before the gradual change is
        // measured.
        r.H().UpdateMoveAnimSpeed(1.0f / 30.0f, 1.5f, 7.0f, true);
        r.H().SetSnapshots(BXVector3(0.0f, 0.0f, 7.0f), BXVector3(0.0f, 0.0f, 1.0f));
        r.H().UpdateMoveAnimSpeed(0.1f, 1.5f, 7.0f, false);
        // The target is 1, but 0.1 s at 4.0 per second allows a change of only 0.4.
        EXPECT_NEAR(r.H().WalkRunBlend(), 0.4f, 1e-5f);
    });
}

TEST(HeroGround, RunningStartFakesForwardInputUntilItsEnd) {
    test::RunInChildProcess([] {
        GroundRun r;
        // The parameters are set before the start begins, since the phases are timed from them:
        // full input up to 1.0 s, then a fade that ends at 2.0 s.
        r.H().SetRunningStartParams(0, 1.0f, 2.0f);
        r.H().BeginRunningStart();
        EXPECT_EQ(r.H().RunStartPhase(), 2u);
        // Beginning the start also requests Run, which is still pending here because no Step has
        // run.
        EXPECT_EQ(r.H().GetNextState(0), uint32_t(kHeroState_Run));
        struct Step {
            float dt;
            float input;  // 1 - f
            uint8_t phase;
        };
        // The times add up to 0.5, 1.0, 1.5 and 2.0 s. At exactly 1.0 the hero is still in phase 2
        // with full input; at 1.5 the fade is half done, so phase 3 gives 0.5; at 2.0 the phase
        // falls back to 0.
        const Step steps[] = {{0.5f, 1.0f, 2}, {0.5f, 1.0f, 2}, {0.5f, 0.5f, 3}, {0.5f, 0.0f, 0}};
        float t = 0.0f;
        for (const Step& s : steps) {
            t += s.dt;
            SCOPED_TRACE("at " + std::to_string(t) + " s");
            r.H().UpdateRunningStartStatus(s.dt);
            EXPECT_EQ(r.H().RunStartPhase(), s.phase);
            // Once the phase is 0 the ratio is not compared, so the input value in the last row is
            // not checked.
            if (s.phase != 0) EXPECT_NEAR(1.0f - r.H().GetRunningStartAnalogInputRatio(), s.input, 1e-5f);
        }
        EXPECT_FALSE(r.H().IsRunningStartActive());
    });
}

TEST(HeroGround, StateRequestGuard) {
    struct Case {
        const char* name;
        uint32_t pending;  // requested first (from Idle)
        uint32_t request;
        uint32_t next;     // the pending state after the request
    };
    // The state already pending decides, not the current one. Death turns away both Fall and
    // FPDeath, OffLimitPushBack turns away Fall but yields to FPDeath, ExternalControl turns away
    // Inactive, and an ordinary Fall is simply replaced by Run.
    const Case cases[] = {
        {"Fall over a pending Death: refused", kHeroState_Death, kHeroState_Fall, kHeroState_Death},
        {"Fall over a pending OffLimitPushBack: refused", kHeroState_OffLimitPushBack, kHeroState_Fall,
         kHeroState_OffLimitPushBack},
        {"FPDeath over a pending OffLimitPushBack: accepted", kHeroState_OffLimitPushBack, kHeroState_FPDeath,
         kHeroState_FPDeath},
        {"FPDeath over a pending Death: refused", kHeroState_Death, kHeroState_FPDeath, kHeroState_Death},
        {"Run over a pending Fall: accepted", kHeroState_Fall, kHeroState_Run, kHeroState_Run},
        {"Inactive over a pending ExternalControl: refused", kHeroState_ExternalControl, kHeroState_Inactive,
         kHeroState_ExternalControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GroundRun r;
            ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Idle));
            r.H().RequestState(c.pending);
            // No Step runs between the two requests, so the second meets the first while it is
            // still pending.
            r.H().RequestState(c.request);
            EXPECT_EQ(r.H().GetNextState(0), c.next);
            // The hero hasn't left Idle, so the previous state reads Idle whether the second
            // request was accepted or refused.
            EXPECT_EQ(r.H().GetPreviousState(), uint32_t(kHeroState_Idle));
        });
    }
}

// The last argument of SmoothPause is a bit number. Each bit is a separate holder, and the pause
// effects end only when the last holder has let go.
TEST(HeroGround, SmoothPauseRows) {
    test::RunInChildProcess([] {
        GroundRun r;
        // On the ground (flag 0x2) the hero is not paused, but holds an input mask; releasing the
        // last bit lets go of it.
        r.H().SmoothPause(true, false, 0);
        EXPECT_FALSE(r.H().Paused());
        // 0xFFFFFFFF means that no input mask is held.
        EXPECT_NE(r.H().InputMaskHandle(), 0xFFFFFFFFu);
        // A second holder joins, so the mask has bits 0 and 3 set and releasing bit 0 alone must
        // not drop the input mask.
        r.H().SmoothPause(true, false, 3);
        r.H().SmoothPause(false, false, 0);
        EXPECT_NE(r.H().InputMaskHandle(), 0xFFFFFFFFu) << "bit 3 still holds it";
        r.H().SmoothPause(false, false, 3);
        EXPECT_EQ(r.H().InputMaskHandle(), 0xFFFFFFFFu);
        EXPECT_EQ(r.H().GetSmoothPauseMask(), 0u);
        // Near the ground in a combo (none of the bits 0x232): bit 0 pauses it, bit 2 does not.
        r.Enter(kHeroState_Combo, 0.5f);
        // The ground distance of 0.5 sent with the state lies between the tuned 0.25 for grounded
        // and 1.0 for airborne, so the hero counts as neither.
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Combo));
        r.H().SmoothPause(true, true, 2);
        EXPECT_FALSE(r.H().Paused());
        r.H().SmoothPause(true, true, 0);
        EXPECT_TRUE(r.H().Paused());
        // Bit 2 could not start the pause on its own, yet it is enough to keep one going after bit
        // 0 is released.
        r.H().SmoothPause(false, true, 0);
        EXPECT_TRUE(r.H().Paused()) << "bit 2 still set";
        r.H().SmoothPause(false, true, 2);
        EXPECT_FALSE(r.H().Paused());
        EXPECT_EQ(r.H().InputMaskHandle(), 0xFFFFFFFFu);
    });
    // Airborne over ground within 30 units: into Fall, the horizontal speed gone.
    test::RunInChildProcess([] {
        GroundRun r;
        r.Enter(kHeroState_Jump);
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Jump));
        // The top of the floor is at -19, which puts it within the 30 units below a hero at height
        // 0.
        const float floorMin[3] = {-10.0f, -20.0f, -10.0f}, floorMax[3] = {10.0f, -19.0f, 10.0f};
        r.sb.World().AddWall(floorMin, floorMax);
        // The velocity is stored under the object's handle and under the self handle, so the hero
        // reads the same value whichever one it asks with.
        r.sb.World().SetVelocity(r.sb.Handle(r.hero), 3.0f, -2.0f, 1.0f);
        r.sb.World().SetVelocity(kGameObjHandle_Self, 3.0f, -2.0f, 1.0f);
        // Starts at a value no correct call would post, so a velocity that is never set fails the
        // comparison below.
        BXVector3 posted(9.0f, 9.0f, 9.0f);
        // Notes the vector passed as the third argument and answers nothing itself. The size and
        // null checks keep a call of another shape from being read as a vector.
        r.sb.Answer("APIPhysic.SetLinearVelocity", [&posted](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            if (call.values.size() >= 3 && call.values[2].p != nullptr) posted = *static_cast<const BUVector3*>(call.values[2].p);
            return std::nullopt;
        });
        r.H().SmoothPause(true, false, 0);
        EXPECT_FALSE(r.H().Paused());
        EXPECT_EQ(r.H().GetNextState(0), uint32_t(kHeroState_Fall));
        // Of (3, -2, 1) only the fall of -2 is left; both horizontal parts are removed.
        EXPECT_TRUE(Near(posted, BXVector3(0.0f, -2.0f, 0.0f))) << Str(posted);
    });
}

TEST(HeroGround, AnimationSetAndEvents) {
    test::RunInChildProcess([] {
        GroundRun r;
        // Nothing is in the sandbox's data: every slot is missing and stays -1.
        for (uint32_t slot : {0u, 7u, 9u, 22u, 188u}) EXPECT_EQ(r.H().GetAnim(slot), 0xFFFFFFFFu) << slot;
        EXPECT_EQ(BaseHeroVK::AnimSlotCRC(0), 0x88759A26u);
        // Slot 22 has no CRC in the slot table itself, so it is empty whatever the data contains.
        EXPECT_EQ(BaseHeroVK::AnimSlotCRC(22), 0xFFFFFFFFu);
        EXPECT_EQ(BaseHeroVK::AnimSlotCRC(188), 0x0EA01D16u);
        // A missing run animation is played as -1.
        std::vector<uint32_t> played;
        r.sb.Answer("APIAnimation.AnimCuePlay", [&played](const sandbox::Call& call) -> std::optional<sandbox::Value> {
            // The fourth argument points to the play parameters. The resource handle is copied out
            // during the call, so nothing depends on the record afterwards.
            if (call.values.size() >= 4 && call.values[3].p != nullptr) {
                played.push_back(static_cast<const AnimCuePlayParams*>(call.values[3].p)->hCueRes);
            }
            return std::nullopt;
        });
        r.H().PlayRunAnim(true, kHeroState_Idle);
        // Without this the loop below would pass on an empty list, even if no cue had been played
        // at all.
        ASSERT_FALSE(played.empty());
        for (uint32_t p : played) EXPECT_EQ(p, 0xFFFFFFFFu);
        // 0xBB3D79AC without a pending JumpOut answers 1.
        AnimEvent_MsgData event{0xFFFFFFFFu, 0xBB3D79AC, 0, 0, 0.0f};
        EXPECT_EQ(r.H().HandleAnimEvent(&event), 1);
    });
    // Held by a controller, the four freeze and strike events stay with the hero.
    test::RunInChildProcess([] {
        GroundRun r;
        const sandbox::Obj controller = r.sb.SpawnHelper("Controller", 2);
        r.Enter(kHeroState_ExternalControl);
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_ExternalControl));
        // The controller is attached only after ExternalControl has been entered, and the record
        // is cleared after that, so the counts below cover just the events sent from here on.
        r.H().SetController(r.sb.Handle(controller));
        r.sb.ClearRecord();
        for (uint32_t e : {0x41DADC62u, 0x763CC1F0u, 0x5980E5ACu, 0x99793DB4u}) {
            AnimEvent_MsgData event{0xFFFFFFFFu, e, 0, 0, 0.0f};
            r.H().HandleAnimEvent(&event);
        }
        // Must be checked before the next event, which is meant to be forwarded and would add
        // lines to the same trace.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "kMsg_ForwardAnimEvent"), 0u) << r.sb.TraceText();
        AnimEvent_MsgData other{0xFFFFFFFFu, 0x12345678u, 0, 0, 0.0f};
        // An event outside the four is forwarded, which also shows that the controller link works
        // and that the zero above was not due to a missing controller.
        EXPECT_EQ(r.H().HandleAnimEvent(&other), 1);
        EXPECT_GE(sandboxtest::TraceLinesWith(r.sb, "send kMsg_ForwardAnimEvent"), 1u) << r.sb.TraceText();
    });
}

TEST(HeroGround, LegTargetRows) {
    struct Case {
        const char* name;
        bool hit;
        BXVector3 point, normal;
        BXVector3 expectedNormal;
        float expectedOffset;  // after one call (1.5 per second toward the target height)
    };
    const float s45 = 0.70710677f;
    // In one call of 1/30 s the foot can move 1.5 / 30 = 0.05, so the hit rows expect the first
    // step downward and not the full way. The 60-degree normal is tilted back to 45 degrees with
    // its horizontal direction kept; the 30-degree one is within the limit and passes unchanged.
    const Case cases[] = {
        {"no hit: 0.5 below the probe, vertical normal", false, {}, {}, {0.0f, 1.0f, 0.0f}, 0.0f},
        {"flat ground at 0", true, {0.0f, 0.0f, 0.1f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, -0.05f},
        {"30-degree slope", true, {0.0f, 0.0f, 0.1f}, {0.5f, 0.8660254f, 0.0f}, {0.5f, 0.8660254f, 0.0f}, -0.05f},
        {"60-degree slope: turned to 45", true, {0.0f, 0.0f, 0.1f}, {0.8660254f, 0.5f, 0.0f}, {s45, s45, 0.0f}, -0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GroundRun r;
            r.sb.Answer("APIPhysic.RayIntersect", [&c](const sandbox::Call& call) -> std::optional<sandbox::Value> {
                // Zero reports a miss and leaves the output record untouched, so the hero must
                // supply the height and the vertical normal itself.
                if (!c.hit) return sandbox::Value::Int(0);
                if (call.values.size() >= 2 && call.values[1].p != nullptr) {
                    // The recorded call exposes its arguments as const, but this one is the ray's
                    // output record, which the answer has to fill in.
                    auto* out = static_cast<PSRayIntersectionOut*>(const_cast<void*>(call.values[1].p));
                    out->vPoint = c.point;
                    out->vNormal = c.normal;
                }
                return sandbox::Value::Int(1);
            });
            // Fixes the frame time on which the expected offset of 0.05 depends.
            r.sb.Answer("APIEngine.GetDeltaTime", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
                return sandbox::Value::Float(1.0 / 30.0);
            });
            BXVector3 pos, normal;
            r.H().GetRunLegPosAndNormal(0, BXVector3(0.0f, 1.0f, 0.0f), pos, normal);
            EXPECT_TRUE(Near(normal, c.expectedNormal, 1e-4f)) << Str(normal);
            EXPECT_NEAR(r.H().FootOffset(0), c.expectedOffset, 1e-4f);
            EXPECT_NEAR(pos.y, c.expectedOffset, 1e-4f) << "hero at height 0, rest height 0";
        });
    }
}

}  // namespace

namespace {

TEST(HeroGround, BadTuningSpeedsCountAsZeroWithOneLine) {
    test::RunInChildProcess([] {
        GroundRun r(GroundTuning(-2.0f, -7.0f));
        // Both negative speeds read as 0, and the 1.0 passed along doesn't come back in their
        // place.
        EXPECT_EQ(r.H().GroundSpeedParam(BaseHeroVK::kParam_MinGroundSpeed, 1.0f), 0.0f);
        EXPECT_EQ(r.H().GroundSpeedParam(BaseHeroVK::kParam_MaxGroundSpeed, 1.0f), 0.0f);
        // A full forward push over several frames gives the hero every reason to run and the
        // complaint every chance to repeat.
        r.sb.World().SetInput(BaseHeroVK::kInputMoveY, -1.0f);
        for (int f = 0; f < 3; ++f) {
            r.sb.BeginFrame();
            r.sb.Step();
        }
        // Two bad values, the direct reads above and three frames still add up to a single line in
        // the trace.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "tuning speed at"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Idle)) << "no speed: never runs";
    });
}

}  // namespace

namespace {

TEST(HeroGround, DamperAnswersByGroupAndState) {
    struct Case {
        const char* name;
        uint32_t state;
        uint32_t group;
        int32_t answer;
        uint8_t act;
        float factor;  // the record's factor after the answer (preset 0.5)
    };
    // An answer of 0 leaves the record as it was, while an answer of 1 with act 0 is an explicit
    // refusal to damp: that is the difference between the enemy and the destructible in Idle. Only
    // ExternalControl with an enemy and the animated object change the factor; the other rows keep
    // the preset.
    const Case cases[] = {
        {"enemy, Idle: unanswered", kHeroState_Idle, 14, 0, 0, 0.5f},
        {"enemy, Combo: damped", kHeroState_Combo, 14, 1, 1, 0.5f},
        {"enemy, ExternalControl: damped at 1.0", kHeroState_ExternalControl, 14, 1, 1, 1.0f},
        {"destructible, Idle: not damped", kHeroState_Idle, 18, 1, 0, 0.5f},
        {"destructible, Death: damped", kHeroState_Death, 18, 1, 1, 0.5f},
        {"animated object: 0.95", kHeroState_Idle, 28, 1, 1, 0.95f},
        {"other group: unanswered", kHeroState_Run, 3, 0, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GroundRun r;
            const sandbox::Obj other = r.sb.SpawnHelper("Other", 2);
            r.Enter(c.state);
            ASSERT_EQ(r.H().GetCurrentState(0), c.state);
            gpAPIGameObj->SetGroupId(r.sb.Handle(other), nullptr, c.group);
            PSDamper_Update_MsgData msg;
            msg.hObjA = r.sb.Handle(r.hero);
            msg.hObjB = r.sb.Handle(other);
            // The preset differs from the 0.95 and 1.0 the hero may write, so an untouched factor
            // can be told from a written one.
            msg.fDampingFactor = 0.5f;
            // (Through the message table, as the damper asks: the hero's own handle resolves.)
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&msg);
            std::vector<uint8_t> payload(bytes, bytes + sizeof msg);
            // The query takes a byte buffer and the hero writes its reply into it. The local
            // message stays unchanged until the buffer is copied back below.
            EXPECT_EQ(r.sb.SendQuery(r.hero, kMsg_PSDamperUpdate, &payload), c.answer);
            std::memcpy(&msg, payload.data(), sizeof msg);
            EXPECT_EQ(msg.ucAct, c.act);
            EXPECT_FLOAT_EQ(msg.fDampingFactor, c.factor);
        });
    }
}

}  // namespace

namespace {

// A camera manager that answers the view with a fixed orientation (rows side, up, at).
class ViewStubForHero : public BaseLogic {
public:
    // Static so that a test can set the view without a pointer to the stub, which the sandbox
    // creates by name.
    static BXMatrix3 sView;
    explicit ViewStubForHero(void* params) : BaseLogic(1, params) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        // Other messages, and a view request with no buffer to fill, go to the base class.
        if (message != kMsg_CameraGetView || data == nullptr) return BaseLogic::HandleMessage(message, data);
        // The reply is twelve floats: the three rows in order, then three zeros. Changing this
        // order would turn the hero's directions.
        float out[12] = {sView.row[0].x, sView.row[0].y, sView.row[0].z, sView.row[1].x, sView.row[1].y,
                         sView.row[1].z, sView.row[2].x, sView.row[2].y, sView.row[2].z, 0.0f, 0.0f, 0.0f};
        std::memcpy(data, out, sizeof out);
        return 1;
    }
};
BXMatrix3 ViewStubForHero::sView;

GL_LOGIC_FACTORY(ViewStubForHero)

TEST(HeroGround, StickFollowsTheCameraView) {
    struct Case {
        const char* name;
        BXVector3 at;  // the camera's view direction
        float padX, padY;
        BXVector3 expected;
    };
    const float c30 = 0.8660254f;
    // The stick is read in the camera's frame: up follows the view and right follows its side
    // axis, so with the view at +x, right becomes -z. In the pitched row the view (0, -0.5, 0.866)
    // is flattened to the ground and brought back to length 1, giving +z again.
    const Case cases[] = {
        {"view +z, stick up", {0.0f, 0.0f, 1.0f}, 0.0f, -1.0f, {0.0f, 0.0f, 1.0f}},
        {"view +z, stick right", {0.0f, 0.0f, 1.0f}, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        {"view turned to +x, stick up", {1.0f, 0.0f, 0.0f}, 0.0f, -1.0f, {1.0f, 0.0f, 0.0f}},
        {"view turned to +x, stick right", {1.0f, 0.0f, 0.0f}, 1.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
        {"view pitched 30 degrees down, stick up", {0.0f, -0.5f, c30}, 0.0f, -1.0f, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            GroundRun r;
            ASSERT_TRUE(GLAddLogicClass("ViewStubForHero", &GLInstanciateViewStubForHero));
            const sandbox::Obj view = r.sb.Spawn("ViewStubForHero", {}, {.package = 2, .name = "ViewStub"});
            r.sb.Step();
            // The orientation has to be in place before the hero asks for it in the input call
            // below.
            ViewStubForHero::sView.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), c.at);
            // The hero finds its camera through this entry of the first player, so storing the
            // stub's handle here routes the view request to it.
            PlayerData::smPlayerSpecificData[0].hCameraManager = r.sb.Handle(view);
            r.sb.World().SetInput(BaseHeroVK::kInputMoveX, c.padX);
            r.sb.World().SetInput(BaseHeroVK::kInputMoveY, c.padY);
            float m = 0.0f;
            const BXVector3 d = r.H().GetInputDirectionRelativeToCam(&m);
            // The magnitude comes from the stick alone; a pitched camera must not shorten it.
            EXPECT_NEAR(m, 1.0f, 1e-5f);
            EXPECT_TRUE(Near(d, c.expected, 1e-4f)) << Str(d);
        });
    }
}

}  // namespace

namespace {

TEST(HeroGround, ForceWalkSwitchesTheRestStateOnce) {
    test::RunInChildProcess([] {
        GroundRun r;
        r.sb.ClearRecord();
        r.H().HandleForceWalk(true, false);
        // The rest state for forced walking is requested at once, even with the second argument
        // false.
        EXPECT_EQ(r.H().GetNextState(0), uint32_t(kHeroState_ForceWalkIdle));
        r.H().HandleForceWalk(true, false);  // twice is once
        // Counting the trace lines shows that the repeated call did nothing; the next state alone
        // would look the same either way.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "force walk on"), 1u) << r.sb.TraceText();
        r.H().HandleForceWalk(false, true);  // off, applied now: back to the ground idle
        EXPECT_EQ(r.H().GetNextState(0), uint32_t(kHeroState_Idle));
        r.H().HandleForceWalk(false, true);
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "force walk off"), 1u);
    });
}

TEST(HeroGround, PickUpTurnsToTheObjectAndReturnsToIdleAtItsEnd) {
    test::RunInChildProcess([] {
        GroundRun r;
        const sandbox::Obj crate = r.sb.SpawnHelper("PickedCrate", 2);
        const uint32_t anim = 0x1234;
        // The pick-up record holds the object's handle first and the animation last. That
        // animation is what the end message below has to name.
        uint32_t record[3] = {r.sb.Handle(crate), 7, anim};
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_PickUpObject,
                  std::vector<uint8_t>(reinterpret_cast<uint8_t*>(record), reinterpret_cast<uint8_t*>(record) + sizeof record));
        r.sb.Step();
        EXPECT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_PickUpObj));
        // The object is told of the start exactly once, in the same step in which the hero enters
        // PickUpObj.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "kMsg_PickUpStart -> PickedCrate"), 1u) << r.sb.TraceText();
        // The end of the pick-up animation hands it to the object and returns to Idle.
        AnimCueEnd_MsgData end;
        // Names the animation from the pick-up record, so the hero can tell that this ending cue
        // is the one it was waiting for.
        end.hResource = anim;
        // Drops the lines from the start of the pick-up, so the count below covers only what the
        // cue's end causes.
        r.sb.ClearRecord();
        r.sb.BeginFrame();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&end);
        EXPECT_EQ(r.sb.Send(r.hero, 0, std::vector<uint8_t>(bytes, bytes + sizeof end)), 1);  // the cue's end
        // The message is answered at once, but the return to Idle is checked only after this step,
        // when the state change has been carried out.
        r.sb.Step();
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "kMsg_PickUpDone -> PickedCrate"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Idle));
    });
}

}  // namespace
