// Facade table of the cutscenes service.
#include "Engine/GameLogic/GLAPICutscene.h"

APICutscene* gpAPICutscene = nullptr;

void GLAPICutscene::InitAPI() {}
