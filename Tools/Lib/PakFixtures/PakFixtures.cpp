// Writers of package contents shared by the demo data, the tests and the benchmarks.
#include "Tools/Lib/PakFixtures/PakFixtures.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Loading/CMChunkTypes.h"

namespace tools {

namespace {

// Fills a field of exactly size bytes, cutting longer text and padding shorter text with zeros, so
// the records below keep their length whatever the text.
void FixedText(PakWriter& w, const std::string& s, size_t size) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), s.data(), s.size() < size ? s.size() : size);
    w.Bytes(b.data(), b.size());
}
}  // namespace

uint32_t PakCrc(const std::string& name) { return BUCRCGenerate(name.c_str()); }

void WritePackageHeader(PakWriter& w, uint32_t index, const std::string& userTime, const std::string& info) {
    w.Begin(kChunk_PackageHeader, 1);
    w.U32(index);
    w.U32(0);
    FixedText(w, userTime, 128);
    FixedText(w, info, 128);
    w.End();
}

void WritePackageList(PakWriter& w, const std::vector<PakListEntry>& entries) {
    w.Begin(kChunk_PackageList, 1);
    for (const PakListEntry& e : entries) {
        // An entry takes 4 bytes of index, 128 of name, 4 of dependency count and 8 x 2 of slots,
        // 152 in all. Slots past the end of the list are written as zero to keep that size.
        w.Begin(0, 1);
        w.U32(e.index);
        FixedText(w, e.name, 128);
        w.U32(uint32_t(e.dependencies.size()));
        for (size_t i = 0; i < 8; ++i) w.U16(i < e.dependencies.size() ? e.dependencies[i] : 0);
        w.End();
    }
    w.End();
}

// Version 3 has a preload word before the language mask and version 5 an extra word before the
// name. Both come to 6 x 4 + 64 = 88 bytes and version 4 to 84, so only the version given to Begin
// tells 3 from 5.
void WriteResourceHeader(PakWriter& w, const PakResource& r) {
    const uint32_t crc = r.crc ? r.crc : PakCrc(r.name);
    w.Begin(kSubChunk_ResourceHeader, r.headerVersion);
    w.U32(crc);
    w.U32(0);
    if (r.headerVersion == 3) w.U32(r.preload);
    w.U32(r.languageMask);
    w.U32(0);
    w.U32(0);
    if (r.headerVersion == 5) w.U32(0xFFFFFFFFu);
    FixedText(w, r.name, 64);
    w.End();
}

void WriteLibrary(PakWriter& w, uint32_t chunkType, const std::vector<PakResource>& entries, int64_t declaredCount,
                  const std::vector<uint32_t>* autoPreload) {
    w.Begin(chunkType, 1);
    w.Begin(kSubChunk_LibraryCount, 1);
    // Zero counts as declared; only a negative value falls back to the entry count. With three
    // entries and declaredCount 5 the chunk says 5, yet three entries follow.
    w.U32(declaredCount < 0 ? uint32_t(entries.size()) : uint32_t(declaredCount));
    w.End();
    for (const PakResource& r : entries) {
        w.Begin(kSubChunk_LibraryEntry, 1);
        WriteResourceHeader(w, r);
        if (!r.refs.empty()) {
            w.Begin(kSubChunk_RefList, 1);
            for (const auto& ref : r.refs) {
                w.U32(ref.first);
                w.U32(ref.second);
            }
            w.End();
        }
        if (!r.paramBlob.empty()) {
            w.Begin(kSubChunk_ParamBlock, 1);
            w.U32(0xFFFFFFFFu);
            w.Bytes(r.paramBlob.data(), r.paramBlob.size());
            w.End();
        }
        // An empty body with hasBody set still gives a chunk without payload, while hasBody false
        // leaves the chunk out.
        if (r.hasBody) {
            w.Begin(kSubChunk_EntryBody, 1);
            if (!r.body.empty()) w.Bytes(r.body.data(), r.body.size());
            w.End();
        }
        w.End();
    }
    // A null pointer omits this sub-chunk, but an empty list still writes it, without payload.
    if (autoPreload) {
        w.Begin(kSubChunk_AutoPreload, 1);
        for (uint32_t crc : *autoPreload) w.U32(crc);
        w.End();
    }
    w.End();
}

std::vector<uint8_t> LogicCodeBody(const std::string& className) {
    std::vector<uint8_t> b(60, 0);
    // Copying stops at 59 of the 60 bytes, so the last one stays zero and ends the name.
    std::memcpy(b.data(), className.data(), className.size() < 59 ? className.size() : 59);
    return b;
}

// crc stays 0, so WriteResourceHeader derives it from the class name.
PakResource LogicResource(const std::string& className, uint32_t languageMask) {
    PakResource r;
    r.name = className;
    r.languageMask = languageMask;
    r.body = LogicCodeBody(className);
    return r;
}

void WriteStreamedDataStart(PakWriter& w) {
    w.Begin(kChunk_DiscardableData, 1);
    w.U32(0);
    w.End();
}

}  // namespace tools
