// The software mixer beside OpenAL Soft's loopback device (24 voices at varied pitches and gains,
// one second of 48 kHz stereo, linear resampling), and the DSP ADPCM decoding beside FFmpeg's
// adpcm_thp decoder (the same frames and coefficients).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Engine/Audio/ADAdpcm.h"
#include "Platform/Sound/SoundMixer.h"
#include "Tools/Lib/soundbank/SoundBank.h"

#if VK_BENCH_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif
#if VK_BENCH_HAVE_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

// Times two pairs of audio jobs on one shared sound: mixing 24 looping voices, and decoding ADPCM.
// Material makes the sound once, on the first Data call, and keeps it both as PCM, which OpenAL
// plays, and as ADPCM with its header, which the engine's mixer and both decoders read. PitchOf
// and GainOf are used by both mixing benchmarks, so voice i gets matching settings in each. The
// OpenAL and FFmpeg benchmarks are built only when their macros are non-zero.
constexpr uint32_t kRate = 32000;
constexpr int kVoices = 24;

float PitchOf(int i) { return 0.5f + 0.0625f * float(i); }  // 0.5 .. 1.94
// Repeats every eight voices, from 0.02 up to 0.23: voice 10 has the gain of voice 2, 0.08.
float GainOf(int i) { return 0.02f + 0.03f * float(i % 8); }

struct Material {
    std::vector<int16_t> pcm;
    std::vector<uint8_t> adpcm;
    ADDspAdpcmHeader header;
    Material() {
        pcm = soundbank::Chirp(200, 4000, 4.0f, kRate, 0.6f);
        adpcm = soundbank::EncodeAdpcm(pcm, kRate, header);
    }
};

const Material& Data() {
    static Material m;
    return m;
}

void BM_SoftMixer24Voices(benchmark::State& state) {
    const Material& m = Data();
    platform::SoundMixer mixer;
    // Sized up front so the element addresses handed to AppendWaveBuffer do not move.
    std::vector<platform::SoundWaveBuffer> buffers(kVoices);
    platform::SoundAdpcmParam p;
    for (int i = 0; i < 16; ++i) p.coefs[i] = m.header.aiCoefs[i];
    for (int i = 0; i < kVoices; ++i) {
        platform::SoundVoice* v = mixer.AllocVoice();
        v->SetAdpcmParam(p);
        v->SetSampleRate(kRate);
        v->SetPitch(PitchOf(i));
        v->SetMixParam({GainOf(i), GainOf(i + 3), 0, 0});
        platform::SoundInitializeWaveBuffer(&buffers[i]);
        buffers[i].data = m.adpcm.data();
        buffers[i].sampleLength = m.header.uiSampleCount;
        // Looping keeps the voices sounding however many seconds the benchmark decides to render.
        buffers[i].loop = true;
        v->AppendWaveBuffer(&buffers[i]);
        v->SetState(platform::SoundVoiceState::kPlay);
    }
    mixer.SendParameterToDsp();
    mixer.RenderFrames(30);  // warm-up
    for (auto _ : state) {
        mixer.RenderFrames(platform::kSoundFramesPerSecond);  // one second
        benchmark::ClobberMemory();
    }
    // One iteration renders one second of sound, so iterations per second is the speed as a
    // multiple of real time: 400 means 400 seconds of sound in one.
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftMixer24Voices)->Unit(benchmark::kMillisecond);

#if VK_BENCH_HAVE_OPENAL
void BM_OpenALLoopback24Voices(benchmark::State& state) {
    const Material& m = Data();
    // The loopback calls belong to an extension, so they are looked up by name at run time and may
    // come back null.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !render) {
        state.SkipWithError("OpenAL Soft has no loopback device");
        return;
    }
    ALCdevice* dev = openLoopback(nullptr);
    // Name and value pairs closed by a 0. ALC_MONO_SOURCES asks for enough sources to give each
    // voice its own.
    const ALCint attrs[] = {ALC_FREQUENCY, 48000, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                            ALC_SHORT_SOFT, ALC_MONO_SOURCES, kVoices, 0};
    ALCcontext* ctx = dev ? alcCreateContext(dev, attrs) : nullptr;
    if (!ctx) {
        state.SkipWithError("cannot create the loopback context");
        return;
    }
    alcMakeContextCurrent(ctx);
    // The linear resampler, as ours.
    ALint linear = 1;
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
        auto getStringi = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        const ALint n = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; getStringi && i < n; ++i) {
            // Leaving out the first letter matches both "Linear" and "linear". The last match
            // wins, and index 1 stays in use if there is none.
            if (std::string(getStringi(AL_RESAMPLER_NAME_SOFT, i)).find("inear") != std::string::npos) linear = i;
        }
    }
    ALuint buf;
    alGenBuffers(1, &buf);
    // The size is in bytes, two for each 16-bit sample.
    alBufferData(buf, AL_FORMAT_MONO16, m.pcm.data(), ALsizei(m.pcm.size() * 2), kRate);
    ALuint src[kVoices];
    alGenSources(kVoices, src);
    for (int i = 0; i < kVoices; ++i) {
        alSourcei(src[i], AL_BUFFER, ALint(buf));
        alSourcei(src[i], AL_LOOPING, AL_TRUE);
        alSourcef(src[i], AL_PITCH, PitchOf(i));
        // A source has one gain where the engine's voice has two, so the mean is used: voice 6 has
        // 0.20 and 0.05, which gives 0.125.
        alSourcef(src[i], AL_GAIN, (GainOf(i) + GainOf(i + 3)) * 0.5f);
        // Positions count from the listener, so a source left at the origin gets no distance
        // attenuation.
        alSourcei(src[i], AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(src[i], AL_SOURCE_RESAMPLER_SOFT, linear);
        alSourcePlay(src[i]);
    }
    std::vector<int16_t> out(48000 * 2);
    // The count is in stereo frames, not single samples: this is a tenth of a second, and the
    // 48,000 below fill the whole buffer.
    render(dev, out.data(), 4800);  // warm-up
    for (auto _ : state) {
        render(dev, out.data(), 48000);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The order matters: a buffer cannot be deleted while a source uses it, and the context must
    // go before its device is closed.
    alDeleteSources(kVoices, src);
    alDeleteBuffers(1, &buf);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx);
    alcCloseDevice(dev);
}
BENCHMARK(BM_OpenALLoopback24Voices)->Unit(benchmark::kMillisecond);
#endif

void BM_DspAdpcmDecode(benchmark::State& state) {
    const Material& m = Data();
    std::vector<int16_t> out(m.header.uiSampleCount);
    for (auto _ : state) {
        // The history is taken afresh from the header on each pass, so every pass decodes the same
        // samples from the start.
        int16_t h1 = m.header.iHist1, h2 = m.header.iHist2;
        ADDecodeDspAdpcm(m.adpcm.data(), uint32_t(m.adpcm.size()), m.header.uiSampleCount, m.header.aiCoefs, h1, h2,
                         out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * m.header.uiSampleCount);
}
BENCHMARK(BM_DspAdpcmDecode);

#if VK_BENCH_HAVE_AVCODEC
void BM_FFmpegAdpcmThp(benchmark::State& state) {
    const Material& m = Data();
    // A frame is 8 bytes holding 14 samples. The division drops a partial last frame: 30 samples
    // give 2 frames, so 16 bytes and 28 samples.
    const uint32_t frames = m.header.uiSampleCount / 14;
    std::vector<uint8_t> pkt;
    // Appends the high byte first, as the THP layout is big-endian: 0x01020304 goes in as 1, 2, 3,
    // 4.
    auto be32 = [&](uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) pkt.push_back(uint8_t(x >> s));
    };
    auto be16 = [&](uint16_t x) {
        pkt.push_back(uint8_t(x >> 8));
        pkt.push_back(uint8_t(x));
    };
    // The packet opens with 44 bytes: the data size, the sample count, 16 coefficients and two
    // history values, ahead of the frames themselves.
    be32(frames * 8);
    be32(frames * 14);
    for (int i = 0; i < 16; ++i) be16(uint16_t(m.header.aiCoefs[i]));
    be16(uint16_t(m.header.iHist1));
    be16(uint16_t(m.header.iHist2));
    pkt.insert(pkt.end(), m.adpcm.begin(), m.adpcm.begin() + frames * 8);
    // Taken before the padding is added. FFmpeg needs the zeroed bytes after the data because its
    // readers may run past the end, but they are not part of the packet.
    const int size = int(pkt.size());
    pkt.resize(pkt.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    AVCodecContext* cc = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_ADPCM_THP));
    cc->sample_rate = int(kRate);
    av_channel_layout_default(&cc->ch_layout, 1);
    if (avcodec_open2(cc, cc->codec, nullptr) != 0) {
        state.SkipWithError("adpcm_thp does not open");
        return;
    }
    AVPacket* ap = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    for (auto _ : state) {
        // The packet borrows the vector's memory and holds no reference of its own, so pkt must
        // outlive the loop.
        ap->data = pkt.data();
        ap->size = size;
        avcodec_send_packet(cc, ap);
        avcodec_receive_frame(cc, fr);
        benchmark::DoNotOptimize(fr->extended_data[0]);
        av_frame_unref(fr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames * 14);
    av_frame_free(&fr);
    av_packet_free(&ap);
    avcodec_free_context(&cc);
}
BENCHMARK(BM_FFmpegAdpcmThp);
#endif

}  // namespace
