// The hero's jump, fall and landing animations for the game ROM: short full-body clips of the
// walker's pose with the legs tucked, the cues the hero finds them by (slots 32 to 35, 58, 59 and
// 62 to 69 of its animation table), and two animation resources named by the CRCs the hero reads
// the jump's and the double jump's lengths from (its animation-matched gravities).
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

// The slots and their name CRCs.
constexpr HeroAnimSlot kHeroSlot_Jump{32, 0xA157C184u};
constexpr HeroAnimSlot kHeroSlot_JumpOut{33, 0xFA5680DAu};
constexpr HeroAnimSlot kHeroSlot_DoubleJump{34, 0x02DCEFABu};
constexpr HeroAnimSlot kHeroSlot_FailJump{35, 0x50859A7Cu};
constexpr HeroAnimSlot kHeroSlot_FallLoop{58, 0xA329DF61u};
constexpr HeroAnimSlot kHeroSlot_ShortFall{59, 0x04448EB8u};
constexpr HeroAnimSlot kHeroSlot_Land{63, 0x71F16ABEu};
constexpr HeroAnimSlot kHeroSlot_LandToRun{64, 0xA127A9E8u};
constexpr HeroAnimSlot kHeroSlot_LandCombat{65, 0x3952E171u};
constexpr HeroAnimSlot kHeroSlot_LongFallEnd{66, 0x2F0A39E0u};
constexpr HeroAnimSlot kHeroSlot_LandLong{67, 0xA43DEC1Fu};
constexpr HeroAnimSlot kHeroSlot_LandLongOut{68, 0x98E70BCEu};
constexpr HeroAnimSlot kHeroSlot_LandMoving{69, 0x16B42DB0u};
// The animation resources whose lengths give the jump's and the double jump's gravities.
constexpr uint32_t kHeroJumpLengthCRC = 0x3BF41AEEu;
constexpr uint32_t kHeroDoubleJumpLengthCRC = 0x6A8F4F41u;
// The jump's and the double jump's clip lengths.
constexpr float kHeroJumpClipLength = 0.5f, kHeroDoubleJumpClipLength = 0.6f;

std::vector<AnimClip> HeroJumpClips();
std::vector<PakResource> HeroJumpCues();

}  // namespace tools
