// Platform part of the input manager: reads the console's pad, touch panel and debug pad into
// the 35 values of pad 0.
#pragma once

#include <cstdint>

#include "Engine/Input/INInputMgrBase.h"
#include "Platform/Hid/Hid.h"

// When set, the debug pad drives pad values 0 to 11 instead of 18 to 34; its 0x800 button
// toggles it. Main thread.
extern uint8_t bDebugHack;

// Pad 0's values (all f32, 0 when released):
//   0-7   A, B, X, Y, R, L, SELECT, START: 1.0 while held
//   8     D-pad horizontal: -1 left, +1 right (right wins)
//   9     D-pad vertical: -1 up, +1 down (down wins)
//   10    circle pad X, normalised (see Platform/Hid/Hid.h)
//   11    circle pad Y, normalised and negated (up is negative)
//   12-14 never written
//   15,16 touch X and Y in pixels; 17: 1.0 while touched
//   18-34 debug pad
enum INPadValues_e : uint8_t {
    kPadValue_A = 0,
    kPadValue_B = 1,
    kPadValue_X = 2,
    kPadValue_Y = 3,
    kPadValue_R = 4,
    kPadValue_L = 5,
    kPadValue_Select = 6,
    kPadValue_Start = 7,
    kPadValue_DPadX = 8,
    kPadValue_DPadY = 9,
    kPadValue_StickX = 10,
    kPadValue_StickY = 11,
    kPadValue_TouchX = 15,
    kPadValue_TouchY = 16,
    kPadValue_Touch = 17,
    kPadValue_DebugFirst = 18,
    kPadValue_Count = 35,
};

// The input manager's platform layer. Main thread.
class INInputMgrImp : public INInputMgrBase {
public:
    // Attaches the readers, marks pad 0 connected with 35 values and allocates the pad block.
    INInputMgrImp();
    // Frees the pad block.
    ~INInputMgrImp();

    // Sets the circle-pad clamp (40 to 145) and normalisation (scale 1.5, limit 141); false
    // only when the pad block could not be allocated or a test asked for a failure.
    bool Init();
    // Input pass of the main loop: PreUpdate, the previous pad values kept and the current ones
    // cleared, one sample of the controls (pad, touch, debug pad), PostUpdate (message 11).
    void Update(float dt);
    // Pad values 0 to 11 from the pad (and 12 to 14 untouched).
    void UpdatePad(float dt);
    // The debug pad, onto 18 to 34, or onto 0 to 11 while bDebugHack is set; a newly pressed
    // 0x800 toggles bDebugHack.
    void UpdateDebugPad(float dt);

    // Current and previous values of pad 0 (35 each; null when the block is missing).
    const float* GetCurrentPadValues() const;
    const float* GetPreviousPadValues() const;

    // Makes the next Init calls fail (tests). Main thread.
    static void SetInitFailsForTest(bool fails);

private:
    // The pad block: the two per-pad tables (pad 0 only) and the two value arrays.
    struct PadBlock {
        float* pCurrentPad;
        float* pPreviousPad;
        float current[kPadValue_Count];
        float previous[kPadValue_Count];
    };

    platform::PadReader mPadReader;
    PadBlock* mpPadBlock = nullptr;
};
