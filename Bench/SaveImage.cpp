// The save image: serialising and parsing the whole 9,360 bytes field by field (the reference
// state: two slots in use), beside a plain memcpy of as many bytes, the floor of any copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"

namespace {

void BM_SerialiseImage(benchmark::State& state) {
    const SaveGameData data = savegolden::KnownState();
    std::vector<uint8_t> out(savelayout::kImageSize);
    for (auto _ : state) {
        SerialiseSaveGameData(data, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(savelayout::kImageSize));
}
BENCHMARK(BM_SerialiseImage);

void BM_ParseImage(benchmark::State& state) {
    const std::vector<uint8_t> file = savegolden::HandBuiltFile();
    SaveGameData data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ParseSaveGameData(file.data() + savelayout::kFileWordSize, savelayout::kImageSize, data, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(savelayout::kImageSize));
}
BENCHMARK(BM_ParseImage);

// The outside reference: the same number of bytes copied as one block.
void BM_Memcpy9360(benchmark::State& state) {
    const std::vector<uint8_t> src = savegolden::HandBuiltFile();
    std::vector<uint8_t> dst(savelayout::kImageSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data() + savelayout::kFileWordSize, savelayout::kImageSize);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(savelayout::kImageSize));
}
BENCHMARK(BM_Memcpy9360);

}  // namespace
