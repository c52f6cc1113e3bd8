// Parameter blocks of the health, shield and damage surface managers, for the game ROM, the
// tests and the fuzz seeds. Each is the block without its size word.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// The health manager's block: `bars` bar elements (the maximum at element byte 12, the fully
// upgraded maximum at 28).
std::vector<uint8_t> HealthBarsBlock(uint32_t maximum, uint32_t upgraded, uint32_t bars = 1);
// The shield manager's block: upgraded capacity, regen rate per second, regen delay, base
// capacity.
std::vector<uint8_t> ShieldBlock(uint32_t base, uint32_t upgraded, uint32_t regenRate, float regenDelay);
// One preset of the damage surface manager's block.
struct DamageSurfacePreset {
    uint32_t preset = 1;
    uint32_t type = 2, subtype = 1, subtypeParam = 0, damage = 0, fxCRC = 0xFFFFFFFFu;
    float force = 1.0f, linger = 0.0f, tick = 0.0f;
};
std::vector<uint8_t> DamageSurfacePresetsBlock(const std::vector<DamageSurfacePreset>& presets);

}  // namespace tools
