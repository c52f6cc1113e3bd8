// Facade table APIZone, reached by game code through gpAPIZone. Slots: Tables/APIZone.def.
#pragma once

#define VK_API_SERVICE Zone
#include "Engine/GameLogic/GLAPITableDecl.h"
