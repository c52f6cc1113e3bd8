// The robot kinds of the human enemy and their modules: the strike's root-motion scale, the
// combo's blows by class, the grenade's speed search, the beam's blind ray, the grab module's
// rules (range and height, intro scale, closing-in speed and turn with their zero and
// one-frame cases), the impale's impulse and direction; on the logic sandbox the order rows of
// the four kinds, the combos, the Blocker's third block, the beam's re-aim every 11th update,
// a grab of a target that refuses and an impale that ends after 0.2 s.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/GrabModule.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebImpaleModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Support/ChildProcess.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Tests/GameAssets/GameLogic/HumanEnemyRun.h"

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One robot of a class with the hero ahead as its target.
struct RobotRun : humanrun::HumanEnemyRun {
    // The enemy's knowledge bank keeps the address of this record, so a run must not be copied or
    // moved while its enemy is in use.
    AITargetRecord target;
    RobotRun(const char* name, uint32_t enemyClass, float heroDistance = 3.0f) : HumanEnemyRun(name) {
        enemy = sb.Spawn("EnemyHuman", humanrun::HumanBlock(enemyClass), sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Hero", 2);
        Begin();
        const uint32_t hero = sb.Handle(sb.Find("Hero"));
        const BUVector3 heroPos(0.0f, 0.0f, heroDistance);
        gpAPIGameObj->SetPos(hero, nullptr, nullptr, nullptr, &heroPos);
        target.hTarget = hero;
        // The same place goes to the game object, the record and the bank, so the target stands in
        // one spot whichever of them a state reads. The aim point lies one metre higher.
        target.Place(BXVector3(0.0f, 0.0f, heroDistance));
        As([&](EnemyHuman& e) {
            e.mKnowledgeBank.mpTarget = &target;
            e.mKnowledgeBank.mfTargetDistance = heroDistance;
            e.mKnowledgeBank.mvTargetPos = BXVector3(0.0f, 0.0f, heroDistance);
            e.mKnowledgeBank.mvTargetAimPos = BXVector3(0.0f, 1.0f, heroDistance);
        });
        sb.Step();
    }
};

// A grab target that agrees to be grabbed, is no decoy, takes external control (unless told to
// refuse it) and names its controller.
class GrabTargetScript : public BaseLogic {
public:
    // Static because the class factory makes the instance and the tests hold no pointer to it.
    // This switch and the controller below are set from outside to steer the answers, and they
    // last as long as the process.
    static inline bool sbRefuse = false;
    static inline uint32_t suiOtherController = 0xFFFFFFFFu;
    explicit GrabTargetScript(void* data) : BaseLogic(0, data) {}
    // Answers are written through the payload pointer, as a byte or a 32-bit word depending on the
    // message, and 1 is returned for a message handled here. The rest goes to BaseLogic.
    int32_t HandleMessage(uint32_t message, void* data) override {
        switch (message) {
            case kMsg_CanBeGrabbed: *static_cast<uint8_t*>(data) = 1; return 1;
            case kMsg_IsDecoy: *static_cast<uint8_t*>(data) = 0; return 1;
            case kMsg_GetMainPrimitive: *static_cast<uint32_t*>(data) = 0; return 1;
            case kMsg_GetExternalController:
                // A controller set from outside goes before the script's own, which plays a target
                // that somebody else has taken over.
                std::memcpy(data, suiOtherController != 0xFFFFFFFFu ? &suiOtherController : &muiController, 4);
                return 1;
            case kMsg_ExternalControl: {
                // The payload is the controller in bytes 0 to 3 and a start flag in byte 4. A
                // refusal leaves the controller as it was but still returns 1, so the sender
                // cannot tell it from the return value and has to ask with
                // kMsg_GetExternalController.
                uint32_t controller = 0;
                std::memcpy(&controller, data, 4);
                const uint8_t start = static_cast<const uint8_t*>(data)[4];
                if (!sbRefuse) muiController = start != 0 ? controller : 0xFFFFFFFFu;
                ++suiControlMessages;
                return 1;
            }
            default: return BaseLogic::HandleMessage(message, data);
        }
    }
    // Counts starts, releases and refused requests alike.
    static inline uint32_t suiControlMessages = 0;
    uint32_t muiController = 0xFFFFFFFFu;
};
// Supplies GLInstanciateGrabTargetScript, which GrabRun registers under the class name.
GL_LOGIC_FACTORY(GrabTargetScript)

// A Cleaner half a metre behind the scripted target.
struct GrabRun : humanrun::HumanEnemyRun {
    AITargetRecord target;
    // Carries the grab through its intro, so that with an agreeing target a test begins in the
    // hold. The script class is registered first because the target is spawned by that class name.
    // Static switches meant to affect the intro have to be set before construction.
    explicit GrabRun(const char* name) : HumanEnemyRun(name) {
        GLAddLogicClass("GrabTargetScript", &GLInstanciateGrabTargetScript);
        enemy = sb.Spawn("EnemyHuman", humanrun::HumanBlock(10), sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        const sandbox::Obj t = sb.Spawn("GrabTargetScript", {}, sandbox::SpawnOptions{.package = 2, .name = "Target"});
        // With this fixed answer to mass queries the trace lines about saved and restored masses
        // hold known numbers.
        sb.Answer("APIPhysic.GetMass", [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(100.0); });
        Begin();
        const uint32_t h = sb.Handle(t);
        const BUVector3 pos(0.0f, 0.0f, 0.5f);
        gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &pos);
        target.hTarget = h;
        target.Place(BXVector3(0.0f, 0.0f, 0.5f));
        As([&](EnemyHuman& e) {
            e.mKnowledgeBank.mpTarget = &target;
            e.mKnowledgeBank.mfTargetDistance = 0.5f;
        });
        GoTo(EnemyHuman::kState_Cleaner_Grab);
        sb.Step();
        // The intro's three animations end one after the other.
        for (uint32_t entry : {GrabModule::kAnimIntro, GrabModule::kAnimClosingIn, GrabModule::kAnimHoldCloses}) {
            // An update follows each ended animation, so the module can move on to its next phase
            // before that phase's animation is ended in turn.
            End(entry);
            sb.Step();
        }
    }
};

}  // namespace

TEST(EnemyRobots, StrikeRootScaleStopsShortAndIsCappedAtThree) {
    struct Case {
        float distance, displacement, shortBy, scale;
    };
    // The scale is (distance - shortBy) / displacement, held to 0..3. (2.25 - 0.25) / 1 = 2, and
    // 9.75 is cut to 3. A target nearer than shortBy gives 0 instead of a step back. Zero
    // displacement ends at the cap, while a NaN distance or an infinite displacement gives 0.
    const Case rows[] = {{0.25f, 1.0f, 0.25f, 0.0f}, {0.1f, 1.0f, 0.25f, 0.0f},  {2.25f, 1.0f, 0.25f, 2.0f},
                         {10.0f, 1.0f, 0.25f, 3.0f}, {3.0f, 0.0f, 1.0f, 3.0f},   {kNan, 1.0f, 0.25f, 0.0f},
                         {2.0f, kInf, 0.25f, 0.0f}};
    for (const Case& c : rows) {
        EXPECT_NEAR(EnemyHuman::StrikeRootScale(c.distance, c.displacement, c.shortBy), c.scale, 1e-4f) << c.distance << " " << c.displacement;
    }
}

TEST(EnemyRobots, CombosByClass) {
    struct Case {
        uint32_t enemyClass, blows;
    };
    // Classes 35 and 37 strike twice, 36 and 38 three times, the other listed ones once. The
    // sandbox combo test plays 1, 35 and 36 through.
    for (const Case& c : {Case{1, 1}, Case{13, 1}, Case{10, 1}, Case{35, 2}, Case{37, 2}, Case{36, 3}, Case{38, 3}}) {
        EXPECT_EQ(EnemyHuman::ComboBlows(c.enemyClass), c.blows) << c.enemyClass;
    }
}

TEST(EnemyRobots, TheGrenadeTakesTheFirstSpeedThatSolvesElseAStraightThrowAt20) {
    const BXVector3 from(0.0f, 1.5f, 0.0f), gravity(0.0f, -10.0f, 0.0f);
    struct Case {
        BXVector3 to;
        bool straight;
    };
    // At speed 20 and gravity 10 a throw carries about 20 * 20 / 10 = 40 metres on level ground.
    // So 8 and 30 metres can be reached by an arc and 200 cannot.
    for (const Case& c : {Case{BXVector3(0.0f, 0.0f, 8.0f), false}, Case{BXVector3(0.0f, 0.0f, 30.0f), false},
                          Case{BXVector3(0.0f, 0.0f, 200.0f), true}}) {
        BXVector3 v;
        const float speed = EnemyHuman::GrenadeThrowSpeed(from, c.to, &v);
        EXPECT_NEAR(std::sqrt(v.SquaredLength()), speed, 1e-3f);
        if (c.straight) {
            EXPECT_EQ(speed, 20.0f);
            // The fallback flies along the line from hand to target, so its z part is 20 times the
            // share of z in that line's length.
            EXPECT_NEAR(v.z, 20.0f * c.to.z / std::sqrt((c.to - from).SquaredLength()), 1e-3f);
            continue;
        }
        // No smaller whole speed from 2 up solves.
        for (float s = 2.0f; s < speed; s += 1.0f) {
            // The solver reports "no solution" as a zero vector, hence the test of the squared
            // length.
            EXPECT_EQ(PhysicUtil::GetIdealVelocityForFixedSpeed(from, c.to, s, gravity, true, false).SquaredLength(), 0.0f) << s;
        }
        EXPECT_GT(PhysicUtil::GetIdealVelocityForFixedSpeed(from, c.to, speed, gravity, true, false).SquaredLength(), 0.0f);
    }
}

TEST(EnemyRobots, ADampedBeamRunsFiftyMetresTheSameWay) {
    const BXVector3 from(0.0f, 1.0f, 0.0f), aim(3.0f, 1.0f, 4.0f);
    // The aim is (3, 0, 4) away, a length of 5. The damped beam stretches that tenfold to 50
    // metres, which makes (30, 0, 40).
    const BXVector3 seen = EnemyHuman::BeamVector(from, aim, false), blind = EnemyHuman::BeamVector(from, aim, true);
    EXPECT_NEAR(seen.x, 3.0f, 1e-5f);
    EXPECT_NEAR(seen.z, 4.0f, 1e-5f);
    EXPECT_NEAR(std::sqrt(blind.SquaredLength()), 50.0f, 1e-3f);
    EXPECT_NEAR(blind.x, 30.0f, 1e-3f);
    EXPECT_NEAR(blind.z, 40.0f, 1e-3f);
    // With start and aim in one point there is no direction to stretch. The beam must still be 50
    // metres long, whichever way it runs.
    EXPECT_NEAR(std::sqrt(EnemyHuman::BeamVector(from, from, true).SquaredLength()), 50.0f, 1e-3f);
}

TEST(GrabModule, GrabAllowedByAgreementRangeAndHeight) {
    struct Case {
        const char* name;
        bool agrees;
        BXVector3 target;
        bool allowed;
    };
    // The range is passed squared: 9 means 3 metres, and 3.1 squared is 9.61. The two rows with a
    // height of 1.2 have a squared distance of 2.44, well in range, so it is the height that
    // refuses them.
    const Case rows[] = {{"in front", true, BXVector3(0, 0, 2), true},     {"1.0 above", true, BXVector3(0, 1.0f, 2), true},
                         {"1.2 above", true, BXVector3(0, 1.2f, 1), false}, {"1.2 below", true, BXVector3(0, -1.2f, 1), false},
                         {"out of range", true, BXVector3(0, 0, 3.1f), false}, {"refuses", false, BXVector3(0, 0, 1), false}};
    for (const Case& c : rows) EXPECT_EQ(GrabModule::GrabAllowedAt(c.agrees, BXVector3(0, 0, 0), c.target, 9.0f), c.allowed) << c.name;
}

TEST(GrabModule, IntroScaleApproachSpeedAndTurnStayFinite) {
    // The expected values fit (distance - 0.1) / displacement with a floor of 0.01: 3.0 / 1.5 = 2
    // and 1.5 / 1.5 = 1, while 0.05 would turn negative and gets the floor.
    EXPECT_NEAR(GrabModule::IntroScale(3.1f, 1.5f), 2.0f, 1e-5f);
    EXPECT_NEAR(GrabModule::IntroScale(1.6f, 1.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(GrabModule::IntroScale(0.05f, 1.5f), 0.01f, 1e-6f);
    // A zero divisor must not come out as infinity, since the scale would carry it into the
    // motion.
    EXPECT_TRUE(std::isfinite(GrabModule::IntroScale(2.0f, 0.0f)));
    // A closing-in animation without duration places the owner at once: no speed.
    for (float duration : {0.0f, -1.0f, kNan}) EXPECT_EQ(GrabModule::ApproachSpeed(2.0f, duration), 0.0f) << duration;
    // The approach ends half a metre short of the target: (2.5 - 0.5) / 1.0 = 2.
    EXPECT_NEAR(GrabModule::ApproachSpeed(2.5f, 1.0f), 2.0f, 1e-5f);
    // The turn: its share of the remaining time, the whole rest when at most a frame is left.
    const float dt = 1.0f / 30.0f;
    // One radian with half a second left turns at 2 radians a second, which is about 0.067 in a
    // frame of 1/30 s.
    EXPECT_NEAR(GrabModule::TurnStep(1.0f, 0.5f, dt), 1.0f / 0.5f * dt, 1e-6f);
    for (float remaining : {dt, 0.0f, -0.2f, kNan}) EXPECT_EQ(GrabModule::TurnStep(1.0f, remaining, dt), 1.0f) << remaining;
    // An angle that is not finite gives no turn at all, even with time left.
    EXPECT_EQ(GrabModule::TurnStep(kInf, 0.5f, dt), 0.0f);
}

TEST(GrabModule, TuningThatIsNotFiniteIsRefused) {
    GrabModule::Tuning t;
    EXPECT_TRUE(t.Valid());
    t.afMashing[3] = kNan;
    EXPECT_FALSE(t.Valid());
    // Back to the defaults first; otherwise the NaN from above would cause the second refusal and
    // the infinite range would go untested.
    t = GrabModule::Tuning();
    t.fGrabRangeSq = kInf;
    EXPECT_FALSE(t.Valid());
}

TEST(WebImpaleModule, ImpulseDirectionAndForce) {
    WebImpaleModule m;
    // A vertical hit has no horizontal part to normalise, so the direction falls back to +x. The
    // next call shows the normal case, where length 2 becomes 1.
    m.SetHitDirection(BXVector3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(m.mvHitDirection.x, 1.0f);
    m.SetHitDirection(BXVector3(0.0f, 0.0f, -2.0f));
    EXPECT_NEAR(m.mvHitDirection.z, -1.0f, 1e-6f);
    struct Case {
        float force, factor;
    };
    for (const Case& c : {Case{2.0f, 2.0f}, Case{kNan, 1.0f}, Case{kInf, 1.0f}}) {
        // The horizontal part is the direction times 1500, so 0.6 gives 900 and 0.8 gives 1200;
        // the upward part is 650 whatever the direction. The force multiplies all three, and one
        // that is not finite counts as 1.
        const BXVector3 i = WebImpaleModule::Impulse(BXVector3(0.6f, 0.0f, 0.8f), c.force);
        EXPECT_NEAR(i.x, 900.0f * c.factor, 1e-2f) << c.force;
        EXPECT_NEAR(i.y, 650.0f * c.factor, 1e-2f) << c.force;
        EXPECT_NEAR(i.z, 1200.0f * c.factor, 1e-2f) << c.force;
    }
}

TEST(EnemyRobotsSandbox, OrderRowsOfTheFourKinds) {
    // Marks an order type for which the class has no state.
    constexpr uint32_t X = 0xFFFF;
    struct Case {
        uint32_t enemyClass;
        uint32_t rows[5];  // order types 3, 7, 8, 9, 10
    };
    const Case rows[] = {{1, {104, X, 99, 100, X}}, {7, {92, 102, 103, 95, 126}}, {10, {112, 113, 99, 99, 116}}, {13, {125, 111, 99, 99, 110}}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.enemyClass);
        test::RunInChildProcess([&] {
            RobotRun run("robots-rows", c.enemyClass);
            // The indices into CombatOrderStates, in the same sequence as the columns of the rows
            // above.
            const uint32_t types[5] = {3, 7, 8, 9, 10};
            for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(run.Get().CombatOrderStates[types[i]], c.rows[i]) << "order type " << types[i];
        });
    }
}

TEST(EnemyRobotsSandbox, TheComboStrikesOnceTwiceOrThriceByClassThenIdles) {
    struct Case {
        uint32_t enemyClass;
        std::vector<uint32_t> ends;  // the entries that end, in turn
        size_t blows;
    };
    // Each list is one entry longer than the number of blows, because the last entry ends the
    // combo without striking again.
    const Case rows[] = {{1, {64, 65}, 1}, {35, {64, 66, 67}, 2}, {36, {64, 66, 68, 69}, 3}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.enemyClass);
        test::RunInChildProcess([&] {
            RobotRun run("robots-combo", c.enemyClass);
            run.GoTo(EnemyHuman::kState_Android_AttackB);
            // The last entry is left out of the loop: until it ends the enemy has to stay in the
            // attack, and after it the state may change.
            for (size_t i = 0; i + 1 < c.ends.size(); ++i) {
                run.End(c.ends[i]);
                EXPECT_EQ(run.State(), EnemyHuman::kState_Android_AttackB);
            }
            run.End(c.ends.back());
            run.sb.Step();
            EXPECT_EQ(run.Count(" blow "), c.blows) << run.sb.TraceText();
            EXPECT_EQ(run.State(), BaseEnemy::kState_CombatIdle);
        });
    }
}

TEST(EnemyRobotsSandbox, TheBlockerBlocksTwiceBashesOnTheThirdAndAttackingResetsTheCount) {
    test::RunInChildProcess([] {
        RobotRun run("robots-blocker", 7);
        std::vector<uint32_t> next;
        for (int i = 0; i < 3; ++i) {
            // EnterBlock is called directly, without updates in between, so the three calls count
            // as one run of blocks. The next state is noted after each call because a later one
            // may replace it.
            run.As([&](EnemyHuman& e) {
                e.EnterBlock(0);
                next.push_back(e.GetNextState(BaseAI::kMainLayer));
            });
        }
        EXPECT_NE(next[0], EnemyHuman::kState_Blocker_QuickBash);
        EXPECT_NE(next[1], EnemyHuman::kState_Blocker_QuickBash);
        EXPECT_EQ(next[2], EnemyHuman::kState_Blocker_QuickBash);
        run.As([&](EnemyHuman& e) {
            e.EnterCombatAttack(0);
            EXPECT_EQ(e.mucBlockCount, 0);
            // The third block left the quick bash as next state. It is overwritten here, or the
            // check below could read that old value instead of the fourth block's choice.
            e.BaseAI::SetNextState(BaseEnemy::kState_CombatIdle, BaseAI::kMainLayer);
            e.EnterBlock(0);
            EXPECT_NE(e.GetNextState(BaseAI::kMainLayer), EnemyHuman::kState_Blocker_QuickBash);
        });
    });
}

TEST(EnemyRobotsSandbox, TheBeamReAimsEveryEleventhUpdateAndCoolsDownAfterItsDamageRay) {
    test::RunInChildProcess([] {
        RobotRun run("robots-beam", 13);
        run.GoTo(EnemyHuman::kState_LaserBot_DoTAttackD);
        // The beam starts when its charge animation ends.
        run.End(EnemyHuman::kAnimBeamCharge);
        std::vector<int32_t> frames;
        for (int i = 0; i < 40; ++i) run.sb.Step();
        for (const std::string& l : run.sb.Trace()) {
            // The trace line begins with 'F' and the frame number; stol reads the digits after the
            // first character.
            if (l.find("beam end") != std::string::npos && l[0] == 'F') frames.push_back(int32_t(std::stol(l.substr(1))));
        }
        ASSERT_GE(frames.size(), 3u) << run.sb.TraceText();
        // The first gap is not checked; from the second on the rhythm has to be exact.
        for (size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 11) << run.sb.TraceText();
        // Together with the 40 above this makes 130 updates, over four seconds, enough for the
        // damage ray and the cooldown that follows it.
        for (int i = 0; i < 90; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("beam damage ray"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.State(), BaseEnemy::kState_CombatIdle);
    });
}

TEST(EnemyRobotsSandbox, AGrabOfATargetThatDoesNotAgreePlaysTheIntroThenTheLossAndIdles) {
    test::RunInChildProcess([] {
        // The hero is a plain helper without GrabTargetScript, so nothing agrees to the grab.
        RobotRun run("robots-grab-refused", 10, 1.0f);
        run.GoTo(EnemyHuman::kState_Cleaner_Grab);
        run.sb.Step();
        run.End(GrabModule::kAnimIntro);
        run.sb.Step();
        EXPECT_EQ(run.Count("grab 3"), 1u) << run.sb.TraceText();
        run.End(GrabModule::kAnimLost);
        run.sb.Step();
        run.sb.Step();
        // FirstFrame gives a negative number when no line matches, so 0 or more means that the
        // change of state took place.
        EXPECT_GE(run.FirstFrame({"state 113 -> 7 (layer 2)"}), 0) << run.sb.TraceText();
        EXPECT_EQ(run.Count("grab 1"), 0u);
    });
}

TEST(EnemyRobotsSandbox, TheHoldEndsWhenMashingReachesTheReleaseValueAndBothMassesComeBack) {
    test::RunInChildProcess([] {
        GrabRun run("robots-grab-hold");
        EXPECT_EQ(run.Count("grab 1 Grabbed"), 1u) << run.sb.TraceText();
        // The hold takes the mass away and remembers both values, which the end of this test
        // expects back.
        EXPECT_EQ(run.Count("mass 0 (saved 100.0 and 100.0)"), 1u);
        EXPECT_EQ(run.Count("grab damage over time on"), 1u);
        // Without presses the hold goes on.
        for (int i = 0; i < 30; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("grab 2"), 0u);
        // The press is set again before each update, and the loop ends as soon as the release
        // shows. The limit of 150 updates, five seconds, keeps a hold that does not end from
        // hanging the test.
        for (int i = 0; i < 150 && run.Count("grab 2") == 0; ++i) {
            run.As([](EnemyHuman& e) { e.mGrabModule.mbPressOverride = e.mGrabModule.mbPressed = true; });
            run.sb.Step();
        }
        EXPECT_EQ(run.Count("grab 2 GrabThrown"), 1u) << run.sb.TraceText();
        // At least two presses must have counted, so a single one does not free the target.
        EXPECT_GE(run.Count(" mash "), 2u);
        run.End(GrabModule::kAnimThrown);
        run.sb.Step();
        run.sb.Step();
        EXPECT_GE(run.FirstFrame({"state 113 -> 62 (layer 2)"}), 0) << run.sb.TraceText();
        // Exactly once: restoring a second time would mean that two ways out of the hold both
        // clean up.
        EXPECT_EQ(run.Count("mass restored 100.0 and 100.0"), 1u);
        EXPECT_EQ(run.Count("grab releases"), 1u);
    });
}

TEST(EnemyRobotsSandbox, DeactivatingTheHoldFromOutsideRestoresTheMassesAndFreesTheTarget) {
    test::RunInChildProcess([] {
        GrabRun run("robots-grab-deactivate");
        ASSERT_EQ(run.Count("grab 1 Grabbed"), 1u) << run.sb.TraceText();
        // The state is changed from outside, without a release animation, so the clean-up has to
        // hang on leaving the state and not on the grab's own ending.
        run.GoTo(BaseEnemy::kState_CombatIdle);
        run.sb.Step();
        EXPECT_EQ(run.Count("mass restored 100.0 and 100.0"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("grab releases"), 1u);
    });
}

TEST(EnemyRobotsSandbox, ARefusedControlEndsTheGrabAndAnOvertakenOneIsNotReleased) {
    test::RunInChildProcess([] {
        // Set ahead of the run because the constructor already plays the intro in which control is
        // asked for. The value stays within this child process, so the second run starts with a
        // target that agrees.
        GrabTargetScript::sbRefuse = true;
        GrabRun run("robots-grab-refused-control");
        EXPECT_EQ(run.Count("grab refused by the target"), 1u) << run.sb.TraceText();
        run.sb.Step();
        EXPECT_GE(run.FirstFrame({"state 113 -> 7 (layer 2)"}), 0) << run.sb.TraceText();
        EXPECT_EQ(run.Count("grab 1"), 0u);
    });
    test::RunInChildProcess([] {
        GrabRun run("robots-grab-overtaken");
        ASSERT_EQ(run.Count("grab 1 Grabbed"), 1u) << run.sb.TraceText();
        // Changed after the hold has begun: the grab did get control, and from here on the target
        // names another controller.
        GrabTargetScript::suiOtherController = 12345;
        const uint32_t before = GrabTargetScript::suiControlMessages;
        run.GoTo(BaseEnemy::kState_CombatIdle);
        run.sb.Step();
        // Not one control message may be sent, since a release would take the target from its new
        // controller.
        EXPECT_EQ(GrabTargetScript::suiControlMessages, before);
        EXPECT_EQ(run.Count("grab releases"), 0u);
    });
}

TEST(EnemyRobotsSandbox, AnImpaleAgainstAWallSticksOneAndAHalfSecondsThenFallsOrDies) {
    struct Case {
        const char* name;
        bool wall;
        uint32_t health;
        uint32_t ownerState;
    };
    const Case rows[] = {{"no wall: ends after 0.2 s", false, 100, 7},
                         {"wall", true, 100, 7},
                         {"wall without health", true, 0, BaseEnemy::kState_Dead}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&] {
            RobotRun run("robots-impale", 1);
            run.As([&](EnemyHuman& e) {
                e.mKnowledgeBank.mvHitDir = BXVector3(0.0f, 0.0f, -1.0f);
                e.mKnowledgeBank.muiHealth = c.health;
            });
            // Hit direction and health are in the bank before the state is entered.
            run.GoTo(BaseEnemy::kState_WebImpale);
            run.sb.Step();
            if (c.wall) {
                // A contact record of 16 bytes with the primitive's id at byte 12 and zeros
                // elsewhere. It is sent after one update, within the 0.2 s, or 6 frames, that the
                // impale lasts without a wall.
                std::vector<uint8_t> contact(16, 0);
                const uint32_t prim = 99;
                std::memcpy(&contact[12], &prim, 4);
                run.sb.Send(run.enemy, WebImpaleModule::kMsgCollisionWithEnv, contact);
            }
            for (int i = 0; i < 3; ++i) run.sb.Step();
            const int32_t stuck = run.FirstFrame({"impale 2"});
            EXPECT_EQ(stuck >= 0, c.wall) << run.sb.TraceText();
            // With the updates before, this passes the 45 frames that 1.5 s take.
            for (int i = 0; i < 50; ++i) run.sb.Step();
            if (c.wall && c.health != 0) {
                const int32_t ground = run.FirstFrame({"impale 3"});
                // 1.5 s at 30 frames a second is 45, with two frames of leeway for where the
                // updates fall.
                EXPECT_NEAR(ground - stuck, 45, 2) << run.sb.TraceText();
                run.End(WebImpaleModule::kAnimToGround);
                run.sb.Step();
            }
            // The fall to the ground needs both a wall and health left; without health the owner
            // goes from the wall straight to dead.
            EXPECT_EQ(run.Count("impale 3"), c.wall && c.health != 0 ? 1u : 0u);
            const std::string to = "state 43 -> " + std::to_string(c.ownerState) + " (layer 2)";
            EXPECT_GE(run.FirstFrame({to.c_str()}), 0) << run.sb.TraceText();
        });
    }
}

TEST(EnemyRobotsSandbox, AGrenadeStillHeldWhenTheThrowIsLeftGoesBackToItsPool) {
    test::RunInChildProcess([] {
        RobotRun run("robots-grenade-return", 1);
        run.GoTo(EnemyHuman::kState_Android_ThrowGrenade);
        // No pool in the sandbox: the hero stands in for the grenade taken in hand.
        run.As([&](EnemyHuman& e) { e.mhHeldGrenade = run.target.hTarget; });
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // Read right after the change of state, without an update: the return belongs to leaving
        // the throw.
        EXPECT_EQ(run.Count("grenade returned"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.CountAll({"kMsg_RespawnReset", "Hero"}), 1u);
        // The handle has to be cleared, so that the same grenade cannot be returned a second time.
        run.As([](EnemyHuman& e) { EXPECT_EQ(e.mhHeldGrenade, kInvalidGameObjHandle); });
    });
}

TEST(EnemyRobotsSandbox, TheBeamsDodgeStopsWithinHalfAMetreOfItsPoint) {
    struct Case {
        float pointX;
        bool stillDodging;
    };
    for (const Case& c : {Case{0.3f, false}, Case{5.0f, true}}) {
        SCOPED_TRACE(c.pointX);
        test::RunInChildProcess([&] {
            RobotRun run("robots-dodge", 13);
            run.GoTo(EnemyHuman::kState_LaserBot_DoTAttackD);
            run.End(EnemyHuman::kAnimBeamCharge);
            run.As([&](EnemyHuman& e) {
                // Despite its name the field holds a point in the world here, the enemy's own
                // place plus the distance along x. Setting it and the flag by hand starts the
                // dodge without an announced hit.
                e.mvMoveBackLookOffset = e.OwnPos() + BXVector3(c.pointX, 0.0f, 0.0f);
                e.maucHumanFlags[2] |= EnemyHuman::kFlag2_Dodge;
            });
            run.sb.Step();
            run.As([&](EnemyHuman& e) { EXPECT_EQ((e.maucHumanFlags[2] & EnemyHuman::kFlag2_Dodge) != 0, c.stillDodging); });
            // The far point lies along +x, so the whole speed of 30 shows in x. Within half a
            // metre the flag is cleared and no such velocity is set.
            EXPECT_EQ(run.CountAll({"SetLinearVelocity", "x=30"}) > 0, c.stillDodging) << run.sb.TraceText();
        });
    }
}

TEST(EnemyRobots, TheBeamDodgesTheseAnnouncedTypes) {
    // The two lists meet at the edges 59/60, 71/72, 74/75, 81/82, 84/85 and 87/88, so a range
    // shifted by one would fail.
    for (uint32_t type : {0u, 2u, 59u, 72u, 73u, 74u, 82u, 83u, 84u, 88u, 200u}) EXPECT_TRUE(EnemyHuman::LaserDodgesType(type)) << type;
    for (uint32_t type : {60u, 71u, 75u, 81u, 85u, 87u}) EXPECT_FALSE(EnemyHuman::LaserDodgesType(type)) << type;
}

TEST(EnemyRobotsSandbox, AnAnnouncedHitOfTheControlledHeroIsDodgedWhileTheBeamIsOn) {
    struct Case {
        uint32_t type;
        bool dodges;
    };
    for (const Case& c : {Case{72, true}, Case{61, false}}) {
        SCOPED_TRACE(c.type);
        test::RunInChildProcess([&] {
            RobotRun run("robots-prehit", 13);
            // The hero is registered for universe 0, and that universe is made the controlled one,
            // so the hero counts as the controlled hero whose hits are dodged.
            PlayerData::RegisterHero(run.target.hTarget, 0);
            UniverseManager::smuiControlledUniverse = 0;
            run.GoTo(EnemyHuman::kState_LaserBot_DoTAttackD);
            run.End(EnemyHuman::kAnimBeamCharge);
            // Six 32-bit words: the hit's type comes first and the hero's handle fifth. Type 61
            // lies in the range from 60 to 71 that is not dodged.
            uint32_t notice[6] = {c.type, 1, 0, 0, run.target.hTarget, 0};
            std::vector<uint8_t> payload(sizeof notice);
            std::memcpy(payload.data(), notice, sizeof notice);
            run.sb.Send(run.enemy, kMsg_PreHit, payload);
            // Read straight after the message, with no update between, so the handler itself has
            // to set the flag.
            run.As([&](EnemyHuman& e) { EXPECT_EQ((e.maucHumanFlags[2] & EnemyHuman::kFlag2_Dodge) != 0, c.dodges); });
            EXPECT_EQ(run.Count("dodge to"), c.dodges ? 1u : 0u) << run.sb.TraceText();
        });
    }
}
