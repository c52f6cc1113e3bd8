// Facade table APIGraphics, reached by game code through gpAPIGraphics: the two screens and
// their clear colours, domes, display parameters, webs, texture choice and replacement,
// decals, light grids, clippable spheres, game-made motion trails, a cached ray test against
// the environment's render triangles, and screenshots. Slots: Tables/APIGraphics.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Graphics/GRClippingMgrBC.h"     // ClippableSphereHandle
#include "Engine/Graphics/GRGraphicsMgrBase.h"   // ScreenshotHandle
#include "Engine/Graphics/GROctreeProjection.h"  // GRVertex
#include "Engine/Graphics/GRWebBC.h"             // GRWebStringParams, GRWebLOD_e
#include "Engine/Resources/RZResource.h"
#include "Engine/Screens.h"

struct BUBox;
struct GetObjParams;
using EnvironmentHandle = uint32_t;

// Width and height of a texture.
struct TextureInfo {
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
};

// The display capabilities record (two words, always 0 here).
struct DisplayCaps {
    uint32_t auiWords[2] = {};
};

// A platform-neutral display description.
struct DisplayParams {
    static constexpr uint32_t kTag = 0x55AA0001u;
    static constexpr uint32_t kSize = 108;
    static constexpr GLRecordVersion kVersions[] = {{kSize, kSize}};
    DisplayParams() { ausSettings[0] = 1; }
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t uiWord = 0;
    uint16_t usUpperWidth = 0;   // filled by GetDisplayParameters only
    uint16_t usUpperHeight = 0;
    uint16_t ausSettings[36] = {};  // neither read nor written by the system
    float afAdjust[3] = {};         // held to -1 .. 1
    uint32_t uiWord2 = 0;
    uint32_t uiLast = 4689;
};
static_assert(sizeof(DisplayParams) == 108, "display description is 108 bytes");

// The environment triangles near a segment, gathered once for several ray tests.
struct GRRayIntersectionCache {
    GRVertex* pVertices = nullptr;
    uint16_t usCount = 0;
    uint16_t usCapacity = 0;
};
struct GRRayIntersectionIn {
    BUVector3 vOrigin;
    BUVector3 vDelta;
};
struct GRRayIntersectionOut {
    BUVector3 vPoint;
    BUVector3 vNormal;
};

#define VK_API_SERVICE Graphics
#include "Engine/GameLogic/GLAPITableDecl.h"
