// The heavy, zombie and ghost enemies' rules: the heavy's hurt choice, order rows, salvo and stomp
// reach; the zombie's target choice, retarget timer, lunge and order rows; the ghost's nearest
// enemy, target check, combo steps, hit lock and order rows; the ghost record's hit effect read
// against the record's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "GameAssets/GameLogic/Base3150/Objects/VK3150GhostArgs.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyHeavy.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Ghost3150.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Zombie.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"

namespace heavyzombieghosttests {

constexpr uint32_t kNone = 0xFFFF;

TEST(EnemyHeavy, HurtChoiceByTypeGroundAndPendingEffect) {
    struct Case {
        uint32_t type, move, pending;
        bool under, health, ground;
        uint32_t want;
    };
    const uint32_t push = BaseEnemy::kState_CombatHurtPushBack, effect = EnemyHeavy::kHurt_HitEffect, base = EnemyHeavy::kHurt_Base;
    const Case rows[] = {
        {5, 20, 0, false, true, true, push},     // type 5 on the ground: pushed back
        {5, 20, 2, false, true, true, effect},   // move 20 under pending effect 2: type 2, the effect path
        {5, 20, 1, false, true, true, effect},   // effect 1 while none runs counts too
        {5, 20, 1, true, true, true, push},      // effect 1 while one runs does not
        {5, 24, 2, false, true, true, push},     // move 24 never changes the type
        {5, 17, 2, false, true, true, push},     // a type-keeping move
        {4, 117, 2, false, true, true, push},
        {2, 20, 0, false, true, true, effect},   // type 2: never interrupted
        {7, 20, 0, false, true, true, effect},
        {14, 20, 0, false, true, true, BaseEnemy::kState_WebImpale},
        {16, 20, 0, false, true, true, BaseEnemy::kState_CombatHurtTimeParadox},
        {14, 20, 0, false, true, false, base},   // in the air only type 14 goes to the base
        {5, 20, 0, false, true, false, effect},
        {2, 20, 0, false, false, false, push},   // no hit points left: always pushed back
        {16, 20, 2, false, false, true, push},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " move " << c.move << " pending " << c.pending << " ground " << c.ground);
        const uint32_t type = EnemyHeavy::EffectiveHitType(c.type, c.move, c.pending, c.under);
        EXPECT_EQ(EnemyHeavy::HurtChoice(type, c.health, c.ground), c.want);
    }
}

TEST(EnemyHeavy, OrderRowsOfBothKindsAndBerserkMode) {
    uint32_t crasher[BaseEnemy::kCombatOrderTypes], berserker[BaseEnemy::kCombatOrderTypes];
    EnemyHeavy::OrderRows(crasher, true);
    EnemyHeavy::OrderRows(berserker, false);
    const uint32_t common[][2] = {{0, 7}, {1, 13}, {2, 38}, {4, 12}, {5, 56}, {6, 11}, {11, 8}, {12, 8}, {13, 9}};
    for (const auto& e : common) {
        EXPECT_EQ(crasher[e[0]], e[1]) << e[0];
        EXPECT_EQ(berserker[e[0]], e[1]) << e[0];
    }
    const uint32_t crasherRows[][2] = {{3, 85}, {7, 87}, {8, 88}, {9, 90}, {10, 91}};
    for (const auto& e : crasherRows) EXPECT_EQ(crasher[e[0]], e[1]) << e[0];
    EXPECT_EQ(berserker[3], kNone);
    EXPECT_EQ(berserker[7], kNone);
    EnemyHeavy::BerserkRows(berserker);
    EXPECT_EQ(berserker[8], 93u);
    EXPECT_EQ(berserker[10], 92u);
    EXPECT_EQ(berserker[9], 90u);
    EXPECT_TRUE(EnemyHeavy::IsCrasherClass(17));
    EXPECT_TRUE(EnemyHeavy::IsCrasherClass(29));
    EXPECT_FALSE(EnemyHeavy::IsCrasherClass(30));
}

TEST(EnemyHeavy, SalvoPlaysTheLoopFiveTimesThenTheEnd) {
    int32_t left = EnemyHeavy::kSalvoExtra;
    uint32_t loops = 1;  // the first loop plays when the wind-up ends
    uint32_t next = 0;
    for (int guard = 0; guard < 20; ++guard) {
        next = EnemyHeavy::NextSalvoEntry(&left);
        if (next != EnemyHeavy::kAnimMissileLoop) break;
        ++loops;
    }
    EXPECT_EQ(loops, 5u);
    EXPECT_EQ(next, EnemyHeavy::kAnimMissileOut);
    EXPECT_EQ(left, 0);
}

TEST(EnemyHeavy, AnExhaustedPoolLaunchesNothing) {
    // No pool of the missile type: the request answers -1 and a shot is skipped.
    EXPECT_EQ(BulletManager::GetNewBullet(EnemyHeavy::kMissileCRC), kInvalidGameObjHandle);
}

TEST(EnemyHeavy, StompReachIsOneMetreUpOrDown) {
    struct Case {
        float attacker, target;
        bool hit;
    };
    const Case rows[] = {{0.0f, 0.0f, true}, {0.0f, 1.0f, true}, {0.0f, -1.0f, true}, {0.0f, 1.01f, false},
                         {0.0f, 2.0f, false}, {3.0f, 1.5f, false}, {3.0f, 2.2f, true}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(EnemyHeavy::WithinStompReach(c.attacker, c.target), c.hit);
    }
}

TEST(EnemyZombie, TargetChoiceBetweenSpawnTargetAndPrimary) {
    const GameObjHandle cart = 40, hero = 7, none = kInvalidGameObjHandle;
    struct Case {
        GameObjHandle spawn;
        float d1;
        GameObjHandle primary;
        float d2;
        GameObjHandle want;
    };
    const Case rows[] = {
        {cart, 4.0f, hero, 9.0f, cart},                       // the cart nearer
        {cart, 9.0f, hero, 4.0f, hero},                       // the hero nearer
        {cart, 4.0f, hero, 4.0f, cart},                       // a tie keeps the spawn target
        {none, Enemy_Zombie::kNoCandidate, hero, 400.0f, hero},  // no spawn target: the primary
        {none, Enemy_Zombie::kNoCandidate, none, 3e37f, none},   // nothing at all: -1, the manager's primary
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.d1);
        EXPECT_EQ(Enemy_Zombie::ChooseTarget(c.spawn, c.d1, c.primary, c.d2), c.want);
    }
    // The hero given as the spawn target is no spawn target.
    EXPECT_EQ(Enemy_Zombie::SpawnTargetFor(hero, hero), none);
    EXPECT_EQ(Enemy_Zombie::SpawnTargetFor(cart, hero), cart);
}

TEST(EnemyZombie, RetargetIsDueEveryFrameFromFiveSecondsUntilChosen) {
    float timer = 0.0f;
    const float dt = 1.0f / 30.0f;
    uint32_t frames = 0;
    while (!Enemy_Zombie::RetargetDue(&timer, dt)) ++frames;
    EXPECT_NEAR(float(frames + 1) * dt, 5.0f, dt + 1e-4f);
    // Not chosen yet: due again on each following frame.
    EXPECT_TRUE(Enemy_Zombie::RetargetDue(&timer, dt));
    EXPECT_TRUE(Enemy_Zombie::RetargetDue(&timer, dt));
    timer = 0.0f;  // the choice resets it
    EXPECT_FALSE(Enemy_Zombie::RetargetDue(&timer, dt));
}

TEST(EnemyZombie, FistLungeStopsShortAndIsCapped) {
    struct Case {
        float distance, travel, want;
    };
    const Case rows[] = {{0.5f, 1.0f, 0.0f}, {0.75f, 1.0f, 0.0f}, {1.75f, 1.0f, 1.0f}, {2.75f, 2.0f, 1.0f}, {50.0f, 1.0f, 3.0f}, {5.0f, 0.0f, 3.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(EnemyCreature::LungeScale(c.distance, Enemy_Zombie::kFistStop, c.travel, Enemy_Zombie::kFistMaxScale), c.want, 1e-4f);
    }
}

TEST(EnemyZombie, OrderRows) {
    uint32_t rows[BaseEnemy::kCombatOrderTypes];
    Enemy_Zombie::OrderRows(rows);
    const uint32_t want[BaseEnemy::kCombatOrderTypes] = {7, 13, 38, 9, 12, 56, 11, 87, kNone, kNone, 88, 8, 9, 9};
    for (uint32_t i = 0; i < BaseEnemy::kCombatOrderTypes; ++i) EXPECT_EQ(rows[i], want[i]) << i;
}

TEST(EnemyGhost, NearestEnemyEarliestOfEqualsSkippingItselfAndEmpty) {
    const GameObjHandle self = 9, none = kInvalidGameObjHandle;
    struct Case {
        std::vector<GameObjHandle> handles;
        std::vector<float> d;
        GameObjHandle want;
    };
    const Case rows[] = {
        {{3, 4}, {4.0f, 4.0f}, 3},            // equal: the first registered
        {{4, 3}, {4.0f, 4.0f}, 4},
        {{3, 4, 5}, {9.0f, 1.0f, 4.0f}, 4},
        {{self, 3}, {0.0f, 16.0f}, 3},        // never itself
        {{none, 5}, {0.0f, 2.0f}, 5},         // empty entries skipped
        {{}, {}, none},                       // none in combat: -1 (the primary)
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.handles.size());
        EXPECT_EQ(Enemy_Ghost3150::NearestEnemy(c.handles.data(), c.d.data(), uint32_t(c.handles.size()), self), c.want);
    }
}

TEST(EnemyGhost, TargetHoldsWithinThreeMetresWhileAlive) {
    EXPECT_TRUE(Enemy_Ghost3150::TargetHolds(false, 2.0f));
    EXPECT_TRUE(Enemy_Ghost3150::TargetHolds(false, 3.0f));
    EXPECT_FALSE(Enemy_Ghost3150::TargetHolds(false, 3.01f));
    EXPECT_FALSE(Enemy_Ghost3150::TargetHolds(true, 1.0f));
}

TEST(EnemyGhost, ComboStepsGuardTheRepeatedFirstAnimation) {
    struct Case {
        std::set<uint32_t> done;
        bool pastSecond;
        int32_t want;
    };
    const Case rows[] = {
        {{}, false, -1},      {{175}, false, 0}, {{175}, true, -1},  // 175 ends again later in the chain
        {{178}, false, 1},    {{181}, true, 2},  {{184}, true, 3},   {{187}, true, 4},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(Enemy_Ghost3150::ComboStep([&](uint32_t e) { return c.done.count(e) != 0; }, c.pastSecond), c.want);
    }
}

TEST(EnemyGhost, HitsATenthApartLockOneEffect) {
    // Both hits are counted; the lock lets only the first start an effect until timer 0.
    uint32_t flags = 0;
    EXPECT_TRUE(Enemy_Ghost3150::TakeHitLock(&flags));
    EXPECT_FALSE(Enemy_Ghost3150::TakeHitLock(&flags));
    flags &= ~Enemy_Ghost3150::kHitLock;  // the timer
    EXPECT_TRUE(Enemy_Ghost3150::TakeHitLock(&flags));
}

TEST(EnemyGhost, OrderRowsLeaveItIdleButForTauntAndCombo) {
    uint32_t rows[BaseEnemy::kCombatOrderTypes];
    Enemy_Ghost3150::OrderRows(rows);
    const uint32_t want[BaseEnemy::kCombatOrderTypes] = {88, 88, kNone, 88, 88, 56, 88, 87, kNone, kNone, kNone, 88, 88, 88};
    for (uint32_t i = 0; i < BaseEnemy::kCombatOrderTypes; ++i) EXPECT_EQ(rows[i], want[i]) << i;
}

TEST(EnemyGhost, GhostRecordHitEffectReadWithinTheRecord) {
    // The offset at byte 36 leads to a 20-byte effect record (its template at byte 12).
    struct Case {
        uint32_t size;
        uint16_t offset;
        bool read;
    };
    const Case rows[] = {{64, 8, true}, {64, 0, true}, {64, 9, false}, {100, 44, true}, {100, 45, false}, {37, 0, false}, {64, 0xFFFF, false}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.offset);
        std::vector<uint8_t> rec(c.size < 38 ? 38 : c.size, 0);
        std::memcpy(&rec[36], &c.offset, 2);
        const uint32_t crc = 0x1234ABCDu;
        const size_t at = 36u + c.offset + 12u;
        if (at + 4u <= rec.size()) std::memcpy(&rec[at], &crc, 4);
        ParamDescBlocks::FXPlayArgs fx{};
        EXPECT_EQ(ParamDescBlocks::VK3150GhostArgs::ReadHitFX(rec.data(), c.size, fx), c.read);
        if (c.read) EXPECT_EQ(fx.uiTemplateCRC, crc);
    }
    ParamDescBlocks::FXPlayArgs fx{};
    EXPECT_FALSE(ParamDescBlocks::VK3150GhostArgs::ReadHitFX(nullptr, 64, fx));
}

}  // namespace heavyzombieghosttests
