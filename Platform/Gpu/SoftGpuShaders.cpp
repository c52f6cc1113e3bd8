// The uber shader's entry points as C++ code, one function per entry point, following each
// entry point's contract (inputs v, constants c, outputs position, colour, texture coordinates).
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Gpu/SoftGpuEpTrails.h"

namespace platform {

namespace {

void Set4(float* d, float x, float y, float z, float w) { d[0] = x, d[1] = y, d[2] = z, d[3] = w; }
void Copy4(float* d, const float* s) { Set4(d, s[0], s[1], s[2], s[3]); }
float Dot3(const float* c, float x, float y) { return c[0] * x + c[1] * y + c[2]; }

// o0 = c0..c3 applied to (x, y, 0, 1).
void Project2D(const GpuSoftShaderInput& in, float x, float y, float* o) {
    for (unsigned r = 0; r < 4; ++r) o[r] = in.c[r][0] * x + in.c[r][1] * y + in.c[r][3];
}

}  // namespace

bool GpuSoftRunEntryPoint(unsigned entry, const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*v)[4] = in.v;
    const float(*c)[4] = in.c;
    Set4(out.color, 1, 1, 1, 1);
    for (auto& t : out.tex) t[0] = t[1] = 0.0f;
    switch (entry) {
    case 0:  // Clear
        Set4(out.pos, v[0][0], v[0][1], c[84][0], 1.0f);
        out.tex[0][0] = v[1][0], out.tex[0][1] = v[1][1];
        return true;
    case 2:  // HUD2D
    case 3:  // HUD2DMasked
        Project2D(in, v[0][0], v[0][1], out.pos);
        Copy4(out.color, v[1]);
        out.tex[0][0] = v[2][0], out.tex[0][1] = v[2][1];
        if (entry == 3) out.tex[1][0] = v[3][0], out.tex[1][1] = v[3][1];
        return true;
    case 4:  // HUDBackground
        Project2D(in, v[0][0], v[0][1], out.pos);
        Copy4(out.color, v[1]);
        return true;
    case 6: return GpuSoftRunMotionTrail(in, out);
    case 7: return GpuSoftRunWeb(in, out);
    case 12: return GpuSoftRunDecals(in, out);
    case 8:  // ResolveToTexture
        Set4(out.pos, v[0][0], v[0][1], c[84][0], 1.0f);
        out.tex[0][0] = Dot3(c[85], v[1][0], v[1][1]);
        out.tex[0][1] = Dot3(c[86], v[1][0], v[1][1]);
        return true;
    case 10: {  // FullscreenBlur
        Set4(out.pos, v[0][0], v[0][1], 0.0f, 1.0f);
        Copy4(out.color, v[1]);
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
