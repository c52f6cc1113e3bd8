// Level package writers: language map, string tables.
#include "Tools/PakFixtures/LevelFixtures.h"

#include "Tools/PakFixtures/PakFixtures.h"

namespace tools {

namespace {
constexpr uint32_t kChunk_LanguageMap = 25;
constexpr uint32_t kChunk_StringTableLib = 18;
}  // namespace

// No count is written: the payload is one word per column, so three columns make 12 bytes and an
// empty list leaves an empty chunk.
void WriteLanguageMap(PakWriter& w, const std::vector<uint32_t>& columns) {
    w.Begin(kChunk_LanguageMap, 1);
    for (uint32_t c : columns) w.U32(c);
    w.End();
}

void WriteStringTableLibrary(PakWriter& w, const std::vector<PakStringTable>& tables, uint16_t version,
                             int64_t declaredCount) {
    w.Begin(kChunk_StringTableLib, version);
    w.Begin(1, 1);
    // A negative count means the real one. Other values, zero included, go out as given while the
    // tables below stay the same: 5 declared for two tables still writes two.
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
        // The total stands in front of the sub-string records, so it is summed in a pass of its
        // own before they are written.
        uint32_t total = 0;
        for (const PakStringRow& r : t.rows) total += uint32_t(r.subs.size());
        w.Begin(1, 1);
        w.U32(t.declaredRows < 0 ? uint32_t(t.rows.size()) : uint32_t(t.declaredRows));
        // The CRCs go out in row order and the records below follow the same order, so one index
        // serves both lists.
        for (const PakStringRow& r : t.rows) w.U32(PakCrc(r.name));
        w.U32(t.declaredTotal < 0 ? total : uint32_t(t.declaredTotal));
        for (const PakStringRow& r : t.rows) {
            w.U32(uint32_t(r.subs.size()));
            for (size_t i = 0; i < r.subs.size(); ++i) {
                // Offsets count UTF-16 units, not bytes, and are taken before the text is
                // appended. With no bump, "AB" and "C" get offsets 0 and 3, the terminator of "AB"
                // being the third unit.
                w.U32(uint32_t(text.size()) + t.offsetBump);
                w.F32(i < r.times.size() ? r.times[i].first : 0.0f);
                w.F32(i < r.times.size() ? r.times[i].second : 0.0f);
                text += r.subs[i];
                text += char16_t(0);
            }
        }
        w.End();
        if (!t.noText) {
            w.Begin(2, 1);
            for (char16_t c : text) w.U16(uint16_t(c));
            // A single byte after the 16-bit units makes the size odd: 5 units give 10 bytes, then
            // 11.
            if (t.oddText) w.U8(0);
            w.End();
        }
        w.End();
    }
    w.End();
}

namespace {
constexpr uint32_t kChunk_Environments = 48;
constexpr uint32_t kChunk_LightGrids = 46;

// The words tell which chunk they belong to: type 3003 with 8 words holds 3003000 to 3003007.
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
        if (e.octree) Body(w, 3003, 8);
        if (e.collisionMap) Body(w, 3004, 6);
        if (!e.occluderCRCs.empty()) {
            w.Begin(3005, 1);
            w.Begin(1, 1);
            w.U32(0x0CC1);
            for (size_t i = 0; i < e.occluderCRCs.size(); ++i) {
                // An occluder record is these 66 bytes and a zero u16, 68 bytes in all. The bytes
                // start at the occluder's index, so neighbouring records differ: occluder 1 holds
                // 1 to 66.
                for (uint32_t b = 0; b < 66; ++b) w.U8(uint8_t(i + b));
                w.U16(0);
            }
            w.End();
            w.Begin(2, 1);
            const size_t n = e.crcTableEntries < 0 ? e.occluderCRCs.size() : size_t(e.crcTableEntries);
            // Written in reverse so that the reader has to sort them.
            for (size_t i = n; i-- > 0;) {
                // A table longer than the occluder list repeats CRCs under new indices: two
                // occluders and three entries give (first, 2), (second, 1), (first, 0). The test
                // for an empty list above keeps the modulo from dividing by zero.
                w.U32(e.occluderCRCs[i % e.occluderCRCs.size()]);
                w.U32(uint32_t(i));
            }
            w.End();
            w.End();
        }
        if (e.soundOcclusion) Body(w, 3006, 4);
        if (e.navMesh) Body(w, 3007, 5);
        if (!e.lightGridCRCs.empty()) {
            w.Begin(3050, 1);
            w.Begin(1, 1);
            w.U32(uint32_t(e.lightGridCRCs.size()));
            for (uint32_t c : e.lightGridCRCs) w.U32(c);
            w.End();
            // The count and CRCs above stay true to the list; only the number of bodies changes,
            // so the two can be made to disagree.
            const size_t n = e.lightGridBodies < 0 ? e.lightGridCRCs.size() : size_t(e.lightGridBodies);
            for (size_t i = 0; i < n; ++i) Body(w, 2, 3);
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
    // Header and body alternate, so the nth body belongs to the nth name.
    for (const std::string& g : grids) {
        PakResource header;
        header.name = g;
        WriteResourceHeader(w, header);
        Body(w, 2, 4);
    }
    w.End();
}

}  // namespace tools
