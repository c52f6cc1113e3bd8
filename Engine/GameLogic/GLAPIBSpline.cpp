// Facade table APIBSpline: the entry bodies.
#include "Engine/GameLogic/GLAPIBSpline.h"

#define VK_API_SERVICE BSpline
#include "Engine/GameLogic/GLAPITableImpl.h"
