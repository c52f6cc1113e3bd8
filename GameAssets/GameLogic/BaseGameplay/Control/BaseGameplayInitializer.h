// Keeps the gameplay code module (5) resident for the level, then removes its own object.
#pragma once

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class BaseGameplayInitializer : public BaseLogic {
public:
    static constexpr uint32_t kCodeModule = 5;

    explicit BaseGameplayInitializer(void* paramData);
    void Init() override;
};
