// Facade table of the save-game service.
#include "Engine/GameLogic/GLAPISaveGame.h"

APISaveGame* gpAPISaveGame = nullptr;

void GLAPISaveGame::InitAPI() {}
