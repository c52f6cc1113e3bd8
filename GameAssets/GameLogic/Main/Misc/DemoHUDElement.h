// Stand-in for the gameplay HUD's elements until they exist: a panel on the lower screen
// ("DemoElementPanel", the arena's name) registered as HUD element 29 on the gameplay layer
// (0xF0000002), where the objective counter will be. It slides in from the left at the
// element base's 0.75 units a second once level 10 is activated and slides out to the left when
// the level goes; forced actions on the gameplay layer hide and fade it like any element.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class DemoHUDElement : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 29;
    static constexpr uint32_t kLevel = 10;
    static const char* const kWindowName;

    explicit DemoHUDElement(void* params);
    ~DemoHUDElement() override;
    void Init() override;
    void Update(float dt) override;

private:
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    bool mbShown = false;
};
