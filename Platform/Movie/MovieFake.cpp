// The Fake back end: a movie made up on the spot. Frame i of the video stream is a uniform
// picture of luma FakeMovieLuma(i) at the configured time stamp; each audio stream gets one
// frame of PCM per video frame whose samples all hold the frame number.
#include <cstring>
#include <deque>
#include <mutex>
#include <new>

#include "Platform/Movie/MovieBackendImp.h"

namespace platform {
namespace {

// Guards gFakeConfig, which SetFakeMovieConfig writes and Open copies.
std::mutex gFakeLock;
FakeMovieConfig gFakeConfig;

// A "compressed" frame is just its number in four bytes; the decoders below turn it into a picture
// or sound.
struct FakeFrame {
    uint8_t bytes[4];
    int64_t llTimeUs;
};

class FakeMovieBackend final : public MovieBackend {
public:
    bool Open(const MovieReaderCallbacks&) override {
        {
            std::lock_guard<std::mutex> lock(gFakeLock);
            // The movie works on its own copy, so a later SetFakeMovieConfig affects only movies
            // opened after it.
            mConfig = gFakeConfig;
        }
        // Video, if there is one, is stream 0 and audio follows: video with two audio streams
        // gives 0 for video and 1 and 2 for audio.
        const uint32_t streams = (mConfig.bHasVideo ? 1u : 0u) + mConfig.uiAudioStreams;
        mQueues.resize(streams);
        return true;
    }
    int ReadPacket() override {
        if (muiNext >= mConfig.uiFrameCount) return kMovieRead_EndOfFile;
        const uint32_t i = muiNext++;
        FakeFrame f;
        std::memcpy(f.bytes, &i, 4);
        f.llTimeUs = TimeOf(i);
        // One read advances all streams together by one frame.
        for (uint32_t s = 0; s < mQueues.size(); ++s) mQueues[s].push_back(f);
        return kMovieRead_Ok;
    }
    uint32_t GetStreamCount() const override { return uint32_t(mQueues.size()); }
    bool GetStreamInfo(uint32_t stream, MovieStreamInfo& info) const override {
        if (stream >= mQueues.size()) return false;
        info = MovieStreamInfo();
        if (mConfig.bHasVideo && stream == 0) {
            info.uiType = kMovieStream_Video;
            info.uiWidth = mConfig.uiWidth;
            info.uiHeight = mConfig.uiHeight;
        } else {
            info.uiType = kMovieStream_Audio;
            info.uiSampleRate = mConfig.uiSampleRate;
            info.uiChannels = mConfig.uiChannels;
        }
        return true;
    }
    // The time stamp the frame after the last would have: 90 frames at the default rate give
    // 3000000.
    int64_t GetDurationUs() const override { return mConfig.uiFrameCount ? TimeOf(mConfig.uiFrameCount) : 0; }
    uint32_t GetQueuedFrameCount(uint32_t stream) const override {
        return stream < mQueues.size() ? uint32_t(mQueues[stream].size()) : 0;
    }
    bool PeekFrame(uint32_t stream, MovieFrame& frame) const override {
        if (stream >= mQueues.size() || mQueues[stream].empty()) return false;
        const FakeFrame& f = mQueues[stream].front();
        // Points into the queue element. A deque does not move its elements on push_back, so the
        // pointer survives further ReadPacket calls and ends with PopFrame.
        frame.pData = f.bytes;
        frame.uiSize = 4;
        frame.llTimeUs = f.llTimeUs;
        return true;
    }
    void PopFrame(uint32_t stream) override {
        if (stream < mQueues.size() && !mQueues[stream].empty()) mQueues[stream].pop_front();
    }
    bool CreateVideoDecoder(uint32_t stream, uint32_t capacity) override {
        if (!mConfig.bHasVideo || stream != 0 || capacity == 0) return false;
        muiCapacity = capacity;
        return true;
    }
    bool UnpackFrame(const MovieFrame* frame) override {
        if (!muiCapacity) return false;
        // Nothing to flush, as each frame becomes a picture at once.
        if (!frame) return true;
        if (frame->uiSize != 4) return false;
        uint32_t i;
        std::memcpy(&i, frame->pData, 4);
        Picture p;
        const uint32_t w = mConfig.uiWidth, h = mConfig.uiHeight;
        p.y.assign(size_t(w) * h, FakeMovieLuma(i));
        // Chroma sides are rounded up: a 5x3 picture has 3x2 = 6 chroma bytes. 128 is neutral, so
        // the picture is grey, and one buffer serves as both U and V.
        p.uv.assign(size_t((w + 1) / 2) * ((h + 1) / 2), 128);
        p.llTimeUs = frame->llTimeUs;
        mPictures.push_back(std::move(p));
        return true;
    }
    uint32_t GetPictureCount() const override { return uint32_t(mPictures.size()); }
    uint32_t GetPictureCapacity() const override { return muiCapacity; }
    bool GetPicture(MovieYuvImage& image) const override {
        if (mPictures.empty()) return false;
        const Picture& p = mPictures.front();
        image.uiWidth = mConfig.uiWidth;
        image.uiHeight = mConfig.uiHeight;
        image.pY = p.y.data();
        image.pU = image.pV = p.uv.data();
        image.uiYStride = mConfig.uiWidth;
        image.uiUStride = image.uiVStride = (mConfig.uiWidth + 1) / 2;
        image.llTimeUs = p.llTimeUs;
        return true;
    }
    void PopPicture() override {
        if (!mPictures.empty()) mPictures.pop_front();
    }
    bool CreateAudioDecoder(uint32_t slot, uint32_t stream) override {
        return slot <= 1 && stream < mQueues.size() && !(mConfig.bHasVideo && stream == 0);
    }
    bool DecodeAudio(uint32_t slot, const MovieFrame& frame, std::vector<int16_t>& pcm) override {
        pcm.clear();
        if (slot > 1 || frame.uiSize != 4) return false;
        uint32_t i;
        std::memcpy(&i, frame.pData, 4);
        // The number is cut to 16 bits, so frames 0 and 65536 sound the same.
        pcm.assign(size_t(mConfig.uiSamplesPerFrame) * mConfig.uiChannels, int16_t(i));
        return true;
    }

private:
    struct Picture {
        std::vector<uint8_t> y, uv;
        int64_t llTimeUs = -1;
    };
    // Configured times come first; frames beyond the list run at 30 per second, so frame 1 is at
    // 33333. Widening to 64 bits before multiplying matters from frame 4295 on, where 32 bits
    // would overflow.
    int64_t TimeOf(uint32_t i) const {
        if (i < mConfig.timesUs.size()) return mConfig.timesUs[i];
        return int64_t(i) * 1000000 / 30;
    }

    FakeMovieConfig mConfig;
    std::vector<std::deque<FakeFrame>> mQueues;
    uint32_t muiNext = 0;
    uint32_t muiCapacity = 0;
    std::deque<Picture> mPictures;
};

}  // namespace

void SetFakeMovieConfig(const FakeMovieConfig& config) {
    std::lock_guard<std::mutex> lock(gFakeLock);
    gFakeConfig = config;
}

// Values stay within 16 to 235. As 37 and 220 share no factor, 220 successive frames all differ:
// frame 0 gives 16, frame 1 gives 53, frame 6 gives 18.
uint8_t FakeMovieLuma(uint32_t frame) { return uint8_t(16 + (frame * 37u) % 220u); }

MovieBackend* CreateFakeMovieBackend() { return new (std::nothrow) FakeMovieBackend(); }

}  // namespace platform
