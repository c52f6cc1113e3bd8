// Portable part of the input manager: hardware value arrays, logic inputs, input masks and the
// facade's readers.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/GameObj/GOGameObjHandle.h"

// Hardware input values and the logic inputs the game derives from them. Main thread only; the
// lock is held from PreUpdate to PostUpdate, the readers do not take it.
class INInputMgrBase {
public:
    static constexpr unsigned kMaxPads = 8;
    static constexpr unsigned kVibrationSlots = 15;
    static constexpr unsigned kVibrationSlotSize = 36;

    INInputMgrBase();
    // Frees the logic input arrays.
    ~INInputMgrBase();
    INInputMgrBase(const INInputMgrBase&) = delete;
    INInputMgrBase& operator=(const INInputMgrBase&) = delete;

    // Start of the input pass: takes the lock, rolls the masks (a bit added to the requested
    // mask applies from the second pass after the request), keeps the logic inputs and the
    // keyboard and mouse values of the last frame as the previous ones.
    void PreUpdate();
    // End of the input pass: leaves the lock, clears the current logic inputs and sends
    // message 11 with an InputUpdate_MsgData to the registered logic input manager (nothing
    // when none is registered or it has no logic); its handler fills the logic inputs.
    void PostUpdate();

    // Facade operations.
    // Replaces the logic input arrays with 2 x n zeroed values; false (and no arrays) on
    // exhaustion.
    bool SetNbLogicInput(unsigned n);
    unsigned GetNbLogicInput() const { return muiLogicInputCount; }
    // Registers the receiver of message 11 (the facade resolves the caller's query; -1 none).
    void SetLogicInputMgr(GameObjHandle handle) { mhLogicInputMgr = handle; }
    GameObjHandle GetLogicInputMgr() const { return mhLogicInputMgr; }
    // Adds mask bits to the requested mask (applied from the second input pass on).
    void AddInputMask(uint32_t mask) { muiRequestedMask |= mask; }
    // Removes mask bits from the requested and, at once, from the applied mask.
    void RemoveInputMask(uint32_t mask) {
        muiRequestedMask &= ~mask;
        muiAppliedMask &= ~mask;
    }
    uint32_t GetInputMask() const { return muiRequestedMask; }
    uint32_t GetCurrentlyAppliedInputMask() const { return muiAppliedMask; }

    // Logic input i when the mask shares a bit with the applied mask, else 0 (also for i out of
    // range).
    float GetInput(unsigned i, uint32_t mask) const;
    // Under the mask: the input went from zero to nonzero (down) or back (up) this frame.
    bool IsInputDown(unsigned i, uint32_t mask) const;
    bool IsInputUp(unsigned i, uint32_t mask) const;
    // Under the mask: current - previous.
    float GetInputDelta(unsigned i, uint32_t mask) const;
    // Pad value i of a pad when the mask applies, the pad is connected and i is below the pad
    // value count; else 0.
    float GetHWInputGamePad(unsigned pad, unsigned i, uint32_t mask) const;
    // The same for the previous frame's value.
    float GetHWInputGamePadPrevious(unsigned pad, unsigned i, uint32_t mask) const;

    // The current logic inputs, the array message 11 hands to the game (null when none).
    float* GetCurrentLogicInputs() const { return mpLogicInputs[0]; }
    unsigned GetPadValueCount() const { return muiPadValueCount; }
    uint32_t GetConnectedPads() const { return muiConnectedPads; }

protected:
    // The facade's input table reads the arrays and keeps the vibration slots.
    friend struct GLAPIInputAccess;

    bool MaskApplies(uint32_t mask) const { return (mask & muiAppliedMask) != 0; }

    float* mpKeyboardValues[2] = {nullptr, nullptr};  // current, previous
    float** mppPadValues[2] = {nullptr, nullptr};     // per-pad tables, current and previous
    float* mpMouseValues[2] = {nullptr, nullptr};
    void* mpCounters[3] = {nullptr, nullptr, nullptr};  // keyboard, pads, mouse: none here
    int32_t miWord0 = 0;
    uint32_t muiPadValueCount = 0;
    uint32_t muiKeyboardValueCount = 0;
    uint32_t muiMouseValueCount = 0;
    float* mpLogicInputs[2] = {nullptr, nullptr};  // current, previous
    uint32_t muiLogicInputCount = 0;
    uint32_t muiConnectedPads = 0;
    uint32_t muiEnabledPads = 0xFFFFFFFFu;
    int32_t miWord1 = 0;
    GameObjHandle mhLogicInputMgr = GameObjHandle(-1);
    uint32_t muiRequestedMask = 0;
    uint32_t muiFrameMask = 0;
    uint32_t muiPrevFrameMask = 0;
    uint32_t muiAppliedMask = 0;
    uint8_t mVibration[kMaxPads][kVibrationSlots][kVibrationSlotSize] = {};
    uint8_t mbVibrationEnabled = 1;
    uint32_t muiFlags = 0;
    uint32_t muiWord2 = 0;
    BUCriticalSection mLock;
};
