// The material records of a geometry resource, read by a stand-in loader until the renderer's
// own material class takes over: it keeps the words other code reads (the flags words and the
// texture name CRCs) and passes the rest of the record over.
#pragma once

#include <cstdint>

class BUStream;
class LDChunk;

class RZGeometryMaterial {
public:
    // Record size of the version-3 material (408 bytes) and offsets of the fields kept.
    static constexpr uint32_t kFlagsOffset = 0x20;
    static constexpr uint32_t kTexturesOffset = 0x180;
    static constexpr uint32_t kNoTexture = 0xFFFFFFFFu;

    RZGeometryMaterial() = default;
    virtual ~RZGeometryMaterial() = default;

    // Reads one material sub-chunk. False when it is too short to hold the flags word.
    // Loading thread.
    bool Load(BUStream& stream, LDChunk& chunk);

    uint32_t GetFlags() const { return muiFlags; }
    // The second flags word (colour keying and the like); 0 until the renderer's materials exist.
    uint32_t GetFlags2() const { return muiFlags2; }
    uint32_t GetTextureCRC(uint32_t i) const { return i < 3 ? mauiTextureCRC[i] : kNoTexture; }
    uint32_t GetAnimationCount() const { return 0; }
    uint16_t GetVersion() const { return muiVersion; }

private:
    uint32_t muiFlags = 0;
    uint32_t muiFlags2 = 0;
    uint32_t mauiTextureCRC[3] = {kNoTexture, kNoTexture, kNoTexture};
    uint16_t muiVersion = 0;
};
