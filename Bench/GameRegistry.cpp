// The game's class registry: a lookup on a cold cache (every name's CRC computed on the way),
// a warm lookup (one CRC and up to 384 compares), and zlib's crc32 of the same 384 names.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

const std::vector<std::string>& GameClassNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        GLLogicClassInfo info{};
        for (uint32_t i = 0; i < kGameLogicClassCount && GLLogicClassAt(i, &info); ++i) v.push_back(info.szName);
        return v;
    }();
    return names;
}

// The first lookup of the name at position range(0) (1-based): the cache is forgotten first.
void BM_LookupCold(benchmark::State& state) {
    BUCrcInitTable();
    const std::string name = GameClassNames()[size_t(state.range(0)) - 1];
    for (auto _ : state) {
        state.PauseTiming();
        GLLogicRegistryForgetCRCs();
        state.ResumeTiming();
        benchmark::DoNotOptimize(GLGetLogicFn(name.c_str()));
    }
}
BENCHMARK(BM_LookupCold)->Arg(384);

// Lookups of the last name once every CRC is cached.
void BM_LookupWarm(benchmark::State& state) {
    BUCrcInitTable();
    const std::string name = GameClassNames().back();
    GLGetLogicFn(name.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(GLGetLogicFn(name.c_str()));
}
BENCHMARK(BM_LookupWarm);

// zlib's crc32 of the 384 names, one after another.
void BM_ZlibCrcOnly(benchmark::State& state) {
    const auto& names = GameClassNames();
    uLong sink = 0;
    for (auto _ : state) {
        for (const std::string& n : names) {
            sink ^= crc32(0, reinterpret_cast<const Bytef*>(n.data()), uInt(n.size()));
        }
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_ZlibCrcOnly);

}  // namespace
