// Colour packing of the four-component vector.
#include "BaseUtils/Math/BUVector4BC.h"

#include <bit>

namespace {

uint32_t ColourByte(float c) {
    int32_t bits = std::bit_cast<int32_t>(c);
    if (bits >= 0x3F7FFF58) return 255;  // 0.99999 and above
    if (bits < 0) return 0;              // negative components (and -0)
    // The top 8 fraction bits of c + 1, which is floor(c * 256) for c in [0, 1).
    return (std::bit_cast<uint32_t>(c + 1.0f) >> 15) & 0xFF;
}

}  // namespace

uint32_t BUVector4BC::ToABGR() const {
    return ColourByte(x) | ColourByte(y) << 8 | ColourByte(z) << 16 | ColourByte(w) << 24;
}
