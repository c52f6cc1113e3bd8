// Fuzz target: every built game class (and the sandbox's HUD element) constructed, initialised and stepped for three frames in
// the logic sandbox with the input as its parameter block (an empty input: no block). With
// libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a driver that runs seeded
// mutations of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Tools/Fuzz/LogicParamSeeds.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakWriter/HostFile.h"

namespace {

// One sandbox for the process: the engine starts once.
sandbox::LogicSandbox& Sandbox() {
    static sandbox::LogicSandbox* sb = [] {
        sandbox::LogicSandbox* s = new sandbox::LogicSandbox;
        if (!s->Start()) std::abort();
        return s;
    }();
    return *sb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x1000) return 0;
    sandbox::LogicSandbox& sb = Sandbox();
    const std::vector<uint8_t> params(data, data + size);
    const uint32_t count = GLLogicClassCount();
    for (uint32_t i = 0; i < count; ++i) {
        GLLogicClassInfo info{};
        if (!GLLogicClassAt(i, &info) || !info.bBuilt) continue;
        // The game's classes, and the HUD element base through the sandbox's subclass.
        if (info.eKind != kLogicClass_Game && std::strcmp(info.szName, "SandboxHudElement") != 0) continue;
        const sandbox::Obj o = sb.Spawn(info.szName, params);
        if (!o.Valid()) __builtin_trap();
        for (int frame = 0; frame < 3; ++frame) sb.Step();
        if (!sb.Unload(o)) __builtin_trap();
        sb.ClearRecord();
    }
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const char kUsage[] =
        "usage: fuzz_logic_params [--runs N] | INPUT...\n"
        "  runs every built game class for three frames in the logic sandbox on N seeded mutations of\n"
        "  the seed parameter blocks (default 200), or on each INPUT file once\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    unsigned long runs = 200;
    if (argc > 1 && std::strcmp(argv[1], "--runs") == 0) {
        char* end = nullptr;
        runs = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
        if (argc != 3 || argv[2][0] < '0' || argv[2][0] > '9' || *end != '\0' || runs > 1000000ul) {
            std::fprintf(stderr, "fuzz_logic_params: bad run count '%s'\n%s", argc == 3 ? argv[2] : "", kUsage);
            return 2;
        }
    } else if (argc > 1) {
        if (argv[1][0] == '-') {
            std::fprintf(stderr, "fuzz_logic_params: unknown option '%s'\n%s", argv[1], kUsage);
            return 2;
        }
        for (int i = 1; i < argc; ++i) {
            std::vector<uint8_t> in;
            if (!tools::ReadHostFile(argv[i], in)) return 1;
            LLVMFuzzerTestOneInput(in.data(), in.size());
        }
        return 0;
    }
    const auto seeds = tools::LogicParamSeeds();
    uint32_t r = 0x3380;
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (unsigned long i = 0; i < runs; ++i) {
        std::vector<uint8_t> in = seeds[next() % seeds.size()].second;
        const uint32_t edits = 1 + next() % 8;
        for (uint32_t e = 0; e < edits && !in.empty(); ++e) in[next() % in.size()] = uint8_t(next() >> 24);
        if (next() % 4 == 0) in.resize(next() % (in.size() + 1));
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    std::printf("fuzz_logic_params: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
