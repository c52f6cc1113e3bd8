// Start functions and statics of the engine's thread class.
#include "BaseUtils/BUThreadBC.h"

#include "BaseUtils/BUThread.h"

// Carries a new thread to its body through two replaceable steps: RunThread calls the shared
// mpStaticStartFunc, whose default goes through CallStartFunc to the thread's own mpStartFunc,
// whose default calls MainThreadEntryFn. The defaults hand the body's result back up, and
// RunThread stores it in miResult.
std::atomic<BUThreadBC::StartFunc_t> BUThreadBC::mpStaticStartFunc{&BUThreadBC::DefaultThreadFn};
std::atomic<unsigned> BUThreadBC::msuiThreadExtraStackSize{0};

void BUThreadBC::RunThread() {
    StartFunc_t start = mpStaticStartFunc.load(std::memory_order_acquire);
    miResult = start(static_cast<BUThread*>(this));
}

int BUThreadBC::CallStartFunc() { return mpStartFunc(static_cast<BUThread*>(this)); }

int BUThreadBC::DefaultThreadFn(BUThread* thread) { return thread->CallStartFunc(); }

int BUThreadBC::DefaultPostStartFn(BUThread* thread) { return thread->MainThreadEntryFn(); }

void BUThreadBC::SetExtraStackSize(unsigned bytes) { msuiThreadExtraStackSize.store(bytes, std::memory_order_release); }

unsigned BUThreadBC::GetExtraStackSize() { return msuiThreadExtraStackSize.load(std::memory_order_acquire); }
