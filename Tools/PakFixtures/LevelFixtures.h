// Writers of a level package's language map, string tables, HUD window library and
// environments, shared by the demo data, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/PakWriter/PakWriter.h"

namespace tools {

// Language map (chunk 25): one u32 per column.
void WriteLanguageMap(PakWriter& w, const std::vector<uint32_t>& columns);

// One row of a string table: its sub-strings with their times.
struct PakStringRow {
    std::string name;                          // its CRC names the row
    std::vector<std::u16string> subs;
    std::vector<std::pair<float, float>> times;  // one per sub-string (0, 0 when missing)
};

// One string table and the damage a test may do to it.
struct PakStringTable {
    std::string name;
    uint32_t languageMask = 0xFFFFFFFFu;
    std::vector<PakStringRow> rows;
    uint16_t tableVersion = 4;
    int64_t declaredRows = -1;   // row count written (-1: the real one)
    int64_t declaredTotal = -1;  // total sub-string count written
    uint32_t offsetBump = 0;     // added to every text offset
    bool oddText = false;        // one extra byte of text
    bool noText = false;         // the text sub-chunk is left out
};

// String table library (chunk 18, given version); declaredCount -1 writes the table count.
void WriteStringTableLibrary(PakWriter& w, const std::vector<PakStringTable>& tables, uint16_t version = 4,
                             int64_t declaredCount = -1);

}  // namespace tools
