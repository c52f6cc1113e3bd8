// The engine's buffered byte stream: a window of the underlying data held in memory with a
// cursor into it. Small reads and writes are inline; derived streams refill, flush and seek.
#pragma once

#include <cstdint>
#include <cstring>

class BUStream {
public:
    // Access of an open stream: a read stream holds its seeks to the size; other values are
    // stored and not interpreted by the base.
    enum Acc : uint16_t {
        kAcc_Closed = 0,
        kAcc_Read = 1,
        kAcc_Write = 2,
        kAcc_ReadWrite = 3,
    };

    // Origin of SetPos: kOri_Current adds the current position; any other value is absolute.
    enum Ori : uint32_t {
        kOri_Begin = 0,
        kOri_Current = 1,
    };

    // A read the owner expects to make soon (used by the streaming layer only).
    struct OffsetAndSize {
        uint64_t uiOffset;
        uint32_t uiSize;
    };

    BUStream() = default;
    virtual ~BUStream() = default;
    BUStream(const BUStream&) = delete;
    BUStream& operator=(const BUStream&) = delete;

    // The fail flag: a failed open, a refill that brought nothing before the end of the data,
    // a fixed-size or text read that lacked bytes, or a write that found no room.
    virtual bool Fail() const { return mbFail != 0; }

    // Called when a read finds the cursor at the window end: move the window on. bWait tells
    // whether the caller needs the bytes now.
    virtual void UpdateBuf(bool bWait) = 0;

    // Called when a write finds the window full: make room.
    virtual void FlushBuf(bool bWait) = 0;

    // Ends the use of the stream; the base only marks it closed.
    virtual void Close() { muiAccess = kAcc_Closed; }

    // Hints of upcoming reads; the base ignores them.
    virtual void SetPredictedOffsets(OffsetAndSize* offsets, unsigned count) {
        (void)offsets;
        (void)count;
    }

    // Moves the window so that it holds the position (outside the current window). Returns
    // the stream's own idea of the new position; the base's SetPos below reports
    // window start + cursor whatever this returns.
    virtual uint64_t SetPos(uint64_t position) = 0;

    // The read path when the window cannot satisfy a read: copies window by window. Returns
    // the count copied; a short count at the end of the data does not set the fail flag.
    virtual unsigned ReadNotInline(void* dst, unsigned len);

    // Reads len bytes (text mode: see ReadText). Returns the count stored.
    unsigned Read(void* dst, unsigned len) {
        if (muiTextMode) return ReadText(dst, len);
        if (muiWindowLength - muiCursor > len) {
            std::memcpy(dst, mpBuffer + muiCursor, len);
            muiCursor += len;
            return len;
        }
        return ReadNotInline(dst, len);
    }

    // Fixed-size little-endian reads. A read that lacks bytes sets the fail flag and yields 0
    // for the missing bytes.
    uint32_t Read32() {
        if (muiWindowLength - muiCursor >= 4) {
            const uint8_t* p = mpBuffer + muiCursor;
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            muiCursor += 4;
            if (muiCursor == muiWindowLength) UpdateBuf(false);
            return v;
        }
        return uint32_t(ReadInt32BufEnd());
    }
    int32_t ReadInt32() { return int32_t(Read32()); }
    uint16_t Read16() {
        if (muiWindowLength - muiCursor >= 2) {
            const uint8_t* p = mpBuffer + muiCursor;
            uint16_t v = uint16_t(p[0] | p[1] << 8);
            muiCursor += 2;
            if (muiCursor == muiWindowLength) UpdateBuf(false);
            return v;
        }
        return uint16_t(ReadInt16BufEnd());
    }
    int16_t ReadInt16() { return int16_t(Read16()); }
    uint8_t Read8() {
        if (muiWindowLength - muiCursor > 1) return mpBuffer[muiCursor++];
        return TakeByte();
    }
    int8_t ReadInt8() { return int8_t(Read8()); }

    // Reads len input bytes and stores all but carriage returns (13); bytes missing at the end
    // of the data set the fail flag and are stored as 0. Returns the count stored.
    unsigned ReadText(void* dst, unsigned len);

    // A signed little-endian 16-bit (32-bit) value that may cross the window end.
    int16_t ReadInt16BufEnd();
    int32_t ReadInt32BufEnd();

    // Writes len bytes (text mode: see WriteText). Returns the count written; a write that
    // finds no room sets the fail flag.
    unsigned Write(const void* src, unsigned len) {
        if (muiTextMode) return WriteText(src, len);
        if (muiWindowLength - muiCursor > len) {
            std::memcpy(mpBuffer + muiCursor, src, len);
            muiCursor += len;
            TrackSize();
            return len;
        }
        return WriteNotInline(src, len);
    }
    void Write8(signed char c) {
        if (muiWindowLength - muiCursor > 1) {
            mpBuffer[muiCursor++] = uint8_t(c);
            TrackSize();
            return;
        }
        Write8NotInline(c);
    }
    unsigned WriteNotInline(const void* src, unsigned len);
    void Write8NotInline(signed char c);

    // Writes every byte but a line feed (10) as is; a line feed not preceded by a carriage
    // return in the source is written as 13 10. Returns len plus the carriage returns added.
    unsigned WriteText(const void* src, unsigned len);

    // Moves to position (relative to the current position with kOri_Current, wrapping modulo
    // 2^64 so that a negative step can be passed as its two's complement). A read stream
    // holds the position to its size. Returns the new position.
    uint64_t SetPos(uint64_t position, Ori origin);

    // The position of the next byte (window start + cursor), the data's length, the access.
    uint64_t GetPos() const { return muiWindowStart + muiCursor; }
    uint64_t GetSize() const { return muiSize; }
    Acc GetAccess() const { return Acc(muiAccess); }

    // Text mode: reads drop carriage returns and writes expand line feeds.
    void SetTextMode(bool on) { muiTextMode = on ? 1 : 0; }
    // Size tracking: every write past the size raises the size to the new position.
    void SetSizeTracking(bool on) { mbSizeTracking = on ? 1 : 0; }

protected:
    // The next byte as the slow reads take it: a byte ending the window triggers a refill
    // without waiting; none left triggers a waiting refill, then fail and 0.
    uint8_t TakeByte();
    void TrackSize() {
        if (mbSizeTracking && GetPos() > muiSize) muiSize = GetPos();
    }

    uint64_t muiSize = 0;          // length of the data
    uint64_t muiWindowStart = 0;   // position of the window's first byte
    uint8_t* mpBuffer = nullptr;   // the window's bytes
    uint32_t muiWindowLength = 0;  // valid bytes in the window
    uint32_t muiCursor = 0;        // offset of the next byte inside the window
    uint16_t muiAccess = kAcc_Closed;
    uint16_t muiTextMode = 0;
    uint8_t mbSizeTracking = 0;
    uint8_t mbFail = 0;
};
