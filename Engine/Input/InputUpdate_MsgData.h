// The payload of message 11 (input update): where this frame's input arrays are.
#pragma once

#include <cstdint>

// Sent each input pass to the logic input manager, which fills the current logic inputs during
// the call.
struct InputUpdate_MsgData {
    uint32_t uiConnectedPads;
    uint32_t uiLogicInputCount;
    uint32_t uiZero0;
    float* pKeyboardValues;  // null on this console
    float** ppPadValues;     // per-pad table of the current pad values (pad 0 only)
    float* pMouseValues;     // null on this console
    float* pLogicInputs;     // current logic inputs, uiLogicInputCount values
    uint32_t uiZero1;
};
