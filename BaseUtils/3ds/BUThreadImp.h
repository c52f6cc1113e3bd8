// The platform part of the engine's thread class: stack, creation and joining on host threads.
#pragma once

#include <cstdint>

#include "BaseUtils/BUThreadBC.h"
#include "Platform/Os/Thread.h"

class BUThreadImp : public BUThreadBC {
public:
    // Not started: no stack, flags clear, start function DefaultPostStartFn.
    BUThreadImp() = default;
    // Frees the stack. A thread still running is joined first (owners should have joined).
    ~BUThreadImp() override;

    // Allocates a stack of stackSize + 16 KB (raised to the host minimum, 4 KB aligned inside
    // the buffer) and starts the thread at once. The name is cut to the host's 15 characters;
    // the priority is recorded only. A failed stack allocation or start goes to the fatal-error
    // handler. Returns true. Owner thread, once.
    bool Create(int priority, unsigned stackSize, const char* name);
    // Waits for the end of the thread: 0, or 0 at once when never created; -1 from the second
    // call on. Owner thread.
    int JoinThread();

    // The platform entry of every engine thread: runs the thread and clears running.
    static void ThreadEntry(BUThreadImp* thread);

    uint32_t GetThreadId() const { return muiThreadId; }
    int GetPriority() const { return miPriority; }
    // Bytes allocated for the stack (0 before Create).
    unsigned GetStackSize() const { return muiStackSize; }
    const char* GetName() const { return mszName; }

private:
    static void PlatformEntry(void* self);

    platform::Thread mThread;
    uint8_t* mpStackBuffer = nullptr;
    unsigned muiStackSize = 0;
    uint32_t muiThreadId = 0;
    int miPriority = 0;
    bool mbJoined = false;
    char mszName[platform::kThreadNameMax + 1] = {};
};
