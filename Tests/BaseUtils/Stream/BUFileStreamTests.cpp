// Game-card file streams: drive mapping, windows and their edges, seeks and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Support/TempRomDir.h"

namespace {

// Writes small files into a temporary card directory and reads them back through BUFileStream.
// Sizes and positions are given in terms of the stream's window size, so the reads and seeks land
// on, just before and just after window ends. The fixture sets up the D and L drives first,
// because paths such as L:/f.bin open through that static table. Most checks pair the returned
// count or position with Fail, as a short read and a failed one are different results.
constexpr uint32_t kWin = BUFileStream::kWindowSize;

class BUFileStreamTest : public ::testing::Test {
protected:
    // The mapping table is static and outlives a test, so both drives are set again before each
    // one. With these values L:/f.bin names the file written as Data/f.bin.
    void SetUp() override {
        BUFileStream::SetPath('D', "/");
        BUFileStream::SetPath('L', "/Data");
    }
    test::TempRomDir mRom;
};

TEST(BUFileStreamMapping, SetPathRules) {
    struct Case {
        const char* name;
        char drive;
        const char* path;
        const char* expected;  // the entry of drive (upper case) afterwards
    };
    // The limit of 14 applies to the path as given, before a slash is added: 14 characters without
    // a slash are stored as 15, while the same 15 characters passed with their slash are refused.
    const Case cases[] = {
        {"slash appended", 'M', "/Music", "/Music/"},
        {"slash kept", 'N', "/Data/", "/Data/"},
        {"lower-case letter", 'o', "/o", "/o/"},
        {"14 characters fit", 'P', "/0123456789abc", "/0123456789abc/"},
        {"15 characters refused", 'Q', "/0123456789abcd", ""},
        {"15 with a slash refused", 'R', "/0123456789abc/", ""},
        {"empty path ignored", 'S', "", ""},
        {"null path ignored", 'T', nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUFileStream::SetPath(c.drive, c.path);
        // The table is indexed by upper-case letter, so a path set for 'o' is found at 'O' - 'A' =
        // 14.
        EXPECT_STREQ(BUFileStream::szDriveMappingPaths[std::toupper(c.drive) - 'A'], c.expected);
    }
    // A refused mapping leaves the previous one in place; a non-letter changes nothing.
    BUFileStream::SetPath('M', "/much-too-long-for-it");
    EXPECT_STREQ(BUFileStream::szDriveMappingPaths['M' - 'A'], "/Music/");
    // Copying the whole table catches a write to any entry. '[' directly follows 'Z' in ASCII, so
    // it would land one entry past the end if it were taken as a letter.
    char before[sizeof(BUFileStream::szDriveMappingPaths)];
    std::memcpy(before, BUFileStream::szDriveMappingPaths, sizeof(before));
    BUFileStream::SetPath('1', "/x");
    BUFileStream::SetPath('[', "/x");
    EXPECT_EQ(0, std::memcmp(before, BUFileStream::szDriveMappingPaths, sizeof(before)));
}

TEST_F(BUFileStreamTest, OpensThroughTheDriveMapping) {
    ASSERT_TRUE(mRom.Write("Data/Main.pak", "main"));
    ASSERT_TRUE(mRom.Write("Top.txt", "top"));
    struct Case {
        const char* name;
        const char* path;
        const char* content;  // null: the open fails
    };
    // Named rather than built inside the table, because the case keeps just the c_str pointer and
    // the string must live through the loop.
    const std::string tooLong = "L:/" + std::string(300, 'a');
    const Case cases[] = {
        {"L with slash", "L:/Main.pak", "main"},
        {"L with backslash", "L:\\Main.pak", "main"},
        {"L without separator", "L:Main.pak", "main"},
        {"lower-case drive", "l:/Main.pak", "main"},
        {"no drive means D", "/Data/Main.pak", "main"},
        {"D explicit", "D:/Top.txt", "top"},
        {"case fallback", "L:/MAIN.PAK", "main"},
        {"unmapped drive", "Z:/Main.pak", nullptr},
        {"not a letter", "1:/Main.pak", nullptr},
        {"missing file", "L:/Other.pak", nullptr},
        {"name too long", tooLong.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUFileStream s;
        bool ok = s.Open(c.path, BUStream::kAcc_Read);
        EXPECT_EQ(ok, c.content != nullptr);
        EXPECT_EQ(s.Fail(), c.content == nullptr);
        EXPECT_EQ(s.IsOpen(), ok);
        if (!ok) continue;
        char buf[16] = {};
        // The buffer is larger than each content, so the count is short and marks how many bytes
        // to compare.
        unsigned got = s.Read(buf, sizeof(buf));
        EXPECT_EQ(std::string(buf, got), c.content);
        EXPECT_FALSE(s.Fail());
    }
}

TEST_F(BUFileStreamTest, ExistsUsesNoMapping) {
    ASSERT_TRUE(mRom.Write("Data/Main.pak", "main"));
    // Exists takes the card path itself: the name that opens as L:/Main.pak is found just under
    // Data/.
    EXPECT_TRUE(BUFileStream::Exists("Data/Main.pak", true));
    EXPECT_FALSE(BUFileStream::Exists("L:/Main.pak", true));
    EXPECT_FALSE(BUFileStream::Exists("Main.pak", false));
}

TEST_F(BUFileStreamTest, SequentialReadsOfEverySizeClass) {
    // Sizes fall on each side of one and two windows, and the steps below divide some of them
    // evenly and others not, so reads both stop at a window end and cross it.
    const uint32_t sizes[] = {0, 1, 31, 33, kWin - 1, kWin, kWin + 1, 2 * kWin, 2 * kWin + 5, 3 * kWin + 100};
    const unsigned steps[] = {1, 7, 1000, kWin, kWin + 3};
    for (uint32_t size : sizes) {
        std::vector<uint8_t> bytes = test::PatternBytes(size);
        ASSERT_TRUE(mRom.Write("Data/f.bin", bytes));
        for (unsigned step : steps) {
            SCOPED_TRACE("size " + std::to_string(size) + " step " + std::to_string(step));
            BUFileStream s;
            ASSERT_TRUE(s.Open("L:/f.bin", BUStream::kAcc_Read));
            EXPECT_EQ(s.GetSize(), size);
            std::vector<uint8_t> out;
            std::vector<uint8_t> buf(step);
            for (;;) {
                unsigned got = s.Read(buf.data(), step);
                out.insert(out.end(), buf.begin(), buf.begin() + got);
                // A short count ends the loop. When the step divides the size, one more read
                // returns 0: size 33 with step 1 takes 33 full reads and then an empty one, which
                // must not fail the stream.
                if (got < step) break;
            }
            EXPECT_EQ(out, bytes);
            EXPECT_FALSE(s.Fail());
            EXPECT_EQ(s.GetPos(), size);
        }
    }
}

TEST_F(BUFileStreamTest, FixedSizeReadsStraddlingAWindowEnd) {
    std::vector<uint8_t> bytes = test::PatternBytes(3 * kWin);
    ASSERT_TRUE(mRom.Write("Data/f.bin", bytes));
    // Builds the expected value lowest byte first, independently of the stream: bytes 0x34, 0x12
    // give 0x1234.
    auto le = [&](uint64_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
        return v;
    };
    struct Case {
        const char* name;
        uint64_t at;
        int width;
    };
    const Case cases[] = {
        {"16 bits, first byte last of window 0", kWin - 1, 2},
        {"16 bits ending window 0", kWin - 2, 2},
        {"16 bits, first byte last of window 1", 2 * kWin - 1, 2},
        {"32 bits, 1 byte before the end", kWin - 1, 4},
        {"32 bits, 2 bytes before the end", kWin - 2, 4},
        {"32 bits, 3 bytes before the end", kWin - 3, 4},
        {"32 bits ending window 0", kWin - 4, 4},
        {"8 bits last of window 0", kWin - 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUFileStream s;
        ASSERT_TRUE(s.Open("L:/f.bin", BUStream::kAcc_Read));
        // Reach the position by reading, so the window change happens inside the value.
        std::vector<uint8_t> skip(c.at);
        // Reading zero windows ahead or more, this leaves the stream at c.at with the current
        // window loaded; a seek could load a different window and miss the case.
        ASSERT_EQ(s.Read(skip.data(), unsigned(c.at)), c.at);
        // At kWin - 1 with width 4, one byte comes from window 0 and three from window 1.
        uint32_t v = c.width == 4 ? s.Read32() : c.width == 2 ? s.Read16() : s.Read8();
        EXPECT_EQ(v, le(c.at, c.width));
        EXPECT_EQ(s.GetPos(), c.at + c.width);
        // The next byte still comes from the right place.
        EXPECT_EQ(s.Read8(), bytes[c.at + c.width]);
        EXPECT_FALSE(s.Fail());
    }
    // The signed forms sign-extend the high byte.
    BUFileStream s;
    ASSERT_TRUE(mRom.Write("Data/s.bin", std::vector<uint8_t>{0xFE, 0xFF, 0x01, 0x80, 0x00, 0x80}));
    ASSERT_TRUE(s.Open("L:/s.bin", BUStream::kAcc_Read));
    // FE FF is 0xFFFE, which is -2 as a signed 16-bit value; 01 80 then gives 0x8001. The last
    // pair, 00 80, ends the file and is read with ReadInt16BufEnd.
    EXPECT_EQ(s.ReadInt16(), -2);
    EXPECT_EQ(s.ReadInt16(), int16_t(0x8001));
    EXPECT_EQ(s.ReadInt16BufEnd(), int16_t(0x8000));
}

TEST_F(BUFileStreamTest, ShortReadAtTheEndIsNotAFailure) {
    ASSERT_TRUE(mRom.Write("Data/four.bin", std::vector<uint8_t>{1, 2, 3, 4}));
    BUFileStream s;
    ASSERT_TRUE(s.Open("L:/four.bin", BUStream::kAcc_Read));
    uint8_t buf[10] = {};
    EXPECT_EQ(s.Read(buf, 10), 4u);
    EXPECT_FALSE(s.Fail());
    // Read reports missing bytes through its count, but a fixed-size read has no count: it returns
    // 0 and sets the failure instead.
    EXPECT_EQ(s.Read32(), 0u);
    EXPECT_TRUE(s.Fail());
}

TEST_F(BUFileStreamTest, SeeksFromEachOrigin) {
    std::vector<uint8_t> bytes = test::PatternBytes(3 * kWin + 10);
    const uint64_t size = bytes.size();
    ASSERT_TRUE(mRom.Write("Data/f.bin", bytes));
    BUFileStream s;
    ASSERT_TRUE(s.Open("L:/f.bin", BUStream::kAcc_Read));
    struct Case {
        const char* name;
        uint64_t offset;
        BUStream::Ori origin;
        uint64_t expected;
    };
    // The cases share one stream and depend on their order, as the relative ones start from the
    // previous result: 100, then 2 windows on to 2 * kWin + 100, then one window back to kWin +
    // 100.
    const Case cases[] = {
        {"begin, inside window 0", 100, BUStream::kOri_Begin, 100},
        {"current forward into window 2", 2 * kWin, BUStream::kOri_Current, 2 * kWin + 100},
        {"current backward (two's complement)", uint64_t(-int64_t(kWin)), BUStream::kOri_Current, kWin + 100},
        {"begin, window 3", 3 * kWin + 1, BUStream::kOri_Begin, 3 * kWin + 1},
        {"begin, back to window 0", 5, BUStream::kOri_Begin, 5},
        {"begin, exact window start", 2 * kWin, BUStream::kOri_Begin, 2 * kWin},
        {"begin, last byte", size - 1, BUStream::kOri_Begin, size - 1},
        {"other origins are absolute", 77, BUStream::Ori(2), 77},
        {"past the end stays at the end", size + 1000, BUStream::kOri_Begin, size},
        {"current past the end", 5000, BUStream::kOri_Current, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.SetPos(c.offset, c.origin), c.expected);
        EXPECT_EQ(s.GetPos(), c.expected);
        if (c.expected < size) {
            EXPECT_EQ(s.Read8(), bytes[c.expected]);
            // Steps back over the byte just read, by adding -1 in two's complement, so the next
            // relative case starts at c.expected.
            s.SetPos(uint64_t(-1), BUStream::kOri_Current);
        } else {
            uint8_t b;
            EXPECT_EQ(s.Read(&b, 1), 0u);
        }
        EXPECT_FALSE(s.Fail());
    }
    // After seeks, a long read crosses the prefetched windows correctly.
    s.SetPos(kWin - 3, BUStream::kOri_Begin);
    // Starting 3 bytes before the end of window 0, two windows of data take those 3 bytes, all of
    // window 1 and kWin - 3 bytes of window 2.
    std::vector<uint8_t> buf(2 * kWin);
    ASSERT_EQ(s.Read(buf.data(), unsigned(buf.size())), buf.size());
    EXPECT_EQ(0, std::memcmp(buf.data(), bytes.data() + kWin - 3, buf.size()));
}

TEST_F(BUFileStreamTest, TextModeDropsCarriageReturns) {
    ASSERT_TRUE(mRom.Write("Data/t.txt", std::string("a\r\nb")));
    BUFileStream s;
    ASSERT_TRUE(s.Open("L:/t.txt", BUStream::kAcc_Read));
    s.SetTextMode(true);
    char buf[8] = {};
    // The count asked for is in file bytes and the count returned is in stored ones: 4 bytes are
    // consumed and the carriage return is dropped, leaving 3.
    EXPECT_EQ(s.Read(buf, 4), 3u);
    EXPECT_EQ(std::string(buf, 3), "a\nb");
    EXPECT_FALSE(s.Fail());
    // Text bytes missing at the end are stored as 0 and fail the stream.
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_TRUE(s.Fail());
}

TEST_F(BUFileStreamTest, WritesFailAndCloseEmptiesTheStream) {
    ASSERT_TRUE(mRom.Write("Data/f.bin", test::PatternBytes(100)));
    BUFileStream s;
    ASSERT_TRUE(s.Open("L:/f.bin", BUStream::kAcc_Read));
    s.SetPos(100, BUStream::kOri_Begin);
    // The stream was opened for reading, so the write stores nothing, returns 0 and sets the
    // failure that the later reopen must clear.
    EXPECT_EQ(s.Write("x", 1), 0u);
    EXPECT_TRUE(s.Fail());
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.GetAccess(), BUStream::kAcc_Closed);
    uint8_t buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0u);
    // Reopening clears the earlier failure.
    ASSERT_TRUE(s.Open("L:/f.bin", BUStream::kAcc_Read));
    EXPECT_FALSE(s.Fail());
    // Compares with the first byte of a shorter pattern, which relies on PatternBytes giving the
    // same first byte for each length.
    EXPECT_EQ(s.Read8(), test::PatternBytes(1)[0]);
}

}  // namespace
