// The hero's hurt and death animations for the game ROM: short full-body clips of the walker's
// pose and the cues the hero finds them by (slots 60, 92 to 95, 101 and 160 to 162 of its
// animation table): the small flinches by the hit's side, the strong knock-back, the fall after a
// hit, and the death (the collapse to the knees, the falling loop, the fall onto the face that
// stays on the ground).
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

// The slots and their name CRCs. The small flinches: pushed toward the side axis (92), away
// from it (93), backward (94), forward (95).
constexpr HeroAnimSlot kHeroSlot_HurtFall{60, 0x0B5B8555u};
constexpr HeroAnimSlot kHeroSlot_HurtSmallSide{92, 0xF61F91A4u};
constexpr HeroAnimSlot kHeroSlot_HurtSmallOtherSide{93, 0x3BF611AEu};
constexpr HeroAnimSlot kHeroSlot_HurtSmallBack{94, 0xB348C543u};
constexpr HeroAnimSlot kHeroSlot_HurtSmallFront{95, 0x9F2B39B4u};
constexpr HeroAnimSlot kHeroSlot_HurtStrong{101, 0xDFF03C68u};
constexpr HeroAnimSlot kHeroSlot_DeathCollapse{160, 0xF75B09B4u};
constexpr HeroAnimSlot kHeroSlot_DeathFalling{161, 0xA9336F27u};
constexpr HeroAnimSlot kHeroSlot_DeathGround{162, 0xF439CF13u};

// The clips' lengths: a flinch, the collapse, the fall onto the ground.
constexpr float kHeroHurtSmallLength = 0.5f, kHeroDeathCollapseLength = 0.8f, kHeroDeathGroundLength = 0.7f;
// The 3150 hero's shield knock-back and dodges.
constexpr float kHeroShieldKnockbackLength = 0.6f, kHeroDodgeLength = 0.5f;
// How far a dodge carries the hero (its root motion, ahead or back).
constexpr float kHeroDodgeDistance = 2.5f;
// The pelvis's height above the feet when the hero lies on the ground (the rest height is 0.95).
constexpr float kHeroLyingPelvisHeight = 0.16f;

std::vector<AnimClip> HeroHurtClips();
std::vector<PakResource> HeroHurtCues();

}  // namespace tools
