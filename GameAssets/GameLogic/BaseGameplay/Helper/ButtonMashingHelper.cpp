// ButtonMashingHelper: presses to a meter.
#include "GameAssets/GameLogic/BaseGameplay/Helper/ButtonMashingHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIInput.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"

// Turns the time between presses into a rate, and the rate into a zone that decides how the target
// moves and how fast the displayed value follows it. SetParams starts both values at the same
// point; after that, one update per frame advances the press timer, moves the target, clamps it
// and steps the displayed value.
void ButtonMashingHelper::SetParams(const Params& p) {
    mfDisplayed = p.fFirst;
    mfTarget = p.fFirst;
    mfMin = p.fProgressMin;
    mfMax = p.fProgressMax;
    mfSlowRate = p.fRateThreshold0;
    mfFastRate = p.fRateThreshold1;
    mfDecay = p.fDecay;
    mfSlowGain = p.fGain0;
    mfFastGain = p.fGain1;
    muiLogicInput = p.uiLogicInput;
    mucOptions = p.ucFlags;
    mfTimeSinceLastPress = 0.0f;
    mucZone = kZone_Slow;
}

// The first field is the displayed value of the moment, so feeding the result back through
// SetParams resumes the meter where it stands, with the target pulled to it.
ButtonMashingHelper::Params ButtonMashingHelper::GetParams() const {
    Params p;
    p.fFirst = mfDisplayed;
    p.fProgressMin = mfMin;
    p.fProgressMax = mfMax;
    p.fRateThreshold0 = mfSlowRate;
    p.fRateThreshold1 = mfFastRate;
    p.fDecay = mfDecay;
    p.fGain0 = mfSlowGain;
    p.fGain1 = mfFastGain;
    p.uiLogicInput = muiLogicInput;
    p.ucFlags = mucOptions;
    return p;
}

float ButtonMashingHelper::UpdateButtonMashing(float dt) {
    bool pressed = false;
    // Without the input API the frame counts as one without a press, and the meter still advances.
    if (gpAPIInput != nullptr) {
        const uint32_t mask = gpAPIInput->GetInputMask();
        const uint32_t base = 0 * InputManager::smuiLogicInputCount;  // player 0
        if ((mucOptions & kOption_AnyInput) != 0) {
            for (uint32_t i = 0; i < kLogicInputCount && !pressed; ++i) pressed = gpAPIInput->IsInputDown(base + i, mask);
        } else {
            pressed = gpAPIInput->IsInputDown(base + muiLogicInput, mask);
        }
    }
    return UpdateButtonMashing(dt, pressed);
}

float ButtonMashingHelper::UpdateButtonMashing(float dt, bool pressed) {
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    // 1.
    mfTimeSinceLastPress += dt;
    // 3. (A press in the frame it started counts at the highest rate.)
    const float rate = mfTimeSinceLastPress > 0.0f ? 1.0f / mfTimeSinceLastPress : INFINITY;
    // 4.
    float stepRate, delta;
    // The timer runs on between presses, so the rate falls by itself: with a threshold of 3, a
    // third of a second without a press lands here. A press arriving this late adds nothing, but
    // still restarts the timer.
    if (rate <= mfSlowRate) {
        mucZone = kZone_Slow;
        stepRate = mfDecay;
        delta = mfDecay * dt;
    } else {
        float gain;
        if (rate >= mfFastRate) {
            mucZone = kZone_Fast;
            gain = mfFastGain;
        } else {
            mucZone = kZone_Ramp;
            // Reached only when the rate lies strictly between the thresholds, so the divisor is
            // above zero; equal thresholds skip the ramp.
            gain = mfSlowGain + (rate - mfSlowRate) / (mfFastRate - mfSlowRate) * (mfFastGain - mfSlowGain);
        }
        stepRate = gain;
        // Scaling by the interval makes the gain per second independent of the pace: at gain 35, a
        // press after 0.25 s adds 8.75, and four of them in a second add 35.
        delta = pressed ? mfTimeSinceLastPress * gain : 0.0f;
    }
    // 5.
    if (pressed) mfTimeSinceLastPress = 0.0f;
    // 6.
    if (std::isfinite(delta)) mfTarget += delta;
    // SetParams does not clamp, so a first value outside the range is pulled in here.
    if (mfTarget < mfMin) mfTarget = mfMin;
    if (mfTarget > mfMax) mfTarget = mfMax;
    // 7. Toward the target by at most the step.
    const float step = std::fabs(stepRate) * dt;
    const float gap = mfTarget - mfDisplayed;
    // Landing on the target when the gap fits in one step prevents overshoot and jitter: at rate
    // 35 and dt 0.1 the step is 3.5, so a gap of 2 closes at once.
    if (!std::isfinite(step) || std::fabs(gap) <= step) {
        mfDisplayed = mfTarget;
    } else {
        mfDisplayed += gap > 0.0f ? step : -step;
    }
    return mfDisplayed;
}
