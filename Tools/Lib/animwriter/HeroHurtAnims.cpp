// The hero's hurt and death animations.
#include "Tools/Lib/animwriter/HeroHurtAnims.h"

#include <cmath>
#include <string>

#include "Tools/Lib/animwriter/HeroCombatAnims.h"

namespace tools {

namespace {

// A pose of the walker, in radians (rest 0): the torso's pitch (negative leans forward) and
// roll (positive toward the side axis, +x), the head's nod (negative down), the arms' swing
// (positive forward) and spread (positive out), the elbows (positive bends), the legs' swing
// (positive forward), the knees (negative bends) and the pelvis: its drop (metres) and its pitch
// (negative tips the whole body forward).
struct HeroHurtPose {
    float torsoPitch = 0.0f;
    float torsoRoll = 0.0f;
    float head = 0.0f;
    float arms = 0.0f;
    float spread = 0.0f;
    float elbows = 0.0f;
    float legs = 0.0f;
    float knees = 0.0f;
    float drop = 0.0f;
    float pelvisPitch = 0.0f;
};

HeroHurtPose Mix(const HeroHurtPose& a, const HeroHurtPose& b, float s) {
    auto m = [s](float x, float y) { return x + (y - x) * s; };
    HeroHurtPose p;
    p.torsoPitch = m(a.torsoPitch, b.torsoPitch);
    p.torsoRoll = m(a.torsoRoll, b.torsoRoll);
    p.head = m(a.head, b.head);
    p.arms = m(a.arms, b.arms);
    p.spread = m(a.spread, b.spread);
    p.elbows = m(a.elbows, b.elbows);
    p.legs = m(a.legs, b.legs);
    p.knees = m(a.knees, b.knees);
    p.drop = m(a.drop, b.drop);
    p.pelvisPitch = m(a.pelvisPitch, b.pelvisPitch);
    return p;
}

AnimQuat Mul(const AnimQuat& a, const AnimQuat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

struct HeroHurtKey {
    float at;  // share of the clip's length, 0 to 1
    HeroHurtPose pose;
};

// A full-body clip through `keys` (smooth between neighbours; the first at 0, the last at 1),
// keyed every frame.
AnimClip HeroHurtClip(const std::string& name, float duration, const std::vector<HeroHurtKey>& keys) {
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    AnimClip clip = HeroRestClip(name, duration, times);
    for (size_t k = 0; k < times.size(); ++k) {
        const float u = times[k] / duration;
        size_t i = 0;
        while (i + 2 < keys.size() && u > keys[i + 1].at) ++i;
        const HeroHurtKey& a = keys[i];
        const HeroHurtKey& b = keys[i + 1 < keys.size() ? i + 1 : i];
        const float span = b.at - a.at;
        float h = span > 1e-6f ? (u - a.at) / span : 1.0f;
        h = h < 0.0f ? 0.0f : (h > 1.0f ? 1.0f : h);
        const HeroHurtPose p = Mix(a.pose, b.pose, h * h * (3.0f - 2.0f * h));
        // The engine turns a bone's offset by its key as q v q*: a positive turn about x tips a
        // bone that points up (+y) toward the front (+z) and one that points down toward the
        // back; about z it tips an upward bone toward -x (the right side).
        clip.bones[kHeroBone_Pelvis].pos[k].y -= p.drop;
        clip.bones[kHeroBone_Pelvis].rot[k] = HeroAnimAxisAngle(1, 0, 0, -p.pelvisPitch);
        for (const uint32_t torso : {kHeroBone_Spine, kHeroBone_Chest}) {
            clip.bones[torso].rot[k] =
                Mul(HeroAnimAxisAngle(1, 0, 0, -0.5f * p.torsoPitch), HeroAnimAxisAngle(0, 0, 1, -0.5f * p.torsoRoll));
        }
        clip.bones[kHeroBone_Head].rot[k] = HeroAnimAxisAngle(1, 0, 0, -p.head);
        clip.bones[kHeroBone_UpperArmR].rot[k] = Mul(HeroAnimAxisAngle(1, 0, 0, -p.arms), HeroAnimAxisAngle(0, 0, 1, -p.spread));
        clip.bones[kHeroBone_UpperArmL].rot[k] = Mul(HeroAnimAxisAngle(1, 0, 0, -p.arms), HeroAnimAxisAngle(0, 0, 1, p.spread));
        for (const uint32_t forearm : {kHeroBone_ForearmR, kHeroBone_ForearmL}) clip.bones[forearm].rot[k] = HeroAnimAxisAngle(1, 0, 0, -p.elbows);
        for (const uint32_t thigh : {kHeroBone_ThighR, kHeroBone_ThighL}) clip.bones[thigh].rot[k] = HeroAnimAxisAngle(1, 0, 0, -p.legs);
        for (const uint32_t shin : {kHeroBone_ShinR, kHeroBone_ShinL}) clip.bones[shin].rot[k] = HeroAnimAxisAngle(1, 0, 0, -p.knees);
        // The feet stay near level with the ground.
        for (const uint32_t foot : {kHeroBone_FootR, kHeroBone_FootL}) {
            clip.bones[foot].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.6f * (p.legs + p.knees));
        }
    }
    clip.sphere = true;
    return clip;
}

constexpr HeroHurtPose kHHStand{};

// A flinch: to `hit` at a third of the clip and back to the stand.
AnimClip HeroFlinch(const std::string& name, float pitch, float roll) {
    HeroHurtPose hit;
    hit.torsoPitch = pitch;
    hit.torsoRoll = roll;
    hit.head = 0.6f * pitch;
    hit.arms = -0.8f * pitch;
    hit.spread = 0.35f + 0.5f * std::fabs(roll);
    hit.elbows = 0.6f;
    hit.knees = -0.25f;
    hit.legs = 0.12f;
    hit.drop = 0.05f;
    return HeroHurtClip(name, kHeroHurtSmallLength, {{0.0f, kHHStand}, {0.3f, hit}, {1.0f, kHHStand}});
}

// The clip with root motion: the mover bone travels `distance` metres along z, eased in and out.
AnimClip WithRootMotion(AnimClip clip, float distance) {
    AddHeroRootMotion(clip, distance, clip.duration);
    return clip;
}

}  // namespace

std::vector<AnimClip> HeroHurtClips() {
    // The knock-back: thrown backward, arms flung forward, legs off the ground.
    HeroHurtPose thrown;
    thrown.torsoPitch = 0.7f;
    thrown.head = 0.4f;
    thrown.arms = 1.3f;
    thrown.spread = 0.6f;
    thrown.elbows = 0.3f;
    thrown.legs = 0.6f;
    thrown.knees = -0.7f;
    // The fall after a hit: spread out, the legs bent.
    HeroHurtPose spread;
    spread.torsoPitch = 0.25f;
    spread.arms = 0.5f;
    spread.spread = 1.2f;
    spread.elbows = 0.4f;
    spread.legs = 0.4f;
    spread.knees = -0.9f;
    HeroHurtPose flail = spread;
    flail.arms = 1.1f;
    flail.spread = 0.8f;
    flail.legs = 0.1f;
    flail.knees = -0.4f;
    // The death: the knees give (kneeling: thighs down, shins flat behind, the pelvis lowered to
    // the kneeling height), the torso slumps; then the body tips forward onto the ground and
    // lies there, face down, the arms along it.
    HeroHurtPose sag;
    sag.torsoPitch = -0.3f;
    sag.head = -0.3f;
    sag.arms = 0.2f;
    sag.spread = 0.15f;
    sag.elbows = 0.3f;
    sag.legs = 0.5f;
    sag.knees = -0.8f;
    sag.drop = 0.2f;
    HeroHurtPose kneel;
    kneel.torsoPitch = -0.5f;
    kneel.head = -0.5f;
    kneel.arms = 0.1f;
    kneel.spread = 0.1f;
    kneel.elbows = 0.2f;
    kneel.legs = 0.05f;
    kneel.knees = -1.5f;
    kneel.drop = 0.42f;
    HeroHurtPose tipping = kneel;
    tipping.pelvisPitch = -0.8f;
    tipping.torsoPitch = -0.2f;
    tipping.arms = 0.6f;
    tipping.legs = 0.3f;
    tipping.knees = -1.0f;
    tipping.drop = 0.55f;
    HeroHurtPose lying;
    lying.pelvisPitch = -1.5f;
    lying.torsoPitch = 0.0f;
    lying.head = 0.3f;
    lying.arms = 0.0f;
    lying.spread = 0.25f;
    lying.elbows = 0.4f;
    lying.legs = 0.0f;
    lying.knees = -0.15f;
    lying.drop = 0.95f - kHeroLyingPelvisHeight;
    HeroHurtPose braced;
    braced.torsoPitch = 0.35f;
    braced.head = 0.2f;
    braced.arms = 1.4f;
    braced.spread = 0.3f;
    braced.elbows = 0.9f;
    braced.legs = 0.3f;
    braced.knees = -0.5f;
    braced.drop = 0.12f;
    HeroHurtPose lunge;
    lunge.torsoPitch = -0.6f;
    lunge.head = -0.2f;
    lunge.arms = -0.6f;
    lunge.spread = 0.5f;
    lunge.legs = 0.7f;
    lunge.knees = -1.0f;
    lunge.drop = 0.3f;
    HeroHurtPose recoil = lunge;
    recoil.torsoPitch = 0.4f;
    recoil.arms = 0.8f;
    return {
        // The flinches: toward the side axis, away from it, backward, forward.
        HeroFlinch("HeroHurtSmallSide", -0.1f, 0.45f),
        HeroFlinch("HeroHurtSmallOtherSide", -0.1f, -0.45f),
        HeroFlinch("HeroHurtSmallBack", 0.45f, 0.0f),
        HeroFlinch("HeroHurtSmallFront", -0.5f, 0.0f),
        HeroHurtClip("HeroHurtStrong", 0.6f, {{0.0f, kHHStand}, {0.4f, thrown}, {1.0f, thrown}}),
        HeroHurtClip("HeroHurtFall", 0.6f, {{0.0f, spread}, {0.5f, flail}, {1.0f, spread}}),
        HeroHurtClip("HeroDeathCollapse", kHeroDeathCollapseLength, {{0.0f, kHHStand}, {0.45f, sag}, {1.0f, kneel}}),
        HeroHurtClip("HeroDeathFalling", 0.6f, {{0.0f, flail}, {0.5f, spread}, {1.0f, flail}}),
        HeroHurtClip("HeroDeathGround", kHeroDeathGroundLength, {{0.0f, kneel}, {0.45f, tipping}, {1.0f, lying}}),
        // The shielded hero's knock-back: braced, leaning back with the arms up before him.
        HeroHurtClip("HeroShieldKnockback", kHeroShieldKnockbackLength, {{0.0f, kHHStand}, {0.3f, braced}, {1.0f, kHHStand}}),
        // The dodges: crouched low and leaning into the way (forward, then backward).
        WithRootMotion(HeroHurtClip("HeroDodgeForward", kHeroDodgeLength, {{0.0f, kHHStand}, {0.4f, lunge}, {1.0f, kHHStand}}),
                       kHeroDodgeDistance),
        WithRootMotion(HeroHurtClip("HeroDodgeBackward", kHeroDodgeLength, {{0.0f, kHHStand}, {0.4f, recoil}, {1.0f, kHHStand}}),
                       -kHeroDodgeDistance),
    };
}

std::vector<PakResource> HeroHurtCues() {
    // In slot order.
    return {HeroCue(kHeroSlot_HurtFall, "HeroHurtFallCue", "HeroHurtFall"),
            HeroCue(kHeroSlot_HurtSmallSide, "HeroHurtSmallSideCue", "HeroHurtSmallSide"),
            HeroCue(kHeroSlot_HurtSmallOtherSide, "HeroHurtSmallOtherSideCue", "HeroHurtSmallOtherSide"),
            HeroCue(kHeroSlot_HurtSmallBack, "HeroHurtSmallBackCue", "HeroHurtSmallBack"),
            HeroCue(kHeroSlot_HurtSmallFront, "HeroHurtSmallFrontCue", "HeroHurtSmallFront"),
            HeroCue(kHeroSlot_HurtStrong, "HeroHurtStrongCue", "HeroHurtStrong"),
            HeroCue(kHeroSlot_DeathCollapse, "HeroDeathCollapseCue", "HeroDeathCollapse"),
            HeroCue(kHeroSlot_DeathFalling, "HeroDeathFallingCue", "HeroDeathFalling"),
            HeroCue(kHeroSlot_DeathGround, "HeroDeathGroundCue", "HeroDeathGround"),
            // The 3150 hero's own entries, found by the names "VK3150Anim<entry>": the shield's
            // flinches (230, 232 with the shield down), its knock-back (231), the dodges (233
            // forward, 234 backward).
            HeroCue({230, PakCrc("VK3150Anim230")}, "VK3150Anim230", "HeroHurtSmallBack"),
            HeroCue({231, PakCrc("VK3150Anim231")}, "VK3150Anim231", "HeroShieldKnockback"),
            HeroCue({232, PakCrc("VK3150Anim232")}, "VK3150Anim232", "HeroHurtSmallFront"),
            HeroCue({233, PakCrc("VK3150Anim233")}, "VK3150Anim233", "HeroDodgeForward"),
            HeroCue({234, PakCrc("VK3150Anim234")}, "VK3150Anim234", "HeroDodgeBackward")};
}

}  // namespace tools
