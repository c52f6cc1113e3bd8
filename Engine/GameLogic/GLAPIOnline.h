// Facade table APIOnline, reached by game code through gpAPIOnline: online services, all stubs
// on this console. Slots: Tables/APIOnline.def.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

// Start-up settings of the online service (not read on this console).
struct OnlineInitInfos {
    uint32_t uiFlags;
};

#define VK_API_SERVICE Online
#include "Engine/GameLogic/GLAPITableDecl.h"
