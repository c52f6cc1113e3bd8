// One layer of a logic object's state machine: its current and pending state or module.
#pragma once

#include <cstdint>

class BaseObject;

// Layer flag: leave and enter the state again even when the next state is the current one.
constexpr uint32_t kBaseObjectLayerForce = 0x1;

struct BaseObjectStateInfo {
    uint16_t uiCurrentState;      // 0xFFFF: none (idle, or handed to a module)
    uint16_t uiNextState;         // 0xFFFF: none pending
    uint32_t uiFlags;             // kBaseObjectLayerForce
    BaseObject* pCurrentModule;   // the module running this layer, or null
    BaseObject* pNextModule;      // the module the layer is to be handed to, or null
};
