// A streamed stereo voice (10 s of a 32 kHz entry of a streams file in a temporary ROM, through
// STIOStream, the stream pipeline and the mixer), per voice-second, beside the same bytes read
// with pread, decoded from DSP ADPCM and brought to the output the plain way.
//
// Both sides do the same work from file to output: ours reads the blocks, decodes them, resamples
// 32 kHz to the mixer's 48 kHz by linear interpolation and mixes the two channels into 16-bit
// stereo frames (3,000 frames of 160 samples, each followed by the voice manager's frame step);
// the reference reads the same blocks with pread, decodes them with the same decoder, then
// resamples each channel linearly to 48 kHz (32.32 fixed-point position, float interpolation)
// and writes rounded, clamped 16-bit stereo frames. A reference that only read and decoded would
// skip the resampling and mixing the voice needs to be heard. The frame steps and the reads
// through the streaming thread are our own costs and stay in our figure.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Platform/Sound/Sound.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

constexpr uint32_t kRate = 32000;
constexpr float kSeconds = 10.0f;

struct StreamFixture {
    test::TempRomDir rom;
    soundbank::Stream stream;
    std::vector<uint8_t> file;
    ADStreamsTable table;
    StreamFixture() {
        stream = soundbank::PlayableStream("BenchMusic", {soundbank::Chirp(200, 2000, kSeconds, kRate, 0.4f),
                                                          soundbank::Chirp(300, 3000, kSeconds, kRate, 0.4f)},
                                           kRate);
        soundbank::StreamsFile f;
        f.languages = {1};
        f.perLanguage = {{stream}};
        file = soundbank::StreamsDat(f);
        rom.Write("Data/Streams.dat", file);
        BUMemStream s;
        s.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
        const char* why = nullptr;
        uint64_t at = 0;
        table.Parse(s, file.size(), kLanguage_English, &why, &at);
    }
};

StreamFixture& Fixture() {
    static StreamFixture f;
    return f;
}

void BM_StreamVoiceFeed(benchmark::State& state) {
    StreamFixture& f = Fixture();
    const ADStreamRecord* entry = f.table.FindRecord(soundbank::Crc("BenchMusic"));
    if (!entry) {
        state.SkipWithError("no stream entry");
        return;
    }
    test::StreamMgrScope streams;
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    mixer.SetCapture(false);
    ADVoiceImp::SetAwaitStreamReads(true);
    auto* mgr = new (guiVoiceMgrBuf) ADVoiceMgr();
    gpVoiceMgrPtr = mgr;
    uint32_t clock = 0;
    mgr->SetDeletionClockForTest(&clock);
    mgr->Init();
    for (auto _ : state) {
        ADVoice* v = mgr->CreateVoice(kVoiceType_Stream, nullptr, 0, 0, 100, false, ~0u, 0, kInvalidMovieHandle);
        v->PlayEvent(false, false, false, false, 0, {SamplePtr::kStream, entry}, {}, {}, 0, {SamplePtr::kStream, entry});
        for (int i = 0; i < 20000 && v->GetState() != kVoiceState_Idle && v->GetState() != kVoiceState_Finished; ++i) {
            mixer.RenderFrames(3);
            mgr->Update(0.01f);
        }
        v->Finish(kVoiceState_Released);
        clock += 3;
        mixer.RenderFrames(1);
        mgr->Update(0.0f);
    }
    state.counters["voice_seconds_per_s"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
    mgr->~ADVoiceMgr();
    gpVoiceMgrPtr = nullptr;
    ADVoiceImp::SetAwaitStreamReads(false);
}
BENCHMARK(BM_StreamVoiceFeed)->Unit(benchmark::kMillisecond);

// Clamped and rounded half away from zero.
inline int16_t ToPcm16(float x) {
    x = std::clamp(x, -32768.0f, 32767.0f);
    return int16_t(int32_t(x + (x < 0.0f ? -0.5f : 0.5f)));
}

// The same data read with pread in blocks of 4 KB per channel, decoded into a buffer, resampled to
// 48 kHz and written as 16-bit stereo frames.
void BM_RefPreadDecode(benchmark::State& state) {
    StreamFixture& f = Fixture();
    const ADStreamRecord* entry = f.table.FindRecord(soundbank::Crc("BenchMusic"));
    const std::string path = f.rom.Path() + "/Data/Streams.dat";
    const int fd = open(path.c_str(), O_RDONLY);
    if (!entry || fd < 0) {
        state.SkipWithError("no stream file");
        return;
    }
    const uint32_t channels = 2, perChannel = f.stream.bytesPerChannel;
    ADDspAdpcmHeader headers[2];
    for (uint32_t c = 0; c < channels; ++c)
        headers[c].Read(f.stream.extra.data() + f.stream.extra.size() - f.stream.adpcmArea + c * ADDspAdpcmHeader::kBytes);
    const uint64_t dataAt = entry->GetOffset() + entry->GetExtraHeaderSize();
    std::vector<uint8_t> block(channels * 4096);
    std::vector<int16_t> out(size_t(f.stream.frames) * channels);
    // 32 kHz to 48 kHz: 2/3 of a source sample per output sample.
    const uint64_t stepFx = (uint64_t(kRate) << 32) / platform::kSoundOutputRate;
    const size_t outFrames = size_t((uint64_t(f.stream.frames) << 32) / stepFx);
    std::vector<int16_t> mixed(outFrames * 2);
    for (auto _ : state) {
        int16_t hist[2][2] = {{headers[0].iHist1, headers[0].iHist2}, {headers[1].iHist1, headers[1].iHist2}};
        uint32_t done = 0;
        for (uint32_t at = 0; at < perChannel; at += 4096) {
            const uint32_t n = perChannel - at < 4096 ? perChannel - at : 4096;
            if (pread(fd, block.data(), n * channels, off_t(dataAt + uint64_t(at) * channels)) != ssize_t(n * channels)) break;
            const uint32_t samples = std::min<uint32_t>(n / 8 * 14, f.stream.frames - done);
            for (uint32_t c = 0; c < channels; ++c)
                ADDecodeDspAdpcm(block.data() + c * n, n, samples, headers[c].aiCoefs, hist[c][0], hist[c][1],
                                 out.data() + size_t(c) * f.stream.frames + done);
            done += samples;
        }
        // Linear resampling of both channels into interleaved 16-bit stereo output.
        const int16_t* left = out.data();
        const int16_t* right = out.data() + f.stream.frames;
        uint64_t pos = 0;
        for (size_t i = 0; i < outFrames; ++i, pos += stepFx) {
            const size_t b = size_t(pos >> 32);
            const size_t n = b + 1 < done ? b + 1 : b;
            const float t = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
            const float l = float(left[b]) + float(left[n] - left[b]) * t;
            const float r = float(right[b]) + float(right[n] - right[b]) * t;
            mixed[2 * i] = ToPcm16(l);
            mixed[2 * i + 1] = ToPcm16(r);
        }
        benchmark::DoNotOptimize(mixed.data());
    }
    state.counters["voice_seconds_per_s"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
    close(fd);
}
BENCHMARK(BM_RefPreadDecode)->Unit(benchmark::kMillisecond);

}  // namespace
