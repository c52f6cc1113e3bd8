// Repeated presses of a button turned into a meter (breaking free of a grab, winning a
// struggle): a target value that presses fast enough raise and slow pressing lets decay, and a
// displayed value that follows it at the zone's rate. The owner calls UpdateButtonMashing once
// per frame. Main thread.
#pragma once

#include <cstdint>

class ButtonMashingHelper {
public:
    static constexpr uint8_t kOption_AnyInput = 0x01;
    static constexpr uint8_t kOption_Prompt3D = 0x02;
    static constexpr uint32_t kLogicInputCount = 85;
    enum Zone_e : uint8_t { kZone_Slow = 0, kZone_Ramp = 1, kZone_Fast = 2 };

    // The 37-byte tuning record of level data and the owners' set-up.
    struct Params {
        float fFirst = 0.0f;
        float fProgressMin = 0.0f;
        float fProgressMax = 100.0f;
        float fRateThreshold0 = 3.0f;
        float fRateThreshold1 = 3.0f;
        float fDecay = -35.0f;
        float fGain0 = 35.0f;
        float fGain1 = 35.0f;
        uint32_t uiLogicInput = 50;
        uint8_t ucFlags = 0;  // kOption_AnyInput, kOption_Prompt3D
    };
    static constexpr uint32_t kParamsSize = 37;

    ButtonMashingHelper() = default;

    // Loads the tuning record: the displayed and target values start at its first field.
    void SetParams(const Params& params);
    Params GetParams() const;

    // One frame: reads whether the configured input (or, with the any-input option, any of the
    // 85 logic inputs) went down this frame for player 0; returns the displayed value.
    float UpdateButtonMashing(float dt);
    // The same with the press given (tests and owners that read the input themselves).
    float UpdateButtonMashing(float dt, bool pressed);

    float GetDisplayed() const { return mfDisplayed; }
    float GetTarget() const { return mfTarget; }
    uint8_t GetZone() const { return mucZone; }
    float GetTimeSinceLastPress() const { return mfTimeSinceLastPress; }

    float mfDisplayed = 0.0f;
    float mfTarget = 0.0f;
    float mfTimeSinceLastPress = 0.0f;
    uint8_t mucZone = kZone_Slow;
    uint32_t muiSpare = 0;
    float mfMin = 0.0f;
    float mfMax = 100.0f;
    float mfSlowRate = 3.0f;
    float mfFastRate = 3.0f;
    float mfDecay = 0.0f;
    float mfSlowGain = 25.0f;
    float mfFastGain = 25.0f;
    uint32_t muiLogicInput = 42;
    uint8_t mucOptions = kOption_Prompt3D;
};
