// The hero's web-climb, web-grab and throw animations for the game ROM: short full-body poses
// of the walker and the cues the hero finds them by (slots 3, 6, 43 and 138 to 154 of its
// animation table). The web climb (1.0 s) carries 3 m of root motion up on the pelvis and the
// rope event ("StartWebRope") at 0.1 s; the grab body carries the rope event at 0.15 s (its end
// ends the pull when the hero's tree has no grab nodes); the kick carries the combat event that
// throws the held object (0xA00CAEC6, named "KickThrow") at 0.2 s.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

constexpr HeroAnimSlot kHeroSlot_GrabBody{3, 0xAFE42F36u};
constexpr HeroAnimSlot kHeroSlot_GrabSource{6, 0x13EF763Fu};
constexpr HeroAnimSlot kHeroSlot_WebClimb{43, 0x6BA590D9u};
constexpr HeroAnimSlot kHeroSlot_GrabNothing{138, 0x4E9DE3BBu};
constexpr HeroAnimSlot kHeroSlot_AerialGrabNear{139, 0x58545B01u};
constexpr HeroAnimSlot kHeroSlot_AerialGrabFar{140, 0x1A481E3Bu};
constexpr HeroAnimSlot kHeroSlot_AerialThrow{141, 0xCD6EF337u};
constexpr HeroAnimSlot kHeroSlot_AerialThrowOut{142, 0x80B22873u};
constexpr HeroAnimSlot kHeroSlot_PullNear{143, 0xFD84DFFEu};
constexpr HeroAnimSlot kHeroSlot_PullFar{144, 0xC0798A1Cu};
constexpr HeroAnimSlot kHeroSlot_ThrowNear{145, 0x6C92B812u};
constexpr HeroAnimSlot kHeroSlot_ThrowFar{146, 0x83E90E1Bu};
constexpr HeroAnimSlot kHeroSlot_KickIn{147, 0xE8930D81u};
constexpr HeroAnimSlot kHeroSlot_Kick{148, 0x9E4F24E5u};
constexpr HeroAnimSlot kHeroSlot_KickOut{149, 0xA295C334u};
constexpr HeroAnimSlot kHeroSlot_ThrowOut{150, 0x89E970C5u};
constexpr HeroAnimSlot kHeroSlot_TargetIn{151, 0x74AB9BDDu};
constexpr HeroAnimSlot kHeroSlot_TargetOut{152, 0xC0D4E67Du};
constexpr HeroAnimSlot kHeroSlot_TargetLeft{153, 0xC95CAC33u};
constexpr HeroAnimSlot kHeroSlot_TargetRight{154, 0x8034330Eu};
inline constexpr const char* kHeroKickThrowEvent = "KickThrow";
constexpr uint32_t kHeroKickThrowEventId = 0xA00CAEC6u;
constexpr float kHeroWebClimbLength = 1.0f;
constexpr float kHeroWebClimbRise = 3.0f;

std::vector<AnimClip> HeroGrabClips();
std::vector<PakResource> HeroGrabCues();

}  // namespace tools
