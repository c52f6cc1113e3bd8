// The command line of a fuzz target outside the fuzzing build: --help, --runs N seeded
// mutations of seed inputs (byte edits and cuts), or each INPUT file once.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct FuzzDriverSetup {
    const char* name;       // "fuzz_game_curve"
    const char* usage;      // the whole usage text
    unsigned long defaultRuns;
    uint32_t maxEdits;      // byte edits per mutation: 1 to maxEdits
    std::vector<std::vector<uint8_t>> seeds;
    int (*testOneInput)(const uint8_t* data, size_t size);
};

// Runs the driver: 0 when done ("<name>: N mutated inputs ok" for --runs), 2 for a bad command
// line, 1 when an input file does not read.
int RunFuzzDriver(int argc, char** argv, const FuzzDriverSetup& setup);

}  // namespace tools
