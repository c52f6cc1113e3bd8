// The GPU's command word format and the number encodings its registers take. A command is
// its first parameter word, a header word, the extra parameter words and one zero filler word
// when the count is odd, so that every command is a multiple of 8 bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace grpica {

// Header: register, byte-enable mask (bit n enables byte n), extra parameter count, and
// whether the parameters go to consecutive registers.
constexpr uint32_t Header(uint32_t reg, uint32_t mask = 0xF, uint32_t extra = 0, bool consecutive = false) {
    return (reg & 0xFFFF) | (mask & 0xF) << 16 | (extra & 0xFF) << 20 | (consecutive ? 0x80000000u : 0u);
}

inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Re-biased floats: sign, a 7-bit exponent with bias 63 and the top mantissa bits; zero and
// values below the range become the signed zero.
inline uint32_t ToFloatN(float f, unsigned mantissaBits) {
    const uint32_t u = FloatBits(f);
    const uint32_t sign = u >> 31;
    const int32_t exponent = int32_t((u >> 23) & 0xFF) - 64;
    const unsigned width = 1 + 7 + mantissaBits;
    if ((u & 0x7FFFFFFF) == 0 || exponent < 0) return sign << (width - 1);
    return sign << (width - 1) | uint32_t(exponent & 0x7F) << mantissaBits | (u & 0x7FFFFF) >> (23 - mantissaBits);
}
// 24-bit float (16 mantissa bits).
inline uint32_t ToFloat24(float f) { return ToFloatN(f, 16); }
// 20-bit float (12 mantissa bits).
inline uint32_t ToFloat20(float f) { return ToFloatN(f, 12); }
// 31-bit float (23 mantissa bits), written shifted left by one.
inline uint32_t ToFloat31(float f) {
    const uint32_t u = FloatBits(f);
    const uint32_t exponent = uint32_t(int32_t((u >> 23) & 0xFF) - 64) & 0x7F;
    return ((u & 0x7FFFFF) | exponent << 23 | (u >> 31) << 30) << 1;
}
// 16-bit float (5 exponent bits with bias 15); zero and values below the range become the
// signed zero.
inline uint32_t ToFloat16(float f) {
    const uint32_t u = FloatBits(f);
    const uint32_t sign = u >> 31;
    const int32_t exponent = int32_t((u >> 23) & 0xFF) - 112;
    if ((u & 0x7FFFFFFF) == 0 || exponent < 0) return sign << 15;
    return sign << 15 | uint32_t(exponent & 0x1F) << 10 | (u & 0x7FFFFF) >> 13;
}
// 13-bit two's complement with `fraction` fraction bits, range [-2^(12-fraction),
// 2^(12-fraction)); 0 for zero or a value that is not finite.
inline uint32_t ToFixed13(float f, float offset, float scale) {
    if (f == 0.0f || !(f - f == 0.0f)) return 0;
    float t = (f + offset) * scale;
    t = t < 0.0f ? 0.0f : (t > 8191.0f ? 8191.0f : t);
    const uint32_t v = uint32_t(t);
    return v >= 4096 ? v - 4096 : v + 4096;
}
// Light direction component: 11 fraction bits over [-2, 2).
inline uint32_t ToFixedDir(float f) { return ToFixed13(f, 2.0f, 2048.0f); }
// Level-of-detail bias: 8 fraction bits over [-16, 16).
inline uint32_t ToLodBias(float f) { return ToFixed13(f, 16.0f, 256.0f); }

}  // namespace grpica
