// The hero HUD elements' arithmetic.
#include "GameAssets/GameLogic/BaseHero/HUD/HeroHudMath.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"

namespace herohud {

namespace {

// The value of the first unlocked reward of the list, else the fallback.
float FirstUnlocked(std::initializer_list<std::pair<uint32_t, float>> rows, float fallback) {
    // The order of the rows decides, so callers list the longest value first: with rewards 41 and
    // 45 both owned, SectionsFor gets 0.75, not 0.66.
    for (const auto& [reward, value] : rows) {
        if (ChallengeManager::IsRewardOwned(reward)) return value;
    }
    return fallback;
}

}  // namespace

float BarFill(uint32_t current, uint32_t maximum) {
    if (maximum == 0 || current == 0) return 0.0f;
    const float r = float(double(current) / double(maximum));
    // Keeps a sliver visible while any health is left: 1 of 1000 would be 0.001 and becomes 0.01.
    // There is no upper cap.
    return r < 0.01f ? 0.01f : r;
}

float Ratio(double current, double total) {
    // The negated test also catches a NaN total, so no division by zero or NaN takes place.
    if (!(total > 0.0) || !std::isfinite(current)) return 0.0f;
    return float(current / total);
}

HealthSections SectionsFor(bool shieldVariant) {
    HealthSections s;
    if (!shieldVariant) {
        s.fHealth = FirstUnlocked({{46, 1.0f}, {45, 0.75f}, {41, 0.66f}}, 0.5f);
        s.fShield = 0.0f;
        s.fThird = FirstUnlocked({{52, 1.0f}, {51, 0.75f}, {50, 0.66f}}, 0.5f);
        s.fBonus = FirstUnlocked({{57, 0.25f}, {56, 0.2f}}, 0.15f);
    } else {
        // With a shield, the health section reaches 0.75 at most and there is no bonus section.
        s.fHealth = FirstUnlocked({{59, 0.75f}, {58, 0.66f}}, 0.5f);
        s.fShield = FirstUnlocked({{49, 1.0f}, {48, 0.75f}, {47, 0.66f}}, 0.5f);
        s.fThird = FirstUnlocked({{55, 1.0f}, {54, 0.75f}, {53, 0.66f}}, 0.5f);
        s.fBonus = 0.0f;
    }
    return s;
}

GaugeHalves GaugeTargets(float ratio) {
    if (!std::isfinite(ratio)) ratio = 0.0f;
    GaugeHalves g;
    // Example: a ratio of 0.3 gives 0.6 and 0; a ratio of 0.75 gives 1 and 0.5. The second half
    // stays empty until the first is full.
    g.fFirst = 2.0f * (ratio < 0.5f ? ratio : 0.5f);
    g.fSecond = 2.0f * (ratio - 0.5f > 0.0f ? ratio - 0.5f : 0.0f);
    if (g.fFirst < 0.0f) g.fFirst = 0.0f;
    return g;
}

float StepToward(float value, float target, float step, bool snap) {
    // A zero, negative or NaN step leaves the value alone unless a snap is asked for.
    if (snap || !(step > 0.0f)) return snap ? target : value;
    // The target caps the step, so the value cannot overshoot: 0.95 toward 1 with a step of 0.1
    // ends at 1.
    if (value < target) return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

void InitPulse(AnimatedHUD& pulse, uint32_t crc) {
    pulse = AnimatedHUD(crc);
    if (!pulse.IsValid()) return;
    pulse.AnimSetAlpha(0.0f, 1.0f);
    pulse.AnimSetTiming(1.0f, 0.25f);
    pulse.SetFlags(AnimatedHUD::kFlag_Restart | AnimatedHUD::kFlag_ThereAndBack);
    pulse.AnimReset();
}

float ComboSignX(uint32_t count) { return count < 10 ? 0.3f : count < 100 ? 0.2f : 0.1f; }

}  // namespace herohud
