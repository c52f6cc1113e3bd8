// The allocation hooks through which game class factories allocate and free logic objects.
#pragma once

#include <cstddef>

// A plain allocation of `size` bytes through the memory manager (the calling thread's current
// heap); null when memory is exhausted. Any thread.
void* LogicNewFn(size_t size);
// Releases a block from LogicNewFn; nothing for null. Any thread.
void LogicDeleteFn(void* p);

// The hooks used for every logic object and module table. The logic manager's constructor
// points them at LogicNewFn and LogicDeleteFn; they hold the same functions before that.
extern void* (*gNewFn)(size_t size);
extern void (*gDeleteFn)(void* p);
