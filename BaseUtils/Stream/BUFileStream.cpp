// Game-card file stream: drive mapping, the two 64 KB windows and their read-ahead.
#include "BaseUtils/Stream/BUFileStream.h"

#include <cctype>
#include <cstdio>
#include <new>

#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"

namespace {

// Reads a ROM file through two 64 KB windows held in one allocation. Open turns a drive path into
// an archive name, then fills the first buffer and, for a longer file, the second. UpdateBuf swaps
// to the buffer read ahead and refills the other, while SetPos reloads around a new position.
// Window start, length and cursor describe the buffer mpBuffer points to, so they change together.
// SetPath has to map a drive before Open can use it.
constexpr uint32_t kBufferAllocation = 0x20020;  // two windows and room for 32-byte alignment
constexpr uint32_t kFatalSizeQuery = 0xD8A0A001u;

uint64_t RoundUp32(uint64_t n) { return (n + 31) & ~uint64_t(31); }

}  // namespace

char BUFileStream::szDriveMappingPaths[26][16];

BUFileStream::~BUFileStream() { Close(); }

void BUFileStream::SetPath(char drive, const char* path) {
    int letter = std::toupper(static_cast<unsigned char>(drive));
    if (letter < 'A' || letter > 'Z' || !path || !*path) return;
    size_t len = std::strlen(path);
    // A root of 14 characters, an added '/' and the terminator fill the 16-byte entry exactly.
    if (len >= 15) {
        VK_LOG("stream", "drive %c: mapping '%s' is too long (at most 14 characters)", letter, path);
        return;
    }
    char* entry = szDriveMappingPaths[letter - 'A'];
    std::memcpy(entry, path, len + 1);
    if (path[len - 1] != '/') {
        entry[len] = '/';
        entry[len + 1] = 0;
    }
}

bool BUFileStream::Open(const char* path, Acc access) {
    Close();
    if (!path) {
        mbFail = 1;
        return false;
    }
    int drive = 'D';
    const char* rest = path;
    if (path[0] && path[1] == ':') {
        drive = std::toupper(static_cast<unsigned char>(path[0]));
        rest = path + 2;
    }
    if (drive < 'A' || drive > 'Z' || szDriveMappingPaths[drive - 'A'][0] == 0) {
        VK_LOG("stream", "cannot open '%s': drive not mapped", path);
        mbFail = 1;
        return false;
    }
    // The mapped root already ends in '/', so one leading separator is dropped: with D mapped to
    // /Data/, D:/a.bin becomes ROM:/Data/a.bin.
    if (*rest == '/' || *rest == '\\') ++rest;
    char name[kMaxPath];
    int n = std::snprintf(name, sizeof(name), "ROM:%s%s", szDriveMappingPaths[drive - 'A'], rest);
    if (n < 0 || unsigned(n) >= sizeof(name)) {
        VK_LOG("stream", "cannot open '%s': name too long", path);
        mbFail = 1;
        return false;
    }
    if (!mFile.Open(name)) {
        VK_LOG("stream", "cannot open '%s' (%s)", path, name);
        mbFail = 1;
        return false;
    }
    mpRawBuffer = new (std::nothrow) uint8_t[kBufferAllocation];
    if (!mpRawBuffer) {
        VK_LOG("stream", "cannot open '%s': no memory for its buffers", path);
        // The open flag is not set yet, so Close would skip the file; it has to be closed here.
        mFile.Close();
        mbFail = 1;
        return false;
    }
    // Rounds up to a 32-byte boundary: an address ending in 0x08 gains 24, and the outer mask
    // turns the 32 of an aligned one into 0. At most 31 of the 32 spare bytes are used.
    mpBufferA = mpRawBuffer + ((32 - (reinterpret_cast<uintptr_t>(mpRawBuffer) & 31)) & 31);
    mpBufferB = mpBufferA + kWindowSize;
    muiCurrentBuffer = 0;
    muiFlags |= kFlag_Open;
    uint64_t size = 0;
    if (!mFile.GetSize(&size)) VK_FATAL(kFatalSizeQuery, "size query of an open ROM file failed");
    // Cleared before the first reads, so that a failure in ReadWindow stays recorded.
    mbFail = 0;
    muiSize = size;
    muiWindowStart = 0;
    muiWindowLength = size < kWindowSize ? uint32_t(size) : kWindowSize;
    muiCursor = 0;
    ReadWindow(mpBufferA, 0);
    if (size > kWindowSize) ReadWindow(mpBufferB, kWindowSize);
    mpBuffer = mpBufferA;
    muiAccess = access;
    return true;
}

void BUFileStream::Close() {
    if (muiFlags & kFlag_Open) {
        mFile.Close();
        muiFlags &= ~kFlag_Open;
        delete[] mpRawBuffer;
        mpRawBuffer = mpBufferA = mpBufferB = nullptr;
    }
    // Nothing may be read from the freed buffers afterwards.
    mpBuffer = nullptr;
    muiSize = muiWindowStart = 0;
    muiWindowLength = muiCursor = 0;
    muiAccess = kAcc_Closed;
}

bool BUFileStream::Exists(const char* path, bool bFlag) {
    (void)bFlag;
    if (!path) return false;
    char name[kMaxPath];
    int n = std::snprintf(name, sizeof(name), "ROM:/%s", path);
    if (n < 0 || unsigned(n) >= sizeof(name)) return false;
    platform::RomFile file;
    return file.Open(name);
}

void BUFileStream::ReadWindow(uint8_t* dst, uint64_t start) {
    uint64_t rest = muiSize - start;
    // The last window is requested in whole 32-byte units but judged by its real length: with 100
    // bytes left, want is 128 and need is 100. The rounded size still fits, as it cannot exceed
    // the window.
    uint32_t want = rest < kWindowSize ? uint32_t(RoundUp32(rest)) : kWindowSize;
    uint32_t need = rest < kWindowSize ? uint32_t(rest) : kWindowSize;
    uint32_t got = 0;
    bool ok = mFile.Seek(start) && mFile.Read(dst, want, &got);
    if (!ok || got < need) {
        VK_LOG("stream", "read of %u bytes at %llu failed (%u read)", need, (unsigned long long)start, got);
        if (got < need) std::memset(dst + got, 0, need - got);
        mbFail = 1;
    }
}

void BUFileStream::UpdateBuf(bool bWait) {
    (void)bWait;
    if (!(muiFlags & kFlag_Open)) return;
    // The last window, or an empty file: nothing moves, and the cursor stays where it was.
    if (muiWindowStart + muiWindowLength >= muiSize) return;
    muiWindowStart += muiWindowLength;
    muiWindowLength = kWindowSize;
    if (muiWindowStart + kWindowSize < muiSize) {
        // The buffer just used up takes the window after next, so this read must come before the
        // index flips. For a file of 0x28000 bytes the first call shows 0x10000 and loads 0x20000
        // here; the second only shortens the window to 0x8000 and flips.
        ReadWindow(Buffer(muiCurrentBuffer), muiWindowStart + kWindowSize);
    } else {
        muiWindowLength = uint32_t(muiSize - muiWindowStart);
    }
    muiCurrentBuffer ^= 1;
    mpBuffer = Buffer(muiCurrentBuffer);
    muiCursor = 0;
}

void BUFileStream::FlushBuf(bool bWait) { (void)bWait; }

uint64_t BUFileStream::SetPos(uint64_t position) {
    if (!(muiFlags & kFlag_Open)) return GetPos();
    // Only reading is supported, so nothing lies past the end.
    if (position > muiSize) position = muiSize;
    // The window size is a power of two, so the mask gives the window's start: position 0x12345
    // gives start 0x10000 and cursor 0x2345.
    muiWindowStart = position & ~uint64_t(kWindowSize - 1);
    uint64_t rest = muiSize - muiWindowStart;
    muiWindowLength = rest < kWindowSize ? uint32_t(rest) : kWindowSize;
    mpBuffer = Buffer(muiCurrentBuffer);
    ReadWindow(mpBuffer, muiWindowStart);
    // The other buffer must hold the following window again, because UpdateBuf switches to it
    // without reading it first.
    if (muiWindowStart + kWindowSize < muiSize) ReadWindow(Buffer(muiCurrentBuffer ^ 1), muiWindowStart + kWindowSize);
    muiCursor = uint32_t(position - muiWindowStart);
    return GetPos();
}
