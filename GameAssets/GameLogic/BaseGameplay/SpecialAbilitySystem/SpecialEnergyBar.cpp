// SpecialEnergyBar: the bounded energy of the ability bars and the flux.
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialEnergyBar.h"

#include <cmath>

#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"

namespace {
// (rate x dt) truncated, 0 for a step that is not a finite positive number.
uint32_t SebWhole(float amount) {
    if (!(amount > 0.0f) || !std::isfinite(amount)) return 0;
    // 4294967040 is the largest float below 2^32; converting 2^32 or more would be undefined, so
    // the result saturates.
    return amount >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(amount);
}
}  // namespace

uint32_t SpecialEnergyBar::Decrease(uint32_t n) {
    mfRegenDelayTimer = 0.0f;
    if (muiCurrent >= n) {
        muiCurrent -= n;
        return 0;
    }
    const uint32_t left = n - muiCurrent;
    muiCurrent = 0;
    return left;
}

uint32_t SpecialEnergyBar::Increase(uint32_t n) {
    // Cannot wrap, as every setter keeps muiCurrent at or below muiMaximum. At 80 of 100, adding
    // 30 fills the bar and answers 10.
    const uint32_t room = muiMaximum - muiCurrent;
    if (n <= room) {
        muiCurrent += n;
        return 0;
    }
    muiCurrent = muiMaximum;
    return n - room;
}

uint32_t SpecialEnergyBar::SetCurrentEnergy(uint32_t v) {
    if (v <= muiMaximum) {
        muiCurrent = v;
        return 0;
    }
    muiCurrent = muiMaximum;
    return v - muiMaximum;
}

void SpecialEnergyBar::SetMaximum(uint32_t maximum) {
    muiMaximum = maximum;
    if (muiCurrent > muiMaximum) muiCurrent = muiMaximum;
}

bool SpecialEnergyBar::ApplyRegen(float dt) {
    if (muiCurrent >= muiMaximum || GameStateManager::IsPaused()) return false;
    if (!std::isfinite(dt)) return false;
    // The timer is not cleared once the delay has passed, so regeneration continues on each call
    // until Decrease restarts the wait.
    mfRegenDelayTimer += dt;
    if (mfRegenDelayTimer < mfRegenDelay) return false;
    mfRemainder += dt * float(muiRegenRate);
    const uint32_t whole = SebWhole(mfRemainder);
    // Carries the fraction over: at rate 10 and dt 0.0625 a call earns 0.625, so the first adds 0
    // and the second adds 1, leaving 0.25.
    mfRemainder -= float(whole);
    const uint64_t next = uint64_t(muiCurrent) + whole;
    muiCurrent = next > muiMaximum ? muiMaximum : uint32_t(next);
    return true;
}

bool SpecialEnergyBar::ApplyConsume(float dt) {
    if (muiCurrent == 0) return true;
    if (GameStateManager::IsPaused()) return false;
    const uint32_t c = SebWhole(float(muiConsumeRate) * dt);
    // Equality counts as empty, so the call that takes the last unit already answers true.
    if (muiCurrent <= c) {
        muiCurrent = 0;
        return true;
    }
    muiCurrent -= c;
    return false;
}
