// Trace module: two states of its own, run in its owner's layer while active; answers the
// owner's aim order while active.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseModule.h"

class TraceModule : public BaseModule {
public:
    enum States_e : uint32_t { kState_Aim, kState_Fire, kState_Count };

    TraceModule();
    void Activate() override;
    void Deactivate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;

private:
    void Enter(uint32_t previous);
    void Exit(uint32_t next);
    void Update(float dt);

    uint32_t muiUpdates;
};
