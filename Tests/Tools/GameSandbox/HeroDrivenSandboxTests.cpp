// The hero driven from outside, in the logic sandbox: external control's entry and exit (exit
// states, gravity of a web pull point, a killed controller, a cut-scene next), the forced
// walk's stick threshold; the autopilot's protocols and stick against scripted rays and poses;
// grunt draws, footstep tables, the effects pass' refusals, its effect groups and events, motion
// trails and the visual-target markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/BaseHero/Helper/AutopilotHelper.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlModule.h"
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKExternalControlTrigger.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/pathmesh/PathMesh.h"

namespace {

// A hero whose protected state the tests can set and read. The sandbox builds it by class name
// through the registered factory, so a test gets no pointer back from the spawn. The constructor
// leaves one in spHero, and DrivenRun::H() reads it.
class DrivenHeroForTest : public DemoHeroVK {
public:
    // The most recently built instance, or null once that one is gone. It is shared by the whole
    // process, so it serves one live hero at a time.
    static DrivenHeroForTest* spHero;
    explicit DrivenHeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    // The pointer is cleared when it still names this object. An older hero destroyed after a
    // newer one was built must not wipe the newer one's pointer.
    ~DrivenHeroForTest() override {
        if (spHero == this) spHero = nullptr;
    }
    void SetGroundIdle(uint32_t s) { muiGroundIdleState = s; }
    uint32_t GroundIdle() const { return muiGroundIdleState; }
    void SetCombatWindow(bool open) { mbAllowMovementAndCombat = open; }
    bool CombatWindow() const { return mbAllowMovementAndCombat; }
    void CapStick(float m) { mfMaxStickMagnitude = m; }
    // Fills the three tables with the empty value first, so entries 0 and 3 are the sole ones that
    // can supply an effect or a sound. The walking sounds stay empty throughout. That makes the
    // fallback to entry 0 visible when entry 3 is passed as 0xFFFFFFFF.
    void SetFootTables(uint32_t fx0, uint32_t fx3, uint32_t sound0, uint32_t sound3) {
        for (uint32_t i = 0; i < kFootSurfaces; ++i) mauiFootFX[i] = mauiFootSounds[i] = mauiWalkFootSounds[i] = 0xFFFFFFFFu;
        mauiFootFX[0] = fx0, mauiFootFX[3] = fx3;
        mauiFootSounds[0] = sound0, mauiFootSounds[3] = sound3;
    }
    void SetSurface(uint32_t s) { muiGroundMaterial = s; }
    // Writes one override in slot 0 and sets the count to match, because a filled slot beyond the
    // count would not be part of the list. The key comes first, then the cue that replaces it; a
    // cue of 0xFFFFFFFF stands for silence.
    void SetCueOverride(uint32_t key, uint32_t cue) {
        maCueOverrides[0] = {key, cue, 0xFFFFFFFFu, 0xFFFFFFFFu};
        muiCueOverrideCount = 1;
    }
    void SetImpactFX() { mauiImpactFX[0] = mauiImpactFX[1] = mauiImpactFX[2] = 0x9000; }
    void SetHurtFXObject() { mauiHurtFX[0] = 0x9001; }
    // Effects 0x9100 + n: groups A (n 0, second 1), B (2), C (3); bone effects 4, 5; impact kinds
    // 6 to 8; the web-attach ground effect 9.
    void SetEffectGroups() {
        // The id 0x9101 is kept free for group A's second effect, so the index jumps by one after
        // group 0: g = 0 gives 0x9100, g = 1 gives 0x9102 and g = 2 gives 0x9103. Distinct ids let
        // a test tell from the last effect alone which slot was used.
        for (uint32_t g = 0; g < 3; ++g) maEffectGroups[g].uiFX = 0x9100 + (g == 0 ? 0 : g + 1);
        maEffectGroups[0].uiSecondFX = 0x9101;
        mahBoneFX[0] = 0x9104, mahBoneFX[1] = 0x9105;
        for (uint32_t i = 0; i < 3; ++i) mahImpactKindFX[i] = 0x9106 + i;
        mhWebAttachFX = 0x9109;
    }
    void SetCombatTarget(GameObjHandle h) { mhCombatTarget = h; }
    // Replaces the base handler without calling it, so the hero does not react to the contact. The
    // record is copied because the test reads it after the call has returned; data must point at a
    // full PhysicPrimCollision_MsgData.
    void HandlePhysicPrimCol(void* data) override {
        ++primCols;
        std::memcpy(&lastCol, data, sizeof lastCol);
    }
    uint32_t primCols = 0;
    // Holds a received contact only once primCols has risen above zero.
    PhysicPrimCollision_MsgData lastCol;
};
DrivenHeroForTest* DrivenHeroForTest::spHero = nullptr;

// Supplies GLInstanciateDrivenHeroForTest, the function DrivenRun registers under the class name
// it later spawns.
GL_LOGIC_FACTORY(DrivenHeroForTest)

std::vector<uint8_t> Bytes(const void* p, size_t n) {
    // The result is the object's memory image, padding included, so n has to be its exact size and
    // the object a plain record. The vector owns its copy and may outlive the source.
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// kMsg_ExternalControl: controller, start byte, kind byte, two spare bytes, flags, exit state.
std::vector<uint8_t> Control(GameObjHandle controller, bool start, uint8_t kind, uint32_t flags, uint32_t exitState) {
    // Zero-filled, so the two spare bytes at 6 and 7 go out as zeros. The controller sits at 0 to
    // 3, the start byte at 4, the kind at 5, the flags at 8 to 11 and the exit state at 12 to 15.
    uint8_t r[16] = {};
    std::memcpy(r, &controller, 4);
    r[4] = start ? 1 : 0;
    r[5] = kind;
    std::memcpy(r + 8, &flags, 4);
    std::memcpy(r + 12, &exitState, 4);
    return Bytes(r, sizeof r);
}

// One hero in a fresh sandbox, registered as player 0 with a controller and a camera holder beside
// it. The directory is declared before the sandbox because the sandbox is built from its path, and
// members are destroyed in reverse, so the sandbox goes first. Tests run it in a child process
// because it writes to statics such as PlayerData and the class registry and does not restore
// them.
struct DrivenRun {
    testsupport::TestTempDir dir{"herodriven"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, controller, holder;
    // The y gravity of the SetPhysicParams calls, in call order. Recording begins at the end of
    // the constructor, so values from the set-up are not in it.
    std::vector<float> gravityY;
    // Puts the hero in `state` with the ground `ground` below it (a new frame's message).
    void SetState(uint32_t state, float ground) {
        // The state goes at 0 and the ground height at 8; the word between them stays zero. The
        // caller has to step afterwards before the state can be read as current.
        uint8_t st[12] = {};
        std::memcpy(st, &state, 4);
        std::memcpy(st + 8, &ground, 4);
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, Bytes(st, sizeof st));
    }
    // The order matters: the class is registered before it is spawned, the floor is there before
    // the hero, and the player slot is filled before the hero is activated. The gravity recorder
    // comes last, so the first value it holds belongs to the test.
    DrivenRun() {
        EXPECT_TRUE(GLAddLogicClass("DrivenHeroForTest", &GLInstanciateDrivenHeroForTest));
        controller = sb.Spawn("DemoGrabber", {}, {.package = 3, .name = "Grabber"});
        holder = sb.Spawn("SandboxEcho", {}, {.package = 5, .name = "Holder"});
        // A box whose top face lies at height 0, reaching 10 to either side of the origin. Rays
        // cast down from the hero find their ground on it.
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 10.0f};
        sb.World().AddWall(floorLo, floorHi);
        hero = sb.Spawn("DrivenHeroForTest", {}, {.package = 10});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        // The holder is an echo object, so messages sent to it turn up in the trace under the name
        // Holder. Tests also use it as a camera and as a marker.
        PlayerData::smPlayerSpecificData[0].hCameraHolder = sb.Handle(holder);
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        sb.Step();
        // Listens without giving a value of its own. The argument count and the pointer are
        // checked first, since reading the third argument is valid only when both hold.
        sb.Answer("APIPhysic.SetPhysicParams", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 3 && c.values[2].p != nullptr) {
                gravityY.push_back(static_cast<const PSPhysicParams*>(c.values[2].p)->vGravity.y);
            }
            return std::nullopt;
        });
    }
    // Valid only while the hero exists, as the pointer is followed without a check. The
    // constructor has spawned it by the time a test can call this.
    DrivenHeroForTest& H() { return *DrivenHeroForTest::spHero; }
    uint32_t State() { return H().GetCurrentState(0); }
    // Sends the control record in a new frame and steps twice, so that callers can read the
    // resulting state straight after it. The controller's handle is looked up at the time of the
    // call, so the controller must still be loaded.
    void SendControl(bool start, uint8_t kind, uint32_t exitState, uint32_t flags = 0) {
        sb.BeginFrame();
        sb.Send(hero, kMsg_ExternalControl, Control(sb.Handle(controller), start, kind, flags, exitState));
        sb.Step();
        sb.Step();
    }
    // Counts trace lines that contain the text anywhere. A message name without its receiver
    // therefore counts the sends to every receiver.
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
};

// ---------------------------------------------------------------------------------------------
// External control

TEST(HeroDriven, ExternalControlEndsInTheExitStateAndUnknownOnesBecomeIdle) {
    struct Case {
        const char* name;
        uint32_t exitState, expected;
        // How many "unknown: Idle" lines are expected. 0xFFFFFFFF means that no exit state was
        // given and falls back to Idle silently; 99 and 0x7FFFFFFF are not states either, but they
        // leave a line.
        uint32_t lines;
    };
    const Case cases[] = {
        {"jump out", kHeroState_Fall, kHeroState_Fall, 0},
        {"none: idle", 0xFFFFFFFFu, kHeroState_Idle, 0},
        {"beyond the states", 99, kHeroState_Idle, 1},
        {"far beyond", 0x7FFFFFFF, kHeroState_Idle, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A child process for each case keeps the statics that DrivenRun sets from leaking into
        // the next one.
        test::RunInChildProcess([&c] {
            DrivenRun r;
            r.SendControl(true, 3, 0);
            // Without this the end message would prove nothing: a hero that had not entered
            // ExternalControl could stand in Idle anyway.
            ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl)) << r.sb.TraceText();
            r.SendControl(false, 3, c.exitState);
            // 72 is the number of ExternalControl in the trace. The transition line is checked in
            // place of the current state, because SendControl steps twice and a hero set to Fall
            // above the floor may have moved on by then.
            EXPECT_EQ(r.Lines("state 72 -> " + std::to_string(c.expected)), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("unknown: Idle"), c.lines);
            // The controller hears of the end once.
            EXPECT_EQ(r.Lines("controller DemoGrabber end received"), 1u) << r.sb.TraceText();
        });
    }
}

TEST(HeroDriven, ThePullRopeEventMakesARopeOnlyUnderControl) {
    test::RunInChildProcess([] {
        DrivenRun r;
        // The rope object, its texture and an answer for WebAdd are in place before the first
        // pull. The missing rope in that first pull is then due to the hero's state and not to a
        // lack of resources.
        r.sb.Spawn("WebRope", {}, {.name = "0x9D345E11"});
        r.sb.Step();
        WebRope::smhTextureHandle = 7;
        r.sb.AnswerValue("APIGraphics.WebAdd", sandbox::Value::Int(3));
        AnimEvent_MsgData event{};
        event.uiEventId = 0xAE3E571Cu;
        // The value comes back in the trace line "pull rope event 5 made", which ties that line to
        // this event.
        event.uiData = 5;
        // Used twice with the same event, once before control and once under it, so that the state
        // is what differs between the two results.
        auto pull = [&r, &event] {
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_PostAnimEvent, Bytes(&event, sizeof event));
            r.sb.Step();
            r.sb.Step();
        };
        pull();
        EXPECT_EQ(r.Lines("rope stretch"), 0u) << "not held: no rope";
        r.SendControl(true, 1, 0);
        ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
        pull();
        EXPECT_EQ(r.Lines("pull rope event 5 made"), 1u) << r.sb.TraceText();
        EXPECT_GE(r.Lines("rope stretch"), 1u) << "the rope shoots out";
    });
}

TEST(HeroDriven, AWebPullPointRunsWithoutGravityAndGivesItBack) {
    test::RunInChildProcess([] {
        DrivenRun r;
        r.SendControl(true, 4, 0);
        ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
        // Taking the back or front of an empty vector is undefined, so the test has to stop here
        // if no gravity was set.
        ASSERT_FALSE(r.gravityY.empty());
        EXPECT_EQ(r.gravityY.back(), 0.0f);
        EXPECT_TRUE(r.H().IsInteractingWithWebPPOrSwitch());
        // Emptied so that the front is the first gravity set after control ends. That first value
        // must already pull downwards; a later correction would not satisfy the check.
        r.gravityY.clear();
        r.SendControl(false, 4, kHeroState_Fall);
        ASSERT_FALSE(r.gravityY.empty());
        // Any clear downward pull passes. The hero's exact gravity is not fixed here, so tuning it
        // does not break the test.
        EXPECT_LT(r.gravityY.front(), -1.0f);
        EXPECT_FALSE(r.H().IsInteractingWithWebPPOrSwitch());
    });
}

TEST(HeroDriven, AKilledControllerGetsNoEndMessage) {
    test::RunInChildProcess([] {
        DrivenRun r;
        r.SendControl(true, 3, 0);
        ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
        // Taken while the controller is still loaded, because the end message has to carry its
        // handle after it is gone. For the same reason the message is built by hand: SendControl
        // would look the handle up again.
        const GameObjHandle grabber = r.sb.Handle(r.controller);
        ASSERT_TRUE(r.sb.Unload(r.controller));
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_ExternalControl, Control(grabber, false, 3, 0, kHeroState_Idle));
        r.sb.Step();
        r.sb.Step();
        // The hero must still leave the state. A dead controller costs the reply, not the exit.
        EXPECT_EQ(r.State(), uint32_t(kHeroState_Idle));
        EXPECT_EQ(r.Lines("end received"), 0u) << r.sb.TraceText();
    });
}

TEST(HeroDriven, LeavingIntoACutsceneTouchesNeitherLookNorBody) {
    struct Case {
        const char* name;
        uint32_t next;
        // Totals since the hero was made, not differences. The 1 in the idle case thus also shows
        // that neither the set-up nor the entry into ExternalControl adds to the counters.
        uint32_t snaps, resets;
    };
    const Case cases[] = {{"idle", kHeroState_Idle, 1, 1}, {"cutscene", kHeroState_InCutscene, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            r.SendControl(true, 3, 0);
            ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
            r.SendControl(false, 3, c.next);
            EXPECT_EQ(r.State(), c.next) << r.sb.TraceText();
            EXPECT_EQ(r.H().GetLookSnapCount(), c.snaps);
            EXPECT_EQ(r.H().GetBodyResetCount(), c.resets);
        });
    }
}

// A stick of exactly 0.1 leaves both forced-walk states alone; above it the walk starts, below
// it the walk stops. (The shaped stick jumps from 0 to 0.109 at the dead zone: a full stick
// capped at 0.1 gives the exact value.)
TEST(HeroDriven, ForcedWalkStatesChangeOnlyStrictlyAcrossTheThreshold) {
    struct Case {
        const char* name;
        uint32_t from;
        // Zero and above is the push itself. A negative value means a full push with the magnitude
        // capped at its absolute value, so -0.1 yields exactly 0.1.
        float stick;
        uint32_t expected;
    };
    const Case cases[] = {
        {"idle at 0.1", kHeroState_ForceWalkIdle, -0.1f, kHeroState_ForceWalkIdle},
        {"move at 0.1", kHeroState_ForceWalkMove, -0.1f, kHeroState_ForceWalkMove},
        {"idle pushed", kHeroState_ForceWalkIdle, 0.8f, kHeroState_ForceWalkMove},
        {"move released", kHeroState_ForceWalkMove, 0.0f, kHeroState_ForceWalkIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            // The test sets the forced-walk states directly, with no module behind them, so it
            // also has to set the ground idle that a waiting module would have set.
            r.H().SetGroundIdle(kHeroState_ForceWalkIdle);
            if (c.stick < 0.0f) r.H().CapStick(-c.stick);
            r.sb.World().SetInput(35, 0.0f);
            // Input 36 is the vertical axis. A stick of 0.8 is sent as -0.8, and a capped one as a
            // full -1.0 that the cap then reduces.
            r.sb.World().SetInput(36, c.stick < 0.0f ? -1.0f : -c.stick);
            r.SetState(c.from, 0.0f);
            r.sb.Step();
            // After a single step the requested state is current and the stick has not yet moved
            // the hero out of it. The steps that follow give the threshold its chance to act.
            ASSERT_EQ(r.State(), c.from);
            // Pad values: up is negative.
            for (int i = 0; i < 4; ++i) r.sb.Step();
            EXPECT_EQ(r.State(), c.expected) << r.sb.TraceText();
        });
    }
}

TEST(HeroDriven, PushBackAndForcedWalkEventTables) {
    // The direction is scaled by a horizontal speed and a separate upward speed goes into y. Entry
    // 0 gives 5 and 3; entry 7 gives 10 and 10, so a direction of -1 in z becomes -10.
    const BXVector3 v0 = BaseHeroVK::OffLimitPushBackVelocity(BXVector3(1.0f, 0.0f, 0.0f), 0);
    EXPECT_FLOAT_EQ(v0.x, 5.0f);
    EXPECT_FLOAT_EQ(v0.y, 3.0f);
    const BXVector3 v1 = BaseHeroVK::OffLimitPushBackVelocity(BXVector3(0.0f, 0.0f, -1.0f), 7);
    EXPECT_FLOAT_EQ(v1.z, -10.0f);
    EXPECT_FLOAT_EQ(v1.y, 10.0f);
    const BXVector3 up(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(BaseHeroVK::ForceWalkEventEntry(BXVector3(1.0f, 0.0f, 0.0f), up, right), 29u);
    EXPECT_EQ(BaseHeroVK::ForceWalkEventEntry(BXVector3(-1.0f, 0.0f, 0.0f), up, right), 31u);
    // The part along the right axis decides: 29 to the right, 31 to the left, 30 in a band around
    // the middle. This vector and the next differ only in x, 0.1 against 0.3, so at this height
    // the edge of the band lies between those two.
    EXPECT_EQ(BaseHeroVK::ForceWalkEventEntry(BXVector3(0.1f, 2.0f, 0.0f), up, right), 30u);
    EXPECT_EQ(BaseHeroVK::ForceWalkEventEntry(BXVector3(0.3f, 2.0f, 0.0f), up, right), 29u);
}

// ---------------------------------------------------------------------------------------------
// Controller updates and external-control modules

std::vector<uint8_t> Update(uint32_t flags, uint8_t activation = 0) {
    ControllerUpdateMsgData r;
    r.uiFlags = flags;
    r.ucActivation = activation;
    // The same force for every record. The hit test expects to find this 2.5 again in the hit that
    // the hero posts.
    r.fHitForce = 2.5f;
    return Bytes(&r, sizeof r);
}

// Counts the recorded calls of one API function, optionally just those whose printed arguments
// contain a text.
size_t CallsWith(const sandbox::LogicSandbox& sb, const std::string& key, const std::string& args = {}) {
    size_t n = 0;
    // The conditional binds more loosely than the "or", so the whole test selects 1 or 0. An empty
    // text makes every call count.
    for (const sandbox::Call& c : sb.Calls(key)) n += args.empty() || c.args.find(args) != std::string::npos ? 1 : 0;
    return n;
}

// Each flag of the record acts in ExternalControl: the calls it makes on the hero.
TEST(HeroDriven, ControllerUpdateFlagsActInExternalControl) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t activation;
        const char* key;
        // An exact number, so a cue that is stopped twice fails as well as one that is not
        // stopped. A flag with two effects takes two rows, as 0x80 does: two cue stops and one
        // hierarchy reset.
        size_t calls;
    };
    // The second row sends 0x1 together with 0x8, and the play that 0x1 alone causes must then be
    // missing. The last row shows that a record without flags plays nothing by itself.
    const Case cases[] = {
        {"play", 0x1, 0, "APIAnimation.AnimCuePlay", 1},
        {"play held back by 0x8", 0x1 | 0x8, 0, "APIAnimation.AnimCuePlay", 0},
        {"stop the named cue", 0x2, 0, "APIAnimation.AnimCueStop", 1},
        {"stop both cues", 0x80, 0, "APIAnimation.AnimCueStop", 2},
        {"stop both cues resets the hierarchy", 0x80, 0, "API3dObj.HierarchyReset", 1},
        {"pause both cues", 0x1000, 0, "APIAnimation.AnimCuePause", 2},
        {"stop velocity", 0x400, 0, "APIPhysic.SetAngularVelocity", 1},
        {"activation byte clear: deactivated", 0x40, 0, "APIPhysic.SetBodyActivationState", 1},
        {"no flags", 0, 0, "APIAnimation.AnimCuePlay", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            // These are the flags of the control message, a different word from the update
            // record's flags in the table above.
            r.SendControl(true, 3, 0, 0x01 | 0x02);
            ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
            // Entering the state makes calls of its own. Clearing the record here leaves just
            // those caused by the update.
            r.sb.ClearRecord();
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_ControllerUpdate, Update(c.flags, c.activation));
            r.sb.Step();
            EXPECT_EQ(CallsWith(r.sb, c.key), c.calls) << r.sb.TraceText();
        });
    }
}

TEST(HeroDriven, AnEarlyControllerUpdateIsAppliedOnceOnEntryAndShortOnesAreRefused) {
    test::RunInChildProcess([] {
        DrivenRun r;
        // Before the state: stored, nothing played (the set-up's own plays are left out).
        r.sb.ClearRecord();
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_ControllerUpdate, Update(0x1 | 0x800));
        r.sb.Step();
        EXPECT_EQ(CallsWith(r.sb, "APIAnimation.AnimCuePlay"), 0u) << r.sb.TraceText();
        // The record carries 0x800, yet escape is still refused: a stored record has no effect
        // until the hero enters ExternalControl. The same query turns true after the entry below.
        EXPECT_FALSE(r.H().IsControllerEscapeAllowed());
        r.sb.ClearRecord();
        r.SendControl(true, 3, 0, 0x01 | 0x02);
        ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
        EXPECT_EQ(CallsWith(r.sb, "APIAnimation.AnimCuePlay"), 1u) << r.sb.TraceText();
        EXPECT_TRUE(r.H().IsControllerEscapeAllowed());
        // A posted record shorter than the record: refused with one line, the stored one kept.
        std::vector<uint8_t> shortRecord = Update(0x400);
        // Cuts the record to 40 bytes, fewer than the full structure holds. Its flag 0x400 would
        // cause a SetAngularVelocity call if the record were applied in spite of that.
        shortRecord.resize(40);
        r.sb.ClearRecord();
        r.sb.BeginFrame();
        r.sb.Post(r.hero, -1, kMsg_ControllerUpdate, shortRecord);
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("controller update of 40 bytes refused"), 1u) << r.sb.TraceText();
        EXPECT_EQ(CallsWith(r.sb, "APIPhysic.SetAngularVelocity"), 0u);
        // The stored flags are still those of the first record, so the refusal happens before
        // anything is copied over it.
        EXPECT_EQ(r.H().GetControllerRecord().uiFlags, 0x1u | 0x800u);
    });
}

TEST(HeroDriven, AControllerHitIsPostedToTheHeroAsTheControllers) {
    test::RunInChildProcess([] {
        DrivenRun r;
        r.SendControl(true, 3, 0, 0x01 | 0x02);
        ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_ControllerUpdate, Update(0x10));
        r.sb.Step();
        // A hit of type 2 with the record's force, attacker and source the controller.
        HitData hit;
        hit.uiType = 2;
        hit.fForce = 2.5f;
        hit.hAttacker = hit.hSource = r.sb.Handle(r.controller);
        uint8_t bytes[HitData::kWireSize];
        hit.ToBytes(bytes);
        std::string hex;
        for (uint8_t b : bytes) {
            // Two hex digits and the terminator that snprintf writes.
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(r.Lines("post q-1 kMsg_HitData -> 0x80000001 " + hex), 1u) << r.sb.TraceText();
        // The hero takes it as the controller's: the controller hears the result.
        EXPECT_GE(r.Lines("send kMsg_HitResult -> Grabber"), 1u);
    });
}

// In ExternalControl the stick leaves the state only through an open combat-ready window (an
// unused window stays open).
TEST(HeroDriven, AllowMovementAndCombatNeedsTheWindow) {
    struct Case {
        const char* name;
        bool window;
        float stick;
        bool leaves;
    };
    const Case cases[] = {
        {"window closed, stick pushed", false, 1.0f, false},
        {"window open, stick pushed", true, 1.0f, true},
        {"window open, stick at rest", true, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            r.SendControl(true, 3, 0, 0x01 | 0x02);
            ASSERT_EQ(r.State(), uint32_t(kHeroState_ExternalControl));
            // Set after the entry, so the case's value stands whatever the entry did to the
            // window.
            r.H().SetCombatWindow(c.window);
            r.sb.World().SetInput(35, 0.0f);
            r.sb.World().SetInput(36, -c.stick);
            for (int i = 0; i < 4; ++i) r.sb.Step();
            EXPECT_EQ(r.State() != kHeroState_ExternalControl, c.leaves) << r.sb.TraceText();
            // When the hero stays, the four steps must not have opened or closed the window by
            // themselves. The case in which it leaves makes no claim about it.
            if (!c.leaves) EXPECT_EQ(r.H().CombatWindow(), c.window);
        });
    }
}

// A module of one silent state, counting the physics callbacks it is handed.
class ModuleForTest : public VKExternalControlModule {
public:
    // Asks for the physics callbacks through its flag and registers a single state with an update
    // function alone. The hero is stored as the controlled object at once, before any start
    // message is sent.
    ModuleForTest(bool needLanding, GameObjHandle hero) : VKExternalControlModule(1, kFlag_PhysicsCallbacks), mbNeedLanding(needLanding) {
        SetStateFn(0, UpdateFn(&ModuleForTest::Update), nullptr, nullptr);
        mhControlled = hero;
    }
    // The base class activates first, then the module asks for its one state. The counter shows
    // whether the hero activated it once, not at all or repeatedly.
    void Activate() override {
        VKExternalControlModule::Activate();
        SetNextState(0, 0);
        ++muiActivations;
    }
    void Deactivate() override {
        VKExternalControlModule::Deactivate();
        ++muiDeactivations;
    }
    // Counts without reading its argument, so a test may send any bytes as the payload.
    void HandlePSRedirectorPreUpdate(void*) override { ++muiPreUpdates; }
    bool NeedToLandBeforeStart() override { return mbNeedLanding; }
    void Update(float) {}
    bool mbNeedLanding;
    uint32_t muiActivations = 0, muiDeactivations = 0, muiPreUpdates = 0;
};

// The payload is the pointer itself, not the module's contents. The module must therefore stay at
// its address for as long as the hero may use it.
std::vector<uint8_t> ModulePayload(VKExternalControlModule* m) { return Bytes(&m, sizeof m); }

TEST(HeroDriven, AModuleTakesTheLayerAtOnceOrAfterTheForcedWalkLands) {
    struct Case {
        const char* name;
        bool needLanding;
        uint32_t from;  // the hero's state when the module starts
        // Whether the module takes the layer straight away. Just one combination waits: a module
        // that needs a landing while the hero is in the air.
        bool atOnce;
    };
    const Case cases[] = {
        {"on the ground", false, kHeroState_Idle, true},
        {"needs landing, on the ground", true, kHeroState_Idle, true},
        {"needs landing, in the air", true, kHeroState_Fall, false},
        {"in the air, no landing needed", false, kHeroState_Fall, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            // A falling hero gets its ground at 3.0, so that it does not count as landed; a
            // standing one gets 0.
            r.SetState(c.from, c.from == kHeroState_Fall ? 3.0f : 0.0f);
            r.sb.Step();
            ASSERT_EQ(r.State(), c.from);
            // Declared after the run, so it is destroyed before the hero. That is why the end of
            // the test checks that the hero has let go of it.
            ModuleForTest m(c.needLanding, r.sb.Handle(r.hero));
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_StartExternalControl, ModulePayload(&m));
            r.sb.Step();
            // While it waits, the module is held in a separate pending slot and has not been
            // activated, as the zero count shows.
            EXPECT_EQ(c.atOnce ? r.H().GetExternalControlModule() : r.H().GetPendingExternalControlModule(), &m);
            EXPECT_EQ(m.muiActivations, c.atOnce ? 1u : 0u) << r.sb.TraceText();
            if (!c.atOnce) {
                // The forced walk is on; its idle on the ground hands the layer over.
                EXPECT_EQ(r.H().GroundIdle(), uint32_t(kHeroState_ForceWalkIdle));
                r.SetState(kHeroState_ForceWalkIdle, 0.0f);
                for (int i = 0; i < 4; ++i) r.sb.Step();
                EXPECT_EQ(r.Lines("-> 6"), 1u) << r.sb.TraceText();
                EXPECT_EQ(m.muiActivations, 1u) << r.sb.TraceText();
                // Handing over the layer also ends the forced walk, so the ground idle has to be
                // back to the ordinary one. Otherwise the hero would return to a forced-walk idle
                // after the module stops.
                EXPECT_EQ(r.H().GroundIdle(), uint32_t(kHeroState_Idle));
            }
            // While it holds the layer the physics callbacks are its own.
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_PSRedirectorPreUpdate, std::vector<uint8_t>(16, 0));
            // Checked without a step in between: Send reaches the hero, and through it the module,
            // before it returns.
            EXPECT_EQ(m.muiPreUpdates, 1u);
            // Stopped: Idle takes the layer back (the hero still in the air falls on from there)
            // and the module is released.
            r.sb.Send(r.hero, kMsg_StopExternalControl, ModulePayload(&m));
            r.sb.Step();
            r.sb.Step();
            // 65535 marks the hero's own layer as being in no state, which is how it stands while
            // a module holds it; 4 is Idle.
            EXPECT_EQ(r.Lines("state 65535 -> 4"), 1u) << r.sb.TraceText();
            EXPECT_EQ(m.muiDeactivations, 1u);
            // The module is a local variable, so a remaining link to the hero would outlive the
            // object it belongs to.
            EXPECT_EQ(m.GetOwner(), nullptr);
            EXPECT_EQ(r.H().GetExternalControlModule(), nullptr);
        });
    }
}

TEST(HeroDriven, AModuleFreedBeforeItTakesTheLayerIsReleasedByTheHero) {
    test::RunInChildProcess([] {
        DrivenRun r;
        r.SetState(kHeroState_Fall, 3.0f);
        r.sb.Step();
        // Pending in the air (it waits for the landing), then its holder goes away with it.
        auto* m = new ModuleForTest(true, r.sb.Handle(r.hero));
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_StartExternalControl, ModulePayload(m));
        r.sb.Step();
        ASSERT_EQ(r.H().GetPendingExternalControlModule(), m);
        // The destruction itself has to clear the hero's pending slot, since no stop message is
        // sent. If the pointer stayed there, the landing below would activate freed memory.
        delete m;
        EXPECT_EQ(r.H().GetPendingExternalControlModule(), nullptr);
        EXPECT_EQ(r.H().GetExternalControlModule(), nullptr);
        // The landing hands the layer to no one.
        r.SetState(kHeroState_ForceWalkIdle, 0.0f);
        for (int i = 0; i < 4; ++i) r.sb.Step();
        EXPECT_EQ(r.H().GetExternalControlModule(), nullptr);
    });
}

// ---------------------------------------------------------------------------------------------
// The autopilot, against scripted poses and rays

struct Pose {
    // The scripted world that PoseOf and RayOf answer from. By default the up axis is Y, the
    // forward axis is Z, and rays hit nothing. Tests change it between calls, and the helper sees
    // the change at its next query.
    BXVector3 pos, up{0.0f, 1.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};
    // The ray answers: a ground hit below the target with this normal, a wall ahead at z.
    BXVector3 groundNormal{0.0f, 1.0f, 0.0f};
    bool ground = false;
    // The default means that there is no wall; RayOf takes values from 1e8 upwards as absent.
    float wallZ = 1e9f;
};

void PoseOf(BXVector3* pos, BXVector3* up, BXVector3* forward, void* user) {
    // The callback has no other access to the test, so user must be the Pose that was given to
    // Hook.
    const Pose* p = static_cast<const Pose*>(user);
    *pos = p->pos, *up = p->up, *forward = p->forward;
}

bool RayOf(const BXVector3& from, const BXVector3& delta, BXVector3* point, BXVector3* normal, void* user) {
    const Pose* p = static_cast<const Pose*>(user);
    // The answer depends on the ray's direction, not on its length. A downward ray hits 0.05 below
    // its start whatever its reach, and this case is tried first, so a ray that goes down and
    // forward reports the ground when there is one.
    if (delta.y < 0.0f && p->ground) {
        *point = BXVector3(from.x, from.y - 0.05f, from.z);
        *normal = p->groundNormal;
        return true;
    }
    // A ray with a forward part hits at wallZ with its x and y unchanged, even if its delta would
    // end short of the wall. The normal points back at the hero.
    if (delta.z > 0.0f && p->wallZ < 1e8f) {
        *point = BXVector3(from.x, from.y, p->wallZ);
        *normal = BXVector3(0.0f, 0.0f, -1.0f);
        return true;
    }
    return false;
}

void Hook(AutopilotHelper& a, Pose& p) {
    // Both callbacks get the same Pose, and the helper keeps its address, so the Pose must live as
    // long as the helper is queried.
    a.SetPoseSource(&PoseOf, &p);
    a.SetRayTest(&RayOf, &p);
}

// A floor of 1 m cells over [x0, x1) by [z0, z1) without the cells of the hole (cell
// rectangle), answered to the path finder, whose queue the test runs.
struct AutopilotFloor {
    tools::PathMeshWorld world;
    PathRequestQueue queue;
    // The hole's bounds default to zero. The ranges are half-open, so [0, 0) contains no cell and
    // the floor stays whole.
    AutopilotFloor(int x0, int x1, int z0, int z1, int hx0 = 0, int hx1 = 0, int hz0 = 0, int hz1 = 0) {
        world.Install();
        tools::NavMeshData d;
        tools::NavMeshMeshData m;
        for (int z = z0; z < z1; ++z) {
            for (int x = x0; x < x1; ++x) {
                if (x >= hx0 && x < hx1 && z >= hz0 && z < hz1) continue;
                // Every cell is added as a grid of its own, without links to the ones beside it.
                // The neighbour linking after the loops joins them, so it must follow the last
                // cell; before it no path could leave its first cell.
                tools::NavAddGrid(m, float(x), 0.0f, float(z), 1, 1, 1.0f, 0xFFFFFFFFu);
            }
        }
        tools::NavLinkNeighbours(m);
        d.meshes.push_back(std::move(m));
        world.RegisterAll(world.LoadData(d));
        // The path finder reaches its queue through this static pointer, so one floor can be in
        // use at a time. No search runs until the test updates the queue itself.
        PathfindingManager::smpQueue = &queue;
    }
    // The autopilot tests run in the test process itself, so the pointer must not be left at a
    // queue that is about to be destroyed.
    ~AutopilotFloor() { PathfindingManager::smpQueue = nullptr; }
};

TEST(HeroAutopilot, ATargetOnASurfaceFacingAwayNeverStarts) {
    struct Case {
        const char* name;
        BXVector3 normal;
        bool active;
    };
    // The y part of the ground's normal decides. A wall has y = 0 and is accepted, -0.19 still
    // passes and -0.3 does not, so the limit lies between those two.
    const Case cases[] = {{"floor", {0.0f, 1.0f, 0.0f}, true},
                          {"wall", {1.0f, 0.0f, 0.0f}, true},
                          {"just above -0.2", {0.0f, -0.19f, 0.98f}, true},
                          {"ceiling", {0.0f, -1.0f, 0.0f}, false},
                          {"below -0.2", {0.0f, -0.3f, 0.95f}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutopilotHelper a;
        Pose p;
        p.ground = true;
        p.groundNormal = c.normal;
        Hook(a, p);
        // The return value and the active flag have to agree, because callers may rely on either
        // one to know whether a target was taken.
        EXPECT_EQ(a.SetTargetPosition(BXVector3(0.0f, 0.0f, 10.0f)), c.active);
        EXPECT_EQ(a.IsActive(), c.active);
    }
}

TEST(HeroAutopilot, ATargetHighOnAWallGivesAWaypointOneMetreInsideIt) {
    AutopilotHelper a;
    Pose p;
    p.wallZ = 2.0f;
    Hook(a, p);
    // With no ground in the script, the forward ray is what answers. It starts at (0, 1, 0) and
    // hits the wall at (0, 1, 2); the waypoint lies one further in z, at 3. The target's own
    // height of 12 does not appear in the result.
    ASSERT_TRUE(a.SetTargetPosition(BXVector3(0.0f, 12.0f, 2.5f)));
    // The ray leaves from one up-axis above the object along its forward axis.
    EXPECT_FLOAT_EQ(a.GetWaypoint().z, 3.0f);
    EXPECT_FLOAT_EQ(a.GetWaypoint().y, 1.0f);
    // This kind of target is steered at directly; no path has been asked for.
    EXPECT_EQ(a.GetPathFlags(), 0u);
}

TEST(HeroAutopilot, APendingPathSteersAtTheWaypointThenFollowsThePath) {
    AutopilotFloor floor(-2, 2, -2, 2);  // the target lies off the mesh
    AutopilotHelper a;
    Pose p;
    Hook(a, p);
    a.SetCameraAxes(BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    // The target is 10 away, since 6 and 8 are the short sides of that triangle. With the camera
    // along the world axes the stick must therefore read 6/10 to the right and 8/10 forward.
    ASSERT_TRUE(a.SetTargetPosition(BXVector3(6.0f, 0.0f, 8.0f)));
    EXPECT_EQ(a.GetPathFlags(), AutopilotHelper::kPath_Requested | AutopilotHelper::kPath_Ready);
    // The request waits in the queue: straight at the waypoint.
    float x = 0.0f, y = 0.0f;
    // The return value is the strength of the stick: full, even though no path has been found yet.
    EXPECT_EQ(a.GetSimulatedAnalogInput(&x, &y, AutopilotHelper::kNav_Keep), 1.0f);
    EXPECT_NEAR(x, 0.6f, 1e-4f);
    EXPECT_NEAR(y, 0.8f, 1e-4f);
    EXPECT_EQ(a.GetModule().mucState, PathfindingModule::kState_Queued);
    // Searched: no goal on the mesh.
    floor.queue.UpdateActiveAfterLogic(0.0f);
    a.GetSimulatedAnalogInput(&x, &y, AutopilotHelper::kNav_Keep);
    EXPECT_EQ(a.GetModule().mucState, PathfindingModule::kState_NoPath);
    EXPECT_EQ(a.GetModule().mucFailure, kPathResult_NoGoal);
    // The failure replaces the requested and ready flags and is not added to them.
    EXPECT_EQ(a.GetPathFlags(), AutopilotHelper::kPath_Failed);
}

TEST(HeroAutopilot, ThePathGoesRoundAWallAndTheAutopilotEndsAtTheTarget) {
    // A wall across z = 5 from x -3.5 to 3.5: segments crossing it there are blocked; the mesh
    // has a hole of 8 by 1 m there.
    struct Wall {
        // Two points on the same side of z = 5 give a positive product and cannot cross the wall.
        // Otherwise the crossing is interpolated: from (0, 0, 4.9) to (0, 0, 5.1) t is 0.5 and x
        // is 0, which is blocked; the same step at x = 4 is clear.
        static bool Clear(const BXVector3& a, const BXVector3& b) {
            if ((a.z - 5.0f) * (b.z - 5.0f) > 0.0f) return true;
            const float t = (5.0f - a.z) / (b.z - a.z);
            const float x = a.x + t * (b.x - a.x);
            return std::fabs(x) > 3.5f;
        }
    };
    // The hole spans x from -4 to 4 and z from 5 to 6, half a metre wider at either end than the
    // wall that Clear tests. A path that cuts close round the hole's corner still clears the wall.
    AutopilotFloor floor(-10, 10, -2, 14, -4, 4, 5, 6);
    AutopilotHelper a;
    Pose p;
    Hook(a, p);
    a.SetCameraAxes(BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(a.SetTargetPosition(BXVector3(0.0f, 0.0f, 12.0f)));
    float travelled = 0.0f, longest = 0.0f;
    int frames = 0;
    // The limit ends the test if the autopilot circles. At 0.2 a frame, 600 frames allow 120 of
    // travel, far more than the way round needs.
    for (; frames < 600 && a.IsActive(); ++frames) {
        floor.queue.UpdateActiveAfterLogic(1.0f / 30.0f);
        longest = std::max(longest, a.GetModule().GetLength());
        float x = 0.0f, y = 0.0f;
        // A strength of zero means that there is nothing left to steer at. The loop ends here, and
        // the checks below decide whether that was at the target.
        if (a.GetSimulatedAnalogInput(&x, &y, AutopilotHelper::kNav_Ground) == 0.0f) break;
        const float m = std::sqrt(x * x + y * y);
        ASSERT_GT(m, 0.0f);
        // Dividing by the stick's length makes every step 0.2 long, however far the stick is
        // pushed. The camera looks along Z, so the stick's y becomes movement in z.
        const BXVector3 step(0.2f * x / m, 0.0f, 0.2f * y / m);
        ASSERT_TRUE(Wall::Clear(p.pos, p.pos + step)) << "through the wall at frame " << frames;
        // The helper reads this same Pose, so changing it here is what moves the hero for the next
        // frame.
        p.pos += step;
        travelled += 0.2f;
    }
    EXPECT_FALSE(a.IsActive());
    EXPECT_LT((p.pos - BXVector3(0.0f, 0.0f, 12.0f)).Length(), 0.6f);
    // The straight line is 12 long. Round the hole by its corners at (4, 5) and (4, 6) it is about
    // 6.4 + 1 + 7.2 = 14.6, so a length above 12.5 shows that the path was a detour.
    EXPECT_GT(longest, 12.5f) << "the path round the wall";
    EXPECT_GT(travelled, 12.5f);
}

TEST(HeroAutopilot, CameraRelativeStickOnAWallFromEitherSideAndDegenerateAxes) {
    struct Case {
        const char* name;
        BXVector3 R, U, F;
        float x, y;
        bool ok;
    };
    // The hero crawls on a wall facing -Z (its up axis), heading up the wall (+Y).
    const BXVector3 n(0.0f, 0.0f, -1.0f), h(0.0f, 1.0f, 0.0f);
    const float nan = std::nanf("");
    const Case cases[] = {
        // Looking at the wall from outside (forward +Z, c = -1): y along the camera's up.
        {"from outside", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0f, 1.0f, true},
        // Looking from the other side (forward -Z, c = +1): negated.
        {"from behind", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0.0f, -1.0f, true},
        // The ground hero with the camera looking straight down (|c| largest again).
        {"straight down, collapsed axes", {0, 0, 0}, {0, 0, 0}, {0, -1, 0}, 0.0f, 0.0f, false},
        {"not a number", {nan, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to a value no case expects. The refused cases must still write zeros, so a caller
        // that ignores the return value gets a resting stick.
        float x = 7.0f, y = 7.0f;
        // The case's name picks the up axis: one containing "straight" uses the ground's +Y, the
        // others use the wall's normal. Renaming a case can thus change what it tests.
        const bool ok = AutopilotHelper::TranslateToCameraRelativeAxisValues(
            h, std::string(c.name).find("straight") != std::string::npos ? BXVector3(0.0f, 1.0f, 0.0f) : n, c.R, c.U, c.F, &x, &y);
        EXPECT_EQ(ok, c.ok);
        EXPECT_FALSE(std::isnan(x));
        EXPECT_FALSE(std::isnan(y));
        EXPECT_NEAR(x, c.x, 1e-5f);
        EXPECT_NEAR(y, c.y, 1e-5f);
    }
}

TEST(HeroAutopilot, NavigationModeFollowsTheFlagWord) {
    EXPECT_EQ(BaseHeroVK::AutopilotNavigationMode(0x20, kHeroState_Run), 4u);
    EXPECT_EQ(BaseHeroVK::AutopilotNavigationMode(0x4000, kHeroState_Run), 2u);
    EXPECT_EQ(BaseHeroVK::AutopilotNavigationMode(0x40, kHeroState_Run), 5u);
    // With 0x2 the hero's state takes part in the choice, 3 in Fall and 1 in Idle. The rows above
    // are checked in Run only.
    EXPECT_EQ(BaseHeroVK::AutopilotNavigationMode(0x2, kHeroState_Fall), 3u);
    EXPECT_EQ(BaseHeroVK::AutopilotNavigationMode(0x2, kHeroState_Idle), 1u);
}

// ---------------------------------------------------------------------------------------------
// Grunts and footsteps

TEST(HeroVoice, GruntDrawsByWeight) {
    struct Case {
        const char* name;
        // The weights of line A, line B and silence, in that order.
        int32_t w[3];
        uint32_t random;
        bool crawling;
        BaseHeroVK::GruntDraw draw;
    };
    // The draws agree with taking the random number modulo the sum of the weights and walking
    // through the bands. With {1, 1, 0}, 4 gives 0 and lands in A, while 5 gives 1 and lands in B;
    // with {1, 1, 2}, 7 gives 3 and lands in silence. A zero sum, a negative weight and a sum
    // beyond 32-bit range yield nothing, not even the body sound.
    const Case cases[] = {
        {"all zero", {0, 0, 0}, 5, false, BaseHeroVK::kGrunt_Nothing},
        {"B walking", {0, 5, 0}, 3, false, BaseHeroVK::kGrunt_LineB},
        {"B crawling: body only", {0, 5, 0}, 3, true, BaseHeroVK::kGrunt_BodyOnly},
        {"A band", {1, 1, 0}, 4, false, BaseHeroVK::kGrunt_LineA},
        {"B band", {1, 1, 0}, 5, false, BaseHeroVK::kGrunt_LineB},
        {"silence band", {1, 1, 2}, 7, false, BaseHeroVK::kGrunt_BodyOnly},
        {"A while crawling", {3, 0, 0}, 2, true, BaseHeroVK::kGrunt_LineA},
        {"negative weight", {-1, 5, 0}, 3, false, BaseHeroVK::kGrunt_Nothing},
        {"sum beyond range", {0x7FFFFFFF, 0x7FFFFFFF, 1}, 3, false, BaseHeroVK::kGrunt_Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseHeroVK::DrawGrunt(c.w, c.random, c.crawling), c.draw);
    }
    EXPECT_EQ(BaseHeroVK::GruntVOType(BaseHeroVK::kGrunt_LineA, 3), 3u);
    EXPECT_EQ(BaseHeroVK::GruntVOType(BaseHeroVK::kGrunt_LineB, 3), 3u);
    // A type other than zero is passed through for both lines. Zero selects a default, and that
    // default differs: 5 for line A, 4 for line B.
    EXPECT_EQ(BaseHeroVK::GruntVOType(BaseHeroVK::kGrunt_LineA, 0), 5u);
    EXPECT_EQ(BaseHeroVK::GruntVOType(BaseHeroVK::kGrunt_LineB, 0), 4u);
}

TEST(HeroVoice, GruntRecordsAreReadWithBoundsAndWithoutABlockNothingPlays) {
    // A block: size word, header, the list at +12 (offset 8 to its table, 2 records), bone at +16.
    std::vector<uint8_t> b(24 + 4 + 2 * 36, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(0, uint32_t(b.size()));
    // The offset counts from the field that holds it: the field is at 12, and 12 + 12 = 24 is
    // where the table's stride word stands.
    const uint16_t rel = 12, count = 2;
    std::memcpy(b.data() + 12, &rel, 2);
    std::memcpy(b.data() + 14, &count, 2);
    put(16, 0xB0AE);
    put(24, 36);  // the table: its stride, then the records
    for (uint32_t t = 0; t < 2; ++t) {
        const size_t at = 24 + 36 * t;
        if (t > 0) put(at, 36);
        // The three marks differ so that a wrong offset shows up: line A has to come from +12 and
        // line B from +20, while the mark at +16 must appear in neither.
        put(at + 12, 0xA0 + t), put(at + 16, 0xB0 + t), put(at + 20, 0xC0 + t);
        put(at + 24, 1), put(at + 28, 1), put(at + 32, 0);
    }
    BaseHeroVK::GruntItem g;
    ASSERT_TRUE(BaseHeroVK::ReadGruntItem(b.data(), 1, &g));
    EXPECT_EQ(g.uiLineA, 0xA1u);
    EXPECT_EQ(g.uiLineB, 0xC1u);
    EXPECT_EQ(g.aiWeights[1], 1);
    // Two records have the indices 0 and 1, so an index equal to the count is already refused.
    EXPECT_FALSE(BaseHeroVK::ReadGruntItem(b.data(), 2, &g));
    EXPECT_FALSE(BaseHeroVK::ReadGruntItem(nullptr, 0, &g));
    // Record 1 starts at 24 + 36 = 60, so a block of 60 bytes ends just before it, although the
    // list still claims two records. The size word is lowered too, because the reader gets a bare
    // pointer and has nothing else to learn the size from.
    b.resize(60);
    put(0, 60);
    EXPECT_FALSE(BaseHeroVK::ReadGruntItem(b.data(), 1, &g));
    test::RunInChildProcess([] {
        DrivenRun r;
        // The hero was spawned without parameters, so there is no record to draw from. Neither the
        // body sound nor the spoken line may be counted.
        r.H().TryPlayGrunt(4, 0);
        r.H().TryPlayGrunt(18, 3);
        EXPECT_EQ(r.H().GetGruntBodyCount(), 0u);
        EXPECT_EQ(r.H().GetGruntLineCount(), 0u);
    });
}

TEST(HeroVoice, FootstepVariablesTablesAndContact) {
    // The variable grows by 40 for each unit of the input and stops at 100, which it reaches at
    // 2.5. An input that is not a number gives 0.
    EXPECT_FLOAT_EQ(BaseHeroVK::FootstepVariable(2.5f), 100.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::FootstepVariable(9.0f), 100.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::FootstepVariable(1.0f), 40.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::FootstepVariable(std::nanf("")), 0.0f);
    // Entries 1 and 2 hold the two values that count as empty, 0xFFFFFFFF and 0. Both lead to
    // entry 0, as does an index beyond the table.
    const uint32_t table[4] = {0x10, 0xFFFFFFFFu, 0, 0x13};
    EXPECT_EQ(BaseHeroVK::FootTableEntry(table, 4, 3), 0x13u);
    EXPECT_EQ(BaseHeroVK::FootTableEntry(table, 4, 1), 0x10u);
    EXPECT_EQ(BaseHeroVK::FootTableEntry(table, 4, 2), 0x10u);
    EXPECT_EQ(BaseHeroVK::FootTableEntry(table, 4, 900), 0x10u);
    // Ledge: any direction within sqrt(0.02) of the spline; ground: by height.
    EXPECT_TRUE(BaseHeroVK::FootInContact(BXVector3(0.1f, 0.0f, 0.09f), true, false));
    // The squared distance is 0.0225, above the limit of 0.02; the accepted foot before it has
    // 0.01 + 0.0081 = 0.0181.
    EXPECT_FALSE(BaseHeroVK::FootInContact(BXVector3(0.15f, 0.0f, 0.0f), true, false));
    EXPECT_FALSE(BaseHeroVK::FootInContact(BXVector3(0.0f, 0.15f, 0.0f), true, false));
    // On the ground the sideways distance of 3 does not matter. The same height of 0.11 is refused
    // when the last argument is set, so that argument lowers the limit.
    EXPECT_TRUE(BaseHeroVK::FootInContact(BXVector3(3.0f, 0.11f, 0.0f), false, false));
    EXPECT_FALSE(BaseHeroVK::FootInContact(BXVector3(0.0f, 0.11f, 0.0f), false, true));
    test::RunInChildProcess([] {
        DrivenRun r;
        r.H().SetFootTables(0x500, 0x503, 0x600, 0xFFFFFFFFu);
        r.H().SetSurface(3);
        r.H().StartFootFX(BXVector3(1.0f, 0.0f, 2.0f));
        EXPECT_EQ(r.H().GetLastFootFX(), 0x503u);
        EXPECT_EQ(r.H().GetLastFootSound(), 0x600u);  // empty entry: entry 0
        r.H().SetSurface(40000);
        r.H().StartFootFX(BXVector3(1.0f, 0.0f, 2.0f));
        EXPECT_EQ(r.H().GetLastFootFX(), 0x500u);
    });
}

// ---------------------------------------------------------------------------------------------
// Effects

TEST(HeroFx, RefusalsOfTheEffectsPass) {
    test::RunInChildProcess([] {
        DrivenRun r;
        DrivenHeroForTest& h = r.H();
        h.SetHurtFXObject();
        // An effect event of index 0xFF spawns nothing, and is taken.
        AnimEvent_MsgData e{};
        e.uiEventId = 0x808C6DFA;
        // The index 0 sent further down does start an effect, which shows that the refusal here
        // comes from the index and not from a missing effect.
        e.uiData = 0xFF;
        const uint32_t before = h.GetEffectsStarted();
        EXPECT_EQ(h.HandleFXAnimEvent(&e), 1);
        EXPECT_EQ(h.GetEffectsStarted(), before);
        e.uiData = 0;
        h.HandleFXAnimEvent(&e);
        EXPECT_EQ(h.GetEffectsStarted(), before + 1);
        // A hurt effect with cool-down while the ready flag is clear: neither sound nor effect.
        BaseHeroVK::FXHitData fx;
        fx.ahFX[0] = 0x9001;
        fx.uiSound = 0x700;
        h.SetHurtFXReady(false);
        const uint32_t sounds = h.GetSoundsStarted(), effects = h.GetEffectsStarted();
        EXPECT_FALSE(h.SpawnCombatFXVKHurt(fx, true));
        EXPECT_EQ(h.GetSoundsStarted(), sounds);
        EXPECT_EQ(h.GetEffectsStarted(), effects);
        h.SetHurtFXReady(true);
        EXPECT_TRUE(h.SpawnCombatFXVKHurt(fx, true));
        // No step lies between this call and the one before it, so the time of the cool-down
        // cannot have passed. The accepted call must have started it.
        EXPECT_FALSE(h.SpawnCombatFXVKHurt(fx, true));  // the cool-down runs
        // A cue override of -1 silences the sound.
        h.SetCueOverride(0xC0DE, 0xFFFFFFFFu);
        EXPECT_FALSE(h.ManageCueOverride(0xC0DE));
        // Ground within 10 m below: the impact plays; none: nothing at all.
        h.SetImpactFX();
        EXPECT_TRUE(h.PlayFXImpactOnGround(1));
        // The slam over ground: its effect and one area attack.
        EXPECT_TRUE(h.PlayGroundSlam());
        EXPECT_EQ(h.GetAreaAttacks(), 1u);
        // From here on every ray reports no hit. The answer is installed this late because the
        // checks above need the sandbox's floor beneath the hero.
        r.sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
            return sandbox::Value::Int(0);
        });
        const uint32_t e2 = h.GetEffectsStarted();
        EXPECT_FALSE(h.PlayFXImpactOnGround(1));
        EXPECT_FALSE(h.PlayGroundSlam());
        EXPECT_EQ(h.GetEffectsStarted(), e2);
        // Without ground the slam must leave out its attack as well as its effect, so the count
        // stays at the one from the slam that succeeded.
        EXPECT_EQ(h.GetAreaAttacks(), 1u);
    });
}

// The post event 0x0DF1059D starts the pending animation camera of mode 2 or 3 (3 focuses it
// first) and forgets it; other modes leave it pending.
TEST(HeroFx, TheAnimationCameraEventStartsThePendingCamera) {
    struct Case {
        const char* name;
        uint8_t mode;
        size_t focus, starts;
        bool cleared;
    };
    const Case cases[] = {{"mode 2", 2, 0, 1, true}, {"mode 3 focuses", 3, 1, 1, true}, {"mode 1: nothing", 1, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            DrivenHeroForTest& h = r.H();
            // The holder plays the camera and the controller the object it focuses on. The
            // expected trace lines therefore name Holder as the receiver of both messages.
            const GameObjHandle camera = r.sb.Handle(r.holder), focus = r.sb.Handle(r.controller);
            h.SetPendingAnimCamera(camera, c.mode, 0.75f, focus);
            AnimEvent_MsgData e{};
            e.uiEventId = 0x0DF1059D;
            r.sb.BeginFrame();
            // The handler is called directly so that its answer can be checked. It is 1 in mode 1
            // as well: the event is taken even when no camera is started.
            EXPECT_EQ(h.HandlePostAnimEvent(&e), 1);
            r.sb.Step();
            EXPECT_EQ(r.Lines("send kMsg_DuoFocusSetTarget -> Holder"), c.focus) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("send kMsg_CameraStartIdleTimer -> Holder"), c.starts) << r.sb.TraceText();
            EXPECT_EQ(h.GetPendingAnimCamera() == kInvalidGameObjHandle, c.cleared);
        });
    }
}

TEST(HeroFx, TheComboMoveEndEventCountsAndTellsTheHero) {
    test::RunInChildProcess([] {
        DrivenRun r;
        AnimEvent_MsgData e{};
        e.uiEventId = 0xE777D085;
        r.sb.BeginFrame();
        EXPECT_EQ(r.H().HandlePostAnimEvent(&e), 1);
        r.sb.Step();
        EXPECT_EQ(r.H().GetComboMovesEnded(), 1u);
        EXPECT_EQ(r.Lines("post q-1 kMsg_ComboMoveEnded"), 1u) << r.sb.TraceText();
        // The clean-up request only from the two evade states: none here.
        e.uiEventId = 0x3CF0B842;
        e.uiData = 1;
        // The event is still answered with 1. The hero's state holds back the request, not the
        // handling of the event.
        EXPECT_EQ(r.H().HandlePostAnimEvent(&e), 1);
        r.sb.Step();
        EXPECT_EQ(r.Lines("kMsg_CombatCleanupRequest"), 0u);
    });
}

// ---------------------------------------------------------------------------------------------
// Effect groups, event words, motion trails and the visual target

// An animation event's parameter block as the animation hands it out: its size, two header
// words, the message's word, then the further words.
void HeroFxAnswerEventBlock(sandbox::LogicSandbox& sb, std::vector<uint32_t> words) {
    // Three header words precede the payload, so words[0] lands at byte 12. The block's size is
    // written into its first word.
    std::vector<uint8_t> block(4 * (words.size() + 3));
    const uint32_t size = uint32_t(block.size());
    std::memcpy(block.data(), &size, 4);
    std::memcpy(block.data() + 12, words.data(), 4 * words.size());
    // The block is captured by value, because the answer is used long after this function has
    // returned.
    sb.Answer("APIAnimation.AnimationGetEventParams", [block](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        // Writes into the caller's buffer, copying no more than the capacity it passed. The full
        // size is returned even when the copy was cut short.
        std::memcpy(const_cast<void*>(c.values[3].p), block.data(), std::min<size_t>(block.size(), size_t(c.values[4].i)));
        return sandbox::Value::Int(int64_t(block.size()));
    });
}

uint32_t HeroFxFloatWord(float f) {
    uint32_t w;
    // Copies the bits of the float unchanged; a conversion would turn 0.5 into 0.
    std::memcpy(&w, &f, 4);
    return w;
}

TEST(HeroFx, TheEffectsBlockIsReadWithBounds) {
    std::vector<uint8_t> b(168, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    put(0, 168);
    put(40, 0x40);                       // the hurt effect
    put(48, 0xA0), put(52, 0xA1);        // group A's effect and bone
    put(56, HeroFxFloatWord(0.5f));            // its offset x
    put(60, HeroFxFloatWord(std::nanf("")));   // a y that is not a number: no offset
    put(72, 0xA2), put(76, 0xA3);        // its second effect and bone
    put(112, 0xC0);                      // group C
    // Bytes 144 and 148 hold the two bone effects, 152 to 160 the three impact kinds and 164 the
    // web-attach effect. One mark near the end of each run is enough to show a shifted offset.
    put(148, 0xB1), put(160, 0xD2), put(164, 0xE0);
    BaseHeroVK::HeroEffectsData d;
    ASSERT_TRUE(BaseHeroVK::ReadHeroEffects(b.data(), &d));
    EXPECT_EQ(d.uiHurtFX, 0x40u);
    EXPECT_EQ(d.aGroups[0].uiFX, 0xA0u);
    EXPECT_EQ(d.aGroups[0].uiBone, 0xA1u);
    EXPECT_EQ(d.aGroups[0].uiSecondFX, 0xA2u);
    EXPECT_EQ(d.aGroups[0].uiSecondBone, 0xA3u);
    // The x of 0.5 was valid by itself. One bad component drops the whole offset, so no half-read
    // position reaches an effect.
    EXPECT_FLOAT_EQ(d.aGroups[0].vOffset.x, 0.0f);
    EXPECT_EQ(d.aGroups[2].uiFX, 0xC0u);
    EXPECT_EQ(d.auiBoneFX[1], 0xB1u);
    EXPECT_EQ(d.auiImpactKindFX[2], 0xD2u);
    EXPECT_EQ(d.uiWebAttachFX, 0xE0u);
    // A block that ends after the hurt effect's sound keeps the later fields unset.
    put(0, 48);
    ASSERT_TRUE(BaseHeroVK::ReadHeroEffects(b.data(), &d));
    EXPECT_EQ(d.uiHurtFX, 0x40u);
    EXPECT_EQ(d.aGroups[0].uiFX, 0xFFFFFFFFu);
    EXPECT_EQ(d.uiWebAttachFX, 0xFFFFFFFFu);
    // A cue-override array that claims more elements than the block holds stops at the end.
    put(0, 168);
    // The field at 36 plus 100 leads to the table at 136, with a stride of 28. One element ends at
    // 164, inside the 168 bytes; a second would end at 192. The claim of 900 must therefore shrink
    // to one at most.
    const uint16_t rel = 100, count = 900;
    std::memcpy(b.data() + 36, &rel, 2);
    std::memcpy(b.data() + 38, &count, 2);
    put(136, 28);
    ASSERT_TRUE(BaseHeroVK::ReadHeroEffects(b.data(), &d));
    EXPECT_LE(d.uiCueOverrideCount, 1u);
    EXPECT_FALSE(BaseHeroVK::ReadHeroEffects(nullptr, &d));
}

// Each group and bone event starts its effect parented at a bone; the impact at a bone is
// parented or placed by the event's flag, and a kind beyond 2 starts nothing.
TEST(HeroFx, GroupBoneAndImpactEventsStartTheirEffects) {
    struct Case {
        const char* name;
        uint32_t event, data;
        std::vector<uint32_t> words;  // the event's further words
        // For how, 1 means parented to a bone and 2 placed in the world.
        uint32_t effect, how;         // effect 0: none started
    };
    // The impact rows carry two further words, and the second of them is the flag: 1 parents the
    // effect, 0 places it. Their ids follow the kind, 0x9106 + 1 = 0x9107 and 0x9106 + 2 = 0x9108.
    const Case cases[] = {
        {"group A", 0x2EB4C90F, 0, {}, 0x9100, 1},
        {"group A's second", 0x6D7B5EE1, 0, {}, 0x9101, 1},
        {"group B", 0x373026BE, 0, {}, 0x9102, 1},
        {"group C", 0x68A79D15, 0, {}, 0x9103, 1},
        {"bone effect", 0x48942D84, 0, {}, 0x9104, 1},
        {"second bone effect", 0xD5019774, 0, {}, 0x9105, 1},
        {"impact kind 1 parented", 0xA5DDD892, 1, {0x1234, 1}, 0x9107, 1},
        {"impact kind 2 placed", 0xA5DDD892, 2, {0x1234, 0}, 0x9108, 2},
        {"impact kind 3: none", 0xA5DDD892, 3, {0x1234, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            DrivenHeroForTest& h = r.H();
            h.SetEffectGroups();
            // The lambda runs on the spot and builds the block's words, the event's own value
            // first and the further ones after it. The block and the message therefore agree on
            // that first value.
            HeroFxAnswerEventBlock(r.sb, [&c] {
                std::vector<uint32_t> w{c.data};
                w.insert(w.end(), c.words.begin(), c.words.end());
                return w;
            }());
            AnimEvent_MsgData e{};
            e.uiEventId = c.event;
            e.uiData = c.data;
            const uint32_t before = h.GetEffectsStarted();
            // The event counts as taken even for the kind that starts nothing.
            EXPECT_EQ(h.HandleFXAnimEvent(&e), 1);
            EXPECT_EQ(h.GetEffectsStarted(), before + (c.effect != 0 ? 1 : 0));
            if (c.effect != 0) {
                EXPECT_EQ(h.GetLastEffect(), c.effect);
                EXPECT_EQ(h.GetLastEffectHow(), c.how);
            }
        });
    }
}

// The forward ray: a wall 1 m ahead is a contact of the hero's main primitive at the hit point
// with an upward normal; nothing ahead, no contact. The web-attach ground effect needs a combat
// target.
TEST(HeroFx, TheForwardRayMakesAContactOnlyOnAHit) {
    for (const bool wall : {true, false}) {
        SCOPED_TRACE(wall ? "wall ahead" : "nothing ahead");
        test::RunInChildProcess([wall] {
            DrivenRun r;
            DrivenHeroForTest& h = r.H();
            if (wall) {
                // The near face stands at z = 1, in front of the hero at the origin, which gives
                // the contact point checked below.
                const float lo[3] = {-1.0f, 0.0f, 1.0f}, hi[3] = {1.0f, 2.0f, 1.2f};
                r.sb.World().AddWall(lo, hi);
            }
            AnimEvent_MsgData e{};
            e.uiEventId = 0xC9AE9302;
            EXPECT_EQ(h.HandleFXAnimEvent(&e), 1);
            EXPECT_EQ(h.primCols, wall ? 1u : 0u);
            if (wall) {
                // The wall's own face points back at the hero. The contact nevertheless has to
                // carry an upward normal, so it is not simply the ray's result passed on.
                EXPECT_FLOAT_EQ(h.lastCol.vNormal.y, 1.0f);
                EXPECT_NEAR(h.lastCol.vPoint.z, 1.0f, 1e-3f);
            }
            // The web-attach effect is set from here on, so the missing combat target is what
            // keeps the next event from starting it.
            h.SetEffectGroups();
            const uint32_t before = h.GetEffectsStarted();
            e.uiEventId = 0x0362A17F;
            EXPECT_EQ(h.HandleFXAnimEvent(&e), 1);
            EXPECT_EQ(h.GetEffectsStarted(), before);
        });
    }
}

// The trail event needs the player's option; its first value 0 switches the listed trails on
// and unpaused and sets both masks; timer 4 pauses the second mask's trails, timer 3 switches
// the first mask's off and clears both.
TEST(HeroFx, MotionTrailsFollowTheEventTheOptionAndTheTimers) {
    struct Case {
        const char* name;
        uint8_t option;
        uint32_t first;
        // With the option off the event is not taken at all and gives 0. A first value of 1 is
        // taken but leaves trails and masks as they were.
        int32_t handled;
        uint32_t mask;
    };
    // A trail's number less one is its bit, so trails 1 and 3 give bits 0 and 2, which is 0x5.
    const Case cases[] = {{"option off", 0, 0, 0, 0}, {"first value 1", 1, 1, 1, 0}, {"trails 1 and 3", 1, 0, 1, 0x5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            DrivenHeroForTest& h = r.H();
            PlayerData::smPlayerSpecificData[0].aucHero[2] = c.option;
            // Pause after 0.5 s, stop after 1.5 s; trails 1, 3 and 40 (beyond the masks).
            HeroFxAnswerEventBlock(r.sb, {c.first, HeroFxFloatWord(0.5f), HeroFxFloatWord(1.5f), 3, 1, 3, 40});
            AnimEvent_MsgData e{};
            e.uiEventId = 0x53AB8571;
            e.uiData = c.first;
            // The set-up may already have made such calls, so the test compares the count before
            // the event with the one after it.
            const size_t enables = CallsWith(r.sb, "API3dObj.MotionTrailSetEnable");
            EXPECT_EQ(h.HandleFXPostAnimEvent(&e), c.handled);
            EXPECT_EQ(h.GetTrailMask(0), c.mask);
            EXPECT_EQ(h.GetTrailMask(1), c.mask);
            EXPECT_EQ(CallsWith(r.sb, "API3dObj.MotionTrailSetEnable") - enables, c.mask != 0 ? 2u : 0u) << r.sb.TraceText();
            if (c.mask == 0) return;
            // The pause timer ends after 0.5 s, the stop timer after 1.5 s.
            const size_t pauses = CallsWith(r.sb, "API3dObj.MotionTrailSetPause", ",null,1,");
            // These steps have to end between the two timers: the second mask is gone while the
            // first still stands. The 30 steps after them go past the stop time.
            for (int f = 0; f < 24; ++f) r.sb.Step();
            EXPECT_EQ(h.GetTrailMask(1), 0u);
            EXPECT_EQ(h.GetTrailMask(0), c.mask);
            EXPECT_EQ(CallsWith(r.sb, "API3dObj.MotionTrailSetPause", ",null,1,") - pauses, 2u) << r.sb.TraceText();
            for (int f = 0; f < 30; ++f) r.sb.Step();
            EXPECT_EQ(h.GetTrailMask(0), 0u);
            EXPECT_EQ(CallsWith(r.sb, "API3dObj.MotionTrailSetEnable", ",null,0,") - enables, 2u);
        });
    }
}

// Mode 0 switches both markers off; modes 1 and 2 place both on the target, marker 2 in mode 1
// and shown, marker 1 told its mode; without the flag nothing is sent.
TEST(HeroFx, TheVisualTargetDrivesBothMarkers) {
    struct Case {
        const char* name;
        bool on;
        uint8_t mode;
        std::vector<std::string> lines;  // each expected once
        uint32_t activations;
    };
    const Case cases[] = {
        {"flag clear", false, 1, {}, 0},
        {"mode 0", true, 0, {}, 2},
        {"mode 1", true, 1,
         {"send kMsg_VisualTargetMode -> Holder 01", "send kMsg_VisualTargetPlace -> Grabber", "send kMsg_VisualTargetPlace -> Holder",
          "send kMsg_VisualTargetShow -> Holder", "send kMsg_VisualTargetMode1 -> Grabber"},
         2},
        {"mode 2", true, 2, {"send kMsg_VisualTargetMode2 -> Grabber", "send kMsg_VisualTargetShow -> Holder"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            DrivenHeroForTest& h = r.H();
            // The hero itself is the target, the controller is marker 1 and the holder marker 2.
            // Grabber and Holder in the expected lines stand for the two markers.
            h.SetVisualTarget(c.on, c.mode, r.sb.Handle(r.hero), r.sb.Handle(r.controller), r.sb.Handle(r.holder));
            // The two markers are counted together, and a value from before the update is
            // subtracted, so earlier activations do not matter.
            auto activations = [&r] { return r.Lines("send kMsg_Activate -> Grabber") + r.Lines("send kMsg_Activate -> Holder"); };
            const uint32_t before = activations();
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_TargetUpdate, {});
            r.sb.Step();
            for (const std::string& line : c.lines) EXPECT_EQ(r.Lines(line), 1u) << line << "\n" << r.sb.TraceText();
            EXPECT_EQ(activations() - before, c.activations);
            // The prefix matches every visual-target message. Modes 1 and 2 send five in all, so
            // an extra one fails here even if the listed lines are found; mode 0 sends none and
            // just activates.
            EXPECT_EQ(r.Lines("send kMsg_VisualTarget"), c.on && c.mode != 0 ? 5u : 0u);
            if (c.mode == 1 && c.on) {
                // The place record: the target point, -1, -1 and kind 0 for marker 1, 3 for marker 2.
                auto placed = [&r](const std::string& marker, const std::string& tail) {
                    uint32_t n = 0;
                    std::string line;
                    for (std::istringstream in(r.sb.TraceText()); std::getline(in, line);) {
                        const size_t at = line.find("send kMsg_VisualTargetPlace -> " + marker);
                        // The length is compared first, because subtracting a longer tail from a
                        // short line would wrap round to a huge position.
                        n += at != std::string::npos && line.size() >= tail.size() &&
                             line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
                    }
                    return n;
                };
                EXPECT_EQ(placed("Grabber", "ffffffffffffffff00000000"), 1u) << r.sb.TraceText();
                // The kind is a little-endian word, so 3 reads as 03000000. The two words of
                // ffffffff before it are the -1 values.
                EXPECT_EQ(placed("Holder", "ffffffffffffffff03000000"), 1u);
            }
        });
    }
}

// ---------------------------------------------------------------------------------------------
// The forced-walk trigger and its module

std::vector<uint8_t> ForceWalkBlock(bool stopAnim, bool needLanding) {
    tools::ParamBlockBuilder b(64);
    // The five words from 12 to 28 are set to the empty value. Left at zero they could be taken
    // for real entries.
    for (uint32_t at = 12; at <= 28; at += 4) b.U32(at, 0xFFFFFFFFu);
    b.F32(32, 2.0f);
    // Given in degrees; the module holds it in radians, so 90 is read back as 1.5707963.
    b.F32(36, 90.0f);
    b.U32(52, stopAnim ? 1 : 0);
    b.U32(56, 0xFFFFFFFFu);
    b.U32(60, needLanding ? 1 : 0);
    return b.Bytes();
}

// A kMsg_DoAction payload pointing at `record` (size word, then the action).
std::vector<uint8_t> TriggerAction(uint32_t (&record)[2], uint32_t id) {
    // The message carries a pointer to this record, not a copy. The caller owns the array and has
    // to keep it alive until the send is done, which is why it is passed in by reference. The size
    // word of 8 covers both words.
    record[0] = 8, record[1] = id;
    DoActionData d{kInvalidGameObjHandle, record};
    return Bytes(&d, sizeof d);
}

TEST(HeroForceWalkModule, TheBlockIsReadIntoTheModule) {
    test::RunInChildProcess([] {
        DrivenRun r;
        const sandbox::Obj t = r.sb.Spawn("VKForceWalkTrigger", ForceWalkBlock(true, true), {.package = 3, .name = "WalkTrigger"});
        r.sb.Step();
        VKForceWalkTrigger* trigger = sandboxtest::LogicOf<VKForceWalkTrigger>(r.sb, t);
        // The logic object is followed right after this, so the test must stop here if the trigger
        // was not built.
        ASSERT_NE(trigger, nullptr);
        const VKForceWalkModule& m = trigger->GetForceWalk();
        EXPECT_FLOAT_EQ(m.GetWalkSpeed(), 2.0f);
        EXPECT_NEAR(m.GetAngle(0), 1.5707963f, 1e-6f);
        EXPECT_EQ(m.GetModuleFlagBits(), VKForceWalkModule::kFlag_NeedLanding | VKForceWalkModule::kFlag_StopAnimOnDeactivate);
        EXPECT_EQ(m.GetHeldObject(), kInvalidGameObjHandle);
        // The trigger holds the module itself and offers it under its general type as well. Both
        // ways lead to the same object, so nothing is copied when the walk is handed to the hero.
        EXPECT_EQ(trigger->GetModule(), &trigger->GetForceWalk());
    });
}

// The trigger's start action hands the walk to the hero; in it a stick of exactly 0.1 keeps
// Idle in Idle and Walk in Walk; the stop action gives the hero its Idle back.
TEST(HeroForceWalkModule, TheTriggerStartsTheWalkAndTheStickThresholdHolds) {
    struct Case {
        const char* name;
        bool walkFirst;
        float stick;  // negative: a full stick capped at that magnitude
        uint32_t expected;
    };
    const Case cases[] = {
        {"idle at 0.1", false, -0.1f, VKForceWalkModule::kState_Idle},
        {"walk at 0.1", true, -0.1f, VKForceWalkModule::kState_Walk},
        {"idle pushed", false, 0.8f, VKForceWalkModule::kState_Walk},
        {"walk released", true, 0.0f, VKForceWalkModule::kState_Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            DrivenRun r;
            const sandbox::Obj t = r.sb.Spawn("VKForceWalkTrigger", ForceWalkBlock(false, false), {.package = 3, .name = "WalkTrigger"});
            r.sb.Step();
            VKForceWalkTrigger* trigger = sandboxtest::LogicOf<VKForceWalkTrigger>(r.sb, t);
            ASSERT_NE(trigger, nullptr);
            VKForceWalkModule& m = trigger->GetForceWalk();
            // Outlives both sends below; each call to TriggerAction fills it anew.
            uint32_t action[2] = {};
            r.sb.BeginFrame();
            EXPECT_EQ(r.sb.Send(t, kMsg_DoAction, TriggerAction(action, kAction_StartExternalControl)), 1);
            for (int i = 0; i < 3; ++i) r.sb.Step();
            // The hero has to hold the trigger's own module. Otherwise the state read from m would
            // say nothing about what the hero does.
            ASSERT_EQ(r.H().GetExternalControlModule(), &m) << r.sb.TraceText();
            ASSERT_TRUE(m.IsActive());
            EXPECT_EQ(m.GetCurrentState(0), uint32_t(VKForceWalkModule::kState_Idle));
            // The walk is started with an uncapped full stick. It has to come before the cap,
            // because a stick held at 0.1 does not start a walk from Idle.
            if (c.walkFirst) {
                r.sb.World().SetInput(36, -1.0f);
                for (int i = 0; i < 3; ++i) r.sb.Step();
                ASSERT_EQ(m.GetCurrentState(0), uint32_t(VKForceWalkModule::kState_Walk));
            }
            if (c.stick < 0.0f) r.H().CapStick(-c.stick);
            r.sb.World().SetInput(35, 0.0f);
            r.sb.World().SetInput(36, c.stick < 0.0f ? -1.0f : -c.stick);
            // Several steps, so that a state which should hold is seen to last and one which
            // should change has time to do so.
            for (int i = 0; i < 4; ++i) r.sb.Step();
            EXPECT_EQ(m.GetCurrentState(0), c.expected);
            r.sb.BeginFrame();
            EXPECT_EQ(r.sb.Send(t, kMsg_DoAction, TriggerAction(action, kAction_StopExternalControl)), 1);
            for (int i = 0; i < 3; ++i) r.sb.Step();
            EXPECT_FALSE(m.IsActive());
            // The stick may still be pushed at this point, yet the hero is back in its ordinary
            // Idle within three steps of the stop.
            EXPECT_EQ(r.State(), uint32_t(kHeroState_Idle));
        });
    }
}

}  // namespace
