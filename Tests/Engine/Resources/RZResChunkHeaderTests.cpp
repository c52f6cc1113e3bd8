// Resource header sub-chunk: the three layouts, the language test and bounded names.
#include <gtest/gtest.h>

#include <cstring>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

// Builds resource header chunks in memory and reads them back to check what each version yields.
// Header writes the bytes, Parse runs them through a stream and a chunk reader into the header's
// Load, and the result carries both the verdict and the fields. The language test skips the bytes
// and sets the mask directly.
struct Parsed {
    bool accepted;
    RZResChunkHeader h;
};

Parsed Parse(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    BUMemStream s;
    s.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
    LDChunk c;
    Parsed p{false, {}};
    // A chunk that cannot even be read also counts as refused, but with bCorrupt as initialised,
    // so the test for a short payload checks both values.
    if (!c.Read(s)) return p;
    p.accepted = p.h.Load(c, s, nullptr);
    return p;
}

std::vector<uint8_t> Header(uint16_t version, uint32_t mask, const char* name, size_t nameBytes = 64) {
    tools::PakWriter w;
    w.Begin(5000, version);
    w.U32(0x11223344);
    w.U32(7);
    // Only version 3 has this field and only version 5 has the identity further down, so with a
    // 64-byte name versions 3 and 5 take 88 bytes and version 4 takes 84.
    if (version == 3) w.U32(0x1FF);
    w.U32(mask);
    w.U32(0x400);
    w.U32(9);
    if (version == 5) w.U32(0xABCD);
    std::vector<uint8_t> n(nameBytes, 'x');
    // Copies the terminator only if it fits. "Door" takes 5 bytes with 'x' filler behind it, so
    // reading past the terminator would show; a name of 64 characters fills the field and leaves
    // no terminator.
    std::memcpy(n.data(), name, std::strlen(name) < nameBytes ? std::strlen(name) + 1 : nameBytes);
    w.Bytes(n.data(), n.size());
    w.End();
    return w.Data();
}

TEST(RZResChunkHeaderTest, ReadsEachVersionLayout) {
    struct Case {
        const char* name;
        uint16_t version;
        uint32_t preload;
        uint32_t identity;
    };
    const Case cases[] = {{"v3", 3, 0x1FF, 0xFFFFFFFFu}, {"v4", 4, 0, 0xFFFFFFFFu}, {"v5", 5, 0, 0xABCD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = Parse(Header(c.version, 0xFFFFFFFFu, "Door"));
        EXPECT_TRUE(p.accepted);
        EXPECT_FALSE(p.h.bCorrupt);
        EXPECT_EQ(p.h.uiCRC, 0x11223344u);
        EXPECT_EQ(p.h.uiPreload, c.preload);
        EXPECT_EQ(p.h.uiDiscardableOffset, 0x400u);
        EXPECT_EQ(p.h.uiDiscardableId, c.identity);
        EXPECT_STREQ(p.h.szName, "Door");
    }
}

TEST(RZResChunkHeaderTest, LanguageMaskAgainstTheActiveColumn) {
    RZResChunkHeader h;
    h.uiLanguageMask = 0x2;
    EXPECT_FALSE(h.AppliesTo(0x1));
    EXPECT_TRUE(h.AppliesTo(0x2));
    h.uiLanguageMask = 0xFFFFFFFFu;
    EXPECT_TRUE(h.AppliesTo(0x80000000u));
}

TEST(RZResChunkHeaderTest, UnterminatedNameIsCutAtItsField) {
    const std::string full(64, 'N');
    Parsed p = Parse(Header(5, 0xFFFFFFFFu, full.c_str(), 64));  // 64 bytes, no NUL
    EXPECT_TRUE(p.accepted);
    EXPECT_EQ(std::strlen(p.h.szName), 63u);
}

TEST(RZResChunkHeaderTest, ShortPayloadIsRefusedAsCorrupt) {
    std::vector<uint8_t> b = Header(5, 0xFFFFFFFFu, "Door", 20);  // 44 bytes of 88
    Parsed p = Parse(b);
    EXPECT_FALSE(p.accepted);
    EXPECT_TRUE(p.h.bCorrupt);
}

TEST(RZResChunkHeaderTest, UnknownVersionReadsNothing) {
    tools::PakWriter w;
    w.Begin(5000, 9);
    w.Zeros(88);
    w.End();
    Parsed p = Parse(w.Data());
    // Unlike a short payload, a version without a known layout is accepted, with an empty name and
    // a CRC of 0.
    EXPECT_TRUE(p.accepted);
    EXPECT_EQ(p.h.uiCRC, 0u);
    EXPECT_EQ(p.h.szName[0], 0);
}

}  // namespace
