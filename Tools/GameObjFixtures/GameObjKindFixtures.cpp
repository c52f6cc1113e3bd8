// Record tails and node chunks of lights, cameras and splines.
#include "Tools/GameObjFixtures/GameObjKindFixtures.h"

#include <cstring>

#include "Tools/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

// Little-endian words appended to a byte vector.
struct TailWriter {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        // Shifting puts the low byte first whatever the host's byte order: 0x01020304 is appended
        // as 04 03 02 01.
        for (uint32_t i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        // The float's bit pattern is copied, not its value converted, so 1.0f is appended as 00 00
        // 80 3F.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Colour(const std::array<uint8_t, 3>& c) {
        bytes.insert(bytes.end(), c.begin(), c.end());
        // The fourth byte pads the colour to a whole word and keeps the fields after it at their
        // offsets.
        bytes.push_back(0);
    }
    void Zeros(uint32_t n) { bytes.insert(bytes.end(), n, 0); }
};

}  // namespace

std::vector<uint8_t> LightRecordTail(const PakLight& l) {
    // The numbers beside the fields are record offsets. The tail starts at 76, so a field's index
    // in the returned bytes is its offset less 76, and the whole is 172 bytes (76 to 247). Fields
    // are placed only by the order of these calls: one added, dropped or resized moves all those
    // after it.
    TailWriter t;
    t.U32(0);                 // 76
    t.U32(l.flags);           // 80
    t.Colour(l.colourA);      // 84
    t.Colour(l.colourB);      // 88
    t.U32(0);                 // 92
    t.F32(l.intensityA);      // 96
    t.F32(l.intensityB);      // 100
    t.U32(0);                 // 104
    t.F32(l.rangeStart);      // 108
    t.F32(l.rangeEnd);        // 112
    t.F32(l.angleInner);      // 116
    t.F32(l.angleOuter);      // 120
    t.U32(l.groupMask);       // 124
    t.U32(l.textureA);        // 128
    t.Zeros(20);              // 132 to 151
    t.F32(l.fade[0]);         // 152
    t.F32(l.fade[1]);         // 156
    t.Zeros(24);              // 160 to 183
    t.F32(l.exponents[0]);    // 184
    t.F32(l.exponents[1]);    // 188
    t.U32(0);                 // 192
    t.F32(l.shadowDistance);  // 196
    t.Zeros(44);              // 200 to 243
    t.U32(l.textureB);        // 244
    return t.bytes;
}

std::vector<uint8_t> CameraRecordTail(const PakCamera& c) {
    // Six words, 24 bytes, again placed by call order alone.
    TailWriter t;
    t.U32(0);
    t.U32(c.flags);
    t.F32(c.nearDistance);
    t.F32(c.farDistance);
    t.F32(c.fieldOfView);
    t.U32(c.screen);
    return t.bytes;
}

std::vector<uint8_t> SplineRecordTail(const PakSpline& s) {
    TailWriter t;
    t.U32(0);
    t.U32(s.flags);
    t.U32(s.subdivisions);
    t.U32(s.nodeCount);
    for (float v : s.sphereCentre) t.F32(v);
    t.F32(s.sphereRadius);
    return t.bytes;
}

PakSubChunk SplineNodeSubChunk(const PakVec3& before, const PakVec3& position, const PakVec3& after,
                               uint32_t paramBlockId, uint32_t paramBytes) {
    PakWriter w;
    w.Begin(2503, 1);
    w.Begin(1, 1);
    for (const PakVec3* v : {&before, &position, &after})
        for (float f : *v) w.F32(f);
    w.End();
    // A parameter block id of 0 means no block, and paramBytes is then ignored. Otherwise the
    // block goes inside chunk 2503, after the vectors, with paramBytes bytes of value 7.
    if (paramBlockId != 0) WriteParamBlock(w, {paramBlockId, PakParamBlock::Blob(std::vector<uint8_t>(paramBytes, 7))});
    w.End();
    PakSubChunk sub;
    sub.type = 2503;
    sub.version = 1;
    // The writer's output begins with the header of chunk 2503, which is cut off because the
    // sub-chunk carries type and version in its own fields. Those must match the Begin call above.
    sub.payload.assign(w.Data().begin() + kPakChunkHeaderSize, w.Data().end());
    return sub;
}

}  // namespace tools
