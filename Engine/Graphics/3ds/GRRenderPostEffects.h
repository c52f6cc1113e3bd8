// The post-effect chain's area in VRAM (the render-target copy and the work targets after it).
#pragma once

#include <cstdint>

class GRCamera;

// Main thread.
class GRRenderPostEffects {
public:
    // Physical addresses of the render-target copy and of the post-effect targets.
    static uint32_t smuiRTCopy;
    static uint32_t smuiRTAddr;
    // The camera's post effects after its scene.
    static void RenderPostFX(GRCamera* camera);
};
