// Facade table APIBSpline, reached by game code through gpAPIBSpline: reading and editing
// spline objects (nodes, level of detail, circularity, positions along the spline, nearest
// points, contacts) and creating splines at run time. Slots: Tables/APIBSpline.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/GameObj/GOSplineTypes.h"

struct GetObjParams;

#define VK_API_SERVICE BSpline
#include "Engine/GameLogic/GLAPITableDecl.h"
