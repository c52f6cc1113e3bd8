// A bounded energy value with delayed regeneration and timed consumption: the bars of the
// special ability and the flux of the time paradox. Regeneration uses the bar's own rate (these
// bars have no rate curve). Main thread.
#pragma once

#include <cstdint>

class SpecialEnergyBar {
public:
    SpecialEnergyBar() = default;
    virtual ~SpecialEnergyBar() = default;

    // Regen delay timer 0; takes n, answering what could not be taken (0 when it all was).
    uint32_t Decrease(uint32_t n);
    // Adds n up to the maximum, answering the excess (0 when it all fitted).
    uint32_t Increase(uint32_t n);
    // current = min(v, maximum); answers the excess over the maximum.
    uint32_t SetCurrentEnergy(uint32_t v);
    // After the regen delay, adds rate x dt through the fractional remainder; false when nothing
    // was done (full, paused or still waiting).
    bool ApplyRegen(float dt);
    // Takes (consume rate x dt) truncated; true when the bar is (or becomes) empty; false while
    // the game is paused.
    bool ApplyConsume(float dt);

    uint32_t GetMaximum() const { return muiMaximum; }
    uint32_t GetCurrent() const { return muiCurrent; }
    bool IsFull() const { return muiCurrent >= muiMaximum; }
    bool IsEmpty() const { return muiCurrent == 0; }
    // A new maximum clamps the current energy to it.
    void SetMaximum(uint32_t maximum);
    uint32_t GetConsumeRate() const { return muiConsumeRate; }
    void SetConsumeRate(uint32_t rate) { muiConsumeRate = rate; }
    uint32_t GetRegenRate() const { return muiRegenRate; }
    void SetRegenRate(uint32_t rate) { muiRegenRate = rate; }
    float GetRegenDelay() const { return mfRegenDelay; }
    void SetRegenDelay(float delay) { mfRegenDelay = delay; }
    float GetRegenDelayTimer() const { return mfRegenDelayTimer; }
    void SetRegenDelayTimer(float t) { mfRegenDelayTimer = t; }

private:
    uint32_t muiMaximum = 0;
    uint32_t muiCurrent = 0;
    uint32_t muiConsumeRate = 0;
    uint32_t muiRegenRate = 0;
    float mfRegenDelayTimer = 0.0f;
    float mfRegenDelay = 0.0f;
    float mfRemainder = 0.0f;
};
