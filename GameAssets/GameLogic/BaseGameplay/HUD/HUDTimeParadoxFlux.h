// HUD element 6: the flux bar. kMsg_FluxRatio scales the bar window to ratio x its full size
// about its centre (hidden at 0) and shows the "full" window at 1; the forced fade actions fade
// it out over 1 s and in at once. The flux frame appears only once the flux reward is unlocked.
// Init arguments: 12 the frame window's CRC, 16 the bar window's, 20 the full window's.
// Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDTimeParadoxFlux : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 6;
    static constexpr uint32_t kFrameCRCOffset = 12;
    static constexpr uint32_t kBarCRCOffset = 16;
    static constexpr uint32_t kFullCRCOffset = 20;

    explicit HUDTimeParadoxFlux(void* params);
    ~HUDTimeParadoxFlux() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;

    // Shows the ratio (clamped to [0, 1]).
    void SetRatio(float ratio);
    float GetRatio() const { return mfRatio; }
    bool IsFullShown() const { return mbFull != 0; }
    HUDWndHandle GetBarWindow() const { return mhBar; }

private:
    HUDWndHandle mhBar;
    HUDWndHandle mhFull;
    BURect mBarRect;  // the bar window at full size
    float mfRatio;
    uint8_t mbFull;
};
