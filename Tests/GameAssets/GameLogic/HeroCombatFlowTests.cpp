// The fighting loop's arithmetic: where a target lies (the exact ±0.7 and 1.25 m borders, never
// NaN), the root-motion scale rows, the ledge clamp from the hook ray, the hit directions, the
// per-swing hit list, a sweep's ray result as a contact, the bounded effect table, the freeze
// flags and missing values, and the grunt on entering combat.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstring>

#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.h"

namespace {

using namespace combatflow;

// The hero faces +Z with +Y up in these tests. With this frame +X counts as the left side, as the
// side rows below expect.
const BXVector3 kFwd(0.0f, 0.0f, 1.0f);
const BXVector3 kUp(0.0f, 1.0f, 0.0f);

// Both borders are exclusive, and the direction is used at the length given. (0.5, 0, 0.7) is
// about 0.86 long; scaled to unit length its z would be 0.81 and it would count as ahead, not as
// none.
TEST(HeroCombatFlow, RelativePositionBordersAndBrokenDirections) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        BXVector3 dir;
        uint32_t expected;
    } cases[] = {
        {"ahead", BXVector3(0.0f, 0.0f, 1.0f), kRel_Ahead},
        {"behind", BXVector3(0.0f, 0.0f, -1.0f), kRel_Behind},
        {"exactly 0.7", BXVector3(0.5f, 0.0f, 0.7f), kRel_None},
        {"exactly -0.7", BXVector3(0.5f, 0.0f, -0.7f), kRel_None},
        {"just past 0.7", BXVector3(0.5f, 0.0f, 0.70001f), kRel_Ahead},
        {"one side", BXVector3(1.0f, 0.0f, 0.0f), kRel_Left},
        {"other side", BXVector3(-1.0f, 0.0f, 0.0f), kRel_Right},
        {"along up", BXVector3(0.0f, 1.0f, 0.0f), kRel_AlongUp},
        {"zero input", BXVector3(0.0f, 0.0f, 0.0f), kRel_None},
        {"NaN input", BXVector3(nan, 0.0f, 1.0f), kRel_None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RelativePosition(kFwd, c.dir, kUp), c.expected);
    }
}

// The hero stands away from the origin, so a result taken from the target's position instead of
// the offset would show. A zero offset has no direction and must give none.
TEST(HeroCombatFlow, DirectionTypeOfATargetOnTheHeroIsNone) {
    const BXVector3 hero(3.0f, 0.0f, 4.0f);
    EXPECT_EQ(DirectionType(hero, kFwd, kUp, hero, false), kRel_None);
    EXPECT_EQ(DirectionType(hero, kFwd, kUp, hero + BXVector3(0.0f, 0.0f, 5.0f), false), kRel_Ahead);
    EXPECT_EQ(DirectionType(hero, kFwd, kUp, hero + BXVector3(0.0f, 0.0f, -5.0f), false), kRel_Behind);
    // Moved 1 m ahead, a target just behind the hero lies ahead; one exactly 1 m behind lands
    // on the hero.
    EXPECT_EQ(DirectionType(hero, kFwd, kUp, hero + BXVector3(0.0f, 0.0f, -0.5f), true), kRel_Ahead);
    // The last argument adds 1 to the offset along the facing. An offset of -0.5 becomes +0.5,
    // which is scaled to unit length before the 0.7 test and so is ahead; -1 becomes zero.
    EXPECT_EQ(DirectionType(hero, kFwd, kUp, hero + BXVector3(0.0f, 0.0f, -1.0f), true), kRel_None);
}

// A height of exactly 1.25 either way belongs to no band: level ends short of it, and above and
// below start past it. NaN fails every comparison and ends as none too.
TEST(HeroCombatFlow, HeightTypeBands) {
    struct Case {
        float h;
        uint32_t expected;
    } cases[] = {{2.0f, kHeight_Above}, {1.25f, kHeight_None}, {1.0f, kHeight_Level}, {0.0f, kHeight_Level},
                 {-1.25f, kHeight_None}, {-1.3f, kHeight_Below}, {std::numeric_limits<float>::quiet_NaN(), kHeight_None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(HeightType(c.h), c.expected);
    }
}

// The scale is normally wanted / anim, as in 1 / 2 = 0.5 or 5 / 2 = 2.5. An animation longer than
// the limit is cut to limit / anim, 2 / 4 = 0.5, whatever the wish. A clamped wish beyond the
// limit plays unscaled at 1, not at 3 / 2. A zero animation distance also gives 1, which avoids
// the division.
TEST(HeroCombatFlow, MoveByAnimScaleRows) {
    struct Case {
        const char* name;
        bool clamp;
        float wanted, limit, anim, scale;
    } cases[] = {
        {"no animation distance", false, 3.0f, 4.0f, 0.0f, 1.0f},
        {"animation beyond the limit", false, 3.0f, 2.0f, 4.0f, 0.5f},
        {"clamped wish beyond the limit", true, 5.0f, 3.0f, 2.0f, 1.0f},
        {"wish within", true, 1.0f, 3.0f, 2.0f, 0.5f},
        {"unclamped wish beyond the limit", false, 5.0f, 3.0f, 2.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(MoveByAnimScale(c.clamp, c.wanted, c.limit, c.anim), c.scale);
    }
}

// Results 1 and 2 leave the wanted distance alone, 3 shortens it by the ray's fraction, and 0
// allows no movement. In the row with fraction 0.9 the answer stops at 0, so the clamp does not
// push the hero backwards.
TEST(HeroCombatFlow, LedgeClampStopsShortOfTheEdge) {
    struct Case {
        const char* name;
        uint32_t result;
        float fraction, distance, allowed;
    } cases[] = {
        {"wall ahead", 1, 0.3f, 2.0f, 2.0f},
        {"ground all the way", 2, 0.5f, 2.0f, 2.0f},
        {"edge halfway", 3, 0.5f, 1.25f, 0.25f},
        {"edge close", 3, 0.9f, 1.25f, 0.0f},
        {"no ground at all", 0, 0.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(LedgeClampedDistance(c.result, c.fraction, c.distance), c.allowed, 1e-5f);
    }
}

TEST(HeroCombatFlow, HitDirectionsAwayFromTheContactAreFlatUnits) {
    const BXVector3 right(1.0f, 0.0f, 0.0f), point(0.0f, 1.0f, 0.0f);
    // 7 (and 8, which the contact reads as 7): from the contact to the hit object, flat.
    const BXVector3 away = HitDirFromWanted(7, right, kUp, kFwd, point, BXVector3(), BXVector3(3.0f, 5.0f, 4.0f));
    // From the contact (0, 1, 0) to the object (3, 5, 4) the offset is (3, 4, 4). Dropping the
    // height leaves (3, 0, 4) of length 5, hence 0.6 and 0.8.
    EXPECT_NEAR(away.x, 0.6f, 1e-6f);
    EXPECT_EQ(away.y, 0.0f);
    EXPECT_NEAR(away.z, 0.8f, 1e-6f);
    // Straight above the contact: unit Z, never NaN.
    const BXVector3 above = HitDirFromWanted(7, right, kUp, kFwd, point, BXVector3(), BXVector3(0.0f, 3.0f, 0.0f));
    // The flat offset is zero here, so scaling it to unit length would divide by zero; the fixed
    // direction takes its place.
    EXPECT_EQ(above.z, 1.0f);
    const BXVector3 fixed = HitDirFromWanted(8, right, kUp, kFwd, point, BXVector3(), BXVector3(3.0f, 5.0f, 4.0f));
    // Called directly with 8, the function ignores the positions and gives unit Z. The turning of
    // 8 into 7 therefore has to happen before this call.
    EXPECT_EQ(fixed.z, 1.0f);
    // Value 0 gives the negated right vector and 5 the negated forward vector; neither uses the
    // contact or the object's place.
    EXPECT_EQ(HitDirFromWanted(0, right, kUp, kFwd, point, BXVector3(), BXVector3()).x, -1.0f);
    EXPECT_EQ(HitDirFromWanted(5, right, kUp, kFwd, point, BXVector3(), BXVector3()).z, -1.0f);
}

TEST(HeroCombatFlow, ARayResultIsAContactOfTheSweptPrimitiveOnTheObjectHit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PSRayIntersectionOut ray;
    ray.vPoint = BUVector3(1.0f, 2.0f, 3.0f);
    ray.vNormal = BUVector3(0.0f, 0.0f, 1.0f);
    ray.hObject = 0x00050003u;
    ray.iPrimitive = 4;  // the object's primitive
    ray.uiUser = 2;      // the swept primitive of the hero
    uint8_t bytes[sizeof ray];
    std::memcpy(bytes, &ray, sizeof ray);
    PhysicPrimCollision_MsgData c;
    // The handler gets raw bytes, so the record passes through a byte buffer. The primitive ids 2
    // and 4 differ to expose a swap: uiUser becomes the hero's own primitive, and iPrimitive the
    // other object's.
    ASSERT_TRUE(ContactFromRayHit(bytes, 72, c));
    EXPECT_EQ(c.hOther, 0x00050003u);
    EXPECT_EQ(c.uiOwnPrimitiveId, 2u);
    EXPECT_EQ(c.uiOtherPrimitiveId, 4u);
    EXPECT_EQ(c.vPoint.z, 3.0f);
    EXPECT_EQ(c.vNormal.z, 1.0f);
    EXPECT_TRUE(ContactFromRayHit(bytes, 0xFFFFFFFFu, c));  // a size not known: the record's own
    // One byte less than the full record is refused, so a cut message is not read past its end.
    EXPECT_FALSE(ContactFromRayHit(bytes, 71, c));
    EXPECT_FALSE(ContactFromRayHit(nullptr, 72, c));
    // A point that is not finite is none (the handler then takes the primitive's place).
    ray.vPoint = BUVector3(nan, 0.0f, 0.0f);
    std::memcpy(bytes, &ray, sizeof ray);
    // A broken point does not reject the contact: the call still succeeds and the point comes back
    // as zero.
    ASSERT_TRUE(ContactFromRayHit(bytes, 72, c));
    EXPECT_EQ(BXVector3(c.vPoint).SquaredLength(), 0.0f);
}

TEST(HeroCombatFlow, OneSwingHitsEachObjectOnceAndAnEleventhEveryTime) {
    HitList list;
    // Many contact points of one object: one hit.
    EXPECT_TRUE(list.Admit(100));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(list.Admit(100));
    // With handle 100 already stored, these nine fill the list's ten places.
    for (GameObjHandle h = 101; h < 110; ++h) EXPECT_TRUE(list.Admit(h));
    // The list is full: the eleventh object counts on every touch.
    EXPECT_TRUE(list.Admit(200));
    // A full list admits a new object without storing it, so the same handle passes again. Stored
    // handles such as 105 are still refused, and an invalid handle is refused whether or not there
    // is room.
    EXPECT_TRUE(list.Admit(200));
    EXPECT_FALSE(list.Admit(105));
    EXPECT_FALSE(list.Admit(kInvalidGameObjHandle));
    // A new swing.
    list.Clear();
    // Clear has to run between swings; without it an object hit by the last swing could not be hit
    // by the next.
    EXPECT_TRUE(list.Admit(100));
}

// An entry holds the effect, the combo node and the variant, and a lookup needs both node and
// variant to match. The scan is bounded by the count passed in, so a block without an end marker
// is still safe to search.
TEST(HeroCombatFlow, EffectTableNeverReadsPastItsBlock) {
    // Three entries and no end marker: nodes past them are none.
    const ComboHitFX block[3] = {{11, 1, 0}, {12, 2, 0}, {13, 3, 1}};
    EXPECT_EQ(FindComboHitFX(block, 3, 2, 0), 12u);
    EXPECT_EQ(FindComboHitFX(block, 3, 3, 0), kInvalidGameObjHandle);  // other variant
    EXPECT_EQ(FindComboHitFX(block, 3, 3, 1), 13u);
    EXPECT_EQ(FindComboHitFX(block, 3, 4, 0), kInvalidGameObjHandle);
    // The third entry would match, but a count of 2 keeps it out of reach.
    EXPECT_EQ(FindComboHitFX(block, 2, 3, 1), kInvalidGameObjHandle);  // past the count
    // The end marker stops the scan.
    const ComboHitFX ended[3] = {{11, 1, 0}, {0, kComboFXEndNode, 0}, {13, 3, 0}};
    // Node 3 is present in the last entry and within the count, yet the marker before it ends the
    // scan first.
    EXPECT_EQ(FindComboHitFX(ended, 3, 3, 0), kInvalidGameObjHandle);
    EXPECT_EQ(FindComboHitFX(nullptr, 3, 1, 0), kInvalidGameObjHandle);
}

// 0x20 is set in each case, the first argument adds 0x08, and a scale other than 1 adds 0x06. Both
// together give 0x20 + 0x08 + 0x06 = 0x2E.
TEST(HeroCombatFlow, FreezeFlagsAndMissingValues) {
    EXPECT_EQ(FreezeFlags(false, 1.0f), 0x20u);
    EXPECT_EQ(FreezeFlags(true, 1.0f), 0x28u);
    EXPECT_EQ(FreezeFlags(false, 0.5f), 0x26u);
    EXPECT_EQ(FreezeFlags(true, 0.5f), 0x2Eu);
    const float block[4] = {0.3f, 0.5f, 0.04f, 0.06f};  // hold, scale, in, out
    // Zero marks a value as not given, so only hold and blend-out come from the block. The struct
    // starts with the scale and the block with the hold, so the fields have to be matched by
    // meaning and not copied in one piece.
    const FreezeFrameOnHitData v = FillMissing(FreezeFrameOnHitData{0.1f, 0.0f, 0.02f, 0.0f}, block);
    EXPECT_FLOAT_EQ(v.fScale, 0.1f);
    EXPECT_FLOAT_EQ(v.fHold, 0.3f);
    EXPECT_FLOAT_EQ(v.fBlendIn, 0.02f);
    EXPECT_FLOAT_EQ(v.fBlendOut, 0.06f);
}

TEST(HeroCombatFlow, FreezeBlockFillsOnlyWithinItsBytes) {
    // The four floats start at byte 12 and end at 28, so 28 is the smallest size that holds them
    // all.
    uint8_t block[28] = {};
    const float fields[4] = {0.3f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.06f};  // hold, scale, in, out
    std::memcpy(block + 12, fields, sizeof fields);
    FreezeFrameOnHitData v{0.0f, 0.0f, 0.0f, 0.0f};
    BaseHeroVK::FillCombatFreezeFrameMissingData(v, block, 27);  // one byte short: nothing taken
    EXPECT_EQ(v.fScale, 0.0f);
    EXPECT_EQ(v.fHold, 0.0f);
    // The earlier short call left v at zero, so each field still counts as not given and may be
    // filled now.
    BaseHeroVK::FillCombatFreezeFrameMissingData(v, block, sizeof block);
    EXPECT_FLOAT_EQ(v.fScale, 0.5f);
    EXPECT_FLOAT_EQ(v.fHold, 0.3f);
    EXPECT_EQ(v.fBlendIn, 0.0f);  // a broken field gives none
    EXPECT_FLOAT_EQ(v.fBlendOut, 0.06f);
    // A null block changes nothing even with a large size; the scale keeps the 0.5 it took before.
    BaseHeroVK::FillCombatFreezeFrameMissingData(v, nullptr, 100);
    EXPECT_FLOAT_EQ(v.fScale, 0.5f);
}

// Classes 4 and 34 share one grunt. A class without an entry, 0 and the all-ones value included,
// gives 0xFFFFFFFF, which callers must treat as no grunt.
TEST(HeroCombatFlow, StartCombatGruntByEnemyClass) {
    struct Case {
        uint32_t cls, grunt;
    } cases[] = {{4, 30}, {34, 30}, {16, 34}, {3, 35}, {12, 46}, {0, 0xFFFFFFFFu}, {6, 0xFFFFFFFFu}, {40, 0xFFFFFFFFu},
                 {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(StartCombatGrunt(c.cls), c.grunt);
    }
}

// Forcing lifts only the maximum distance; the minimum and the direction checks still hold. The
// distance is passed apart from the positions, so the last row can claim 3 m with the target on
// the hero and reach the direction check. The angles 0.157 and 0.192 radians are about 9 and 11
// degrees, either side of the 10-degree limit.
TEST(HeroCombatFlow, WebStrikeVerdicts) {
    const BXVector3 hero(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        float distance;
        bool forced;
        BXVector3 target;
        StrikeVerdict expected;
    } cases[] = {
        {"exactly the minimum", 3.0f, false, BXVector3(0.0f, 0.0f, 3.0f), StrikeVerdict::kStrike},
        {"0.1 m closer", 2.9f, false, BXVector3(0.0f, 0.0f, 2.9f), StrikeVerdict::kTooClose},
        {"0.1 m closer, forced", 2.9f, true, BXVector3(0.0f, 0.0f, 2.9f), StrikeVerdict::kTooClose},
        {"beyond the maximum", 11.0f, false, BXVector3(0.0f, 0.0f, 11.0f), StrikeVerdict::kTooFar},
        {"beyond the maximum, forced", 11.0f, true, BXVector3(0.0f, 0.0f, 11.0f), StrikeVerdict::kStrike},
        {"straight below", 5.0f, false, BXVector3(0.0f, -5.0f, 0.0f), StrikeVerdict::kTooSteep},
        {"9 degrees off straight down", 5.0f, false, BXVector3(0.0f, -5.0f, 5.0f * std::tan(0.157f)),
         StrikeVerdict::kTooSteep},
        {"11 degrees off straight down", 5.0f, false, BXVector3(0.0f, -5.0f, 5.0f * std::tan(0.192f)),
         StrikeVerdict::kStrike},
        {"on the hero (no direction, never NaN)", 3.0f, true, hero, StrikeVerdict::kNoDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeWebStrike(c.distance, 3.0f, 10.0f, c.forced, hero, c.target, 10.0f), c.expected);
    }
}

// The rows fit (first + 3) / length of the other two: (5 + 3) / 4 = 2 and (9 + 3) / 5 = 2.4, where
// 3 and 4 combine to 5. A zero length gives 1 instead of a division by zero.
TEST(HeroCombatFlow, EvadeScaleThroughTheTarget) {
    EXPECT_FLOAT_EQ(EvadeScale(5.0f, 0.0f, 4.0f), 2.0f);
    EXPECT_FLOAT_EQ(EvadeScale(5.0f, 4.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(EvadeScale(9.0f, 3.0f, 4.0f), 2.4f);
    EXPECT_FLOAT_EQ(EvadeScale(5.0f, 0.0f, 0.0f), 1.0f);
}

// Distances come in squared, so 49, 64 and 144 stand for 7, 8 and 12 m. Up to and including 7 m
// the target wins over the forward preference. At exactly the lock distance the target no longer
// counts, and without a target the lock must exceed 10 m for the forward goal.
TEST(HeroCombatFlow, AerialGoalRows) {
    struct Case {
        const char* name;
        bool target;
        float squared;
        float lock;
        bool preferForward;
        AerialGoal expected;
    } cases[] = {
        {"target within 7 m", true, 49.0f, 12.0f, true, AerialGoal::kTarget},
        {"target beyond 7 m, forward preferred", true, 64.0f, 12.0f, true, AerialGoal::kForward},
        {"target beyond 7 m, no preference", true, 64.0f, 12.0f, false, AerialGoal::kTarget},
        {"target at the lock distance", true, 144.0f, 12.0f, false, AerialGoal::kHeld},
        {"no target, lock above 10 m", false, 100.0f, 10.5f, true, AerialGoal::kForward},
        {"no target, lock of 10 m", false, 100.0f, 10.0f, true, AerialGoal::kHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseAerialGoal(c.target, c.squared, c.lock, c.preferForward), c.expected);
    }
    const BXVector3 start(1.0f, 2.0f, 3.0f), front(0.0f, 0.0f, 1.0f);
    // With no wall the goal is the full 6 units along the front: z goes from 3 to 9.
    const BXVector3 free = ForwardAerialGoal(start, front, 6.0f, false, BXVector3());
    EXPECT_FLOAT_EQ(free.z, 9.0f);
    const BXVector3 wall = ForwardAerialGoal(start, front, 6.0f, true, BXVector3(1.0f, 2.0f, 7.0f));
    EXPECT_FLOAT_EQ(wall.z, 6.0f);  // one unit short of the wall
}

TEST(HeroCombatFlow, AerialStepsCompleteOnTimeAndAtOnceWithoutDuration) {
    AerialPath path;
    // A new path starts out held, so the timer has to be set to 0 before it can advance.
    path.fTimer = 0.0f;
    float x = 0.0f;
    int frames = 0;
    while (!StepAerial(path, 0.05f, 0.25f, x) && frames < 100) ++frames;
    // Five steps of 0.05 make up 0.25. The loop counts only the steps that return false, so the
    // completing fifth one is left out; the limit of 100 keeps a path that does not finish from
    // hanging the test.
    EXPECT_EQ(frames, 4);
    EXPECT_FLOAT_EQ(x, 1.0f);
    AerialPath instant;
    instant.fTimer = 0.0f;
    // A duration of zero has to complete on the first call with the fraction at 1, without
    // dividing by it.
    EXPECT_TRUE(StepAerial(instant, 0.0f, 0.0f, x));
    EXPECT_FLOAT_EQ(x, 1.0f);
    AerialPath held;  // the held start never completes
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(StepAerial(held, 1.0f, 0.25f, x));
    // Ten steps of a full second leave the timer at its held value, so time does not add up while
    // the path is held.
    EXPECT_EQ(held.fTimer, kAerialHeld);
}

TEST(HeroCombatFlow, RushReachesWithinRootTwentyAhead) {
    const BXVector3 front(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(RushReaches(BXVector3(2.0f, 0.0f, 4.0f), front));   // exactly sqrt(20)
    EXPECT_FALSE(RushReaches(BXVector3(2.0f, 0.0f, 4.01f), front));
    EXPECT_TRUE(RushReaches(BXVector3(1.0f, 0.0f, 0.0f), front));   // at the side
    EXPECT_FALSE(RushReaches(BXVector3(1.0f, 0.0f, -0.01f), front));  // slightly behind
}

// The shape lists radius, horizontal angle, vertical angle, upper bound and lower bound. The
// angles are measured to each side of the front: 45 lets in a target 30 degrees off, which a
// 45-degree total would not. The last row stays within its height bounds, so the vertical angle
// alone rejects it.
TEST(HeroCombatFlow, AreaBlowShapes) {
    const BXVector3 right(1.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        AreaShape area;
        BXVector3 v;
        bool inside;
    } cases[] = {
        {"bounds at least the radius: no height limit", {3.0f, 180.0f, 180.0f, 3.0f, -3.0f}, BXVector3(0.0f, 50.0f, 1.0f), true},
        {"within the height bounds", {3.0f, 180.0f, 180.0f, 1.0f, -1.0f}, BXVector3(0.0f, 0.5f, 1.0f), true},
        {"above the upper bound", {3.0f, 180.0f, 180.0f, 1.0f, -1.0f}, BXVector3(0.0f, 1.5f, 1.0f), false},
        {"180 degrees: behind is inside", {3.0f, 180.0f, 180.0f, 3.0f, -3.0f}, BXVector3(0.0f, 0.0f, -2.0f), true},
        {"45 degrees: 30 off inside", {3.0f, 45.0f, 180.0f, 3.0f, -3.0f}, BXVector3(0.5f, 0.0f, 0.866f), true},
        {"45 degrees: 60 off outside", {3.0f, 45.0f, 180.0f, 3.0f, -3.0f}, BXVector3(0.866f, 0.0f, 0.5f), false},
        {"vertical 20 degrees: 45 up outside", {3.0f, 180.0f, 20.0f, 3.0f, -3.0f}, BXVector3(0.0f, 1.0f, 1.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsInArea(c.area, c.v, right, kUp, kFwd), c.inside);
    }
}

TEST(HeroCombatFlow, AreaHitListRecordsEachOnceAndThirtyAtMost) {
    AreaHitList list;
    EXPECT_TRUE(list.Record(7));
    EXPECT_FALSE(list.Record(7));
    // After handle 7 there is room for 29 more, 100 to 128; the rest are refused, so the result is
    // not checked in the loop.
    for (GameObjHandle h = 100; h < 140; ++h) list.Record(h);
    EXPECT_EQ(list.Count(), 30u);
    // A full list refuses new objects here, while the swing's HitList admits them. An area blow
    // therefore reaches thirty objects at most.
    EXPECT_FALSE(list.Record(500));
    EXPECT_FALSE(list.Record(kInvalidGameObjHandle));
}

}  // namespace
