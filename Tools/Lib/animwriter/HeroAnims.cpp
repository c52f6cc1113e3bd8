// The hero's animations for the game ROM.
#include "Tools/Lib/animwriter/HeroAnims.h"

#include <algorithm>
#include <cmath>

#include "Tools/Lib/animwriter/HeroHurtAnims.h"
#include "Tools/Lib/animwriter/HeroJumpAnims.h"
#include "Tools/Lib/animwriter/HeroGrabAnims.h"
#include "Tools/Lib/animwriter/HeroSwingAnims.h"
#include "Tools/Lib/animwriter/HeroZipAnims.h"
#include "Tools/Lib/animwriter/HeroLedgeAnims.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"
#include "Tools/Lib/animwriter/HeroCrawlAnims.h"
#include "Tools/Lib/animwriter/HeroModel.h"

namespace tools {

namespace {

constexpr float kHeroAnimPi = 3.14159265f;
constexpr float kHeroAnimFrame = 1.0f / 30.0f;
// Hip to ankle at rest: the length that turns the thigh's swing into the foot's speed.
constexpr float kHeroLegLength = 0.84f;

}  // namespace

AnimQuat HeroAnimAxisAngle(float ax, float ay, float az, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {ax * s, ay * s, az * s, std::cos(angle * 0.5f)};
}

namespace {

AnimQuat HeroAnimMul(const AnimQuat& a, const AnimQuat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

std::vector<float> HeroAnimTimes(float duration, uint32_t step) {
    std::vector<float> t;
    const uint32_t frames = uint32_t(duration / kHeroAnimFrame + 0.5f);
    for (uint32_t f = 0; f <= frames; f += step) t.push_back(float(f) * kHeroAnimFrame);
    if (t.back() < duration - 1e-4f) t.push_back(duration);
    return t;
}

AnimClip HeroClipWithEvent(AnimClip clip, const char* name, float time, uint32_t id) {
    AnimClipEvent e;
    e.time = time;
    e.name = name;
    e.id = id;
    clip.events.push_back(e);
    return clip;
}

AnimClip HeroRestClip(const std::string& name, float duration, const std::vector<float>& times) {
    AnimClip c;
    c.name = name;
    c.duration = duration;
    const ModelHierarchy h = HeroSkeleton();
    const std::vector<uint32_t> crcs = HeroBoneCRCs();
    for (size_t i = 0; i < h.bones.size(); ++i) {
        AnimClipBone b;
        b.name = h.bones[i].name;
        b.nameCRC = crcs[i];
        b.times = times;
        const ModelMatrix& m = h.bones[i].local;
        for (size_t k = 0; k < times.size(); ++k) {
            b.pos.push_back({m.m[12], m.m[13], m.m[14]});
            b.rot.push_back({});
        }
        c.bones.push_back(b);
    }
    return c;
}

namespace {

// An additive clip turning `bones` to one pose (keys at 0 and the duration).
AnimClip HeroPoseClip(const std::string& name, const std::vector<std::pair<uint32_t, AnimQuat>>& bones) {
    AnimClip c;
    c.name = name;
    c.duration = 0.5f;
    c.flags = 0x1;
    const ModelHierarchy h = HeroSkeleton();
    const std::vector<uint32_t> crcs = HeroBoneCRCs();
    for (const auto& [bone, q] : bones) {
        AnimClipBone b;
        b.name = h.bones[bone].name;
        b.nameCRC = crcs[bone];
        b.times = {0.0f, 0.5f};
        b.rot = {q, q};
        c.bones.push_back(b);
    }
    return c;
}

// A ground cycle of `duration` seconds matched to `speed`: the thighs swing sinusoidally so that
// the planted foot moves back at the ground speed at mid-stance (amplitude speed × duration /
// (2π × leg length)); the knee bends in the swing phase, the foot stays near level, the arms
// swing against the legs, the pelvis dips at each touch-down. The right foot touches down at a
// quarter of the cycle, the left at three quarters.
AnimClip HeroCycleClip(const std::string& name, float speed, float duration, float knee, float elbow, float bob,
                       float chestLean) {
    const std::vector<float> times = HeroAnimTimes(duration, duration > 0.5f ? 2 : 1);
    AnimClip c = HeroRestClip(name, duration, times);
    const float swing = speed * duration / (2.0f * kHeroAnimPi * kHeroLegLength);
    const float armSwing = 0.8f * swing;
    for (size_t k = 0; k < times.size(); ++k) {
        const float p = 2.0f * kHeroAnimPi * times[k] / duration;
        const float thigh[2] = {swing * std::sin(p), -swing * std::sin(p)};  // right, left: + forward
        // The swing phase (thigh moving forward) bends the knee; a little bend while planted.
        const float bend[2] = {-(0.08f + knee * std::max(0.0f, std::cos(p))), -(0.08f + knee * std::max(0.0f, -std::cos(p)))};
        const uint32_t thighs[2] = {kHeroBone_ThighR, kHeroBone_ThighL}, shins[2] = {kHeroBone_ShinR, kHeroBone_ShinL},
                       feet[2] = {kHeroBone_FootR, kHeroBone_FootL};
        for (int s = 0; s < 2; ++s) {
            c.bones[thighs[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, thigh[s]);
            c.bones[shins[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, bend[s]);
            c.bones[feet[s]].rot[k] = HeroAnimAxisAngle(1, 0, 0, -0.6f * (thigh[s] + bend[s]));
        }
        c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, -armSwing * std::sin(p));
        c.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, armSwing * std::sin(p));
        c.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, elbow);
        c.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, elbow);
        c.bones[kHeroBone_Pelvis].pos[k].y -= bob * (1.0f - std::fabs(std::cos(p)));
        // The shoulders turn against the hips; the chest leans into the movement.
        c.bones[kHeroBone_Spine].rot[k] = HeroAnimAxisAngle(0, 1, 0, 0.5f * armSwing * std::sin(p));
        c.bones[kHeroBone_Chest].rot[k] = HeroAnimAxisAngle(1, 0, 0, -chestLean);
    }
    // No footstep events: the hero hears its feet touch down (its footsteps follow the feet).
    c.sphere = true;
    return c;
}

}  // namespace

PakResource HeroCue(const HeroAnimSlot& slot, const std::string& name, const std::string& anim, uint32_t kind) {
    PakResource r;
    r.name = name;
    r.crc = slot.crc;
    r.body = AnimCueBody({{anim, kind, 1.0f, 0}});
    return r;
}

std::vector<AnimClip> HeroIdleClips() {
    std::vector<AnimClip> clips;
    // The ground idle: two seconds of breathing; the chest rises and turns a little, the arms
    // sway forward and out, the head nods, the pelvis sinks and rises.
    {
        const std::vector<float> times = HeroAnimTimes(kHeroIdleCycle, 3);
        AnimClip c = HeroRestClip(kHeroClip_GroundIdle, kHeroIdleCycle, times);
        for (size_t k = 0; k < times.size(); ++k) {
            const float p = 2.0f * kHeroAnimPi * times[k] / kHeroIdleCycle;
            const float s = std::sin(p), co = std::cos(p);
            c.bones[kHeroBone_Chest].rot[k] = HeroAnimMul(HeroAnimAxisAngle(1, 0, 0, -0.08f * s), HeroAnimAxisAngle(0, 1, 0, 0.1f * co));
            c.bones[kHeroBone_Head].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.08f * s);
            c.bones[kHeroBone_UpperArmR].rot[k] = HeroAnimMul(HeroAnimAxisAngle(1, 0, 0, 0.3f * s), HeroAnimAxisAngle(0, 0, 1, -0.15f - 0.12f * co));
            c.bones[kHeroBone_UpperArmL].rot[k] = HeroAnimMul(HeroAnimAxisAngle(1, 0, 0, -0.3f * s), HeroAnimAxisAngle(0, 0, 1, 0.15f + 0.12f * co));
            c.bones[kHeroBone_ForearmR].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.25f + 0.15f * s);
            c.bones[kHeroBone_ForearmL].rot[k] = HeroAnimAxisAngle(1, 0, 0, 0.25f - 0.15f * s);
            c.bones[kHeroBone_Pelvis].pos[k].y -= 0.02f * (1.0f - co);
        }
        clips.push_back(c);
    }
    // The upper body's breathing layer (additive): chest and shoulders rise and fall.
    {
        AnimClip c;
        c.name = kHeroClip_Breath;
        c.duration = kHeroIdleCycle;
        c.flags = 0x1;
        const std::vector<float> times = HeroAnimTimes(kHeroIdleCycle, 6);
        const ModelHierarchy h = HeroSkeleton();
        const std::vector<uint32_t> crcs = HeroBoneCRCs();
        for (const uint32_t bone : {kHeroBone_Chest, kHeroBone_UpperArmR, kHeroBone_UpperArmL}) {
            AnimClipBone b;
            b.name = h.bones[bone].name;
            b.nameCRC = crcs[bone];
            b.times = times;
            for (const float t : times) {
                const float s = std::sin(2.0f * kHeroAnimPi * t / kHeroIdleCycle);
                const float side = bone == kHeroBone_UpperArmR ? -1.0f : 1.0f;
                b.rot.push_back(bone == kHeroBone_Chest ? HeroAnimAxisAngle(1, 0, 0, -0.05f * s) : HeroAnimAxisAngle(0, 0, 1, side * 0.08f * s));
            }
            c.bones.push_back(b);
        }
        clips.push_back(c);
    }
    return clips;
}

std::vector<AnimClip> HeroMoveClips() {
    return {HeroCycleClip(kHeroClip_Walk, kHeroWalkSpeed, kHeroWalkCycle, 0.6f, 0.35f, 0.03f, 0.05f),
            HeroCycleClip(kHeroClip_Run, kHeroRunSpeed, kHeroRunCycle, 1.5f, 1.3f, 0.06f, 0.3f)};
}

std::vector<AnimClip> HeroLeanClips() {
    // Additive: the body leans sideways into the turn, the run's lean twice the walk's.
    std::vector<AnimClip> clips;
    const struct {
        const char* name;
        float angle;
    } leans[4] = {{"HeroWalkLeanLeft", 0.12f}, {"HeroWalkLeanRight", -0.12f}, {"HeroRunLeanLeft", 0.25f},
                  {"HeroRunLeanRight", -0.25f}};
    for (const auto& l : leans) {
        clips.push_back(HeroPoseClip(l.name, {{kHeroBone_Pelvis, HeroAnimAxisAngle(0, 0, 1, 0.5f * l.angle)},
                                              {kHeroBone_Spine, HeroAnimAxisAngle(0, 0, 1, 0.5f * l.angle)},
                                              {kHeroBone_Chest, HeroAnimAxisAngle(0, 0, 1, 0.5f * l.angle)}}));
    }
    return clips;
}

std::vector<AnimClip> HeroAnimClips() {
    std::vector<AnimClip> clips;
    for (const std::vector<AnimClip>& group :
         {HeroIdleClips(), HeroMoveClips(), HeroLeanClips(), HeroJumpClips(), HeroHurtClips(), HeroSwingClips(), HeroZipClips(),
          HeroGrabClips(), HeroLedgeClips(), HeroCrawlClips(), HeroCombatClips()}) {
        clips.insert(clips.end(), group.begin(), group.end());
    }
    return clips;
}

std::vector<PakResource> HeroAnimCues() {
    // In slot order.
    std::vector<PakResource> cues = {HeroCue(kHeroSlot_Run, "HeroRunCue", kHeroRunTree, 2),
            HeroCue(kHeroSlot_GroundIdle, "HeroIdleCue", kHeroClip_GroundIdle),
            HeroCue(kHeroSlot_Idle, "HeroBreathCue", kHeroClip_Breath),
            HeroCue(kHeroSlot_CombatIdle, "HeroCombatBreathCue", kHeroClip_Breath),
            HeroCue(kHeroSlot_IdleBreathA, "HeroBreathCueA", kHeroClip_Breath),
            HeroCue(kHeroSlot_IdleBreathB, "HeroBreathCueB", kHeroClip_Breath),
            HeroCue(kHeroSlot_RunCycle, "HeroRunCycleCue", kHeroClip_Run),
            HeroCue(kHeroSlot_WalkCycle, "HeroWalkCycleCue", kHeroClip_Walk),
            HeroCue(kHeroSlot_WalkLeanLeft, "HeroWalkLeanLeftCue", "HeroWalkLeanLeft"),
            HeroCue(kHeroSlot_WalkLeanRight, "HeroWalkLeanRightCue", "HeroWalkLeanRight"),
            HeroCue(kHeroSlot_RunLeanLeft, "HeroRunLeanLeftCue", "HeroRunLeanLeft"),
            HeroCue(kHeroSlot_RunLeanRight, "HeroRunLeanRightCue", "HeroRunLeanRight")};
    const std::vector<PakResource> jump = HeroJumpCues();
    cues.insert(cues.end(), jump.begin(), jump.end());
    const std::vector<PakResource> hurt = HeroHurtCues();
    cues.insert(cues.end(), hurt.begin(), hurt.end());
    const std::vector<PakResource> swing = HeroSwingCues();
    cues.insert(cues.end(), swing.begin(), swing.end());
    const std::vector<PakResource> zip = HeroZipCues();
    cues.insert(cues.end(), zip.begin(), zip.end());
    const std::vector<PakResource> grab = HeroGrabCues();
    cues.insert(cues.end(), grab.begin(), grab.end());
    const std::vector<PakResource> ledge = HeroLedgeCues();
    cues.insert(cues.end(), ledge.begin(), ledge.end());
    const std::vector<PakResource> crawl = HeroCrawlCues();
    cues.insert(cues.end(), crawl.begin(), crawl.end());
    return cues;
}

std::vector<PakResource> HeroAnimTrees() {
    // Blender flags: 1 layered, 2 a weighted row. A blender's child blenders come before it; the
    // root is the last.
    // The hero's own tree holds every node its players address on it: at the bottom the move
    // fade 0xE7F41AD7 between the locomotion (the walk/run row 0xD1EE8437 with the lean row
    // 0x0D225704 added over it, under 0xAE8E0374) and the strafe row 0xCD8702BD; over it the body
    // node, whose full-body ground idle hides the locomotion while the hero stands and whose run
    // cue (the nested run tree, where nothing plays unless its own nodes are addressed) lets it
    // show; then the idle layers with the crawl's speed and turn layers beside them, the
    // look-around, the hurt additive, the face and, last, the node the hero's own bone driver
    // (the leg IK) plays on.
    AnimTreeDef body;
    body.blenders = {{0xD1EE8437u, 2, 0, 2, 0.0f},  {0x0D225704u, 2, 2, 2, 0.0f}, {0xAE8E0374u, 2, 4, 1, 1.0f},
                     {0xCD8702BDu, 2, 6, 2, 0.0f},  {0xE7F41AD7u, 2, 8, 2, 0.0f},
                     {PakCrc("HeroLayers"), 3, 10, 1, 1.0f}, {PakCrc("HeroBody"), 3, 21, 1, 1.0f},
                     {PakCrc("HeroTreeRoot"), 8, 13, 1, 1.0f}};
    body.leaves = {{0xBE9FB61Au, 0, 0, "", 0}, {0x5DA70E8Du, 0, 1, "", 0}, {0x9A9D0130u, 1, 0, "", 0},
                   {0x3A2661CCu, 1, 1, "", 0}, {0xD387697Eu, 3, 0, "", 0}, {0xC74464C3u, 3, 1, "", 0},
                   {0xE754006Au, 6, 0, "", 0}, {0xF0CBD9AAu, 7, 2, "", 0}, {0x7EADA0FEu, 5, 0, "", 0},
                   {0x610B1944u, 7, 4, "", 0}, {0x3701DC3Cu, 7, 5, "", 0}, {0x6510FD96u, 7, 6, "", 0},
                   {kHeroProcUserNode, 7, 7, "", 0}, {kHeroCrawlSpeedNode, 5, 1, "", 0},
                   {kHeroCrawlTurnNode, 5, 2, "", 0}, {kHeroComboNode, 6, 1, "", 0}, {kHeroWebShotNode, 6, 2, "", 0}};
    // A blender holds at most eight children: the idle layers and the crawl's speed and turn
    // layers (all adding to the pose beneath) share the root's fourth place in "HeroLayers"; the
    // combo moves' node lies over the body node in "HeroBody" (the root's second place), the web
    // shot's layer over both.
    body.links = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {4, 1}, {5, 1}, {2, 2}, {3, 2},
                  {8, 1}, {13, 1}, {14, 1},
                  {4, 2}, {6, 2}, {7, 1}, {5, 2}, {9, 1}, {10, 1}, {11, 1}, {12, 1},
                  {6, 1}, {15, 1}, {16, 1}};
    AnimTreeDef run;
    run.blenders = {{0xD1EE8437u, 2, 2, 2, 0.0f}, {0x0D225704u, 2, 4, 2, 0.0f}, {0xAE8E0374u, 2, 0, 1, 1.0f}};
    run.leaves = {{0xBE9FB61Au, 0, 0, "", 0}, {0x5DA70E8Du, 0, 1, "", 0}, {0x9A9D0130u, 1, 0, "", 0},
                  {0x3A2661CCu, 1, 1, "", 0}};
    run.links = {{0, 2}, {1, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};
    PakResource bodyTree, runTree;
    bodyTree.name = kHeroTree;
    bodyTree.body = AnimTreeBody(body);
    runTree.name = kHeroRunTree;
    runTree.body = AnimTreeBody(run);
    return {bodyTree, runTree};
}

}  // namespace tools
