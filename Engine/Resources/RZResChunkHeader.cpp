// Reading of the resource header sub-chunk (versions 3, 4 and 5) and its language test.
#include "Engine/Resources/RZResChunkHeader.h"

#include <cstring>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Resources/RZLE.h"
#include "Platform/Os/Log.h"

// Decodes the fixed little-endian header of a resource entry and decides whether the entry applies
// to the active languages. The constructor's values double as the defaults for fields that a given
// layout lacks, and Load overwrites them before asking AppliesTo for the answer.
RZResChunkHeader::RZResChunkHeader()
    : uiCRC(0), uiKind(0), uiLanguageMask(0xFFFFFFFFu), uiDiscardableOffset(0), uiKind2(0),
      uiDiscardableId(0xFFFFFFFFu), szName{}, uiPreload(0), bCorrupt(false) {}

// The layouts share 8 + 12 + 64 = 84 bytes. Version 3 adds a word after the first two and version
// 5 adds one before the name, so both need 88 but cannot be read alike. For another version
// nothing is read and the fields keep their values.
bool RZResChunkHeader::Load(LDChunk& chunk, BUStream& stream, PKPackage* package) {
    const uint32_t version = chunk.GetVersion();
    uint32_t need = 0;
    switch (version) {
        case 3: need = 88; break;
        case 4: need = 84; break;
        case 5: need = 88; break;
        default: break;
    }
    if (need != 0) {
        uint8_t b[88];
        // The size is tested first, so a chunk that is too short leaves the stream where it was.
        if (chunk.GetSize() < need || stream.Read(b, need) != need || stream.Fail()) {
            VK_LOG("resource", "resource header v%u: %u payload bytes, %u needed: entry skipped",
                   version, chunk.GetSize(), need);
            bCorrupt = true;
            return false;
        }
        const uint8_t* p = b;
        uiCRC = RZReadLE32(p);
        uiKind = RZReadLE32(p + 4);
        p += 8;
        if (version == 3) {
            uiPreload = RZReadLE32(p);
            p += 4;
        } else {
            uiPreload = 0;
        }
        uiLanguageMask = RZReadLE32(p);
        uiDiscardableOffset = RZReadLE32(p + 4);
        uiKind2 = RZReadLE32(p + 8);
        p += 12;
        if (version == 5) {
            uiDiscardableId = RZReadLE32(p);
            p += 4;
        } else {
            uiDiscardableId = 0xFFFFFFFFu;
        }
        std::memcpy(szName, p, kNameSize);
        szName[kNameSize - 1] = 0;  // stored names are not trusted to be terminated
    }
    // One shared bit is enough: mask 0x6 against active 0x2 gives 0x2 and applies, against 0x1 it
    // gives 0. A mask of 0 never applies, even without a package.
    const uint32_t active = package ? package->GetActiveLanguageMask() : 0xFFFFFFFFu;
    return AppliesTo(active);
}
