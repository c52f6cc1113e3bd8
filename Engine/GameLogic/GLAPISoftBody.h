// Facade table APISoftBody, reached by game code through gpAPISoftBody: spring systems (plain,
// rope, cloth, mesh) named by SoftBodyHandle, their particles, collision flags, wind and
// activation. Slots: Tables/APISoftBody.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Physic/Bodies/PSBody.h"  // PSActivationState_e
#include "Engine/Physic/SBSoftBodyMgr.h"

struct GetObjParams;

#define VK_API_SERVICE SoftBody
#include "Engine/GameLogic/GLAPITableDecl.h"
