// Font resources: header and glyph records by version, pages, digit height, invalid records,
// and texture references resolved with the package.
#include <gtest/gtest.h>

#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTexture.h"
#include "TexResTestEnv.h"

namespace {

constexpr uint32_t kFontLib = 12;

tools::PakGlyph Glyph(uint32_t code, float top = 8.0f, float height = 7.0f, int16_t texture = 0, int16_t flags = 0) {
    tools::PakGlyph g;
    g.code = code;
    g.textureIndex = texture;
    g.flags = flags;
    g.right = 0.1f;
    g.bottom = 0.1f;
    g.glyphTop = top;
    g.width = 5.0f;
    g.height = height;
    return g;
}

tools::PakFont Font(std::vector<tools::PakGlyph> glyphs) {
    tools::PakFont f;
    f.spacing = 1.0f;
    f.spaceWidth = 4.0f;
    f.lineHeight = 8.0f;
    f.shiftFactor = 0.25f;
    f.textureCRCs = {tools::PakCrc("FontTex")};
    f.glyphs = std::move(glyphs);
    return f;
}

}  // namespace

TEST(RZFont, HeaderAndGlyphRecordsByVersion) {
    struct Case {
        const char* name;
        uint16_t headerVersion, glyphVersion;
        uint32_t flags, extra;
        uint8_t expectedFlag;
        uint32_t expectedExtra;
        int16_t glyphFlags;
        uint16_t expectedGlyphFlags;
    };
    const Case cases[] = {
        {"header 4: flags taken as 1, extra 0", 4, 4, 0xFF, 0x77, 0, 0, 0x1, 0x8001},
        {"header 5: flags after an unused word", 5, 4, 0x2, 0x77, 1, 0x77, 0x0, 0x8000},
        {"header 6: flags and extra", 6, 4, 0x3, 0x99, 1, 0x99, 0x1, 0x8001},
        {"header 6, bit 1 clear", 6, 4, 0x1, 0, 0, 0, 0, 0x8000},
        {"glyph 3: u32 index, flags 0x8000", 6, 3, 0, 0, 0, 0, 0x1, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        tools::PakFont f = Font({Glyph('A', 8.0f, 7.0f, 0, c.glyphFlags)});
        f.headerVersion = c.headerVersion;
        f.glyphVersion = c.glyphVersion;
        f.flags = c.flags;
        f.extra = c.extra;
        ASSERT_TRUE(e.LoadOne(kFontLib, "F", 3, tools::FontBody(f)));
        RZFont* font = e.Find<RZFont>(kRes_Font, "F");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetVersion(), 3u);
        EXPECT_EQ(font->GetHeaderFlag(), c.expectedFlag);
        EXPECT_EQ(font->GetHeaderExtra(), c.expectedExtra);
        EXPECT_EQ(font->GetTextureCount(), 1u);
        EXPECT_EQ(font->GetTextureCRC(0), tools::PakCrc("FontTex"));
        EXPECT_FLOAT_EQ(font->GetCharSpacing(), 1.0f);
        EXPECT_FLOAT_EQ(font->GetSpaceWidth(), 4.0f);
        EXPECT_FLOAT_EQ(font->GetLineHeight(), 8.0f);
        EXPECT_FLOAT_EQ(font->GetShiftFactor(), 0.25f);
        const RZFontChar* g = font->GetChar('A');
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->uiFlags, c.expectedGlyphFlags);
        EXPECT_FLOAT_EQ(g->fWidth, 5.0f);
        EXPECT_FLOAT_EQ(g->fVerticalOffset, 0.0f);
    }
}

TEST(RZFont, PagesAndDigitHeight) {
    {
    test::TexResEnv e;
    ASSERT_TRUE(e.LoadOne(kFontLib, "Pages", 3, tools::FontBody(Font({Glyph(0x41, 6.0f), Glyph(0x2013, 9.0f)}))));
    RZFont* font = e.Find<RZFont>(kRes_Font, "Pages");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetPageTableSize(), 0x21u);
    EXPECT_EQ(font->GetPagesUsed(), 2u);
    EXPECT_NE(font->GetPage(0x00), nullptr);
    EXPECT_NE(font->GetPage(0x20), nullptr);
    EXPECT_EQ(font->GetPage(0x10), nullptr);
    EXPECT_EQ(font->GetPage(0x21), nullptr);
    EXPECT_EQ(font->GetChar(0x2014), nullptr);
    EXPECT_EQ(font->GetChar(0xFFFF), nullptr);
    ASSERT_NE(font->GetChar(0x2013), nullptr);
    // No digit zero: digit height is the line height and offsets stay as read.
    EXPECT_FLOAT_EQ(font->GetDigitHeight(), 8.0f);
    EXPECT_FLOAT_EQ(font->GetChar(0x41)->fVerticalOffset, 2.0f);
    EXPECT_FLOAT_EQ(font->GetChar(0x2013)->fVerticalOffset, -1.0f);
    }

    // With a digit zero of height 9 and top 7: digit height 9, every offset less its offset 1.
    test::TexResEnv z;
    ASSERT_TRUE(z.LoadOne(kFontLib, "Zero", 3, tools::FontBody(Font({Glyph(0x30, 7.0f, 9.0f), Glyph(0x41, 6.0f)}))));
    RZFont* zero = z.Find<RZFont>(kRes_Font, "Zero");
    ASSERT_NE(zero, nullptr);
    EXPECT_FLOAT_EQ(zero->GetDigitHeight(), 9.0f);
    EXPECT_FLOAT_EQ(zero->GetChar(0x30)->fVerticalOffset, 0.0f);
    EXPECT_FLOAT_EQ(zero->GetChar(0x41)->fVerticalOffset, 1.0f);
}

TEST(RZFont, InvalidRecords) {
    struct Case {
        const char* name;
        std::vector<tools::PakGlyph> glyphs;
        int64_t glyphCountPatch;  // >= 0: the header's glyph count
        uint32_t textureCount;     // texture names written
        int64_t textureCountPatch;
        bool loads;
        uint32_t glyphsKept;
    };
    const Case cases[] = {
        {"texture index past the texture count is skipped", {Glyph('A'), Glyph('B', 8, 7, 1)}, -1, 1, -1, true, 1},
        {"negative texture index is skipped", {Glyph('A', 8, 7, -1)}, -1, 1, -1, true, 0},
        {"code of 65536 or more is skipped", {Glyph(0x10041), Glyph('C')}, -1, 1, -1, true, 1},
        {"glyph count past the sub-chunk", {Glyph('A')}, 1000, 1, -1, false, 0},
        {"texture count past the header", {Glyph('A')}, -1, 1, 100000, false, 0},
        {"no texture: every glyph skipped", {Glyph('A')}, -1, 0, -1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakFont f = Font(c.glyphs);
        f.textureCRCs.resize(c.textureCount, 0x1234);
        std::vector<uint8_t> body = tools::FontBody(f);
        if (c.glyphCountPatch >= 0) body[12] = uint8_t(c.glyphCountPatch), body[13] = uint8_t(c.glyphCountPatch >> 8);
        if (c.textureCountPatch >= 0) {
            for (int i = 0; i < 4; ++i) body[16 + i] = uint8_t(c.textureCountPatch >> (8 * i));
        }
        test::TexResEnv e;
        e.LoadOne(kFontLib, "Bad", 3, body);
        RZFont* font = e.Find<RZFont>(kRes_Font, "Bad");
        ASSERT_NE(font, nullptr);
        uint32_t kept = 0;
        for (uint32_t code = 0; code < 0x100; ++code) kept += font->GetChar(uint16_t(code)) != nullptr;
        EXPECT_EQ(kept, c.glyphsKept);
        if (!c.loads) {
            EXPECT_EQ(font->GetPageTableSize(), 0u);
        }
    }
}

TEST(RZFont, TexturesResolvedWithThePackage) {
    test::TexResEnv e;
    tools::PakTexture tex;
    tools::TexImage atlas;
    tools::PakFont f;
    tools::MakeBitmapFont(1, atlas, f);
    ASSERT_TRUE(tools::MakeTexture(atlas, tools::kTex_A8, 1, false, tex));
    tools::PakWriter header;
    tools::WriteTextureHeaderSub(header, tex);
    ASSERT_TRUE(e.LoadOne(9, "FontTex", 1, header.Data()));
    f.textureCRCs = {tools::PakCrc("FontTex")};
    ASSERT_TRUE(e.LoadOne(kFontLib, "Bitmap", 3, tools::FontBody(f)));
    RZFont* font = e.Find<RZFont>(kRes_Font, "Bitmap");
    RZTexture* texture = e.Find<RZTexture>(kRes_Texture, "FontTex");
    ASSERT_TRUE(font && texture);
    EXPECT_EQ(font->GetGlyphCount(), uint32_t(f.glyphs.size()));
    const int before = texture->GetRefCount();
    e.env.Resources().ResolveCRC(3);
    EXPECT_EQ(font->GetTexture(0), texture);
    EXPECT_EQ(texture->GetRefCount(), before + 1);
    EXPECT_EQ(font->GetChar('7')->pTexture, texture);
    font->UnresolveCRC();
    EXPECT_EQ(texture->GetRefCount(), before);
    EXPECT_EQ(font->GetChar('7')->pTexture, nullptr);
}
