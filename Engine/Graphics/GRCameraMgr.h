// The render camera manager: creates the render camera of a game camera made render camera 0
// or 1 or a render-to-texture camera, keeps the cameras in sixteen slots addressed by
// handles, updates them once per frame, sorts them per screen, fills the clip cameras and
// deletes released cameras some updates later so that command lists in flight never see a
// deleted camera.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRCameraBC.h"

class GRCamera;
class GRClipCam;
class GOCamera;
class BURect;

// Constructed last of all managers by the engine manager, main thread.
class GRCameraMgr {
public:
    static constexpr unsigned kMaxDrawCameras = 16;
    static constexpr unsigned kSlots = 16;
    static constexpr unsigned kReleaseSlots = 24;
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

    // Restarts the level-of-detail fades of every 3D object for a render index; set by the
    // 3D-object code (null: nothing to reset).
    using ResetTransitionsFn = void (*)(unsigned renderIdx);
    static ResetTransitionsFn spfnResetTransitions;
    static void ResetTransitions(unsigned renderIdx) {
        if (spfnResetTransitions) spfnResetTransitions(renderIdx);
    }

    GRCameraMgr();
    ~GRCameraMgr();
    GRCameraMgr(const GRCameraMgr&) = delete;
    GRCameraMgr& operator=(const GRCameraMgr&) = delete;

    // Handle (slot << 16 | serial) of a new camera, or -1. Type 0 takes slot index (which
    // must be free), other types slot 1, 0 or the first free from 2.
    uint32_t AllocCam(unsigned index, CameraTypes_e type, unsigned texture, const BURect* rect);
    // Releases the camera and its children: deleted by the sixth update from now.
    void FreeCam(uint32_t handle);
    // Runs the release queue; forced deletes every queued camera (termination).
    void FreeCameras(bool force);
    void SetRenderCam(GOCamera* camera, unsigned index);
    // Render index of the new texture camera, or -1; texture -1 removes the camera's one.
    uint32_t SetTextureCam(GOCamera* camera, uint32_t texture, const BURect* rect);
    void RemoveRenderCam(const GOCamera* camera);
    GRCamera* FindGRCamera(const GOCamera* camera, CameraTypes_e type) const;
    uint32_t GetRenderCamIdx(uint32_t handle) const;
    GRCamera* GetCamera(uint32_t handle) const;
    GOCamera* GetRenderGameCamera(unsigned index) const { return index < 2 ? mapRenderGameCams[index] : nullptr; }
    uint32_t GetCameraCount() const { return muiCameraCount; }
    uint32_t GetReleasedCount() const { return muiReleasedCount; }
    uint32_t GetMainClipCamMask() const { return muiMainClipCamMask; }

    // Per-frame: release queue, updates, sort, clip.
    void UpdateCameras();
    void SortCameras();
    void SortCameraChildren(unsigned screen, GRCameraBC* camera, unsigned& count);
    void Clip();
    // Fills a clip camera from a render camera (planes, eye, reference point, direction,
    // distance scale, view-projection, mask).
    static void FillClipCam(const GRCameraBC& camera, GRClipCam& clip);

    // The cameras drawn on a screen (0 upper, 1 lower) this frame, in order.
    GRCamera** GetDrawList(unsigned screen) { return mpDrawList[screen & 1]; }
    unsigned GetDrawCount(unsigned screen) const { return muiDrawCount[screen & 1]; }
    // Tools and tests that draw cameras of their own: appends to a screen's list (false when
    // it holds 16). The sort leaves such lists alone while the manager holds no camera.
    bool AddDrawCamera(unsigned screen, GRCamera* camera);
    void ClearDrawLists();

private:
    struct HandleSlot {
        uint32_t uiSerial;
        GRCamera* pCamera;
    };
    GRCamera* FirstLinked(const GOCamera* camera) const;
    bool RemoveTextureGameCam(const GOCamera* camera);
    void Release(GRCamera* camera);
    void Append(unsigned screen, GRCameraBC* camera, unsigned& count);

    HandleSlot maHandles[kSlots];
    uint32_t muiFreeHandles = kSlots;
    GRCamera* mapCameras[kSlots] = {};
    uint32_t muiCameraCount = 0;
    GOCamera* mapRenderGameCams[2] = {};
    uint32_t muiMainClipCamMask = 0;
    GOCamera** mppTextureGameCams = nullptr;
    uint32_t muiTextureCount = 0;
    uint32_t muiTextureCapacity = 0;
    GRCamera* mpDrawList[2][kMaxDrawCameras] = {};
    unsigned muiDrawCount[2] = {};
    // Released cameras waiting for deletion; grows past 24 rather than losing one.
    GRCamera** mppReleased = nullptr;
    uint32_t muiReleasedCapacity = 0;
    uint32_t muiReleasedCount = 0;
};

// Static storage of the camera manager and its published pointer.
extern unsigned char guiCameraMgrBuf[];
extern GRCameraMgr* gpCameraMgrPtr;
