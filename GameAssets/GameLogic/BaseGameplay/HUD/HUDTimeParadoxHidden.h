// HUD element 20: the hidden time-paradox marker. At Init it hands its base window to the object
// its init arguments name (kMsg_Activate) and hides; kMsg_Activate / kMsg_Deactivate show and
// hide it, kMsg_HUDForceHide shows (byte 0) or hides (byte 1) its window; at destruction the
// object is told kMsg_Deactivate. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDTimeParadoxHidden : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 20;
    static constexpr uint32_t kWindowCRC = 0x9571603Bu;
    static constexpr uint32_t kExtraLayer = 0xF000000Cu;
    static constexpr uint32_t kObjectType = 257;
    static constexpr uint32_t kObjectCRCOffset = 12;

    explicit HUDTimeParadoxHidden(void* params);
    ~HUDTimeParadoxHidden() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void SendToObject(uint32_t message, void* data);

    uint32_t muiObjectCRC;
};
