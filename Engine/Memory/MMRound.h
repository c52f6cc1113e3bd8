// Size rounding shared by the heaps and buffers: every block is accounted in 16-byte units.
#pragma once

#include <cstdint>

constexpr uint64_t MMRound16(uint64_t v) { return (v + 15) & ~uint64_t(15); }
