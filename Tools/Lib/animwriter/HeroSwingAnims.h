// The hero's web-swing animations for the game ROM: full-body poses of the walker with one arm
// (or both) raised to the rope, the legs swinging under it, and the cues the hero finds them by
// (slots 40 to 55, 178 and 181 of its animation table). The swing-in clips carry the rope event
// ("StartWebRope") at 0.1 s. Slots 56 to 58 keep the uses the ground and air groups gave them.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

constexpr HeroAnimSlot kHeroSlot_JumpToSwing{40, 0x8BB1ECC4u};
constexpr HeroAnimSlot kHeroSlot_SwingInLeft{41, 0xE9BEB3CAu};
constexpr HeroAnimSlot kHeroSlot_SwingInRight{42, 0x99D6706Au};
constexpr HeroAnimSlot kHeroSlot_SwingBlendLeft{44, 0x39918693u};
constexpr HeroAnimSlot kHeroSlot_SwingLoopLeft{45, 0x573D253Eu};
constexpr HeroAnimSlot kHeroSlot_SwingEndLeft{46, 0xC030CB66u};
constexpr HeroAnimSlot kHeroSlot_SwingBlendRight{47, 0x193EA68Bu};
constexpr HeroAnimSlot kHeroSlot_SwingLoopRight{48, 0x4AF71167u};
constexpr HeroAnimSlot kHeroSlot_SwingEndRight{49, 0x01E8A355u};
constexpr HeroAnimSlot kHeroSlot_SwingHang{50, 0x68457AA1u};
constexpr HeroAnimSlot kHeroSlot_SwingHangLoop{51, 0xBD588D53u};
constexpr HeroAnimSlot kHeroSlot_SwingRunStart{52, 0x997B358Bu};
constexpr HeroAnimSlot kHeroSlot_SwingSlack{53, 0xBF13D6A6u};
constexpr HeroAnimSlot kHeroSlot_SwingSlackWallA{54, 0xF43795F2u};
constexpr HeroAnimSlot kHeroSlot_SwingSlackWallB{55, 0x4B6C84EEu};
constexpr HeroAnimSlot kHeroSlot_CrawlToSwingCeiling{178, 0xDAF14AAFu};
constexpr HeroAnimSlot kHeroSlot_CrawlToSwingWall{181, 0xDBF3D59Eu};
// The swing-in clips' rope event and its time.
inline constexpr const char* kHeroSwingRopeEvent = "StartWebRope";
constexpr float kHeroSwingRopeEventTime = 0.1f;
constexpr float kHeroSwingInLength = 0.4f;

std::vector<AnimClip> HeroSwingClips();
std::vector<PakResource> HeroSwingCues();

}  // namespace tools
