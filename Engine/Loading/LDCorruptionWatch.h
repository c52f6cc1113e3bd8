// LDCorruptionWatch: collects the damage chunk readers find in a file, at any depth.
#pragma once

#include <cstdint>

// Open on a thread for the time of a read: the first corruption reported on that thread
// (LDChunk::ReportCorruption, which ReadSub calls for a sub-chunk past its parent) is kept. Watches
// nest: a report reaches every open watch of the thread, so a loader can watch its own chunk
// while the package load watches the whole file. A local of the reading function; one thread.
class LDCorruptionWatch {
public:
    LDCorruptionWatch();
    ~LDCorruptionWatch();
    LDCorruptionWatch(const LDCorruptionWatch&) = delete;
    LDCorruptionWatch& operator=(const LDCorruptionWatch&) = delete;

    bool Found() const { return mbFound; }
    // The chunk the damage was found in, the stream offset of the damage, what is wrong.
    uint32_t GetChunkType() const { return muiChunkType; }
    uint64_t GetOffset() const { return muiOffset; }
    const char* GetWhat() const { return mszWhat; }

    // Records the damage in every open watch of the calling thread that has none yet.
    static void Report(uint32_t chunkType, uint64_t offset, const char* what);

private:
    LDCorruptionWatch* mpOuter;
    bool mbFound = false;
    uint32_t muiChunkType = 0;
    uint64_t muiOffset = 0;
    char mszWhat[96] = {};
};
