// String tables: chunk 18 reading with every count and offset checked, and the lookups.
#include "Engine/Package/PKStringTables.h"

#include <cstring>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Platform/Os/Log.h"

namespace {

// Turns a string table library chunk into tables of rows, sub-strings and text, and answers
// lookups by table, row and sub-string index. LoadLibrary walks the header and table pairs and
// hands each accepted table to LoadTable, which checks counts and offsets before storing them.
// Because of those checks, the lookups test only the three indices and then index the arrays
// directly. Once a library is loaded, EnterIntoHash makes its rows findable by CRC, and
// RemoveFromHash must run before the set is deleted.
const char16_t kEmptyText[1] = {0};

// Reads a whole sub-chunk payload (its size is bounded by the enclosing chunk).
bool ReadPayload(LDChunk& chunk, BUStream& stream, std::vector<uint8_t>& out) {
    out.resize(chunk.GetSize());
    // An empty sub-chunk succeeds without touching the stream.
    return out.empty() || (stream.Read(out.data(), uint32_t(out.size())) == out.size() && !stream.Fail());
}

// Cursor over a payload; every read is checked against its end.
struct Cursor {
    // Held by reference: the payload may be refilled only after the cursor's last use, as
    // LoadTable does for the text.
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool U32(uint32_t& v) {
        // The position never passes the end, so this subtraction cannot wrap.
        if (b.size() - at < 4) return false;
        v = RZReadLE32(&b[at]);
        at += 4;
        return true;
    }
    size_t Left() const { return b.size() - at; }
};

// Reinterprets the bits without converting the number: 0x3F800000 gives 1.0.
float F32(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

}  // namespace

bool PKStringTables::LoadTable(LDChunk& chunk, BUStream& stream, Table& t) {
    t.mRows.clear();
    t.mSubs.clear();
    t.mText.clear();
    if (chunk.GetVersion() != kLibraryVersion) return true;
    LDChunk sub;
    std::vector<uint8_t> payload;
    if (!chunk.ReadSub(sub, stream) || !ReadPayload(sub, stream, payload)) return false;
    Cursor c{payload};
    uint32_t rows = 0;
    // Dividing what is left avoids an overflowing product. A 20-byte payload has 16 bytes after
    // the count, so at most 4 rows pass, and the CRC reads below cannot fail.
    if (!c.U32(rows) || rows > c.Left() / 4) return false;
    t.mRows.resize(rows);
    for (Row& r : t.mRows) c.U32(r.uiCRC);
    uint32_t total = 0;
    // Each sub-string takes 12 bytes of the payload.
    if (!c.U32(total) || total > c.Left() / 12) return false;
    t.mSubs.reserve(total);
    for (Row& r : t.mRows) {
        uint32_t k = 0;
        // The rows together may not use more than the total, though they may use fewer. As each
        // row is checked before its entries are added, the subtraction stays at zero or above.
        if (!c.U32(k) || k > total - uint32_t(t.mSubs.size()) || k > c.Left() / 12) return false;
        r.uiSubCount = k;
        // Rows share one array: counts of 2 and 3 give first entries 0 and 2.
        r.uiFirstSub = uint32_t(t.mSubs.size());
        for (uint32_t i = 0; i < k; ++i) {
            uint32_t off = 0, start = 0, end = 0;
            c.U32(off);
            c.U32(start);
            c.U32(end);
            t.mSubs.push_back({off, F32(start), F32(end)});
        }
    }
    if (!chunk.ReadSub(sub, stream) || (sub.GetSize() & 1) || !ReadPayload(sub, stream, payload)) return false;
    const uint32_t chars = sub.GetSize() / 2;
    // The extra character ends the last string even when the file's text lacks a terminator.
    t.mText.resize(chars + 1);
    // Low byte first: the bytes 41 00 become 0x0041.
    for (uint32_t i = 0; i < chars; ++i) t.mText[i] = char16_t(payload[2 * i] | (payload[2 * i + 1] << 8));
    t.mText[chars] = 0;
    for (const SubString& s : t.mSubs) {
        // The added terminator does not count as text, so a table with sub-strings but no
        // characters is refused.
        if (s.uiTextOffset >= chars) return false;
    }
    return true;
}

bool PKStringTables::LoadLibrary(LDChunk& chunk, BUStream& stream, PKPackage* package) {
    mTables.clear();
    const uint32_t index = package ? package->GetIndex() : 0;
    if (chunk.GetVersion() != kLibraryVersion) {
        // Older libraries and those of version 3 carry no count: nothing is kept of them.
        VK_LOG("string", "package %u: string table library version %u closed unread", index, chunk.GetVersion());
        chunk.Skip(stream);
        return true;
    }
    LDChunk sub;
    std::vector<uint8_t> payload;
    uint32_t count = 0;
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < 4 || !ReadPayload(sub, stream, payload)) {
        VK_LOG("string", "package %u: string table library without its count", index);
        return false;
    }
    count = RZReadLE32(payload.data());
    // Allocations of the tables come from the default heap while they are read.
    MMMemoryMgrBC::PushHeap(0);
    bool ok = true;
    uint32_t entries = 0;
    while (ok && chunk.ReadSub(sub, stream)) {
        RZResChunkHeader header;
        // A refused header is not an error by itself; only the corrupt flag or a failed stream
        // ends the reading.
        const bool accepted = header.Load(sub, stream, package);
        if (header.bCorrupt || stream.Fail()) {
            ok = false;
            break;
        }
        LDChunk body;
        // The table sub-chunk is opened even for an entry that will be skipped, so that the next
        // ReadSub finds the following header.
        if (!chunk.ReadSub(body, stream)) {
            ok = false;
            break;
        }
        // Skipped entries count too. Fewer entries than announced are accepted.
        if (++entries > count) {
            VK_LOG("string", "package %u: string table library holds more tables than its count %u", index, count);
            ok = false;
            break;
        }
        if (!accepted) continue;
        // Tested before adding, so table indices stay within 0 to 15 and fit the handle's 4 bits.
        if (mTables.size() >= kMaxTablesPerLanguage) {
            VK_LOG("string", "package %u: more than %u string tables for one language", index, kMaxTablesPerLanguage);
            ok = false;
            break;
        }
        mTables.emplace_back();
        Table& t = mTables.back();
        t.uiCRC = header.uiCRC;
        if (!LoadTable(body, stream, t)) {
            VK_LOG("string", "package %u: string table '%s' (%08X) is corrupt", index, header.szName, header.uiCRC);
            ok = false;
            break;
        }
        VK_LOG("string", "package %u: table %u '%s': %u rows, %u sub-strings", index, uint32_t(mTables.size() - 1),
               header.szName, uint32_t(t.mRows.size()), uint32_t(t.mSubs.size()));
    }
    // ReadSub also returns false at the normal end of the chunk; these flags tell damage apart
    // from that.
    if (chunk.IsCorrupt() || stream.Fail()) ok = false;
    // Must match the PushHeap above, which is why the loop leaves by break and never by return.
    MMMemoryMgrBC::PopHeap();
    if (!ok) {
        mTables.clear();
        return false;
    }
    chunk.Skip(stream);
    return true;
}

// The table part of a handle is the position in mTables, so entries skipped while loading leave no
// gaps.
void PKStringTables::EnterIntoHash(uint32_t package) const {
    HUDMgrBC* hud = GetHUDMgr();
    if (!hud) return;
    for (uint32_t ti = 0; ti < mTables.size(); ++ti) {
        const Table& t = mTables[ti];
        for (uint32_t r = 0; r < t.mRows.size(); ++r) hud->SetStringHandle(t.mRows[r].uiCRC, MakeStringHandle(package, ti, r));
    }
}

void PKStringTables::RemoveFromHash(uint32_t package) const {
    HUDMgrBC* hud = GetHUDMgr();
    if (!hud) return;
    for (const Table& t : mTables) {
        for (const Row& r : t.mRows) hud->RemoveStringOfPackage(r.uiCRC, package);
    }
}

// The row is tested before its sub-string count is read. A row starting at entry 2 with 3
// sub-strings maps sub 0 to 2 onto entries 2 to 4.
const PKStringTables::SubString* PKStringTables::Find(uint32_t table, uint32_t row, uint32_t sub) const {
    if (table >= mTables.size()) return nullptr;
    const Table& t = mTables[table];
    if (row >= t.mRows.size() || sub >= t.mRows[row].uiSubCount) return nullptr;
    return &t.mSubs[t.mRows[row].uiFirstSub + sub];
}

const char16_t* PKStringTables::GetLocalizedString(uint32_t table, uint32_t row, uint32_t sub) const {
    const SubString* s = Find(table, row, sub);
    return s ? &mTables[table].mText[s->uiTextOffset] : kEmptyText;
}

uint32_t PKStringTables::GetSubStringCount(uint32_t table, uint32_t row) const {
    if (table >= mTables.size() || row >= mTables[table].mRows.size()) return 0;
    return mTables[table].mRows[row].uiSubCount;
}

bool PKStringTables::GetSubStringTimes(uint32_t table, uint32_t row, uint32_t sub, float& start, float& end) const {
    start = end = 0.0f;
    const SubString* s = Find(table, row, sub);
    if (!s) return false;
    start = s->fStart;
    end = s->fEnd;
    return true;
}
