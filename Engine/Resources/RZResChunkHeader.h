// RZResChunkHeader: the header sub-chunk that opens every resource library entry.
#pragma once

#include <cstdint>

class LDChunk;
class BUStream;
class PKPackage;

class RZResChunkHeader {
public:
    static constexpr uint32_t kNameSize = 64;

    // CRC 0, kind word 0, language mask all ones, empty name.
    RZResChunkHeader();

    // Reads the header chunk's payload in the layout of its version (3, 4 or 5; nothing for
    // any other version). True when the entry applies to the package's active language (a null
    // package accepts every mask). A payload shorter than its layout, or a failed read, is
    // logged and answers false so that the caller skips the entry. The name is always
    // terminated. Any thread (package loading threads).
    bool Load(LDChunk& chunk, BUStream& stream, PKPackage* package);

    // Same test as Load's answer, against a given active-language mask.
    bool AppliesTo(uint32_t activeLanguageMask) const { return (uiLanguageMask & activeLanguageMask) != 0; }

    uint32_t uiCRC;
    uint32_t uiKind;
    uint32_t uiLanguageMask;
    uint32_t uiDiscardableOffset;
    uint32_t uiKind2;
    uint32_t uiDiscardableId;
    char szName[kNameSize];
    uint32_t uiPreload;
    bool bCorrupt;  // set by Load when the payload is shorter than its layout or unreadable
};
