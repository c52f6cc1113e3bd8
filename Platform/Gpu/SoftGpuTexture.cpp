// Texel decoding of the GPU's texture formats (8 x 8 Morton tiles, rows stored bottom up)
// and the texture units' sampling: cube-map faces, mipmap level selection, nearest or bilinear
// filters, wrap modes, border colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Os/Log.h"

namespace platform {

namespace {

// Turns stored texels into 8-bit RGBA and filters them as the texture registers ask. Setup comes
// first: it unpacks one unit's registers, lays out its mipmap levels and resolves its face
// addresses, and a null first face marks a unit with nothing to read. Sample then picks a cube
// face and a level and hands them to SampleLevel, which wraps the coordinates and reads through
// FetchTexel, GpuDecodeTexel and GpuDecodePixel. The samplers count y from t = 0 while the
// decoders count stored rows, so the samplers flip y before they fetch. DirectLevel and
// DirectLevels instead describe simple textures by pointer and size, for code that reads the
// texels itself.
uint8_t Expand4(uint32_t v) { return uint8_t(v << 4 | v); }
// Repeats the top bits in the freed low bits so that the ends stay exact: 31 gives 255, 0 gives 0
// and 16 gives 128 | 4 = 132.
uint8_t Expand5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
uint8_t Expand6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }

// ETC1 modifier tables.
constexpr int kEtcModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                     {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// One ETC1 texel (x, y inside its 4 x 4 block, y down) of a block stored as a little-endian word.
void Etc1Texel(uint64_t block, uint32_t x, uint32_t y, uint8_t* rgb) {
    // With flip set the two halves of the block lie one above the other, otherwise side by side;
    // sub is 1 for the lower or right half. Each half has its own modifier table number, at bit 37
    // for the first and bit 34 for the second.
    const bool flip = (block >> 32) & 1, diff = (block >> 33) & 1;
    const uint32_t sub = flip ? (y >= 2) : (x >= 2);
    const uint32_t table = uint32_t(block >> (sub ? 34 : 37)) & 7;
    for (unsigned ch = 0; ch < 3; ++ch) {
        const unsigned shift = 56 - 8 * ch;  // R at bits 56.., G 48.., B 40..
        uint32_t c;
        if (diff) {
            // The first half takes the 5-bit base as it is, the second adds a signed 3-bit delta:
            // stored 6 means -2, so base 10 gives 8. The clamp keeps a sum such as 30 + 3 inside
            // the 5 bits that Expand5 takes.
            const uint32_t base = uint32_t(block >> (shift + 3)) & 0x1F;
            int32_t delta = int32_t(uint32_t(block >> shift) & 7);
            if (delta >= 4) delta -= 8;
            c = sub ? uint32_t(std::clamp<int32_t>(int32_t(base) + delta, 0, 31)) : base;
            c = Expand5(c);
        } else {
            // Without diff each half has its own 4-bit colour, the first half's in the upper
            // nibble of the channel's byte.
            c = Expand4(uint32_t(block >> (shift + (sub ? 0 : 4))) & 0xF);
        }
        rgb[ch] = uint8_t(c);
    }
    // Selector bits run down the columns, so x = 1, y = 2 is bit 6. The low half-word holds the
    // magnitude choice and the one above it the sign: table 0 with both bits set gives -8, added
    // alike to all three channels.
    const uint32_t bit = x * 4 + y;
    const uint32_t msb = uint32_t(block >> (16 + bit)) & 1, lsb = uint32_t(block >> bit) & 1;
    const int m = kEtcModifiers[table][lsb] * (msb ? -1 : 1);
    for (unsigned ch = 0; ch < 3; ++ch) rgb[ch] = uint8_t(std::clamp(int(rgb[ch]) + m, 0, 255));
}

}  // namespace

// Returns 0 for a format past the table, which Setup takes as a reason to leave the unit without
// texels.
uint32_t GpuTextureBitsPerTexel(uint32_t format) {
    static const uint8_t bits[14] = {32, 24, 16, 16, 16, 16, 16, 8, 8, 8, 4, 4, 4, 8};
    return format < 14 ? bits[format] : 0;
}

// Handles the block and nibble formats here, since their texels have no byte address of their own,
// and passes the others to GpuDecodePixel. Here y is the stored row and width that of the level
// being read, not of level 0.
void GpuDecodeTexel(uint32_t format, const uint8_t* data, uint32_t x, uint32_t y, uint32_t width, uint8_t* rgba) {
    if (format == 12 || format == 13) {
        // 8 x 8 tiles of four 4 x 4 blocks in Z order; ETC1A4 puts 8 bytes of 4-bit alpha first.
        const uint32_t blockBytes = format == 13 ? 16 : 8;
        // For x = 13, y = 5 in a level 16 wide, tile is 1 and sub is 3, so the texel lies in block
        // 1 * 4 + 3 = 7, which starts at byte 56 when blocks take 8 bytes.
        const uint32_t tile = (y >> 3) * (width >> 3) + (x >> 3);
        const uint32_t sub = ((y >> 2) & 1) * 2 + ((x >> 2) & 1);
        const uint8_t* b = data + (tile * 4 + sub) * blockBytes;
        uint64_t alpha = ~uint64_t(0), block;
        if (format == 13) std::memcpy(&alpha, b, 8), b += 8;
        std::memcpy(&block, b, 8);
        const uint32_t bx = x & 3, by = 3 - (y & 3);  // rows bottom up
        Etc1Texel(block, bx, by, rgba);
        // Alpha nibbles follow the same column order as the colour selectors: bx = 1, by = 2 is
        // nibble 6, at bit 24.
        rgba[3] = format == 13 ? Expand4(uint32_t(alpha >> (4 * (bx * 4 + by))) & 0xF) : 255;
        return;
    }
    const uint32_t i = GpuTiledPixelIndex(x, y, width);
    // The product is in bits before the division, so it serves 4-bit texels too: i = 5 gives 20 /
    // 8 = byte 2, and the odd index then picks its high nibble.
    const uint8_t* p = data + i * GpuTextureBitsPerTexel(format) / 8;
    if (format == 10 || format == 11) {  // two texels a byte, the even one in the low nibble
        const uint8_t v = Expand4((i & 1) ? p[0] >> 4 : p[0] & 0xF);
        rgba[0] = rgba[1] = rgba[2] = format == 10 ? v : 0;
        rgba[3] = format == 10 ? 255 : v;
        return;
    }
    GpuDecodePixel(format, p, rgba);
}

// Decodes a pixel that starts on a byte boundary. Formats 10 and up fall to the default and come
// out as opaque black, so they have to go through GpuDecodeTexel.
void GpuDecodePixel(uint32_t format, const uint8_t* p, uint8_t* rgba) {
    uint16_t h = 0;
    // The copy makes no demand on the alignment of p; it is limited to the 2-byte formats so that
    // a 1-byte texel at the end of a buffer is not read past.
    if (format >= 2 && format <= 6) std::memcpy(&h, p, 2);
    uint8_t r = 0, g = 0, b = 0, a = 255;
    switch (format) {
    case 0: r = p[3], g = p[2], b = p[1], a = p[0]; break;
    case 1: r = p[2], g = p[1], b = p[0]; break;
    // The single alpha bit becomes fully opaque or fully transparent.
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

// The inverse of GpuDecodePixel for formats 0 to 4. Channels are cut to their top bits, not
// rounded, so a decoded pixel encodes back to the same bits: 16 expands to 132, and 132 >> 3 is 16
// again.
void GpuEncodePixel(uint32_t format, const uint8_t* c, uint8_t* p) {
    uint16_t h;
    switch (format) {
    case 0: p[0] = c[3], p[1] = c[2], p[2] = c[1], p[3] = c[0]; return;
    case 1: p[0] = c[2], p[1] = c[1], p[2] = c[0]; return;
    case 2: h = uint16_t((c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3) << 1 | (c[3] >> 7)); break;
    case 3: h = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3)); break;
    case 4: h = uint16_t((c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | (c[3] >> 4)); break;
    // Other formats write nothing, and p keeps what it held.
    default: return;
    }
    std::memcpy(p, &h, 2);
}

namespace {

// Coordinate i along a size; false when it falls on the border colour.
inline bool TexWrap(int32_t& i, uint32_t size, uint32_t mode) {
    const int32_t n = int32_t(size);
    // The unsigned comparison also sends negative coordinates on to the wrap modes, as -1 turns
    // into a huge value.
    if (uint32_t(i) < size) return true;
    switch (mode) {
    case 1: return false;
    // The remainder of a negative number is negative in C++, hence the added n: with n = 8, -1
    // gives 7 and 8 gives 0.
    case 2: i = ((i % n) + n) % n; return true;
    case 3: {
        // The pattern repeats every 2n texels and its second half runs backwards: with n = 8, 9
        // gives 16 - 1 - 9 = 6, and -1 gives m = 15 and so texel 0.
        const int32_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
        i = m < n ? m : 2 * n - 1 - m;
        return true;
    }
    default: i = std::clamp(i, 0, n - 1); return true;
    }
}

// The cast cuts towards zero, which is one too high for negative fractions: -0.25 becomes 0, is
// found larger than f and is lowered to -1.
inline int32_t FloorToInt(float f) {
    const int32_t i = int32_t(f);
    return float(i) > f ? i - 1 : i;
}

}  // namespace

// Unit must be 0 to 2, and regs must be the whole register file, as it is indexed by absolute
// register number. The unit is reset first, so nothing survives from an earlier setup when this
// returns early.
void GpuTextureUnit::Setup(const uint32_t* regs, unsigned unit) {
    static const uint16_t dimReg[3] = {0x082, 0x092, 0x09A};
    const uint16_t dim = dimReg[unit];
    *this = GpuTextureUnit();
    mHeight = regs[dim] & 0x7FF, mWidth = (regs[dim] >> 16) & 0x7FF;
    const uint32_t param = regs[dim + 1], lod = regs[dim + 2];
    mMagLinear = (param >> 1) & 1, mMinLinear = (param >> 2) & 1, mMipLinear = (param >> 24) & 1;
    mWrapT = (param >> 8) & 7, mWrapS = (param >> 12) & 7;
    // The type field is read for unit 0 alone; the other units sample plain 2D textures.
    const uint32_t type = unit == 0 ? (param >> 28) & 7 : 0;
    mCube = type == 1 || type == 4, mProjected = type == 3;
    mBorder = regs[dim - 1];
    mFormat = regs[unit == 0 ? 0x08E : dim + 4] & 0xF;
    mMaxLevel = (lod >> 16) & 0xF, mMinLevel = (lod >> 24) & 0xF;
    // Shifting up and back down sign-extends the low 13 bits, which count 1/256 levels: 0x1F00
    // becomes -256, a bias of -1.0.
    mBias = float(int32_t(lod << 19) >> 19) / 256.0f;
    const uint32_t bits = GpuTextureBitsPerTexel(mFormat);
    // This also makes sure that the loop below accepts level 0, so levels - 1 cannot wrap around.
    if (bits == 0 || mWidth < 8 || mHeight < 8 || (mWidth & 7) || (mHeight & 7)) return;
    // Levels follow each other, each half the size of the one before; a level needs whole tiles.
    uint32_t bytes = 0, levels = 0;
    // The chain ends at the register's last level or at the first size without whole tiles. A 64 x
    // 32 texture gives 64 x 32, 32 x 16 and 16 x 8 but not 8 x 4, so the last level is 2; at 16
    // bits a texel the offsets are 0, 4096 and 5120.
    for (uint32_t w = mWidth, h = mHeight; levels <= mMaxLevel && w >= 8 && h >= 8 && !(w & 7) && !(h & 7);
         w >>= 1, h >>= 1, ++levels) {
        mLevelOffset[levels] = bytes;
        bytes += w * h * bits / 8;
    }
    mMaxLevel = levels - 1, mMinLevel = std::min(mMinLevel, mMaxLevel);
    // With one level and equal filters the level of detail cannot change the result, so Sample may
    // skip working it out.
    mNeedsLod = mMaxLevel > 0 || mMagLinear != mMinLinear;
    const uint32_t base = regs[dim + 3];
    for (unsigned f = 0; f < (mCube ? 6u : 1u); ++f) {
        // Faces 1..5 keep the low address bits of their own register and take the rest from face 0's.
        const uint32_t reg = f == 0 ? base : (base & 0x1FC00000u) | (regs[0x085 + f] & 0xE03FFFFFu);
        // Registers hold addresses in units of 8 bytes. The length asked for covers the whole
        // level chain, not just level 0.
        mFace[f] = GpuGetHostAddr(reg << 3, bytes);
        // One unreachable face gives up the entire unit: clearing face 0 is enough, as that is the
        // entry the direct paths test.
        if (!mFace[f]) {
            VK_LOG("gpu", "texture unit %u face %u at 0x%08x outside GPU memory", unit, f, reg << 3);
            mFace[0] = nullptr;
            return;
        }
    }
}

namespace {

// Texel (x, stored row) of a tiled level.
inline void FetchTexel(uint32_t format, const uint8_t* data, uint32_t x, uint32_t row, uint32_t w, uint8_t* rgba) {
    // A shortcut for the RGBA8 case; its byte order has to stay that of case 0 in GpuDecodePixel.
    if (format == 0) {
        const uint8_t* p = data + 4 * GpuTiledPixelIndex(x, row, w);
        rgba[0] = p[3], rgba[1] = p[2], rgba[2] = p[1], rgba[3] = p[0];
        return;
    }
    GpuDecodeTexel(format, data, x, row, w, rgba);
}

}  // namespace

// Reads one texel unfiltered, with x and y in texels of the given level, which must not exceed
// mMaxLevel. A coordinate that falls on the border yields mBorder, red in its lowest byte.
void GpuTextureUnit::Texel(unsigned face, unsigned level, int32_t x, int32_t y, uint8_t* rgba) const {
    const uint32_t w = mWidth >> level, h = mHeight >> level;
    if (!TexWrap(x, w, mWrapS) || !TexWrap(y, h, mWrapT)) {
        for (unsigned k = 0; k < 4; ++k) rgba[k] = uint8_t(mBorder >> (8 * k));
        return;
    }
    // t = 0 is the last stored row.
    FetchTexel(mFormat, mFace[face] + mLevelOffset[level], uint32_t(x), h - 1 - uint32_t(y), w, rgba);
}

void GpuTextureUnit::SampleLevel(unsigned face, unsigned level, float s, float t, bool linear, uint8_t* rgba) const {
    const uint32_t w = mWidth >> level, h = mHeight >> level;
    const uint8_t* data = mFace[face] + mLevelOffset[level];
    const float u = s * float(w), v = t * float(h);
    uint8_t border[4];
    for (unsigned k = 0; k < 4; ++k) border[k] = uint8_t(mBorder >> (8 * k));
    if (!linear) {
        int32_t x = FloorToInt(u), y = FloorToInt(v);
        if (!TexWrap(x, w, mWrapS) || !TexWrap(y, h, mWrapT)) {
            std::memcpy(rgba, border, 4);
            return;
        }
        FetchTexel(mFormat, data, uint32_t(x), h - 1 - uint32_t(y), w, rgba);
        return;
    }
    // Texel centres lie at half coordinates. For u = 2.75, fu is 2.25, so x0 is 2 and ax is 64:
    // texel 3 weighs 64/256 and texel 2 the remaining 192/256.
    const float fu = u - 0.5f, fv = v - 0.5f;
    int32_t x0 = FloorToInt(fu), y0 = FloorToInt(fv);
    const int32_t ax = int32_t((fu - float(x0)) * 256.0f), ay = int32_t((fv - float(y0)) * 256.0f);
    int32_t x1 = x0 + 1, y1 = y0 + 1;
    // Stopping one short of the last column and row keeps x1 and y1 inside as well, and keeps r0
    // at 1 or more so that r0 - 1 does not wrap.
    if (mFormat == 0 && x0 >= 0 && x0 < int32_t(w) - 1 && y0 >= 0 && y0 < int32_t(h) - 1) {
        // RGBA8 with all four texels inside: no wrap, no border, the texels read directly.
        const uint32_t r0 = h - 1 - uint32_t(y0), r1 = r0 - 1;
        const uint8_t* p[4] = {data + 4 * GpuTiledPixelIndex(uint32_t(x0), r0, w),
                               data + 4 * GpuTiledPixelIndex(uint32_t(x1), r0, w),
                               data + 4 * GpuTiledPixelIndex(uint32_t(x0), r1, w),
                               data + 4 * GpuTiledPixelIndex(uint32_t(x1), r1, w)};
        for (unsigned k = 0; k < 4; ++k) {
            // Stored bytes run from alpha to red, so 3 - k puts them in RGBA order.
            const int32_t top = int32_t(p[0][3 - k]) * (256 - ax) + int32_t(p[1][3 - k]) * ax;
            const int32_t bottom = int32_t(p[2][3 - k]) * (256 - ax) + int32_t(p[3][3 - k]) * ax;
            // The two weights multiply to 65536 in total, and 32768 is half of that, for rounding.
            rgba[k] = uint8_t((top * (256 - ay) + bottom * ay + 32768) >> 16);
        }
        return;
    }
    // TexWrap rewrites the coordinates in place, so this must come before the rows are worked out.
    // With repeat and w = 8, x0 = 7 keeps its place and x1 = 8 becomes 0.
    const bool in[4] = {TexWrap(x0, w, mWrapS), TexWrap(x1, w, mWrapS), TexWrap(y0, h, mWrapT), TexWrap(y1, h, mWrapT)};
    const uint32_t r0 = h - 1 - uint32_t(y0), r1 = h - 1 - uint32_t(y1);
    uint8_t c[4][4];
    auto fetch = [&](bool ok, int32_t x, uint32_t row, uint8_t* out) {
        if (ok) {
            FetchTexel(mFormat, data, uint32_t(x), row, w, out);
        } else {
            std::memcpy(out, border, 4);
        }
    };
    // A corner takes the border colour when either of its coordinates fell outside; its row or
    // column may then be out of range, which is why fetch tests ok before it reads.
    fetch(in[0] && in[2], x0, r0, c[0]), fetch(in[1] && in[2], x1, r0, c[1]);
    fetch(in[0] && in[3], x0, r1, c[2]), fetch(in[1] && in[3], x1, r1, c[3]);
    // The same arithmetic as in the RGBA8 path above; the two must agree, or a seam would show
    // where a texture changes from one to the other.
    for (unsigned k = 0; k < 4; ++k) {
        const int32_t top = int32_t(c[0][k]) * (256 - ax) + int32_t(c[1][k]) * ax;
        const int32_t bottom = int32_t(c[2][k]) * (256 - ax) + int32_t(c[3][k]) * ax;
        rgba[k] = uint8_t((top * (256 - ay) + bottom * ay + 32768) >> 16);
    }
}

namespace {

// Formats a span routine reads directly: RGBA8, RGB8, LA8, L8 and A8.
bool DirectFormat(uint32_t format) { return format <= 1 || format == 5 || format == 7 || format == 8; }

}  // namespace

// Succeeds for a plain 2D texture with a single level and one filter, which is why mMinLinear can
// stand for both filters. On false, out is left as it was.
bool GpuTextureUnit::DirectLevel(Direct& out) const {
    if (!mFace[0] || mCube || mProjected || mNeedsLod || !DirectFormat(mFormat)) return false;
    const uint32_t w = mWidth >> mMinLevel, h = mHeight >> mMinLevel;
    // A power of two shares no bit with the number below it: 32 & 31 is 0, 24 & 23 is 16. Repeat
    // on either axis asks this of both sizes, while clamping takes any size.
    const bool pow2 = !(w & (w - 1)) && !(h & (h - 1));
    auto wrapOk = [&](uint32_t mode) { return mode == 0 || (mode == 2 && pow2); };
    if (!wrapOk(mWrapS) || !wrapOk(mWrapT)) return false;
    out.data = mFace[0] + mLevelOffset[mMinLevel];
    out.width = w, out.height = h, out.format = mFormat;
    out.linear = mMinLinear, out.repeatS = mWrapS == 2, out.repeatT = mWrapT == 2;
    return true;
}

// Like DirectLevel, but it also accepts textures that need a level of detail and passes on what is
// needed to choose and blend levels. Entries of out.level past mMaxLevel are not written.
bool GpuTextureUnit::DirectLevels(DirectMap& out) const {
    if (!mFace[0] || mCube || mProjected || !DirectFormat(mFormat)) return false;
    // Testing level 0 is enough, as halving a power of two gives another.
    const bool pow2 = !(mWidth & (mWidth - 1)) && !(mHeight & (mHeight - 1));
    auto wrapOk = [&](uint32_t mode) { return mode == 0 || (mode == 2 && pow2); };
    if (!wrapOk(mWrapS) || !wrapOk(mWrapT)) return false;
    for (uint32_t l = 0; l <= mMaxLevel; ++l) {
        Direct& d = out.level[l];
        d.data = mFace[0] + mLevelOffset[l];
        d.width = mWidth >> l, d.height = mHeight >> l, d.format = mFormat;
        d.linear = mMinLinear, d.repeatS = mWrapS == 2, d.repeatT = mWrapT == 2;
    }
    out.minLevel = mMinLevel, out.maxLevel = mMaxLevel;
    out.lod = mNeedsLod, out.magLinear = mMagLinear, out.minLinear = mMinLinear, out.mipLinear = mMipLinear;
    out.lodWidth = float(mWidth), out.lodHeight = float(mHeight), out.lodBias = mBias;
    const uint8_t* const base = out.level[mMinLevel].data;
    const ptrdiff_t bpp = ptrdiff_t(GpuTextureBitsPerTexel(mFormat) / 8);
    // Gives each usable level's start in texels from the lowest usable level, so that one base
    // pointer can serve them all: for 64 x 64 RGBA8 from level 0, level 1 starts at 16384 / 4 =
    // 4096. Levels that do not qualify keep size 0.
    for (uint32_t l = 0; l < 16; ++l) {
        out.baseWidth[l] = out.baseHeight[l] = out.baseOffset[l] = 0;
        if (l < mMinLevel || l > mMaxLevel) continue;
        const Direct& d = out.level[l];
        const ptrdiff_t bytes = d.data - base;
        if (d.width == 0 || d.height == 0 || bytes < 0 || bytes % bpp || bytes >= (ptrdiff_t(1) << 31)) continue;
        out.baseWidth[l] = int32_t(d.width), out.baseHeight[l] = int32_t(d.height);
        out.baseOffset[l] = int32_t(bytes / bpp);
    }
    return true;
}

// The first three values of d are the coordinate changes along one direction and the last three
// those along the other; the larger footprint decides. A step of 4 texels gives log2(4) = 2 before
// the bias.
float GpuTextureUnit::Lod(const float* d, float ma) const {
    const float w = float(mWidth), h = float(mHeight);
    float rx, ry;
    if (mCube) {  // face coordinates run over 2 |ma| across the face
        const float k = 0.5f * w / std::max(ma, 1e-20f);
        rx = k * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        ry = k * std::sqrt(d[3] * d[3] + d[4] * d[4] + d[5] * d[5]);
    } else {
        rx = std::sqrt(d[0] * w * d[0] * w + d[1] * h * d[1] * h);
        ry = std::sqrt(d[3] * w * d[3] * w + d[4] * h * d[4] * h);
    }
    const float rho = std::max(rx, ry);
    // A footprint of zero has no logarithm; -128 stays far below 0 whatever the bias, which spans
    // about -16 to 16, so it counts as magnification.
    return (rho > 0.0f ? std::log2(rho) : -128.0f) + mBias;
}

// Without d there is no footprint to measure, so the lowest level is used. Setup must have found
// the faces, as mFace is not tested here.
void GpuTextureUnit::Sample(float s, float t, float r, const float* d, uint8_t* rgba) const {
    unsigned face = 0;
    float ma = 1.0f;
    if (mCube) {
        // The major axis picks the face (+x, -x, +y, -y, +z, -z); the other two give (s, t).
        const float ax = std::fabs(s), ay = std::fabs(t), az = std::fabs(r);
        float sc, tc;
        if (ax >= ay && ax >= az) {
            // On a tie x wins over y and y over z. For (-2, 1, 1) the face is 1, ma is 2, sc is 1
            // and tc is -1, which gives s = 0.75 and t = 0.25.
            face = s >= 0.0f ? 0 : 1, ma = ax, sc = s >= 0.0f ? -r : r, tc = -t;
        } else if (ay >= az) {
            face = t >= 0.0f ? 2 : 3, ma = ay, sc = s, tc = t >= 0.0f ? r : -r;
        } else {
            face = r >= 0.0f ? 4 : 5, ma = az, sc = r >= 0.0f ? s : -s, tc = -t;
        }
        // The zero vector has no major axis; dividing by 1 instead puts it at the centre of face
        // 0.
        if (ma <= 0.0f) ma = 1.0f;
        s = 0.5f * (sc / ma + 1.0f), t = 0.5f * (tc / ma + 1.0f);
    }
    if (!mNeedsLod || !d) {
        SampleLevel(face, mMinLevel, s, t, mNeedsLod ? mMagLinear : mMinLinear, rgba);
        return;
    }
    const float lod = Lod(d, ma);
    if (lod <= 0.0f) {  // magnification
        SampleLevel(face, mMinLevel, s, t, mMagLinear, rgba);
        return;
    }
    const float level = std::clamp(lod, float(mMinLevel), float(mMaxLevel));
    if (!mMipLinear || mMaxLevel == mMinLevel) {
        // Adding 0.5 before the cut picks the nearest level: 1.6 gives level 2.
        SampleLevel(face, std::min(unsigned(level + 0.5f), mMaxLevel), s, t, mMinLinear, rgba);
        return;
    }
    // Level 1.25 blends levels 1 and 2 with f = 64, so 100 and 200 give 125. At the last level l1
    // equals l0, and the blend returns that level unchanged.
    const unsigned l0 = std::min(unsigned(level), mMaxLevel), l1 = std::min(l0 + 1, mMaxLevel);
    const int32_t f = int32_t((level - float(l0)) * 256.0f);
    uint8_t a[4], b[4];
    SampleLevel(face, l0, s, t, mMinLinear, a);
    SampleLevel(face, l1, s, t, mMinLinear, b);
    for (unsigned k = 0; k < 4; ++k) rgba[k] = uint8_t((int32_t(a[k]) * (256 - f) + int32_t(b[k]) * f + 128) >> 8);
}

}  // namespace platform
