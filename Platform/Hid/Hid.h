// The console's controls as the game reads them: the pad (buttons and circle pad), the touch
// panel and a development debug pad. Headless runs play them from a per-frame input script
// (--input FILE); tests set frames by hand.
//
// Circle-pad normalisation. The circle pad reports raw integer positions (about -156 to 156
// per axis). A reader turns them into normalised values in two steps:
//   1. Clamp (SetStickClamp, minimum 40, maximum 145 in the engine): with r the raw distance
//      from the centre, r <= 40 reads as (0, 0) (the dead zone); otherwise the position keeps
//      its direction and gets the length min(r, 145) - 40, so the clamped length runs from 0 to
//      105 (saturation at r = 145). Each axis is rounded to the nearest integer.
//   2. Normalise (SetNormalizeStickScaleSettings, scale 1.5, limit 141 in the engine): with c
//      the clamped length, the normalised length is min(c * 1.5 / 141, 1), in the same
//      direction; full deflection is reached at c = 94 (raw r = 134). Each axis of the result
//      lies in [-1, 1]; up and right are positive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Pad button bits, as the console numbers them.
enum PadButton : uint32_t {
    kPad_A = 0x1,
    kPad_B = 0x2,
    kPad_Select = 0x4,
    kPad_Start = 0x8,
    kPad_Right = 0x10,
    kPad_Left = 0x20,
    kPad_Up = 0x40,
    kPad_Down = 0x80,
    kPad_R = 0x100,
    kPad_L = 0x200,
    kPad_X = 0x400,
    kPad_Y = 0x800,
};

// One sample of the pad: held, newly pressed and newly released buttons, circle pad (raw in
// the input state, clamped once read through a PadReader).
struct PadStatus {
    uint32_t hold = 0;
    uint32_t trigger = 0;
    uint32_t release = 0;
    int16_t stickX = 0;
    int16_t stickY = 0;
};

// One sample of the touch panel, in lower-screen pixels.
struct TouchStatus {
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t touch = 0;
};

// One sample of the debug pad: its own button bits and two sticks already in [-1, 1].
struct DebugPadStatus {
    uint32_t hold = 0;
    uint32_t trigger = 0;
    uint32_t release = 0;
    float leftStickX = 0.0f;
    float leftStickY = 0.0f;
    float rightStickX = 0.0f;
    float rightStickY = 0.0f;
};

// The state of every control during one frame, as a script line or a test gives it.
struct HidFrameState {
    uint32_t buttons = 0;
    int16_t stickX = 0;
    int16_t stickY = 0;
    bool touched = false;
    uint16_t touchX = 0;
    uint16_t touchY = 0;
    uint32_t debugButtons = 0;
    float debugSticks[4] = {0, 0, 0, 0};  // left X, left Y, right X, right Y
};

// Forgets the script and the samples (tests). Main thread.
void HidReset();

// Starts and ends the input service around the engine's run (the entry function does both).
// The readers answer from the script or the test's states either way; only the service's state
// is recorded. Main thread.
void HidInitialize();
void HidFinalize();
bool HidIsInitialized();

// One line of an input script: the state from that frame on.
struct HidScriptChange {
    uint32_t frame;
    HidFrameState state;
};

// Largest frame number an input script may give.
constexpr uint32_t kMaxInputScriptFrame = 0x7FFFFFFFu;

// Parses input script text: one line per change, "<frame> <item>...", the state holding from
// that frame until the next line. The frame is decimal. Items: a b x y l r start select up
// down left right (held buttons); pad X Y (raw circle pad, decimal); touch X Y (pixels,
// decimal); dbg BITS (debug pad buttons, hex with 0x or decimal); dstick LX LY RX RY (debug pad
// sticks in [-1, 1]); none (nothing held, alone on its line). Frames rise from line to line.
// '#' starts a comment. *usesDebug tells whether dbg or
// dstick appear. False with "<name>:<line>: ..." in error on the first malformed line. Any thread.
bool HidParseInputScript(const char* text, size_t length, const char* name, std::vector<HidScriptChange>* out,
                         bool* usesDebug, char* error, unsigned errorSize);

// Reads and parses an input script file and installs its changes; using dbg or dstick connects
// the debug pad. False with a message when the file cannot be read or a line is malformed
// (nothing is loaded then). Main thread, at start-up.
bool HidLoadInputScript(const char* path, char* error, unsigned errorSize);

// Longest area name a script's start line may give.
constexpr size_t kMaxStartAreaName = 31;

// The place a script starts in: a comment line "# start NAME" among the comment lines that
// open the script (before its first frame line) names it; NAME is letters, digits, '_' and
// '-', at most kMaxStartAreaName characters. Other comment lines, and such lines further down,
// are plain comments. Empty when none is named. Any thread.
std::string HidFindStartArea(const char* text, size_t length);

// The start area of the loaded input script (empty without a script or a start line). Main
// thread.
const std::string& HidScriptStartArea();

// A comment line "# quick-start" among the script's opening comment lines (as for the start
// line) asks the game to boot straight into a new game at the start area. Any thread.
bool HidFindQuickStart(const char* text, size_t length);
// The loaded input script asks for a quick start. Main thread.
bool HidScriptQuickStart();

// Sets the state from the given frame on, like a script line (tests). Main thread.
void HidSetFrameState(uint32_t frame, const HidFrameState& state);
// Connects or disconnects the debug pad (disconnected until a script uses it).
void HidSetDebugPadConnected(bool connected);

// A live input source (a desktop window's keyboard, controllers and mouse): fills the state of
// the frame being sampled. Used only while no input script or test state is loaded, so scripts
// win over live input. Null removes it. Main thread.
using HidLiveSource = void (*)(HidFrameState* state, void* context);
void HidSetLiveSource(HidLiveSource source, void* context);

// Takes this frame's sample: advances the input frame (the first sample is frame 1), latches
// the state of that frame and derives the newly pressed and released buttons. The input
// manager calls it once per input pass, before reading. Main thread.
void HidSample();
uint32_t HidFrame();

// Circle-pad clamp modes; only the circular clamp exists here.
enum StickClampMode : uint8_t { kStickClamp_Circle = 0 };

// Reads the pad from the latest sample, clamping and normalising the circle pad as described
// at the top of this file. Main thread.
class PadReader {
public:
    void SetStickClamp(int16_t minimum, int16_t maximum, StickClampMode mode = kStickClamp_Circle);
    void SetNormalizeStickScaleSettings(float scale, int16_t limit);
    // The latest sample with the stick clamped; false before the first sample.
    bool ReadLatest(PadStatus* out) const;
    // The normalised circle pad of clamped values; each axis in [-1, 1].
    void NormalizeStickWithScale(int16_t clampedX, int16_t clampedY, float* x, float* y) const;
    // Clamps a raw circle-pad position.
    void ClampStick(int16_t rawX, int16_t rawY, int16_t* x, int16_t* y) const;

private:
    int16_t mMinimum = 40;
    int16_t mMaximum = 145;
    float mScale = 1.5f;
    int16_t mLimit = 141;
};

// The touch panel of the latest sample; false before the first sample. Main thread.
bool HidReadTouch(TouchStatus* out);

// The debug pad of the latest sample; false when it is not connected. Main thread.
bool HidReadDebugPad(DebugPadStatus* out);

}  // namespace platform
