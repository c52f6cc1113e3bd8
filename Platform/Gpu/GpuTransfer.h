// The GPU's memory operations on the emulated address space: memory fills, block-to-linear
// transfers (tiled render target to linear display buffer) and block image copies. Command
// lists run them; they are also callable directly (tests, reference computations).
#pragma once

#include <cstdint>

namespace platform {

// Pixel formats of render targets, display buffers and transfers. Byte order in memory:
// RGBA8 is the little-endian word 0xRRGGBBAA (bytes A, B, G, R); RGB8 is bytes B, G, R.
enum GpuPixelFormat : uint32_t {
    kGpuFormat_RGB8 = 0x8051,
    kGpuFormat_RGBA4 = 0x8056,
    kGpuFormat_RGB5A1 = 0x8057,
    kGpuFormat_RGBA8 = 0x8058,
    kGpuFormat_RGB565 = 0x8D62,
};

// Bytes per pixel of a format; 0 for an unknown one.
uint32_t GpuBytesPerPixel(uint32_t format);

// Render targets and textures are stored in 8 x 8 tiles, tiles row by row across the width,
// pixels inside a tile in Morton order (x bit 0, y bit 0, x bit 1, y bit 1, x bit 2, y bit 2).
constexpr uint32_t kGpuTileSize = 8;
// Index of pixel (x, y) in a tiled image `width` pixels wide (a multiple of 8).
inline uint32_t GpuTiledPixelIndex(uint32_t x, uint32_t y, uint32_t width) {
    const uint32_t tx = x & 7, ty = y & 7;
    const uint32_t morton = (tx & 1) | ((ty & 1) << 1) | ((tx & 2) << 1) | ((ty & 2) << 2) | ((tx & 4) << 2) |
                            ((ty & 4) << 3);
    return ((y >> 3) * (width >> 3) + (x >> 3)) * 64 + morton;
}

// Fills [physical, physical + size) with a repeated 16-, 24- or 32-bit little-endian value
// (a last partial pattern is cut). False (nothing written) when the range is outside the GPU's
// memory or the width is not 16, 24 or 32.
struct GpuFill {
    uint32_t physical;
    uint32_t size;
    uint32_t value;
    uint32_t bits;
};
bool GpuRunFill(const GpuFill& fill);

// Block-to-linear transfer: reads a tiled source image of srcWidth x srcHeight and writes the
// top-left dstWidth x dstHeight pixels of it as a linear image (rows of dstWidth pixels),
// converting the format; with flipVertical the rows are written bottom up. An offset into the
// source address selects which columns land in the destination. Formats: RGBA8 and RGB8 either
// way; anti-alias mode none (kGpuAntiAliasNone) and block size 8 only. False (nothing written)
// for anything else, for sizes that are not multiples of 8, a destination larger than the
// source, or ranges outside the GPU's memory.
constexpr uint32_t kGpuAntiAliasNone = 0x500;
struct GpuB2LTransfer {
    uint32_t src;
    uint32_t srcWidth, srcHeight, srcFormat;
    uint32_t dst;
    uint32_t dstWidth, dstHeight, dstFormat;
    uint32_t antiAlias;
    bool flipVertical;
    uint32_t blockSize;
};
bool GpuRunB2LTransfer(const GpuB2LTransfer& t);

// Block image copy: copies size bytes from src to dst, reading srcLine bytes then skipping
// srcGap bytes, and writing dstLine bytes then skipping dstGap bytes (a line width of 0 makes
// that side contiguous). False (nothing written) when a range is outside the GPU's memory.
struct GpuBlockCopy {
    uint32_t src, srcLine, srcGap;
    uint32_t dst, dstLine, dstGap;
    uint32_t size;
};
bool GpuRunBlockCopy(const GpuBlockCopy& c);

// What a memory operation run through the calls above was, for an observer that records the
// GPU's work in order (the frame benchmark replays a frame from such a record).
struct GpuMemoryOperation {
    enum Kind { kFill, kB2LTransfer, kBlockCopy } kind;
    GpuFill fill;
    GpuB2LTransfer transfer;
    GpuBlockCopy copy;
};
using GpuMemoryObserver = void (*)(void* ctx, const GpuMemoryOperation& op);
// Calls fn(ctx, op) before each fill, transfer or copy runs (null: none, the default). Main
// thread.
void GpuSetMemoryObserver(GpuMemoryObserver fn, void* ctx);

}  // namespace platform
