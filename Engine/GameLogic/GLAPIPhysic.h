// Facade table APIPhysic, reached by game code through gpAPIPhysic: the rigid bodies of
// objects (flags, activation, context, parameters, mass, velocities, forces), the physics
// pause and frame count. Slots: Tables/APIPhysic.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUBox.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Physic/Bodies/PSBody.h"  // PSActivationState_e
#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"
#include "Engine/Physic/Modules/PSModule.h"  // PSModuleTypes_e
#include "Engine/Physic/NarrowPhase/PSManifold.h"  // PSContactPoint_Info
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/Wind/PSWindMgr.h"

struct GetObjParams;

using EnvironmentHandle = uint32_t;

// The game's ray against chosen objects only (tag 0x4E3F0005, 52 bytes).
struct PSRayIntersectionVsGOIn {
    static constexpr uint32_t kTag = 0x4E3F0005;
    // The tag the turret weapons' hero-only beam test sends (the same record).
    static constexpr uint32_t kTagBeam = 0x4E3F000B;
    static constexpr uint32_t kSize = 52;
    static constexpr uint32_t kFlag_FirstHit = 0x40;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vOrigin{0.0f, 0.0f, 0.0f};
    BUVector3 vDelta{0.0f, 0.0f, 1.0f};
    float fRadius = 0.0f;
    uint32_t uiObjMask = 0xFFFFFFFFu;
    uint32_t uiFlags = 0;
    uint32_t uiDisableMask = 0;
    uint32_t uiExcludedMask = 0;
};
static_assert(sizeof(PSRayIntersectionVsGOIn) == 52, "PSRayIntersectionVsGOIn is 52 bytes");

// Its result (tag 0x4E3F0006, 48 bytes).
struct PSRayIntersectionVsGOOut {
    static constexpr uint32_t kTag = 0x4E3F0006;
    static constexpr uint32_t kTagBeam = 0x4E3F000C;
    static constexpr uint32_t kSize = 48;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 0.0f, -1.0f};
    uint32_t hObject = 0xFFFFFFFFu;
    int32_t iPrimitive = 0;
    float fFraction = 0.0f;
    uint8_t ucResult = 0;
    uint8_t aucSpare[3] = {0, 0, 0};
};
static_assert(sizeof(PSRayIntersectionVsGOOut) == 48, "PSRayIntersectionVsGOOut is 48 bytes");

class PSEnvColTriangle;

// A body transform as game code receives it: 16 f32 in the order the body keeps them (the
// game's BXMatrix4 is one, with its constants).
struct GLAPIMatrix4 {
    float af[16];
};

#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPITableDecl.h"
