// HUD element 8: the main-ability gauge. Its first half shows the energy up to one half of the
// two main-ability bars' capacity, its second half the rest, each moving at 0.5 of its width a
// second; the special attack shows as available from a second-half target of 0.5, the second
// half then pulsing between its colour and white each second (its own colours back when it is
// no longer available). Each change keeps the gauge shown for 5 s. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "BaseUtils/Math/BUVector4.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDSpecialAbility : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 8;
    static constexpr uint32_t kWindowBase = 0xBD6410C8u;
    static constexpr uint32_t kWindowFirstHalf = 0xE3DF8347u;
    static constexpr uint32_t kWindowSecondHalf = 0xC3E52484u;
    static constexpr float kVisibleTime = 5.0f;

    explicit HUDSpecialAbility(void* params);
    ~HUDSpecialAbility() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;
    void Update(float dt) override;
    void SetElementAlpha(float alpha) override;

    float GetFirstHalf() const { return mfFirst; }
    float GetSecondHalf() const { return mfSecond; }
    bool IsAttackAvailable() const { return mbAvailable != 0; }

private:
    void SetWidth(HUDWndHandle w, float full, float fraction) const;
    void SetSpecialAttackAvailable(bool available);

    HUDWndHandle mhFirst, mhSecond;
    AnimatedHUD mSecondAnim;
    BUVector4 maSecondColours[4];  // the second half's own colours
    float mfFirstWidth, mfSecondWidth;
    float mfFirst, mfSecond;
    uint8_t mbAvailable;
    uint32_t muiPermanentAction, muiTemporaryAction;
    float mfVisible;
    float mfLastRatio;
    uint32_t muiLastFrame;
    uint32_t muiFlags;  // bit 0 snap this update, bit 1 snapped last update
};
