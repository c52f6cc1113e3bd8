// A GPU texture as the render-to-texture copy sees it: size and pixel data in GPU memory. The
// texture resource's full record (header, formats, levels) extends it.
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

private:
    uint16_t muiWidth = 0;
    uint16_t muiHeight = 0;
    void* mpData = nullptr;
};
