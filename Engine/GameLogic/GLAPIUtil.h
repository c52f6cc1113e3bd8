// Facade table APIUtil, reached by game code through gpAPIUtil. Slots: Tables/APIUtil.def.
#pragma once

#define VK_API_SERVICE Util
#include "Engine/GameLogic/GLAPITableDecl.h"
