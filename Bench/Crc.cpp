// CRC-32 speed: BUCRCGenerate on typical names and on 1 MB buffers, side by side with zlib.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"

namespace {

// Names of 8 to 40 characters, like class, message and resource names.
const std::vector<std::string>& Names() {
    // Built once, on the first call, and shared by both name benchmarks, so the two hash the same
    // 256 strings. The fixed seed makes the set the same from run to run.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        const char* parts[] = {"Hero", "Enemy", "Camera", "Manager", "State", "Idle", "Attack", "Trigger", "Zone", "Door"};
        uint32_t x = 7;
        for (int i = 0; i < 256; ++i) {
            std::string s;
            // Parts are added until the name has 8 characters. After that the top four bits of x
            // decide: 6 to 15 add another part, 0 to 5 stop, and at 40 characters the loop ends
            // anyway.
            while (s.size() < 8 || (s.size() < 40 && (x >> 28) > 5)) {
                x = x * 1664525u + 1013904223u;
                s += parts[(x >> 8) % 10];
            }
            // The last part can overshoot: 39 characters plus "Manager" make 46, cut here to 40.
            v.push_back(s.substr(0, 40));
        }
        return v;
    }();
    return names;
}

void Names_BUCRCGenerate(benchmark::State& state) {
    // Set up ahead of the timed loop, so the table's cost stays out of the result.
    BUCrcInitTable();
    const auto& names = Names();
    uint32_t sink = 0;
    for (auto _ : state) {
        for (const std::string& n : names) sink ^= BUCRCGenerate(n.c_str());
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void Names_Zlib(benchmark::State& state) {
    const auto& names = Names();
    uLong sink = 0;
    for (auto _ : state) {
        for (const std::string& n : names) {
            // zlib needs a length, while BUCRCGenerate is handed only the pointer in the benchmark
            // above. Hence strlen runs inside the timed loop instead of n.size() being used.
            sink ^= crc32(0L, reinterpret_cast<const Bytef*>(n.c_str()), uInt(std::strlen(n.c_str())));
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

std::vector<uint8_t>& Buffer() {
    static std::vector<uint8_t> b = [] {
        std::vector<uint8_t> v(1u << 20);
        uint32_t x = 1;
        for (uint8_t& c : v) {
            x = x * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat quickly: its
            // lowest byte has a period of at most 256.
            c = uint8_t(x >> 24);
        }
        return v;
    }();
    return b;
}

void Buffer1MB_BUCRCGenerate(benchmark::State& state) {
    BUCrcInitTable();
    auto& b = Buffer();
    for (auto _ : state) benchmark::DoNotOptimize(BUCRCGenerate(b.data(), uint32_t(b.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void Buffer1MB_Zlib(benchmark::State& state) {
    auto& b = Buffer();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, b.data(), uInt(b.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

BENCHMARK(Names_BUCRCGenerate);
BENCHMARK(Names_Zlib);
BENCHMARK(Buffer1MB_BUCRCGenerate);
BENCHMARK(Buffer1MB_Zlib);

}  // namespace
