// Game object chunk writers.
#include "Engine/GameObj/GOGameObjRecords.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"

#include <cstring>

#include "Engine/GameObj/CMChunkGOZone.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

// Serializes game objects, parameter blocks and a few sub-chunks into the nested chunks the
// engine's loaders read. WriteGameObjChunk drives the work: it turns each description into an
// entry, calling Curve, WriteParamBlock and GameObjRecordSize on the way, and copies in ready
// sub-chunks such as those TrailSubChunk and ZoneCubeMapSubChunk make. Everything goes through one
// PakWriter, where each Begin needs its End in the right nesting. Several counts and sizes can be
// set apart from the data written, so malformed input can be produced too.
constexpr uint32_t kFrequencyTag = 0x2D2D0000u;

// The size word, 36, covers the whole curve: tag and size (8 bytes) and seven floats (28).
void Curve(PakWriter& w, const float delays[3]) {
    w.U32(kFrequencyTag);
    w.U32(36);
    w.F32(0.0f);
    w.F32(delays[0]);
    w.F32(0.0f);
    w.F32(delays[1]);
    w.F32(100.0f);
    w.F32(delays[2]);
    w.F32(0.0f);
}

// The payload of the one chunk w holds, as a sub-chunk of an object.
PakSubChunk SubChunkOf(PakWriter& w, uint32_t type, uint16_t version) {
    // The writer must hold exactly one finished chunk. Its header is cut off, since the type and
    // version travel in the fields and the header is written anew when the sub-chunk is placed in
    // an object.
    const std::vector<uint8_t>& bytes = w.Data();
    PakSubChunk sub;
    sub.type = type;
    sub.version = version;
    sub.payload.assign(bytes.begin() + kPakChunkHeaderSize, bytes.end());
    return sub;
}

}  // namespace

// The size word is little-endian and counts itself: 10 bytes of content give 14, stored as 0E 00
// 00 00.
std::vector<uint8_t> PakParamBlock::Blob(const std::vector<uint8_t>& content) {
    const uint32_t size = uint32_t(content.size() + 4);
    std::vector<uint8_t> blob(size);
    for (uint32_t i = 0; i < 4; ++i) blob[i] = uint8_t(size >> (8 * i));
    for (size_t i = 0; i < content.size(); ++i) blob[4 + i] = content[i];
    return blob;
}

uint32_t GameObjRecordSize(uint32_t type, uint16_t version) {
    const uint32_t size = GOGameObjLoader::InfoRecordSize(type, version);
    // A type the loader has no size for gets 80 bytes, just the matrix (64) and the four words
    // every record starts with.
    return size != 0 ? size : 80;
}

PakSubChunk TrailSubChunk(uint16_t version, uint32_t pointCount, uint32_t indexWord, uint32_t flags) {
    PakWriter w;
    w.Begin(510, version);
    w.U32(flags);
    // From version 3 on the record is one word longer here, which shifts all that follows by 4
    // bytes.
    if (version >= 3) w.Zeros(32);
    else w.Zeros(28);
    w.U32(indexWord);
    w.U32(PakCrc("Trail"));
    // The count is written as given; the data after it has a fixed length and does not grow with
    // it.
    w.U32(pointCount);
    for (uint32_t i = 0; i < 4; ++i) w.U32(0xFFFFFFFFu);
    for (uint32_t i = 0; i < 12; ++i) w.F32(float(i));
    w.F32(2.5f);
    w.End();
    return SubChunkOf(w, 510, version);
}

PakSubChunk ZoneCubeMapSubChunk(uint32_t first, uint32_t entries, int64_t declaredCount) {
    PakWriter w;
    w.Begin(kGOChunk_ZoneCubeMap, 1);
    w.Begin(1, 1);
    w.U32(first);
    for (uint32_t i = 0; i < 24; ++i) w.U8(uint8_t(i + 1));
    w.End();
    w.Begin(2, 1);
    // A negative declaredCount means the true number. Otherwise the two may differ: 2 entries
    // declared as 5 write 5, then two pairs.
    w.U32(declaredCount < 0 ? entries : uint32_t(declaredCount));
    for (uint32_t i = 0; i < entries; ++i) {
        w.U32(i);
        w.U32(~i);
    }
    w.End();
    w.End();
    return SubChunkOf(w, kGOChunk_ZoneCubeMap, 1);
}

// The blob must already start with its size word, as PakParamBlock::Blob makes it; nothing is
// added here.
void WriteParamBlock(PakWriter& w, const PakParamBlock& block) {
    w.Begin(kSubChunk_ParamBlock, 1);
    w.U32(block.id);
    w.Bytes(block.blob.data(), block.blob.size());
    w.End();
}

PakParamEntry OneBlockParamEntry(const char* name, uint32_t crc, const std::vector<uint8_t>& bytes) {
    PakParamEntry e;
    e.header.name = name;
    e.header.crc = crc;
    // The entry and its single block carry the same CRC.
    e.blocks.push_back({crc, PakParamBlock::Blob(bytes)});
    return e;
}

// The entry count has a chunk of its own ahead of the entries.
void WriteParamBlockLibrary(PakWriter& w, const std::vector<PakParamEntry>& entries) {
    constexpr uint32_t kParamBlockLibrary = 50;
    w.Begin(kParamBlockLibrary, 1);
    w.Begin(0, 1);
    w.U32(uint32_t(entries.size()));
    w.End();
    for (const PakParamEntry& e : entries) {
        w.Begin(5005, 1);
        WriteResourceHeader(w, e.header);
        for (const PakParamBlock& b : e.blocks) WriteParamBlock(w, b);
        w.End();
    }
    w.End();
}

void WriteGameObjChunk(PakWriter& w, const std::vector<PakGameObj>& objects) {
    w.Begin(kChunk_GameObjects, 1);
    w.Begin(1, 1);
    w.U32(uint32_t(objects.size()));
    w.End();
    for (const PakGameObj& o : objects) {
        w.Begin(kSubChunk_LibraryEntry, 1);
        PakResource header;
        header.name = o.name;
        header.crc = o.crc;
        header.languageMask = o.languageMask;
        WriteResourceHeader(w, header);
        w.Begin(0, 1);  // the object sub-chunk
        if (o.hasLogic) {
            const PakLogic& l = o.logic;
            w.Begin(kGOChunk_Logic, 1);
            w.Begin(1, l.version);
            w.U32(PakCrc(l.className));
            const float none[3] = {0.0f, 0.0f, 0.0f};
            Curve(w, l.visibleDelays);
            Curve(w, none);
            // A version 1 logic record ends after the two curves.
            if (l.version != 1) w.F32(l.deactivationDistance);
            w.End();
            if (l.hasParamBlock) WriteParamBlock(w, l.paramBlock);
            w.End();
        }
        if (o.hasPhysic) {
            const PakPhysic& p = o.physic;
            w.Begin(kGOChunk_Physic, 1);
            w.Begin(1, p.version);
            w.U32(p.bodyFlags);
            // Version 1 has 32 bytes of padding before each distance; version 2 has the bare
            // distances, and the others add the physics distance.
            if (p.version == 1) {
                w.Zeros(32);
                w.F32(p.distanceA);
                w.Zeros(32);
                w.F32(p.distanceB);
            } else {
                w.F32(p.distanceA);
                w.F32(p.distanceB);
                if (p.version != 2) w.F32(p.physicDistance);
            }
            w.End();
            if (p.hasVolumes) {
                w.Begin(2, p.volumeVersion);
                // The count is independent of the pairs below. Those come from volumeTable, or,
                // when it is empty, are volumeEntries made-up pairs (i, 2i).
                w.U32(p.volumeCount);
                w.U32(0);
                for (const auto& [crc, index] : p.volumeTable) {
                    w.U32(crc);
                    w.U32(index);
                }
                for (uint32_t i = 0; p.volumeTable.empty() && i < p.volumeEntries; ++i) {
                    w.U32(i);
                    w.U32(i * 2);
                }
                if (!p.volumeData.empty()) w.Bytes(p.volumeData.data(), p.volumeData.size());
                else w.Zeros(p.volumeDataBytes);
                w.End();
            }
            w.End();
        }
        w.Begin(kGOChunk_Info, 1);
        w.Begin(1, o.infoVersion);
        w.U32(o.type);
        // A recordBytes under 80 does not shorten the record: the matrix and four words are
        // written regardless, and the padding loop then adds nothing. It does limit the patches
        // below.
        const uint32_t size = o.recordBytes != 0 ? o.recordBytes : GameObjRecordSize(o.type, o.infoVersion);
        // Offsets inside the record count from here, after the type word.
        const size_t start = w.Size();
        for (uint32_t row = 0; row < 4; ++row) {
            for (uint32_t column = 0; column < 4; ++column) {
                // An identity matrix with the position in the first three columns of its last row.
                w.F32(row == 3 && column < 3 ? o.position[column] : (row == column ? 1.0f : 0.0f));
            }
        }
        w.U32(o.flags);
        w.U32(o.parentCRC);
        w.U32(o.parentBoneCRC);
        w.U32(o.copySourceCRC);
        while (w.Size() - start < size) w.U8(0);
        // The tail starts at byte 76, so its first word replaces copySourceCRC. Only whole words
        // that fit in the record are taken; leftover bytes are dropped.
        for (size_t i = 0; i + 4 <= o.recordTail.size() && 76 + i + 4 <= size; i += 4) {
            const uint8_t* b = o.recordTail.data() + i;
            w.PatchU32(start + 76 + i, uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        }
        // Applied after the tail, so a single word wins over it at the same offset.
        for (const auto& word : o.recordWords) {
            if (word.first + 4 <= size) w.PatchU32(start + word.first, word.second);
        }
        // Zone fields are patched last and override both of the above. The points follow the
        // record itself, and declaredCount, when not negative, is stored in place of their number.
        if (o.type == kGOType_Zone && size >= CMChunkGOZone::kRecordSize) {
            const PakZone& z = o.zone;
            uint32_t height;
            std::memcpy(&height, &z.height, sizeof(height));
            w.PatchU32(start + CMChunkGOZone::kFlagsOffset, z.flags);
            w.PatchU32(start + CMChunkGOZone::kHeightOffset, height);
            const uint32_t count = z.declaredCount < 0 ? uint32_t(z.points.size()) : uint32_t(z.declaredCount);
            w.PatchU32(start + CMChunkGOZone::kPointCountOffset, count);
            for (const std::array<float, 3>& p : z.points) {
                for (float v : p) w.F32(v);
            }
        }
        w.End();
        for (const PakSubChunk& s : o.infoSubChunks) w.Chunk(s.type, s.version, s.payload.data(), s.payload.size());
        w.End();
        // This block belongs to the object, next to the info chunk; the logic's own block sits
        // inside the logic chunk.
        if (o.hasParamBlock) WriteParamBlock(w, o.paramBlock);
        if (!o.refResources.empty()) {
            w.Begin(kSubChunk_RefList, 1);
            for (const auto& r : o.refResources) {
                w.U32(r.first);
                w.U32(r.second);
            }
            w.End();
        }
        w.End();  // object
        w.End();  // entry
    }
    w.End();
}

}  // namespace tools
