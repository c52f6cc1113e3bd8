// Facade table APICurve, reached by game code through gpAPICurve: values, tangents, nodes and
// range of curve resources named by handle. Slots: Tables/APICurve.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector2.h"
class GLParamBlock;
using ResourceHandle = uint32_t;

#define VK_API_SERVICE Curve
#include "Engine/GameLogic/GLAPITableDecl.h"
