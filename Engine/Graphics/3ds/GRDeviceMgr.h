// The display device: the GPU library with the engine's allocator, the frame and upper-HUD
// command buffers, nine display buffers, the render targets, presentation every two vertical
// syncs with three buffers per display, the stereo display mode, the copies from the render
// target to the displays and to textures, and the per-frame scratch buffers.
#pragma once

#include <cstdint>

#include "BaseUtils/BUSemaphore.h"
#include "BaseUtils/BUTimer.h"

class BURect;
class GRCmdBuffer;
class GRTexture;
class MMBuffer;

// The last member of the graphics manager. Everything runs on the main thread except
// VSyncCallback.
class GRDeviceMgr {
public:
    // A render target: size, format code (skuiColFmt), host address, bytes per pixel.
    struct RenderTarget {
        uint16_t uiWidth;
        uint16_t uiHeight;
        uint8_t uiFormat;
        uint8_t* pAddress;
        uint8_t uiBytesPerPixel;
    };
    // Stereo flags: allowed by the platform, requested by the game, display mode set.
    static constexpr uint8_t kStereo_Allowed = 0x1;
    static constexpr uint8_t kStereo_Requested = 0x2;
    static constexpr uint8_t kStereo_ModeSet = 0x4;
    static constexpr unsigned kDisplayCount = 3;
    static constexpr unsigned kBuffersPerDisplay = 3;
    // Colour-target format codes to GPU pixel formats; alignment (log 2) by allocation purpose.
    static const uint32_t skuiColFmt[5];
    static const uint32_t skuiAlignments[8];

    // Next free host address in each VRAM bank and the banks' ends (read by InitLib).
    static uintptr_t smuiCurVRAMA;
    static uintptr_t smuiCurVRAMB;
    static uintptr_t smuiVRAMAEnd;
    static uintptr_t smuiVRAMBEnd;
    // Released by the vertical-sync callback; count 0 at start, at most 2.
    static BUSemaphore sVSyncSema;

    // Nothing allocated; builds the command-buffer manager and publishes it (unless one is
    // published already).
    GRDeviceMgr();
    ~GRDeviceMgr();
    GRDeviceMgr(const GRDeviceMgr&) = delete;
    GRDeviceMgr& operator=(const GRDeviceMgr&) = delete;

    // Scratch buffers, the GPU library, the VRAM pointers, the vertical-sync callback, mono.
    void InitLib();
    // Command buffers, display buffers, render targets, VRAM cleared, displays on; the frame
    // buffer is left recording.
    void InitResources();
    // The colour target (VRAM A), the depth target (VRAM B) and the post-effect area (VRAM A).
    void InitRenderTargets();

    // The allocator pair of the GPU library: device memory (area 0x10000) from the memory
    // manager's heap 2; VRAM bumped and never given back. A VRAM request past the bank's end is
    // a fatal error naming the request.
    static void* nngxAllocate(uint32_t area, uint32_t purpose, uint32_t name, uint32_t size);
    static void nngxDeAllocate(uint32_t area, uint32_t purpose, uint32_t name, void* address);
    // Vertical sync of the upper display: releases sVSyncSema by one (platform thread).
    static void VSyncCallback(uint32_t display);

    // First step of every rendered frame: closes the frame recorded last, waits for the GPU
    // and two vertical syncs, shows the buffers written two frames ago, starts the closed list
    // (unless the application is being closed), opens the next list, notices a HOME request.
    void Flip();
    // Refreshes the platform's stereo permission and follows the game's stereo request.
    void UpdateStereoDisplay();
    // Clears the colour target to the current screen's clear colour and the depth target.
    void SetupScreen();
    // Recording of the upper-screen HUD (once for both eyes).
    void UpperHUDCmdBufBegin();
    void UpperHUDCmdBufEnd();
    // Copies the colour target into display d's buffer of this frame (0 upper left, 1 upper
    // right, 2 lower).
    void CopyRBToDB(unsigned display);
    // Copies what a render-to-texture camera drew into its texture; the texture's size becomes
    // the powers of two holding the rectangle's width and height.
    void CopyRBToTexture(GRTexture* texture, const BURect& rect);
    // Waits for the GPU, releases the display buffers, both command buffers, the library and
    // the scratch buffers.
    void Terminate();

    bool IsInitialized() const { return mbInitialized; }
    GRCmdBuffer* GetFrameCmdBuffer() const { return mpFrameCmdBuffer; }
    GRCmdBuffer* GetUpperHUDCmdBuffer() const { return mpUpperHUDCmdBuffer; }
    uint32_t GetDisplaybufferName(unsigned display, unsigned buffer) const { return muiDisplayBuffers[display][buffer]; }
    const RenderTarget& GetColorTarget() const { return mColorTarget; }
    const RenderTarget& GetDepthTarget() const { return mDepthTarget; }
    uint8_t GetDisplayBufferIndex() const { return muiDisplayBufferIndex; }
    uint8_t GetScratchParity() const { return muiScratchParity; }
    MMBuffer* GetScratchBuffer(bool device) const { return device ? mpDeviceScratch[muiScratchParity] : mpMainScratch[muiScratchParity]; }
    uint8_t GetStereoFlags() const { return muiStereoFlags; }
    // The game's stereo request (bit 1 of the stereo flags).
    void SetStereoRequested(bool on) { muiStereoFlags = on ? uint8_t(muiStereoFlags | kStereo_Requested) : uint8_t(muiStereoFlags & ~kStereo_Requested); }
    float GetDepthSliderSensitivity() const { return mfDepthSliderSensitivity; }
    void SetDepthSliderSensitivity(float s) { mfDepthSliderSensitivity = s; }
    // The stereo factor the cameras take while stereo is allowed and shown: the platform's 3D
    // slider position (0 to 1) times the depth-slider sensitivity. 0 gives both eyes the
    // same view.
    float GetStereoFactor() const;
    bool IsHomePending() const { return mbHomePending != 0; }
    // Vertical syncs the last flip had to wait for (0, 1 or 2).
    unsigned GetLastFlipWaits() const { return muiLastFlipWaits; }

    // Writes the colour and depth targets into a buffer's state cache.
    void WriteRenderTargets(GRCmdBuffer* buffer);

private:
    // Binds a buffer's current list after the flag and clear of a new recording.
    void StartRecording(GRCmdBuffer* buffer);

    GRCmdBuffer* mpFrameCmdBuffer = nullptr;
    GRCmdBuffer* mpUpperHUDCmdBuffer = nullptr;
    uint32_t muiDisplayBuffers[kDisplayCount][kBuffersPerDisplay] = {};
    RenderTarget mColorTarget = {};
    RenderTarget mDepthTarget = {};
    MMBuffer* mpMainScratch[2] = {};
    MMBuffer* mpDeviceScratch[2] = {};
    uint32_t muiFramebuffer = 0;
    uint8_t muiScratchParity = 0;
    uint8_t muiDisplayBufferIndex = 0;
    uint8_t muiStereoFlags = 0;
    float mfDepthSliderSensitivity = 1.0f;
    BUTimer mFrameTimer;
    uint8_t mbHomePending = 0;
    bool mbInitialized = false;
    bool mbOwnsCmdBufferMgr = false;
    unsigned muiLastFlipWaits = 0;
};
