// Facade table APICamera, reached by game code through gpAPICamera: clip planes, lens, view
// rectangle, render-camera slots, projection of world points to the screen, frustum tests,
// level-of-detail transitions and the post effects a camera keeps (fog, bloom, halo). The
// other post effects and shadow maps have no effect on this console. Slots: Tables/APICamera.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Screens.h"

struct GetObjParams;
using ResourceHandle = uint32_t;

// Projection modes of SetMode; any other value leaves the camera perspective.
enum CamTypes_e : uint32_t {
    kCamType_Perspective = 0,
    kCamType_Ortho = 1,   // camera flag 0x8
    kCamType_Stereo = 2,  // camera flag 0x40
    kCamType_Zoom = 3,    // camera flag 0x80
};

// Records of the post effects and shadow-map settings this console does not draw: the entries
// accept and ignore them.
struct PostFx_MotionBlur {
    uint32_t auiWords[8];
};
struct PostFx_RadialBlur {
    uint32_t auiWords[8];
};
struct PostFx_HeatVision {
    uint32_t auiWords[8];
};
struct PostFx_HeatHaze {
    uint32_t auiWords[8];
};
struct PostFx_DOF {
    uint32_t auiWords[8];
};
struct PostFx_Colorization {
    uint32_t auiWords[8];
};
struct PostFx_FishEye {
    uint32_t auiWords[8];
};
struct PostFx_EdgeFilter {
    uint32_t auiWords[8];
};
struct PostFx_Grain {
    uint32_t auiWords[8];
};
struct PostFx_CameraMotionBlur {
    uint32_t auiWords[8];
};
// A camera's shadow-map settings as the game fills them (accepted and ignored here).
struct ShadowMapSplit {
    float fStart;
    float fEnd;
};
struct ShadowMapParams {
    float fDistance = 90.0f;
    float fBias = 0.0001f;
    float fFilter = 2.0f;
    uint32_t uiSplitCount = 4;
    float fFadeRange = 50.0f;
    uint8_t ucEnabled = 1;
    ShadowMapSplit aSplits[4] = {{0.0f, 10.0f}, {8.0f, 25.0f}, {20.0f, 50.0f}, {40.0f, 100.0f}};
    uint8_t ucFlag = 0;
    float fMaxDistance = 100.0f;
    float fStrength = 0.8f;
    float fBlend = 0.2f;
};

// Projects a world point through a camera (the core of WorldToScreen, shared with the
// benchmark): x, y in 0..1 (y downward), z the projected depth. `unclamped` keeps x and y
// outside -1..1 in projection space.
void GLAPICameraProject(const GOCamera& camera, const BUVector3& point, bool unclamped, BUVector3& result);

#define VK_API_SERVICE Camera
#include "Engine/GameLogic/GLAPITableDecl.h"
