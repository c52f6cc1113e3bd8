// Portable part of the input manager: masks, logic inputs and the readers.
#include "Engine/Input/INInputMgrBase.h"

#include <cstring>
#include <new>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLRegisteredLogic.h"
#include "Engine/Input/InputUpdate_MsgData.h"
#include "Platform/Os/Log.h"

// Keeps current and previous copies of the input values and answers queries from them. PreUpdate
// rolls the copies, the platform layer then writes the pad values, and PostUpdate clears the
// current logic inputs before sending the message whose handler refills them. Each query needs a
// mask bit in common with the applied mask and otherwise yields 0 or false.
INInputMgrBase::INInputMgrBase() = default;

INInputMgrBase::~INInputMgrBase() {
    // Both logic arrays live in one allocation that starts at the first pointer, so only that one
    // is deleted.
    delete[] mpLogicInputs[0];
    mpLogicInputs[0] = mpLogicInputs[1] = nullptr;
    muiLogicInputCount = 0;
    muiFlags &= ~3u;
    muiWord2 = 0;
}

void INInputMgrBase::PreUpdate() {
    mLock.Enter();
    muiPrevFrameMask = muiFrameMask;
    uint32_t oldFrameMask = muiFrameMask;
    muiFrameMask = muiRequestedMask;
    // A bit must be requested in two passes running. If 0x4 is added, the first pass finds an old
    // frame mask without it and applies 0; the second finds 0x4 in both and applies it.
    muiAppliedMask = muiRequestedMask & oldFrameMask;
    // Only copied here; PostUpdate clears the current ones. Keyboard and mouse values are cleared
    // at once, ready for new readings.
    if (mpLogicInputs[0] && muiLogicInputCount)
        std::memcpy(mpLogicInputs[1], mpLogicInputs[0], muiLogicInputCount * sizeof(float));
    if (mpKeyboardValues[0] && mpKeyboardValues[1] && muiKeyboardValueCount) {
        std::memcpy(mpKeyboardValues[1], mpKeyboardValues[0], muiKeyboardValueCount * sizeof(float));
        std::memset(mpKeyboardValues[0], 0, muiKeyboardValueCount * sizeof(float));
    }
    if (mpMouseValues[0] && mpMouseValues[1] && muiMouseValueCount) {
        std::memcpy(mpMouseValues[1], mpMouseValues[0], muiMouseValueCount * sizeof(float));
        std::memset(mpMouseValues[0], 0, muiMouseValueCount * sizeof(float));
    }
}

void INInputMgrBase::PostUpdate() {
    // Left before the message is sent, so the handler runs outside this lock.
    mLock.Leave();
    // Done even without a receiver, so inputs that nobody sets read as 0.
    if (mpLogicInputs[0] && muiLogicInputCount) std::memset(mpLogicInputs[0], 0, muiLogicInputCount * sizeof(float));
    if (mhLogicInputMgr == GameObjHandle(-1)) return;
    InputUpdate_MsgData data;
    data.uiConnectedPads = muiConnectedPads;
    data.uiLogicInputCount = muiLogicInputCount;
    data.uiZero0 = 0;
    data.pKeyboardValues = mpKeyboardValues[0];
    data.ppPadValues = mppPadValues[0];
    data.pMouseValues = mpMouseValues[0];
    data.pLogicInputs = mpLogicInputs[0];
    data.uiZero1 = 0;
    GLSendToRegisteredLogic(&mhLogicInputMgr, kMsg_InputUpdate, &data);
}

bool INInputMgrBase::SetNbLogicInput(unsigned n) {
    // The old arrays go first, so pointers from GetCurrentLogicInputs become invalid even when the
    // new allocation fails.
    delete[] mpLogicInputs[0];
    mpLogicInputs[0] = mpLogicInputs[1] = nullptr;
    muiLogicInputCount = 0;
    if (n == 0) return true;
    float* block = new (std::nothrow) float[2 * size_t(n)];
    if (!block) return false;
    std::memset(block, 0, 2 * size_t(n) * sizeof(float));
    mpLogicInputs[0] = block;
    // With n = 3, elements 0 to 2 are current and 3 to 5 previous.
    mpLogicInputs[1] = block + n;
    muiLogicInputCount = n;
    return true;
}

float INInputMgrBase::GetInput(unsigned i, uint32_t mask) const {
    if (!MaskApplies(mask) || i >= muiLogicInputCount) return 0.0f;
    return mpLogicInputs[0][i];
}

bool INInputMgrBase::IsInputDown(unsigned i, uint32_t mask) const {
    if (!MaskApplies(mask) || i >= muiLogicInputCount) return false;
    // From 0 to 0.5 counts as down; from 0.5 to 0.8 does not, as the input was already nonzero.
    return mpLogicInputs[0][i] != 0.0f && mpLogicInputs[1][i] == 0.0f;
}

bool INInputMgrBase::IsInputUp(unsigned i, uint32_t mask) const {
    if (!MaskApplies(mask) || i >= muiLogicInputCount) return false;
    return mpLogicInputs[0][i] == 0.0f && mpLogicInputs[1][i] != 0.0f;
}

float INInputMgrBase::GetInputDelta(unsigned i, uint32_t mask) const {
    if (!MaskApplies(mask) || i >= muiLogicInputCount) return 0.0f;
    return mpLogicInputs[0][i] - mpLogicInputs[1][i];
}

float INInputMgrBase::GetHWInputGamePad(unsigned pad, unsigned i, uint32_t mask) const {
    // The pad limit is tested before the shift and the connected bit before the table is indexed,
    // so an unconnected pad never reaches the table.
    if (!MaskApplies(mask) || pad >= kMaxPads || !(muiConnectedPads & (1u << pad)) || i >= muiPadValueCount ||
        !mppPadValues[0])
        return 0.0f;
    return mppPadValues[0][pad][i];
}

float INInputMgrBase::GetHWInputGamePadPrevious(unsigned pad, unsigned i, uint32_t mask) const {
    if (!MaskApplies(mask) || pad >= kMaxPads || !(muiConnectedPads & (1u << pad)) || i >= muiPadValueCount ||
        !mppPadValues[1])
        return 0.0f;
    return mppPadValues[1][pad][i];
}
