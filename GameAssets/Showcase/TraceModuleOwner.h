// Trace class: an owner on two layers that hands layer 1 to its module and takes it back.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "GameAssets/Showcase/TraceModule.h"

class TraceModuleOwner : public BaseObject {
public:
    enum States_e : uint32_t { kState_Patrol, kState_Look, kState_Count };

    explicit TraceModuleOwner(void* paramData);
    ~TraceModuleOwner() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Enter(uint32_t previous);
    void Exit(uint32_t next);
    void Patrol(float dt);
    void Look(float dt);

    TraceModule mModule;
    uint32_t muiPatrols;
    uint32_t muiLooks;
};
