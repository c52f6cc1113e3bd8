// Facade table of the splines service.
#include "Engine/GameLogic/GLAPIBSpline.h"

APIBSpline* gpAPIBSpline = nullptr;

void GLAPIBSpline::InitAPI() {}
