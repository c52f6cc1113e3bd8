// The hero's web-zip and perch animations.
#include "Tools/Lib/animwriter/HeroZipAnims.h"

#include <string>

namespace tools {

namespace {

// Bones of the hero's skeleton (HeroModel's order) that the poses move.
enum : uint32_t {
    kHZ_Pelvis = 1, kHZ_Chest = 3, kHZ_UpperArmR = 5, kHZ_ForearmR = 6, kHZ_UpperArmL = 9, kHZ_ForearmL = 10,
    kHZ_ThighR = 13, kHZ_ShinR = 14, kHZ_ThighL = 16, kHZ_ShinL = 17
};

// A pose: the right arm raised (radians forward, toward the zip point), the left arm, the
// knees bent, the pelvis lowered.
struct HeroZipPose {
    float rightArm = 0.0f;
    float leftArm = 0.0f;
    float knees = 0.0f;
    float crouch = 0.0f;
};

// A full-body clip from pose a to b over its length (smoothstep); keys every frame.
AnimClip HeroZipClip(const std::string& name, float duration, HeroZipPose a, HeroZipPose b) {
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    AnimClip clip = HeroRestClip(name, duration, times);
    for (size_t k = 0; k < times.size(); ++k) {
        const float u = times[k] / duration;
        const float s = u * u * (3.0f - 2.0f * u);
        const float right = a.rightArm + (b.rightArm - a.rightArm) * s;
        const float left = a.leftArm + (b.leftArm - a.leftArm) * s;
        const float knees = a.knees + (b.knees - a.knees) * s;
        const float crouch = a.crouch + (b.crouch - a.crouch) * s;
        clip.bones[kHZ_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -right);
        clip.bones[kHZ_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -left);
        clip.bones[kHZ_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f);
        clip.bones[kHZ_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.4f);
        for (const uint32_t thigh : {kHZ_ThighR, kHZ_ThighL}) clip.bones[thigh].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees);
        for (const uint32_t shin : {kHZ_ShinR, kHZ_ShinL}) clip.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, -1.5f * knees);
        clip.bones[kHZ_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f * knees);
        clip.bones[kHZ_Pelvis].pos[k].y -= crouch;
    }
    clip.sphere = true;
    return clip;
}

constexpr HeroZipPose kHZStand{0.0f, 0.0f, 0.0f, 0.0f};
constexpr HeroZipPose kHZReach{2.6f, 0.6f, 0.4f, 0.0f};
constexpr HeroZipPose kHZPull{2.2f, 1.0f, 0.9f, 0.0f};
constexpr HeroZipPose kHZCrouch{0.6f, 0.6f, 1.0f, 0.45f};
constexpr HeroZipPose kHZSpread{1.4f, 1.4f, 0.3f, 0.0f};

}  // namespace

std::vector<AnimClip> HeroZipClips() {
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
    motion.crc = kHeroZipMotionLengthCRC;
    getOff.name = "HeroGetOffLength";
    getOff.crc = kHeroGetOffLengthCRC;
    getOff.finalPos = AnimVec3{0.0f, -0.3f, 1.2f};
    clips.push_back(motion);
    clips.push_back(getOff);
    return clips;
}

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
