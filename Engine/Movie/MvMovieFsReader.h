// The movie file reader: serves the demultiplexer's packets from the ring of 128 KB blocks the
// stream fills asynchronously, or from a binary-data resource already in memory.
#pragma once

#include <cstdint>

#include "Platform/Movie/MovieBackend.h"

class MVMovieBuffers;
class RZBinaryData;
class STIOStream;

// Decoding thread (after construction and Open on the main thread).
class MvMovieFsReader {
public:
    enum Flags_e : uint32_t {
        kFlag_Loop = 0x1,
        kFlag_Resource = 0x2,
    };
    static constexpr uint32_t kDefaultPacketSize = 4096;
    static constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

    MvMovieFsReader(bool loop, RZBinaryData* data);
    ~MvMovieFsReader();
    MvMovieFsReader(const MvMovieFsReader&) = delete;
    MvMovieFsReader& operator=(const MvMovieFsReader&) = delete;

    // Opens the path for reading (asynchronously; a missing file shows as a stream error).
    bool Open(const char* path);
    void Close();
    // Takes the size once known, creates the ring and lets it read.
    void UpdateStreaming();
    bool IsAllBuffersFilled() const;
    // A stream operation is still under way (the open or a block's read).
    bool IsReadPending() const;
    // The stream failed (missing file, read error).
    bool HasFailed() const;

    // The demultiplexer's calls.
    uint32_t FsReaderGetSize() const { return muiSize; }
    uint32_t FsReaderGetPosition() const { return muiPosition; }
    bool FsReaderIsEndOfData() const { return muiPosition == muiSize; }
    bool FsReaderSetPosition(uint32_t position);
    uint32_t FsReaderGetPacketSize() const { return muiPacketSize; }
    void FsReaderSetPacketSize(uint32_t size) { muiPacketSize = size == 0 ? 1 : size; }
    void FsReaderPacketAddBytesRead(uint32_t count) { muiPosition += count; }
    bool FsReaderGetPacketPtr(const uint8_t** data);

    // The callback table over this reader.
    platform::MovieReaderCallbacks GetCallbacks();
    uint32_t GetFlags() const { return muiFlags; }
    MVMovieBuffers* GetBuffers() const { return mpBuffers; }

private:
    uint32_t muiFlags = 0;
    STIOStream* mpStream = nullptr;
    MVMovieBuffers* mpBuffers = nullptr;
    uint32_t muiPacketSize = kDefaultPacketSize;
    uint32_t muiPosition = 0;
    uint32_t muiSize = kUnknownSize;
    uint8_t* mpPacket = nullptr;
    uint32_t muiPacketCapacity = 0;
    uint32_t muiBufferedStart = 0, muiBufferedEnd = 0;
    RZBinaryData* mpData = nullptr;
};

// The callbacks handed to the demultiplexer, in its order (the user pointer is the reader).
extern const platform::MovieReaderCallbacks sMvMovieFsReaderFunctions;
