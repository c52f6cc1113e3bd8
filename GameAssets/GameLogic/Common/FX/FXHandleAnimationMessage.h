// A relay on a 3D object: plays the animation resource a message names on the object's main cue,
// and removes the object with its children on request. No states.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXHandleAnimationMessage : public BaseLogic {
public:
    static constexpr uint32_t kCueCRC = 0x8A289DE7u;

    explicit FXHandleAnimationMessage(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
};
