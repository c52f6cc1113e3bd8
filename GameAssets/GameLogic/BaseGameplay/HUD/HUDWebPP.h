// The web pull puzzle's percentage: a small HUD element (id 30) whose text shows how far the
// puzzle that holds the hero is opened. Only that puzzle (mhCurrentWebPP, set while it holds the
// hero under control) may change it. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDWebPP : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 30;
    static constexpr uint32_t kBaseWindowCRC = 0xA25C8E1Au;
    static constexpr uint32_t kStringCRC = 0x6E820337u;

    explicit HUDWebPP(void* params);
    ~HUDWebPP() override;
    void Init() override;

    // Shows the percentage when `caller` is the current puzzle; otherwise nothing. The
    // one-argument form takes the running object as the caller.
    static void SetPercent(uint32_t uiPercent, GameObjHandle caller);
    static void SetPercent(uint32_t uiPercent);

    static GameObjHandle mhCurrentWebPP;
    static uint32_t smuiShownPercent;  // the last percentage shown, -1 none
    static HUDWndHandle mhTextWindow;
    static StringHandle mhString;
};
