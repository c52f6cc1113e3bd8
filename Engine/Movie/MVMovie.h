// A movie as the renderer sees it: its state, where it plays (a screen or a texture camera's
// target), the texture its decoded frames go into and the quad that shows them. The movie
// player fills it; until it exists, MVTestMovieSource does.
#pragma once

#include <cstdint>

#include "Engine/Screens.h"

class GRTexture;

// Main thread.
class MVMovie {
public:
    enum StateFlags_e : uint32_t {
        kState_Playing = 0x800,  // set once the first buffers are filled
        kState_Ended = 0x100000,
    };

    uint32_t GetStateFlags() const { return muiStateFlags; }
    void SetStateFlags(uint32_t flags) { muiStateFlags = flags; }
    // The render-to-texture target; null for a movie shown on a screen.
    void* GetRenderTarget() const { return mpRenderTarget; }
    void SetRenderTarget(void* target) { mpRenderTarget = target; }
    // The texture the frames are decoded into (null before the first frame).
    GRTexture* GetTexture() const { return mpTexture; }
    void SetTexture(GRTexture* texture) { mpTexture = texture; }
    uint8_t GetScreen() const { return mucScreen; }
    void SetScreen(uint8_t screen) { mucScreen = screen; }
    // The 68-byte quad of GRRenderMovie::AllocAndInitQuadBuf (owned by the movie's resources).
    uint8_t* GetQuad() const { return mpQuad; }
    void SetQuad(uint8_t* quad) { mpQuad = quad; }

private:
    uint32_t muiStateFlags = 0;
    void* mpRenderTarget = nullptr;
    GRTexture* mpTexture = nullptr;
    uint8_t mucScreen = kScreen_Upper;
    uint8_t* mpQuad = nullptr;
};
