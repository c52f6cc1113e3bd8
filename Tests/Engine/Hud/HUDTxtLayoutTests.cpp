// Text layout: line breaking, justification, colours, line ranges, alignment and bounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Hud/HUDTestFont.h"

namespace {

// A font of 5-pixel glyphs (a, b, c, d, e, x; o keeps its colours; T rises 2 above the line)
// with a line height of 10 and styles over it; a = H = 1 so metrics are pixels.
struct LayoutEnv {
    test::TexResEnv e;
    std::unique_ptr<HUDTxtMgrBC> mgr = std::make_unique<HUDTxtMgrBC>();
    RZTextStyle* style = nullptr;
    RZTextStyle* fixed = nullptr;
    TextInfo info;
    std::vector<HUDRenderChar> out = std::vector<HUDRenderChar>(64);

    LayoutEnv() {
        LoadHUDTestFont(e);
        style = e.Find<RZTextStyle>(kRes_TextStyle, "S");
        fixed = e.Find<RZTextStyle>(kRes_TextStyle, "Fixed");
        info.pStyle = style;
        info.fRect[0] = 100.0f;
        info.fRect[1] = 50.0f;
        info.fRect[2] = 34.0f;
        info.fRect[3] = 100.0f;
        info.fUnitX = info.fUnitY = 1.0f;
        info.fCharSpacing = 1.0f;
        info.fSpaceWidth = 4.0f;
        for (auto& c : info.fColorStack) c[0] = c[1] = c[2] = c[3] = 1.0f;
    }
    uint32_t Layout(const std::u16string& text, float* height = nullptr, uint32_t capacity = 64) {
        uint32_t count = 0;
        float h = 0.0f;
        mgr->ComputeText(out.data(), capacity, text.c_str(), count, &info, h);
        if (height) *height = h;
        return count;
    }
};

}  // namespace

TEST(HUDTxtLayout, WrapsAtSpacesAndConsumesThem) {
    LayoutEnv env;
    ASSERT_NE(env.style, nullptr);
    ASSERT_EQ(env.Layout(u"aaa bbb"), 6u);
    const float xs[] = {100, 106, 112, 100, 106, 112};
    const float ys[] = {50, 50, 50, 60, 60, 60};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(env.out[i].fX, xs[i]);
        EXPECT_FLOAT_EQ(env.out[i].fY, ys[i]);
        EXPECT_EQ(env.out[i].uiColor, 0xFFFFFFFFu);
    }
    EXPECT_EQ(env.out[6].uiGlyph, 0xFFFFFFFFu);
    // The line's width leaves the space and the last glyph's spacing out.
    TextRenderStruct st;
    env.mgr->FillTextRenderStruct(env.out.data(), 64, st, &env.info);
    float width = 0, space = 0;
    EXPECT_EQ(env.mgr->GetLine(u"aaa bbb", width, &st, 1.0f, space, false, &env.info, true, nullptr), 4u);
    EXPECT_FLOAT_EQ(width, 17.0f);
    // A word longer than the line stays whole, with the space after it.
    EXPECT_EQ(env.mgr->GetLine(u"aaaaaaaaaa b", width, &st, 1.0f, space, false, &env.info, true, nullptr), 11u);
}

TEST(HUDTxtLayout, JustifiesAllButTheLastLine) {
    LayoutEnv env;
    env.info.fRect[2] = 30.0f;
    env.info.uiAlignX = 3;
    ASSERT_EQ(env.Layout(u"a b cccc dd"), 8u);
    // Width 15 in a 30 area with one gap: the space widens by 15 to 19. The last line
    // (cccc dd wraps before dd) ends at the end of the text and is not justified.
    EXPECT_FLOAT_EQ(env.out[0].fX, 100.0f);
    EXPECT_FLOAT_EQ(env.out[1].fX, 125.0f);
    EXPECT_FLOAT_EQ(env.out[2].fX, 100.0f);
    EXPECT_FLOAT_EQ(env.out[3].fX, 106.0f);
}

TEST(HUDTxtLayout, HorizontalAlignments) {
    struct Case {
        uint32_t align;
        float x;
    };
    const Case cases[] = {{0, 100.0f}, {1, 100.0f + (34.0f - 11.0f) / 2}, {2, 100.0f + 34.0f - 11.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        LayoutEnv env;
        env.info.uiAlignX = c.align;
        ASSERT_EQ(env.Layout(u"ab"), 2u);
        EXPECT_FLOAT_EQ(env.out[0].fX, c.x);
    }
}

TEST(HUDTxtLayout, TabsNewlinesAndLineRanges) {
    LayoutEnv env;
    ASSERT_EQ(env.Layout(u"\ta"), 1u);
    EXPECT_FLOAT_EQ(env.out[0].fX, 116.0f);
    // Two newlines give an empty line.
    ASSERT_EQ(env.Layout(u"a\n\nb"), 2u);
    EXPECT_FLOAT_EQ(env.out[1].fY, 70.0f);
    // First line 2, count 3: lines 2 and 3; line 2 one line height below the top.
    env.info.uiFirstLine = 2;
    env.info.uiLineCount = 3;
    ASSERT_EQ(env.Layout(u"a\nb\nc\nd\ne"), 2u);
    EXPECT_EQ(env.out[0].uiGlyph, uint32_t('c'));
    EXPECT_FLOAT_EQ(env.out[0].fY, 60.0f);
    EXPECT_EQ(env.out[1].uiGlyph, uint32_t('d'));
    // With the defaults line 1,023 is not printed.
    env.info.uiFirstLine = 0;
    env.info.uiLineCount = 1024;
    std::u16string many;
    for (int i = 0; i < 1024; ++i) many += u"x\n";
    std::vector<HUDRenderChar> big(1100);
    uint32_t count = 0;
    float h = 0;
    env.mgr->ComputeText(big.data(), 1100, many.c_str(), count, &env.info, h);
    EXPECT_EQ(count, 1023u);
}

TEST(HUDTxtLayout, ColourCodes) {
    LayoutEnv env;
    ASSERT_EQ(env.Layout(u"\xE002\x00FF\x00FF\x0100\x0100x\xE003x"), 2u);
    EXPECT_EQ(env.out[0].uiColor, 0xFF0000FFu);
    EXPECT_EQ(env.out[1].uiColor, 0xFFFFFFFFu);
    // Eight nested pushes: the eighth is ignored; pops below 0 are ignored.
    std::u16string s;
    for (int i = 1; i <= 8; ++i) s += std::u16string{0xE002, 0xFF, char16_t(i), 0x100, 0x100};
    s += u"x";
    ASSERT_EQ(env.Layout(s), 1u);
    EXPECT_EQ(env.out[0].uiColor >> 24, 7u);
    // The depth does not carry into the next text.
    EXPECT_EQ(env.Layout(u"\xE003\xE003x"), 1u);
    EXPECT_EQ(env.out[0].uiColor, 0xFFFFFFFFu);
    // Alternate colours, and a glyph keeping its own colours takes only the alpha.
    env.info.fAltColors[2][0] = 0.5f;
    env.info.fAltColors[2][3] = 0.25f;
    ASSERT_EQ(env.Layout(u"\xE004\x0002x\xE005x\xE004\x0002o"), 3u);
    EXPECT_EQ(env.out[0].uiColor, 0x80000040u);
    EXPECT_EQ(env.out[1].uiColor, 0xFFFFFFFFu);
    EXPECT_EQ(env.out[2].uiColor, 0xFFFFFF40u);
}

TEST(HUDTxtLayout, GlyphsFixedWidthAndMissing) {
    LayoutEnv env;
    ASSERT_EQ(env.Layout(u"a\u00E9b"), 3u);
    EXPECT_EQ(env.out[1].uiPage, 0xFFFFFFFFu);
    EXPECT_EQ(env.out[1].uiGlyph, 0u);
    EXPECT_FLOAT_EQ(env.out[2].fX, 112.0f);  // the missing glyph advanced like 'a'
    env.info.pStyle = env.fixed;
    ASSERT_EQ(env.Layout(u"a b"), 2u);
    EXPECT_FLOAT_EQ(env.out[0].fX, 101.5f);  // centred in its 8-pixel cell
    EXPECT_FLOAT_EQ(env.out[1].fX, 101.5f + 18.0f);
}

TEST(HUDTxtLayout, VerticalAlignmentAndHeight) {
    LayoutEnv env;
    float h = 0;
    env.Layout(u"ab", &h);
    EXPECT_FLOAT_EQ(h, 8.0f);
    env.info.uiAlignY = 2;
    env.Layout(u"ab", &h);
    EXPECT_FLOAT_EQ(env.out[0].fY + 8.0f, 150.0f);
    env.info.uiAlignY = 1;
    env.Layout(u"ab", &h);
    EXPECT_FLOAT_EQ(env.out[0].fY, 50.0f + 46.0f);
    // A glyph rising above the line moves the line down by its rise.
    env.info.uiAlignY = 0;
    ASSERT_EQ(env.Layout(u"aT"), 2u);
    EXPECT_FLOAT_EQ(env.out[0].fY, 52.0f);
    EXPECT_FLOAT_EQ(env.out[1].fY, 50.0f);
}

TEST(HUDTxtLayout, EmptyTextWidthsAndBounds) {
    LayoutEnv env;
    uint32_t count = 9;
    float h = 0;
    EXPECT_EQ(env.mgr->ComputeText(env.out.data(), 64, u"", count, &env.info, h), 4u);
    EXPECT_EQ(count, 0u);
    TextRenderStruct st;
    env.mgr->FillTextRenderStruct(env.out.data(), 64, st, &env.info);
    EXPECT_FLOAT_EQ(env.mgr->GetStringWidth(u"aaaaa\naaaaaaaa", &st, 1.0f, false, &env.info), 47.0f);
    EXPECT_FLOAT_EQ(env.mgr->GetStringWidth(nullptr, &st, 1.0f, false, &env.info), 0.0f);
    // A buffer too small for the text: records stop before the end marker's slot.
    env.out.assign(64, HUDRenderChar{});
    EXPECT_EQ(env.Layout(u"aaaaa", nullptr, 3), 2u);
    EXPECT_EQ(env.out[2].uiGlyph, 0xFFFFFFFFu);
    EXPECT_EQ(env.out[3].uiGlyph, 0u);
    // A style without a font lays out nothing.
    env.info.pStyle = nullptr;
    EXPECT_EQ(env.Layout(u"abc"), 0u);
}
