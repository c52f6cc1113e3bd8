// Font resources: header versions, glyph pages, digit height, texture references.
#include "Engine/Resources/RZFont.h"

#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Builds a bitmap font from a header sub-chunk and a glyph sub-chunk, and looks glyphs up by
// 16-bit code. Load puts the glyphs into pages of 256 that exist only where a code was found, then
// moves them vertically so that the digit 0 sits on the line. ResolveCRC later turns the stored
// texture CRCs into held resources and copies those pointers into the glyphs. UnresolveCRC undoes
// that step alone, while Unload also frees the pages and name tables. Requests for streamed data
// go to the resolved textures, so they reach nothing before ResolveCRC has run.
BU_POOLED_CLASS_DEFINE(RZFont, 16);

RZFont::~RZFont() { Unload(); }

void RZFont::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(4, 4);
}

// Reads the fixed record and then the texture names that follow it. The two counts are stored only
// at the end, so after a failure muiTextureCount is still 0 and Unload just frees the arrays.
bool RZFont::ReadHeader(LDChunk& sub, BUStream& stream) {
    const uint32_t v = sub.GetVersion();
    // The record is 24 bytes in version 4, 36 in version 5 and 32 in the others. The first 24
    // bytes have the same layout in all of them.
    const uint32_t recordSize = v == 4 ? 24 : v == 5 ? 36 : 32;
    uint8_t b[36];
    if (sub.GetSize() < recordSize || stream.Read(b, recordSize) != recordSize || stream.Fail()) {
        VK_LOG("resource", "font %08X: header v%u shorter than %u bytes", GetCRC(), v, recordSize);
        return false;
    }
    const uint32_t glyphs = RZReadLE32(b);
    const uint32_t textures = RZReadLE32(b + 4);
    // Dividing the room that is left avoids an overflowing product: a version 4 header of 40 bytes
    // has 16 left, so at most 4 names.
    if (textures > (sub.GetSize() - recordSize) / 4) {
        VK_LOG("resource", "font %08X: %u texture names do not fit the header", GetCRC(), textures);
        return false;
    }
    mfCharSpacing = RZReadLEF32(b + 8);
    mfSpaceWidth = RZReadLEF32(b + 12);
    mfLineHeight = RZReadLEF32(b + 16);
    mfShiftFactor = RZReadLEF32(b + 20);
    // Version 4 stores no flags word. The default of 1 has bit 1 clear, so muiHeaderFlag becomes
    // 0; a stored value of 3 would give 1.
    uint32_t flags = 1;
    muiHeaderExtra = 0;
    if (v == 5) {
        flags = RZReadLE32(b + 28);
        muiHeaderExtra = RZReadLE32(b + 32);
    } else if (v != 4) {
        flags = RZReadLE32(b + 24);
        muiHeaderExtra = RZReadLE32(b + 28);
    }
    muiHeaderFlag = uint8_t((flags >> 1) & 1);
    mpTextureCRCs = textures ? new (std::nothrow) uint32_t[textures] : nullptr;
    // The trailing parentheses null the entries, which ResolveCRC and ReleaseTextures read as "not
    // held".
    mppTextures = textures ? new (std::nothrow) RZResource*[textures]() : nullptr;
    if (textures && (!mpTextureCRCs || !mppTextures)) return false;
    for (uint32_t i = 0; i < textures; ++i) {
        uint8_t c[4];
        if (stream.Read(c, 4) != 4 || stream.Fail()) return false;
        mpTextureCRCs[i] = RZReadLE32(c);
    }
    muiGlyphCount = glyphs;
    muiTextureCount = textures;
    return true;
}

bool RZFont::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    if (chunk.IsClosed()) return false;
    muiVersion = chunk.GetVersion();
    LDChunk header, glyphs;
    if (!chunk.ReadSub(header, stream) || !ReadHeader(header, stream) || !chunk.ReadSub(glyphs, stream)) {
        VK_LOG("resource", "font %08X: header or glyph sub-chunk missing", GetCRC());
        Unload();
        return false;
    }
    if (muiGlyphCount > glyphs.GetSize() / kGlyphRecordSize) {
        VK_LOG("resource", "font %08X: %u glyphs do not fit %u bytes", GetCRC(), muiGlyphCount, glyphs.GetSize());
        Unload();
        return false;
    }
    const bool wideIndex = glyphs.GetVersion() < 4;
    // Covers every possible high byte of a 16-bit code. Load owns these pages until they are
    // copied into mppPages.
    RZFontChar* pages[kMaxPages] = {};
    uint32_t highest = 0;
    bool any = false;
    for (uint32_t i = 0; i < muiGlyphCount; ++i) {
        uint8_t b[kGlyphRecordSize];
        // Leaves the loop instead of returning, so the pages already made still reach mppPages,
        // where Unload can free them. The stream's state decides the result at the end.
        if (stream.Read(b, kGlyphRecordSize) != kGlyphRecordSize || stream.Fail()) break;
        RZFontChar g;
        if (wideIndex) {
            const uint32_t index = RZReadLE32(b);
            g.uiTextureIndex = uint16_t(index);
            g.uiFlags = 0;
            // Plain truncation would turn index 0x10002 into texture 2; 0xFFFF keeps it from
            // passing as a small valid index.
            if (index > 0xFFFFu) g.uiTextureIndex = 0xFFFFu;
        } else {
            g.uiTextureIndex = RZReadLE16(b);
            g.uiFlags = RZReadLE16(b + 2);
        }
        g.uiFlags |= RZFontChar::kFlag_Exists;
        g.fTexLeft = RZReadLEF32(b + 4);
        g.fTexTop = RZReadLEF32(b + 8);
        g.fTexRight = RZReadLEF32(b + 12);
        g.fTexBottom = RZReadLEF32(b + 16);
        const uint32_t code = RZReadLE32(b + 20);
        // The file's value is measured against the line height: a line of 20 and a stored 16 give
        // an offset of 4.
        g.fVerticalOffset = mfLineHeight - RZReadLEF32(b + 24);
        g.fWidth = RZReadLEF32(b + 28);
        g.fHeight = RZReadLEF32(b + 32);
        if (code > 0xFFFFu || g.uiTextureIndex >= muiTextureCount) {
            VK_LOG("resource", "font %08X: glyph %u (code %u, texture %u of %u) skipped", GetCRC(), i, code,
                   g.uiTextureIndex, muiTextureCount);
            continue;
        }
        // Code 0x0141 goes to page 1, slot 0x41. A code that occurs twice keeps its last record.
        const uint32_t page = code >> 8;
        if (!pages[page]) {
            pages[page] = new (std::nothrow) RZFontChar[kPageSize]();
            if (!pages[page]) break;
            ++muiPagesUsed;
        }
        pages[page][code & 0xFF] = g;
        if (page > highest) highest = page;
        any = true;
    }
    // The table ends at the highest page in use, and gaps stay null. The any flag tells a font
    // with only page 0 from one without glyphs.
    muiPageTableSize = any ? highest + 1 : 0;
    if (muiPageTableSize) {
        mppPages = new (std::nothrow) RZFontChar*[muiPageTableSize]();
        if (!mppPages) {
            for (RZFontChar* p : pages) delete[] p;
            muiPagesUsed = muiPageTableSize = 0;
            return false;
        }
        for (uint32_t p = 0; p < muiPageTableSize; ++p) mppPages[p] = pages[p];
    }
    mfDigitHeight = mfLineHeight;
    if (muiPageTableSize && mppPages[0]) {
        const RZFontChar& zero = mppPages[0][0x30];
        if (zero.uiFlags & RZFontChar::kFlag_Exists) {
            if (zero.fHeight != 0.0f) mfDigitHeight = zero.fHeight;
            // This must be a copy: the loop below also changes the digit 0 itself, and through the
            // reference every glyph after it would be moved by 0.
            const float offset = zero.fVerticalOffset;
            if (offset != 0.0f) {
                for (uint32_t p = 0; p < muiPageTableSize; ++p) {
                    if (!mppPages[p]) continue;
                    for (uint32_t c = 0; c < kPageSize; ++c) {
                        RZFontChar& g = mppPages[p][c];
                        // With an offset of 4 for the digit 0, a glyph at 6 moves to 2 and the
                        // digit itself to 0.
                        if (g.uiFlags & RZFontChar::kFlag_Exists) g.fVerticalOffset -= offset;
                    }
                }
            }
        }
    }
    return !stream.Fail();
}

// Gives back the held textures but keeps the array and the CRCs, so ResolveCRC can fill it again.
void RZFont::ReleaseTextures() {
    if (!mppTextures) return;
    for (uint32_t i = 0; i < muiTextureCount; ++i) {
        if (mppTextures[i]) mppTextures[i]->Release();
        mppTextures[i] = nullptr;
    }
}

void RZFont::Unload() {
    // Must come first, because it needs both the array and the count that are cleared below.
    ReleaseTextures();
    delete[] mpTextureCRCs;
    delete[] mppTextures;
    mpTextureCRCs = nullptr;
    mppTextures = nullptr;
    muiTextureCount = 0;
    for (uint32_t p = 0; p < muiPageTableSize; ++p) delete[] mppPages[p];
    delete[] mppPages;
    mppPages = nullptr;
    muiPagesUsed = 0;
    muiPageTableSize = 0;
}

const RZFontChar* RZFont::GetChar(uint16_t code) const {
    const uint32_t page = code >> 8;
    if (page >= muiPageTableSize || !mppPages[page]) return nullptr;
    const RZFontChar& g = mppPages[page][code & 0xFF];
    // Pages are zeroed when made, so a slot that no record filled lacks the flag and reads as a
    // missing glyph.
    return (g.uiFlags & RZFontChar::kFlag_Exists) ? &g : nullptr;
}

void RZFont::ResolveCRC(uint32_t package) {
    RZResource::ResolveCRC(package);
    if (!mppTextures) return;
    for (uint32_t i = 0; i < muiTextureCount; ++i) {
        // An entry already held is kept, since overwriting it would lose a pointer that
        // ReleaseTextures has to give back.
        if (!mppTextures[i] && gpResourceMgrPtr) mppTextures[i] = gpResourceMgrPtr->GetResourceByCRC(kRes_Texture, mpTextureCRCs[i]);
    }
    for (uint32_t p = 0; p < muiPageTableSize; ++p) {
        if (!mppPages[p]) continue;
        for (uint32_t c = 0; c < kPageSize; ++c) {
            RZFontChar& g = mppPages[p][c];
            // The index needs no check here, as Load skipped glyphs whose index was not below the
            // texture count. The pointer is a plain copy; the hold stays with mppTextures.
            if (g.uiFlags & RZFontChar::kFlag_Exists) g.pTexture = mppTextures[g.uiTextureIndex];
        }
    }
}

void RZFont::UnresolveCRC() {
    RZResource::UnresolveCRC();
    ReleaseTextures();
    for (uint32_t p = 0; p < muiPageTableSize; ++p) {
        if (!mppPages[p]) continue;
        // The textures have just been released, so no glyph may keep its copy of the pointer.
        for (uint32_t c = 0; c < kPageSize; ++c) mppPages[p][c].pTexture = nullptr;
    }
}

void RZFont::RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) {
    if (!gpResourceMgrPtr) return;
    for (uint32_t i = 0; i < muiTextureCount; ++i) {
        if (mppTextures[i]) gpResourceMgrPtr->AcquireDiscardableData(mppTextures[i], priority, true);
    }
}

void RZFont::RequestSpecificSubResourcesUnload() {
    if (muiVersion <= 1 || !gpResourceMgrPtr) return;
    for (uint32_t i = 0; i < muiTextureCount; ++i) {
        if (mppTextures[i]) gpResourceMgrPtr->ReleaseDiscardableData(mppTextures[i], true);
    }
}

bool RZFont::IsSpecificSubResourcesLoaded(bool deep) {
    // Versions 0 and 1 count as loaded without a look at the textures. In later ones an unresolved
    // texture is passed over, so it cannot keep the font waiting.
    if (muiVersion <= 1) return true;
    for (uint32_t i = 0; i < muiTextureCount; ++i) {
        if (mppTextures[i] && !mppTextures[i]->IsResLoaded(deep)) return false;
    }
    return true;
}
