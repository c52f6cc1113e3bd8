// Reading the records of game object chunks by version, through bounded copies.
#include <cfloat>
#include <cstring>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSColVolumes.h"
#include "Platform/Os/Log.h"

namespace {

// Parses the sub-chunks of game objects into plain records. Each reader picks the stored size from
// the chunk version, checks it against the open sub-chunk, copies the bytes to a local or record
// buffer and decodes little-endian fields from fixed offsets. Fields that older versions lack get
// a default, so later code sees one layout whatever the version. An output record is meaningful
// only when its reader returned true, because some readers fill part of it before failing.
constexpr uint32_t kFrequencyTag = 0x2D2D0000u;
constexpr uint32_t kCurveBytes = 36;

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the
// machine matters.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

float LeF32(const uint8_t* p) {
    const uint32_t bits = Le32(p);
    float value;
    // The bits are copied rather than read through a cast pointer, which would break the aliasing
    // rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Copies `size` payload bytes of the open chunk; false when the chunk holds fewer or the
// read fails.
bool ReadPayload(LDChunk& chunk, BUStream& stream, uint8_t* out, uint32_t size, const char* what) {
    // The size is tested before the read, so a short sub-chunk fails without consuming anything
    // and the stream never runs into the next chunk.
    if (chunk.IsClosed() || chunk.GetSize() < size) {
        VK_LOG("gameobj", "%s: sub-chunk of %u bytes, %u needed", what, chunk.IsClosed() ? 0u : chunk.GetSize(), size);
        if (!chunk.IsClosed()) LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "record too short");
        return false;
    }
    if (stream.Read(out, size) != size || stream.Fail()) {
        VK_LOG("gameobj", "%s: read failed", what);
        return false;
    }
    return true;
}

// The stored tag is not trusted: the loaded curve always carries the curve tag.
void ParseCurve(const uint8_t* p, UpdateFrequencyCurve& curve) {
    CMReadUpdateFrequencyCurve(p, curve);
    curve.uiTag = kFrequencyTag;
}

// Zero and negative distances mean no limit, stored as FLT_MAX so that a plain comparison never
// reaches it.
float DistanceOrNever(float value) { return value <= 0.0f ? FLT_MAX : value; }

}  // namespace

// Bounds are checked against uiSize, which includes the tail filled in for older versions; an
// offset past it yields 0 instead of a read beyond the record.
uint32_t GOInfoRecord::U32At(uint32_t offset) const { return offset + 4 <= uiSize ? Le32(aBytes + offset) : 0; }

float GOInfoRecord::F32At(uint32_t offset) const { return offset + 4 <= uiSize ? LeF32(aBytes + offset) : 0.0f; }

uint16_t GOInfoRecord::U16At(uint32_t offset) const {
    return offset + 2 <= uiSize ? uint16_t(aBytes[offset] | aBytes[offset + 1] << 8) : 0;
}

// Sizes leave out the type word that ReadInfoRecord consumes first. Type 258 at version 17 gives
// 308 and at version 18 gives 316; 0 makes the caller refuse the object.
uint32_t GOGameObjLoader::InfoRecordSize(uint32_t type, uint16_t version) {
    switch (type) {
        case 257: return 80;
        case 258: return version <= 17 ? 308 : 316;
        case 259: return 88;
        case 260: return version < 16 ? 244 : 248;
        case 261: return 100;
        case 262: return 104;
        case 263: return 108;
        default: return 0;
    }
}

uint32_t GOGameObjLoader::TrailRecordSize(uint16_t version) { return version >= 3 ? 116 : 112; }

bool GOGameObjLoader::ReadLogicRecord(LDChunk& chunk, BUStream& stream, GOLogicRecord& out) {
    // The layout is a 4-byte CRC and two 36-byte curves, 76 bytes in all; versions other than 1
    // add a 4-byte distance at offset 76.
    const uint32_t size = chunk.GetVersion() == 1 ? 76 : 80;
    uint8_t bytes[80];
    if (!ReadPayload(chunk, stream, bytes, size, "logic record")) return false;
    out.uiLogicCodeCRC = Le32(bytes);
    ParseCurve(bytes + 4, out.mFrequency.mVisible);
    ParseCurve(bytes + 4 + kCurveBytes, out.mFrequency.mHidden);
    out.fDeactivationDistance = size == 80 ? LeF32(bytes + 76) : FLT_MAX;
    return true;
}

bool GOGameObjLoader::ReadPhysicRecord(LDChunk& chunk, BUStream& stream, GOPhysicRecord& out) {
    const uint16_t version = chunk.GetVersion();
    // Version 1 keeps its two distances at the ends of two 36-byte spans that start at 4 and 40,
    // hence offsets 36 and 72. Later versions store them side by side at 4 and 8.
    const uint32_t size = version == 1 ? 76 : (version == 2 ? 12 : 16);
    uint8_t bytes[76];
    if (!ReadPayload(chunk, stream, bytes, size, "physics record")) return false;
    out.uiBodyFlags = Le32(bytes);
    if (version == 1) {
        out.fDistanceA = DistanceOrNever(LeF32(bytes + 36));
        out.fDistanceB = DistanceOrNever(LeF32(bytes + 72));
    } else {
        out.fDistanceA = DistanceOrNever(LeF32(bytes + 4));
        out.fDistanceB = DistanceOrNever(LeF32(bytes + 8));
    }
    // Only the 16-byte form holds this value. It does not pass through DistanceOrNever, so a
    // stored 0 stays 0.
    out.fPhysicDistance = size == 16 ? LeF32(bytes + 12) : FLT_MAX;
    return true;
}

bool GOGameObjLoader::ReadCollisionVolumes(LDChunk& chunk, BUStream& stream, GOCollisionVolumes& out) {
    if (chunk.IsClosed() || chunk.GetSize() < 8) {
        VK_LOG("gameobj", "collision volumes: sub-chunk of %u bytes has no header", chunk.IsClosed() ? 0u : chunk.GetSize());
        return false;
    }
    const uint32_t count = stream.Read32();
    // The second header word is read only to move the stream on to the entry table.
    stream.Read32();
    if (stream.Fail()) return false;
    // The data length comes from the file: it must be neither negative nor beyond the buffer.
    const uint64_t tableBytes = uint64_t(count) * 8;
    // The table size is computed in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32
    // bits and seem to fit. This test also keeps the subtraction below from going negative.
    if (count > GOCollisionVolumes::kMaxEntries || tableBytes + 8 > chunk.GetSize()) {
        VK_LOG("gameobj", "collision volumes: %u entries do not fit %u bytes, body rejected", count, chunk.GetSize());
        LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "collision volume count larger than its chunk");
        return false;
    }
    // Whatever follows the header and table is volume data: a 100-byte sub-chunk with 3 entries
    // leaves 100 - 8 - 24 = 68 bytes.
    const uint64_t dataBytes = chunk.GetSize() - 8 - tableBytes;
    if (dataBytes > GOCollisionVolumes::kMaxData) {
        VK_LOG("gameobj", "collision volumes: %llu bytes of data exceed %u, body rejected",
               static_cast<unsigned long long>(dataBytes), GOCollisionVolumes::kMaxData);
        return false;
    }
    // Entries from an earlier read are released first, so one structure can be reused. pEntries
    // must therefore be null or an array made with new[].
    delete[] out.pEntries;
    out.pEntries = nullptr;
    out.uiCount = 0;
    if (count != 0) {
        out.pEntries = new (std::nothrow) GOCollisionVolumes::Entry[count];
        if (out.pEntries == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i) {
            out.pEntries[i].uiCRC = stream.Read32();
            out.pEntries[i].uiValue = stream.Read32();
        }
    }
    out.uiCount = count;
    out.uiDataSize = uint32_t(dataBytes);
    out.uiVersion = chunk.GetVersion();
    if (dataBytes != 0 && stream.Read(out.aData, uint32_t(dataBytes)) != dataBytes) return false;
    if (stream.Fail()) return false;
    // The records must lie inside the data, with consistent hull payloads, before any body is
    // built from them.
    std::vector<PSColVolumeRecord> records;
    size_t consumed = 0;
    PSColVolumeError error;
    // The parsed records are dropped on return; this call serves only to check the raw data, which
    // is what the caller keeps.
    if (!PSReadColVolumes(out.aData, size_t(dataBytes), count, records, consumed, error)) {
        VK_LOG("gameobj", "collision volumes: %s at byte %llu of the volume data, body rejected", error.pWhat,
               static_cast<unsigned long long>(error.uiOffset));
        // Records that do not fit the sub-chunk they came in are damage to the package.
        LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "collision volumes do not fit their sub-chunk");
        return false;
    }
    return true;
}

bool GOGameObjLoader::ReadInfoRecord(LDChunk& chunk, BUStream& stream, GOInfoRecord& out) {
    if (chunk.IsClosed() || chunk.GetSize() < 4) {
        VK_LOG("gameobj", "information record: no object type");
        return false;
    }
    // Clearing the whole record first keeps bytes of an earlier object out of the tail that older
    // versions leave unfilled.
    out = GOInfoRecord();
    out.uiType = stream.Read32();
    out.uiVersion = chunk.GetVersion();
    const uint32_t size = InfoRecordSize(out.uiType, out.uiVersion);
    if (size == 0 || stream.Fail()) {
        VK_LOG("gameobj", "information record: unknown object type %u", out.uiType);
        return false;
    }
    // The subtraction cannot wrap, since a sub-chunk under 4 bytes was refused above.
    if (chunk.GetSize() - 4 < size || stream.Read(out.aBytes, size) != size || stream.Fail()) {
        VK_LOG("gameobj", "information record of type %u: %u bytes, %u needed", out.uiType, chunk.GetSize() - 4, size);
        LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "information record too short");
        return false;
    }
    // uiStoredSize keeps the length found in the file, while uiSize may grow below to the newest
    // layout, so readers of the record need no version test.
    out.uiStoredSize = size;
    out.uiSize = size;
    if (out.uiType == 258 && size == 308) out.uiSize = 316;  // the last 8 bytes stay 0
    // The word missing before version 16 is set to 0xFFFFFFFF rather than left at 0, so offset 244
    // reads as all ones for old records.
    if (out.uiType == 260 && size == 244) {
        const uint8_t none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(out.aBytes + 244, none, 4);
        out.uiSize = 248;
    }
    // The common part covers bytes 0 to 75: sixteen floats, then three words. The smallest record
    // is 80 bytes, so it is present for each known type.
    for (uint32_t i = 0; i < 16; ++i) out.mCommon.afMatrix[i] = LeF32(out.aBytes + 4 * i);
    out.mCommon.uiFlags = Le32(out.aBytes + 64);
    out.mCommon.uiParentCRC = Le32(out.aBytes + 68);
    out.mCommon.uiParentBoneCRC = Le32(out.aBytes + 72);
    return true;
}

bool GOGameObjLoader::ReadTrailRecord(LDChunk& chunk, BUStream& stream, GOTrailRecord& out) {
    const uint16_t version = chunk.GetVersion();
    const uint32_t stored = TrailRecordSize(version);
    uint8_t bytes[116] = {};
    uint8_t raw[116];
    if (!ReadPayload(chunk, stream, raw, stored, "motion trail record")) return false;
    if (version >= 3) {
        std::memcpy(bytes, raw, 116);
    } else {
        // Older records lack bytes 4 to 7: the stored bytes from 4 on are the fields from 8 on.
        std::memcpy(bytes, raw, 4);
        std::memcpy(bytes + 8, raw + 4, 108);
    }
    out.uiFlags = Le32(bytes);
    // In older records this word is replaced by all ones, whatever the shifted bytes hold at
    // offset 36.
    out.uiIndexWord = version >= 3 ? Le32(bytes + 36) : 0xFFFFFFFFu;
    out.uiTrailCRC = Le32(bytes + 40);
    out.uiPointCount = Le32(bytes + 44);
    // The count from the file is clamped because the bone and offset arrays hold kMaxPoints
    // entries.
    if (out.uiPointCount > GOTrailRecord::kMaxPoints) {
        VK_LOG("gameobj", "motion trail: %u points, clamped to %u", out.uiPointCount, GOTrailRecord::kMaxPoints);
        out.uiPointCount = GOTrailRecord::kMaxPoints;
    }
    // All slots are filled whatever the count, as the layout is fixed: four CRCs from 48 to 63,
    // then four 12-byte offsets from 64 to 111, which puts fValue at 112.
    for (uint32_t i = 0; i < GOTrailRecord::kMaxPoints; ++i) {
        out.auiBoneCRC[i] = Le32(bytes + 48 + 4 * i);
        const uint8_t* p = bytes + 64 + 12 * i;
        out.aOffsets[i] = BUVector3(LeF32(p), LeF32(p + 4), LeF32(p + 8));
    }
    out.fValue = LeF32(bytes + 112);
    return true;
}
