/*
 * Runs the movie backends from opening a file to decoded pictures and sound, and checks the YUV to
 * RGB converter against swscale and against the formula. Demo movies are written into memory once
 * per container and served by MemReader's callbacks. DecodeAll then moves packets to frames and
 * frames to pictures and samples, and collects them in a Decoded for the tests to compare. The
 * demo pictures show their own frame number, so a lost, repeated or swapped picture is noticed. A
 * MemReader must outlive the backend opened on it, since the callbacks point back to it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

#include "Platform/Movie/MovieBackend.h"
#include "Tools/Lib/moviewriter/MovieWriter.h"

namespace {

using namespace platform;

// The reader callbacks over bytes in memory (packets of the asked size, like the engine's).
struct MemReader {
    std::vector<uint8_t> bytes;
    uint32_t pos = 0, packet = 4096;
    // The lambdas capture nothing and reach the bytes through the user pointer, which is this
    // object. It must therefore stay in place while the callbacks are in use; the tests declare
    // the reader before the backend so that it is destroyed after it.
    MovieReaderCallbacks Callbacks() {
        MovieReaderCallbacks c;
        c.user = this;
        c.SetPacketSize = [](void* u, uint32_t s) { static_cast<MemReader*>(u)->packet = s; };
        c.GetPacketSize = [](void* u) { return static_cast<MemReader*>(u)->packet; };
        // Hands out a pointer into the bytes without copying or moving on; the position changes
        // only through PacketAddBytesRead or SetPosition. The last packet may be short: with 5000
        // bytes and packets of 4096, 904 are left at position 4096.
        c.GetPacketPtr = [](void* u, const uint8_t** d) {
            MemReader* r = static_cast<MemReader*>(u);
            if (r->pos >= r->bytes.size()) return false;
            *d = r->bytes.data() + r->pos;
            return true;
        };
        c.PacketAddBytesRead = [](void* u, uint32_t n) { static_cast<MemReader*>(u)->pos += n; };
        c.GetSize = [](void* u) { return uint32_t(static_cast<MemReader*>(u)->bytes.size()); };
        c.GetPosition = [](void* u) { return static_cast<MemReader*>(u)->pos; };
        // The end itself is a valid position; beyond it the call fails and the position stays as
        // it was.
        c.SetPosition = [](void* u, uint32_t p) {
            MemReader* r = static_cast<MemReader*>(u);
            if (p > r->bytes.size()) return false;
            r->pos = p;
            return true;
        };
        c.IsEndOfData = [](void* u) {
            MemReader* r = static_cast<MemReader*>(u);
            return r->pos == r->bytes.size();
        };
        return c;
    }
};

// Writes each container's movie on first use and keeps it for the rest of the run, so the tests
// share one encode. The static cache keeps the returned reference valid.
const std::vector<uint8_t>& DemoBytes(bool nut) {
    static std::vector<uint8_t> cache[2];
    std::vector<uint8_t>& b = cache[nut ? 1 : 0];
    if (b.empty()) {
        tools::MovieDesc desc;
        tools::DemoMovieDesc("DemoMovie", desc);
        desc.bNut = nut;
        std::string error;
        EXPECT_TRUE(tools::WriteMovie(desc, b, error)) << error;
    }
    return b;
}

// What one movie decoded to. Entry i of times (in microseconds) and entry i of lumas belong to the
// same picture.
struct Decoded {
    std::vector<int64_t> times;
    std::vector<std::vector<uint8_t>> lumas;  // the whole Y plane of each picture
    std::vector<int16_t> pcm;
    MovieStreamInfo video, audio;
};

// Demultiplexes and decodes a whole movie the way the engine's decoder does.
bool DecodeAll(MovieBackend& b, Decoded& d) {
    // -1 means no such stream. A movie must have video to go on, while audio is optional.
    int video = -1, audio = -1;
    for (uint32_t s = 0; s < b.GetStreamCount(); ++s) {
        MovieStreamInfo info;
        EXPECT_TRUE(b.GetStreamInfo(s, info));
        // Takes the first stream of each type. The comma keeps both assignments under the if.
        if (info.uiType == kMovieStream_Video && video < 0) video = int(s), d.video = info;
        if (info.uiType == kMovieStream_Audio && audio < 0) audio = int(s), d.audio = info;
    }
    if (video < 0 || !b.CreateVideoDecoder(uint32_t(video), 6)) return false;
    if (audio >= 0 && !b.CreateAudioDecoder(0, uint32_t(audio))) return false;
    // Drains every finished picture. The rows are copied one by one because the stride may be
    // larger than the width, and before PopPicture, after which the planes may no longer be valid.
    auto take = [&] {
        MovieYuvImage img;
        while (b.GetPicture(img)) {
            d.times.push_back(img.llTimeUs);
            std::vector<uint8_t> y(size_t(img.uiWidth) * img.uiHeight);
            for (uint32_t r = 0; r < img.uiHeight; ++r)
                std::copy(img.pY + size_t(r) * img.uiYStride, img.pY + size_t(r) * img.uiYStride + img.uiWidth,
                          y.begin() + size_t(r) * img.uiWidth);
            d.lumas.push_back(std::move(y));
            b.PopPicture();
        }
    };
    bool end = false;
    // The guard bounds the work on damaged input: if the end of the file never comes, the loop
    // stops and the function returns false.
    for (int guard = 0; guard < 100000 && !end; ++guard) {
        // Frames still queued when the end is reported are handled too, since the loop condition
        // is tested only after the rest of this pass.
        end = b.ReadPacket() == kMovieRead_EndOfFile;
        MovieFrame f;
        // PeekFrame leaves the frame in the queue, so it is popped only after it has been
        // unpacked.
        while (b.PeekFrame(uint32_t(video), f)) {
            if (!b.UnpackFrame(&f)) return false;
            b.PopFrame(uint32_t(video));
            take();
        }
        while (audio >= 0 && b.PeekFrame(uint32_t(audio), f)) {
            std::vector<int16_t> pcm;
            if (!b.DecodeAudio(0, f, pcm)) return false;
            d.pcm.insert(d.pcm.end(), pcm.begin(), pcm.end());
            b.PopFrame(uint32_t(audio));
        }
    }
    // A null frame tells the decoder that no more input follows, so it releases pictures it still
    // holds back. Without this and the last take() the final pictures could be missing.
    if (!b.UnpackFrame(nullptr)) return false;
    take();
    return end;
}

// Reads the frame number drawn in each picture: four digits of 3 by 5 cells, with a lit cell
// brighter than mid-grey. Passing the picture's index as the expected number checks the order as
// well as the content.
void ExpectCounter(const tools::MovieDesc& desc, const Decoded& d) {
    // Must come first, as the loops index lumas by frame. A failed ASSERT leaves only this helper,
    // not the calling test.
    ASSERT_EQ(d.lumas.size(), desc.uiFrameCount);
    for (uint32_t f = 0; f < desc.uiFrameCount; ++f)
        for (uint32_t digit = 0; digit < 4; ++digit)
            for (uint32_t row = 0; row < 5; ++row)
                for (uint32_t col = 0; col < 3; ++col) {
                    uint32_t x, y;
                    const bool lit = tools::MovieCounterCell(desc, f, digit, col, row, x, y);
                    const uint8_t l = d.lumas[f][size_t(y) * desc.uiWidth + x];
                    ASSERT_EQ(lit, l > 128) << "frame " << f << " digit " << digit << " cell " << col << "," << row
                                            << " luma " << int(l);
                }
}

TEST(MovieBackend, DemoMovieDecodesTo120PicturesWithReadableCounter) {
    for (bool nut : {false, true}) {
        SCOPED_TRACE(nut ? "nut" : "matroska");
        MemReader reader;
        reader.bytes = DemoBytes(nut);
        std::unique_ptr<MovieBackend> b(CreateMovieBackend(kMovieBackend_FFmpeg));
        ASSERT_TRUE(b->Open(reader.Callbacks()));
        Decoded d;
        ASSERT_TRUE(DecodeAll(*b, d));
        EXPECT_EQ(d.video.uiWidth, 256u);
        EXPECT_EQ(d.video.uiHeight, 144u);
        EXPECT_EQ(d.audio.uiChannels, 1u);
        EXPECT_EQ(d.audio.uiSampleRate, 22050u);
        EXPECT_NEAR(double(b->GetDurationUs()), 4.0e6, 0.1e6);
        tools::MovieDesc desc;
        tools::DemoMovieDesc("DemoMovie", desc);
        ExpectCounter(desc, d);
        // Pictures come at 30 per second. The millisecond of slack allows for timestamps kept in
        // whole milliseconds: picture 1 is due at 33333 us, and 33000 passes.
        for (size_t i = 0; i < d.times.size(); ++i) ASSERT_NEAR(double(d.times[i]), i * 1.0e6 / 30, 1000.0) << i;
        // The sound: 4 s of tone, louder in the first tenth of each second (the beeps).
        ASSERT_GE(d.pcm.size(), 4u * 22050u);
        // A tenth of a second is 2205 samples, so samples 100 to 2099 lie inside the beep with a
        // margin at both ends, and 5000 to 6999 lie well inside the quieter tone.
        for (uint32_t s = 0; s < 4; ++s) {
            double beep = 0, tone = 0;
            for (uint32_t i = 0; i < 2000; ++i) {
                beep += std::abs(double(d.pcm[s * 22050 + 100 + i]));
                tone += std::abs(double(d.pcm[s * 22050 + 5000 + i]));
            }
            EXPECT_GT(beep, 1.8 * tone) << "second " << s;
            // The sum runs over 2000 samples, so this asks for a mean level above 2000 and rules
            // out near silence.
            EXPECT_GT(tone, 2000.0 * 2000) << "second " << s;
        }
    }
}

TEST(MovieBackend, OwnConverterMatchesSwscaleWithinOne) {
    MemReader reader;
    reader.bytes = DemoBytes(false);
    std::unique_ptr<MovieBackend> b(CreateMovieBackend(kMovieBackend_FFmpeg));
    ASSERT_TRUE(b->Open(reader.Callbacks()));
    ASSERT_TRUE(b->CreateVideoDecoder(0, 6));
    MovieFrame f;
    // Feeds packets until the first picture is out. Reaching the end of the file first fails the
    // test instead of looping on.
    while (b->GetPictureCount() == 0) {
        ASSERT_NE(b->ReadPacket(), kMovieRead_EndOfFile);
        if (b->PeekFrame(0, f)) {
            ASSERT_TRUE(b->UnpackFrame(&f));
            b->PopFrame(0);
        }
    }
    MovieYuvImage img;
    ASSERT_TRUE(b->GetPicture(img));
    const uint32_t texW = 256, w = img.uiWidth, h = img.uiHeight;
    std::vector<uint8_t> own(size_t(texW) * h * 3, 0), ref(size_t(w) * h * 3, 0);
    MovieYuvToRgb(img, own.data(), texW * 3);
    // Point sampling repeats each chroma sample over its 2x2 pixels, as the converter does, and
    // the accurate and bit-exact flags keep swscale from taking faster, less precise paths.
    SwsContext* sws = sws_getContext(int(w), int(h), AV_PIX_FMT_YUV420P, int(w), int(h), AV_PIX_FMT_RGB24,
                                     SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    const uint8_t* src[3] = {img.pY, img.pU, img.pV};
    const int srcStride[3] = {int(img.uiYStride), int(img.uiUStride), int(img.uiVStride)};
    uint8_t* dst[1] = {ref.data()};
    const int dstStride[1] = {int(w * 3)};
    sws_scale(sws, src, srcStride, 0, int(h), dst, dstStride);
    sws_freeContext(sws);
    int worst = 0;
    // Compares byte by byte, so x runs over three bytes per pixel. The two buffers have separate
    // strides, and each is indexed with its own.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 3; ++x)
            worst = std::max(worst, std::abs(int(own[size_t(y) * texW * 3 + x]) - int(ref[size_t(y) * w * 3 + x])));
    EXPECT_LE(worst, 1);
}

TEST(MovieBackend, BadFilesFailCleanly) {
    const std::vector<uint8_t>& good = DemoBytes(false);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noise(20000);
    uint32_t seed = 12345;
    // Uses the top byte of the generator's state, because the low bits of such a generator repeat
    // after short periods. The fixed seed gives the same noise on every run.
    for (uint8_t& c : noise) c = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> damaged = good;
    // The first 600 bytes stay intact so that the damage falls behind the start of the file. XOR
    // with a non-zero value changes every byte it touches.
    for (size_t i = 600; i < damaged.size(); i += 97) damaged[i] ^= 0x5A;
    const Case cases[] = {
        {"empty", {}},
        {"noise", noise},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 64)},
        {"first half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"damaged", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemReader reader;
        reader.bytes = c.bytes;
        std::unique_ptr<MovieBackend> b(CreateMovieBackend(kMovieBackend_FFmpeg));
        // Refusing the file at once is a valid outcome; only files that do open go on to decoding.
        if (!b->Open(reader.Callbacks())) continue;
        Decoded d;
        DecodeAll(*b, d);  // may fail; must end
        EXPECT_LE(d.lumas.size(), 120u);
    }
}

TEST(MovieBackend, NullFailsAndFakeMakesStampedPictures) {
    MemReader reader;
    std::unique_ptr<MovieBackend> null(CreateMovieBackend(kMovieBackend_Null));
    EXPECT_FALSE(null->Open(reader.Callbacks()));
    FakeMovieConfig config;
    config.uiFrameCount = 5;
    // The uneven gaps show that the configured times come through unchanged and are not worked out
    // from a frame rate. The fake opens even though the reader holds no bytes.
    config.timesUs = {0, 40000, 70000, 200000, 210000};
    SetFakeMovieConfig(config);
    std::unique_ptr<MovieBackend> fake(CreateMovieBackend(kMovieBackend_Fake));
    ASSERT_TRUE(fake->Open(reader.Callbacks()));
    Decoded d;
    ASSERT_TRUE(DecodeAll(*fake, d));
    ASSERT_EQ(d.lumas.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(d.times[i], config.timesUs[i]);
        EXPECT_EQ(d.lumas[i][0], FakeMovieLuma(i));
    }
    EXPECT_EQ(d.pcm.size(), 5u * config.uiSamplesPerFrame);
    // The fake's configuration is global, so the default is put back for later tests.
    SetFakeMovieConfig(FakeMovieConfig());
}

TEST(MovieBackend, BackendNamesParse) {
    MovieBackendKind_e k;
    // k has no value until a parse succeeds; the && reads it only after that.
    EXPECT_TRUE(ParseMovieBackendKind("ffmpeg", k) && k == kMovieBackend_FFmpeg);
    EXPECT_TRUE(ParseMovieBackendKind("fake", k) && k == kMovieBackend_Fake);
    EXPECT_TRUE(ParseMovieBackendKind("null", k) && k == kMovieBackend_Null);
    EXPECT_FALSE(ParseMovieBackendKind("vlc", k));
}

}  // namespace

// The converter's blocks of 16 pixels and its per-pixel rest give the BT.601 formula's bytes
// exactly, whatever the width (blocks only, rest only, both, odd) and for extreme samples.
TEST(MovieBackend, ConverterBlocksAndRestMatchTheFormula) {
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = (seed >> 16) & 0xFF;
        // Stretches values below 16 to 0 and above 240 to 255, so samples outside the nominal
        // video range turn up often and exercise the clamping.
        return uint8_t(r < 16 ? 0 : r > 240 ? 255 : r);  // extremes included
    };
    for (uint32_t width : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u}) {
        SCOPED_TRACE(width);
        // Chroma sizes round up, so an odd edge still has a sample: width 17 needs 9 per row, and
        // height 3 needs 2 rows.
        const uint32_t height = 3, cw = (width + 1) / 2, ch = (height + 1) / 2;
        std::vector<uint8_t> y(width * height), u(cw * ch), v(cw * ch);
        for (uint8_t& b : y) b = next();
        for (uint8_t& b : u) b = next();
        for (uint8_t& b : v) b = next();
        platform::MovieYuvImage img;
        img.uiWidth = width;
        img.uiHeight = height;
        img.pY = y.data();
        img.pU = u.data();
        img.pV = v.data();
        img.uiYStride = width;
        img.uiUStride = img.uiVStride = cw;
        // 192 bytes per row is more than the widest case's 63 * 3 = 189, which leaves filler after
        // every row to show an overrun.
        const uint32_t stride = 64 * 3;
        std::vector<uint8_t> rgb(stride * height, 0xEE);
        platform::MovieYuvToRgb(img, rgb.data(), stride);
        for (uint32_t py = 0; py < height; ++py) {
            for (uint32_t px = 0; px < width; ++px) {
                // Fixed point with 16 fraction bits; 1 << 15 adds a half so the shift rounds to
                // nearest. For luma 235 without colour, 219 * 76309 is 16711671, just under 255 *
                // 65536: the half makes it 255, where plain truncation would give 254.
                const int c = (int(y[py * width + px]) - 16) * 76309 + (1 << 15);
                const int cu = int(u[(py / 2) * cw + px / 2]) - 128, cv = int(v[(py / 2) * cw + px / 2]) - 128;
                const uint8_t* p = &rgb[py * stride + px * 3];
                ASSERT_EQ(p[0], clamp((c + 104597 * cv) >> 16)) << px << "," << py;
                ASSERT_EQ(p[1], clamp((c - 25675 * cu - 53279 * cv) >> 16)) << px << "," << py;
                ASSERT_EQ(p[2], clamp((c + 132201 * cu) >> 16)) << px << "," << py;
            }
            EXPECT_EQ(rgb[py * stride + width * 3], 0xEE) << "nothing written past the row";
        }
    }
}
