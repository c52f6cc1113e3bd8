// Collision-volume records built in code.
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

#include <cmath>
#include <cstring>

namespace tools {
namespace {

// Writes the low byte first by shifting, so the result does not depend on the host's byte order:
// 0x1234 becomes 34 12.
void U16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void F32(std::vector<uint8_t>& o, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(o, v);
}

}  // namespace

// The fixed part takes 100 bytes: type, frame, 16 matrix floats, six flag words and the presence
// mask. The optional blocks and the shape's sizes follow with no padding, so a default volume
// (mass block of 16 bytes, box of 12) comes to 128 bytes.
void AppendColVolume(std::vector<uint8_t>& out, const ColVolume& v) {
    U32(out, v.type);
    U32(out, uint32_t(v.frame));
    for (float f : v.local) F32(out, f);
    U32(out, v.primFlags);
    U32(out, v.objFlags);
    U32(out, v.envFlags);
    U32(out, v.objNoResponse);
    U32(out, v.envNoResponse);
    U32(out, v.disable);
    // A reader learns from this mask which optional blocks follow, so it must agree with the two
    // conditions below: mass alone gives 1, both give 9.
    U32(out, (v.mass ? 0x1u : 0u) | (v.crc ? 0x8u : 0u));
    if (v.mass) {
        F32(out, v.massWeight);
        for (float f : v.com) F32(out, f);
    }
    if (v.crc) U32(out, v.crcValue);
    // The shape's data carries no length of its own; its size follows from the type, or for a hull
    // from the counts at the start of its block. Type 5 falls to the default and adds nothing.
    switch (v.type) {
        case 0: F32(out, v.a); break;
        case 1:
            F32(out, v.a);
            F32(out, v.b);
            break;
        case 2:
            F32(out, v.a);
            F32(out, v.b);
            F32(out, v.c);
            break;
        case 3: out.insert(out.end(), v.hull.begin(), v.hull.end()); break;
        default: break;
    }
}

std::vector<uint8_t> MakeBoxHull(float hx, float hy, float hz) {
    std::vector<uint8_t> o;
    const uint16_t nv = 8, nf = 6, nr = 24, ne = 0;
    U16(o, nv);
    U16(o, nf);
    U16(o, nr);
    U16(o, ne);
    // Start faces: face 2 axis is the negative side, 2 axis + 1 the positive one.
    for (uint16_t i = 0; i < 6; ++i) U16(o, i);
    for (int i = 0; i < 3; ++i) F32(o, 0.0f);
    F32(o, hx);
    F32(o, hy);
    F32(o, hz);
    F32(o, std::sqrt(hx * hx + hy * hy + hz * hz));
    U32(o, 0);
    for (int i = 0; i < 5; ++i) U32(o, 0);  // array address slots, filled by the loader
    float verts[8][3];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index pick the sign of x, y and z: corner 5 is (hx, -hy, hz).
        verts[i][0] = (i & 1) ? hx : -hx;
        verts[i][1] = (i & 2) ? hy : -hy;
        verts[i][2] = (i & 4) ? hz : -hz;
    }
    // The second copy fills the place where MakeHullFromPoints puts its support vertices, here
    // with no margin taken off.
    for (int copy = 0; copy < 2; ++copy)
        for (auto& v : verts)
            for (float f : v) F32(o, f);
    const float h[3] = {hx, hy, hz};
    for (uint16_t f = 0; f < 6; ++f) {
        const int axis = f / 2;
        const float sign = (f & 1) ? 1.0f : -1.0f;
        for (int k = 0; k < 3; ++k) F32(o, k == axis ? sign : 0.0f);
        // Planes satisfy n.p + d = 0 with n facing out, so d is -h on both sides: for hx = 0.5,
        // the planes at x = -0.5 and x = 0.5 both store -0.5.
        F32(o, -h[axis]);
        U16(o, 4);
        U16(o, uint16_t(4 * f));
    }
    // Ring records: a placeholder edge plane, vertex f, neighbour face (f + 2) mod 6.
    for (uint16_t r = 0; r < nr; ++r) {
        for (int k = 0; k < 4; ++k) F32(o, 0.0f);
        U16(o, uint16_t(r % nv));
        U16(o, uint16_t((r / 4 + 2) % nf));
    }
    return o;
}

}  // namespace tools
