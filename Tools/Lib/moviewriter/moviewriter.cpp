// moviewriter OUT --movie NAME [--container matroska|nut]: writes one of the demo's movies.
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/moviewriter/MovieWriter.h"

// Parses the command line into an output path, a movie name and a container, turns the name into a
// MovieDesc, encodes the movie in memory and only then writes the file, so a refused encode leaves
// the output path untouched. Exit code 2 means bad arguments, 1 a failed encode or write.
int main(int argc, char** argv) {
    const char* usage = "usage: moviewriter OUT --movie DemoMovie|DemoMovieLong|DemoCinema|Logo0|Logo1|Logo2 [--container matroska|nut]\n";
    std::string out, name, container = "matroska";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        // An option given last, without its value, fails the i + 1 < argc test and ends in the bad
        // argument branch, as does a second output path.
        if (std::strcmp(argv[i], "--movie") == 0 && i + 1 < argc) name = argv[++i];
        else if (std::strcmp(argv[i], "--container") == 0 && i + 1 < argc) container = argv[++i];
        else if (argv[i][0] != '-' && out.empty()) out = argv[i];
        else {
            std::fprintf(stderr, "moviewriter: bad argument '%s'\n", argv[i]);
            return 2;
        }
    }
    tools::MovieDesc desc;
    if (out.empty() || !tools::DemoMovieDesc(name, desc) || (container != "matroska" && container != "nut")) {
        std::fputs(usage, stderr);
        return 2;
    }
    desc.bNut = container == "nut";
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::WriteMovie(desc, bytes, error)) {
        std::fprintf(stderr, "moviewriter: %s\n", error.c_str());
        return 1;
    }
    if (!tools::WriteHostFile(out, bytes.data(), bytes.size())) return 1;  // named with the reason
    std::printf("wrote %s: %s %ux%u, %u frames, %zu bytes\n", out.c_str(), name.c_str(), desc.uiWidth, desc.uiHeight,
                desc.uiFrameCount, bytes.size());
    return 0;
}
