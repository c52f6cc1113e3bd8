// Writers of the foliage chunk (type 24) for the tests, the fuzz seeds and the demo.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

struct PakFoliageInstance {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t foliageIndex = 0;
    uint32_t param = 0;
    float paramF = 0.0f;
    float distanceLimit = 0.0f;
    float center[3] = {0, 0, 0};
    float radius = 1.0f;
};

struct PakFoliage {
    uint32_t leadingWord = 1;
    uint32_t firstCount = 1, secondCount = 1;
    std::vector<PakFoliageInstance> instances;
    // Deliberate damage for refusal tests: a count record of this many bytes (12 when 0),
    // an instance record this many bytes short, and an instance count written in its place.
    uint32_t countRecordBytes = 0;
    uint32_t shortInstanceBytes = 0;
    int64_t instanceCountOverride = -1;
};

// Writes the chunk: the leading word, the counts, one (empty-bodied) sub-chunk per foliage
// object of each array and one per instance holding its 96-byte record.
void WriteFoliageChunk(PakWriter& w, const PakFoliage& f);

}  // namespace tools

namespace tools {

// The demo level's foliage: three objects of the first array, two of the second, and a row of
// six instances across the level.
void WriteDemoFoliage(PakWriter& w);

}  // namespace tools
