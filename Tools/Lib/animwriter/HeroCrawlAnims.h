// The hero's crawl animations for the game ROM: the crawl on all fours (the body flat over the
// surface, the hands reaching ahead, the knees under the belly and the feet behind), its speed
// layer (the limbs' gait, played at a speed following the crawl's), the idle, the turns and
// turn-arounds, the approach to a wall and the push against it, the transits onto a surface,
// the jumps off it, the way down onto the floor and the climb over a wall's top onto its roof
// (its pelvis carried 1 m up and 0.6 m in as root motion), with the cues the hero finds them by
// (slots 4 and 164-183 of its animation table; 178 and 181 belong to the swing).
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/HeroAnims.h"

namespace tools {

constexpr HeroAnimSlot kHeroSlot_CrawlMove{4, 0x0333E654u};
constexpr HeroAnimSlot kHeroSlot_WallPushIn{164, 0x8CA715CBu};
constexpr HeroAnimSlot kHeroSlot_WallPush{165, 0xFF479655u};
constexpr HeroAnimSlot kHeroSlot_CrawlTransitWall{166, 0xF0D166FCu};
constexpr HeroAnimSlot kHeroSlot_CrawlTransitFloor{167, 0xD98BB2ECu};
constexpr HeroAnimSlot kHeroSlot_CrawlTransitAir{168, 0x0B42C493u};
constexpr HeroAnimSlot kHeroSlot_CrawlTurnNeg{169, 0x5CE68A30u};
constexpr HeroAnimSlot kHeroSlot_CrawlTurnPos{170, 0x158E150Du};
constexpr HeroAnimSlot kHeroSlot_CrawlSpeed{171, 0x920A33EEu};
constexpr HeroAnimSlot kHeroSlot_CrawlIdle{172, 0x939DF406u};
constexpr HeroAnimSlot kHeroSlot_CrawlTurnAroundPos{173, 0x117C1415u};
constexpr HeroAnimSlot kHeroSlot_CrawlTurnAroundNeg{174, 0x23DB9665u};
constexpr HeroAnimSlot kHeroSlot_CrawlTurnPosFull{175, 0xCF4E56ADu};
constexpr HeroAnimSlot kHeroSlot_CrawlTurnNegFull{176, 0xB0A0C581u};
constexpr HeroAnimSlot kHeroSlot_CrawlJumpOffWall{177, 0x66ABDFF8u};
constexpr HeroAnimSlot kHeroSlot_CrawlToFloor{179, 0x16BD1821u};
constexpr HeroAnimSlot kHeroSlot_CrawlToFloorSteep{180, 0xCD8F4CD5u};
constexpr HeroAnimSlot kHeroSlot_CrawlJumpOffFloor{182, 0x16BD1821u};
constexpr HeroAnimSlot kHeroSlot_CrawlToRoof{183, 0xB2763A8Bu};

// The pelvis's height above the surface in the crawl pose, and the climb's root motion onto a
// roof (up, in).
constexpr float kHeroCrawlPelvisHeight = 0.34f;
constexpr float kHeroCrawlRoofRise = 1.0f, kHeroCrawlRoofIn = 0.6f;
constexpr float kHeroCrawlRoofLength = 0.8f;

std::vector<AnimClip> HeroCrawlClips();
std::vector<PakResource> HeroCrawlCues();

}  // namespace tools
