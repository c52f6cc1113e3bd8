// Back-end choice, the Null back end and the colour converter.
#include "Platform/Movie/MovieBackend.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <new>

#include "Platform/Movie/MovieBackendImp.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// Keeps the process-wide choice of movie back end, creates back ends by kind and turns decoded YUV
// pictures into RGB24. The stored choice is only a setting: CreateMovieBackend takes its kind as
// an argument and does not read it. The converter picks an AVX2 or a table path at run time. The
// AVX2 path leaves the last pixels of a row to the table code, so both must keep the same
// constants and rounding, or the colours would shift within a row.
std::atomic<uint32_t> gMovieBackendKind{kMovieBackend_FFmpeg};

// Opens nothing: every movie fails at once.
class NullMovieBackend final : public MovieBackend {
public:
    // The reader callbacks are ignored, so the file position does not move.
    bool Open(const MovieReaderCallbacks&) override {
        Log("movie", "movie back end: none (null back end)");
        return false;
    }
    // Reports the end at once, so a loop that reads until end of file stops on its first call.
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
        // Emptied even on failure, so samples from an earlier call are not taken for new ones.
        pcm.clear();
        return false;
    }
};

}  // namespace

// The caller owns the object and deletes it through the base class's virtual destructor.
MovieBackend* CreateNullMovieBackend() { return new (std::nothrow) NullMovieBackend(); }

MovieBackend* CreateMovieBackend(MovieBackendKind_e kind) {
    switch (kind) {
    case kMovieBackend_FFmpeg: return CreateFFmpegMovieBackend();
    case kMovieBackend_Fake: return CreateFakeMovieBackend();
    case kMovieBackend_Null: return CreateNullMovieBackend();
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer.
    return nullptr;
}

void SetMovieBackendKind(MovieBackendKind_e kind) { gMovieBackendKind.store(kind); }
MovieBackendKind_e GetMovieBackendKind() { return MovieBackendKind_e(gMovieBackendKind.load()); }

// The match is exact and case-sensitive; kind is written only on a match, so a caller's default
// survives a false return.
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
    // The sums after the shift run from -277 (blue, Y = 0, U = 0) to 534 (blue, Y = U = 255), so
    // indices stay within 107 to 918.
    uint8_t clamp[1024];  // index (value >> 16) + 384
    constexpr YuvTables() : y(), rv(), gu(), gv(), bu(), clamp() {
        for (int i = 0; i < 256; ++i) {
            // The half is added here, once per pixel, so the later shift by 16 rounds to nearest.
            // Y = 235 with neutral chroma gives 255; without the half it would give 254.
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

namespace {

// The tables' arithmetic, one row from pixel `first` on.
void RowWithTables(const uint8_t* py, const uint8_t* pu, const uint8_t* pv, uint32_t first, uint32_t width,
                   uint8_t* out) {
    // first must be even, because the loop starts at chroma sample first / 2 while out starts at
    // pixel first.
    const uint32_t pairs = width / 2;
    out += size_t(first) * 3;
    for (uint32_t x = first / 2; x < pairs; ++x) {
        const int r = kYuv.rv[pv[x]], g = kYuv.gu[pu[x]] + kYuv.gv[pv[x]], b = kYuv.bu[pu[x]];
        Pixel(kYuv.y[py[2 * x]], r, g, b, out);
        Pixel(kYuv.y[py[2 * x + 1]], r, g, b, out + 3);
        out += 6;
    }
    // The last pixel of an odd row has a chroma sample to itself: at width 5 pixel 4 uses sample
    // 2, so chroma rows must hold (width + 1) / 2 samples.
    if (width & 1) {
        const uint32_t x = pairs;
        Pixel(kYuv.y[py[2 * x]], kYuv.rv[pv[x]], kYuv.gu[pu[x]] + kYuv.gv[pv[x]], kYuv.bu[pu[x]], out);
    }
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define VK_MOVIE_AVX2 1

// Byte shuffles that interleave 16 red, green and blue bytes into 48 RGB bytes: for output
// vector j and channel c, the source byte of each output byte (0x80: none).
struct RgbShuffles {
    uint8_t m[3][3][16];
    constexpr RgbShuffles() : m() {
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 16; ++k)
                for (int c = 0; c < 3; ++c) {
                    const int n = 16 * j + k;
                    // Output byte 16 (j = 1, k = 0) has 16 % 3 = 1 and 16 / 3 = 5, so it takes
                    // green byte 5. The 0x80 entries make the shuffle write zero, which lets the
                    // three channels be merged with OR.
                    m[j][c][k] = uint8_t(n % 3 == c ? n / 3 : 0x80);
                }
    }
};
constexpr RgbShuffles kShuffles;

// The same 16.16 arithmetic as the tables, 16 pixels at a time (8 per 32-bit vector).
__attribute__((target("avx2"))) void RowsAvx2(const MovieYuvImage& image, uint8_t* destination, uint32_t dstStride) {
    const __m256i kY = _mm256_set1_epi32(76309), kRv = _mm256_set1_epi32(104597), kGu = _mm256_set1_epi32(-25675),
                  kGv = _mm256_set1_epi32(-53279), kBu = _mm256_set1_epi32(132201);
    const __m256i k16 = _mm256_set1_epi32(16), k128 = _mm256_set1_epi32(128), kHalf = _mm256_set1_epi32(1 << 15);
    __m128i shuf[3][3];
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) shuf[j][c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShuffles.m[j][c]));
    const uint32_t width = image.uiWidth;
    const uint32_t blocks = width / 16;
    for (uint32_t y = 0; y < image.uiHeight; ++y) {
        const uint8_t* py = image.pY + size_t(y) * image.uiYStride;
        // Two picture rows share one chroma row, so an odd height needs (height + 1) / 2 of them.
        const uint8_t* pu = image.pU + size_t(y / 2) * image.uiUStride;
        const uint8_t* pv = image.pV + size_t(y / 2) * image.uiVStride;
        uint8_t* out = destination + size_t(y) * dstStride;
        for (uint32_t blk = 0; blk < blocks; ++blk) {
            const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(py + 16 * blk));
            const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pu + 8 * blk));
            const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pv + 8 * blk));
            // Doubles each of the 8 chroma bytes, so that sample n lines up with pixels 2n and 2n
            // + 1.
            const __m128i uu = _mm_unpacklo_epi8(u8, u8), vv = _mm_unpacklo_epi8(v8, v8);
            __m256i rr[2], gg[2], bb[2];
            for (int h = 0; h < 2; ++h) {
                const __m256i yi = _mm256_cvtepu8_epi32(h ? _mm_srli_si128(y8, 8) : y8);
                const __m256i ui = _mm256_sub_epi32(_mm256_cvtepu8_epi32(h ? _mm_srli_si128(uu, 8) : uu), k128);
                const __m256i vi = _mm256_sub_epi32(_mm256_cvtepu8_epi32(h ? _mm_srli_si128(vv, 8) : vv), k128);
                const __m256i c = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(yi, k16), kY), kHalf);
                // The shift must be arithmetic: negative sums have to stay negative to be clamped
                // to 0 later.
                rr[h] = _mm256_srai_epi32(_mm256_add_epi32(c, _mm256_mullo_epi32(vi, kRv)), 16);
                gg[h] = _mm256_srai_epi32(
                    _mm256_add_epi32(c, _mm256_add_epi32(_mm256_mullo_epi32(ui, kGu), _mm256_mullo_epi32(vi, kGv))), 16);
                bb[h] = _mm256_srai_epi32(_mm256_add_epi32(c, _mm256_mullo_epi32(ui, kBu)), 16);
            }
            // 32 -> 16 bits (saturating, lanes put back in order), then 16 -> 8 bits clamped.
            const __m256i r16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(rr[0], rr[1]), 0xD8);
            // The pack works within each 128-bit half and leaves the quarters in the order 0, 2,
            // 1, 3 of the pixels; 0xD8 swaps the middle two. The sums fit in 16 bits, so this step
            // loses nothing.
            const __m256i g16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(gg[0], gg[1]), 0xD8);
            const __m256i b16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(bb[0], bb[1]), 0xD8);
            const __m128i R = _mm_packus_epi16(_mm256_castsi256_si128(r16), _mm256_extracti128_si256(r16, 1));
            const __m128i G = _mm_packus_epi16(_mm256_castsi256_si128(g16), _mm256_extracti128_si256(g16, 1));
            const __m128i B = _mm_packus_epi16(_mm256_castsi256_si128(b16), _mm256_extracti128_si256(b16, 1));
            for (int j = 0; j < 3; ++j) {
                const __m128i o = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, shuf[j][0]), _mm_shuffle_epi8(G, shuf[j][1])),
                                               _mm_shuffle_epi8(B, shuf[j][2]));
                // The three stores cover exactly the 48 bytes of the block's 16 pixels, so nothing
                // is written past the row's last pixel.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 * blk + 16 * j), o);
            }
        }
        // Finishes the width % 16 pixels left over: at width 40 two blocks cover 32 pixels and
        // this call does the last 8. It writes nothing when the width is a multiple of 16.
        RowWithTables(py, pu, pv, blocks * 16, width, out);
    }
}
#endif

}  // namespace

// Each row writes width * 3 bytes, so dstStride must be at least that; any padding bytes beyond
// them keep their old contents.
void MovieYuvToRgb(const MovieYuvImage& image, uint8_t* destination, uint32_t dstStride) {
#ifdef VK_MOVIE_AVX2
    // The processor is asked once, on the first call. The check must come before RowsAvx2, whose
    // instructions would fault on a processor without AVX2.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        RowsAvx2(image, destination, dstStride);
        return;
    }
#endif
    for (uint32_t y = 0; y < image.uiHeight; ++y)
        RowWithTables(image.pY + size_t(y) * image.uiYStride, image.pU + size_t(y / 2) * image.uiUStride,
                      image.pV + size_t(y / 2) * image.uiVStride, 0, image.uiWidth,
                      destination + size_t(y) * dstStride);
}

}  // namespace platform
