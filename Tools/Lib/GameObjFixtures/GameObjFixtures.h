// Writers of game object chunks (top-level type 4) and of parameter blocks, shared by the demo
// data, the tests and the logic trace tool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

// A raw sub-chunk (type, version, payload).
struct PakSubChunk {
    uint32_t type = 0;
    uint16_t version = 1;
    std::vector<uint8_t> payload;
};

// A parameter block chunk (5009): identifier, then the blob. Blob() builds a blob from its
// contents by prepending the size word.
struct PakParamBlock {
    uint32_t id = 0xFFFFFFFFu;
    std::vector<uint8_t> blob;
    static std::vector<uint8_t> Blob(const std::vector<uint8_t>& content);
};

// The logic chunk (502) of an object.
struct PakLogic {
    std::string className;      // the CRC of this name names the logic-code resource
    uint16_t version = 2;       // 1: 76-byte record without the deactivation distance
    float deactivationDistance = 0.0f;
    float visibleDelays[3] = {0.0f, 0.0f, 0.0f};  // near, middle, far delays of the visible curve
    bool hasParamBlock = false;
    PakParamBlock paramBlock;   // the instance's own block (second sub-chunk)
};

// The physics chunk (503) of an object.
struct PakPhysic {
    uint16_t version = 3;
    uint32_t bodyFlags = 0;
    float distanceA = 0.0f;
    float distanceB = 0.0f;
    float physicDistance = 0.0f;
    bool hasVolumes = false;
    uint16_t volumeVersion = 1;
    uint32_t volumeCount = 0;        // count written in the sub-chunk
    uint32_t volumeEntries = 0;      // CRC table entries actually written
    uint32_t volumeDataBytes = 0;
    std::vector<uint8_t> volumeData;  // written after the table when not empty (else zeros)
    // The table's (CRC, primitive index) entries, sorted by CRC, by which primitives are found;
    // empty: volumeEntries entries (i, 2i).
    std::vector<std::pair<uint32_t, uint32_t>> volumeTable;
};

// The zone part of a type-262 record (flags at 80, height at 84, point count at 100) and the
// points written after the record.
struct PakZone {
    uint32_t flags = 0;                        // 0x2: the zone carries a cube map
    float height = 0.0f;
    std::vector<std::array<float, 3>> points;  // x, y, z
    int64_t declaredCount = -1;                // point count written; -1: points.size()
};

// One object entry.
struct PakGameObj {
    std::string name;
    uint32_t crc = 0;                // 0: the CRC of name (objects are found by their name's CRC)
    uint32_t languageMask = 0xFFFFFFFFu;
    uint32_t type = 257;
    uint16_t infoVersion = 1;
    uint32_t recordBytes = 0;        // 0: the type's size for the version
    float position[3] = {0.0f, 0.0f, 0.0f};
    uint32_t flags = 0x1;            // 0x1 active
    uint32_t parentCRC = 0xFFFFFFFFu;
    uint32_t parentBoneCRC = 0xFFFFFFFFu;
    uint32_t copySourceCRC = 0xFFFFFFFFu;  // word at 76 (types 257 and 259)
    bool hasLogic = false;
    PakLogic logic;
    bool hasPhysic = false;
    PakPhysic physic;
    PakZone zone;                    // type 262 only
    std::vector<uint8_t> recordTail; // whole words written over the record from offset 76
    std::vector<std::pair<uint32_t, uint32_t>> recordWords;  // (offset, u32) patched into the record
    std::vector<PakSubChunk> infoSubChunks;  // per-object sub-chunks after the record (510, 514...)
    bool hasParamBlock = false;
    PakParamBlock paramBlock;        // the object's own block (5009 after 511)
    std::vector<std::pair<uint32_t, uint32_t>> refResources;  // {type, CRC} list (5020 after 511)
};

// Record size of an information record as the engine reads it.
uint32_t GameObjRecordSize(uint32_t type, uint16_t version);
// A motion trail record sub-chunk (510) of a version, with a point count (not clamped).
PakSubChunk TrailSubChunk(uint16_t version, uint32_t pointCount, uint32_t indexWord, uint32_t flags);
// A zone cube-map sub-chunk (2604): {first value, 24 bytes} then {declared count, entries of 8
// bytes}; declaredCount -1 writes the entry count.
PakSubChunk ZoneCubeMapSubChunk(uint32_t first, uint32_t entries, int64_t declaredCount = -1);
// Writes a parameter block chunk.
void WriteParamBlock(PakWriter& w, const PakParamBlock& block);

// One entry of a parameter-block library (resources of type 21): its header, then its blocks.
struct PakParamEntry {
    PakResource header;
    std::vector<PakParamBlock> blocks;  // every 5009 chunk of the entry, in order
};
// Writes a library of parameter-block resources (library chunk 50).
void WriteParamBlockLibrary(PakWriter& w, const std::vector<PakParamEntry>& entries);
// An entry of one block (without its size word) named `name`, found by `crc`.
PakParamEntry OneBlockParamEntry(const char* name, uint32_t crc, const std::vector<uint8_t>& bytes);
// Writes a game object chunk with its leading word and one entry per object.
void WriteGameObjChunk(PakWriter& w, const std::vector<PakGameObj>& objects);

}  // namespace tools
