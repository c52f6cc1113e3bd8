// The contextual button's demo (area Aim, a straight way north): CtxSwitch owns action type 2
// from 6 to 12 m, CtxKey type 0 from 9 to 12 m, CtxPress presses on X; BannerPad (24 to 26 m)
// makes the combat banner appear. The level's target, cooldown and contextual action managers
// live here too; the prompt and banner elements and their windows are in the game HUD.
#pragma once

#include <vector>

#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace aimarea {

// The zones' extents along the way, from the area's start.
constexpr float kSwitchZ0 = 6.0f, kSwitchZ1 = 12.0f;
constexpr float kKeyZ0 = 9.0f, kKeyZ1 = 12.0f;
constexpr float kBannerZ0 = 24.0f, kBannerZ1 = 26.0f;
constexpr float kPlayTime = 1.0f;
// The logic input the stand-in button reads (X while A is up).
constexpr uint32_t kPressInput = 44;
// The prompt's text colour, 0xAARRGGBB.
constexpr uint32_t kPromptTextColour = 0xFFE6DCDCu;

// Level 10: the managers and the area's objects.
void AddAimArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);
// The game HUD: the prompt's and the banner's windows and strings.
void AddAimHudData(huddemo::GameHudData& hud);
// The game HUD: the prompt and banner elements.
void AddAimHudObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace aimarea
