// Tiled texture layout: PNG -> tiled -> untiled equals the source (as the format stores it),
// for every supported format; the tile order; mipmap chains with a reduced-quality part.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Support/TestTempDir.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// Red and green rise from 0 to 255 across the width and height, while blue and alpha wrap, so
// neighbouring texels differ and a misplaced one shows. At width 40, x = 1 gives red 255 / 39 = 6
// and x = 39 gives 255. Both sides must be at least 2, since w - 1 and h - 1 are divisors.
tools::TexImage Pattern(uint32_t w, uint32_t h) {
    tools::TexImage im;
    im.width = w;
    im.height = h;
    im.rgba.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &im.rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(y * 255 / (h - 1));
            p[2] = uint8_t((x * 7 + y * 13) & 0xFF);
            p[3] = uint8_t(((x ^ y) * 17) & 0xFF);
        }
    }
    return im;
}

}  // namespace

TEST(TexResFixtures, PngTiledUntiledRoundTrip) {
    // Both sides are multiples of 8, as tiling requires, but unequal, so mixing up width and
    // height cannot go unnoticed.
    const tools::TexImage source = Pattern(40, 24);
    const testsupport::TestTempDir dir("texres");
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("round_trip.png");
    ASSERT_TRUE(tools::WritePng(path, source));
    tools::TexImage read;
    ASSERT_TRUE(tools::ReadPng(path, read));
    ASSERT_EQ(read.rgba, source.rgba);
    std::remove(path.c_str());
    // Walks the whole format table, including numbers that have no layout: those report 0 bits and
    // must tile to nothing.
    for (int f = 0; f < tools::kTex_FormatCount; ++f) {
        const uint32_t bits = tools::TexFormatBits(uint8_t(f));
        SCOPED_TRACE(tools::TexFormatName(uint8_t(f)));
        std::vector<uint8_t> tiled = tools::TileImage(read, uint8_t(f));
        if (bits == 0) {
            EXPECT_TRUE(tiled.empty());
            continue;
        }
        // The size is counted in bits per texel, so a 16-bit format takes 40 * 24 * 16 / 8 = 1920
        // bytes.
        ASSERT_EQ(tiled.size(), size_t(40) * 24 * bits / 8);
        tools::TexImage back;
        ASSERT_TRUE(tools::UntileImage(tiled.data(), tiled.size(), 40, 24, uint8_t(f), back));
        // Formats with fewer bits lose detail, so the result is held against the source reduced
        // the same way; RGBA8 must return the source itself.
        EXPECT_EQ(back.rgba, tools::QuantizeImage(read, uint8_t(f)).rgba);
        if (f == tools::kTex_RGBA8) {
            EXPECT_EQ(back.rgba, read.rgba);
        }
        EXPECT_EQ(tools::TexFormatFromName(tools::TexFormatName(uint8_t(f))), f);
    }
}

TEST(TexResFixtures, TileOrder) {
    // An 8x16 A8 image whose alpha is its texel number: the first tile holds the bottom 8
    // rows, texels in Z order starting at the tile's bottom-left corner.
    tools::TexImage im;
    im.width = 8;
    im.height = 16;
    im.rgba.assign(8 * 16 * 4, 0);
    for (uint32_t y = 0; y < 16; ++y) {
        // Texel numbers end at 15 * 8 + 7 = 127, so each fits in the alpha byte and is unique.
        for (uint32_t x = 0; x < 8; ++x) im.rgba[(y * 8 + x) * 4 + 3] = uint8_t(y * 8 + x);
    }
    const std::vector<uint8_t> t = tools::TileImage(im, tools::kTex_A8);
    ASSERT_EQ(t.size(), 128u);
    struct Case {
        uint32_t index;
        uint8_t texel;  // y * 8 + x of the image
    };
    // Index bits alternate between x and y, lowest first: index 1 steps right, 2 steps one row up,
    // 4 moves to x = 2. Index 63 is the first tile's top-right texel (x 7, y 8), and 64 starts the
    // tile above it at row 7.
    const Case cases[] = {{0, 15 * 8 + 0}, {1, 15 * 8 + 1}, {2, 14 * 8 + 0}, {3, 14 * 8 + 1}, {4, 15 * 8 + 2}, {63, 8 * 8 + 7}, {64, 7 * 8 + 0}};
    for (const Case& c : cases) EXPECT_EQ(t[c.index], c.texel) << c.index;
}

TEST(TexResFixtures, InvalidSizesAndFormats) {
    struct Case {
        const char* name;
        uint32_t w, h;
        uint8_t format;
    };
    const Case cases[] = {{"width not a multiple of 8", 12, 8, 0}, {"height 0", 8, 0, 0}, {"unsupported format", 8, 8, 6},
                          {"format past the table", 8, 8, 200}, {"too large", 2048, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::TexImage im;
        im.width = c.w;
        im.height = c.h;
        im.rgba.assign(size_t(c.w) * c.h * 4, 0);
        EXPECT_TRUE(tools::TileImage(im, c.format).empty());
        tools::TexImage out;
        // 65536 bytes cover even 2048 x 8 at 4 bytes per texel, so a refusal comes from the size
        // or format and not from short data.
        std::vector<uint8_t> data(1 << 16);
        EXPECT_FALSE(tools::UntileImage(data.data(), data.size(), c.w, c.h, c.format, out));
    }
    tools::TexImage out;
    std::vector<uint8_t> small(10);
    // Here size and format are valid, but 8 x 8 RGBA8 needs 256 bytes and only 10 are given.
    EXPECT_FALSE(tools::UntileImage(small.data(), small.size(), 8, 8, tools::kTex_RGBA8, out));
}

TEST(TexResFixtures, MipChainWithReducedPart) {
    tools::PakTexture t;
    ASSERT_TRUE(tools::MakeTexture(Pattern(64, 32), tools::kTex_RGB565, 3, true, t));
    EXPECT_EQ(t.levels, 3);
    // The reduced part begins at level 1, right after the 4096 bytes of level 0; all three levels
    // take 5376.
    EXPECT_EQ(t.lowOffset, 64u * 32 * 2);
    EXPECT_EQ(t.data.size(), (64u * 32 + 32 * 16 + 16 * 8) * 2);
    tools::TexImage level1;
    ASSERT_TRUE(tools::UntileImage(t.data.data() + t.lowOffset, t.data.size() - t.lowOffset, 32, 16, tools::kTex_RGB565, level1));
    // Level 1 comes from halving the full-colour source and reducing it afterwards; halving
    // already reduced texels could round differently.
    EXPECT_EQ(level1.rgba, tools::QuantizeImage(tools::HalveImage(Pattern(64, 32)), tools::kTex_RGB565).rgba);
    // With a single level there is nothing below level 0 to form a reduced part.
    EXPECT_FALSE(tools::MakeTexture(Pattern(64, 32), tools::kTex_RGB565, 1, true, t));
    // Three levels from 16 x 16 would end at 4 x 4, which is not a multiple of 8.
    EXPECT_FALSE(tools::MakeTexture(Pattern(16, 16), tools::kTex_RGB565, 3, false, t));
}
