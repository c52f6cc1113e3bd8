// Collision-volume records (the primitives of a body's collision model) built in code, for the
// object fixtures, the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct ColVolume {
    uint32_t type = 2;         // 0 sphere, 1 swept sphere, 2 box, 3 hull, 5 plane, others none
    int32_t frame = -1;
    float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t primFlags = 0x1;
    uint32_t objFlags = 0xFFFFFFFFu;
    uint32_t envFlags = 0xFFFFFFFFu;
    uint32_t objNoResponse = 0;
    uint32_t envNoResponse = 0;
    uint32_t disable = 0;
    bool mass = true;          // writes the mass block
    float massWeight = 1.0f;
    float com[3] = {0, 0, 0};
    bool crc = false;          // writes the corresponding-primitive CRC
    uint32_t crcValue = 0xFFFFFFFFu;
    float a = 0.5f, b = 0.5f, c = 0.5f;  // sphere radius a; capsule a, b; box half extents
    std::vector<uint8_t> hull;           // type 3: the hull block as stored
};

// Appends one record's bytes.
void AppendColVolume(std::vector<uint8_t>& out, const ColVolume& v);
// A hull block of an axis-aligned box of half extents h: 8 vertices, 6 faces, 24 ring records.
std::vector<uint8_t> MakeBoxHull(float hx, float hy, float hz);

}  // namespace tools
