// Portable state of the graphics manager: the registries the passes consult, the screens, the
// render frame counter and the clear colours.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUArray.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Graphics/GRScreens.h"

class GO3dObj;
class GRDelayedDeletion;
class GROctree;
class GRScreenshotTexture;


// No virtual operations. Main thread unless a member says otherwise.
class GRGraphicsMgrBase {
public:
    static constexpr unsigned kScreenshotSlots = 32;
    static constexpr unsigned kMaxDomes = 16;
    static constexpr unsigned kMaxRenderFirst = 12;
    static constexpr unsigned kMaxPendingPostLoad = 4096;

    GRGraphicsMgrBase();
    ~GRGraphicsMgrBase();
    GRGraphicsMgrBase(const GRGraphicsMgrBase&) = delete;
    GRGraphicsMgrBase& operator=(const GRGraphicsMgrBase&) = delete;

    // Render-first objects: a handle is appended while fewer than 12 are held (no duplicate
    // test); removing takes out the first match and moves the later ones down.
    void AddRenderFirstObj(GameObjHandle handle);
    void RemoveRenderFirstObj(GameObjHandle handle);
    unsigned GetRenderFirstCount() const { return muiRenderFirstCount; }
    GameObjHandle GetRenderFirstObj(unsigned i) const { return i < muiRenderFirstCount ? mRenderFirst[i] : kInvalidGameObjHandle; }

    // Frames rendered so far: raised once per rendered frame right after the flip (not while
    // the quit countdown runs). Distinct from the engine's frame counter. Any thread.
    uint32_t GetRenderFrameCounter() const { return muiRenderFrameCounter.load(std::memory_order_acquire); }

    // Clear colour of a screen, 0x00RRGGBB (0 at construction).
    void SetClearColor(unsigned screen, uint32_t rgb) { muiClearColor[screen & 1] = rgb & 0xFFFFFFu; }
    uint32_t GetClearColor(unsigned screen) const { return muiClearColor[screen & 1]; }
    // The screen being recorded or chained.
    uint8_t GetCurrentScreen() const { return muiCurrentScreen; }
    uint32_t GetScreenWidth(unsigned screen) const { return muiScreenWidth[screen & 1]; }
    uint32_t GetScreenHeight(unsigned screen) const { return muiScreenHeight[screen & 1]; }
    float GetScreenAspectRatio(unsigned screen) const { return mfScreenAspect[screen & 1]; }

    unsigned GetDomeCount() const { return muiDomeCount; }
    uint32_t GetHaloedObjCount() const { return mHaloedObjs.GetCount(); }
    GRScreenshotTexture* GetScreenshot(unsigned slot) const { return slot < kScreenshotSlots ? mpScreenshots[slot] : nullptr; }
    GROctree* GetOctreeList() const { return mpOctreeList; }
    // While true, the engine lowers its load factor whatever the frame's work time.
    bool IsLoadReliefRequested() const { return mbLoadRelief != 0; }

protected:
    GROctree* mpOctreeList = nullptr;
    GRScreenshotTexture* mpScreenshots[kScreenshotSlots] = {};
    GameObjHandle mDomeHandles[kMaxDomes] = {};
    uint32_t muiDomePriorities[kMaxDomes] = {};
    unsigned muiDomeCount = 0;
    BUArray<GO3dObj*> mHaloedObjs;
    GameObjHandle mRenderFirst[kMaxRenderFirst] = {};
    unsigned muiRenderFirstCount = 0;
    BUCriticalSection mPostLoadCS;
    uint32_t muiPostLoad[kMaxPendingPostLoad] = {};
    unsigned muiPostLoadCount = 0;
    uint8_t muiCurrentScreen = kScreen_Upper;
    uint32_t muiScreenWidth[2] = {};
    uint32_t muiScreenHeight[2] = {};
    float mfScreenAspect[2] = {1.3333334f, 1.3333334f};
    GRDelayedDeletion* mpDelayedDeletion = nullptr;
    BUCriticalSection mDelayedDeletionCS;
    std::atomic<uint32_t> muiRenderFrameCounter{0};
    uint32_t muiClearColor[2] = {};
    uint8_t mbLoadRelief = 0;
};
