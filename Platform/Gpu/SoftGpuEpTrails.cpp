// The trail, web and decal entry points: eye view rows chosen by c0.x, the projection in
// c1..c4, then each entry point's own outputs.
#include "Platform/Gpu/SoftGpuEpTrails.h"

#include <cmath>

namespace platform {

namespace {

void TrailsClip(const GpuSoftShaderInput& in, const float* view, float* clip) {
    for (int r = 0; r < 4; ++r) {
        const float* row = in.c[1 + r];
        clip[r] = row[0] * view[0] + row[1] * view[1] + row[2] * view[2] + row[3];
    }
}

// View-space position of a world point through the eye's rows, then clip space.
void TrailsProject(const GpuSoftShaderInput& in, const float* world, float* view, float* clip) {
    int base = int(in.c[0][0]);
    if (base != 5 && base != 8) base = 5;
    for (int r = 0; r < 3; ++r) {
        const float* row = in.c[base + r];
        view[r] = row[0] * world[0] + row[1] * world[1] + row[2] * world[2] + row[3];
    }
    TrailsClip(in, view, clip);
}

float TrailsClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

bool GpuSoftRunMotionTrail(const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*v)[4] = in.v;
    const float(*c)[4] = in.c;
    int section = int(v[2][0]);
    if (section < 0) section = 0;
    if (section > 2) section = 2;
    const float factor = v[2][1] / 255.0f;
    float channel[4][4];
    for (int ch = 0; ch < 4; ++ch) {
        for (int k = 0; k < 4; ++k) channel[ch][k] = c[11 + 3 * ch + section][k] + c[23 + 3 * ch + section][k] * factor;
    }
    float view[3], clip[4];
    TrailsProject(in, v[0], view, clip);
    if (c[35][2] < 1.5f) {
        // A single point: spread the two edge vertices across the motion, in the view plane.
        float prevView[3], prevClip[4];
        TrailsProject(in, v[1], prevView, prevClip);
        float dx = view[0] - prevView[0], dy = view[1] - prevView[1];
        float len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-6f) dx = 0.0f, dy = 1.0f, len = 1.0f;
        const float side = v[2][2] > 1.0f ? 1.0f : -1.0f;
        const float scale = channel[1][0] > 0.0f ? channel[1][0] : 1.0f;
        const float h = c[35][1] * scale * side / len;
        view[0] += -dy * h;
        view[1] += dx * h;
        TrailsClip(in, view, clip);
    }
    for (int k = 0; k < 4; ++k) out.pos[k] = clip[k];
    for (int k = 0; k < 3; ++k) out.color[k] = TrailsClamp01(channel[0][k]);
    out.color[3] = TrailsClamp01(channel[0][3] * c[35][0]);
    out.tex[0][0] = v[0][3];
    out.tex[0][1] = v[1][3];
    return true;
}

bool GpuSoftRunWeb(const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    float view[3];
    TrailsProject(in, in.v[0], view, out.pos);
    out.tex[0][0] = in.v[1][0];
    out.tex[0][1] = in.v[1][1];
    return true;
}

bool GpuSoftRunDecals(const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    float view[3];
    TrailsProject(in, in.v[0], view, out.pos);
    for (int k = 0; k < 4; ++k) out.color[k] = in.v[1][k] / 255.0f;
    out.tex[0][0] = in.v[2][0];
    out.tex[0][1] = in.v[2][1];
    return true;
}

}  // namespace platform
