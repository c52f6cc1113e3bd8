// shbin: writes the uber vertex shader's container (our own program in the console's container
// layout) to a file, or reads a container and prints what the renderer loads from it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Engine/Graphics/GRImp.h"
#include "Tools/Lib/PakWriter/HostFile.h"

namespace {

// Saves the built-in shader container to a file, or loads a container through the renderer's own
// GRShader and prints a table of its entry points. Both the built-in data and a file's contents
// end up in Dump as 32-bit words plus a byte count. The exit status is 2 for wrong arguments, 1
// when a file or container fails and 0 otherwise.
void Usage(FILE* f) {
    std::fprintf(f,
                 "usage: shbin --write FILE   writes the uber-shader container\n"
                 "       shbin --dump [FILE]  loads a container (the built-in one without FILE) and prints\n"
                 "                            its program block size and each entry point's interface\n");
}

// The byte count is passed separately because the word buffer may be longer than the container. If
// loading fails nothing reaches stdout, so a table there means the container was accepted.
int Dump(const uint32_t* words, uint32_t bytes) {
    GRShader s;
    if (!s.LoadFromShBin(words, bytes)) {
        std::fprintf(stderr, "shbin: not a valid shader container (%u bytes)\n", bytes);
        return 1;
    }
    std::printf("program block %u bytes, %u entry points\n", s.GetProgramCmdSize(), s.GetEntryPointCount());
    std::printf("entry first  in  outmask outs tex clock     bools/mask  const bytes  outmap o0..o6\n");
    for (uint32_t i = 0; i < s.GetEntryPointCount(); ++i) {
        const GRShaderEntryPoint* e = s.GetEntryPoint(i);
        std::printf("%5u %5u %3u  %02X      %4u %3u %08X  %04X/%04X  %11u ", i, e->uiEntryPoint, e->uiInCount,
                    e->uiOutMask, e->uiOutCount, e->uiTexCoordOut, e->uiOutAttrClock, e->uiBoolValues, e->uiBoolMask,
                    e->uiConstCmdSize);
        for (uint32_t m : e->uiOutMap) std::printf(" %08X", m);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Help that was asked for goes to stdout with status 0; a call without arguments prints the
    // same text to stderr with status 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    uint32_t bytes = 0;
    const uint32_t* uber = GRUberShaderData(bytes);
    if (!std::strcmp(argv[1], "--write") && argc == 3) {
        if (!tools::WriteHostFile(argv[2], uber, bytes)) return 1;
        std::printf("%s: %u bytes, 13 entry points\n", argv[2], bytes);
        return 0;
    }
    if (!std::strcmp(argv[1], "--dump") && argc <= 3) {
        if (argc == 2) return Dump(uber, bytes);
        FILE* f = std::fopen(argv[2], "rb");
        if (!f) {
            std::fprintf(stderr, "shbin: cannot open %s\n", argv[2]);
            return 1;
        }
        // Filled in blocks of 4096 bytes until the file ends or 16 MiB are held, which bounds the
        // memory a wrong file can take.
        std::vector<uint8_t> data;
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0 && data.size() < (16u << 20)) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
        // The extra word makes room for a size that is not a multiple of 4 and pads it with zeros:
        // 10 bytes need 10 / 4 + 1 = 3 words. It also gives an empty file a valid pointer, and
        // Dump still gets the true byte count.
        std::vector<uint32_t> words(data.size() / 4 + 1, 0);
        // An empty vector may return a null pointer, which memcpy does not accept even for zero
        // bytes.
        if (!data.empty()) std::memcpy(words.data(), data.data(), data.size());
        return Dump(words.data(), uint32_t(data.size()));
    }
    Usage(stderr);
    return 2;
}
