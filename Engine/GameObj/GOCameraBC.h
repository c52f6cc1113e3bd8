// GOCameraBC (object type 261): the portable part of a camera object: the view settings of one
// camera placed in a level or made by copying (field of view, aspect ratio, clip planes,
// stereo settings, target screen and viewport).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Screens.h"

class RZResource;
struct CMChunkGOCamera;

// A rectangle by its edges: left, top, right, bottom.
struct GOCameraRect {
    float fLeft;
    float fTop;
    float fRight;
    float fBottom;
};

// Main thread, except while a package loading thread builds the camera.
class GOCameraBC : public GOGameObj {
public:
    // Camera flag: the target screen or the view rectangle changed (the render camera rebuilds
    // its setup and clears it).
    static constexpr uint32_t kCameraFlag_SetupChanged = 0x10000000;
    // Stored aspect ratio meaning "follow the screen's".
    static constexpr float kFollowScreenAspect = -1.0f;

    // Field of view pi/2, aspect following the screen, near 0.2, far 20, eye separation 0.03,
    // focal distance 3, view rectangles (0, 0, 1, 1), pixel viewport of the upper screen,
    // flags 0, render camera mask -1, level-of-detail reset distance 500, upper screen.
    explicit GOCameraBC(uint32_t identifier);
    // Releases the colorization textures.
    ~GOCameraBC() override;

    // Width and height in pixels of a screen (400 x 240 upper, 320 x 240 lower).
    static void GetScreenSize(uint8_t screen, float& width, float& height);

    // Takes flags, near, far, screen and field of view from the record: near only when above
    // 0, far only when above 0 and above the new near; a new screen sets
    // kCameraFlag_SetupChanged. Loading thread.
    void Load(const CMChunkGOCamera& record);

    // The stored ratio, or the camera's screen's while it follows the screen.
    float GetAspectRatio() const;
    // Stores "follow the screen" when r equals the screen's ratio, else r.
    void SetAspectRatio(float r);
    // Pixel viewport = view rectangle scaled by the camera's screen size.
    void RenderUpdate();

    float GetFieldOfView() const { return mfFieldOfView; }
    void SetFieldOfView(float fov) {
        mfFieldOfView = fov;
        TouchState();
    }
    float GetNear() const { return mfNear; }
    float GetFar() const { return mfFar; }
    void SetNearFar(float nearDistance, float farDistance) {
        mfNear = nearDistance;
        mfFar = farDistance;
        TouchState();
    }
    float GetEyeSeparation() const { return mfEyeSeparation; }
    float GetFocalDistance() const { return mfFocalDistance; }
    uint32_t GetCameraFlags() const { return muiCameraFlags; }
    void SetCameraFlags(uint32_t flags) {
        muiCameraFlags = flags;
        TouchState();
    }
    uint32_t GetRenderCamMask() const { return muiRenderCamMask; }
    void SetRenderCamMask(uint32_t mask) { muiRenderCamMask = mask; }
    float GetLODResetDistanceSq() const { return mfLODResetDistanceSq; }
    void SetLODResetDistanceSq(float d2) { mfLODResetDistanceSq = d2; }
    void SetEyeSeparation(float s) { mfEyeSeparation = s; }
    void SetFocalDistance(float d) { mfFocalDistance = d; }
    // Handle of the object whose view clips this camera's drawing (-1: the camera itself).
    GameObjHandle GetClipCam() const { return mhClipCam; }
    void SetClipCam(GameObjHandle clip) { mhClipCam = clip; }
    uint8_t GetScreen() const { return mucScreen; }
    // The HUD window this camera leaves out of its drawing: stored with its two flags; the
    // window counts only while `on` (a picture-in-picture lens skips the frame it renders into).
    void SetDrawMask(uint32_t window, bool flag, bool on) {
        muiDrawMaskWindow = window;
        mbDrawMaskFlag = flag;
        mbDrawMaskOn = on;
    }
    // The window left out (-1 when the mask is off or none was set).
    uint32_t GetDrawMaskWindow() const { return mbDrawMaskOn ? muiDrawMaskWindow : 0xFFFFFFFFu; }
    bool GetDrawMaskFlag() const { return mbDrawMaskFlag; }
    // Changes the target screen (sets kCameraFlag_SetupChanged when it differs).
    void SetScreen(uint8_t screen);
    const GOCameraRect& GetViewRect() const { return mViewRect; }
    // Sets the view rectangle (fractions of the screen) and kCameraFlag_SetupChanged.
    void SetViewRect(const GOCameraRect& rect);
    const GOCameraRect& GetPixelViewport() const { return mPixelViewport; }
    // The zoom rectangle (the second rectangle, fractions of the view) used with kCamMode_Zoom.
    const GOCameraRect& GetZoomRect() const { return mSecondRect; }
    void SetZoomRect(const GOCameraRect& rect) { mSecondRect = rect; }
    // Colorization textures of the two eyes (referenced; null when none).
    RZResource* GetColorizationTexture(uint32_t eye) const { return eye < 2 ? mapColorization[eye] : nullptr; }
    // Takes a reference on the texture, releasing the previous one.
    void SetColorizationTexture(uint32_t eye, RZResource* texture);

protected:
    // Copies what a copy takes over (rectangles, viewport, flags, aspect, field of view,
    // near and far, colorization textures with a reference each) into target.
    void CopyBC(GOCameraBC* target) const;

private:
    float mfFieldOfView;
    float mfAspectRatio;
    float mfNear;
    float mfFar;
    float mfEyeSeparation;
    float mfFocalDistance;
    RZResource* mapColorization[2];
    GOCameraRect mViewRect;
    GOCameraRect mSecondRect;
    GOCameraRect mPixelViewport;
    uint32_t muiCameraFlags;
    uint32_t muiRenderCamMask;
    float mfLODResetDistanceSq;
    uint8_t mucScreen;
    GameObjHandle mhClipCam = 0xFFFFFFFFu;
    uint32_t muiDrawMaskWindow = 0xFFFFFFFFu;
    bool mbDrawMaskFlag = false;
    bool mbDrawMaskOn = false;
};
