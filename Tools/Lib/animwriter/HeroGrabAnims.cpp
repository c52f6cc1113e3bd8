// The hero's web-climb, web-grab and throw animations.
#include "Tools/Lib/animwriter/HeroGrabAnims.h"

#include <string>

#include "Tools/Lib/animwriter/HeroSwingAnims.h"

namespace tools {

namespace {

// Bones of the hero's skeleton (HeroModel's order) that the poses move.
enum : uint32_t {
    kHG_Pelvis = 1, kHG_Chest = 3, kHG_UpperArmR = 5, kHG_ForearmR = 6, kHG_UpperArmL = 9, kHG_ForearmL = 10,
    kHG_ThighR = 13, kHG_ShinR = 14, kHG_ThighL = 16, kHG_ShinL = 17
};

// Arms raised forward (radians), the right leg's kick (forward), the knees bent.
struct HeroGrabPose {
    float rightArm = 0.0f;
    float leftArm = 0.0f;
    float kick = 0.0f;
    float knees = 0.0f;
};

AnimClip HeroGrabClip(const std::string& name, float duration, HeroGrabPose a, HeroGrabPose b) {
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    AnimClip clip = HeroRestClip(name, duration, times);
    for (size_t k = 0; k < times.size(); ++k) {
        const float u = times[k] / duration;
        const float s = u * u * (3.0f - 2.0f * u);
        auto mix = [s](float x, float y) { return x + (y - x) * s; };
        const float knees = mix(a.knees, b.knees), kick = mix(a.kick, b.kick);
        clip.bones[kHG_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(a.rightArm, b.rightArm));
        clip.bones[kHG_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(a.leftArm, b.leftArm));
        clip.bones[kHG_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f);
        clip.bones[kHG_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f);
        clip.bones[kHG_ThighR].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees + kick);
        clip.bones[kHG_ThighL].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees);
        for (const uint32_t shin : {kHG_ShinR, kHG_ShinL}) clip.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, -1.2f * knees);
        clip.bones[kHG_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f * knees);
    }
    clip.sphere = true;
    return clip;
}

AnimClip WithEvent(AnimClip clip, const char* name, float time) {
    AnimClipEvent e;
    e.time = time;
    e.name = name;
    clip.events.push_back(e);
    return clip;
}

constexpr HeroGrabPose kHGStand{0.0f, 0.0f, 0.0f, 0.0f};
constexpr HeroGrabPose kHGReach{1.6f, 1.6f, 0.0f, 0.2f};
constexpr HeroGrabPose kHGPull{0.6f, 0.6f, 0.0f, 0.4f};
constexpr HeroGrabPose kHGHold{1.0f, 0.2f, 0.0f, 0.2f};
constexpr HeroGrabPose kHGUp{2.8f, 2.8f, 0.0f, 0.3f};
constexpr HeroGrabPose kHGWindUp{0.4f, 0.8f, -0.6f, 0.3f};
constexpr HeroGrabPose kHGKick{0.2f, 1.0f, 1.5f, 0.1f};

}  // namespace

std::vector<AnimClip> HeroGrabClips() {
    // The web climb: both hands up the line, the body drawn up 3 m by the pelvis (root motion).
    AnimClip climb = HeroGrabClip("HeroWebClimb", kHeroWebClimbLength, kHGUp, kHGUp);
    climb.flags = 0x2;
    climb.moveBone = kHG_Pelvis;
    for (size_t k = 0; k < climb.bones[kHG_Pelvis].times.size(); ++k) {
        climb.bones[kHG_Pelvis].pos[k].y += kHeroWebClimbRise * climb.bones[kHG_Pelvis].times[k] / kHeroWebClimbLength;
    }
    climb.finalPos = AnimVec3{0.0f, kHeroWebClimbRise, 0.0f};
    return {
        WithEvent(climb, kHeroSwingRopeEvent, kHeroSwingRopeEventTime),
        WithEvent(HeroGrabClip("HeroGrabBody", 0.6f, kHGReach, kHGPull), kHeroSwingRopeEvent, 0.15f),
        HeroGrabClip("HeroGrabSource", 0.5f, kHGReach, kHGPull),
        HeroGrabClip("HeroGrabNothing", 0.5f, kHGReach, kHGStand),
        HeroGrabClip("HeroGrabPull", 0.5f, kHGReach, kHGPull),
        HeroGrabClip("HeroGrabThrow", 0.4f, kHGPull, kHGReach),
        HeroGrabClip("HeroGrabThrowOut", 0.4f, kHGReach, kHGStand),
        HeroGrabClip("HeroKickIn", 0.4f, kHGHold, kHGWindUp),
        WithEvent(HeroGrabClip("HeroKick", 0.4f, kHGWindUp, kHGKick), kHeroKickThrowEvent, 0.2f),
        HeroGrabClip("HeroKickOut", 0.4f, kHGKick, kHGStand),
        HeroGrabClip("HeroThrowAim", 0.4f, kHGHold, kHGReach),
    };
}

std::vector<PakResource> HeroGrabCues() {
    // In slot order.
    return {HeroCue(kHeroSlot_GrabBody, "HeroGrabBodyCue", "HeroGrabBody"),
            HeroCue(kHeroSlot_GrabSource, "HeroGrabSourceCue", "HeroGrabSource"),
            HeroCue(kHeroSlot_WebClimb, "HeroWebClimbCue", "HeroWebClimb"),
            HeroCue(kHeroSlot_GrabNothing, "HeroGrabNothingCue", "HeroGrabNothing"),
            HeroCue(kHeroSlot_AerialGrabNear, "HeroAerialGrabNearCue", "HeroGrabPull"),
            HeroCue(kHeroSlot_AerialGrabFar, "HeroAerialGrabFarCue", "HeroGrabPull"),
            HeroCue(kHeroSlot_AerialThrow, "HeroAerialThrowCue", "HeroGrabThrow"),
            HeroCue(kHeroSlot_AerialThrowOut, "HeroAerialThrowOutCue", "HeroGrabThrowOut"),
            HeroCue(kHeroSlot_PullNear, "HeroPullNearCue", "HeroGrabPull"),
            HeroCue(kHeroSlot_PullFar, "HeroPullFarCue", "HeroGrabPull"),
            HeroCue(kHeroSlot_ThrowNear, "HeroThrowNearCue", "HeroGrabThrow"),
            HeroCue(kHeroSlot_ThrowFar, "HeroThrowFarCue", "HeroGrabThrow"),
            HeroCue(kHeroSlot_KickIn, "HeroKickInCue", "HeroKickIn"),
            HeroCue(kHeroSlot_Kick, "HeroKickCue", "HeroKick"),
            HeroCue(kHeroSlot_KickOut, "HeroKickOutCue", "HeroKickOut"),
            HeroCue(kHeroSlot_ThrowOut, "HeroThrowOutCue", "HeroGrabThrowOut"),
            HeroCue(kHeroSlot_TargetIn, "HeroTargetInCue", "HeroThrowAim"),
            HeroCue(kHeroSlot_TargetOut, "HeroTargetOutCue", "HeroGrabThrowOut"),
            HeroCue(kHeroSlot_TargetLeft, "HeroTargetLeftCue", "HeroThrowAim"),
            HeroCue(kHeroSlot_TargetRight, "HeroTargetRightCue", "HeroThrowAim")};
}

}  // namespace tools
