// Facade table APILight, reached by game code through gpAPILight: colour, intensity, range,
// render-camera mask, the whole light description (LightInfo), the three kinds of shadow
// casting, and the lights affecting a batch of points. Slots: Tables/APILight.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOGameObjHandle.h"

#include "Engine/Graphics/GRLightsMgr.h"  // AffectingLightsParams
struct GetObjParams;
using ResourceHandle = uint32_t;

// A light's description. Records of size 76 lack the second texture.
struct LightInfo {
    static constexpr uint32_t kTag = 0x9B6D0000u;
    static constexpr GLRecordVersion kVersions[] = {{76, 76}, {80, 80}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 80;
    uint32_t uiValue = 0;
    float afColour[3] = {1.0f, 1.0f, 1.0f};
    float fIntensity = 1.0f;
    float fRange = 0.0f;
    float fNearRange = 0.0f;
    float fFarRange = 0.0f;
    float fConeAngle1 = 0.0f;
    float fConeAngle2 = 0.0f;
    uint32_t uiKind = 0;  // read only: 0 directional, 1 point, 2 other
    ResourceHandle hTexture1 = 0xFFFFFFFFu;
    uint32_t auiValues[5] = {};
    ResourceHandle hTexture2 = 0xFFFFFFFFu;
};
static_assert(sizeof(LightInfo) == 80, "light description is 80 bytes");

// Shadow-map casting settings.
struct ShadowMapCast {
    static constexpr uint32_t kTag = 0x9B6D0003u;
    static constexpr GLRecordVersion kVersions[] = {{24, 24}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 24;
    uint8_t bCast = 0;    // light flag 0x200
    uint8_t bSecond = 0;  // light flag 0x2000
    uint8_t aucPad[2] = {};
    float fValue = 1.0f;
    uint32_t auiValues[2] = {};
};
static_assert(sizeof(ShadowMapCast) == 24, "shadow-map record is 24 bytes");

// Projected light-shadow casting settings.
struct LightShadowCast {
    static constexpr uint32_t kTag = 0x9B6D0002u;
    static constexpr GLRecordVersion kVersions[] = {{20, 20}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 20;
    uint8_t bEnabled = 0;  // light flag 0x100
    uint8_t aucPad[3] = {};
    float fValue = 0.0f;
    uint32_t uiBits = 0;  // light flag bits 21 to 23
};
static_assert(sizeof(LightShadowCast) == 20, "light-shadow record is 20 bytes");

// 3D-object shadow casting settings.
struct Shadow3dObjCast {
    static constexpr uint32_t kTag = 0x9B6D0001u;
    static constexpr GLRecordVersion kVersions[] = {{16, 16}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 16;
    uint8_t bEnabled = 0;  // light flag 0x80
    uint8_t aucPad[3] = {};
    float fValue = 0.0f;
};
static_assert(sizeof(Shadow3dObjCast) == 16, "3D-object shadow record is 16 bytes");

#define VK_API_SERVICE Light
#include "Engine/GameLogic/GLAPITableDecl.h"
