// Enemies in combat: orders mapped to the class's states (an order without a state dropped), the
// next order started on leaving an order, the repositioning toward the slot by distance, the
// attack zones without zones, the forced idle of an enemy without health, and the start of a move
// (arrival radius, direction entries, the side step round a target), on the logic sandbox with a
// demo enemy copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// Pi, for turning the degrees of the table into radians.
constexpr float kHalfTurn = 3.14159265f;

// One demo enemy copy on the ground in combat idle.
struct EnemyCombatRun {
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj enemy;
    explicit EnemyCombatRun(const char* name) : dir(name), sb(dir.Path()) {
        enemy = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        EXPECT_TRUE(sb.Start());
        sb.Step();
        // Comes after Start and the first Step, because GoTo needs the enemy's logic to exist.
        GoTo(BaseEnemy::kState_CombatIdle);
    }
    // Reads the logic without entering it and without null checks, so it is only for a started
    // sandbox whose enemy exists. Calls that act on the enemy go through As.
    DemoEnemy& Get() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
        return *static_cast<DemoEnemy*>(o->GetLogicInstance()->GetLogicObj());
    }
    template <class F>
    void As(F fn) {
        // The ground state is renewed on each call, so even an empty fn has an effect: it keeps
        // the enemy standing for the next step.
        ASSERT_TRUE(sb.WithLogic<DemoEnemy>(enemy, [&](DemoEnemy& d) {
            // Standing where the ground was last found (the sandbox has no floor).
            d.mKnowledgeBank.mbOnGround = 1;
            d.mDefaultSensor.mvLastGroundCheckPos = d.OwnPos();
            fn(d);
        }));
    }
    void GoTo(uint32_t state) {
        // The qualified name calls BaseAI's version directly and passes by any override in the
        // enemy's class, so a test can place the enemy in a state without the handling of orders
        // stepping in. The request takes effect in the Step that follows.
        As([&](DemoEnemy& d) { d.BaseAI::SetNextState(state, BaseAI::kMainLayer); });
        sb.Step();
    }
    void Push(uint8_t type) {
        As([&](DemoEnemy& d) {
            AIKnowledgeOrder o;
            o.ucType = type;
            // PushOrder answers false when the ring is full, so this helper is only for pushes
            // that must fit.
            EXPECT_TRUE(d.mKnowledgeBank.PushOrder(o));
        });
    }
    uint32_t State() { return Get().GetCurrentState(BaseAI::kMainLayer); }
    size_t Count(const std::string& part) {
        size_t n = 0;
        // Adds one for each line containing the text, however often it occurs in that line.
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace

// Dropped orders are told by the state staying CombatIdle, so the same column gives both the
// expected state and the expected trace line.
TEST(EnemyCombatSandbox, OrdersEnterTheClassStatesAndOrdersWithoutAStateAreDropped) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t state;  // the state after the order
    };
    const Case rows[] = {
        {"attack", 3, BaseEnemy::kState_CombatAttack},
        {"wait", 1, BaseEnemy::kState_CombatOrderIdle},
        {"taunt", 5, BaseEnemy::kState_MeleeTaunt},
        {"direct move", 6, BaseEnemy::kState_OrderedCombatMove},
        {"aggressive entrance: none, dropped", 2, BaseEnemy::kState_CombatIdle},
        {"class special: none, dropped", 8, BaseEnemy::kState_CombatIdle},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            EnemyCombatRun run("enemy-combat-orders");
            // The dropped rows expect this very state at the end, so they would prove nothing if
            // the enemy had not begun in it.
            ASSERT_EQ(run.State(), BaseEnemy::kState_CombatIdle);
            run.Push(c.type);
            // Several steps give the order time to be taken and the state to change; the empty As
            // puts the enemy back on the ground before each one.
            for (int i = 0; i < 3; ++i) {
                run.As([](DemoEnemy&) {});
                run.sb.Step();
            }
            EXPECT_EQ(run.State(), c.state) << run.sb.TraceText();
            // The ring is empty in both cases: a dropped order is used up and doesn't block the
            // ones behind it.
            EXPECT_EQ(run.Get().mKnowledgeBank.mbOrderRingEmpty, 1);
            // Type 2 gives "type 2 dropped", type 3 gives "type 3 -> state ". The number of the
            // state is left out of the match.
            const std::string line = "type " + std::to_string(c.type) + (c.state == BaseEnemy::kState_CombatIdle ? " dropped" : " -> state ");
            // Exactly one line, so the order was neither missed nor handled again in the later
            // steps.
            EXPECT_EQ(run.Count(line), 1u) << run.sb.TraceText();
        });
    }
}

TEST(EnemyCombatSandbox, LeavingAnOrderWithOrdersQueuedStartsTheNextAtOnceAndAFullRingRefusesTheFifth) {
    test::RunInChildProcess([] {
        EnemyCombatRun run("enemy-combat-queue");
        run.GoTo(BaseEnemy::kState_CombatOrderIdle);
        ASSERT_EQ(run.State(), BaseEnemy::kState_CombatOrderIdle);
        // Two orders queued; the wait ends by going back to awaiting: the first starts in that
        // transition, the second stays queued.
        run.Push(5);
        run.Push(3);
        // Unlike GoTo this calls SetNextState unqualified, through the enemy's own class.
        // CombatIdle is asked for, but with an order queued the enemy ends up in that order's
        // state.
        run.As([](DemoEnemy& d) { d.SetNextState(BaseEnemy::kState_CombatIdle, BaseAI::kMainLayer); });
        run.sb.Step();
        // Type 5 went in first and comes out first, and it maps to the taunt.
        EXPECT_EQ(run.State(), BaseEnemy::kState_MeleeTaunt) << run.sb.TraceText();
        // One order per transition: type 3 is still waiting.
        EXPECT_EQ(run.Get().mKnowledgeBank.mbOrderRingEmpty, 0);
        EXPECT_NE(run.Get().mKnowledgeBank.muiCombatFlags & CombatManager::kCombat_ExecutingOrder, 0u);
        // The ring holds four: a fifth order is refused and the oldest kept.
        run.As([](DemoEnemy& d) {
            AIKnowledgeOrder o;
            o.ucType = 1;
            // The waiting type 3 and three new orders of type 1 fill the four places, so the next
            // push must fail.
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.mKnowledgeBank.PushOrder(o));
            EXPECT_FALSE(d.mKnowledgeBank.PushOrder(o));
            ASSERT_TRUE(d.mKnowledgeBank.TakeOrder());
            // TakeOrder moves the oldest order into mCurrentOrder. Type 3 shows that the refused
            // push overwrote nothing.
            EXPECT_EQ(d.mKnowledgeBank.mCurrentOrder.ucType, 3);
        });
    });
}

TEST(EnemyCombatSandbox, RepositioningByTheDistanceToTheTargetAndTheSlot) {
    // The first row 1.5-3.0 m of 8 slots: 0.45 and 0.65 of inner + outer are 2.025 and 2.925 m.
    struct Case {
        const char* name;
        float targetDistance;  // negative: exactly 0.45 x (inner + outer)
        float slotDistance;  // from the enemy to its objective
        bool visible;
        uint32_t order;  // the repositioning entry of the class's order states (11-13); 0: stays
    };
    // Inner and outer add up to 4.5 m: 2.5 lies between 0.45 x 4.5 = 2.025 and 0.65 x 4.5 = 2.925,
    // 2.95 just beyond the second limit, and 6.5 beyond twice the outer, 6.0. Between the limits
    // the distance to the slot decides, which is why 2.5 appears with both 0 and 5 m.
    const Case rows[] = {
        {"exactly 0.45 x (inner + outer): repositions", -1.0f, 0.0f, true, 11},
        {"between, near the slot: stays", 2.5f, 0.0f, true, 0},
        {"between, away from the slot: repositions", 2.5f, 5.0f, true, 11},
        {"beyond 0.65: repositions", 2.95f, 0.0f, true, 11},
        {"beyond twice the outer: too far", 6.5f, 0.0f, true, 12},
        {"not visible", 2.5f, 0.0f, false, 13},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            EnemyCombatRun run("enemy-combat-reposition");
            CombatManager::ClearAll();
            CombatManager::smRowParams[0][0] = CombatRowParams{1.5f, 3.0f, 8};
            CombatManager::Reset();
            bool chosen = false;
            run.As([&](DemoEnemy& d) {
                AIKnowledgeBank& b = d.mKnowledgeBank;
                b.mucCombatRow = 0;
                b.mbObjectiveSet = 1;
                b.mbTargetVisible = c.visible ? 1 : 0;
                float distances[6];
                CombatManager::GetRowDistances(&b, distances);
                // The exact case takes the limit from GetRowDistances and not the literal 2.025,
                // because a rounding difference in the last bit could put the value on the other
                // side of the comparison.
                b.mfTargetFlatDistance = c.targetDistance < 0.0f ? distances[1] : c.targetDistance;
                // Placed relative to the enemy's own position, so slotDistance is the whole gap to
                // the objective.
                b.mCurrentOrder.vObjective = d.OwnPos() + BXVector3(c.slotDistance, 0.0f, 0.0f);
                // A cooldown that has already run out, so that it can't be what keeps the enemy in
                // place.
                d.mfMoveCooldown = -1.0f;
                // Distinct states for the three entries, so that each is told apart.
                d.CombatOrderStates[11] = BaseEnemy::kState_CombatMove;
                d.CombatOrderStates[12] = BaseEnemy::kState_CombatPursuit;
                d.CombatOrderStates[13] = BaseEnemy::kState_CombatOrderIdle;
                chosen = d.CheckGoToCombatMove();
                // The sandbox isn't stepped after the check, so this reads the state that was
                // requested, not one entered. A row that stays must leave CombatIdle as the
                // request.
                EXPECT_EQ(d.GetNextState(BaseAI::kMainLayer), c.order == 0 ? BaseEnemy::kState_CombatIdle : d.CombatOrderStates[c.order]);
            });
            // The return value has to agree with the request: true exactly when a repositioning
            // state was chosen.
            EXPECT_EQ(chosen, c.order != 0);
        });
    }
}

TEST(EnemyCombatSandbox, ZonesUnsetCountAsInsideAndAForcedIdleWithoutHealthDoesNothing) {
    test::RunInChildProcess([] {
        EnemyCombatRun run("enemy-combat-zones");
        run.As([](DemoEnemy& d) {
            EXPECT_TRUE(d.IsTargetInAttackZone());
            // Without zones the two questions differ: the target counts as inside the attack zone
            // but not inside the outer one.
            EXPECT_FALSE(d.IsTargetInOutterAttackZone());
            d.mKnowledgeBank.muiHealth = 0;
            // Set to a known zero so that a call that does nothing can be told from one that
            // writes the time.
            d.mfForcedIdleTime = 0.0f;
            d.SetForcedToCombatIdle(2.0f, true);
            EXPECT_EQ(d.mfForcedIdleTime, 0.0f);
            d.mKnowledgeBank.muiHealth = 10;
            // The same call with health left; only the health differs, so it is what held back the
            // first one.
            d.SetForcedToCombatIdle(2.0f, true);
            EXPECT_EQ(d.mfForcedIdleTime, 2.0f);
        });
    });
}

TEST(EnemyLocomotion, StartDirectionEntriesBySideAndAngle) {
    struct Case {
        float degrees;
        uint32_t entry;
    };
    // Straight ahead and straight back ignore the side: 30 and -30 both give 53, 170 and -170 both
    // give 54. In between the sign picks the entry, as with 60 and -60 giving 55 and 56, or 100
    // and -100 giving 49 and 51.
    const Case rows[] = {{30.0f, 53}, {-30.0f, 53}, {100.0f, 49}, {-100.0f, 51}, {170.0f, 54}, {-170.0f, 54},
                         {39.0f, 53}, {60.0f, 55},  {-60.0f, 56}, {120.0f, 57}, {-120.0f, 58}, {180.0f, 54}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.degrees);
        // Degrees become radians here: 180 x pi / 180 is the half turn itself, the end of the
        // range.
        EXPECT_EQ(BaseEnemy::MoveDirAnimEntry(c.degrees * kHalfTurn / 180.0f), c.entry);
    }
}

TEST(EnemyLocomotion, ATargetMidWayShiftsTheMoveThreeMetresAside) {
    struct Case {
        const char* name;
        BXVector3 target;
        bool shifts;
    };
    // A move of 10 m along +z from the origin; the row distance 1.5 m.
    const Case rows[] = {
        {"mid-way, 1 m aside", {1.0f, 0.0f, 5.0f}, true},
        {"t 0.15", {0.5f, 0.0f, 1.5f}, true},
        {"near the start (t 0.05)", {0.5f, 0.0f, 0.5f}, false},
        {"near the end (t 0.95)", {0.5f, 0.0f, 9.5f}, false},
        {"mid-way, 2 m aside: beyond the row", {2.0f, 0.0f, 5.0f}, false},
        {"not finite", {NAN, 0.0f, 5.0f}, false},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        BXVector3 push(0.0f, 0.0f, 0.0f);
        // With a move of 10 m along +z, a target's z / 10 is how far along the move it lies and
        // its x is how far aside. (0.5, 0, 1.5) is 15 percent along and 0.5 m aside, within the
        // 1.5 m row, so it shifts; at 5 or 95 percent the target is too near an end.
        const bool shifted = BaseEnemy::SidestepTarget(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 10.0f), c.target, 1.5f, &push);
        EXPECT_EQ(shifted, c.shifts);
        // The push is only looked at when the function reports a shift.
        if (!shifted) continue;
        EXPECT_NEAR(push.Length(), 3.0f, 1e-4f);
        // The shifting rows have their target at positive x, so the push must point to negative x.
        EXPECT_LT(push.x, 0.0f);  // away from the target's side
    }
}

TEST(EnemyCombatSandbox, AnObjectiveExactlyAtTheArrivalRadiusNeedsNoMove) {
    test::RunInChildProcess([] {
        EnemyCombatRun run("enemy-combat-arrival");
        run.As([](DemoEnemy& d) {
            const float r = d.mKnowledgeBank.mfRadius;
            // Tried at the full radius and at half of it: the limit itself counts as arrived.
            for (const float k : {1.0f, 0.5f}) {
                d.mKnowledgeBank.mCurrentOrder.vObjective = d.OwnPos() + BXVector3(r * k, 0.0f, 0.0f);
                // Starts as the opposite of what is expected, so the check fails if the call
                // leaves it unwritten.
                bool needed = true;
                EXPECT_FALSE(d.TryToStartMoving(&needed));
                EXPECT_FALSE(needed) << k;
            }
            // Just outside the radius. The added 0.01 m keeps the objective outside even if the
            // radius is very small.
            d.mKnowledgeBank.mCurrentOrder.vObjective = d.OwnPos() + BXVector3(r * 1.01f + 0.01f, 0.0f, 0.0f);
            bool needed = false;
            // The return value is left unchecked: the point here is that a move is needed, not
            // whether it could begin.
            d.TryToStartMoving(&needed);
            EXPECT_TRUE(needed);
        });
    });
}

// The rows bracket the limits without naming them: the reach ends between 1.2 and 1.3 m, the side
// angle between 55 and 65 degrees. The slanted targets are sine and cosine of the angle at 1 m, so
// sin 55 = 0.819 and cos 55 = 0.574.
TEST(EnemyCombat, TheDemoSwingReachesAHeroCloseAndAhead) {
    struct Case {
        const char* name;
        BXVector3 target;
        bool reaches;
    };
    // The enemy at the origin facing +z.
    const Case rows[] = {
        {"0.9 m ahead (the lunge's stop)", {0.0f, 0.0f, 0.9f}, true},
        {"1.2 m ahead", {0.0f, 0.0f, 1.2f}, true},
        {"1.3 m ahead", {0.0f, 0.0f, 1.3f}, false},
        {"1 m at 55 degrees", {0.819f, 0.0f, 0.574f}, true},
        {"1 m at 65 degrees", {0.906f, 0.0f, 0.423f}, false},
        {"behind", {0.0f, 0.0f, -0.9f}, false},
        {"0.5 m higher, 1 m ahead", {0.0f, 0.5f, 1.0f}, true},
        {"3 m higher, 1 m ahead", {0.0f, 3.0f, 1.0f}, false},
        {"not finite", {NAN, 0.0f, 1.0f}, false},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        // Arguments are the enemy's position, its facing and the target. A NaN coordinate must
        // answer false, not slip through the comparisons.
        EXPECT_EQ(DemoEnemy::SwingReaches(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f), c.target), c.reaches);
    }
}

TEST(EnemyCombatSandbox, DroppingTwiceDropsOnceAndAShieldBearerHoldsNoGunAfterTheChange) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-combat-drops");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj enemy = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        // Two objects standing in for a shield and a gun.
        const sandbox::Obj shield = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        const sandbox::Obj gun = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        DemoEnemy& d = *static_cast<DemoEnemy*>(o->GetLogicInstance()->GetLogicObj());
        // Counts over the whole trace, so each result is a running total since the start and not
        // the drops of the last call.
        auto drops = [&sb] {
            size_t n = 0;
            for (const std::string& l : sb.Trace()) n += l.find(" drops weapon ") != std::string::npos;
            return n;
        };
        GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
        // Nothing in hand: nothing dropped.
        d.DropCurrentWeapon();
        EXPECT_EQ(drops(), 0u);
        // A drop with empty hands must not raise the flag, since the change below goes by it to
        // decide whether the gun is still there to take.
        EXPECT_FALSE(d.mbWeaponDropped);
        // Changed without a drop, the shield bearer takes its gun.
        d.muiWeaponKind = BaseEnemy::kWeaponKind_Shield;
        d.mhWeapons[BaseEnemy::kWeaponKind_Shield] = sb.Handle(shield);
        d.mhWeapons[BaseEnemy::kWeaponKind_Ranged] = sb.Handle(gun);
        d.ChangeWeapon();
        // The shield bearer switches to the gun only because its entry was filled and nothing was
        // dropped.
        EXPECT_EQ(d.muiWeaponKind, uint32_t(BaseEnemy::kWeaponKind_Ranged));
        EXPECT_EQ(d.mhWeapons[BaseEnemy::kWeaponKind_Ranged], sb.Handle(gun));
        // Dropped twice: shield and gun once; the change then holds nothing.
        d.muiWeaponKind = BaseEnemy::kWeaponKind_Shield;
        // The change above moved the enemy on to its gun, so the kind and the shield entry are put
        // back by hand for the second round.
        d.mhWeapons[BaseEnemy::kWeaponKind_Shield] = sb.Handle(shield);
        d.DropCurrentWeapon();
        d.DropCurrentWeapon();
        // Shield and gun make two. A second call that dropped them again would raise the total.
        EXPECT_EQ(drops(), 2u);
        d.ChangeWeapon();
        // The same change as before but after a drop: with the gun gone too there is nothing to
        // switch to, so the kind falls to None and both entries are cleared.
        EXPECT_EQ(d.muiWeaponKind, uint32_t(BaseEnemy::kWeaponKind_None));
        EXPECT_EQ(d.mhWeapons[BaseEnemy::kWeaponKind_Ranged], kInvalidGameObjHandle);
        EXPECT_EQ(d.mhWeapons[BaseEnemy::kWeaponKind_Shield], kInvalidGameObjHandle);
        // The change also lowers the flag, so the drop is finished with and doesn't carry over.
        EXPECT_FALSE(d.mbWeaponDropped);
        GLLogicMgrBC::PopLogicInstance();
    });
}
