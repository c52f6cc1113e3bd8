// The portable part of the engine's thread class: the body, the start functions and the flags.
#pragma once

#include <atomic>
#include <cstdint>

class BUThread;

class BUThreadBC {
public:
    // A start function runs on the new thread and returns the thread's result.
    using StartFunc_t = int (*)(BUThread* thread);

    // Extra stack bytes every engine thread asks for: the per-thread record it keeps on its own
    // stack (its size on the console).
    static constexpr unsigned kThreadDataStackSize = 168;

    virtual ~BUThreadBC() = default;

    // The thread's body, run once on the new thread; its result is stored in the result field.
    virtual int MainThreadEntryFn() = 0;

    // Runs the engine's start function (mpStaticStartFunc) for this thread and stores its
    // result. On the new thread.
    void RunThread();
    // Runs this thread's own start function (DefaultPostStartFn unless replaced). On the new
    // thread, from the engine's start function.
    int CallStartFunc();

    // The engine's default start function: calls the thread's start function.
    static int DefaultThreadFn(BUThread* thread);
    // The thread's default start function: calls MainThreadEntryFn.
    static int DefaultPostStartFn(BUThread* thread);
    // Extra stack added by every creator of an engine thread (168 once the engine runs).
    // Main thread, before threads are made.
    static void SetExtraStackSize(unsigned bytes);
    static unsigned GetExtraStackSize();

    // Asks the body to end; each body polls IsQuitRequested. Any thread.
    void RequestQuit() { mbQuitRequest.store(1, std::memory_order_release); }
    bool IsQuitRequested() const { return mbQuitRequest.load(std::memory_order_acquire) != 0; }
    // True from a successful Create until the body has returned. Any thread.
    bool IsRunning() const { return mbRunning.load(std::memory_order_acquire) != 0; }
    // The body's result; valid after JoinThread.
    int GetResult() const { return miResult; }
    // Replaces this thread's start function; before Create.
    void SetStartFunc(StartFunc_t func) { mpStartFunc = func; }

    // The function through which every engine thread starts; the memory manager's Init
    // installs the thread manager's, which sets up the per-thread record first.
    static std::atomic<StartFunc_t> mpStaticStartFunc;
    static std::atomic<unsigned> msuiThreadExtraStackSize;

protected:
    BUThreadBC() = default;

    int miResult = 0;
    std::atomic<uint8_t> mbQuitRequest{0};
    std::atomic<uint8_t> mbRunning{0};
    StartFunc_t mpStartFunc = &BUThreadBC::DefaultPostStartFn;
};
