// Facade table API3dObj, reached by game code through gpAPI3dObj: children, visibility, masks,
// fade and clip distances, geometry and hierarchy, levels of detail, instancing, opacity,
// halos, sub-models, shadows, bones, motion trails, material colours, swaps, distortion, 3D
// texts, material animations and colour keys. Slots: Tables/API3dObj.def.
#pragma once

#include <cfloat>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/Animation/ANMaterialAnim.h"  // MaterialAnimHandle
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"            // StringHandle
#include "Engine/Resources/RZGeometry.h"      // SubModelInfo
#include "Engine/Resources/RZResource.h"

struct GetObjParams;

// Accepted and ignored (this renderer draws no see-through environment).
struct SeeThroughEnvParams {
    static constexpr uint32_t kTag = 8;
    static constexpr GLRecordVersion kVersions[] = {{8, 8}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 8;
};

// The halo of an object: three flag bits, a colour and a value.
struct HaloParams {
    static constexpr uint32_t kTag = 3;
    static constexpr GLRecordVersion kVersions[] = {{28, 28}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 28;
    uint8_t aucFlags[3] = {};  // halo bits 0, 1 and 2
    uint8_t ucSpare = 0;
    float afColour[3] = {};  // 0 .. 1, kept as bytes
    float fValue = 1.0f;
};
static_assert(sizeof(HaloParams) == 28, "halo record is 28 bytes");

// The shadow an object casts and receives; flags and small enumerations are packed into the
// object's shadow flag word, the other fields copied into its shadow parameters.
struct Shadow3dObjParams {
    static constexpr uint32_t kTag = 5;
    static constexpr GLRecordVersion kVersions[] = {{84, 84}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 84;
    uint8_t bReceives = 0;
    uint8_t bCasts = 0;
    uint8_t ucOrientation = 1;  // 0, 1 or 2
    uint8_t ucSpare = 0;
    uint32_t uiWordA = 0;
    uint32_t uiWordB = 0;
    uint32_t uiFlagC = 0;
    uint32_t uiWordD = 0;
    uint32_t uiRenderingMode = 0;  // 0, 1 or 2
    uint32_t uiThreeBits = 0;
    uint32_t uiByteValue = 0;
    ResourceHandle hTexture = kInvalidResourceHandle;
    float fValueE = 1.0f;
    uint32_t uiBlend = 0;  // 0 or 1
    float fValueF = 0.0f;
    uint32_t uiFlagG = 0;
    float afWordsH[6] = {1.0f, 0.0f, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
};
static_assert(sizeof(Shadow3dObjParams) == 84, "3D-object shadow record is 84 bytes");

// Casting of light shadows (object shadow flag 0x1000) and its word.
struct LightShadowParams {
    static constexpr uint32_t kTag = 6;
    static constexpr GLRecordVersion kVersions[] = {{16, 16}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 16;
    uint8_t bCasts = 0;
    uint8_t aucSpare[3] = {};
    uint32_t uiWord = 0;
};
static_assert(sizeof(LightShadowParams) == 16, "light-shadow record is 16 bytes");

// Shadow-map casting (object shadow flag 0x10000); the byte exists only in records of size 16.
struct ShadowMapShadowParams {
    static constexpr uint32_t kTag = 7;
    static constexpr uint32_t kFullSize = 16;
    static constexpr GLRecordVersion kVersions[] = {{12, 9}, {kFullSize, 10}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = kFullSize;
    uint8_t bCasts = 0;
    uint8_t ucByte = 255;
    uint8_t aucSpare[6] = {};
};
static_assert(sizeof(ShadowMapShadowParams) == 16, "shadow-map record is 16 bytes");

#define VK_API_SERVICE 3dObj
#include "Engine/GameLogic/GLAPITableDecl.h"
