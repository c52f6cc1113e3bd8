// The fuzz targets' driver outside the fuzzing build.
#include "Tools/Fuzz/FuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Tools/Lib/PakWriter/HostFile.h"

namespace tools {

// Runs a fuzz target without a fuzzing engine, either once per named file or on seeded mutations.
// Returns 2 for a bad command line and 1 at the first unreadable file, after the files before it
// have run.
int RunFuzzDriver(int argc, char** argv, const FuzzDriverSetup& setup) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(setup.usage, stdout);
        return 0;
    }
    unsigned long runs = setup.defaultRuns;
    if (argc > 1 && std::strcmp(argv[1], "--runs") == 0) {
        char* end = nullptr;
        runs = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
        // The digit test refuses signs and blanks, which strtoul would accept; "12x" fails because
        // end stops at the x. Testing argc first keeps the null end from being read.
        if (argc != 3 || argv[2][0] < '0' || argv[2][0] > '9' || *end != '\0' || runs > 10000000ul) {
            std::fprintf(stderr, "%s: bad run count '%s'\n%s", setup.name, argc == 3 ? argv[2] : "", setup.usage);
            return 2;
        }
    } else if (argc > 1) {
        if (argv[1][0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", setup.name, argv[1], setup.usage);
            return 2;
        }
        for (int i = 1; i < argc; ++i) {
            std::vector<uint8_t> in;
            if (!ReadHostFile(argv[i], in)) return 1;
            setup.testOneInput(in.data(), in.size());
        }
        return 0;
    }
    // A fixed start value makes every run repeat the same inputs.
    uint32_t r = 0x3380;
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    setup.testOneInput(nullptr, 0);
    for (unsigned long i = 0; i < runs && !setup.seeds.empty(); ++i) {
        std::vector<uint8_t> in = setup.seeds[next() % setup.seeds.size()];
        const uint32_t edits = 1 + next() % setup.maxEdits;
        for (uint32_t e = 0; e < edits && !in.empty(); ++e) in[next() % in.size()] = uint8_t(next() >> 24);
        // About one input in four is cut: 10 bytes become 0 to 10. The + 1 also avoids a modulo by
        // zero when empty.
        if (next() % 4 == 0) in.resize(next() % (in.size() + 1));
        setup.testOneInput(in.data(), in.size());
    }
    std::printf("%s: %lu mutated inputs ok\n", setup.name, runs);
    return 0;
}

}  // namespace tools
