// Threads on pthreads with the stack memory given by the caller.
#include "Platform/Os/Thread.h"

#include <cstring>
#include <pthread.h>

#include "Platform/Os/ThreadId.h"

namespace platform {

// Runs on the new thread; the Thread object outlives the thread (it is joined first).
void* Thread::Trampoline(void* p) {
    Thread* self = static_cast<Thread*>(p);
    // Start stored the id before creating this thread. Adopting it before the entry runs keeps
    // CurrentThreadId from drawing a second number here.
    AdoptThreadId(self->muiId);
    self->mEntry(self->mArg);
    return nullptr;
}

size_t ThreadStackMinimum() {
#if defined(VK_ASAN) || defined(VK_TSAN)
    return 1024u * 1024u;
#else
    return 256u * 1024u;
#endif
}

bool Thread::Start(EntryFn entry, void* arg, void* stack, size_t stackSize, const char* name) {
    if (mbStarted) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // The host refuses a stack that is too small or badly aligned, and nothing in the object has
    // changed by then.
    if (pthread_attr_setstack(&attr, stack, stackSize) != 0) {
        pthread_attr_destroy(&attr);
        return false;
    }
    // These fields must be set before pthread_create, because Trampoline may read them before that
    // call returns.
    mEntry = entry;
    mArg = arg;
    muiId = ReserveThreadId();
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, &Thread::Trampoline, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // Id() goes back to 0, and the reserved number is simply skipped.
        muiId = 0;
        return false;
    }
    if (name && name[0]) {
        char cut[kThreadNameMax + 1];
        std::strncpy(cut, name, kThreadNameMax);
        // strncpy writes no terminator when the name fills the limit: a 20-character name leaves
        // 15 characters and needs this zero at cut[15].
        cut[kThreadNameMax] = 0;
        pthread_setname_np(handle, cut);
    }
    mHandle = static_cast<unsigned long>(handle);
    mbStarted = true;
    return true;
}

bool Thread::Join() {
    if (!mbStarted) return false;
    // Cleared before the wait, so a second Join returns false instead of joining the same handle
    // twice.
    mbStarted = false;
    return pthread_join(static_cast<pthread_t>(mHandle), nullptr) == 0;
}

}  // namespace platform
