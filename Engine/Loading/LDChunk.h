// The cursor over one open chunk of a chunk file, through which every chunk reader walks data.
#pragma once

#include <cstdint>

class BUStream;

// One open chunk: its 12-byte header as read, where its payload ends and where its next
// sub-chunk starts. Owns nothing; normally a local of the reading function. A chunk is used
// by one thread at a time, with the stream it was opened on.
class LDChunk {
public:
    // Results of Skip and Close.
    enum FinishResults_e {
        kFinish_InPlace = 0,  // Close: the stream already stood at the end (or was closed)
        kFinish_Skipped = 1,  // Skip: the chunk is closed
        kFinish_Seeked = 2,   // Close: a seek to the end was needed and succeeded
        kFinish_SeekFailed = 3
    };

    static constexpr uint32_t kHeaderSize = 12;

    // A closed chunk with a zero header.
    LDChunk();

    // Opens a top-level chunk at the stream's position. False when fewer than 12 header bytes
    // arrive (the end of the chunk list).
    bool Read(BUStream& stream);

    // Opens this chunk's next sub-chunk into child, first finishing a child left unread; the
    // first sub-chunk starts where the reader stopped after the chunk's leading data. False
    // when no sub-chunk remains, on a short header or a failed seek, and when the next
    // sub-chunk (its header or its payload) would run past this chunk's end: then nothing
    // past this chunk's end is read and IsCorrupt() becomes true.
    bool ReadSub(LDChunk& child, BUStream& stream);

    // Walks the sub-chunks not read yet without reading them, so that a chunk passed over (an
    // entry for another language) is still checked: false when one runs past this chunk (then
    // IsCorrupt() is true and the damage is reported).
    bool CheckRemainingSubs(BUStream& stream);

    // Finishes the chunk without reading the rest: 1 when it is (now) closed, 3 when the seek
    // to its end failed (the chunk stays open).
    int Skip(BUStream& stream);

    // Finishes a chunk the caller believes it read whole: 0 when the stream stood at the end
    // (or the chunk was closed), 2 after a successful seek to the end, 3 when that seek failed.
    int Close(BUStream& stream);

    // Absolute stream position of the chunk's header.
    uint64_t GetStartPos() const { return muiEndPos - muiSize - kHeaderSize; }

    // Records a corruption in the calling thread's open watches (LDCorruptionWatch; ignored
    // without one): chunkType is the chunk being read, offset where the damage is. ReadSub
    // reports what it finds; loaders report data that contradicts itself (a count larger than
    // its chunk, a record too short) and then return failure.
    static void ReportCorruption(uint32_t chunkType, uint64_t offset, const char* what);

    // Moves the chunk by (to - from) so that it can be walked on a copy of its bytes elsewhere.
    void ChangeOffset(uint64_t from, uint64_t to);

    uint32_t GetType() const { return muiType; }
    uint16_t GetVersion() const { return muiVersion; }
    uint16_t GetReserved() const { return muiReserved; }
    uint32_t GetSize() const { return muiSize; }
    bool IsClosed() const { return mbClosed; }
    // Absolute stream position of the first byte after the payload.
    uint64_t GetEndPos() const { return muiEndPos; }
    // Absolute stream position of the next sub-chunk header.
    uint64_t GetCursor() const { return muiCursor; }
    // True once a sub-chunk was found running past this chunk's end: the file is corrupt.
    bool IsCorrupt() const { return mbCorrupt; }

private:
    bool ReadHeader(BUStream& stream);

    uint32_t muiType;
    uint16_t muiVersion;
    uint16_t muiReserved;
    uint32_t muiSize;
    bool mbClosed;
    bool mbCorrupt;
    uint64_t muiEndPos;
    uint64_t muiCursor;
};
