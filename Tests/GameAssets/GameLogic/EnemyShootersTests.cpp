// The shooting kinds of the human enemy on the logic sandbox and as rules: the Gunner's accuracy
// (by the target's speed, the reference of 0 or less mended), its hover chance by class, the
// first shot 1.5 s after its attack begins with the accuracy against a target at rest, and the
// patrol shot's return to PatrolIdle; the shooting animation event's quarter-second request to
// the real gun; the Ranger's sweep, rocket, jump-back immunity and patrol shot; the Stunner's
// dodge, dash, hurt counter, web shots and the glow chain of its stun weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyRangedWeapon.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/GameLogic/HumanEnemyRun.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// One shooting enemy of a class with its gun and the hero ahead as its target.
struct ShooterRun : humanrun::HumanEnemyRun {
    // Spawned under the name Gun, which the trace texts of later tests match on, for instance
    // "kMsg_EnemyShoot -> Gun" and "Gun stop". Renaming the object would turn those counts to
    // zero.
    sandbox::Obj gun;
    // The enemy's knowledge bank holds a plain pointer to this record, so the record has to live
    // as long as the enemy does, and a ShooterRun must not be copied or moved once it is built.
    AITargetRecord target;
    // The hero stands on the z axis, heroDistance ahead of the origin. The objects are spawned
    // before Begin, while handles, positions and the enemy's fields are dealt with after it. The
    // distance matters to the Ranger and the Stunner, whose timing and choice of state depend on
    // it.
    ShooterRun(const char* name, uint32_t enemyClass, float heroDistance = 10.0f) : HumanEnemyRun(name) {
        enemy = sb.Spawn("EnemyHuman", humanrun::HumanBlock(enemyClass), sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Hero", 2);
        // The area-hit manager under the name CRC the hit helpers look it up by.
        sb.Spawn("AoeManager", {}, sandbox::SpawnOptions{.package = 2, .name = "0x10EE7642"});
        gun = sb.Spawn("EnemyRangedWeapon", humanrun::GunBlock(0.25f, 1.0f, BUCRCGenerate("Tracer")),
                       sandbox::SpawnOptions{.package = 2, .name = "Gun"});
        Begin();
        const uint32_t hero = sb.Handle(sb.Find("Hero")), gunHandle = sb.Handle(gun);
        const BUVector3 heroPos(0.0f, 0.0f, heroDistance);
        // The position is given twice, once to the hero's game object and once to the target
        // record. Both use the same point, so code reading either one sees the target in the same
        // place.
        gpAPIGameObj->SetPos(hero, nullptr, nullptr, nullptr, &heroPos);
        target.hTarget = hero;
        target.Place(BXVector3(0.0f, 0.0f, heroDistance));
        // The target, its distance and the weapon are written straight into the enemy instead of
        // being left to perception. The weapon kind and the slot that takes the handle must agree,
        // and the slot is filled before ArmWeapon is called on the same gun.
        As([&](EnemyHuman& e) {
            e.mKnowledgeBank.mpTarget = &target;
            e.mKnowledgeBank.mfTargetDistance = heroDistance;
            e.muiWeaponKind = BaseEnemy::kWeaponKind_Ranged;
            e.mhWeapons[BaseEnemy::kWeaponKind_Ranged] = gunHandle;
            e.ArmWeapon(gunHandle, 1, 0, true);
        });
        // One frame passes here, so a test body starts with the enemy already armed and updated
        // once. Frame counts in the tests are therefore taken between two trace lines and not from
        // the start of the run.
        sb.Step();
    }
};

}  // namespace

// The arguments are the worse accuracy 0.4, the better 0.9, the speed, the reference and the hover
// flag. The rows lie on a straight line that is held at the worse end: half the reference gives
// 0.9 - 0.5 * 0.5 = 0.65, and a speed of 20 against 7 still gives 0.4. Hovering overrides the
// speed altogether.
TEST(EnemyGunner, AccuracyFallsWithTheTargetsSpeedAndAReferenceOfZeroOrLessTakesTheWorse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float speed, reference;
        bool hovering;
        float accuracy;
    };
    const Case rows[] = {
        {"at rest", 0.0f, 7.0f, false, 0.9f},        {"half the reference", 3.5f, 7.0f, false, 0.65f},
        {"at the reference", 7.0f, 7.0f, false, 0.4f}, {"beyond it", 20.0f, 7.0f, false, 0.4f},
        {"reference 0", 0.0f, 0.0f, false, 0.4f},     {"negative reference", 1.0f, -7.0f, false, 0.4f},
        {"speed not a number", nan, 7.0f, false, 0.4f}, {"hovering", 20.0f, 7.0f, true, 1.0f},
    };
    for (const Case& c : rows) {
        const float a = EnemyHuman::ShotAccuracy(0.4f, 0.9f, c.speed, c.reference, c.hovering);
        // Speed 0 over reference 0 and a speed that is not a number could both carry a NaN into
        // the result. EXPECT_NEAR would fail on one too, but this check says plainly what went
        // wrong.
        EXPECT_FALSE(std::isnan(a)) << c.name;
        EXPECT_NEAR(a, c.accuracy, 1e-6f) << c.name;
    }
}

TEST(EnemyGunner, HoverChanceByClass) {
    struct Case {
        uint32_t enemyClass;
        float chance;
    };
    // Classes 30 and 35 are the neighbours just outside the hovering range 31 to 34, so a range
    // test that is off by one shows up here. The chances 0.5 and 0.75 are exact in binary, which
    // allows EXPECT_EQ on floats.
    const Case rows[] = {{4, 0.0f}, {8, 0.0f}, {31, 0.5f}, {33, 0.5f}, {32, 0.75f}, {34, 0.75f}, {30, 0.0f}, {35, 0.0f}};
    for (const Case& c : rows) EXPECT_EQ(EnemyHuman::HoverChance(c.enemyClass), c.chance) << c.enemyClass;
}

TEST(EnemyGunnerSandbox, OrderRowsOfTheGunner) {
    // The sandbox works through engine globals such as gpAPIGameObj, so each run gets a process of
    // its own and leaves no state behind for the next test.
    test::RunInChildProcess([] {
        ShooterRun run("gunner-rows", 4);
        // The index is the combat order and the value is the state that order starts, so the
        // checks below pin the numbers on both sides.
        const uint32_t* rows = run.Get().CombatOrderStates;
        EXPECT_EQ(rows[3], BaseEnemy::kState_OrderedCombatMove);
        EXPECT_EQ(rows[8], EnemyHuman::kState_Gunner_AttackB);
        EXPECT_EQ(rows[9], 95u);
        EXPECT_EQ(rows[10], EnemyHuman::kState_Gunner_HoverAttack);
    });
}

TEST(EnemyGunnerSandbox, TheFirstShotLeavesOneAndAHalfSecondsAfterTheAttackBeginsAimedAtTheTargetAtRest) {
    test::RunInChildProcess([] {
        ShooterRun run("gunner-first-shot", 4);
        run.GoTo(EnemyHuman::kState_Gunner_AttackB);
        // The shot is due after 1.5 s, which is 45 frames at 30 per second. Sixty steps leave room
        // for a late shot to show up as a wrong frame number and not as a missing line.
        for (int i = 0; i < 60; ++i) run.sb.Step();
        const int32_t entry = run.FirstFrame({"-> 102 (layer 2)"});
        const int32_t shot = run.FirstFrame({"[weapon]", " shot ", " dir "});
        // FirstFrame gives a negative number when no trace line matches, so both results are
        // checked before they are subtracted.
        ASSERT_GE(entry, 0) << run.sb.TraceText();
        ASSERT_GE(shot, 0) << run.sb.TraceText();
        EXPECT_NEAR(shot - entry, 45, 1);
        EXPECT_EQ(run.Count("accuracy 0.90"), 2u);  // the enemy's and the weapon's lines
        EXPECT_EQ(run.Count("kMsg_EnemyShoot -> Gun"), 1u);
    });
}

TEST(EnemyGunnerSandbox, APatrolShotReturnsToPatrolIdle) {
    test::RunInChildProcess([] {
        ShooterRun run("gunner-patrol", 4);
        run.GoTo(EnemyHuman::kState_Gunner_PATROLAttackB);
        // The attack state is left by its timer first and by its animation second. After 46 steps
        // the timer is forced below zero to cut the remaining wait short, one step lets the state
        // notice, and only then is the closing animation reported as ended.
        for (int i = 0; i < 46; ++i) run.sb.Step();
        run.As([](EnemyHuman& e) { e.mfStateTimer = -1.0f; });
        run.sb.Step();
        run.End(EnemyHuman::kAnimFireEnd);
        run.sb.Step();
        EXPECT_EQ(run.State(), BaseEnemy::kState_PatrolIdle) << run.sb.TraceText();
    });
}

TEST(EnemyRanger, TheSweepConvergesAtItsRateNearAndFar) {
    // The rocket is due in the update that brings the sweep below its floor: the first update
    // whose elapsed time reaches (start - 0.01) / 0.075 s, at every frame or every other frame.
    struct Case {
        const char* name;
        float distance, dt;
        float seconds;  // from the start of the aim until the sweep reaches its floor
    };
    const float frame = 1.0f / 30.0f;
    // The durations follow from the two starting sweeps: (0.1 - 0.01) / 0.075 = 1.2 s and (0.2618
    // - 0.01) / 0.075 = 3.35733 s. Exactly 4 m already takes the wide sweep. The rows with a
    // doubled dt show that the rate goes by time and not by the number of updates.
    const Case rows[] = {{"within 4 m", 3.9f, frame, 1.2f},          {"within 4 m, every other frame", 3.9f, 2.0f * frame, 1.2f},
                         {"at 4 m", 4.0f, frame, 3.35733f},          {"far", 12.0f, frame, 3.35733f},
                         {"far, every other frame", 12.0f, 2.0f * frame, 3.35733f}};
    for (const Case& c : rows) {
        float sweep = EnemyHuman::FirstSweep(c.distance, false);
        // The sweep may start on either side of the target, so only its size is compared, here and
        // in the loop below.
        EXPECT_EQ(std::fabs(sweep), c.distance < 4.0f ? 0.1f : 0.2618f) << c.name;
        float countdown = 0.0f;
        int updates = 0;
        bool due = false;
        // The bound keeps a sweep that never converges from hanging the test; the ASSERT_TRUE
        // after the loop then reports it.
        while (!due && updates < 1000) {
            const float before = std::fabs(sweep);
            // AdvanceSweep changes both the sweep and the countdown through references, and
            // returns true in the update in which the rocket is due. Both variables must therefore
            // be carried from one update to the next.
            due = EnemyHuman::AdvanceSweep(sweep, countdown, c.dt);
            ++updates;
            // From the floor of 0.01 or above, one update takes off at most 0.075 * 2/30 = 0.005,
            // so the sweep cannot reach zero here and the full step can be expected.
            if (before >= EnemyHuman::kSweepDone) EXPECT_NEAR(before - std::fabs(sweep), 0.075f * c.dt, 1e-6f) << c.name;
            if (!due) EXPECT_GE(std::fabs(sweep), EnemyHuman::kSweepDone) << c.name << " update " << updates;
        }
        ASSERT_TRUE(due) << c.name;
        // Not before the floor, and no later than the update that reaches it (float rounding
        // may put the floor itself one update on).
        EXPECT_GE(updates * c.dt, c.seconds - 1e-4f) << c.name;
        EXPECT_LE(updates * c.dt, c.seconds + c.dt + 1e-4f) << c.name;
    }
    // A whole second would move the sweep by 0.075, far past zero from 0.001. It has to stop at
    // exactly zero from either side, or the laser would swing across the target and back.
    EXPECT_EQ(EnemyHuman::NextSweep(0.001f, 1.0f), 0.0f);
    EXPECT_EQ(EnemyHuman::NextSweep(-0.001f, 1.0f), 0.0f);
}

TEST(EnemyRangerSandbox, OrderRowsAndTheRocketPool) {
    test::RunInChildProcess([] {
        ShooterRun run("ranger-rows", 3);
        const uint32_t* rows = run.Get().CombatOrderStates;
        EXPECT_EQ(rows[3], 92u);
        EXPECT_EQ(rows[7], 93u);  // the attack begins with the laser sweep, which leads to the rocket
        EXPECT_EQ(rows[9], 95u);
        EXPECT_EQ(rows[10], 96u);
        EXPECT_EQ(run.Count("kMsg_RegisterBulletType -> 0xFFFFFFFF 47969827"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyRangerSandbox, TheRocketLeavesWhenTheSweepHasConverged) {
    struct Case {
        float distance;
        int frames;  // from the aim's start to the rocket state
    };
    // These are the sweep times in frames: 3.35733 s * 30 = 100.7, so 101 for the wide sweep at 10
    // m, and 1.2 s * 30 = 36 for the narrow one at 3 m.
    const Case rows[] = {{10.0f, 101}, {3.0f, 36}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.distance);
        test::RunInChildProcess([&] {
            ShooterRun run("ranger-sweep", 3, c.distance);
            run.GoTo(EnemyHuman::kState_Ranger_PrepareRocketShootA);
            // Five frames more than expected are run, which is wider than the tolerance of 2
            // below, so a slightly late rocket still appears in the trace.
            for (int i = 0; i < c.frames + 5; ++i) run.sb.Step();
            const int32_t aim = run.FirstFrame({"-> 93 (layer 2)"});
            const int32_t fire = run.FirstFrame({"93 -> 94 (layer 2)"});
            ASSERT_GE(fire, 0) << run.sb.TraceText();
            EXPECT_NEAR(fire - aim, c.frames, 2);
            // One on and one off line mean that the laser is lit once for the whole aim and is put
            // out when the rocket state takes over.
            EXPECT_EQ(run.Count("laser on len"), 1u);
            EXPECT_EQ(run.Count("laser off len"), 1u);
            run.sb.Step();
            EXPECT_EQ(run.Count("kMsg_EnemyShoot -> Gun"), 1u);
        });
    }
}

TEST(EnemyRangerSandbox, NoHitLandsWhileItJumpsBackInItsMove) {
    test::RunInChildProcess([] {
        ShooterRun run("ranger-evading", 3);
        run.GoTo(EnemyHuman::kState_Ranger_RangedMoveToAttackA);
        HitData hit;
        hit.iDamage = 10;
        run.As([&](EnemyHuman& e) {
            // The same hit is tried before and after the flag is set, so the refusal can only come
            // from the evading flag and not from the state or the hit itself.
            EXPECT_TRUE(e.CanBeHit(hit));
            e.maucHumanFlags[0] |= EnemyHuman::kFlag0_Evading;
            EXPECT_FALSE(e.CanBeHit(hit));
        });
    });
}

TEST(EnemyRangerSandbox, APatrolShotStaysInThePatrolTreeAndReturnsToPatrolIdle) {
    test::RunInChildProcess([] {
        // At 3 m the narrow sweep needs only 36 frames, so the 45 steps below are enough to reach
        // the rocket state. At the default 10 m it would need 101.
        ShooterRun run("ranger-patrol", 3, 3.0f);
        run.GoTo(EnemyHuman::kState_Ranger_PATROLPrepareRocketShootA);
        for (int i = 0; i < 45; ++i) run.sb.Step();
        EXPECT_EQ(run.State(), EnemyHuman::kState_Ranger_PATROLRocketShootA) << run.sb.TraceText();
        // The rocket's firing animation has to end before the closing one, as the state goes
        // through them in this order; the step afterwards carries out the return.
        run.End(EnemyHuman::kAnimRocketFire);
        run.End(EnemyHuman::kAnimFireEnd);
        run.sb.Step();
        EXPECT_EQ(run.State(), BaseEnemy::kState_PatrolIdle);
    });
}

TEST(EnemyStunner, TheDodgeRollsStraightWhenFarAndSidewaysWhenNear) {
    struct Case {
        const char* name;
        float distance, length;
        bool sideways;
    };
    // The roll goes straight when the distance left after it is at least 5 m: 8 - 3 = 5 still
    // does, while 7.9 - 3 = 4.9 turns it sideways.
    const Case rows[] = {{"far beyond 5 m plus the roll", 12.0f, 3.0f, false},
                         {"exactly 5 m plus the roll", 8.0f, 3.0f, false},
                         {"nearer", 7.9f, 3.0f, true},
                         {"close", 2.0f, 3.0f, true}};
    const BXVector3 toTarget(0.0f, 0.0f, 1.0f);
    for (const Case& c : rows) {
        // The flag picks one of two opposite directions. The length and the choice between
        // straight and sideways must hold for both, which is why z is compared without its sign.
        for (bool positive : {false, true}) {
            const BXVector3 r = EnemyHuman::DodgeRoll(toTarget, c.distance, c.length, positive);
            EXPECT_NEAR(std::sqrt(r.SquaredLength()), c.length, 1e-4f) << c.name;
            EXPECT_NEAR(std::fabs(r.z), c.sideways ? 0.0f : c.length, 1e-4f) << c.name;
        }
    }
}

TEST(EnemyStunner, TheDashEndsTwoMetresShortOfTheTarget) {
    struct Case {
        BXVector3 own, target, point;
    };
    // The 2 m are measured on the ground and the height is the target's. In the second row the
    // ground offset is (3, 4), 5 m long, so the point is 4 - 2 * 0.6 = 2.8 and 5 - 2 * 0.8 = 3.4.
    // In the third row both stand on the same spot, which gives no direction, and the z axis is
    // used instead: 3 - 2 = 1.
    const Case rows[] = {{BXVector3(0, 0, 0), BXVector3(0, 0, 10), BXVector3(0, 0, 8)},
                         {BXVector3(1, 0, 1), BXVector3(4, 2, 5), BXVector3(2.8f, 2, 3.4f)},
                         {BXVector3(3, 0, 3), BXVector3(3, 1, 3), BXVector3(3, 1, 1)}};
    for (const Case& c : rows) {
        const BXVector3 p = EnemyHuman::DashPoint(c.own, c.target);
        EXPECT_NEAR(p.x, c.point.x, 1e-4f);
        EXPECT_NEAR(p.y, c.point.y, 1e-4f);
        EXPECT_NEAR(p.z, c.point.z, 1e-4f);
    }
}

TEST(EnemyStunnerSandbox, ADodgeWithinFiveMetresGoesIntoTheStunAttack) {
    struct Case {
        float distance;
        uint32_t next;
    };
    // The limit is strict: at exactly 5 m the Stunner goes back to idle.
    const Case rows[] = {{4.9f, EnemyHuman::kState_Stunner_StunAttack}, {5.0f, BaseEnemy::kState_CombatIdle}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.distance);
        test::RunInChildProcess([&] {
            ShooterRun run("stunner-dodge", 28, c.distance);
            run.GoTo(EnemyHuman::kState_Stunner_AvoidWebShotRollA);
            for (uint32_t entry : {EnemyHuman::kAnimStunRollIn, EnemyHuman::kAnimStunRoll}) run.End(entry);
            // The distance and the end of the roll-out animation are written together, so the
            // update that sees the dodge finished decides on exactly this distance, whatever the
            // roll did to it before.
            run.As([&](EnemyHuman& e) {
                e.mKnowledgeBank.mfTargetDistance = c.distance;
                e.mKnowledgeBank.mhLastEndedAnim[0] = e.ResolveAnimSet(EnemyHuman::kAnimStunRollOut);
            });
            run.sb.Step();
            run.sb.Step();
            EXPECT_EQ(run.State(), c.next) << run.sb.TraceText();
        });
    }
}

TEST(EnemyStunnerSandbox, OrderRowsTheAttackBeginsWithTheCharge) {
    test::RunInChildProcess([] {
        ShooterRun run("stunner-rows", 28, 8.0f);
        const uint32_t* rows = run.Get().CombatOrderStates;
        EXPECT_EQ(rows[3], 104u);
        EXPECT_EQ(rows[7], 105u);  // the charge and dash, which lead to the stun (106)
        EXPECT_EQ(rows[8], 107u);
        EXPECT_EQ(rows[9], 95u);
        EXPECT_EQ(rows[10], 103u);
    });
}

TEST(EnemyStunnerSandbox, TheDashStartsOneSecondAfterTheCharge) {
    test::RunInChildProcess([] {
        ShooterRun run("stunner-dash", 28, 8.0f);
        run.GoTo(EnemyHuman::kState_Stunner_PrepareStunAttack);
        for (int i = 0; i < 40; ++i) run.sb.Step();
        const int32_t entry = run.FirstFrame({"-> 105 (layer 2)"});
        // The target is 8 m ahead on z and the dash stops 2 m short of it, hence the 6.00. One
        // second is 30 frames, well within the 40 steps.
        const int32_t dash = run.FirstFrame({"dash to 0.00 6.00"});
        ASSERT_GE(dash, 0) << run.sb.TraceText();
        EXPECT_NEAR(dash - entry, 30, 1);
    });
}

TEST(EnemyStunnerSandbox, TheFourthHurtByItsTargetSendsItIntoTheStunAttack) {
    struct Case {
        uint8_t hurtsBefore;
        bool stun;
    };
    // The count is the hurts already taken, and EnterCombatHurt adds the present one: 2 before
    // makes this the third, 3 before the fourth.
    const Case rows[] = {{2, false}, {3, true}};
    for (const Case& c : rows) {
        SCOPED_TRACE(int(c.hurtsBefore) + 1);
        test::RunInChildProcess([&] {
            ShooterRun run("stunner-hurts", 28);
            run.As([&](EnemyHuman& e) {
                e.mucHurtCount = c.hurtsBefore;
                // The enemy is put on the ground and the attacker is made its own target, so that
                // the two rows differ in nothing but the count.
                e.mKnowledgeBank.mbOnGround = 1;
                e.mKnowledgeBank.mhLastAttacker = run.target.hTarget;
                e.EnterCombatHurt(0);
                // The next state is read directly after the call, before any step, because it is
                // the request made by EnterCombatHurt that is tested and not the change of state
                // itself.
                EXPECT_EQ(e.GetNextState(BaseAI::kMainLayer) == EnemyHuman::kState_Stunner_StunAttack, c.stun);
            });
        });
    }
}

TEST(EnemyStunnerSandbox, EveryOtherWebShotIsDodged) {
    test::RunInChildProcess([] {
        ShooterRun run("stunner-web-shots", 28);
        std::vector<bool> dodged;
        for (int i = 0; i < 4; ++i) {
            // Each round starts again from idle and in combat, so the previous dodge cannot
            // influence the state. Only the enemy's own alternation carries over, which starts
            // with a dodge.
            run.GoTo(BaseEnemy::kState_CombatIdle);
            run.As([](EnemyHuman& e) { e.mKnowledgeBank.mbInCombat = 1; });
            run.sb.Send(run.enemy, kMsg_IncomingProjectile);
            run.sb.Step();
            dodged.push_back(run.State() == EnemyHuman::kState_Stunner_AvoidWebShotRollA);
        }
        EXPECT_EQ(dodged, (std::vector<bool>{true, false, true, false})) << run.sb.TraceText();
    });
}

TEST(EnemyShootersSandbox, TheShootingAnimationEventFiresTheGunWideOfTheTarget) {
    test::RunInChildProcess([] {
        ShooterRun run("shooters-anim-event", 4);
        AnimEvent_MsgData e{};
        e.uiEventId = BaseEnemy::kAnimEvent_Shoot;
        // The message carries the event as raw bytes, so the zeroed struct is copied whole into
        // the payload and fields other than the event id arrive as zero.
        std::vector<uint8_t> payload(sizeof e);
        std::memcpy(payload.data(), &e, sizeof e);
        run.sb.Send(run.enemy, 6, payload);
        // Ten frames are a third of a second, longer than the request of 0.25 s, so the gun's stop
        // falls inside the run as well. A third shot would only be due at 0.4 s.
        for (int i = 0; i < 10; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("shoot dur 0.25 interval 0.20 accuracy 0.00"), 1u) << run.sb.TraceText();
        // 0.25 s at 0.2: the entry's shot and one more.
        EXPECT_EQ(run.CountAll({"[weapon]", " shot ", " dir "}), 2u);
        EXPECT_EQ(run.Count("Gun stop"), 1u);
    });
}

TEST(EnemyStunnerSandbox, TheStunDischargesAsAnAreaHitAndEndsInCombatIdle) {
    test::RunInChildProcess([] {
        ShooterRun run("stunner-stun", 28, 1.5f);
        run.GoTo(EnemyHuman::kState_Stunner_StunAttack);
        // Entering the state must not hit anybody yet. The area request goes out only when the
        // attack animation ends, and it needs the manager that the fixture spawns.
        EXPECT_EQ(run.Count("kMsg_AoeRequest -> "), 0u);
        run.End(EnemyHuman::kAnimStunAttack);
        run.sb.Step();
        EXPECT_EQ(run.Count("stun discharge"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("kMsg_AoeRequest -> "), 1u);
        run.End(EnemyHuman::kAnimStunAttackEnd);
        run.sb.Step();
        EXPECT_EQ(run.State(), BaseEnemy::kState_CombatIdle);
    });
}

TEST(EnemyGunnerSandbox, AHoveringGunnerRisesFiresExactlyAndComesDownAgain) {
    test::RunInChildProcess([] {
        ShooterRun run("gunner-hover", 31);
        // The answer has to be in place before the state is entered. Class 31 hovers with a chance
        // of 0.5, so a real draw would make the test pass or fail at random.
        run.sb.AnswerValue("APIUtil.Rand", sandbox::Value::Int(0));  // the draw under the chance: it hovers
        run.GoTo(EnemyHuman::kState_Gunner_HoverAttack);
        run.End(EnemyHuman::kAnimTakeOff);
        run.End(EnemyHuman::kAnimHoverRise);
        // Take-off and rise are ended by hand, then 100 frames, about 3.3 s, leave time for the
        // aimed shot in the air. The 90 that follow let the hover run out before the landing
        // animation is ended.
        for (int i = 0; i < 100; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("accuracy 1.00"), 2u) << run.sb.TraceText();  // the Gunner's line and the gun's
        for (int i = 0; i < 90; ++i) run.sb.Step();
        run.End(EnemyHuman::kAnimHoverLand);
        for (int i = 0; i < 3; ++i) run.sb.Step();
        EXPECT_EQ(run.State(), BaseEnemy::kState_CombatIdle) << run.sb.TraceText();
        // Up on the jump pack and down again (the sandbox's world does not move bodies itself).
        size_t up = 0, down = 0;
        for (const sandbox::Call& c : run.sb.Calls("APIPhysic.SetLinearVelocity")) {
            // The search is on the text of the arguments. "y=1.5" does not match "y=-1.5", because
            // the minus sign stands between, so rising and falling are counted apart.
            up += c.args.find("y=1.5") != std::string::npos;
            down += c.args.find("y=-1.5") != std::string::npos;
        }
        EXPECT_EQ(up, 1u);
        EXPECT_EQ(down, 1u);
    });
}

TEST(EnemyStunnerSandbox, TheStartGlowGoesOnIntoTheLoopingGlowAndAnyOtherEndedGlowAtOnce) {
    test::RunInChildProcess([] {
        ShooterRun run("stunner-glows", 28);
        // The numbers are arbitrary; they only have to differ, so that a call with the wrong
        // material or glow is not counted.
        constexpr uint32_t kMaterial = 5, kStart = 11, kLoop = 12, kDischarge = 13;
        run.As([&](EnemyHuman& e) {
            // The gun's handle serves as the stun weapon's effect object, since the glow code
            // needs an existing object to play on.
            e.mhStunWeaponFX = run.sb.Handle(run.gun);
            e.muiStunGlowMaterial = kMaterial;
            e.mauiStunGlows[0] = kStart, e.mauiStunGlows[1] = kLoop, e.mauiStunGlows[2] = kDischarge;
        });
        // The looping glow's plays: on the material, mode 1, nobody told when it ends.
        const auto loops = [&] {
            size_t n = 0;
            for (const sandbox::Call& c : run.sb.Calls("API3dObj.MaterialAnimPlay")) {
                const size_t k = c.values.size();
                // The arguments are counted from the end of the list, and the size check comes
                // first because k is unsigned and k - 5 would wrap round on a shorter list.
                n += k >= 5 && uint32_t(c.values[k - 5].i) == kMaterial && uint32_t(c.values[k - 4].i) == kLoop &&
                     uint32_t(c.values[k - 3].i) == 1 && uint32_t(c.values[k - 2].i) == 0xFFFFFFFFu;
            }
            return n;
        };
        const uint32_t start = kStart, discharge = kDischarge;
        // The message carries the id of the glow that ended as four raw bytes. After the start
        // glow the loop is not played inside the handler but in the next update, hence 0 before
        // the step and 1 after it.
        run.sb.Send(run.enemy, 35, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&start), reinterpret_cast<const uint8_t*>(&start) + 4));
        EXPECT_EQ(loops(), 0u);
        run.sb.Step();
        EXPECT_EQ(loops(), 1u) << run.sb.TraceText();
        run.sb.Send(run.enemy, 35, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&discharge), reinterpret_cast<const uint8_t*>(&discharge) + 4));
        // The count runs over all calls since the start, so 2 means one new play, and it is there
        // without a step in between.
        EXPECT_EQ(loops(), 2u);
    });
}
