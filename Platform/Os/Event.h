// A manual-reset event (the console's light event): stays signalled until cleared.
#pragma once

#include <pthread.h>

namespace platform {

class Event {
public:
    constexpr Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Signals the event and wakes every waiter. Any thread.
    void Signal();
    // Returns the event to the non-signalled state. Any thread.
    void Clear();
    // Waits without limit until the event is signalled. Any thread.
    void Wait();
    // True when the event is signalled now; never waits. Any thread.
    bool TryWait();

private:
    pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t mCond = PTHREAD_COND_INITIALIZER;
    bool mbSignalled = false;
};

}  // namespace platform
