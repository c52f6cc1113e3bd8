// The renderer's shared operations the frame and the device use: target clears and the
// resolve of a render-to-texture copy.
#pragma once

#include <cstdint>

class BURect;
class GRTexture;

// Works on the active command buffer. Main thread.
class GRRenderer {
public:
    // Clears the active buffer's colour target to colour (0xRRGGBBAA) and its depth target to
    // depth (0 to 1, stencil 0) over rect (target units, the whole target for 0, 0, 1, 1).
    // Whole-target clears are memory fills; nothing without an active buffer.
    static void ClearDepthAndColor(const BURect& rect, uint32_t colour, float depth);
    // Redraws the texels staged in the render target at the texture's size.
    static void PrepareResolve(GRTexture* texture, const BURect& rect);
    // Fills queued by clears so far (tests).
    static uint32_t GetClearCount() { return smuiClears; }

private:
    static uint32_t smuiClears;
};
