// HUD element 14: the combo counter. Each change of the player's combo count shows the count
// ("%i" in the number window, the multiplier sign placed by its digits) and restarts a timer of
// PlayerData::smfMaxTimeToHit; the timer running out hides the counter. While shown the frame
// pulses (alpha 1 to 0.5 and back each second); each count plays the burst (growing over the
// frame and fading in 0.3 s), fades the sign in (0.1 s) and slides the number in from 0.15 of
// the frame to its right (0.3 s, again and again). `gamehud` lines `F<f> combo <c>` and
// `F<f> combo timeout`. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDCombo : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 14;
    static constexpr uint32_t kWindowFrame = 0xA308C6BAu;
    static constexpr uint32_t kWindowBurst = 0x4EB12A0Du;
    static constexpr uint32_t kWindowSign = 0xA28B479Au;
    static constexpr uint32_t kWindowNumber = 0x3A38EC0Au;
    // The engine's timer-elapsed message (payload: the timer's handle and id).
    static constexpr uint32_t kMsg_TimerElapsed = 5;

    explicit HUDCombo(void* params);
    ~HUDCombo() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void SetElementAlpha(float alpha) override;
    void Update(float dt) override;

    bool IsTimedOut() const { return mbTimedOut != 0; }
    uint32_t GetShownCount() const { return muiShown; }

private:
    void CountChanged();
    void ShowRecord(bool show);

    AnimatedHUD mFrame, mBurst, mSign, mNumber;
    BXVector2 mNumberPos;  // the number window's place in the frame
    uint32_t muiTimer;
    uint8_t mbTimedOut;
    uint32_t muiShown;
};
