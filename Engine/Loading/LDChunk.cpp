// Chunk cursor: opening top-level chunks and sub-chunks, skipping and closing them.
#include "Engine/Loading/LDChunk.h"

#include <cstdio>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDCorruptionWatch.h"
#include "Platform/Os/Log.h"

namespace {

uint64_t PosOf(BUStream& stream) { return stream.GetPos(); }

// Seeks from the beginning; true when the stream landed exactly there.
bool SeekTo(BUStream& stream, uint64_t position) {
    return stream.SetPos(position, BUStream::kOri_Begin) == position;
}

}  // namespace

// Starting closed means ReadSub finds nothing to finish in a fresh child, and Skip and Close
// succeed without a seek.
LDChunk::LDChunk()
    : muiType(0), muiVersion(0), muiReserved(0), muiSize(0), mbClosed(true), mbCorrupt(false),
      muiEndPos(0), muiCursor(0) {}

// Fields change only once all 12 bytes have arrived. They are assembled low byte first, whatever
// the host's byte order; the callers set the positions.
bool LDChunk::ReadHeader(BUStream& stream) {
    uint8_t b[kHeaderSize];
    if (stream.Read(b, kHeaderSize) != kHeaderSize) return false;
    muiType = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    muiVersion = uint16_t(b[4] | b[5] << 8);
    muiReserved = uint16_t(b[6] | b[7] << 8);
    muiSize = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    return true;
}

bool LDChunk::Read(BUStream& stream) {
    uint64_t start = PosOf(stream);
    if (!ReadHeader(stream)) return false;
    // A header at 100 with size 40 gives cursor 112 and end 152. The end is not compared with the
    // file size here; LDWalkPakTree does that itself.
    muiCursor = start + kHeaderSize;
    muiEndPos = muiCursor + muiSize;
    mbClosed = false;
    mbCorrupt = false;
    return true;
}

bool LDChunk::ReadSub(LDChunk& child, BUStream& stream) {
    uint64_t pos = PosOf(stream);
    // The caller may have read only part of the previous child, or none of it, so the stream is
    // first moved to that child's end.
    if (!child.mbClosed && pos < child.muiEndPos) {
        if (!SeekTo(stream, child.muiEndPos)) return false;
        pos = child.muiEndPos;
    }
    child.mbClosed = true;
    // The cursor equals the payload start only until the first sub-chunk is opened. With a payload
    // at 112 and a 4-byte count read, the stream stands at 116 and the cursor follows it. Later, a
    // stream that strayed is brought back to the cursor instead.
    if (pos > muiCursor && muiCursor == muiEndPos - muiSize) {
        // Before the first sub-chunk the reader may have read leading data (a count, a
        // record): the sub-chunks start where it stopped.
        muiCursor = pos;
    } else if (pos != muiCursor) {
        if (!SeekTo(stream, muiCursor)) return false;
        pos = muiCursor;
    }
    // This is the normal end of the list and marks nothing corrupt. It also keeps the subtraction
    // below from wrapping.
    if (pos >= muiEndPos) return false;
    if (muiEndPos - pos < kHeaderSize) {
        mbCorrupt = true;
        VK_LOG("loading", "chunk %u: %u bytes left at 0x%llx, too few for a sub-chunk header", unsigned(muiType),
               unsigned(muiEndPos - pos), (unsigned long long)pos);
        ReportCorruption(muiType, pos, "too few bytes left for a sub-chunk header");
        return false;
    }
    if (!child.ReadHeader(stream)) return false;
    // The sum is 64-bit, so a huge 32-bit size cannot wrap round and pass the check.
    uint64_t childEnd = pos + kHeaderSize + child.muiSize;
    if (childEnd > muiEndPos) {
        mbCorrupt = true;
        VK_LOG("loading", "chunk %u: sub-chunk %u at 0x%llx ends at 0x%llx, past its parent's end 0x%llx",
               unsigned(muiType), unsigned(child.muiType), (unsigned long long)pos, (unsigned long long)childEnd,
               (unsigned long long)muiEndPos);
        char what[80];
        std::snprintf(what, sizeof(what), "sub-chunk %u runs past its parent", unsigned(child.muiType));
        ReportCorruption(muiType, pos, what);
        return false;
    }
    child.muiCursor = pos + kHeaderSize;
    child.muiEndPos = childEnd;
    child.mbClosed = false;
    child.mbCorrupt = false;
    // The cursor moves on when the child is opened, not when it is finished, so the next sibling
    // is found however much of the child gets read.
    muiCursor = childEnd;
    return true;
}

bool LDChunk::CheckRemainingSubs(BUStream& stream) {
    LDChunk child;
    // Reusing one child makes each ReadSub seek over the payload of the one before.
    while (ReadSub(child, stream)) {
    }
    return !mbCorrupt;
}

int LDChunk::Skip(BUStream& stream) {
    // A stream already past the end stays where it is, whereas Close seeks back to the end.
    if (PosOf(stream) > muiEndPos) mbClosed = true;
    if (mbClosed) return kFinish_Skipped;
    if (!SeekTo(stream, muiEndPos)) return kFinish_SeekFailed;
    mbClosed = true;
    return kFinish_Skipped;
}

int LDChunk::Close(BUStream& stream) {
    if (mbClosed) return kFinish_InPlace;
    if (PosOf(stream) == muiEndPos) {
        mbClosed = true;
        return kFinish_InPlace;
    }
    if (!SeekTo(stream, muiEndPos)) return kFinish_SeekFailed;
    mbClosed = true;
    return kFinish_Seeked;
}

void LDChunk::ChangeOffset(uint64_t from, uint64_t to) {
    // Unsigned wraparound makes moves to a lower position work too: from 1000 to 0 turns an end of
    // 1152 into 152.
    muiEndPos += to - from;
    muiCursor += to - from;
}

void LDChunk::ReportCorruption(uint32_t chunkType, uint64_t offset, const char* what) {
    LDCorruptionWatch::Report(chunkType, offset, what);
}
