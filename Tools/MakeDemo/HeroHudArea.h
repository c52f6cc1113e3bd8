// The hero's HUD demo (area HeroHud, a straight way north): three hitters across the way (light
// hits of 10 from three attackers, 6 m apart), HealPad (a full heal), two EnergyPads (main-ability
// energy for the gauge) and ComboPad (a combo hit counted every 0.5 s while stood on). Level 10
// also gets its special ability manager here. The game HUD holds the health bar, the gauge, the
// combo counter and the boss bar, with their windows on the upper screen.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {
struct ColMapData;
}

namespace herohudarea {

// The pads' places along the way, from the area's start: each hitter's zone starts at its z and
// is 1 m deep.
constexpr float kHitterZ[3] = {4.0f, 10.0f, 16.0f};
constexpr float kPadDepth = 1.0f;
constexpr float kHealPadZ = 22.0f;
constexpr float kEnergyPadZ[2] = {28.0f, 34.0f};
constexpr float kComboPadZ0 = 40.0f, kComboPadZ1 = 42.0f;
constexpr int32_t kHitDamage = 10;
// The energy each EnergyPad gives: a quarter of the two bars' 20000.
constexpr uint32_t kPadEnergy = 5000;

// The upper screen's HUD places, in pixels (the screen is 400 x 240).
struct PixelRect {
    int x, y, w, h;
};
constexpr PixelRect kHealthBar = {8, 8, 192, 10};
constexpr PixelRect kGauge = {8, 22, 96, 6};
constexpr PixelRect kCounter = {300, 40, 92, 32};
constexpr PixelRect kBossBar = {0, 0, 400, 8};
// Their colours, 0xRRGGBBAA.
constexpr uint32_t kHealthFill = 0x28DC28FFu;
constexpr uint32_t kHealthTrail = 0xDC2828FFu;
constexpr uint32_t kGaugeFill = 0x2850E6FFu;
constexpr uint32_t kBossFill = 0xE628C8FFu;
constexpr uint32_t kBossTrail = 0x782864FFu;

// The way's flat ground.
void AddHeroHudGround(tools::ColMapData& map);
// Level 10: the special ability manager (the level's control starts it), the hitters, the pads
// and their zones.
void AddHeroHudArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The game HUD: the four elements' windows and strings.
void AddHeroHudData(huddemo::GameHudData& hud);
// The game HUD: the four elements.
void AddHeroHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace herohudarea
