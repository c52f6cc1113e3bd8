// The human enemy class and its Basher kind: the combat order rows by kind, the side roll's
// conditions, the low-health threshold, the leap query, a side roll with a short animation list,
// and the Basher's jump, dive, landing and decoy rules and its leap (two hovers, then the dive and
// the landing by distance), on the logic sandbox where an enemy is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyBaseWeapon.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHuman.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/GameAssets/GameLogic/HumanEnemyRun.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// One human enemy copy of a class with a club and two partners.
struct HumanRun : humanrun::HumanEnemyRun {
    // Kept beside the enemy handle because the club test talks to the weapon object directly: it
    // sends the contact message to the club, not to the Basher.
    sandbox::Obj club;
    // Both helpers and the club are spawned before Begin() is called. The club is only placed
    // here, not put in the enemy's hands; a test that needs it armed must fill mhWeapons and call
    // ArmWeapon itself.
    HumanRun(const char* name, uint32_t enemyClass) : HumanEnemyRun(name) {
        enemy = sb.Spawn("EnemyHuman", humanrun::HumanBlock(enemyClass), sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Threat", 2);
        sb.SpawnHelper("Hero", 2);
        club = sb.Spawn("EnemyMeleeWeapon", {}, sandbox::SpawnOptions{.package = 2, .name = "Club"});
        Begin();
    }
};

}  // namespace

TEST(EnemyHumanSandbox, CombatOrderRowsByKind) {
    constexpr uint32_t X = 0xFFFF;
    // Indexed by order type, each value being the state the enemy must take for that order. Entry
    // 0, for instance, is 7, the combat idle state.
    const uint32_t defaults[14] = {7, 13, 38, X, 12, 56, 11, X, X, X, X, 8, 9, 9};
    struct Case {
        uint32_t enemyClass;  // meta 4, 8, 17 and the Basher (meta 1)
        uint32_t rows3, rows7, rows8;
    };
    // Only class 2 replaces entries 3, 7 and 8. Its 89 and 91 are the leap and club swing states
    // that appear in the trace lines of the later tests.
    const Case rows[] = {{5, X, X, X}, {12, X, X, X}, {24, X, X, X}, {2, 87, 89, 91}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.enemyClass);
        // Each class runs in its own process, so globals such as gpAPIGameObj set up for one enemy
        // cannot carry over into the next case.
        test::RunInChildProcess([&] {
            HumanRun run("enemy-human-rows", c.enemyClass);
            uint32_t want[14];
            std::memcpy(want, defaults, sizeof want);
            want[3] = c.rows3, want[7] = c.rows7, want[8] = c.rows8;
            for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(run.Get().CombatOrderStates[i], want[i]) << "order type " << i;
        });
    }
}

TEST(EnemyHuman, CanRollTruthTable) {
    // The base case that must allow a roll. It is filled by position, so reordering the fields of
    // RollCheck would silently change what the rows below test.
    const EnemyHuman::RollCheck ok{6, true, 0, true, false, false, 7};
    struct Case {
        const char* name;
        EnemyHuman::RollCheck c;
        bool roll;
    };
    // Changes a copy of the base case, so each refused row differs from an allowed one in a single
    // field and the refusal can only come from that field.
    auto with = [&](auto change) {
        EnemyHuman::RollCheck c = ok;
        change(c);
        return c;
    };
    // Bits 22 and 25 of the combat flags each block the roll while bit 21 does not, so the rule
    // must mask the flags and not just test them for nonzero. State 128 is the roll itself, which
    // may not restart.
    const Case rows[] = {
        {"all clear", ok, true},
        {"a Blocker", with([](auto& c) { c.uiMeta = 5; }), false},
        {"out of combat", with([](auto& c) { c.bInCombat = false; }), false},
        {"in combat hurt", with([](auto& c) { c.uiCombatFlags = 1u << 22; }), false},
        {"attacking", with([](auto& c) { c.uiCombatFlags = 1u << 25; }), false},
        {"other combat flags", with([](auto& c) { c.uiCombatFlags = 1u << 21; }), true},
        {"a hit effect", with([](auto& c) { c.bNoHitEffect = false; }), false},
        {"blinded", with([](auto& c) { c.bBlindedOrUnderEffect = true; }), false},
        {"dying", with([](auto& c) { c.bDying = true; }), false},
        {"rolling", with([](auto& c) { c.uiState = 128; }), false},
    };
    for (const Case& r : rows) EXPECT_EQ(EnemyHuman::CanRollWith(r.c), r.roll) << r.name;
}

TEST(EnemyHuman, LowHealthBelowAQuarterAndNeverWithoutAMaximum) {
    struct Case {
        uint32_t health, max;
        bool low;
    };
    // The limit is strict: 250 of 1000 is exactly a quarter and not low, 249 is. Zero health is
    // low with a maximum of 100, but not with a maximum of 0.
    const Case rows[] = {{25, 100, false}, {250, 1000, false}, {249, 1000, true}, {0, 100, true}, {0, 0, false}, {10, 0, false}};
    for (const Case& c : rows) EXPECT_EQ(EnemyHuman::LowHealth(c.health, c.max), c.low) << c.health << "/" << c.max;
}

TEST(EnemyHuman, BasherJumpDiveLandingAndDecoyRules) {
    bool atOnce = false;
    // The velocity is the offset divided by the time: 3 / 0.5 = 6 and 4 / 0.5 = 8.
    BXVector3 v = EnemyHuman::JumpVelocity(BXVector3(3.0f, 0.0f, 4.0f), 0.5f, &atOnce);
    EXPECT_FALSE(atOnce);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.z, 8.0f);
    // NaN belongs here because it fails every ordered comparison, so a plain "time <= 0" check
    // would let it through to the division. Each bad time must give a zero velocity and report the
    // jump as done at once.
    for (float bad : {0.0f, -1.0f, NAN}) {
        v = EnemyHuman::JumpVelocity(BXVector3(3.0f, 0.0f, 4.0f), bad, &atOnce);
        EXPECT_TRUE(atOnce);
        EXPECT_TRUE(std::isfinite(v.x) && v.x == 0.0f && v.z == 0.0f);
    }
    struct Dive {
        float flat, remaining, speed;
    };
    // The rows fit (flat - 1.5) / remaining held between 0 and 15: (7.5 - 1.5) / 1 = 6, (100 -
    // 1.5) / 0.5 = 197 is cut to 15, and 1 - 1.5 is negative, so 0. No time left also gives 0,
    // which avoids the division.
    const Dive dives[] = {{10.0f, 0.0f, 0.0f}, {10.0f, -0.1f, 0.0f}, {7.5f, 1.0f, 6.0f}, {100.0f, 0.5f, 15.0f}, {1.0f, 1.0f, 0.0f}};
    for (const Dive& d : dives) EXPECT_FLOAT_EQ(EnemyHuman::DiveSpeed(d.flat, d.remaining), d.speed) << d.flat << " " << d.remaining;
    EXPECT_EQ(EnemyHuman::LandingState(2.9f), BaseEnemy::kState_MoveBackFromAttack);
    EXPECT_EQ(EnemyHuman::LandingState(3.0f), BaseEnemy::kState_CombatIdle);
    const BXVector3 hero(0.0f, 0.0f, 0.0f);
    // Two conditions must hold together: the second handle is valid and differs from the first,
    // and the positions are more than about 2 units apart. At 5 units, the same handle or an
    // invalid one still cancels nothing.
    EXPECT_TRUE(EnemyHuman::DecoyCancels(1, hero, 2, BXVector3(2.1f, 0.0f, 0.0f)));
    EXPECT_FALSE(EnemyHuman::DecoyCancels(1, hero, 2, BXVector3(1.9f, 0.0f, 0.0f)));
    EXPECT_FALSE(EnemyHuman::DecoyCancels(1, hero, 1, BXVector3(5.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(EnemyHuman::DecoyCancels(1, hero, kInvalidGameObjHandle, BXVector3(5.0f, 0.0f, 0.0f)));
}

TEST(EnemyHumanSandbox, TheBasherHoversForTwoPlaysThenDivesAndLandsByDistance) {
    test::RunInChildProcess([] {
        HumanRun run("enemy-basher-leap", 2);
        ASSERT_EQ(run.Get().muiAnimCount, 175u);
        run.GoTo(EnemyHuman::kState_Basher_LeapAttackA);
        ASSERT_EQ(run.State(), EnemyHuman::kState_Basher_LeapAttackA) << run.sb.TraceText();
        // The leap query: 1 only while the leap is the only character state.
        std::vector<uint8_t> answer{0};
        run.sb.SendQuery(run.enemy, kMsg_QueryLeapAttack, &answer);
        EXPECT_EQ(answer[0], 1);
        run.As([](EnemyHuman& e) { e.mKnowledgeBank.muiCharacterFlags = 1; });
        // Cleared because the first query left a 1 in the buffer, which would otherwise hide a
        // handler that writes nothing.
        answer[0] = 0;
        run.sb.SendQuery(run.enemy, kMsg_QueryLeapAttack, &answer);
        EXPECT_EQ(answer[0], 0);
        // Puts the flags back so the rest of the leap runs with no other character state set.
        run.As([](EnemyHuman& e) { e.mKnowledgeBank.muiCharacterFlags = 0; });

        run.End(EnemyHuman::kAnimLeapUp);
        EXPECT_EQ(run.Get().muiLeapStep, uint32_t(EnemyHuman::kLeap_Hovering));
        run.End(EnemyHuman::kAnimLeapHover);
        run.sb.Step();
        EXPECT_EQ(run.Count("leap hover"), 1u);
        // The second hover end is the one that moves the leap on: the count reaches 2 and the step
        // changes to diving.
        run.End(EnemyHuman::kAnimLeapHover);
        run.sb.Step();
        EXPECT_EQ(run.Count("leap hover"), 2u) << run.sb.TraceText();
        EXPECT_EQ(run.Get().muiLeapStep, uint32_t(EnemyHuman::kLeap_Diving));
        run.sb.Step();
        run.sb.Step();
        EXPECT_GT(run.Count("dive offset"), 0u);
        run.End(EnemyHuman::kAnimLeapDive);
        // The target 2.9 m away at the landing: the step back.
        run.As([](EnemyHuman& e) { e.mKnowledgeBank.mvTargetPos = e.OwnPos() + BXVector3(2.9f, 0.0f, 0.0f); });
        // Must come after the target is placed, since the end of the landing is what picks the
        // next state from the distance. The ended animation is written straight into the knowledge
        // bank.
        run.As([](EnemyHuman& e) { e.mKnowledgeBank.mhLastEndedAnim[0] = e.ResolveAnimSet(EnemyHuman::kAnimLeapLand); });
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.Count("leap hover"), 2u);
        // 89 is the leap state and 57 is kState_MoveBackFromAttack, the result LandingState gives
        // below 3.0.
        EXPECT_EQ(run.Count("state 89 -> 57 (layer 2)"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyHumanSandbox, ASideRollWithAListShorterThan148EndsAtOnceAndLowHealthStartsOnce) {
    test::RunInChildProcess([] {
        HumanRun run("enemy-human-roll", 14);  // 122 entries
        run.GoTo(BaseEnemy::kState_CombatIdle);
        // CanRollWith refuses any enemy out of combat, so the flag is set by hand before the
        // warning arrives.
        run.As([](EnemyHuman& e) { e.mKnowledgeBank.mbInCombat = 1; });
        uint32_t threat = run.sb.Handle(run.sb.Find("Threat"));
        // The warning carries the threat's handle as four raw bytes.
        std::vector<uint8_t> payload(4);
        std::memcpy(payload.data(), &threat, 4);
        run.sb.Send(run.enemy, kMsg_GrenadeWarning, payload);
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.Count("state 7 -> 128 (layer 2)"), 1u) << run.sb.TraceText();
        // With no roll animation in the list there is no end to wait for, so the enemy must return
        // to idle by itself and not stay in 128.
        EXPECT_EQ(run.Count("state 128 -> 7 (layer 2)"), 1u);
        EXPECT_EQ(run.Count("roll to"), 1u);

        run.As([](EnemyHuman& e) {
            e.mKnowledgeBank.muiMaxHealth = 1000;
            e.mKnowledgeBank.muiHealth = 250;
        });
        for (int i = 0; i < 3; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("low health effect on"), 0u);
        run.As([](EnemyHuman& e) { e.mKnowledgeBank.muiHealth = 249; });
        // Three steps below the limit must still give one start; an effect started on each tick
        // would count 3.
        for (int i = 0; i < 3; ++i) run.sb.Step();
        EXPECT_EQ(run.Count("low health effect on"), 1u);
    });
}

TEST(EnemyHumanSandbox, TheBashersClubSwingSwitchesItsRealWeaponOnAndOffAndAKilledBasherHitsNothingThroughIt) {
    for (bool killMidSwing : {false, true}) {
        SCOPED_TRACE(killMidSwing ? "the Basher killed mid-swing" : "a whole swing");
        test::RunInChildProcess([killMidSwing] {
            HumanRun run("enemy-basher-club", 2);
            const uint32_t club = run.sb.Handle(run.club), hero = run.sb.Handle(run.sb.Find("Hero"));
            // Done in both runs, so the kill is the only thing that separates one hit from none.
            gpAPIGameObj->AddGroupMask(hero, nullptr, HitHelperBase::kHittableGroup);
            run.As([&](EnemyHuman& e) {
                e.muiWeaponKind = BaseEnemy::kWeaponKind_Melee;
                e.mhWeapons[BaseEnemy::kWeaponKind_Melee] = club;
                e.ArmWeapon(club, 0, 0, true);
            });
            run.sb.Step();
            run.GoTo(EnemyHuman::kState_Basher_StickAttackB);
            // Called directly, so the test does not depend on how far the swing animation has
            // played. The trace line then shows that the call reached the club object itself.
            run.As([](EnemyHuman& e) { e.ActivateWeaponCol(true); });
            run.sb.Step();
            EXPECT_EQ(run.Count("Club hitcols on"), 1u) << run.sb.TraceText();
            if (killMidSwing) {
                gpAPIGameObj->KillWithChildren(run.sb.Handle(run.enemy), nullptr);
                run.sb.Step();
                run.sb.Step();
            }
            // A hand-built contact with the hero, sent as message 7 to the club. It is the same in
            // both runs: a living owner's club must pass on exactly one hit, a killed owner's
            // none.
            PhysicPrimCollision_MsgData c;
            c.hOther = hero;
            std::vector<uint8_t> contact(sizeof c);
            std::memcpy(contact.data(), &c, sizeof c);
            run.sb.Send(run.club, 7, contact);
            EXPECT_EQ(run.Count("kMsg_HitData -> Hero"), killMidSwing ? 0u : 1u) << run.sb.TraceText();
            // A killed Basher has no swing left to finish, so this run ends here; the return
            // leaves only the child's lambda.
            if (killMidSwing) return;
            // The swing's end switches the weapon's collision off.
            run.End(EnemyHuman::kAnimClubA);
            run.End(EnemyHuman::kAnimClubB);
            run.sb.Step();
            EXPECT_EQ(run.Count("state 91 -> 7 (layer 2)"), 1u);
            EXPECT_EQ(run.Count("Club hitcols off"), 1u);
        });
    }
}
