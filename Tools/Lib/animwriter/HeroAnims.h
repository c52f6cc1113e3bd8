// The hero's animations for the game ROM: clips on the hero model's skeleton, the cues the hero
// looks up by name CRC in its table of animation handles, and its two blend trees. One function
// per group of animations (idle, ground movement, lean); a new group adds its clips and its cues
// beside them and is listed in HeroAnimClips/HeroAnimCues.
//
// The trees: "HeroTree" is the hero object's own tree (its record names it) and holds every node
// the hero's players address: the move fade 0xE7F41AD7 (a row: the locomotion 0xAE8E0374 at 0,
// the strafe row 0xCD8702BD at 1) at the bottom, the locomotion layering the walk/run row
// 0xD1EE8437 (walk cue 0xBE9FB61A at 0, run cue 0x5DA70E8D at 1) under the lean row 0x0D225704
// (walk lean 0x9A9D0130, run lean 0x3A2661CC); over it the body node 0xE754006A, then the look
// base 0xF0CBD9AA, the idle layers 0x7EADA0FE with the crawl's speed 0x601283E9 and turn 0xDCEA5FBD
// layers (under "HeroLayers"), the look-around 0x610B1944, the hurt additive 0x3701DC3C, the face
// 0x6510FD96 and the procedural node 0xF1C720B4 (no cue: the hero plays its
// bone driver there, which calls its logic after physics to place the legs). The ground idle on the body node hides the locomotion;
// the run cue (slot 0) nests "HeroRunTree" (the same locomotion nodes under 0xAE8E0374) on the
// body node, which shows nothing until its own nodes are played, so that the locomotion shows
// whether the hero addresses the nested tree or its own.
#pragma once

#include <algorithm>
#include <initializer_list>

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace tools {

// The node of HeroTree the combo moves' sequences play on (over the body node):
// "HeroComboSequence".
constexpr uint32_t kHeroComboNode = 0x1CE9FEABu;
// The node of HeroTree the web shot's animation plays on, over the combo moves' node.
constexpr uint32_t kHeroWebShotNode = 0xBA6E22A2u;
// The top node of HeroTree that the hero's procedural bone driver plays on.
constexpr uint32_t kHeroProcUserNode = 0xF1C720B4u;
// The crawl's speed layer (the gait) and turn layer, just under it.
constexpr uint32_t kHeroCrawlSpeedNode = 0x601283E9u, kHeroCrawlTurnNode = 0xDCEA5FBDu;

// Cycle lengths: one walk cycle (two steps) covers 1.2 m, one run cycle 2.8 m; at the hero's
// walk and run reference speeds (1.5 and 7.0 m/s) the cycles last 0.8 and 0.4 s.
constexpr float kHeroWalkSpeed = 1.5f, kHeroRunSpeed = 7.0f;
constexpr float kHeroWalkCycle = 0.8f, kHeroRunCycle = 0.4f;
// The ground idle's breathing period.
constexpr float kHeroIdleCycle = 2.0f;

// Slots of the hero's animation table and the name CRCs it finds them by.
struct HeroAnimSlot {
    uint32_t slot;
    uint32_t crc;
};
constexpr HeroAnimSlot kHeroSlot_Run{0, 0x88759A26u};           // nests HeroRunTree on the body node
constexpr HeroAnimSlot kHeroSlot_GroundIdle{7, 0x9050DC4Au};    // full body, looping
constexpr HeroAnimSlot kHeroSlot_Idle{9, 0xB95975CEu};          // upper body, additive
constexpr HeroAnimSlot kHeroSlot_CombatIdle{11, 0xB08A8D92u};
constexpr HeroAnimSlot kHeroSlot_IdleBreathA{14, 0xB67EE2FBu};
constexpr HeroAnimSlot kHeroSlot_IdleBreathB{15, 0x62E316C9u};
constexpr HeroAnimSlot kHeroSlot_RunCycle{16, 0x2B918807u};
constexpr HeroAnimSlot kHeroSlot_WalkCycle{17, 0x6813FFC2u};
// The lean pairs (left, right) of the two lean cues: the walk's (0x9A9D0130) and the run's
// (0x3A2661CC).
constexpr HeroAnimSlot kHeroSlot_WalkLeanLeft{20, 0x4E25FF0Bu};
constexpr HeroAnimSlot kHeroSlot_WalkLeanRight{21, 0x61C0079Eu};
constexpr HeroAnimSlot kHeroSlot_RunLeanLeft{56, 0xA6CECE6Cu};
constexpr HeroAnimSlot kHeroSlot_RunLeanRight{57, 0x6716A65Fu};

// The footstep event the walk and run cycles carry at each foot's touch-down: the effects
// table's sound-cue event playing DemoStep at the hero.
constexpr uint32_t kHeroFootstepEvent = kAnimEvent_PlaySoundCue;

// Clip names.
inline constexpr const char* kHeroClip_GroundIdle = "HeroIdle";
inline constexpr const char* kHeroClip_Breath = "HeroIdleBreath";
inline constexpr const char* kHeroClip_Walk = "HeroWalkCycle";
inline constexpr const char* kHeroClip_Run = "HeroRunCycle";
inline constexpr const char* kHeroTree = "HeroTree";
inline constexpr const char* kHeroRunTree = "HeroRunTree";

// Shared by the groups: a rotation about an axis; key times every `step` frames over `duration`
// (both ends included); a full-body clip with every bone keyed at its rest offset and rotation at
// `times`; the cue of a slot playing one animation (kind 1 key frames, 2 a tree).
AnimQuat HeroAnimAxisAngle(float ax, float ay, float az, float angle);
std::vector<float> HeroAnimTimes(float duration, uint32_t step);
AnimClip HeroRestClip(const std::string& name, float duration, const std::vector<float>& times);
PakResource HeroCue(const HeroAnimSlot& slot, const std::string& name, const std::string& anim, uint32_t kind = 1);

// The bones of the hero's skeleton (HeroModel's order) that the clips move.
enum HeroAnimBone : uint32_t {
    kHeroBone_Pelvis = 1, kHeroBone_Spine = 2, kHeroBone_Chest = 3, kHeroBone_Head = 4,
    kHeroBone_UpperArmR = 5, kHeroBone_ForearmR = 6, kHeroBone_UpperArmL = 9, kHeroBone_ForearmL = 10,
    kHeroBone_ThighR = 13, kHeroBone_ShinR = 14, kHeroBone_FootR = 15,
    kHeroBone_ThighL = 16, kHeroBone_ShinL = 17, kHeroBone_FootL = 18
};

// A full-body clip keyed every frame through `poses` spread evenly over its length (two: from
// the first to the second; three: the second at mid-length), smoothstep between neighbours:
// `apply(clip, k, from, to, s)` writes key k as the mix s (0 to 1) of two neighbouring poses.
// The clip carries a bounding-sphere key.
template <class Pose, class Apply>
AnimClip HeroBlendClip(const std::string& name, float duration, std::initializer_list<Pose> poses, Apply apply) {
    const std::vector<Pose> list(poses);
    const std::vector<float> times = HeroAnimTimes(duration, 1);
    AnimClip clip = HeroRestClip(name, duration, times);
    const size_t spans = list.size() > 1 ? list.size() - 1 : 1;
    for (size_t k = 0; k < times.size() && !list.empty(); ++k) {
        const float u = times[k] / duration;
        size_t i = 0;
        while (i + 1 < spans && u >= float(i + 1) / float(spans)) ++i;
        const float h = u * float(spans) - float(i);
        const float s = h * h * (3.0f - 2.0f * h);
        apply(clip, k, list[i], list[std::min(i + 1, list.size() - 1)], s);
    }
    clip.sphere = true;
    return clip;
}

// The clip with an animation event `name` at `time` seconds added (its id the name's CRC, or `id`).
AnimClip HeroClipWithEvent(AnimClip clip, const char* name, float time, uint32_t id = 0);

// The groups (the jumps' are in HeroJumpAnims.h, the hurts' and the death's in HeroHurtAnims.h).
std::vector<AnimClip> HeroIdleClips();
std::vector<AnimClip> HeroMoveClips();
std::vector<AnimClip> HeroLeanClips();
// Every clip of every group.
std::vector<AnimClip> HeroAnimClips();
// The cue resources, each named by its slot's CRC.
std::vector<PakResource> HeroAnimCues();
// HeroTree and HeroRunTree.
std::vector<PakResource> HeroAnimTrees();

}  // namespace tools
