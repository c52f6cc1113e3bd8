// Writers of the level cameras' binary key resources (little-endian, no header), shared by the
// sandbox tests and the camera key fuzz target's seeds: the spline camera's camera and strafe
// keys and the focus-advance camera's keys, lines and triangles.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace camkeys {

class Bytes {
public:
    void U32(uint32_t w) {
        for (int k = 0; k < 4; ++k) mBytes.push_back(uint8_t(w >> (8 * k)));
    }
    void F32(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        U32(w);
    }
    std::vector<uint8_t> mBytes;
};

// A spline camera key: distance, offset, orientation rows.
struct SplineKey {
    float distance;
    std::array<float, 3> offset;
    std::array<float, 9> ori{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Camera keys, then strafe keys {distance} with up (0, 1, 0) and limits ±1.
inline std::vector<uint8_t> SplineKeys(const std::vector<SplineKey>& keys, const std::vector<float>& strafe) {
    Bytes b;
    b.U32(uint32_t(keys.size()));
    for (const SplineKey& k : keys) {
        b.F32(k.distance);
        for (float v : k.offset) b.F32(v);
        for (float v : k.ori) b.F32(v);
    }
    b.U32(uint32_t(strafe.size()));
    for (float d : strafe) {
        b.F32(d);
        for (float v : {0.0f, 1.0f, 0.0f, -1.0f, -1.0f, 1.0f, 1.0f}) b.F32(v);
    }
    return b.mBytes;
}

// A focus-advance key: its place in key space, the camera offset, the look rows.
struct AdvanceKey {
    std::array<float, 2> pos;
    std::array<float, 3> offset;
    std::array<float, 9> look{1, 0, 0, 0, 1, 0, 0, 0, 1};
};
struct AdvanceLine {
    uint32_t a, b;
    float length;
};

inline std::vector<uint8_t> AdvanceKeys(const std::vector<AdvanceKey>& keys, const std::vector<AdvanceLine>& lines,
                                        std::array<float, 2> direction, const std::vector<std::array<uint32_t, 3>>& triangles) {
    Bytes b;
    b.U32(uint32_t(keys.size()));
    for (const AdvanceKey& k : keys) {
        for (float v : k.pos) b.F32(v);
        for (float v : k.offset) b.F32(v);
        for (float v : k.look) b.F32(v);
    }
    b.U32(uint32_t(lines.size()));
    b.F32(direction[0]);
    b.F32(direction[1]);
    for (const AdvanceLine& l : lines) {
        b.U32(l.a);
        b.U32(l.b);
        b.F32(l.length);
    }
    b.U32(uint32_t(triangles.size()));
    for (const auto& t : triangles) {
        for (uint32_t i : t) b.U32(i);
    }
    return b.mBytes;
}

}  // namespace camkeys
