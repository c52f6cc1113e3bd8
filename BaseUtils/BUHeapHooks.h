// Hooks through which base utilities reach the memory manager's per-thread heap stack.
#pragma once

// Installed by the memory manager; until then the calls below do nothing.
using BUPushHeapFn_t = void (*)(int heap);
using BUPopHeapFn_t = void (*)();
void BUSetHeapHooks(BUPushHeapFn_t push, BUPopHeapFn_t pop);

// Pushes a heap identifier on / pops one from the calling thread's heap stack. Any thread.
void BUPushHeap(int heap);
void BUPopHeap();
