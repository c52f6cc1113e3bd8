// Facade table APIInput, reached by game code through gpAPIInput: logic inputs and raw pad,
// keyboard and mouse controls under input masks, edges with change counters, vibration slots,
// and other platforms' device entries as stubs. Slots: Tables/APIInput.def.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

// Vibration frequencies.
enum VibrationFreqs_e : uint8_t {
    kVibrationFreq_Low = 0,
    kVibrationFreq_High = 1,
};
// The envelope of a hit vibration: six words.
struct VibrationEnveloppe {
    float afValues[6];
};
static_assert(sizeof(VibrationEnveloppe) == 24, "vibration envelope is six words");
// Other platforms' settings (never read here).
enum WiiMoteSensitivities_e : uint32_t { kWiiMoteSensitivity_Default = 0 };
enum MotionPlusMode_e : uint32_t { kMotionPlusMode_Default = 0 };
enum MotionPlusDriftMode_e : uint32_t { kMotionPlusDriftMode_Default = 0 };
struct KPADMPDir {
    float afAxes[9];
};

// Kinds of a vibration slot.
constexpr uint8_t kVibrationSlot_Free = 0;
constexpr uint8_t kVibrationSlot_Hit = 1;
constexpr uint8_t kVibrationSlot_Continuous = 2;

#define VK_API_SERVICE Input
#include "Engine/GameLogic/GLAPITableDecl.h"
