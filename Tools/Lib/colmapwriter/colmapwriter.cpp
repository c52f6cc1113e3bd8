// colmapwriter OUT --fixture NAME [--version 3|4]: writes one environment collision map chunk
// (3004) as a file.
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

int Usage(FILE* to = stderr, int code = 2) {
    std::fprintf(to, "usage: colmapwriter OUT --fixture NAME [--version 3|4]\nfixtures:");
    // This list is separate from the names MakeColMapFixture accepts, so a new fixture has to be
    // added here too.
    for (const char* n : {"flat", "ramp", "seams", "ramp-seams", "courtyard", "v3-root-leaf", "v3-tree", "v4-shapes", "tris-1024", "tris-1025", "big"})
        std::fprintf(to, " %s", n);
    std::fprintf(to, "\n");
    return code;
}

}  // namespace

// Arguments are matched by position, so --fixture must come before --version. The exit code is 2
// for bad arguments or an unknown fixture, 1 when the file cannot be saved and 0 otherwise.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(stdout, 0);
    if ((argc != 4 && argc != 6) || std::strcmp(argv[2], "--fixture") != 0) return Usage();
    // 0 stands for no --version option and leaves the fixture's own version in place.
    int version = 0;
    if (argc == 6) {
        if (std::strcmp(argv[4], "--version") != 0) return Usage();
        if (std::strcmp(argv[5], "3") == 0) version = 3;
        else if (std::strcmp(argv[5], "4") == 0) version = 4;
        else {
            std::fprintf(stderr, "colmapwriter: version must be 3 or 4, not '%s'\n", argv[5]);
            return 2;
        }
    }
    tools::ColMapData data;
    if (!tools::MakeColMapFixture(argv[3], data)) {
        std::fprintf(stderr, "colmapwriter: unknown fixture '%s'\n", argv[3]);
        return 2;
    }
    // Must come after MakeColMapFixture has filled data and before the chunk is written, so that
    // the option wins.
    if (version != 0) data.version = uint16_t(version);
    tools::PakWriter w;
    tools::WriteColMapChunk(w, data);
    if (!w.Save(argv[1])) {
        std::fprintf(stderr, "colmapwriter: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s: %zu bytes, %zu triangles, version %u\n", argv[1], w.Data().size(), data.tris.size(),
                unsigned(data.version));
    return 0;
}
