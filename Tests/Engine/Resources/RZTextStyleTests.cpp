// Text-style resources: records by version, colours, flags, the font reference, measuring.
#include <gtest/gtest.h>

#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTextStyle.h"
#include "TexResTestEnv.h"

namespace {
constexpr uint32_t kStyleFontLib = 12;
constexpr uint32_t kStyleLib = 54;
}  // namespace

// The record version decides which fields count: the version 2 row writes a fixed width of 5 and
// must still read 0. A new environment for each row keeps the shared name "S" from finding the
// record of an earlier row.
TEST(RZTextStyle, RecordsByVersion) {
    struct Case {
        const char* name;
        uint16_t recordVersion;
        uint32_t flags, colour;
        float fixed;
        uint32_t expectedFlags;
        float r, g, b, a, expectedFixed;
    };
    // Colours are packed with alpha in the top byte, then red, green and blue: 0x80FF0000 gives
    // alpha 0x80 = 128/255 and red 0xFF = 1.0. Of the flags just the two low bits are kept, so
    // 0xFFFFFFFF reads as 3.
    const Case cases[] = {
        {"alpha 0x80, red 0xFF", 3, 0, 0x80FF0000u, 5.0f, 0, 1.0f, 0.0f, 0.0f, 128.0f / 255.0f, 5.0f},
        {"version 2 has no fixed width", 2, 1, 0xFF00FF00u, 5.0f, 1, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {"every flag bit set keeps 3", 3, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 3, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TexResEnv e;
        tools::PakTextStyle s;
        s.recordVersion = c.recordVersion;
        s.flags = c.flags;
        s.colour = c.colour;
        s.fixedWidth = c.fixed;
        s.colour2 = 0xFF808080u;
        s.layout0 = 1;
        s.layout1 = 4;
        s.scaleX = 2.0f;
        s.value7 = 3.0f;
        ASSERT_TRUE(e.LoadOne(kStyleLib, "S", 1, tools::TextStyleBody(s)));
        RZTextStyle* st = e.Find<RZTextStyle>(kRes_TextStyle, "S");
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->GetFlags(), c.expectedFlags);
        EXPECT_FLOAT_EQ(st->GetColour()[0], c.r);
        EXPECT_FLOAT_EQ(st->GetColour()[1], c.g);
        EXPECT_FLOAT_EQ(st->GetColour()[2], c.b);
        EXPECT_FLOAT_EQ(st->GetColour()[3], c.a);
        EXPECT_FLOAT_EQ(st->GetShadowColour()[0], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(st->GetFixedWidth(), c.expectedFixed);
        EXPECT_EQ(st->GetHorizontalAlign(), 1u);
        EXPECT_EQ(st->GetVerticalAlign(), 4u);
        EXPECT_FLOAT_EQ(st->GetScaleX(), 2.0f);
        EXPECT_FLOAT_EQ(st->GetShadowOffsetX(), 3.0f);
        // No font is loaded here, so the reference stays null, and Unload must cope with having
        // nothing to give back.
        EXPECT_EQ(st->GetFont(), nullptr);
        st->Unload();
        EXPECT_EQ(st->GetFont(), nullptr);
    }
}

TEST(RZTextStyle, ShortRecordIsRefused) {
    test::TexResEnv e;
    tools::PakTextStyle s;
    std::vector<uint8_t> body = tools::TextStyleBody(s);
    // Cutting the tail alone would leave the size field claiming bytes that are gone; the next
    // line lowers it, so that the chunk stays well formed and just the record is too short.
    body.resize(body.size() - 8);
    body[8] = uint8_t(body.size() - 12);  // the sub-chunk's size: 44 bytes
    // A refused record is damage: the library fails.
    EXPECT_FALSE(e.LoadOne(kStyleLib, "Short", 1, body));
}

TEST(RZTextStyle, FontReferenceAndMeasuredWidth) {
    test::TexResEnv e;
    tools::TexImage atlas;
    tools::PakFont f;
    tools::MakeBitmapFont(1, atlas, f);  // glyphs 5 wide, spacing 1, space 4
    f.textureCRCs = {1};
    ASSERT_TRUE(e.LoadOne(kStyleFontLib, "Font", 3, tools::FontBody(f)));
    RZFont* font = e.Find<RZFont>(kRes_Font, "Font");
    ASSERT_NE(font, nullptr);
    const int before = font->GetRefCount();
    struct Case {
        const char* name;
        uint32_t flags;
        float spacing, spaceWidth, fixed;
        const char16_t* text;
        float width;
    };
    // "AB 1" has three gaps but adds spacing twice: 5+1+5+4+1+5 = 21 with the font's metrics. Flag
    // 1 takes the spacing from the record (25) and flag 2 the space width (26); with flags 0 the
    // record's 3 and 9 are ignored. A fixed width replaces the glyph and space widths, not the
    // spacing.
    const Case cases[] = {
        {"font metrics", 0, 3.0f, 9.0f, 0.0f, u"AB 1", 5 + 1 + 5 + 4 + 1 + 5},
        {"own spacing", 1, 3.0f, 9.0f, 0.0f, u"AB 1", 5 + 3 + 5 + 4 + 3 + 5},
        {"own space width", 2, 3.0f, 9.0f, 0.0f, u"AB 1", 5 + 1 + 5 + 9 + 1 + 5},
        {"fixed width", 0, 0.0f, 0.0f, 8.0f, u"A 1", 8 + 8 + 1 + 8},
        {"missing glyph advances like the previous", 0, 0.0f, 0.0f, 0.0f, u"A\u4e00", 5 + 1 + 5},
        {"empty", 0, 0.0f, 0.0f, 0.0f, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakTextStyle s;
        s.fontCRC = tools::PakCrc("Font");
        s.flags = c.flags;
        s.spacing = c.spacing;
        s.spaceWidth = c.spaceWidth;
        s.fixedWidth = c.fixed;
        // The rows share one environment, so each style needs a name of its own to be found by.
        const std::string name = std::string("Style") + c.name;
        ASSERT_TRUE(e.LoadOne(kStyleLib, name, 1, tools::TextStyleBody(s)));
        RZTextStyle* st = e.Find<RZTextStyle>(kRes_TextStyle, name);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->GetFont(), font);
        EXPECT_FLOAT_EQ(st->MeasureString(c.text), c.width);
        // A style holds exactly one reference on its font and Unload gives it back, so the next
        // row starts from the same count.
        EXPECT_EQ(font->GetRefCount(), before + 1);
        st->Unload();
        EXPECT_EQ(font->GetRefCount(), before);
    }
}
