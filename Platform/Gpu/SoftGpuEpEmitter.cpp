// Entry point 1 (Emitter) of the uber shader: particle quads. Inputs: v0 position and age over
// life, v1 corner u, v and pivot offset, v2 up and v3 right (view space, x and z negated), v4
// alpha. Constants: c0.x the first of the eye's three model-view rows (5 or 8), c1..c4 the
// projection, c11 the curve segment start times, c12..c15 colour intercepts and c16..c19
// colour slopes per segment, c20..c23 size x / y intercepts and slopes (a component per
// segment).
#include "Platform/Gpu/SoftGpu.h"

namespace platform {

bool GpuSoftRunEmitter(const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*v)[4] = in.v;
    const float(*c)[4] = in.c;
    const float a = v[0][3];
    unsigned seg = 0;
    for (unsigned k = 1; k < 4; ++k)
        if (c[11][k] <= a) seg = k;
    for (unsigned k = 0; k < 4; ++k) out.color[k] = c[12 + seg][k] + c[16 + seg][k] * a;
    out.color[3] *= v[4][0];
    for (float& x : out.color) x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    const float sx = c[20][seg] + c[21][seg] * a;
    const float sy = c[22][seg] + c[23][seg] * a;
    unsigned base = unsigned(c[0][0]);
    if (base != 5 && base != 8) base = 5;
    float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (unsigned r = 0; r < 3; ++r)
        p[r] = c[base + r][0] * v[0][0] + c[base + r][1] * v[0][1] + c[base + r][2] * v[0][2] + c[base + r][3];
    // The view's rows are (up, -right, -forward): up and right arrive as (-right, up, -forward)
    // components of each axis.
    const float ox = v[1][2] * sx, oy = v[1][3] * sy;
    const float up[3] = {v[2][1], v[2][0], v[2][2]};
    const float right[3] = {v[3][1], v[3][0], v[3][2]};
    for (unsigned r = 0; r < 3; ++r) p[r] += right[r] * ox + up[r] * oy;
    for (unsigned r = 0; r < 4; ++r)
        out.pos[r] = c[1 + r][0] * p[0] + c[1 + r][1] * p[1] + c[1 + r][2] * p[2] + c[1 + r][3] * p[3];
    out.tex[0][0] = v[1][0];
    out.tex[0][1] = v[1][1];
    return true;
}

}  // namespace platform
