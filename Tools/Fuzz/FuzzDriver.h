// The driver of the fuzz targets that also build without libFuzzer: --help, --runs N (seeded
// mutations of the target's seeds) or INPUT files each run once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/PakWriter/HostFile.h"

namespace fuzz {

using OneInput = int (*)(const uint8_t* data, size_t size);

struct DriverSetup {
    const char* szName;
    const char* szUsage;
    unsigned long uiDefaultRuns;
    unsigned long uiMaxRuns;
};

// Reads the command line: returns -1 with *runs set when seeded mutations are to run, else the
// exit status (help 0, INPUT files run 0, a bad option or run count 2, an unreadable file 1).
inline int DriverArgs(int argc, char** argv, const DriverSetup& setup, OneInput one, unsigned long* runs) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(setup.szUsage, stdout);
        return 0;
    }
    *runs = setup.uiDefaultRuns;
    if (argc > 1 && std::strcmp(argv[1], "--runs") == 0) {
        char* end = nullptr;
        *runs = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
        if (argc != 3 || argv[2][0] < '0' || argv[2][0] > '9' || *end != '\0' || *runs > setup.uiMaxRuns) {
            std::fprintf(stderr, "%s: bad run count '%s'\n%s", setup.szName, argc == 3 ? argv[2] : "", setup.szUsage);
            return 2;
        }
        return -1;
    }
    if (argc > 1) {
        if (argv[1][0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", setup.szName, argv[1], setup.szUsage);
            return 2;
        }
        for (int i = 1; i < argc; ++i) {
            std::vector<uint8_t> in;
            if (!tools::ReadHostFile(argv[i], in)) return 1;
            one(in.data(), in.size());
        }
        return 0;
    }
    return -1;
}

// Runs `runs` mutations of the seeds (a generator started at `seed`): 1 to 8 bytes replaced, and
// one input in `resizeOdds` cut to a random length.
inline void RunMutations(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds, unsigned long runs,
                         uint32_t seed, uint32_t resizeOdds, OneInput one) {
    uint32_t r = seed;
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    for (unsigned long i = 0; i < runs; ++i) {
        std::vector<uint8_t> in = seeds[next() % seeds.size()].second;
        const uint32_t edits = 1 + next() % 8;
        for (uint32_t e = 0; e < edits && !in.empty(); ++e) in[next() % in.size()] = uint8_t(next() >> 24);
        if (next() % resizeOdds == 0) in.resize(next() % (in.size() + 1));
        one(in.data(), in.size());
    }
}

}  // namespace fuzz
