// A demo class of the game ROM's arena standing in for the essence collectibles until the
// gameplay objects exist: when the controlled hero comes within reach of its object, it adds its
// amount (the word at 12 of its block, 1 to 9999; one without a block) to the player's essence
// count, writes "[gamehud] essence pickup <n>" and hides its object.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoEssencePickup : public BaseLogic {
public:
    static constexpr float kReach = 0.9f;

    explicit DemoEssencePickup(void* paramData);

private:
    void Update(float dt);

    uint32_t muiAmount = 1;
    bool mbTaken = false;
};
