// Facade table APIZone, reached by game code through gpAPIZone: whether objects and points lie
// in zone objects, distances to and spheres of zones, nearest points. Slots: Tables/APIZone.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

#define VK_API_SERVICE Zone
#include "Engine/GameLogic/GLAPITableDecl.h"
