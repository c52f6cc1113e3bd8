// A GPU texture as the renderers see it: size and pixel data in GPU memory, and whether it can
// take a render-to-texture copy. The texture resource's full record (GRTextureImp: header,
// formats, levels) extends it.
#pragma once

#include <cstdint>

// Main thread.
class GRTexture {
public:
    GRTexture() = default;
    GRTexture(uint16_t width, uint16_t height, void* data) : muiWidth(width), muiHeight(height), mpData(data) {}

    uint16_t GetWidth() const { return muiWidth; }
    uint16_t GetHeight() const { return muiHeight; }
    void SetSize(uint16_t width, uint16_t height) {
        muiWidth = width;
        muiHeight = height;
    }
    // Tiled pixel data in GPU memory (null when not loaded).
    void* GetData() const { return mpData; }
    void SetData(void* data) { mpData = data; }
    // Set for textures in the colour buffer's format (format 0), the only ones a texture
    // camera copies into.
    bool IsRenderTarget() const { return mbRenderTarget != 0; }
    void SetRenderTarget(bool on) { mbRenderTarget = on ? 1 : 0; }

private:
    uint8_t mbRenderTarget = 0;
    uint16_t muiWidth = 0;
    uint16_t muiHeight = 0;
    void* mpData = nullptr;
};
