// Fuzz target: arbitrary bytes as the game's save file (the save service's word, then the image).
// Whatever parses must serialise again into a file that parses with no damaged slot and to the
// same state, and serialises to the same bytes. With libFuzzer (the sanitizer build) it is a
// libFuzzer target; otherwise a driver over seeded mutations of the seeds (--runs N) or each INPUT
// file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Fuzz/SaveImageSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    // An exact-size copy, so that a read past the end is the sanitizer's to see.
    std::vector<uint8_t> in(data, data + size);
    SaveGameData parsed;
    SaveParseReport report;
    if (ParseSaveFile(in.data(), in.size(), parsed, &report) != kSaveParse_Ok) return 0;
    const std::vector<uint8_t> again = MakeSaveFile(parsed);
    SaveGameData reparsed;
    SaveParseReport second;
    if (ParseSaveFile(again.data(), again.size(), reparsed, &second) != kSaveParse_Ok) __builtin_trap();
    for (bool damaged : second.abSlotDamaged) {
        if (damaged) __builtin_trap();
    }
    if (!(reparsed == parsed)) __builtin_trap();
    if (MakeSaveFile(reparsed) != again) __builtin_trap();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_save_image",
        "usage: fuzz_save_image [--runs N] | INPUT...\n"
        "  parses N seeded mutations of the seed save files (default 2000), or each INPUT file once,\n"
        "  and checks that what parses serialises back to a good file of the same state\n",
        2000, 10000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    const auto seeds = tools::SaveImageSeeds();
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.second.data(), s.second.size());
    fuzz::RunMutations(seeds, runs, 0x5A5E, 16, LLVMFuzzerTestOneInput);
    std::printf("fuzz_save_image: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
