// texconv: PNG to the tiled texture chunk format and back.
//   texconv IN.png OUT.tex [--format rgba8|rgb8|rgba5551|rgb565|rgba4|la8|l8|a8|la4|l4|a4]
//           [--levels N] [--reduced]
//   texconv --decode IN.tex OUT.png       (level 0 of a texture chunk file, untiled)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

// Converts a PNG to a texture chunk file, or with --decode turns the first level of such a file
// back into a PNG. Encoding reads the options, then the picture, lets MakeTexture tile it and
// saves the chunk. Decoding finds the header and the pixel data by the sizes stored in the file
// and checks each against the file's length before using it. Wrong arguments are refused before
// any file is opened.
constexpr char kUsage[] =
    "usage: texconv IN.png OUT.tex [--format NAME] [--levels N] [--reduced]\n"
    "       texconv --decode IN.tex OUT.png\n"
    "formats: rgba8 rgb8 rgba5551 rgb565 rgba4 la8 l8 a8 la4 l4 a4 (default rgba8)\n"
    "--reduced stores levels 1 and up as the texture's reduced-quality part (levels >= 2)\n";

int Usage() { return tools::RefuseUsage(kUsage); }

// Appends to out, so callers pass an empty vector. It returns false only if the file cannot be
// opened; an empty file succeeds with nothing added, and Decode's length check then refuses it.
bool ReadFile(const char* path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 14 00 00 00 gives 20. The caller makes sure that four bytes are there.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int Decode(const char* in, const char* out) {
    std::vector<uint8_t> b;
    if (!ReadFile(in, b)) {
        std::fprintf(stderr, "texconv: cannot read %s\n", in);
        return 1;
    }
    // chunk header, header sub-chunk (12 + 20), data sub-chunk header (12).
    if (b.size() < 12 + 32 + 12) {
        std::fprintf(stderr, "texconv: %s is not a texture chunk\n", in);
        return 1;
    }
    // The header's fields begin after two 12-byte headers, and the last word of the second one, at
    // offset 20, holds their size. The length check above covers the first 20 bytes of the fields.
    const uint8_t* h = b.data() + 24;
    const uint32_t headerSize = LE32(b.data() + 20);
    const uint16_t w = uint16_t(h[0] | h[1] << 8), ht = uint16_t(h[2] | h[3] << 8);
    const uint8_t format = h[5];
    // For the usual header size of 20 the data starts at 24 + 20 + 12 = 56, just where the
    // smallest accepted file ends. The sum is made in size_t so that a huge stored size is not cut
    // to 32 bits where size_t is wider.
    const size_t dataAt = 24 + size_t(headerSize) + 12;
    if (headerSize < 20 || dataAt > b.size()) {
        std::fprintf(stderr, "texconv: %s has a short header\n", in);
        return 1;
    }
    // The data size is the last word before the data. It may be read only now that dataAt is known
    // to lie within the file.
    const uint32_t size = LE32(b.data() + dataAt - 4);
    if (dataAt + size > b.size()) {
        std::fprintf(stderr, "texconv: %s: data runs past the file\n", in);
        return 1;
    }
    tools::TexImage im;
    if (!tools::UntileImage(b.data() + dataAt, size, w, ht, format, im)) {
        std::fprintf(stderr, "texconv: %s: %ux%u %s cannot be untiled\n", in, w, ht, tools::TexFormatName(format));
        return 1;
    }
    if (!tools::WritePng(out, im)) {
        std::fprintf(stderr, "texconv: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %ux%u %s, %u levels, reduced part %s -> %s\n", in, w, ht, tools::TexFormatName(format), h[4],
                LE32(h + 8) == 0xFFFFFFFFu ? "none" : "present", out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    // Has to come before the next test, which refuses a first argument with a leading dash and so
    // would refuse --decode too.
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) return Decode(argv[2], argv[3]);
    if (argc < 3 || argv[1][0] == '-' || argv[2][0] == '-') return Usage();
    // Kept as an int because an unknown name gives a negative number; it is narrowed to a byte
    // only after that has been ruled out.
    int format = tools::kTex_RGBA8;
    uint32_t levels = 1;
    bool reduced = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            format = tools::TexFormatFromName(argv[++i]);
            if (format < 0) return Usage();
        } else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
            // A count too large for the picture is not noticed here but when MakeTexture refuses
            // it.
            if (!tools::ReadNumberOption("texconv", "level count", argv[++i], 1, &levels)) return 2;
        } else if (std::strcmp(argv[i], "--reduced") == 0) {
            reduced = true;
        } else {
            return Usage();
        }
    }
    tools::TexImage im;
    if (!tools::ReadPng(argv[1], im)) {
        std::fprintf(stderr, "texconv: cannot read PNG %s\n", argv[1]);
        return 1;
    }
    tools::PakTexture t;
    if (!tools::MakeTexture(im, uint8_t(format), levels, reduced, t)) {
        std::fprintf(stderr, "texconv: %ux%u cannot be stored as %s with %u levels%s (sides must be multiples of 8, "
                     "at most 1024)\n", im.width, im.height, tools::TexFormatName(uint8_t(format)), levels,
                     reduced ? " and a reduced part" : "");
        return 1;
    }
    tools::PakWriter w;
    tools::WriteTextureChunk(w, t);
    if (!w.Save(argv[2])) {
        std::fprintf(stderr, "texconv: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %ux%u %s, %u levels, %zu bytes of pixel data", argv[2], t.width, t.height,
                tools::TexFormatName(t.format), t.levels, t.data.size());
    // An offset of 0xFFFFFFFF means there is no reduced part. Otherwise that part runs to the end
    // of the data: an offset of 1024 in 1280 bytes leaves 256.
    if (t.lowOffset != 0xFFFFFFFFu) std::printf(", reduced part at %u (%zu bytes)", t.lowOffset, t.data.size() - t.lowOffset);
    std::printf("\n");
    return 0;
}
