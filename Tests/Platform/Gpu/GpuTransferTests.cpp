// Fills, block-to-linear transfers and block image copies against direct reference
// computations on small images in VRAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"

namespace {

using namespace platform;

// GoogleTest builds a new fixture for every TEST_F, so SetUp clears VRAM once per test, not once
// per table row. Loops that reuse the same offsets therefore clear it again themselves.
class GpuTransferTest : public ::testing::Test {
protected:
    void SetUp() override { GpuClearVram(); }
    // Vram and Phys name the same byte for the same offset: the first is the pointer the test
    // reads and writes through, the second the address handed to the transfer.
    uint8_t* Vram(uint32_t offset) { return GpuGetVramStartAddr(kGpuArea_VramA) + offset; }
    static uint32_t Phys(uint32_t offset) { return kVramAPhysicalBase + offset; }
};

TEST_F(GpuTransferTest, TiledIndexFollowsMortonOrderInsideTiles) {
    struct Case {
        uint32_t x, y, width, index;
    };
    // Inside an 8x8 tile the bits of x and y interleave with x lowest, so (4, 4) gives 16 + 32 =
    // 48. Whole tiles follow row by row: at width 16, (9, 9) lies in tile 3 at inner position (1,
    // 1), giving 3 * 64 + 3 = 195.
    const Case cases[] = {{0, 0, 16, 0},  {1, 0, 16, 1},   {0, 1, 16, 2},   {2, 0, 16, 4},  {7, 7, 16, 63},
                          {8, 0, 16, 64}, {0, 8, 16, 128}, {9, 9, 16, 195}, {4, 4, 8, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(GpuTiledPixelIndex(c.x, c.y, c.width), c.index);
    }
}

TEST_F(GpuTransferTest, FillsRepeatTheirPattern) {
    struct Case {
        const char* name;
        uint32_t size, value, bits;
        bool ok;
        std::vector<uint8_t> expected;  // the first bytes, then one untouched byte (0)
    };
    const Case cases[] = {
        {"32-bit", 8, 0x11223344u, 32, true, {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0}},
        {"24-bit, cut last pattern", 7, 0x00AABBCCu, 24, true, {0xCC, 0xBB, 0xAA, 0xCC, 0xBB, 0xAA, 0xCC, 0}},
        {"16-bit", 6, 0xBEEFu, 16, true, {0xEF, 0xBE, 0xEF, 0xBE, 0xEF, 0xBE, 0}},
        {"24-bit, shorter than one pattern", 2, 0x00AABBCCu, 24, true, {0xCC, 0xBB, 0}},
        {"bad width", 4, 0xFFFFFFFFu, 8, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case fills offset 64, so bytes left by a longer fill would spoil the zero expected
        // after a shorter one.
        GpuClearVram();
        EXPECT_EQ(GpuRunFill({Phys(64), c.size, c.value, c.bits}), c.ok);
        EXPECT_EQ(std::vector<uint8_t>(Vram(64), Vram(64) + c.expected.size()), c.expected);
    }
    // Long fills of every width whose lengths are no multiple of the pattern or of the blocks
    // stored, at an address no multiple of 16.
    for (uint32_t bits : {16u, 24u, 32u}) {
        for (uint32_t size : {47u, 191u, 193u, 100003u}) {
            SCOPED_TRACE(bits);
            SCOPED_TRACE(size);
            GpuClearVram();
            ASSERT_TRUE(GpuRunFill({Phys(68), size, 0x00123456u, bits}));
            // The value's bytes, lowest first. The modulus below uses the first bits / 8 of them,
            // so a 16-bit fill repeats only 0x56, 0x34.
            const uint8_t pattern[4] = {0x56, 0x34, 0x12, 0x00};
            size_t wrong = 0;
            // Mismatches are counted so that a broken fill reports one number instead of up to
            // 100003 failures.
            for (size_t i = 0; i < size; ++i) wrong += Vram(68)[i] != pattern[i % (bits / 8)];
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(Vram(68)[size], 0);
        }
    }
    // The start is still inside the bank but only 4 of the 8 bytes fit, so the end of the range
    // has to be checked too.
    EXPECT_FALSE(GpuRunFill({kVramBPhysicalBase + kVramBankSize - 4, 8, 0, 32})) << "past the end of VRAM";
    EXPECT_FALSE(GpuRunFill({0x10, 4, 0, 32})) << "outside GPU memory";
}

// The reference: destination pixel (x, y) is the source's tiled pixel (x, y) (row flipped when
// asked), channels converted.
TEST_F(GpuTransferTest, BlockToLinearMatchesADirectComputation) {
    const uint32_t sw = 48, sh = 16;
    struct Case {
        const char* name;
        uint32_t srcFormat, dstFormat, columnOffset;
        bool flip;
        // Rows that leave these out convert a 16x8 area, which is two tiles side by side.
        uint32_t dw = 16, dh = 8;
    };
    const Case cases[] = {
        {"RGBA8 to RGB8", kGpuFormat_RGBA8, kGpuFormat_RGB8, 0, false},
        {"RGBA8 to RGB8 from column 16", kGpuFormat_RGBA8, kGpuFormat_RGB8, 16, false},
        {"RGBA8 to RGB8, three tile columns, two tile rows, flipped", kGpuFormat_RGBA8, kGpuFormat_RGB8, 0, true, 24,
         16},
        {"RGBA8 to RGB8, one tile column", kGpuFormat_RGBA8, kGpuFormat_RGB8, 8, false, 8, 8},
        {"RGBA8 to RGBA8 flipped", kGpuFormat_RGBA8, kGpuFormat_RGBA8, 0, true},
        {"RGB8 to RGBA8", kGpuFormat_RGB8, kGpuFormat_RGBA8, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dw = c.dw, dh = c.dh;
        GpuClearVram();
        const uint32_t sb = GpuBytesPerPixel(c.srcFormat), db = GpuBytesPerPixel(c.dstFormat);
        for (uint32_t i = 0; i < sw * sh * sb; ++i) Vram(0)[i] = uint8_t(i * 7 + 3);
        // The source takes at most 48 * 16 * 4 = 3072 bytes, so the destination at 0x10000 cannot
        // overlap it.
        const uint32_t dstOffset = 0x10000;
        // The column offset moves the source start by whole tiles (8 rows of the offset columns).
        const uint32_t srcOffset = c.columnOffset * sb * 8;
        ASSERT_TRUE(GpuRunB2LTransfer({Phys(srcOffset), sw, sh, c.srcFormat, Phys(dstOffset), dw, dh, c.dstFormat,
                                       kGpuAntiAliasNone, c.flip, 8}));
        for (uint32_t y = 0; y < dh; ++y) {
            for (uint32_t x = 0; x < dw; ++x) {
                // The reference indexes from the image's own start and shifts x instead of the
                // address. Both reach the same texel because the full source width still sets the
                // distance between tile rows.
                const uint8_t* s = Vram(0) + size_t(GpuTiledPixelIndex(x + c.columnOffset, y, sw)) * sb;
                uint8_t r, g, b, a;
                if (sb == 4) {
                    // RGBA8 is stored alpha first and red last, RGB8 blue first. A source without
                    // alpha must come out opaque.
                    a = s[0], b = s[1], g = s[2], r = s[3];
                } else {
                    b = s[0], g = s[1], r = s[2], a = 0xFF;
                }
                // The flip is applied to the destination row: with dh 16, source row 0 lands in
                // row 15. Destination rows are linear and packed, with no padding between them.
                const uint32_t row = c.flip ? dh - 1 - y : y;
                const uint8_t* d = Vram(dstOffset) + (size_t(row) * dw + x) * db;
                if (db == 4) {
                    ASSERT_EQ(d[0], a) << x << "," << y;
                    ASSERT_EQ(d[1], b);
                    ASSERT_EQ(d[2], g);
                    ASSERT_EQ(d[3], r);
                } else {
                    ASSERT_EQ(d[0], b) << x << "," << y;
                    ASSERT_EQ(d[1], g);
                    ASSERT_EQ(d[2], r);
                }
            }
        }
    }
}

TEST_F(GpuTransferTest, BlockToLinearRefusesWhatItCannotDo) {
    // Each case changes one field of this accepted transfer, so a refusal can be put down to that
    // field. The last check of the test confirms that the unchanged transfer does run.
    const GpuB2LTransfer good = {Phys(0), 32, 16, kGpuFormat_RGBA8, Phys(0x10000), 16, 8, kGpuFormat_RGB8,
                                 kGpuAntiAliasNone, false, 8};
    struct Case {
        const char* name;
        GpuB2LTransfer t;
    };
    Case cases[] = {{"RGB565 source", good}, {"anti-alias", good},          {"block 32", good},
                    {"width 12", good},      {"wider than the source", good}, {"destination outside", good}};
    // The indices follow the order of the names above; reordering the table without these lines
    // would mislabel the cases.
    cases[0].t.srcFormat = kGpuFormat_RGB565;
    cases[1].t.antiAlias = 0x501;
    cases[2].t.blockSize = 32;
    cases[3].t.dstWidth = 12;
    // 40 is a multiple of 8, unlike the 12 above, so only exceeding the source width of 32 can
    // cause this refusal.
    cases[4].t.dstWidth = 40;
    // The output needs 16 * 8 * 3 = 384 bytes, but only 64 remain in the bank.
    cases[5].t.dst = kVramBPhysicalBase + kVramBankSize - 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        Vram(0)[0] = 0xAB;
        EXPECT_FALSE(GpuRunB2LTransfer(c.t));
        EXPECT_EQ(Vram(0x10000)[0], 0) << "nothing written";
    }
    EXPECT_TRUE(GpuRunB2LTransfer(good));
}

TEST_F(GpuTransferTest, BlockCopyMatchesADirectComputation) {
    struct Case {
        const char* name;
        uint32_t srcLine, srcGap, dstLine, dstGap, size;
    };
    const Case cases[] = {
        {"contiguous", 0, 0, 0, 0, 96},
        {"source gaps", 16, 48, 0, 0, 64},
        {"destination gaps", 0, 0, 8, 24, 40},
        {"different lines on each side", 24, 8, 16, 16, 72},
        {"size not a multiple of the line", 32, 32, 32, 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuClearVram();
        // 13 is odd, so any 256 consecutive bytes all differ. The furthest source offset the cases
        // read is 207, so a byte taken from the wrong place within that range shows up.
        for (uint32_t i = 0; i < 1024; ++i) Vram(0)[i] = uint8_t(i * 13 + 1);
        ASSERT_TRUE(GpuRunBlockCopy({Phys(0), c.srcLine, c.srcGap, Phys(4096), c.dstLine, c.dstGap, c.size}));
        // Reference: the n-th copied byte's source and destination offsets.
        std::vector<uint8_t> expected(2048, 0);
        // A line length of 0 means one line of the whole size, so the gap on that side never comes
        // into play.
        const uint32_t sl = c.srcLine ? c.srcLine : c.size, dl = c.dstLine ? c.dstLine : c.size;
        for (uint32_t n = 0; n < c.size; ++n) {
            const uint32_t s = (n / sl) * (sl + c.srcGap) + n % sl;
            const uint32_t d = (n / dl) * (dl + c.dstGap) + n % dl;
            expected[d] = Vram(0)[s];
        }
        // All 2048 bytes are compared, so writing into a destination gap or past the last line
        // fails as well.
        EXPECT_EQ(std::vector<uint8_t>(Vram(4096), Vram(4096) + 2048), expected);
    }
    EXPECT_FALSE(GpuRunBlockCopy({Phys(0), 0, 0, kVramBPhysicalBase + kVramBankSize - 8, 0, 0, 16}));
    // Line plus gap is 0xFFFFFFF8, which in 32-bit arithmetic acts as a step of 8 bytes backwards.
    // The extent has to be worked out without wrapping for this copy to be refused.
    EXPECT_FALSE(GpuRunBlockCopy({Phys(0), 8, 0xFFFFFFF0u, Phys(4096), 0, 0, 64})) << "gaps running past the space";
}

}  // namespace
