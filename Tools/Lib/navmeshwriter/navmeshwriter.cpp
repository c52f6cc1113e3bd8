// navmeshwriter OUT --fixture NAME: writes one navigation mesh chunk (3007) as a file.
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/Lib/navmeshwriter/NavMeshWriter.h"

// Builds the fixture named on the command line, writes its chunk into a PakWriter and saves that
// to the given path. The arguments have fixed places, OUT then --fixture then NAME, and help is
// recognised only as the sole argument. Exit code 2 means bad usage or an unknown fixture, 1 a
// failed save.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: navmeshwriter OUT --fixture NAME\nfixtures:");
        for (const std::string& n : tools::NavMeshFixtureNames()) std::printf(" %s", n.c_str());
        std::printf("\n");
        return 0;
    }
    if (argc != 4 || std::strcmp(argv[2], "--fixture") != 0) {
        std::fprintf(stderr, "usage: navmeshwriter OUT --fixture NAME\nfixtures:");
        for (const std::string& n : tools::NavMeshFixtureNames()) std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    tools::NavMeshData data;
    if (!tools::MakeNavMeshFixture(argv[3], data)) {
        std::fprintf(stderr, "navmeshwriter: unknown fixture '%s'\n", argv[3]);
        return 2;
    }
    tools::PakWriter w;
    tools::WriteNavMeshChunk(w, data);
    // The file is first touched here, so an unknown fixture name leaves an existing OUT as it was.
    if (!w.Save(argv[1])) {
        std::fprintf(stderr, "navmeshwriter: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s: %zu bytes\n", argv[1], w.Data().size());
    return 0;
}
