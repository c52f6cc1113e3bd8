// Collision-volume records: lengths by type and optional blocks, box clamping, hull payload
// checks, refusal of records that run past their data.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Physic/PSColVolumes.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

// Holds one record and nothing else, so offset 0 is its start and d.size() is its whole length;
// the truncation check below relies on that.
std::vector<uint8_t> One(const tools::ColVolume& v) {
    std::vector<uint8_t> d;
    tools::AppendColVolume(d, v);
    return d;
}

// Type 4 has no shape data of its own: it takes 100 bytes bare and 120 with both blocks, so mass
// and CRC add 20 together. The box row follows as 100 + 12 for three half extents + 20 = 132.
TEST(PSColVolumes, RecordLengthByTypeAndBlocks) {
    struct Row {
        const char* name;
        uint32_t type;
        bool mass, crc;
        uint32_t length;
        // Types 4 and 9 map to None, yet the read must still succeed with the right length,
        // because a reader walking a list needs that length to reach the next record.
        CMColPrimTypes_e expect;
    } rows[] = {
        {"sphere", 0, false, false, 104, kCMColPrimType_Sphere},
        {"capsule+mass", 1, true, false, 124, kCMColPrimType_SweptSphere},
        {"box+mass+crc", 2, true, true, 132, kCMColPrimType_Box},
        {"type4", 4, false, false, 100, kCMColPrimType_None},
        {"type4+mass+crc", 4, true, true, 120, kCMColPrimType_None},
        {"plane", 5, false, true, 104, kCMColPrimType_Plane},
        {"type9", 9, false, false, 100, kCMColPrimType_None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tools::ColVolume v;
        v.type = r.type;
        v.mass = r.mass;
        v.crc = r.crc;
        // Set for all rows, also those without the blocks, so a reader that reported a mass or CRC
        // the record does not carry would be caught.
        v.crcValue = 0x1234;
        v.massWeight = 2.5f;
        const std::vector<uint8_t> d = One(v);
        ASSERT_EQ(d.size(), r.length);
        PSColVolumeRecord rec;
        PSColVolumeError err;
        ASSERT_TRUE(PSReadColVolumeRecord(d.data(), d.size(), 0, rec, err)) << err.pWhat;
        EXPECT_EQ(rec.uiLength, r.length);
        EXPECT_EQ(rec.eType, r.expect);
        EXPECT_EQ(rec.bHasMass, r.mass);
        // A record without a mass block must yield weight 0, not the 2.5 given to the writer.
        EXPECT_EQ(rec.fMassWeight, r.mass ? 2.5f : 0.0f);
        EXPECT_EQ(rec.bHasCorrespondingCRC, r.crc);
        if (r.crc) EXPECT_EQ(rec.uiCorrespondingCRC, 0x1234u);
        // One byte short: refused, never read past the end.
        EXPECT_FALSE(PSReadColVolumeRecord(d.data(), d.size() - 1, 0, rec, err));
        EXPECT_NE(err.pWhat, nullptr);
    }
}

// The limit is a plain lower bound of 0.05 and not an absolute value: 0.01 and -1.0 both become
// 0.05, while 2.0 passes through unchanged.
TEST(PSColVolumes, BoxHalfExtentsRaisedToMinimum) {
    tools::ColVolume v;
    v.type = 2;
    v.a = 0.01f;
    v.b = 2.0f;
    v.c = -1.0f;
    const std::vector<uint8_t> d = One(v);
    PSColVolumeRecord rec;
    PSColVolumeError err;
    ASSERT_TRUE(PSReadColVolumeRecord(d.data(), d.size(), 0, rec, err));
    EXPECT_FLOAT_EQ(rec.vHalfExtents.x, 0.05f);
    EXPECT_FLOAT_EQ(rec.vHalfExtents.y, 2.0f);
    EXPECT_FLOAT_EQ(rec.vHalfExtents.z, 0.05f);
}

// The flag words get different values (0x11, 0x22, 0x33 and so on), so two fields read in swapped
// order fail here.
TEST(PSColVolumes, FieldsAndFrame) {
    tools::ColVolume v;
    v.type = 0;
    v.a = 1.5f;
    v.frame = 3;
    // Element 12 of the flat array is row 3, column 0 of the matrix (3 * 4 + 0), the x part of the
    // translation.
    v.local[12] = 4.0f;
    v.objFlags = 0x11;
    v.envFlags = 0x22;
    v.objNoResponse = 0x33;
    v.envNoResponse = 0x44;
    v.disable = 0x55;
    v.primFlags = 0x41;
    v.com[1] = 0.25f;
    const std::vector<uint8_t> d = One(v);
    PSColVolumeRecord rec;
    PSColVolumeError err;
    ASSERT_TRUE(PSReadColVolumeRecord(d.data(), d.size(), 0, rec, err));
    EXPECT_EQ(rec.iFrameIndex, 3);
    EXPECT_FLOAT_EQ(rec.mLocal.m[3][0], 4.0f);
    EXPECT_FLOAT_EQ(rec.fRadius, 1.5f);
    EXPECT_EQ(rec.uiPrimFlags, 0x41u);
    EXPECT_EQ(rec.uiObjColFlags, 0x11u);
    EXPECT_EQ(rec.uiEnvColFlags, 0x22u);
    EXPECT_EQ(rec.uiObjNoResponseFlags, 0x33u);
    EXPECT_EQ(rec.uiEnvNoResponseFlags, 0x44u);
    EXPECT_EQ(rec.uiDisableFlags, 0x55u);
    EXPECT_FLOAT_EQ(rec.vCentreOfMass.y, 0.25f);
}

TEST(PSColVolumes, HullPayloadCheckedAndLocated) {
    tools::ColVolume v;
    v.type = 3;
    v.hull = tools::MakeBoxHull(1.0f, 2.0f, 3.0f);
    std::vector<uint8_t> d;
    tools::ColVolume first;  // a box before it, so the hull's offsets are not 0-based
    tools::AppendColVolume(d, first);
    // Start of the hull record. The located offsets count from the start of the data and not from
    // the record, so the expectations below add it.
    const size_t at = d.size();
    tools::AppendColVolume(d, v);
    std::vector<PSColVolumeRecord> recs;
    size_t consumed = 0;
    PSColVolumeError err;
    ASSERT_TRUE(PSReadColVolumes(d.data(), d.size(), 2, recs, consumed, err)) << err.pWhat;
    EXPECT_EQ(consumed, d.size());
    const PSColVolumeHull& h = recs[1].mHull;
    EXPECT_EQ(recs[1].eType, kCMColPrimType_ConvexHull);
    EXPECT_EQ(h.uiVertexCount, 8);
    EXPECT_EQ(h.uiFaceCount, 6);
    EXPECT_EQ(h.uiRingCount, 24);
    // 24 bytes per vertex, 20 per face and 20 per ring record: 192 + 120 + 480 = 792. With 116
    // bytes before the hull block and the block's 72-byte head, the record is 980 bytes long.
    EXPECT_EQ(h.uiArrayBytes, 24u * 8 + 20u * 6 + 20u * 24);
    EXPECT_EQ(h.uiVertices, at + 116 + 72);
    EXPECT_EQ(recs[1].uiLength, 116u + 72u + h.uiArrayBytes);
    EXPECT_FLOAT_EQ(h.vBoxHalfExtents.z, 3.0f);

    // Each row damages one byte of a valid hull. The ring vertex 8 and ring face 6 are the first
    // invalid indices for 8 vertices and 6 faces, so a check that is off by one would let them
    // through.
    struct Bad {
        const char* name;
        size_t offset;  // into the hull block
        uint8_t value;
    } bad[] = {
        {"vertex count beyond data", 1, 0x40},
        {"start face beyond faces", 8, 9},
        {"ring of face 0 beyond records", 72 + 24 * 8 + 18, 23},
        {"ring vertex beyond vertices", 72 + 24 * 8 + 20 * 6 + 16, 8},
        {"ring face beyond faces", 72 + 24 * 8 + 20 * 6 + 18, 6},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> broken = d;
        broken[at + 116 + b.offset] = b.value;
        // recs still holds the two good records on the first pass. A refusal must empty it, and
        // must not keep the intact box that precedes the broken hull.
        EXPECT_FALSE(PSReadColVolumes(broken.data(), broken.size(), 2, recs, consumed, err));
        EXPECT_TRUE(recs.empty());
        EXPECT_NE(err.pWhat, nullptr);
    }
}

TEST(PSColVolumes, CountBeyondDataRefused) {
    std::vector<uint8_t> d;
    for (int i = 0; i < 3; ++i) tools::AppendColVolume(d, tools::ColVolume{});
    std::vector<PSColVolumeRecord> recs;
    size_t consumed = 0;
    PSColVolumeError err;
    EXPECT_TRUE(PSReadColVolumes(d.data(), d.size(), 3, recs, consumed, err));
    EXPECT_EQ(recs.size(), 3u);
    EXPECT_FALSE(PSReadColVolumes(d.data(), d.size(), 4, recs, consumed, err));
    // The largest possible count must be refused because the data runs out, without its size being
    // used to reserve memory or overflowing a length calculation.
    EXPECT_FALSE(PSReadColVolumes(d.data(), d.size(), 0xFFFFFFFFu, recs, consumed, err));
    // Zero records is a valid request. It must set consumed to 0 and not leave the value of an
    // earlier call.
    EXPECT_TRUE(PSReadColVolumes(d.data(), d.size(), 0, recs, consumed, err));
    EXPECT_EQ(consumed, 0u);
}

}  // namespace
