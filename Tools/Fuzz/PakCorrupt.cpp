// pakcorrupt PACKAGE OUT_DIR: writes damaged variants of a package file (or of the streams
// table, a file named *.dat) for the corruption sweep (scripts/corrupt-sweep): truncations,
// flipped bytes and changed size words of the file header and of chunks at every depth; damage
// particular readers must notice (play-event flags, a sound volume that is not a number,
// collision volumes and a sound-occlusion header one byte short); damage in the parts a load
// passes over (string tables of either language, HUD window variants, windows of another
// language) and library entries that are not read exactly (bodies of another size, stray bytes
// after a body or in a reference list).
// OUT_DIR/variants.txt lists each variant with "fail" (the damage is structural: the load must
// fail with an error line) or "any" (a flipped byte may hit data the loader cannot tell from sound
// data: it must only be read safely), then the console language to run it in when it matters.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDPakTree.h"
#include "Platform/Fs/HostWrite.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Chunk header offsets in [from, to): the list is taken as chunks when they tile it exactly;
// each chunk's payload is tried the same way, after 0 or 4 bytes of leading data.
bool Walk(const std::vector<uint8_t>& b, size_t from, size_t to, int depth, std::vector<size_t>& out) {
    std::vector<size_t> here;
    size_t at = from;
    while (at + 12 <= to) {
        const uint64_t end = uint64_t(at) + 12 + Le32(b, at + 8);
        if (end > to) return false;
        // Twelve zero bytes are data (zero-filled fields), not an empty chunk of type 0.
        bool zero = true;
        for (size_t i = 0; i < 12 && zero; ++i) zero = b[at + i] == 0;
        if (zero) return false;
        // Chunk types and versions are small numbers: records whose first or second word is
        // larger (a float, a CRC) are data that happens to tile, not chunks.
        if (Le32(b, at) > 0xFFFF || Le32(b, at + 4) > 0xFFFF) return false;
        here.push_back(at);
        at = size_t(end);
    }
    if (at != to || here.empty()) return false;
    for (size_t h : here) {
        out.push_back(h);
        if (depth >= 6) continue;
        const size_t begin = h + 12;
        const size_t end = begin + Le32(b, h + 8);
        std::vector<size_t> sub;
        if (Walk(b, begin, end, depth + 1, sub) || (sub.clear(), Walk(b, begin + 4, end, depth + 1, sub))) {
            out.insert(out.end(), sub.begin(), sub.end());
        }
    }
    return true;
}

// One chunk of the package's tree as the engine's walk meets it, with its parent (an index
// into the walk, -1 for a top-level chunk).
struct TreeChunk {
    size_t at;
    uint32_t type;
    uint32_t size;
    long parent;
};

void CollectChunk(const LDPakTreeEntry& e, void* user) {
    auto* chunks = static_cast<std::vector<TreeChunk>*>(user);
    long parent = long(chunks->size()) - 1;
    // The walk goes in file order: the parent is the last chunk that still holds this one.
    while (parent >= 0 && uint64_t((*chunks)[size_t(parent)].at) + 12 + (*chunks)[size_t(parent)].size <= e.offset) {
        parent = (*chunks)[size_t(parent)].parent;
    }
    chunks->push_back({size_t(e.offset), e.type, e.size, parent});
}

// The package's chunk tree as the loader walks it; empty when the walk fails.
std::vector<TreeChunk> Tree(std::vector<uint8_t> bytes) {
    std::vector<TreeChunk> chunks;
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    if (LDWalkPakTree(s, bytes.size(), &CollectChunk, &chunks, nullptr) != kPakTree_Ok) chunks.clear();
    return chunks;
}

bool IsA(const std::vector<TreeChunk>& t, long i, uint32_t type) { return i >= 0 && t[size_t(i)].type == type; }

// The first sub-chunk of chunk i (the next chunk of the walk, when it lies inside i).
long FirstSub(const std::vector<TreeChunk>& t, long i) {
    const size_t next = size_t(i) + 1;
    return next < t.size() && t[next].parent == i ? long(next) : -1;
}

// `count` bytes inserted at `at`, inside chunk i: the size words of i, of every chunk around
// it and of the file header (when it gives one) grow with them.
std::vector<uint8_t> Insert(const std::vector<uint8_t>& good, const std::vector<TreeChunk>& t, long i, size_t at,
                            size_t count) {
    std::vector<uint8_t> b = good;
    b.insert(b.begin() + long(at), count, uint8_t(0x5A));
    for (long c = i; c >= 0; c = t[size_t(c)].parent) Put32(b, t[size_t(c)].at + 8, t[size_t(c)].size + uint32_t(count));
    if (Le32(good, 8) != 0) Put32(b, 8, Le32(good, 8) + uint32_t(count));
    return b;
}

// `count` bytes removed from the end of the chunk at `at` (a header offset of `headers`): its size
// word and those of every chunk holding it, and the file header's (when it gives one), shrink
// with it, so the file still tiles and only the chunk's own reader sees the loss.
std::vector<uint8_t> Shorten(const std::vector<uint8_t>& good, const std::vector<size_t>& headers, size_t at,
                             uint32_t count) {
    std::vector<uint8_t> b = good;
    const size_t end = at + 12 + Le32(good, at + 8);
    b.erase(b.begin() + long(end - count), b.begin() + long(end));
    for (size_t h : headers) {
        if (h <= at && uint64_t(h) + 12 + Le32(good, h + 8) >= end) Put32(b, h + 8, Le32(good, h + 8) - count);
    }
    if (Le32(good, 8) != 0) Put32(b, 8, Le32(good, 8) - count);
    return b;
}

// The chunk that starts the payload of the chunk at `at` (after 0 or 4 bytes of leading data),
// or npos.
size_t FirstChild(const std::vector<size_t>& headers, size_t at) {
    for (size_t h : headers) {
        if (h == at + 12 || h == at + 16) return h;
    }
    return std::string::npos;
}

// Damage the readers of particular chunks must see as damage: play events whose flags name both
// kinds of stream, a sound volume that is not a number, collision volumes one byte short of their
// records and a sound-occlusion header one byte short.
constexpr uint32_t kObjectPhysicChunk = 503;  // an object's physics chunk: record, then volumes

template <class Emit>
void ReaderVariants(const std::vector<uint8_t>& good, const std::vector<size_t>& headers, Emit&& emit) {
    int plays = 0, sounds = 0, volumes = 0, occlusions = 0;
    for (size_t h : headers) {
        const uint32_t type = Le32(good, h);
        const uint32_t size = Le32(good, h + 8);
        // The first two play events and up to two streamed ones (whose samples are stream records).
        const bool streamed = size >= 4 && (Le32(good, h + 12) & 0x80000000u) != 0;
        if (type == kSubAudio_PlayEvent && size >= 4 && (plays < 2 || streamed) && plays++ < 4) {
            for (uint32_t flags : {Le32(good, h + 12) | 0x81000000u, 0xFFFFFFFFu}) {
                std::vector<uint8_t> b = good;
                Put32(b, h + 12, flags);
                char name[48];
                std::snprintf(name, sizeof(name), "play%zu-flags%08X", h, flags);
                emit(name, b, "fail");
            }
        } else if (type == kSubAudio_SoundHeader && (size == 20 || size == 40) && sounds++ < 1) {
            // The volume follows the category word (and the priority word in the long header).
            std::vector<uint8_t> b = good;
            Put32(b, h + 12 + (size == 40 ? 8 : 4), 0x7FC00000u);
            emit("sound" + std::to_string(h) + "-volume-nan", b, "fail");
        } else if (type == kObjectPhysicChunk && volumes < 2) {
            const size_t record = FirstChild(headers, h);
            if (record == std::string::npos) continue;
            const size_t vols = record + 12 + Le32(good, record + 8);
            if (vols + 12 > h + 12 + size || Le32(good, vols) != 2 || Le32(good, vols + 8) == 0) continue;
            ++volumes;
            emit("volumes" + std::to_string(vols) + "-short", Shorten(good, headers, vols, 1), "fail");
        } else if (type == kChunk_SoundOcclusion && occlusions++ < 1) {
            const size_t header = FirstChild(headers, h);
            if (header == std::string::npos || Le32(good, header) != kSubSoundOcc_Header || Le32(good, header + 8) == 0) continue;
            emit("occlusion" + std::to_string(header) + "-header-short", Shorten(good, headers, header, 1), "fail");
        }
    }
}

// At most `limit` of the indices, spread over them.
std::vector<long> Spread(const std::vector<long>& all, size_t limit) {
    std::vector<long> picked;
    const size_t step = all.size() > limit ? (all.size() + limit - 1) / limit : 1;
    for (size_t k = 0; k < all.size(); k += step) picked.push_back(all[k]);
    return picked;
}

// The streams table's header: magic, version, records per language, language count, the
// languages, group count, group key count, the groups, then the records of every language.
struct StreamsLayout {
    size_t languages = 0;   // offset of the language count
    size_t groups = 0;      // offset of the group count
    size_t firstGroup = 0;  // offset of the first group (key, member count, members)
    size_t records = 0;     // offset of the records
};

bool ReadStreamsLayout(const std::vector<uint8_t>& b, StreamsLayout& l) {
    if (b.size() < 16) return false;
    l.languages = 12;
    const uint64_t n = Le32(b, 12);
    if (16 + n * 4 + 8 > b.size()) return false;
    l.groups = size_t(16 + n * 4);
    l.firstGroup = l.groups + 8;
    uint64_t at = l.firstGroup;
    for (uint32_t g = 0; g < Le32(b, l.groups); ++g) {
        if (at + 8 > b.size()) return false;
        at += 8 + uint64_t(Le32(b, size_t(at) + 4)) * 4;
    }
    l.records = size_t(at);
    return at + uint64_t(Le32(b, 8)) * n * 80 <= b.size();
}

// Damaged variants of a streams table: truncations, the counts and version changed, flipped bytes.
// A table whose header, groups or records no longer fit is refused ("fail"); damage in the audio
// and subtitle data after the records must only be read safely ("any").
template <class Emit>
void StreamsVariants(const std::vector<uint8_t>& good, Emit&& emit) {
    StreamsLayout l;
    if (!ReadStreamsLayout(good, l)) {
        std::fprintf(stderr, "pakcorrupt: the streams table does not hold together\n");
        return;
    }
    const size_t recordsEnd = l.records + size_t(Le32(good, 8)) * Le32(good, 12) * 80;
    const size_t size = good.size();
    for (size_t cut : {size_t(0), size_t(5), size_t(12), l.groups + 4, l.records + 40, recordsEnd - 1}) {
        if (cut < size) emit("cut" + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), "fail");
    }
    for (size_t cut : {recordsEnd + (size - recordsEnd) / 2, size - 1}) {
        if (cut > recordsEnd && cut < size) {
            emit("cut" + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), "any");
        }
    }
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } words[] = {{"version10", 4, 10},         {"records-ones", 8, 0xFFFFFFFFu},  {"languages-ones", 12, 0xFFFFFFFFu},
                 {"groups-ones", l.groups, 0xFFFFFFFFu},
                 {"keys-ones", l.groups + 4, 0xFFFFFFFFu}, {"members-ones", l.firstGroup + 4, 0xFFFFFFFFu}};
    for (const auto& w : words) {
        if (w.at == l.firstGroup + 4 && Le32(good, l.groups) == 0) continue;  // no group to damage
        std::vector<uint8_t> b = good;
        Put32(b, w.at, w.value);
        emit(w.name, b, "fail");
    }
    std::vector<uint8_t> none = good;
    Put32(none, 12, 0);
    emit("languages-zero", none, "any");
    // Record words: the audio data size and offset past the file, channels and rate changed.
    for (size_t word : {1, 2, 14, 18}) {
        std::vector<uint8_t> b = good;
        Put32(b, l.records + word * 4, 0xFFFFFFF0u);
        emit("record-word" + std::to_string(word), b, "any");
    }
    for (int i = 1; i <= 8; ++i) {
        const size_t at = 4 + (size - 4) * size_t(i) / 9;
        std::vector<uint8_t> b = good;
        b[at] ^= 0xFF;
        emit("flip" + std::to_string(at), b, "any");
    }
    // The French console: the subtitle block's other language.
    std::vector<uint8_t> b = good;
    b[size - 5] ^= 0xFF;
    emit("tail-fr", b, "any", "fr");
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: pakcorrupt PACKAGE OUT_DIR\n"
        "  writes damaged variants of PACKAGE (truncations, bad sizes and counts; a streams table\n"
        "  when its name ends in .dat) to OUT_DIR and\n"
        "  appends their names and the expected outcome to OUT_DIR/variants.txt\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return tools::RefuseUsage(kUsage);
    const std::string in = argv[1];
    const std::string outDir = argv[2];
    FILE* f = std::fopen(in.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "pakcorrupt: cannot read %s\n", in.c_str());
        return 1;
    }
    std::vector<uint8_t> good;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) good.insert(good.end(), buf, buf + n);
    std::fclose(f);
    if (good.size() < 24) {
        std::fprintf(stderr, "pakcorrupt: %s is too small to vary\n", in.c_str());
        return 1;
    }
    mkdir(outDir.c_str(), 0755);
    std::string base = in.substr(in.find_last_of('/') + 1);
    const bool streams = base.size() > 4 && base.compare(base.size() - 4, 4, ".dat") == 0;
    base = base.substr(0, base.find('.'));
    FILE* list = platform::HostFopenForWrite((outDir + "/variants.txt").c_str(), nullptr, true);
    if (!list) return 1;
    int written = 0;
    auto emit = [&](const std::string& kind, const std::vector<uint8_t>& bytes, const char* expect,
                    const char* language = nullptr) {
        const std::string name = base + "." + kind + (streams ? ".dat" : ".pak");
        FILE* o = platform::HostFopenForWrite((outDir + "/" + name).c_str(), nullptr);
        if (!o) return;
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), o);
        std::fclose(o);
        std::fprintf(list, "%s %s %s%s%s\n", name.c_str(), base.c_str(), expect, language ? " " : "",
                     language ? language : "");
        ++written;
    };
    if (streams) {
        StreamsVariants(good, emit);
        std::fclose(list);
        std::printf("%s: %d variants\n", base.c_str(), written);
        return written > 0 ? 0 : 1;
    }
    // Truncations: empty, inside the file header, the header alone, and spread over the file.
    const size_t size = good.size();
    const size_t cuts[] = {0, 5, 12, 13, size / 7, size / 3, size / 2, size - size / 5, size - 12, size - 1};
    for (size_t cut : cuts) {
        if (cut >= size) continue;
        emit("cut" + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), "fail");
    }
    // Size words: the file header's, and those of chunks at every depth (one larger, all ones).
    std::vector<size_t> headers;
    Walk(good, 12, size, 0, headers);
    for (uint32_t v : {1u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> b = good;
        Put32(b, 8, v == 1 ? Le32(good, 8) + 1 : v);
        emit(std::string("filesize-") + (v == 1 ? "plus1" : "ones"), b, "fail");
    }
    // At most 16 chunks, spread over the file.
    const size_t step = headers.size() > 16 ? (headers.size() + 15) / 16 : 1;
    for (size_t i = 0; i < headers.size(); i += step) {
        const size_t h = headers[i];
        for (int k = 0; k < 2; ++k) {
            std::vector<uint8_t> b = good;
            Put32(b, h + 8, k == 0 ? Le32(good, h + 8) + 1 : 0xFFFFFFFFu);
            emit("size" + std::to_string(h) + (k == 0 ? "-plus1" : "-ones"), b, "fail");
        }
    }
    ReaderVariants(good, headers, emit);
    // Flipped bytes, spread over the file after its header.
    for (int i = 1; i <= 8; ++i) {
        const size_t at = 12 + (size - 12) * size_t(i) / 9;
        std::vector<uint8_t> b = good;
        b[at] ^= 0xFF;
        emit("flip" + std::to_string(at), b, "any");
    }
    // Damage a load passes over unless it checks the whole package, and entries not read exactly,
    // found through the loader's own view of the tree.
    const std::vector<TreeChunk> tree = Tree(good);
    std::vector<long> tables, variants, bodies, refLists;
    for (long i = 0; i < long(tree.size()); ++i) {
        const TreeChunk& c = tree[size_t(i)];
        // A string table (2) of chunk 18: whichever language it is for.
        if (c.type == 2 && IsA(tree, c.parent, kChunk_StringTableLib)) tables.push_back(i);
        // A HUD window variant (4) in the variants (3) of an entry of chunk 19: used or not.
        if (c.type == 4 && IsA(tree, c.parent, 3) && tree[size_t(c.parent)].parent >= 0 &&
            IsA(tree, tree[size_t(tree[size_t(c.parent)].parent)].parent, kChunk_HUDWindowLib)) {
            variants.push_back(i);
        }
        // A library entry's (5005) body (5001), the first of each library, and reference list (5020).
        if (IsA(tree, c.parent, kSubChunk_LibraryEntry) && c.type == kSubChunk_EntryBody) {
            const long library = tree[size_t(c.parent)].parent;
            bool first = true;
            for (long seen : bodies) first = first && tree[size_t(tree[size_t(seen)].parent)].parent != library;
            if (first) bodies.push_back(i);
        }
        if (IsA(tree, c.parent, kSubChunk_LibraryEntry) && c.type == kSubChunk_RefList) refLists.push_back(i);
        // A HUD window entry's (2 in chunk 19) reference list.
        if (c.type == kSubChunk_RefList && IsA(tree, c.parent, 2) && IsA(tree, tree[size_t(c.parent)].parent, kChunk_HUDWindowLib)) {
            refLists.push_back(i);
        }
    }
    for (long i : Spread(tables, 4)) {
        const long block = FirstSub(tree, i);
        if (block < 0) continue;
        const size_t h = tree[size_t(block)].at;
        std::vector<uint8_t> b = good;
        Put32(b, h + 8, Le32(good, h + 8) + 1);
        // Each table damaged in either console language: the other language's table too.
        emit("table" + std::to_string(h) + "-en", b, "fail", "en");
        emit("table" + std::to_string(h) + "-fr", b, "fail", "fr");
    }
    for (long i : Spread(variants, 6)) {
        const long record = FirstSub(tree, i);
        if (record < 0) continue;
        const size_t h = tree[size_t(record)].at;
        std::vector<uint8_t> b = good;
        Put32(b, h + 8, 0xFFFFFFFFu);
        emit("variant" + std::to_string(h), b, "fail");
    }
    for (long i : Spread(bodies, 8)) {
        const TreeChunk& c = tree[size_t(i)];
        // The body's size word 0 and one short: the entry keeps bytes no reader takes.
        // (An empty body, such as a sample's, has neither.)
        if (c.size > 0) {
            std::vector<uint8_t> b = good;
            Put32(b, c.at + 8, 0);
            emit("body" + std::to_string(c.at) + "-zero", b, "fail");
            b = good;
            Put32(b, c.at + 8, c.size - 1);
            emit("body" + std::to_string(c.at) + "-short", b, "fail");
        }
        // One stray byte after the body's data, the sizes around it grown to match.
        emit("body" + std::to_string(c.at) + "-stray", Insert(good, tree, i, c.at + 12 + c.size, 1), "fail");
    }
    for (long i : Spread(refLists, 4)) {
        const TreeChunk& c = tree[size_t(i)];
        emit("refs" + std::to_string(c.at) + "-stray", Insert(good, tree, i, c.at + 12 + c.size, 3), "fail");
    }
    std::fclose(list);
    std::printf("%s: %d variants (%zu chunks found)\n", base.c_str(), written, headers.size());
    return 0;
}
