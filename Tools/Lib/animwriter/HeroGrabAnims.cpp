// The hero's web-climb, web-grab and throw animations.
#include "Tools/Lib/animwriter/HeroGrabAnims.h"

#include <string>

#include "Tools/Lib/animwriter/HeroSwingAnims.h"

namespace tools {

namespace {

// Arms raised forward (radians), the right leg's kick (forward), the knees bent.
struct HeroGrabPose {
    float rightArm = 0.0f;
    float leftArm = 0.0f;
    // Added to the right thigh alone, so the left leg keeps the plain knee bend during a kick.
    float kick = 0.0f;
    // One value drives both thighs, both shins and a slight pitch of the chest, so a crouch stays
    // in proportion.
    float knees = 0.0f;
};

// Builds a clip that blends from pose `a` to pose `b`. The callback writes the rotations of key
// `k` at blend share `s`; passing the same pose twice gives a still body, as the web climb does.
AnimClip HeroGrabClip(const std::string& name, float duration, HeroGrabPose a, HeroGrabPose b) {
    return HeroBlendClip(name, duration, {a, b}, [](AnimClip& clip, size_t k, const HeroGrabPose& from, const HeroGrabPose& to, float s) {
        auto mix = [s](float x, float y) { return x + (y - x) * s; };
        const float knees = mix(from.knees, to.knees), kick = mix(from.kick, to.kick);
        // The arm angles are negated because a positive turn about x tips a hanging bone toward
        // the back, while the pose counts forward as positive.
        clip.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.rightArm, to.rightArm));
        clip.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -mix(from.leftArm, to.leftArm));
        // The elbows keep one fixed bend in every pose, so they cannot jump where one clip follows
        // another.
        clip.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f);
        clip.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.3f);
        clip.bones[kHeroBone_ThighR].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees + kick);
        clip.bones[kHeroBone_ThighL].rot[k] = HeroAnimAxisAngle(1, 0, 0, knees);
        // The shins turn back slightly more than the thighs bend: knees of 0.4 give thighs 0.4 and
        // shins -0.48. The kick is left out, so the right shin is carried along with its thigh.
        for (const uint32_t shin : {kHeroBone_ShinR, kHeroBone_ShinL}) clip.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, -1.2f * knees);
        clip.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f * knees);
    });
}

// The values follow the field order: right arm, left arm, kick, knees. Clips meant to follow each
// other share a pose at the join (the kick runs hold, wind-up, kick, stand), so changing one pose
// alters each clip that starts or ends in it.
constexpr HeroGrabPose kHGStand{0.0f, 0.0f, 0.0f, 0.0f};
constexpr HeroGrabPose kHGReach{1.6f, 1.6f, 0.0f, 0.2f};
constexpr HeroGrabPose kHGPull{0.6f, 0.6f, 0.0f, 0.4f};
constexpr HeroGrabPose kHGHold{1.0f, 0.2f, 0.0f, 0.2f};
constexpr HeroGrabPose kHGUp{2.8f, 2.8f, 0.0f, 0.3f};
constexpr HeroGrabPose kHGWindUp{0.4f, 0.8f, -0.6f, 0.3f};
// From the wind-up, the right thigh's angle goes from 0.3 - 0.6 = -0.3 to 0.1 + 1.5 = 1.6, while
// the left only eases from 0.3 to 0.1.
constexpr HeroGrabPose kHGKick{0.2f, 1.0f, 1.5f, 0.1f};

}  // namespace

std::vector<AnimClip> HeroGrabClips() {
    // The web climb: both hands up the line, the body drawn up 3 m by the pelvis (root motion).
    AnimClip climb = HeroGrabClip("HeroWebClimb", kHeroWebClimbLength, kHGUp, kHGUp);
    // Set together with `moveBone` and `finalPos`, as for the crawl's climb onto a roof; the three
    // describe the root motion and belong together.
    climb.flags = 0x2;
    climb.moveBone = kHeroBone_Pelvis;
    for (size_t k = 0; k < climb.bones[kHeroBone_Pelvis].times.size(); ++k) {
        // Adds to the rest height instead of replacing it. The rise is linear in time: the key at
        // 0.5 s is lifted 1.5 m.
        climb.bones[kHeroBone_Pelvis].pos[k].y += kHeroWebClimbRise * climb.bones[kHeroBone_Pelvis].times[k] / kHeroWebClimbLength;
    }
    // Must equal the lift at the clip's end, so it uses the same constant as the keys.
    climb.finalPos = AnimVec3{0.0f, kHeroWebClimbRise, 0.0f};
    return {
        HeroClipWithEvent(climb, kHeroSwingRopeEvent, kHeroSwingRopeEventTime),
        HeroClipWithEvent(HeroGrabClip("HeroGrabBody", 0.6f, kHGReach, kHGPull), kHeroSwingRopeEvent, 0.15f),
        HeroGrabClip("HeroGrabSource", 0.5f, kHGReach, kHGPull),
        HeroGrabClip("HeroGrabNothing", 0.5f, kHGReach, kHGStand),
        HeroGrabClip("HeroGrabPull", 0.5f, kHGReach, kHGPull),
        HeroGrabClip("HeroGrabThrow", 0.4f, kHGPull, kHGReach),
        HeroGrabClip("HeroGrabThrowOut", 0.4f, kHGReach, kHGStand),
        HeroGrabClip("HeroKickIn", 0.4f, kHGHold, kHGWindUp),
        HeroClipWithEvent(HeroGrabClip("HeroKick", 0.4f, kHGWindUp, kHGKick), kHeroKickThrowEvent, 0.2f, kHeroKickThrowEventId),
        HeroGrabClip("HeroKickOut", 0.4f, kHGKick, kHGStand),
        HeroGrabClip("HeroThrowAim", 0.4f, kHGHold, kHGReach),
    };
}

// Twenty slots share eleven clips; the four pulls, near and far, all play "HeroGrabPull". The last
// argument must match a clip name in HeroGrabClips, so rename both together.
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
