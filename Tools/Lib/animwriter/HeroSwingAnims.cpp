// The hero's web-swing animations.
#include "Tools/Lib/animwriter/HeroSwingAnims.h"

#include <cmath>
#include <string>

namespace tools {

namespace {

// Bones of the hero's skeleton (HeroModel's order) that the swing poses move.
enum : uint32_t {
    kHS_Pelvis = 1, kHS_Chest = 3, kHS_UpperArmR = 5, kHS_ForearmR = 6, kHS_UpperArmL = 9, kHS_ForearmL = 10,
    kHS_ThighR = 13, kHS_ShinR = 14, kHS_ThighL = 16, kHS_ShinL = 17
};

// A swing pose: each arm's raise (radians forward and up; about 2.9 is straight overhead), the
// legs' swing (radians, positive forward) and the knees' bend.
struct HeroSwingPose {
    float armR = 0.0f;
    float armL = 0.0f;
    float legs = 0.0f;
    float knees = 0.0f;
};

// A full-body clip from pose `a` through `b` (at mid-length) to `c`; keys every frame.
AnimClip HeroSwingClip(const std::string& name, float duration, HeroSwingPose a, HeroSwingPose b, HeroSwingPose c) {
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    AnimClip clip = HeroRestClip(name, duration, times);
    for (size_t k = 0; k < times.size(); ++k) {
        const float u = times[k] / duration;
        const float h = u < 0.5f ? u * 2.0f : (u - 0.5f) * 2.0f;
        const float s = h * h * (3.0f - 2.0f * h);
        const HeroSwingPose& from = u < 0.5f ? a : b;
        const HeroSwingPose& to = u < 0.5f ? b : c;
        auto mix = [s](float x, float y) { return x + (y - x) * s; };
        const float armR = mix(from.armR, to.armR), armL = mix(from.armL, to.armL);
        const float legs = mix(from.legs, to.legs), knees = mix(from.knees, to.knees);
        clip.bones[kHS_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -armR);
        clip.bones[kHS_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -armL);
        clip.bones[kHS_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.15f);
        clip.bones[kHS_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.15f);
        clip.bones[kHS_ThighR].rot[k] = HeroAnimAxisAngle(1, 0, 0, legs + 0.15f);
        clip.bones[kHS_ThighL].rot[k] = HeroAnimAxisAngle(1, 0, 0, legs - 0.15f);
        clip.bones[kHS_ShinR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -knees);
        clip.bones[kHS_ShinL].rot[k] = HeroAnimAxisAngle(1, 0, 0, -knees);
        clip.bones[kHS_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, -0.15f * legs);
        clip.bones[kHS_Pelvis].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.2f * legs);
    }
    clip.sphere = true;
    return clip;
}

constexpr float kUp = 2.9f, kDown = 0.3f;
// Right-hand and left-hand poses: hanging, legs forward, legs back, knees tucked.
constexpr HeroSwingPose kHangR{kUp, kDown, 0.0f, 0.2f}, kForwardR{kUp, kDown, 0.7f, 0.3f}, kBackR{kUp, kDown, -0.5f, 0.5f};
constexpr HeroSwingPose kHangL{kDown, kUp, 0.0f, 0.2f}, kForwardL{kDown, kUp, 0.7f, 0.3f}, kBackL{kDown, kUp, -0.5f, 0.5f};
constexpr HeroSwingPose kTuckR{kUp, kDown, 0.9f, 1.2f}, kBoth{kUp, kUp, 0.0f, 0.1f}, kCrouch{1.2f, 1.2f, 0.6f, 1.0f};

AnimClip WithRopeEvent(AnimClip clip) {
    AnimClipEvent e;
    e.time = kHeroSwingRopeEventTime;
    e.name = kHeroSwingRopeEvent;
    clip.events.push_back(e);
    return clip;
}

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
