// Facade table of the online service.
#include "Engine/GameLogic/GLAPIOnline.h"

APIOnline* gpAPIOnline = nullptr;

void GLAPIOnline::InitAPI() {}
