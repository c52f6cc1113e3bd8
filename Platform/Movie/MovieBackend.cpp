// Back-end choice, the Null back end and the colour converter.
#include "Platform/Movie/MovieBackend.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Platform/Movie/MovieBackendImp.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

std::atomic<uint32_t> gMovieBackendKind{kMovieBackend_FFmpeg};

// Opens nothing: every movie fails at once.
class NullMovieBackend final : public MovieBackend {
public:
    bool Open(const MovieReaderCallbacks&) override {
        Log("movie", "movie back end: none (null back end)");
        return false;
    }
    int ReadPacket() override { return kMovieRead_EndOfFile; }
    uint32_t GetStreamCount() const override { return 0; }
    bool GetStreamInfo(uint32_t, MovieStreamInfo&) const override { return false; }
    int64_t GetDurationUs() const override { return 0; }
    uint32_t GetQueuedFrameCount(uint32_t) const override { return 0; }
    bool PeekFrame(uint32_t, MovieFrame&) const override { return false; }
    void PopFrame(uint32_t) override {}
    bool CreateVideoDecoder(uint32_t, uint32_t) override { return false; }
    bool UnpackFrame(const MovieFrame*) override { return false; }
    uint32_t GetPictureCount() const override { return 0; }
    uint32_t GetPictureCapacity() const override { return 0; }
    bool GetPicture(MovieYuvImage&) const override { return false; }
    void PopPicture() override {}
    bool CreateAudioDecoder(uint32_t, uint32_t) override { return false; }
    bool DecodeAudio(uint32_t, const MovieFrame&, std::vector<int16_t>& pcm) override {
        pcm.clear();
        return false;
    }
};

inline uint8_t Clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

MovieBackend* CreateNullMovieBackend() { return new (std::nothrow) NullMovieBackend(); }

MovieBackend* CreateMovieBackend(MovieBackendKind_e kind) {
    switch (kind) {
    case kMovieBackend_FFmpeg: return CreateFFmpegMovieBackend();
    case kMovieBackend_Fake: return CreateFakeMovieBackend();
    case kMovieBackend_Null: return CreateNullMovieBackend();
    }
    return nullptr;
}

void SetMovieBackendKind(MovieBackendKind_e kind) { gMovieBackendKind.store(kind); }
MovieBackendKind_e GetMovieBackendKind() { return MovieBackendKind_e(gMovieBackendKind.load()); }

bool ParseMovieBackendKind(const char* name, MovieBackendKind_e& kind) {
    if (!name) return false;
    if (std::strcmp(name, "ffmpeg") == 0) kind = kMovieBackend_FFmpeg;
    else if (std::strcmp(name, "fake") == 0) kind = kMovieBackend_Fake;
    else if (std::strcmp(name, "null") == 0) kind = kMovieBackend_Null;
    else return false;
    return true;
}

// BT.601 limited range in 16.16 fixed point: R = 1.164(Y-16) + 1.596(V-128),
// G = 1.164(Y-16) - 0.392(U-128) - 0.813(V-128), B = 1.164(Y-16) + 2.017(U-128).
void MovieYuvToRgb(const MovieYuvImage& image, uint8_t* destination, uint32_t dstStride) {
    constexpr int kY = 76309, kRV = 104597, kGU = 25675, kGV = 53279, kBU = 132201, kHalf = 1 << 15;
    for (uint32_t y = 0; y < image.uiHeight; ++y) {
        const uint8_t* py = image.pY + size_t(y) * image.uiYStride;
        const uint8_t* pu = image.pU + size_t(y / 2) * image.uiUStride;
        const uint8_t* pv = image.pV + size_t(y / 2) * image.uiVStride;
        uint8_t* out = destination + size_t(y) * dstStride;
        for (uint32_t x = 0; x < image.uiWidth; ++x) {
            const int c = (int(py[x]) - 16) * kY + kHalf;
            const int u = int(pu[x / 2]) - 128;
            const int v = int(pv[x / 2]) - 128;
            out[0] = Clamp8((c + kRV * v) >> 16);
            out[1] = Clamp8((c - kGU * u - kGV * v) >> 16);
            out[2] = Clamp8((c + kBU * u) >> 16);
            out += 3;
        }
    }
}

}  // namespace platform
