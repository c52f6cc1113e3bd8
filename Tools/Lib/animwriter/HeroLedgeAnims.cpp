// The hero's ledge animations.
#include "Tools/Lib/animwriter/HeroLedgeAnims.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tools {

namespace {

// Poses the walker's skeleton key by key for four ledge clips and pairs each clip with the cue
// that plays it. Each builder takes key times and a rest clip, then overwrites the limb rotations
// through one shared balance pose. The run goes on to replace the legs and chest with a stride,
// while the other three keep the balance pose on every key. Cues refer to clips by name string, so
// a clip renamed in one list must be renamed in the other.
constexpr float kHLPi = 3.14159265f;

// The arms held out to the sides (radians from hanging), the knees bent, the pelvis lowered.
void HeroLedgeBalance(AnimClip& c, size_t k, float arms, float knees, float crouch) {
    c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(0, 0, 1, -arms);
    c.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(0, 0, 1, arms);
    c.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f);
    c.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f);
    for (const uint32_t thigh : {kHeroBone_ThighR, kHeroBone_ThighL}) c.bones[thigh].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees);
    // The shin's turn adds to its thigh's: with knees at 0.9 the thigh turns 0.9 and the shin
    // -1.35, leaving the shin 0.45 radians past its rest direction the other way.
    for (const uint32_t shin : {kHeroBone_ShinR, kHeroBone_ShinL}) c.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, -1.5f * knees);
    c.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f * knees);
    // Subtracts from the position already in the key, unlike the rotations, which are overwritten;
    // a second call on the same key would lower the pelvis twice.
    c.bones[kHeroBone_Pelvis].pos[k].y -= crouch;
}

// The run along the beam: short quick steps on one line, the arms out, the body low.
AnimClip HeroLedgeRunClip() {
    const std::vector<float> times = HeroAnimTimes(kHeroLedgeRunCycle, 1);
    AnimClip c = HeroRestClip("HeroLedgeRun", kHeroLedgeRunCycle, times);
    for (size_t k = 0; k < times.size(); ++k) {
        const float p = 2.0f * kHLPi * times[k] / kHeroLedgeRunCycle;
        // Must come before the leg and chest keys below, which replace the ones it writes. The
        // arms sway twice a cycle, between 1.1 and 1.3 radians.
        HeroLedgeBalance(c, k, 1.2f + 0.1f * std::sin(2.0f * p), 0.0f, 0.08f);
        const float thigh[2] = {0.5f * std::sin(p), -0.5f * std::sin(p)};
        // Each shin bends beyond 0.15 only during its own half of the cycle: at p = 0 the right is
        // at -0.75 and the left at -0.15, and at half a cycle they swap.
        const float bend[2] = {-(0.15f + 0.6f * std::max(0.0f, std::cos(p))), -(0.15f + 0.6f * std::max(0.0f, -std::cos(p)))};
        c.bones[kHeroBone_ThighR].rot[k] = HeroAnimAxisAngle(1, 0, 0, thigh[0]);
        c.bones[kHeroBone_ThighL].rot[k] = HeroAnimAxisAngle(1, 0, 0, thigh[1]);
        c.bones[kHeroBone_ShinR].rot[k] = HeroAnimAxisAngle(1, 0, 0, bend[0]);
        c.bones[kHeroBone_ShinL].rot[k] = HeroAnimAxisAngle(1, 0, 0, bend[1]);
        c.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, -0.15f);
    }
    c.sphere = true;
    return c;
}

// A held pose: the arms out, the knees bent by `knees`, the pelvis `crouch` lower.
AnimClip HeroLedgePoseClip(const std::string& name, float duration, float arms, float knees, float crouch) {
    const std::vector<float> times = HeroAnimTimes(duration, 2);
    AnimClip c = HeroRestClip(name, duration, times);
    for (size_t k = 0; k < times.size(); ++k) HeroLedgeBalance(c, k, arms, knees, crouch);
    c.sphere = true;
    return c;
}

}  // namespace

std::vector<AnimClip> HeroLedgeClips() {
    // The turn clips hold still as well; they differ from the idle in length and in how far the
    // joints are set.
    return {HeroLedgeRunClip(), HeroLedgePoseClip("HeroLedgeIdle", 1.0f, 1.0f, 0.9f, 0.4f),
            HeroLedgePoseClip("HeroLedgeIdleTurn", kHeroLedgeIdleTurn, 1.3f, 0.9f, 0.4f),
            HeroLedgePoseClip("HeroLedgeRunTurn", kHeroLedgeTurn, 1.4f, 0.5f, 0.2f)};
}

std::vector<PakResource> HeroLedgeCues() {
    // In slot order.
    return {HeroCue(kHeroSlot_LedgeRun, "HeroLedgeRunCue", "HeroLedgeRun"),
            HeroCue(kHeroSlot_LedgeIdle, "HeroLedgeIdleCue", "HeroLedgeIdle"),
            HeroCue(kHeroSlot_LedgeIdleTurn, "HeroLedgeIdleTurnCue", "HeroLedgeIdleTurn"),
            HeroCue(kHeroSlot_LedgeRunTurn, "HeroLedgeRunTurnCue", "HeroLedgeRunTurn")};
}

}  // namespace tools
