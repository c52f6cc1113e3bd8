// GRRenderWeb: draws webs and web strings as tubes: rings of vertices around every sample
// joined into one indexed triangle strip, through the web entry point.
#pragma once

#include <cstdint>

class GRCamera;
class GRWebBC;

// State in the active command buffer's cache only. Main thread.
class GRRenderWeb {
public:
    static constexpr uint32_t kMaxVertices = 5000;
    static constexpr uint32_t kMaxIndices = 65535;

    static void Begin(GRCamera* camera);
    static void Render(GRWebBC* web, GRCamera* camera, float distance);
    static void End();
    static void SetupCombiners(bool textured, uint32_t colour);
    // (2k + 4) x n indices in 32 bits, capped at the 16-bit index range.
    static uint32_t IndexCapacity(uint32_t samples, uint32_t ringSize);
    // The visible webs of a camera drawn (the webs pass); each drawn web's index joins the
    // manager's update range.
    static void RenderPass(GRCamera* camera);
};
