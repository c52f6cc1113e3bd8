// The record a dying enemy sends the essence launcher (kMsg_LaunchVelkarEssences, 48 bytes): the
// four orb counts, the launch point, the launch height, a velocity and a flag byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct LaunchVelkarEssencesData {
    static constexpr size_t kWireSize = 48;
    uint32_t auiCounts[4] = {0, 0, 0, 0};
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    float fHeight = 0.0f;
    float afVelocity[3] = {0.0f, 0.0f, 0.0f};
    uint8_t ucFlags = 0;
    uint8_t aucPad[3] = {0, 0, 0};

    uint32_t Total() const { return auiCounts[0] + auiCounts[1] + auiCounts[2] + auiCounts[3]; }
    void ToBytes(uint8_t (&out)[kWireSize]) const { std::memcpy(out, this, kWireSize); }
    // False for a payload shorter than the record.
    static bool FromBytes(const void* data, size_t size, LaunchVelkarEssencesData* out) {
        if (data == nullptr || out == nullptr || size < kWireSize) return false;
        std::memcpy(out, data, kWireSize);
        return true;
    }
};
static_assert(sizeof(LaunchVelkarEssencesData) == LaunchVelkarEssencesData::kWireSize, "48 bytes");
static_assert(offsetof(LaunchVelkarEssencesData, afPosition) == 16 && offsetof(LaunchVelkarEssencesData, fHeight) == 28);
static_assert(offsetof(LaunchVelkarEssencesData, ucFlags) == 44);
