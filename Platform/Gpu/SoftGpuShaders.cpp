// The uber shader's entry points as C++ code, one function per entry point, following each
// entry point's contract (inputs v, constants c, outputs position, colour, texture coordinates).
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Gpu/SoftGpuEpHud.h"
#include "Platform/Gpu/SoftGpuEpShadow.h"
#include "Platform/Gpu/SoftGpuEpTrails.h"

namespace platform {

namespace {

void Set4(float* d, float x, float y, float z, float w) { d[0] = x, d[1] = y, d[2] = z, d[3] = w; }
float Dot3(const float* c, float x, float y) { return c[0] * x + c[1] * y + c[2]; }

}  // namespace

bool GpuSoftRunEntryPoint(unsigned entry, const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*v)[4] = in.v;
    const float(*c)[4] = in.c;
    Set4(out.color, 1, 1, 1, 1);
    for (auto& t : out.tex) t[0] = t[1] = 0.0f;
    out.tex0w = 0.0f;
    Set4(out.quat, 0, 0, 0, 1);
    out.view[0] = out.view[1] = out.view[2] = 0.0f;
    switch (entry) {
    case 0:  // Clear
        Set4(out.pos, v[0][0], v[0][1], c[84][0], 1.0f);
        out.tex[0][0] = v[1][0], out.tex[0][1] = v[1][1];
        return true;
    case 1: return GpuSoftRunEmitter(in, out);
    case 2:  // HUD2D
    case 3:  // HUD2DMasked
    case 4:  // HUDBackground
        return GpuSoftRunHudEntryPoint(entry, in, out);
    case 5: return GpuSoftMaterialMeshes(in, out);
    case 6: return GpuSoftRunMotionTrail(in, out);
    case 7: return GpuSoftRunWeb(in, out);
    case 12: return GpuSoftRunDecals(in, out);
    case 8:  // ResolveToTexture
        Set4(out.pos, v[0][0], v[0][1], c[84][0], 1.0f);
        out.tex[0][0] = Dot3(c[85], v[1][0], v[1][1]);
        out.tex[0][1] = Dot3(c[86], v[1][0], v[1][1]);
        return true;
    case 9: return GpuSoftEpShadowReceiverOctree(in, out);
    case 10: {  // FullscreenBlur: the quad's colour is a fixed attribute of bytes (0 to 255)
        Set4(out.pos, v[0][0], v[0][1], 0.0f, 1.0f);
        for (unsigned k = 0; k < 4; ++k) out.color[k] = v[1][k] * (1.0f / 255.0f);
        const float tx = Dot3(c[85], v[2][0], v[2][1]), ty = Dot3(c[86], v[2][0], v[2][1]);
        for (unsigned k = 0; k < 3; ++k) out.tex[k][0] = tx + c[87 + k][0], out.tex[k][1] = ty + c[87 + k][1];
        return true;
    }
    case 11:  // TextureToScreen
        Set4(out.pos, v[0][0], v[0][1], 0.0f, 1.0f);
        out.tex[0][0] = v[1][0], out.tex[0][1] = v[1][1];
        return true;
    default:
        return false;
    }
}

}  // namespace platform
