// Text-style resources: the record by version, colours, the font reference, measuring.
#include "Engine/Resources/RZTextStyle.h"


#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Turns a packed text-style record into the colours, scale and spacing that text is drawn with,
// and measures strings from them. Load first drops the font held by an earlier load, then takes a
// counted reference to the new one, which Unload gives back. The effective getters choose between
// the style's own values and the font's, and MeasureString builds on them.
BU_POOLED_CLASS_DEFINE(RZTextStyle, 16);

namespace {
// Unpacks ARGB into RGBA floats from 0 to 1: 0xFF804000 gives about 0.502, 0.251, 0, 1.
void Colour(uint32_t argb, float* out) {
    const float k = 1.0f / 255.0f;
    out[0] = float((argb >> 16) & 0xFF) * k;
    out[1] = float((argb >> 8) & 0xFF) * k;
    out[2] = float(argb & 0xFF) * k;
    out[3] = float(argb >> 24) * k;
}
}  // namespace

RZTextStyle::~RZTextStyle() { Unload(); }

void RZTextStyle::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(32, 8);
}

bool RZTextStyle::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    if (chunk.IsClosed()) return false;
    muiVersion = chunk.GetVersion();
    LDChunk sub;
    uint8_t b[52];
    if (!chunk.ReadSub(sub, stream)) {
        VK_LOG("resource", "text style %08X: no record", GetCRC());
        return false;
    }
    // The sub-chunk's version, not the outer chunk's, sets the record size; only version 2 lacks
    // the last float.
    const uint32_t need = sub.GetVersion() == 2 ? 48 : 52;
    if (sub.GetSize() < need || stream.Read(b, need) != need || stream.Fail()) {
        VK_LOG("resource", "text style %08X: record v%u shorter than %u bytes", GetCRC(), sub.GetVersion(), need);
        return false;
    }
    // Other flag bits are dropped, so 0x7 is kept as 0x3.
    muiFlags = RZReadLE32(b) & (kFlag_OwnSpacing | kFlag_OwnSpaceWidth);
    const uint32_t fontCRC = RZReadLE32(b + 4);
    mpFont = gpResourceMgrPtr ? static_cast<RZFont*>(gpResourceMgrPtr->GetResourceByCRC(kRes_Font, fontCRC)) : nullptr;
    // A missing font does not fail the load; the style then measures every string as 0.
    if (!mpFont) VK_LOG("resource", "text style %08X: font %08X not loaded", GetCRC(), fontCRC);
    muiLayout0 = RZReadLE32(b + 8);
    muiLayout1 = RZReadLE32(b + 12);
    Colour(RZReadLE32(b + 16), mafColour);
    mfScaleX = RZReadLEF32(b + 20);
    mfScaleY = RZReadLEF32(b + 24);
    mfShadowOffsetX = RZReadLEF32(b + 28);
    mfShadowOffsetY = RZReadLEF32(b + 32);
    Colour(RZReadLE32(b + 36), mafShadowColour);
    mfSpacing = RZReadLEF32(b + 40);
    mfSpaceWidth = RZReadLEF32(b + 44);
    // A 48-byte record leaves these bytes of b unset; 0 turns fixed width off.
    mfFixedWidth = need == 52 ? RZReadLEF32(b + 48) : 0.0f;
    return true;
}

void RZTextStyle::Unload() {
    if (mpFont) mpFont->Release();
    mpFont = nullptr;
}

float RZTextStyle::GetEffectiveSpacing() const {
    if (muiFlags & kFlag_OwnSpacing) return mfSpacing;
    return mpFont ? mpFont->GetCharSpacing() : 0.0f;
}

float RZTextStyle::GetEffectiveSpaceWidth() const {
    if (muiFlags & kFlag_OwnSpaceWidth) return mfSpaceWidth;
    return mpFont ? mpFont->GetSpaceWidth() : 0.0f;
}

// With spacing 1, space width 5 and glyph widths 10 and 8, "A B" gives 11 + 5 + 9 - 1 = 24.
float RZTextStyle::MeasureString(const char16_t* text) const {
    if (!text || !mpFont) return 0.0f;
    const float s = GetEffectiveSpacing();
    const float space = mfFixedWidth > 0.0f ? mfFixedWidth : GetEffectiveSpaceWidth();
    float x = 0.0f;
    float lastAdvance = 0.0f;
    bool glyphSeen = false;
    for (const char16_t* c = text; *c; ++c) {
        if (*c == u' ') {
            x += space;
            continue;
        }
        // A code without a glyph keeps the previous advance, or 0 when no glyph came before it.
        if (const RZFontChar* g = mpFont->GetChar(uint16_t(*c))) lastAdvance = g->fWidth;
        x += s + (mfFixedWidth > 0.0f ? mfFixedWidth : lastAdvance);
        glyphSeen = true;
    }
    return x - (glyphSeen ? s : 0.0f);
}
