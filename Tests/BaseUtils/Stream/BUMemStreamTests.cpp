// Memory streams (fixed and growable) and the base stream's text mode and seeks over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"

namespace {

// Reads up to n bytes and cuts the string to the count returned, so comparisons see both content
// and length. The tests use it on streams over a caller's block, which cannot grow, and on
// growable streams made of chunks. Text mode and seeking are checked over the same memory streams.
// Where data is written and then read back, the test must seek to the start of it first, since
// reads and writes share one position.
std::string ReadAll(BUStream& s, size_t n) {
    std::string out(n, '\0');
    out.resize(s.Read(out.data(), unsigned(n)));
    return out;
}

TEST(BUMemStream, FixedBlockReadsAndRefusesToGrow) {
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BUMemStream s;
    s.Open(block, sizeof(block), BUStream::kAcc_ReadWrite);
    // Bytes are taken lowest first: 1, 2, 3, 4 give 0x04030201, and the next two give 0x0605.
    EXPECT_EQ(s.Read32(), 0x04030201u);
    EXPECT_EQ(s.Read16(), 0x0605u);
    EXPECT_EQ(s.SetPos(6, BUStream::kOri_Begin), 6u);
    EXPECT_EQ(s.Write("xy", 2), 2u);
    EXPECT_FALSE(s.Fail());
    // The stream works directly on the caller's block, so a write shows there without a flush or
    // close.
    EXPECT_EQ(block[7], 'y');
    EXPECT_EQ(s.Write("z", 1), 0u);
    EXPECT_TRUE(s.Fail());
    // A seek past the block's end is held to it.
    EXPECT_EQ(s.SetPos(100, BUStream::kOri_Begin), 8u);
}

TEST(BUMemStream, FixedWrite8AtTheEnd) {
    uint8_t block[2] = {};
    BUMemStream s;
    s.Open(block, sizeof(block), BUStream::kAcc_Write);
    s.Write8('a');
    s.Write8('b');
    EXPECT_FALSE(s.Fail());
    // Write8 is checked through Fail: the third byte has no room in a block of 2, and the two
    // already stored must stay.
    s.Write8('c');
    EXPECT_TRUE(s.Fail());
    EXPECT_EQ(block[0], 'a');
    EXPECT_EQ(block[1], 'b');
}

TEST(BUMemStream, GrowableWritesSpanChunksAndTrackTheSize) {
    BUMemStream s;
    ASSERT_TRUE(s.OpenGrowable(16, BUStream::kAcc_ReadWrite));
    std::string text;
    for (int i = 0; i < 10; ++i) text += "chunk-" + std::to_string(i) + ";";
    // Ten pieces of 8 characters make 80 bytes, exactly five chunks of 16, so the tail written
    // next starts a sixth chunk and the size becomes 84.
    EXPECT_EQ(s.Write(text.data(), unsigned(text.size())), text.size());
    for (char c : std::string("tail")) s.Write8(c);
    text += "tail";
    EXPECT_EQ(s.GetSize(), text.size());
    EXPECT_FALSE(s.Fail());

    struct Case {
        const char* name;
        uint64_t at;
        size_t len;
    };
    // With 16-byte chunks, 17 to 21 lies inside the second, 14 to 19 crosses the first boundary,
    // and 32 to 47 is exactly the third. Offset 3 comes after a read that ended at 20, so it needs
    // a step back to an earlier chunk.
    const Case cases[] = {
        {"from the start", 0, text.size()},
        {"inside one chunk", 17, 5},
        {"across a chunk end", 14, 6},
        {"back after forward", 3, 40},
        {"chunk start", 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.SetPos(c.at, BUStream::kOri_Begin), c.at);
        EXPECT_EQ(ReadAll(s, c.len), text.substr(c.at, c.len));
    }
    // Reading past the end yields zeros from new chunks; the size stays that of the writes.
    s.SetPos(text.size(), BUStream::kOri_Begin);
    EXPECT_EQ(ReadAll(s, 40), std::string(40, '\0'));
    EXPECT_EQ(s.GetSize(), text.size());
    // Seeking far ahead appends zero-filled chunks; a write there raises the size.
    EXPECT_EQ(s.SetPos(1000, BUStream::kOri_Begin), 1000u);
    s.Write8('!');
    EXPECT_EQ(s.GetSize(), 1001u);
    EXPECT_EQ(s.SetPos(999, BUStream::kOri_Begin), 999u);
    // The length 2 is needed: without it the string would end at the leading zero byte and be
    // empty.
    EXPECT_EQ(ReadAll(s, 2), std::string("\0!", 2));
    EXPECT_FALSE(s.Fail());
}

TEST(BUMemStream, GrowableRefusesZeroChunks) {
    BUMemStream s;
    EXPECT_FALSE(s.OpenGrowable(0, BUStream::kAcc_Write));
    EXPECT_TRUE(s.Fail());
}

TEST(BUStreamText, ReadsDropCarriageReturns) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"CRLF", std::string("a\r\nb"), "a\nb"},
        {"lone LF", "a\nb", "a\nb"},
        {"lone CR", "a\rb", "ab"},
        {"CRs only", "\r\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy gives the stream writable storage that stays alive while it is open; the case
        // itself is const.
        std::string buf = c.input;
        BUMemStream s;
        s.Open(buf.data(), uint32_t(buf.size()), BUStream::kAcc_Read);
        s.SetTextMode(true);
        EXPECT_EQ(ReadAll(s, buf.size()), c.expected);
        EXPECT_FALSE(s.Fail());
    }
}

TEST(BUStreamText, WritesExpandLineFeeds) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // A line feed gains a carriage return just where none stands before it, so CRLF is not
    // doubled.
    const Case cases[] = {
        {"LF", "a\n", "a\r\n"},
        {"CRLF unchanged", "a\r\n", "a\r\n"},
        {"LF first", "\nx", "\r\nx"},
        {"two LFs", "\n\n", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMemStream s;
        // Chunks of 3 make the expansion cross a boundary: two line feeds become 4 bytes, one more
        // than a chunk holds.
        ASSERT_TRUE(s.OpenGrowable(3, BUStream::kAcc_ReadWrite));
        s.SetTextMode(true);
        // The count returned is that of stored bytes, not of input: 2 line feeds return 4.
        EXPECT_EQ(s.Write(c.input.data(), unsigned(c.input.size())), c.expected.size());
        EXPECT_EQ(s.GetSize(), c.expected.size());
        // Text mode must be off before reading back, or the reads would drop the carriage returns
        // being checked.
        s.SetTextMode(false);
        s.SetPos(0, BUStream::kOri_Begin);
        EXPECT_EQ(ReadAll(s, c.expected.size()), c.expected);
    }
}

TEST(BUStreamSeek, ReadStreamHeldToItsSize) {
    std::string buf = "0123456789";
    struct Case {
        const char* name;
        BUStream::Acc access;
        uint64_t offset;
        BUStream::Ori origin;
        uint64_t expected;
    };
    const Case cases[] = {
        {"read: begin", BUStream::kAcc_Read, 4, BUStream::kOri_Begin, 4},
        {"read: current", BUStream::kAcc_Read, 3, BUStream::kOri_Current, 5},
        {"read: current backward", BUStream::kAcc_Read, uint64_t(-1), BUStream::kOri_Current, 1},
        {"read: past the end", BUStream::kAcc_Read, 50, BUStream::kOri_Begin, 10},
        {"read: end is origin 2, absolute", BUStream::kAcc_Read, 6, BUStream::Ori(2), 6},
        {"write: past the end held by the block", BUStream::kAcc_Write, 50, BUStream::kOri_Begin, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMemStream s;
        s.Open(buf.data(), uint32_t(buf.size()), c.access);
        // Starting at 2 gives the relative cases their results: 2 + 3 = 5 and 2 - 1 = 1.
        s.SetPos(2, BUStream::kOri_Begin);
        EXPECT_EQ(s.SetPos(c.offset, c.origin), c.expected);
    }
}

}  // namespace
