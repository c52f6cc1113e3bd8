// pakcorrupt PACKAGE OUT_DIR: writes damaged variants of a package file for the corruption
// sweep (scripts/corrupt-sweep): truncations, flipped bytes and changed size words of the file
// header and of chunks at every depth. OUT_DIR/variants.txt lists each variant with "fail" (the
// damage is structural: the load must fail with an error line) or "any" (a flipped byte may hit
// data the loader cannot tell from sound data: it must only be read safely).
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>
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

}  // namespace

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: pakcorrupt PACKAGE OUT_DIR\n"
        "  writes damaged variants of PACKAGE (truncations, bad sizes and counts) to OUT_DIR and\n"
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
    base = base.substr(0, base.find('.'));
    FILE* list = std::fopen((outDir + "/variants.txt").c_str(), "a");
    if (!list) return 1;
    int written = 0;
    auto emit = [&](const std::string& kind, const std::vector<uint8_t>& bytes, const char* expect) {
        const std::string name = base + "." + kind + ".pak";
        FILE* o = std::fopen((outDir + "/" + name).c_str(), "wb");
        if (!o) return;
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), o);
        std::fclose(o);
        std::fprintf(list, "%s %s %s\n", name.c_str(), base.c_str(), expect);
        ++written;
    };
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
    // Flipped bytes, spread over the file after its header.
    for (int i = 1; i <= 8; ++i) {
        const size_t at = 12 + (size - 12) * size_t(i) / 9;
        std::vector<uint8_t> b = good;
        b[at] ^= 0xFF;
        emit("flip" + std::to_string(at), b, "any");
    }
    std::fclose(list);
    std::printf("%s: %d variants (%zu chunks found)\n", base.c_str(), written, headers.size());
    return 0;
}
