// The software mixer rendered on the frame clock into its capture: levels, spectra, buffer
// statuses, the parameter commit, DSP ADPCM decoding against FFmpeg, WAV output.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/Os/Clock.h"
#include "Platform/Sound/Sound.h"
#include "Platform/Sound/SoundMixer.h"
#include "Platform/Sound/SoundWav.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/ToneMeter.h"

#if VK_TEST_HAVE_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

using namespace platform;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Mono samples of amp times full scale, with amp at most 1 so that they fit 16 bits; 0.5 peaks at
// 16384.
std::vector<int16_t> MixSine(double hz, uint32_t rate, uint32_t samples, double amp) {
    std::vector<int16_t> v(samples);
    for (uint32_t i = 0; i < samples; ++i) v[i] = int16_t(std::lround(amp * 32767.0 * std::sin(2 * kPi * hz * i / rate)));
    return v;
}

// One channel of an interleaved capture.
std::vector<float> Channel(const std::vector<int16_t>& cap, uint32_t channels, uint32_t c, size_t from = 0,
                           size_t count = ~size_t(0)) {
    std::vector<float> out;
    // i counts sample frames, not array elements: with two channels, c = 1 and from = 4800, the
    // first value read is cap[9601]. The default count has no effect, so the loop runs to the end
    // of the capture.
    for (size_t i = from; i * channels + c < cap.size() && out.size() < count; ++i) out.push_back(cap[i * channels + c]);
    return out;
}

// An empty input gives 0 instead of dividing by zero.
double Rms(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / x.size());
}

// Power at one frequency (Goertzel), normalised to the amplitude of a sine there.
double ToneAmplitude(const std::vector<float>& x, double hz) {
    // The rate is fixed to the mixer's output rate, so x has to come from a capture and not from
    // source samples at another rate.
    return soundbank::ToneAmplitude(x.data(), x.size(), 1, hz, kSoundOutputRate);
}

// The strongest frequency in 1 Hz steps around a guess.
double PeakHz(const std::vector<float>& x, double lo, double hi) {
    // An amplitude is never negative, so starting from -1 lets the first frequency replace it. On
    // a tie the lower frequency stays.
    double best = lo, bestA = -1;
    for (double f = lo; f <= hi; f += 1.0) {
        const double a = ToneAmplitude(x, f);
        if (a > bestA) bestA = a, best = f;
    }
    return best;
}

struct Pcm16Voice {
    SoundVoice* voice = nullptr;
    SoundWaveBuffer buf;
};

// Sets up a mono voice and starts it, but nothing sounds until the caller commits with
// SendParameterToDsp. The wave buffer points into pcm and the voice is given the buffer's address,
// so both have to live as long as the mixer renders them.
SoundVoice* StartPcm(SoundMixer& m, SoundWaveBuffer& b, const std::vector<int16_t>& pcm, uint32_t rate, float pitch,
                     SoundMixParam mix, bool loop = false) {
    SoundVoice* v = m.AllocVoice();
    v->SetSampleFormat(SoundSampleFormat::kPcm16);
    v->SetChannelCount(1);
    v->SetSampleRate(rate);
    v->SetPitch(pitch);
    v->SetMixParam(mix);
    // Comes before the fields are filled in, so that initialising cannot undo them.
    SoundInitializeWaveBuffer(&b);
    b.data = pcm.data();
    b.sampleLength = uint32_t(pcm.size());
    b.loop = loop;
    v->AppendWaveBuffer(&b);
    v->SetState(SoundVoiceState::kPlay);
    return v;
}

TEST(SoundMixer, SineLevelsAndPitch) {
    struct Row {
        const char* name;
        double hz;
        uint32_t rate;
        float pitch;
        // The source frequency times the pitch, whatever the source rate: 440 at pitch 2 gives
        // 880.
        double expectHz;
    } rows[] = {{"440 at 48k", 440, 48000, 1.0f, 440},
                {"440 at 32728", 440, 32728, 1.0f, 440},
                {"440 pitch x2", 440, 32000, 2.0f, 880},
                {"1000 pitch x0.5", 1000, 44100, 0.5f, 500}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SoundMixer m;
        m.SetCapture(true);
        // Two seconds of source. The fastest row uses up one second of it in the half second
        // rendered, so no voice runs dry during the measurement.
        const std::vector<int16_t> pcm = MixSine(r.hz, r.rate, r.rate * 2, 0.5);
        SoundWaveBuffer b;
        StartPcm(m, b, pcm, r.rate, r.pitch, {0.5f, 0.5f, 0, 0});
        m.SendParameterToDsp();
        m.RenderFrames(150);  // 0.5 s
        // Leaves out the first 4800 samples, a tenth of a second, so the start of the voice does
        // not count; 19200 of the 24000 remain.
        const std::vector<float> l = Channel(m.GetCapture(), 2, 0, 4800), rch = Channel(m.GetCapture(), 2, 1, 4800);
        // Half-scale sine at gain 0.5: a quarter of full scale, rms amplitude / sqrt 2.
        EXPECT_NEAR(Rms(l), 0.25 * 32767 / std::sqrt(2.0), 0.25 * 32767 * 0.01);
        EXPECT_NEAR(Rms(rch), Rms(l), 1.0);
        // PeakHz moves in steps of 1 Hz, so the tolerance cannot usefully be smaller.
        EXPECT_NEAR(PeakHz(l, r.expectHz - 20, r.expectHz + 20), r.expectHz, 1.0);
        EXPECT_NEAR(ToneAmplitude(l, r.expectHz), 0.25 * 32767, 0.25 * 32767 * 0.02);
        // Nothing else of note: the tone holds nearly all the power.
        EXPECT_GT(ToneAmplitude(l, r.expectHz) / std::sqrt(2.0) / Rms(l), 0.99);
    }
}

TEST(SoundMixer, ExactCopyAtUnitPitchAndOutputModes) {
    // 960 samples are exactly six frames of 160, so source and capture line up from end to end.
    const std::vector<int16_t> pcm = MixSine(1000, 48000, 960, 0.9);
    struct Row {
        uint32_t channels;
        SoundMixParam mix;
        // The rows show how the four mix values fold down. Stereo sends the fourth to the right.
        // Mono takes the mean of left and right: 1 and 1 give 1, while 1 and 0 give 0.5.
        std::vector<float> gains;  // per output channel
    } rows[] = {{2, {1, 0, 0, 0}, {1, 0}},
                {2, {0, 0, 0, 1}, {0, 1}},
                {1, {1, 1, 0, 0}, {1}},
                {1, {1, 0, 0, 0}, {0.5f}},
                {4, {0, 0, 1, 0}, {0, 0, 1, 0}}};
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(row++);
        SoundMixer m;
        m.SetOutputChannels(r.channels);
        m.SetCapture(true);
        SoundWaveBuffer b;
        StartPcm(m, b, pcm, 48000, 1.0f, r.mix);
        m.SendParameterToDsp();
        m.RenderFrames(6);
        // Checked before the loops, which index the capture without looking at its size.
        ASSERT_EQ(m.GetCapture().size(), 960u * r.channels);
        for (uint32_t c = 0; c < r.channels; ++c) {
            for (size_t i = 0; i < pcm.size(); ++i) {
                // nearbyint rounds halves to even by default, which matters in the row with gain
                // 0.5: a sample of 5 becomes 2.5 and then 2, while 7 becomes 3.5 and then 4.
                // Rounding halves upward would not match.
                ASSERT_EQ(m.GetCapture()[i * r.channels + c], int16_t(std::nearbyint(pcm[i] * r.gains[c]))) << i;
            }
        }
    }
}

TEST(SoundMixer, SumsClampToSixteenBits) {
    SoundMixer m;
    m.SetCapture(true);
    // Two voices add up to 60000. Clamping gives 32767, while wrapping to 16 bits would give
    // -5536.
    const std::vector<int16_t> pcm(1600, 30000);
    SoundWaveBuffer b1, b2;
    StartPcm(m, b1, pcm, 48000, 1, {1, 1, 0, 0});
    StartPcm(m, b2, pcm, 48000, 1, {1, 1, 0, 0});
    m.SendParameterToDsp();
    m.RenderFrames(1);
    for (int16_t s : m.GetCapture()) ASSERT_EQ(s, 32767);
}

// A gain that is not a number (or a product of gains that overflows) is silence for that voice
// alone: the other voice is heard as if it played alone.
TEST(SoundMixer, NonFiniteGainsNeverReachTheMix) {
    const float nan = std::nanf(""), inf = HUGE_VALF;
    struct Case {
        const char* name;
        SoundMixParam mix;
        float volume;
    };
    // In the last row each factor is a finite float, but their product of about 9e76 is beyond the
    // float range. Checking the gain and the volume separately would miss it.
    const Case cases[] = {
        {"NaN gains", {nan, nan, nan, -nan}, 1.0f},
        {"infinite gain", {inf, inf, inf, inf}, 1.0f},
        {"NaN volume", {1, 1, 0, 0}, nan},
        {"gain times volume overflows", {3e38f, 3e38f, 0, 0}, 3e38f},
    };
    const std::vector<int16_t> pcm(1600, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMixer m;
        m.SetCapture(true);
        SoundWaveBuffer good, bad;
        StartPcm(m, good, pcm, 48000, 1, {1, 1, 0, 0});
        SoundVoice* v = StartPcm(m, bad, pcm, 48000, 1, c.mix);
        // Replaces the volume before the commit, so the bad value is in force from the first
        // frame.
        v->SetVolume(c.volume);
        m.SendParameterToDsp();
        m.RenderFrames(1);
        // Exactly the good voice's own level: the bad voice adds nothing and does not silence its
        // neighbour.
        for (int16_t s : m.GetCapture()) ASSERT_EQ(s, 1000);
    }
}

TEST(SoundMixer, BufferStatusesInOrderAndLoop) {
    SoundMixer m;
    // 700 samples in two buffers against 960 rendered, which leaves room to see both the change of
    // buffer and the silence after the last one.
    const std::vector<int16_t> a(400, 1000), b(300, 2000);
    SoundWaveBuffer w1, w2;
    SoundInitializeWaveBuffer(&w1);
    SoundInitializeWaveBuffer(&w2);
    EXPECT_EQ(w1.status.load(), kWaveBuffer_Free);
    SoundVoice* v = m.AllocVoice();
    v->SetSampleFormat(SoundSampleFormat::kPcm16);
    v->SetSampleRate(48000);
    v->SetMixParam({1, 1, 0, 0});
    w1.data = a.data();
    w1.sampleLength = 400;
    w2.data = b.data();
    w2.sampleLength = 300;
    v->AppendWaveBuffer(&w1);
    v->AppendWaveBuffer(&w2);
    // Appending alone marks a buffer as queued, before any commit or rendering.
    EXPECT_EQ(w1.status.load(), kWaveBuffer_Queued);
    v->SetState(SoundVoiceState::kPlay);
    m.SendParameterToDsp();
    m.SetCapture(true);
    std::vector<std::pair<int, int>> seen;
    for (int f = 0; f < 6; ++f) {
        m.RenderFrames(1);
        // Statuses are sampled after each frame of 160 samples, so a buffer that ends inside a
        // frame already shows as done: w1 ends at 400, within the third frame.
        seen.push_back({w1.status.load(), w2.status.load()});
    }
    // 160, 320 samples: w1 plays; 480: w1 done, w2 plays; 640: w2 plays; 800: both done.
    const std::vector<std::pair<int, int>> expect = {{2, 1}, {2, 1}, {3, 2}, {3, 2}, {3, 3}, {3, 3}};
    EXPECT_EQ(seen, expect);
    // The voice stops by itself once its queue has run out.
    EXPECT_EQ(v->GetState(), SoundVoiceState::kStop);
    const auto& cap = m.GetCapture();
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(cap[2 * i], 1000) << i;
    // The second buffer starts on the very next sample, in the middle of a frame, with no gap.
    for (size_t i = 400; i < 700; ++i) ASSERT_EQ(cap[2 * i], 2000) << i;
    for (size_t i = 700; i < 960; ++i) ASSERT_EQ(cap[2 * i], 0) << i;

    // A looping buffer plays on until the voice stops.
    SoundMixer m2;
    m2.SetCapture(true);
    SoundWaveBuffer w3;
    SoundVoice* v2 = StartPcm(m2, w3, a, 48000, 1, {1, 1, 0, 0}, true);
    m2.SendParameterToDsp();
    m2.RenderFrames(30);
    EXPECT_EQ(w3.status.load(), kWaveBuffer_Playing);
    for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(m2.GetCapture()[2 * i], 1000) << i;
    // 30 frames are 4800 samples, twelve passes over a 400-sample buffer, so the position is back
    // at 0. It counts within the buffer and not over the whole playback.
    EXPECT_EQ(v2->GetPlayPosition(), 4800u % 400u);
    v2->SetState(SoundVoiceState::kStop);
    // The stop also waits for the commit. It frees the looping buffer, while buffers that play to
    // their end become done instead.
    m2.SendParameterToDsp();
    EXPECT_EQ(w3.status.load(), kWaveBuffer_Free);
}

TEST(SoundMixer, ParametersTakeEffectAtTheCommit) {
    SoundMixer m;
    m.SetCapture(true);
    const std::vector<int16_t> pcm(48000, 10000);
    SoundWaveBuffer b;
    SoundVoice* v = StartPcm(m, b, pcm, 48000, 1, {1, 1, 0, 0});
    m.RenderFrames(1);  // not committed: silence
    // The frame was rendered, but the voice had not been committed, so its buffer has not begun.
    EXPECT_EQ(b.status.load(), kWaveBuffer_Queued);
    m.SendParameterToDsp();
    m.RenderFrames(1);
    v->SetMixParam({0.5f, 0.25f, 0, 0});
    v->SetVolume(0.5f);
    m.RenderFrames(1);  // still the old gains
    m.SendParameterToDsp();
    m.RenderFrames(1);
    v->SetState(SoundVoiceState::kPause);
    m.SendParameterToDsp();
    m.RenderFrames(1);
    v->SetState(SoundVoiceState::kPlay);
    m.SendParameterToDsp();
    m.RenderFrames(1);
    const auto& c = m.GetCapture();
    // One value per rendered frame. The third keeps the old level because its new gains are not
    // committed yet. After the commit the left is 10000 x 0.5 x 0.5 = 2500 and the right 10000 x
    // 0.25 x 0.5 = 1250. The pause gives 0, and resuming brings back the same levels.
    const int16_t expectL[] = {0, 10000, 10000, 2500, 0, 2500}, expectR[] = {0, 10000, 10000, 1250, 0, 1250};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        // Reads the middle of each frame, so the test pins the level inside a frame and says
        // nothing about its first samples.
        EXPECT_EQ(c[(f * 160 + 80) * 2], expectL[f]);
        EXPECT_EQ(c[(f * 160 + 80) * 2 + 1], expectR[f]);
    }
    // A paused voice keeps its place: 640 samples have sounded.
    EXPECT_EQ(v->GetPlayPosition(), 640u);
}

TEST(SoundMixer, FrameClockRendersWholeFramesAndCarries) {
    SoundMixer m;
    // Frames of a 30 Hz game on a 59.83 Hz display: 2 display periods per frame.
    uint64_t total = 0;
    for (int frame = 1; frame <= 63; ++frame) {
        // The time is absolute, counted from the start, and not a step since the last call.
        const int64_t ticks = int64_t(double(frame) * 2.0 * double(kTicksPerSecond) / 59.83);
        total += m.RenderUntilTicks(ticks);
        // The total follows from the absolute time, so fractions of a frame are carried and not
        // lost. A game frame spans about 10.03 mixer frames; rendering 10 each time would end at
        // 630 instead of 631.
        EXPECT_EQ(m.GetFramesRendered(), uint64_t(ticks) * 300u / uint64_t(kTicksPerSecond));
    }
    EXPECT_EQ(total, m.GetFramesRendered());
    EXPECT_EQ(total, 631u);  // 63 x 2 / 59.83 s = 2.106 s of 1/300 s frames
    // A time that has already passed renders nothing.
    EXPECT_EQ(m.RenderUntilTicks(0), 0u);
}

TEST(SoundMixer, AdpcmMatchesFfmpegThpDecoder) {
    const std::vector<int16_t> src = soundbank::Chirp(200, 6000, 0.25f, 32000, 0.7f);
    ADDspAdpcmHeader h;
    // Fills in h as well: the coefficients, starting history and sample count that both decoders
    // are given below.
    const std::vector<uint8_t> data = soundbank::EncodeAdpcm(src, 32000, h);
    const uint32_t n = h.uiSampleCount;
    ASSERT_GT(n, 7000u);

    // Ours: the voice at 48 kHz, pitch 1, full left gain: output = decoded samples.
    SoundMixer m;
    m.SetCapture(true);
    SoundVoice* v = m.AllocVoice();
    SoundAdpcmParam p;
    for (int i = 0; i < 16; ++i) p.coefs[i] = h.aiCoefs[i];
    v->SetAdpcmParam(p);
    v->SetSampleFormat(SoundSampleFormat::kDspAdpcm);
    // The source was made at 32000, but is declared as 48000 so that each decoded sample becomes
    // one output sample. Resampling would make an exact comparison impossible.
    v->SetSampleRate(48000);
    v->SetMixParam({1, 0, 0, 0});
    SoundAdpcmContext ctx{h.uiPredScale, h.iHist1, h.iHist2};
    SoundWaveBuffer b;
    SoundInitializeWaveBuffer(&b);
    b.data = data.data();
    b.sampleLength = n;
    b.adpcmContext = &ctx;
    v->AppendWaveBuffer(&b);
    v->SetState(SoundVoiceState::kPlay);
    m.SendParameterToDsp();
    // Rounds up, so a last partial frame is rendered too: 8001 samples need 51 frames.
    m.RenderFrames((n + 159) / 160);

#if VK_TEST_HAVE_AVCODEC
    // FFmpeg: a THP packet (channel size, sample count, coefficients, history, frames).
    std::vector<uint8_t> pkt;
    // The packet's numbers are big-endian, so the high byte goes in first.
    auto be32 = [&](uint32_t x) { for (int s = 24; s >= 0; s -= 8) pkt.push_back(uint8_t(x >> s)); };
    auto be16 = [&](uint16_t x) { pkt.push_back(uint8_t(x >> 8)); pkt.push_back(uint8_t(x)); };
    // An ADPCM frame has 14 samples in 8 bytes. The division drops an incomplete last frame, and
    // the comparison stops at the same point.
    const uint32_t frames = n / 14;
    be32(frames * 8);
    be32(frames * 14);
    for (int i = 0; i < 16; ++i) be16(uint16_t(h.aiCoefs[i]));
    be16(uint16_t(h.iHist1));
    be16(uint16_t(h.iHist2));
    pkt.insert(pkt.end(), data.begin(), data.begin() + frames * 8);
    // FFmpeg may read past the end of its input and requires this padding. It is not part of the
    // packet, so the size set below leaves it out.
    pkt.resize(pkt.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_THP);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    cc->sample_rate = 32000;
    av_channel_layout_default(&cc->ch_layout, 1);
    ASSERT_EQ(avcodec_open2(cc, codec, nullptr), 0);
    AVPacket* ap = av_packet_alloc();
    // Taken after the last resize, which may move the storage. The packet only borrows these
    // bytes: it has no reference-counted buffer, so av_packet_free leaves the vector alone.
    ap->data = pkt.data();
    ap->size = int(pkt.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    ASSERT_EQ(avcodec_send_packet(cc, ap), 0);
    AVFrame* fr = av_frame_alloc();
    ASSERT_EQ(avcodec_receive_frame(cc, fr), 0);
    ASSERT_EQ(uint32_t(fr->nb_samples), frames * 14);
    const int16_t* ref = reinterpret_cast<const int16_t*>(fr->extended_data[0]);
    uint32_t mismatches = 0;
    // Each difference adds 1, so a failure reports how many samples differ and not just the first.
    // The capture is stereo, hence every second value.
    for (uint32_t i = 0; i < frames * 14; ++i) mismatches += m.GetCapture()[2 * i] != ref[i];
    EXPECT_EQ(mismatches, 0u);
    av_frame_free(&fr);
    av_packet_free(&ap);
    avcodec_free_context(&cc);
#else
    GTEST_SKIP() << "FFmpeg's libavcodec development files are not installed";
#endif
}

TEST(SoundMixer, AdpcmBadPredictorIsSilence) {
    // Frame 0 valid (predictor 0, scale 0, nibbles 1), frame 1 predictor 9, frame 2 valid again.
    std::vector<uint8_t> data = {0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x90, 0x77, 0x77, 0x77,
                                 0x77, 0x77, 0x77, 0x77, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    SoundMixer m;
    m.SetCapture(true);
    SoundVoice* v = m.AllocVoice();
    // Neither a format nor coefficients are set, so the test relies on a new voice decoding DSP
    // ADPCM.
    v->SetSampleRate(48000);
    v->SetMixParam({1, 0, 0, 0});
    SoundWaveBuffer b;
    SoundInitializeWaveBuffer(&b);
    b.data = data.data();
    b.sampleLength = SoundGetSampleLength(uint32_t(data.size()), SoundSampleFormat::kDspAdpcm, 1);
    // 24 bytes are three frames of 8, with 14 samples each.
    EXPECT_EQ(b.sampleLength, 42u);
    v->AppendWaveBuffer(&b);
    v->SetState(SoundVoiceState::kPlay);
    m.SendParameterToDsp();
    m.RenderFrames(1);
    // Samples 14 to 27 belong to the bad frame and are silent. The third frame decodes normally
    // again, so one bad frame does not stop the voice or disturb what follows.
    for (int i = 0; i < 42; ++i) ASSERT_EQ(m.GetCapture()[2 * i], (i >= 14 && i < 28) ? 0 : 1) << i;
}

TEST(SoundMixer, SampleLengthsAndNibbles) {
    EXPECT_EQ(SoundGetSampleLength(8, SoundSampleFormat::kDspAdpcm, 1), 14u);
    // A partial frame still starts with its header byte: 8 bytes give 14 samples, and the other 4
    // are a header and three bytes of two samples, which makes 20.
    EXPECT_EQ(SoundGetSampleLength(12, SoundSampleFormat::kDspAdpcm, 1), 20u);
    EXPECT_EQ(SoundGetSampleLength(400, SoundSampleFormat::kPcm16, 2), 100u);
    EXPECT_EQ(SoundGetSampleLength(400, SoundSampleFormat::kPcm16, 1), 200u);
    // The positions around 14 lie on both sides of a frame boundary, where the header nibbles have
    // to be skipped.
    for (uint32_t pos : {0u, 1u, 13u, 14u, 15u, 1000u}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(SoundConvertAdpcmNib2Pos(SoundConvertAdpcmPos2Nib(pos)), pos);
    }
    // The first frame fills nibbles 0 to 15 and the second frame's header takes 16 and 17, so
    // sample 14 is at 18.
    EXPECT_EQ(SoundConvertAdpcmPos2Nib(14), 18u);
}

TEST(SoundMixer, LockStepWithTheSoundThread) {
    SoundMixer m;
    // Attached before the first frame, and before the thread itself starts, so no frame is mixed
    // without waiting for it.
    m.AttachSyncThread();
    std::atomic<int> handled{0};
    std::thread t([&] {
        // Returns false after the shutdown, which is what ends the loop.
        while (m.WaitForDspSync()) {
            ++handled;
            m.SendParameterToDsp();
        }
    });
    m.RenderFrames(1000);
    // Read before the thread is joined, so the last frame must already have been handled when
    // RenderFrames returns.
    EXPECT_EQ(handled.load(), 1000);
    // Has to come before the join, which would otherwise wait for a thread still waiting for a
    // frame.
    m.Shutdown();
    t.join();
}

// With a frame step set, the thread that mixes runs it after each frame, before the next; an
// attached sound thread gets none of those frames and stops cleanly.
TEST(SoundMixer, FrameStepRunsAfterEachFrameOnTheMixingThread) {
    struct Case {
        const char* name;
        bool threadAttached;
        uint32_t batches, framesPerBatch;
    };
    for (const Case& c : {Case{"alone", false, 1, 300}, Case{"beside an attached thread", true, 50, 5}}) {
        SCOPED_TRACE(c.name);
        SoundMixer m;
        std::atomic<int> threadFrames{0};
        std::thread t;
        if (c.threadAttached) {
            m.AttachSyncThread();
            t = std::thread([&] {
                while (m.WaitForDspSync()) {
                    ++threadFrames;
                    m.SendParameterToDsp();
                }
            });
        }
        // Reaches the step through its void pointer, because the lambda there captures nothing. It
        // is declared after the mixer and so destroyed first, but the step is cleared before that.
        struct Seen {
            SoundMixer* mixer;
            std::thread::id caller;
            std::vector<uint64_t> framesAtStep;
            bool otherThread = false;
        } seen{&m, std::this_thread::get_id(), {}, false};
        m.SetFrameStep(
            [](void* p) {
                Seen& s = *static_cast<Seen*>(p);
                // The frame just mixed is already counted, so the first step sees 1. That gives
                // the expected i + 1, and a step that was skipped or run late would break the
                // sequence.
                s.framesAtStep.push_back(s.mixer->GetFramesRendered());
                if (std::this_thread::get_id() != s.caller) s.otherThread = true;
                // The step does the commit that the sound thread does in its own loop.
                s.mixer->SendParameterToDsp();
            },
            &seen);
        EXPECT_TRUE(m.HasFrameStep());
        for (uint32_t b = 0; b < c.batches; ++b) m.RenderFrames(c.framesPerBatch);
        const uint32_t total = c.batches * c.framesPerBatch;
        ASSERT_EQ(seen.framesAtStep.size(), total);
        for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(seen.framesAtStep[i], i + 1u) << "step " << i;
        EXPECT_FALSE(seen.otherThread);
        // Clearing the step hands the frames back to the attached thread, as the ten frames below
        // show.
        m.SetFrameStep(nullptr, nullptr);
        EXPECT_FALSE(m.HasFrameStep());
        if (c.threadAttached) {
            EXPECT_EQ(threadFrames.load(), 0);
            // Without the step the thread handles the frames again, one each.
            m.RenderFrames(10);
            EXPECT_EQ(threadFrames.load(), 10);
            // Ends the thread's wait without shutting down the mixer, so the join below can
            // finish.
            m.DetachSyncThread();
            t.join();
        }
        EXPECT_EQ(m.GetFramesRendered(), uint64_t(total) + (c.threadAttached ? 10u : 0u));
    }
}

TEST(SoundWav, HeaderAndSamples) {
    const testsupport::TestTempDir temp("SoundWav");
    ASSERT_FALSE(temp.Path().empty());
    const std::filesystem::path dir = temp.Path();
    const std::string path = temp.File("out.wav");
    SoundWavWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path, 2, &error)) << error;
    SoundMixer m;
    // The sink gets the rendered frames by itself; capture is not switched on here.
    m.AddSink(&w);
    const std::vector<int16_t> pcm = MixSine(440, 48000, 48000, 0.5);
    SoundWaveBuffer b;
    StartPcm(m, b, pcm, 48000, 1, {1, 0, 0, 0});
    m.SendParameterToDsp();
    m.RenderFrames(10);
    // Comes before the file is read back, so that the samples and the sizes in the header are
    // complete.
    ASSERT_TRUE(w.Close());
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Ten frames are 1600 stereo samples of 4 bytes, after a 44-byte header.
    ASSERT_EQ(bytes.size(), 44u + 1600u * 4u);
    // The top byte is widened to unsigned before the shift, since a value of 128 or more would run
    // into the sign bit of an int.
    auto u32 = [&](size_t o) { return uint32_t(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | uint32_t(bytes[o + 3]) << 24); };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 + 6400.
    EXPECT_EQ(u32(4), 36u + 6400u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(40), 6400u);
    // Left sample of the eighth stereo pair, at byte 72. With full left gain and unit pitch it
    // equals the source sample.
    EXPECT_EQ(int16_t(bytes[44 + 4 * 7] | bytes[45 + 4 * 7] << 8), pcm[7]);
    // Missing parent directories are not created, so opening fails and the error says so.
    EXPECT_FALSE(w.Open((dir / "no" / "such" / "x.wav").string(), 2, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

}  // namespace

#include "Platform/Options.h"

namespace {

TEST(SoundWav, OptionParsing) {
    struct Row {
        // Holds the program name too, unlike the option tables elsewhere, so it is passed on as it
        // is.
        std::vector<const char*> args;
        bool ok;
        const char* file;
    } rows[] = {{{"x", "--wav", "a.wav"}, true, "a.wav"},
                {{"x", "--wav", ""}, false, ""},
                {{"x", "--wav"}, false, ""},
                {{"x"}, true, ""}};
    int i = 0;
    for (Row& r : rows) {
        SCOPED_TRACE(i++);
        platform::Options o;
        std::string error;
        EXPECT_EQ(platform::ParseOptions(int(r.args.size()), const_cast<char**>(r.args.data()), &o, &error), r.ok) << error;
        // The file name is compared only when the parse succeeds; in the refused rows it is just a
        // filler.
        if (r.ok) EXPECT_EQ(o.wavFile, r.file);
    }
    platform::Options o;
    std::string error;
    const char* args[] = {"x", "--wav", "a.wav"};
    // --wav is an option of its own: a program that takes only the PNG option refuses it.
    EXPECT_FALSE(platform::ParseOptions(3, const_cast<char**>(args), &o, &error, platform::kOpt_Png));
}

}  // namespace

// On the frame clock every game frame covers sound: a frame that showed no picture (the clock
// did not move: the first frame, the quit countdown) counts one display period of two syncs.
TEST(SoundFrameClock, EveryGameFrameCoversOneDisplayPeriodAtLeast) {
    struct Row {
        const char* name;
        std::vector<int> syncsPerFrame;  // syncs the clock moved during each frame
        int expectedPeriods;
    };
    // Two syncs make one period, and a frame without syncs still counts one. The last row adds up
    // as 1 + 2 + 1 + 1 = 5.
    const Row rows[] = {
        {"every frame shows a picture", {2, 2, 2, 2}, 4},
        {"first frame and a 3-frame quit countdown show none", {0, 2, 2, 2, 0, 0, 0}, 7},
        {"a slow frame keeps its 4 syncs", {0, 4, 2, 0}, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SoundFrameClock c;
        int syncs = 0;
        int64_t due = 0;
        for (int s : r.syncsPerFrame) {
            syncs += s;
            // Converted from the running sum of syncs, so rounding to whole ticks does not build
            // up from frame to frame.
            due = c.Frame(int64_t(double(syncs) * double(kTicksPerSecond) / kGpuVSyncHz));
        }
        // Leaves two ticks per period for rounding to whole ticks.
        EXPECT_NEAR(double(due), double(r.expectedPeriods) * kSoundFramePeriodTicks, 2.0 * r.expectedPeriods);
        // What is due at exit adds nothing.
        EXPECT_EQ(c.Due(int64_t(double(syncs) * double(kTicksPerSecond) / kGpuVSyncHz)), due);
    }
}
