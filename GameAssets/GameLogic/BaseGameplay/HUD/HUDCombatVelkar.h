// HUD element 32: the combat banner. It grows in from its start window to its own place (with a
// short fade-in), holds 1.0 s, fades out over 0.6 s and disappears; the hidden-collectible
// counter (element 25) is told while it shows. Writes `gamehud` lines `F<frame> banner shown`
// and `F<frame> banner hidden`. Runs on unscaled time. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDCombatVelkar : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 32;
    static constexpr uint32_t kCounterElementId = 25;
    static constexpr uint32_t kWindowCRC = 0xD63E6FEEu;
    static constexpr uint32_t kStartWindowCRC = 0xC0099FF6u;
    static constexpr uint32_t kGroupBits = 0x2002;
    static constexpr float kAnimDuration = 1.0f;
    static constexpr float kAnimDelay = 0.6f;
    static constexpr float kFadeInTime = 0.2f;
    static constexpr float kHoldTime = 1.0f;
    static constexpr float kFadeOutTime = 0.6f;

    explicit HUDCombatVelkar(void* params);
    ~HUDCombatVelkar() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;
    void Disappear() override;
    void Update(float dt) override;
    void Reset();

    bool IsShowing() const { return mbShown != 0; }
    float GetHold() const { return mfHold; }
    float GetFadeOut() const { return mfFadeOut; }

private:
    void TellCounter(uint32_t shown);

    AnimatedHUD mBanner;
    float mfFadeIn;
    float mfHold;
    float mfFadeOut;  // above 0 while fading out
    uint8_t mbShown;
    uint8_t mbCounterTold;
};
