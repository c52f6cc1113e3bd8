// Convex hull definitions read from the collision data's hull block.
#include "Engine/Physic/Collision/CMConvexHullDef.h"

#include <cstring>

namespace {

// Turns one little-endian hull block into native arrays and a definition that points into them.
// The small readers assemble values byte by byte, so the data needs no alignment. Load checks the
// total size first, then reads vertices, support vertices, faces and rings, checks the indices as
// it goes and stores the definition last.
uint32_t HullLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t HullLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float HullF32(const uint8_t* p) {
    const uint32_t bits = HullLe32(p);
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}
BUVector3 HullVec(const uint8_t* p) { return BUVector3(HullF32(p), HullF32(p + 4), HullF32(p + 8)); }
bool HullFail(const char** why, const char* what) {
    if (why) *why = what;
    return false;
}

}  // namespace

bool PSConvexHullDefData::Load(const uint8_t* data, size_t size, size_t at, const char** why) {
    // Comparing at with size first keeps size - at from wrapping; with size 100 and at 40 the 60
    // bytes left are too few for the header.
    if (at > size || size - at < CMConvexHullDef::kHeaderSize) return HullFail(why, "hull header past the data");
    const uint8_t* p = data + at;
    CMConvexHullDef d;
    d.uiVertexCount = HullLe16(p);
    d.uiFaceCount = HullLe16(p + 2);
    d.uiRingCount = HullLe16(p + 4);
    d.uiExtraCount = HullLe16(p + 6);
    for (int i = 0; i < 6; ++i) d.auiStartFaces[i] = HullLe16(p + 8 + 2 * i);
    d.vBoxCentre = HullVec(p + 20);
    d.vBoxHalfExtents = HullVec(p + 32);
    d.fRadius = HullF32(p + 44);
    // A cube with 8 vertices, 6 faces, 24 ring records and no extras takes 192 + 120 + 480 = 792
    // bytes. With 16-bit counts the sum stays far below 2^32, so the later narrowing loses
    // nothing.
    const uint64_t arrays =
        24ull * d.uiVertexCount + 20ull * d.uiFaceCount + 20ull * d.uiRingCount + 6ull * d.uiExtraCount;
    if (arrays > size - at - CMConvexHullDef::kHeaderSize) return HullFail(why, "hull arrays past the data");
    if (d.uiVertexCount == 0 || d.uiFaceCount == 0) return HullFail(why, "hull without vertices or faces");
    for (uint16_t s : d.auiStartFaces)
        if (s >= d.uiFaceCount) return HullFail(why, "hull start face out of range");
    // The arrays follow each other without gaps; the extra records are counted in the size but not
    // copied.
    const uint8_t* v = p + CMConvexHullDef::kHeaderSize;
    const uint8_t* sv = v + 12ull * d.uiVertexCount;
    const uint8_t* f = sv + 12ull * d.uiVertexCount;
    const uint8_t* r = f + 20ull * d.uiFaceCount;
    mVertices.resize(d.uiVertexCount);
    mSupport.resize(d.uiVertexCount);
    for (uint32_t i = 0; i < d.uiVertexCount; ++i) {
        mVertices[i] = HullVec(v + 12 * i);
        mSupport[i] = HullVec(sv + 12 * i);
    }
    mFaces.resize(d.uiFaceCount);
    for (uint32_t i = 0; i < d.uiFaceCount; ++i) {
        const uint8_t* q = f + 20ull * i;
        CMConvexHullFace& face = mFaces[i];
        face.vNormal = HullVec(q);
        face.fD = HullF32(q + 12);
        face.uiRingLength = HullLe16(q + 16);
        face.uiFirstRing = HullLe16(q + 18);
        if (uint32_t(face.uiFirstRing) + face.uiRingLength > d.uiRingCount)
            return HullFail(why, "hull face ring out of range");
        if (face.uiRingLength < 3) return HullFail(why, "hull face with fewer than three ring records");
    }
    mRings.resize(d.uiRingCount);
    for (uint32_t i = 0; i < d.uiRingCount; ++i) {
        const uint8_t* q = r + 20ull * i;
        CMConvexHullRing& ring = mRings[i];
        ring.plane = BUPlane(HullVec(q), HullF32(q + 12));
        ring.uiVertex = HullLe16(q + 16);
        ring.uiNeighbourFace = HullLe16(q + 18);
        if (ring.uiVertex >= d.uiVertexCount || ring.uiNeighbourFace >= d.uiFaceCount)
            return HullFail(why, "hull ring record out of range");
    }
    // The pointers are taken after the last resize, because a resize could move the storage under
    // them.
    d.pVertices = mVertices.data();
    d.pSupportVertices = mSupport.data();
    d.pFaces = mFaces.data();
    d.pRings = mRings.data();
    mDef = d;
    muiArrayBytes = uint32_t(arrays);
    return true;
}
