// Audio data:
// - distance-curve evaluation with the cached segment, on rising inputs (a listener walking
//   away) and on random ones, against std::upper_bound and a lerp over the same points;
// - stream record lookups in the streams table (3,001 buckets, 2,000 records) against
//   std::unordered_map over the same keys;
// - the sound bank's DSP ADPCM encoder (tool speed: exhaustive search per frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

// Times three audio data paths, two of them beside a reference that does the same job. Each
// fixture is a function-local static, built on the first call and then shared read-only by a
// benchmark and its reference, so both see the same points, inputs and keys, and setup stays
// outside the timed loops. Every loop hands its result to DoNotOptimize so the work is not
// removed, and counts inputs, records or samples as items.
constexpr uint32_t kPoints = 16;
constexpr uint32_t kInputs = 4096;

struct CurveFixture {
    std::vector<float> in, out;
    AudioRPCCurveData curve;
    std::vector<float> rising, random;
    CurveFixture() {
        for (uint32_t i = 0; i < kPoints; ++i) {
            in.push_back(float(i * i));  // uneven spacing
            out.push_back(-float(i) * 3.0f);
        }
        curve.uiPointCount = kPoints;
        // The curve points into in and out, so neither vector may grow after this, and a copied
        // fixture would still point at the buffers of the one it came from.
        curve.pfInputs = in.data();
        curve.pfOutputs = out.data();
        std::mt19937 rng(7);
        // The points run from 0 to 225, so these inputs span -5 to 230 and can fall beyond either
        // end, where RefEvaluate clamps.
        std::uniform_real_distribution<float> any(-5.0f, in.back() + 5.0f);
        for (uint32_t i = 0; i < kInputs; ++i) {
            // Steps of about 0.055 from 0 to just under 225, so the last point is never reached.
            rising.push_back(in.back() * float(i) / float(kInputs));
            random.push_back(any(rng));
        }
    }
};

const CurveFixture& Curve() {
    static const CurveFixture f;
    return f;
}

float RefEvaluate(float x, const std::vector<float>& in, const std::vector<float>& out) {
    if (x <= in.front()) return out.front();
    if (x >= in.back()) return out.back();
    // The returns above leave in.front() < x < in.back(), so i and i + 1 are both valid. For x =
    // 6.5 upper_bound stops at 9 (index 3), so i = 2, t = (6.5 - 4) / 5 = 0.5 and the result lies
    // halfway between -6 and -9, at -7.5.
    const size_t i = size_t(std::upper_bound(in.begin(), in.end(), x) - in.begin()) - 1;
    const float a = in[i], b = in[i + 1];
    if (x == a || a == b) return out[i];
    const float t = (x - a) / (b - a);
    return (1.0f - t) * out[i] + t * out[i + 1];
}

void BM_RpcCurveEval(benchmark::State& state) {
    const CurveFixture& f = Curve();
    const std::vector<float>& xs = state.range(0) ? f.random : f.rising;
    // Declared outside the loop so the cached segment carries over from input to input and from
    // one pass to the next; the rising run jumps back to 0 only once per pass.
    uint32_t segment = 0;
    for (auto _ : state) {
        float sum = 0;
        for (float x : xs) sum += RZAudioRPC::Evaluate(x, f.curve, segment);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInputs);
    state.SetLabel(state.range(0) ? "random" : "rising");
}
BENCHMARK(BM_RpcCurveEval)->Arg(0)->Arg(1);

void BM_RefCurveUpperBound(benchmark::State& state) {
    const CurveFixture& f = Curve();
    const std::vector<float>& xs = state.range(0) ? f.random : f.rising;
    for (auto _ : state) {
        float sum = 0;
        for (float x : xs) sum += RefEvaluate(x, f.in, f.out);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInputs);
    state.SetLabel(state.range(0) ? "random" : "rising");
}
BENCHMARK(BM_RefCurveUpperBound)->Arg(0)->Arg(1);

constexpr uint32_t kRecords = 2000;

struct StreamsFixture {
    std::vector<uint8_t> file;
    ADStreamsTable table;
    std::vector<uint32_t> keys;  // lookup order
    std::unordered_map<uint32_t, ADStreamRecord> map;
    StreamsFixture() {
        soundbank::StreamsFile f;
        f.languages = {1};
        f.perLanguage.resize(1);
        for (uint32_t i = 0; i < kRecords; ++i) {
            soundbank::Stream s;
            s.name = "Stream" + std::to_string(i);
            f.perLanguage[0].push_back(s);
            keys.push_back(soundbank::Crc(s.name));
        }
        file = soundbank::StreamsDat(f);
        BUMemStream m;
        m.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
        const char* why = nullptr;
        uint64_t at = 0;
        table.Parse(m, file.size(), kLanguage_English, &why, &at);
        // emplace keeps the first record of a key and drops later ones. The map holds its own
        // copies of the records.
        for (uint32_t i = 0; i < table.GetRecordCount(); ++i) map.emplace(table.GetRecord(i).GetKey(), table.GetRecord(i));
        std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    }
};

const StreamsFixture& Streams() {
    static const StreamsFixture f;
    return f;
}

void BM_StreamsLookup(benchmark::State& state) {
    const StreamsFixture& f = Streams();
    // FindRecord's result is used unchecked below, so a short table has to stop here: after
    // SkipWithError the loop runs no iterations.
    if (f.table.GetUsedRecordCount() != kRecords) state.SkipWithError("the table did not parse");
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t k : f.keys) sum += f.table.FindRecord(k)->GetChannelCount();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_StreamsLookup);

void BM_RefStreamsUnorderedMap(benchmark::State& state) {
    const StreamsFixture& f = Streams();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t k : f.keys) sum += f.map.find(k)->second.GetChannelCount();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_RefStreamsUnorderedMap);

void BM_AdpcmEncode(benchmark::State& state) {
    // Built once, untimed; the item count below is its length, so the rate is in samples.
    const std::vector<int16_t> pcm = soundbank::Chirp(200, 2000, 0.1f, 32000);
    for (auto _ : state) {
        ADDspAdpcmHeader h;
        std::vector<uint8_t> data = soundbank::EncodeAdpcm(pcm, 32000, h);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
}
BENCHMARK(BM_AdpcmEncode)->Unit(benchmark::kMillisecond);

}  // namespace
