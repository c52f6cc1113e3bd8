// Fuzz target: an arbitrary curve data block loaded into a Hermite curve of four sections and
// evaluated at 100 times across and beyond its keys. A block of finite keys (magnitudes up to
// 1e6) never evaluates to NaN. With libFuzzer (the sanitizer build) it is a libFuzzer target;
// otherwise a driver over seeded mutations of written curves (--runs N) or each INPUT file once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameMathCases/GameMathCases.h"

namespace {

constexpr uint32_t kCapacity = 4;

// Whether the keys the curve uses are finite and of moderate size.
bool ModerateKeys(const uint8_t* data, size_t size) {
    if (size < 12) return true;
    const uint32_t count = CMReadLe32(data);
    const uint64_t used = count < kCapacity + 1 ? count : kCapacity + 1;
    for (uint64_t i = 0; i < used && 12 + (i + 1) * 20 <= size; ++i) {
        for (uint32_t f = 0; f < 4; ++f) {
            const float v = CMReadLeF32(data + 12 + i * 20 + f * 4);
            if (!std::isfinite(v) || std::fabs(v) > 1e6f) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x1000) return 0;
    SplineSection sections[kCapacity];
    CubicHermiteSplineBase curve(sections, kCapacity);
    curve.InitFromData(size == 0 ? nullptr : data, uint32_t(size));
    const bool moderate = ModerateKeys(data, size);
    const float start = curve.GetSectionCount() > 0 ? curve.GetStartTime() : -10.0f;
    const float end = curve.GetSectionCount() > 0 ? curve.GetEndTime() : 10.0f;
    const float span = end - start > 1.0f ? end - start : 1.0f;
    for (int i = 0; i < 100; ++i) {
        const float t = start - 2.0f * span + float(i) * (5.0f * span / 99.0f);
        const float v = curve.Evaluate(t);
        if (moderate && std::isnan(v)) __builtin_trap();
    }
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_game_curve",
        "usage: fuzz_game_curve [--runs N] | INPUT...\n"
        "  evaluates Hermite curves of N seeded mutations of written curve blocks (default 2000) at\n"
        "  100 times each, or of each INPUT file once\n",
        2000, 10000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"two-keys", gamemath::WriteCurveData(0, 0, {{0, 0, 1, 1, 0}, {1, 1, 0, 0, 0}})},
        {"loop-offset", gamemath::WriteCurveData(2, 2, {{1, 10, 0, 0, 0}, {2, 20, 0, 0, 1}, {3, 40, 0, 0, 0}})},
        {"ping-pong", gamemath::WriteCurveData(3, 4, {{0, 5, 2, 2, 0}, {0.5f, -3, 1, 1, 0}, {0.5f, 7, 0, 0, 0},
                                                      {2, 1, 0, 0, 0}, {4, 1, 0, 0, 0}, {9, 3, 0, 0, 0}})},
        {"linear", gamemath::WriteCurveData(1, 1, {{-1, 1, 0, 0, 0}, {1, -1, 3, 3, 0}})},
    };
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.second.data(), s.second.size());
    fuzz::RunMutations(seeds, runs, 0x3380, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_game_curve: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
