// Trace class: a three-level hierarchical state machine on two layers that logs every enter,
// exit, update and state event, walks through sibling, cousin, parent and empty transitions,
// goes idle and is woken by messages.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class TraceHierarchy : public BaseObject {
public:
    // Layer 0: Root > Move > Walk and Root > Act > Jump; layer 1: Blink.
    enum States_e : uint32_t { kState_Root, kState_Move, kState_Walk, kState_Act, kState_Jump, kState_Blink, kState_Count };

    explicit TraceHierarchy(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Enter(uint32_t previous);
    void Exit(uint32_t next);
    void Update(float dt);
    void BeforeEnter(uint32_t state);
    void AfterEnter(uint32_t state);
    void BeforeExit(uint32_t state);
    void AfterExit(uint32_t state);
    void Request(uint32_t state, uint32_t layer);

    uint32_t muiUpdates;    // updates of layer 0 since its current state was reached
    uint32_t muiLastState;  // the state of layer 0 those updates belong to
    uint32_t muiBlinks;
    bool mbWoken;
};
