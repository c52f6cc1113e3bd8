// The per-thread record: thread id, heap stack, delayed-message list, work buffer and the
// stack of running logic instances.
#pragma once

#include <cstdint>

#include "Engine/Memory/MMWorkBuffer.h"

class GLLogicInstance;

// One per thread: on an engine thread's own stack for the life of its body, a static record
// for the main thread and for threads the engine did not create. Only its thread touches it.
class MTThreadData {
public:
    static constexpr uint32_t kHeapStackDepth = 8;
    static constexpr uint32_t kLogicStackDepth = 32;

    constexpr MTThreadData() = default;
    MTThreadData(const MTThreadData&) = delete;
    MTThreadData& operator=(const MTThreadData&) = delete;

    // Pushes a heap identifier; dropped when the stack already holds 8.
    void PushHeap(int heap) {
        if (muiHeapStackCount < kHeapStackDepth) maHeapStack[muiHeapStackCount++] = int8_t(heap);
    }
    // Pops one entry when the stack is not empty.
    void PopHeap() {
        if (muiHeapStackCount > 0) --muiHeapStackCount;
    }
    // The top entry, or entry 0 when the stack is empty.
    int GetCurrentHeap() const { return maHeapStack[muiHeapStackCount ? muiHeapStackCount - 1 : 0]; }

    uint32_t muiThreadId = 0;
    uint32_t muiHeapStackCount = 0;
    int8_t maHeapStack[kHeapStackDepth] = {};
    // The list receiving delayed messages posted on this thread (the logic manager's on the
    // main thread, a package's pending list on its loading thread); owned by the logic module.
    void* mpDelayedMessageList = nullptr;
    MMWorkBuffer mWorkBuffer;
    uint32_t muiCurrentLogicCount = 0;
    // Logic instances being run on this thread, outermost first.
    GLLogicInstance* mapCurrentLogic[kLogicStackDepth] = {};
};
