// The Duskfell's rules (order rows, flip loops, homing speed, berserk health, volley aim, evaded
// kinds, hit remap, body effect groups read against the record's bounds), the laser beam's
// frame and the missile marker's rocket list; then the Duskfell, her sister's laser grab and
// the marker on the logic sandbox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseEnemies/HUD/MissileHUD3150.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/DuskfellLaserGrabModule.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Duskfell.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/ChildProcess.h"
#include "Tests/GameAssets/GameLogic/HumanEnemyRun.h"

namespace duskfelltests {

// Both values go into the rule tables only as bad input. Every expected result is finite, because
// a NaN that got through would fail any near or less-than comparison.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using D = Enemy_Duskfell;

TEST(EnemyDuskfell, OrderRowsOfBothKinds) {
    // Slot 2 carries this marker in both rows, so it stands for a slot with no row number.
    const uint32_t none = 0xFFFF;
    const uint32_t duskfell[14] = {13, 13, none, 91, 12, 56, 100, 93, 87, 94, 96, 8, 9, 9};
    // The two kinds differ only at indices 7, 9 and 10: 93, 94 and 96 become 89, 88 and 97. A
    // change to a shared slot has to be made in both arrays.
    const uint32_t grabber[14] = {13, 13, none, 91, 12, 56, 100, 89, 87, 88, 97, 8, 9, 9};
    uint32_t rows[14] = {};
    D::OrderRows(rows, D::kMetaDuskfell);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(rows[i], duskfell[i]) << i;
    // The array still holds the first kind's values here, so only the three differing slots prove
    // that this call writes. The other eleven would match even if left alone.
    D::OrderRows(rows, D::kMetaGrabber);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(rows[i], grabber[i]) << i;
}

TEST(EnemyDuskfell, FlipLoopsCoverTheDistance) {
    struct Case {
        const char* name;
        float L0, L;
        uint32_t n;
        float k;
    };
    // The loop count is the distance over the loop length, rounded to the nearest whole number and
    // at least one; the scale then stretches the loops to fit. For 3.2 over 2.0 the quotient 1.6
    // gives two loops, each scaled by 3.2 / (2 * 2.0) = 0.8. At 2.8 the quotient 1.4 gives one
    // loop scaled by 1.4. A length at or below the epsilon, or an input that is not finite, falls
    // back to one loop at scale 1.
    const Case rows[] = {
        {"one loop length", 2.0f, 2.0f, 1, 1.0f},
        {"1.6 loop lengths", 3.2f, 2.0f, 2, 0.8f},
        {"1.4 loop lengths", 2.8f, 2.0f, 1, 1.4f},
        {"short of half a loop: still one", 0.4f, 2.0f, 1, 0.2f},
        {"no distance", 0.0f, 2.0f, 1, 0.0f},
        {"loop of no length", 5.0f, 0.0f, 1, 1.0f},
        {"loop at the epsilon", 5.0f, 1e-6f, 1, 1.0f},
        {"loop not a number", 5.0f, kNan, 1, 1.0f},
        {"distance infinite", kInf, 2.0f, 1, 1.0f},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        uint32_t n = 0;
        float k = 0.0f;
        D::FlipLoops(c.L0, c.L, &n, &k);
        EXPECT_EQ(n, c.n);
        EXPECT_NEAR(k, c.k, 1e-5f);
        EXPECT_TRUE(std::isfinite(k));
        // Loops times scale times length must give back the distance, but only where a real
        // division took place. The fallback rows are left out because scale 1 does not cover the
        // distance there: a loop of length 0 gives 0, not 5.
        if (c.L > 1e-6f && std::isfinite(c.L) && std::isfinite(c.L0)) EXPECT_NEAR(float(n) * k * c.L, c.L0, 0.05f);
    }
}

TEST(EnemyDuskfell, HomingStopsShortAndNeverExceeds35) {
    struct Case {
        const char* name;
        float flat, toAim, remaining, want;
    };
    // The expected speed is the smaller of the two distances, less 1.5, divided by the remaining
    // time and held between 0.01 and 35. So 11.5 and 6.5 with one second left give (6.5 - 1.5) / 1
    // = 5. At distance 1.0 the difference is negative and the least step applies. Zero time gives
    // 0, while a tiny positive time gives the cap, so the zero test has to come before the
    // division.
    const Case rows[] = {
        {"1.5 short of the predicted point", 11.5f, 11.5f, 1.0f, 10.0f},
        {"the nearer of flat and predicted", 11.5f, 6.5f, 1.0f, 5.0f},
        {"fast leap capped", 200.0f, 200.0f, 1.0f, 35.0f},
        {"no time left", 10.0f, 10.0f, 0.0f, 0.0f},
        {"at the target: the least step", 1.0f, 1.0f, 1.0f, 0.01f},
        {"tiny time capped", 10.0f, 10.0f, 1e-30f, 35.0f},
        {"not a number", kNan, 10.0f, 1.0f, 0.0f},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        const float v = D::HomingSpeed(c.flat, c.toAim, c.remaining);
        EXPECT_NEAR(v, c.want, 1e-4f);
        // The cap is checked without tolerance, since the near check above would let a speed
        // slightly over 35 pass.
        EXPECT_LE(v, 35.0f);
    }
}

TEST(EnemyDuskfell, BerserkHealthTakesTheLargerAndRefusesBadRatios) {
    struct Case {
        const char* name;
        uint32_t current, maximum;
        float ratio;
        uint32_t want;
    };
    // The result is the larger of the current health and the maximum times the ratio, with the
    // fraction dropped: 999 * 0.5 = 499.5 becomes 499. Four times the largest 32-bit value does
    // not fit, so it saturates instead of wrapping. An infinite ratio is treated as bad input and
    // keeps the current health; it does not saturate.
    const Case rows[] = {
        {"restored to half", 250, 1000, 0.5f, 500},
        {"current above the ratio kept", 700, 1000, 0.5f, 700},
        {"truncated", 0, 999, 0.5f, 499},
        {"negative ratio keeps current", 250, 1000, -0.5f, 250},
        {"NaN ratio keeps current", 250, 1000, kNan, 250},
        {"infinite ratio keeps current", 250, 1000, kInf, 250},
        {"huge ratio saturates", 250, 0xFFFFFFFFu, 4.0f, 0xFFFFFFFFu},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::BerserkHealth(c.current, c.maximum, c.ratio), c.want);
    }
}

TEST(EnemyDuskfell, VolleyAimsStepOneMetreAlongTheRightAxis) {
    // The right axis has length one (0.36 + 0.64 = 1), which is what makes one index step equal
    // one metre.
    const BXVector3 aim(4.0f, 1.0f, 20.0f), right(0.6f, 0.0f, -0.8f);
    for (uint32_t i = 0; i < D::kVolleyCount; ++i) {
        const BXVector3 p = D::VolleyAim(aim, right, i);
        // The offset is the index less 6, so shot 0 lands six metres to one side, shot 6 on the
        // aim point and shot 10 four metres to the other side. The spread is not centred on the
        // target.
        const BXVector3 expect = aim + right * (float(i) - 6.0f);
        EXPECT_NEAR((p - expect).Length(), 0.0f, 1e-5f) << i;
        if (i > 0) EXPECT_NEAR((p - D::VolleyAim(aim, right, i - 1)).Length(), 1.0f, 0.01f) << i;
    }
}

TEST(EnemyDuskfell, EvadedKindsAndHitRemap) {
    // The sweep runs past the highest evaded kind, 62, so that the gaps between the groups and the
    // kinds after the last one are checked as not evaded.
    for (uint32_t kind = 0; kind < 70; ++kind) {
        const bool want = kind == 22 || kind == 23 || kind == 24 || (kind >= 30 && kind <= 34) || kind == 45 || kind == 62;
        EXPECT_EQ(D::IsEvadedAttackKind(kind), want) << kind;
    }
    // Type 3 folds into 2, and 4, 6 and 7 fold into 5. The values 2, 5, 8 and 16 come back
    // unchanged.
    const uint32_t remap[][2] = {{2, 2}, {3, 2}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 8}, {16, 16}};
    for (const auto& r : remap) EXPECT_EQ(D::RemapHitType(r[0]), r[1]) << r[0];
    // Only team 1 gets grunt 30; the values on both sides of it fall back to 29.
    EXPECT_EQ(D::TeamGrunt(1), 30u);
    EXPECT_EQ(D::TeamGrunt(0), 29u);
    EXPECT_EQ(D::TeamGrunt(2), 29u);
}

// A record of `size` bytes whose field at 240 leads to an emitter block with `count` bones.
std::vector<uint8_t> BodyRecord(uint32_t size, uint16_t count, uint16_t fieldRel, uint16_t bonesRel) {
    // Bytes not written below stay zero, so a block that does not fit is left out without any
    // other sign in the record.
    std::vector<uint8_t> r(size, 0);
    // A record too short for the field is left empty.
    if (size < 242) return r;
    std::memcpy(&r[240], &fieldRel, 2);
    // The offset counts from the field itself, not from the start of the record. With 40 the block
    // starts at 280, its emitter lies at 292, the bone offset at 296 and the count at 298.
    const uint32_t args = 240 + fieldRel;
    if (args + 20 <= size) {
        const uint32_t emitter = 0x1234u;
        std::memcpy(&r[args + 12], &emitter, 4);
        // The bone offset is likewise relative to its own position, so with a block at 280 and an
        // offset of 8 the bones start at 296 + 8 = 304.
        std::memcpy(&r[args + 16], &bonesRel, 2);
        std::memcpy(&r[args + 18], &count, 2);
        // Bones that would run past the end are dropped, but the count written above keeps its
        // full value. That produces a record that claims more bones than it holds, without this
        // helper writing outside the vector.
        for (uint32_t i = 0; i < count && args + 16 + bonesRel + i * 4 + 4 <= size; ++i) {
            const uint32_t bone = 0xB0u + i;
            std::memcpy(&r[args + 16 + bonesRel + i * 4], &bone, 4);
        }
    }
    return r;
}

TEST(EnemyDuskfell, BodyEffectGroupsReadWithinTheRecord) {
    struct Case {
        const char* name;
        uint32_t size;
        uint16_t count, fieldRel, bonesRel;
        uint32_t cap;
        bool ok;
    };
    // The rows over the cap still fit the record, so the cap alone refuses them: eleven bones from
    // 304 end at 348 of 400. In the row with bones past the record they start at 284, where ten
    // need 40 bytes and only 16 remain. The 280-byte record ends exactly where its block would
    // begin, and the 241-byte one cuts the two-byte field in half.
    const Case rows[] = {
        {"four fume bones", 400, 4, 40, 8, 10, true},
        {"ten fume bones: the cap", 400, 10, 40, 8, 10, true},
        {"eleven fume bones: nothing", 400, 11, 40, 8, 10, false},
        {"twenty glow bones", 400, 20, 20, 8, 20, true},
        {"twenty-one glow bones: nothing", 400, 21, 20, 8, 20, false},
        {"no group", 400, 0, 0, 0, 10, false},
        {"block past the record", 280, 4, 40, 8, 10, false},
        {"bones past the record", 300, 10, 20, 8, 10, false},
        {"field past the record", 241, 0, 0, 0, 10, false},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> r = BodyRecord(c.size, c.count, c.fieldRel, c.bonesRel);
        D::BoneGroup g;
        EXPECT_EQ(D::ReadBoneGroup(r.data(), uint32_t(r.size()), 240, c.cap, &g), c.ok);
        if (!c.ok) {
            // A refused group reports no bones at all, even when the first few would have fitted,
            // so a caller that loops over the count does nothing.
            EXPECT_EQ(g.uiCount, 0u);
            continue;
        }
        EXPECT_EQ(g.uiEmitterCRC, 0x1234u);
        ASSERT_EQ(g.uiCount, c.count);
        for (uint32_t i = 0; i < g.uiCount; ++i) EXPECT_EQ(g.auiBones[i], 0xB0u + i);
    }
}

TEST(DuskfellLaserGrab, BeamFrameLooksFromTheHandAtTheAimPoint) {
    const BXVector3 hand(0.0f, 1.5f, 0.0f);
    // The last aim point equals the hand and so gives no direction. The frame must still have unit
    // axes there, which rules out a plain normalise of the difference.
    for (const BXVector3& aim : {BXVector3(0.0f, 1.5f, 5.0f), BXVector3(3.0f, 0.5f, -4.0f), BXVector3(0.0f, 1.5f, 0.0f)}) {
        const DuskfellLaserGrabModule::BeamFrame f = DuskfellLaserGrabModule::BeamFrameFor(hand, aim);
        EXPECT_NEAR(f.vForward.Length(), 1.0f, 1e-4f);
        EXPECT_NEAR(f.vUp.Length(), 1.0f, 1e-4f);
        BXVector3 to = aim - hand;
        // The product of two vectors is their dot product, and for unit vectors 1 means the same
        // direction. The guard skips the aim point that lies on the hand, where the division would
        // be by zero.
        if (to.Length() > 1e-6f) EXPECT_NEAR(f.vForward * (to * (1.0f / to.Length())), 1.0f, 1e-4f);
        // The up axis must keep a positive height for beams that slope down or point backwards
        // too, so the frame never turns upside down.
        EXPECT_GT(f.vUp.y, 0.0f);
    }
}

TEST(MissileHUD3150, TheRocketListHoldsSixAndSwapRemoves) {
    // The list is a plain array with a separate count, and both are handed to every call. Only the
    // slots below the count are meaningful.
    GameObjHandle list[MissileHUD3150::kMaxRockets] = {};
    int32_t n = 0;
    for (GameObjHandle h = 1; h <= 6; ++h) EXPECT_TRUE(MissileHUD3150::AddRocket(list, &n, h));
    EXPECT_FALSE(MissileHUD3150::AddRocket(list, &n, 7));  // the seventh is not recorded
    EXPECT_EQ(n, 6);
    EXPECT_FALSE(MissileHUD3150::RemoveRocket(list, &n, 7));  // so its removal changes nothing
    EXPECT_EQ(n, 6);
    EXPECT_TRUE(MissileHUD3150::RemoveRocket(list, &n, 3));  // the last moves into the middle
    EXPECT_EQ(n, 5);
    // Removing 3 from slot 2 puts the last handle, 6, in its place. The order of the list is
    // therefore not kept, and code must not rely on it.
    const GameObjHandle after[5] = {1, 2, 6, 4, 5};
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(list[i], after[i]) << i;
    // The handles go out in the order they now stand, so each removal takes slot 0 and moves
    // another handle there, down to the single entry that has nothing to swap with.
    for (GameObjHandle h : {1u, 2u, 6u, 4u, 5u}) EXPECT_TRUE(MissileHUD3150::RemoveRocket(list, &n, h));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(MissileHUD3150::RemoveRocket(list, &n, 1));
}

// ---- On the logic sandbox ----

// One Duskfell copy of a class with the hero ahead as its target, standing where the ground was
// last found (the sandbox has no floor), and a spawner object.
struct DuskfellRun : humanrun::HumanEnemyRun {
    // The knowledge bank keeps a raw pointer to this record, so it has to live as long as the run.
    // Changing its handle later, as LaserRun does, changes the enemy's target without another
    // assignment.
    AITargetRecord target;
    sandbox::Obj hero, spawner;
    DuskfellRun(const char* name, uint32_t enemyClass, float heroDistance = 6.0f) : HumanEnemyRun(name) {
        enemy = sb.Spawn("Enemy_Duskfell", humanrun::HumanBlock(enemyClass), sandbox::SpawnOptions{.package = 2, .name = "0xFFFFFFFF"});
        hero = sb.SpawnHelper("Hero", 2);
        spawner = sb.SpawnHelper("Spawner", 2);
        // The three objects are spawned before this call, and their handles are asked for only
        // after it.
        Begin();
        const uint32_t h = sb.Handle(hero);
        PlayerData::RegisterHero(h, 0);
        UniverseManager::smuiControlledUniverse = 0;
        const BUVector3 heroPos(0.0f, 0.0f, heroDistance);
        gpAPIGameObj->SetPos(h, nullptr, nullptr, nullptr, &heroPos);
        target.hTarget = h;
        target.Place(BXVector3(0.0f, 0.0f, heroDistance));
        // The target data is filled in by hand, so the fields have to agree with each other: hero
        // straight ahead along z, the same flat and full distance, and an aim point 1.2 above the
        // target's position.
        Do([&](D& e) {
            e.mKnowledgeBank.mpTarget = &target;
            e.mKnowledgeBank.mfTargetDistance = heroDistance;
            e.mKnowledgeBank.mfTargetFlatDistance = heroDistance;
            e.mKnowledgeBank.mvTargetPos = BXVector3(0.0f, 0.0f, heroDistance);
            e.mKnowledgeBank.mvTargetAimPos = BXVector3(0.0f, 1.2f, heroDistance);
            e.mKnowledgeBank.mvTargetDir = BXVector3(0.0f, 0.0f, 1.0f);
        });
        sb.Step();
    }
    template <class F>
    void Do(F fn) {
        AsKind<D>([&](D& e) {
            // These two writes come before every callback, so even a read such as Now() puts her
            // back on the ground. A test that wants her in the air must clear the flag inside its
            // own callback.
            e.mKnowledgeBank.mbOnGround = 1;
            e.mDefaultSensor.mvLastGroundCheckPos = e.OwnPos();
            fn(e);
        });
    }
    void Go(uint32_t state) {
        // The qualified name calls the base version directly, without virtual dispatch. The state
        // is only requested here; the step that follows lets the change happen.
        Do([&](D& e) { e.BaseAI::SetNextState(state, BaseAI::kMainLayer); });
        sb.Step();
    }
    void Ended(uint32_t entry) {
        // This fakes the end of an animation by recording it as the last one ended, and the step
        // lets the state react. Nothing has to play, but tests must report the animations in the
        // order in which the state waits for them.
        Do([&](D& e) { e.mKnowledgeBank.mhLastEndedAnim[0] = e.ResolveAnimSet(entry); });
        sb.Step();
    }
    uint32_t Now() {
        uint32_t s = 0;
        Do([&](D& e) { s = e.GetCurrentState(BaseAI::kMainLayer); });
        return s;
    }
};

TEST(EnemyDuskfellSandbox, AVolleyAlwaysFiresElevenShots) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-volley", 39);
        for (const float far : {2.0f, 40.0f}) {
            SCOPED_TRACE(far);
            // Without this, the second distance would also count the eleven shots of the first.
            run.sb.ClearRecord();
            run.Do([&](D& e) { e.mvStateVector = BXVector3(0.0f, 0.0f, far); });
            run.sb.Send(run.enemy, kMsg_FireVolley);
            EXPECT_EQ(run.Count(" volley "), 11u) << run.sb.TraceText();
            // The last shot has index 10 and so an offset of 10 - 6 = 4 along x. The pattern stops
            // before z because that value differs between the two distances.
            EXPECT_EQ(run.Count(" volley 10 aim 4.00 0.00 "), 1u) << run.sb.TraceText();
        }
    });
}

TEST(EnemyDuskfellSandbox, Class39InTheAirTurnsBerserkAtOnceAndOnlyOnce) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-berserk", 39);
        run.Do([](D& e) {
            e.mKnowledgeBank.muiMaxHealth = 1000;
            e.mKnowledgeBank.muiHealth = 300;  // at the default trigger ratio 0.3
            // Do has just set the ground flag, so it has to be cleared here, before the hurt
            // choice is made.
            e.mKnowledgeBank.mbOnGround = 0;
            e.ChooseNextHurtState(HitData{});
            EXPECT_TRUE(e.IsBerserk());
            EXPECT_EQ(e.mKnowledgeBank.muiHealth, 500u);  // restored to the default half
            // In the air the change happens inside the call itself, so the berserk state must not
            // be requested as well.
            EXPECT_NE(e.GetNextState(BaseAI::kMainLayer), uint32_t(D::kState_Duskfell_Berserk));
        });
        // She is already berserk, so the message must add nothing: the single trace line counted
        // below comes from the hurt choice.
        run.sb.Send(run.enemy, kMsg_GoBerserk);
        run.sb.Step();
        EXPECT_EQ(run.Count(" berserk"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyDuskfellSandbox, Class39OnTheGroundTurnsBerserkThroughTheState) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-berserk-ground", 39);
        run.Go(BaseEnemy::kState_CombatIdle);
        run.Do([](D& e) {
            e.mKnowledgeBank.muiMaxHealth = 1000;
            // 200 of 1000 lies below the trigger ratio of 0.3. On the ground this only requests
            // the berserk state, and the change itself is traced after the next step.
            e.mKnowledgeBank.muiHealth = 200;
            e.ChooseNextHurtState(HitData{});
            EXPECT_EQ(e.GetNextState(BaseAI::kMainLayer), uint32_t(D::kState_Duskfell_Berserk));
        });
        run.sb.Step();
        EXPECT_EQ(run.Count(" berserk"), 1u) << run.sb.TraceText();
        run.Ended(D::kAnimBerserk);
        run.sb.Step();
        // State 92 is the berserk state and 7 is combat idle, which she returns to once the
        // animation has ended.
        EXPECT_EQ(run.Count("state 92 -> 7"), 1u) << run.sb.TraceText();
        run.sb.Send(run.enemy, kMsg_GoBerserk);
        run.sb.Step();
        EXPECT_EQ(run.Count(" berserk"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyDuskfellSandbox, Class20AtNoHealthTeleportsAwayAndTellsItsSpawner) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-teleport-hurt", 20);
        run.Go(BaseEnemy::kState_CombatIdle);
        run.Do([&](D& e) {
            e.mhSpawner = run.sb.Handle(run.spawner);
            // For this class, running out of health leads to the teleport state, where a death
            // would otherwise be expected.
            e.mKnowledgeBank.muiHealth = 0;
            e.ChooseNextHurtState(HitData{});
        });
        run.sb.Step();
        EXPECT_EQ(run.Now(), uint32_t(D::kState_Duskfell_TeleportHurt)) << run.sb.TraceText();
        // After this only the trace is read, because the enemy that Do and Now would look up is
        // gone.
        run.Ended(D::kAnimTeleportIn);
        // The spawner is told, and the reset removes her (her object is killed).
        EXPECT_EQ(run.Count("teleport hurt ends"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("post q-1 kMsg_SpawnedEnemyDied"), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("state 102 -> 39"), 0u) << run.sb.TraceText();  // never dying
    });
}

TEST(EnemyDuskfellSandbox, EveryEvadeIsFollowedByTheCounterKick) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-evade", 39);
        PreHitDefinition def;
        // Kind 31 lies in the evaded range 30 to 34 that the rule test above lists.
        def.uiMove = 31;
        HitDataResult result;
        run.Go(BaseEnemy::kState_CombatIdle);
        run.Do([&](D& e) {
            e.mKnowledgeBank.mbOnGround = 1;
            e.mucDuskfellFlags = 0;
            e.HandlePreHit(def, result);
            EXPECT_EQ(e.GetNextState(BaseAI::kMainLayer), uint32_t(D::kState_Duskfell_EvadeAttack));
        });
        // The hit is absorbed in the same call that requests the evade, before the state has
        // changed.
        EXPECT_EQ(result.ucCode, BaseEnemy::kOutcome_Absorbed);
        run.sb.Step();
        EXPECT_EQ(run.Count(" evade to "), 1u) << run.sb.TraceText();
        EXPECT_EQ(run.Count(" flip loops 1 scale 1.000"), 1u) << run.sb.TraceText();  // no move bone here: one loop
        uint32_t loop = 0, start = 0, land = 0;
        // Whether she flips backwards or forwards is decided at run time, so the test reads the
        // loop she chose and derives the matching start and landing from it.
        run.Do([&](D& e) { loop = e.muiFlipLoopAnim; });
        start = loop == D::kAnimBackFlipLoop ? D::kAnimBackFlipStart : D::kAnimFrontFlipStart;
        land = loop == D::kAnimBackFlipLoop ? D::kAnimBackFlipLand : D::kAnimFrontFlipLand;
        run.Ended(start);
        // One report is enough because the trace showed a single loop; with more loops the landing
        // would not follow yet.
        run.Ended(loop);
        run.Ended(land);
        run.sb.Step();
        EXPECT_EQ(run.Now(), uint32_t(D::kState_Duskfell_FrontFlipKicker)) << run.sb.TraceText();
        // An attack kind she does not evade goes on to the hit.
        HitDataResult other;
        // Kind 25 falls in the gap between the evaded groups 22 to 24 and 30 to 34. A fresh result
        // is used so that the earlier absorbed code cannot carry over.
        def.uiMove = 25;
        run.Go(BaseEnemy::kState_CombatIdle);
        run.Do([&](D& e) {
            e.mKnowledgeBank.mbOnGround = 1;
            e.mucDuskfellFlags = 0;
            e.HandlePreHit(def, other);
            EXPECT_NE(e.GetNextState(BaseAI::kMainLayer), uint32_t(D::kState_Duskfell_EvadeAttack));
        });
        EXPECT_NE(other.ucCode, BaseEnemy::kOutcome_Absorbed);
    });
}

TEST(EnemyDuskfellSandbox, NonBerserkLeapMissilePlays177178180WithoutHovering) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-leap-missile", 39);
        run.Go(D::kState_Duskfell_LeapAttackMissile);
        run.Ended(D::kAnimMissileC);
        // The flag is read between the two animations, while the attack is still running, since a
        // check after the return to combat idle could not show whether she hovered on the way.
        run.Do([](D& e) { EXPECT_EQ(e.mucFlags & D::kAIFlag_Hover, 0); });
        run.Ended(D::kAnimMissileEnd);
        run.sb.Step();
        EXPECT_EQ(run.Count("state 93 -> 7"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyDuskfellSandbox, ACombo5MetresAwayEndsAfterTheFirstHit) {
    test::RunInChildProcess([] {
        // The hero stands at 5 metres instead of the default 6. The first part of the combo is
        // then followed by the miss animation, and the state goes back to combat idle without a
        // second hit.
        DuskfellRun run("duskfell-combo", 39, 5.0f);
        run.Go(D::kState_Duskfell_DoubleHitCombo);
        run.Ended(D::kAnimComboA);
        run.Ended(D::kAnimComboMiss);
        run.sb.Step();
        EXPECT_EQ(run.Count("state 87 -> 7"), 1u) << run.sb.TraceText();
    });
}

TEST(EnemyDuskfellSandbox, AloneSheAsksForRowTwoAndBackToTheDefaultWithAPartner) {
    test::RunInChildProcess([] {
        DuskfellRun run("duskfell-row", 39);
        // The count is static and set by hand, so one registered enemy stands for her being alone.
        // It is put back to zero at the end.
        EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = 1;
        run.Do([](D& e) {
            e.PreUpdateCombat(0.0f);
            EXPECT_EQ(e.mKnowledgeBank.mucWantedRow, 2);
            EXPECT_NE(e.mucDuskfellFlags & D::kFlag_Alone, 0);
        });
        EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = 2;
        run.Do([](D& e) {
            e.PreUpdateCombat(0.0f);
            EXPECT_EQ(e.mKnowledgeBank.mucWantedRow, BaseEnemy::kNoWantedRow);  // the default without extra data
            EXPECT_EQ(e.mucDuskfellFlags & D::kFlag_Alone, 0);
        });
        EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies = 0;
    });
}

// A laser target that takes external control (or names another controller).
class LaserTargetScript : public BaseLogic {
public:
    // The all-ones value means that no other controller is named. The member is static so that a
    // test can set it before LaserRun spawns the object, whose constructor already starts the
    // grab.
    static inline uint32_t suiOtherController = 0xFFFFFFFFu;
    explicit LaserTargetScript(void* data) : BaseLogic(0, data) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        switch (message) {
            case kMsg_GetMainPrimitive: *static_cast<uint32_t*>(data) = 0; return 1;
            case kMsg_GetExternalController:
                // A controller named by the test hides the object's own one; otherwise the answer
                // is whoever last took control.
                std::memcpy(data, suiOtherController != 0xFFFFFFFFu ? &suiOtherController : &muiController, 4);
                return 1;
            case kMsg_ExternalControl: {
                uint32_t controller = 0;
                std::memcpy(&controller, data, 4);
                // The payload is a four-byte controller followed by one byte. A byte other than
                // zero takes control for that controller, and zero releases it, whoever sends it.
                muiController = static_cast<const uint8_t*>(data)[4] != 0 ? controller : 0xFFFFFFFFu;
                return 1;
            }
            default: return BaseLogic::HandleMessage(message, data);
        }
    }
    uint32_t muiController = 0xFFFFFFFFu;
};
GL_LOGIC_FACTORY(LaserTargetScript)

struct LaserRun : DuskfellRun {
    sandbox::Obj laserTarget;
    explicit LaserRun(const char* name) : DuskfellRun(name, 21) {
        // The class is registered before the spawn below asks for it by name. The factory passed
        // here belongs to the macro line above.
        GLAddLogicClass("LaserTargetScript", &GLInstanciateLaserTargetScript);
        laserTarget = sb.Spawn("LaserTargetScript", {}, sandbox::SpawnOptions{.package = 2, .name = "Target"});
        sb.Step();
        // Only the handle moves from the hero to the script object. The position and aim point in
        // the knowledge bank stay where the hero was placed.
        target.hTarget = sb.Handle(laserTarget);
        Go(D::kState_Duskfell_LaserGrab);
        sb.Step();  // the module takes its layer a frame later
    }
};

TEST(DuskfellLaserGrabSandbox, TheHoldLastsOneSecondThenCombatIdle) {
    test::RunInChildProcess([] {
        LaserTargetScript::suiOtherController = 0xFFFFFFFFu;
        LaserRun run("laser-hold");
        EXPECT_EQ(run.Count("laser grab 0"), 1u) << run.sb.TraceText();
        run.Ended(DuskfellLaserGrabModule::kAnimIntro);
        run.sb.Step();
        EXPECT_EQ(run.Count("laser grab 1"), 1u) << run.sb.TraceText();
        const int32_t held = run.FirstFrame({"laser grab 1"});
        // The loop is limited to 120 steps, four seconds at 30 frames a second, so a hold that
        // never ends fails the assertion below and does not hang the test.
        for (int i = 0; i < 120 && run.Count("state 97 -> 7") == 0; ++i) run.sb.Step();
        const int32_t released = run.FirstFrame({"state 97 -> 7"});
        ASSERT_GT(released, 0) << run.sb.TraceText();
        EXPECT_NEAR(double(released - held), 30.0, 1.0);  // 1.0 s at 30 frames a second
        // The beam's end followed the aim point.
        run.Do([](D& e) { EXPECT_NEAR((e.mLaserGrabModule.mvBeamEnd - e.mKnowledgeBank.mvTargetAimPos).Length(), 0.0f, 1e-5f); });
    });
}

TEST(DuskfellLaserGrabSandbox, AnotherControllerEndsTheModuleWithCombatIdle) {
    test::RunInChildProcess([] {
        // This has to be set before the run is built, because the constructor already enters the
        // grab state and the target must name the other controller by the time the module asks.
        LaserTargetScript::suiOtherController = 4242;
        LaserRun run("laser-other");
        run.Ended(DuskfellLaserGrabModule::kAnimIntro);
        run.sb.Step();
        run.sb.Step();
        EXPECT_EQ(run.Count("laser grab 1"), 0u) << run.sb.TraceText();
        EXPECT_EQ(run.Count("state 97 -> 7"), 1u) << run.sb.TraceText();
        LaserTargetScript::suiOtherController = 0xFFFFFFFFu;
    });
}

TEST(DuskfellLaserGrabSandbox, LeavingMidIntroReleasesNothing) {
    test::RunInChildProcess([] {
        LaserTargetScript::suiOtherController = 0xFFFFFFFFu;
        LaserRun run("laser-mid-intro");
        run.Go(BaseEnemy::kState_CombatIdle);
        run.sb.Step();
        EXPECT_EQ(run.Count("laser grab 1"), 0u);
        // Leaving the state early must also leave no laser object behind in the module.
        run.Do([](D& e) { EXPECT_EQ(e.mLaserGrabModule.mhLaserObject, kInvalidGameObjHandle); });
        // The target was never taken, so nothing is released.
        uint32_t controller = 0;
        std::vector<uint8_t> answer(4, 0xFF);
        run.sb.SendQuery(run.laserTarget, kMsg_GetExternalController, &answer);
        std::memcpy(&controller, answer.data(), 4);
        EXPECT_EQ(controller, 0xFFFFFFFFu);
    });
}

// The marker on the sandbox: the second active rocket sends no second appear, a target without an
// aim bone is followed at bone 0, and a killed target keeps the marker where it was.
TEST(MissileHUD3150Sandbox, OneAppearBoneZeroAndAKilledTargetKeepsThePlace) {
    test::RunInChildProcess([] {
        // The directory is declared before the sandbox that uses its path, so it is destroyed
        // after it.
        testsupport::TestTempDir dir("missile-marker");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj marker = sb.Spawn("MissileHUD3150", {}, {.package = 999});
        const sandbox::Obj target = sb.SpawnHelper("Target", 2);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        auto element = [&]() -> MissileHUD3150& {
            // The object is looked up again on each use, so no reference is kept across a step.
            // The cast relies on the marker having been spawned as this class.
            GOGameObj* obj = GOGameObjMgrBC::GetObj(sb.Handle(marker), nullptr, nullptr, kGOType_Any);
            return *static_cast<MissileHUD3150*>(obj->GetLogicInstance()->GetLogicObj());
        };
        auto handleBytes = [](uint32_t h) {
            std::vector<uint8_t> b(4);
            std::memcpy(b.data(), &h, 4);
            return b;
        };
        sb.ClearRecord();
        sb.Send(marker, kMsg_MissileHUDSetTarget, handleBytes(sb.Handle(target)));
        EXPECT_EQ(element().mhTarget, sb.Handle(target));
        EXPECT_EQ(element().muiTargetBone, 0u);  // the helper answers no aim bone
        // The handles 101 and 102 belong to no spawned object; the marker only has to record them.
        // Adding both before the step checks that one appear message covers the pair.
        sb.Send(marker, kMsg_MissileHUDAdd, handleBytes(101));
        sb.Send(marker, kMsg_MissileHUDAdd, handleBytes(102));
        sb.Step();
        size_t appears = 0;
        for (const std::string& l : sb.Trace()) appears += l.find("post") != std::string::npos && l.find("kMsg_HUDAppear") != std::string::npos;
        EXPECT_EQ(appears, 1u) << sb.TraceText();
        EXPECT_EQ(element().miRocketCount, 2);
        // Killed: the marker keeps its last place and its bone is not read again.
        element().mfScreenX = 0.25f;
        element().mfScreenY = 0.75f;
        // The target is killed after the two screen values are planted, and the trace is cleared
        // only after the step. The explicit update below is then the only source of bone reads,
        // and any new projection would overwrite 0.25 and 0.75.
        gpAPIGameObj->KillWithChildren(sb.Handle(target), nullptr);
        sb.Step();
        sb.ClearRecord();
        element().UpdateTargetPosition();
        EXPECT_FLOAT_EQ(element().mfScreenX, 0.25f);
        EXPECT_FLOAT_EQ(element().mfScreenY, 0.75f);
        size_t boneReads = 0;
        for (const std::string& l : sb.Trace()) boneReads += l.find("BoneGetWorldPos") != std::string::npos;
        EXPECT_EQ(boneReads, 0u) << sb.TraceText();
    });
}

}  // namespace duskfelltests
