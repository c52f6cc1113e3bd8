/*
 * Bridges the demultiplexer's plain function callbacks to a reader with two sources, a streamed
 * file and a resource in memory. UpdateStreaming has to run repeatedly: it learns the size, then
 * for a file creates the ring and keeps it reading. Until the size is known, FsReaderGetPacketPtr
 * refuses every request. Reading takes two steps: FsReaderGetPacketPtr exposes the bytes at the
 * position without moving it, and FsReaderPacketAddBytesRead then advances by what was consumed. A
 * refused request leaves the position alone, so the caller can wait and ask again.
 */
#include "Engine/Movie/MvMovieFsReader.h"

#include <cstring>
#include <new>
#include <thread>

#include "Engine/Movie/MVMovieBuffers.h"
#include "Engine/Resources/RZBinaryData.h"
#include "Engine/Streaming/STFile.h"
#include "Engine/Streaming/STIOStream.h"

namespace {

MvMovieFsReader* R(void* user) { return static_cast<MvMovieFsReader*>(user); }

void FsReaderSetPacketSize(void* u, uint32_t size) { R(u)->FsReaderSetPacketSize(size); }
uint32_t FsReaderGetPacketSize(void* u) { return R(u)->FsReaderGetPacketSize(); }
bool FsReaderGetPacketPtr(void* u, const uint8_t** data) { return R(u)->FsReaderGetPacketPtr(data); }
void FsReaderPacketAddBytesRead(void* u, uint32_t count) { R(u)->FsReaderPacketAddBytesRead(count); }
uint32_t FsReaderGetSize(void* u) { return R(u)->FsReaderGetSize(); }
uint32_t FsReaderGetPosition(void* u) { return R(u)->FsReaderGetPosition(); }
bool FsReaderSetPosition(void* u, uint32_t position) { return R(u)->FsReaderSetPosition(position); }
bool FsReaderIsEndOfData(void* u) { return R(u)->FsReaderIsEndOfData(); }
// While the demultiplexer waits inside a read: let the ring progress, then nap 1 ms.
bool FsReaderWaitForData(void* u) {
    MvMovieFsReader* r = R(u);
    // Streaming runs before the failure check, so an error it brings up ends the wait at once
    // instead of after another nap.
    r->UpdateStreaming();
    if (r->HasFailed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool ResourceLoaded(RZBinaryData* data) {
    return data && data->IsSpecificSubResourcesLoaded(false) && data->GetData() != nullptr;
}

}  // namespace

const platform::MovieReaderCallbacks sMvMovieFsReaderFunctions = {
    nullptr,          FsReaderSetPacketSize, FsReaderGetPacketSize, FsReaderGetPacketPtr, FsReaderPacketAddBytesRead,
    FsReaderGetSize,  FsReaderGetPosition,   FsReaderSetPosition,   FsReaderIsEndOfData,  FsReaderWaitForData,
};

MvMovieFsReader::MvMovieFsReader(bool loop, RZBinaryData* data) : mpData(data) {
    if (loop) muiFlags |= kFlag_Loop;
    if (data) muiFlags |= kFlag_Resource;
}

MvMovieFsReader::~MvMovieFsReader() { Close(); }

bool MvMovieFsReader::Open(const char* path) {
    if (!mpStream) mpStream = new (std::nothrow) STIOStream(STIOStream::kPriority_Normal, 1);
    if (!mpStream) return false;
    // Mode 17 (read, first block ahead), and a missing movie is an error rather than fatal.
    return mpStream->OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, false, ~0u);
}

// Can run twice, since each pointer is nulled once freed; the destructor relies on this after an
// explicit Close. The ring goes before the stream because it was built over that stream.
void MvMovieFsReader::Close() {
    delete[] mpPacket;
    mpPacket = nullptr;
    muiPacketCapacity = 0;
    delete mpBuffers;
    mpBuffers = nullptr;
    if (mpStream) {
        mpStream->Close();
        delete mpStream;
        mpStream = nullptr;
    }
    muiFlags &= ~kFlag_Loop;
    muiPosition = 0;
    muiBufferedStart = muiBufferedEnd = 0;
}

void MvMovieFsReader::UpdateStreaming() {
    if (muiFlags & kFlag_Resource) {
        if (muiSize == kUnknownSize && ResourceLoaded(mpData)) muiSize = mpData->GetSize();
        return;
    }
    if (!mpStream) return;
    // The size is taken once, after the open has completed without error. A later call skips this
    // block and only drives the ring.
    if (muiSize == kUnknownSize && mpStream->GetFile() && mpStream->IsOperationCompleted() && !HasFailed()) {
        const uint64_t size = mpStream->GetSize();
        if (size != ~0ull) {
            // The comparison includes equality because 0xFFFFFFFF itself marks an unknown size;
            // the largest usable file is 0xFFFFFFFE bytes. With size 0 the position already equals
            // the end, so the demultiplexer sees end of data.
            if (size >= kUnknownSize) {
                muiSize = 0;  // too large for a movie: reads nothing
                return;
            }
            muiSize = uint32_t(size);
            mpBuffers = new (std::nothrow)
                MVMovieBuffers(mpStream, (muiFlags & kFlag_Loop) != 0, MVMovieBuffers::kBlockSize, MemoryHeaps_e(-1), false);
            if (mpBuffers && !mpBuffers->IsValid()) {
                delete mpBuffers;
                mpBuffers = nullptr;
            }
        }
    }
    if (mpBuffers) mpBuffers->UpdateBuffers();
}

// A file reader with no stream counts as failed, so waiting on a reader that was never opened
// stops.
bool MvMovieFsReader::HasFailed() const {
    if (muiFlags & kFlag_Resource) return mpData == nullptr;
    if (!mpStream) return true;
    if (mpStream->GetLastError() != kSTIOError_None) return true;
    // An asynchronous open that failed (missing file) shows in the file's status.
    if (!mpStream->GetFile() || mpStream->GetFile()->GetStatus() != kSTIOError_None) return true;
    return mpBuffers && (mpBuffers->GetFlags() & StreamRingBuffer::kFlag_StreamError);
}

bool MvMovieFsReader::IsAllBuffersFilled() const {
    if (muiFlags & kFlag_Resource) return ResourceLoaded(mpData);
    return mpBuffers && mpBuffers->IsFillBlockInUse() && mpStream->IsOperationCompleted();
}

bool MvMovieFsReader::IsReadPending() const {
    if (muiFlags & kFlag_Resource) return !ResourceLoaded(mpData) && mpData != nullptr;
    // A failed stream is not pending, even if an operation has not completed, so that nobody waits
    // for a read that cannot succeed.
    return mpStream && !HasFailed() && !mpStream->IsOperationCompleted();
}

bool MvMovieFsReader::FsReaderSetPosition(uint32_t position) {
    // A position equal to the size is accepted and means end of data. While the size is unknown,
    // no position is refused.
    if (position > muiSize) return false;
    muiPosition = position;
    // Emptying the held range makes the next packet come wholly from the ring, which restarts only
    // when its blocks do not cover the new position.
    muiBufferedStart = muiBufferedEnd = 0;
    if (mpBuffers && !mpBuffers->Covers(position)) mpBuffers->Restart(position);
    return true;
}

bool MvMovieFsReader::FsReaderGetPacketPtr(const uint8_t** data) {
    if (muiSize == kUnknownSize || muiPosition >= muiSize) return false;
    // A resource is served in place: the pointer leads straight into its memory and the packet
    // buffer is not used.
    if (muiFlags & kFlag_Resource) {
        if (!ResourceLoaded(mpData) || muiSize > mpData->GetSize()) return false;
        *data = mpData->GetData() + muiPosition;
        return true;
    }
    if (!mpBuffers) return false;
    uint32_t want = muiPacketSize;
    // The last packet is cut at the end of the file: at position 8192 of 10000 bytes, a 4096-byte
    // packet becomes 1808.
    if (want > muiSize - muiPosition) want = muiSize - muiPosition;
    // Bytes already buffered from the position on stay; the rest must be in the ring.
    uint32_t kept = 0;
    // Example: the buffer holds bytes 0 to 4096 and 1000 were consumed. With a 4096-byte packet,
    // 3096 bytes are kept and the ring must supply 1000 more, starting at 4096.
    if (muiPosition >= muiBufferedStart && muiPosition < muiBufferedEnd) kept = muiBufferedEnd - muiPosition;
    if (kept > want) kept = want;
    // Checked before the buffer is touched, so a refusal leaves the held bytes and their range
    // intact for the next try.
    if (kept < want && !mpBuffers->IsDataReadyFor(muiPosition + kept, want - kept)) return false;
    if (muiPacketCapacity < want) {
        uint8_t* grown = new (std::nothrow) uint8_t[want];
        if (!grown) return false;
        // The kept bytes move to the front of the new buffer before the old one is freed.
        if (kept) std::memcpy(grown, mpPacket + (muiPosition - muiBufferedStart), kept);
        delete[] mpPacket;
        mpPacket = grown;
        muiPacketCapacity = want;
    } else if (kept && muiPosition != muiBufferedStart) {
        // Source and destination can overlap (3096 bytes moved down by 1000), hence memmove.
        std::memmove(mpPacket, mpPacket + (muiPosition - muiBufferedStart), kept);
    }
    uint32_t held = kept;
    // One call may return less than asked, so copying goes on until the packet is full or the ring
    // gives nothing.
    while (held < want) {
        const unsigned n = mpBuffers->GetData(muiPosition + held, want - held, mpPacket + held);
        if (n == 0) break;
        held += n;
    }
    // The range is recorded even when the packet came up short, so the bytes already copied out
    // count as kept next time.
    muiBufferedStart = muiPosition;
    muiBufferedEnd = muiPosition + held;
    if (held < want) return false;
    *data = mpPacket;
    return true;
}

// The shared table holds no reader; the user pointer is set on a copy, so several readers can use
// the table at once.
platform::MovieReaderCallbacks MvMovieFsReader::GetCallbacks() {
    platform::MovieReaderCallbacks c = sMvMovieFsReaderFunctions;
    c.user = this;
    return c;
}
