// The essence counter (HUD element 24): slides in when the player's essence count changes,
// counts the shown value towards it by a tenth of the gap each frame (at least one), shows a
// bonus label and icon for a while, and slides out three seconds after the count settles.
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/HUD/HUDCollectibleElement.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDVelkarEssence : public HUDCollectibleElement {
public:
    static constexpr uint32_t kElementId = 24;
    static constexpr uint32_t kBaseWindowCRC = 0x73AC4785u;
    static constexpr uint32_t kCounterTextCRC = 0xDE2211B6u;
    static constexpr uint32_t kBonusTextCRC = 0xF43C173Eu;
    static constexpr uint32_t kBonusIconCRC = 0xC2F91101u;
    static constexpr uint32_t kBonusFormatCRC = 0x658DDF8Bu;
    static constexpr uint32_t kBonusSoundCRC = 0x1A968C95u;
    static constexpr float kIconTime = 0.25f;  // fTest
    static constexpr float kBonusDelay = 0.5f;

    explicit HUDVelkarEssence(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The next shown value on the way from `displayed` to `real`: a tenth of the gap truncated
    // towards zero, at least one in magnitude.
    static int32_t StepTowards(int32_t displayed, int32_t real);

    int32_t GetDisplayed() const { return miDisplayed; }
    int32_t GetBonus() const { return miBonus; }

protected:
    void OnEnterDisabled() override;
    void OnEnterIn() override;
    void OnUpdateDisabled(float dt) override;
    void OnUpdateActive(float dt) override;
    void PlayAnimSound(uint32_t value) override;

private:
    void RestartBonus();
    void SetDisplayed(int32_t value);
    static int32_t RealCount();

    HUD mCounterText;
    AnimatedHUD mBonusText;
    AnimatedHUD mBonusIcon;
    int32_t miDisplayed = 0;
    int32_t miBonus = 0;
    StringHandle mhBonusFormat = kInvalidStringHandle;
    ResourceHandle mhBonusSound = 0xFFFFFFFFu;
    bool mbIconEnabled = false;
};
