// Level package writers: language map, string tables.
#include "Tools/PakFixtures/LevelFixtures.h"

#include "Tools/PakFixtures/PakFixtures.h"

namespace tools {

namespace {
constexpr uint32_t kChunk_LanguageMap = 25;
constexpr uint32_t kChunk_StringTableLib = 18;
}  // namespace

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
        uint32_t total = 0;
        for (const PakStringRow& r : t.rows) total += uint32_t(r.subs.size());
        w.Begin(1, 1);
        w.U32(t.declaredRows < 0 ? uint32_t(t.rows.size()) : uint32_t(t.declaredRows));
        for (const PakStringRow& r : t.rows) w.U32(PakCrc(r.name));
        w.U32(t.declaredTotal < 0 ? total : uint32_t(t.declaredTotal));
        for (const PakStringRow& r : t.rows) {
            w.U32(uint32_t(r.subs.size()));
            for (size_t i = 0; i < r.subs.size(); ++i) {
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
            if (t.oddText) w.U8(0);
            w.End();
        }
        w.End();
    }
    w.End();
}

}  // namespace tools
