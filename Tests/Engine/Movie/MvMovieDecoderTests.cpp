// The movie decoder's pacing over the fake back end: drops when late, the same picture again
// when its successor is missing, slots kept 2 engine frames after release, the end only after
// the last picture; and its failures (no video stream, no back end, a missing file).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Movie/MvMovieDecoder.h"
#include "Platform/Movie/MovieBackend.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"

namespace {

using platform::FakeMovieConfig;

// The decoder reads this through EngineFrame() to judge the age of a released slot; a test that
// never moves it never gets a shown slot back.
std::atomic<uint32_t> gEngineFrame{100};
uint32_t EngineFrame() { return gEngineFrame.load(); }

class MovieDecoderTest : public ::testing::Test {
protected:
    MovieDecoderTest() {
        EXPECT_TRUE(mFiles.Write("Fake.moflex", std::vector<uint8_t>(5000, 7)));
        MvMovieDecoder::SetFrameCounterFn(&EngineFrame);
        platform::SetMovieBackendKind(platform::kMovieBackend_Fake);
    }
    ~MovieDecoderTest() override {
        MvMovieDecoder::SetFrameCounterFn(nullptr);
        platform::SetMovieBackendKind(platform::kMovieBackend_FFmpeg);
        platform::SetFakeMovieConfig(FakeMovieConfig());
    }
    // The configuration is set before the decoder is built, so it is in force from the first
    // moment the back end may be opened.
    std::unique_ptr<MvMovieDecoder> Start(const FakeMovieConfig& config, const char* path = "D:/Fake.moflex") {
        platform::SetFakeMovieConfig(config);
        return std::make_unique<MvMovieDecoder>(path, false, nullptr);
    }
    // Decoding passes until the decoder reports no work (bounded).
    static void Drain(MvMovieDecoder& d) {
        // A pass without work ends the loop only when the streams are ready, because before that
        // it may only mean that file data has not arrived.
        for (int i = 0; i < 100000; ++i)
            if (!d.ExecuteDecoding(nullptr, nullptr) && (d.GetFlags() & MvMovieDecoder::kFlag_StreamsReady)) return;
    }
    // Also stops when the decoder finishes, so a failed start is reported at once with its flags.
    // The assertion returns from this helper only, so the calling test goes on after a failure.
    static void WaitFirstPicture(MvMovieDecoder& d) {
        // (The stream workers fill the reader meanwhile.)
        for (int i = 0; i < 200000 && !d.HasPicture() && !(d.GetFlags() & MvMovieDecoder::kFlag_Finished); ++i) {
            d.ExecuteDecoding(nullptr, nullptr);
            std::this_thread::yield();
        }
        ASSERT_TRUE(d.HasPicture()) << std::hex << d.GetFlags();
    }
    // The red byte a uniform fake picture of frame i converts to.
    static uint8_t Red(uint32_t frame) {
        // A 2x2 picture is the smallest with one sample per colour plane. The value 128 is neutral
        // in both, so the result is a grey that depends on the luma alone; two rows of 6 bytes
        // fill the 12 of rgb.
        const uint8_t y[4] = {platform::FakeMovieLuma(frame), platform::FakeMovieLuma(frame),
                              platform::FakeMovieLuma(frame), platform::FakeMovieLuma(frame)};
        const uint8_t uv[1] = {128};
        platform::MovieYuvImage img;
        img.uiWidth = img.uiHeight = 2;
        img.pY = y;
        img.pU = img.pV = uv;
        img.uiYStride = 2;
        img.uiUStride = img.uiVStride = 1;
        uint8_t rgb[12];
        platform::MovieYuvToRgb(img, rgb, 6);
        return rgb[0];
    }

    test::TempRomDir mFiles;
    test::StreamMgrScope mMgr;
};

TEST_F(MovieDecoderTest, LatePicturesSetTheDropFlagAndCatchUp) {
    FakeMovieConfig config;
    config.uiFrameCount = 60;
    std::unique_ptr<MvMovieDecoder> d = Start(config);
    WaitFirstPicture(*d);
    Drain(*d);
    const float time = 1.0f;  // frame 30 is due; the slots hold frames 0-3
    const uint8_t* rgb = d->GetVideoFrame(time);
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(d->GetFlags() & MvMovieDecoder::kFlag_Drop);
    // The time asked for stays at 1 second, so the decoder can catch up. The engine frame moves
    // with each round, since released slots are not written again before it has advanced.
    for (int i = 0; i < 200 && (d->GetFlags() & MvMovieDecoder::kFlag_Drop); ++i) {
        d->ExecuteDecoding(nullptr, nullptr);
        rgb = d->GetVideoFrame(time);
        ++gEngineFrame;
    }
    EXPECT_FALSE(d->GetFlags() & MvMovieDecoder::kFlag_Drop);
    EXPECT_GT(d->GetDroppedCount(), 0u);
    const int64_t shown = d->GetSlotTime(d->GetDisplayIndex());
    EXPECT_GE(double(shown) * 1e-6, time - MvMovieDecoder::kShowWindow);
    EXPECT_LE(double(shown) * 1e-6, time + MvMovieDecoder::kShowWindow);
    // Slot times are cut to whole microseconds, so half a unit is added before dividing: frame 31
    // has 1033333, which times 30 gives 30999990 and would otherwise come out as 30.
    EXPECT_EQ(rgb[0], Red(uint32_t((shown * 30 + 500000) / 1000000)));
}

TEST_F(MovieDecoderTest, SamePictureAgainWhenTheSuccessorIsNotReady) {
    FakeMovieConfig config;
    // With a single picture there is never a successor, so each later time, even half a second on,
    // must give the same pointer with unchanged content.
    config.uiFrameCount = 1;
    std::unique_ptr<MvMovieDecoder> d = Start(config);
    WaitFirstPicture(*d);
    const uint8_t* first = d->GetVideoFrame(0.0f);
    ASSERT_NE(first, nullptr);
    for (float t : {0.0f, 0.02f, 0.5f}) {
        SCOPED_TRACE(t);
        d->ExecuteDecoding(nullptr, nullptr);
        EXPECT_EQ(d->GetVideoFrame(t), first);
        EXPECT_EQ(first[0], Red(0));
    }
}

TEST_F(MovieDecoderTest, SlotIsNotRewrittenUntilTwoEngineFramesAfterRelease) {
    FakeMovieConfig config;
    config.uiFrameCount = 30;
    std::unique_ptr<MvMovieDecoder> d = Start(config);
    WaitFirstPicture(*d);
    Drain(*d);
    // With every slot ready the four slots hold frames 0 to 3, and nothing more can be written
    // until one is freed.
    for (unsigned i = 0; i < MvMovieDecoder::kSlotCount; ++i) ASSERT_TRUE(d->GetSlotState(i) & MvMovieDecoder::kSlot_Ready);
    // At time 0 frame 1 (1/30 s) is already within the window: slot 0 goes unshown (free at
    // once, rewritten with frame 4) and slot 1 is shown.
    ASSERT_NE(d->GetVideoFrame(0.0f), nullptr);
    EXPECT_EQ(d->GetDisplayIndex(), 1u);
    gEngineFrame = 500;
    ASSERT_NE(d->GetVideoFrame(2.0f / 30), nullptr);  // slot 1 released at frame 500
    EXPECT_EQ(d->GetDisplayIndex(), 2u);
    // Slot 1 was released at frame 500, so it stays empty in 500 and 501 however often decoding
    // runs. Slot 0 was never shown and already holds frame 4, at 133333 microseconds.
    for (uint32_t frame : {500u, 501u}) {
        SCOPED_TRACE(frame);
        gEngineFrame = frame;
        Drain(*d);
        EXPECT_TRUE(d->GetSlotState(0) & MvMovieDecoder::kSlot_Ready);
        EXPECT_EQ(d->GetSlotTime(0), 4 * 1000000 / 30);
        EXPECT_EQ(d->GetSlotState(1), 0u);
    }
    // 500 + 2: the first frame on which slot 1 may be written again. It takes the next picture in
    // line, frame 5.
    gEngineFrame = 502;
    Drain(*d);
    EXPECT_TRUE(d->GetSlotState(1) & MvMovieDecoder::kSlot_Ready);
    EXPECT_EQ(d->GetSlotTime(1), 5 * 1000000 / 30);
}

TEST_F(MovieDecoderTest, FinishesOnlyAfterTheLastPictureWasConverted) {
    FakeMovieConfig config;
    config.uiFrameCount = 10;
    std::unique_ptr<MvMovieDecoder> d = Start(config);
    WaitFirstPicture(*d);
    float t = 0.0f;
    // Each round takes a picture 1/30 s later and moves the engine frame, which keeps freeing
    // slots; without that the decoder would stay full and never reach the end.
    for (int i = 0; i < 10000 && !(d->GetFlags() & MvMovieDecoder::kFlag_Finished); ++i) {
        d->ExecuteDecoding(nullptr, nullptr);
        if (d->GetFlags() & MvMovieDecoder::kFlag_Finished) break;
        EXPECT_LT(d->GetConvertedCount(), 10u + 1);
        d->GetVideoFrame(t);
        t += 1.0f / 30;
        ++gEngineFrame;
    }
    EXPECT_TRUE(d->GetFlags() & MvMovieDecoder::kFlag_Finished);
    EXPECT_TRUE(d->GetFlags() & MvMovieDecoder::kFlag_EndOfFile);
    // The finish may be reported only with all 10 pictures converted, so the tail of the movie is
    // not cut off once the file has been read.
    EXPECT_EQ(d->GetConvertedCount(), 10u);
    EXPECT_FALSE(d->GetFlags() & MvMovieDecoder::kFlag_Failed);
}

TEST_F(MovieDecoderTest, FailuresEndTheMovie) {
    struct Case {
        const char* name;
        platform::MovieBackendKind_e kind;
        bool hasVideo;
        const char* path;
    };
    // The first three rows fail for lack of a stream, a back end or a file. The last gives the
    // real back end a file of 5000 equal bytes, which it cannot recognise.
    const Case cases[] = {
        {"no video stream", platform::kMovieBackend_Fake, false, "D:/Fake.moflex"},
        {"null back end", platform::kMovieBackend_Null, true, "D:/Fake.moflex"},
        {"missing file", platform::kMovieBackend_Fake, true, "D:/Missing.moflex"},
        {"not a movie", platform::kMovieBackend_FFmpeg, true, "D:/Fake.moflex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SetMovieBackendKind(c.kind);
        FakeMovieConfig config;
        config.bHasVideo = c.hasVideo;
        std::unique_ptr<MvMovieDecoder> d = Start(config, c.path);
        for (int i = 0; i < 200000 && !(d->GetFlags() & MvMovieDecoder::kFlag_Finished); ++i) {
            d->ExecuteDecoding(nullptr, nullptr);
            std::this_thread::yield();
        }
        EXPECT_TRUE(d->GetFlags() & MvMovieDecoder::kFlag_Failed);
        EXPECT_FALSE(d->HasPicture());
        // Asking for a picture stays allowed after a failure and gives null.
        EXPECT_EQ(d->GetVideoFrame(0.0f), nullptr);
    }
}

TEST_F(MovieDecoderTest, StopFinishesAtTheNextPass) {
    std::unique_ptr<MvMovieDecoder> d = Start(FakeMovieConfig());
    WaitFirstPicture(*d);
    // Only asks for the stop. The next pass clears the request and sets the finished flag in its
    // place, and passes after that find no work.
    d->Stop();
    EXPECT_EQ(d->ExecuteDecoding(nullptr, nullptr), 0);
    EXPECT_TRUE(d->GetFlags() & MvMovieDecoder::kFlag_Finished);
    EXPECT_FALSE(d->GetFlags() & MvMovieDecoder::kFlag_Stop);
    EXPECT_EQ(d->ExecuteDecoding(nullptr, nullptr), 0);
}

}  // namespace

namespace {

// A sound that wants `want` pushes and records the samples.
class RecordingSink : public MvMovieAudioSink {
public:
    explicit RecordingSink(unsigned want) : muiWant(want) {}
    unsigned GetStream() const override { return 0; }
    // The limit counts pushes and not samples, and nothing more is wanted once the last sample was
    // announced.
    bool IsDataNeeded() override { return !mbLast && mPushes < muiWant; }
    void PushAudioData(const void* data, int size) override {
        const int16_t* s = static_cast<const int16_t*>(data);
        // The size is in bytes and a sample has two, so size / 2 is the number of samples; the
        // data is copied out during the call.
        mSamples.insert(mSamples.end(), s, s + size / 2);
        ++mPushes;
    }
    void SetLastSample() override { mbLast = true; }
    unsigned muiWant;
    unsigned mPushes = 0;
    bool mbLast = false;
    std::vector<int16_t> mSamples;
};

TEST_F(MovieDecoderTest, SoundIsPushedOnceEnabledAndEndsWithTheFile) {
    FakeMovieConfig config;
    config.uiFrameCount = 8;
    config.uiSamplesPerFrame = 100;
    std::unique_ptr<MvMovieDecoder> d = Start(config);
    WaitFirstPicture(*d);
    RecordingSink sink(100);
    // The sink would accept data, but until InitMovieAudio and EnableAudio have been called a pass
    // must not push any.
    d->ExecuteDecoding(&sink, nullptr);
    EXPECT_EQ(sink.mPushes, 0u);  // audio not enabled yet
    ASSERT_EQ(d->GetAudioStreamCount(), 1u);
    ASSERT_TRUE(d->InitMovieAudio(0));
    d->EnableAudio();
    float t = 0.0f;
    for (int i = 0; i < 10000 && !sink.mbLast; ++i) {
        d->ExecuteDecoding(&sink, nullptr);
        // The pictures are taken along with the sound, so slots keep getting free and decoding can
        // run on to the end of the file.
        d->GetVideoFrame(t);
        t += 1.0f / 30;
        ++gEngineFrame;
    }
    EXPECT_TRUE(sink.mbLast);
    ASSERT_EQ(sink.mSamples.size(), 8u * 100u);
    // The first sample of each block of 100 carries its frame's number, so together with the total
    // of 800 this shows that the blocks arrived in order.
    for (uint32_t f = 0; f < 8; ++f) EXPECT_EQ(sink.mSamples[f * 100], int16_t(f)) << f;
}

}  // namespace
