// Bounds-checked little-endian reading of a sub-chunk's payload, shared by the geometry and
// hierarchy loaders: the payload is copied whole, then every field is taken through a cursor
// that fails (and stays failed) instead of reading past the end.
#pragma once

#include <cstdint>
#include <cstring>

class BUStream;
class LDChunk;

class RZGeometryReader {
public:
    // Largest payload a loader copies (a sub-chunk beyond it is refused as corrupt).
    static constexpr uint32_t kMaxPayload = 64u << 20;

    RZGeometryReader() = default;
    ~RZGeometryReader() { delete[] mpOwned; }
    RZGeometryReader(const RZGeometryReader&) = delete;
    RZGeometryReader& operator=(const RZGeometryReader&) = delete;

    // Copies the open chunk's whole payload. False (and the reader failed) when the chunk is
    // closed, larger than kMaxPayload, out of memory or short. The loading thread.
    bool ReadPayload(LDChunk& chunk, BUStream& stream);
    // Reads over bytes the caller keeps alive (tests and tools).
    void Attach(const uint8_t* data, uint32_t size);

    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint16_t U16();
    float F32();
    // Copies n bytes; false (and failed) when fewer remain.
    bool Bytes(void* out, uint32_t n);
    // The next n bytes in place (null when fewer remain); the cursor moves past them.
    const uint8_t* Take(uint32_t n);
    bool Skip(uint32_t n) { return Take(n) != nullptr || n == 0; }
    // Moves the cursor back to a position already passed and clears the failure.
    void Seek(uint32_t pos) {
        muiPos = pos <= muiSize ? pos : muiSize;
        mbOk = mpData != nullptr || muiSize == 0;
    }

    bool Ok() const { return mbOk; }
    uint32_t Size() const { return muiSize; }
    uint32_t Pos() const { return muiPos; }
    uint32_t Remaining() const { return muiSize - muiPos; }

private:
    const uint8_t* mpData = nullptr;
    uint8_t* mpOwned = nullptr;
    uint32_t muiSize = 0;
    uint32_t muiPos = 0;
    bool mbOk = false;
};
