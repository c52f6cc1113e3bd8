// Facade table of the curves service.
#include "Engine/GameLogic/GLAPICurve.h"

APICurve* gpAPICurve = nullptr;

void GLAPICurve::InitAPI() {}
