// The crawl's and the limb IK's rules: the surface type of a hit, the transit and idle
// animations, the halfway normal of the crawl's smoothing, the probe normal's fallback, the
// two-bone solve, the landing knee pole's weight, and the confined crawl stand-in's block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "GameAssets/GameLogic/BaseHero/Objects/HeroLevelObjects.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Misc/DemoConfinedCrawl.h"

namespace {

float Dist(const BXVector3& a, const BXVector3& b) { return (a - b).Length(); }

// The flag bits are looked at before the normal. Each row with a flag pairs it with a normal that
// would give another type by itself, so the row fails if the normal wins: y = 1 reads as a floor,
// yet 0x800000 makes it a ceiling. 0x1400000 holds both the floor and the wall bit and shows that
// the floor bit is taken first. Without flags both bounds are strict, so 0.6 and -0.77 themselves
// are still walls.
TEST(HeroCrawlRules, CrawlTypeByMaterialThenByNormal) {
    struct Case {
        uint32_t flags;
        BXVector3 normal;
        uint32_t type;
    };
    const Case cases[] = {
        {0, {0.0f, -0.78f, 0.626f}, BaseHeroVK::kCrawl_Ceiling},  // steeper down than -0.77
        {0, {0.0f, -0.77f, 0.638f}, BaseHeroVK::kCrawl_Wall},     // exactly -0.77: a wall
        {0, {0.0f, 0.6f, 0.8f}, BaseHeroVK::kCrawl_Wall},         // exactly 0.6: a wall
        {0, {0.0f, 0.61f, 0.79f}, BaseHeroVK::kCrawl_Floor},
        {0, {0.0f, 0.0f, -1.0f}, BaseHeroVK::kCrawl_Wall},
        {0x400000, {0.0f, 0.0f, -1.0f}, BaseHeroVK::kCrawl_Floor},   // forced floor
        {0x800000, {0.0f, 1.0f, 0.0f}, BaseHeroVK::kCrawl_Ceiling},  // forced ceiling
        {0x1000000, {0.0f, 1.0f, 0.0f}, BaseHeroVK::kCrawl_Wall},    // forced wall
        {0x1400000, {0.0f, -1.0f, 0.0f}, BaseHeroVK::kCrawl_Floor},  // floor first
    };
    for (const Case& c : cases) EXPECT_EQ(BaseHeroVK::GetCrawlType(c.flags, c.normal), c.type) << std::hex << c.flags;
}

// The bound on the normal's y is strict: with the flag set, 0.5 gives 168 and 0.51 gives 167. At
// or below the bound the flag picks between 166 and 168.
TEST(HeroCrawlRules, TransitAnimationByNormalHeight) {
    EXPECT_EQ(BaseHeroVK::CrawlTransitAnim(0.5f, false), 166u) << "y exactly 0.5 is not a floor transit";
    EXPECT_EQ(BaseHeroVK::CrawlTransitAnim(0.5f, true), 168u);
    EXPECT_EQ(BaseHeroVK::CrawlTransitAnim(0.51f, true), 167u);
    EXPECT_EQ(BaseHeroVK::CrawlTransitAnim(0.0f, false), 166u);
}

// Angles are in radians, and the bounds are 25 degrees (0.43633232) and 135 degrees (2.3561945).
// An angle on a bound already belongs to the outer band: 0.43 keeps 172, 0.43633232 gives 175.
// Outside the inner band the sign picks the side, 175 or 173 for positive angles and 176 or 174
// for negative ones. The inner band comes with mode 1 and a 0.25 blend, the outer ones with mode
// 16 and 0.05.
TEST(HeroCrawlRules, IdleAnimationByAngleToTheSteering) {
    struct Case {
        float angle;
        uint32_t slot, mode;
        float blend;
    };
    const Case cases[] = {
        {0.0f, 172, 1, 0.25f},         {0.43f, 172, 1, 0.25f},        {-0.43f, 172, 1, 0.25f},
        {0.43633232f, 175, 16, 0.05f}, {-0.5f, 176, 16, 0.05f},      {2.35f, 175, 16, 0.05f},
        {2.3561945f, 173, 16, 0.05f},  {-2.3561945f, 174, 16, 0.05f}, {3.1f, 173, 16, 0.05f},
    };
    for (const Case& c : cases) {
        // Both outputs start at 0, a value no row expects, so a call that leaves one of them
        // unwritten fails here.
        uint32_t mode = 0;
        float blend = 0.0f;
        EXPECT_EQ(BaseHeroVK::CrawlIdleAnimFor(c.angle, &mode, &blend), c.slot) << c.angle;
        EXPECT_EQ(mode, c.mode) << c.angle;
        EXPECT_FLOAT_EQ(blend, c.blend) << c.angle;
    }
}

// Two opposed normals add up to zero, which cannot be normalized into a direction, so near 180
// degrees the mean has to come from a turn about the right axis instead. The cases below cover
// that range, nearly equal normals and an ordinary angle in between.
TEST(HeroCrawlRules, HalfwayNormalIsDefinedForOpposedNormals) {
    const BXVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    // 180 degrees apart: turned about the right axis, half way.
    const BXVector3 opposed = BaseHeroVK::CrawlMeanNormal(up, BXVector3(0.0f, -1.0f, 0.0f), right, up);
    EXPECT_TRUE(std::isfinite(opposed.x) && std::isfinite(opposed.y) && std::isfinite(opposed.z));
    EXPECT_NEAR(opposed.Length(), 1.0f, 1e-4f);
    // Up turned a quarter about the X axis is +Z or -Z. The absolute value leaves the sense of the
    // turn open; what counts is that the result lies at right angles to both inputs.
    EXPECT_NEAR(std::fabs(opposed.z), 1.0f, 1e-3f) << "a quarter turn about the right axis";
    // 179.5 degrees apart takes the same way.
    BXVector3 back(0.0f, -1.0f, 0.0f);
    // 0.0087 rad is about half a degree, which brings the pair from 180 to 179.5 degrees apart.
    // The sum is no longer exactly zero here, but it is short enough that the result must still
    // come from the turn.
    back.Rotate(right, 0.0087f);
    const BXVector3 nearly = BaseHeroVK::CrawlMeanNormal(up, back, right, up);
    EXPECT_NEAR(nearly.Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(nearly.z), 1.0f, 1e-2f);
    // Within 1 degree: the front target.
    const BXVector3 target(0.0f, 0.0f, 1.0f);
    // The target differs from both normals, so a result equal to it cannot have come from
    // averaging them.
    EXPECT_LT(Dist(BaseHeroVK::CrawlMeanNormal(up, up, right, target), target), 1e-6f);
    // 90 degrees apart: half way between.
    const BXVector3 mean = BaseHeroVK::CrawlMeanNormal(up, BXVector3(0.0f, 0.0f, -1.0f), right, up);
    // (0, 1, 0) and (0, 0, -1) add up to (0, 1, -1), which has length 1.414, so each part becomes
    // 0.7071 once normalized.
    EXPECT_NEAR(mean.y, 0.70710677f, 1e-4f);
    EXPECT_NEAR(mean.z, -0.70710677f, 1e-4f);
}

TEST(HeroCrawlRules, ProbeNormalFallsBackOnADegenerateCross) {
    // A probe that fell off leaves a zero point: the current crawl normal stands in, never (0, 0, 1).
    const BXVector3 wall(0.0f, 0.0f, -1.0f);
    // The zero point makes the cross product zero whatever the second point is, so there is no
    // direction to normalize and the third argument must come back unchanged.
    const BXVector3 n = BaseHeroVK::CrawlProbeNormal(BXVector3(), BXVector3(0.5f, 0.0f, 0.7f), wall);
    EXPECT_LT(Dist(n, wall), 1e-6f);
    // The order of the operands matters: (0, 0, 1) x (1, 0, 0) is (0, 1, 0), while swapping them
    // would give (0, -1, 0), a normal pointing into the surface. The wall normal passed as
    // fallback must not show up here.
    const BXVector3 flat = BaseHeroVK::CrawlProbeNormal(BXVector3(0.0f, 0.0f, 1.0f), BXVector3(1.0f, 0.0f, 0.0f), wall);
    EXPECT_LT(Dist(flat, BXVector3(0.0f, 1.0f, 0.0f)), 1e-6f);
}

// The end of the solved chain: the middle plus the lower direction times the lower length.
BXVector3 SolvedEnd(const BXVector3& R, const BXVector3& M, const BXVector3& E, const BXVector3& T, const BXVector3& P,
                    bool* ok) {
    // The solver hands back directions and the middle joint but no end point. The lower length is
    // taken from the unsolved pose, since the solve turns the bones without changing their
    // lengths. Callers must check *ok before they use the returned point.
    BXVector3 upper, lower, middle;
    *ok = BaseHeroVK::SolveTwoBone(R, M, E, T, P, &upper, &lower, &middle);
    return middle + lower * (E - M).Length();
}

TEST(HeroCrawlRules, TwoBoneSolveReachesTheTargetBentTowardThePole) {
    // A leg: hip at 1 m, knee at 0.5, foot at 0 (0.5 + 0.5).
    const BXVector3 R(0.0f, 1.0f, 0.0f), M(0.0f, 0.5f, 0.05f), E(0.0f, 0.0f, 0.0f), pole(0.0f, 0.5f, 4.0f);
    // Each bone is about 0.502 long, so the leg reaches about 1.005 from the hip. The targets lie
    // about 0.71, 0.88 and 0.55 away, all within reach, so the knee has to bend for each of them.
    const BXVector3 targets[] = {{0.0f, 0.3f, 0.1f}, {0.2f, 0.2f, 0.3f}, {-0.1f, 0.5f, 0.2f}};
    for (const BXVector3& T : targets) {
        bool ok = false;
        const BXVector3 end = SolvedEnd(R, M, E, T, pole, &ok);
        ASSERT_TRUE(ok);
        EXPECT_LT(Dist(end, T), 0.001f);
        BXVector3 upper, lower, middle;
        BaseHeroVK::SolveTwoBone(R, M, E, T, pole, &upper, &lower, &middle);
        EXPECT_NEAR(Dist(middle, R), (M - R).Length(), 1e-4f) << "the upper length is kept";
        // With two equal bones the knee sits level with the middle of the line from hip to target,
        // pushed out to one side. The pole is at z = 4, so the knee's z must not fall behind that
        // middle, which is 0.05 for the first target.
        EXPECT_GT(middle.z, (R.z + T.z) * 0.5f - 1e-4f) << "the knee bends toward the pole";
    }
}

TEST(HeroCrawlRules, TwoBoneSolveStretchesStraightOutOfReach) {
    const BXVector3 R(0.0f, 1.0f, 0.0f), M(0.0f, 0.5f, 0.05f), E(0.0f, 0.0f, 0.0f), pole(0.0f, 0.5f, 4.0f);
    // The target is about 3.04 from the hip against a reach of about 1.005. This still counts as
    // solved: the call returns true and both bones point straight at the target, with the end
    // stopping short of it.
    const BXVector3 T(0.0f, -2.0f, 0.5f);
    BXVector3 upper, lower, middle;
    ASSERT_TRUE(BaseHeroVK::SolveTwoBone(R, M, E, T, pole, &upper, &lower, &middle));
    BXVector3 d = T - R;
    d.Normalize();
    EXPECT_LT(Dist(upper, d), 1e-5f) << "bend angle 0";
    EXPECT_LT(Dist(lower, d), 1e-5f);
}

TEST(HeroCrawlRules, TwoBoneSolveMeetsTheEngineSlotOnTheHeroLimbs) {
    // The hero's four limbs (legs, then arms; right, left) a little bent, each with a target in
    // reach and its pole; the engine's two-bone slot solves the same chain from the same pose.
    struct Limb {
        BXVector3 R, M, E, T, P;
    };
    const Limb limbs[] = {
        {{-0.1f, 0.9f, 0.0f}, {-0.1f, 0.48f, 0.05f}, {-0.1f, 0.06f, 0.0f}, {-0.15f, 0.2f, 0.25f}, {-0.1f, 0.48f, -4.0f}},
        {{0.1f, 0.9f, 0.0f}, {0.1f, 0.48f, 0.05f}, {0.1f, 0.06f, 0.0f}, {0.12f, 0.35f, -0.2f}, {0.1f, 0.48f, -4.0f}},
        {{-0.24f, 1.49f, 0.0f}, {-0.24f, 1.19f, -0.05f}, {-0.24f, 0.91f, 0.0f}, {-0.4f, 1.2f, 0.3f}, {-0.24f, 1.0f, -4.0f}},
        {{0.24f, 1.49f, 0.0f}, {0.24f, 1.19f, -0.05f}, {0.24f, 0.91f, 0.0f}, {0.45f, 1.0f, 0.2f}, {0.24f, 1.0f, -4.0f}},
    };
    for (const Limb& l : limbs) {
        bool ok = false;
        const BXVector3 end = SolvedEnd(l.R, l.M, l.E, l.T, l.P, &ok);
        ASSERT_TRUE(ok);
        EXPECT_LT(Dist(end, l.T), 0.001f);
        BUQuaternion q, q2;
        float lower = 0.0f;
        const BUVector3 R = l.R, M = l.M, E = l.E, T = l.T;
        // The engine solves in two steps that must run in this order. SolveUpper gives a rotation
        // for the whole limb and the value in lower, which SolveMiddle needs later.
        ASSERT_TRUE(ANProceduralIK::SolveUpper(R, M, E, T, BUVector3(1.0f, 0.0f, 0.0f), q, lower));
        BUVector3 up, low;
        q.Rotate(up, M - R);
        q.Rotate(low, E - M);
        // The first rotation carries both bones rigidly about the root, so the middle and the end
        // must be rebuilt from it before the second step, which turns just the lower bone.
        const BUVector3 M2 = R + up, E2 = M2 + low;
        ASSERT_TRUE(ANProceduralIK::SolveMiddle(M2, E2, T, lower, q2));
        BUVector3 low2;
        q2.Rotate(low2, E2 - M2);
        const BXVector3 reference = BXVector3(M2 + low2);
        // The engine's calls are given no pole, so the two solves are compared at the end of the
        // limb and not at the middle joint.
        EXPECT_LT(Dist(end, reference), 0.001f) << "the engine's slot ends where the hero's solve does";
    }
}

// Unlike a target out of reach, these inputs leave a direction undefined, so the solve must return
// false. A target at the root gives no line to aim along, and a pole on the line from root to
// target gives no side to bend toward.
TEST(HeroCrawlRules, TwoBoneSolveSkipsDegenerateLimbs) {
    const BXVector3 R(0.0f, 1.0f, 0.0f), M(0.0f, 0.5f, 0.0f), E(0.0f, 0.0f, 0.0f);
    BXVector3 upper, lower, middle;
    EXPECT_FALSE(BaseHeroVK::SolveTwoBone(R, M, E, R, BXVector3(0.0f, 0.5f, 4.0f), &upper, &lower, &middle))
        << "a target at the root";
    EXPECT_FALSE(BaseHeroVK::SolveTwoBone(R, M, E, E, BXVector3(0.0f, -3.0f, 0.0f), &upper, &lower, &middle))
        << "a pole on the limb's line";
}

TEST(HeroCrawlRules, LandingPoleWeightFallsFromOneToZero) {
    EXPECT_FLOAT_EQ(BaseHeroVK::LandingPoleWeight(0.0f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::LandingPoleWeight(0.25f, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(BaseHeroVK::LandingPoleWeight(0.5f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::LandingPoleWeight(0.7f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(BaseHeroVK::LandingPoleWeight(0.1f, 0.0f), 0.0f) << "no duration: no pole";
    EXPECT_FLOAT_EQ(BaseHeroVK::LandingPoleWeight(0.1f, NAN), 0.0f);
}

// Builds a block with a 12-byte header whose first word is the total size; words[i] then lies at
// byte 12 + 4 * i. The readers get a bare pointer, so that size word is what tells them where the
// block ends. Four words make 28 bytes.
std::vector<uint8_t> ConfinedBlock(std::vector<uint32_t> words) {
    std::vector<uint8_t> b(12 + 4 * words.size(), 0);
    const uint32_t size = uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);
    std::memcpy(b.data() + 12, words.data(), 4 * words.size());
    return b;
}

TEST(HeroCrawlRules, ConfinedCrawlBlockIsReadWithinItsSize) {
    float speed = -2.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &speed, 4);
    // These four words end the block at byte 28, just where the camera word would start, so the
    // camera keeps its default. The fifth word in the next block makes it 32 bytes long and the
    // camera is read.
    DemoConfinedCrawl::Args a = DemoConfinedCrawl::Read(ConfinedBlock({0x1234u, 1, 3, bits}).data());
    EXPECT_EQ(a.uiSplineCRC, 0x1234u);
    EXPECT_EQ(a.uiBothDirections, 1u);
    EXPECT_EQ(a.uiExitKind, 3u);
    EXPECT_FLOAT_EQ(a.fSpeed, 1.0f) << "a speed not above 0 reads as 1.0";
    EXPECT_EQ(a.uiCameraCRC, 0xFFFFFFFFu) << "no camera word: no camera";
    a = DemoConfinedCrawl::Read(ConfinedBlock({0x1234u, 0, 1, bits, 0x5678u}).data());
    EXPECT_EQ(a.uiCameraCRC, 0x5678u);
    a = DemoConfinedCrawl::Read(ConfinedBlock({0x1234u}).data());
    EXPECT_EQ(a.uiExitKind, 1u) << "a short block keeps the defaults";
    EXPECT_FLOAT_EQ(a.fSpeed, 1.0f);
    a = DemoConfinedCrawl::Read(nullptr);
    EXPECT_EQ(a.uiSplineCRC, 0xFFFFFFFFu);
}

// The level's confined crawl block: camera at 12, the sub-block's self-relative u16 at 16, its
// speed, flag and exit kind at 12, 16 and 20 from its start.
TEST(HeroCrawlRules, ConfinedCrawlSubBlockIsReadWithinTheBlock) {
    float speed = 2.5f, negative = -1.0f;
    uint32_t bits = 0, negativeBits = 0;
    std::memcpy(&bits, &speed, 4);
    std::memcpy(&negativeBits, &negative, 4);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // from byte 12
        uint32_t camera, both, exit;
        float speed;
    };
    // Word 1 (byte 16) holds the u16 offset 12: the sub-block at 28, its fields at 40, 44, 48.
    const Case cases[] = {
        {"whole", {0x5678u, 12, 0, 0, 0, 0, 0, bits, 7, 3}, 0x5678u, 1, 3, 2.5f},
        {"sub-block past the end", {0x5678u, 12, 0, 0, 0, 0, 0, bits, 7}, 0x5678u, 0, 1, 1.0f},
        {"no sub-block", {0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, bits, 7, 3}, 0xFFFFFFFFu, 0, 1, 1.0f},
        {"speed not above 0", {0x5678u, 12, 0, 0, 0, 0, 0, negativeBits, 0, 2}, 0x5678u, 0, 2, 1.0f},
        {"short", {0x5678u}, 0x5678u, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        const ConfinedCrawl::Fields f = ConfinedCrawl::Read(ConfinedBlock(c.words).data());
        EXPECT_EQ(f.uiCameraCRC, c.camera) << c.what;
        EXPECT_EQ(f.uiBothDirections, c.both) << c.what;
        EXPECT_EQ(f.uiExitKind, c.exit) << c.what;
        EXPECT_FLOAT_EQ(f.fSpeed, c.speed) << c.what;
    }
    EXPECT_EQ(ConfinedCrawl::Read(nullptr).uiExitKind, 1u);
}

}  // namespace
