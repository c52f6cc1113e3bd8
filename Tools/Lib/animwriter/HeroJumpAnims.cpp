// The hero's jump, fall and landing animations.
#include "Tools/Lib/animwriter/HeroJumpAnims.h"

#include <cmath>
#include <string>

namespace tools {

namespace {

// A pose of the walker: how far the legs are tucked (0 standing, 1 knees up), the arms raised
// (radians forward), the pelvis lowered (a crouch, metres).
struct HeroJumpPose {
    float tuck = 0.0f;
    float arms = 0.0f;
    float crouch = 0.0f;
};

// A full-body clip moving from pose `a` through `b` (at mid-length) to `c`.
AnimClip HeroJumpClip(const std::string& name, float duration, HeroJumpPose a, HeroJumpPose b, HeroJumpPose c) {
    return HeroBlendClip(name, duration, {a, b, c}, [](AnimClip& clip, size_t k, const HeroJumpPose& from, const HeroJumpPose& to, float s) {
        const float tuck = from.tuck + (to.tuck - from.tuck) * s;
        const float arms = from.arms + (to.arms - from.arms) * s;
        const float crouch = from.crouch + (to.crouch - from.crouch) * s;
        // (A bone's key turns its offset as q v q*: a positive turn about x tips a bone that
        // points down toward the back, one that points up toward the front.) The thighs come up
        // in front, the shins fold back under them, the feet stay level.
        for (const uint32_t thigh : {kHeroBone_ThighR, kHeroBone_ThighL}) clip.bones[thigh].rot[k] = HeroAnimAxisAngle(1, 0, 0, -1.1f * tuck);
        for (const uint32_t shin : {kHeroBone_ShinR, kHeroBone_ShinL}) clip.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, 1.6f * tuck);
        for (const uint32_t foot : {kHeroBone_FootR, kHeroBone_FootL}) clip.bones[foot].rot[k] = HeroAnimAxisAngle(1, 0, 0, -0.5f * tuck);
        clip.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -arms);
        clip.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -arms);
        for (const uint32_t forearm : {kHeroBone_ForearmR, kHeroBone_ForearmL}) {
            clip.bones[forearm].rot[k] = HeroAnimAxisAngle(1, 0, 0, -(0.3f + 0.5f * tuck));
        }
        clip.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f * tuck);
        clip.bones[kHeroBone_Pelvis].pos[k].y -= crouch;
    });
}

constexpr HeroJumpPose kHJStand{0.0f, 0.0f, 0.0f};
constexpr HeroJumpPose kHJTuck{1.0f, 1.2f, 0.0f};
constexpr HeroJumpPose kHJHalfTuck{0.5f, 0.8f, 0.0f};
constexpr HeroJumpPose kHJSpread{0.25f, 1.6f, 0.0f};
constexpr HeroJumpPose kHJCrouch{0.45f, 0.4f, 0.25f};
constexpr HeroJumpPose kHJDeepCrouch{0.7f, 0.6f, 0.4f};

}  // namespace

std::vector<AnimClip> HeroJumpClips() {
    std::vector<AnimClip> clips = {
        // Take-off: the legs draw up into the tuck.
        HeroJumpClip("HeroJump", kHeroJumpClipLength, kHJHalfTuck, kHJTuck, kHJTuck),
        // Past the top: the legs open toward the ground.
        HeroJumpClip("HeroJumpOut", 0.45f, kHJTuck, kHJHalfTuck, kHJSpread),
        // The double jump: a deeper tuck and back.
        HeroJumpClip("HeroDoubleJump", kHeroDoubleJumpClipLength, kHJSpread, kHJTuck, kHJHalfTuck),
        HeroJumpClip("HeroFailJump", 0.5f, kHJCrouch, kHJHalfTuck, kHJStand),
        // The fall loop (starts and ends in the same pose) and the short fall.
        HeroJumpClip("HeroFallLoop", 0.6f, kHJSpread, kHJHalfTuck, kHJSpread),
        HeroJumpClip("HeroShortFall", 0.45f, kHJStand, kHJHalfTuck, kHJSpread),
        // Landings: down into the crouch and up again.
        HeroJumpClip("HeroLand", 0.5f, kHJCrouch, kHJCrouch, kHJStand),
        HeroJumpClip("HeroLandToRun", 0.45f, kHJCrouch, kHJHalfTuck, kHJStand),
        HeroJumpClip("HeroLandMoving", 0.45f, kHJCrouch, kHJStand, kHJStand),
        // The long fall: its end before the ground, the heavy landing and its recovery.
        HeroJumpClip("HeroLongFallEnd", 0.5f, kHJSpread, kHJHalfTuck, kHJHalfTuck),
        HeroJumpClip("HeroLandLong", 0.8f, kHJDeepCrouch, kHJDeepCrouch, kHJCrouch),
        HeroJumpClip("HeroLandLongOut", 0.5f, kHJCrouch, kHJCrouch, kHJStand),
    };
    // The length resources: the jump and double jump again under the names the hero reads.
    AnimClip jumpLength = clips[0], doubleLength = clips[2];
    jumpLength.name = "HeroJumpLength";
    jumpLength.crc = kHeroJumpLengthCRC;
    doubleLength.name = "HeroDoubleJumpLength";
    doubleLength.crc = kHeroDoubleJumpLengthCRC;
    clips.push_back(jumpLength);
    clips.push_back(doubleLength);
    return clips;
}

std::vector<PakResource> HeroJumpCues() {
    // In slot order.
    return {HeroCue(kHeroSlot_Jump, "HeroJumpCue", "HeroJump"),
            HeroCue(kHeroSlot_JumpOut, "HeroJumpOutCue", "HeroJumpOut"),
            HeroCue(kHeroSlot_DoubleJump, "HeroDoubleJumpCue", "HeroDoubleJump"),
            HeroCue(kHeroSlot_FailJump, "HeroFailJumpCue", "HeroFailJump"),
            HeroCue(kHeroSlot_FallLoop, "HeroFallLoopCue", "HeroFallLoop"),
            HeroCue(kHeroSlot_ShortFall, "HeroShortFallCue", "HeroShortFall"),
            HeroCue(kHeroSlot_Land, "HeroLandCue", "HeroLand"),
            HeroCue(kHeroSlot_LandToRun, "HeroLandToRunCue", "HeroLandToRun"),
            HeroCue(kHeroSlot_LandCombat, "HeroLandCombatCue", "HeroLand"),
            HeroCue(kHeroSlot_LongFallEnd, "HeroLongFallEndCue", "HeroLongFallEnd"),
            HeroCue(kHeroSlot_LandLong, "HeroLandLongCue", "HeroLandLong"),
            HeroCue(kHeroSlot_LandLongOut, "HeroLandLongOutCue", "HeroLandLongOut"),
            HeroCue(kHeroSlot_LandMoving, "HeroLandMovingCue", "HeroLandMoving")};
}

}  // namespace tools
