// The creatures and their projectiles: the laser's aim speeds, hit spacing, end and angle
// limits, the beam direction of coincident points, the lunge and leap scales, the facing rule,
// generations and essence, the mother's counters and egg directions, the egg's spin and
// activation record, the grenade's fuse guard and its parameter blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreature.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyCreatureMother.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyEgg.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/EnemyGrenade.h"

namespace creaturetests {

constexpr float kPi = 3.14159265f;

float Length(const BXVector3& v) { return std::sqrt(v.SquaredLength()); }

// The cosine is clamped because rounding can bring it just past 1, where acos gives NaN. Both
// vectors need a length: for a zero vector the quotient is NaN, fmin then picks 1, and the result
// is 0 degrees.
float AngleDeg(const BXVector3& a, const BXVector3& b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (Length(a) * Length(b));
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / kPi;
}

// A parameter block: the size word, then zeros up to `size` bytes.
std::vector<uint8_t> Block(uint32_t size) {
    // The readers get a bare pointer, so the size in the first word is how they learn where the
    // block ends. `size` must be at least 4 to hold that word.
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), &size, 4);
    return b;
}

// Nothing checks the offset: `off` + 4 must lie within the block. Offset 0 would overwrite the
// size word.
void Put(std::vector<uint8_t>& b, uint32_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }


TEST(EnemyCreature, LaserAimSpeedByDistance) {
    struct Case {
        float d, speed;
    };
    // The speed is 0.8 times the distance, with the distance held between 1 and 5. So 3.0 gives
    // 2.4, 0.2 is treated as 1 and gives 0.8, and 12 is treated as 5 and gives 4.0.
    const Case rows[] = {{0.2f, 0.8f}, {0.99f, 0.8f}, {1.0f, 0.8f}, {3.0f, 2.4f}, {4.0f, 3.2f}, {5.0f, 4.0f}, {12.0f, 4.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.d);
        EXPECT_NEAR(EnemyCreature::LaserAimSpeed(c.d), c.speed, 1e-5f);
    }
}

TEST(EnemyCreature, LaserAimStepsTowardTargetWithoutOvershoot) {
    struct Case {
        float distance, dt, moved;
    };
    // Moved = min(speed x dt, d); within 0.1 the aim point stays.
    const Case rows[] = {{0.5f, 1.0f / 30.0f, 0.8f / 30.0f}, {3.0f, 1.0f / 60.0f, 2.4f / 60.0f}, {8.0f, 1.0f / 30.0f, 4.0f / 30.0f},
                         {0.2f, 1.0f, 0.2f}, {0.1f, 1.0f, 0.0f}, {0.05f, 1.0f, 0.0f}, {4.0f, 0.0f, 0.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.distance);
        // The points differ along z alone, so the distance is c.distance and overshoot can be
        // checked on one coordinate. In the row with distance 0.2 and a full second, the speed
        // would allow 0.8, but the step must stop at 0.2.
        const BXVector3 aim(1.0f, 0.0f, 2.0f), target(1.0f, 0.0f, 2.0f + c.distance);
        const BXVector3 next = EnemyCreature::StepLaserAim(aim, target, c.dt);
        EXPECT_NEAR(Length(next - aim), c.moved, 1e-5f);
        EXPECT_LE(next.z, target.z + 1e-6f);
    }
}

TEST(EnemyCreature, LaserHitsAtMostOncePerTenthAndEndsAfterFiveSeconds) {
    // Three frame rates are run, because the hit spacing must come from time and not from the
    // number of frames.
    for (const float hz : {30.0f, 60.0f, 144.0f}) {
        SCOPED_TRACE(hz);
        const float dt = 1.0f / hz;
        // The cooldown starts at 0, so the first hit falls at t = 0. A lastHit of -1 means there
        // is no earlier hit to measure from.
        float cooldown = 0.0f, timeLeft = EnemyCreature::kLaserSeconds, t = 0.0f, lastHit = -1.0f;
        uint32_t hits = 0;
        bool going = true;
        while (going) {
            if (EnemyCreature::TakeLaserHit(&cooldown)) {
                if (lastHit >= 0.0f) EXPECT_GE(t - lastHit, 0.1f - 1e-4f);
                lastHit = t;
                ++hits;
            }
            // The hit is tried before the tick, so each pass uses the cooldown left by the pass
            // before. The tick returns false when the five seconds are used up, which ends the
            // loop.
            going = EnemyCreature::LaserTick(&cooldown, &timeLeft, dt);
            t += dt;
        }
        EXPECT_NEAR(t, 5.0f, dt + 1e-4f);
        // Five seconds at 0.1 s apart give at most 50 hits. Whole frames make it fewer: at 144 Hz,
        // 0.1 s is 14.4 frames, so hits come 15 frames apart at the soonest, and 720 / 15 is 48.
        EXPECT_GE(hits, 30u);
        EXPECT_LE(hits, 50u);
    }
}

TEST(EnemyCreature, BeamDirectionOfCoincidentPointsIsTheFront) {
    const BXVector3 p(2.0f, 1.0f, -3.0f);
    // With no distance between the points there is no direction to normalise, so the front is
    // used, and it is scaled to length 1: (0, 0, 2) becomes (0, 0, 1).
    const BXVector3 d = EnemyCreature::BeamDirection(p, p, BXVector3(0.0f, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(d.x, 0.0f);
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    EXPECT_FLOAT_EQ(d.z, 1.0f);
    // When the front is zero too, some unit vector must still come back; which one is left open. A
    // plain division by the length would give NaN here.
    const BXVector3 none = EnemyCreature::BeamDirection(p, p, BXVector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(none.x) && std::isfinite(none.y) && std::isfinite(none.z));
    EXPECT_NEAR(Length(none), 1.0f, 1e-6f);
    // Distinct points give the normalised difference, and the front is ignored: (3, 0, 4) has
    // length 5, so the result is (0.6, 0, 0.8).
    const BXVector3 along = EnemyCreature::BeamDirection(p, p + BXVector3(3.0f, 0.0f, 4.0f), BXVector3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(along.x, 0.6f, 1e-6f);
    EXPECT_NEAR(along.z, 0.8f, 1e-6f);
}

TEST(EnemyCreature, LaserStopsBeyondSeventyTwoDegrees) {
    struct Case {
        float degrees;
        bool steep;
    };
    // The rows sit one degree either side of the limit, upwards and downwards, so the sign of the
    // slope must not matter.
    const Case rows[] = {{0.0f, false}, {-45.0f, false}, {71.0f, false}, {-71.0f, false}, {73.0f, true}, {-73.0f, true}, {90.0f, true}};
    const BXVector3 pos(5.0f, 3.0f, 18.0f);
    for (const Case& c : rows) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * kPi / 180.0f;
        // The end point lies 10 units away in the x-y plane, so the angle is the beam's slope
        // against the horizontal. The start is away from the origin, which catches a test on the
        // end point alone.
        const BXVector3 end = pos + BXVector3(std::cos(a) * 10.0f, std::sin(a) * 10.0f, 0.0f);
        EXPECT_EQ(EnemyCreature::LaserTooSteep(pos, end), c.steep);
    }
}

TEST(EnemyCreature, BeamEndOffsetsFollowTheStateTimer) {
    const BXVector3 aim(0.0f, 0.0f, 0.0f), dir(0.0f, 0.0f, 1.0f);
    // At time 0 the end lies 25 units along the beam, raised by 0.25 and with no sideways shift.
    const BXVector3 still = EnemyCreature::BeamEnd(aim, dir, 0.0f);
    EXPECT_NEAR(still.z, 25.0f, 1e-5f);
    EXPECT_NEAR(still.x, 0.0f, 1e-5f);
    EXPECT_NEAR(still.y, 0.25f, 1e-5f);
    const BXVector3 later = EnemyCreature::BeamEnd(aim, dir, 3.0f);
    // The sideways shift is compared by size, so its side is left open. The height follows cos(2t)
    // x 0.25, which at t = 3 is about 0.24.
    EXPECT_NEAR(std::fabs(later.x), 0.5f, 1e-5f);
    EXPECT_NEAR(later.y, std::cos(6.0f) * 0.25f, 1e-5f);
}

TEST(EnemyCreature, LungeScaleStopsShortAndIsBounded) {
    struct Case {
        float distance, displacement, max, scale;
    };
    // The scale is (distance - 0.75) / displacement, held between 0 and max: 1.75 gives 1, and 10
    // gives 9.25, cut to 3. With a displacement of 0 there is nothing to divide by, so it is max
    // beyond the stop distance and 0 within it.
    const Case rows[] = {{0.75f, 1.0f, 3.0f, 0.0f}, {0.5f, 1.0f, 3.0f, 0.0f}, {1.75f, 1.0f, 3.0f, 1.0f},
                         {10.0f, 1.0f, 3.0f, 3.0f}, {10.0f, 0.0f, 3.0f, 3.0f}, {0.7f, 0.0f, 3.0f, 0.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(EnemyCreature::LungeScale(c.distance, 0.75f, c.displacement, c.max), c.scale, 1e-4f);
    }
}

TEST(EnemyCreature, FacingRuleAtHundredTwentyDegrees) {
    struct Case {
        float degrees;
        bool ignored;
    };
    // The angle is the one between the two front vectors, and true means less than 120 degrees
    // apart. In cosines the limit is -0.5: 119 degrees gives about -0.485 and 121 degrees about
    // -0.515.
    const Case rows[] = {{0.0f, true}, {90.0f, true}, {119.0f, true}, {121.0f, false}, {180.0f, false}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * kPi / 180.0f;
        EXPECT_EQ(EnemyCreature::FacingAlike(BXVector3(0.0f, 0.0f, 1.0f), BXVector3(std::sin(a), 0.0f, std::cos(a))), c.ignored);
    }
}

TEST(EnemyCreature, GenerationsAndEssence) {
    struct Case {
        uint8_t generation, next;
        float essence;
    };
    // The generation stays at 255 instead of wrapping to 0. A wrap would make the creature count
    // as generation 0 again, the one row that gives essence.
    const Case rows[] = {{0, 1, 1.0f}, {1, 2, 0.0f}, {2, 3, 0.0f}, {254, 255, 0.0f}, {255, 255, 0.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(int(c.generation));
        EXPECT_EQ(EnemyCreature::NextGeneration(c.generation), c.next);
        EXPECT_EQ(EnemyCreature::EssenceMultForGeneration(c.generation), c.essence);
    }
}

TEST(EnemyCreature, ParameterBlockReadsAndShortBlocks) {
    std::vector<uint8_t> b = Block(EnemyCreatureParams::kSize);
    Put(b, EnemyCreatureParams::kOffStartPerched, 1);
    Put(b, EnemyCreatureParams::kOffMutationSpawner, 0x1234u);
    // Attack records are 40 bytes apart and the damage is at byte 16 of each, so 40 + 16 reaches
    // the second record.
    Put(b, EnemyCreatureParams::kOffAttacks + 40 + 16, 7);  // attack 1 damage
    Put(b, EnemyCreatureParams::kOffFX + 4 * EnemyCreatureParams::kFX_LaserEnd, 0xBEEFu);
    const EnemyCreatureParams p = EnemyCreatureParams::Read(b.data());
    EXPECT_TRUE(p.bStartPerched);
    EXPECT_EQ(p.uiMutationSpawnerCRC, 0x1234u);
    EXPECT_EQ(p.aAttacks[1].uiDamage, 7u);
    EXPECT_EQ(p.auiFX[EnemyCreatureParams::kFX_LaserEnd], 0xBEEFu);
    // A block of 0x70 bytes still holds the start-perched field but ends before the attacks and
    // effects. Those must be reported as absent, and nothing may be read past the size given in
    // the first word.
    std::vector<uint8_t> shortBlock = Block(0x70);
    Put(shortBlock, EnemyCreatureParams::kOffStartPerched, 1);
    const EnemyCreatureParams s = EnemyCreatureParams::Read(shortBlock.data());
    EXPECT_TRUE(s.bStartPerched);
    EXPECT_FALSE(s.abHasAttack[0]);
    EXPECT_EQ(s.auiFX[EnemyCreatureParams::kFX_Landing], 0xFFFFFFFFu);
    const EnemyCreatureParams none = EnemyCreatureParams::Read(nullptr);
    EXPECT_FALSE(none.bStartPerched);
}

TEST(EnemyCreatureMother, CountersLoweredByGeneration) {
    struct Case {
        int32_t count, decrease;
        uint8_t generation, result;
    };
    // The result is count - decrease x generation, held between 0 and 255. So 1 - 2 x 1 gives 0, a
    // decrease of -1 at generation 2 raises 3 to 5, and 300 gives 255 where a plain cast to a byte
    // would give 44.
    const Case rows[] = {{3, 1, 1, 2}, {3, 1, 0, 3}, {1, 2, 1, 0}, {1, 1, 5, 0}, {0, 0, 0, 0}, {-4, 0, 0, 0}, {300, 0, 0, 255}, {3, -1, 2, 5}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(EnemyCreatureMother::CountAfterGeneration(c.count, c.decrease, c.generation), c.result);
    }
}

TEST(EnemyCreatureMother, EggDirectionsAreThirtyDegreesFromHerUpAtAnyHeading) {
    const BXVector3 up(0.0f, 1.0f, 0.0f);
    for (const BXVector3& front : {BXVector3(0.0f, 0.0f, 1.0f), BXVector3(1.0f, 0.0f, 0.0f), BXVector3(-0.6f, 0.0f, 0.8f)}) {
        // The values run from 0 to 32767 and are mapped evenly onto -pi to pi. Whatever the
        // heading, the tilt from her up axis must stay at 30 degrees.
        for (const uint32_t r : {0u, 1u, 8191u, 16383u, 24575u, 32767u}) {
            SCOPED_TRACE(r);
            const float heading = EnemyCreatureMother::EggHeading(r);
            EXPECT_GE(heading, -kPi - 1e-5f);
            EXPECT_LE(heading, kPi + 1e-5f);
            const BXVector3 d = EnemyCreatureMother::EggDirection(front, up, heading);
            EXPECT_NEAR(Length(d), 1.0f, 1e-5f);
            EXPECT_NEAR(AngleDeg(d, up), 30.0f, 0.01f);
        }
    }
    // Without a turn the egg leaves over her front.
    const BXVector3 d = EnemyCreatureMother::EggDirection(BXVector3(0.0f, 0.0f, 1.0f), up, 0.0f);
    EXPECT_GT(d.z, 0.0f);
    EXPECT_NEAR(d.x, 0.0f, 1e-6f);
    EXPECT_NEAR(EnemyCreatureMother::EggHeading(0), -kPi, 1e-5f);
    EXPECT_NEAR(EnemyCreatureMother::EggHeading(32767), kPi, 1e-5f);
}

TEST(EnemyCreatureMother, LeapLandsTwoBeyondAndScalesAtMostFive) {
    struct Case {
        float distance, displacement, scale;
    };
    // The scale is (distance + 2) / displacement, held between 0 and 5: 4 + 2 over 6 gives 1, and
    // -3 + 2 is negative and gives 0. A displacement of 0 gives the maximum.
    const Case rows[] = {{4.0f, 6.0f, 1.0f}, {1.0f, 6.0f, 0.5f}, {8.0f, 2.0f, 5.0f}, {3.0f, 0.0f, 5.0f}, {-3.0f, 2.0f, 0.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.distance);
        const float s = EnemyCreatureMother::LeapScale(c.distance, c.displacement);
        EXPECT_NEAR(s, c.scale, 1e-4f);
        // The landing point can be checked just where neither limit has cut the scale; there the
        // scaled leap covers the distance plus 2.
        if (s > 0.0f && s < 5.0f) EXPECT_NEAR(s * c.displacement, c.distance + 2.0f, 1e-3f);
    }
}

TEST(EnemyEgg, LaunchSpinBounds) {
    struct Case {
        uint32_t a, b, c;
        float x, y, z;
    };
    // x runs from 0 to 2 and y and z from 1 to 2 as the input goes from 0 to 32767. Larger inputs
    // are held at the top, so 40000 gives 2.0 and not more.
    const Case rows[] = {{0, 0, 0, 0.0f, 1.0f, 1.0f}, {32767, 32767, 32767, 2.0f, 2.0f, 2.0f}, {16383, 0, 32767, 2.0f * 16383 / 32767, 1.0f, 2.0f},
                         {0xFFFFFFFFu, 40000, 0, 2.0f, 2.0f, 1.0f}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.a);
        const BUVector3 w = EnemyEgg::LaunchSpin(c.a, c.b, c.c);
        EXPECT_NEAR(w.x, c.x, 1e-5f);
        EXPECT_NEAR(w.y, c.y, 1e-5f);
        EXPECT_NEAR(w.z, c.z, 1e-5f);
    }
}

TEST(EnemyEgg, ActivationRecordCarriesZonesAndGeneration) {
    // The buffer is not initialised, so each value checked below, the 0 after the generation
    // included, has to be written by ActivationRecord.
    uint8_t r[20];
    EnemyEgg::ActivationRecord(0x11u, 0x22u, 2, r);
    uint32_t w[4];
    std::memcpy(w, r, 16);
    EXPECT_EQ(w[0], 0xFFFFFFFFu);
    EXPECT_EQ(w[1], 0xFFFFFFFFu);
    EXPECT_EQ(w[2], 0x11u);
    EXPECT_EQ(w[3], 0x22u);
    EXPECT_EQ(r[16], 2);
    EXPECT_EQ(r[17], 0);
}

TEST(EnemyEgg, ParameterBlock) {
    std::vector<uint8_t> b = Block(EnemyEggParams::kSize);
    Put(b, EnemyEggParams::kOffSpawner, 0x5150u);
    // A NaN in the block must be read as 0, so that it cannot spread through the egg's motion.
    const float nan = std::nanf("");
    std::memcpy(&b[EnemyEggParams::kOffRestitution], &nan, 4);
    const EnemyEggParams p = EnemyEggParams::Read(b.data());
    EXPECT_EQ(p.uiSpawnerCRC, 0x5150u);
    EXPECT_EQ(p.fRestitution, 0.0f);
    // A block that ends where the projectile's own parameters end has no egg fields, so the
    // spawner is 0xFFFFFFFF and not 0. The temporary block lives until the end of this statement,
    // long enough for Read.
    const EnemyEggParams s = EnemyEggParams::Read(Block(SimpleProjectileParams::kSize).data());
    EXPECT_EQ(s.uiSpawnerCRC, 0xFFFFFFFFu);
}

TEST(EnemyGrenade, FuseGuardAcceptsOnlyInactiveAndExploding) {
    struct Case {
        uint32_t current, requested;
        bool accepted;
    };
    // From 3, the fuse, and from 5, exploding, the rows accept just 0 and 5. From other states a
    // request passes, as 4 to 3 does.
    const Case rows[] = {{1, 3, true},  {1, 4, true},  {0, 1, true},  {3, 0, true},  {3, 5, true},  {3, 3, false},
                         {3, 1, false}, {3, 4, false}, {5, 0, true},  {5, 3, false}, {5, 5, true},  {4, 3, true}};
    for (const Case& c : rows) {
        // The trace shows both states as one number: 34 is a request for 4 while in 3.
        SCOPED_TRACE(c.current * 10 + c.requested);
        EXPECT_EQ(EnemyGrenade::AcceptsState(c.current, c.requested), c.accepted);
    }
}

TEST(EnemyGrenade, ParameterBlockModes) {
    struct Case {
        uint32_t mode, read;
    };
    // Modes 0 to 3 are kept and anything above is read as 0.
    const Case rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : rows) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> b = Block(EnemyGrenadeParams::kSize);
        Put(b, EnemyGrenadeParams::kOffMode, c.mode);
        EXPECT_EQ(EnemyGrenadeParams::Read(b.data()).uiMode, c.read);
    }
    // This block ends exactly where the mode would begin, so the mode has to come from the default
    // and not from the bytes behind the block.
    EXPECT_EQ(EnemyGrenadeParams::Read(Block(EnemyGrenadeParams::kOffMode).data()).uiMode, 0u);
    EXPECT_EQ(EnemyGrenadeParams::Read(nullptr).uiLandingFXCRC, 0xFFFFFFFFu);
}

}  // namespace creaturetests
