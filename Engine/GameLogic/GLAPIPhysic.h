// Facade table APIPhysic, reached by game code through gpAPIPhysic. Slots: Tables/APIPhysic.def.
#pragma once

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"

#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPITableDecl.h"
