// Texel decoding of the GPU's texture formats (8 x 8 Morton tiles, rows stored bottom up)
// and the texture units' sampling: nearest or bilinear filter, wrap modes, border colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"

namespace platform {

namespace {

uint8_t Expand4(uint32_t v) { return uint8_t(v << 4 | v); }
uint8_t Expand5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
uint8_t Expand6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }

// ETC1 modifier tables.
constexpr int kEtcModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                     {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// One ETC1 texel (x, y inside its 4 x 4 block, y down) of a block stored as a little-endian word.
void Etc1Texel(uint64_t block, uint32_t x, uint32_t y, uint8_t* rgb) {
    const bool flip = (block >> 32) & 1, diff = (block >> 33) & 1;
    const uint32_t sub = flip ? (y >= 2) : (x >= 2);
    const uint32_t table = uint32_t(block >> (sub ? 34 : 37)) & 7;
    for (unsigned ch = 0; ch < 3; ++ch) {
        const unsigned shift = 56 - 8 * ch;  // R at bits 56.., G 48.., B 40..
        uint32_t c;
        if (diff) {
            const uint32_t base = uint32_t(block >> (shift + 3)) & 0x1F;
            int32_t delta = int32_t(uint32_t(block >> shift) & 7);
            if (delta >= 4) delta -= 8;
            c = sub ? uint32_t(std::clamp<int32_t>(int32_t(base) + delta, 0, 31)) : base;
            c = Expand5(c);
        } else {
            c = Expand4(uint32_t(block >> (shift + (sub ? 0 : 4))) & 0xF);
        }
        rgb[ch] = uint8_t(c);
    }
    const uint32_t bit = x * 4 + y;
    const uint32_t msb = uint32_t(block >> (16 + bit)) & 1, lsb = uint32_t(block >> bit) & 1;
    const int m = kEtcModifiers[table][lsb] * (msb ? -1 : 1);
    for (unsigned ch = 0; ch < 3; ++ch) rgb[ch] = uint8_t(std::clamp(int(rgb[ch]) + m, 0, 255));
}

}  // namespace

uint32_t GpuTextureBitsPerTexel(uint32_t format) {
    static const uint8_t bits[14] = {32, 24, 16, 16, 16, 16, 16, 8, 8, 8, 4, 4, 4, 8};
    return format < 14 ? bits[format] : 0;
}

void GpuDecodeTexel(uint32_t format, const uint8_t* data, uint32_t x, uint32_t y, uint32_t width, uint8_t* rgba) {
    if (format == 12 || format == 13) {
        // 8 x 8 tiles of four 4 x 4 blocks in Z order; ETC1A4 puts 8 bytes of 4-bit alpha first.
        const uint32_t blockBytes = format == 13 ? 16 : 8;
        const uint32_t tile = (y >> 3) * (width >> 3) + (x >> 3);
        const uint32_t sub = ((y >> 2) & 1) * 2 + ((x >> 2) & 1);
        const uint8_t* b = data + (tile * 4 + sub) * blockBytes;
        uint64_t alpha = ~uint64_t(0), block;
        if (format == 13) std::memcpy(&alpha, b, 8), b += 8;
        std::memcpy(&block, b, 8);
        const uint32_t bx = x & 3, by = 3 - (y & 3);  // rows bottom up
        Etc1Texel(block, bx, by, rgba);
        rgba[3] = format == 13 ? Expand4(uint32_t(alpha >> (4 * (bx * 4 + by))) & 0xF) : 255;
        return;
    }
    const uint32_t i = GpuTiledPixelIndex(x, y, width);
    const uint8_t* p = data + i * GpuTextureBitsPerTexel(format) / 8;
    if (format == 10 || format == 11) {  // two texels a byte, the even one in the low nibble
        const uint8_t v = Expand4((i & 1) ? p[0] >> 4 : p[0] & 0xF);
        rgba[0] = rgba[1] = rgba[2] = format == 10 ? v : 0;
        rgba[3] = format == 10 ? 255 : v;
        return;
    }
    GpuDecodePixel(format, p, rgba);
}

void GpuDecodePixel(uint32_t format, const uint8_t* p, uint8_t* rgba) {
    uint16_t h = 0;
    if (format >= 2 && format <= 6) std::memcpy(&h, p, 2);
    uint8_t r = 0, g = 0, b = 0, a = 255;
    switch (format) {
    case 0: r = p[3], g = p[2], b = p[1], a = p[0]; break;
    case 1: r = p[2], g = p[1], b = p[0]; break;
    case 2: r = Expand5(h >> 11), g = Expand5((h >> 6) & 0x1F), b = Expand5((h >> 1) & 0x1F), a = (h & 1) ? 255 : 0; break;
    case 3: r = Expand5(h >> 11), g = Expand6((h >> 5) & 0x3F), b = Expand5(h & 0x1F); break;
    case 4: r = Expand4(h >> 12), g = Expand4((h >> 8) & 0xF), b = Expand4((h >> 4) & 0xF), a = Expand4(h & 0xF); break;
    case 5: r = g = b = p[1], a = p[0]; break;
    case 6: r = p[1], g = p[0], b = 0; break;
    case 7: r = g = b = p[0]; break;
    case 8: r = g = b = 0, a = p[0]; break;
    case 9: r = g = b = Expand4(p[0] >> 4), a = Expand4(p[0] & 0xF); break;
    default: break;
    }
    rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = a;
}

void GpuEncodePixel(uint32_t format, const uint8_t* c, uint8_t* p) {
    uint16_t h;
    switch (format) {
    case 0: p[0] = c[3], p[1] = c[2], p[2] = c[1], p[3] = c[0]; return;
    case 1: p[0] = c[2], p[1] = c[1], p[2] = c[0]; return;
    case 2: h = uint16_t((c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3) << 1 | (c[3] >> 7)); break;
    case 3: h = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3)); break;
    case 4: h = uint16_t((c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | (c[3] >> 4)); break;
    default: return;
    }
    std::memcpy(p, &h, 2);
}

}  // namespace platform
