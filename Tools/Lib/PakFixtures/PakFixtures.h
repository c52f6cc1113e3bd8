// Writers of package contents (package header, package list, resource libraries) shared by
// the demo data, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

// One entry of a resource library.
struct PakResource {
    std::string name;                 // its CRC-32 is the resource's CRC unless crc is set
    uint32_t crc = 0;                 // 0: the CRC of name
    uint32_t languageMask = 0xFFFFFFFFu;
    uint16_t headerVersion = 5;       // 3, 4 or 5
    uint32_t preload = 0;             // version 3 only
    std::vector<std::pair<uint32_t, uint32_t>> refs;  // (type, CRC): a reference list chunk
    std::vector<uint8_t> body;        // payload of the body chunk
    bool hasBody = true;
    // The entry's own parameter block (5009), between the reference list and the body: the
    // unshared identifier, then this blob (its size word first); empty: none.
    std::vector<uint8_t> paramBlob;
};

// One entry of the package list.
struct PakListEntry {
    uint32_t index = 0;
    std::string name;                 // base name without directory and extension
    std::vector<uint16_t> dependencies;
};

// CRC-32 of a name as the engine computes it.
uint32_t PakCrc(const std::string& name);

// Package header (chunk 17): index, user-and-time and information texts.
void WritePackageHeader(PakWriter& w, uint32_t index, const std::string& userTime, const std::string& info);
// Package list (chunk 56): one 152-byte sub-chunk per entry.
void WritePackageList(PakWriter& w, const std::vector<PakListEntry>& entries);
// A resource header sub-chunk of the given version.
void WriteResourceHeader(PakWriter& w, const PakResource& r);
// A resource library chunk: count sub-chunk (declaredCount, or the entry count when negative),
// the entries, then an auto-preload list when one is given.
void WriteLibrary(PakWriter& w, uint32_t chunkType, const std::vector<PakResource>& entries,
                  int64_t declaredCount = -1, const std::vector<uint32_t>* autoPreload = nullptr);
// The 60-byte body of a logic-code entry naming a class.
std::vector<uint8_t> LogicCodeBody(const std::string& className);
// A logic-code entry for a class (its name is also the resource name).
PakResource LogicResource(const std::string& className, uint32_t languageMask = 0xFFFFFFFFu);
// The start of the streamed data area (chunk 38), which ends the top-level walk.
void WriteStreamedDataStart(PakWriter& w);

}  // namespace tools
