// The emulated displays: display buffers in GPU memory, the buffer each display shows (latched
// by a swap), the mono/stereo display mode, the platform's stereo setting, and PNG output of
// the shown buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Displays, and the code that names both screens at once.
enum GpuDisplayId : uint32_t {
    kGpuDisplay_UpperLeft = 0x400,
    kGpuDisplay_UpperRight = 0x410,
    kGpuDisplay_Lower = 0x401,
    kGpuDisplay_Both = 0x402,
};
constexpr uint32_t kGpuDisplayCount = 3;

// Display modes.
enum GpuDisplayMode : uint32_t {
    kGpuDisplayMode_Mono = 0x700,
    kGpuDisplayMode_Stereo = 0x702,
};

// Index 0 upper left, 1 upper right, 2 lower of a display id; -1 for any other code.
int GpuDisplayIndex(uint32_t display);

// A display buffer. Buffers are portrait, as the panels are: width 240 runs up the screen from
// its bottom edge and the rows (height) run left to right, so screen pixel (x, y) of a
// landscape screen 240 pixels high is buffer column 239 - y of row x.
struct GpuDisplaybufferInfo {
    uint8_t* address;  // host pointer (null before storage)
    uint32_t width, height, format, area;
};

// Creates n display buffer names (no storage yet). Main thread.
void GpuGenDisplaybuffers(uint32_t n, uint32_t* names);
// Deletes buffers and gives their storage back through the allocator. Main thread.
void GpuDeleteDisplaybuffers(uint32_t n, const uint32_t* names);
// Selects the display the next calls work on; false for an unknown id. Main thread.
bool GpuActiveDisplay(uint32_t display);
// Binds a buffer to the active display. Main thread.
void GpuBindDisplaybuffer(uint32_t name);
// Gives the bound buffer of the active display storage from the allocator (area, purpose
// display buffer); false when the allocation fails or nothing is bound. Main thread.
bool GpuDisplaybufferStorage(uint32_t format, uint32_t width, uint32_t height, uint32_t area);
// The host address of the active display's bound buffer (null when none). Main thread.
uint8_t* GpuGetDisplaybufferAddress();
// Shows the buffer bound to each named display (one display, or kGpuDisplay_Both) from now on;
// then writes the shown buffers as PNG when the PNG output asks for this swap. Main thread.
void GpuSwapBuffers(uint32_t displays);
// Turns the displays on. Main thread.
void GpuStartLcdDisplay();
bool GpuIsLcdOn();

// The buffer a display shows (0: none yet), and the number of swaps so far. Main thread.
uint32_t GpuGetShownDisplaybuffer(uint32_t displayIndex);
uint32_t GpuGetBoundDisplaybuffer(uint32_t displayIndex);
uint32_t GpuGetSwapCount();
// A buffer's record; false for an unknown name. Main thread.
bool GpuGetDisplaybufferInfo(uint32_t name, GpuDisplaybufferInfo* out);

// Display mode (mono at start). Main thread.
void GpuSetDisplayMode(uint32_t mode);
uint32_t GpuGetDisplayMode();
// The platform's stereo setting (the 3D slider): whether stereo vision is allowed now
// (allowed at start). Any thread.
void GpuSetStereoVisionAllowed(bool allowed);
bool GpuIsStereoVisionAllowed();
// The 3D slider's position, 0 (down: both eyes the same) to 1 (up: the full depth); values
// outside are clamped. 1 at start. Any thread.
void GpuSet3DSliderValue(float value);
float GpuGet3DSliderValue();

// Display bits (1 << display index) of the PNG output's choice of displays.
constexpr uint32_t kGpuPngAllDisplays = 7;

// PNG output: after every `every`-th swap (counting from the first), the shown buffers of the
// displays in `displays` (bits 1 << index) are written to dir as "frame<swap>-upper-left.png",
// "-upper-right" and "-lower", turned to landscape, from the first such swap on that shows
// something drawn (before it the buffers are all zero: nothing is written). An empty dir turns
// it off. Main thread.
void GpuSetPngOutput(const std::string& dir, uint32_t every, uint32_t displays = kGpuPngAllDisplays);

// Whether anything looks at the right eye's own picture (a window showing it, PNG files of
// it). True at start; the options set it. When nothing does, the engine gives the right eye's
// display the left eye's picture instead of drawing it. Main thread.
void GpuSetRightEyeWanted(bool wanted);
bool GpuIsRightEyeWanted();
// Writes the buffer a display shows as a landscape PNG; false (logged) when it shows none or
// the file cannot be written. Main thread.
bool GpuWriteShownDisplayPng(uint32_t displayIndex, const std::string& path);

// The buffer a display shows as landscape RGB rows, top down (what the PNG output writes);
// false when it shows no RGB8 buffer. Main thread.
bool GpuReadShownDisplayRgb(uint32_t displayIndex, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height);

// A function called at the end of every swap, after the PNG output (a window presents the
// shown buffers there); null removes it. Main thread.
using GpuSwapHook = void (*)(void* context);
void GpuSetSwapHook(GpuSwapHook hook, void* context);

// Deletes every buffer and resets the displays (the library's finalisation). Main thread.
void GpuResetDisplays();

}  // namespace platform
