// The AI characters: the knowledge bank's tables (meta classes, the order ring, regeneration),
// the sensors' rules, and the character base and the sentry stand-in on the logic sandbox
// (animation chaining, the stuck rule, external control, hits per swing, refused payloads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AISensors.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/BaseEnemiesControl.h"
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebImpaleModule.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSentry.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// ---------------------------------------------------------------------------------------------
// The bank

TEST(AIKnowledgeBank, MetaClassOfEveryEnemyClass) {
    // Class -> meta class; 0, 6 and 40 and above have none (18).
    const uint32_t expected[42] = {18, 0, 1, 2, 3, 4, 18, 5, 3, 6, 7, 7, 8, 9, 11, 4, 11, 12, 16, 16, 13,
                                   14, 16, 15, 17, 17, 9, 5, 6, 12, 17, 3, 3, 3, 3, 7, 7, 7, 7, 13, 18, 18};
    // The class number is the index into the table, so row order is the contract. Class 7 must
    // give meta class 5 and class 20 meta class 13; the grab test further down uses those two
    // classes for its blocker and for the enemy that cannot be grabbed.
    for (uint32_t c = 0; c < 42; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(AIKnowledgeBank::MetaClassOf(c), expected[c]);
    }
    // This number lies far beyond the 42 rows, so the lookup has to check its range before it
    // indexes anything. It gives the same 18 as the gaps inside the table.
    EXPECT_EQ(AIKnowledgeBank::MetaClassOf(0xFFFFFFFFu), 18u);
}

// Fills the four slots, frees two and fills them again. After four pushes the write index stands
// at slot 0 once more, just as in an empty ring, so the index alone cannot tell full from empty;
// the two flags do that and are checked after the steps that change them.
TEST(AIKnowledgeBank, OrderRingWrapsModuloFourWithItsFlags) {
    AIKnowledgeBank bank;
    EXPECT_TRUE(bank.mbOrderRingEmpty);
    EXPECT_FALSE(bank.TakeOrder());
    AIKnowledgeOrder o;
    for (uint8_t t = 1; t <= 4; ++t) {
        o.ucType = t;
        EXPECT_TRUE(bank.PushOrder(o));
        EXPECT_FALSE(bank.mbOrderRingEmpty);
    }
    EXPECT_TRUE(bank.mbOrderRingFull);
    o.ucType = 9;
    EXPECT_FALSE(bank.PushOrder(o));  // full: nothing written
    // In a full ring the next write would land on slot 0, which holds the oldest order. Finding
    // type 1 still there shows that the refused push of type 9 did not overwrite it.
    EXPECT_EQ(bank.mOrders[0].ucType, 1);
    // Taking copies the oldest order into mCurrentOrder and frees its slot. Two takes leave type 2
    // as the current order, with types 3 and 4 still waiting in slots 2 and 3.
    ASSERT_TRUE(bank.TakeOrder());
    ASSERT_TRUE(bank.TakeOrder());
    EXPECT_EQ(bank.mCurrentOrder.ucType, 2);
    EXPECT_FALSE(bank.mbOrderRingFull);
    // Two more wrap round to slots 0 and 1.
    for (uint8_t t = 5; t <= 6; ++t) {
        o.ucType = t;
        EXPECT_TRUE(bank.PushOrder(o));
    }
    EXPECT_TRUE(bank.mbOrderRingFull);
    EXPECT_EQ(bank.muiOrderWrite, 2u);
    // Orders come out in the order they went in, not in slot order: 3 and 4 from slots 2 and 3,
    // then 5 and 6 from slots 0 and 1, where the second round of pushes put them.
    const uint8_t order[] = {3, 4, 5, 6};
    for (const uint8_t t : order) {
        ASSERT_TRUE(bank.TakeOrder());
        EXPECT_EQ(bank.mCurrentOrder.ucType, t);
    }
    EXPECT_TRUE(bank.mbOrderRingEmpty);
    EXPECT_FALSE(bank.TakeOrder());
}

// RegenGain returns whole points and leaves the fraction in the carry. The rate is the curve's
// slope dy/dx times the maximum over the duration: 100 points in 100 s at slope 1 make 1/30 of a
// point in a frame, so about thirty calls go by before one point comes out, and slope 3 gives
// three points in the same time. A slope of zero or below, or a dx of zero, gives nothing.
TEST(AIKnowledgeBank, RegenerationGainRows) {
    struct Case {
        const char* name;
        float dx, dy;
        uint32_t frames;
        uint32_t expected;  // the points over the frames (100 max, 100 s, 30 fps)
    };
    const Case rows[] = {
        {"flat tangent", 1.0f, 0.0f, 30, 0},
        {"falling tangent", 1.0f, -1.0f, 30, 0},
        {"dx zero", 0.0f, 1.0f, 30, 0},
        // 1 point a second: the fractions carried add up to 1 a second (within 1).
        {"slow rate one second", 1.0f, 1.0f, 30, 1},
        {"slow rate ten seconds", 1.0f, 1.0f, 300, 10},
        {"steeper", 1.0f, 3.0f, 30, 3},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        // The carry belongs to the caller and has to live across the frames of a row. Reset inside
        // the loop below, it would lose each 1/30 of a point and the total would stay 0; kept from
        // row to row, it would hand one row's fraction to the next.
        float carry = 0.0f;
        uint32_t total = 0;
        for (uint32_t f = 0; f < c.frames; ++f) total += AIKnowledgeBank::RegenGain(100, 100.0f, c.dx, c.dy, 1.0f / 30.0f, carry);
        // Thirty additions of 1/30 in floating point may end just under a whole point, which then
        // comes one frame later, so the total may be one off.
        EXPECT_NEAR(double(total), double(c.expected), 1.0);
    }
    // Health 0 never regenerates.
    AIKnowledgeBank bank;
    // A curve and a duration are set so that their absence cannot be the reason for no gain. With
    // health 0 the regeneration time does not advance either, although a whole second is passed
    // in.
    bank.mhRegenCurve = 5;
    bank.mfRegenDuration = 10.0f;
    bank.muiHealth = 0;
    bank.UpdateHealth(1.0f);
    EXPECT_EQ(bank.muiHealth, 0u);
    EXPECT_EQ(bank.mfRegenTime, 0.0f);
}

TEST(BaseAI, HaloColourRows) {
    const float healthy[3] = {1.0f, 20.0f / 255.0f, 0.0f}, unhealthy[3] = {25.0f / 255.0f, 0.0f, 0.0f};
    struct Case {
        float ratio, along;  // along: the fraction of the way from unhealthy to healthy
    };
    // The way from unhealthy to healthy is the cube of the health ratio: 0.5 gives 0.125 and 0.25
    // gives 1/64. At half health the red is therefore 25/255 + (1 - 25/255) * 0.125, about 0.21,
    // much nearer the unhealthy end than a straight blend would be.
    const Case rows[] = {{1.0f, 1.0f}, {0.5f, 0.125f}, {0.25f, 1.0f / 64.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.ratio);
        const BXVector3 v = BaseAI::HaloColour(c.ratio);
        EXPECT_NEAR(v.x, unhealthy[0] + (healthy[0] - unhealthy[0]) * c.along, 1e-5);
        EXPECT_NEAR(v.y, unhealthy[1] + (healthy[1] - unhealthy[1]) * c.along, 1e-5);
        EXPECT_NEAR(v.z, 0.0, 1e-6);
    }
}

// ---------------------------------------------------------------------------------------------
// The sensors' rules

TEST(AISensors, VisibilityCountdownByDistance) {
    // The rows stand on both sides of the two limits: 9.99 still counts 10 frames while 10.0
    // already counts 20, and 29.9 counts 20 while 30.0 counts 30. A distance exactly on a limit
    // belongs to the farther band.
    const struct {
        float d;
        uint32_t frames;
    } rows[] = {{0.0f, 10}, {9.99f, 10}, {10.0f, 20}, {29.9f, 20}, {30.0f, 30}, {80.0f, 30}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_EQ(AIDefaultSensor::VisibilityFrames(r.d), r.frames);
    }
    // Each sensor built starts one frame later, modulo 10.
    AIKnowledgeBank bank;
    // The counter is static and shared by all the sensors in the process, so it is set here
    // instead of relying on how many were built before.
    AIDefaultSensor::smuiUpdateTargetDesyncCount = 8;
    // The three are built from left to right, as declarators of one declaration are, so they take
    // 8, 9 and then 0 instead of 10. Different starting countdowns keep sensors built together
    // from casting their rays in the same frame.
    const AIDefaultSensor a(&bank), b(&bank), c(&bank);
    EXPECT_EQ(a.muiVisibilityCountdown, 8u);
    EXPECT_EQ(b.muiVisibilityCountdown, 9u);
    EXPECT_EQ(c.muiVisibilityCountdown, 0u);
}

TEST(AISensors, FeetAndSurfaceEntries) {
    AIKnowledgeBank bank;
    AIFXSensor fx(&bank);
    // Seven bones are one more than the sensor takes. The count stops at 6, yet slot 0 still reads
    // 255, so the long list was not copied at all; the list of two that follows sets both the
    // count and the bones.
    const uint32_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    fx.SetFootBones(seven, 7);
    EXPECT_EQ(fx.muiFootCount, 6u);
    EXPECT_EQ(fx.muiFootBone[0], 255u);
    fx.SetFootBones(seven, 2);
    EXPECT_EQ(fx.muiFootCount, 2u);
    EXPECT_EQ(fx.muiFootBone[1], 2u);
    // Filling the table with all ones marks its entries as empty. Only surface kinds 0 and 3 then
    // get a value, so the rows can tell an entry that was found from one that fell back.
    uint32_t table[16];
    for (uint32_t& t : table) t = 0xFFFFFFFFu;
    table[0] = 100;
    table[3] = 103;
    // Kind 3 has its own entry. Kind 4 lies inside the table but is empty, and 16 and 200 lie
    // beyond its sixteen entries; these three fall back to entry 0, which is 100.
    const struct {
        uint32_t kind, entry;
    } rows[] = {{3, 103}, {4, 100}, {16, 100}, {200, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(AIFXSensor::SurfaceEntry(table, r.kind), r.entry);
    }
}

// DetectPossibleAggressor does two things that must not depend on each other: it notes where the
// visible target is and it pushes an order. Its return value tells only whether an order went in,
// so a false answer can still have changed the sensor.
TEST(AISensors, FullRingTakesNoOrderButTheAggressorIsStillNoted) {
    AIKnowledgeBank bank;
    AITargetRecord target;
    target.hTarget = 0x1234;
    bank.mpTarget = &target;
    bank.mbTargetVisible = 1;
    bank.mfTargetDistance = 5.0f;
    bank.mvTargetPos = BXVector3(1.0f, 0.0f, 2.0f);
    AIThreatSensor threat(&bank);
    AIKnowledgeOrder o;
    o.ucType = 7;
    // The ring is filled with type 7, a type the sensor does not push here, so an overwritten slot
    // 0 would show at once.
    for (int i = 0; i < 4; ++i) bank.PushOrder(o);
    threat.mfAlertTimer = 2.0f;
    // A step of 0.1 s would leave 1.9 of the 2 s on the alert timer if it were merely counted
    // down. It is expected at 0, so noticing the aggressor clears the alert even when the order is
    // refused.
    EXPECT_FALSE(threat.DetectPossibleAggressor(0.1f));
    EXPECT_EQ(bank.mOrders[0].ucType, 7);
    EXPECT_EQ(threat.mvLastAggressorPos.z, 2.0f);
    EXPECT_EQ(threat.mfAlertTimer, 0.0f);
    // With room: an order of type 2.
    EXPECT_TRUE(bank.TakeOrder());
    // One order was taken just before, so slot 0 is free, and the write index has wrapped round to
    // it. That is why the new order is looked for in mOrders[0] and not at the end of the ring.
    EXPECT_TRUE(threat.DetectPossibleAggressor(0.1f));
    EXPECT_EQ(bank.mOrders[0].ucType, AIThreatSensor::kOrder_Aggressor);
    // Out of sight and not alerted: nothing.
    bank.mbTargetVisible = 0;
    // Room is made first, so that the false answer below can come only from the target being out
    // of sight and the alert timer being 0, not from a full ring.
    EXPECT_TRUE(bank.TakeOrder());
    EXPECT_FALSE(threat.DetectPossibleAggressor(0.1f));
}

// ---------------------------------------------------------------------------------------------
// On the sandbox

std::vector<uint8_t> SentryBlock(uint32_t enemyClass = 1) {
    // The vector starts after the block's size word, so an index here is four less than the offset
    // in the block: index 12 is byte 16. The whole block is 28 + 4 = 32 bytes long.
    std::vector<uint8_t> b(28, 0);  // after the size word: words 4 to 31 of the block
    std::memcpy(&b[12], &enemyClass, 4);
    const uint32_t none = 0xFFFFFFFFu;
    // All ones at indexes 16 and 24 name no body record and no extra-data record.
    // LooksAndBonesFromTheDataRecords writes the CRCs of real records to these same two places.
    std::memcpy(&b[16], &none, 4);
    std::memcpy(&b[24], &none, 4);
    return b;
}

// Counts trace lines, not occurrences: a line that holds `part` twice still counts once. With
// `also` given, both texts must stand in the same line. The match is a plain substring search over
// the whole trace held so far, so callers that expect a repeated message compare with an earlier
// count or clear the record first.
size_t AICount(LogicSandbox& sb, const std::string& part, const std::string& also = {}) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) {
        n += l.find(part) != std::string::npos && (also.empty() || l.find(also) != std::string::npos) ? 1 : 0;
    }
    return n;
}

// The sentry (package 2) and named helpers, the first of them the controlled hero.
struct SentryRun {
    // The directory is declared before the sandbox because members are built in this order and
    // destroyed in reverse: the sandbox needs the path when it is built, and the directory
    // outlives it.
    testsupport::TestTempDir dir;
    LogicSandbox sb;
    sandbox::Obj sentry;
    // Objects are spawned before Start. The hero is registered and placed after it, and one frame
    // is run last, so a test receives a sentry that has already had its first update with a hero
    // present.
    explicit SentryRun(const char* name, std::vector<uint8_t> block = SentryBlock()) : dir(name), sb(dir.Path()) {
        sentry = sb.Spawn("DemoSentry", block, {.package = 2, .name = "Sentry"});
        for (const char* n : {"Hero", "Other"}) sb.SpawnHelper(n, 2);
        // Only the EXPECT form can stand here: a fatal gtest assertion returns from its function
        // with a value expression that a constructor does not allow.
        EXPECT_TRUE(sb.Start());
        PlayerData::RegisterHero(H("Hero"), 0);
        UniverseManager::smuiControlledUniverse = 0;
        // Both helpers join the hittable group, not the hero alone, because the swing test needs a
        // second victim next to him.
        for (const char* n : {"Hero", "Other"}) gpAPIGameObj->AddGroupMask(H(n), nullptr, BaseAI::kHittableGroup);
        // The hero starts 5 m away along Z. The swing test brings him to 1 m when it wants the
        // sentry to attack.
        Place("Hero", 0, 0, 5);
        sb.Step();
    }
    uint32_t H(const char* name) { return sb.Handle(sb.Find(name)); }
    void Place(const char* name, float x, float y, float z) {
        const BUVector3 p(x, y, z);
        gpAPIGameObj->SetPos(H(name), nullptr, nullptr, nullptr, &p);
    }
    // The handle is resolved anew on every call, so a sentry that is gone gives null and not an
    // old pointer. The cast to DemoSentry is unchecked; it holds because `sentry` was spawned
    // under that class name.
    DemoSentry* Get() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(sentry));
        return o != nullptr && o->GetLogicInstance() != nullptr ? static_cast<DemoSentry*>(o->GetLogicInstance()->GetLogicObj()) : nullptr;
    }
    // Runs fn as the sentry's own logic.
    template <class F>
    void As(F fn) {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(sentry));
        // A fatal assertion leaves only the function it stands in. If the sentry is gone, As
        // returns without running fn, and the calling test goes on after it.
        ASSERT_TRUE(o != nullptr && o->GetLogicInstance() != nullptr);
        // The current logic instance is kept as a stack, so every push needs its pop or later
        // calls would still run as the sentry. An ASSERT inside fn leaves only fn, and the pop
        // below is still reached.
        GLLogicMgrBC::PushLogicInstance(o->GetLogicInstance());
        fn(*Get());
        GLLogicMgrBC::PopLogicInstance();
    }
};

// Uses a bank and a sensor built by hand, not the sentry's own, so the sentry's updates do not
// change the values under test. The helper Other serves as the bank's owner, which gives the
// sensor a real object to measure from and to move.
TEST(AISensorsSandbox, GroundDistanceAndVisibility) {
    // The body runs in a child process, which has its own copy of the statics. The registered
    // hero, the controlled universe and the sandbox's world therefore do not reach the other tests
    // of this program.
    test::RunInChildProcess([] {
        SentryRun r("ai-sensors");
        LogicSandbox& sb = r.sb;
        AIKnowledgeBank bank;
        bank.mhOwner = r.H("Other");
        AITargetRecord target;
        target.hTarget = r.H("Hero");
        bank.mpTarget = &target;
        AIDefaultSensor sensor(&bank);
        // Straight above: the direction is left as it was, the distance is the true one.
        bank.mvTargetDir = BXVector3(0.0f, 0.0f, 1.0f);
        target.vPos = BXVector3(0.0f, 5.0f, 0.0f);
        sensor.UpdateDistanceToTarget();
        EXPECT_EQ(bank.mfTargetDistance, 5.0f);
        EXPECT_EQ(bank.mfTargetFlatDistance, 0.0f);
        // Not-a-number positions never become directions.
        target.vPos = BXVector3(std::nanf(""), 0.0f, 0.0f);
        sensor.UpdateDistanceToTarget();
        // The distance is still the 5 from the step before: a position that is not a number leaves
        // the last good result standing instead of spreading into it.
        EXPECT_EQ(bank.mfTargetDistance, 5.0f);
        EXPECT_FALSE(std::isnan(bank.mvTargetDir.x));
        // Rays: 10, 20 or 30 frames of countdown between them by distance, none beyond 50.
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call&) -> std::optional<Value> { return Value::Int(0); });
        struct Case {
            float z;
            uint32_t frames, rays;
        };
        // The ray's own frame comes on top of the countdown. At 5 m the countdown is 10, so rays
        // fall on frames 0, 11 and 22 and the fourth would fall on frame 33, just after the 33
        // frames run. In the same way 20 m gives 0, 21 and 42, and 40 m gives 0, 31 and 62. A
        // spacing of exactly 10 would cast four rays in the first row.
        const Case rows[] = {{5.0f, 33, 3}, {20.0f, 43, 3}, {40.0f, 63, 3}, {60.0f, 63, 0}};
        for (const Case& c : rows) {
            SCOPED_TRACE(c.z);
            target.vPos = BXVector3(0.0f, 0.0f, c.z);
            target.vAimPos = target.vPos;
            sensor.UpdateDistanceToTarget();
            // With the countdown at 0 the first call casts at once, whatever the row before left
            // in it. The frame numbers of the rows are counted from that ray.
            sensor.muiVisibilityCountdown = 0;
            const size_t before = sb.Calls("APIPhysic.RayIntersect").size();
            for (uint32_t f = 0; f < c.frames; ++f) sensor.UpdateTargetVisible(1.0f / 30.0f);
            EXPECT_EQ(sb.Calls("APIPhysic.RayIntersect").size() - before, c.rays);
        }
        // Standing still where no ground is found, under gravity: on the ground after 0.5 s.
        bank.mbOnGround = 0;
        sb.World().SetVelocity(bank.mhOwner, 0.0f, 0.0f, 0.0f);
        int grounded = -1;
        // f counts from 0, so the expected 5 is the sixth step of 0.1 s: five steps, which add up
        // to 0.5 s, are not yet enough. The loop gives up after 30 steps, leaving -1 if the ground
        // is not reported.
        for (int f = 0; f < 30 && grounded < 0; ++f) {
            sensor.UpdateGroundDetection(true, 0.1f);
            sensor.mvLastGroundCheckPos = BXVector3(1e6f, 0.0f, 0.0f);  // the ray again each time
            if (bank.mbOnGround != 0) grounded = f;
        }
        EXPECT_EQ(grounded, 5);
        EXPECT_EQ(bank.muiCharacterFlags & AIKnowledgeBank::kCharFlag_OnGround, AIKnowledgeBank::kCharFlag_OnGround);
        // Moving resets the still time.
        bank.mbOnGround = 0;
        sb.World().SetVelocity(bank.mhOwner, 1.0f, 0.0f, 0.0f);
        sensor.UpdateGroundDetection(true, 0.1f);
        EXPECT_EQ(sensor.mfStillTime, 0.0f);
        EXPECT_EQ(bank.mbOnGround, 0);
    });
}

// A path module double: a scripted status, stuck reports counted.
struct PathDouble : AIPathInterface {
    uint32_t stuck = 0;
    std::vector<AIPathRequest> requests;
    // Starts at all ones, which is no state number, so a request that did not report its state
    // would not pass for one made in state 0.
    uint32_t requestState = 0xFFFFFFFFu;
    void RequestPath(const AIPathRequest& r) override { requests.push_back(r); }
    void SetRequestState(uint32_t s) override { requestState = s; }
    uint32_t PathAdvance(const BXVector3& position, BXVector3* outPoint) override {
        // The next point is one metre ahead of wherever the character stands, and the status is a
        // plain 2. The path itself thus gives no reason to report being stuck; in the test this
        // can come only from the character not moving.
        if (outPoint != nullptr) *outPoint = position + BXVector3(0.0f, 0.0f, 1.0f);
        return 2;
    }
    // Counts the stuck status and ignores the others, so a module told about other statuses does
    // not raise the count.
    void SetPathStatus(uint32_t s) override { stuck += s == BaseAI::kPathStatus_Stuck ? 1 : 0; }
};

TEST(BaseAISandbox, AnimationChainStuckRuleAndExternalControl) {
    test::RunInChildProcess([] {
        SentryRun r("ai-base");
        LogicSandbox& sb = r.sb;
        // Two different handles for set 0 and the swing set. The replies below are compared with
        // them to see which set was chained.
        const uint32_t kIdle = 0xA0001, kSwing = 0xA0002;
        r.As([&](DemoSentry& s) {
            s.mauiAnimList[0] = kIdle;
            s.mauiAnimList[DemoSentry::kAnimSwing] = kSwing;
        });
        // A set chained into a cue end is not played at once: the end message carries it.
        size_t plays = sb.Calls("APIAnimation.AnimCuePlay").size();
        AnimCueEnd_MsgData end;
        r.As([&](DemoSentry& s) { s.PlayAnimSet(DemoSentry::kAnimSwing, 0, 0.1f, 0, 0, 1.0f, 0.0f, false, &end); });
        EXPECT_EQ(sb.Calls("APIAnimation.AnimCuePlay").size(), plays);
        EXPECT_EQ(end.hReply, kSwing);
        // Flag bit 0 on the animation playing with the same flags: the queue and callback stay.
        sb.AnswerValue("APIAnimation.AnimCueGetPlayingAnim", Value::Int(kIdle));
        // The fourth argument is a record the caller wants filled in. The recorded call holds it
        // as a const pointer, hence the cast. The flags written are 1, the same as those handed to
        // PlayAnim below, which is what makes that call leave the queue alone.
        sb.Answer("APIAnimation.AnimCueGetPlayParams", [](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.size() >= 4 && c.values[3].p != nullptr) static_cast<AnimCuePlayParams*>(const_cast<void*>(c.values[3].p))->uiFlags = 1;
            return Value::Int(1);
        });
        QueuedAnimSet next;
        next.uiSet = DemoSentry::kAnimSwing;
        QueuedAnimSet after;
        after.uiSet = 0;
        // Switched on here so that the move from the second place to the first can be seen to
        // switch it off.
        after.bRandomise = true;
        r.As([&](DemoSentry& s) {
            s.SetNextPlayAnimSet(next);
            s.SetNextNextPlayAnimSet(after);
            s.PlayAnim(kIdle, 1, 0.0f, 0, 0, nullptr, 1.0f, 0.0f);
            EXPECT_EQ(s.mNextAnimSet.uiSet, DemoSentry::kAnimSwing);
            // Two queued sets: the first chains at the cue end, the second moves up, randomise off.
            AnimCueEnd_MsgData e1;
            e1.uiCueId = BaseAI::kMainNodeCRC;
            e1.hResource = kIdle;
            s.HandleAnimEnd(&e1);
            // The queue holds the swing set and then set 0. This first end answers with the swing
            // set's animation, set 0 moves into the first place, and the second place becomes all
            // ones, which means empty.
            EXPECT_EQ(e1.hReply, kSwing);
            EXPECT_EQ(s.mNextAnimSet.uiSet, 0u);
            EXPECT_FALSE(s.mNextAnimSet.bRandomise);
            EXPECT_EQ(s.mNextNextAnimSet.uiSet, 0xFFFFFFFFu);
            AnimCueEnd_MsgData e2;
            s.HandleAnimEnd(&e2);
            // Set 0 holds the idle animation, so the second end chains back to it and the queue is
            // empty. This message names neither cue nor animation, so a queued set is chained
            // without them.
            EXPECT_EQ(e2.hReply, kIdle);
            // Nothing queued: the end is only recorded.
            AnimCueEnd_MsgData e3;
            e3.uiCueId = BaseAI::kMainNodeCRC;
            e3.hResource = kIdle;
            s.HandleAnimEnd(&e3);
            EXPECT_EQ(e3.hReply, 0xFFFFFFFFu);
            EXPECT_EQ(s.mKnowledgeBank.mhLastEndedAnim[0], kIdle);
            EXPECT_TRUE(s.mKnowledgeBank.IsAnimationCompleted(kIdle, 0));
        });
        // Barely moving on a path: stuck (status 5) once after 3 s, then the timer restarts.
        PathDouble path;
        r.As([&](DemoSentry& s) {
            // The sentry only borrows the module: `path` is a local of this test, so the pointer
            // is set back to null at the end of the block, before any frame can use it.
            s.mpPathfinding = &path;
            s.mvLastPathPos = s.OwnPos();
            uint32_t fives = 0;
            // The 100 frames are about 3.33 s. The rule reports near frame 90, when 3 s are full,
            // and the ten or so frames left bring the restarted timer to about 0.33 s, hence the
            // check for less than 0.5. A timer that was not restarted would report again in each
            // of those frames.
            for (int f = 0; f < 100; ++f) fives += s.UpdateAdvanceInPath(1.0f / 30.0f, false, nullptr) == 5 ? 1 : 0;
            EXPECT_EQ(fives, 1u);
            EXPECT_EQ(path.stuck, 1u);
            EXPECT_LT(s.mfStuckTimer, 0.5f);
            s.mpPathfinding = nullptr;
        });
        // External control: started, then stopped naming no exit state: back to the root (0).
        ExternalControlData start;
        start.hController = r.H("Other");
        // The payload is the record's bytes in full. The same buffer is used again for the stop
        // message, which works because both are the same type and size.
        std::vector<uint8_t> bytes(sizeof start);
        std::memcpy(bytes.data(), &start, sizeof start);
        sb.Send(r.sentry, kMsg_ExternalControl, bytes);
        sb.Step();
        EXPECT_EQ(r.Get()->GetCurrentState(BaseAI::kMainLayer), BaseAI::kState_ExternalControl);
        ExternalControlData stop;
        // The same message both starts and stops the control; ucStart tells which. uiExitState
        // stays at its default here, which leads to the root, while the targeting test names
        // Active instead.
        stop.ucStart = 0;
        std::memcpy(bytes.data(), &stop, sizeof stop);
        sb.Send(r.sentry, kMsg_ExternalControl, bytes);
        sb.Step();
        EXPECT_EQ(r.Get()->GetCurrentState(BaseAI::kMainLayer), BaseAI::kState_Root);
        // One notice for a start and a stop: the controller is told when its control ends, not
        // when it begins.
        EXPECT_EQ(AICount(sb, "kMsg_ExternalControlEnded"), 1u) << sb.TraceText();
    });
}

TEST(BaseAISandbox, PathRequestsNoPathModuleAndUnstuck) {
    test::RunInChildProcess([] {
        SentryRun r("ai-path");
        LogicSandbox& sb = r.sb;
        r.Place("Sentry", 1, 0, 2);
        // A request carries the own position as start and the current state of layer 2.
        PathDouble path;
        r.As([&](DemoSentry& s) {
            s.mpPathfinding = &path;
            AIPathRequest base;
            // The caller's own request settings have to survive GetPath, which adds the goal and
            // the start. 500 is the caller's value; the factors 5, 15 and 20 checked below were
            // not set by this test.
            base.fMaxCost = 500.0f;
            s.GetPath(BXVector3(4.0f, 0.0f, 6.0f), base);
            // Puts the sentry back on its own module that cannot search. The next part needs it,
            // and the test's double is no longer referred to.
            s.mpPathfinding = &s.mNoPath;
        });
        ASSERT_EQ(path.requests.size(), 1u);
        const AIPathRequest& q = path.requests[0];
        EXPECT_EQ(q.vGoal.x, 4.0f);
        EXPECT_EQ(q.vStart.x, 1.0f);
        EXPECT_EQ(q.vStart.z, 2.0f);
        EXPECT_EQ(q.fMaxCost, 500.0f);
        EXPECT_EQ(q.fAvoidCostFactor, 5.0f);
        EXPECT_EQ(q.fLockCostFactor2, 15.0f);
        EXPECT_EQ(q.fProbeBelow, 20.0f);
        EXPECT_EQ(path.requestState, uint32_t(r.Get()->GetCurrentState(BaseAI::kMainLayer)));
        // Without a searching module: the request fails, every advance says no path and
        // steers to where the character stands; the stuck rule still reports once.
        r.As([&](DemoSentry& s) {
            s.GetPath(BXVector3(4.0f, 0.0f, 6.0f), AIPathRequest());
            EXPECT_EQ(s.mNoPath.mucState, 3);
            // The point starts at a place where the character does not stand, so finding (1, 2) in
            // it afterwards proves that the advance wrote it.
            BXVector3 point(9.0f, 9.0f, 9.0f);
            s.mvLastPathPos = s.OwnPos();
            // The 100 frames divide into 99 with status 4, no path, and one with status 5: in the
            // frame where the stuck rule reports, its status takes the place of the other.
            uint32_t fives = 0, fours = 0;
            for (int f = 0; f < 100; ++f) {
                const uint32_t status = s.UpdateAdvanceInPath(1.0f / 30.0f, true, &point);
                fives += status == 5 ? 1 : 0;
                fours += status == 4 ? 1 : 0;
            }
            EXPECT_EQ(fives, 1u);
            EXPECT_EQ(fours, 99u);
            EXPECT_EQ(point.x, 1.0f);
            EXPECT_EQ(point.z, 2.0f);
        });
        // Unstuck: no wall -> the fallback point; a wall slanted across the way -> turned along it.
        sb.AnswerValue("APIPhysic.RayIntersect", Value::Int(0));
        const BXVector3 fallback(3.0f, 0.0f, 3.0f);
        r.As([&](DemoSentry& s) {
            EXPECT_FALSE(s.TryToUnStuckMoveOnPath(nullptr));
            // With no wall hit the character is moved straight to the fallback point. Without a
            // fallback, as in the call above, there is nowhere to go and the answer is false.
            EXPECT_TRUE(s.TryToUnStuckMoveOnPath(&fallback));
            EXPECT_EQ(s.OwnPos().x, 3.0f);
        });
        sb.Answer("APIPhysic.RayIntersect", [](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.size() >= 2 && c.values[1].p != nullptr) {
                auto* out = static_cast<PSRayIntersectionOut*>(const_cast<void*>(c.values[1].p));
                // The normal (0.6, 0, 0.8) is already of unit length, and the forward direction
                // expected afterwards has the same x and z. No scaling has to be allowed for in
                // the comparison.
                out->vNormal = BUVector3(0.6f, 0.0f, 0.8f);
            }
            return Value::Int(1);
        });
        r.As([&](DemoSentry& s) {
            EXPECT_TRUE(s.TryToUnStuckMoveOnPath(&fallback));
            EXPECT_NEAR(s.OwnForward().x, 0.6f, 1e-4f);
            EXPECT_NEAR(s.OwnForward().z, 0.8f, 1e-4f);
            EXPECT_EQ(s.OwnPos().x, 3.0f);  // turned where it stands
        });
        // No navigation mesh under the character: the bank keeps knowing none.
        r.As([&](DemoSentry& s) {
            s.UpdateNavMeshInformation();
            EXPECT_EQ(s.mKnowledgeBank.muiNavTri, 0xFFFFFFFFu);
        });
    });
}

TEST(BaseAISandbox, ControllerUpdatesTargetingAndTimeScale) {
    test::RunInChildProcess([] {
        SentryRun r("ai-controller");
        LogicSandbox& sb = r.sb;
        // A controller's update applies what its flags ask, nothing more.
        struct Case {
            uint32_t flags;
            const char* entry;
            size_t calls;
        };
        // Each flag is paired with one engine call that only it should cause. The NoAnim row shows
        // that this flag wins over Play, and the row with no flags that an empty update touches
        // nothing.
        const Case rows[] = {
            {ControllerUpdateMsgData::kFlag_StopVelocity, "APIPhysic.SetAngularVelocity", 1},
            {ControllerUpdateMsgData::kFlag_Activation, "APIPhysic.SetBodyActivationState", 1},
            {ControllerUpdateMsgData::kFlag_PrimFlags, "APIPhysic.ColPrimFlagsAddToAllPrimitives", 1},
            {ControllerUpdateMsgData::kFlag_Play, "APIAnimation.AnimCuePlay", 1},
            {ControllerUpdateMsgData::kFlag_Play | ControllerUpdateMsgData::kFlag_NoAnim, "APIAnimation.AnimCuePlay", 0},
            {ControllerUpdateMsgData::kFlag_Blender, "APIAnimation.BlenderSetBlendMode", 1},
            {0, "APIPhysic.SetBodyActivationState", 0},
        };
        for (const Case& c : rows) {
            SCOPED_TRACE(c.flags);
            ControllerUpdateMsgData update;
            update.uiFlags = c.flags;
            std::vector<uint8_t> bytes(sizeof update);
            std::memcpy(bytes.data(), &update, sizeof update);
            // The record of calls grows through the whole test, so each row compares with the
            // count from just before its own message.
            const size_t before = sb.Calls(c.entry).size();
            sb.Send(r.sentry, kMsg_ControllerUpdate, bytes);
            EXPECT_EQ(sb.Calls(c.entry).size() - before, c.calls);
        }
        // A short update is refused.
        const size_t before = sb.Calls("APIPhysic.SetAngularVelocity").size();
        // The words are little-endian, so 0x04 in byte 1 reads as 0x400. The buffer does hold a
        // set flag, so an update that ignored its size would act on it; eight zero bytes would
        // prove nothing.
        std::vector<uint8_t> shortBytes(8, 0);
        shortBytes[1] = 0x04;  // flags 0x400
        // Posted and not sent, because a posted message carries its size and the check needs it. A
        // posted message is handled in the next frame, hence the step before the count.
        sb.Post(r.sentry, -1, kMsg_ControllerUpdate, shortBytes);
        sb.Step();
        EXPECT_EQ(sb.Calls("APIPhysic.SetAngularVelocity").size(), before);
        // Targeting: registered twice by object and once by position; external control with
        // bit 3 switches it off and, leaving for a state other than 0, on again.
        PlayerData::smhTargetManager = r.H("Other");
        r.As([](DemoSentry& s) { s.ActivateTargeting(); });
        EXPECT_EQ(AICount(sb, "kMsg_RegisterTargetObject -> Other"), 2u) << sb.TraceText();
        EXPECT_EQ(AICount(sb, "kMsg_RegisterTargetPosition -> Other"), 1u);
        ExternalControlData start;
        start.hController = r.H("Other");
        start.uiFlags = 8;
        std::vector<uint8_t> bytes(sizeof start);
        std::memcpy(bytes.data(), &start, sizeof start);
        sb.Send(r.sentry, kMsg_ExternalControl, bytes);
        sb.Step();
        EXPECT_EQ(r.Get()->mucFlags2 & BaseAI::kFlag2_TargetingOff, BaseAI::kFlag2_TargetingOff);
        ExternalControlData stop;
        stop.ucStart = 0;
        stop.uiExitState = BaseAI::kState_Active;
        std::memcpy(bytes.data(), &stop, sizeof stop);
        sb.Send(r.sentry, kMsg_ExternalControl, bytes);
        sb.Step();
        EXPECT_EQ(r.Get()->GetCurrentState(BaseAI::kMainLayer), BaseAI::kState_Active);
        // The two registrations from ActivateTargeting and two more when the control ends add up
        // to 4: leaving external control repeats the whole registration.
        EXPECT_EQ(AICount(sb, "kMsg_RegisterTargetObject -> Other"), 4u);
        EXPECT_EQ(r.Get()->mucFlags2 & BaseAI::kFlag2_TargetingOff, 0);
        PlayerData::smhTargetManager = kInvalidGameObjHandle;
        // Time scale: the target's scale multiplies the own one.
        gpAPIGameObj->SetTimeScale(r.H("Hero"), nullptr, 0.5f);
        // The own scale goes in as 2 and the hero's is 0.5, so the product is 1. It is written
        // back through the argument and also set on the sentry, and both are checked.
        float scale = 2.0f;
        r.As([&](DemoSentry& s) { s.SyncTimeScaleWithTarget(scale); });
        EXPECT_EQ(scale, 1.0f);
        EXPECT_EQ(gpAPIGameObj->GetTimeScale(r.H("Sentry"), nullptr), 1.0f);
        // A procedural transition: the pose record toward the animation, one bone or none.
        std::vector<std::pair<uint32_t, uint32_t>> played;  // (animation, excluded bones)
        sb.Answer("APIAnimation.AnimCuePlay", [&](const sandbox::Call& c) -> std::optional<Value> {
            if (c.values.size() >= 4 && c.values[3].p != nullptr) {
                const auto* rec = static_cast<const AnimPoseTransitionParams*>(c.values[3].p);
                // Only records tagged as pose transitions are noted, and the tag is read before
                // the other fields are used.
                if (rec->uiTag == kTag_AnimPoseTransition) played.emplace_back(rec->hCueRes2, rec->uiExcludedCount);
            }
            return Value::Int(0);
        });
        r.As([](DemoSentry& s) {
            s.PlayProcTransitionToAnim(0xA0003, 0, 0.2f, 0, 7);
            s.PlayProcTransitionToAnim(0xA0004, 0, 0.2f, 0, 255);
            s.PlayProcTransitionToAnim(0xA0005, 0, 0.2f, 1, 255);  // node 1 names no node
        });
        // Three requests but two plays: the third names node 1, which stands for no node, and is
        // dropped. In the two that play, bone 7 gives one excluded bone, while 255 means none.
        ASSERT_EQ(played.size(), 2u);
        EXPECT_EQ(played[0], std::make_pair(0xA0003u, 1u));
        EXPECT_EQ(played[1], std::make_pair(0xA0004u, 0u));
    });
}

TEST(EnemyUtil, UpdateFrequencyCurves) {
    // For a reach of 50 the visible curve has its near limit at half, its middle at three quarters
    // and its far limit at the full distance. The hidden curve uses half of these distances: 12.5
    // where the visible one has 25, and 25 where it has 50.
    const UpdateFrequencyParams p = EnemyUtil::ReducedCurves(50.0f);
    EXPECT_EQ(p.mVisible.fNearDistance, 25.0f);
    EXPECT_EQ(p.mVisible.fMiddleDistance, 37.5f);
    EXPECT_EQ(p.mVisible.fFarDistance, 50.0f);
    EXPECT_EQ(p.mVisible.fFarDelay, 0.5f);
    EXPECT_EQ(p.mHidden.fNearDistance, 12.5f);
    EXPECT_EQ(p.mHidden.fMiddleDelay, 0.2f);
    EXPECT_EQ(p.mHidden.fFarDistance, 25.0f);
    EXPECT_EQ(p.mVisible.fMaxDistance, 0.0f);
    const UpdateFrequencyParams full = EnemyUtil::FullRateCurves();
    EXPECT_EQ(full.mVisible.fFarDistance, 100.0f);
    // One check covers three delays: with delays of zero or more, the sum is zero only if each of
    // them is.
    EXPECT_EQ(full.mVisible.fFarDelay + full.mHidden.fFarDelay + full.mVisible.fNearDelay, 0.0f);
}

// A world of perches for the perch choice: blocked lines and reservations by perch, the rays
// counted, the random numbers from a list.
class FakePerchProbe final : public EnemyUtil::PerchProbe {
public:
    std::vector<GameObjHandle> blocked, reserved;
    std::vector<uint32_t> rands;
    uint32_t rays = 0;
    bool IsReserved(GameObjHandle perch) override { return std::count(reserved.begin(), reserved.end(), perch) != 0; }
    bool IsLineClear(const BXVector3&, const BXVector3&, GameObjHandle perch, GameObjHandle) override {
        // The ray is counted before the answer is looked up, so blocked rays count too. The limit
        // of two rays for a choice is about casting them, not about finding a clear one.
        ++rays;
        return std::count(blocked.begin(), blocked.end(), perch) == 0;
    }
    // Hands out the listed numbers from the front. Once the list is empty it gives 0, an even
    // number, which keeps the choice at the best score.
    uint32_t Rand() override {
        if (rands.empty()) return 0;
        const uint32_t r = rands.front();
        rands.erase(rands.begin());
        return r;
    }
};

TEST(EnemyUtil, PerchChoice) {
    using EnemyUtil::PerchCandidate;
    // Perches 1..4 around a target at the origin: score 1 - d/10 + h/5 (+1 in view).
    const PerchCandidate near{1, BXVector3(2.0f, 0.0f, 0.0f), false};   // 0.8
    // d is the true distance, height included: (4, 3) lies 5 away, so the score is 1 - 5/10 + 3/5
    // = 1.1. The flat distance of 4 would give 1.2.
    const PerchCandidate high{2, BXVector3(4.0f, 3.0f, 0.0f), false};   // 1.1
    const PerchCandidate seen{3, BXVector3(6.0f, 0.0f, 0.0f), true};    // 1.4
    const PerchCandidate twin{4, BXVector3(-6.0f, 0.0f, 0.0f), true};   // 1.4, a tie with 3
    // About 4.03 away and 4 high, it scores nearly 1.4 and would beat the 0.8 of the first perch.
    // Only the sideways distance of 0.5, under the minimum of 1, keeps it out.
    const PerchCandidate under{5, BXVector3(0.5f, 4.0f, 0.0f), false};  // 1.4, too close sideways
    struct Case {
        const char* name;
        std::vector<PerchCandidate> perches;
        uint8_t rayCheck;
        std::vector<GameObjHandle> blocked, reserved;
        int32_t chosen;  // index into perches, -1 none
        uint32_t rays;
    } cases[] = {
        {"best score wins", {near, high, seen}, 0, {}, {}, 2, 0},
        {"a worse one after the best is not taken", {seen, near}, 0, {}, {}, 0, 0},
        {"a tie goes to the later", {seen, twin}, 0, {}, {}, 1, 0},
        {"closer than the minimum sideways", {near, under}, 0, {}, {}, 0, 0},
        {"a reserved perch is passed over", {near, seen}, 0, {}, {3}, 0, 0},
        {"ray check, a clear line", {near, high}, 1, {}, {}, 1, 2},
        {"ray check, one blocked", {near, high}, 1, {2}, {}, 0, 2},
        {"the first two rays blocked end the search", {near, high, seen}, 1, {1, 2}, {}, -1, 2},
        {"nothing to choose", {}, 1, {}, {}, -1, 0},
    };
    // The rows with rays follow from walking the list in order and casting one ray for each perch
    // that would become the best so far. With a clear line, perch 1 is tried and then perch 2
    // replaces it: two rays. With 2 blocked, perch 1 stays chosen. With 1 and 2 both blocked the
    // two rays are used up, and perch 3 is not reached although it scores highest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnemyUtil::BestPerchPointParams p;
        p.fSearchRadius = 10.0f;
        p.fHeightNormaliser = 5.0f;
        p.fMinDistance = 1.0f;
        p.ucRayCheck = c.rayCheck;
        FakePerchProbe probe;
        probe.blocked = c.blocked;
        probe.reserved = c.reserved;
        // The answer is a place in the list, not the perch's handle: for {near, high, seen} the
        // best is index 2, whose handle is 3. The blocked and reserved lists hold handles.
        EXPECT_EQ(EnemyUtil::ChoosePerch(p, BXVector3(0.0f, 0.0f, 0.0f), c.perches.data(), uint32_t(c.perches.size()), probe),
                  c.chosen);
        EXPECT_LE(probe.rays, 2u);
        EXPECT_EQ(probe.rays, c.rays);
    }
    // Randomised: an odd number lets a worse perch through.
    EnemyUtil::BestPerchPointParams p;
    p.fSearchRadius = 10.0f;
    p.fHeightNormaliser = 5.0f;
    p.ucRandomise = 1;
    FakePerchProbe probe;
    // One odd number is all the list holds, and it has to serve for the second perch: near scores
    // 0.8 against 1.4 and would otherwise lose. An even draw there would leave index 0 chosen.
    probe.rands = {1};
    const std::vector<PerchCandidate> perches = {seen, near};
    EXPECT_EQ(EnemyUtil::ChoosePerch(p, BXVector3(0.0f, 0.0f, 0.0f), perches.data(), 2, probe), 1);
}

TEST(BaseAISandbox, EachSwingHitsEachVictimOnce) {
    test::RunInChildProcess([] {
        SentryRun r("ai-swing");
        LogicSandbox& sb = r.sb;
        // Within reach: a swing starts.
        r.Place("Hero", 0, 0, 1);
        // mpCurrentDef is set while a swing can hit, so waiting for it finds the moment when a
        // contact counts. The limit of 40 frames makes a swing that does not come fail at the next
        // line instead of hanging.
        for (int f = 0; f < 40 && r.Get()->mHitHelper.mpCurrentDef == nullptr; ++f) sb.Step();
        ASSERT_NE(r.Get()->mHitHelper.mpCurrentDef, nullptr) << sb.TraceText();
        PhysicPrimCollision_MsgData contact;
        // Sends a collision with the named helper, as the physics would report it. The contact
        // record is shared by all the calls and only hOther changes.
        auto touch = [&](const char* who) {
            contact.hOther = r.H(who);
            std::vector<uint8_t> bytes(sizeof contact);
            std::memcpy(bytes.data(), &contact, sizeof contact);
            sb.Send(r.sentry, 7, bytes);
        };
        // Two victims, each touched twice in one swing: one hit each.
        touch("Hero");
        touch("Other");
        // The victims are touched in turn and not one after the other, so the helper must remember
        // everyone it has hit in this swing. One that kept only the last victim would hit the hero
        // a second time here.
        touch("Hero");
        touch("Other");
        sb.Step();
        EXPECT_EQ(AICount(sb, "kMsg_HitData -> Hero"), 1u) << sb.TraceText();
        EXPECT_EQ(AICount(sb, "kMsg_HitData -> Other"), 1u);
        EXPECT_EQ(AICount(sb, "[enemy]", "hit Hero type 2 dmg 10"), 1u);
        // The next swing resets the helper: hit again.
        for (int f = 0; f < 40 && AICount(sb, "kMsg_HitData -> Hero") < 2; ++f) {
            sb.Step();
            // The hero counts as not hit only after a new swing has cleared the list. Touching him
            // just then makes the second hit come from the next swing and not from the old one.
            if (r.Get()->mHitHelper.mpCurrentDef != nullptr && !r.Get()->mHitHelper.WasHit(r.H("Hero"))) touch("Hero");
        }
        EXPECT_EQ(AICount(sb, "kMsg_HitData -> Hero"), 2u);
        // An area definition: one area request for all the contacts.
        HitDefinition area;
        area.fAreaRadius = 2.0f;
        r.As([&](DemoSentry& s) {
            // Reset first, or the hero and Other would still be listed as hit and their contacts
            // dropped. The helper keeps only a pointer to the definition, so `area` has to stay
            // alive through the step below.
            s.mHitHelper.Reset();
            s.mHitHelper.mpCurrentDef = &area;
        });
        touch("Hero");
        touch("Other");
        sb.Step();
        EXPECT_EQ(AICount(sb, "kMsg_AoeRequest"), 0u);  // no area manager object in this run
        // The ignore rule: 1 adds no bit.
        HitHelper<5> h;
        HitDefinition one;
        one.uiType = 1, one.uiSubtype = 1;
        h.SetIgnoreHitData(one);
        EXPECT_EQ(h.muiIgnoreTypeMask, 0u);
    });
}

TEST(BaseAISandbox, ShortBlockGivesTheClassDefaults) {
    test::RunInChildProcess([] {
        // A block too short for the data records: the class defaults, one line.
        SentryRun r("ai-short-block", std::vector<uint8_t>(12, 0));
        EXPECT_TRUE(r.Get()->mbBlockShort);
        // The twelve bytes end right where the class word would begin, so the class is the default
        // 0 and not the 1 that SentryBlock writes there.
        EXPECT_EQ(r.Get()->mKnowledgeBank.meEnemyClass, 0u);
        EXPECT_EQ(AICount(r.sb, "[enemy]", "too short"), 1u) << r.sb.TraceText();
    });
}

TEST(BaseAISandbox, ShortPayloadsAreRefused) {
    test::RunInChildProcess([] {
        SentryRun r("ai-short");
        LogicSandbox& sb = r.sb;
        // Posted payloads shorter than their records: not handled.
        const std::vector<uint8_t> two(2, 0);
        // Each message is posted with two bytes. The trace shows the handler's answer at the end
        // of the line, and \" = 0\" is the answer for a message that was not taken.
        for (const uint32_t m : {kMsg_ActivateAttackCol, kMsg_SetNextStateDeferred, kMsg_HitData}) {
            SCOPED_TRACE(m);
            sb.Post(r.sentry, -1, m, two);
            sb.Step();
            EXPECT_EQ(AICount(sb, LogicSandbox::MessageName(m), " = 0"), 1u) << sb.TraceText();
        }
        EXPECT_EQ(r.Get()->mKnowledgeBank.mhLastAttacker, kInvalidGameObjHandle);
        // A whole hit is taken: the bank notes its attacker.
        HitData hit;
        hit.hAttacker = r.H("Other");
        // The buffer has the wire size, while the copy takes sizeof hit bytes, so the wire size
        // must be at least that. Whatever lies beyond the copied part stays zero.
        std::vector<uint8_t> whole(HitData::kWireSize);
        std::memcpy(whole.data(), &hit, sizeof hit);
        sb.Post(r.sentry, -1, kMsg_HitData, whole);
        sb.Step();
        EXPECT_EQ(r.Get()->mKnowledgeBank.mhLastAttacker, r.H("Other"));
        // The hit names only an attacker, and the bank is expected to hold the same object as the
        // source of the hit.
        EXPECT_EQ(r.Get()->mKnowledgeBank.mhLastHitSource, r.H("Other"));
        // A pre-hit naming its attacker is answered to it; a short one is not.
        PreHitDefinition pre;
        pre.hAttacker = r.H("Other");
        std::vector<uint8_t> preBytes(sizeof pre);
        std::memcpy(preBytes.data(), &pre, sizeof pre);
        sb.Post(r.sentry, -1, kMsg_PreHit, preBytes);
        sb.Post(r.sentry, -1, kMsg_PreHit, two);
        // One step delivers both pre-hits, the whole one and the short one, so the single answer
        // counted below covers both: the short one did not produce a second.
        sb.Step();
        EXPECT_EQ(AICount(sb, "kMsg_PreHitResult -> Other"), 1u) << sb.TraceText();
    });
}

TEST(AIKnowledgeBankSandbox, CombatNoticesOnChangeOnly) {
    test::RunInChildProcess([] {
        SentryRun r("ai-combat");
        LogicSandbox& sb = r.sb;
        // The manager is a static handle shared by all the banks. Pointing it at the helper Other
        // gives the notices a receiver, and it is set back at the end.
        AIKnowledgeBank::smhCombatManager = r.H("Other");
        AIKnowledgeBank& bank = r.Get()->mKnowledgeBank;
        bank.SetCombatWantedRow(3);  // out of combat: only stored
        EXPECT_EQ(bank.mucWantedRow, 3);
        // Five calls lead to three notices. The first change into combat sends one and the repeat
        // sends none; the row changing from 3 to 2 during combat sends one, unlike the same call
        // made before combat; leaving sends the last.
        bank.SetInCombat(true);
        bank.SetInCombat(true);
        bank.SetCombatWantedRow(2);
        bank.SetInCombat(false);
        sb.Step();
        EXPECT_EQ(AICount(sb, "kMsg_CombatEnter"), 1u) << sb.TraceText();
        EXPECT_EQ(AICount(sb, "kMsg_CombatWantedRow"), 1u);
        EXPECT_EQ(AICount(sb, "kMsg_CombatLeave"), 1u);
        AIKnowledgeBank::smhCombatManager = kInvalidGameObjHandle;
    });
}

}  // namespace

namespace {

TEST(EnemyGroupManagerSandbox, RegisterOnceAndBroadcastWithinTheRadius) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-groups");
        LogicSandbox sb(dir.Path());
        // The manager keeps its own handle and its counts in statics, so they are cleared before
        // the object is spawned and sets them again.
        EnemyGroupManager::ResetStatics();
        const sandbox::Obj manager = sb.Spawn("EnemyGroupManager", {}, {.package = 2, .name = "Groups"});
        for (const char* n : {"Near", "Far", "Sender"}) sb.SpawnHelper(n, 2);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        EXPECT_EQ(EnemyGroupManager::smhMyHandle, sb.Handle(manager));
        auto h = [&](const char* n) { return sb.Handle(sb.Find(n)); };
        const BUVector3 near(1.0f, 0.0f, 0.0f), far(20.0f, 0.0f, 0.0f);
        gpAPIGameObj->SetPos(h("Near"), nullptr, nullptr, nullptr, &near);
        gpAPIGameObj->SetPos(h("Far"), nullptr, nullptr, nullptr, &far);
        // Near is posted twice on purpose: four registrations must give a count of 3. The sender
        // is registered too, so that the broadcast has the chance to reach it.
        for (const char* n : {"Near", "Near", "Far", "Sender"}) {
            const EnemyGroupManager::RegisterData r{h(n), EnemyGroupManager::kList_Passive};
            std::vector<uint8_t> bytes(sizeof r);
            std::memcpy(bytes.data(), &r, sizeof r);
            sb.Post(manager, -1, kMsg_RegisterEnemy, bytes);
        }
        sb.Step();
        EXPECT_EQ(EnemyGroupManager::smuiCurrentPassiveEnemyCount, 3u);
        EnemyGroupManager::BroadcastData b;
        b.uiSelection = AIThreatSensor::kAlertSelection;
        b.hSender = h("Sender");
        b.fRadius = 10.0f;
        b.uiMessage = kMsg_AlertedByOthers;
        b.uiPayloadSize = 4;
        std::memcpy(b.aucPayload, &b.hSender, 4);
        // The message is the header and the four payload bytes in use, not the whole structure.
        // The copy from the start of the record works because the payload follows the header
        // directly.
        std::vector<uint8_t> bytes(EnemyGroupManager::BroadcastData::kHeaderSize + 4);
        std::memcpy(bytes.data(), &b, bytes.size());
        sb.Post(manager, -1, kMsg_SendToEnemies, bytes);
        // Two steps, since the broadcast is itself posted: the manager has to receive it before
        // the listed enemies can be told.
        sb.Step();
        sb.Step();
        EXPECT_EQ(AICount(sb, "kMsg_AlertedByOthers -> Near"), 1u) << sb.TraceText();
        EXPECT_EQ(AICount(sb, "kMsg_AlertedByOthers -> Far"), 0u);
        // Distance alone would let the sender through, as it is no distance from itself. It gets
        // nothing because it is the one that sent the broadcast; Far, at 20 against a radius of
        // 10, is left out by distance.
        EXPECT_EQ(AICount(sb, "kMsg_AlertedByOthers -> Sender"), 0u);
        // A record shorter than its header is refused.
        sb.Post(manager, -1, kMsg_SendToEnemies, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 35));
        sb.Step();
        sb.Step();
        EXPECT_EQ(AICount(sb, "kMsg_AlertedByOthers -> Near"), 1u);
        EnemyGroupManager::UnregisterEnemy(h("Near"), EnemyGroupManager::kList_Passive);
        EXPECT_EQ(EnemyGroupManager::smuiCurrentPassiveEnemyCount, 2u);
    });
}

}  // namespace

namespace {

// The enemy states (1-85) that carry a callback or a parent.
uint32_t FilledStates(const BaseObject& o) {
    uint32_t n = 0;
    // Counting starts at 1, as state 0 is the root. Both limits are needed: the object's table may
    // be shorter than the enemy's states, and reading to the fixed count would then run past its
    // end. A state with several callbacks still counts once.
    for (uint32_t i = 1; i < o.GetNbStates() && i < BaseEnemy::kEnemyStateCount; ++i) {
        const BaseObjectState& st = o.GetStates()[i];
        n += st.pEnter != nullptr || st.pExit != nullptr || st.pUpdate != nullptr || st.pPreUpdate != nullptr ||
                     st.pPostUpdate != nullptr || st.uiParent != kBaseObjectNoState
                 ? 1
                 : 0;
    }
    return n;
}

// Gives null once the object or its logic is gone. The cast is unchecked, so only pass objects
// that were spawned as DemoEnemy.
DemoEnemy* EnemyOf(LogicSandbox& sb, sandbox::Obj o) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    return g != nullptr && g->GetLogicInstance() != nullptr ? static_cast<DemoEnemy*>(g->GetLogicInstance()->GetLogicObj()) : nullptr;
}

}  // namespace

TEST(BaseEnemySandbox, TemplateHoldsNoStatesItsCopyTheWholeTree) {
    struct Case {
        const char* name;
        bool copy;
        uint32_t filled;   // states 1-85 with a callback or parent
        int32_t state;     // layer 2 after the first frame (-1 none)
    };
    // The copy's 84 are the states 1 to 85 less the empty 78. If a state is added to or taken from
    // the enemy's tree, this number changes with it.
    const Case rows[] = {
        {"template", false, 3, -1},
        {"copy", true, 84, int32_t(BaseEnemy::kState_PatrolIdle)},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir(c.copy ? "enemy-copy" : "enemy-template");
            LogicSandbox sb(dir.Path());
            // A run-time copy has no name CRC (-1).
            const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = c.copy ? "0xFFFFFFFF" : "DemoEnemy"});
            ASSERT_TRUE(sb.Start());
            sb.Step();
            DemoEnemy* enemy = EnemyOf(sb, e);
            ASSERT_NE(enemy, nullptr);
            EXPECT_EQ(enemy->IsTemplate(), !c.copy);
            EXPECT_EQ(FilledStates(*enemy), c.filled);
            EXPECT_EQ(AICount(sb, "[enemy]", "holds no states"), c.copy ? 0u : 1u) << sb.TraceText();
            const uint32_t state = enemy->GetCurrentState(BaseAI::kMainLayer);
            // 0xFFFF is what a layer without a state returns. It is turned into -1 so that the
            // template's row can be compared in the same way as the copy's.
            EXPECT_EQ(state == 0xFFFF ? -1 : int32_t(state), c.state);
            if (!c.copy) return;
            // 78 is an empty entry; the parent chain of 57 runs 10, 6, 4, 1.
            const BaseObjectState& unused = enemy->GetStates()[78];
            EXPECT_TRUE(unused.pEnter == nullptr && unused.uiParent == kBaseObjectNoState);
            uint32_t chain[6] = {}, n = 0;
            // Follows the parents from state 57 up to the one that has none. The limit of six
            // entries ends the walk even if the parents formed a ring; n would then be 6 and the
            // check for 5 fails.
            for (uint32_t s = 57; s != kBaseObjectNoState && n < 6; s = enemy->GetStates()[s].uiParent) chain[n++] = s;
            const uint32_t expected[] = {57, 10, 6, 4, 1};
            ASSERT_EQ(n, 5u);
            for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(chain[i], expected[i]);
            // No extra data: the maximum health stays the class default, no geometry taken.
            EXPECT_EQ(enemy->muiGeometry, 0xFFFFFFFFu);
            EXPECT_EQ(enemy->mKnowledgeBank.muiHealth, enemy->mKnowledgeBank.muiMaxHealth);
            // The path module: jumps cost 1.25, a closed group 5 (plain ground and teleports as
            // every agent has them); the state entered set the look-ahead to 0.5.
            const PathfindingModule& path = enemy->mPathModule.mModule;
            const float costs[kPathMove_Count] = {2.0f, 1.25f, 1.25f, 1.25f, 1.25f, 2.0f, 5.0f, 5.0f};
            for (uint32_t t = 0; t < kPathMove_Count; ++t) EXPECT_EQ(path.mafMovementTypeCost[t], costs[t]) << "type " << t;
            EXPECT_EQ(path.mfLookAhead, 0.5f);
            // The web modules are the enemy's; no weapon template, no weapon, none in hand.
            EXPECT_EQ(enemy->mWebImpaleModule.GetOwner(), enemy);
            EXPECT_EQ(enemy->mWebStunnedModule.GetOwner(), enemy);
            for (const GameObjHandle w : enemy->mhWeapons) EXPECT_EQ(w, kInvalidGameObjHandle);
            EXPECT_EQ(enemy->muiWeaponKind, 0u);
        });
    }
}

TEST(BaseEnemySandbox, LifecycleRows) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-lifecycle");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Hero", 2);
        sb.SpawnHelper("Other", 2);
        ASSERT_TRUE(sb.Start());
        PlayerData::RegisterHero(sb.Handle(sb.Find("Hero")), 0);
        UniverseManager::smuiControlledUniverse = 0;
        sb.Step();
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(e));
        ASSERT_TRUE(g != nullptr && g->GetLogicInstance() != nullptr);
        // Runs fn as the enemy's own logic, like SentryRun::As. It goes through g, which is looked
        // up once, so neither helper may be used after the enemy is unloaded at the end.
        auto as = [&](auto fn) {
            GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
            fn(*EnemyOf(sb, e));
            GLLogicMgrBC::PopLogicInstance();
        };
        // Puts the enemy into a state without asking the enemy. Naming BaseAI:: turns off virtual
        // dispatch, so the enemy's own rules on allowed changes are passed over. The plain
        // SetNextState calls further down go through those rules, and that is what they test.
        auto goTo = [&](uint32_t state) {
            as([&](DemoEnemy& d) { d.BaseAI::SetNextState(state, BaseAI::kMainLayer); });
            sb.Step();
        };
        // While dead (health 0) only Dead and DieInVortex are taken; brought back (health
        // given again) also the patrol and the initial state.
        struct Move {
            uint32_t to;
            bool revived;
            bool accepted;
        };
        // The rows come in pairs of refused and accepted. CombatIdle and PatrolIdle are refused at
        // health 0 and accepted once health is back, while Combat is refused even then, so being
        // revived does not open every state.
        const Move moves[] = {{BaseEnemy::kState_CombatIdle, false, false}, {BaseEnemy::kState_DieInVortex, false, true},
                              {BaseEnemy::kState_PatrolIdle, false, false}, {BaseEnemy::kState_CombatIdle, true, true},
                              {BaseEnemy::kState_PatrolIdle, true, true},   {BaseEnemy::kState_Combat, true, false}};
        for (const Move& m : moves) {
            SCOPED_TRACE(m.to);
            // Every row starts from Dead again, because an accepted move has left it. The health
            // is set only after that, right before the change is asked for, so that entering Dead
            // cannot alter it.
            goTo(BaseEnemy::kState_Dead);
            ASSERT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_Dead);
            as([&](DemoEnemy& d) {
                d.mKnowledgeBank.muiHealth = m.revived ? d.mKnowledgeBank.muiMaxHealth : 0;
                d.SetNextState(m.to, BaseAI::kMainLayer);
            });
            sb.Step();
            // DieInVortex passes straight on to the dying animation.
            const uint32_t reached = EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer);
            EXPECT_EQ(reached == m.to || (m.to == BaseEnemy::kState_DieInVortex && reached == BaseEnemy::kState_DeathIn), m.accepted);
        }
        as([](DemoEnemy& d) { d.mKnowledgeBank.muiHealth = d.mKnowledgeBank.muiMaxHealth; });
        // A state outside the table, or the empty 78: ignored (a line each on the engine's logic
        // channel, which the sandbox does not trace).
        goTo(BaseEnemy::kState_PatrolIdle);
        as([](DemoEnemy& d) {
            // 86 is the first number past the last state, 85, and 78 lies inside the table but is
            // empty. The two need separate checks: one of the range and one of the entry.
            d.SetNextState(86, BaseAI::kMainLayer);
            d.SetNextState(78, BaseAI::kMainLayer);
        });
        sb.Step();
        EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_PatrolIdle);
        // No pause while falling; the un-pause whatever the state.
        goTo(BaseEnemy::kState_Fall);
        as([](DemoEnemy& d) {
            EXPECT_FALSE(d.CanPause());
            d.Pause();
            d.UnPause();
        });
        // The leading space matters: \" unpause\" contains \"pause\" but not \" pause\", so the
        // un-pause counted on the next line is not taken for a pause.
        EXPECT_EQ(AICount(sb, "[enemy]", " pause"), 0u);
        EXPECT_EQ(AICount(sb, "[enemy]", " unpause"), 1u);
        goTo(BaseEnemy::kState_PatrolIdle);
        as([](DemoEnemy& d) {
            EXPECT_TRUE(d.CanPause());
            d.Pause();
        });
        EXPECT_EQ(AICount(sb, "[enemy]", " pause"), 1u);
        as([](DemoEnemy& d) { d.UnPause(); });
        // Dying at health 0: on the ground yes, in the air only in WebSlamOuch.
        struct Dying {
            uint32_t state;
            uint8_t ground;
            bool dying;
        };
        // The same state with and without ground under it gives different answers, so health 0
        // alone does not mean dying. WebSlamOuch is the state that counts in the air as well.
        const Dying dying[] = {{BaseEnemy::kState_PatrolIdle, 1, true},
                               {BaseEnemy::kState_PatrolIdle, 0, false},
                               {BaseEnemy::kState_WebSlamOuch, 0, true}};
        for (const Dying& d : dying) {
            SCOPED_TRACE(d.state);
            goTo(d.state);
            as([&](DemoEnemy& en) {
                en.mKnowledgeBank.muiHealth = 0;
                en.mKnowledgeBank.mbOnGround = d.ground;
                EXPECT_EQ(en.IsDying(), d.dying);
                // Health is given back in the same call, before any frame runs. A step at health 0
                // would let the enemy really die and spoil the next row.
                en.mKnowledgeBank.muiHealth = en.mKnowledgeBank.muiMaxHealth;
            });
        }
        // The aggressor timer: 10 s for the hero, 5 s for anyone else.
        as([&](DemoEnemy& d) {
            d.SetAggressor(sb.Handle(sb.Find("Hero")));
            EXPECT_EQ(d.mfAggressorSeconds, 10.0f);
            d.SetAggressor(sb.Handle(sb.Find("Other")));
            EXPECT_EQ(d.mfAggressorSeconds, 5.0f);
            EXPECT_TRUE(d.mbAggressorTimerOn);
        });
        // Gone, it leaves the sense ability of its universe (its hero's), as each corpse did.
        const size_t corpses = AICount(sb, "kMsg_UnregisterVelkarSenseHandle -> Hero");
        ASSERT_TRUE(sb.Unload(e));
        EXPECT_EQ(AICount(sb, "kMsg_UnregisterVelkarSenseHandle -> Hero"), corpses + 1) << sb.TraceText();
    });
}

TEST(BaseEnemiesInitializerSandbox, EachLocksSlotEightAndGoes) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-initializer");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj a = sb.Spawn("BaseEnemiesInitializer", {}, {.package = 2, .name = "InitA"});
        const sandbox::Obj b = sb.Spawn("BaseEnemiesInitializer", {}, {.package = 2, .name = "InitB"});
        const sandbox::Obj c = sb.Spawn("BaseEnemiesControl", {}, {.package = 2, .name = "Control"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        // Two initializers make two locks: neither leaves the work to the other. The single step
        // before this is enough for both to lock and be killed, while the control object stays.
        const std::vector<sandbox::Call> locks = sb.Calls("APIPackage.LockRSOMemory");
        ASSERT_EQ(locks.size(), 2u);
        for (const sandbox::Call& l : locks) EXPECT_EQ(l.values[0].i, 8);
        for (const sandbox::Obj o : {a, b}) EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(o), nullptr));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(c), nullptr));
        EXPECT_EQ(gpAPIGameObj->GetGroupId(sb.Handle(c), nullptr), BaseEnemiesControl::kGroupId);
        EXPECT_EQ(sb.Send(c, kMsg_Activate), 0);
    });
}

namespace {

// Builds a payload from whole words in memory order: {hero, 3} gives eight bytes, the handle
// first. The tests also use it to compare answers byte by byte.
std::vector<uint8_t> EnemyWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b(words.size() * 4);
    std::memcpy(b.data(), words.begin(), b.size());
    return b;
}

}  // namespace

TEST(BaseEnemySandbox, MessageTimerAndActionRows) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-messages");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "0xFFFFFFFF"});
        // The two names make the difference: 0xFFFFFFFF is read as no name, so e is a run-time
        // copy, while t has a name and is a template. The respawn check at the end rests on this.
        const sandbox::Obj t = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "Template"});
        ASSERT_TRUE(sb.Start());
        sb.Step();
        DemoEnemy* enemy = EnemyOf(sb, e);
        ASSERT_NE(enemy, nullptr);
        // The target too high: 2.5 m above the ground under the enemy or more.
        struct High {
            float targetY;
            uint8_t answer;
        };
        for (const High& h : {High{2.4f, 0}, High{2.5f, 1}, High{-3.0f, 0}}) {
            SCOPED_TRACE(h.targetY);
            enemy->mKnowledgeBank.mfGroundDistance = 0.0f;
            // The height is measured from the ground under the enemy. With the ground distance at
            // 0 that is the enemy's own height, so targetY is the exact value compared with 2.5:
            // 2.4 answers 0, and 2.5 itself already answers 1.
            enemy->mKnowledgeBank.mvTargetPos = BXVector3(0.0f, enemy->OwnPos().y + h.targetY, 0.0f);
            // The byte starts at 7, which is neither answer, so a query that wrote nothing would
            // be noticed.
            std::vector<uint8_t> answer(1, 7);
            EXPECT_EQ(sb.SendQuery(e, kMsg_QueryTargetTooHigh, &answer), 1);
            EXPECT_EQ(answer[0], h.answer);
        }
        EXPECT_GE(enemy->mfHeightAboveGround, 0.0f);
        // Queries that write their answer and still answer 0.
        std::vector<uint8_t> byte(1, 7);
        EXPECT_EQ(sb.SendQuery(e, kMsg_QueryIsAggressive, &byte), 0);
        EXPECT_EQ(byte[0], 0);
        EXPECT_EQ(sb.SendQuery(e, kMsg_QueryCanInteract, &byte), 0);
        // Timers: the enemy's own (2 or 3), the AI character's 0 and 3 (2), the rest 0.
        struct Timer {
            uint32_t id;
            int32_t answer;
        };
        for (const Timer& tm : {Timer{0, 2}, Timer{1, 2}, Timer{3, 2}, Timer{4, 2}, Timer{5, 2}, Timer{7, 3}, Timer{10, 3}, Timer{11, 0}}) {
            SCOPED_TRACE(tm.id);
            Timer_MsgData msg{0, tm.id, 1.0f};
            std::vector<uint8_t> bytes(sizeof msg);
            std::memcpy(bytes.data(), &msg, sizeof msg);
            EXPECT_EQ(sb.SendQuery(e, 5, &bytes), tm.answer);
        }
        EXPECT_TRUE(enemy->mbInteractionReady);
        // Five patrol actions queue; the sixth is dropped.
        for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(enemy->QueuePatrolAction(5, kInvalidGameObjHandle));
        EXPECT_FALSE(enemy->QueuePatrolAction(4, kInvalidGameObjHandle));
        // Fallen far while spawning: only byte 0 at 10 m or more kills; the answer is 0 always.
        struct Fall {
            uint8_t byte;
            float ground;
            bool dies;
        };
        GameManager::smuiSpawnStatus = 2;
        // The row that kills comes last, as nothing gives the health back between rows. The first
        // row has more than enough height but byte 1, and the second has byte 0 but falls short of
        // 10 m, so each shows one condition alone.
        for (const Fall& f : {Fall{1, 12.0f, false}, Fall{0, 9.9f, false}, Fall{0, 10.0f, true}}) {
            SCOPED_TRACE(f.ground);
            enemy->mKnowledgeBank.mfGroundDistance = f.ground;
            std::vector<uint8_t> b(1, f.byte);
            EXPECT_EQ(sb.SendQuery(e, 86, &b), 0);
            EXPECT_EQ(enemy->mKnowledgeBank.muiHealth == 0, f.dies);
        }
        // A cutscene's notices: prepared (weapons out of bit 8, opaque), then over; both taken here.
        EXPECT_EQ(sb.Send(e, kMsg_CutsceneStart, std::vector<uint8_t>(4, 0)), 1);
        EXPECT_TRUE(enemy->mbCutscenePrepared);
        EXPECT_EQ(sb.Send(e, 0x9C988044u /* the cutscene end */, std::vector<uint8_t>(4, 0)), 1);
        EXPECT_FALSE(enemy->mbCutscenePrepared);
        EXPECT_EQ(AICount(sb, "[enemy]", "cutscene in"), 1u);
        EXPECT_EQ(AICount(sb, "[enemy]", "cutscene out"), 1u);
        // The weapon trails: the melee weapon's always, its companion's only when there is one;
        // value 2 touches none.
        enemy->mhWeapons[1] = sb.Handle(t);
        // Slot 1 holds the melee weapon, for which the other enemy stands in, and slot 4 its
        // companion. With slot 4 empty, one question about trails is expected and not two.
        enemy->mhWeapons[4] = kInvalidGameObjHandle;
        struct Trails {
            uint32_t value;
            size_t asked;
        };
        for (const Trails& tr : {Trails{0, 1}, Trails{1, 1}, Trails{2, 0}}) {
            SCOPED_TRACE(tr.value);
            // The record is cleared before each message, so the count in each row is that
            // message's alone.
            sb.ClearRecord();
            sb.Send(e, kMsg_WeaponTrails, EnemyWords({tr.value}));
            EXPECT_EQ(sb.Calls("API3dObj.MotionTrailGetCount").size(), tr.asked);
        }
        // The borrowed weapon is given back before the reset, which has to kill the copy and leave
        // this very object alive.
        enemy->mhWeapons[1] = kInvalidGameObjHandle;
        // The reset after a respawn: the run-time copy goes, the template stays (answer 0).
        EXPECT_EQ(sb.Send(t, kMsg_LevelRespawned), 0);
        EXPECT_EQ(sb.Send(e, kMsg_LevelRespawned), 1);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(e), nullptr));
        EXPECT_FALSE(gpAPIGameObj->IsKilled(sb.Handle(t), nullptr));
    });
}

TEST(DemoSpawnPointSandbox, CopiesItsTemplateOnceAtItsPlace) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-spawn-point");
        LogicSandbox sb(dir.Path());
        sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "DemoEnemy", .type = 258});
        std::vector<uint8_t> block(16, 0);  // after the size word: the template's CRC (12) and type (16)
        // The third word is the CRC of the template's name and the fourth its object type. Both
        // must match the enemy spawned above, which is why that one is given type 258 explicitly.
        const uint32_t words[4] = {0, 0, BUCRCGenerate("DemoEnemy"), 258};
        std::memcpy(block.data(), words, sizeof words);
        const sandbox::Obj point = sb.Spawn("DemoSpawnPoint", block, {.package = 2, .name = "IdleSpawn"});
        ASSERT_TRUE(sb.Start());
        const BUVector3 at(4.0f, 0.0f, 8.0f);
        gpAPIGameObj->SetPos(sb.Handle(point), nullptr, nullptr, nullptr, &at);
        sb.Send(point, kMsg_LevelActivated);
        sb.Send(point, kMsg_LevelActivated);  // once only
        sb.Step();
        sb.Step();
        // The count of one covers both activations: a point that copied again on the second
        // message would leave a second line. The # begins the part of the name that the copy gets
        // in addition to its template's.
        EXPECT_EQ(AICount(sb, "[enemy]", "IdleSpawn copied DemoEnemy -> DemoEnemy#"), 1u) << sb.TraceText();
        GOGameObj* g = nullptr;
        GOGameObj* po = GOGameObjMgrBC::sHandles.Get(sb.Handle(point));
        ASSERT_NE(po, nullptr);
        const GameObjHandle copy = static_cast<DemoSpawnPoint*>(po->GetLogicInstance()->GetLogicObj())->mhCopy;
        g = GOGameObjMgrBC::sHandles.Get(copy);
        ASSERT_NE(g, nullptr);
        BXVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(copy, nullptr, nullptr, nullptr, nullptr, &pos);
        EXPECT_NEAR(pos.x, 4.0f, 0.05f);
        EXPECT_NEAR(pos.z, 8.0f, 0.05f);
        ASSERT_TRUE(g->GetLogicInstance() != nullptr);
        const DemoEnemy* enemy = static_cast<const DemoEnemy*>(g->GetLogicInstance()->GetLogicObj());
        EXPECT_FALSE(enemy->IsTemplate());
        EXPECT_EQ(enemy->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_PatrolIdle);
    });
}

TEST(BaseEnemySandbox, RequestRows) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-grab-web");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Hero", 2);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const uint32_t hero = sb.Handle(sb.Find("Hero"));
        PlayerData::RegisterHero(hero, 0);  // the sense ability of the enemy's universe
        UniverseManager::smuiControlledUniverse = 0;
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(e));
        ASSERT_TRUE(g != nullptr && g->GetLogicInstance() != nullptr);
        // What the AI character answers for a message it does not know: the "base" rows.
        const int32_t base = sb.Send(e, 0x0BADF00Du);
        // A marker for the table below, not an answer. Where a row says kBase, the loop compares
        // with the answer measured just above, so the rows need not know that number; the marker
        // must stay different from every real answer.
        constexpr int32_t kBase = 1000;
        std::vector<uint8_t> slam(BaseEnemy::kWebSlamRecordSize, 0);
        std::vector<uint8_t> pull(BaseEnemy::WebPullRecord::kWireSize, 0);
        std::vector<uint8_t> pullBlock = pull, pullGrab = pull;
        // Bytes 8 to 11 are the third float of the facing. 0x80 and 0x3F in the upper two make
        // 0x3F800000 in little-endian order, which is 1.0, so the facing is (0, 0, 1).
        pullBlock[10] = pullGrab[10] = 0x80, pullBlock[11] = pullGrab[11] = 0x3F;  // facing +Z
        // Byte 16 is the mode. 0 leads to a block and 2 to the web grab, and these two rows differ
        // in nothing else.
        pullGrab[16] = 2;
        // A spawn record: the target's position (1, 2, 3) at byte 4, the spawner at 0x44.
        std::vector<uint8_t> spawn(SpawnData::kWireSize, 0);
        const float spawnTarget[3] = {1.0f, 2.0f, 3.0f};
        std::memcpy(spawn.data() + 4, spawnTarget, sizeof spawnTarget);
        std::memcpy(spawn.data() + 0x44, &hero, 4);
        // Set beforehand so that the \"stunned on\" row has something to change: the check after
        // the loop expects it to be off again.
        EnemyOf(sb, e)->mWebStunnedModule.SetWebFaceOnly(true);
        struct Case {
            const char* name;
            uint32_t from;
            uint32_t message;
            std::vector<uint8_t> payload;
            int32_t answer;  // kBase: the AI character's answer
            uint32_t to;     // layer 2 after a frame
            bool posted = false;  // posted: its size is known, a short one refused
        };
        const uint32_t idle = BaseEnemy::kState_PatrolIdle;
        // All the rows use one enemy in the order given. Before each row only the state is set;
        // the other fields keep what earlier rows left in them, and the checks after the loop read
        // them. Moving a row can therefore break a check that does not name it. A short row must
        // leave both the state and those fields as they were.
        const Case rows[] = {
            {"lift", idle, kMsg_GrabbedLift, EnemyWords({hero, 3}), kBase, BaseEnemy::kState_GrabbedLift},
            {"lift short", idle, kMsg_GrabbedLift, EnemyWords({hero}), 1, idle, true},
            {"grabbed", idle, kMsg_Grabbed, {}, kBase, BaseEnemy::kState_Grabbed},
            {"grabbed short", idle, kMsg_Grabbed, {1, 2}, 1, idle, true},
            {"aerial grab", idle, kMsg_AerialCloseGrab, EnemyWords({hero, 3}), kBase, BaseEnemy::kState_AerialCloseGrabIn},
            {"throw in", idle, kMsg_GrabbedThrowIn, EnemyWords({hero}), kBase, BaseEnemy::kState_GrabbedThrowIn},
            {"throw", idle, kMsg_GrabbedThrow, {}, 1, BaseEnemy::kState_GrabbedThrow},
            {"throw alt", idle, kMsg_GrabbedThrowAlt, {}, 1, BaseEnemy::kState_GrabbedThrow},
            {"throw from combo", idle, kMsg_GrabbedThrowFromCombo, {}, kBase, BaseEnemy::kState_GrabbedThrow},
            {"thrown land", idle, kMsg_ThrownLand, {}, kBase, BaseEnemy::kState_ThrownLand},
            {"web strike ended held", BaseEnemy::kState_Grabbed, kMsg_WebStrikeEnded, {}, 1, BaseEnemy::kState_GrabbedCancel},
            {"web strike ended idle", idle, kMsg_WebStrikeEnded, {}, 1, idle},
            {"web grab attempt", idle, kMsg_WebGrabWeapon, {0}, kBase, idle},
            {"web grab taken", idle, kMsg_WebGrabWeapon, {2}, kBase, BaseEnemy::kState_WebGrabbed},
            {"web grab punch", idle, kMsg_WebGrabPunch, {}, kBase, BaseEnemy::kState_WebGrabPunch},
            {"web grab attack", idle, kMsg_WebGrabWebAttack, {}, kBase, BaseEnemy::kState_WebGrabWebAttack},
            {"force block uncounterable", idle, kMsg_ForceBlock, {}, 1, idle},
            {"web pull block", idle, kMsg_WebPull, pullBlock, kBase, BaseEnemy::kState_Block},
            {"web pull grab", idle, kMsg_WebPull, pullGrab, kBase, BaseEnemy::kState_WebGrabbed},
            {"web pull short", idle, kMsg_WebPull, std::vector<uint8_t>(17, 0), kBase, idle, true},
            {"knock down", idle, kMsg_AerialHurtKnockDown, {}, kBase, BaseEnemy::kState_AerialHurtKnockDown},
            {"pull in", idle, kMsg_AerialWebPullIn, {}, 1, BaseEnemy::kState_AerialWebPullIn},
            {"pull to", idle, kMsg_PullToPoint, std::vector<uint8_t>(12, 0), 1, BaseEnemy::kState_AerialWebPullIn},
            {"slam ouch", idle, kMsg_WebSlamOuch, slam, 1, BaseEnemy::kState_WebSlamOuch},
            {"slam ouch short", idle, kMsg_WebSlamOuch, std::vector<uint8_t>(28, 0), 1, idle, true},
            {"strike slam", idle, kMsg_WebStrikeSlam, slam, 1, BaseEnemy::kState_WebStrikeSlam},
            {"slam launch", BaseEnemy::kState_WebSlamOuch, kMsg_WebSlamLaunch, {}, kBase, BaseEnemy::kState_CombatHurtAirLaunch},
            {"slam launch idle", idle, kMsg_WebSlamLaunch, {}, kBase, idle},
            {"stunned off", idle, kMsg_WebStunned, {0}, 1, idle},
            {"forced idle", idle, kMsg_ForceCombatIdleFor, {}, 1, BaseEnemy::kState_CombatForcedIdle},
            {"forced idle short", idle, kMsg_ForceCombatIdleFor, {1, 2}, 1, idle, true},
            {"cancel forced idle", idle, kMsg_CancelForcedIdle, {}, 1, idle},
            {"taunt without cheer", idle, kMsg_HeroDiedNearby, {}, kBase, idle},
            {"corpse fade alive", idle, kMsg_FadeOutCorpse, {}, 1, idle},
            {"key detached without payload", idle, kMsg_KeyDetached, {}, 0, idle},
            {"corpse fade dead", BaseEnemy::kState_Dead, kMsg_FadeOutCorpse, {}, 1, BaseEnemy::kState_Dead},
            {"key attached", idle, kMsg_KeyAttached, EnemyWords({hero}), kBase, idle},
            {"stunned on", idle, kMsg_WebStunned, {1}, 1, idle},
            {"try to move, no move recorded", idle, kMsg_TryToStartMoving, {}, 1, idle},
            {"idle wait", idle, kMsg_TryIdleWaiting, {}, kBase, idle},
            {"notice", idle, kMsg_EnemyNoticeA, {}, kBase, idle},
            {"voice", idle, kMsg_ReplaceVOAnim, EnemyWords({77}), kBase, idle},
            {"patrol point", idle, kMsg_GoToPatrolPoint, EnemyWords({hero}), kBase, BaseEnemy::kState_PatrolMove},
            // (a patrol "point" that is no patrol point names no next one: the patrol ends in PatrolIdle)
            {"redirector post-update", idle, 102, {}, 1, idle},
            {"environment contact", idle, 32, {}, kBase, idle},
            // Queries without a payload write nothing and still answer.
            {"knowledge bank, no payload", idle, kMsg_QueryKnowledgeBank, {}, 1, idle},
            {"target point, no payload", idle, kMsg_GetWebAttachPoint, {}, 1, idle},
            {"can be grabbed, no payload", idle, kMsg_CanBeGrabbed, {}, 1, idle},
            {"can be web struck, no payload", idle, kMsg_QueryCanBeWebStruck, {}, 1, idle},
            {"spawn target, no payload", idle, kMsg_QuerySpawnTargetPos, {}, 1, idle},
            {"targettable settings", idle, kMsg_TargettableSettings, std::vector<uint8_t>(TargettableSettingData::kWireSize, 0), kBase, idle},
            {"forwarded event", idle, kMsg_ForwardAnimEvent, std::vector<uint8_t>(sizeof(RedirectionMessageData), 0), kBase, idle},
            // Last: a spawn makes the enemy a spawner's, with a spawn animation (its word 0).
            {"spawn short", idle, kMsg_Spawn, std::vector<uint8_t>(99, 0), 1, idle, true},
            {"spawn", idle, kMsg_Spawn, spawn, 1, BaseEnemy::kState_Spawning},
        };
        for (const Case& c : rows) {
            SCOPED_TRACE(c.name);
            GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
            // The starting state is forced through BaseAI, past the enemy's own rules, because
            // several rows begin in states that it would not enter by itself from where the last
            // row ended.
            EnemyOf(sb, e)->BaseAI::SetNextState(c.from, BaseAI::kMainLayer);
            GLLogicMgrBC::PopLogicInstance();
            sb.Step();
            ASSERT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), c.from);
            if (c.posted) {
                sb.Post(e, -1, c.message, c.payload);
            } else {
                // Sent messages are handled at once and give their answer here; the change of
                // state is looked at only after the step. The posted rows check no answer, only
                // that the state did not change.
                EXPECT_EQ(sb.Send(e, c.message, c.payload), c.answer == kBase ? base : c.answer);
            }
            sb.Step();
            EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), c.to);
        }
        // What the rows kept for the states that read them.
        const DemoEnemy* d = EnemyOf(sb, e);
        // The grabber and the bone come from the lift and aerial grab rows, which carry {hero, 3}.
        // The short lift had only the handle and must not have changed the bone.
        EXPECT_EQ(d->mhGrabber, hero);
        EXPECT_EQ(d->muiGrabBone, 3u);
        // The throw that followed used the throw-in object (once).
        EXPECT_EQ(d->mhThrowInObject, kInvalidGameObjHandle);
        EXPECT_TRUE(d->mbWebGrabContact && d->mbWebGrabHeld);
        // The mode 2 comes from the web pull that ended in a grab. The short pull came after it,
        // so its zero bytes would show here if they had been copied.
        EXPECT_EQ(d->mWebPullRecord.ucMode, 2);
        EXPECT_NEAR(d->mvWebFacing.z, 1.0f, 1e-6f);
        // The forced idle rows set the request and the cancel row after them takes it back, so it
        // is off at the end.
        EXPECT_FALSE(d->mbForcedIdleRequested);
        EXPECT_EQ(d->mhCarriedKey, hero);
        EXPECT_EQ(AICount(sb, "kMsg_UpdateVelkarSenseObject -> Hero"), 1u);  // the key shown by the sense ability
        EXPECT_TRUE(d->mbCorpseFading);
        EXPECT_FALSE(d->mWebStunnedModule.IsWebFaceOnly());  // the whole body dressed
        EXPECT_EQ(d->mhSpawner, hero);
        EXPECT_EQ(d->mhReplaceVOAnim, 77u);
        EXPECT_NE(d->mhPatrolPoint, hero);  // reached, and no next point given
        EXPECT_EQ(d->muiPatrolState, uint32_t(BaseEnemy::kState_PatrolMove));
        std::vector<uint8_t> target(12, 0);
        EXPECT_EQ(sb.SendQuery(e, kMsg_QuerySpawnTargetPos, &target), 1);
        EXPECT_EQ(std::memcmp(target.data(), spawnTarget, 12), 0);
        // A trigger action asked as a query: its result written after it.
        const uint32_t reposition[4] = {0, kAction_SetReposition, 0, 1};
        // The action holds a pointer to the four words and the relay a pointer to the action. Only
        // the relay itself is copied into the message, so both locals have to stay alive until the
        // query returns.
        const DoActionData action{kInvalidGameObjHandle, reposition};
        CameraRelayActionData relay{const_cast<DoActionData*>(&action), 7};
        std::vector<uint8_t> relayBytes(sizeof relay);
        std::memcpy(relayBytes.data(), &relay, sizeof relay);
        sb.SendQuery(e, kMsg_CameraRelayAction, &relayBytes);
        // The query writes into the byte buffer and not into `relay`, so the bytes are copied back
        // before reading. The result started at 7, so a 1 must have been written.
        std::memcpy(&relay, relayBytes.data(), sizeof relay);
        EXPECT_EQ(relay.iResult, 1);
        // The attacking query reads bit 25 of the combat flags.
        EnemyOf(sb, e)->muiCombatFlags = BaseEnemy::kCombatFlag_Attacking;
        std::vector<uint8_t> attacking(1, 7);
        EXPECT_EQ(sb.SendQuery(e, kMsg_QueryIsAttacking, &attacking), 1);
        EXPECT_EQ(attacking[0], 1);
        // The knock-back's reach: 0 without its animation.
        std::vector<uint8_t> reach = EnemyWords({0x7F7FFFFFu});
        EXPECT_EQ(sb.SendQuery(e, kMsg_QueryKnockbackDistance, &reach), 1);
        EXPECT_EQ(reach, EnemyWords({0}));
        // The aiming elements asked of a throw target: the first aims at the targeting bone.
        const uint32_t bone = EnemyOf(sb, e)->mpEnemyParams->uiTargetBoneCRC;
        // The buffer is filled with 0xEE so that written bytes can be told from untouched ones.
        // The bone's four bytes are then compared with the enemy's own parameter.
        std::vector<uint8_t> aim(TargettableSettingData::kWireSize, 0xEE);
        sb.SendQuery(e, kMsg_TargettableSettings, &aim);
        EXPECT_EQ(std::vector<uint8_t>(aim.begin() + TargettableSettingData::kOffBone, aim.begin() + TargettableSettingData::kOffBone + 4),
                  EnemyWords({bone}));
        // The byte just before the bone field is still 0xEE: the handler writes its fields one by
        // one and not the whole record.
        EXPECT_EQ(aim[TargettableSettingData::kOffBone - 1], 0xEE);
        // A request for the weapon in hand: answered 0 without one.
        std::vector<uint8_t> forwarded = EnemyWords({7});
        EXPECT_EQ(sb.SendQuery(e, kMsg_SwingAnchorTaken, &forwarded), 1);
        EXPECT_EQ(forwarded, EnemyWords({0}));
        // The vortex kills, passing straight on to the dying animation.
        EXPECT_EQ(sb.Send(e, kMsg_DieInVortex), 1);
        sb.Step();
        EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_DeathIn);
        // The corpse gone: the enemy is killed.
        EXPECT_EQ(sb.Send(e, kMsg_CorpseExpired), 1);
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(e), nullptr));
        // The impact sound's level: 40 at strength 100, full from 250.
        EXPECT_FLOAT_EQ(BaseEnemy::ImpactSoundLevel(100.0f), 40.0f);
        // A line through 40 at strength 100 and 100 at 250 would give 120 here, so this row shows
        // that the level is held at 100.
        EXPECT_FLOAT_EQ(BaseEnemy::ImpactSoundLevel(300.0f), 100.0f);
    });
}

TEST(BaseEnemyExtraData, ShortRecordsKeepTheirDefaults) {
    // A record too short for a field leaves its default: no maximum health, row 5 (none), -1
    // for an optional word; a stored 0 also reads as -1.
    using Args = ParamDescBlocks::BaseEnemyExtraDataArgs;
    struct Case {
        const char* name;
        size_t fieldsEnd;
        bool hasMaxHealth;
        uint8_t row;
        uint32_t optional0;  // the thirty-first word
    };
    const Case rows[] = {
        {"header only", 12, false, 5, 0xFFFFFFFFu},
        {"up to the health", Args::kOffMaxHealth + 4, true, 5, 0xFFFFFFFFu},
        {"up to the row", Args::kOffWantedRow + 4, true, 3, 0xFFFFFFFFu},
        {"whole", Args::kOffOptional[0] + 4, true, 3, 9},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        // The builder is made exactly as long as the row's last field requires. The three
        // conditions below keep each write inside that length, so a longer row contains all the
        // fields of a shorter one.
        tools::ParamBlockBuilder extra(c.fieldsEnd);
        if (c.fieldsEnd >= Args::kOffMaxHealth + 4) extra.U32(Args::kOffMaxHealth, 40);
        // The row is one byte of the word: 0x103 must read as 3. Taken as a whole word it would be
        // 259, far outside the rows.
        if (c.fieldsEnd >= Args::kOffWantedRow + 4) extra.U32(Args::kOffWantedRow, 0x103);  // low byte only
        if (c.fieldsEnd >= Args::kOffOptional[0] + 4) extra.U32(Args::kOffOptional[0], 9);
        // The record as it lies in memory: its size word first.
        const std::vector<uint8_t> fields = extra.Bytes();
        // Bytes() leaves the size word out, so it is put in front here, and it counts its own four
        // bytes. Read goes by this size when it decides which fields are there.
        std::vector<uint8_t> bytes = EnemyWords({uint32_t(fields.size() + 4)});
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        Args args;
        ASSERT_TRUE(Args::Read(bytes.data(), args));
        EXPECT_EQ(args.bHasMaxHealth, c.hasMaxHealth);
        if (c.hasMaxHealth) EXPECT_EQ(args.uiMaxHealth, 40u);
        EXPECT_EQ(args.ucWantedRow, c.row);
        EXPECT_EQ(args.auiOptional[0], c.optional0);
        EXPECT_EQ(args.auiOptional[1], 0xFFFFFFFFu);  // stored 0
    }
    Args none;
    // Without a record the answer is false, yet the arguments still hold usable defaults, so a
    // caller that goes on finds no wanted row and not a random one.
    EXPECT_FALSE(Args::Read(nullptr, none));
    EXPECT_EQ(none.ucWantedRow, Args::kNoWantedRow);
}

TEST(BaseEnemySandbox, LooksAndBonesFromTheDataRecords) {
    // The extra data's geometry array (at 128) and the body data's bone array (at 76): each
    // element a 12-byte header and a CRC.
    struct Case {
        const char* name;
        uint32_t looks;
        uint32_t bones;
        bool takesLook;  // the copy's geometry is set (to look 0's handle: one look)
        uint32_t kept;   // bones looked up
        uint32_t wantedRow, row;  // in the record; as the bank keeps it (above 5: 5, none)
    };
    const Case rows[] = {
        {"one look, twenty bones", 1, 20, true, 15, 2, 2},
        // A wanted row out of range reads as none, which the demo enemy makes its first row.
        {"no look", 0, 3, false, 3, 9, 0},
        {"two looks, no bones", 2, 0, true, 0, 5, 0},
    };
    static constexpr uint32_t kLook0 = 0x10000001u, kLookHandle = 77;
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("enemy-looks");
            LogicSandbox sb(dir.Path());
            tools::ParamBlockBuilder extra(BaseEnemy::kOffExtraGeometry + 4);
            extra.U32(BaseEnemy::kOffExtraMaxHealth, 50);
            extra.U32(BaseEnemy::kOffExtraWantedRow, c.wantedRow);
            // List places the array at the given field and returns where each of its elements
            // starts. An element is 16 bytes: the header of 12 and the CRC at + 12.
            const std::vector<size_t> looks = extra.List(BaseEnemy::kOffExtraGeometry, c.looks, 16);
            for (uint32_t i = 0; i < c.looks; ++i) extra.U32(looks[i] + 12, kLook0 + i);
            tools::ParamBlockBuilder body(BaseEnemy::kOffBodyBones + 4);
            const std::vector<size_t> bones = body.List(BaseEnemy::kOffBodyBones, c.bones, 16);
            // The top byte 0x20 marks these CRCs as the test's own. The count of lookups at the
            // end picks them out by it.
            for (uint32_t i = 0; i < c.bones; ++i) body.U32(bones[i] + 12, 0x20000000u + i);
            std::vector<uint8_t> block = SentryBlock();
            const uint32_t bodyCRC = BUCRCGenerate("LooksBody"), extraCRC = BUCRCGenerate("LooksExtra");
            // The same two words that SentryBlock fills with all ones now name the body record and
            // the extra-data record, which are written to the sandbox's resources below under
            // these names.
            std::memcpy(&block[16], &bodyCRC, 4);
            std::memcpy(&block[24], &extraCRC, 4);
            sandbox::SpawnOptions o{.package = 2, .name = "0xFFFFFFFF"};
            // The function refers to both builders by reference, so they must still exist when the
            // sandbox calls it to write the records.
            o.resources = [&](tools::PakWriter& w) {
                tools::WriteParamBlockLibrary(w, {{"LooksBody", 0, body.Bytes()}, {"LooksExtra", 0, extra.Bytes()}}, 900);
            };
            const sandbox::Obj e = sb.Spawn("DemoEnemy", block, o);
            // Only look 0 is a geometry the sandbox knows.
            sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& call) -> std::optional<Value> {
                // Only lookups of type 3 are answered here. For the others nullopt leaves the
                // sandbox's own answer in place; the enemy needs that to find the two data
                // records.
                if (call.values.size() >= 2 && call.values[0].i == 3) {
                    return Value::Int(uint32_t(call.values[1].i) == kLook0 ? kLookHandle : 0xFFFFFFFFu);
                }
                return std::nullopt;
            });
            ASSERT_TRUE(sb.Start());
            sb.Step();
            const DemoEnemy* d = EnemyOf(sb, e);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->mKnowledgeBank.muiMaxHealth, 50u);
            EXPECT_EQ(d->mKnowledgeBank.mucWantedRow, c.row);
            if (c.looks == 1) {
                EXPECT_EQ(d->muiGeometry, kLookHandle);
            } else if (c.looks == 0) {
                EXPECT_EQ(d->muiGeometry, 0xFFFFFFFFu);
            }
            // With two looks the enemy may pick the one the sandbox does not know, so that row has
            // no fixed handle. What holds in every row is that the geometry is set once if a
            // handle was found and not at all otherwise.
            EXPECT_EQ(sb.Calls("API3dObj.SetGeometry").size(), d->muiGeometry != 0xFFFFFFFFu ? 1u : 0u);
            EXPECT_EQ(d->muiBoneCount, c.kept);
            size_t lookups = 0;
            for (const sandbox::Call& call : sb.Calls("API3dObj.FindBoneIndexFromCRC")) {
                // Other bones may be looked up as well, so only CRCs with the test's mark are
                // counted. Twenty bones in the record must give 15 lookups and not 20: the list is
                // cut before the search, not after it.
                lookups += call.values.size() >= 1 && (uint32_t(call.values.back().i) & 0xFF000000u) == 0x20000000u ? 1 : 0;
            }
            EXPECT_EQ(lookups, c.kept);
        });
    }
}

TEST(WebImpaleModule, HitDirectionIsFlatAndOfUnitLength) {
    struct Case {
        BXVector3 in, out;
    };
    // The height is dropped first and the rest scaled to length one: (3, 5, 4) becomes (3, 4) with
    // length 5, hence 0.6 and 0.8. In the last row the part that is not a number counts as 0, and
    // the valid z alone gives the direction.
    const Case rows[] = {
        {BXVector3(3.0f, 5.0f, 4.0f), BXVector3(0.6f, 0.0f, 0.8f)},
        {BXVector3(0.0f, -2.0f, 0.0f), BXVector3(1.0f, 0.0f, 0.0f)},  // straight down: the X axis
        {BXVector3(0.0f, 0.0f, 0.0f), BXVector3(1.0f, 0.0f, 0.0f)},
        {BXVector3(std::nanf(""), 0.0f, -1.0f), BXVector3(0.0f, 0.0f, -1.0f)},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(::testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
        WebImpaleModule m;
        m.SetHitDirection(c.in);
        EXPECT_NEAR(m.mvHitDirection.x, c.out.x, 1e-6f);
        EXPECT_EQ(m.mvHitDirection.y, 0.0f);
        EXPECT_NEAR(m.mvHitDirection.z, c.out.z, 1e-6f);
    }
}

TEST(BaseEnemySandbox, BodyRadiusFromTheBodyPrimitive) {
    // The body primitive's first dimension is the bank's radius and, 0.05 wider, the path
    // module's agent radius; without that primitive both keep their defaults.
    struct Case {
        const char* name;
        bool hasPrim;
        float radius;       // the primitive's first dimension
        float bank, agent;  // as kept
    };
    const Case rows[] = {
        {"capsule of 0.4", true, 0.4f, 0.4f, 0.45f},
        // Without a usable body primitive the demo enemy's paths take its own capsule's 0.35.
        {"no body primitive", false, 0.4f, 1.0f, 0.35f},
        {"zero dimension", true, 0.0f, 1.0f, 0.35f},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("enemy-body-radius");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "0xFFFFFFFF"});
            // Index 0 is given only for the CRC of EnemyCapsule, and -1, not found, for everything
            // else. An enemy that looked for another primitive would thus end in the row without
            // one.
            sb.Answer("APIPhysic.ColPrimFindIndexFromCRC", [&c](const sandbox::Call& call) -> std::optional<Value> {
                const bool body = call.values.size() >= 3 && uint32_t(call.values[2].i) == BUCRCGenerate("EnemyCapsule");
                return Value::Int(body && c.hasPrim ? 0 : -1);
            });
            // The dimensions are answered for whatever primitive is asked. In the second row it is
            // therefore the failed lookup alone that must keep the 0.4 from being used.
            sb.Answer("APIPhysic.ColPrimGetDim", [&c](const sandbox::Call& call) -> std::optional<Value> {
                if (call.values.size() >= 4 && call.values[3].p != nullptr) {
                    *static_cast<BUVector3*>(const_cast<void*>(call.values[3].p)) = BUVector3(c.radius, 0.9f, 0.0f);
                }
                return Value::Int(0);
            });
            ASSERT_TRUE(sb.Start());
            sb.Step();
            const DemoEnemy* d = EnemyOf(sb, e);
            ASSERT_NE(d, nullptr);
            // In the last row the primitive exists but its radius is 0, and the results equal
            // those of the row without a primitive: the bank stays at 1.0 and the path's agent at
            // 0.35. A zero radius is thus not taken over, nor widened to 0.05.
            EXPECT_FLOAT_EQ(d->mKnowledgeBank.mfRadius, c.bank);
            EXPECT_FLOAT_EQ(d->mPathModule.mModule.mfAgentRadius, c.agent);
        });
    }
}

TEST(BaseEnemyGrabbed, LandingSlideIsClampedAndAnArcOrAStraightThrowAlwaysFlies) {
    struct Case {
        const char* name;
        float speed, slide;
    };
    // The speed is held between 1 and 30, but standing still stays 0 and is not raised to 1. A
    // speed that is not a number also gives 0, which needs its own check, since comparisons with
    // such a value are false and a plain clamp would let it through.
    const Case rows[] = {{"faster than 30", 35.0f, 30.0f}, {"slower than 1", 0.5f, 1.0f}, {"at rest", 0.0f, 0.0f},
                         {"within", 12.0f, 12.0f}, {"not a number", std::nanf(""), 0.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(BaseEnemy::LandSlideSpeed(c.speed), c.slide);
    }
    // Ahead and level: an arc at 15 reaches 5 m; its direction is a unit vector rising.
    const BXVector3 arc = BaseEnemy::ThrowLaunchDirection(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(arc.SquaredLength(), 1.0f, 1e-4f);
    EXPECT_GT(arc.y, 0.0f);
    EXPECT_GT(arc.z, 0.0f);
}

TEST(BaseEnemyGrabbed, GrabTestThrowRowsAndTheThrownEnemyHitsAnotherAndLands) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-grabbed");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "0xFFFFFFFF"});
        const sandbox::Obj other = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 3, .name = "0xFFFFFFFE"});
        sb.SpawnHelper("Hero", 2);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        const uint32_t hero = sb.Handle(sb.Find("Hero"));
        PlayerData::RegisterHero(hero, 0);
        UniverseManager::smuiControlledUniverse = 0;
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(e));
        ASSERT_TRUE(g != nullptr && g->GetLogicInstance() != nullptr);
        // Sets the directions along with the place. The enemy must face +Z for the grab rows,
        // where a hero at z 3 is in front of it and one at z -3 behind.
        auto place = [&](uint32_t h, float x, float z) {
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(x, 0.0f, z);
            gpAPIGameObj->SetPos(h, nullptr, &up, &front, &at);
        };
        // Forces the state past the enemy's own rules and runs a frame, so on return the state has
        // been entered and has already been updated once.
        auto setState = [&](uint32_t s) {
            GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
            EnemyOf(sb, e)->BaseAI::SetNextState(s, BaseAI::kMainLayer);
            GLLogicMgrBC::PopLogicInstance();
            sb.Step();
        };
        // Who may be grabbed: the enemy faces +Z at the origin.
        place(sb.Handle(e), 0.0f, 0.0f);
        struct Grab {
            const char* name;
            uint32_t enemyClass;
            float heroZ;
            bool guardBroken, can;
        };
        // By the table at the top of the tests, class 7 is meta class 5 and class 20 is meta class
        // 13. The blocker is refused only from the front with its guard whole; the next two rows
        // change one of these at a time. Meta class 13 is tried from behind, where even the
        // blocker gives way.
        const Grab grabs[] = {{"blocker facing the hero", 7, 3.0f, false, false},
                              {"blocker seen from behind", 7, -3.0f, false, true},
                              {"blocker with its guard broken", 7, 3.0f, true, true},
                              {"meta class 13", 20, -3.0f, false, false},
                              {"plain enemy", 1, 3.0f, false, true}};
        for (const Grab& c : grabs) {
            SCOPED_TRACE(c.name);
            DemoEnemy* d = EnemyOf(sb, e);
            d->mKnowledgeBank.meEnemyClass = c.enemyClass;
            d->mbGuardBroken = c.guardBroken;
            place(hero, 0.0f, c.heroZ);
            GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
            EXPECT_EQ(d->CanBeGrabbed(), c.can);
            GLLogicMgrBC::PopLogicInstance();
        }
        // Back to the plain class with its guard whole, so that the state rows below are not
        // affected by the last grab row.
        EnemyOf(sb, e)->mKnowledgeBank.meEnemyClass = 1;
        EnemyOf(sb, e)->mbGuardBroken = false;
        // The hero's messages in the web grab and after it.
        struct Row {
            const char* name;
            uint32_t from, message;
            std::vector<uint8_t> payload;
            uint32_t to;
        };
        const Row rows[] = {
            {"web grabbed, throw at a target", BaseEnemy::kState_WebGrabbed, kMsg_GrabbedThrowIn, EnemyWords({hero}), BaseEnemy::kState_GrabbedThrowIn},
            {"web grabbed, throw ahead", BaseEnemy::kState_WebGrabbed, kMsg_GrabbedThrow, {}, BaseEnemy::kState_GrabbedThrow},
            {"web grabbed, move ended", BaseEnemy::kState_WebGrabbed, kMsg_WebStrikeEnded, {}, BaseEnemy::kState_GrabbedCancel},
            {"thrown, move ended", BaseEnemy::kState_GrabbedThrow, kMsg_WebStrikeEnded, {}, BaseEnemy::kState_GrabbedThrow},
            {"lift without the hold", BaseEnemy::kState_PatrolIdle, kMsg_GrabbedLift, EnemyWords({hero, 3}), BaseEnemy::kState_GrabbedLift},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            setState(r.from);
            sb.Send(e, r.message, r.payload);
            // Four frames and not one: the expected state must be reached and also held, which
            // matters most for the row where a thrown enemy ignores the end of the move.
            for (int i = 0; i < 4; ++i) sb.Step();
            EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), r.to);
        }
        // A throw-in object nearer than about 0.032 is kept for a later throw.
        place(sb.Handle(e), 0.0f, 0.0f);
        gpAPIPhysic->SetLinearVelocity(sb.Handle(e), nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        {
            // The aim point is lowered by 0.75: this one lies 0.01 ahead of the enemy.
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), at(0.0f, 0.75f, 0.01f);
            gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &at);
        }
        EnemyOf(sb, e)->mhThrowInObject = hero;
        setState(BaseEnemy::kState_GrabbedThrow);
        EXPECT_EQ(EnemyOf(sb, e)->mhThrowInObject, hero);
        place(hero, 0.0f, 4.0f);
        // The enemy leaves the throw first, so that setting it again is a real entry. The object
        // is read on entry, and it is set anew just before.
        setState(BaseEnemy::kState_PatrolIdle);
        EnemyOf(sb, e)->mhThrowInObject = hero;
        setState(BaseEnemy::kState_GrabbedThrow);
        EXPECT_EQ(EnemyOf(sb, e)->mhThrowInObject, kInvalidGameObjHandle);
        EXPECT_NE(sb.TraceText().find("thrown speed 15.0"), std::string::npos);
        // Thrown into the other enemy: it is hit (type 5, no damage) and the thrower lands.
        ASSERT_TRUE(EnemyOf(sb, e)->mbBeingThrown);
        PhysicPrimCollision_MsgData contact;
        // The enemy flies along +Z towards the hero at z 4, so a normal of -Z is that of something
        // met head-on.
        contact.vNormal = BUVector3(0.0f, 0.0f, -1.0f);
        contact.hOther = sb.Handle(other);
        // From here on the trace holds only what the collision causes. The throws above would
        // otherwise leave their own lines in it.
        sb.ClearRecord();
        GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
        EnemyOf(sb, e)->HandlePhysicPrimCol(&contact);
        GLLogicMgrBC::PopLogicInstance();
        sb.Step();
        EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_ThrownLand);
        EXPECT_FALSE(EnemyOf(sb, e)->mbBeingThrown);
        const std::string trace = sb.TraceText();
        EXPECT_NE(trace.find("thrown into"), std::string::npos) << trace;
        EXPECT_NE(trace.find("land slide"), std::string::npos) << trace;
        const DemoEnemy* struck = EnemyOf(sb, other);
        ASSERT_NE(struck, nullptr);
        // The hit is recorded with its type 5, yet the health is still full: being struck by a
        // thrown enemy counts as a hit but takes nothing away.
        EXPECT_EQ(struck->mKnowledgeBank.muiHealth, struck->mKnowledgeBank.muiMaxHealth);
        EXPECT_EQ(struck->mKnowledgeBank.muiLastHitType, 5u) << trace;
        // A whirled enemy knocked off its course lands only once the whirl has run 0.25 s.
        struct Whirl {
            const char* name;
            float time;
            uint32_t to;
        };
        const Whirl whirls[] = {{"within 0.25 s", 0.2f, BaseEnemy::kState_WebGrabWebAttack},
                                {"after 0.25 s", 0.3f, BaseEnemy::kState_ThrownLand}};
        for (const Whirl& w : whirls) {
            SCOPED_TRACE(w.name);
            setState(BaseEnemy::kState_WebGrabWebAttack);
            DemoEnemy* d = EnemyOf(sb, e);
            // The time is set after the state was entered, because setState has already run a
            // frame of it. The kept velocity is 5 along X while the body's real one is zero; that
            // difference is what reads as being knocked off course.
            d->mfWebAttackTime = w.time;
            d->mvWebAttackVelocity = BXVector3(5.0f, 0.0f, 0.0f);
            gpAPIPhysic->SetLinearVelocity(sb.Handle(e), nullptr, BUVector3(0.0f, 0.0f, 0.0f));
            GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
            // The handler is called directly and without a record, so no further frame passes
            // between setting the time and testing it. 0.2 s must keep the whirl going and 0.3 s
            // must end it.
            d->HandlePSRedirectorPostUpdate(nullptr);
            GLLogicMgrBC::PopLogicInstance();
            sb.Step();
            EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), w.to);
        }
    });
}

TEST(BaseEnemyWebPull, APullWithoutDurationReachesItsPointAtOnce) {
    struct Case {
        const char* name;
        float time, duration, x;
    };
    // The share of the way is time over duration, held at 1: 0.5 of 1 s gives 5 of the 10 m, and
    // 1.5 s gives 10, not 15. A duration that is zero, negative or not a number cannot be divided
    // by, so the pull counts as finished.
    const Case rows[] = {{"no duration", 0.1f, 0.0f, 10.0f},      {"not a number", 0.1f, std::nanf(""), 10.0f},
                         {"half way", 0.5f, 1.0f, 5.0f},          {"time up", 1.5f, 1.0f, 10.0f},
                         {"negative duration", 0.1f, -1.0f, 10.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        const BXVector3 p = BaseEnemy::AerialPullPoint(BXVector3(0.0f, 0.0f, 0.0f), BXVector3(10.0f, 0.0f, 0.0f), c.time, c.duration);
        EXPECT_FLOAT_EQ(p.x, c.x);
    }
}

TEST(BaseEnemyWebPull, ACounterWhoseBlowNeverPlaysEndsAfterItsAnimationAndASecond) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("enemy-counter");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj e = sb.Spawn("DemoEnemy", SentryBlock(), {.package = 2, .name = "0xFFFFFFFF"});
        sb.SpawnHelper("Hero", 2);
        ASSERT_TRUE(sb.Start());
        sb.Step();
        PlayerData::RegisterHero(sb.Handle(sb.Find("Hero")), 0);
        GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(e));
        ASSERT_TRUE(g != nullptr && g->GetLogicInstance() != nullptr);
        GLLogicMgrBC::PushLogicInstance(g->GetLogicInstance());
        EnemyOf(sb, e)->BaseAI::SetNextState(BaseEnemy::kState_WebStrikeCounter, BaseAI::kMainLayer);
        GLLogicMgrBC::PopLogicInstance();
        sb.Step();
        ASSERT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_WebStrikeCounter);
        // Read after the state's first frame, so it is the time still left. The frames counted
        // from here on are compared with it.
        const float timeout = EnemyOf(sb, e)->mfCounterTimeout;
        EXPECT_GT(timeout, 0.9f);  // a second at least, less the frame already run
        int frames = 0;
        // The limit of 600 frames, 20 s at 30 frames a second, ends the loop if the counter never
        // finishes; the check of the state after it then fails.
        while (EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer) == BaseEnemy::kState_WebStrikeCounter && frames < 600) {
            sb.Step();
            ++frames;
        }
        EXPECT_EQ(EnemyOf(sb, e)->GetCurrentState(BaseAI::kMainLayer), BaseEnemy::kState_CombatIdle);
        // Its animation's duration and a second, counted in frames of 1/30 s.
        EXPECT_NEAR(float(frames) / 30.0f, timeout, 3.0f / 30.0f);
        EXPECT_NE(sb.TraceText().find("counter without its blow ends"), std::string::npos);
    });
}

TEST(BaseEnemyVoice, GruntRowsDrawListAListBOrSilenceAndForceTakesA) {
    // An extra-data record whose grunt table has two rows: (A 0x11, sound 0x22, B 0x33, weights
    // 2, 1, 1) and a row without weights.
    tools::ParamBlockBuilder b(16);
    // The table hangs on the field at 12 and has two rows of 36 bytes: a header of 12 and six
    // words of 4. Only the first row is filled in, so the second keeps zero in all its weights.
    const std::vector<size_t> rows = b.List(12, 2, 36);
    const uint32_t words[6] = {0x11, 0x22, 0x33, 2, 1, 1};
    for (uint32_t i = 0; i < 6; ++i) b.U32(rows[0] + 12 + 4 * i, words[i]);
    std::vector<uint8_t> record(4);
    // Size() counts the size word, which Bytes() leaves out. The record is therefore that word
    // followed by the body, as the enemy finds it in memory.
    const uint32_t size = uint32_t(b.Size());
    std::memcpy(record.data(), &size, 4);
    const std::vector<uint8_t> body = b.Bytes();
    record.insert(record.end(), body.begin(), body.end());
    BaseEnemy::GruntRow row;
    // The table has rows 0 and 1, so 2 is the first index past its end. It is refused like a null
    // record, by the answer false.
    EXPECT_FALSE(BaseEnemy::ReadGruntRow(record.data(), 2, row));  // beyond the table: nothing
    EXPECT_FALSE(BaseEnemy::ReadGruntRow(nullptr, 0, row));
    ASSERT_TRUE(BaseEnemy::ReadGruntRow(record.data(), 0, row));
    EXPECT_EQ(row.uiVoiceA, 0x11u);
    EXPECT_EQ(row.uiSound, 0x22u);
    EXPECT_EQ(row.uiVoiceB, 0x33u);
    struct Case {
        const char* name;
        uint32_t r;
        bool force;
        uint32_t choice;
    };
    // The weights 2, 1 and 1 divide the draw: 0 and 1 fall to list A, 2 to list B and 3 to
    // silence. A draw of 4 equals the sum of the weights and is still silence, so the top of the
    // range needs no special care. Forcing turns both B and silence into A.
    const Case cases[] = {{"list A", 0, false, 0},   {"list A's last", 1, false, 0}, {"list B", 2, false, 1},
                          {"silence", 3, false, 2},  {"top of the draw", 4, false, 2}, {"forced silence takes A", 3, true, 0},
                          {"forced B takes A", 2, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseEnemy::GruntChoice(c.r, row, c.force), c.choice);
    }
    BaseEnemy::GruntRow none;
    ASSERT_TRUE(BaseEnemy::ReadGruntRow(record.data(), 1, none));
    // With all the weights zero even a draw of 0 falls past both lists, so an empty row stays
    // silent instead of playing a voice with no name.
    EXPECT_EQ(BaseEnemy::GruntChoice(0, none, false), 2u);  // no weights: silence
}
