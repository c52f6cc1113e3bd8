// Chunk cursor: round trips of files written by PakWriter, corrupt nesting, skip and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using tools::PakWriter;

// A stream over bytes that loads one byte per refill and only when the reader waits for it,
// so that the highest byte loaded is the highest byte the reader asked for.
class ByteStream : public BUStream {
public:
    // Keeps its own copy of the bytes, so later changes to the caller's vector have no effect. The
    // first byte is loaded at once, so the mark of a non-empty stream starts at 1.
    explicit ByteStream(const std::vector<uint8_t>& bytes) : mBytes(bytes) {
        muiSize = bytes.size();
        muiAccess = kAcc_Read;
        Show(0);
    }
    // The next window starts where the current one ends. A call that does not wait loads nothing,
    // so reading ahead cannot raise the mark.
    void UpdateBuf(bool wait) override {
        if (wait) Show(muiWindowStart + muiWindowLength);
    }
    void FlushBuf(bool) override {}
    using BUStream::SetPos;
    // A seek loads the byte at its target at once, so seeking to position p inside the data raises
    // the mark to p + 1. The using declaration above keeps the overload with an origin visible,
    // which this override would otherwise hide.
    uint64_t SetPos(uint64_t position) override {
        Show(position);
        return position;
    }
    // One past the highest byte loaded so far.
    uint64_t HighestLoaded() const { return mHighest; }

private:
    // Every load passes through here, which keeps the mark complete. It only grows, so seeking
    // back does not lower it. At or past the end the window is empty and the mark stays as it was.
    void Show(uint64_t position) {
        muiWindowStart = position;
        muiCursor = 0;
        if (position < mBytes.size()) {
            mpBuffer = mBytes.data() + position;
            muiWindowLength = 1;
            mHighest = std::max<uint64_t>(mHighest, position + 1);
        } else {
            mpBuffer = nullptr;
            muiWindowLength = 0;
        }
    }
    std::vector<uint8_t> mBytes;
    uint64_t mHighest = 0;
};

// One chunk of a test tree. The same tree is written to a file and then serves as the expected
// result when it is read back.
struct Node {
    uint32_t type;
    uint16_t version;
    uint16_t reserved;
    std::string lead;  // leading payload bytes before any sub-chunk
    std::vector<Node> children;
};

// Children are written between Begin and End of their parent, so the parent's size covers their
// headers and payloads.
void WriteNode(PakWriter& w, const Node& n) {
    w.Begin(n.type, n.version, n.reserved);
    w.Bytes(n.lead.data(), n.lead.size());
    for (const Node& c : n.children) WriteNode(w, c);
    w.End();
}

// Reads a node's leading bytes and children back, recursively.
void ExpectNode(LDChunk& chunk, BUStream& s, const Node& n) {
    EXPECT_EQ(chunk.GetType(), n.type);
    EXPECT_EQ(chunk.GetVersion(), n.version);
    EXPECT_EQ(chunk.GetReserved(), n.reserved);
    std::string lead(n.lead.size(), '\0');
    if (!lead.empty()) {
        // A failed ASSERT returns from this call only; the caller carries on with its own checks.
        ASSERT_EQ(s.Read(lead.data(), unsigned(lead.size())), lead.size());
    }
    EXPECT_EQ(lead, n.lead);
    // One cursor serves all siblings, since ReadSub fills it anew each time.
    LDChunk child;
    for (const Node& c : n.children) {
        SCOPED_TRACE("child type " + std::to_string(c.type));
        // The lead must have been read by now: its length is stored nowhere in the chunk, so the
        // stream has to stand on the first child's header already.
        ASSERT_TRUE(chunk.ReadSub(child, s));
        ExpectNode(child, s, c);
    }
    // Running out of children is a normal end: ReadSub returns false, the chunk is not marked
    // corrupt, and the stream stands exactly on its end.
    EXPECT_FALSE(chunk.ReadSub(child, s));
    EXPECT_FALSE(chunk.IsCorrupt());
    EXPECT_EQ(s.GetPos(), chunk.GetEndPos());
}

std::vector<uint8_t> Bytes(const std::vector<Node>& top) {
    PakWriter w;
    // The file header takes 12 bytes, which is why the tests start reading chunks at position 12.
    w.FileHeader();
    for (const Node& n : top) WriteNode(w, n);
    return w.Data();
}

TEST(LDChunk, RoundTripOfNestedEmptyAndOddSizedChunks) {
    struct Case {
        const char* name;
        std::vector<Node> top;
    };
    const Case cases[] = {
        {"single empty chunk", {{17, 0, 0, "", {}}}},
        {"odd-sized payloads", {{1, 1, 0, "a", {}}, {2, 3, 0, "abc", {}}, {3, 0, 0, "abcdefg", {}}}},
        {"nested with leading data",
         {{4, 2, 9, "lead", {{1, 0, 0, "x", {}}, {2, 0, 0, "", {}}, {3, 7, 0, "yz", {{5, 0, 0, "deep", {}}}}}}}},
        {"empty children only", {{59, 0, 0, "", {{1, 0, 0, "", {}}, {1, 0, 0, "", {}}}}}},
        {"deep chain", {{1, 0, 0, "", {{2, 0, 0, "", {{3, 0, 0, "", {{4, 0, 0, "", {{5, 0, 0, "!", {}}}}}}}}}}}},
        {"high type numbers", {{0xFFFFFFFFu, 0xFFFF, 0xFFFF, "q", {}}, {64, 0, 0, "", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMemStream s;
        std::vector<uint8_t> bytes = Bytes(c.top);
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        uint8_t header[12];
        ASSERT_EQ(s.Read(header, 12), 12u);
        LDChunk chunk;
        for (const Node& n : c.top) {
            ASSERT_TRUE(chunk.Read(s));
            ExpectNode(chunk, s, n);
        }
        // No header follows the last chunk, so the top-level walk ends here.
        EXPECT_FALSE(chunk.Read(s));
    }
}

TEST(LDChunk, EmptyChunkIsAtItsEnd) {
    std::vector<uint8_t> bytes = Bytes({{7, 0, 0, "", {}}});
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    s.SetPos(12, BUStream::kOri_Begin);
    LDChunk chunk, child;
    ASSERT_TRUE(chunk.Read(s));
    EXPECT_EQ(chunk.GetSize(), 0u);
    // 12 bytes of file header and 12 of chunk header with no payload put the end at 24, where the
    // stream already stands.
    EXPECT_EQ(chunk.GetEndPos(), 24u);
    EXPECT_EQ(s.GetPos(), 24u);
    EXPECT_FALSE(chunk.ReadSub(child, s));
    EXPECT_FALSE(chunk.IsCorrupt());
    EXPECT_EQ(chunk.Close(s), LDChunk::kFinish_InPlace);
}

TEST(LDChunk, PartlyReadSubChunkMovesToTheNextSibling) {
    std::vector<uint8_t> bytes = Bytes({{4, 0, 0, "", {{1, 0, 0, "abcdefgh", {}}, {2, 0, 0, "ij", {}}}}});
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    s.SetPos(12, BUStream::kOri_Begin);
    LDChunk top, child;
    ASSERT_TRUE(top.Read(s));
    ASSERT_TRUE(top.ReadSub(child, s));
    char four[4];
    ASSERT_EQ(s.Read(four, 4), 4u);
    // The first child's payload spans 36 to 44 and the stream stands at 40 after four bytes.
    // ReadSub has to go on to 44 by itself, or it would take payload bytes for a header.
    ASSERT_TRUE(top.ReadSub(child, s));
    EXPECT_EQ(child.GetType(), 2u);
    char two[2];
    ASSERT_EQ(s.Read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "ij");
    EXPECT_FALSE(top.ReadSub(child, s));
}

TEST(LDChunk, CloseAndSkip) {
    std::vector<uint8_t> bytes = Bytes({{1, 0, 0, "0123456789", {}}, {2, 0, 0, "", {}}});
    struct Case {
        const char* name;
        unsigned readFirst;  // payload bytes read before finishing
        bool skip;
        int expect;
        uint64_t expectPos;
    };
    // The first payload spans 24 to 34. Reading 6 bytes stops at 30, so Close seeks 4 forward.
    // Reading 14 stops at 38, inside the next header, and Skip leaves the stream there instead of
    // moving it back.
    const Case cases[] = {
        {"close after an exact read", 10, false, LDChunk::kFinish_InPlace, 34},
        {"close 4 bytes short", 6, false, LDChunk::kFinish_Seeked, 34},
        {"skip unread", 0, true, LDChunk::kFinish_Skipped, 34},
        {"skip after reading past the end", 14, true, LDChunk::kFinish_Skipped, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        s.SetPos(12, BUStream::kOri_Begin);
        LDChunk chunk;
        ASSERT_TRUE(chunk.Read(s));
        char buf[16];
        if (c.readFirst) {
            ASSERT_EQ(s.Read(buf, c.readFirst), c.readFirst);
        }
        EXPECT_EQ(c.skip ? chunk.Skip(s) : chunk.Close(s), c.expect);
        EXPECT_EQ(s.GetPos(), c.expectPos);
        EXPECT_TRUE(chunk.IsClosed());
        EXPECT_EQ(chunk.Close(s), LDChunk::kFinish_InPlace);  // already closed
    }
}

TEST(LDChunk, ShortHeaderEndsTheList) {
    std::vector<uint8_t> bytes = Bytes({{1, 0, 0, "", {}}});
    bytes.resize(bytes.size() + 7, 0xAB);  // 7 stray bytes after the last chunk
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    s.SetPos(12, BUStream::kOri_Begin);
    LDChunk chunk;
    ASSERT_TRUE(chunk.Read(s));
    // Only 7 of the 12 bytes of a header are left, so Read reports no further chunk.
    EXPECT_FALSE(chunk.Read(s));
}

// A sub-chunk whose header or payload runs past its parent is refused and marks the parent
// corrupt, and nothing past the parent's end is read.
TEST(LDChunk, SubChunkRunningPastItsParentIsRefused) {
    struct Case {
        const char* name;
        uint32_t childSize;     // size written into the second child's header
        uint32_t parentShrink;  // bytes taken off the parent's size
    };
    // The second child takes 16 bytes, 12 of header and 4 of payload. Shrinking the parent by 10
    // leaves 6 of them, less than a header; shrinking it by 30 removes that child and 14 bytes of
    // the first. The size 0xFFFFFFF0 added to the payload's position would wrap around in 32 bits,
    // so it also tests that the bounds check does not overflow.
    const Case cases[] = {
        {"payload one byte too long", 5, 0},
        {"payload far too long", 0xFFFFFFF0u, 0},
        {"header crosses the parent end", 4, 10},
        {"parent ends inside the first child", 4, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakWriter w;
        w.FileHeader();
        size_t parent = w.Begin(4);
        w.Begin(1);
        w.CString("abc");
        w.End();
        size_t second = w.Begin(2);
        w.U32(0x11223344);
        w.End();
        w.End();
        w.Chunk(9, 0, "after", 5);  // the parent's next sibling
        std::vector<uint8_t> bytes = w.Data();
        // The size field lies 8 bytes into the header, after the 4-byte type and the 2-byte
        // version and reserved fields.
        w.PatchU32(second + 8, c.childSize);
        tools::PakChunkHeader ph = tools::ReadPakChunkHeader(bytes.data() + parent);
        w.PatchU32(parent + 8, ph.size - c.parentShrink);
        // The patches went into the writer, so the bytes are fetched again.
        bytes = w.Data();

        ByteStream s(bytes);
        s.SetPos(12, BUStream::kOri_Begin);
        LDChunk top, child;
        ASSERT_TRUE(top.Read(s));
        int opened = 0;
        while (top.ReadSub(child, s)) ++opened;
        EXPECT_TRUE(top.IsCorrupt());
        // The first child opens in the first three cases; in the last one even that is refused.
        EXPECT_LE(opened, 1);
        // The sibling written behind the parent supplies real bytes there, so a read too far would
        // show in the mark.
        EXPECT_LE(s.HighestLoaded(), top.GetEndPos());
        EXPECT_LE(s.GetPos(), top.GetEndPos());
    }
}

TEST(LDChunk, ChangeOffsetMovesBothPositions) {
    std::vector<uint8_t> bytes = Bytes({{4, 0, 0, "", {{1, 0, 0, "ab", {}}, {2, 0, 0, "c", {}}}}});
    BUMemStream file;
    file.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    file.SetPos(12, BUStream::kOri_Begin);
    LDChunk top;
    ASSERT_TRUE(top.Read(file));
    // Walk a copy of the payload that starts at position 0 of a memory stream.
    std::vector<uint8_t> payload(bytes.begin() + 24, bytes.end());
    BUMemStream copy;
    copy.Open(payload.data(), uint32_t(payload.size()), BUStream::kAcc_Read);
    // Positions based at 24 become based at 0: the end moves from 51 to 27, the payload's length.
    // Without this the cursor would compare positions in the copy with an end 24 bytes too high.
    top.ChangeOffset(24, 0);
    EXPECT_EQ(top.GetEndPos(), payload.size());
    LDChunk child;
    ASSERT_TRUE(top.ReadSub(child, copy));
    EXPECT_EQ(child.GetType(), 1u);
    // The two payload bytes of the first child were not read, so ReadSub passes over them from 12
    // to 14 in the copy.
    ASSERT_TRUE(top.ReadSub(child, copy));
    EXPECT_EQ(child.GetType(), 2u);
    EXPECT_FALSE(top.ReadSub(child, copy));
    // Swapping the arguments undoes the move, and the end is again that of the whole file, as this
    // is its only chunk.
    top.ChangeOffset(0, 24);
    EXPECT_EQ(top.GetEndPos(), bytes.size());
}

}  // namespace
