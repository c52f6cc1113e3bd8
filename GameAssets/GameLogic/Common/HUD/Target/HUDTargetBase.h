// The root of the target markers (HUD element 3, gameplay layer): its base window is the common
// parent of every marker window, so hiding or fading the element hides every marker. Main
// thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDTargetBase : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 3;
    static constexpr uint32_t kBaseWindowCRC = 0xF3859DC3u;

    explicit HUDTargetBase(void* params);
    ~HUDTargetBase() override;
    void Init() override;
};
