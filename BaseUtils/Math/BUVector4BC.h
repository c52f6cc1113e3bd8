// The common layer of the four-component vector (also an RGBA colour, x = red ... w = alpha).
#pragma once

#include <cstdint>

class BUVector4BC {
public:
    // Packs a colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. A component of
    // 0.99999 or more gives 255, one in [0, 1) gives floor(c * 256), a negative one 0.
    uint32_t ToABGR() const;

    float x, y, z, w;
};
