// The shadow of the GPU state a command buffer leaves behind: for now the render targets, the
// framebuffer size, the viewport and the scissor, each marked dirty only when it changes.
#pragma once

#include <cstdint>

// One render buffer as the state cache holds it: physical address, size and format code.
struct GRRenderBufferState {
    uint32_t uiAddress = 0;
    uint16_t uiWidth = 0;
    uint16_t uiHeight = 0;
    uint8_t uiFormat = 0;
    bool operator==(const GRRenderBufferState&) const = default;
};

// Rectangle of the viewport and the scissor in target pixels.
struct GRCacheRect {
    uint32_t uiX = 0, uiY = 0, uiWidth = 0, uiHeight = 0;
    bool operator==(const GRCacheRect&) const = default;
};

// Compare-and-mark: a setter stores a value and sets its dirty bit only when it differs. The
// command writer turns dirty bits into commands and cleans them. Main thread.
class GRCmdCache {
public:
    enum Dirty_e : uint32_t {
        kDirty_ColorBuffer = 0x1,
        kDirty_DepthBuffer = 0x2,
        kDirty_FramebufferSize = 0x4,
        kDirty_Viewport = 0x8,
        kDirty_Scissor = 0x10,
        kDirty_All = 0x1F,
    };

    // Every state becomes unknown: all values zero, everything dirty.
    void Invalidate();
    // Forgets the pending changes (values kept).
    void Clean() { muiDirty = 0; }

    void SetColorBuffer(const GRRenderBufferState& b) { Mark(mColor, b, kDirty_ColorBuffer); }
    void SetDepthBuffer(const GRRenderBufferState& b) { Mark(mDepth, b, kDirty_DepthBuffer); }
    void SetFramebufferSize(uint32_t w, uint32_t h) { Mark(mFramebuffer, GRCacheRect{0, 0, w, h}, kDirty_FramebufferSize); }
    void SetViewport(const GRCacheRect& r) { Mark(mViewport, r, kDirty_Viewport); }
    void SetScissor(bool on, const GRCacheRect& r);

    const GRRenderBufferState& GetColorBuffer() const { return mColor; }
    const GRRenderBufferState& GetDepthBuffer() const { return mDepth; }
    uint32_t GetFramebufferWidth() const { return mFramebuffer.uiWidth; }
    uint32_t GetFramebufferHeight() const { return mFramebuffer.uiHeight; }
    const GRCacheRect& GetViewport() const { return mViewport; }
    const GRCacheRect& GetScissor() const { return mScissor; }
    bool IsScissorOn() const { return mbScissor; }
    uint32_t GetDirty() const { return muiDirty; }

private:
    template <class T>
    void Mark(T& field, const T& value, uint32_t bit) {
        if (field == value) return;
        field = value;
        muiDirty |= bit;
    }

    GRRenderBufferState mColor;
    GRRenderBufferState mDepth;
    GRCacheRect mFramebuffer;
    GRCacheRect mViewport;
    GRCacheRect mScissor;
    bool mbScissor = false;
    uint32_t muiDirty = 0;
};
