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

// One environment of chunk 48 (each part present writes a small body of its own).
struct PakEnvironment {
    std::string name;
    uint32_t languageMask = 0xFFFFFFFFu;
    bool octree = true;
    bool collisionMap = true;
    bool soundOcclusion = true;
    bool navMesh = true;
    std::vector<uint32_t> occluderCRCs;  // one occluder each (sub-chunk 3005 when not empty)
    int64_t crcTableEntries = -1;        // entries written in the CRC table (-1: one per occluder)
    std::vector<uint32_t> lightGridCRCs;  // sub-chunk 3050 when not empty
    int64_t lightGridBodies = -1;         // grid sub-chunks written (-1: one per CRC)
};

// Environments (chunk 48); declaredCount -1 writes the environment count.
void WriteEnvironments(PakWriter& w, const std::vector<PakEnvironment>& environments, int64_t declaredCount = -1);
// Light grids of environment 0 (chunk 46): {header, body} per grid name.
void WriteEnvironmentLightGrids(PakWriter& w, const std::vector<std::string>& grids);

}  // namespace tools
