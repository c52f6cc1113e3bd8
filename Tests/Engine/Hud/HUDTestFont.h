// A small test font for the HUD text tests: 5-pixel glyphs a to e, x, o (keeps its colours)
// and T (rises 2 above the line), line height 10, and the styles "S" and "Fixed" (8 wide).
#pragma once

#include <gtest/gtest.h>

#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Engine/Resources/TexResTestEnv.h"

namespace {

constexpr uint32_t kFontLib = 12;
constexpr uint32_t kStyleLib = 54;

tools::PakGlyph Glyph(uint32_t code, int16_t flags = 0, float top = 10.0f) {
    tools::PakGlyph g;
    g.code = code;
    g.flags = flags;
    g.right = 0.1f;
    g.bottom = 0.1f;
    g.glyphTop = top;  // offset from the line top: line height - top
    g.width = 5.0f;
    g.height = 8.0f;
    return g;
}

inline void LoadHUDTestFont(test::TexResEnv& e) {
    tools::PakFont f;
    f.spacing = 1.0f;
    f.spaceWidth = 4.0f;
    f.lineHeight = 10.0f;
    f.textureCRCs = {tools::PakCrc("FontTex")};
    for (char c : {'a', 'b', 'c', 'd', 'e', 'x'}) f.glyphs.push_back(Glyph(uint32_t(c)));
    f.glyphs.push_back(Glyph('o', 1));
    f.glyphs.push_back(Glyph('T', 0, 12.0f));
    EXPECT_TRUE(e.LoadOne(kFontLib, "Font", 3, tools::FontBody(f)));
    tools::PakTextStyle s;
    s.fontCRC = tools::PakCrc("Font");
    EXPECT_TRUE(e.LoadOne(kStyleLib, "S", 1, tools::TextStyleBody(s)));
    s.fixedWidth = 8.0f;
    EXPECT_TRUE(e.LoadOne(kStyleLib, "Fixed", 1, tools::TextStyleBody(s)));
}

}  // namespace
