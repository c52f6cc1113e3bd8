// Entry point 5, MaterialMeshes, as C++ code: morph offset, skinning by up to four bones,
// the eye's model-view and projection, colour, texture coordinates through the texture
// matrices, cube-map coordinates, and for lit meshes the view-space normal quaternion and
// view vector that the fragment lighting reads.
#include <algorithm>
#include <cmath>

#include "Platform/Gpu/SoftGpu.h"

namespace platform {

namespace {

constexpr unsigned kBoneBase = 27, kMaxBones = (96 - kBoneBase) / 3;

float Row(const float* r, const float* p, float w) { return r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3] * w; }

void Normalise3(float* v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f) v[0] /= l, v[1] /= l, v[2] /= l;
}

void Cross(const float* a, const float* b, float* o) {
    o[0] = a[1] * b[2] - a[2] * b[1], o[1] = a[2] * b[0] - a[0] * b[2], o[2] = a[0] * b[1] - a[1] * b[0];
}

// The unit quaternion of the rotation taking +z to n.
void QuatFromNormal(const float* n, float* q) {
    if (n[2] < -0.99999f) {
        q[0] = 1.0f, q[1] = q[2] = q[3] = 0.0f;
        return;
    }
    q[0] = -n[1], q[1] = n[0], q[2] = 0.0f, q[3] = 1.0f + n[2];
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[3] * q[3]);
    for (unsigned k = 0; k < 4; ++k) q[k] /= l;
}

// The unit quaternion of the rotation whose matrix has the columns t, b, n.
void QuatFromFrame(const float* t, const float* b, const float* n, float* q) {
    const float trace = t[0] + b[1] + n[2];
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q[3] = 0.25f * s, q[0] = (b[2] - n[1]) / s, q[1] = (n[0] - t[2]) / s, q[2] = (t[1] - b[0]) / s;
    } else if (t[0] > b[1] && t[0] > n[2]) {
        const float s = 2.0f * std::sqrt(1.0f + t[0] - b[1] - n[2]);
        q[3] = (b[2] - n[1]) / s, q[0] = 0.25f * s, q[1] = (b[0] + t[1]) / s, q[2] = (n[0] + t[2]) / s;
    } else if (b[1] > n[2]) {
        const float s = 2.0f * std::sqrt(1.0f + b[1] - t[0] - n[2]);
        q[3] = (n[0] - t[2]) / s, q[0] = (b[0] + t[1]) / s, q[1] = 0.25f * s, q[2] = (n[1] + b[2]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + n[2] - t[0] - b[1]);
        q[3] = (t[1] - b[0]) / s, q[0] = (n[0] + t[2]) / s, q[1] = (n[1] + b[2]) / s, q[2] = 0.25f * s;
    }
    if (q[3] < 0.0f) {  // one sign for every vertex, so that interpolation stays on one side
        for (unsigned k = 0; k < 4; ++k) q[k] = -q[k];
    }
}

}  // namespace

bool GpuSoftMaterialMeshes(const GpuSoftShaderInput& in, GpuSoftVertex& out) {
    const float(*v)[4] = in.v;
    const float(*c)[4] = in.c;
    float p[3] = {v[0][0], v[0][1], v[0][2]};
    if ((in.bools >> 2) & 1) p[0] += v[9][0], p[1] += v[9][1], p[2] += v[9][2];  // morph offset
    float n[3] = {v[2][0], v[2][1], v[2][2]}, t[3] = {v[3][0], v[3][1], v[3][2]};
    if (c[14][0] != 0.0f || (in.bools & 1)) {
        // Skinning: bone rows from c27, indices in v7, weights (0..255) in v8.
        float sp[3] = {0, 0, 0}, sn[3] = {0, 0, 0}, st[3] = {0, 0, 0}, total = 0.0f;
        for (unsigned k = 0; k < 4; ++k) {
            const float w = v[8][k] / 255.0f;
            const unsigned bone = unsigned(std::max(v[7][k], 0.0f));
            if (w <= 0.0f || bone >= kMaxBones) continue;
            const float(*m)[4] = c + kBoneBase + 3 * bone;
            for (unsigned r = 0; r < 3; ++r) {
                sp[r] += w * Row(m[r], p, 1.0f), sn[r] += w * Row(m[r], n, 0.0f), st[r] += w * Row(m[r], t, 0.0f);
            }
            total += w;
        }
        if (total > 0.0f) {
            for (unsigned r = 0; r < 3; ++r) p[r] = sp[r], n[r] = sn[r], t[r] = st[r];
        }
    }
    // The eye's model-view rows start at the register c0.x names (5 left, 8 right).
    const unsigned eye = c[0][0] == 8.0f ? 8u : 5u;
    const float(*mv)[4] = c + eye;
    const float q[3] = {Row(mv[0], p, 1.0f), Row(mv[1], p, 1.0f), Row(mv[2], p, 1.0f)};
    for (unsigned r = 0; r < 4; ++r) out.pos[r] = Row(c[1 + r], q, 1.0f);
    const float scale = (c[14][2] > 0.0f ? c[14][2] : 1.0f) * (c[15][1] != 0.0f ? c[15][1] : 1.0f / 255.0f);
    for (unsigned k = 0; k < 4; ++k) out.color[k] = v[1][k] * scale;

    const float uvScale = c[15][0] != 0.0f ? c[15][0] : 1.0f / 4096.0f;
    const bool matrices = c[22][3] != 0.0f;
    for (unsigned u = 0; u < 3; ++u) {
        const unsigned set = std::min(unsigned(std::max(c[22][u], 0.0f)), 2u);
        const float s = v[4 + set][0] * uvScale, tt = v[4 + set][1] * uvScale;
        if (matrices) {
            out.tex[u][0] = c[16 + 2 * u][0] * s + c[16 + 2 * u][1] * tt + c[16 + 2 * u][2];
            out.tex[u][1] = c[17 + 2 * u][0] * s + c[17 + 2 * u][1] * tt + c[17 + 2 * u][2];
        } else {
            out.tex[u][0] = s, out.tex[u][1] = tt;
        }
    }
    out.tex0w = 1.0f;

    // View-space frame: normal source c14.y (0 none, 1 normals, 2 normals and tangents).
    const unsigned source = unsigned(std::clamp(c[14][1], 0.0f, 2.0f));
    float vn[3] = {0, 0, 1}, vt[3] = {1, 0, 0};
    if (source >= 1) {
        for (unsigned r = 0; r < 3; ++r) vn[r] = Row(mv[r], n, 0.0f);
        Normalise3(vn);
    }
    if ((in.bools >> 3) & 1) vn[0] = -vn[0], vn[1] = -vn[1], vn[2] = -vn[2];  // lit from behind
    out.view[0] = -q[0], out.view[1] = -q[1], out.view[2] = -q[2];
    if (c[23][0] == 0.0f) {  // unlit material: no frame for the lighting
    } else if (source == 2) {
        for (unsigned r = 0; r < 3; ++r) vt[r] = Row(mv[r], t, 0.0f);
        // Tangent made perpendicular to the normal, then the bitangent completes the frame.
        const float d = vt[0] * vn[0] + vt[1] * vn[1] + vt[2] * vn[2];
        for (unsigned r = 0; r < 3; ++r) vt[r] -= d * vn[r];
        Normalise3(vt);
        float vb[3];
        Cross(vn, vt, vb);
        QuatFromFrame(vt, vb, vn, out.quat);
    } else {
        QuatFromNormal(vn, out.quat);
    }
    if ((in.bools >> 1) & 1) {
        // Cube-map coordinates: the view direction reflected about the normal.
        float e[3] = {out.view[0], out.view[1], out.view[2]};
        Normalise3(e);
        const float d = 2.0f * (e[0] * vn[0] + e[1] * vn[1] + e[2] * vn[2]);
        out.tex[0][0] = d * vn[0] - e[0], out.tex[0][1] = d * vn[1] - e[1], out.tex0w = d * vn[2] - e[2];
    }
    return true;
}

}  // namespace platform
