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
// G = 1.164(Y-16) - 0.392(U-128) - 0.813(V-128), B = 1.164(Y-16) + 2.017(U-128). The terms of
// each byte value and the clamp are tables; one chroma sample serves two pixels of a row.
namespace {

struct YuvTables {
    int y[256], rv[256], gu[256], gv[256], bu[256];
    uint8_t clamp[1024];  // index (value >> 16) + 384
    constexpr YuvTables() : y(), rv(), gu(), gv(), bu(), clamp() {
        for (int i = 0; i < 256; ++i) {
            y[i] = (i - 16) * 76309 + (1 << 15);
            rv[i] = 104597 * (i - 128);
            gu[i] = -25675 * (i - 128);
            gv[i] = -53279 * (i - 128);
            bu[i] = 132201 * (i - 128);
        }
        for (int i = 0; i < 1024; ++i) clamp[i] = uint8_t(i < 384 ? 0 : i > 384 + 255 ? 255 : i - 384);
    }
};
constexpr YuvTables kYuv;

inline void Pixel(int c, int r, int g, int b, uint8_t* out) {
    out[0] = kYuv.clamp[((c + r) >> 16) + 384];
    out[1] = kYuv.clamp[((c + g) >> 16) + 384];
    out[2] = kYuv.clamp[((c + b) >> 16) + 384];
}

}  // namespace

void MovieYuvToRgb(const MovieYuvImage& image, uint8_t* destination, uint32_t dstStride) {
    const uint32_t pairs = image.uiWidth / 2;
    for (uint32_t y = 0; y < image.uiHeight; ++y) {
        const uint8_t* py = image.pY + size_t(y) * image.uiYStride;
        const uint8_t* pu = image.pU + size_t(y / 2) * image.uiUStride;
        const uint8_t* pv = image.pV + size_t(y / 2) * image.uiVStride;
        uint8_t* out = destination + size_t(y) * dstStride;
        for (uint32_t x = 0; x < pairs; ++x) {
            const int r = kYuv.rv[pv[x]], g = kYuv.gu[pu[x]] + kYuv.gv[pv[x]], b = kYuv.bu[pu[x]];
            Pixel(kYuv.y[py[2 * x]], r, g, b, out);
            Pixel(kYuv.y[py[2 * x + 1]], r, g, b, out + 3);
            out += 6;
        }
        if (image.uiWidth & 1) {
            const uint32_t x = pairs;
            Pixel(kYuv.y[py[2 * x]], kYuv.rv[pv[x]], kYuv.gu[pu[x]] + kYuv.gv[pv[x]], kYuv.bu[pu[x]], out);
        }
    }
}

}  // namespace platform
