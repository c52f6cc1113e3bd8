// Facade table APIPhysic, reached by game code through gpAPIPhysic: the rigid bodies of
// objects (flags, activation, context, parameters, mass, velocities, forces), the physics
// pause and frame count. Slots: Tables/APIPhysic.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Physic/Bodies/PSBody.h"  // PSActivationState_e
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"

struct GetObjParams;

// A body transform as game code receives it: 16 f32 in the order the body keeps them.
struct BXMatrix4 {
    float af[16];
};

#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPITableDecl.h"
