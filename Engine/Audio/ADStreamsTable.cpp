// Streams table: reading "L:/Streams.dat", lookups, group validation and subtitle blocks.
#include "Engine/Audio/ADStreamsTable.h"

#include <cstring>

#include "BaseUtils/Stream/BUStream.h"

namespace {

// Turns the streams file into two hash tables, stream records of one language and multi-stream
// groups, and cuts one language's part out of a subtitle block. Parse reads the file strictly
// front to back and links the chains last. ValidateGroups has to follow it, since a group is
// judged by looking its members up among the records. Chains and key lists are raw pointers into
// the table's vectors, so those vectors must not be resized once linked. SelectSubtitleBlock uses
// no table state: the caller passes the version and language list.
uint32_t TableLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads n bytes; false on a short read or a failed stream.
bool ReadBytes(BUStream& s, void* dst, uint64_t n) {
    if (n == 0) return true;
    // The stream takes a 32-bit count, so a larger one would be cut by the cast and read too
    // little.
    if (n > 0xFFFFFFFFu) return false;
    return s.Read(dst, unsigned(n)) == n && !s.Fail();
}

// Leaves v untouched on failure; on success the word is built byte by byte, so the host's byte
// order does not matter.
bool ReadWord(BUStream& s, uint32_t& v) {
    uint8_t b[4];
    if (!ReadBytes(s, b, 4)) return false;
    v = TableLE32(b);
    return true;
}

}  // namespace

// The bucket heads point into mGroups and mRecords, so they must be emptied together with them. An
// empty mRecordBuckets is also what tells FindRecord that nothing is loaded.
void ADStreamsTable::Clear() {
    muiVersion = muiRecordsPerLanguage = muiUsedRecords = muiLanguageIndex = 0;
    mLanguages.clear();
    mGroupKeys.clear();
    mGroups.clear();
    for (ADMultiStreamsData*& b : mapGroupBuckets) b = nullptr;
    mRecords.clear();
    mRecordBuckets.clear();
}

// With languages {2, 1, 5}, 5 gives index 2, while 9 is absent and falls back to English. The
// final 0 is also the answer for an empty list, where it is no valid index, so callers test for
// that themselves.
uint32_t ADStreamsTable::LanguageIndexOf(const std::vector<uint8_t>& languages, uint8_t language) {
    for (uint32_t i = 0; i < languages.size(); ++i) {
        if (languages[i] == language) return i;
    }
    for (uint32_t i = 0; i < languages.size(); ++i) {
        if (languages[i] == kLanguage_English) return i;
    }
    return 0;
}

ADStreamsTable::ParseResult_e ADStreamsTable::Parse(BUStream& s, uint64_t fileSize, Languages_e language,
                                                    const char** why, uint64_t* offset) {
    Clear();
    auto refuse = [&](const char* reason) {
        *why = reason;
        *offset = s.GetPos();
        // Clear wipes the version too; it is put back so that GetVersion still tells which file
        // was refused.
        const uint32_t version = muiVersion;
        Clear();
        muiVersion = version;
        return kParse_Refused;
    };
    uint32_t skipped = 0, version = 0, m = 0, n = 0;
    if (!ReadWord(s, skipped) || !ReadWord(s, version)) return refuse("file shorter than its header");
    muiVersion = version;
    if (version == kRefusedVersion) return refuse("version 10 is refused");
    if (!ReadWord(s, m) || !ReadWord(s, n)) return refuse("file shorter than its header");
    // Every count is bounded by what the rest of the file can hold.
    const uint64_t left = fileSize > s.GetPos() ? fileSize - s.GetPos() : 0;
    // Checked in 64 bits and before the resize: a count of 0x40000000 times 4 would wrap to 0 in
    // 32 bits and pass.
    if (uint64_t(n) * 4 > left) return refuse("language count larger than the file");
    mLanguages.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t w = 0;
        if (!ReadWord(s, w)) return refuse("language table cut short");
        mLanguages[i] = uint8_t(w);
    }
    uint32_t groupCount = 0, keyCount = 0;
    if (!ReadWord(s, groupCount) || !ReadWord(s, keyCount)) return refuse("group counts cut short");
    const uint64_t rest = fileSize > s.GetPos() ? fileSize - s.GetPos() : 0;
    if (uint64_t(groupCount) * 8 + uint64_t(keyCount) * 4 > rest) return refuse("group counts larger than the file");
    // Both vectors get their final size here, because puiKeys and the bucket chains will point
    // into them.
    mGroupKeys.resize(keyCount);
    mGroups.resize(groupCount);
    uint32_t used = 0;
    for (uint32_t g = 0; g < groupCount; ++g) {
        ADMultiStreamsData& d = mGroups[g];
        if (!ReadWord(s, d.uiKey) || !ReadWord(s, d.uiCount)) return refuse("group cut short");
        // Written as a subtraction so that it cannot overflow: used never exceeds keyCount. With 5
        // keys in total and 3 used, a group of 3 is refused, as 3 > 2.
        if (d.uiCount > keyCount - used) return refuse("group keys beyond the total key count");
        for (uint32_t k = 0; k < d.uiCount; ++k) {
            if (!ReadWord(s, mGroupKeys[used + k])) return refuse("group keys cut short");
        }
        d.puiKeys = d.uiCount ? mGroupKeys.data() + used : nullptr;
        used += d.uiCount;
    }
    for (ADMultiStreamsData& d : mGroups) {
        ADMultiStreamsData*& head = mapGroupBuckets[d.uiKey % kGroupBuckets];
        // Inserting at the head means that, of two groups with the same key, the later one in the
        // file is found.
        d.pNext = head;
        head = &d;
    }
    const uint64_t blocks = uint64_t(m) * n * ADStreamRecord::kBytes;
    const uint64_t after = fileSize > s.GetPos() ? fileSize - s.GetPos() : 0;
    if (blocks > after) return refuse("stream records larger than the file");
    muiRecordsPerLanguage = m;
    muiLanguageIndex = n ? LanguageIndexOf(mLanguages, language) : 0;
    if (m && n) {
        // The file holds one block of m records per language. With m = 100 and index 2, 2 * 100 *
        // 80 = 16,000 bytes are skipped.
        if (muiLanguageIndex) s.SetPos(s.GetPos() + uint64_t(muiLanguageIndex) * m * ADStreamRecord::kBytes);
        std::vector<uint8_t> bytes(size_t(m) * ADStreamRecord::kBytes);
        if (!ReadBytes(s, bytes.data(), bytes.size())) return refuse("stream records cut short");
        mRecords.resize(m);
        for (uint32_t i = 0; i < m; ++i) {
            for (uint32_t w = 0; w < 20; ++w) mRecords[i].auiWords[w] = TableLE32(&bytes[size_t(i) * 80 + w * 4]);
        }
    }
    mRecordBuckets.assign(kRecordBuckets, nullptr);
    for (ADStreamRecord& r : mRecords) {
        // Placeholder records stay in mRecords but are neither linked nor counted, so
        // GetRecordCount can exceed GetUsedRecordCount.
        if (r.GetKey() == ADStreamRecord::kNoStream) continue;
        r.auiWords[1] -= r.GetExtraHeaderSize() + r.GetDataStart();
        ADStreamRecord*& head = mRecordBuckets[r.GetKey() % kRecordBuckets];
        r.pNext = head;
        head = &r;
        ++muiUsedRecords;
    }
    *why = nullptr;
    *offset = s.GetPos();
    return kParse_Ok;
}

const ADStreamRecord* ADStreamsTable::FindRecord(uint32_t key) const {
    // Before a parse, or after a refusal, there are no buckets and the modulo index below would
    // read outside the vector.
    if (mRecordBuckets.empty()) return nullptr;
    for (const ADStreamRecord* r = mRecordBuckets[key % kRecordBuckets]; r; r = r->pNext) {
        if (r->GetKey() == key) return r;
    }
    return nullptr;
}

ADMultiStreamsData* ADStreamsTable::FindGroup(uint32_t key) {
    for (ADMultiStreamsData* g = mapGroupBuckets[key % kGroupBuckets]; g; g = g->pNext) {
        if (g->uiKey == key) return g;
    }
    return nullptr;
}

const ADMultiStreamsData* ADStreamsTable::FindGroup(uint32_t key) const {
    return const_cast<ADStreamsTable*>(this)->FindGroup(key);
}

// Results of an earlier run are reset first, so a group can be validated again. A refused group
// may keep the first member's channel count and rate; the valid flag is what counts.
bool ADStreamsTable::ValidateGroup(ADMultiStreamsData& g, const ADStreamsTable& table) {
    g.uiChannelCount = g.uiSampleRate = 0;
    g.uiFlags &= ~ADMultiStreamsData::kFlag_Valid;
    // An empty group has a null key list, so this must come before the first key is read.
    if (g.uiCount == 0) return false;
    const ADStreamRecord* first = table.FindRecord(g.puiKeys[0]);
    if (!first) return false;
    g.uiChannelCount = first->GetChannelCount();
    g.uiSampleRate = first->GetSampleRate();
    double lo = 0.0, hi = 0.0;
    for (uint32_t i = 0; i < g.uiCount; ++i) {
        const ADStreamRecord* r = table.FindRecord(g.puiKeys[i]);
        if (!r || r->GetChannelCount() != g.uiChannelCount || r->GetSampleRate() != g.uiSampleRate ||
            r->GetUsable() == 0) {
            return false;
        }
        const double d = r->GetDuration();
        // The spread runs from shortest to longest member, not between neighbours: 2.0000, 2.0006
        // and 2.0012 s differ by 0.0012 in total and are refused.
        if (i == 0 || d < lo) lo = d;
        if (i == 0 || d > hi) hi = d;
    }
    // A small allowance keeps a difference of exactly 0.001 s valid despite rounding.
    if (hi - lo > kGroupDurationTolerance + 1e-9) return false;
    g.uiFlags |= ADMultiStreamsData::kFlag_Valid;
    return true;
}

uint32_t ADStreamsTable::ValidateGroups() {
    uint32_t refused = 0;
    for (ADMultiStreamsData& g : mGroups) {
        if (!ValidateGroup(g, *this)) ++refused;
    }
    return refused;
}

bool ADStreamsTable::SelectSubtitleBlock(const uint8_t* data, uint32_t size, uint32_t version,
                                         const std::vector<uint8_t>& languages, uint8_t language,
                                         std::vector<uint8_t>& out) {
    out.clear();
    const uint8_t* block = data;
    uint32_t blockSize = size;
    if (version > kRefusedVersion) {
        const uint64_t pairs = uint64_t(languages.size()) * 8;
        if (languages.empty() || pairs > size) return false;
        // Offsets count from the end of the pairs. With 3 languages and 124 bytes, the pairs take
        // 24, so offset plus size may reach 100. The sum is made in 64 bits so that it cannot
        // wrap.
        auto pick = [&](uint32_t index, uint32_t& off, uint32_t& sz) {
            off = TableLE32(data + index * 8);
            sz = TableLE32(data + index * 8 + 4);
            return uint64_t(off) + sz <= size - pairs;
        };
        uint32_t off = 0, sz = 0;
        if (!pick(LanguageIndexOf(languages, language), off, sz)) return false;
        if (sz == 0 && !pick(LanguageIndexOf(languages, kLanguage_English), off, sz)) return false;
        if (sz == 0) {
            out.assign(4, 0);  // no lines
            return true;
        }
        block = data + pairs + off;
        blockSize = sz;
    }
    // The block: u32 line count, 12 bytes per line, then the text; every text offset must
    // name a character inside the text.
    if (blockSize < 4) return false;
    const uint32_t lines = TableLE32(block);
    if (uint64_t(lines) * 12 > blockSize - 4) return false;
    const uint32_t textBytes = blockSize - 4 - lines * 12;
    for (uint32_t i = 0; i < lines; ++i) {
        // Text offsets count two-byte characters. A 100-byte block with 2 lines has 100 - 4 - 24 =
        // 72 text bytes, so offset 35 passes and 36 is refused.
        if (uint64_t(TableLE32(block + 4 + i * 12)) * 2 >= textBytes) return false;
    }
    out.assign(block, block + blockSize);
    // Two zero bytes end the last line even when the text does not.
    out.push_back(0);
    out.push_back(0);
    // Pads to a whole number of 16-bit units: a 75-byte block becomes 77 with the two zeros, then
    // 78.
    if (out.size() & 1) out.push_back(0);
    return true;
}
