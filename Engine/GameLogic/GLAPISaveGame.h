// Facade table APISaveGame, reached by game code through gpAPISaveGame: the save-game service
// (requests answered by message to the registered logic, the list of saves, save-data
// buffers). Slots: Tables/APISaveGame.def.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/SaveGame/SGSaveGameMgrBC.h"

struct GetObjParams;

// Another platform's save-file settings (not read on this console).
struct SGPS3SaveFileParams {
    uint32_t uiFlags;
};

#define VK_API_SERVICE SaveGame
#include "Engine/GameLogic/GLAPITableDecl.h"
