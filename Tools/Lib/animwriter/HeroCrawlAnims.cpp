// The hero's crawl animations.
#include "Tools/Lib/animwriter/HeroCrawlAnims.h"
#include "Tools/Lib/animwriter/HeroModel.h"

#include <cmath>
#include <functional>
#include <string>

namespace tools {

namespace {

// Bones of the hero's skeleton (HeroModel's order) that the poses move.
enum : uint32_t {
    kHC_Pelvis = kHeroBone_Pelvis, kHC_Spine = kHeroBone_Spine, kHC_Chest = kHeroBone_Chest, kHC_Head = kHeroBone_Head,
    kHC_UpperArmR = kHeroBone_UpperArmR, kHC_ForearmR = kHeroBone_ForearmR, kHC_UpperArmL = kHeroBone_UpperArmL,
    kHC_ForearmL = kHeroBone_ForearmL, kHC_ThighR = kHeroBone_ThighR, kHC_ShinR = kHeroBone_ShinR,
    kHC_FootR = kHeroBone_FootR, kHC_ThighL = kHeroBone_ThighL, kHC_ShinL = kHeroBone_ShinL, kHC_FootL = kHeroBone_FootL
};
constexpr float kHCPi = 3.14159265f;
constexpr float kHCRestPelvis = 0.95f;

// A body pose by the angles (radians, about each bone's x axis unless said) the clips move:
// the pelvis's height and its pitch (π/2 lays the body flat, facing the surface), the spine's
// yaw over the surface, and per side (right, left) thigh, shin, foot, upper arm, forearm and the
// arm's spread to the side.
struct HeroCrawlPose {
    float pelvisY = kHCRestPelvis, pelvisZ = 0.0f, pitch = 0.0f, yaw = 0.0f, head = 0.0f;
    float thigh[2] = {0.0f, 0.0f}, shin[2] = {0.0f, 0.0f}, foot[2] = {0.0f, 0.0f};
    float upperArm[2] = {0.0f, 0.0f}, forearm[2] = {0.0f, 0.0f}, spread[2] = {0.0f, 0.0f};
};

// On all fours over the surface: the body flat 0.34 m above it, the hands reaching ahead to it,
// the knees under the belly and the feet behind, flat on it.
HeroCrawlPose CrawlPose() {
    HeroCrawlPose p;
    p.pelvisY = kHeroCrawlPelvisHeight;
    p.pitch = 0.5f * kHCPi;
    p.head = -0.6f;
    for (int s = 0; s < 2; ++s) {
        p.thigh[s] = -2.35f, p.shin[s] = 2.45f, p.foot[s] = -1.65f;
        p.upperArm[s] = -2.1f, p.forearm[s] = -0.9f, p.spread[s] = s == 0 ? -0.25f : 0.25f;
    }
    return p;
}

// Standing (the rest pose), and with the arms raised ahead (hands on a wall) or overhead.
HeroCrawlPose StandPose(float arms = 0.0f) {
    HeroCrawlPose p;
    for (int s = 0; s < 2; ++s) p.upperArm[s] = arms, p.forearm[s] = arms > 0.0f ? 0.4f : 0.0f;
    return p;
}

// Pushed off into the air: the limbs spread, the body upright again.
HeroCrawlPose SpreadPose() {
    HeroCrawlPose p;
    p.pitch = 0.3f;
    for (int s = 0; s < 2; ++s) {
        p.thigh[s] = 0.6f, p.shin[s] = -1.0f, p.upperArm[s] = 1.2f, p.forearm[s] = 0.6f;
        p.spread[s] = s == 0 ? -0.8f : 0.8f;
    }
    return p;
}

HeroCrawlPose Mix(const HeroCrawlPose& a, const HeroCrawlPose& b, float t) {
    auto m = [t](float x, float y) { return x + (y - x) * t; };
    HeroCrawlPose p;
    p.pelvisY = m(a.pelvisY, b.pelvisY), p.pelvisZ = m(a.pelvisZ, b.pelvisZ), p.pitch = m(a.pitch, b.pitch);
    p.yaw = m(a.yaw, b.yaw), p.head = m(a.head, b.head);
    for (int s = 0; s < 2; ++s) {
        p.thigh[s] = m(a.thigh[s], b.thigh[s]), p.shin[s] = m(a.shin[s], b.shin[s]), p.foot[s] = m(a.foot[s], b.foot[s]);
        p.upperArm[s] = m(a.upperArm[s], b.upperArm[s]), p.forearm[s] = m(a.forearm[s], b.forearm[s]);
        p.spread[s] = m(a.spread[s], b.spread[s]);
    }
    return p;
}

AnimQuat QMul(const AnimQuat& a, const AnimQuat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void SetPose(AnimClip& c, size_t k, const HeroCrawlPose& p) {
    c.bones[kHC_Pelvis].pos[k].y += p.pelvisY - kHCRestPelvis;
    c.bones[kHC_Pelvis].pos[k].z += p.pelvisZ;
    c.bones[kHC_Pelvis].rot[k] = HeroAnimAxisAngle(1, 0, 0, p.pitch);
    // In the flat body the spine's z axis is the surface's normal: a turn of it yaws the body.
    c.bones[kHC_Spine].rot[k] = HeroAnimAxisAngle(0, 0, 1, 0.5f * p.yaw);
    c.bones[kHC_Chest].rot[k] = HeroAnimAxisAngle(0, 0, 1, 0.5f * p.yaw);
    c.bones[kHC_Head].rot[k] = HeroAnimAxisAngle(1, 0, 0, p.head);
    const uint32_t thighs[2] = {kHC_ThighR, kHC_ThighL}, shins[2] = {kHC_ShinR, kHC_ShinL}, feet[2] = {kHC_FootR, kHC_FootL};
    const uint32_t uppers[2] = {kHC_UpperArmR, kHC_UpperArmL}, fores[2] = {kHC_ForearmR, kHC_ForearmL};
    for (int s = 0; s < 2; ++s) {
        c.bones[thighs[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, p.thigh[s]);
        c.bones[shins[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, p.shin[s]);
        c.bones[feet[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, p.foot[s]);
        c.bones[uppers[s]].rot[k] = QMul(HeroAnimAxisAngle(0, 0, 1, p.spread[s]), HeroAnimAxisAngle(1, 0, 0, p.upperArm[s]));
        c.bones[fores[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, p.forearm[s]);
    }
}

// A full-body clip whose pose at each key (t from 0 to 1 over the duration) `at` gives.
AnimClip PoseClip(const std::string& name, float duration, const std::function<HeroCrawlPose(float)>& at) {
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    AnimClip c = HeroRestClip(name, duration, times);
    for (size_t k = 0; k < times.size(); ++k) SetPose(c, k, at(times[k] / duration));
    c.sphere = true;
    return c;
}

float Ease(float t) { return t * t * (3.0f - 2.0f * t); }

// From one pose to another, eased (the hero clips' shared blend).
AnimClip BlendClip(const std::string& name, float duration, const HeroCrawlPose& from, const HeroCrawlPose& to) {
    return HeroBlendClip(name, duration, {from, to},
                         [](AnimClip& c, size_t k, const HeroCrawlPose& a, const HeroCrawlPose& b, float s) {
                             SetPose(c, k, Mix(a, b, s));
                         });
}

// The crawl pose turning by `yaw` and back within the clip, the limbs stepping round.
AnimClip TurnClip(const std::string& name, float duration, float yaw) {
    return PoseClip(name, duration, [yaw](float t) {
        HeroCrawlPose p = CrawlPose();
        const float s = std::sin(kHCPi * t);
        p.yaw = yaw * s;
        p.pelvisY += 0.04f * s;
        for (int side = 0; side < 2; ++side) {
            const float lift = std::sin(2.0f * kHCPi * t + float(side) * kHCPi);
            p.upperArm[side] += 0.3f * lift;
            p.thigh[side] -= 0.25f * lift;
        }
        return p;
    });
}

// An additive clip turning `bones` about their x (or z) axes by the angles `at` gives.
AnimClip AdditiveClip(const std::string& name, float duration, const std::vector<uint32_t>& bones,
                      const std::function<AnimQuat(uint32_t, float)>& at) {
    AnimClip c;
    c.name = name;
    c.duration = duration;
    c.flags = 0x1;
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    const ModelHierarchy h = HeroSkeleton();
    const std::vector<uint32_t> crcs = HeroBoneCRCs();
    for (const uint32_t bone : bones) {
        AnimClipBone b;
        b.name = h.bones[bone].name;
        b.nameCRC = crcs[bone];
        b.times = times;
        for (const float t : times) b.rot.push_back(at(bone, t / duration));
        c.bones.push_back(b);
    }
    return c;
}

// The crawl's gait, played as the speed layer: the right arm and the left leg reach ahead
// together, then the others; one cycle covers two steps.
constexpr float kHeroCrawlGaitCycle = 0.5f;
AnimClip GaitClip() {
    return AdditiveClip("HeroCrawlGait", kHeroCrawlGaitCycle,
                        {kHC_Pelvis, kHC_UpperArmR, kHC_ForearmR, kHC_UpperArmL, kHC_ForearmL, kHC_ThighR, kHC_ShinR,
                         kHC_ThighL, kHC_ShinL},
                        [](uint32_t bone, float t) {
                            const float s = std::sin(2.0f * kHCPi * t), c = std::cos(2.0f * kHCPi * t);
                            const float lift = std::fmax(0.0f, c);  // the reaching limb lifts off the surface
                            switch (bone) {
                                case kHC_Pelvis: return HeroAnimAxisAngle(0, 1, 0, 0.08f * s);
                                case kHC_UpperArmR: return HeroAnimAxisAngle(1, 0, 0, -0.35f * s - 0.25f * lift);
                                case kHC_UpperArmL: return HeroAnimAxisAngle(1, 0, 0, 0.35f * s - 0.25f * std::fmax(0.0f, -c));
                                case kHC_ForearmR: return HeroAnimAxisAngle(1, 0, 0, 0.3f * lift);
                                case kHC_ForearmL: return HeroAnimAxisAngle(1, 0, 0, 0.3f * std::fmax(0.0f, -c));
                                case kHC_ThighR: return HeroAnimAxisAngle(1, 0, 0, 0.3f * s - 0.2f * std::fmax(0.0f, -c));
                                case kHC_ThighL: return HeroAnimAxisAngle(1, 0, 0, -0.3f * s - 0.2f * lift);
                                case kHC_ShinR: return HeroAnimAxisAngle(1, 0, 0, 0.3f * std::fmax(0.0f, -c));
                                default: return HeroAnimAxisAngle(1, 0, 0, 0.3f * lift);
                            }
                        });
}

}  // namespace

std::vector<AnimClip> HeroCrawlClips() {
    const HeroCrawlPose crawl = CrawlPose();
    std::vector<AnimClip> clips;
    // The crawl loop: the body sways from side to side and rocks on its limbs.
    clips.push_back(PoseClip("HeroCrawlMove", 2.0f * kHeroCrawlGaitCycle, [crawl](float t) {
        HeroCrawlPose p = crawl;
        p.yaw = 0.12f * std::sin(2.0f * kHCPi * t);
        p.pelvisY += 0.02f * std::cos(4.0f * kHCPi * t);
        return p;
    }));
    clips.push_back(GaitClip());
    // The idle on the surface: breathing, the head looking about.
    clips.push_back(PoseClip("HeroCrawlIdle", 2.0f, [crawl](float t) {
        HeroCrawlPose p = crawl;
        p.pelvisY += 0.015f * std::sin(2.0f * kHCPi * t);
        p.head += 0.15f * std::sin(2.0f * kHCPi * t);
        return p;
    }));
    // The turn layers (negative, positive): the body bends toward the turn.
    for (const float sign : {-1.0f, 1.0f}) {
        clips.push_back(AdditiveClip(sign < 0.0f ? "HeroCrawlLeanNeg" : "HeroCrawlLeanPos", 0.5f, {kHC_Spine, kHC_Chest},
                                     [sign](uint32_t, float) { return HeroAnimAxisAngle(0, 0, 1, sign * 0.2f); }));
    }
    clips.push_back(TurnClip("HeroCrawlTurnAroundPos", 0.6f, 0.9f));
    clips.push_back(TurnClip("HeroCrawlTurnAroundNeg", 0.6f, -0.9f));
    clips.push_back(TurnClip("HeroCrawlTurnPos", 0.5f, 0.5f));
    clips.push_back(TurnClip("HeroCrawlTurnNeg", 0.5f, -0.5f));
    // At a wall: the hands come up onto it, then push against it.
    clips.push_back(BlendClip("HeroWallPushIn", 0.3f, StandPose(), StandPose(1.3f)));
    clips.push_back(PoseClip("HeroWallPush", 1.0f, [](float t) {
        HeroCrawlPose p = StandPose(1.3f + 0.05f * std::sin(2.0f * kHCPi * t));
        p.pitch = 0.1f;
        return p;
    }));
    // Onto a surface: from standing at a wall, from standing on a floor, from the air; each ends
    // in the crawl pose.
    clips.push_back(BlendClip("HeroCrawlTransitWall", 0.4f, StandPose(1.3f), crawl));
    clips.push_back(BlendClip("HeroCrawlTransitFloor", 0.35f, StandPose(), crawl));
    clips.push_back(BlendClip("HeroCrawlTransitAir", 0.35f, SpreadPose(), crawl));
    // Off it: pushed off a wall into the air; up onto the feet from a floor (also its jump).
    clips.push_back(BlendClip("HeroCrawlJumpOff", 0.5f, crawl, SpreadPose()));
    clips.push_back(BlendClip("HeroCrawlToFloor", 0.6f, crawl, StandPose()));
    clips.push_back(BlendClip("HeroCrawlToFloorSteep", 0.5f, Mix(crawl, SpreadPose(), 0.3f), StandPose()));
    // Over a wall's top: hanging from the edge with the arms up, the body drawn up (first) and in
    // over the edge (second half) by the pelvis, the root motion's bone, onto the feet. The keys
    // start at the hero's place and end 1 m up and 0.6 m in, where the hero then stands.
    {
        HeroCrawlPose hang = StandPose(2.8f);
        hang.pelvisZ = -0.15f;
        hang.pitch = -0.15f;
        HeroCrawlPose kneel = StandPose(0.6f);
        kneel.pelvisY = kHCRestPelvis + kHeroCrawlRoofRise - 0.35f;
        kneel.pelvisZ = kHeroCrawlRoofIn - 0.15f;
        kneel.pitch = 0.6f;
        for (int s = 0; s < 2; ++s) kneel.thigh[s] = 1.6f, kneel.shin[s] = -2.0f;
        HeroCrawlPose up = StandPose();
        up.pelvisY = kHCRestPelvis + kHeroCrawlRoofRise;
        up.pelvisZ = kHeroCrawlRoofIn;
        AnimClip roof = PoseClip("HeroCrawlToRoof", kHeroCrawlRoofLength, [hang, kneel, up](float t) {
            if (t < 0.6f) return Mix(hang, kneel, Ease(t / 0.6f));
            return Mix(kneel, up, Ease((t - 0.6f) / 0.4f));
        });
        roof.flags = 0x2;
        roof.moveBone = kHC_Pelvis;
        roof.finalPos = AnimVec3{0.0f, kHeroCrawlRoofRise, kHeroCrawlRoofIn};
        clips.push_back(roof);
    }
    return clips;
}

std::vector<PakResource> HeroCrawlCues() {
    // In slot order; 182 (up from a floor to jump) shares 179's name and so its cue.
    return {HeroCue(kHeroSlot_CrawlMove, "HeroCrawlMoveCue", "HeroCrawlMove"),
            HeroCue(kHeroSlot_WallPushIn, "HeroWallPushInCue", "HeroWallPushIn"),
            HeroCue(kHeroSlot_WallPush, "HeroWallPushCue", "HeroWallPush"),
            HeroCue(kHeroSlot_CrawlTransitWall, "HeroCrawlTransitWallCue", "HeroCrawlTransitWall"),
            HeroCue(kHeroSlot_CrawlTransitFloor, "HeroCrawlTransitFloorCue", "HeroCrawlTransitFloor"),
            HeroCue(kHeroSlot_CrawlTransitAir, "HeroCrawlTransitAirCue", "HeroCrawlTransitAir"),
            HeroCue(kHeroSlot_CrawlTurnNeg, "HeroCrawlLeanNegCue", "HeroCrawlLeanNeg"),
            HeroCue(kHeroSlot_CrawlTurnPos, "HeroCrawlLeanPosCue", "HeroCrawlLeanPos"),
            HeroCue(kHeroSlot_CrawlSpeed, "HeroCrawlGaitCue", "HeroCrawlGait"),
            HeroCue(kHeroSlot_CrawlIdle, "HeroCrawlIdleCue", "HeroCrawlIdle"),
            HeroCue(kHeroSlot_CrawlTurnAroundPos, "HeroCrawlTurnAroundPosCue", "HeroCrawlTurnAroundPos"),
            HeroCue(kHeroSlot_CrawlTurnAroundNeg, "HeroCrawlTurnAroundNegCue", "HeroCrawlTurnAroundNeg"),
            HeroCue(kHeroSlot_CrawlTurnPosFull, "HeroCrawlTurnPosCue", "HeroCrawlTurnPos"),
            HeroCue(kHeroSlot_CrawlTurnNegFull, "HeroCrawlTurnNegCue", "HeroCrawlTurnNeg"),
            HeroCue(kHeroSlot_CrawlJumpOffWall, "HeroCrawlJumpOffCue", "HeroCrawlJumpOff"),
            HeroCue(kHeroSlot_CrawlToFloor, "HeroCrawlToFloorCue", "HeroCrawlToFloor"),
            HeroCue(kHeroSlot_CrawlToFloorSteep, "HeroCrawlToFloorSteepCue", "HeroCrawlToFloorSteep"),
            HeroCue(kHeroSlot_CrawlToRoof, "HeroCrawlToRoofCue", "HeroCrawlToRoof")};
}

}  // namespace tools
