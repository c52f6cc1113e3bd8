// Text layout: line breaking, pen advance, colour codes and alignment into character records.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Os/Log.h"

namespace {

// Breaks a string into lines, places each character as a render record and measures text.
// ComputeText has FillTextRenderStruct turn box, margins and scales into pen state; PrintString
// then asks GetLine where each line ends, lets OutputLine write the records, shifts them sideways
// and finally calls AlignY to move the whole block. TextRenderStruct carries pen, line metrics and
// buffer position between these steps, so it must be filled first. GetStringWidth does its own
// wrapping in one pass and writes no records. The colour stack lives in the TextInfo but its depth
// in the manager, so the two belong together.
const RZFontChar* FindGlyph(const RZFont* font, char16_t c) {
    const RZFontChar* g = font->GetChar(c);
    return g && (g->uiFlags & RZFontChar::kFlag_Exists) ? g : nullptr;
}

// A character the font has no glyph for is reported once per font and character (the table
// keeps the first 256 such pairs; later ones are still drawn as nothing, unreported).
void ReportMissingGlyph(const RZFont* font, char16_t c) {
    struct Reported {
        uint32_t font;
        char16_t c;
    };
    static Reported sReported[256];
    static uint32_t suiReported = 0;
    const uint32_t crc = font->GetCRC();
    for (uint32_t i = 0; i < suiReported; ++i)
        if (sReported[i].font == crc && sReported[i].c == c) return;
    if (suiReported == sizeof sReported / sizeof sReported[0]) return;
    sReported[suiReported++] = {crc, c};
    VK_LOG("text", "missing glyph U+%04X in font %08X", unsigned(c), crc);
}

// 0 stands for proportional spacing; a positive value gives every character a cell of that width
// before scaling.
float FixedWidth(const TextInfo* info) { return info && info->pStyle ? info->pStyle->GetFixedWidth() : 0.0f; }

// Advance of a glyph; a missing glyph takes the last advance found (`last`, pixels of the glyph).
float GlyphAdvance(const TextRenderStruct* st, const TextInfo* info, float hscale, char16_t c, float& last) {
    const float k = st->fUnitX * hscale;
    const float f = FixedWidth(info);
    // The last width is kept up to date even with a fixed pitch, though only the proportional case
    // below uses it.
    if (const RZFontChar* g = FindGlyph(st->pFont, c)) last = g->fWidth * k;
    if (f > 0.0f) return st->fCharSpacing + f * k;
    return st->fCharSpacing + last;
}

// With a fixed pitch a space fills the same cell as a glyph and the passed advance is ignored, so
// justification does not stretch the spaces of such a font.
float SpaceAdvance(const TextRenderStruct* st, const TextInfo* info, float hscale, float space) {
    const float f = FixedWidth(info);
    return f > 0.0f ? st->fCharSpacing + f * st->fUnitX * hscale : space;
}

// Skips up to n argument characters, stopping at a terminator.
uint32_t SkipArgs(const char16_t* p, uint32_t n) {
    // A colour code cut short by the end of the string yields fewer than n, so the callers land on
    // the terminator and not beyond it.
    uint32_t i = 0;
    while (i < n && p[i]) ++i;
    return i;
}

// Maps 0..1 to one byte: 0.5 gives 128. The upper test is needed because 1.0 * 256 is 256, which
// would spill into the neighbouring component once shifted into the colour word.
uint32_t Pack(float v) {
    if (v >= 0.99998f) return 255;
    if (v <= 0.0f) return 0;
    return uint32_t(std::floor(v * 256.0f));
}

}  // namespace

void HUDTxtMgrBC::FillTextRenderStruct(HUDRenderChar* buffer, uint32_t capacity, TextRenderStruct& st,
                                       const TextInfo* info) {
    st = TextRenderStruct();
    const float x = info->fRect[0], y = info->fRect[1], w = info->fRect[2], h = info->fRect[3];
    // Margins are fractions of the box, not pixels: x 100, width 200 and side margins of 0.1 leave
    // 120 to 280.
    st.fLeft = x + info->fMargins[0] * w;
    st.fRight = x + w - info->fMargins[2] * w;
    st.fTop = y + info->fMargins[1] * h;
    st.fBottom = y + h - info->fMargins[3] * h;
    st.fPenX = st.fLeft;
    st.fPenY = st.fTop;
    st.fLowest = st.fTop;
    // With a null buffer the end and the limit are both null, so OutputLine stores nothing while
    // pen and line metrics are still worked out.
    st.pBegin = st.pEnd = st.pLineStart = buffer;
    // One record stays free for the end marker.
    st.pLimit = buffer ? buffer + (capacity ? capacity - 1 : 0) : nullptr;
    st.pFont = info->pStyle ? info->pStyle->GetFont() : nullptr;
    st.fUnitX = info->fUnitX;
    st.fUnitY = info->fUnitY;
    if (st.pFont) {
        st.fLineHeight = st.fBaseLineHeight = st.pFont->GetLineHeight() * info->fScaleY * info->fUnitY;
        st.uiPages = st.pFont->GetPageTableSize();
    }
    st.fSpaceAdvance = info->fSpaceWidth * info->fScaleX * info->fUnitX;
    st.fCharSpacing = info->fCharSpacing * info->fScaleX * info->fUnitX;
    // Each text starts with an empty colour stack.
    muiColorStackDepth = 0;
}

uint32_t HUDTxtMgrBC::ComputeText(HUDRenderChar* buffer, uint32_t capacity, const char16_t* text, uint32_t& count,
                                  const TextInfo* info, float& height) {
    TextRenderStruct st;
    FillTextRenderStruct(buffer, capacity, st, info);
    float h = 0.0f;
    if (text) PrintString(text, &st, info, h);
    // The height is added to what the caller passes in, so the caller must initialise it.
    height += h;
    count = st.uiCount;
    if (capacity && buffer) st.pEnd->uiGlyph = 0xFFFFFFFFu;
    // The size in bytes covers the records plus four bytes for the end marker, whose glyph field
    // alone is set.
    return uint32_t((st.pEnd - st.pBegin) * sizeof(HUDRenderChar)) + 4;
}

// Returns how many characters the next line uses up, including codes, a closing newline and the
// spaces at the break. With glyphs and spaces 10 wide, no character spacing and 60 available, "aaa
// bbb ccc" first breaks after "aaa": the width is 30 and the result 4, so the next line starts at
// "bbb".
uint32_t HUDTxtMgrBC::GetLine(const char16_t* text, float& width, TextRenderStruct* st, float hscale,
                              float& spaceAdvance, bool justify, const TextInfo* info, bool wrap, uint32_t* controls) {
    spaceAdvance = st->fSpaceAdvance;
    width = 0.0f;
    if (!st->pFont) return 0;
    // The small tolerance lets a line exactly as wide as the box pass despite rounding. Without
    // wrapping the limit is so large that only a newline or the terminator ends the line.
    const float L = wrap ? st->fRight - st->fLeft + 0.001f : FLT_MAX;
    const float s = st->fCharSpacing;
    float x = 0.0f, breakWidth = 0.0f, last = 0.0f;
    uint32_t breaks = 0, breakIndex = 0, gaps = 0, n = 0, c = 0;
    bool glyphSeen = false;
    const char16_t* p = text;
    for (;;) {
        const char16_t ch = *p;
        if (ch == kHUDTxt_PushColor) {
            const uint32_t k = SkipArgs(p + 1, 4);
            c += 1 + k, p += 1 + k;
        } else if (ch == kHUDTxt_PopColor || ch == kHUDTxt_PopAltColor) {
            c += 1, ++p;
        } else if (ch == kHUDTxt_PushAltColor) {
            const uint32_t k = SkipArgs(p + 1, 1);
            c += 1 + k, p += 1 + k;
        } else if (ch == 0 || ch == u'\n') {
            if (x <= L) {
                // The end of the text is a break only if the last word fits; otherwise the line
                // falls back to the last space that did.
                breakWidth = x;
                if (n > 0) ++breaks;
                if (ch == u'\n') ++n;
                breakIndex = n + c;
            }
            // The last line of a paragraph keeps its normal spaces instead of being stretched to
            // the margin.
            justify = false;
            break;
        } else if (ch == u' ') {
            // The character spacing after the last glyph is taken off, since it is not visible at
            // the end of a line.
            if (x - s <= L) {
                breakWidth = x;
                if (n > 0) ++breaks;
                breakIndex = n + c;
                ++gaps;
            }
            ++n, ++p;
            x += SpaceAdvance(st, info, hscale, st->fSpaceAdvance);
            // Overflow is noticed only at a space, so a word wider than the line is not split:
            // with no earlier break it is taken whole.
            if (x - s >= L) break;
        } else if (ch == u'\t') {
            ++n, ++p;
            x += 4.0f * st->fSpaceAdvance;
        } else {
            x += GlyphAdvance(st, info, hscale, ch, last);
            ++n, ++p;
            glyphSeen = true;
        }
    }
    width = (breaks > 0 ? breakWidth : x) - (glyphSeen ? s : 0.0f);
    uint32_t j = breaks > 0 ? breakIndex : n + c;
    if (text[j] == u' ') {
        // The spaces at the break are not gaps between words. Taking them out of the count leaves
        // the spare room to the spaces inside the line.
        for (int64_t k = int64_t(j); k >= 0 && text[k] == u' '; --k)
            if (gaps) --gaps;
        while (text[j] == u' ') ++j;
    }
    // The room left over is shared among the gaps: 200 available, a width of 170 and 3 gaps add 10
    // to each space.
    if (justify && gaps > 0) spaceAdvance = st->fSpaceAdvance + (st->fRight - st->fLeft - width) / float(gaps);
    if (controls) *controls = c;
    return j;
}

uint32_t HUDTxtMgrBC::OutputLine(const char16_t* text, uint32_t count, float spaceAdvance, TextRenderStruct* st,
                                 const TextInfo* info) {
    if (!st->pFont) return 0;
    const float k = st->fUnitX * info->fScaleX;
    const float vs = info->fScaleY * st->fUnitY;
    const float f = FixedWidth(info);
    float last = 0.0f;
    uint32_t written = 0;
    uint32_t& d = muiColorStackDepth;
    // An argument lying beyond the line reads as 0, and only the low byte of each argument counts.
    auto arg = [&](uint32_t i) -> uint32_t { return i < count ? uint32_t(text[i]) & 0xFFu : 0u; };
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t ch = text[i];
        switch (ch) {
        case u'\t': st->fPenX += 4.0f * spaceAdvance; continue;
        case u' ': st->fPenX += SpaceAdvance(st, info, info->fScaleX, spaceAdvance); continue;
        case u'\n': continue;
        case kHUDTxt_PushColor:
            // Entry 0 is the base colour and the index stops at 7. A push beyond that changes
            // nothing, but its arguments are still skipped below so that they are not drawn.
            if (d + 1 < 8) {
                ++d;
                // The stack is written inside the caller's TextInfo despite the const, so that
                // object must not itself be defined const. The first argument goes to component 3,
                // the next three to 0 to 2.
                float* e = const_cast<TextInfo*>(info)->fColorStack[d];
                e[0] = float(arg(i + 2)) / 255.0f;
                e[1] = float(arg(i + 3)) / 255.0f;
                e[2] = float(arg(i + 4)) / 255.0f;
                e[3] = float(arg(i + 1)) / 255.0f;
            }
            i += 4;
            continue;
        case kHUDTxt_PopColor:
        case kHUDTxt_PopAltColor:
            if (d > 0) --d;
            continue;
        case kHUDTxt_PushAltColor:
            if (d + 1 < 8) {
                ++d;
                const float* a = info->fAltColors[arg(i + 1) & 3];
                std::copy(a, a + 4, const_cast<TextInfo*>(info)->fColorStack[d]);
            }
            i += 1;
            continue;
        case kHUDTxt_ShiftY:
            // Y grows downwards, so the minus sign raises the text: 255 lifts it by a full line
            // height, 0 returns it to the line. The shift stays in force until another shift code.
            st->fShiftY = -(float(arg(i + 1)) / 255.0f) * st->fLineHeight;
            i += 1;
            continue;
        case kHUDTxt_ShiftYFont: st->fShiftY = -st->pFont->GetShiftFactor() * st->fLineHeight; continue;
        default: break;
        }
        const RZFontChar* g = FindGlyph(st->pFont, ch);
        HUDRenderChar r;
        r.fX = st->fPenX;
        r.fY = st->fPenY + st->fShiftY;
        if (g) {
            // The character is split into page and index: U+0416 becomes page 4, glyph 0x16.
            // AlignY joins them again to find the glyph.
            r.uiGlyph = ch & 0xFFu;
            r.uiPage = ch >> 8;
            r.uiFlags = g->uiFlags;
            r.fY += g->fVerticalOffset * vs;
            const float* col = info->fColorStack[d];
            // Such a glyph brings its own colours, so the first three components stay at full
            // value; component 3 of the current colour still applies.
            const bool own = (g->uiFlags & RZFontChar::kFlag_OwnColours) != 0;
            r.uiColor = (Pack(own ? 1.0f : col[0]) << 24) | (Pack(own ? 1.0f : col[1]) << 16) |
                        (Pack(own ? 1.0f : col[2]) << 8) | Pack(col[3]);
            last = g->fWidth * k;
            if (f > 0.0f) {
                // The glyph is centred in its cell: a cell of 20 and a glyph of 12 move it by 4
                // units before scaling.
                r.fX += (f - g->fWidth) / 2.0f * k;
                st->fPenX += st->fCharSpacing + f * k;
            } else {
                st->fPenX += st->fCharSpacing + last;
            }
            // A negative offset reaches above the line. The largest such reach is kept, and
            // PrintString lowers the finished line by it.
            if (g->fVerticalOffset < 0.0f) st->fLineRise = std::max(st->fLineRise, -g->fVerticalOffset * vs);
            st->fLineHeight = std::max(st->fLineHeight, (g->fHeight + g->fVerticalOffset) * vs);
            st->fLowest = std::max(st->fLowest, r.fY + g->fHeight * vs);
        } else {
            ReportMissingGlyph(st->pFont, ch);
            r.uiGlyph = 0;
            // This page value marks a record without a glyph. AlignY tests for it before looking
            // the glyph up.
            r.uiPage = 0xFFFFFFFFu;
            st->fPenX += f > 0.0f ? st->fCharSpacing + f * k : st->fCharSpacing + last;
        }
        // Once the buffer is full, records are dropped but the pen and the line metrics go on, so
        // the layout continues as if there were room.
        if (st->pEnd < st->pLimit) {
            *st->pEnd++ = r;
            ++written;
        }
    }
    return written;
}

const char16_t* HUDTxtMgrBC::PrintString(const char16_t* text, TextRenderStruct* st, const TextInfo* info,
                                         float& height) {
    const char16_t* p = text;
    const bool wrap = (info->uiOptions & 1u) == 0;
    // The sum is made in 64 bits because a large first line plus the line count could wrap around
    // in 32.
    const uint64_t first = info->uiFirstLine, lastEx = uint64_t(info->uiFirstLine) + info->uiLineCount;
    for (uint32_t i = 0;; ++i) {
        float width = 0.0f, spaceAdvance = 0.0f;
        const uint32_t e = GetLine(p, width, st, info->fScaleX, spaceAdvance, info->uiAlignX == 3, info, wrap, nullptr);
        // GetLine answers 0 at the terminator or without a font, which ends the loop. A newline
        // met here is stepped over and still takes a line number.
        if (e == 0) {
            if (*p == u'\n') {
                ++p;
                continue;
            }
            break;
        }
        if (i >= first && uint64_t(i) + 1 < lastEx) {
            // The pen moves down by the height and rise of the line before, so this must come
            // before both are reset for the new line.
            if (i != 0) st->fPenY += st->fLineHeight + st->fLineRise;
            st->fLineRise = 0.0f;
            st->fLineHeight = st->fBaseLineHeight;
            const uint32_t records = OutputLine(p, e, spaceAdvance, st, info);
            float off = 0.0f;
            if (info->uiAlignX == 1) off = (st->fRight - width - st->fLeft) / 2.0f;
            if (info->uiAlignX == 2) off = st->fRight - width - st->fLeft;
            // Left and justified lines need this pass only when a glyph reached above the line;
            // their sideways offset stays 0.
            const bool shift = info->uiAlignX == 1 || info->uiAlignX == 2 ||
                               ((info->uiAlignX == 0 || info->uiAlignX == 3) && st->fLineRise != 0.0f);
            if (shift)
                for (HUDRenderChar* r = st->pLineStart; r < st->pEnd; ++r) r->fX += off, r->fY += st->fLineRise;
            if (i == 0) st->fFirstLineRise = st->fLineRise;
            st->fPenX = st->fLeft;
            st->pLineStart = st->pEnd;
            st->uiCount += records;
        }
        p += e;
    }
    AlignY(st, height, info);
    // After the whole text this points just past the terminator, otherwise to the character where
    // the layout stopped.
    return *p ? p : p + 1;
}

// Moves all records by one vertical offset and returns the distance from the highest top to the
// lowest bottom. It has to run after the last line, when the lowest point and the final pen
// position are known.
void HUDTxtMgrBC::AlignY(TextRenderStruct* st, float& height, const TextInfo* info) {
    const float vs = info->fScaleY * st->fUnitY;
    const float g = st->pFont ? st->pFont->GetDigitHeight() * vs : 0.0f;
    float dy = 0.0f;
    switch (info->uiAlignY) {
    // With the bottom at 100 and the lowest point at 40, this case moves the text by 30 and the
    // next one by 60.
    case 1: dy = (st->fBottom - st->fLowest) / 2.0f; break;
    case 2: dy = st->fBottom - st->fLowest; break;
    // Cases 3 and 4 go by the digit height on the last line instead of the lowest glyph, so
    // letters reaching below the digits do not move the text.
    case 3: dy = (st->fBottom - st->fPenY - g) / 2.0f - st->fFirstLineRise; break;
    case 4: dy = st->fBottom - st->fPenY - g - st->fFirstLineRise; break;
    default: break;
    }
    float top = st->fTop + dy, bottom = 0.0f;
    for (HUDRenderChar* r = st->pBegin; r < st->pEnd; ++r) {
        r->fY += dy;
        float b = r->fY;
        if (r->uiPage != 0xFFFFFFFFu)
            if (const RZFontChar* gl = FindGlyph(st->pFont, char16_t((r->uiPage << 8) | r->uiGlyph)))
                b += gl->fHeight * vs;
        bottom = std::max(bottom, b);
        top = std::min(top, r->fY);
    }
    height = bottom - top;
}

// Returns the width of the widest line. With wrapping, words 40 wide, spaces 10 wide, no character
// spacing and 95 available, three words give 90: the second space takes x to 100, closes the line
// at 90 and leaves 10 to start the next one.
float HUDTxtMgrBC::GetStringWidth(const char16_t* text, TextRenderStruct* st, float hscale, bool wrap,
                                  const TextInfo* info) {
    if (!text || !st->pFont) return 0.0f;
    const float L = st->fRight - st->fLeft + 0.001f;
    const float s = st->fCharSpacing;
    float x = 0.0f, breakWidth = 0.0f, maxWidth = 0.0f, last = 0.0f;
    bool glyphSeen = false;
    for (const char16_t* p = text;; ++p) {
        const char16_t ch = *p;
        if (ch == kHUDTxt_PushColor) {
            p += SkipArgs(p + 1, 4);
        } else if (ch == kHUDTxt_PushAltColor) {
            p += SkipArgs(p + 1, 1);
        } else if (ch == kHUDTxt_PopColor || ch == kHUDTxt_PopAltColor) {
        } else if (ch == u' ') {
            if (wrap && x - s <= L) breakWidth = x;
            x += SpaceAdvance(st, info, hscale, st->fSpaceAdvance);
            if (wrap && x - s >= L) {
                // No break fitted before this point, so the overlong word counts with its full
                // width.
                if (breakWidth == 0.0f) breakWidth = x;
                maxWidth = std::max(maxWidth, breakWidth);
                x -= breakWidth;
                breakWidth = x;
            }
        } else if (ch == u'\n' || ch == 0) {
            if (wrap) {
                if (x - s <= L) breakWidth = x;
                // The last word may not have fitted: then the part up to the break and the rest
                // after it are two lines, and both are compared.
                maxWidth = std::max({maxWidth, breakWidth, x - breakWidth});
            } else {
                maxWidth = std::max(maxWidth, x);
            }
            x = breakWidth = 0.0f;
            if (ch == 0) break;
        } else if (ch == u'\t') {
            x += 4.0f * st->fSpaceAdvance;
        } else {
            x += GlyphAdvance(st, info, hscale, ch, last);
            glyphSeen = true;
        }
    }
    return maxWidth - (glyphSeen ? s : 0.0f);
}
