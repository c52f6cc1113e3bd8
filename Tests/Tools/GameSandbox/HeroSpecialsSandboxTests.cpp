// The hero's special moves: the charged attack's charge (levels every 0.8 s while held and
// unlocked, up to 3; level 0 still reaches 1 released; the blow released once), the ground
// grab (21 -> 22 -> 23, held 1.5 s close to the hero, let go into the outro or released from
// the hero when a hurt breaks it), the aerial attack's displacement and outro, the launched
// dummy's hang and the time-paradox attack's conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ComboHelper.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Misc/DemoCombatDummy.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/AbilityBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using combatflow::ChargeEvent;
using combatflow::ChargeState;

// Runs `frames` frames of 1/30 s; the frames (1-based) at which the level rose, and the release.
struct ChargeRun {
    std::vector<uint32_t> levelUps;
    uint32_t release = 0;
};
// The state is taken by reference and keeps what the run left in it, so a caller can preset it
// before and read its level afterwards. The button counts as held in frames 1 to heldFrames and as
// up from then on; with heldFrames 0 it is never down. A release of 0 in the result means that no
// blow came out within the run, since frames count from 1.
ChargeRun RunCharge(ChargeState& s, uint32_t frames, uint32_t heldFrames, bool unlocked) {
    ChargeRun r;
    for (uint32_t f = 1; f <= frames; ++f) {
        const ChargeEvent e = combatflow::UpdateCharge(s, 1.0f / 30.0f, f <= heldFrames, unlocked);
        if (e == ChargeEvent::kLevelUp) r.levelUps.push_back(f);
        if (e == ChargeEvent::kRelease) {
            // A second release is reported as a failure but doesn't stop the run, and the later
            // frame then replaces the earlier one in the result.
            EXPECT_EQ(r.release, 0u) << "released twice";
            r.release = f;
        }
    }
    return r;
}

TEST(HeroCharge, HeldTheLevelRisesEveryStepToThreeThenReleases) {
    // A step of 0.8 s is 24 frames of 1/30 s. Summing 1/30 in floats may cross the threshold a
    // frame late, and the slip can add up, so the first rise is allowed one frame either way
    // around 25 and the later ones two.
    ChargeState s;
    // Held 2.6 s (78 frames): levels at 0.8, 1.6 and 2.4 s, none after; the blow on release.
    const ChargeRun r = RunCharge(s, 120, 78, true);
    // Must stop the test when it fails, because the lines below index three entries.
    ASSERT_EQ(r.levelUps.size(), 3u);
    EXPECT_NEAR(r.levelUps[0], 25u, 1u);
    EXPECT_NEAR(r.levelUps[1], 49u, 2u);
    EXPECT_NEAR(r.levelUps[2], 73u, 2u);
    EXPECT_EQ(s.uiLevel, 3u);
    // The button is last held in frame 78, so the first frame without it is 79. This one is exact,
    // as the release hangs on the input and not on summed time.
    EXPECT_EQ(r.release, 79u);
}

TEST(HeroCharge, ReleasedAtLevelZeroStillReachesOneAndALockedRewardStopsTheRise) {
    struct Case {
        const char* name;
        uint32_t held;
        bool unlocked;
        uint32_t level;
        // A charge let go at level 0 still reports one level-up on its way to 1, so both rows
        // expect one, and the level-up and the blow arrive as separate events. In the second row
        // 60 frames are 2 s, long enough for two steps of 0.8 s, yet the lock holds the level at 0
        // until the button is let go.
        size_t levelUps;
    } cases[] = {
        {"never held", 0, true, 1, 1},
        {"held, reward locked", 60, false, 1, 1},  // the rise waits; released, 0 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChargeState s;
        const ChargeRun r = RunCharge(s, 150, c.held, c.unlocked);
        EXPECT_EQ(s.uiLevel, c.level);
        EXPECT_EQ(r.levelUps.size(), c.levelUps);
        EXPECT_GT(r.release, 0u);
    }
    // The delay holds the blow back.
    ChargeState s;
    // Starts the state past its charging phase: level 2 is already reached and no button is down,
    // so what remains is the delay. 0.5 s at 30 frames a second puts the blow at about frame 15.
    s.uiLevel = 2;
    s.bCharging = false;
    s.fDelay = 0.5f;
    const ChargeRun r = RunCharge(s, 30, 0, true);
    EXPECT_NEAR(r.release, 15u, 1u);
}

TEST(HeroTimeParadox, TheRefillFillsTheFirstBarAndOverflowsIntoTheSecond) {
    // In the first row the bar at 50 goes to 100, the second bar goes from 0 to 100, the second
    // becomes current, and status 1 turns into 3. The second row has the same bars but status 0:
    // the energy moves in the same way, while the call returns false and the status stays 0. The
    // third row shows that nothing flows back from the second bar to the first.
    struct Case {
        const char* name;
        uint8_t current;
        uint32_t first, second;  // the bars' energy before (each holds 100)
        int32_t status;
        uint32_t firstAfter, secondAfter;
        uint8_t currentAfter;
        bool refilled;
        int32_t statusAfter;
    } cases[] = {
        {"first bar current, the overflow fills the second", 0, 50, 0, 1, 100, 100, 1, true, 3},
        {"a zero status is left alone", 0, 50, 0, 0, 100, 100, 1, false, 0},
        {"second bar current: it alone is filled", 1, 0, 20, 1, 0, 100, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two helpers are handed over as an array, index 0 being the first bar; the current
        // index chooses between them.
        EnergyHelper bars[2];
        bars[0].SetMaximum(100);
        bars[1].SetMaximum(100);
        bars[0].SetCurrentEnergy(c.first);
        bars[1].SetCurrentEnergy(c.second);
        // The call changes the index and the status in place, so each row works on copies and the
        // constant table keeps its starting values.
        uint8_t current = c.current;
        int32_t status = c.status;
        EXPECT_EQ(BaseHeroVK::RefillMainAbilityEnergy(bars, current, status), c.refilled);
        EXPECT_EQ(bars[0].GetCurrent(), c.firstAfter);
        EXPECT_EQ(bars[1].GetCurrent(), c.secondAfter);
        EXPECT_EQ(current, c.currentAfter);
        EXPECT_EQ(status, c.statusAfter);
    }
}

TEST(HeroCharge, TheMnemonicsInputs) {
    struct Case {
        uint32_t mnemonic, input;
    } cases[] = {{0, 0}, {1, 42}, {2, 44}, {3, 43}, {4, 56}, {9, 47}, {10, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mnemonic);
        EXPECT_EQ(ComboHelper::ToLogicInput(c.mnemonic), c.input);
    }
}

// The stand-in hero with a way into a special state on a chosen target.
class SpecialsHeroForTest : public DemoHeroVK {
public:
    // The newest instance, set by the constructor. Tests reach the hero's own methods through it,
    // which the sandbox's object handle doesn't offer; it is null before the hero is spawned.
    static SpecialsHeroForTest* spHero;
    explicit SpecialsHeroForTest(void* paramData) : DemoHeroVK(paramData) { spHero = this; }
    ~SpecialsHeroForTest() override {
        // Clears the pointer only when it still names this instance, so an older hero destroyed
        // after a newer one was made leaves the newer one reachable.
        if (spHero == this) spHero = nullptr;
    }
    // {u32 state, u32 target, f32 lock}: the target becomes the combat target, a sequence
    // without animations is played (every phase over at once) and the state is requested.
    static constexpr uint32_t kTestMsg_Enter = 0x7E572001u;
    // {u32 state}: only the request.
    static constexpr uint32_t kTestMsg_Request = 0x7E572002u;
    // Handles the two test messages itself and passes the rest on to DemoHeroVK, so the hero
    // otherwise behaves as usual. The payload is copied out with memcpy because it arrives as raw
    // bytes; the sender must supply 4 bytes for a request and 12 for an entry, as no length
    // reaches this method.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kTestMsg_Request) {
            uint32_t state = 0;
            std::memcpy(&state, data, 4);
            RequestState(state);
            return 1;
        }
        if (message != kTestMsg_Enter) return DemoHeroVK::HandleMessage(message, data);
        uint32_t r[3] = {};
        std::memcpy(r, data, sizeof r);
        // The target, the move and the sequence are put in place before the state is requested, so
        // that the state's entry finds them already there.
        mhCombatTarget = r[1];
        // A third word: the lock distance of a move made current (0: none).
        float lock = 0.0f;
        // The float travels as its bit pattern in the third word and is copied back bit for bit; a
        // numeric conversion of the word would give a wrong distance.
        std::memcpy(&lock, &r[2], 4);
        if (lock > 0.0f) {
            // Optimal range and maximum distance get the same value, so the move has one reach.
            // With a lock of 0 the combo slot is left as it is, which is how a test enters a state
            // without a reach record.
            mMove.fOptimalRange = lock;
            mMove.fMaxDistance = lock;
            maComboData[kComboSlot_Current].pMove = &mMove;
        }
        // Because this sequence has nothing to play, states that wait for their animation move on
        // within a few frames. That is why the tests below step only a handful of frames and still
        // see an intro, a state and its outro.
        mStateAnimHelper.PlaySequence(0x1CE9FEAB, AnimationSequenceArgs(), 0, 0.0f);
        RequestState(r[0]);
        return 1;
    }
    bool DoubleJumpAvailable() const { return mbDoubleJumpAvailable; }
    // Clears the flag beforehand, so that a jump found available afterwards must have been handed
    // out by the code under test.
    void SpendDoubleJump() { mbDoubleJumpAvailable = false; }
    // Calls the exit step directly, without a state change, so its effect can be checked by itself
    // for a given next state.
    void LeaveAerialAttack(uint32_t next) { ExitAerialAttack(next); }
    // Plants a root motion velocity that the entry into a state is then expected to clear.
    void SetRootMotionVelocity(const BXVector3& v) { mCombatFlow.vMoveByAnimVelocity = v; }
    // A current move of node `node` carrying the area record `area`.
    void SetAreaMove(const CombatAreaDef& area, uint32_t node) {
        // The record is assigned into the hero's own move and the slot points at that move, so the
        // caller may pass a temporary, as the test of a move without an area record does.
        mMove.area = area;
        maComboData[kComboSlot_Current].pMove = &mMove;
        maComboData[kComboSlot_Current].uiNode = node;
    }
    // The combat target, with a combo move current (its node) so that blows go out.
    void SetTarget(GameObjHandle target, uint32_t node) {
        // An invalid handle is accepted too and takes the target away. The slot's node changes but
        // its move pointer doesn't, so a reach or area set earlier stays current.
        mhCombatTarget = target;
        maComboData[kComboSlot_Current].uiNode = node;
    }
    // Storage for the move the current combo slot points to. It is a member so that the pointer
    // stays valid for as long as the hero lives.
    CombatMoveArgs mMove;
};
SpecialsHeroForTest* SpecialsHeroForTest::spHero = nullptr;

// Provides GLInstanciateSpecialsHeroForTest, the function SpecialsRun registers so that the
// sandbox can spawn this class by name.
GL_LOGIC_FACTORY(SpecialsHeroForTest)

std::vector<uint8_t> SpBytes(const void* p, size_t n) {
    // Copies the raw bytes of a plain record, so the payload no longer depends on the source once
    // this returns. The record must be laid out just as the receiving message expects it.
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// A floor, DummyG (health 200) 1.2 m ahead of the test hero, standing in Idle at the origin.
struct SpecialsRun {
    // Declared before the sandbox because the sandbox is built on its path; destruction runs in
    // reverse, so the sandbox is gone before the directory object is.
    testsupport::TestTempDir dir{"herospecials"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj hero, dummy;
    explicit SpecialsRun(uint32_t dummyClass = 4, const std::vector<uint8_t>& heroBlock = {}) {
        // The static makes the registration run once per process, however many runs are built
        // there; later ones check the stored result. It has to come before the spawn that asks for
        // the class by name.
        static const bool sAdded = GLAddLogicClass("SpecialsHeroForTest", &GLInstanciateSpecialsHeroForTest);
        EXPECT_TRUE(sAdded);
        // The floor's top face is at y 0, and it reaches from -10 to 20 along z, so a dummy placed
        // 15 m ahead still stands on it.
        const float floorLo[3] = {-10.0f, -1.0f, -10.0f}, floorHi[3] = {10.0f, 0.0f, 20.0f};
        sb.World().AddWall(floorLo, floorHi);
        tools::ParamBlockBuilder d(20);
        d.U32(12, 200);
        // The dummy's class sits at byte 16 of its block, behind the health at byte 12. The hit
        // result test passes 16 here to get an enemy that feeds the special ability.
        d.U32(16, dummyClass);
        dummy = sb.Spawn("DemoCombatDummy", d.Bytes(), {.package = 3, .name = "DummyG"});
        hero = sb.Spawn("SpecialsHeroForTest", heroBlock, {.package = 10});
        sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        // The dummy's front is set to -z, towards the hero at the origin.
        const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f), at(0.0f, 0.0f, 1.2f);
        gpAPIGameObj->SetPos(sb.Handle(dummy), nullptr, &up, &back, &at);
        sb.BeginFrame();
        sb.Send(hero, kMsg_Activate, {1});
        sb.Step();
        // The message takes a 12-byte record with the state in its first word; the other two words
        // stay zero. Idle is state 4, which is why the tests expect their first change as \"state
        // 4 -> ...\" in the trace.
        uint8_t idle[12] = {};
        const uint32_t state = kHeroState_Idle;
        std::memcpy(idle, &state, 4);
        sb.BeginFrame();
        sb.Send(hero, kMsg_DemoHeroVKSetState, SpBytes(idle, sizeof idle));
        sb.Step();
    }
    SpecialsHeroForTest& H() { return *SpecialsHeroForTest::spHero; }
    // Sends the entry message and returns without stepping. The caller steps the sandbox before it
    // looks for the new state.
    void Enter(uint32_t state, float lock = 0.0f) {
        uint32_t r[3] = {state, sb.Handle(dummy), 0};
        std::memcpy(&r[2], &lock, 4);
        sb.BeginFrame();
        sb.Send(hero, SpecialsHeroForTest::kTestMsg_Enter, SpBytes(r, sizeof r));
    }
    // Distance on the ground plane only; a difference in height between the two doesn't count.
    float Apart() {
        BUVector3 a, b;
        gpAPIGameObj->GetPos(sb.Handle(hero), nullptr, nullptr, nullptr, nullptr, &a);
        gpAPIGameObj->GetPos(sb.Handle(dummy), nullptr, nullptr, nullptr, nullptr, &b);
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
    }
    // Counts over the whole trace since the sandbox was made, setup included, so a test that wants
    // the lines of one action subtracts an earlier count. A short text can also match a longer
    // line, hence the spaces kept inside some of the searched texts.
    uint32_t Lines(const std::string& part) const { return sandboxtest::TraceLinesWith(sb, part); }
    // The dummy hung 2 m up, 1.5 m ahead; the hero 1 m up at the origin starts an attack on it
    // (lock 6 m) and runs one frame.
    void StartAerialAttackOnHungDummy() {
        PlaceDummy(0.0f, 2.0f, 1.5f);
        const BUVector3 up(0.0f, 1.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f), air(0.0f, 1.0f, 0.0f);
        gpAPIGameObj->SetPos(sb.Handle(hero), nullptr, &up, &ahead, &air);
        Enter(kHeroState_AerialAttack, 6.0f);
        sb.Step();
    }
    void PlaceDummy(float x, float y, float z) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), back(0.0f, 0.0f, -1.0f), at(x, y, z);
        gpAPIGameObj->SetPos(sb.Handle(dummy), nullptr, &up, &back, &at);
    }
};

TEST(HeroGrabSandbox, TheGrabHoldsTheDummyCloseForItsHoldTimeThenLetsItGo) {
    // Each run gets a process of its own, so static state such as the controlled universe, the
    // manager handles and the spawn status set in one case can't reach the next.
    test::RunInChildProcess([] {
        SpecialsRun r;
        ASSERT_NE(SpecialsHeroForTest::spHero, nullptr);
        r.Enter(kHeroState_ComboGrabIntro);
        uint32_t grabFrames = 0, outro = 0;
        float farthest = 0.0f;
        // The limit of 90 frames is 3 s, twice the hold time, so a grab that never ends fails the
        // checks below instead of looping forever.
        for (uint32_t f = 0; f < 90 && outro == 0; ++f) {
            r.sb.Step();
            const uint32_t state = r.H().GetCurrentState(0);
            // (From its first frame held: the dummy follows from its next update.)
            if (state == kHeroState_ComboGrab && ++grabFrames > 1) farthest = std::max(farthest, r.Apart());
            if (state == kHeroState_ComboGrabOutro) outro = f;
        }
        EXPECT_EQ(r.Lines("state 4 -> 21"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 21 -> 22"), 1u);
        EXPECT_EQ(r.Lines("state 22 -> 23"), 1u);
        EXPECT_EQ(r.Lines("special 21 target DummyG"), 1u);
        // 1.5 s at 30 frames a second, give or take a frame.
        EXPECT_NEAR(double(grabFrames), 45.0, 2.0);
        // The dummy starts 1.2 m away, so a limit of 1 m also proves that the grab drew it in and
        // didn't just leave it standing.
        EXPECT_LE(farthest, 1.0f);
        EXPECT_EQ(r.Lines("grab DummyG held"), 1u);
        EXPECT_EQ(r.Lines("grab DummyG released"), 1u);
        // The dummy acts on its release later than the hero logs it, so two more frames pass
        // before its own line is looked for.
        r.sb.Step();
        r.sb.Step();
        // Into the outro the dummy is released from the hero.
        EXPECT_EQ(r.Lines("dummy DummyG let go"), 1u) << r.sb.TraceText();
        EXPECT_GE(r.Lines("kMsg_WebStrikeEnded"), 1u);
    });
}

TEST(HeroGrabSandbox, AHurtBreaksTheGrabAndReleasesTheDummyFromTheHero) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.Enter(kHeroState_ComboGrabIntro);
        // Five frames are enough to pass from the intro into the grab and far fewer than the 45 of
        // a full hold, so the end seen below comes from the hurt and not from the timer.
        for (int i = 0; i < 5; ++i) r.sb.Step();
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_ComboGrab)) << r.sb.TraceText();
        r.sb.BeginFrame();
        const uint32_t hurt = kHeroState_HurtSmall;
        r.sb.Send(r.hero, SpecialsHeroForTest::kTestMsg_Request, SpBytes(&hurt, 4));
        r.sb.Step();
        r.sb.Step();
        EXPECT_GE(r.Lines("kMsg_WebStrikeEnded"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("dummy DummyG let go"), 1u);
        // The hero must forget the handle as well; a handle kept after the break would still name
        // a dummy that has been let go.
        EXPECT_EQ(r.H().GetGrabbedTarget(), kInvalidGameObjHandle);
    });
}

TEST(HeroLauncherSandbox, ALauncherWhoseSequenceIsOverOnTheGroundEndsInIdle) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.Enter(kHeroState_AirLauncher);
        // Four frames cover both changes, into the launcher and back to Idle, since the sequence
        // is over at once and the hero still stands on the floor.
        for (int i = 0; i < 4; ++i) r.sb.Step();
        EXPECT_EQ(r.Lines("state 4 -> 30"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("special 30 target DummyG"), 1u);
        EXPECT_EQ(r.Lines("state 30 -> 4"), 1u);
        EXPECT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_Idle));
    });
}

TEST(HeroLauncherSandbox, AComboMayBeInterruptedOutsideTheHurtAndUnskippableStates) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        struct Case {
            uint32_t state;
            bool allowed;
        } cases[] = {{kHeroState_Idle, true}, {kHeroState_Combo, true}, {kHeroState_HurtSmall, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.state);
            EXPECT_EQ(r.H().IsInterruptComboAllowedForState(c.state), c.allowed);
        }
        bool unskippable = false;
        // Walks the whole range of states, so a state added to the unskippable set later is
        // covered without touching this test.
        for (uint32_t s = 0; s < kHeroState_Count; ++s) {
            if (!herostates::kUnskippableStates.TestBit(s)) continue;
            unskippable = true;
            EXPECT_FALSE(r.H().IsInterruptComboAllowedForState(s)) << s;
        }
        // Guards against an empty set, with which the loop would check nothing and still pass.
        EXPECT_TRUE(unskippable);
    });
}

TEST(HeroWebStrikeSandbox, TheReachTheSteepAngleAndTheForcedCap) {
    struct Case {
        const char* name;
        float x, y, z;
        bool forced;
        const char* line;
        bool struck;
    } cases[] = {
        {"exactly at the minimum", 0.0f, 0.0f, 3.0f, false, "webstrike scale", true},
        {"0.1 m closer, forced", -2.9f, 0.0f, 0.0f, true, "refused too close", false},
        {"straight below", 0.0f, -5.0f, 0.0f, false, "refused too steep", false},
        {"beyond the maximum, forced", 0.0f, 0.0f, 15.0f, true, "cap 50.00", true},
        {"beyond the maximum", 0.0f, 0.0f, 15.0f, false, "refused too far", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpecialsRun r;
            r.PlaceDummy(c.x, c.y, c.z);
            // The message's two words are the target's handle and the force flag.
            const uint32_t words[2] = {r.sb.Handle(r.dummy), c.forced ? 1u : 0u};
            // Counted before the strike because the setup may already have logged such lines; the
            // check below looks at the difference. Among the refusals, only the one for steepness
            // is expected to add a full reset.
            const uint32_t resets = r.Lines("reset full");
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_DemoWebStrike, SpBytes(words, sizeof words));
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(r.Lines(c.line), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("state 4 -> 31"), c.struck ? 1u : 0u);
            EXPECT_EQ(r.Lines("reset full") - resets, std::string(c.line) == "refused too steep" ? 1u : 0u);
            if (c.struck) {
                EXPECT_EQ(r.Lines("special 31 target DummyG"), 1u);
                // Targeting is expected to be paused while a strike runs; the refused cases don't
                // check it.
                EXPECT_TRUE(TargetManager::IsPaused(0));
            }
        });
    }
}

TEST(HeroAerialSandbox, TheAerialAttackGoesToANearTargetStopsShortOfAWallAndHoldsWithoutALock) {
    struct Case {
        const char* name;
        float dummyZ;
        float lock;
        bool wall;
        float goalZ;  // NaN: held
    } cases[] = {
        {"target within 7 m", 1.2f, 12.0f, false, 1.2f},
        {"target beyond 7 m: forward, one unit short of the wall", 8.0f, 12.0f, true, 4.0f},
        {"target beyond 7 m: the whole reach", 8.0f, 12.0f, false, 6.0f},
        {"no reach record", 1.2f, 0.0f, false, std::nanf("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpecialsRun r;
            if (c.wall) {
                // The wall is 6 m wide and reaches 4 m up, so a path straight ahead at 1 m height
                // must meet it.
                const float lo[3] = {-3.0f, -1.0f, 5.0f}, hi[3] = {3.0f, 4.0f, 6.0f};
                r.sb.World().AddWall(lo, hi);
            }
            r.PlaceDummy(0.0f, 0.0f, c.dummyZ);
            // In the air, 1 m above the floor (the move takes the gravity away).
            const BUVector3 up(0.0f, 1.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f), air(0.0f, 1.0f, 0.0f);
            gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &up, &ahead, &air);
            r.Enter(kHeroState_AerialAttack, c.lock);
            r.sb.Step();
            r.sb.Step();
            EXPECT_EQ(r.Lines("state 4 -> 70"), 1u) << r.sb.TraceText();
            if (std::isnan(c.goalZ)) EXPECT_EQ(r.Lines("aerial held"), 1u) << r.sb.TraceText();
            const combatflow::AerialPath& path = r.H().GetAerialPath();
            // NaN equals nothing, itself included, so the held case has to be recognised with
            // isnan. It returns early because a held attack has no goal to compare.
            if (std::isnan(c.goalZ)) {
                EXPECT_EQ(r.Lines("aerial held"), 1u);
                EXPECT_EQ(path.fTimer, combatflow::kAerialHeld);
                return;
            }
            EXPECT_EQ(r.Lines("aerial start"), 1u);
            EXPECT_NEAR(path.vGoal.z - path.vStart.z, c.goalZ, 0.05f) << r.sb.TraceText();
            EXPECT_LT(path.fTimer, 1.0f);
        });
    }
}

TEST(HeroHitResultSandbox, ABlowOnAClassSixteenEnemyFeedsTheSpecialAbilityUnlessItRuns) {
    struct Case {
        const char* name;
        uint32_t enemyClass;
        bool abilityRunning;
        uint32_t feeds;
    } cases[] = {
        {"class 16", 16, false, 1},
        {"class 4", 4, false, 0},
        {"class 16 while the main ability runs", 16, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpecialsRun r(c.enemyClass);
            // A second dummy plays the receiver of the energy message: its handle is put in the
            // manager's static, so the message has somewhere to go and shows up in the trace.
            tools::ParamBlockBuilder other(20);
            const sandbox::Obj bank = r.sb.Spawn("DemoCombatDummy", other.Bytes(), {.package = 3, .name = "Bank"});
            r.sb.Step();
            SpecialAbilityManager::smhMe = r.sb.Handle(bank);
            r.H().SetMainAbilityActive(c.abilityRunning);
            HitDataResult result;
            result.ucCode = 1;
            // The result names the dummy built with this case's class, so the class decides
            // whether energy is sent, apart from the running ability.
            result.hObject = r.sb.Handle(r.dummy);
            result.uiWord = 1;
            result.uiAttachment = 1;
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_HitResult, SpBytes(&result, sizeof result));
            r.sb.Step();
            EXPECT_EQ(r.Lines("kMsg_AddSpecialEnergy"), c.feeds) << r.sb.TraceText();
        });
    }
}

TEST(HeroRushSandbox, TheRushBlowLandsAheadWithinReachButNotBehind) {
    struct Case {
        const char* name;
        float z;
        uint32_t hits;
        float x;
    } cases[] = {{"1.2 m ahead", 1.2f, 1, 0.0f}, {"slightly behind, at the side", -0.05f, 0, 1.0f}, {"5 m ahead", 5.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpecialsRun r;
            r.PlaceDummy(c.x, 0.0f, c.z);
            r.sb.Step();
            r.sb.BeginFrame();
            r.H().SetTarget(r.sb.Handle(r.dummy), 27);
            // The return value must agree with the trace. A mismatch ends the case here, before
            // the dummy's own hit line is counted one frame later.
            ASSERT_EQ(r.H().HitVelkarRushTarget(2), c.hits != 0) << r.sb.TraceText();
            r.sb.Step();
            EXPECT_EQ(r.Lines("rush hit DummyG"), c.hits);
            EXPECT_EQ(r.Lines("dummy DummyG hit"), c.hits) << r.sb.TraceText();
        });
    }
}

TEST(HeroProjectileSandbox, NoBulletNoShotAndAShortRecordIsRefused) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.H().SetTarget(r.sb.Handle(r.dummy), 3);
        // The record is 28 bytes long; the bone, the angle and the aim flag fill its last three
        // words, at 16, 20 and 24, and the first 16 bytes stay zero.
        uint8_t record[28] = {};
        const uint32_t noBone = 0xFFFFFFFFu, aim = 1;
        const float degrees = 30.0f;
        std::memcpy(record + 16, &noBone, 4);
        std::memcpy(record + 20, &degrees, 4);
        std::memcpy(record + 24, &aim, 4);
        // No bullet manager, so no bullet: the shot is dropped with one line.
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_ShootComboProjectile, SpBytes(record, sizeof record));
        r.sb.Step();
        EXPECT_EQ(r.Lines("bullet none type"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("fired"), 0u);
        // (Posted: a posted message keeps its size.)
        r.sb.BeginFrame();
        // One byte short of the full record. The unchanged count of \"bullet none type\" below
        // shows that the refusal comes before the shot is tried at all.
        r.sb.Post(r.hero, 0, kMsg_ShootComboProjectile, SpBytes(record, 27));
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("projectile record of 27 bytes refused"), 1u);
        EXPECT_EQ(r.Lines("bullet none type"), 1u);
    });
}

TEST(HeroWebStrikeSandbox, LeavingTheStrikeSnapsToTheGroundOnlyOutsideTheAirStates) {
    struct Case {
        const char* name;
        uint32_t next;
        bool snapped;
    } cases[] = {
        {"into SpecialAttack: upright, no snap", kHeroState_SpecialAttack, false},
        {"into the in-air outro: no snap", kHeroState_WebStrikeInAirOutro, false},
        {"into Idle: snapped", kHeroState_Idle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpecialsRun r;
            // 4 m lies beyond the strike's minimum of 3 m, so the strike is accepted and the hero
            // really is in it when the next state is requested.
            r.PlaceDummy(0.0f, 0.0f, 4.0f);
            const uint32_t words[2] = {r.sb.Handle(r.dummy), 0u};
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_DemoWebStrike, SpBytes(words, sizeof words));
            r.sb.Step();
            ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_WebStrike)) << r.sb.TraceText();
            // Carried 2 m up and tilted (the strike has no gravity).
            const BUVector3 tilted(0.0f, 0.8f, -0.6f), ahead(0.0f, 0.6f, 0.8f), air(0.0f, 2.0f, 0.0f);
            gpAPIGameObj->SetPos(r.sb.Handle(r.hero), nullptr, &tilted, &ahead, &air);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, SpecialsHeroForTest::kTestMsg_Request, SpBytes(&c.next, 4));
            // A single frame, too short for a fall from 2 m to come near the floor. A height below
            // 0.5 must therefore be a snap, and one above 1.5 means there was none.
            r.sb.Step();
            BUVector3 up, pos;
            gpAPIGameObj->GetPos(r.sb.Handle(r.hero), nullptr, nullptr, &up, nullptr, &pos);
            EXPECT_EQ(r.Lines("state 31 -> " + std::to_string(c.next)), 1u) << r.sb.TraceText();
            if (c.snapped) {
                EXPECT_LT(pos.y, 0.5f);
            } else {
                EXPECT_GT(pos.y, 1.5f);
            }
            if (c.next == kHeroState_SpecialAttack) EXPECT_NEAR(up.y, 1.0f, 1e-4f);
        });
    }
}

TEST(HeroGrabSandbox, TheAerialGrabTakesTheHeroOneUnitBeforeTheDummyThenThrowsIt) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.PlaceDummy(0.0f, 0.0f, 3.0f);
        r.Enter(kHeroState_ComboAerialGrab);
        r.sb.Step();
        EXPECT_EQ(r.Lines("state 4 -> 25"), 1u) << r.sb.TraceText();
        // The dummy stands 3 m away and one frame has passed, so the hero was carried about 2 m at
        // once and stopped a unit short.
        EXPECT_NEAR(r.Apart(), 1.0f, 0.05f);
        for (int i = 0; i < 4; ++i) r.sb.Step();
        EXPECT_EQ(r.Lines("state 25 -> 26"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("grab DummyG released"), 1u);
        EXPECT_EQ(r.Lines("dummy DummyG let go"), 1u);
        // The throw clears the combat target as well as the grab, so nothing that follows still
        // aims at the thrown dummy.
        EXPECT_EQ(r.H().GetCombatTarget(), kInvalidGameObjHandle);
    });
}

// The hero's position and front.
void HeroFrame(SpecialsRun& r, BUVector3& pos, BUVector3& front) {
    // GetPos fills the pointers it is given; here the last two are the front and the position, and
    // null is passed for the parts that aren't wanted.
    gpAPIGameObj->GetPos(r.sb.Handle(r.hero), nullptr, nullptr, nullptr, &front, &pos);
}

TEST(HeroStrikeEndsSandbox, TheEvadeFacesTheTargetTellsItAndTheAnimationsEndFlipsTheHero) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        // A 3-4-5 triangle: the dummy is 5 m away, so the direction to it is (3/5, 4/5) = (0.6,
        // 0.8), and after the flip the front must be its exact opposite.
        r.PlaceDummy(3.0f, 0.0f, 4.0f);
        r.Enter(kHeroState_WebStrikeEvade);
        r.sb.Step();
        EXPECT_EQ(r.Lines("state 4 -> 37"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("special 37 target DummyG"), 1u);
        // No evade animation: no step to scale.
        EXPECT_EQ(r.Lines("evade scale 1.000"), 1u);
        EXPECT_GE(r.Lines("kMsg_WebStrikeEvade"), 1u);
        BUVector3 pos, front;
        HeroFrame(r, pos, front);
        EXPECT_NEAR(front.x, 0.6f, 1e-3f);
        EXPECT_NEAR(front.z, 0.8f, 1e-3f);
        // The evade animation's end turns the hero about, where he stands.
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_WebStrikeEvadeAnimEnd);
        r.sb.Step();
        BUVector3 after, back;
        HeroFrame(r, after, back);
        EXPECT_EQ(r.Lines("flip"), 1u);
        EXPECT_NEAR(back.x, -0.6f, 1e-3f);
        EXPECT_NEAR(back.z, -0.8f, 1e-3f);
        EXPECT_NEAR(after.x, pos.x, 0.05f);
        EXPECT_NEAR(after.z, pos.z, 0.05f);
    });
}

TEST(HeroStrikeEndsSandbox, TheSlamStartsOnTheTargetLandsItsBlowInTheOutroAndEndsIt) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.Enter(kHeroState_AerialWebStrikeSlam);
        // The dummy is still where the setup left it, 1.2 m ahead. Three frames are enough for
        // both the slam and its outro to begin.
        for (int i = 0; i < 3; ++i) r.sb.Step();
        EXPECT_EQ(r.Lines("state 4 -> 35"), 1u) << r.sb.TraceText();
        // Its animation over (none here), the outro follows with the move's blow.
        EXPECT_EQ(r.Lines("state 35 -> 36"), 1u);
        // The trailing space keeps \"kMsg_WebStrikeSlamEnded\" from being counted here; that
        // message must still be absent at this point.
        EXPECT_GE(r.Lines("kMsg_WebStrikeSlam "), 1u);
        EXPECT_GE(r.Lines("kMsg_StorePendingHit"), 1u);
        EXPECT_EQ(r.Lines("kMsg_WebStrikeSlamEnded"), 0u);
        r.sb.BeginFrame();
        // The outro is left by request, since it is the leaving that tells the target the slam has
        // ended.
        const uint32_t idle = kHeroState_Idle;
        r.sb.Send(r.hero, SpecialsHeroForTest::kTestMsg_Request, SpBytes(&idle, 4));
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("state 36 -> 4"), 1u) << r.sb.TraceText();
        EXPECT_GE(r.Lines("kMsg_WebStrikeSlamEnded"), 1u);
    });
}

TEST(HeroStrikeEndsSandbox, ThePunchOnAPerchCarriesTheHeroAMetreAboveItsTarget) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.PlaceDummy(0.0f, 0.0f, 3.0f);
        r.Enter(kHeroState_WebStrikePunchPerch);
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("state 4 -> 34"), 1u) << r.sb.TraceText();
        // The dummy stands on no perch: the goal is the target itself, 1 m up (no animation to
        // share the way: there at once).
        BUVector3 pos, front;
        HeroFrame(r, pos, front);
        EXPECT_NEAR(pos.z, 3.0f, 0.1f);
        EXPECT_NEAR(pos.y, 1.0f, 0.1f);
    });
}

// The area manager with the sphere cast answered from the objects' positions.
void AddAreaManager(SpecialsRun& r) {
    const sandbox::Obj manager = r.sb.Spawn("AoeManager", {}, {.package = 2, .name = "0x10EE7642"});
    (void)manager;
    r.sb.Step();
    // The list is captured by value because the answer is called long after this function has
    // returned. It holds the dummy's handle and not its position, so a test may move the dummy
    // after this call.
    const std::vector<uint32_t> objects = {r.sb.Handle(r.dummy)};
    r.sb.Answer("APIPhysic.SphereCast", [objects](const sandbox::Call& c) -> std::optional<sandbox::Value> {
        // A cast without its record finds nothing rather than reading through a null pointer.
        if (c.values.empty() || c.values[0].p == nullptr) return sandbox::Value::Int(0);
        const PSSphereCastIn in = *static_cast<const PSSphereCastIn*>(c.values[0].p);
        uint32_t found = 0;
        for (const uint32_t h : objects) {
            BUVector3 p;
            gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
            // Measured to the object's position as a point, with no size of its own; one exactly
            // on the radius still counts as found.
            if ((p - in.vCentre).Length() > in.fRadius) continue;
            // The hit goes back to the requester during the cast, before the count is returned.
            // The user word, centre and radius are copied from the request so that the requester
            // can tell which blow the hit belongs to.
            SphereCastHit_MsgData msg;
            msg.hObject = h;
            msg.uiUser = in.uiUser;
            msg.vCentre = in.vCentre;
            msg.fRadius = in.fRadius;
            gpAPILogic->SendMessage(in.hRequester, nullptr, 108, &msg);
            ++found;
        }
        return sandbox::Value::Int(found);
    });
}

TEST(HeroAreaBlowSandbox, TheManagerAsksTheHeroAboutEachObjectAndOnlyAcceptedOnesAreHit) {
    struct Case {
        const char* name;
        uint32_t kind;
        float halfAngle;
        float x, z;
        uint32_t hits;
        uint32_t recorded;
        const char* line;
    } cases[] = {
        {"kind 1 inside: hit and recorded", 1, 180.0f, 0.0f, 2.0f, 1, 1, "aoe 40 hit DummyG"},
        {"kind 0 inside: no blow, not recorded", 0, 180.0f, 0.0f, 2.0f, 0, 0, "aoe node 40"},
        {"kind 2 inside: no blow, recorded", 2, 180.0f, 0.0f, 2.0f, 0, 1, "aoe node 40"},
        {"kind 1 beside a 30 degree blow: refused", 1, 30.0f, 2.0f, 0.5f, 0, 0, "aoe 40 refused DummyG"},
        {"kind 1 beyond the radius: not touched", 1, 180.0f, 0.0f, 4.0f, 0, 0, "aoe node 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SpecialsRun r;
            AddAreaManager(r);
            r.PlaceDummy(c.x, 0.0f, c.z);
            CombatAreaDef area;
            area.bPresent = true;
            area.fRadius = 3.0f;
            area.fHorizontalHalfAngle = c.halfAngle;
            // The band of 5 m up and down leaves height out of the question, so radius and angle
            // alone decide.
            area.fUpper = 5.0f;
            area.fLower = -5.0f;
            area.uiValue = c.kind;
            r.H().SetAreaMove(area, 40);
            r.sb.BeginFrame();
            r.sb.Send(r.hero, kMsg_TriggerAOE);
            // The blow passes from the hero to the manager, to the cast, back to the hero and on
            // to the dummy; three frames give that chain time to finish.
            for (int i = 0; i < 3; ++i) r.sb.Step();
            EXPECT_EQ(r.Lines(c.line), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Lines("dummy DummyG hit node 40"), c.hits);
            EXPECT_EQ(r.H().GetAreaHitList().Count(), c.recorded);
        });
    }
}

TEST(HeroAreaBlowSandbox, AMoveWithoutAnAreaRecordOrAQuestionWithoutItsHitDoesNothing) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        AddAreaManager(r);
        r.PlaceDummy(0.0f, 0.0f, 2.0f);
        r.H().SetAreaMove(CombatAreaDef(), 41);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_TriggerAOE);
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("aoe node 41 without an area record"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("dummy DummyG hit"), 0u);
        // Asks the hero directly about an object for which no hit was reported. He must return
        // false and also set the cancel byte, so that whoever asked can read the refusal from the
        // query itself.
        AoePreHitQueryData query;
        query.hObject = r.sb.Handle(r.dummy);
        query.uiUserWord = 1;
        EXPECT_FALSE(r.H().ProcessAOEHitQuery(&query));
        EXPECT_NE(query.ucCancel, 0);
    });
}

std::vector<uint8_t> EventBytes(uint32_t id) {
    // The braces zero the other fields, so the event carries nothing but its id.
    AnimEvent_MsgData event{};
    event.uiEventId = id;
    return SpBytes(&event, sizeof event);
}

TEST(HeroStrikeEndsSandbox, TheStrikesBlowLandsOnceAndItsCheckWithoutATargetEndsItInTheAir) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.PlaceDummy(0.0f, 0.0f, 4.0f);
        const uint32_t words[2] = {r.sb.Handle(r.dummy), 0u};
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_DemoWebStrike, SpBytes(words, sizeof words));
        r.sb.Step();
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_WebStrike)) << r.sb.TraceText();
        // (A move current, so that the blow goes out.)
        r.H().SetTarget(r.sb.Handle(r.dummy), 31);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_AnimEvent, EventBytes(0x3679CD36u));
        r.sb.Step();
        EXPECT_EQ(r.Lines("dummy DummyG hit"), 1u) << r.sb.TraceText();
        // The target answers neither check: the strike goes on.
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_AnimEvent, EventBytes(0x63F98678u));
        r.sb.Step();
        EXPECT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_WebStrike));
        // Without a target the check sets the hero upright into the in-air outro.
        r.H().SetTarget(kInvalidGameObjHandle, 31);
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_AnimEvent, EventBytes(0x63F98678u));
        r.sb.Step();
        r.sb.Step();
        EXPECT_EQ(r.Lines("state 31 -> 33"), 1u) << r.sb.TraceText();
    });
}

// A dummy struck by a blow of force 4: one aimed up or of the air-launch type 3 is thrown up fast
// enough to rise 1.5 m or more in free flight (g 10 m/s²) and flies undamped; a flat one of the
// same force only gets the small lift of every blow; the air launch goes straight up.
TEST(HeroSpecials, AnUpwardBlowLaunchesTheDummy) {
    struct Row {
        float dir[3];
        uint32_t type;
        bool launched;
    };
    // The first three rows share type 2 and differ in direction, so the upward part decides. The
    // last has the flat direction of the second but type 3, so there the type decides.
    for (const Row& row : {Row{{0.0f, 1.0f, 0.0f}, 2, true}, Row{{0.0f, 0.0f, 1.0f}, 2, false},
                           Row{{0.0f, 1.0f, 1.0f}, 2, true}, Row{{0.0f, 0.0f, 1.0f}, 3, true}}) {
        test::RunInChildProcess([&row] {
            SpecialsRun r;
            std::vector<std::string> velocities;
            // Keeps the arguments of each velocity call as text. The blow is handled while it is
            // being sent and no frame is stepped afterwards, so the last entry is the velocity the
            // blow gave.
            r.sb.Answer("APIPhysic.SetLinearVelocity", [&velocities](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                velocities.push_back(c.args);
                return sandbox::Value::Int(0);
            });
            HitData hit;
            hit.iDamage = 10;
            hit.fForce = 4.0f;
            hit.uiType = row.type;
            std::memcpy(hit.afDirection, row.dir, sizeof hit.afDirection);
            uint8_t bytes[HitData::kWireSize];
            hit.ToBytes(bytes);
            r.sb.BeginFrame();
            r.sb.Send(r.dummy, kMsg_HitData, SpBytes(bytes, sizeof bytes));
            ASSERT_FALSE(velocities.empty());
            const size_t at = velocities.back().find("y=");
            ASSERT_NE(at, std::string::npos) << velocities.back();
            // Skips the two characters of \"y=\" and lets strtof stop at the next comma:
            // \"x=0,y=8,z=0\" gives 8.
            const float up = std::strtof(velocities.back().c_str() + at + 2, nullptr);
            if (row.type == 3) EXPECT_NE(velocities.back().find("x=0,y=8,z=0"), std::string::npos) << velocities.back();
            if (row.launched) {
                // The height of free flight is v * v / (2 * g). For the air launch's 8 m/s that is
                // 64 / 20 = 3.2 m; the limit of 1.5 m needs about 5.5 m/s.
                EXPECT_GE(up * up / (2.0f * 10.0f), 1.5f) << velocities.back();
            } else {
                EXPECT_FLOAT_EQ(up, DemoCombatDummy::kPushUp);
            }
            EXPECT_EQ(r.Lines("dummy DummyG launched"), row.launched ? 1u : 0u);
        });
    }
}

TEST(HeroAerialSandbox, TheDisplacementEndsAnUpdateAfterItsFollowPointReachesTheGoalThenTheOutroFollowsAndTheCameraIsToldTheGoal) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        r.StartAerialAttackOnHungDummy();
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_AerialAttack)) << r.sb.TraceText();
        // Copied before any more frames run, so the camera's answer is compared with the goal as
        // it was at the start.
        const BXVector3 goal = r.H().GetAerialPath().vGoal;
        EXPECT_NEAR(goal.y, 2.0f, 0.05f);
        EXPECT_NEAR(goal.z, 1.5f, 0.05f);
        // What the aerial camera is told: the displacement's goal.
        BXVector3 point;
        r.sb.BeginFrame();
        // The handler writes into point while the message is being sent, so the value can be read
        // on the next line.
        gpAPILogic->SendMessage(r.sb.Handle(r.hero), nullptr, kMsg_GetAerialAttackPoint, &point);
        EXPECT_NEAR((point - goal).Length(), 0.0f, 1e-4f);
        // 0.25 s of displacement: the end is reported once, in the update after the one that put
        // the follow point on the goal (the physics step between carries the body there).
        uint32_t onGoal = 0, ended = 0, outro = 0;
        // 0.25 s is 7.5 frames, so the goal is due at about the eighth; 20 frames leave room for
        // the outro and end the loop if it never comes. Each of the three marks keeps the first
        // frame in which its event was seen.
        for (uint32_t f = 1; f <= 20 && outro == 0; ++f) {
            r.sb.Step();
            if (onGoal == 0 && r.H().GetAerialPath().fTimer >= 0.25f) onGoal = f;
            if (ended == 0 && r.Lines(" aerial end ") == 1) ended = f;
            if (r.H().GetCurrentState(0) == kHeroState_AerialAttackOutro) outro = f;
        }
        // Later than the first frame, so the hero travelled and wasn't simply put on the goal.
        ASSERT_GT(onGoal, 1u) << r.sb.TraceText();
        EXPECT_EQ(ended, onGoal + 1);
        EXPECT_EQ(r.Lines(" aerial end "), 1u);
        // (Its sequence without animations has reached its last element at once.)
        EXPECT_GT(outro, ended) << r.sb.TraceText();
        EXPECT_EQ(r.Lines("state 70 -> 71"), 1u);
    });
}

TEST(HeroAerialSandbox, TheAttackCarriesTheHeroWithoutRootMotionWaitsForTheComboOpenToChainAndALeaveForADoubleJumpHandsOneToSpend) {
    test::RunInChildProcess([] {
        SpecialsRun r;
        // Given before the attack starts, so the zero found further down proves that the attack's
        // entry cleared it.
        r.H().SetRootMotionVelocity(BXVector3(1.0f, 2.0f, 3.0f));
        r.StartAerialAttackOnHungDummy();
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_AerialAttack)) << r.sb.TraceText();
        // Air control 8; redirector, damper and follow position without root motion; the root
        // motion's velocity zero; the redirector's stored context 17, its live one left alone.
        EXPECT_EQ(r.H().GetAirControlMode(), 8u);
        const std::vector<sandbox::Call> contexts = r.sb.Calls("APIPhysic.SetContext");
        ASSERT_FALSE(contexts.empty());
        // Cuts out what follows the last comma and compares it whole, so a value that merely ends
        // in 14 doesn't pass.
        EXPECT_EQ(contexts.back().args.substr(contexts.back().args.rfind(',') + 1), "14") << contexts.back().args;
        // The redirector's 17 may be stored but must not be applied by a live call while the
        // attack runs; the stored values are read through their own getters below.
        for (const sandbox::Call& c : r.sb.Calls("APIPhysic.ModuleSetContext")) EXPECT_EQ(c.args.find(",17"), std::string::npos);
        EXPECT_EQ(r.H().GetStatePhysicContext(kHeroState_AerialAttack), 14u);
        EXPECT_EQ(r.H().GetCombatFlow().vMoveByAnimVelocity.SquaredLength(), 0.0f);
        EXPECT_EQ(r.H().GetStoredModuleContext(1), 17u);
        EXPECT_EQ(r.H().GetStoredModuleContext(0), 1u);
        // Chaining from it waits for the combo-open event; the web strike's entry forgets it.
        EXPECT_FALSE(r.H().IsComboOpened());
        AnimEvent_MsgData event{};
        event.uiEventId = 0xC0323521u;
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_AnimEvent, SpBytes(&event, sizeof event));
        EXPECT_TRUE(r.H().IsComboOpened());
        // The combo is open at this point, so the false found after the frame must come from
        // entering the web strike.
        r.Enter(kHeroState_WebStrike);
        r.sb.Step();
        ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_WebStrike)) << r.sb.TraceText();
        EXPECT_FALSE(r.H().IsComboOpened());
    });
    // Left for a double jump, the attack hands it one to spend; left otherwise, nothing changes.
    for (const uint32_t next : {uint32_t(kHeroState_DoubleJump), uint32_t(kHeroState_Fall)}) {
        SCOPED_TRACE(next);
        test::RunInChildProcess([next] {
            SpecialsRun r;
            r.StartAerialAttackOnHungDummy();
            ASSERT_EQ(r.H().GetCurrentState(0), uint32_t(kHeroState_AerialAttack));
            // Spent first, so that a jump available afterwards was handed out by the exit. For the
            // fall the flag must stay false.
            r.H().SpendDoubleJump();
            r.H().LeaveAerialAttack(next);
            EXPECT_EQ(r.H().DoubleJumpAvailable(), next == kHeroState_DoubleJump);
        });
    }
}

TEST(HeroSpecials, ALaunchedDummyToldToDropItsGravityHangsUntilTheHangRunsOutOrABlowLands) {
    struct Row {
        const char* name;
        bool launched, blow;
        uint32_t offFrames;  // the frames its gravity stays off
    };
    for (const Row& row : {Row{"launched: the hang runs out after 1 s", true, false, 30},
                           Row{"launched: a blow ends it at once", true, true, 0},
                           Row{"standing: no hang, gravity back at its next update", false, false, 1}}) {
        SCOPED_TRACE(row.name);
        test::RunInChildProcess([&row] {
            SpecialsRun r;
            std::vector<std::string> velocities;
            r.sb.Answer("APIPhysic.SetLinearVelocity", [&velocities](const sandbox::Call& c) -> std::optional<sandbox::Value> {
                velocities.push_back(c.args);
                return std::nullopt;
            });
            const DemoCombatDummy* dummy = sandboxtest::LogicOf<DemoCombatDummy>(r.sb, r.dummy);
            ASSERT_NE(dummy, nullptr);
            HitData hit;
            hit.iDamage = 10;
            hit.fForce = 4.0f;
            hit.uiType = row.launched ? 3 : 2;
            uint8_t bytes[HitData::kWireSize];
            hit.ToBytes(bytes);
            r.sb.BeginFrame();
            r.sb.Send(r.dummy, kMsg_HitData, SpBytes(bytes, sizeof bytes));
            // Sent in the same frame as the blow, before any update, so the dummy is still in the
            // state the blow put it in.
            r.sb.Send(r.dummy, kMsg_DisableGravity);
            EXPECT_TRUE(dummy->GravityOff());
            EXPECT_EQ(dummy->Hanging(), row.launched);
            EXPECT_EQ(r.Lines("dummy DummyG hangs at"), row.launched ? 1u : 0u) << r.sb.TraceText();
            // Hanging, it stands still.
            ASSERT_FALSE(velocities.empty());
            // The blow gave the dummy a velocity of its own, so a last entry of zero means that
            // the hang stopped it.
            if (row.launched) EXPECT_NE(velocities.back().find("x=0,y=0,z=0"), std::string::npos) << velocities.back();
            if (row.blow) {
                hit.uiType = 2;
                hit.fForce = 1.0f;
                // The bytes are a copy made earlier, so they have to be written again after the
                // type and force change.
                hit.ToBytes(bytes);
                r.sb.Send(r.dummy, kMsg_HitData, SpBytes(bytes, sizeof bytes));
            }
            uint32_t off = 0;
            // The limit of 60 frames is twice the hang, so gravity that never comes back ends the
            // loop and fails the check on the count.
            for (uint32_t f = 0; f < 60 && dummy->GravityOff(); ++f, ++off) r.sb.Step();
            EXPECT_NEAR(double(off), double(row.offFrames), 1.0) << r.sb.TraceText();
            EXPECT_FALSE(dummy->Hanging());
        });
    }
}

TEST(HeroTimeParadoxSandbox, ItsInputFiresTheAttackOnlySpawnedAliveUnlockedArmedAndWithTheManagerReady) {
    struct Row {
        const char* name;
        uint8_t spawn;
        bool unlocked, ready, pressed, armed, fires;
    } rows[] = {
        {"every condition met", 2, true, true, true, true, true},
        {"not spawned", 1, true, true, true, true, false},
        {"reward 65 locked", 2, false, true, true, true, false},
        {"the manager not ready (no flux)", 2, true, false, true, true, false},
        {"no input", 2, true, true, false, true, false},
        {"disarmed since the last attack", 2, true, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::RunInChildProcess([&row] {
            SpecialsRun r;
            const sandbox::Obj manager = r.sb.Spawn("TimeParadoxManager", tools::FluxBlock());
            r.sb.Step();
            // (The flux's own reward; the manager's set below does not ask for it.)
            ChallengeManager::smRewardDesc[BaseHeroVK::kReward_TimeParadoxAttack].ucFlags = row.unlocked ? 1 : 0;
            // Neither the lock nor the cheat may have a say here, which leaves the flux sent below
            // as what makes the manager ready or not: 100 or 0.
            TimeParadoxManager::smbLocked = 0;
            TimeParadoxManager::smbInfiniteFluxCheatOn = 0;
            uint32_t flux = row.ready ? 100 : 0;
            r.sb.BeginFrame();
            r.sb.Send(manager, kMsg_SetFlux, SpBytes(&flux, 4));
            if (!row.armed) {
                // Disarms the hero the way play does, by one attack. That attack writes a bar line
                // of its own, which is why the count is taken after it and subtracted.
                r.sb.Send(r.hero, kMsg_TimeParadoxAttack);
                ASSERT_FALSE(r.H().IsTimeParadoxArmed());
            }
            r.sb.Step();
            GameManager::smuiSpawnStatus = row.spawn;
            const uint32_t before = r.Lines(" time paradox bar ");
            r.sb.World().SetInputMask(0xFFFFFFFFu);
            // (Pressed in this frame: down against the last one.)
            r.sb.BeginFrame();
            // Down for one frame and up in the next, so a press may fire once and must not repeat.
            r.sb.World().SetInput(BaseHeroVK::kInput_TimeParadoxAttack, row.pressed ? 1.0f : 0.0f);
            r.sb.Step();
            r.sb.World().SetInput(BaseHeroVK::kInput_TimeParadoxAttack, 0.0f);
            r.sb.Step();
            EXPECT_EQ(r.Lines(" time paradox bar ") - before, row.fires ? 1u : 0u) << r.sb.TraceText();
            if (row.fires) EXPECT_FALSE(r.H().IsTimeParadoxArmed());
        });
    }
}

TEST(HeroTimeParadoxSandbox, TheAttackStartsTheTimerWhoseEndArmsItAgain) {
    test::RunInChildProcess([] {
        // The hero's second tuning time (the timer's interval): 0.5 s (and the ground distances
        // a block must hold in range).
        tools::ParamBlockBuilder tuning(0x290);
        // Byte 100 of the block, the float at index 25. At 30 frames a second its 0.5 s makes 15
        // frames.
        tuning.F32(25 * 4, 0.5f);
        tuning.F32(BaseHeroVK::kParam_GroundedDistance, BaseHeroVK::kDefaultGroundedDistance);
        tuning.F32(BaseHeroVK::kParam_AirborneDistance, BaseHeroVK::kDefaultAirborneDistance);
        SpecialsRun r(4, tuning.Bytes());
        r.sb.BeginFrame();
        r.sb.Send(r.hero, kMsg_TimeParadoxAttack);
        // Checked without stepping a frame: the attack disarms itself while the message is
        // handled, which is what turns away the second one sent in the same frame.
        EXPECT_FALSE(r.H().IsTimeParadoxArmed());
        EXPECT_EQ(r.Lines(" time paradox bar "), 1u);
        // A second one before the timer's end does nothing.
        r.sb.Send(r.hero, kMsg_TimeParadoxAttack);
        EXPECT_EQ(r.Lines(" time paradox bar "), 1u);
        uint32_t frames = 0;
        // The limit of 30 frames is twice the interval, so a timer that never fires fails the
        // check below and doesn't hang the test.
        for (; frames < 30 && !r.H().IsTimeParadoxArmed(); ++frames) r.sb.Step();
        EXPECT_TRUE(r.H().IsTimeParadoxArmed()) << r.sb.TraceText();
        EXPECT_NEAR(double(frames), 15.0, 2.0);
    });
}

}  // namespace
