// HUD element 12: a one-line button tip the HUD manager shows (kMsg_ShowButtonTip with its
// string) and hides (kMsg_HideButtonTip). Four states: Hidden, TransitIn (shows the element and
// goes on to Shown), Shown, TransitOut (goes on to Hidden and hides the element on its way out).
// Writes `gamehud` lines "button tip show|hide".
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDButtonTip : public BaseLogic {
public:
    static constexpr uint32_t kElementId = 12;
    static constexpr uint32_t kMainWindowCRC = 0x9F8EBA80u;
    static constexpr uint32_t kTextWindowCRC = 0x4C21FD3Bu;
    enum State : uint32_t { kState_Hidden = 0, kState_TransitIn = 1, kState_Shown = 2, kState_TransitOut = 3 };

    explicit HUDButtonTip(void* params);
    ~HUDButtonTip() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t GetString() const { return muiString; }

private:
    void EnterTransitIn(uint32_t from);
    void UpdateTransitIn(float dt);
    void UpdateTransitOut(float dt);
    void ExitTransitOut(uint32_t to);
    void SetMainVisible(bool visible);

    HUD mMain;
    HUD mText;
    uint32_t muiString;
};
