// Portable state of the graphics manager: the registries the passes consult, the screens, the
// render frame counter and the clear colours.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Screens.h"

class BUMatrix;
class BURect;
class GO3dObj;
class GRCamera;
class GRDelayedDeletion;
class GROctree;
struct GRVertex;
class BURect;
class BUMatrix;
class GRScreenshotTexture;
class GRTexture;
class RZRefResourceProcessRequestThread;

// Slot index 0..31 of a screenshot; kNoScreenshot for none.
using ScreenshotHandle = uint32_t;
constexpr ScreenshotHandle kNoScreenshot = 0xFFFFFFFFu;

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

    // The near-plane rectangle (x, y, width, height) that a zoom rectangle (fractions of the
    // view) picks out of a perspective projection at distance nearDistance. zoom and out may be
    // the same rectangle. Any thread.
    static void GetScreenZoomRectFromProj(const BURect& zoom, const BUMatrix& projection, float nearDistance,
                                          BURect& out);

    unsigned GetDomeCount() const { return muiDomeCount; }
    // Domes, drawn in ascending priority (equal priorities in the order added). Adding a handle
    // already listed moves it; handles that no longer resolve are purged first; a 17th dome is
    // refused. The dome is placed at the origin. Removing an absent handle changes nothing.
    void AddDome(GameObjHandle handle, unsigned priority);
    void RemoveDomeWithHandle(unsigned handle);
    GameObjHandle GetDome(unsigned i) const { return i < muiDomeCount ? mDomeHandles[i] : 0; }
    // Haloed objects (3D flag 0x80000 while listed): adding a flagged object or removing an
    // unflagged one changes nothing; removal moves the last entry into the gap.
    void AddHaloedObj(GO3dObj* obj);
    void RemoveHaloedObj(GO3dObj* obj);
    // Writes the listed objects the camera sees (or sees behind an occluder, for halos that are
    // not depth-tested) within their clip distance (0: no limit) to out, which holds
    // GetHaloedObjCount() pointers; returns their number.
    unsigned GetVisibleHaloedObjs(GO3dObj** out, const GRCamera* camera) const;
    uint32_t GetHaloedObjCount() const { return mHaloedObjs.GetCount(); }
    // Puts an object at the head of the delayed-deletion list (under its lock). Any thread.
    void DelayedDelete(GRDelayedDeletion* object);
    // Deletes every listed object whose stamp lies more than `delay` rendered frames behind
    // the counter, holding the resource request thread's queue lock with its signals held
    // around the pass, so whatever the destructors queue wakes that thread once, afterwards.
    // The overload without a thread uses the resource manager's (none: no lock). Main thread.
    void UpdateDelayedDeletion(unsigned delay);
    void UpdateDelayedDeletion(unsigned delay, RZRefResourceProcessRequestThread* requests);
    // Objects in the delayed-deletion list (tests).
    unsigned GetDelayedDeletionCount();

    // A screenshot of the colour render target: pixels are the target's bytes as the GPU
    // stores them (RGBA8, format 0, 8x8 tiles), 256 texels wide, so size is 256 x height x 4
    // with height a multiple of 8 from 8 to 1024 (a 256 x 512 target is 524,288 bytes). The
    // pixels are copied into a texture in device memory. Returns the first free slot, or
    // kNoScreenshot when all 32 are taken, the pixels are null or size fits no such texture.
    ScreenshotHandle AddNewScreenshot(const unsigned char* pixels, unsigned size);
    // Frees a slot: its texture goes to delayed deletion. While the texture is still shown in
    // place of a resource (use count above 0) the slot stays taken and the release happens
    // when the last use ends. Handles of 32 and more, free slots and repeated releases do
    // nothing.
    void ReleaseScreenshot(ScreenshotHandle handle);
    // Shows / stops showing a screenshot in place of a texture: raises or lowers the use
    // count. Use returns the texture to show (null for a free or releasing slot).
    GRTexture* UseScreenshot(ScreenshotHandle handle);
    void UnuseScreenshot(ScreenshotHandle handle);
    GRScreenshotTexture* GetScreenshot(unsigned slot) const { return slot < kScreenshotSlots ? mpScreenshots[slot] : nullptr; }
    GROctree* GetOctreeList() const { return mpOctreeList; }
    // Environment octrees: pushed at the front of the list, a leaf of their box in the tree of
    // octrees, and clipped per camera. Registering twice or unregistering an octree not there
    // changes nothing; false when the clipping manager had no room.
    bool RegisterOctree(GROctree* octree);
    void UnregisterOctree(GROctree* octree);
    // Each registered octree's frame update: its material animations run while its package
    // exists and its pause mask is 0. Main thread.
    void UpdateOctrees(float dt);
    // Decal projection onto the registered octrees the volume's box touches (the projection's
    // results and ownership as GRProjectInOctrees gives them). Main thread.
    bool ProjectInOctrees(const BUVector3& position, const BUVector3& target, const BUVector3& up, float halfSize,
                          uint16_t& count, GRVertex*& vertices, uint16_t maxTriangles, uint32_t materialMask, bool keep);
    const BUDynBoundingVolumeTree<GROctree>& GetOctreeTree() const { return mOctreeTree; }
    // While true, the engine lowers its load factor whatever the frame's work time.
    bool IsLoadReliefRequested() const { return mbLoadRelief != 0; }

    // Values game code sets through the graphics facade: the global LOD distance factor, two
    // display adjustments (a change of the second raises the changed mark) and the screenshot
    // request for the next frame. Main thread.
    struct ScreenshotRequest {
        uint32_t uiKind = 0;
        bool bPending = false;
        GameObjHandle hObj = 0;
        uint16_t ausValues[2] = {};
        uint32_t uiCount = 0;
    };
    float mfGlobalLODDistanceFactor = 1.0f;
    float mafDisplayAdjust[2] = {};
    bool mbDisplayChanged = false;
    ScreenshotRequest mScreenshotRequest;

protected:
    GROctree* mpOctreeList = nullptr;
    BUDynBoundingVolumeTree<GROctree> mOctreeTree;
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
