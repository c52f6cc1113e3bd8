// Display buffers live in GPU memory from the library's allocator; a swap latches which buffer
// each display shows. PNG output turns the shown RGB8 buffers back to landscape.
#include "Platform/Gpu/GpuDisplay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "Platform/Gpu/GpuLibrary.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// One slot of the buffer table. A slot is taken by GpuGenDisplaybuffers, gets memory from
// GpuDisplaybufferStorage and goes back to this default state in Release, so used with a null
// address means a name without storage.
struct DisplayBuffer {
    bool used = false;
    GpuDisplaybufferInfo info = {};
};

// Slots are reused but not removed one by one, since erasing one would shift the names of those
// after it. Growing the vector can move the slots, so a DisplayBuffer pointer must not be kept
// across GpuGenDisplaybuffers.
std::vector<DisplayBuffer> sBuffers;  // name - 1 -> buffer
int sActiveDisplay = -1;
// Names, not pointers, with 0 for none. Binding changes only the first array; a swap copies
// entries to the second, so a newly bound buffer stays unseen until then.
uint32_t sBoundBuffer[kGpuDisplayCount] = {};
uint32_t sShownBuffer[kGpuDisplayCount] = {};
uint32_t sSwaps = 0;
bool sLcdOn = false;
uint32_t sDisplayMode = kGpuDisplayMode_Mono;
// This and the slider are atomic because their accessors may run on any thread; the other state
// here is plain and belongs to the main thread.
std::atomic<bool> sStereoAllowed{true};
std::atomic<float> s3DSlider{1.0f};
std::string sPngDir;
uint32_t sPngEvery = 1;
uint32_t sPngDisplays = kGpuPngAllDisplays;
bool sRightEyeWanted = true;
bool sPngStarted = false;  // a swap showing something drawn has been written
GpuSwapHook sSwapHook = nullptr;
void* sSwapHookContext = nullptr;

// Name 0, names past the table and deleted names all give null, so callers need only this one
// check.
DisplayBuffer* FindDisplayBuffer(uint32_t name) {
    return name && name <= sBuffers.size() && sBuffers[name - 1].used ? &sBuffers[name - 1] : nullptr;
}

// The memory must go back before the slot is reset, as the reset wipes the area and address the
// deallocator needs.
void Release(DisplayBuffer& b) {
    if (b.info.address) GpuDeallocate(b.info.area, kGpuPurpose_DisplayBuffer, 0, b.info.address);
    b = DisplayBuffer();
}

const char* const kPngNames[kGpuDisplayCount] = {"upper-left", "upper-right", "lower"};

// Whether any shown buffer holds something: until the first transfer into them the display
// buffers are as allocated, all zero.
bool AnyShownBufferDrawn() {
    // Looks at all three displays, whichever of them the PNG output selects, and stops at the
    // first nonzero byte.
    for (uint32_t d = 0; d < kGpuDisplayCount; ++d) {
        const DisplayBuffer* b = FindDisplayBuffer(sShownBuffer[d]);
        if (!b || !b->info.address) continue;
        const size_t size = size_t(b->info.width) * b->info.height * GpuBytesPerPixel(b->info.format);
        const uint8_t* p = b->info.address;
        if (std::any_of(p, p + size, [](uint8_t v) { return v != 0; })) return true;
    }
    return false;
}

}  // namespace

int GpuDisplayIndex(uint32_t display) {
    switch (display) {
        case kGpuDisplay_UpperLeft: return 0;
        case kGpuDisplay_UpperRight: return 1;
        case kGpuDisplay_Lower: return 2;
        default: return -1;
    }
}

// Takes the lowest free slot before growing the table: with 1, 2 and 3 handed out and 2 deleted,
// asking for two names gives 2 and then 4.
void GpuGenDisplaybuffers(uint32_t n, uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t name = 0;
        for (uint32_t s = 0; s < sBuffers.size() && !name; ++s) {
            if (!sBuffers[s].used) name = s + 1;
        }
        if (!name) {
            sBuffers.emplace_back();
            name = uint32_t(sBuffers.size());
        }
        sBuffers[name - 1].used = true;
        names[i] = name;
    }
}

void GpuDeleteDisplaybuffers(uint32_t n, const uint32_t* names) {
    for (uint32_t i = 0; i < n; ++i) {
        DisplayBuffer* b = FindDisplayBuffer(names[i]);
        if (!b) continue;
        Release(*b);
        // Names are reused, so a stale entry here would make a display show whichever buffer next
        // receives this name.
        for (uint32_t d = 0; d < kGpuDisplayCount; ++d) {
            if (sBoundBuffer[d] == names[i]) sBoundBuffer[d] = 0;
            if (sShownBuffer[d] == names[i]) sShownBuffer[d] = 0;
        }
    }
}

// An unknown id leaves the earlier selection in place.
bool GpuActiveDisplay(uint32_t display) {
    int index = GpuDisplayIndex(display);
    if (index < 0) return false;
    sActiveDisplay = index;
    return true;
}

// Unknown names, 0 included, are ignored, so a display cannot be unbound this way; deleting the
// buffer or resetting the displays does that.
void GpuBindDisplaybuffer(uint32_t name) {
    if (sActiveDisplay >= 0 && FindDisplayBuffer(name)) sBoundBuffer[sActiveDisplay] = name;
}

bool GpuDisplaybufferStorage(uint32_t format, uint32_t width, uint32_t height, uint32_t area) {
    DisplayBuffer* b = sActiveDisplay >= 0 ? FindDisplayBuffer(sBoundBuffer[sActiveDisplay]) : nullptr;
    const uint32_t bpp = GpuBytesPerPixel(format);
    // Tested before the old storage is freed, so a format without a pixel size leaves the buffer
    // as it was.
    if (!b || !bpp) return false;
    const uint32_t name = sBoundBuffer[sActiveDisplay];
    // Calling this again replaces the storage: the old block is returned first and its pixels are
    // not carried over.
    if (b->info.address) GpuDeallocate(b->info.area, kGpuPurpose_DisplayBuffer, name, b->info.address);
    b->info = {static_cast<uint8_t*>(GpuAllocate(area, kGpuPurpose_DisplayBuffer, name, width * height * bpp)), width,
               height, format, area};
    return b->info.address != nullptr;
}

uint8_t* GpuGetDisplaybufferAddress() {
    DisplayBuffer* b = sActiveDisplay >= 0 ? FindDisplayBuffer(sBoundBuffer[sActiveDisplay]) : nullptr;
    return b ? b->info.address : nullptr;
}

void GpuSwapBuffers(uint32_t displays) {
    for (uint32_t d = 0; d < kGpuDisplayCount; ++d) {
        const bool upper = d < 2;
        // kGpuDisplay_Both latches all three entries, as the upper screen has one per eye. A
        // single upper id latches only its own eye, and an unknown id latches nothing, though the
        // swap still counts and the hook still runs.
        if (displays == kGpuDisplay_Both || (displays == kGpuDisplay_Lower && !upper) ||
            (upper && GpuDisplayIndex(displays) == int(d))) {
            sShownBuffer[d] = sBoundBuffer[d];
        }
    }
    // The number before the increment, so the first swap is 0 and an interval of 3 writes swaps 0,
    // 3 and 6.
    const uint32_t swap = sSwaps++;
    // The pictures start with the first swap that shows something drawn: black pictures of
    // buffers nothing was drawn into yet (the game still loading) would show nothing.
    if (!sPngDir.empty() && swap % sPngEvery == 0 && (sPngStarted || (sPngStarted = AnyShownBufferDrawn()))) {
        for (uint32_t d = 0; d < kGpuDisplayCount; ++d) {
            if (!(sPngDisplays & (1u << d))) continue;
            char path[64];
            std::snprintf(path, sizeof(path), "/frame%06u-%s.png", swap, kPngNames[d]);
            if (!GpuWriteShownDisplayPng(d, sPngDir + path)) GpuReportPngOutputFailure(sPngDir + path);
        }
    }
    if (sSwapHook) sSwapHook(sSwapHookContext);
}

void GpuSetSwapHook(GpuSwapHook hook, void* context) {
    sSwapHook = hook;
    sSwapHookContext = context;
}

void GpuStartLcdDisplay() { sLcdOn = true; }

bool GpuIsLcdOn() { return sLcdOn; }

uint32_t GpuGetShownDisplaybuffer(uint32_t displayIndex) {
    return displayIndex < kGpuDisplayCount ? sShownBuffer[displayIndex] : 0;
}

uint32_t GpuGetBoundDisplaybuffer(uint32_t displayIndex) {
    return displayIndex < kGpuDisplayCount ? sBoundBuffer[displayIndex] : 0;
}

uint32_t GpuGetSwapCount() { return sSwaps; }

bool GpuGetDisplaybufferInfo(uint32_t name, GpuDisplaybufferInfo* out) {
    const DisplayBuffer* b = FindDisplayBuffer(name);
    if (!b) return false;
    *out = b->info;
    return true;
}

void GpuSetDisplayMode(uint32_t mode) {
    if (mode != sDisplayMode) VK_LOG("gpu", "display mode %s", mode == kGpuDisplayMode_Stereo ? "stereo" : "mono");
    sDisplayMode = mode;
}

uint32_t GpuGetDisplayMode() { return sDisplayMode; }

void GpuSetStereoVisionAllowed(bool allowed) { sStereoAllowed.store(allowed, std::memory_order_release); }

bool GpuIsStereoVisionAllowed() { return sStereoAllowed.load(std::memory_order_acquire); }

void GpuSet3DSliderValue(float value) {
    // Not-a-number reads as the slider down.
    const float v = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    s3DSlider.store(v, std::memory_order_release);
}

float GpuGet3DSliderValue() { return s3DSlider.load(std::memory_order_acquire); }

void GpuSetPngOutput(const std::string& dir, uint32_t every, uint32_t displays) {
    sPngDir = dir;
    // Zero would make the swap's remainder a division by zero, so it counts as every swap.
    sPngEvery = every ? every : 1;
    sPngDisplays = displays & kGpuPngAllDisplays;
    // A new setting waits again for a swap that shows something drawn.
    sPngStarted = false;
}

void GpuSetRightEyeWanted(bool wanted) { sRightEyeWanted = wanted; }

bool GpuIsRightEyeWanted() { return sRightEyeWanted; }

bool GpuReadShownDisplayRgb(uint32_t displayIndex, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
    const DisplayBuffer* b = FindDisplayBuffer(GpuGetShownDisplaybuffer(displayIndex));
    // The copy below assumes three bytes per pixel, so other formats are refused before the
    // outputs are touched.
    if (!b || !b->info.address || b->info.format != kGpuFormat_RGB8) return false;
    // Landscape: screen x is the buffer's row, screen y counts down the buffer's columns.
    const uint32_t w = b->info.height, h = b->info.width;
    rgb->resize(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // For a buffer 240 wide and 400 high, the picture is 400 by 240: its pixel (0, 0)
            // comes from column 239 of row 0, byte 717, and pixel (1, 0) from the same column one
            // row on, byte 1437.
            const uint8_t* p = b->info.address + (size_t(x) * b->info.width + (h - 1 - y)) * 3;
            uint8_t* q = &(*rgb)[(size_t(y) * w + x) * 3];
            // The buffer holds blue first, so the outer bytes swap places to give red, green,
            // blue.
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
    }
    *width = w;
    *height = h;
    return true;
}

bool GpuWriteShownDisplayPng(uint32_t displayIndex, const std::string& path) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!GpuReadShownDisplayRgb(displayIndex, &rgb, &w, &h)) {
        VK_LOG("gpu", "display %u shows no RGB8 buffer: %s not written", displayIndex, path.c_str());
        return false;
    }
    return GpuWritePng(path.c_str(), rgb.data(), w, h);
}

// Needs the allocator still set, as Release returns memory through it. Names start at 1 again
// afterwards; the PNG settings, swap hook, stereo permission, slider and right-eye choice are
// kept.
void GpuResetDisplays() {
    for (DisplayBuffer& b : sBuffers) {
        if (b.used) Release(b);
    }
    sBuffers.clear();
    sActiveDisplay = -1;
    for (uint32_t d = 0; d < kGpuDisplayCount; ++d) sBoundBuffer[d] = sShownBuffer[d] = 0;
    sSwaps = 0;
    sLcdOn = false;
    sDisplayMode = kGpuDisplayMode_Mono;
}

}  // namespace platform
