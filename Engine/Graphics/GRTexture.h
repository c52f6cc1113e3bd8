// The renderer's texture: pixel data in GPU memory, its physical address, the 8-byte header
// that tells the GPU how to read it, and whether it can take a render-to-texture copy.
// GRTextureImp (package textures) fills it from files.
#pragma once

#include <cstdint>

// The 8-byte texture header of files and memory.
struct CMTextureHeader3DS {
    uint16_t uiWidth = 0;
    uint16_t uiHeight = 0;
    uint8_t uiLevels = 0;  // mipmap levels, at least 1
    uint8_t uiFormat = 0;  // the GPU's texture format code (0 RGBA8, the render-target format)
    uint8_t uiFlags = 0;   // bit 0 cube map
    uint8_t uiUnused = 0;

    static constexpr uint32_t kSize = 8;
    static constexpr uint8_t kFlag_CubeMap = 1;
};

// Bits per texel of the GPU's texture formats 0..13 (RGBA8, RGB8, RGBA5551, RGB565, RGBA4,
// LA8, HILO8, L8, A8, LA4, L4, A4, ETC1, ETC1A4); 0 for an unknown code.
uint32_t GRTextureBitsPerTexel(uint8_t format);
// Bytes of levels first..levels-1 of a texture of that header (all faces of a cube map).
uint64_t GRTextureLevelBytes(const CMTextureHeader3DS& header, uint32_t first);

// Main thread reads; the loading thread fills GRTextureImp objects before they are published.
class GRTexture {
public:
    GRTexture() = default;
    // A render target of that size in RGBA8 at data (GPU memory), one level.
    GRTexture(uint16_t width, uint16_t height, void* data);
    GRTexture(const GRTexture&) = default;
    GRTexture& operator=(const GRTexture&) = default;

    uint16_t GetWidth() const { return mHeader.uiWidth; }
    uint16_t GetHeight() const { return mHeader.uiHeight; }
    void SetSize(uint16_t width, uint16_t height) {
        mHeader.uiWidth = width;
        mHeader.uiHeight = height;
    }
    // Tiled pixel data in GPU memory (null when not loaded).
    void* GetData() const { return mpData; }
    // Takes the pointer (not freed here); the physical address follows it, 0 for null.
    void SetData(void* data);
    // The header the GPU reads the data with.
    const CMTextureHeader3DS& GetHeader() const { return mHeader; }
    uint32_t GetPhysicalAddress() const { return muiPhysicalAddress; }
    // Bytes of the full data (all faces of a cube map).
    uint32_t GetDataSize() const { return muiDataSize; }
    // Set for textures in the colour buffer's format (format 0), the only ones a texture
    // camera copies into.
    bool IsRenderTarget() const { return mbRenderTarget != 0; }
    void SetRenderTarget(bool on) { mbRenderTarget = on ? 1 : 0; }

protected:
    uint8_t mbRenderTarget = 0;
    uint8_t* mpData = nullptr;
    uint32_t muiPhysicalAddress = 0;
    uint32_t muiDataSize = 0;
    CMTextureHeader3DS mHeader;
};
