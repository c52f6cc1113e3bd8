// One entry of a logic class's state table: the six callbacks of a state and its parent.
#pragma once

#include <cstdint>

class BaseObject;

// Enter and exit callbacks take a state number (the state left, or the state that comes next).
using BaseObjectStateFn = void (BaseObject::*)(uint32_t);
// Update callbacks take the time step in seconds.
using BaseObjectUpdateFn = void (BaseObject::*)(float);

// A state with no parent.
constexpr uint32_t kBaseObjectNoState = 0xFFFF;

// A null callback means the state has none.
struct BaseObjectState {
    BaseObjectStateFn pEnter;
    BaseObjectStateFn pExit;
    BaseObjectUpdateFn pPreUpdate;
    BaseObjectUpdateFn pUpdate;
    BaseObjectUpdateFn pPostUpdate;
    BaseObjectUpdateFn pPostLogicUpdate;
    uint32_t uiParent;  // kBaseObjectNoState for a root state

    // Every callback null, no parent.
    void Clear() {
        pEnter = nullptr;
        pExit = nullptr;
        pPreUpdate = nullptr;
        pUpdate = nullptr;
        pPostUpdate = nullptr;
        pPostLogicUpdate = nullptr;
        uiParent = kBaseObjectNoState;
    }
};
