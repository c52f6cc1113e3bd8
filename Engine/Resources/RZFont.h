// RZFont: a bitmap font, glyphs addressed by 16-bit code through pages of 256.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

// One glyph: a rectangle of one of the font's textures and its metrics. A page is 256 of
// them, zeroed when allocated.
struct RZFontChar {
    static constexpr uint16_t kFlag_Exists = 0x8000;
    static constexpr uint16_t kFlag_OwnColours = 0x1;

    RZResource* pTexture = nullptr;  // resolved from the texture index
    uint32_t uiExtra = 0;            // kept beside the texture pointer; not used
    float fTexLeft = 0.0f, fTexTop = 0.0f, fTexRight = 0.0f, fTexBottom = 0.0f;
    float fWidth = 0.0f;           // advance and quad width
    float fHeight = 0.0f;          // quad height
    float fVerticalOffset = 0.0f;  // glyph top relative to the text line
    uint16_t uiTextureIndex = 0;
    uint16_t uiFlags = 0;
};

// The font of HUD text (resource type 7). Its textures are texture resources named by CRC,
// resolved with the package; load requests are passed on to them. Read on the main thread
// once loaded; Load runs on the package loading thread.
class RZFont : public RZResource {
    BU_POOLED_CLASS(RZFont, 16)

public:
    static constexpr uint32_t kGlyphRecordSize = 36;
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kMaxPages = 256;

    explicit RZFont(uint32_t crc) : RZResource(kRes_Font, crc) {}
    // Frees what Load built.
    ~RZFont() override;
    // Makes the pool's first chunk (4, then 4 at a time). Main thread, start-up.
    static void StaticInit();

    // Reads the header and glyph sub-chunks. Counts are checked against their sub-chunks; a
    // glyph whose code is 65,536 or more, or whose texture index is not below the texture
    // count, is skipped with a report. False when a sub-chunk is missing or short.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;
    void ResolveCRC(uint32_t package) override;
    void UnresolveCRC() override;
    void RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) override;
    void RequestSpecificSubResourcesUnload() override;
    bool IsSpecificSubResourcesLoaded(bool deep) override;

    // The glyph of a code, or null when the font has none.
    const RZFontChar* GetChar(uint16_t code) const;

    uint32_t GetPagesUsed() const { return muiPagesUsed; }
    uint32_t GetPageTableSize() const { return muiPageTableSize; }
    const RZFontChar* GetPage(uint32_t page) const { return page < muiPageTableSize ? mppPages[page] : nullptr; }
    float GetCharSpacing() const { return mfCharSpacing; }
    float GetSpaceWidth() const { return mfSpaceWidth; }
    float GetLineHeight() const { return mfLineHeight; }
    float GetDigitHeight() const { return mfDigitHeight; }
    float GetShiftFactor() const { return mfShiftFactor; }
    uint32_t GetTextureCount() const { return muiTextureCount; }
    uint32_t GetTextureCRC(uint32_t i) const { return i < muiTextureCount && mpTextureCRCs ? mpTextureCRCs[i] : 0; }
    RZResource* GetTexture(uint32_t i) const { return i < muiTextureCount && mppTextures ? mppTextures[i] : nullptr; }
    uint32_t GetVersion() const { return muiVersion; }
    uint32_t GetGlyphCount() const { return muiGlyphCount; }
    uint8_t GetHeaderFlag() const { return muiHeaderFlag; }
    uint32_t GetHeaderExtra() const { return muiHeaderExtra; }

private:
    bool ReadHeader(LDChunk& sub, BUStream& stream);
    void ReleaseTextures();

    RZFontChar** mppPages = nullptr;
    uint32_t muiPagesUsed = 0;
    uint32_t muiPageTableSize = 0;
    float mfCharSpacing = 0.0f;
    float mfSpaceWidth = 0.0f;
    float mfLineHeight = 0.0f;
    float mfDigitHeight = 0.0f;
    float mfShiftFactor = 0.0f;
    uint32_t muiTextureCount = 0;
    uint32_t* mpTextureCRCs = nullptr;
    RZResource** mppTextures = nullptr;
    uint32_t muiVersion = 0;
    uint32_t muiGlyphCount = 0;
    uint8_t muiHeaderFlag = 0;
    uint32_t muiHeaderExtra = 0;
};
