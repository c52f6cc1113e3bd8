// The shadow receiver entry point of the software GPU.
#include "Platform/Gpu/SoftGpuEpShadow.h"

namespace platform {

namespace {

float EpShadowDot(const float* c, const float* p) { return c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3] * p[3]; }

}  // namespace

bool GpuSoftEpShadowReceiverOctree(const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*c)[4] = in.c;
    const float p[4] = {in.v[0][0], in.v[0][1], in.v[0][2], 1.0f};
    // Only the two eye slots are valid; anything else reads the left eye.
    const unsigned e = c[0][0] == 8.0f ? 8u : 5u;
    const float q[4] = {EpShadowDot(c[e], p), EpShadowDot(c[e + 1], p), EpShadowDot(c[e + 2], p), 1.0f};
    for (unsigned r = 0; r < 4; ++r) out.pos[r] = EpShadowDot(c[1 + r], q);
    out.pos[2] += c[84][0];
    const float u = EpShadowDot(c[15], p), v = EpShadowDot(c[16], p);
    out.tex[0][0] = u, out.tex[0][1] = v;
    out.tex[1][0] = EpShadowDot(c[13], p), out.tex[1][1] = EpShadowDot(c[14], p);
    out.tex[2][0] = 1.0f - v, out.tex[2][1] = 1.0f - u;
    out.color[0] = out.color[1] = out.color[2] = out.color[3] = 1.0f;
    return true;
}

}  // namespace platform
