// What tools and benchmarks use of the engine manager's platform side: the platform step of
// each frame and the critical sections it owns (a headless engine started by a tool). Tools
// include this header, never a 3ds/ header (scripts/check-includes).
#pragma once

#include "Engine/3ds/KNEngineMgrImp.h"
