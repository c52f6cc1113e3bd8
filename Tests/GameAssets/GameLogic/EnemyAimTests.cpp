// Enemies aiming: the procedural aiming record written once (the side reach by the weapon in
// hand, a second start changing nothing, the offset following the target point) and the laser
// sight's beam length between its rays, on the logic sandbox with a demo enemy copy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// One demo enemy copy and a target object.
struct AimRun {
    // Declared before sb because sb is built from dir.Path(); members are destroyed in reverse, so
    // the sandbox is gone before its directory is.
    testsupport::TestTempDir dir;
    sandbox::LogicSandbox sb;
    sandbox::Obj enemy;
    explicit AimRun(const char* name) : dir(name), sb(dir.Path()) {
        enemy = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Target", 2);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and so
        // can't be used in a constructor. If the start fails, the test body still runs.
        EXPECT_TRUE(sb.Start());
        sb.Step();
    }
    GameObjHandle Target() { return sb.Handle(sb.Find("Target")); }
    template <class F>
    void As(F fn) {
        // The ASSERT leaves only As. When the logic can't be entered the failure is recorded, fn
        // is skipped and the calling test goes on after As.
        ASSERT_TRUE(sb.WithLogic<DemoEnemy>(enemy, fn));
    }
};

// A quarter turn in radians, 90 degrees: the largest angle an aim entry holds when the weapon
// doesn't narrow it.
constexpr float kQuarter = 1.5707964f;

}  // namespace

// Each row runs in a child process of its own, so the engine globals one sandbox fills never reach
// the next row.
TEST(EnemyAimSandbox, AStartWritesTheRecordOnceWithTheSideReachOfTheWeaponInHand) {
    struct Case {
        const char* name;
        uint32_t kind;
        float side;  // the first two aim entries' largest angle
    };
    const Case rows[] = {
        {"no weapon: unchanged", BaseEnemy::kWeaponKind_None, kQuarter},
        {"melee: unchanged", BaseEnemy::kWeaponKind_Melee, kQuarter},
        {"gun: 65 degrees", BaseEnemy::kWeaponKind_Ranged, 1.13446f},
        {"shield: 70 degrees", BaseEnemy::kWeaponKind_Shield, 1.22173f},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            AimRun run("enemy-aim-start");
            const GameObjHandle target = run.Target();
            run.As([&](DemoEnemy& d) {
                // The kind has to be set before the start, since the start picks the side reach
                // from it and a later call leaves the record as it is.
                d.muiWeaponKind = c.kind;
                d.StartAiming(target, 0, 0.2f);
                const AnimCueProcAutoAdd& aim = d.mAimProcAutoAdd;
                EXPECT_TRUE(d.mbAiming);
                EXPECT_EQ(aim.iWord, 1);
                EXPECT_EQ(aim.mTarget.hObject, target);
                EXPECT_EQ(aim.mTarget.uiMode, ProceduralTarget::kMode_World);
                // The demo enemy's list stops before the aim entries: no aim animations.
                for (const AnimCueProcAutoAdd::Anim& a : aim.aAnims) EXPECT_EQ(a.hAnim, 0xFFFFFFFFu);
                // Only entries 0 and 1 depend on the weapon; 2 and 3 keep the quarter turn in
                // every row. For a gun the expected value is 65 x pi / 180 = 1.13446, for a shield
                // 70 x pi / 180 = 1.22173.
                EXPECT_FLOAT_EQ(aim.aAnims[0].fMaxAngle, c.side);
                EXPECT_FLOAT_EQ(aim.aAnims[1].fMaxAngle, c.side);
                EXPECT_FLOAT_EQ(aim.aAnims[2].fMaxAngle, kQuarter);
                EXPECT_FLOAT_EQ(aim.aAnims[3].fMaxAngle, kQuarter);
            });
        });
    }
}

TEST(EnemyAimSandbox, AimingStaysOnAndLaterCallsOnlyMoveTheOffset) {
    test::RunInChildProcess([] {
        AimRun run("enemy-aim-offset");
        const GameObjHandle target = run.Target();
        const BUVector3 at(2.0f, 0.0f, 5.0f);
        // Moved away from the origin so that the target point and the offset from the object
        // differ; at the origin the subtraction checked below would not show.
        gpAPIGameObj->SetPos(target, nullptr, nullptr, nullptr, &at);
        run.As([&](DemoEnemy& d) {
            // Not aiming yet: the update starts the aiming at the current target (none here).
            d.mKnowledgeBank.mvTargetPos = BXVector3(1.0f, 1.5f, 3.0f);
            // With mbAiming still false this call also performs the start, which is why no
            // StartAiming comes before it.
            d.UpdateAiming();
            EXPECT_TRUE(d.mbAiming);
            EXPECT_EQ(d.mAimProcAutoAdd.mTarget.hObject, kInvalidGameObjHandle);
            // With no object to measure from, the offset is the target point itself, so y is the
            // 1.5 set above.
            EXPECT_FLOAT_EQ(d.mAimProcAutoAdd.mTarget.vOffset.y, 1.5f);
            // A second start, even at another object, changes nothing.
            d.muiWeaponKind = BaseEnemy::kWeaponKind_Ranged;
            d.StartAiming(target, 0, 0.2f);
            EXPECT_EQ(d.mAimProcAutoAdd.mTarget.hObject, kInvalidGameObjHandle);
            // A first start with a gun would have written 1.13446 here. The quarter turn still
            // standing shows that the second start returned before touching the angles.
            EXPECT_FLOAT_EQ(d.mAimProcAutoAdd.aAnims[0].fMaxAngle, kQuarter);
            EXPECT_FLOAT_EQ(d.mAimProcAutoAdd.mTarget.vOffset.y, 1.5f);
            // Aimed at the object: the offset is the target point less the object's position.
            d.mAimProcAutoAdd.mTarget.hObject = target;
            d.UpdateAiming();
            // (1, 1.5, 3) less (2, 0, 5) gives (-1, 1.5, -2). The offset is worked out again on an
            // update even though the aiming has long been on.
            EXPECT_FLOAT_EQ(d.mAimProcAutoAdd.mTarget.vOffset.x, -1.0f);
            EXPECT_FLOAT_EQ(d.mAimProcAutoAdd.mTarget.vOffset.z, -2.0f);
            // Sets the offset directly, without going through the target point, and must leave the
            // aimed object alone.
            d.SetAimingTargetOffset(BXVector3(0.0f, 0.5f, 0.0f));
            EXPECT_FLOAT_EQ(d.mAimProcAutoAdd.mTarget.vOffset.y, 0.5f);
            EXPECT_EQ(d.mAimProcAutoAdd.mTarget.hObject, target);
        });
    });
}

TEST(EnemyAimSandbox, ALaserRayThatMissesDrawsAHundredForItsFrameAndFiftyUntilTheNext) {
    test::RunInChildProcess([] {
        AimRun run("enemy-aim-laser");
        run.As([&](DemoEnemy& d) {
            // No gun, no laser object; the beam is still measured from the enemy.
            EXPECT_EQ(d.mhLaser, kInvalidGameObjHandle);
            d.mKnowledgeBank.mvTargetDir = BXVector3(0.0f, 0.0f, 1.0f);
            // LaserEnd is a world position. The direction is +z, so subtracting the enemy's own z
            // leaves the distance ahead.
            const float z0 = d.OwnPos().z;
            d.UpdateLaser(0.1f);  // off: nothing
            EXPECT_FLOAT_EQ(d.mfLaserLength, 0.0f);
            // The sight has to be on before the steps: the call above, made while it was off, left
            // the length at zero.
            d.ActivateLaser(true);
            struct Step {
                float dt;
                float reach;  // the end's distance ahead
            };
            // The first call casts (nothing to hit in the empty sandbox), the next two stay
            // inside the 0.2 s period, the fourth casts again.
            const Step steps[] = {{0.1f, 100.0f}, {0.05f, 50.0f}, {0.1f, 50.0f}, {0.1f, 100.0f}, {0.05f, 50.0f}};
            // After the first cast the steps add up to 0.05, 0.15 and 0.25 s. The last sum passes
            // the 0.2 s period, so that call casts and draws 100 m again, and the fifth step falls
            // inside the new period.
            for (const Step& s : steps) {
                d.UpdateLaser(s.dt);
                EXPECT_NEAR(d.LaserEnd().z - z0, s.reach, 1e-3f);
                // The stored length is 50 on the casting steps too; the 100 m shows only in the
                // end point of that frame.
                EXPECT_FLOAT_EQ(d.mfLaserLength, 50.0f);
            }
        });
    });
}

TEST(EnemyAimSandbox, AGunGetsOneLaserCopiedFromTheTemplateAndSwitchedWithTheSight) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-aim-laser-copy");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj enemy = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        // Stands in for a gun. Only its handle is used, so any object of the sandbox will do.
        const sandbox::Obj gun = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        // Carries type 258, the type the lookup further down passes together with
        // kLaserTemplateCRC.
        sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0x31BE57FA", .type = 258});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // The way from a handle to the logic object: object, logic instance, logic. The
        // static_cast is unchecked and holds because Spawn was asked for a DemoEnemy; the pointers
        // are tested first.
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        DemoEnemy& d = *static_cast<DemoEnemy*>(o->GetLogicInstance()->GetLogicObj());
        // Makes this enemy's instance the current one for the direct calls on d, and needs the
        // matching pop at the end.
        GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
        // Without a gun no laser is made.
        d.CreateLaser();
        EXPECT_EQ(d.mhLaser, kInvalidGameObjHandle);
        // The filled Ranged entry is the one change between the two CreateLaser calls, so it is
        // what lets the laser be made.
        d.mhWeapons[BaseEnemy::kWeaponKind_Ranged] = sb.Handle(gun);
        d.CreateLaser();
        const GameObjHandle laser = d.mhLaser;
        ASSERT_NE(laser, kInvalidGameObjHandle);
        // The enemy must hold a copy. With the template's own handle, switching one enemy's sight
        // would switch the template itself.
        EXPECT_NE(laser, gpAPIGameObj->FindGameObjFromCRC(258, BaseEnemy::kLaserTemplateCRC));
        // A repeated call keeps the handle. Making another copy would leave the first one behind
        // with nothing pointing at it.
        d.CreateLaser();
        EXPECT_EQ(d.mhLaser, laser);
        d.ActivateLaser(true);
        EXPECT_TRUE(gpAPIGameObj->IsActive(laser, nullptr));
        d.ActivateLaser(false);
        EXPECT_FALSE(d.mbLaserActive);
        // The flag and the object are checked separately, since the sight being off must also
        // switch off the laser object.
        EXPECT_FALSE(gpAPIGameObj->IsActive(laser, nullptr));
        GLLogicMgrBC::PopLogicInstance();
    });
}

TEST(EnemyAimSandbox, WeaponCollisionGoesToTheWeaponInHandAndAMeleeCompanion) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool held;  // the entry of the kind names a weapon
        bool on;
        uint32_t held_posts, companion_posts;
    };
    const Case rows[] = {
        {"nothing in hand", BaseEnemy::kWeaponKind_None, false, true, 0, 0},
        {"melee on: weapon and companion", BaseEnemy::kWeaponKind_Melee, true, true, 1, 1},
        {"gun on: the gun only", BaseEnemy::kWeaponKind_Ranged, true, true, 1, 0},
        {"gun off: the companion too", BaseEnemy::kWeaponKind_Ranged, true, false, 1, 1},
        {"gun dropped: nothing", BaseEnemy::kWeaponKind_Ranged, false, true, 0, 0},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("enemy-aim-weapon-col");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj enemy = sb.Spawn("DemoEnemy", {}, sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
            sb.SpawnHelper("Weapon", 2);
            sb.SpawnHelper("Companion", 2);
            ASSERT_TRUE(sb.Start());
            sb.Step();
            GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(enemy));
            ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
            DemoEnemy& d = *static_cast<DemoEnemy*>(o->GetLogicInstance()->GetLogicObj());
            const uint32_t weapon = sb.Handle(sb.Find("Weapon"));
            const uint32_t companion = sb.Handle(sb.Find("Companion"));
            GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
            d.muiWeaponKind = c.kind;
            // When held is false the kind is set but its entry gets no weapon, which is how the
            // dropped gun is modelled.
            if (c.held) d.mhWeapons[c.kind] = weapon;
            // Set in every row, so a count of zero for the companion comes from the choice made in
            // ActivateWeaponCol and not from an absent companion.
            d.mhWeapons[BaseEnemy::kWeaponKind_Companion] = companion;
            d.ActivateWeaponCol(c.on);
            GLLogicMgrBC::PopLogicInstance();
            // The text follows the direction asked for, so a message of the opposite kind is not
            // counted and the row fails.
            const std::string message = c.on ? " kMsg_ActivateWeaponCol -> " : " kMsg_DeactivateWeaponCol -> ";
            uint32_t toHeld = 0, toCompanion = 0;
            for (const std::string& l : sb.Trace()) {
                // Only post lines count; another trace line naming the same message must not raise
                // the totals.
                if (l.find(" post ") == std::string::npos) continue;
                // The match adds 0 or 1 for the line. The space after the name ends it, so a
                // longer name beginning the same way doesn't match.
                toHeld += l.find(message + "Weapon ") != std::string::npos;
                toCompanion += l.find(message + "Companion ") != std::string::npos;
            }
            EXPECT_EQ(toHeld, c.held_posts);
            EXPECT_EQ(toCompanion, c.companion_posts);
        });
    }
}
