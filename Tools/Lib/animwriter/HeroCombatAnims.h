// The hero's punches for the game ROM: three full-body clips of the walker, each the one phase of
// its cue ("HeroPunch1Cue" to "HeroPunch3Cue", found by CRC as the moves' sequences name them).
// Each steps kHeroPunchStep forward on the mover bone (root motion) by the time the fist is out, and
// carries the combat events: a new swing, the next-move window, the right-hand primitive switched
// on, the contact, the ready window; the finisher's blow is marked heavy before its swing. Beside
// them the web shot, the charged attack's hold and the aerial attack's swing and outro.
#pragma once

#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace tools {

constexpr float kHeroPunchStep = 0.7f;
// The hero's bone that carries the punches' root motion: a child of the root at the origin that
// no vertex follows (the root motion starts at the origin).
inline constexpr const char* kHeroMoverBone = "HeroMover";

// Gives the clip root motion: the mover bone (at the origin under the root, unskinned) travels
// `distance` metres along z, eased in and out, reaching it at `reachTime` and holding after.
void AddHeroRootMotion(AnimClip& clip, float distance, float reachTime);
// The jabs' length and the finisher's; the fist is out at 0.2 s.
constexpr float kHeroJabLength = 0.4f, kHeroFinisherLength = 0.5f;
constexpr float kHeroPunchContact = 0.2f;
// The web shot ("HeroWebShotCue"): the right arm thrown forward, the shot's event (0xBE01F76D,
// no bone named) as it points ahead; played on the tree's web-shot layer.
constexpr float kHeroWebShotLength = 0.45f, kHeroWebShotRelease = 0.15f;
// The charged attack's hold ("HeroChargeHoldCue"): the fist drawn back, looped while charging.
constexpr float kHeroChargeHoldLength = 0.5f;
// The aerial attack ("HeroAerialSwingCue", then "HeroAerialOutroCue"): the swing's blow lands at
// kHeroAerialContact, as the 0.25 s displacement reaches the target; the swing carries no ready
// window, so the outro plays whole.
constexpr float kHeroAerialSwingLength = 0.35f, kHeroAerialContact = 0.25f;
constexpr float kHeroAerialOutroLength = 0.4f;

std::vector<AnimClip> HeroCombatClips();
std::vector<PakResource> HeroCombatCues();

}  // namespace tools
