// The hero HUD elements' arithmetic: bar fills, health sections by rewards, the gauge's halves
// and the combo sign's place. A maximum or total of 0 gives an empty bar (ratio 0).
#pragma once

#include <cstdint>

class AnimatedHUD;

namespace herohud {

// current / maximum, raised to 0.01 while current is not 0; 0 for a maximum of 0.
float BarFill(uint32_t current, uint32_t maximum);
// current / total (0 for a total of 0).
float Ratio(double current, double total);

// The health bar's section lengths by unlocked rewards (the first unlocked in each list wins).
struct HealthSections {
    float fHealth = 0.5f;  // H
    float fShield = 0.0f;  // S
    float fThird = 0.5f;   // T
    float fBonus = 0.15f;  // B
};
HealthSections SectionsFor(bool shieldVariant);

// The gauge's two halves for an energy ratio R: 2 min(R, 0.5) and 2 max(R - 0.5, 0).
struct GaugeHalves {
    float fFirst = 0.0f;
    float fSecond = 0.0f;
};
GaugeHalves GaugeTargets(float ratio);
// Moves `value` toward `target` by at most `step` (a snap jumps there).
float StepToward(float value, float target, float step, bool snap);

// Binds a bar's pulse window and sets its animation up: alpha 0 to 1 in 1 s after 0.25 s, there
// and back, again and again (nothing for a window the HUD lacks).
void InitPulse(AnimatedHUD& pulse, uint32_t crc);

// The combo counter's multiplier sign: x = 0.3 below 10, 0.2 below 100, 0.1 from 100.
float ComboSignX(uint32_t count);

}  // namespace herohud
