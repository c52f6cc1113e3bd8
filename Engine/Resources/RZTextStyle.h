// RZTextStyle: the look of a text: its font, colours, scale and spacing overrides.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class RZFont;

// Resource type 25. HUD text windows take from their style every value they do not set
// themselves. The font must exist when the style loads (a reference is held).
class RZTextStyle : public RZResource {
    BU_POOLED_CLASS(RZTextStyle, 16)

public:
    static constexpr uint32_t kFlag_OwnSpacing = 0x1;
    static constexpr uint32_t kFlag_OwnSpaceWidth = 0x2;

    explicit RZTextStyle(uint32_t crc) : RZResource(kRes_TextStyle, crc) {}
    ~RZTextStyle() override;
    // Makes the pool's first chunk (32, then 8 at a time). Main thread, start-up.
    static void StaticInit();

    // Reads the record (48 bytes for sub-chunk version 2, else 52). False when the sub-chunk
    // is missing or shorter than its record. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Releases the font.
    void Unload() override;

    // The character spacing and space width in force: the style's where its flags say so,
    // else the font's (0 without a font).
    float GetEffectiveSpacing() const;
    float GetEffectiveSpaceWidth() const;
    // Width of a 16-bit string at scale 1 in the font's units: each glyph advances by spacing
    // + its width, a space by the space width, a code without glyph like the previous glyph
    // (with a fixed width every glyph and space advances by it); the spacing after the last
    // glyph is not counted.
    float MeasureString(const char16_t* text) const;

    uint32_t GetVersion() const { return muiVersion; }
    RZFont* GetFont() const { return mpFont; }
    uint32_t GetHorizontalAlign() const { return muiLayout0; }
    uint32_t GetVerticalAlign() const { return muiLayout1; }
    const float* GetColour() const { return mafColour; }
    const float* GetShadowColour() const { return mafShadowColour; }
    float GetShadowOffsetX() const { return mfShadowOffsetX; }
    float GetShadowOffsetY() const { return mfShadowOffsetY; }
    float GetScaleX() const { return mfScaleX; }
    float GetScaleY() const { return mfScaleY; }
    uint32_t GetFlags() const { return muiFlags; }
    float GetSpacing() const { return mfSpacing; }
    float GetSpaceWidth() const { return mfSpaceWidth; }
    float GetFixedWidth() const { return mfFixedWidth; }

private:
    uint32_t muiVersion = 0;
    RZFont* mpFont = nullptr;
    uint32_t muiLayout0 = 0;
    uint32_t muiLayout1 = 0;
    float mafColour[4] = {};
    float mafShadowColour[4] = {};
    float mfShadowOffsetX = 0.0f;
    float mfShadowOffsetY = 0.0f;
    float mfScaleX = 0.0f;
    float mfScaleY = 0.0f;
    uint32_t muiFlags = 0;
    float mfSpacing = 0.0f;
    float mfSpaceWidth = 0.0f;
    float mfFixedWidth = 0.0f;
};
