// A small scene for the post effects, shared by their tests, their benchmark and postfxdemo:
// the renderer over its own memory manager and command buffer (no graphics manager), an upper
// screen render target in VRAM with the post-effect area after it, a scene of flat rectangles
// recorded with the renderer's clears, the effects recorded after it, and the recording run on
// the software GPU. Main thread; one scene at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Memory/MMMemoryMgr.h"

class GRCmdBuffer;
namespace platform {
class GpuSoftExecutor;
}
class GO3dObj;

namespace tools {

// A camera of the whole upper screen with the post-effect requests given to it.
class PostFxCamera : public GRCamera {
public:
    PostFxCamera();
};

class PostFxScene {
public:
    static constexpr uint32_t kTargetWidth = 256, kTargetHeight = 512;
    static constexpr uint32_t kScreenWidth = 400, kScreenHeight = 240;

    // Sets up memory, the renderer and a command buffer; Ok() tells whether it worked. The
    // scenes' memory manager becomes the global allocator and stays so for the process.
    PostFxScene();
    ~PostFxScene();
    PostFxScene(const PostFxScene&) = delete;
    PostFxScene& operator=(const PostFxScene&) = delete;
    bool Ok() const { return mbOk; }

    // Starts a new recording: the render target and its depth buffer become the targets.
    void Begin();
    // The bloom scene: a dark background, light rectangles at several levels of the half-range
    // image the bloom expects. Then the halo scene's rectangles for the caster and the hider.
    void DrawBloomScene();
    void DrawHaloScene();
    // Screen-pixel rectangle in a colour 0xRRGGBBAA (a renderer clear).
    static void FillRect(const BURect& screenRect, uint32_t colour);
    // Runs the recording so far on the software GPU (from a cleared VRAM); false when a draw
    // was refused.
    bool Execute();
    // Bytes recorded so far; runs bytes [from, to) of the recording on the software GPU, from a
    // cleared VRAM and a fresh GPU when asked, else continuing the last run (benchmarks time
    // the part after the scene this way).
    uint32_t RecordedBytes() const;
    bool Run(uint32_t from, uint32_t to, bool fresh);
    // The render target as the screen shows it: 400 x 240 RGB, rows top down.
    std::vector<uint8_t> ScreenRgb() const;
    // One screen pixel's 0xRRGGBBAA.
    uint32_t ScreenPixel(uint32_t x, uint32_t y) const;
    // Of any target (a post-effect image), by its physical address and size, in target layout.
    static uint32_t TargetPixel(uint32_t address, uint32_t width, uint32_t height, uint32_t x, uint32_t yDown);
    GRCmdBuffer* GetCmdBuffer() const { return mpBuffer; }
    uint32_t GetDraws() const { return muiDraws; }

    // The halo scene's objects: stand-in pointers that the halo pass hands back to the drawing
    // function installed by InstallHaloDrawing (a caster and a hider rectangle).
    static GO3dObj* HaloCaster();
    static GO3dObj* HaloHider();
    static void InstallHaloDrawing();
    static void RemoveHaloDrawing();

private:
    GRCmdBuffer* mpBuffer = nullptr;
    std::unique_ptr<platform::GpuSoftExecutor> mpGpu;
    uint32_t muiDraws = 0;
    bool mbOk = false;
};

}  // namespace tools
