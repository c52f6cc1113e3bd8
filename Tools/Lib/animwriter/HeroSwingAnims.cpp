// The hero's web-swing animations.
#include "Tools/Lib/animwriter/HeroSwingAnims.h"

#include <cmath>
#include <string>
#include <utility>

namespace tools {

namespace {

// A swing pose: each arm's raise (radians forward and up; about 2.9 is straight overhead), the
// legs' swing (radians, positive forward) and the knees' bend.
struct HeroSwingPose {
    float armR = 0.0f;
    float armL = 0.0f;
    float legs = 0.0f;
    float knees = 0.0f;
};

// A full-body clip from pose `a` through `b` (at mid-length) to `c`.
AnimClip HeroSwingClip(const std::string& name, float duration, HeroSwingPose a, HeroSwingPose b, HeroSwingPose c) {
    return HeroBlendClip(name, duration, {a, b, c}, [](AnimClip& clip, size_t k, const HeroSwingPose& from, const HeroSwingPose& to, float s) {
        auto mix = [s](float x, float y) { return x + (y - x) * s; };
        const float armR = mix(from.armR, to.armR), armL = mix(from.armL, to.armL);
        const float legs = mix(from.legs, to.legs), knees = mix(from.knees, to.knees);
        clip.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -armR);
        clip.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -armL);
        clip.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.15f);
        clip.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.15f);
        clip.bones[kHeroBone_ThighR].rot[k] = HeroAnimAxisAngle(1, 0, 0, legs + 0.15f);
        clip.bones[kHeroBone_ThighL].rot[k] = HeroAnimAxisAngle(1, 0, 0, legs - 0.15f);
        clip.bones[kHeroBone_ShinR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -knees);
        clip.bones[kHeroBone_ShinL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -knees);
        clip.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, -0.15f * legs);
        clip.bones[kHeroBone_Pelvis].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f * legs);
    });
}

constexpr float kUp = 2.9f, kDown = 0.3f;
// Right-hand and left-hand poses: hanging, legs forward, legs back, knees tucked.
constexpr HeroSwingPose kHangR{kUp, kDown, 0.0f, 0.2f}, kForwardR{kUp, kDown, 0.7f, 0.3f}, kBackR{kUp, kDown, -0.5f, 0.5f};
constexpr HeroSwingPose kHangL{kDown, kUp, 0.0f, 0.2f}, kForwardL{kDown, kUp, 0.7f, 0.3f}, kBackL{kDown, kUp, -0.5f, 0.5f};
constexpr HeroSwingPose kTuckR{kUp, kDown, 0.9f, 1.2f}, kBoth{kUp, kUp, 0.0f, 0.1f}, kCrouch{1.2f, 1.2f, 0.6f, 1.0f};

AnimClip WithRopeEvent(AnimClip clip) { return HeroClipWithEvent(std::move(clip), kHeroSwingRopeEvent, kHeroSwingRopeEventTime); }

}  // namespace

std::vector<AnimClip> HeroSwingClips() {
    return {
        // From the ground: the arm goes up as the legs tuck.
        HeroSwingClip("HeroJumpToSwing", 0.4f, kCrouch, kTuckR, kForwardR),
        // Swing-in: the web shot up and the rope taken (the rope event at 0.1 s).
        WithRopeEvent(HeroSwingClip("HeroSwingInLeft", kHeroSwingInLength, kBackL, kHangL, kForwardL)),
        WithRopeEvent(HeroSwingClip("HeroSwingInRight", kHeroSwingInLength, kBackR, kHangR, kForwardR)),
        // The blend the swing angle drives (legs from back to forward), the loop, the end.
        HeroSwingClip("HeroSwingBlendLeft", 1.0f, kBackL, kHangL, kForwardL),
        HeroSwingClip("HeroSwingLoopLeft", 0.8f, kForwardL, kBackL, kForwardL),
        HeroSwingClip("HeroSwingEndLeft", 0.6f, kForwardL, kHangL, kBackL),
        HeroSwingClip("HeroSwingBlendRight", 1.0f, kBackR, kHangR, kForwardR),
        HeroSwingClip("HeroSwingLoopRight", 0.8f, kForwardR, kBackR, kForwardR),
        HeroSwingClip("HeroSwingEndRight", 0.6f, kForwardR, kHangR, kBackR),
        // Hanging still under the anchor: both hands on the rope.
        HeroSwingClip("HeroSwingHang", 0.5f, kHangR, kBoth, kBoth),
        HeroSwingClip("HeroSwingHangLoop", 1.0f, kBoth, kHangR, kBoth),
        HeroSwingClip("HeroSwingRunStart", 0.5f, kBackR, kHangR, kForwardR),
        // A slack rope: the legs gathered.
        HeroSwingClip("HeroSwingSlack", 0.5f, kTuckR, kHangR, kTuckR),
        // From a ceiling or a wall onto the rope.
        HeroSwingClip("HeroCrawlToSwing", 0.5f, kCrouch, kTuckR, kHangR),
    };
}

std::vector<PakResource> HeroSwingCues() {
    // In slot order.
    return {HeroCue(kHeroSlot_JumpToSwing, "HeroJumpToSwingCue", "HeroJumpToSwing"),
            HeroCue(kHeroSlot_SwingInLeft, "HeroSwingInLeftCue", "HeroSwingInLeft"),
            HeroCue(kHeroSlot_SwingInRight, "HeroSwingInRightCue", "HeroSwingInRight"),
            HeroCue(kHeroSlot_SwingBlendLeft, "HeroSwingBlendLeftCue", "HeroSwingBlendLeft"),
            HeroCue(kHeroSlot_SwingLoopLeft, "HeroSwingLoopLeftCue", "HeroSwingLoopLeft"),
            HeroCue(kHeroSlot_SwingEndLeft, "HeroSwingEndLeftCue", "HeroSwingEndLeft"),
            HeroCue(kHeroSlot_SwingBlendRight, "HeroSwingBlendRightCue", "HeroSwingBlendRight"),
            HeroCue(kHeroSlot_SwingLoopRight, "HeroSwingLoopRightCue", "HeroSwingLoopRight"),
            HeroCue(kHeroSlot_SwingEndRight, "HeroSwingEndRightCue", "HeroSwingEndRight"),
            HeroCue(kHeroSlot_SwingHang, "HeroSwingHangCue", "HeroSwingHang"),
            HeroCue(kHeroSlot_SwingHangLoop, "HeroSwingHangLoopCue", "HeroSwingHangLoop"),
            HeroCue(kHeroSlot_SwingRunStart, "HeroSwingRunStartCue", "HeroSwingRunStart"),
            HeroCue(kHeroSlot_SwingSlack, "HeroSwingSlackCue", "HeroSwingSlack"),
            HeroCue(kHeroSlot_SwingSlackWallA, "HeroSwingSlackWallACue", "HeroSwingSlack"),
            HeroCue(kHeroSlot_SwingSlackWallB, "HeroSwingSlackWallBCue", "HeroSwingSlack"),
            HeroCue(kHeroSlot_CrawlToSwingCeiling, "HeroCrawlToSwingCeilingCue", "HeroCrawlToSwing"),
            HeroCue(kHeroSlot_CrawlToSwingWall, "HeroCrawlToSwingWallCue", "HeroCrawlToSwing")};
}

}  // namespace tools
