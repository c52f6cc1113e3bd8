// Writers of a level package's language map, string tables, HUD window library and
// environments, shared by the demo data, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

// Language map (chunk 25): one u32 per column.
void WriteLanguageMap(PakWriter& w, const std::vector<uint32_t>& columns);

// One row of a string table: its sub-strings with their times.
struct PakStringRow {
    std::string name;                          // its CRC names the row
    std::vector<std::u16string> subs;
    std::vector<std::pair<float, float>> times;  // one per sub-string (0, 0 when missing)
    uint32_t crc = 0;                          // 0: the CRC of the name
};

// One string table and the damage a test may do to it.
struct PakStringTable {
    std::string name;
    uint32_t languageMask = 0xFFFFFFFFu;
    std::vector<PakStringRow> rows;
    uint16_t tableVersion = 4;
    int64_t declaredRows = -1;   // row count written (-1: the real one)
    int64_t declaredTotal = -1;  // total sub-string count written
    uint32_t lastRowBump = 0;    // added to the last row's sub-string count written
    uint32_t offsetBump = 0;     // added to every text offset
    bool oddText = false;        // one extra byte of text
    bool noText = false;         // the text sub-chunk is left out
};

// String table library (chunk 18, given version); declaredCount -1 writes the table count.
void WriteStringTableLibrary(PakWriter& w, const std::vector<PakStringTable>& tables, uint16_t version = 4,
                             int64_t declaredCount = -1);

// One environment of chunk 48 (each part present writes a small body of its own).
struct PakOctree;
struct ColMapData;
struct NavMeshData;

struct PakEnvironment {
    std::string name;
    uint32_t languageMask = 0xFFFFFFFFu;
    bool octree = true;
    bool badOctree = false;              // the octree's root names a child past its node block
    const PakOctree* octreeData = nullptr;  // written in place of the courtyard octree
    bool collisionMap = true;
    std::string collisionFixture = "flat";  // the collision map's fixture (MakeColMapFixture)
    const ColMapData* collisionData = nullptr;  // written in place of the fixture
    bool soundOcclusion = true;
    const std::vector<uint8_t>* soundOcclusionBody = nullptr;  // the whole chunk body (else an empty map)
    bool navMesh = true;
    const NavMeshData* navMeshData = nullptr;  // written in place of the courtyard's
    std::vector<uint32_t> occluderCRCs;  // one occluder each (sub-chunk 3005 when not empty)
    int64_t crcTableEntries = -1;        // entries written in the CRC table (-1: one per occluder)
    int64_t badOccluder = -1;            // this occluder gets vertex count 5 (-1: none)
    std::vector<uint32_t> lightGridCRCs;  // sub-chunk 3050 when not empty
    int64_t lightGridBodies = -1;         // grid sub-chunks written (-1: one per CRC)
};

// Environments (chunk 48); declaredCount -1 writes the environment count.
void WriteEnvironments(PakWriter& w, const std::vector<PakEnvironment>& environments, int64_t declaredCount = -1);
// Light grids of environment 0 (chunk 46): {header, body} per grid name.
void WriteEnvironmentLightGrids(PakWriter& w, const std::vector<std::string>& grids);

// One variant of a HUD window (a window sub-chunk).
struct PakHUDWindow {
    uint32_t flags = 0x1;              // record flags (0x10: the wide-screen variant)
    uint32_t screen = 0;
    uint32_t parent = 0xFFFFFFFFu;
    float position[4] = {0.0f, 0.0f, 64.0f, 16.0f};
    float last = 0.0f;
    uint16_t recordVersion = 7;        // 6 with 132 bytes leaves out the last value
    uint32_t recordBytes = 136;
    bool text = false;
    uint32_t textFlags = 0;
    uint32_t styleCRC = 0xFFFFFFFFu;
    uint32_t stringCRC = 0xFFFFFFFFu;
    uint32_t colour = 0xFFFFFFFFu;
    bool image = false;
    uint32_t textureCRC = 0;
    bool view = false;
    uint32_t viewObjectCRC = 0xFFFFFFFFu;
    uint32_t extraPartType = 0;         // written after the announced parts when not 0
    int32_t announcedParts = -1;         // part bits written (-1: those of the parts present)
    uint32_t partBytes = 0;              // 0: each part's full size
};

// One entry of a HUD window library.
struct PakHUDEntry {
    std::string name;
    uint32_t languageMask = 0xFFFFFFFFu;
    std::vector<PakHUDWindow> variants;
    std::vector<std::pair<uint32_t, uint32_t>> refs;  // reference list (5020)
};

// HUD window library (chunk 19); declaredCount -1 writes the entry count.
void WriteHUDWindowLib(PakWriter& w, const std::vector<PakHUDEntry>& entries, int64_t declaredCount = -1);

}  // namespace tools
