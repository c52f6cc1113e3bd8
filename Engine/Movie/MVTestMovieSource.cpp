// Test pictures for a movie, written as a tiled RGB8 texture in device memory.
#include "Engine/Movie/MVTestMovieSource.h"

#include <new>

#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRRenderMovie.h"
#include "Engine/Movie/MVMovie.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"

namespace {

constexpr unsigned kMovieMaxSide = 1024;
constexpr uint8_t kMovieFormatRGB8 = 1;

}  // namespace

// The border covers the walking bar, which covers the colour bars. At height 240 the walker starts
// at row 4 in frame 1 and is back at row 0 in frame 60. At width 400, x = 100 falls in bar 2; x
// must stay below width to keep the index within the eight bars.
uint32_t MVTestMovieSource::PictureColor(unsigned x, unsigned y, unsigned width, unsigned height, uint32_t frame) {
    // A white border, eight colour bars, and a bar that walks down the picture frame by frame.
    if (x == 0 || y == 0 || x + 1 == width || y + 1 == height) return 0xFFFFFF;
    const unsigned walker = height ? (frame * 4) % height : 0;
    if (y >= walker && y < walker + 4) return 0xFFFFFF;
    static const uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
    return kBars[(x * 8) / width];
}

// Close runs before the arguments are checked, so a refused Open also detaches the previous movie.
// The new movie is touched only once the frame memory exists. A 512 x 256 texture takes 393216
// bytes.
bool MVTestMovieSource::Open(MVMovie* movie, unsigned width, unsigned height, Screens_e screen) {
    Close();
    if (!movie || width == 0 || height == 0 || width > kMovieMaxSide || height > kMovieMaxSide) return false;
    // The texture spans powers of two and at least one 8 x 8 tile.
    const uint32_t tw = GRRenderMovie::PowerOfTwo(width < 8 ? 8 : width);
    const uint32_t th = GRRenderMovie::PowerOfTwo(height < 8 ? 8 : height);
    muiFrameBytes = tw * th * 3;
    mpFrame = static_cast<uint8_t*>(
        GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, muiFrameBytes));
    if (!mpFrame) return false;
    mpMovie = movie;
    muiWidth = width, muiHeight = height;
    meScreen = screen;
    muiFrame = 0;
    movie->SetScreen(screen);
    movie->SetStateFlags(MVMovie::kState_Playing);
    return true;
}

// The size is worked out exactly as in Open, because the frame memory was allocated for it.
// Texture and quad are made once and kept; if the quad cannot be made, the texture stays and the
// next call tries the quad alone.
bool MVTestMovieSource::NextFrame() {
    if (!mpMovie || !mpFrame) return false;
    const uint32_t tw = GRRenderMovie::PowerOfTwo(muiWidth < 8 ? 8 : muiWidth);
    const uint32_t th = GRRenderMovie::PowerOfTwo(muiHeight < 8 ? 8 : muiHeight);
    if (!mpTexture) {
        mpTexture = new (std::nothrow) GRTextureImp();
        if (!mpTexture) return false;
        CMTextureHeader3DS h;
        h.uiWidth = uint16_t(tw);
        h.uiHeight = uint16_t(th);
        h.uiLevels = 1;
        h.uiFormat = kMovieFormatRGB8;
        mpTexture->SetTextureHeader(h, muiFrameBytes);
        mpMovie->SetTexture(mpTexture);
    }
    if (!mpMovie->GetQuad()) {
        uint8_t* quad = GRRenderMovie::AllocAndInitQuadBuf(muiWidth, muiHeight, meScreen);
        if (!quad) return false;
        mpMovie->SetQuad(quad);
    }
    // The picture's first row is the texture's top (t = 1): the first stored row.
    for (uint32_t y = 0; y < th; ++y) {
        for (uint32_t x = 0; x < tw; ++x) {
            // Texels outside the picture are black. A colour of 0xC0C000 becomes the bytes 192,
            // 192, 0; the tiled index counts pixels, hence the factor 3 below.
            const uint32_t c = x < muiWidth && y < muiHeight ? PictureColor(x, y, muiWidth, muiHeight, muiFrame) : 0;
            const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
            platform::GpuEncodePixel(kMovieFormatRGB8, rgba, mpFrame + 3 * platform::GpuTiledPixelIndex(x, y, tw));
        }
    }
    platform::GpuUpdateBuffer(mpFrame, size_t(muiFrameBytes));
    mpTexture->SetTextureData(mpFrame);
    ++muiFrame;
    return true;
}

// The movie lets go of the texture before it is deleted, and the frame memory goes last. The
// pointers end null, so the destructor's call after an explicit Close finds nothing to do, and
// NextFrame answers false until the next Open.
void MVTestMovieSource::Close() {
    if (mpMovie) {
        mpMovie->SetStateFlags(mpMovie->GetStateFlags() | MVMovie::kState_Ended);
        GRRenderMovie::FreeQuadBuf(mpMovie->GetQuad());
        mpMovie->SetQuad(nullptr);
        mpMovie->SetTexture(nullptr);
    }
    if (mpTexture) {
        // The frame memory is ours, not the texture's.
        mpTexture->SetTextureData(nullptr);
        delete mpTexture;
    }
    if (mpFrame) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, mpFrame);
    mpTexture = nullptr;
    mpFrame = nullptr;
    mpMovie = nullptr;
    muiFrame = 0;
}
