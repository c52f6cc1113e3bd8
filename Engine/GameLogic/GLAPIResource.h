// Facade table APIResource, reached by game code through gpAPIResource. Slots: Tables/APIResource.def.
#pragma once

#define VK_API_SERVICE Resource
#include "Engine/GameLogic/GLAPITableDecl.h"
