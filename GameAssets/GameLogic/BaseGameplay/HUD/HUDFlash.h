// HUD element 36: a card over the screen that fades in, holds and fades out, started by a
// trigger action. A respawn's reset hides it without a fade. Writes `gamehud` lines
// "F<frame> flash <in> <hold> <out>".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDFlash : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 36;
    static constexpr uint32_t kBaseWindowCRC = 0x6CC8E8EFu;

    explicit HUDFlash(void* params);
    ~HUDFlash() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    HUDWndHandle GetBaseWindow() override { return mhBaseWindow; }
    void Appear() override;
    void EndDisappear() override;
    float GetFadeTime() override;
    void Update(float dt) override;

private:
    float mfFadeIn;
    float mfHold;
    float mfFadeOut;
    float mfTimer;
};
