// Facade table APIInput: the entry bodies over the input manager's arrays.
#include "Engine/GameLogic/GLAPIInput.h"

// Answers input queries from the input manager's arrays of current and previous values. A query
// builds a Source for one device or for the logic inputs, and the caller's mask and the index are
// then checked before a value, a change, a counter or an edge is read from it. Vibration requests
// go the other way and write into free slots of the manager's per-pad slot array. Without a
// manager, queries give zero or false and requests do nothing.
#define VK_API_SERVICE Input
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/Input/INInputMgr.h"

namespace {

// One raw source: its current and previous values, change counters and control count.
struct Source {
    const float* current = nullptr;
    const float* previous = nullptr;
    // Runs parallel to the values, one byte per control. Null for logic inputs or when the manager
    // has no counter block; edges then rest on the values alone.
    const uint8_t* counters = nullptr;
    // Zero marks a source that cannot be read. The helpers compare the index with it before
    // touching current or previous, so null arrays need no further test there.
    uint32_t count = 0;
};

// One shared bit is enough, and a mask of 0 never passes. With 0x6 applied, mask 0x3 passes
// through bit 0x2 while mask 0x1 is refused. The applied mask is used here, not the one
// GetInputMask returns.
bool Gate(uint32_t mask) { return gpInputMgrPtr != nullptr && (mask & gpInputMgrPtr->GetCurrentlyAppliedInputMask()) != 0; }

}  // namespace

// Reads of the manager's protected arrays (the facade is a friend of the manager).
struct GLAPIInputAccess {
    // Dereferences the manager without a test, so it must be reached through PadOf. A pad that is
    // out of range or not connected yields the empty source.
    static Source Pad(uint32_t pad) {
        Source s;
        const INInputMgrBase& m = *gpInputMgrPtr;
        // The range test has to come first: it keeps a bad pad number out of the shift and out of
        // the array indexing below.
        if (pad >= INInputMgrBase::kMaxPads || ((m.muiConnectedPads >> pad) & 1u) == 0) return s;
        if (m.mppPadValues[0] == nullptr || m.mppPadValues[1] == nullptr) return s;
        s.current = m.mppPadValues[0][pad];
        s.previous = m.mppPadValues[1][pad];
        // The counters of the pads lie in one block, one row of muiPadValueCount bytes per pad. If
        // a pad had 20 controls, pad 2 would start at byte 40.
        if (m.mpCounters[1] != nullptr) s.counters = static_cast<const uint8_t*>(m.mpCounters[1]) + pad * m.muiPadValueCount;
        // If either array is missing the count stays 0, which turns each later read into a zero
        // result.
        s.count = s.current != nullptr && s.previous != nullptr ? m.muiPadValueCount : 0;
        return s;
    }
    static Source Keyboard() {
        const INInputMgrBase& m = *gpInputMgrPtr;
        Source s{m.mpKeyboardValues[0], m.mpKeyboardValues[1], static_cast<const uint8_t*>(m.mpCounters[0]),
                 m.muiKeyboardValueCount};
        if (s.current == nullptr || s.previous == nullptr) s.count = 0;
        return s;
    }
    static Source Mouse() {
        const INInputMgrBase& m = *gpInputMgrPtr;
        Source s{m.mpMouseValues[0], m.mpMouseValues[1], static_cast<const uint8_t*>(m.mpCounters[2]),
                 m.muiMouseValueCount};
        if (s.current == nullptr || s.previous == nullptr) s.count = 0;
        return s;
    }
    // Logic inputs are given no counters, so a change and its reversal between two passes cannot
    // be noticed for them.
    static Source Logic() {
        const INInputMgrBase& m = *gpInputMgrPtr;
        Source s{m.mpLogicInputs[0], m.mpLogicInputs[1], nullptr, m.muiLogicInputCount};
        if (s.current == nullptr || s.previous == nullptr) s.count = 0;
        return s;
    }
    // Flattens the slots of one pad into bytes, with slot k starting at k * kSlotSize. The pad is
    // not checked here; callers must keep it below kMaxPads.
    static uint8_t* Slots(uint32_t pad) { return &gpInputMgrPtr->mVibration[pad][0][0]; }
    static bool VibrationOn() { return gpInputMgrPtr->mbVibrationEnabled != 0; }
    static void SetVibrationOn(bool on) { gpInputMgrPtr->mbVibrationEnabled = on ? 1 : 0; }
    // Zeroing frees the slots of every pad at once because kVibrationSlot_Free is 0. That constant
    // must stay 0 for this to work.
    static void ClearVibrations() { std::memset(gpInputMgrPtr->mVibration, 0, sizeof(gpInputMgrPtr->mVibration)); }
    // The pad must be below 32, or the shift is undefined; SetGamePadEnabled checks that. The bits
    // of other pads are kept.
    static void SetPadEnabled(uint32_t pad, bool on) {
        uint32_t& m = gpInputMgrPtr->muiEnabledPads;
        m = on ? (m | (1u << pad)) : (m & ~(1u << pad));
    }
};

namespace {

using A = GLAPIInputAccess;
constexpr uint32_t kSlotSize = INInputMgrBase::kVibrationSlotSize;

// A refused mask or index gives 0, which the caller cannot tell from a control at rest.
float Value(const Source& s, uint32_t i, uint32_t mask) { return Gate(mask) && i < s.count ? s.current[i] : 0.0f; }
// Signed change since the previous values: going from 0.75 to 0.25 gives -0.5.
float Delta(const Source& s, uint32_t i, uint32_t mask) {
    return Gate(mask) && i < s.count ? s.current[i] - s.previous[i] : 0.0f;
}
uint32_t Counter(const Source& s, uint32_t i, uint32_t mask) {
    return Gate(mask) && i < s.count && s.counters != nullptr ? s.counters[i] : 0u;
}
// Pressed: the counter saw more than one change, or the value went from 0 to non-zero.
bool Down(const Source& s, uint32_t i, uint32_t mask) {
    if (!Gate(mask) || i >= s.count) return false;
    // A counter above 1 reports a press that the two values miss. A key pressed and released
    // between passes has current 0 and previous 0, but a counter of 2 still makes this true. Up
    // then answers true for the same key too.
    return (s.counters != nullptr && s.counters[i] > 1) || (s.current[i] != 0.0f && s.previous[i] == 0.0f);
}
// Mirror of Down with the value test reversed. Both can be true in the same pass, so callers must
// not treat them as exclusive.
bool Up(const Source& s, uint32_t i, uint32_t mask) {
    if (!Gate(mask) || i >= s.count) return false;
    return (s.counters != nullptr && s.counters[i] > 1) || (s.current[i] == 0.0f && s.previous[i] != 0.0f);
}
// This and the three wrappers below test the manager, because the accessors dereference it at
// once. An empty Source then fails the index check in the helpers.
Source PadOf(uint32_t pad) { return gpInputMgrPtr != nullptr ? A::Pad(pad) : Source{}; }
Source Kb() { return gpInputMgrPtr != nullptr ? A::Keyboard() : Source{}; }
Source Mouse() { return gpInputMgrPtr != nullptr ? A::Mouse() : Source{}; }
Source Logic() { return gpInputMgrPtr != nullptr ? A::Logic() : Source{}; }

bool PadConnected(uint32_t pad) {
    // The limit of 32 only keeps the shift defined. It does not bound the slot array, so code that
    // indexes slots also tests kMaxPads.
    return gpInputMgrPtr != nullptr && pad < 32 && ((gpInputMgrPtr->GetConnectedPads() >> pad) & 1u) != 0;
}

// The first free vibration slot of a pad that may vibrate; null when none.
uint8_t* FreeSlot(uint32_t pad) {
    if (!PadConnected(pad) || pad >= INInputMgrBase::kMaxPads || !A::VibrationOn()) return nullptr;
    uint8_t* slots = A::Slots(pad);
    for (uint32_t k = 0; k < INInputMgrBase::kVibrationSlots; ++k) {
        // The slot is found but not reserved. It stays free until the caller writes a kind into
        // byte 0, so each caller must do so before asking for another.
        if (slots[k * kSlotSize] == kVibrationSlot_Free) return slots + k * kSlotSize;
    }
    return nullptr;
}

}  // namespace

float GLAPIInput::GetInput(uint32_t input, uint32_t mask) { return Value(Logic(), input, mask); }
bool GLAPIInput::IsInputDown(uint32_t input, uint32_t mask) {
    const Source s = Logic();
    // Compares the values directly since logic inputs have no counters. Going from 0 to 0.8 is a
    // press; going from 0.3 to 0.8 is not.
    return Gate(mask) && input < s.count && s.current[input] != 0.0f && s.previous[input] == 0.0f;
}
bool GLAPIInput::IsInputUp(uint32_t input, uint32_t mask) {
    const Source s = Logic();
    return Gate(mask) && input < s.count && s.current[input] == 0.0f && s.previous[input] != 0.0f;
}
float GLAPIInput::GetInputDelta(uint32_t input, uint32_t mask) { return Delta(Logic(), input, mask); }

float GLAPIInput::GetHWInputGamePad(uint32_t pad, uint32_t control, uint32_t mask) {
    return Value(PadOf(pad), control, mask);
}
bool GLAPIInput::IsHWInputGamePadDown(uint32_t pad, uint32_t control, uint32_t mask) {
    return Down(PadOf(pad), control, mask);
}
bool GLAPIInput::IsHWInputGamePadUp(uint32_t pad, uint32_t control, uint32_t mask) {
    return Up(PadOf(pad), control, mask);
}
float GLAPIInput::GetHWInputGamePadDelta(uint32_t pad, uint32_t control, uint32_t mask) {
    return Delta(PadOf(pad), control, mask);
}
uint32_t GLAPIInput::GetHWInputCounterGamePad(uint32_t pad, uint32_t control, uint32_t mask) {
    return Counter(PadOf(pad), control, mask);
}

float GLAPIInput::GetHWInputKB(uint32_t key, uint32_t mask) { return Value(Kb(), key, mask); }
bool GLAPIInput::IsHWInputKBDown(uint32_t key, uint32_t mask) { return Down(Kb(), key, mask); }
bool GLAPIInput::IsHWInputKBUp(uint32_t key, uint32_t mask) { return Up(Kb(), key, mask); }
float GLAPIInput::GetHWInputKBDelta(uint32_t key, uint32_t mask) { return Delta(Kb(), key, mask); }
uint32_t GLAPIInput::GetHWInputCounterKB(uint32_t key, uint32_t mask) { return Counter(Kb(), key, mask); }

float GLAPIInput::GetHWInputMouse(uint32_t control, uint32_t mask) { return Value(Mouse(), control, mask); }
bool GLAPIInput::IsHWInputMouseDown(uint32_t control, uint32_t mask) { return Down(Mouse(), control, mask); }
bool GLAPIInput::IsHWInputMouseUp(uint32_t control, uint32_t mask) { return Up(Mouse(), control, mask); }
float GLAPIInput::GetHWInputMouseDelta(uint32_t control, uint32_t mask) { return Delta(Mouse(), control, mask); }
uint32_t GLAPIInput::GetHWInputCounterMouse(uint32_t control, uint32_t mask) {
    return Counter(Mouse(), control, mask);
}

// Adding can only narrow the applied mask until the next input pass.
void GLAPIInput::AddInputMask(uint32_t bits) {
    if (gpInputMgrPtr != nullptr) gpInputMgrPtr->AddInputMask(bits);
}
void GLAPIInput::RemoveInputMask(uint32_t bits) {
    if (gpInputMgrPtr != nullptr) gpInputMgrPtr->RemoveInputMask(bits);
}
uint32_t GLAPIInput::GetInputMask() { return gpInputMgrPtr != nullptr ? gpInputMgrPtr->GetInputMask() : 0u; }
uint32_t GLAPIInput::GetCurrentlyAppliedInputMask() {
    return gpInputMgrPtr != nullptr ? gpInputMgrPtr->GetCurrentlyAppliedInputMask() : 0u;
}

GameObjHandle GLAPIInput::SetLogicInputMgr(GameObjHandle h, GetObjParams* p) {
    if (gpInputMgrPtr == nullptr) return kInvalidGameObjHandle;
    GOGameObj* o = GLAPINext<GOGameObj>(h, p, nullptr);
    // Without a match the invalid handle is still passed on, so a failed search replaces the
    // earlier logic input object instead of keeping it.
    const GameObjHandle handle = o != nullptr ? o->GetHandle() : kInvalidGameObjHandle;
    gpInputMgrPtr->SetLogicInputMgr(handle);
    return handle;
}

void GLAPIInput::SetNbLogicInput(uint32_t count) {
    if (gpInputMgrPtr != nullptr) gpInputMgrPtr->SetNbLogicInput(count);
}

// Fills a slot as kind in byte 0, frequency in byte 1, the envelope in bytes 4 to 27 and its first
// word again in bytes 28 to 31. The slot size must therefore be at least 32. The hit is dropped
// when the pad has no free slot.
void GLAPIInput::AddVibrationHit(uint32_t pad, VibrationFreqs_e frequency, const VibrationEnveloppe& envelope) {
    uint8_t* slot = FreeSlot(pad);
    if (slot == nullptr) return;
    slot[0] = kVibrationSlot_Hit;
    slot[1] = uint8_t(frequency);
    std::memcpy(slot + 4, &envelope, sizeof(VibrationEnveloppe));
    std::memcpy(slot + 4 + sizeof(VibrationEnveloppe), &envelope, 4);  // the first word again
}

void GLAPIInput::AddVibrationContinuous(uint32_t pad, VibrationFreqs_e frequency, float strength) {
    uint8_t* slot = FreeSlot(pad);
    if (slot == nullptr) return;
    slot[0] = kVibrationSlot_Continuous;
    slot[1] = uint8_t(frequency);
    // Only bytes 4 to 7 are written; the rest of the slot keeps what an earlier use left, so
    // readers must go by the kind in byte 0.
    std::memcpy(slot + 4, &strength, sizeof(strength));
}

void GLAPIInput::EnableVibration(bool on) {
    if (gpInputMgrPtr == nullptr) return;
    A::SetVibrationOn(on);
    // Frees the slots as well, so nothing resumes when vibration is switched on again. While it is
    // off, FreeSlot refuses new entries.
    if (!on) A::ClearVibrations();
}

bool GLAPIInput::IsVibrationEnabled() { return gpInputMgrPtr != nullptr && A::VibrationOn(); }

uint32_t GLAPIInput::GetCurrentNbVibrations(uint32_t pad, VibrationFreqs_e frequency) {
    if (!PadConnected(pad) || pad >= INInputMgrBase::kMaxPads) return 0;
    const uint8_t* slots = A::Slots(pad);
    uint32_t n = 0;
    for (uint32_t k = 0; k < INInputMgrBase::kVibrationSlots; ++k) {
        const uint8_t* s = slots + k * kSlotSize;
        // Hits and continuous vibrations both count. The kind is tested first because a free
        // slot's zero frequency byte would otherwise match kVibrationFreq_Low.
        if (s[0] != kVibrationSlot_Free && s[1] == uint8_t(frequency)) ++n;
    }
    return n;
}

bool GLAPIInput::IsGamepadConnected(uint32_t pad) { return PadConnected(pad); }

void GLAPIInput::StopAllVibration() {
    // Leaves the enabled flag alone, so new vibrations can be added straight afterwards, unlike
    // after EnableVibration(false).
    if (gpInputMgrPtr != nullptr) A::ClearVibrations();
}

void GLAPIInput::SetGamePadEnabled(uint32_t pad, bool on) {
    // The limit protects the shift in SetPadEnabled. The pad need not be connected for its bit to
    // change.
    if (gpInputMgrPtr != nullptr && pad < 32) A::SetPadEnabled(pad, on);
}
