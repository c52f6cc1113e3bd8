// The bounded energy value.
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/EnergyHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPICurve.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

namespace {

// A non-negative float as a whole number of energy (NaN and negatives give 0).
uint32_t WholeEnergy(float v) {
    // The test is negated because a comparison with NaN is false, which sends NaN to 0 as well.
    if (!(v > 0.0f)) return 0;
    // This is the largest float below 2^32. Converting a larger one to uint32_t would be
    // undefined, so the result saturates here.
    if (v >= 4294967040.0f) return 0xFFFFFFFFu;
    return uint32_t(v);
}

}  // namespace

uint32_t EnergyHelper::Decrease(uint32_t n) {
    // Restarted before the amount is looked at, so n = 0 or a hit on empty energy also restarts
    // the delay.
    mfRegenDelayTimer = 0.0f;
    if (muiCurrent >= n) {
        muiCurrent -= n;
        return 0;
    }
    const uint32_t left = n - muiCurrent;
    muiCurrent = 0;
    return left;
}

uint32_t EnergyHelper::Increase(uint32_t n) {
    // The guard keeps the subtraction from wrapping when the current energy is above the maximum.
    // With maximum 100, current 90 and n = 25 the room is 10, and 15 is returned.
    const uint32_t room = muiMaximum > muiCurrent ? muiMaximum - muiCurrent : 0;
    if (n <= room) {
        muiCurrent += n;
        return 0;
    }
    muiCurrent = muiMaximum;
    return n - room;
}

void EnergyHelper::SetMaximum(uint32_t maximum) {
    muiMaximum = maximum;
    if (muiCurrent > muiMaximum) muiCurrent = muiMaximum;
}

uint32_t EnergyHelper::SetCurrentEnergy(uint32_t v) {
    if (v <= muiMaximum) {
        muiCurrent = v;
        return 0;
    }
    muiCurrent = muiMaximum;
    return v - muiMaximum;
}

bool EnergyHelper::ApplyRegen(float dt) {
    if (muiCurrent >= muiMaximum || GameStateManager::IsPaused()) return false;
    if (!std::isfinite(dt)) return false;
    mfRegenDelayTimer += dt;
    if (mfRegenDelayTimer < mfRegenDelay) return false;
    float rate = float(muiRegenRate);
    if (mhRegenCurve != kNoCurve && gpAPICurve != nullptr) {
        rate = gpAPICurve->GetYFromXAbs(mhRegenCurve, float(muiCurrent)) * mfCurveScale;
    }
    // At rate 2 and dt 0.25 the remainder goes to 0.5, then 1.0, so the second call adds one
    // point.
    mfRemainder += dt * rate;
    if (!std::isfinite(mfRemainder)) mfRemainder = 0.0f;
    const uint32_t whole = WholeEnergy(mfRemainder);
    mfRemainder -= float(whole);
    // Summed in 64 bits so that it cannot wrap below the maximum and escape the clamp.
    const uint64_t sum = uint64_t(muiCurrent) + whole;
    muiCurrent = sum > muiMaximum ? muiMaximum : uint32_t(sum);
    // True means regeneration ran, not that a whole point was added.
    return true;
}

bool EnergyHelper::ApplyConsume(float dt) {
    if (muiCurrent == 0) return true;
    if (GameStateManager::IsPaused() || !std::isfinite(dt)) return false;
    const uint32_t c = WholeEnergy(float(muiConsumeRate) * dt);
    if (muiCurrent <= c) {
        muiCurrent = 0;
        return true;
    }
    muiCurrent -= c;
    return false;
}
