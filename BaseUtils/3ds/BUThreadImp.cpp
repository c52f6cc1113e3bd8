// Engine threads on host threads: the stack comes from the engine's allocator.
#include "BaseUtils/3ds/BUThreadImp.h"

#include <cstring>
#include <new>

#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"

namespace {
// Runs an engine thread on a stack that this object allocates and frees. Create sizes and aligns
// the stack, then starts PlatformEntry, which leads through ThreadEntry to RunThread. JoinThread
// waits for the end, and the destructor joins a started thread that was not joined before it frees
// the stack.
constexpr uint32_t kFatalThreadStack = 0xD8A01001u;
constexpr uint32_t kFatalThreadStart = 0xD8A01002u;
constexpr uint32_t kFatalThreadJoin = 0xD8A01003u;
constexpr uintptr_t kPage = 0x1000;
}  // namespace

BUThreadImp::~BUThreadImp() {
    if (mThread.Started() && !mbJoined) {
        VK_LOG("thread", "thread \"%s\" destroyed without a join; joining", mszName);
        JoinThread();
    }
    delete[] mpStackBuffer;
    mpStackBuffer = nullptr;
}

bool BUThreadImp::Create(int priority, unsigned stackSize, const char* name) {
    mbJoined = false;
    mpStackBuffer = nullptr;
    muiStackSize = 0;

    size_t total = size_t(stackSize) + 0x4000;
    size_t minimum = platform::ThreadStackMinimum() + kPage;
    if (total < minimum) total = minimum;
    mpStackBuffer = new (std::nothrow) uint8_t[total];
    if (!mpStackBuffer) VK_FATAL(kFatalThreadStack, "no memory for a thread stack");
    muiStackSize = unsigned(total);

    // Rounding up moves the start by at most 0xFFF bytes and the length gives up a whole page, so
    // the range stays inside the buffer: 0xC000 bytes at 0x11010 give 0x12000 with length 0xB000,
    // ending at 0x1D000, below 0x1D010.
    uintptr_t begin = (reinterpret_cast<uintptr_t>(mpStackBuffer) + kPage - 1) & ~(kPage - 1);
    size_t length = (total - kPage) & ~size_t(kPage - 1);

    std::memset(mszName, 0, sizeof(mszName));
    // Copies at most kThreadNameMax characters, so the last zeroed byte stays as the terminator.
    if (name) std::strncpy(mszName, name, platform::kThreadNameMax);
    miPriority = priority;
    // Running is set before the start so that a body that ends at once still clears it last.
    mbRunning.store(1, std::memory_order_release);
    if (!mThread.Start(&BUThreadImp::PlatformEntry, this, reinterpret_cast<void*>(begin), length, mszName)) {
        mbRunning.store(0, std::memory_order_release);
        VK_FATAL(kFatalThreadStart, "thread start failed");
    }
    muiThreadId = mThread.Id();
    VK_LOG("thread", "created \"%s\" id %u priority %d stack %u", mszName, muiThreadId, priority, muiStackSize);
    return true;
}

void BUThreadImp::PlatformEntry(void* self) { ThreadEntry(static_cast<BUThreadImp*>(self)); }

void BUThreadImp::ThreadEntry(BUThreadImp* thread) {
    thread->RunThread();
    // Cleared only after RunThread has stored the result, and with release order, so a thread that
    // sees the change also sees that result.
    thread->mbRunning.store(0, std::memory_order_release);
}

int BUThreadImp::JoinThread() {
    if (mbJoined) return -1;
    // Set even when no thread was created, so a second call returns -1 there too.
    mbJoined = true;
    if (!mpStackBuffer) return 0;
    if (!mThread.Join()) VK_FATAL(kFatalThreadJoin, "waiting for a thread failed");
    return 0;
}
