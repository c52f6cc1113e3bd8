// The hero's web-zip and perch animations for the game ROM: short full-body clips of the
// walker's pose (arms up while zipping, a crouch on the perch), the cues the hero finds them by
// (slots 2, 70 to 76 and 78 to 85 of its animation table), and two animation resources named by
// the CRCs the hero reads lengths from: the zip motion's (the zip's clock) and the get-off's
// (its duration and root motion, 1.2 m forward and 0.3 m down).
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

constexpr HeroAnimSlot kHeroSlot_ZipBody{2, 0xF8F1DB95u};
constexpr HeroAnimSlot kHeroSlot_ZipMotion{70, 0x3C9CFB6Au};
constexpr HeroAnimSlot kHeroSlot_ZipArm{71, 0xB07A0588u};
constexpr HeroAnimSlot kHeroSlot_ZipDownLong{72, 0xDC36885Du};
constexpr HeroAnimSlot kHeroSlot_ZipDownShort{73, 0xD89AD886u};
constexpr HeroAnimSlot kHeroSlot_ZipUpLong{74, 0x7867A31Du};
constexpr HeroAnimSlot kHeroSlot_ZipUpShort{75, 0xF4815DFFu};
constexpr HeroAnimSlot kHeroSlot_ZipKick{76, 0xBE517EEBu};
constexpr HeroAnimSlot kHeroSlot_ZipLandIdle{78, 0xD557B1BFu};
constexpr HeroAnimSlot kHeroSlot_PerchLand{79, 0x9947506Eu};
constexpr HeroAnimSlot kHeroSlot_ZipRelease{80, 0xCD5905F5u};
constexpr HeroAnimSlot kHeroSlot_ZipLeap{81, 0xACB28ECAu};
constexpr HeroAnimSlot kHeroSlot_PerchIdle{82, 0xD977EC93u};
constexpr HeroAnimSlot kHeroSlot_CrouchTurn{83, 0x1FD142DEu};
constexpr HeroAnimSlot kHeroSlot_ZipRelease2{84, 0xC63319DEu};
constexpr HeroAnimSlot kHeroSlot_GetOffPerch{85, 0x21ECFA91u};
// The length resources (the hero's constants).
constexpr uint32_t kHeroZipMotionLengthCRC = 0x5A17D070u;
constexpr uint32_t kHeroGetOffLengthCRC = 0xD9FC1328u;
constexpr float kHeroZipMotionLength = 1.0f;
constexpr float kHeroGetOffLength = 0.5f;

std::vector<AnimClip> HeroZipClips();
std::vector<PakResource> HeroZipCues();

}  // namespace tools
