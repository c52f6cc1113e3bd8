// The resource threads' gate for runs on a clock that follows the frames.
#include "Engine/Resources/RZBackgroundGate.h"

#include "BaseUtils/BUCriticalSection.h"
#include "Platform/Os/Clock.h"

namespace {
BUCriticalSection sGateCS;
std::atomic<bool> sbOpen{true};
}  // namespace

namespace RZBackgroundGate {

bool WorkerEnter(const std::atomic<bool>& quit) {
    while (platform::ClockFollowsFrames()) {
        if (quit.load(std::memory_order_acquire)) return false;
        if (sbOpen.load(std::memory_order_acquire)) {
            sGateCS.Enter();
            if (sbOpen.load(std::memory_order_acquire)) return true;
            sGateCS.Leave();
        }
        // Host time: the frame clock stands still while the main thread waits.
        platform::HostSleepMicroseconds(500);
    }
    return false;
}

void WorkerLeave() { sGateCS.Leave(); }

void Open() { sbOpen.store(true, std::memory_order_release); }

bool CloseIf(bool (*settled)(void*), void* context) {
    sGateCS.Enter();
    const bool done = settled(context);
    if (done) sbOpen.store(false, std::memory_order_release);
    sGateCS.Leave();
    return done;
}

}  // namespace RZBackgroundGate
