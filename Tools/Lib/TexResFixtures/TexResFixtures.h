// Writers of textures (tiled pixel formats), fonts, text styles, curves, motion trails and
// binary data, shared by the converter tools, the demo data, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

// The GPU's texture format codes.
enum TexFormat : uint8_t {
    kTex_RGBA8 = 0,
    kTex_RGB8 = 1,
    kTex_RGBA5551 = 2,
    kTex_RGB565 = 3,
    kTex_RGBA4 = 4,
    kTex_LA8 = 5,
    kTex_L8 = 7,
    kTex_A8 = 8,
    kTex_LA4 = 9,
    kTex_L4 = 10,
    kTex_A4 = 11,
    kTex_FormatCount = 12
};

// Bits per pixel of a supported format, 0 for one that is not supported (HILO8, ETC1...).
uint32_t TexFormatBits(uint8_t format);
const char* TexFormatName(uint8_t format);
// Format code by name ("rgba8", "rgb565", "a8"...), -1 when unknown.
int TexFormatFromName(const std::string& name);

// An RGBA8 image, rows top to bottom.
struct TexImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Tiled layout: 8x8 tiles in rows from the image's bottom row up, texels inside a tile in
// Z order; width and height must be multiples of 8. Converts RGBA to the format (dropping
// precision) and back (expanding it). Empty / false on an unsupported format or size.
std::vector<uint8_t> TileImage(const TexImage& image, uint8_t format);
bool UntileImage(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t format, TexImage& out);
// The image as the format stores it (tile then untile): what a round trip must give.
TexImage QuantizeImage(const TexImage& image, uint8_t format);
// Half-size image by 2x2 box filter.
TexImage HalveImage(const TexImage& image);

// PNG files (8-bit RGBA, any PNG colour type expanded). False on a host error.
bool ReadPng(const std::string& path, TexImage& out);
bool WritePng(const std::string& path, const TexImage& image);

// A texture chunk's content.
struct PakTexture {
    uint16_t width = 0, height = 0;
    uint8_t levels = 1, format = 0, flags = 0;
    uint32_t lowOffset = 0xFFFFFFFFu;  // start of the reduced-quality part in data
    uint32_t kept[2] = {0, 0};
    std::vector<uint8_t> data;
};

// A texture of an image: `levels` mipmap levels (each half the last, at least 8x8); with
// reduced, the low-quality part is the chain from level 1 (levels must then be 2 or more).
bool MakeTexture(const TexImage& image, uint8_t format, uint32_t levels, bool reduced, PakTexture& out);
// The header sub-chunk (20-byte payload) / the whole texture chunk (header and pixel data
// sub-chunks) as the texture resource and the streamed data area hold them.
void WriteTextureHeaderSub(PakWriter& w, const PakTexture& t);
void WriteTextureChunk(PakWriter& w, const PakTexture& t, uint32_t chunkType = 9);

// Fonts.
struct PakGlyph {
    uint32_t code = 0;
    int16_t textureIndex = 0;
    int16_t flags = 0;
    float left = 0, top = 0, right = 0, bottom = 0;  // texture rectangle
    float glyphTop = 0, width = 0, height = 0;
};
struct PakFont {
    uint16_t version = 3;          // body chunk version
    uint16_t headerVersion = 6;    // 4, 5 or any other
    uint16_t glyphVersion = 4;     // 4 and above: s16 index + s16 flags; below: u32 index
    float spacing = 0, spaceWidth = 0, lineHeight = 0, shiftFactor = 0;
    uint32_t flags = 0, extra = 0;
    std::vector<uint32_t> textureCRCs;
    std::vector<PakGlyph> glyphs;
};
// The sub-chunks of a font body (header, glyphs).
std::vector<uint8_t> FontBody(const PakFont& f);

// One more glyph of the bitmap font: its character code and 35 cells ('#' set) row by row.
struct BitmapGlyph {
    uint16_t code;
    const char* cells;
};
// A built-in 5x7 bitmap font (the printable ASCII, the accented letters of the Latin-1 range,
// the ligatures, French quotes and typographic quotes and dashes, then `extra`) rendered into an
// A8-style RGBA atlas (white, coverage in alpha) with its glyph table. cell is the glyph box in
// texels.
void MakeBitmapFont(uint32_t scale, TexImage& atlas, PakFont& font, const std::vector<BitmapGlyph>& extra = {});

struct PakTextStyle {
    uint16_t version = 1;    // body chunk version
    uint16_t recordVersion = 3;  // 2: 48 bytes, else 52
    uint32_t flags = 0, fontCRC = 0, layout0 = 0, layout1 = 0, colour = 0xFFFFFFFFu;
    float scaleX = 1, scaleY = 1, value7 = 0, value8 = 0;
    uint32_t colour2 = 0;
    float spacing = 0, spaceWidth = 0, fixedWidth = 0;
};
std::vector<uint8_t> TextStyleBody(const PakTextStyle& s);

struct PakCurve {
    std::vector<std::pair<float, float>> samples;
    std::vector<uint32_t> values;  // one per node (node count = values.size())
    int64_t declaredNodes = -1;     // node count written (values.size() when negative)
};
std::vector<uint8_t> CurveBody(const PakCurve& c);

struct PakTrail {
    uint16_t version = 5;  // 4: 304-byte record
    uint32_t flags = 0, textureCRC = 0;
    float duration = 0.5f;
    uint32_t rate = 30, subdivisions = 1;
    float keyTimes[3] = {0.25f, 0.5f, 0.75f};
    float keys[4][4][4] = {};
    float values[4] = {1, 0, 0, 0};
    float minLength = 2.0f, fullLength = 3.0f;
};
std::vector<uint8_t> TrailBody(const PakTrail& t);

// The body of a binary-data resource (its size sub-chunk) and its streamed chunk.
std::vector<uint8_t> BinaryDataBody(uint32_t size);

// One entry of a library written by WriteStreamedLibrary.
struct PakStreamedEntry {
    std::string name;
    uint32_t crc = 0;               // 0: the CRC of name
    uint16_t bodyVersion = 1;
    std::vector<uint8_t> body;      // payload of the body chunk
    std::vector<uint8_t> streamed;  // payload of the streamed data chunk (empty: none)
    uint32_t preload = 0;           // load the streamed data with the package (header v3)
    std::vector<uint8_t> paramBlock;  // the entry's parameter block after its size word (empty: none)
};

// A resource library whose entries carry body versions of their own and, for streamed types,
// a streamed data chunk. The data chunks are written by WriteStreamedData after the streamed
// data area started; it patches each header's offset. Returns the positions to patch.
std::vector<size_t> WriteStreamedLibrary(PakWriter& w, uint32_t chunkType, const std::vector<PakStreamedEntry>& entries);
void WriteStreamedData(PakWriter& w, const std::vector<PakStreamedEntry>& entries, const std::vector<size_t>& patches);
// A binary-data resource (type 6) holding `bytes`, loaded with its package; crc 0: the CRC of name.
PakStreamedEntry BinaryDataEntry(const std::string& name, uint32_t crc, const std::vector<uint8_t>& bytes);

// The demo package of these resources (textures, one at reduced quality, a font, a text
// style, curves, trails, binary data, and an object that starts using a texture after 20
// updates): its package-list entry, the package, its file "Data/TexDemo.pak" under a ROM
// directory, and the package script lines that load it with load flag 4 and activate it.
constexpr uint32_t kTexResDemoIndex = 6;
struct PakListEntry;
PakListEntry TexResDemoListEntry();
void WriteTexResDemoPackage(PakWriter& w, uint32_t index);
bool SaveTexResDemo(const std::string& root);
const char* TexResDemoScript();

}  // namespace tools
