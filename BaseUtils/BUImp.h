// What tools and benchmarks use of the base utilities' platform side: the thread data slot
// (a tool that runs engine code on a thread of its own sets it). Tools include this header,
// never a 3ds/ header (scripts/check-includes).
#pragma once

#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
