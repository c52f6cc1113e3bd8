// The display device over the platform's GPU library.
#include "Engine/Graphics/3ds/GRDeviceMgr.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuGl.h"
#include "Platform/Gpu/GpuLibrary.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"

// Runs the display from start-up to shutdown: it places GPU memory, records each frame, and paces
// and presents the result. InitLib must come before InitResources, because the VRAM cursors it
// sets feed the allocations made there. In each frame, drawing goes through the active command
// buffer into the colour target, the copy methods queue transfers out of that target behind the
// draws, and Flip closes the list, starts it and shows an older, finished buffer. The active
// buffer, the bound platform list and the vertical-sync semaphore are shared state that these
// steps hand on to one another.
const uint32_t GRDeviceMgr::skuiColFmt[5] = {platform::kGpuFormat_RGBA8, platform::kGpuFormat_RGBA8,
                                             platform::kGpuFormat_RGB5A1, platform::kGpuFormat_RGB565,
                                             platform::kGpuFormat_RGBA4};
// Exponents, not byte counts: the entry 7 gives 128-byte alignment, 6 gives 64 and 2 gives 4.
const uint32_t GRDeviceMgr::skuiAlignments[8] = {2, 7, 2, 6, 4, 4, 2, 2};
uintptr_t GRDeviceMgr::smuiCurVRAMA = 0;
uintptr_t GRDeviceMgr::smuiCurVRAMB = 0;
uintptr_t GRDeviceMgr::smuiVRAMAEnd = 0;
uintptr_t GRDeviceMgr::smuiVRAMBEnd = 0;
// The ceiling of 2 equals what one flip consumes, so a very long frame cannot bank syncs that
// would let later flips run through without waiting.
BUSemaphore GRDeviceMgr::sVSyncSema(0, 2);

namespace {

constexpr uint32_t kFrameBufferBytes = 131072;
constexpr uint32_t kFrameBufferRequests = 1024;
constexpr uint32_t kHUDBufferRequests = 128;
constexpr uint32_t kTargetWidth = 256;
constexpr uint32_t kTargetHeight = 512;
// 256 x 512 pixels of 4 bytes make 524,288 bytes for each target.
constexpr uint32_t kTargetBytes = kTargetWidth * kTargetHeight * 4;

// Sizes are those of the turned panel, 240 being its short side; areas holds the memory bank of
// each of the display's three buffers.
struct DisplaySpec {
    uint32_t id;
    uint32_t width, height;
    uint32_t areas[3];
};
// The row number is the display index used by CopyRBToDB and muiDisplayBuffers. At 3 bytes per
// pixel an upper buffer takes 288,000 bytes and a lower one 230,400, so the rows put 1,152,000
// bytes in bank A and 1,267,200 in bank B.
const DisplaySpec kDisplays[GRDeviceMgr::kDisplayCount] = {
    {platform::kGpuDisplay_UpperLeft, 240, 400, {platform::kGpuArea_VramA, platform::kGpuArea_VramA, platform::kGpuArea_VramB}},
    {platform::kGpuDisplay_UpperRight, 240, 400, {platform::kGpuArea_VramA, platform::kGpuArea_VramA, platform::kGpuArea_VramB}},
    {platform::kGpuDisplay_Lower, 240, 320, {platform::kGpuArea_VramB, platform::kGpuArea_VramB, platform::kGpuArea_VramB}},
};
const float kShaderConstant0[4] = {8.0f, 0.0f, 0.0f, 0.0f};

// Gives the smallest power of two not below v: 240 becomes 256, 256 stays, and 0 gives 1. The
// bound in the loop stops the shift before p would become 0, which would never end.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

}  // namespace

GRDeviceMgr::GRDeviceMgr() {
    // A second device (never more than one is initialised) leaves the published manager alone.
    if (gpCmdBufferMgrPtr) return;
    // Built in place in static storage, so the destructor has to call the manager's destructor by
    // hand instead of using delete.
    gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
    mbOwnsCmdBufferMgr = true;
}

GRDeviceMgr::~GRDeviceMgr() {
    // Only the device that built the manager may tear it down; another one would destroy it under
    // its owner.
    if (!mbOwnsCmdBufferMgr) return;
    gpCmdBufferMgrPtr->~GRCmdBufferMgr();
    gpCmdBufferMgrPtr = nullptr;
}

void* GRDeviceMgr::nngxAllocate(uint32_t area, uint32_t purpose, uint32_t name, uint32_t size) {
    const uint32_t alignment = 1u << skuiAlignments[purpose & 7];
    if (area == platform::kGpuArea_Main) {
        // Blocks in main memory also hold native records beside their data (the HUD text's
        // per-page tables hold pointers): at least pointer-aligned on this 64-bit host.
        const uint32_t mainAlignment = std::max<uint32_t>(alignment, alignof(void*));
        return gpMemoryMgr ? gpMemoryMgr->Alloc(size, mainAlignment, kMemHeap_Device)
                           : MMGlobalAlloc(size, mainAlignment, kMemHeap_Device);
    }
    const bool bankA = area == platform::kGpuArea_VramA;
    // A reference, so that the advance at the end moves the bank's shared cursor. Every area other
    // than main memory and bank A is served from bank B.
    uintptr_t& cur = bankA ? smuiCurVRAMA : smuiCurVRAMB;
    const uintptr_t end = bankA ? smuiVRAMAEnd : smuiVRAMBEnd;
    // Rounds up to the alignment: 0x1234 with 128-byte alignment becomes 0x1280.
    const uintptr_t start = (cur + alignment - 1) & ~uintptr_t(alignment - 1);
    // A zero cursor means InitLib has not set the banks yet. The test of start against end must
    // come before the subtraction, which is unsigned and would wrap to a huge amount of room.
    if (!cur || start > end || size > end - start) {
        static char what[160];
        std::snprintf(what, sizeof(what), "VRAM %c exhausted: %u bytes (purpose %u, name %u) at offset %zu of %u",
                      bankA ? 'A' : 'B', size, purpose, name,
                      size_t(cur - reinterpret_cast<uintptr_t>(platform::GpuGetVramStartAddr(bankA ? platform::kGpuArea_VramA : platform::kGpuArea_VramB))),
                      platform::kVramBankSize);
        VK_FATAL(0xD8A0A101u, what);
    }
    cur = start + size;
    return reinterpret_cast<void*>(start);
}

void GRDeviceMgr::nngxDeAllocate(uint32_t area, uint32_t, uint32_t, void* address) {
    // VRAM blocks are dropped silently, since a cursor that only moves forward cannot take back a
    // single block.
    if (area != platform::kGpuArea_Main || !address) return;
    // The block goes back to whichever allocator is in place now, so gpMemoryMgr must not appear
    // or vanish between an allocation and its release.
    if (gpMemoryMgr) {
        gpMemoryMgr->Free(address);
    } else {
        MMGlobalFree(address);
    }
}

// Runs outside the main thread, so it touches nothing but the semaphore that Flip waits on.
void GRDeviceMgr::VSyncCallback(uint32_t) { sVSyncSema.Release(); }

void GRDeviceMgr::InitLib() {
    for (unsigned p = 0; p < 2; ++p) {
        // A failed allocation leaves a null pointer, which Flip tests before each use.
        mpMainScratch[p] = new (std::nothrow) MMBuffer(4096, 16384, kMemHeap_Auto);
        mpDeviceScratch[p] = new (std::nothrow) MMBuffer(131072, 524288, kMemHeap_Device);
    }
    platform::GpuInitialize(nngxAllocate, nngxDeAllocate);
    // Putting the cursors at the start of the banks is also what makes VRAM available again after
    // an earlier device, because nngxDeAllocate never does.
    smuiCurVRAMA = reinterpret_cast<uintptr_t>(platform::GpuGetVramStartAddr(platform::kGpuArea_VramA));
    smuiCurVRAMB = reinterpret_cast<uintptr_t>(platform::GpuGetVramStartAddr(platform::kGpuArea_VramB));
    smuiVRAMAEnd = reinterpret_cast<uintptr_t>(platform::GpuGetVramEndAddr(platform::kGpuArea_VramA));
    smuiVRAMBEnd = reinterpret_cast<uintptr_t>(platform::GpuGetVramEndAddr(platform::kGpuArea_VramB));
    // Syncs left over from an earlier device would shorten the first waits.
    while (sVSyncSema.WaitFor(0)) {
    }
    // Registered after the semaphore is drained, so that no sync of this device is thrown away
    // with the old ones.
    platform::GpuSetVSyncCallback(platform::kGpuDisplay_UpperLeft, VSyncCallback);
    platform::GpuSetDisplayMode(platform::kGpuDisplayMode_Mono);
}

void GRDeviceMgr::StartRecording(GRCmdBuffer* buffer) {
    // BeginRecording comes first, so the buffer is published as active only once it can take
    // commands.
    buffer->BeginRecording();
    GRCmdBufferMgr::mspActiveCmdBuffer = buffer;
}

void GRDeviceMgr::WriteRenderTargets(GRCmdBuffer* buffer) {
    GRCmdCache& cache = buffer->GetCache();
    // The cache takes physical addresses, while the target structures keep host addresses for the
    // copy commands.
    cache.SetColorBuffer({platform::GpuGetPhysicalAddr(mColorTarget.pAddress), mColorTarget.uiWidth,
                          mColorTarget.uiHeight, mColorTarget.uiFormat});
    cache.SetDepthBuffer({platform::GpuGetPhysicalAddr(mDepthTarget.pAddress), mDepthTarget.uiWidth,
                          mDepthTarget.uiHeight, mDepthTarget.uiFormat});
}

void GRDeviceMgr::InitResources() {
    mpFrameCmdBuffer = gpCmdBufferMgrPtr->CreateCmdBuffer(kFrameBufferBytes, kFrameBufferRequests, true);
    mpUpperHUDCmdBuffer = gpCmdBufferMgrPtr->CreateCmdBuffer(kFrameBufferBytes, kHUDBufferRequests, true);
    if (!mpFrameCmdBuffer || !mpUpperHUDCmdBuffer) VK_FATAL(0xD8A0A102u, "cannot create the frame command buffers");
    mpFrameCmdBuffer->SetMainFrame(true);
    // Recording has to be open before the render targets are made: InitRenderTargets writes them
    // only into an active buffer.
    StartRecording(mpFrameCmdBuffer);

    platform::GpuGlGenFramebuffers(1, &muiFramebuffer);
    platform::GpuGlBindFramebuffer(platform::kGlFramebuffer, muiFramebuffer);

    // One call fills the whole 3 x 3 table row by row, so the first three names belong to display
    // 0.
    platform::GpuGenDisplaybuffers(kDisplayCount * kBuffersPerDisplay, &muiDisplayBuffers[0][0]);
    for (unsigned d = 0; d < kDisplayCount; ++d) {
        platform::GpuActiveDisplay(kDisplays[d].id);
        for (unsigned b = 0; b < kBuffersPerDisplay; ++b) {
            platform::GpuBindDisplaybuffer(muiDisplayBuffers[d][b]);
            // Storage goes to the display buffer bound just above, on the display made active
            // before it.
            if (!platform::GpuDisplaybufferStorage(platform::kGpuFormat_RGB8, kDisplays[d].width, kDisplays[d].height,
                                                   kDisplays[d].areas[b])) {
                VK_FATAL(0xD8A0A103u, "cannot allocate a display buffer");
            }
        }
    }
    InitRenderTargets();

    uint8_t* a = platform::GpuGetVramStartAddr(platform::kGpuArea_VramA);
    uint8_t* b = platform::GpuGetVramStartAddr(platform::kGpuArea_VramB);
    // Both banks are filled with zero by one command, queued ahead of switching the displays on so
    // that old memory contents are not what they start with.
    platform::GpuAddMemoryFillCommand(a, platform::kVramBankSize, 0, 32, b, platform::kVramBankSize, 0, 32);
    platform::GpuRunCmdlist();
    platform::GpuStartLcdDisplay();

    mpFrameCmdBuffer->SetVShaderConstantF(0, kShaderConstant0, 1);
    platform::GpuGlClear(platform::kGlDepthBufferBit);
    platform::GpuGlGetError();
    // Set last, because Flip and both copy methods return at once while it is false, and Terminate
    // releases the resources only when it is true.
    mbInitialized = true;
    VK_LOG("render", "device ready: VRAM A %zu bytes used, VRAM B %zu",
           size_t(smuiCurVRAMA - reinterpret_cast<uintptr_t>(a)), size_t(smuiCurVRAMB - reinterpret_cast<uintptr_t>(b)));
}

void GRDeviceMgr::InitRenderTargets() {
    mColorTarget = {kTargetWidth, kTargetHeight, 0,
                    static_cast<uint8_t*>(nngxAllocate(platform::kGpuArea_VramA, platform::kGpuPurpose_RenderBuffer, 0, kTargetBytes)), 4};
    mDepthTarget = {kTargetWidth, kTargetHeight, 3,
                    static_cast<uint8_t*>(nngxAllocate(platform::kGpuArea_VramB, platform::kGpuPurpose_RenderBuffer, 0, kTargetBytes)), 4};
    if (GRCmdBufferMgr::mspActiveCmdBuffer) WriteRenderTargets(GRCmdBufferMgr::mspActiveCmdBuffer);
    const uint32_t w = mColorTarget.uiWidth, h = mColorTarget.uiHeight;
    // For the 256 x 512 target this is 8 x 128 x 256 = 262,144 bytes.
    const uint32_t quarter = 8 * (w / 2) * (h / 2);
    // One full copy of 524,288 bytes, then the larger of a second copy plus the quarter-size part
    // (786,432) and that part alone: 1,310,720 bytes in all.
    const uint32_t size = 4 * w * h + (4 * w * h + quarter > quarter ? 4 * w * h + quarter : quarter);
    void* area = nngxAllocate(platform::kGpuArea_VramA, platform::kGpuPurpose_RenderBuffer, 0, size);
    GRRenderPostEffects::smuiRTCopy = platform::GpuGetPhysicalAddr(area);
    // The second region starts right behind the full copy, 524,288 bytes in.
    GRRenderPostEffects::smuiRTAddr = GRRenderPostEffects::smuiRTCopy + 4 * w * h;
}

void GRDeviceMgr::Flip() {
    if (!mbInitialized) return;
    GRCmdBuffer* f = mpFrameCmdBuffer;
    // 1. Close the frame recorded last.
    f->WriteDirtyStates(false);
    // Flushed after the pending states are written, so that they belong to the requests Fold
    // counts.
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    f->SetRecording(false);
    f->GetCurrentCmdList().Fold();

    // 2. Wait for the GPU to finish the list started by the previous flip.
    const uint32_t bound = GRCmdList::smuiBoundCmdList;
    // The other parity's list 0 stands for its whole recording since it was folded, so waiting on
    // it covers the entire previous frame. It is cleared only once the GPU is done with it.
    GRCmdList::Bind(f->GetCmdList(f->GetParity() ^ 1).GetCmdList(0));
    platform::GpuWaitCmdlistDone();
    platform::GpuClearCmdlist();
    platform::GpuGlGetError();
    GRCmdList::Bind(bound);

    // 3. A playing movie may hold the frame back so that its decoding thread gets the processor.
    if (gpMovieMgr) {
        // Measured from step 5 of the previous flip. The first movie that returns true ends the
        // search.
        const float elapsed = mFrameTimer.ElapsedSeconds();
        for (unsigned m = 0; m < MVMovieMgr::kMaxMovies; ++m) {
            MVMovie* movie = gpMovieMgr->GetMovie(m);
            if (movie && movie->MoviePreVSync(elapsed)) break;
        }
    }
    // 4. Two vertical syncs; a frame that took longer finds them counted already.
    muiLastFlipWaits = 0;
    for (int i = 0; i < 2; ++i) {
        // A sync already counted is taken without blocking. If one sync passed during the frame,
        // the first turn takes it, the second waits, and muiLastFlipWaits ends at 1.
        if (sVSyncSema.WaitFor(0)) continue;
        ++muiLastFlipWaits;
        platform::GpuVSyncStall();
        sVSyncSema.WaitFor(0xFFFFFFFFu);
    }
    // 5.
    mFrameTimer.Start();
    // 6. The HOME menu noticed at the previous flip.
    if (mbHomePending) {
        VK_LOG("render", "flip: HOME menu");
        // Called one flip after the request was noticed: the list closed above sets the whole GPU
        // state, so starting it in step 8 restores that state after the menu.
        if (gpEngineMgrPtr) gpEngineMgrPtr->ProcessHomeButton();
        mbHomePending = 0;
    }
    // 7. Show the buffers written two frames ago.
    const unsigned shown = (muiDisplayBufferIndex + 2u) % 3u;
    // With index 0, the frame just closed writes buffer 0, buffer 2 holds the frame whose list was
    // waited for in step 2, and the next frame will write buffer 1. The buffer shown is therefore
    // complete and not a target of the coming list.
    for (unsigned d = 0; d < kDisplayCount; ++d) {
        platform::GpuActiveDisplay(kDisplays[d].id);
        platform::GpuBindDisplaybuffer(muiDisplayBuffers[d][shown]);
    }
    platform::GpuSwapBuffers(platform::kGpuDisplay_Both);
    platform::GpuGlGetError();
    // 8. Start the closed list unless the application is being closed.
    const bool run = !platform::AppletIsCloseOrdered() && !platform::AppletIsWokenByCancel();
    // Has to precede StartRecording, which reopens the same buffer object for the next frame.
    gpCmdBufferMgrPtr->Flip(run);
    VK_LOG("render", "flip: shows buffer %u, waited %u vsync(s), list %s", shown, muiLastFlipWaits,
           run ? "started" : "not started (closing)");
    // 9. Open the new frame list.
    StartRecording(f);
    // 10. A HOME request: the list of this frame sets the whole GPU state again.
    if (gpEngineMgrPtr && (gpEngineMgrPtr->GetHomeFlags() & KNEngineMgrImp::kHomeFlag_Accepted) && !mbHomePending) {
        VK_LOG("render", "flip: HOME request noticed");
        mbHomePending = 1;
        // The cached state is dropped first; the defaults, the targets and the shader constant
        // that InitResources set only once are then recorded afresh.
        f->GetCache().Invalidate();
        GRCmdBufferMgr::InitDefaultStates(f);
        WriteRenderTargets(f);
        f->SetVShaderConstantF(0, kShaderConstant0, 1);
    }
    // 11. Scratch buffers: the next parity's frame has completed.
    if (mpDeviceScratch[muiScratchParity]) mpDeviceScratch[muiScratchParity]->FlushCache();
    // From here the parity names the pair last filled two frames ago, so resetting it does not
    // disturb data of the list just started.
    muiScratchParity ^= 1;
    if (mpMainScratch[muiScratchParity]) mpMainScratch[muiScratchParity]->Reset();
    if (mpDeviceScratch[muiScratchParity]) mpDeviceScratch[muiScratchParity]->Reset();
    // 12.
    muiDisplayBufferIndex = uint8_t((muiDisplayBufferIndex + 1) % 3);
}

float GRDeviceMgr::GetStereoFactor() const { return platform::GpuGet3DSliderValue() * mfDepthSliderSensitivity; }

void GRDeviceMgr::UpdateStereoDisplay() {
    muiStereoFlags = platform::GpuIsStereoVisionAllowed() ? uint8_t(muiStereoFlags | kStereo_Allowed)
                                                           : uint8_t(muiStereoFlags & ~kStereo_Allowed);
    const bool requested = (muiStereoFlags & kStereo_Requested) != 0;
    const bool set = (muiStereoFlags & kStereo_ModeSet) != 0;
    // The mode is switched only when request and mode differ. Permission is merely recorded in its
    // flag and does not take part in this choice.
    if (requested == set) return;
    if (requested) {
        platform::GpuSetDisplayMode(platform::kGpuDisplayMode_Stereo);
        muiStereoFlags |= kStereo_ModeSet;
    } else {
        platform::GpuSetDisplayMode(platform::kGpuDisplayMode_Mono);
        muiStereoFlags &= uint8_t(~kStereo_ModeSet);
    }
}

void GRDeviceMgr::SetupScreen() {
    const uint32_t clear = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetClearColor(gpGraphicsMgrPtr->GetCurrentScreen()) : 0;
    // Rotates the colour left by 8 bits, moving the top byte to the bottom: 0xFF102030 becomes
    // 0x102030FF.
    GRRenderer::ClearDepthAndColor(BURect(0.0f, 0.0f, 1.0f, 1.0f), (clear << 8) | (clear >> 24), 1.0f);
}

void GRDeviceMgr::UpperHUDCmdBufBegin() {
    GRCmdBuffer* h = mpUpperHUDCmdBuffer;
    StartRecording(h);
    // This list cannot count on state left by the frame's list, so it starts from an invalid cache
    // and sets defaults and targets itself.
    h->GetCache().Invalidate();
    GRCmdBufferMgr::InitDefaultStates(h);
    WriteRenderTargets(h);
}

void GRDeviceMgr::UpperHUDCmdBufEnd() {
    mpUpperHUDCmdBuffer->EndRecording();
    // No buffer is active until another is published; meanwhile CopyRBToTexture does nothing and
    // CopyRBToDB skips the state write.
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
}

void GRDeviceMgr::CopyRBToDB(unsigned display) {
    if (!mbInitialized || display >= kDisplayCount) return;
    // Pending states and draws must be in the list before the transfer, or the copy would miss
    // them.
    if (GRCmdBuffer* a = GRCmdBufferMgr::mspActiveCmdBuffer) a->WriteDirtyStates(false);
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    platform::GpuActiveDisplay(kDisplays[display].id);
    platform::GpuBindDisplaybuffer(muiDisplayBuffers[display][muiDisplayBufferIndex]);
    uint8_t* dst = platform::GpuGetDisplaybufferAddress();
    // The target is 256 wide and the display 240, so 16 columns are skipped. Pixels lie in tiles 8
    // rows high, which makes the offset 16 x 4 x 8 = 512 bytes.
    const uint8_t* src = mColorTarget.pAddress + (mColorTarget.uiWidth - 240u) * mColorTarget.uiBytesPerPixel * 8u;
    platform::GpuAddB2LTransferCommand(src, mColorTarget.uiWidth, mColorTarget.uiHeight, skuiColFmt[mColorTarget.uiFormat],
                                       dst, 240, kDisplays[display].height, platform::kGpuFormat_RGB8,
                                       platform::kGpuAntiAliasNone, false, 8);
    platform::GpuGlGetError();
}

void GRDeviceMgr::CopyRBToTexture(GRTexture* texture, const BURect& rect) {
    GRCmdBuffer* a = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!mbInitialized || !texture || !a) return;
    // Fractions are cut off, so a rectangle less than one pixel wide or high counts as empty and
    // is refused below.
    const uint32_t w = uint32_t(rect.width), h = uint32_t(rect.height);
    const uint32_t W = NextPowerOfTwo(w), H = NextPowerOfTwo(h);
    const uint32_t bpp = mColorTarget.uiBytesPerPixel, tw = mColorTarget.uiWidth, th = mColorTarget.uiHeight;
    // The target holds the rectangle turned: its height along the target's width.
    if (w == 0 || h == 0 || h > tw || w > th || W > th || H > tw) {
        VK_LOG("render", "copy to texture: %ux%u does not fit the %ux%u target", w, h, th, tw);
        return;
    }
    // 1. The first copy lands turned, as the target holds it.
    texture->SetSize(uint16_t(H), uint16_t(W));
    // 2.-3. The rectangle's columns of the target, tile row by tile row.
    a->WriteDirtyStates(false);
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    // For a 400 x 240 rectangle each tile row copies 7,680 bytes and skips 512 on both sides;
    // 384,000 bytes in total make 50 tile rows, or 400 pixels.
    platform::GpuAddBlockImageCopyCommand(mColorTarget.pAddress + (tw - h) * bpp * 8, h * bpp * 8, (tw - h) * bpp * 8,
                                          texture->GetData(), h * bpp * 8, (H - h) * bpp * 8, w * h * bpp);
    platform::GpuGlGetError();
    // 4. Draw at the texture's size.
    GRCmdCache& cache = a->GetCache();
    // The resolve draws over the target itself, so what the camera left there is gone afterwards.
    // The size check above ensures that W x H pixels fit in its memory.
    cache.SetFramebufferSize(W, H);
    cache.SetViewport({0, 0, W, H});
    cache.SetScissor(true, {0, 0, W, H});
    // 5.
    GRRenderer::PrepareResolve(texture, rect);
    a->WriteDirtyStates(false);
    platform::GpuFlush3DCommand();
    platform::GpuGlGetError();
    // 6. The resolved texels back in one piece.
    texture->SetSize(uint16_t(W), uint16_t(H));
    // The framebuffer was exactly W wide, so the rows lie without gaps and one copy without skips
    // takes them all.
    platform::GpuAddBlockImageCopyCommand(mColorTarget.pAddress, 0, 0, texture->GetData(), 0, 0, W * H * bpp);
    platform::GpuGlGetError();
    // 7.
    cache.SetViewport({0, 0, tw, th});
    cache.SetScissor(true, {0, 0, tw, th});
    cache.SetFramebufferSize(tw, th);
}

void GRDeviceMgr::Terminate() {
    if (mbInitialized) {
        GRCmdBuffer* f = mpFrameCmdBuffer;
        const uint32_t bound = GRCmdList::smuiBoundCmdList;
        // The GPU may still be running the previous list, which uses the buffers deleted below, so
        // it has to finish first.
        GRCmdList::Bind(f->GetCmdList(f->GetParity() ^ 1).GetCmdList(0));
        platform::GpuWaitCmdlistDone();
        platform::GpuClearCmdlist();
        GRCmdList::Bind(bound);

        platform::GpuDeleteDisplaybuffers(kDisplayCount * kBuffersPerDisplay, &muiDisplayBuffers[0][0]);
        platform::GpuGlDeleteFramebuffers(1, &muiFramebuffer);
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        gpCmdBufferMgrPtr->DestroyCmdBuffer(mpFrameCmdBuffer);
        gpCmdBufferMgrPtr->DestroyCmdBuffer(mpUpperHUDCmdBuffer);
        mpFrameCmdBuffer = mpUpperHUDCmdBuffer = nullptr;
        mbInitialized = false;
    }
    // Runs even when InitResources never did, since InitLib alone starts the library. The command
    // buffers go before it because their lists belong to the library.
    platform::GpuFinalize();
    platform::GpuGlGetError();
    for (unsigned p = 0; p < 2; ++p) {
        delete mpMainScratch[p];
        delete mpDeviceScratch[p];
        mpMainScratch[p] = mpDeviceScratch[p] = nullptr;
    }
    // List names end with the library, so the record must not carry one over to a later device.
    GRCmdList::smuiBoundCmdList = 0;
    VK_LOG("render", "device terminated");
}
