// HUD element 21: a pair of reminder windows, one on each screen, shown and hidden together by
// activation, deactivation and forced hides. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDPipReminder : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 21;
    static constexpr uint32_t kUpperWindowCRC = 0x58A33404u, kLowerWindowCRC = 0x8F733EADu;

    explicit HUDPipReminder(void* params);
    ~HUDPipReminder() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;
    void Disappear() override;
    void SetElementAlpha(float alpha) override;

private:
    void Show(bool shown);
    HUD mUpper, mLower;
};
