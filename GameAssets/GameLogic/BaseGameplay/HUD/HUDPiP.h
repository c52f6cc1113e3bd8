// HUD element 34: the window that frames the picture-in-picture view. It appears and disappears
// as any element does, without fades; its window carries flag 0x200000 (drawn over the view).
// Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDPiP : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 34;
    static constexpr uint32_t kBaseWindowCRC = 0x40DC6348u;
    static constexpr uint32_t kFrameFlag = 0x200000u;

    explicit HUDPiP(void* params);
    ~HUDPiP() override;
    void Init() override;
};
