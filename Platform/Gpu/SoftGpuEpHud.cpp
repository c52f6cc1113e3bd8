// The HUD entry points of the uber shader.
#include "Platform/Gpu/SoftGpuEpHud.h"

namespace platform {

// Transforms a flat HUD vertex to clip space, scales its colour and copies the texture coordinates
// its entry point uses.
bool GpuSoftRunHudEntryPoint(unsigned entry, const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*v)[4] = in.v;
    const float(*c)[4] = in.c;
    float x = v[0][0], y = v[0][1];
    if (entry == 2) x += c[85][0], y += c[85][1];
    // Input z counts as 0 and w as 1, so column 2 of each row is left out.
    for (unsigned r = 0; r < 4; ++r) out.pos[r] = c[r][0] * x + c[r][1] * y + c[r][3];
    const float scale = c[15][1] > 0.0f ? c[15][1] : 1.0f;
    for (unsigned k = 0; k < 4; ++k) out.color[k] = v[1][k] * scale;
    if (entry == 4) return true;
    out.tex[0][0] = v[2][0], out.tex[0][1] = v[2][1];
    if (entry == 3) out.tex[1][0] = v[3][0], out.tex[1][1] = v[3][1];
    return true;
}

}  // namespace platform
