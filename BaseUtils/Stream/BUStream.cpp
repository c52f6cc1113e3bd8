// The out-of-line read, write and seek paths of the buffered stream.
#include "BaseUtils/Stream/BUStream.h"

// Each pass copies the smaller of what the caller still wants and what the window holds, so a read
// may span many windows.
unsigned BUStream::ReadNotInline(void* dst, unsigned len) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    if (muiCursor == muiWindowLength) UpdateBuf(true);
    unsigned copied = 0;
    while (copied < len) {
        if (muiCursor == muiWindowLength) {
            // Exhausted: a refill failed only when data should still have come.
            if (GetPos() < muiSize) mbFail = 1;
            break;
        }
        unsigned n = len - copied;
        if (n > muiWindowLength - muiCursor) n = muiWindowLength - muiCursor;
        std::memcpy(out + copied, mpBuffer + muiCursor, n);
        muiCursor += n;
        copied += n;
        // Waits for the refill only if this read still needs bytes; otherwise the window is just
        // moved on for the next read.
        if (muiCursor == muiWindowLength) UpdateBuf(copied < len);
    }
    return copied;
}

uint8_t BUStream::TakeByte() {
    uint32_t left = muiWindowLength - muiCursor;
    if (left == 1) {
        // The byte is taken before the refill, which may replace the window's contents.
        uint8_t b = mpBuffer[muiCursor++];
        UpdateBuf(false);
        return b;
    }
    if (left == 0) {
        UpdateBuf(true);
        if (muiWindowLength == muiCursor) {
            mbFail = 1;
            return 0;
        }
        // A refill of exactly one byte goes through the branch above, so that the window moves on
        // after it.
        if (muiWindowLength - muiCursor == 1) return TakeByte();
    }
    return mpBuffer[muiCursor++];
}

unsigned BUStream::ReadText(void* dst, unsigned len) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    if (muiCursor == muiWindowLength) UpdateBuf(true);
    unsigned stored = 0;
    for (unsigned i = 0; i < len; ++i) {
        uint8_t b = TakeByte();
        // A dropped 13 still counts towards len: the input 65 13 10 66 with len 4 stores three
        // bytes.
        if (b != 13) out[stored++] = b;
    }
    return stored;
}

int16_t BUStream::ReadInt16BufEnd() {
    if (muiCursor == muiWindowLength) {
        UpdateBuf(true);
        if (muiWindowLength - muiCursor < 2) {
            mbFail = 1;
            return 0;
        }
        const uint8_t* p = mpBuffer + muiCursor;
        muiCursor += 2;
        return int16_t(uint16_t(p[0] | p[1] << 8));
    }
    uint8_t lo = TakeByte();
    uint8_t hi = TakeByte();
    // Only the high byte carries the sign: FE FF gives 254 + (-1) * 256 = -2.
    return int16_t(int(lo) + int(int8_t(hi)) * 256);
}

int32_t BUStream::ReadInt32BufEnd() {
    // The cast to uint16_t stops a negative low half from sign-extending over the high half. The
    // low half must be read first.
    uint16_t lo = uint16_t(ReadInt16BufEnd());
    uint16_t hi = uint16_t(ReadInt16BufEnd());
    return int32_t(uint32_t(lo) | uint32_t(hi) << 16);
}

unsigned BUStream::WriteNotInline(const void* src, unsigned len) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    unsigned written = 0;
    while (written < len) {
        if (muiCursor == muiWindowLength) {
            FlushBuf(true);
            if (muiCursor == muiWindowLength) {
                mbFail = 1;
                break;
            }
        }
        unsigned n = len - written;
        if (n > muiWindowLength - muiCursor) n = muiWindowLength - muiCursor;
        std::memcpy(mpBuffer + muiCursor, in + written, n);
        muiCursor += n;
        written += n;
        // Runs before the next flush, so the size already covers this piece if the stream then
        // runs out of room.
        TrackSize();
    }
    return written;
}

void BUStream::Write8NotInline(signed char c) {
    // Write8 comes here with at most one byte of room. Filling that last byte flushes without
    // waiting; a full window must flush first.
    if (muiWindowLength - muiCursor == 1) {
        mpBuffer[muiCursor++] = uint8_t(c);
        TrackSize();
        FlushBuf(false);
        return;
    }
    FlushBuf(true);
    if (muiCursor == muiWindowLength) {
        mbFail = 1;
        return;
    }
    mpBuffer[muiCursor++] = uint8_t(c);
    TrackSize();
}

unsigned BUStream::WriteText(const void* src, unsigned len) {
    const uint8_t* in = static_cast<const uint8_t*>(src);
    unsigned added = 0;
    for (unsigned i = 0; i < len; ++i) {
        // The look-back stays inside this call's source, so a line feed at index 0 always gains a
        // 13.
        if (in[i] == 10 && !(i > 0 && in[i - 1] == 13)) {
            Write8(13);
            ++added;
        }
        Write8(static_cast<signed char>(in[i]));
    }
    return len + added;
}

uint64_t BUStream::SetPos(uint64_t position, Ori origin) {
    if (origin == kOri_Current) position += GetPos();
    if (muiAccess == kAcc_Read && muiSize != 0 && position > muiSize) position = muiSize;
    // The window's end is excluded: with start 100 and length 50, 149 only moves the cursor, while
    // 150 goes to the derived stream's SetPos.
    if (position >= muiWindowStart && position < muiWindowStart + muiWindowLength) {
        muiCursor = uint32_t(position - muiWindowStart);
    } else {
        SetPos(position);
    }
    return GetPos();
}
