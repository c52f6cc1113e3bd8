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
struct ShadowMapParams {
    uint32_t auiWords[8];
};

// Projects a world point through a camera (the core of WorldToScreen, shared with the
// benchmark): x, y in 0..1 (y downward), z the projected depth. `unclamped` keeps x and y
// outside -1..1 in projection space.
void GLAPICameraProject(const GOCamera& camera, const BUVector3& point, bool unclamped, BUVector3& result);

#define VK_API_SERVICE Camera
#include "Engine/GameLogic/GLAPITableDecl.h"
