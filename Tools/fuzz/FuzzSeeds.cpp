// fuzzseeds DEMO_DIR OUT_DIR: writes the seed corpora of the fuzz targets (OUT_DIR/<target>/)
// from the demo packages and the fixture writers, in the form each target reads its input.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Tools/GameObjFixtures/GameObjFixtures.h"
#include "Tools/PakFixtures/OctreeFixtures.h"
#include "Tools/PakFixtures/PakFixtures.h"
#include "Tools/ToolSupport/ToolHelp.h"

namespace {

// Holds offsets into the package buffer and no bytes of its own, so it is of use only beside the
// buffer it was found in.
struct Chunk {
    uint32_t type;
    uint16_t version;
    size_t payload;  // offset of the payload
    uint32_t size;
};

// The caller makes sure that at + 3 is inside b. Each byte is widened before its shift, since a
// top byte of 0x80 or more would overflow a signed int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The chunks of a chunk list in [from, to).
std::vector<Chunk> ChunksIn(const std::vector<uint8_t>& b, size_t from, size_t to) {
    std::vector<Chunk> out;
    // A chunk at 12 with size 20 has its payload at 24, and the next header is looked for at 44.
    // Fewer than 12 bytes left end the list.
    while (from + 12 <= to) {
        Chunk c{Le32(b, from), uint16_t(b[from + 4] | b[from + 5] << 8), from + 12, Le32(b, from + 8)};
        // A chunk that runs past the range ends the walk, and the chunks before it are kept.
        if (c.payload + c.size > to) break;
        out.push_back(c);
        from = c.payload + c.size;
    }
    return out;
}

// Every chunk header found anywhere whose type and version match and whose payload fits.
std::vector<Chunk> Find(const std::vector<uint8_t>& b, uint32_t type, uint16_t version) {
    std::vector<Chunk> out;
    // Moves on one byte at a time, not chunk by chunk, so chunks nested at any depth are found
    // without knowing their parents. Other data that happens to look like such a header is
    // returned too.
    for (size_t i = 0; i + 12 <= b.size(); ++i) {
        if (Le32(b, i) != type || (b[i + 4] | b[i + 5] << 8) != version || b[i + 6] || b[i + 7]) continue;
        const uint32_t size = Le32(b, i + 8);
        if (i + 12 + size <= b.size()) out.push_back({type, version, i + 12, size});
    }
    return out;
}

// Appends to out without clearing it, so the caller passes an empty vector.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// Set by Write when a seed cannot be written. The run goes on with the remaining seeds, and main
// turns the flag into exit status 1 at the end.
bool gFailed = false;

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    // The result is ignored because the directory usually exists from an earlier seed; if it could
    // not be made, the fopen below fails and reports it.
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "fuzzseeds: cannot write %s\n", path.c_str());
        gFailed = true;
    }
    if (f) std::fclose(f);
}

// Puts one selector byte before a copy of b[from, from + size), which the caller has checked to
// lie inside b.
std::vector<uint8_t> Prefixed(uint8_t first, const std::vector<uint8_t>& b, size_t from, size_t size) {
    std::vector<uint8_t> out{first};
    out.insert(out.end(), b.begin() + long(from), b.begin() + long(from + size));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: fuzzseeds DEMO_DIR OUT_DIR\n"
        "  writes the fuzz targets' seed corpora (OUT_DIR/<target>/) from the demo packages in\n"
        "  DEMO_DIR/Data and from the fixture writers\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return tools::RefuseUsage(kUsage);
    const std::string demo = argv[1];
    const std::string out = argv[2];
    mkdir(out.c_str(), 0755);
    const char* packages[] = {"Main", "Level", "Common", "DemoLevel"};
    for (const char* name : packages) {
        std::vector<uint8_t> b;
        if (!ReadFile(demo + "/Data/" + name + ".pak", b)) {
            std::fprintf(stderr, "fuzzseeds: cannot read %s/Data/%s.pak\n", demo.c_str(), name);
            // A package that cannot be read ends the run at once, unlike a failed write.
            return 1;
        }
        const std::string base = name;
        Write(out + "/fuzz_chunk_reader", base, b);
        Write(out + "/fuzz_package", base, Prefixed(base == "Main" ? 1 : 0, b, 0, b.size()));
        Write(out + "/fuzz_package_load", base, Prefixed(base == "Main" ? 1 : 0, b, 0, b.size()));
        int n = 0;
        // The list starts at 12, behind the leading file header.
        for (const Chunk& c : ChunksIn(b, 12, b.size())) {
            if (c.type == 4) Write(out + "/fuzz_object_chunk", base, Prefixed(0, b, c.payload, c.size));
            // These types and empty chunks give no library seed. They are passed over before n++,
            // so the numbers in the seed names have no gaps.
            if (c.type == 4 || c.type == 17 || c.type == 38 || c.type == 56 || c.size == 0) continue;
            // Only the low byte of the type fits the prefix: a type of 300 would be written as 44.
            Write(out + "/fuzz_resource_library", base + "-" + std::to_string(n++),
                  Prefixed(uint8_t(c.type), b, c.payload, c.size));
        }
        n = 0;
        for (const Chunk& c : Find(b, 5009, 1)) {
            // Blocks and code share one target directory; the first byte, 0x11 here and 0x10
            // below, tells them apart.
            Write(out + "/fuzz_param_block", base + "-block-" + std::to_string(n++),
                  Prefixed(0x11, b, c.payload, c.size));
        }
        n = 0;
        for (const Chunk& c : Find(b, 5001, 1)) {
            // Only the first two matches of a package become seeds; n then stays at 2.
            if (n < 2) Write(out + "/fuzz_param_block", base + "-code-" + std::to_string(n++),
                             Prefixed(0x10, b, c.payload, c.size));
        }
    }
    // The object chunk from the fixture writers' kinds: a zone with a cube map, a trail.
    tools::PakGameObj zone;
    zone.name = "Zone";
    zone.type = 262;
    zone.zone.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    zone.zone.height = 2.0f;
    zone.zone.flags = 0x2;
    zone.infoSubChunks = {tools::ZoneCubeMapSubChunk(7, 3)};
    tools::PakGameObj trailed;
    trailed.name = "Trailed";
    trailed.infoSubChunks = {tools::TrailSubChunk(3, 4, 0, 0)};
    trailed.hasLogic = true;
    trailed.logic.className = "DemoStateCycler";
    tools::PakWriter objects;
    tools::WriteGameObjChunk(objects, {zone, trailed});
    const std::vector<uint8_t>& o = objects.Data();
    Write(out + "/fuzz_object_chunk", "fixtures", std::vector<uint8_t>(o.begin() + 12, o.end()));
    // A zone record of 104 bytes (4 points, flags 2, height 2), the split word, the points,
    // then a cube map's sub-chunks.
    std::vector<uint8_t> z(104, 0);
    z[80] = 2;
    // 2.0f is 0x40000000, so in little-endian order only the last of its four bytes, at offset 87,
    // is not zero.
    z[84 + 3] = 0x40;  // 2.0f
    z[100] = 4;
    const std::vector<uint8_t> cube = tools::ZoneCubeMapSubChunk(7, 3).payload;
    // The length in bytes of the points, 4 points of three 4-byte floats: 48. It fits one byte, so
    // the word's other three are pushed as zeros, and the cube map starts at 104 + 4 + 48 = 156.
    const uint32_t split = 4 * 12;
    z.push_back(uint8_t(split));
    z.push_back(0);
    z.push_back(0);
    z.push_back(0);
    const float pts[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    for (float v : pts) {
        uint32_t bits;
        __builtin_memcpy(&bits, &v, 4);
        // Low byte first whatever the host's order: 1.0f, 0x3F800000, becomes 00 00 80 3F.
        for (int i = 0; i < 4; ++i) z.push_back(uint8_t(bits >> (8 * i)));
    }
    z.insert(z.end(), cube.begin(), cube.end());
    Write(out + "/fuzz_zone", "square-with-cube-map", z);
    // Save files: a good save, an empty file and a header-only file, cut by FF 00 FF.
    const std::vector<uint8_t> saves = {5, 0, 0, 0, 'b', 'o', 'd', 'y', 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 1, 0, 0, 0};
    // The cuts take bytes 8 to 10 and 11 to 13; as they touch, the file between them is empty.
    Write(out + "/fuzz_savegame", "three-files", saves);
    // The filler holds no FF, so no cut occurs and all 9364 bytes are one file.
    std::vector<uint8_t> full(9364, 0x5A);
    Write(out + "/fuzz_savegame", "full-size", full);
    tools::PakWriter octree;
    tools::WriteOctree(octree, tools::MakeCourtyardOctree());
    const std::vector<uint8_t>& t = octree.Data();
    // Leaves out the 12-byte chunk header the writer puts first, so the seed is the bare payload.
    Write(out + "/fuzz_octree", "courtyard", std::vector<uint8_t>(t.begin() + 12, t.end()));
    return gFailed ? 1 : 0;
}
