// Facade table APIGameObj, reached by game code through gpAPIGameObj: finding, copying and
// killing objects, the parent tree, placement and rotation, groups, time scale, activation,
// packages, timers and parameter blocks. Slots: Tables/APIGameObj.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

#define VK_API_SERVICE GameObj
#include "Engine/GameLogic/GLAPITableDecl.h"
