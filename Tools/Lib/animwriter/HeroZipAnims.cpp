// The hero's web-zip and perch animations.
#include "Tools/Lib/animwriter/HeroZipAnims.h"

#include <string>

namespace tools {

namespace {

// A pose: the right arm raised (radians forward, toward the zip point), the left arm, the
// knees bent, the pelvis lowered.
struct HeroZipPose {
    float rightArm = 0.0f;
    float leftArm = 0.0f;
    float knees = 0.0f;
    // Taken off the pelvis height in the units of the bone positions, while the other three fields
    // are angles in radians.
    float crouch = 0.0f;
};

// A full-body clip from pose a to b over its length.
AnimClip HeroZipClip(const std::string& name, float duration, HeroZipPose a, HeroZipPose b) {
    // The callback fills key k with a linear mix of two poses: s = 0 gives `from` and s = 1 gives
    // `to`. Bones it does not set, such as the head and the feet, keep what HeroBlendClip put
    // there.
    return HeroBlendClip(name, duration, {a, b}, [](AnimClip& clip, size_t k, const HeroZipPose& from, const HeroZipPose& to, float s) {
        const float right = from.rightArm + (to.rightArm - from.rightArm) * s;
        const float left = from.leftArm + (to.leftArm - from.leftArm) * s;
        const float knees = from.knees + (to.knees - from.knees) * s;
        const float crouch = from.crouch + (to.crouch - from.crouch) * s;
        // Poses store a raise as a positive angle and the bone turns the other way about X, so the
        // 2.6 of kHZReach becomes a rotation of -2.6.
        clip.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -right);
        clip.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -left);
        clip.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f);
        clip.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.4f);
        for (const uint32_t thigh : {kHeroBone_ThighR, kHeroBone_ThighL}) clip.bones[thigh].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees);
        // The shin's turn adds to the thigh's about the same axis, so the factor of 1.5 folds it
        // back past the thigh: at knees = 1.0 the thigh turns 1.0 and the shin -1.5, which leaves
        // the shin at -0.5 overall.
        for (const uint32_t shin : {kHeroBone_ShinR, kHeroBone_ShinL}) clip.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, -1.5f * knees);
        clip.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f * knees);
        // The rotations above are overwritten, but the height is lowered from the value already in
        // the key, so that value has to be the rest position and a key must pass here once.
        // Standing up from kHZCrouch, the drop goes from 0.45 through 0.225 at s = 0.5 to 0.
        clip.bones[kHeroBone_Pelvis].pos[k].y -= crouch;
    });
}

constexpr HeroZipPose kHZStand{0.0f, 0.0f, 0.0f, 0.0f};
constexpr HeroZipPose kHZReach{2.6f, 0.6f, 0.4f, 0.0f};
constexpr HeroZipPose kHZPull{2.2f, 1.0f, 0.9f, 0.0f};
constexpr HeroZipPose kHZCrouch{0.6f, 0.6f, 1.0f, 0.45f};
constexpr HeroZipPose kHZSpread{1.4f, 1.4f, 0.3f, 0.0f};

}  // namespace

std::vector<AnimClip> HeroZipClips() {
    // Two entries are picked by position below: HeroZipMotion has to stay at index 1 and
    // HeroGetOffPerch last. Clips with the same pose at both ends, such as HeroZipArm, hold still
    // for their whole length.
    std::vector<AnimClip> clips = {
        HeroZipClip("HeroZipBody", 1.0f, kHZReach, kHZPull),
        HeroZipClip("HeroZipMotion", kHeroZipMotionLength, kHZReach, kHZPull),
        HeroZipClip("HeroZipArm", kHeroZipMotionLength, kHZReach, kHZReach),
        HeroZipClip("HeroZipKick", 0.5f, kHZPull, kHZSpread),
        HeroZipClip("HeroZipLandIdle", 0.5f, kHZCrouch, kHZStand),
        HeroZipClip("HeroPerchLand", 0.4f, kHZPull, kHZCrouch),
        HeroZipClip("HeroZipRelease", 0.5f, kHZPull, kHZSpread),
        HeroZipClip("HeroZipLeap", 0.5f, kHZCrouch, kHZSpread),
        HeroZipClip("HeroPerchIdle", 1.0f, kHZCrouch, kHZCrouch),
        HeroZipClip("HeroCrouchTurn", 0.4f, kHZCrouch, kHZCrouch),
        HeroZipClip("HeroGetOffPerch", kHeroGetOffLength, kHZCrouch, kHZSpread),
    };
    // The length resources: the motion and the get-off again under the CRCs the hero reads; the
    // get-off's final root offset 1.2 m forward and 0.3 m down.
    AnimClip motion = clips[1], getOff = clips.back();
    motion.name = "HeroZipMotionLength";
    // The copy needs its own CRC next to its new name, since the hero finds the length by this
    // constant and not through a cue.
    motion.crc = kHeroZipMotionLengthCRC;
    getOff.name = "HeroGetOffLength";
    getOff.crc = kHeroGetOffLengthCRC;
    // Set on the copy alone; the HeroGetOffPerch clip that the cue plays keeps the final offset it
    // was built with.
    getOff.finalPos = AnimVec3{0.0f, -0.3f, 1.2f};
    clips.push_back(motion);
    clips.push_back(getOff);
    return clips;
}

// The third argument has to match a clip name from HeroZipClips. Sixteen cues share eleven clips:
// the long zips down and up reuse HeroZipMotion, the short ones HeroZipArm, and both release slots
// HeroZipRelease.
std::vector<PakResource> HeroZipCues() {
    // In slot order.
    return {HeroCue(kHeroSlot_ZipBody, "HeroZipBodyCue", "HeroZipBody"),
            HeroCue(kHeroSlot_ZipMotion, "HeroZipMotionCue", "HeroZipMotion"),
            HeroCue(kHeroSlot_ZipArm, "HeroZipArmCue", "HeroZipArm"),
            HeroCue(kHeroSlot_ZipDownLong, "HeroZipDownLongCue", "HeroZipMotion"),
            HeroCue(kHeroSlot_ZipDownShort, "HeroZipDownShortCue", "HeroZipArm"),
            HeroCue(kHeroSlot_ZipUpLong, "HeroZipUpLongCue", "HeroZipMotion"),
            HeroCue(kHeroSlot_ZipUpShort, "HeroZipUpShortCue", "HeroZipArm"),
            HeroCue(kHeroSlot_ZipKick, "HeroZipKickCue", "HeroZipKick"),
            HeroCue(kHeroSlot_ZipLandIdle, "HeroZipLandIdleCue", "HeroZipLandIdle"),
            HeroCue(kHeroSlot_PerchLand, "HeroPerchLandCue", "HeroPerchLand"),
            HeroCue(kHeroSlot_ZipRelease, "HeroZipReleaseCue", "HeroZipRelease"),
            HeroCue(kHeroSlot_ZipLeap, "HeroZipLeapCue", "HeroZipLeap"),
            HeroCue(kHeroSlot_PerchIdle, "HeroPerchIdleCue", "HeroPerchIdle"),
            HeroCue(kHeroSlot_CrouchTurn, "HeroCrouchTurnCue", "HeroCrouchTurn"),
            HeroCue(kHeroSlot_ZipRelease2, "HeroZipRelease2Cue", "HeroZipRelease"),
            HeroCue(kHeroSlot_GetOffPerch, "HeroGetOffPerchCue", "HeroGetOffPerch")};
}

}  // namespace tools
