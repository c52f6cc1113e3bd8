// Fills, block-to-linear transfers and block image copies over the emulated memory. Every
// range is checked against the GPU's memory before a byte is written.
#include "Platform/Gpu/GpuTransfer.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// Bytes a strided walk of size bytes covers: whole lines with their gaps, then the rest.
uint64_t StridedSpan(uint32_t size, uint32_t line, uint32_t gap) {
    if (line == 0 || size <= line) return size;
    const uint64_t lines = (uint64_t(size) + line - 1) / line;
    return (lines - 1) * (uint64_t(line) + gap) + (size - (lines - 1) * line);
}

// One pixel from a source of SB bytes per pixel to a destination of DB bytes (4: RGBA8 as bytes
// A, B, G, R; 3: RGB8 as bytes B, G, R; a missing alpha becomes 0xFF).
template <uint32_t SB, uint32_t DB>
inline void ConvertPixel(const uint8_t* s, uint8_t* d) {
    if constexpr (SB == 4 && DB == 3) {
        d[0] = s[1], d[1] = s[2], d[2] = s[3];
    } else if constexpr (SB == 3 && DB == 4) {
        d[0] = 0xFF, d[1] = s[0], d[2] = s[1], d[3] = s[2];
    } else {
        for (uint32_t i = 0; i < SB; ++i) d[i] = s[i];
    }
}

// One row of an 8 x 8 tile (row bits my) into 8 destination pixels. The offsets are constants
// the compiler folds; RGBA8 to RGB8 moves each pixel as one 4-byte store whose last byte the
// next pixel overwrites (the row's last pixel as three bytes).
template <uint32_t SB, uint32_t DB>
inline void ConvertTileRow(const uint8_t* tile, uint32_t my, uint8_t* out) {
    static constexpr uint8_t kMortonX[8] = {0, 1, 4, 5, 16, 17, 20, 21};
    if constexpr (SB == 4 && DB == 3) {
        for (uint32_t i = 0; i < 7; ++i) {
            uint32_t v;
            std::memcpy(&v, tile + (kMortonX[i] | my) * 4, 4);
            v >>= 8;
            std::memcpy(out + 3 * i, &v, 4);
        }
        ConvertPixel<4, 3>(tile + (kMortonX[7] | my) * 4, out + 21);
    } else {
        for (uint32_t i = 0; i < 8; ++i) ConvertPixel<SB, DB>(tile + (kMortonX[i] | my) * SB, out + i * DB);
    }
}

// The transfer proper for one pair of formats: whole tile rows of 8 pixels at a time.
template <uint32_t SB, uint32_t DB>
void B2LRows(const GpuB2LTransfer& t, const uint8_t* src, uint8_t* dst) {
    static constexpr uint8_t kMortonY[8] = {0, 2, 8, 10, 32, 34, 40, 42};
    const uint32_t tilesPerRow = t.srcWidth / 8, tiles = t.dstWidth / 8;
    for (uint32_t y = 0; y < t.dstHeight; ++y) {
        uint8_t* row = dst + size_t(t.flipVertical ? t.dstHeight - 1 - y : y) * t.dstWidth * DB;
        const uint8_t* tileRow = src + size_t(y / 8) * tilesPerRow * 64 * SB;
        const uint32_t my = kMortonY[y & 7];
        for (uint32_t tx = 0; tx < tiles; ++tx) ConvertTileRow<SB, DB>(tileRow + size_t(tx) * 64 * SB, my, row + size_t(tx) * 8 * DB);
    }
}

#if defined(__x86_64__)
// RGBA8 tiles to RGB8 or RGBA8 rows, a tile at a time with 16-byte vectors. A tile's 256 bytes
// are eight runs of 8 pixels; run k holds rows 2 * (k & 1) + 4 * (k >> 2) and the next one, four
// columns each (4 * ((k >> 1) & 1) on): in each half of the run, two pixels of the first row
// then two of the second. Runs k and k + 2 together hold two whole rows of the tile.
template <uint32_t DB>
[[gnu::target("ssse3")]] void B2LTilesSsse3(const GpuB2LTransfer& t, const uint8_t* src, uint8_t* dst,
                                            uint32_t firstTile = 0) {
    const uint32_t tilesPerRow = t.srcWidth / 8, tiles = t.dstWidth / 8;
    const size_t pitch = size_t(t.dstWidth) * DB;
    // A, B, G, R to B, G, R: the first byte of each pixel dropped, four pixels to 12 bytes.
    const __m128i pack = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    for (uint32_t ty = 0; ty < t.dstHeight / 8; ++ty) {
        uint8_t* rows[8];
        for (uint32_t r = 0; r < 8; ++r) {
            const uint32_t y = ty * 8 + r;
            rows[r] = dst + size_t(t.flipVertical ? t.dstHeight - 1 - y : y) * pitch;
        }
        const uint8_t* tile = src + (size_t(ty) * tilesPerRow + firstTile) * 256;
        for (uint32_t tx = firstTile; tx < tiles; ++tx, tile += 256) {
            for (uint32_t k : {0u, 1u, 4u, 5u}) {  // and their partners k + 2
                const uint8_t* left = tile + 32 * k;
                const uint8_t* right = tile + 32 * (k + 2);
                const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
                const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 16));
                const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
                const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + 16));
                const uint32_t y = 2 * (k & 1) + 4 * (k >> 2);
                const __m128i rowsLeft[2] = {_mm_unpacklo_epi64(l0, l1), _mm_unpackhi_epi64(l0, l1)};
                const __m128i rowsRight[2] = {_mm_unpacklo_epi64(r0, r1), _mm_unpackhi_epi64(r0, r1)};
                for (uint32_t h = 0; h < 2; ++h) {
                    uint8_t* out = rows[y + h] + size_t(tx) * 8 * DB;
                    if constexpr (DB == 4) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), rowsLeft[h]);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), rowsRight[h]);
                    } else {
                        const __m128i a = _mm_shuffle_epi8(rowsLeft[h], pack);
                        const __m128i b = _mm_shuffle_epi8(rowsRight[h], pack);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(b, 4));
                    }
                }
            }
        }
    }
}

// A run's quad words (row y cols 0-1, row y+1 cols 0-1, row y cols 2-3, row y+1 cols 2-3) as
// (row y cols 0-3 | row y+1 cols 0-3).
[[gnu::target("avx2")]] inline __m256i RunRowsAvx2(const uint8_t* run) {
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(run)), 0xD8);
}

[[gnu::target("avx2")]] inline void StoreLane(uint8_t* out, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

// RGBA8 tiles to RGB8 rows two tiles at a time with 32-byte vectors: each run (8 pixels of two
// rows) is turned so that one 16-byte lane holds one row's four pixels; the two tiles' 16 pixels
// of a row are then packed into three 16-byte stores (half the shuffle work of the 16-byte path,
// and no partial stores). An odd last tile goes through the 16-byte path.
[[gnu::target("avx2")]] void B2LTilePairsAvx2(const GpuB2LTransfer& t, const uint8_t* src, uint8_t* dst) {
    const uint32_t tilesPerRow = t.srcWidth / 8, pairs = t.dstWidth / 16;
    const size_t pitch = size_t(t.dstWidth) * 3;
    // Shuffle masks for the 48 bytes of a row: pixels 0-3 (a), 4-7 (b) of the first tile and 0-3
    // (c), 4-7 (d) of the second, each pixel's first byte dropped (A, B, G, R to B, G, R).
    constexpr int8_t z = -1;
    const __m256i a0 = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, z, z, z, z,  //
                                        1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, z, z, z, z);
    const __m256i b0 = _mm256_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, 1, 2, 3, 5,  //
                                        z, z, z, z, z, z, z, z, z, z, z, z, 1, 2, 3, 5);
    const __m256i b1 = _mm256_setr_epi8(6, 7, 9, 10, 11, 13, 14, 15, z, z, z, z, z, z, z, z,  //
                                        6, 7, 9, 10, 11, 13, 14, 15, z, z, z, z, z, z, z, z);
    const __m256i c1 = _mm256_setr_epi8(z, z, z, z, z, z, z, z, 1, 2, 3, 5, 6, 7, 9, 10,  //
                                        z, z, z, z, z, z, z, z, 1, 2, 3, 5, 6, 7, 9, 10);
    const __m256i c2 = _mm256_setr_epi8(11, 13, 14, 15, z, z, z, z, z, z, z, z, z, z, z, z,  //
                                        11, 13, 14, 15, z, z, z, z, z, z, z, z, z, z, z, z);
    const __m256i d2 = _mm256_setr_epi8(z, z, z, z, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15,  //
                                        z, z, z, z, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15);
    for (uint32_t ty = 0; ty < t.dstHeight / 8; ++ty) {
        uint8_t* rowStart[8];
        for (uint32_t r = 0; r < 8; ++r) {
            const uint32_t y = ty * 8 + r;
            rowStart[r] = dst + size_t(t.flipVertical ? t.dstHeight - 1 - y : y) * pitch;
        }
        const uint8_t* tile = src + size_t(ty) * tilesPerRow * 256;
        for (uint32_t p = 0; p < pairs; ++p, tile += 512) {
            for (uint32_t k : {0u, 1u, 4u, 5u}) {  // and their partners k + 2
                const __m256i a = RunRowsAvx2(tile + 32 * k), b = RunRowsAvx2(tile + 32 * (k + 2));
                const __m256i c = RunRowsAvx2(tile + 256 + 32 * k), d = RunRowsAvx2(tile + 256 + 32 * (k + 2));
                const __m256i o0 = _mm256_or_si256(_mm256_shuffle_epi8(a, a0), _mm256_shuffle_epi8(b, b0));
                const __m256i o1 = _mm256_or_si256(_mm256_shuffle_epi8(b, b1), _mm256_shuffle_epi8(c, c1));
                const __m256i o2 = _mm256_or_si256(_mm256_shuffle_epi8(c, c2), _mm256_shuffle_epi8(d, d2));
                const uint32_t y = 2 * (k & 1) + 4 * (k >> 2);
                uint8_t* out = rowStart[y] + size_t(p) * 48;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(o0, o1, 0x20));
                StoreLane(out + 32, _mm256_castsi256_si128(o2));
                out = rowStart[y + 1] + size_t(p) * 48;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(o0, o1, 0x31));
                StoreLane(out + 32, _mm256_extracti128_si256(o2, 1));
            }
        }
    }
}

const bool kTransferSsse3 = __builtin_cpu_supports("ssse3");
const bool kTransferAvx2 = __builtin_cpu_supports("avx2");
#endif

bool TransferFormat(uint32_t format) { return format == kGpuFormat_RGBA8 || format == kGpuFormat_RGB8; }

}  // namespace

uint32_t GpuBytesPerPixel(uint32_t format) {
    switch (format) {
        case kGpuFormat_RGBA8: return 4;
        case kGpuFormat_RGB8: return 3;
        case kGpuFormat_RGBA4:
        case kGpuFormat_RGB5A1:
        case kGpuFormat_RGB565: return 2;
        default: return 0;
    }
}

namespace {

GpuMemoryObserver sObserver = nullptr;
void* sObserverCtx = nullptr;

void Observe(const GpuMemoryOperation& op) {
    if (sObserver) sObserver(sObserverCtx, op);
}

}  // namespace

void GpuSetMemoryObserver(GpuMemoryObserver fn, void* ctx) {
    sObserver = fn;
    sObserverCtx = ctx;
}

bool GpuRunFill(const GpuFill& fill) {
    if (sObserver) Observe({GpuMemoryOperation::kFill, fill, {}, {}});
    if (fill.bits != 16 && fill.bits != 24 && fill.bits != 32) {
        VK_LOG("gpu", "memory fill at %08x: width %u refused", fill.physical, fill.bits);
        return false;
    }
    uint8_t* p = GpuGetHostAddr(fill.physical, fill.size);
    if (!p) {
        VK_LOG("gpu", "memory fill %08x+%u outside GPU memory: refused", fill.physical, fill.size);
        return false;
    }
    const uint32_t width = fill.bits / 8;
    uint8_t pattern[4] = {uint8_t(fill.value), uint8_t(fill.value >> 8), uint8_t(fill.value >> 16),
                          uint8_t(fill.value >> 24)};
    if (width == 4 && pattern[0] == pattern[1] && pattern[1] == pattern[2] && pattern[2] == pattern[3]) {
        std::memset(p, pattern[0], fill.size);
        return true;
    }
#if defined(__x86_64__)
    // 2- and 4-byte patterns as 32-bit words stored by the processor's string store, which
    // writes whole cache lines without reading them first (as memset does).
    if (width != 3) {
        const uint8_t bytes[4] = {pattern[0], pattern[1], pattern[width == 4 ? 2 : 0], pattern[width == 4 ? 3 : 1]};
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        size_t words = fill.size / 4;
        void* at = p;
        asm volatile("rep stosl" : "+D"(at), "+c"(words) : "a"(word) : "memory");
        std::memcpy(p + fill.size / 4 * 4, &word, fill.size % 4);
        return true;
    }
#endif
    // A block of 192 bytes (whole patterns of 2, 3 or 4 bytes) built once, then stored over the
    // range block by block: the range is only written, never read back.
    constexpr uint32_t kBlock = 192;
    alignas(32) uint8_t block[kBlock];
    for (uint32_t i = 0; i < kBlock; ++i) block[i] = pattern[i % width];
    uint32_t done = 0;
#if defined(__x86_64__)
    const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
    const __m128i b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 32));
    for (; done + 48 <= fill.size; done += 48) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done), b0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done + 16), b1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + done + 32), b2);
    }
#endif
    for (; done + kBlock <= fill.size; done += kBlock) std::memcpy(p + done, block, kBlock);
    std::memcpy(p + done, block, fill.size - done);
    return true;
}

bool GpuRunB2LTransfer(const GpuB2LTransfer& t) {
    if (sObserver) Observe({GpuMemoryOperation::kB2LTransfer, {}, t, {}});
    const uint32_t sb = GpuBytesPerPixel(t.srcFormat), db = GpuBytesPerPixel(t.dstFormat);
    if (!TransferFormat(t.srcFormat) || !TransferFormat(t.dstFormat) || t.antiAlias != kGpuAntiAliasNone ||
        t.blockSize != 8) {
        VK_LOG("gpu", "B2L transfer: formats %04x -> %04x, anti-alias %x, block %u refused", t.srcFormat, t.dstFormat,
               t.antiAlias, t.blockSize);
        return false;
    }
    if (t.srcWidth % 8 || t.srcHeight % 8 || t.dstWidth % 8 || t.dstHeight % 8 || t.dstWidth == 0 ||
        t.dstHeight == 0 || t.dstWidth > t.srcWidth || t.dstHeight > t.srcHeight) {
        VK_LOG("gpu", "B2L transfer: %ux%u -> %ux%u refused", t.srcWidth, t.srcHeight, t.dstWidth, t.dstHeight);
        return false;
    }
    // The source bytes touched: every tile row up to the last one, which is read only as far
    // as the destination's width.
    const uint64_t srcSpan = (uint64_t(t.dstHeight / 8 - 1) * (t.srcWidth / 8) + t.dstWidth / 8) * 64 * sb;
    const uint64_t dstSpan = uint64_t(t.dstWidth) * t.dstHeight * db;
    const uint8_t* src = srcSpan <= 0xFFFFFFFFu ? GpuGetHostAddr(t.src, uint32_t(srcSpan)) : nullptr;
    uint8_t* dst = dstSpan <= 0xFFFFFFFFu ? GpuGetHostAddr(t.dst, uint32_t(dstSpan)) : nullptr;
    if (!src || !dst) {
        VK_LOG("gpu", "B2L transfer %08x -> %08x outside GPU memory: refused", t.src, t.dst);
        return false;
    }
#if defined(__x86_64__)
    if (sb == 4 && kTransferSsse3) {
        if (db == 3 && kTransferAvx2 && t.dstWidth >= 16) {
            B2LTilePairsAvx2(t, src, dst);
            if (t.dstWidth % 16) B2LTilesSsse3<3>(t, src, dst, t.dstWidth / 8 - 1);  // the odd last tile column
        } else if (db == 3) {
            B2LTilesSsse3<3>(t, src, dst);
        } else {
            B2LTilesSsse3<4>(t, src, dst);
        }
        return true;
    }
#endif
    if (sb == 4 && db == 3) {
        B2LRows<4, 3>(t, src, dst);
    } else if (sb == 3 && db == 4) {
        B2LRows<3, 4>(t, src, dst);
    } else if (sb == 4) {
        B2LRows<4, 4>(t, src, dst);
    } else {
        B2LRows<3, 3>(t, src, dst);
    }
    return true;
}

bool GpuRunBlockCopy(const GpuBlockCopy& c) {
    if (sObserver) Observe({GpuMemoryOperation::kBlockCopy, {}, {}, c});
    const uint32_t srcLine = c.srcLine ? c.srcLine : c.size;
    const uint32_t dstLine = c.dstLine ? c.dstLine : c.size;
    const uint64_t srcSpan = StridedSpan(c.size, srcLine, c.srcGap);
    const uint64_t dstSpan = StridedSpan(c.size, dstLine, c.dstGap);
    const uint8_t* src = srcSpan <= 0xFFFFFFFFu ? GpuGetHostAddr(c.src, uint32_t(srcSpan)) : nullptr;
    uint8_t* dst = dstSpan <= 0xFFFFFFFFu ? GpuGetHostAddr(c.dst, uint32_t(dstSpan)) : nullptr;
    if (!src || !dst) {
        VK_LOG("gpu", "block copy %08x -> %08x (%u bytes) outside GPU memory: refused", c.src, c.dst, c.size);
        return false;
    }
    uint32_t left = c.size, srcLeft = srcLine, dstLeft = dstLine;
    while (left > 0) {
        uint32_t n = left;
        if (srcLeft < n) n = srcLeft;
        if (dstLeft < n) n = dstLeft;
        std::memmove(dst, src, n);
        src += n, dst += n, left -= n, srcLeft -= n, dstLeft -= n;
        if (left == 0) break;
        if (srcLeft == 0) src += c.srcGap, srcLeft = srcLine;
        if (dstLeft == 0) dst += c.dstGap, dstLeft = dstLine;
    }
    return true;
}

}  // namespace platform
