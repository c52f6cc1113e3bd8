// Movies on the screens: one textured quad per movie over the whole screen, keeping the
// movie's aspect ratio (letterboxed) on the turned render target.
#pragma once

#include <cstdint>

#include "Engine/Screens.h"

class MVMovie;

// No data; main thread; drawing works on the active command buffer.
class GRRenderMovie {
public:
    static constexpr uint32_t kQuadBytes = 68;

    // Nothing to set up or free.
    static void Init() {}
    static void Release() {}
    // A new quad (device memory, kQuadBytes) for a movie of width x height pixels on a screen:
    // four vertices x, y, u, v, then the 8-bit indices 0..3. Any screen value but the two
    // screens keeps the movie's own aspect. Null when the memory cannot be had (or a size is 0).
    // The caller frees it with FreeQuadBuf.
    static uint8_t* AllocAndInitQuadBuf(unsigned width, unsigned height, Screens_e screen);
    static void FreeQuadBuf(uint8_t* quad);
    // Draws the movie's current frame when the movie is playing, has not ended, plays on this
    // screen (not into a texture) and has a texture and a quad.
    static void RenderMovieFullScreen(MVMovie* movie, Screens_e screen);
    // Vertex arrays for drawing a movie quad.
    static void SetupQuadBufArray(unsigned char* quad);
    // Smallest power of two not below n (n >= 1).
    static uint32_t PowerOfTwo(uint32_t n);
};
