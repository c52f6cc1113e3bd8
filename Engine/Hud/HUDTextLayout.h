// Records of the text layout: its input, its per-text state and the laid-out characters.
#pragma once

#include <cstdint>

class RZFont;
class RZTextStyle;
class HUDWindow;

// Layout input of one text (filled by the text window).
struct TextInfo {
    float fRect[4] = {};     // x, y, width, height in pixels
    float fMargins[4] = {};  // left, top, right, bottom: fractions of width and height
    const RZTextStyle* pStyle = nullptr;
    float fUnitX = 0.0f;  // horizontal unit a
    float fUnitY = 0.0f;  // screen height H
    uint32_t uiFirstLine = 0;
    uint32_t uiLineCount = 1024;
    uint32_t uiOptions = 0;  // bit 0: no word wrap
    float fScaleX = 1.0f, fScaleY = 1.0f;
    uint32_t uiAlignX = 0;  // 0 left, 1 centre, 2 right, 3 justified
    uint32_t uiAlignY = 0;  // 0 top, 1/2 centre/bottom by glyphs, 3/4 by font metrics
    float fCharSpacing = 0.0f, fSpaceWidth = 0.0f;
    HUDWindow* pParent = nullptr;
    float fAltColors[4][4] = {};     // red, green, blue, alpha
    float fColorStack[8][4] = {};    // entry 0: the text's base colour
};

// One laid-out character.
struct HUDRenderChar {
    uint32_t uiGlyph = 0;  // low byte of the character; 0xFFFFFFFF in the end marker
    uint32_t uiPage = 0;   // character >> 8; 0xFFFFFFFF without a glyph
    uint32_t uiFlags = 0;
    float fX = 0.0f, fY = 0.0f;
    uint32_t uiColor = 0;  // red 24..31, green 16..23, blue 8..15, alpha 0..7
};

// Layout state of one text.
struct TextRenderStruct {
    const RZFont* pFont = nullptr;
    float fLineHeight = 0.0f;
    float fSpaceAdvance = 0.0f;
    float fCharSpacing = 0.0f;
    float fFirstLineRise = 0.0f;
    float fLeft = 0.0f, fRight = 0.0f, fTop = 0.0f, fBottom = 0.0f;
    HUDRenderChar* pBegin = nullptr;
    HUDRenderChar* pEnd = nullptr;
    HUDRenderChar* pLineStart = nullptr;
    HUDRenderChar* pLimit = nullptr;  // records are never written at or past it
    float fPenX = 0.0f, fPenY = 0.0f;
    float fShiftY = 0.0f;
    uint32_t uiCount = 0;
    uint32_t uiPages = 0;
    float fUnitX = 0.0f, fUnitY = 0.0f;
    float fLowest = 0.0f;
    float fLineRise = 0.0f;
    float fBaseLineHeight = 0.0f;
};
