// Level package writers: language map, string tables.
#include "Tools/Lib/PakFixtures/LevelFixtures.h"

#include <cstring>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

namespace tools {

// Builds level chunks by nesting Begin and End pairs on the caller's writer, so the order of calls
// is the file layout. Counts come from the containers unless a declared value of 0 or more
// replaces them; the replacement changes only the number written, never the data after it.
// Environments delegate their octree, collision map, navigation mesh and light grid parts to those
// parts' own writers, and fall back to ready-made fixtures when no data is supplied.
void WriteLanguageMap(PakWriter& w, const std::vector<uint32_t>& columns) {
    w.Begin(kChunk_LanguageMap, 1);
    for (uint32_t c : columns) w.U32(c);
    w.End();
}

void WriteStringTableLibrary(PakWriter& w, const std::vector<PakStringTable>& tables, uint16_t version,
                             int64_t declaredCount) {
    w.Begin(kChunk_StringTableLib, version);
    w.Begin(1, 1);
    w.U32(declaredCount < 0 ? uint32_t(tables.size()) : uint32_t(declaredCount));
    w.End();
    for (const PakStringTable& t : tables) {
        PakResource header;
        header.name = t.name;
        header.languageMask = t.languageMask;
        WriteResourceHeader(w, header);
        w.Begin(2, t.tableVersion);
        // Row CRCs and sub-string records, the text after them.
        std::u16string text;
        // The total is counted before the rows because it is written ahead of them. It ignores
        // lastRowBump, so a bumped last row disagrees with the total.
        uint32_t total = 0;
        for (const PakStringRow& r : t.rows) total += uint32_t(r.subs.size());
        w.Begin(1, 1);
        w.U32(t.declaredRows < 0 ? uint32_t(t.rows.size()) : uint32_t(t.declaredRows));
        // A crc of 0 means "hash the name", so a row cannot be given an explicit CRC of 0.
        for (const PakStringRow& r : t.rows) w.U32(r.crc != 0 ? r.crc : PakCrc(r.name));
        w.U32(t.declaredTotal < 0 ? total : uint32_t(t.declaredTotal));
        for (const PakStringRow& r : t.rows) {
            // The last row is recognised by its address, so an equal row earlier in the table is
            // not bumped.
            w.U32(uint32_t(r.subs.size()) + (&r == &t.rows.back() ? t.lastRowBump : 0u));
            for (size_t i = 0; i < r.subs.size(); ++i) {
                // Offsets count 16-bit units, not bytes, and include each terminator: sub-strings
                // "ab" and "c" start at 0 and 3, and the text takes 5 units or 10 bytes.
                w.U32(uint32_t(text.size()) + t.offsetBump);
                w.F32(i < r.times.size() ? r.times[i].first : 0.0f);
                w.F32(i < r.times.size() ? r.times[i].second : 0.0f);
                text += r.subs[i];
                text += char16_t(0);
            }
        }
        w.End();
        // Without the text sub-chunk the offsets above are still written and point at nothing.
        if (!t.noText) {
            w.Begin(2, 1);
            for (char16_t c : text) w.U16(uint16_t(c));
            // The extra byte makes the text length odd, so it is no longer a whole number of
            // 16-bit units.
            if (t.oddText) w.U8(0);
            w.End();
        }
        w.End();
    }
    w.End();
}

namespace {

// Fills a chunk with recognisable words derived from its type: type 7 with 4 words holds 7000 to
// 7003.
void Body(PakWriter& w, uint32_t type, uint32_t words) {
    w.Begin(type, 1);
    for (uint32_t i = 0; i < words; ++i) w.U32(type * 1000 + i);
    w.End();
}
}  // namespace

void WriteEnvironments(PakWriter& w, const std::vector<PakEnvironment>& environments, int64_t declaredCount) {
    w.Begin(kChunk_Environments, 1);
    w.Begin(1, 1);
    w.U32(declaredCount < 0 ? uint32_t(environments.size()) : uint32_t(declaredCount));
    w.End();
    for (const PakEnvironment& e : environments) {
        w.Begin(2, 1);
        PakResource header;
        header.name = e.name;
        header.languageMask = e.languageMask;
        WriteResourceHeader(w, header);
        if (e.octree) {
            // Works on a copy, so the damage below never reaches the caller's octree. The damage
            // needs at least one node.
            PakOctree octree = e.octreeData ? *e.octreeData : MakeCourtyardOctree();
            // Child links are byte offsets into the node block. At 76 bytes a node, the
            // courtyard's three nodes end at 228, far below 0x10000.
            if (e.badOctree) octree.nodes[0].child[1] = 0x10000;
            WriteOctree(w, octree);
        }
        if (e.collisionMap) {
            ColMapData map;
            if (e.collisionData != nullptr) map = *e.collisionData;
            else MakeColMapFixture(e.collisionFixture, map);
            WriteColMapChunk(w, map);
        }
        if (!e.occluderCRCs.empty()) {
            w.Begin(kChunk_EnvOccluders, 1);
            w.Begin(1, 1);
            w.U32(0x0CC1);
            // Occluder i: a unit quad in the plane z = i, for main cameras and objects; the
            // registration flag is set in the data, which readers must ignore.
            for (size_t i = 0; i < e.occluderCRCs.size(); ++i) {
                const float z = float(i);
                const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& c : corners) {
                    w.F32(c[0]);
                    w.F32(c[1]);
                    w.F32(z);
                }
                // The quad's plane as a normal (0, 0, 1) and a distance of -z, so that normal
                // times point plus distance is 0 at every corner.
                w.F32(0);
                w.F32(0);
                w.F32(1);
                w.F32(-z);
                // Only the stored vertex count changes to 5; four corners are written either way,
                // so the record keeps its size.
                w.U16(int64_t(i) == e.badOccluder ? 5 : 4);
                w.U16(0x13);
            }
            w.End();
            w.Begin(2, 1);
            // An override may exceed the occluder count, and the CRCs then repeat. With 2
            // occluders and 3 entries the table holds indices 2, 1, 0 with the CRCs of occluders
            // 0, 1, 0, and index 2 names no occluder.
            const size_t n = e.crcTableEntries < 0 ? e.occluderCRCs.size() : size_t(e.crcTableEntries);
            // Written in reverse so that the reader has to sort them.
            for (size_t i = n; i-- > 0;) {
                w.U32(e.occluderCRCs[i % e.occluderCRCs.size()]);
                w.U32(uint32_t(i));
            }
            w.End();
            w.End();
        }
        // A supplied body is used only while soundOcclusion is set; the flag alone gives the empty
        // form below.
        if (e.soundOcclusion && e.soundOcclusionBody) {
            w.Begin(kChunk_SoundOcclusion, 1);
            w.Bytes(e.soundOcclusionBody->data(), e.soundOcclusionBody->size());
            w.End();
        } else if (e.soundOcclusion) {
            // A sound occlusion chunk without a map: header words and an empty data part.
            w.Begin(kChunk_SoundOcclusion, 1);
            w.Begin(kSubSoundOcc_Header, 1);
            for (int i = 0; i < 4; ++i) w.U32(0);
            w.End();
            w.Begin(kSubSoundOcc_Data, 1);
            w.End();
            w.End();
        }
        // Supplied navigation data wins even when navMesh is false, unlike the sound occlusion
        // body above.
        if (e.navMeshData != nullptr) {
            WriteNavMeshChunk(w, *e.navMeshData);
        } else if (e.navMesh) {
            // The courtyard's walkable floor, ramp and steps (the demo's navigation mesh).
            NavMeshData nav;
            MakeNavMeshFixture("courtyard", nav);
            WriteNavMeshChunk(w, nav);
        }
        if (!e.lightGridCRCs.empty()) {
            w.Begin(kChunk_EnvLightGrids, 1);
            w.Begin(1, 1);
            w.U32(uint32_t(e.lightGridCRCs.size()));
            for (uint32_t c : e.lightGridCRCs) w.U32(c);
            w.End();
            // The CRC list keeps its real length while the number of grids after it may differ.
            // Each grid written is the same courtyard grid.
            const size_t n = e.lightGridBodies < 0 ? e.lightGridCRCs.size() : size_t(e.lightGridBodies);
            for (size_t i = 0; i < n; ++i) WriteLightGrid(w, 2, MakeCourtyardLightGrid());
            w.End();
        }
        w.End();
    }
    w.End();
}

void WriteEnvironmentLightGrids(PakWriter& w, const std::vector<std::string>& grids) {
    w.Begin(kChunk_LightGrids, 1);
    w.Begin(1, 1);
    w.U32(uint32_t(grids.size()));
    w.End();
    for (const std::string& g : grids) {
        PakResource header;
        header.name = g;
        WriteResourceHeader(w, header);
        WriteLightGrid(w, 2, MakeCourtyardLightGrid());
    }
    w.End();
}

// Each entry is a resource header, a sub-chunk of variants and an optional reference list. A
// variant starts with a fixed record whose first word announces the parts that follow it.
void WriteHUDWindowLib(PakWriter& w, const std::vector<PakHUDEntry>& entries, int64_t declaredCount) {
    w.Begin(19, 1);
    w.Begin(1, 1);
    w.U32(declaredCount < 0 ? uint32_t(entries.size()) : uint32_t(declaredCount));
    w.End();
    for (const PakHUDEntry& e : entries) {
        w.Begin(2, 1);
        PakResource header;
        header.name = e.name;
        header.languageMask = e.languageMask;
        WriteResourceHeader(w, header);
        w.Begin(3, 1);
        for (const PakHUDWindow& v : e.variants) {
            w.Begin(4, 1);
            // One bit per part: text and view without an image give 5. An override can announce
            // parts that are not written, or hide ones that are.
            const uint32_t bits = v.announcedParts >= 0 ? uint32_t(v.announcedParts)
                                                        : (v.text ? 1u : 0u) | (v.image ? 2u : 0u) | (v.view ? 4u : 0u);
            std::vector<uint8_t> r(136, 0);
            // Stores the word low byte first, whatever the host's byte order.
            auto put = [&](size_t at, uint32_t x) {
                for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(x >> (8 * i));
            };
            auto putf = [&](size_t at, float f) {
                uint32_t x;
                std::memcpy(&x, &f, 4);
                put(at, x);
            };
            put(0, bits);
            put(4, v.flags);
            for (int i = 0; i < 4; ++i) putf(12 + 4 * i, v.position[i]);
            put(44, v.parent);
            for (int i = 0; i < 16; ++i) putf(52 + 4 * i, 1.0f);
            put(128, v.screen);
            putf(132, v.last);
            // The record is built at its full 136 bytes and cut here, so recordBytes may be at
            // most 136. A size of 132 drops just the float at offset 132.
            w.Chunk(1, v.recordVersion, r.data(), v.recordBytes);
            // partBytes applies to every part of the variant, so it must not exceed the smallest
            // one present: 60 bytes for text, 80 for an image, 28 for a view.
            auto part = [&](uint32_t type, const std::vector<uint8_t>& bytes) {
                w.Chunk(type, 1, bytes.data(), v.partBytes ? v.partBytes : bytes.size());
            };
            if (v.text) {
                std::vector<uint8_t> t(60, 0);
                auto tput = [&](size_t at, uint32_t x) {
                    for (int i = 0; i < 4; ++i) t[at + i] = uint8_t(x >> (8 * i));
                };
                tput(0, v.textFlags);
                tput(4, v.styleCRC);
                tput(24, v.stringCRC);
                tput(56, v.colour);
                part(1603, t);
            }
            if (v.image) {
                std::vector<uint8_t> t(80, 0);
                for (int i = 0; i < 4; ++i) t[i] = uint8_t(v.textureCRC >> (8 * i));
                part(1604, t);
            }
            if (v.view) {
                std::vector<uint8_t> t(28, 0);
                for (int i = 0; i < 4; ++i) t[i] = uint8_t(v.viewObjectCRC >> (8 * i));
                part(1605, t);
            }
            // This part has no bit in the record's first word unless announcedParts supplies one.
            if (v.extraPartType) Body(w, v.extraPartType, 4);
            w.End();
        }
        w.End();
        if (!e.refs.empty()) {
            w.Begin(kSubChunk_RefList, 1);
            for (const auto& ref : e.refs) {
                w.U32(ref.first);
                w.U32(ref.second);
            }
            w.End();
        }
        w.End();
    }
    w.End();
}

}  // namespace tools
