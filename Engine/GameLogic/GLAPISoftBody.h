// Facade table APISoftBody, reached by game code through gpAPISoftBody. Slots: Tables/APISoftBody.def.
#pragma once

#define VK_API_SERVICE SoftBody
#include "Engine/GameLogic/GLAPITableDecl.h"
