// The heavy, zombie and ghost enemies on the logic sandbox: the Crasher's rows, grab answer,
// missile pool and teleport in place of a jump; the zombie placed without a spawn record, its
// target choice and the cart's destruction; the ghost's dormant start without a material
// animation, its timers, counted hits with one effect per lock, its stop and restart.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Helper/AnimationModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHeavy.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Ghost3150.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Zombie.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace heavyzombieghostsandbox {

// Runs fn on the object's logic through WithLogic. ASSERT_TRUE is fatal only to the function it
// stands in, so a false answer records a failure and returns from here while the calling test goes
// on.
template <class T, class F>
void As(sandbox::LogicSandbox& sb, sandbox::Obj o, F fn) {
    ASSERT_TRUE(sb.WithLogic<T>(o, fn));
}

// Counts trace lines, not occurrences: a line holding the text twice adds one. The match is a
// plain substring, so a wanted text must not be the beginning of another logged one. Tests that
// care only about later lines call ClearRecord first.
size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Builds the spawn block. Offsets count from the block's start: the enemy class at byte 16, all
// ones at 20 and 28, and all ones in the words from 0x60 to the end.
std::vector<uint8_t> Block(uint32_t size, uint32_t enemyClass) {
    tools::ParamBlockBuilder b(size);
    b.U32(16, enemyClass);
    b.U32(20, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    // The test on off + 4 keeps the last write inside the block. With a size of 0x6C the words
    // 0x60, 0x64 and 0x68 are written and 0x6C is not.
    for (uint32_t off = 0x60; off + 4 <= size; off += 4) b.U32(off, 0xFFFFFFFFu);
    return b.Bytes();
}

// One run-time copy of an enemy class with the hero registered.
template <class T>
struct KindRun {
    // Members are built in the order of declaration and destroyed in reverse. The directory has to
    // come before the sandbox, which takes its path on construction and must be gone before the
    // directory is removed.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj enemy, hero;
    KindRun(const char* name, const char* cls, uint32_t size, uint32_t enemyClass) : dir(name), sb(dir.Path()) {
        // Animation lookups answer the CRC itself, so that every entry of the class's list is there.
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // The size is tested before the values are indexed. A lookup of another resource type
            // gets no made-up answer, so just the animations appear to exist.
            if (c.values.size() < 2 || c.values[0].i != AnimationModule::kAnimResourceType) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i);
        });
        enemy = sb.Spawn(cls, Block(size, enemyClass), {.package = 2, .name = "0xFFFFFFFF"});
        hero = sb.SpawnHelper("Hero", 2);
        // EXPECT and not ASSERT, since a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(sb.Start());
        // The hero is registered under index 0, the same number set as the controlled universe on
        // the next line. Both come before the Step below, so that the enemy's update there already
        // has its hero.
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
        // The enemy parameter goes unused. The static call is made through Do so that it runs in
        // this enemy's logic context.
        Do([](T&) { EnemyUtil::DisableUpdateFrequency(); });
    }
    template <class F>
    void Do(F fn) {
        As<T>(sb, enemy, fn);
    }
    // Reads the state of the main layer. If the logic cannot be reached, Do records the failure
    // and the answer stays 0.
    uint32_t State() {
        uint32_t s = 0;
        Do([&](T& e) { s = e.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
    // The qualified call reaches BaseAI's own SetNextState even where the enemy class overrides
    // it, so the test can force a state. The change is only requested there; the step carries it
    // out.
    void GoTo(uint32_t state) {
        Do([&](T& e) { e.BaseAI::SetNextState(state, BaseAI::kMainLayer); });
        sb.Step();
    }
    // The animation of an entry ends (as its cue-end message would report it).
    void End(uint32_t entry) {
        // The ended animation goes into slot 0 before the step, because the running state looks at
        // it during its update.
        Do([&](T& e) { e.mKnowledgeBank.mhLastEndedAnim[0] = e.ResolveAnimSet(entry); });
        sb.Step();
    }
};

TEST(EnemyHeavySandbox, CrasherRowsNoGrabAndMissilePool) {
    // The run writes statics such as the registered hero and the controlled universe. In a child
    // process these changes end with the test and cannot reach the next one.
    test::RunInChildProcess([] {
        KindRun<EnemyHeavy> run("heavy-rows", "EnemyHeavy", EnemyHeavyParams::kSize, 17);
        run.Do([](EnemyHeavy& e) {
            // The index is the combat order's type and the value the state that carries it out.
            // Order 3 leads to the teleport here, where a heavy that is no Crasher has no state at
            // all.
            EXPECT_EQ(e.CombatOrderStates[3], uint32_t(BaseEnemy::kState_Teleport));
            EXPECT_EQ(e.CombatOrderStates[7], uint32_t(EnemyHeavy::kState_CrasherHugeStrike));
            EXPECT_EQ(e.CombatOrderStates[12], uint32_t(BaseEnemy::kState_CombatMove));
            EXPECT_TRUE(e.mbMissilesJoined);
            EXPECT_FALSE(e.CanBeGrabbed());
            // No missile in the pool yet: the shot is skipped.
            EXPECT_FALSE(e.ShootProjectile());
        });
        std::vector<uint8_t> answer{1};
        // The answer byte starts at 1, so the 0 read back must have been written by the enemy. The
        // return of 1 says that the query was handled, not that the grab is allowed.
        EXPECT_EQ(run.sb.SendQuery(run.enemy, kMsg_CanBeGrabbed, &answer), 1);
        EXPECT_EQ(answer[0], 0);
        EXPECT_EQ(Count(run.sb, "missile none"), 1u);
    });
}

TEST(EnemyHeavySandbox, AJumpOrderTeleportsToTheLandingPoint) {
    test::RunInChildProcess([] {
        KindRun<EnemyHeavy> run("heavy-jump", "EnemyHeavy", EnemyHeavyParams::kSize, 17);
        run.Do([](EnemyHeavy& e) {
            // Destination and return state are set once, ahead of both jumps. The jump states take
            // them from these fields, and the second pass relies on the first having left them in
            // place.
            e.mvSpecialMoveDestination = BXVector3(4.0f, 2.0f, 9.0f);
            e.muiSpecialMoveReturnState = BaseEnemy::kState_CombatIdle;
        });
        for (const uint32_t jump : {uint32_t(BaseEnemy::kState_JumpIn), uint32_t(BaseEnemy::kState_JumpDownIn)}) {
            SCOPED_TRACE(jump);
            run.GoTo(jump);
            // GoTo has already stepped once; by the end of this second frame the enemy must have
            // landed and be back in its return state.
            run.sb.Step();
            EXPECT_EQ(run.State(), uint32_t(BaseEnemy::kState_CombatIdle)) << run.sb.TraceText();
        }
        EXPECT_EQ(Count(run.sb, "teleport for jump to 4.00 2.00 9.00"), 2u) << run.sb.TraceText();
        EXPECT_EQ(Count(run.sb, "jump down from"), 0u);
    });
}

TEST(EnemyHeavySandbox, TheStrikeComboGoesLeftThenRightWithoutANewOrder) {
    test::RunInChildProcess([] {
        KindRun<EnemyHeavy> run("heavy-combo", "EnemyHeavy", EnemyHeavyParams::kSize, 17);
        run.GoTo(EnemyHeavy::kState_CrasherStikeLeft);
        // Pairs of an animation entry and the state expected while it plays. The left strike holds
        // for its A and B parts, and the end of B leads to the right strike without any order
        // being sent.
        const uint32_t chain[][2] = {{EnemyHeavy::kAnimStrikeLeftA, EnemyHeavy::kState_CrasherStikeLeft},
                                     {EnemyHeavy::kAnimStrikeLeftB, EnemyHeavy::kState_CrasherStikeLeft},
                                     {EnemyHeavy::kAnimStrikeRightA, EnemyHeavy::kState_CrasherStrikeRight}};
        for (const auto& step : chain) {
            SCOPED_TRACE(step[0]);
            EXPECT_EQ(run.State(), step[1]);
            run.End(step[0]);
            // End steps once, in which the state sees the ended animation; this further step lets
            // a change of state requested there take place.
            run.sb.Step();
        }
        EXPECT_EQ(run.State(), uint32_t(EnemyHeavy::kState_CrasherStrikeRight));
        run.End(EnemyHeavy::kAnimStrikeRightB);
        run.sb.Step();
        // 89 is the right strike and 7 combat idle: the end of the fourth animation closes the
        // combo.
        EXPECT_EQ(Count(run.sb, "state 89 -> 7"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyHeavySandbox, TheSalvoPlaysFiveMissileLoopsWithAnEmptyPool) {
    test::RunInChildProcess([] {
        // Class 29 (a Crasher) carries the heavy list with the missile entries; both kinds hold the salvo.
        KindRun<EnemyHeavy> run("heavy-salvo", "EnemyHeavy", EnemyHeavyParams::kSize, 29);
        run.GoTo(EnemyHeavy::kState_BerserkerMultiMissileLaunch);
        // The end of the wind-up starts the first loop, so the five passes below each find a loop
        // playing.
        run.End(EnemyHeavy::kAnimMissileIn);
        for (int i = 0; i < 5; ++i) {
            // The shooting event of each loop: the pool is empty, nothing leaves.
            std::vector<uint8_t> event(8, 0);
            // The event's number lies at byte 4 of the eight; the first four bytes stay zero.
            const uint32_t shoot = BaseEnemy::kAnimEvent_Shoot;
            std::memcpy(&event[4], &shoot, 4);
            run.sb.Send(run.enemy, 6, event);
            run.End(EnemyHeavy::kAnimMissileLoop);
        }
        run.End(EnemyHeavy::kAnimMissileOut);
        run.sb.Step();
        // The countdown runs from 5 to 1 with one line for each number, so a loop skipped or
        // played twice would show.
        for (const char* n : {"salvo 5", "salvo 4", "salvo 3", "salvo 2", "salvo 1"}) EXPECT_EQ(Count(run.sb, n), 1u) << n;
        // One refused shot for each of the five events: an empty pool skips the missile but does
        // not shorten the salvo.
        EXPECT_EQ(Count(run.sb, "missile none"), 5u);
        EXPECT_EQ(Count(run.sb, "state 92 -> 7"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyHeavySandbox, ABerserkerWhoseListLacksTheMissileEntriesEndsTheAttack) {
    test::RunInChildProcess([] {
        // Class 30 takes the unarmed list: no entry 116.
        KindRun<EnemyHeavy> run("heavy-nolist", "EnemyHeavy", EnemyHeavyParams::kSize, 30);
        // The order row still points to the missile launch although the animation list has no
        // entry for it. The state itself has to notice this and end, or the enemy would wait for
        // an animation that never plays.
        run.Do([](EnemyHeavy& e) { EXPECT_EQ(e.CombatOrderStates[10], uint32_t(EnemyHeavy::kState_BerserkerMissileLaunch)); });
        run.GoTo(EnemyHeavy::kState_BerserkerMissileLaunch);
        run.sb.Step();
        EXPECT_EQ(Count(run.sb, "no entry 116: attack ends"), 1u) << run.sb.TraceText();
        EXPECT_EQ(Count(run.sb, "state 91 -> 7"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyZombieSandbox, WithoutASpawnRecordItHasNoSpawnTargetAndTakesThePrimary) {
    test::RunInChildProcess([] {
        KindRun<Enemy_Zombie> run("zombie-nospawn", "Enemy_Zombie", EnemyZombieParams::kSize, 12);
        run.Do([](Enemy_Zombie& z) {
            EXPECT_EQ(z.mhSpawnTarget, kInvalidGameObjHandle);
            EXPECT_EQ(z.mhAttackFX, kInvalidGameObjHandle);
            EXPECT_FALSE(z.CheckDeathFromFall(100.0f));
        });
        CombatManager::smPrimaryCombatTargetInfo.hTarget = run.sb.Handle(run.hero);
        // Drops the lines of the start-up, so that the counts below cover the retarget message
        // alone.
        run.sb.ClearRecord();
        run.sb.Send(run.enemy, kMsg_ZombieRetarget);
        EXPECT_EQ(Count(run.sb, "retarget -> Hero"), 1u) << run.sb.TraceText();
        // No spawn target is asked whether it is dying (object 0 least of all).
        EXPECT_EQ(Count(run.sb, "kMsg_IsDead"), 0u) << run.sb.TraceText();
        // The cart's destruction leaves a zombie without spawn target where it is.
        run.GoTo(BaseEnemy::kState_CombatPursuit);
        run.sb.Send(run.enemy, kMsg_CartDestroyed);
        // Pursuit was chosen as the starting state because it differs from combat idle: a wrongly
        // requested switch would show here as the next state, even before a step.
        run.Do([](Enemy_Zombie& z) { EXPECT_NE(z.GetNextState(BaseAI::kMainLayer), uint32_t(BaseEnemy::kState_CombatIdle)); });
        EXPECT_EQ(Count(run.sb, "cart destroyed by"), 1u);  // not from a cart: noted
    });
}

TEST(EnemyZombieSandbox, CartAttackEndsWhenTheTargetIsTheHeroAndRemovesItsDoT) {
    test::RunInChildProcess([] {
        KindRun<Enemy_Zombie> run("zombie-cart", "Enemy_Zombie", EnemyZombieParams::kSize, 12);
        const sandbox::Obj cart = run.sb.SpawnHelper("Cart", 2);
        run.sb.Step();
        const GameObjHandle hero = run.sb.Handle(run.hero);
        CombatManager::smPrimaryCombatTargetInfo.hTarget = hero;
        // The record lives on the test's stack and the enemy holds a bare pointer to it. It is
        // destroyed before run, so the pointer is set back to null further down.
        AITargetRecord record;
        record.hTarget = hero;
        run.Do([&](Enemy_Zombie& z) {
            // The spawn target is the cart while the current target is the hero. This mismatch is
            // what makes the cart attack end.
            z.mhSpawnTarget = run.sb.Handle(cart);
            z.mKnowledgeBank.mpTarget = &record;
        });
        run.GoTo(Enemy_Zombie::kState_Zombie_CartAttack);
        run.sb.Step();
        EXPECT_EQ(Count(run.sb, "state 88 -> 7"), 1u) << run.sb.TraceText();
        // One line for the damage put on and one for its removal: leaving the attack early must
        // still take off what it started.
        EXPECT_EQ(Count(run.sb, "dot on Hero"), 1u) << run.sb.TraceText();
        EXPECT_EQ(Count(run.sb, "dot off"), 1u) << run.sb.TraceText();
        run.Do([](Enemy_Zombie& z) {
            EXPECT_EQ(z.mhAttackFX, kInvalidGameObjHandle);
            z.mKnowledgeBank.mpTarget = nullptr;
        });
        // With a spawn target the cart's destruction sends it to combat idle and chooses again.
        run.GoTo(BaseEnemy::kState_CombatPursuit);
        run.sb.ClearRecord();
        run.sb.Send(run.enemy, kMsg_CartDestroyed);
        run.Do([](Enemy_Zombie& z) { EXPECT_EQ(z.GetNextState(BaseAI::kMainLayer), uint32_t(BaseEnemy::kState_CombatIdle)); });
        // The message only requests combat idle; the new choice of target is logged during this
        // update. It falls on the cart although the hero is still the primary target.
        run.sb.Step();
        EXPECT_EQ(Count(run.sb, "retarget -> Cart"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyZombieSandbox, EveryEnemyNotesTheAggressorCallAndThePull) {
    test::RunInChildProcess([] {
        KindRun<Enemy_Zombie> run("enemy-notes", "Enemy_Zombie", EnemyZombieParams::kSize, 12);
        const GameObjHandle hero = run.sb.Handle(run.hero);
        std::vector<uint8_t> aggressor(12, 0);
        // The handle fills the first four of the message's twelve bytes; the rest stays zero.
        std::memcpy(aggressor.data(), &hero, 4);
        run.sb.Send(run.enemy, kMsg_SetAggressor, aggressor);
        const float to[3] = {1.0f, 2.5f, -3.0f};
        std::vector<uint8_t> pull(sizeof to);
        std::memcpy(pull.data(), to, sizeof to);
        run.sb.Send(run.enemy, kMsg_PullToPoint, pull);
        EXPECT_EQ(Count(run.sb, "aggressor Hero"), 1u) << run.sb.TraceText();
        EXPECT_EQ(Count(run.sb, "pulled to 1.00 2.50 -3.00"), 1u) << run.sb.TraceText();
    });
}

// Packs the address itself into the message, not the bytes it points to. What it points to must
// therefore stay alive for as long as the receiver may read it.
std::vector<uint8_t> PointerBytes(const void* p) {
    std::vector<uint8_t> b(sizeof p);
    std::memcpy(b.data(), &p, sizeof p);
    return b;
}

TEST(EnemyGhostSandbox, StartWithoutNamedMaterialPlaysNoMaterialAnimationAndStopStartsAgain) {
    test::RunInChildProcess([] {
        KindRun<Enemy_Ghost3150> run("ghost-start", "Enemy_Ghost3150", EnemyGhost3150Params::kSize, 23);
        run.Do([](Enemy_Ghost3150& g) {
            EXPECT_EQ(g.muiGhostMaterial, 0xFFFFFFFFu);
            EXPECT_EQ(g.mGhostMaterialAnim, 0xFFFFFFFFu);
            EXPECT_FALSE(g.CheckDeathFromFall(100.0f));
        });
        // A start with no record (the level trigger's): started all the same.
        run.sb.Send(run.enemy, kMsg_DecoyStart, PointerBytes(nullptr));
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseEnemy::kState_CombatIdle)) << run.sb.TraceText();
        // With both material fields unset the start must skip the material animation and still
        // bring the ghost to combat idle.
        EXPECT_TRUE(run.sb.Calls("API3dObj.MaterialAnimPlay").empty());
        run.sb.Send(run.enemy, kMsg_DecoyStop);
        run.sb.Step();
        EXPECT_NE(run.State(), uint32_t(BaseEnemy::kState_CombatIdle));
        run.sb.Send(run.enemy, kMsg_DecoyStart, PointerBytes(nullptr));
        run.sb.Step();
        EXPECT_EQ(run.State(), uint32_t(BaseEnemy::kState_CombatIdle));
        EXPECT_EQ(Count(run.sb, "ghost start"), 2u);
        EXPECT_EQ(Count(run.sb, "ghost stop"), 1u);
    });
}

TEST(EnemyGhostSandbox, HitsAreCountedEachAndLockTheEffectUntilTimerZero) {
    test::RunInChildProcess([] {
        KindRun<Enemy_Ghost3150> run("ghost-hits", "Enemy_Ghost3150", EnemyGhost3150Params::kSize, 23);
        // The hero's record: a hit effect at the offset of byte 36.
        std::vector<uint8_t> record(64, 0);
        // The record states its own size, 64. The offset 4 counts from byte 36, so the hit effect
        // begins at 40 and its 20 bytes end at 60, inside the record.
        const uint32_t size = 64;
        std::memcpy(record.data(), &size, 4);
        const uint16_t offset = 4;
        std::memcpy(&record[36], &offset, 2);
        run.sb.Send(run.enemy, kMsg_DecoyStart, PointerBytes(record.data()));
        run.sb.Step();
        // The counter is a static, so the test compares with its value before the hits instead of
        // expecting a fixed number.
        const uint32_t before = GameManager::smuiAvoidedAttackWithGhostCount;
        HitData hit;
        HitDataResult result;
        // A value other than zero, so that the 0 expected after the hits proves that the ghost
        // wrote the answer.
        result.uiAttachment = 7;
        run.sb.ClearRecord();
        run.Do([&](Enemy_Ghost3150& g) {
            g.HandleHit(hit, result);
            g.HandleHit(hit, result);
            EXPECT_NE(g.muiGhostFlags & Enemy_Ghost3150::kHitLock, 0u);
            // Set by hand to show that the timer below clears the hit lock alone and leaves other
            // flags as they are.
            g.mucFlags |= BaseAI::kFlag_Invincible;
        });
        EXPECT_EQ(GameManager::smuiAvoidedAttackWithGhostCount, before + 2);
        EXPECT_EQ(result.uiAttachment, 0u);
        EXPECT_EQ(Count(run.sb, "ghost hit counted"), 2u);
        // Every timer stops at the ghost: timer 0 clears the lock and not the invincibility.
        for (const uint32_t id : {3u, 0u}) {
            Timer_MsgData t{0, id, 0.2f};
            std::vector<uint8_t> bytes(sizeof t);
            std::memcpy(bytes.data(), &t, sizeof t);
            EXPECT_EQ(run.sb.Send(run.enemy, kMsg_Timer, bytes), 1);
        }
        run.Do([](Enemy_Ghost3150& g) {
            EXPECT_EQ(g.muiGhostFlags & Enemy_Ghost3150::kHitLock, 0u);
            EXPECT_NE(g.mucFlags & BaseAI::kFlag_Invincible, 0u);
        });
    });
}

TEST(EnemyGhostSandbox, TheComboRunsItsFiveHitsOnAHoldingTarget) {
    test::RunInChildProcess([] {
        KindRun<Enemy_Ghost3150> run("ghost-combo", "Enemy_Ghost3150", EnemyGhost3150Params::kSize, 23);
        AITargetRecord record;
        record.hTarget = run.sb.Handle(run.hero);
        run.Do([&](Enemy_Ghost3150& g) { g.mKnowledgeBank.mpTarget = &record; });
        run.GoTo(Enemy_Ghost3150::kState_Ghost3150_Combo);
        for (const uint32_t entry : {175u, 178u, 181u, 184u}) {
            run.Do([&](Enemy_Ghost3150& g) {
                // Set again in every pass, since the step in between may have changed them. At a
                // distance of 1 the target lies within the three metres the combo allows, so the
                // next hit follows.
                g.mKnowledgeBank.mpTarget = &record;
                g.mKnowledgeBank.mfTargetFlatDistance = 1.0f;
            });
            run.End(entry);
        }
        for (const char* n : {"combo hit 2", "combo hit 3", "combo hit 4", "combo hit 5"}) EXPECT_EQ(Count(run.sb, n), 1u) << n << run.sb.TraceText();
        // 187 is the last of the five animations: its end starts no further hit and returns the
        // ghost to combat idle.
        run.End(187);
        run.sb.Step();
        EXPECT_EQ(Count(run.sb, "state 87 -> 7"), 1u) << run.sb.TraceText();
        run.Do([](Enemy_Ghost3150& g) { g.mKnowledgeBank.mpTarget = nullptr; });
    });
}

}  // namespace heavyzombieghostsandbox
