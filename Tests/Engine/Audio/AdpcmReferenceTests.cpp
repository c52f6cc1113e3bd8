// The DSP ADPCM decoder beside libavcodec's decoder of the same format (adpcm_thp, coefficients
// given as extra data): the same frames and coefficients give the same samples, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "Engine/Audio/ADAdpcm.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

// libavcodec's decoding of whole frames (14 samples per 8 bytes) of one channel.
std::vector<int16_t> AvcodecDecode(const std::vector<uint8_t>& data, const int16_t coefs[16]) {
    // A missing codec, a failed open or a refused packet leaves this vector empty, so the caller
    // notices such failures through its size check.
    std::vector<int16_t> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_THP);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->sample_rate = 32000;
    // The context frees its extradata itself, so the block has to come from libavutil's allocator,
    // and libavcodec wants padding behind the 32 bytes in use.
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(32 + AV_INPUT_BUFFER_PADDING_SIZE));
    ctx->extradata_size = 32;
    for (int i = 0; i < 16; ++i) {  // big-endian coefficients
        ctx->extradata[2 * i] = uint8_t(uint16_t(coefs[i]) >> 8);
        ctx->extradata[2 * i + 1] = uint8_t(coefs[i]);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // All frames travel in one packet, whose buffer av_new_packet sizes to the data, so the copy
    // below fits it.
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, int(data.size())) == 0) {
        std::memcpy(pkt->data, data.data(), data.size());
        if (avcodec_send_packet(ctx, pkt) == 0) {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // With one channel, plane 0 holds the whole frame, whether the output is planar or
                // interleaved.
                const auto* s = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
                out.insert(out.end(), s, s + frame->nb_samples);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace

TEST(AdpcmCodec, BitExactWithAvcodec) {
    // A fixed seed repeats the same random frames and coefficients on every run, so a mismatch can
    // be reproduced.
    std::mt19937 rng(59);
    const std::vector<int16_t> tone = soundbank::Sine(440, 0.25f, 32000);
    ADDspAdpcmHeader encoded;
    const std::vector<uint8_t> toneData = soundbank::EncodeAdpcm(tone, 32000, encoded);
    struct Row {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<int16_t> coefs;
    } rows[] = {{"encoded 440 Hz sine", toneData, std::vector<int16_t>(encoded.aiCoefs, encoded.aiCoefs + 16)},
                {"random frames and coefficients", std::vector<uint8_t>(8 * 400), std::vector<int16_t>(16)},
                {"extreme coefficients, loud frames", std::vector<uint8_t>(8 * 200), std::vector<int16_t>(16)}};
    for (uint8_t& b : rows[1].data) b = uint8_t(rng());
    for (int16_t& c : rows[1].coefs) c = int16_t(rng());
    // Byte 0 of each 8-byte frame is its header: the low nibble stays at 15, the largest scale,
    // and the high one picks a coefficient pair from 0 to 7. The other bytes hold two nibbles of
    // 7, the largest positive step.
    for (size_t i = 0; i < rows[2].data.size(); ++i) rows[2].data[i] = i % 8 == 0 ? uint8_t(0x0F | (rng() & 0x70)) : 0x77;
    for (size_t i = 0; i < 16; ++i) rows[2].coefs[i] = (i & 1) ? -32768 : 32767;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t samples = uint32_t(r.data.size() / 8 * 14);
        std::vector<int16_t> ours(samples);
        // Both decoders start from silence: these histories are zero, as they are in a freshly
        // opened libavcodec context.
        int16_t h1 = 0, h2 = 0;
        ASSERT_EQ(ADDecodeDspAdpcm(r.data.data(), uint32_t(r.data.size()), samples, r.coefs.data(), h1, h2, ours.data()),
                  samples);
        const std::vector<int16_t> ref = AvcodecDecode(r.data, r.coefs.data());
        // This has to stop the test on failure, because the loop below indexes ref by the length
        // of ours.
        ASSERT_EQ(ref.size(), ours.size());
        size_t differ = 0;
        for (size_t i = 0; i < ours.size(); ++i) differ += ours[i] != ref[i];
        EXPECT_EQ(differ, 0u);
    }
}
