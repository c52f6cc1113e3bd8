// Byte layout of the files the chunk writer produces: headers, nesting, sizes, misuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Support/TestTempDir.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

using tools::PakChunkHeader;
using tools::PakWriter;
using tools::ReadPakChunkHeader;

// Type, two 16-bit fields and size make a 12-byte header. The size at offset 8 counts the payload
// alone, here 4 for one U32, and is known only once End() closes the chunk. Bytes 01 to 08 all
// differ, so a swapped byte or field shows.
TEST(PakWriter, HeaderFieldsAreLittleEndian) {
    PakWriter w;
    w.Begin(0x04030201u, 0x0605, 0x0807);
    w.U32(0xDDCCBBAAu);
    ASSERT_TRUE(w.End());
    const std::vector<uint8_t> expect = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                         0x04, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(w.Data(), expect);
    EXPECT_FALSE(w.Failed());
}

TEST(PakWriter, NestedSizesCoverLeadingDataAndChildHeaders) {
    PakWriter w;
    // The 99 must come back unchanged although far more or fewer bytes follow: the file header's
    // size is stored as given.
    w.FileHeader({7, 1, 0, 99});
    size_t outer = w.Begin(4, 2);
    w.U16(0x1234);  // leading data of the parent
    size_t a = w.Begin(1);
    w.Zeros(3);  // odd-sized payload
    w.End();
    size_t b = w.Begin(2);  // empty child
    w.End();
    w.End();
    const std::vector<uint8_t>& d = w.Data();
    ASSERT_FALSE(w.Failed());
    // File header 12, parent header 12, leading U16 2, first child 12 + 3, empty child 12. The odd
    // payload gets no padding, so b starts at a + 15.
    ASSERT_EQ(d.size(), 12u + 12u + 2u + 15u + 12u);

    PakChunkHeader file = ReadPakChunkHeader(d.data());
    EXPECT_EQ(file.type, 7u);
    EXPECT_EQ(file.version, 1u);
    EXPECT_EQ(file.size, 99u);
    PakChunkHeader o = ReadPakChunkHeader(d.data() + outer);
    EXPECT_EQ(o.type, 4u);
    EXPECT_EQ(o.version, 2u);
    // A parent's size counts its children's headers too but not its own: 2 + 15 + 12 = 29.
    EXPECT_EQ(o.size, 2u + 15u + 12u);
    EXPECT_EQ(ReadPakChunkHeader(d.data() + a).size, 3u);
    EXPECT_EQ(b, a + 15);
    EXPECT_EQ(ReadPakChunkHeader(d.data() + b).size, 0u);
}

TEST(PakWriter, ValuesAndStrings) {
    PakWriter w;
    w.U8(0xFE);
    // Starts at offset 1, right after the U8: values are packed without alignment.
    w.S32(-2);
    w.F32(1.0f);
    w.U64(0x0102030405060708ull);
    w.CString("ab");
    const std::vector<uint8_t> expect = {0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F,
                                         0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 'a',
                                         'b',  0};
    EXPECT_EQ(w.Data(), expect);
}

TEST(PakWriter, Misuse) {
    struct Case {
        const char* name;
        void (*run)(PakWriter&);
    };
    const Case cases[] = {
        {"end without begin", [](PakWriter& w) { w.End(); }},
        {"chunk left open", [](PakWriter& w) { w.Begin(3); }},
    };
    const testsupport::TestTempDir dir("pakwriter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakWriter w;
        c.run(w);
        // Asked for before Failed() is read, so that a chunk still open when the bytes are taken
        // counts as misuse too.
        w.Data();
        EXPECT_TRUE(w.Failed());
        EXPECT_FALSE(w.Save(dir.File("misuse.pak")));
    }
}

TEST(PakWriter, PatchStaysInBounds) {
    PakWriter w;
    size_t at = w.Begin(1);
    w.End();
    // The size field is the last of the 12 bytes: 8 + 4 ends exactly at the end.
    EXPECT_TRUE(w.PatchU32(at + 8, 0x40));
    EXPECT_EQ(ReadPakChunkHeader(w.Data().data()).size, 0x40u);
    // 10 + 4 and 11 + 2 both run past 12.
    EXPECT_FALSE(w.PatchU32(10, 1));
    EXPECT_FALSE(w.PatchU16(11, 1));
    // The largest offset plus 4 wraps round to 3, so a bounds check on the plain sum would let it
    // through.
    EXPECT_FALSE(w.PatchU32(~size_t(0), 1));
}

TEST(PakWriter, SaveToRomCreatesDirectories) {
    std::string pattern = testing::TempDir() + "/pakwriter_rom.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable copy with its own
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    std::string rom = name.data();
    PakWriter w;
    w.FileHeader();
    w.Chunk(17, 3, "xyz", 3);
    ASSERT_TRUE(w.SaveToRom(rom, "/Data/Sub/Test.pak"));
    FILE* f = std::fopen((rom + "/Data/Sub/Test.pak").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the 27 bytes expected (12 + 12 + 3), so surplus bytes in the file would show;
    // the resize then cuts the buffer to what was read.
    std::vector<uint8_t> back(64);
    back.resize(std::fread(back.data(), 1, back.size(), f));
    std::fclose(f);
    EXPECT_EQ(back, w.Data());
    std::error_code ec;
    std::filesystem::remove_all(rom, ec);
}
