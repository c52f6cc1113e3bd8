// The allocation hooks of logic objects.
#include "Engine/GameLogic/GLLogicNewDelete.h"

#include <cstdint>
#include <new>

// Allocates raw bytes without throwing, so exhaustion yields null, and frees them with the
// matching array delete.
void* LogicNewFn(size_t size) { return new (std::nothrow) uint8_t[size]; }

void LogicDeleteFn(void* p) { delete[] static_cast<uint8_t*>(p); }

void* (*gNewFn)(size_t size) = &LogicNewFn;
void (*gDeleteFn)(void* p) = &LogicDeleteFn;
