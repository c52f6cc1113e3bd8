// Facade table APIBSpline, reached by game code through gpAPIBSpline. Slots: Tables/APIBSpline.def.
#pragma once

#define VK_API_SERVICE BSpline
#include "Engine/GameLogic/GLAPITableDecl.h"
