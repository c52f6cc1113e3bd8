// A bounded energy value with delayed regeneration and timed consumption: the building block of
// the health bars, of the special ability's bars and of the time paradox's flux, also raised and
// lowered directly by the hero and bosses. Readers of a bar (kMsg_GetHealthBar hands out its
// address) use GetMaximum and GetCurrent. Bars without a rate curve regenerate at their regen
// rate. Main thread.
#pragma once

#include <cstdint>

using ResourceHandle = uint32_t;

class EnergyHelper {
public:
    static constexpr ResourceHandle kNoCurve = 0xFFFFFFFFu;

    EnergyHelper() = default;
    virtual ~EnergyHelper() = default;

    // Takes n: restarts the regeneration delay; answers what could not be taken (0 when all was).
    uint32_t Decrease(uint32_t n);
    // Adds n up to the maximum; answers the excess, computed before clamping.
    uint32_t Increase(uint32_t n);
    // current = min(v, maximum); answers the excess over the maximum.
    uint32_t SetCurrentEnergy(uint32_t v);
    // Regenerates for dt seconds once the delay since the last decrease has passed (the curve's
    // rate at the current energy × curve scale, else the regen rate; fractions carried in the
    // remainder). False when nothing was done: full, paused, still inside the delay, or a step
    // that is not a finite number.
    bool ApplyRegen(float dt);
    // Consumes consume rate × dt (truncated); true when the energy is (or becomes) 0, false while
    // some is left or the game is paused. A step that is not a finite number takes nothing.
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

    ResourceHandle mhRegenCurve = kNoCurve;
    float mfCurveScale = 1.0f;
    uint32_t muiMaximum = 0;
    uint32_t muiUpgradedMaximum = 0;
    uint32_t muiCurrent = 0;
    uint32_t muiConsumeRate = 0;
    uint32_t muiRegenRate = 0;
    float mfRegenDelayTimer = 0.0f;
    float mfRegenDelay = 0.0f;
    float mfRemainder = 0.0f;
};
