// Writers of texture-family resources: tiled pixel formats, PNG files, resource bodies and
// libraries with streamed data.
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

namespace tools {

namespace {

// Converts RGBA images to the tiled pixel formats and back, and serialises textures, fonts, text
// styles, curves, trails and binary data into chunk bodies. An image passes through TileImage
// level by level in MakeTexture, and the resulting PakTexture is written by the header and chunk
// writers. MakeBitmapFont draws an atlas and the matching glyph table, which then go separate
// ways: the atlas as a texture, the table through FontBody. Libraries take two calls:
// WriteStreamedLibrary writes the entries and returns the positions of their offset words, and
// WriteStreamedData later appends the data and fills those words in.
struct FormatInfo {
    const char* name;
    uint32_t bits;
};
// Indexed by the format value, so the rows must keep the order of the format constants. A size of
// 0 bits marks a format that is named but cannot be converted: the name lookup skips it and tiling
// refuses it.
const FormatInfo kFormats[kTex_FormatCount] = {
    {"rgba8", 32}, {"rgb8", 24}, {"rgba5551", 16}, {"rgb565", 16}, {"rgba4", 16}, {"la8", 16},
    {"hilo8", 0},  {"l8", 8},    {"a8", 8},        {"la4", 8},     {"l4", 4},     {"a4", 4},
};

// Interleaves the low three bits of each coordinate, x on the even bits and y on the odd ones,
// giving 0 to 63 within an 8x8 tile. For x = 3, y = 5 the result is 1 + 2 + 4 + 32 = 39.
uint32_t Morton(uint32_t x, uint32_t y) {
    return (x & 1) | ((y & 1) << 1) | ((x & 2) << 1) | ((y & 2) << 2) | ((x & 4) << 2) | ((y & 4) << 3);
}

// Byte offset (in texels) of image texel (x, row) in the tiled layout.
uint32_t TexelIndex(uint32_t x, uint32_t row, uint32_t width, uint32_t height) {
    // Rows are stored bottom up, tiles row by row. In a 16x16 image texel (9, 0) has ty = 15, lies
    // in tile 1 * 2 + 1 = 3 and gets index 3 * 64 + 43 = 235.
    const uint32_t ty = height - 1 - row;
    const uint32_t tile = (ty / 8) * (width / 8) + x / 8;
    return tile * 64 + Morton(x % 8, ty % 8);
}

// Keeps the top bits and cuts the rest without rounding: 255 in 5 bits is 31, and 7 is 0.
uint32_t Down(uint8_t v, uint32_t bits) { return uint32_t(v) >> (8 - bits); }
// Widens a value by repeating its bits downwards, so full scale stays full scale: 31 in 5 bits
// gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. A plain shift would leave white at 248. The
// value must fit in the given bits.
uint8_t Up(uint32_t v, uint32_t bits) {
    uint32_t out = v << (8 - bits);
    for (uint32_t shift = bits; shift < 8; shift += bits) out |= (v << (8 - bits)) >> shift;
    return uint8_t(out);
}
// The weights add up to 256, so white stays 255 after the shift and the sum cannot exceed a byte.
uint8_t Luma(const uint8_t* p) { return uint8_t((uint32_t(p[0]) * 77 + uint32_t(p[1]) * 150 + uint32_t(p[2]) * 29) >> 8); }

// One texel of the format from RGBA, as a little-endian value of bits/8 bytes (4-bit formats:
// the nibble).
uint32_t Encode(const uint8_t* p, uint8_t f) {
    switch (f) {
        // Alpha takes the lowest byte, so once written low byte first the texel lies in memory as
        // A, B, G, R.
        case kTex_RGBA8: return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
        case kTex_RGB8: return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
        // Alpha keeps its top bit alone: 128 and above become opaque, anything lower transparent.
        case kTex_RGBA5551: return Down(p[0], 5) << 11 | Down(p[1], 5) << 6 | Down(p[2], 5) << 1 | Down(p[3], 1);
        case kTex_RGB565: return Down(p[0], 5) << 11 | Down(p[1], 6) << 5 | Down(p[2], 5);
        case kTex_RGBA4: return Down(p[0], 4) << 12 | Down(p[1], 4) << 8 | Down(p[2], 4) << 4 | Down(p[3], 4);
        case kTex_LA8: return uint32_t(p[3]) | uint32_t(Luma(p)) << 8;
        case kTex_L8: return Luma(p);
        case kTex_A8: return p[3];
        case kTex_LA4: return Down(Luma(p), 4) << 4 | Down(p[3], 4);
        case kTex_L4: return Down(Luma(p), 4);
        case kTex_A4: return Down(p[3], 4);
        default: return 0;
    }
}

// The counterpart of Encode and bound to the same bit positions, so the two must change together.
// Channels a format does not store get a fixed value: alpha becomes 255, the colour of alpha-only
// formats becomes white, and luminance is copied to all three colours.
void Decode(uint32_t v, uint8_t f, uint8_t* p) {
    switch (f) {
        case kTex_RGBA8: p[3] = uint8_t(v); p[2] = uint8_t(v >> 8); p[1] = uint8_t(v >> 16); p[0] = uint8_t(v >> 24); break;
        case kTex_RGB8: p[2] = uint8_t(v); p[1] = uint8_t(v >> 8); p[0] = uint8_t(v >> 16); p[3] = 255; break;
        case kTex_RGBA5551:
            p[0] = Up((v >> 11) & 31, 5); p[1] = Up((v >> 6) & 31, 5); p[2] = Up((v >> 1) & 31, 5); p[3] = (v & 1) ? 255 : 0;
            break;
        case kTex_RGB565: p[0] = Up((v >> 11) & 31, 5); p[1] = Up((v >> 5) & 63, 6); p[2] = Up(v & 31, 5); p[3] = 255; break;
        case kTex_RGBA4:
            p[0] = Up((v >> 12) & 15, 4); p[1] = Up((v >> 8) & 15, 4); p[2] = Up((v >> 4) & 15, 4); p[3] = Up(v & 15, 4);
            break;
        case kTex_LA8: p[0] = p[1] = p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); break;
        case kTex_L8: p[0] = p[1] = p[2] = uint8_t(v); p[3] = 255; break;
        case kTex_A8: p[0] = p[1] = p[2] = 255; p[3] = uint8_t(v); break;
        case kTex_LA4: p[0] = p[1] = p[2] = Up((v >> 4) & 15, 4); p[3] = Up(v & 15, 4); break;
        case kTex_L4: p[0] = p[1] = p[2] = Up(v & 15, 4); p[3] = 255; break;
        case kTex_A4: p[0] = p[1] = p[2] = 255; p[3] = Up(v & 15, 4); break;
        // An unsupported format leaves the four bytes as the caller had them.
        default: break;
    }
}

// Tiles cannot be cut, so both sides must be multiples of 8, from 8 to 1024. Powers of two are not
// required: 24x40 passes.
bool SizeOk(uint32_t w, uint32_t h) { return w >= 8 && h >= 8 && w % 8 == 0 && h % 8 == 0 && w <= 1024 && h <= 1024; }

void F32(PakWriter& w, float v) { w.F32(v); }

}  // namespace

// Gives 0 for an unknown value as well as for an unsupported format, so callers need a single test
// for both.
uint32_t TexFormatBits(uint8_t format) { return format < kTex_FormatCount ? kFormats[format].bits : 0; }

const char* TexFormatName(uint8_t format) { return format < kTex_FormatCount ? kFormats[format].name : "?"; }

int TexFormatFromName(const std::string& name) {
    for (int f = 0; f < kTex_FormatCount; ++f) {
        if (kFormats[f].bits && name == kFormats[f].name) return f;
    }
    return -1;
}

// Walks the image in reading order and places each texel at its tiled index. An unsupported
// format, a size that SizeOk refuses or too few pixels give an empty vector, which callers take as
// failure.
std::vector<uint8_t> TileImage(const TexImage& im, uint8_t f) {
    const uint32_t bits = TexFormatBits(f);
    if (!bits || !SizeOk(im.width, im.height) || im.rgba.size() < size_t(im.width) * im.height * 4) return {};
    // Must start at zero, because two 4-bit texels are ORed into each byte.
    std::vector<uint8_t> out(size_t(im.width) * im.height * bits / 8, 0);
    for (uint32_t row = 0; row < im.height; ++row) {
        for (uint32_t x = 0; x < im.width; ++x) {
            const uint32_t t = TexelIndex(x, row, im.width, im.height);
            const uint32_t v = Encode(&im.rgba[(size_t(row) * im.width + x) * 4], f);
            if (bits == 4) {
                // Odd texels take the high nibble: texel 5 goes to the upper half of byte 2, texel
                // 4 to the lower half.
                out[t / 2] |= uint8_t((t & 1) ? v << 4 : v);
            } else {
                for (uint32_t b = 0; b < bits / 8; ++b) out[size_t(t) * (bits / 8) + b] = uint8_t(v >> (8 * b));
            }
        }
    }
    return out;
}

// Reads the same texel order back. Bytes beyond the needed size are ignored, and when the checks
// fail the output image is left untouched.
bool UntileImage(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t f, TexImage& out) {
    const uint32_t bits = TexFormatBits(f);
    if (!bits || !SizeOk(width, height) || size < size_t(width) * height * bits / 8) return false;
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * height * 4, 0);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t t = TexelIndex(x, row, width, height);
            uint32_t v = 0;
            if (bits == 4) {
                // The nibble order must mirror the one in TileImage.
                v = (t & 1) ? data[t / 2] >> 4 : data[t / 2] & 15;
            } else {
                for (uint32_t b = 0; b < bits / 8; ++b) v |= uint32_t(data[size_t(t) * (bits / 8) + b]) << (8 * b);
            }
            Decode(v, f, &out.rgba[(size_t(row) * width + x) * 4]);
        }
    }
    return true;
}

// Sends each pixel through Encode and Decode, giving the colours that remain after storage in the
// format. No tiling takes place, so the size limits of TileImage do not apply here.
TexImage QuantizeImage(const TexImage& im, uint8_t f) {
    TexImage out;
    out.width = im.width;
    out.height = im.height;
    out.rgba.resize(im.rgba.size());
    for (size_t i = 0; i + 3 < im.rgba.size(); i += 4) Decode(Encode(&im.rgba[i], f), f, &out.rgba[i]);
    return out;
}

// Averages each 2x2 block per channel, alpha included and without weighting the colours by it. An
// odd last row or column is dropped.
TexImage HalveImage(const TexImage& im) {
    TexImage out;
    out.width = im.width / 2;
    out.height = im.height / 2;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                // k runs over the block: k / 2 picks the row and k % 2 the column.
                for (uint32_t k = 0; k < 4; ++k) sum += im.rgba[((size_t(2 * y + k / 2)) * im.width + 2 * x + k % 2) * 4 + c];
                // Adding 2 rounds to nearest: 0, 0, 1, 1 sum to 2 and give 1 instead of 0.
                out.rgba[(size_t(y) * out.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

bool ReadPng(const std::string& path, TexImage& out) {
    png_image img;
    // libpng's simplified API expects a cleared structure with the version set before the first
    // call.
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Has to be set between begin and finish: the size macro below and the conversion to four
    // 8-bit channels both depend on it.
    img.format = PNG_FORMAT_RGBA;
    out.width = img.width;
    out.height = img.height;
    out.rgba.assign(PNG_IMAGE_SIZE(img), 0);
    // The output image already has its new size here, so its content counts only when the function
    // returns true.
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const TexImage& image) {
    png_image img;
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    img.width = image.width;
    img.height = image.height;
    img.format = PNG_FORMAT_RGBA;
    // The stride of 0 means tightly packed rows, so the image must hold width * height * 4 bytes.
    return png_image_write_to_file(&img, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

// Stores the levels back to back, largest first, each halved from the one before. A failure part
// way returns false with the output partly filled; the level count is set at the very end.
bool MakeTexture(const TexImage& image, uint8_t format, uint32_t levels, bool reduced, PakTexture& out) {
    // The reduced form points at level 1, so it cannot exist with a single level.
    if (levels == 0 || (reduced && levels < 2)) return false;
    out = PakTexture();
    out.width = uint16_t(image.width);
    out.height = uint16_t(image.height);
    out.format = format;
    TexImage level = image;
    for (uint32_t l = 0; l < levels; ++l) {
        if (l > 0) {
            // Halving a side below 16 would give less than the 8 texels of one tile.
            if (level.width < 16 || level.height < 16) return false;
            level = HalveImage(level);
        }
        std::vector<uint8_t> tiled = TileImage(level, format);
        if (tiled.empty()) return false;
        // The bytes so far are exactly level 0, so the offset marks where the smaller levels
        // begin: 32x32 at 16 bits gives 2048.
        if (l == 1 && reduced) out.lowOffset = uint32_t(out.data.size());
        out.data.insert(out.data.end(), tiled.begin(), tiled.end());
    }
    out.levels = uint8_t(levels);
    return true;
}

// Used both as the library entry's body and inside the data chunk, so both copies share one field
// order.
void WriteTextureHeaderSub(PakWriter& w, const PakTexture& t) {
    w.Begin(0, 1);
    w.U16(t.width);
    w.U16(t.height);
    w.U8(t.levels);
    w.U8(t.format);
    w.U8(t.flags);
    // Fills the fourth byte after levels, format and flags, keeping the 32-bit words that follow
    // on a multiple of four.
    w.U8(0);
    w.U32(t.lowOffset);
    w.U32(t.kept[0]);
    w.U32(t.kept[1]);
    w.End();
}

// Nests the header and the texels as sub-chunks 0 and 1. The second is written even when there is
// no data.
void WriteTextureChunk(PakWriter& w, const PakTexture& t, uint32_t chunkType) {
    w.Begin(chunkType, 1);
    WriteTextureHeaderSub(w, t);
    w.Begin(1, 1);
    if (!t.data.empty()) w.Bytes(t.data.data(), t.data.size());
    w.End();
    w.End();
}

// Writes the header with the texture CRCs, then the glyph table. The two parts carry separate
// versions, and each version decides which fields appear, so a changed condition shifts everything
// behind it.
std::vector<uint8_t> FontBody(const PakFont& f) {
    PakWriter w;
    w.Begin(0, f.headerVersion);
    w.U32(uint32_t(f.glyphs.size()));
    w.U32(uint32_t(f.textureCRCs.size()));
    F32(w, f.spacing);
    F32(w, f.spaceWidth);
    F32(w, f.lineHeight);
    F32(w, f.shiftFactor);
    // Version 5 has one more word here, while version 4 has neither this word nor the flags and
    // extra below.
    if (f.headerVersion == 5) w.U32(0);
    if (f.headerVersion != 4) {
        w.U32(f.flags);
        w.U32(f.extra);
    }
    for (uint32_t crc : f.textureCRCs) w.U32(crc);
    w.End();
    w.Begin(1, f.glyphVersion);
    for (const PakGlyph& g : f.glyphs) {
        if (f.glyphVersion >= 4) {
            w.U16(uint16_t(g.textureIndex));
            w.U16(uint16_t(g.flags));
        } else {
            // Before version 4 the index fills a whole word and the glyph flags are not stored.
            // Narrowing to 16 bits first keeps the upper half zero even for a negative index.
            w.U32(uint32_t(uint16_t(g.textureIndex)));
        }
        F32(w, g.left);
        F32(w, g.top);
        F32(w, g.right);
        F32(w, g.bottom);
        w.U32(g.code);
        F32(w, g.glyphTop);
        F32(w, g.width);
        F32(w, g.height);
    }
    w.End();
    return w.Data();
}

namespace {
// 5x7 glyphs, one string per glyph: the character, then 7 rows of 5 '#'/'.' cells.
const char* const kGlyphs[] = {
    "0.###.#...##..###.#.###..##...#.###.", "1..#...##....#....#....#....#...###.",
    "2.###.#...#....#...#...#...#...#####", "3####.....#...#...##.....##...#.###.",
    "4...#...##..#.#.#..#.#####...#....#.", "5######....####.....#....##...#.###.",
    "6..##..#...#....####.#...##...#.###.", "7#####....#...#...#...#....#....#...",
    "8.###.#...##...#.###.#...##...#.###.", "9.###.#...##...#.####....#...#..##..",
    "A.###.#...##...#######...##...##...#", "B####.#...##...#####.#...##...#####.",
    "C.###.#...##....#....#....#...#.###.", "D###..#..#.#...##...##...##..#.###..",
    "E######....#....####.#....#....#####", "F######....#....####.#....#....#....",
    "G.###.#...##....#.####...##...#.####", "H#...##...##...#######...##...##...#",
    "I.###...#....#....#....#....#...###.", "J..###...#....#....#....##..#..##...",
    "K#...##..#.#.#..##...#.#..#..#.#...#", "L#....#....#....#....#....#....#####",
    "M#...###.###.#.##...##...##...##...#", "N#...##...###..##.#.##..###...##...#",
    "O.###.#...##...##...##...##...#.###.", "P####.#...##...#####.#....#....#....",
    "Q.###.#...##...##...##.#.##..#..##.#", "R####.#...##...#####.#.#..#..#.#...#",
    "S.#####....#.....###.....#....#####.", "T#####..#....#....#....#....#....#..",
    "U#...##...##...##...##...##...#.###.", "V#...##...##...##...##...#.#.#...#..",
    "W#...##...##...##.#.##.#.##.#.#.#.#.", "X#...##...#.#.#...#...#.#.#...##...#",
    "Y#...##...#.#.#...#....#....#....#..", "Z#####....#...#...#...#...#....#####",
    "!..#....#....#....#....#.........#..", "...........................##...##..",
    "-...............#####...............", ":......##...##.........##...##......",
    "?.###.#...#....#...#...#.........#..",
    // Lower case (the letters with descenders drawn in the same seven rows) and the rest of the
    // printable ASCII signs.
    "a...........###.....#.#####...#.####", "b#....#....#.##.##..##...##...#####.",
    "c...........###.#....#....#...#.###.", "d....#....#.##.##..###...##...#.####",
    "e...........###.#...#######.....###.", "f..##..#..#.#...###...#....#....#...",
    "g......#####...##...#.####....#.###.", "h#....#....#.##.##..##...##...##...#",
    "i..#........##....#....#....#...###.", "j...#........##....#....#.#..#..##..",
    "k#....#....#..#.#.#..##...#.#..#..#.", "l.##....#....#....#....#....#...###.",
    "m..........##.#.#.#.##.#.##...##...#", "n..........#.##.##..##...##...##...#",
    "o...........###.#...##...##...#.###.", "p..........####.#...#####.#....#....",
    "q...........##.##..##.####....#....#", "r..........#.##.##..##....#....#....",
    "s...........###.#.....###.....#####.", "t.#....#...###...#....#....#..#..##.",
    "u..........#...##...##...##..##.##.#", "v..........#...##...##...#.#.#...#..",
    "w..........#...##...##.#.##.#.#.#.#.", "x..........#...#.#.#...#...#.#.#...#",
    "y..........#...##...#.####....#.###.", "z..........#####...#...#...#...#####",
    "\".#.#..#.#..#.#.....................", "#.#.#..#.#.#####.#.#.#####.#.#..#.#.",
    "$..#...#####.#...###...#.#####...#..", "%##...##..#...#...#...#...#..##...##",
    "&.##..#..#.#.#...#...#.#.##..#..##.#", "'..#....#...#.......................",
    "(...#...#...#....#....#.....#.....#.", ").#.....#.....#....#....#...#...#...",
    "*.......#..#.#.#.###.#.#.#..#.......", "+.......#....#..#####..#....#.......",
    ",.....................##....#...#...", "/.........#...#...#...#...#.........",
    ";......##...##........##....#...#...", "<...#...#...#...#.....#.....#.....#.",
    "=..........#####.....#####..........", ">.#.....#.....#.....#...#...#...#...",
    "@.###.#...#....#.##.##.#.##.#.#.###.", "[.###..#....#....#....#....#....###.",
    "\\.....#.....#.....#.....#.....#.....", "].###....#....#....#....#....#..###.",
    "^..#...#.#.#...#....................", "_..............................#####",
    "`.#.....#.....#.....................", "{...#...#....#...#.....#....#.....#.",
    "|..#....#....#....#....#....#....#..", "}.#.....#....#.....#...#....#...#...",
    "~...........#...#.#.#...#...........",
};

// Accents over a letter: two rows above a lower-case letter (whose body takes rows 2 to 6), one
// row above a capital (its seven rows drawn in six, the second dropped).
struct Accent {
    // Ten cells are two rows of five and replace the letter's first two rows, so the lengths must
    // stay exact or the rows below shift.
    const char* small;  // 10 cells
    const char* capital;  // 5 cells
};
constexpr Accent kGrave = {".#.....#..", ".#..."}, kAcute = {"...#...#..", "...#."},
                 kCircumflex = {"..#...#.#.", "..#.."}, kDiaeresis = {".#.#......", ".#.#."},
                 kTilde = {".#..##.##.", ".##.#"};
// A letter of the Latin-1 range (or past it) made of a base letter of kGlyphs and an accent.
struct Accented {
    uint16_t code;
    // Has to be a character of kGlyphs, because its cells are looked up there.
    char base;
    const Accent* accent;
};
constexpr Accented kAccented[] = {
    {0xE0, 'a', &kGrave},     {0xE1, 'a', &kAcute}, {0xE2, 'a', &kCircumflex}, {0xE3, 'a', &kTilde},
    {0xE4, 'a', &kDiaeresis}, {0xE8, 'e', &kGrave}, {0xE9, 'e', &kAcute},      {0xEA, 'e', &kCircumflex},
    {0xEB, 'e', &kDiaeresis}, {0xEC, 'i', &kGrave}, {0xED, 'i', &kAcute},      {0xEE, 'i', &kCircumflex},
    {0xEF, 'i', &kDiaeresis}, {0xF1, 'n', &kTilde}, {0xF2, 'o', &kGrave},      {0xF3, 'o', &kAcute},
    {0xF4, 'o', &kCircumflex}, {0xF5, 'o', &kTilde}, {0xF6, 'o', &kDiaeresis}, {0xF9, 'u', &kGrave},
    {0xFA, 'u', &kAcute},     {0xFB, 'u', &kCircumflex}, {0xFC, 'u', &kDiaeresis}, {0xFD, 'y', &kAcute},
    {0xFF, 'y', &kDiaeresis}, {0xC0, 'A', &kGrave}, {0xC1, 'A', &kAcute},      {0xC2, 'A', &kCircumflex},
    {0xC3, 'A', &kTilde},     {0xC4, 'A', &kDiaeresis}, {0xC8, 'E', &kGrave},  {0xC9, 'E', &kAcute},
    {0xCA, 'E', &kCircumflex}, {0xCB, 'E', &kDiaeresis}, {0xCC, 'I', &kGrave}, {0xCD, 'I', &kAcute},
    {0xCE, 'I', &kCircumflex}, {0xCF, 'I', &kDiaeresis}, {0xD1, 'N', &kTilde}, {0xD2, 'O', &kGrave},
    {0xD3, 'O', &kAcute},     {0xD4, 'O', &kCircumflex}, {0xD5, 'O', &kTilde}, {0xD6, 'O', &kDiaeresis},
    {0xD9, 'U', &kGrave},     {0xDA, 'U', &kAcute}, {0xDB, 'U', &kCircumflex}, {0xDC, 'U', &kDiaeresis},
    {0xDD, 'Y', &kAcute},
};
// Letters and signs drawn whole: the cedillas, the ligatures, the French quotes, the typographic
// apostrophe and quotes, the dashes and the ellipsis.
const BitmapGlyph kMoreGlyphs[] = {
    {0xE7, ".....|.###.|#....|#....|.###.|..#..|.##.."},  {0xC7, ".###.|#...#|#....|#...#|.###.|..#..|.##.."},
    {0x153, ".....|.....|.#.#.|#.#.#|#.###|#.#..|.#.##"}, {0x152, ".####|#.#..|#.#..|#.###|#.#..|#.#..|.####"},
    {0xE6, ".....|.....|##.#.|..#.#|.####|#.#..|.#.##"},  {0xC6, ".####|#.#..|#.#..|#####|#.#..|#.#..|#.###"},
    {0xAB, ".....|.....|..#.#|.#.#.|#.#..|.#.#.|..#.#"},  {0xBB, ".....|.....|#.#..|.#.#.|..#.#|.#.#.|#.#.."},
    {0x2018, "...#.|..#..|..##.|.....|.....|.....|....."}, {0x2019, "..##.|..#..|.#...|.....|.....|.....|....."},
    {0x201C, ".#.#.|#.#..|##.##|.....|.....|.....|....."}, {0x201D, "##.##|.#.#.|#.#..|.....|.....|.....|....."},
    {0x2013, ".....|.....|.....|#####|.....|.....|....."}, {0x2014, ".....|.....|.....|#####|.....|.....|....."},
    {0x2026, ".....|.....|.....|.....|.....|.....|#.#.#"}, {0xA0, ".....|.....|.....|.....|.....|.....|....."},
};
}  // namespace

// Gathers all glyphs in one list, sizes a square atlas for them, then draws each into its grid
// cell and records its metrics. Texture coordinates are fractions of the atlas, while widths,
// heights and spacing are in texels and grow with the scale.
void MakeBitmapFont(uint32_t scale, TexImage& atlas, PakFont& font, const std::vector<BitmapGlyph>& extra) {
    if (scale == 0) scale = 1;
    // A glyph covers 5x7 of its 8x8 cell units; the unused columns and row separate neighbours
    // when the texture is filtered.
    const uint32_t cell = 8 * scale;
    // Every glyph's 35 cells, row by row.
    std::vector<std::pair<uint16_t, std::string>> all;
    // The first character is the code and the rest are the cells. The cast keeps the code from
    // turning negative where char is signed.
    for (const char* def : kGlyphs) all.push_back({uint8_t(def[0]), def + 1});
    // Returns a reference into the list, which holds just until the next push_back may move the
    // elements.
    auto cellsOf = [&all](char c) -> const std::string& {
        for (const auto& [code, cells] : all)
            if (code == uint8_t(c)) return cells;
        // A base letter that is not found falls back to the first glyph, the digit 0.
        return all.front().second;
    };
    for (const Accented& a : kAccented) {
        const std::string& base = cellsOf(a.base);
        const bool capital = a.base >= 'A' && a.base <= 'Z';
        // A capital keeps its first row and rows 2 to 6 under a one-row accent; a small letter
        // keeps rows 2 to 6 under a two-row accent (a dotted i loses its dot).
        all.push_back({a.code, capital ? std::string(a.accent->capital) + base.substr(0, 5) + base.substr(10)
                                       : std::string(a.accent->small) + base.substr(10)});
    }
    for (const BitmapGlyph& g : kMoreGlyphs) {
        std::string cells;
        // The bars merely separate the rows in the table; dropping them turns 41 characters into
        // 35 cells.
        for (const char* c = g.cells; *c; ++c)
            if (*c != '|') cells += *c;
        all.push_back({g.code, cells});
    }
    // Caller's glyphs go last, and their codes are not compared with those already in the list.
    for (const BitmapGlyph& g : extra) all.push_back({g.code, g.cells});
    const uint32_t count = uint32_t(all.size());
    const uint32_t perRow = 8;
    // Doubles from 8 until eight columns and all rows fit. The 159 built-in glyphs need 20 rows,
    // which at scale 1 is 160 texels and gives 256. From scale 7 on the side becomes 2048, more
    // than TileImage accepts.
    uint32_t size = 8;
    while (size < cell * perRow || size < cell * ((count + perRow - 1) / perRow)) size *= 2;
    atlas.width = atlas.height = size;
    atlas.rgba.assign(size_t(size) * size * 4, 0);
    // The colour is white everywhere and the shape lives in alpha alone, so an alpha-only format
    // loses nothing and filtered edges do not darken.
    for (size_t i = 0; i < atlas.rgba.size(); i += 4) atlas.rgba[i] = atlas.rgba[i + 1] = atlas.rgba[i + 2] = 255;
    font = PakFont();
    font.spacing = float(scale);
    font.spaceWidth = float(4 * scale);
    font.lineHeight = float(8 * scale);
    font.shiftFactor = 0.25f;
    for (uint32_t g = 0; g < count; ++g) {
        const std::string& cells = all[g].second;
        // Glyph 10 at scale 1 falls in column 2, row 1, so its cell starts at (16, 8).
        const uint32_t cx = (g % perRow) * cell, cy = (g / perRow) * cell;
        const size_t n = cells.size();
        for (uint32_t r = 0; r < 7; ++r) {
            for (uint32_t c = 0; c < 5; ++c) {
                const size_t k = r * 5 + c;
                // A string shorter than 35 cells leaves the rest of its glyph blank.
                if (k >= n || cells[k] != '#') continue;
                for (uint32_t dy = 0; dy < scale; ++dy) {
                    for (uint32_t dx = 0; dx < scale; ++dx) {
                        // Each set cell becomes a block of scale x scale texels; the + 3 selects
                        // the alpha byte.
                        atlas.rgba[((size_t(cy + r * scale + dy)) * size + cx + c * scale + dx) * 4 + 3] = 255;
                    }
                }
            }
        }
        PakGlyph glyph;
        glyph.code = all[g].first;
        glyph.left = float(cx) / float(size);
        glyph.top = float(cy) / float(size);
        // The rectangle ends with the drawn 5x7 area, not with the cell: glyph 10 in a 256 atlas
        // runs from 16 / 256 to 21 / 256.
        glyph.right = float(cx + 5 * scale) / float(size);
        glyph.bottom = float(cy + 7 * scale) / float(size);
        glyph.glyphTop = float(8 * scale);
        glyph.width = float(5 * scale);
        glyph.height = float(7 * scale);
        font.glyphs.push_back(glyph);
    }
}

std::vector<uint8_t> TextStyleBody(const PakTextStyle& s) {
    PakWriter w;
    w.Begin(0, s.recordVersion);
    w.U32(s.flags);
    w.U32(s.fontCRC);
    w.U32(s.layout0);
    w.U32(s.layout1);
    w.U32(s.colour);
    F32(w, s.scaleX);
    F32(w, s.scaleY);
    F32(w, s.value7);
    F32(w, s.value8);
    w.U32(s.colour2);
    F32(w, s.spacing);
    F32(w, s.spaceWidth);
    // Version 2 ends before this field, so it has to stay last.
    if (s.recordVersion != 2) F32(w, s.fixedWidth);
    w.End();
    return w.Data();
}

// Writes the node count, the samples as float pairs and then one nested chunk for each value.
std::vector<uint8_t> CurveBody(const PakCurve& c) {
    PakWriter w;
    w.Begin(0, 1);
    // A negative declaredNodes means the real number of values. Any other number is written as it
    // stands, even if it differs from the nodes that follow.
    w.U32(c.declaredNodes < 0 ? uint32_t(c.values.size()) : uint32_t(c.declaredNodes));
    w.End();
    w.Begin(1, 1);
    for (const auto& s : c.samples) {
        F32(w, s.first);
        F32(w, s.second);
    }
    w.End();
    for (uint32_t v : c.values) {
        w.Begin(2, 1);
        w.Begin(0, 1);
        w.U32(v);
        w.End();
        w.End();
    }
    return w.Data();
}

// The fields follow one another without sub-chunks, and the version is not among them. The library
// entry must therefore carry the same version as the trail.
std::vector<uint8_t> TrailBody(const PakTrail& t) {
    PakWriter w;
    w.U32(t.flags);
    w.U32(t.textureCRC);
    F32(w, t.duration);
    w.U32(t.rate);
    w.U32(t.subdivisions);
    for (float k : t.keyTimes) F32(w, k);
    for (const auto& prop : t.keys) {
        for (const auto& key : prop) {
            for (float v : key) F32(w, v);
        }
    }
    for (float v : t.values) F32(w, v);
    // Version 4 ends before the two lengths, which makes its body 8 bytes shorter.
    if (t.version != 4) {
        F32(w, t.minLength);
        F32(w, t.fullLength);
    }
    return w.Data();
}

// Holds just the size; the bytes themselves travel in the entry's streamed data.
std::vector<uint8_t> BinaryDataBody(uint32_t size) {
    PakWriter w;
    w.Begin(0, 1);
    w.U32(size);
    w.End();
    return w.Data();
}

PakStreamedEntry BinaryDataEntry(const std::string& name, uint32_t crc, const std::vector<uint8_t>& bytes) {
    PakStreamedEntry e;
    e.name = name;
    e.crc = crc;
    e.bodyVersion = 1;
    e.body = BinaryDataBody(uint32_t(bytes.size()));
    e.preload = 1;
    PakWriter data;
    data.Begin(22, 1);
    // The size appears here again, taken from the same vector as the body's, so the two cannot
    // differ.
    data.Begin(0, 1);
    data.U32(uint32_t(bytes.size()));
    data.End();
    data.Begin(1, 1);
    for (uint8_t b : bytes) data.U8(b);
    data.End();
    data.End();
    e.streamed = data.Data();
    return e;
}

// Returns one position per entry in entry order, including entries without streamed data, so that
// WriteStreamedData can pair both lists by index.
std::vector<size_t> WriteStreamedLibrary(PakWriter& w, uint32_t chunkType, const std::vector<PakStreamedEntry>& entries) {
    std::vector<size_t> patches;
    w.Begin(chunkType, 1);
    w.Begin(0, 1);
    w.U32(uint32_t(entries.size()));
    w.End();
    for (const PakStreamedEntry& e : entries) {
        w.Begin(kSubChunk_LibraryEntry, 1);
        PakResource header;
        header.name = e.name;
        header.crc = e.crc;
        // The preload word exists in version 3 alone, which is why the offset lies four bytes
        // further on in that form.
        header.headerVersion = e.preload ? 3 : 5;
        header.preload = e.preload;
        // Must be read before the header is written, as the patch position is counted from the
        // header's start.
        const size_t at = w.Size();
        WriteResourceHeader(w, header);
        // The streamed-data offset follows CRC, kind (and the preload word of version 3) and
        // the language mask.
        patches.push_back(at + kPakChunkHeaderSize + (e.preload ? 16 : 12));
        // When present, the parameter block stands between the resource header and the body.
        if (!e.paramBlock.empty()) WriteParamBlock(w, PakParamBlock{0xFFFFFFFFu, PakParamBlock::Blob(e.paramBlock)});
        w.Begin(kSubChunk_EntryBody, e.bodyVersion);
        if (!e.body.empty()) w.Bytes(e.body.data(), e.body.size());
        w.End();
        w.End();
    }
    w.End();
    return patches;
}

// Needs the writer that produced the patches, since both the patch positions and the stored
// offsets count from its start. Anything inserted in front afterwards would make them wrong.
void WriteStreamedData(PakWriter& w, const std::vector<PakStreamedEntry>& entries, const std::vector<size_t>& patches) {
    for (size_t i = 0; i < entries.size() && i < patches.size(); ++i) {
        // The entry keeps the offset word that its header was written with.
        if (entries[i].streamed.empty()) continue;
        // The size is taken before the append, so it is the position of the entry's first byte: at
        // 5000 bytes written, the word becomes 5000.
        w.PatchU32(patches[i], uint32_t(w.Size()));
        w.Bytes(entries[i].streamed.data(), entries[i].streamed.size());
    }
}

}  // namespace tools
