// Host threads on caller-supplied stack memory (the console's thread service).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Smallest stack the host lets a thread run on; engine threads are raised to it. Larger in
// sanitizer builds, whose instrumented frames are bigger.
size_t ThreadStackMinimum();

// Longest thread name the host keeps (longer names are cut).
constexpr size_t kThreadNameMax = 15;

class Thread {
public:
    using EntryFn = void (*)(void* arg);

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(arg) on a new thread running on [stack, stack + stackSize) (both 4 KB
    // aligned). The new thread's id (CurrentThreadId) is fixed before it runs and returned by
    // Id(). The name is cut to kThreadNameMax characters. False when the host refuses.
    // Creating thread only.
    bool Start(EntryFn entry, void* arg, void* stack, size_t stackSize, const char* name);
    // Waits without limit for the thread's end. False when no thread was started or the wait
    // failed. Once per started thread.
    bool Join();
    // Id of the started thread (0 before Start).
    uint32_t Id() const { return muiId; }
    bool Started() const { return mbStarted; }

private:
    static void* Trampoline(void* self);

    EntryFn mEntry = nullptr;
    void* mArg = nullptr;
    unsigned long mHandle = 0;
    uint32_t muiId = 0;
    bool mbStarted = false;
};

}  // namespace platform
