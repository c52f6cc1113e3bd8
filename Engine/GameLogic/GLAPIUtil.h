// Facade table APIUtil, reached by game code through gpAPIUtil: random numbers, memory blocks
// owned by game objects, the calling thread's scratch stack, memory copy and fill, a quicksort
// and running a function for the running logic. Slots: Tables/APIUtil.def.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

// QuickSort's comparison: true when a sorts before b.
using GLAPILessFn = bool (*)(const void* a, const void* b);
// StartThread's function: a stop flag (false) and the caller's data.
using GLAPIThreadFn = void (*)(volatile bool* stop, void* data);

// Calls of Rand so far.
extern std::atomic<uint32_t> uiGLRandCount;

#define VK_API_SERVICE Util
#include "Engine/GameLogic/GLAPITableDecl.h"
