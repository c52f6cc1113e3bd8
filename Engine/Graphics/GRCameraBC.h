// GRCameraBC: the platform-independent model of a render camera: the camera and projection
// matrices copied every frame from its game camera, the six world-space clip planes, the
// viewport and render-camera mask, the light lists the lights manager fills, and the camera
// manager's bookkeeping (handle, slots, release countdown, camera tree).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BURect.h"
#include "Engine/Graphics/GRLightsMgr.h"

class GOCamera;

enum CameraTypes_e : uint8_t {
    kCameraType_Main = 0,
    kCameraType_Texture = 3,
    kCameraType_HUD = 5,
    kCameraType_Any = 6,  // search filter only
};

// Main thread.
class GRCameraBC {
public:
    static constexpr uint32_t kFlag_Perspective = 0x1;
    static constexpr uint32_t kFlag_Active = 0x10000000;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr float sfEpsilon = 0.0001f;
    // Game camera mode flags read here.
    static constexpr uint32_t kCamMode_Ortho = 0x8;
    static constexpr uint32_t kCamMode_Stereo = 0x40;
    static constexpr uint32_t kCamMode_Zoom = 0x80;

    GRCameraBC();
    virtual ~GRCameraBC() = default;
    GRCameraBC(const GRCameraBC&) = delete;
    GRCameraBC& operator=(const GRCameraBC&) = delete;
    // GPU matrices of the projection (stereo or mono); nothing here.
    virtual void SetupParallaxMatrices() {}
    virtual void SetupNormalMatrices() {}

    // Pulls the game camera's placement and lens; false when it is not active.
    bool UpdateBaseCamera();
    void SetPerspective(float fov, float aspect, float nearDistance, float farDistance);
    // Builds the perspective projection (near to depth 0, far to 1 along the forward axis),
    // then SetPerspective.
    void SetPerspectiveProjection(float fov, float aspect, float nearDistance, float farDistance);
    // Orthographic planes of the box (-w/2, -h/2, near) .. (w/2, h/2, far); no GPU matrices.
    void SetOrtho(const BURect& rect, float nearDistance, float farDistance);
    // Replaces the camera matrix; without force, rows (first three values) are copied only
    // when they moved by more than sfEpsilon (sum of absolute differences).
    void SetViewMatrix(const BUMatrix& matrix, bool force);
    // Six planes (far, near, left, right, bottom, top; normals out) from inverse(camera) x
    // projection; in stereo the side planes come from the eye clip matrices (column form).
    static void ComputeClipPlane(const BUMatrix* camera, const BUMatrix* projection, BUPlane* planes, bool stereo,
                                 const BUMatrix* leftEye, const BUMatrix* rightEye);
    // First child / next sibling of that type (kCameraType_Any matches all), or null.
    GRCameraBC* GetChild(CameraTypes_e type) const;
    GRCameraBC* GetSibling(CameraTypes_e type) const;

    GOCamera* mpGameCamera = nullptr;
    BURect mViewport;
    BUMatrix mCameraMatrix;
    BUMatrix mProjection;
    BUMatrix mLeftEyeClip;
    BUMatrix mRightEyeClip;
    BUPlane maPlanes[12];
    uint32_t muiPlaneCount = 0;
    float mfFov = 0.0f;
    float mfAspect = 1.0f;
    float mfNear = 0.2f;
    float mfFar = 20.0f;
    uint32_t muiRenderCamMask = 0xFFFFFFFFu;
    BUVector3 mvPosition{0.0f, 0.0f, 0.0f};
    uint32_t muiFlags = 0;
    uint32_t muiHandle = kNone;
    uint32_t muiClipCamHandle = 0;
    float mfLODResetDistanceSq = 500.0f;
    uint32_t muiSlot = kNone;
    uint32_t muiRenderIdx = kNone;
    uint8_t mucType = kCameraType_Main;
    GRCameraBC* mpParent = nullptr;
    GRCameraBC* mpFirstChild = nullptr;
    GRCameraBC* mpNextSibling = nullptr;
    uint32_t muiReleaseCountdown = 5;
    // The lights it may show this frame (the lights manager fills them before it draws).
    GRCameraLights mLights;
};
