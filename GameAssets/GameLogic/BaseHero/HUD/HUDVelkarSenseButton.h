// HUD element 22: the sense ability's button on the touch screen. It tells the cheat object of
// the level (0x008FA294) of itself and the object its block names (fourth word, a CRC; -1 none)
// of its window; it is shown on kMsg_Activate while reward 74 or 75 is unlocked, on
// kMsg_ShowVelkarSenseButton and by kAction_ShowVelkarSenseButton with a non-zero word, and
// hidden on kMsg_Deactivate, kMsg_HUDForceHide and the action's zero word. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDVelkarSenseButton : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 22;
    static constexpr uint32_t kWindowBase = 0x54F6B394u;
    static constexpr uint32_t kCheatObjectCRC = 0x008FA294u;
    static constexpr uint32_t kLayerCutscene = 0xF000000Cu;

    explicit HUDVelkarSenseButton(void* params);
    ~HUDVelkarSenseButton() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    GameObjHandle mhNamed;
};
