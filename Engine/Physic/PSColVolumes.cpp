// Collision-volume records read through bounds checks.
#include "Engine/Physic/PSColVolumes.h"

#include <cstring>

namespace {

// Decodes little-endian collision-volume records into PSColVolumeRecord values and refuses those
// that do not fit their data. PSReadColVolumes walks records laid end to end, using the length
// PSReadColVolumeRecord computes to find the next one. A record is a fixed part, then optional
// blocks chosen by flags, then a payload chosen by type; ReadHull handles the payload whose size
// depends on its own counts. Failures pass through Fail, which stores a reason and an offset and
// returns false.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float LeF32(const uint8_t* p) {
    const uint32_t bits = Le32(p);
    float v;
    // The bits are copied, not converted, so the pattern 0x3F800000 reads as 1.0 and a stored NaN
    // reaches the caller.
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}
BUVector3 LeVec(const uint8_t* p) { return BUVector3(LeF32(p), LeF32(p + 4), LeF32(p + 8)); }

bool Fail(PSColVolumeError& e, const char* what, size_t at) {
    e.pWhat = what;
    e.uiOffset = at;
    return false;
}

// The hull block at p (avail bytes left in the data from there).
bool ReadHull(const uint8_t* data, size_t at, size_t avail, PSColVolumeHull& h, uint32_t& length, PSColVolumeError& e) {
    constexpr size_t kHeader = 72;
    if (avail < kHeader) return Fail(e, "hull header past the data", at);
    const uint8_t* p = data + at;
    h.uiVertexCount = Le16(p);
    h.uiFaceCount = Le16(p + 2);
    h.uiRingCount = Le16(p + 4);
    h.uiExtraCount = Le16(p + 6);
    for (int i = 0; i < 6; ++i) h.auiStartFaces[i] = Le16(p + 8 + 2 * i);
    h.vBoxCentre = LeVec(p + 20);
    h.vBoxHalfExtents = LeVec(p + 32);
    h.fRadius = LeF32(p + 44);
    // 8 vertices, 6 faces, 24 ring records and no extras take 192 + 120 + 480 = 792 bytes, so
    // length becomes 864 with the header.
    const uint64_t arrays = 24ull * h.uiVertexCount + 20ull * h.uiFaceCount + 20ull * h.uiRingCount + 6ull * h.uiExtraCount;
    if (arrays > avail - kHeader) return Fail(e, "hull arrays past the data", at);
    h.uiArrayBytes = uint32_t(arrays);
    // The arrays lie back to back in this order. With those counts and the hull at offset 100,
    // vertices start at 172, support vertices at 268, faces at 364, rings at 484 and extras at
    // 964.
    h.uiVertices = at + kHeader;
    h.uiSupportVertices = h.uiVertices + 12ull * h.uiVertexCount;
    h.uiFaces = h.uiSupportVertices + 12ull * h.uiVertexCount;
    h.uiRings = h.uiFaces + 20ull * h.uiFaceCount;
    h.uiExtras = h.uiRings + 20ull * h.uiRingCount;
    if (h.uiVertexCount == 0 || h.uiFaceCount == 0) return Fail(e, "hull without vertices or faces", at);
    for (int i = 0; i < 6; ++i)
        if (h.auiStartFaces[i] >= h.uiFaceCount) return Fail(e, "hull start face out of range", at + 8 + 2 * i);
    // Every face's ring lies inside the ring records; every ring names a vertex and a face.
    for (uint32_t f = 0; f < h.uiFaceCount; ++f) {
        const uint8_t* face = data + h.uiFaces + 20ull * f;
        // A ring may end exactly on the last record: first 20 with length 4 passes when
        // uiRingCount is 24, length 5 does not.
        const uint32_t ringLength = Le16(face + 16), first = Le16(face + 18);
        if (uint64_t(first) + ringLength > h.uiRingCount) return Fail(e, "hull face ring out of range", size_t(face - data));
    }
    for (uint32_t r = 0; r < h.uiRingCount; ++r) {
        const uint8_t* ring = data + h.uiRings + 20ull * r;
        if (Le16(ring + 16) >= h.uiVertexCount || Le16(ring + 18) >= h.uiFaceCount)
            return Fail(e, "hull ring record out of range", size_t(ring - data));
    }
    length = uint32_t(kHeader + arrays);
    return true;
}

}  // namespace

bool PSReadColVolumeRecord(const uint8_t* data, size_t size, size_t offset, PSColVolumeRecord& out,
                           PSColVolumeError& error) {
    // Blocks the record lacks keep these defaults. After a false return out may be partly filled.
    out = PSColVolumeRecord{};
    if (offset > size || size - offset < PSColVolumeRecord::kFixedSize)
        return Fail(error, "collision volume record past the data", offset);
    const uint8_t* p = data + offset;
    out.uiOffset = offset;
    out.uiRawType = Le32(p);
    out.iFrameIndex = int32_t(Le32(p + 4));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.mLocal.m[r][c] = LeF32(p + 8 + 16 * r + 4 * c);
    out.uiPrimFlags = Le32(p + 72);
    out.uiObjColFlags = Le32(p + 76);
    out.uiEnvColFlags = Le32(p + 80);
    out.uiObjNoResponseFlags = Le32(p + 84);
    out.uiEnvNoResponseFlags = Le32(p + 88);
    out.uiDisableFlags = Le32(p + 92);
    out.uiRecordFlags = Le32(p + 96);
    // Each block is checked before at moves past it, so at stays within size and size - at cannot
    // wrap.
    size_t at = offset + PSColVolumeRecord::kFixedSize;
    if (out.uiRecordFlags & PSColVolumeRecord::kRecFlag_Mass) {
        if (size - at < PSColVolumeRecord::kMassBlockSize) return Fail(error, "mass block past the data", at);
        out.bHasMass = true;
        out.fMassWeight = LeF32(data + at);
        out.vCentreOfMass = LeVec(data + at + 4);
        at += PSColVolumeRecord::kMassBlockSize;
    }
    // The CRC comes after the mass block when both are present, so these two tests must keep their
    // order. A sphere with both takes 100 + 16 + 4 + 4 = 124 bytes.
    if (out.uiRecordFlags & PSColVolumeRecord::kRecFlag_CorrespondingCRC) {
        if (size - at < 4) return Fail(error, "corresponding-primitive CRC past the data", at);
        out.bHasCorrespondingCRC = true;
        out.uiCorrespondingCRC = Le32(data + at);
        at += 4;
    }
    // Stays 0 for planes and unknown types. A hull passes the check below with 0 because ReadHull
    // does its own checks and sets the real length.
    uint32_t payload = 0;
    switch (out.uiRawType) {
        case kCMColPrimType_Sphere: payload = 4; break;
        case kCMColPrimType_SweptSphere: payload = 8; break;
        case kCMColPrimType_Box: payload = 12; break;
        default: break;
    }
    if (size - at < payload) return Fail(error, "shape payload past the data", at);
    switch (out.uiRawType) {
        case kCMColPrimType_Sphere:
            out.eType = kCMColPrimType_Sphere;
            out.fRadius = LeF32(data + at);
            break;
        case kCMColPrimType_SweptSphere:
            out.eType = kCMColPrimType_SweptSphere;
            out.fRadius = LeF32(data + at);
            out.fHalfLength = LeF32(data + at + 4);
            break;
        case kCMColPrimType_Box: {
            out.eType = kCMColPrimType_Box;
            BUVector3 h = LeVec(data + at);
            // Also catches NaN: anything not at least the minimum becomes the minimum.
            if (!(h.x >= PSColVolumeRecord::kMinBoxHalfExtent)) h.x = PSColVolumeRecord::kMinBoxHalfExtent;
            if (!(h.y >= PSColVolumeRecord::kMinBoxHalfExtent)) h.y = PSColVolumeRecord::kMinBoxHalfExtent;
            if (!(h.z >= PSColVolumeRecord::kMinBoxHalfExtent)) h.z = PSColVolumeRecord::kMinBoxHalfExtent;
            out.vHalfExtents = h;
            break;
        }
        case kCMColPrimType_ConvexHull:
            out.eType = kCMColPrimType_ConvexHull;
            if (!ReadHull(data, at, size - at, out.mHull, payload, error)) return false;
            break;
        case kCMColPrimType_Plane: out.eType = kCMColPrimType_Plane; break;
        // An unknown type is accepted without a shape: uiRawType keeps the stored value, and the
        // next record is expected right after the optional blocks.
        default: out.eType = kCMColPrimType_None; break;
    }
    at += payload;
    out.uiLength = uint32_t(at - offset);
    return true;
}

bool PSReadColVolumes(const uint8_t* data, size_t size, uint32_t count, std::vector<PSColVolumeRecord>& out,
                      size_t& consumed, PSColVolumeError& error) {
    out.clear();
    consumed = 0;
    // Every record takes at least 100 bytes: a count beyond that cannot fit.
    if (uint64_t(count) * PSColVolumeRecord::kFixedSize > size) return Fail(error, "collision volume count larger than its data", 0);
    // The count check above bounds this allocation by the size of the data.
    out.resize(count);
    size_t at = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (!PSReadColVolumeRecord(data, size, at, out[k], error)) {
            out.clear();
            return false;
        }
        at += out[k].uiLength;
    }
    // Written on success; a refused record leaves it 0. A count of 0 succeeds with an empty out.
    consumed = at;
    return true;
}
