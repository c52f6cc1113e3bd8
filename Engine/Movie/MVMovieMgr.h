// The movie manager: the eight movie players a movie handle names, their per-frame update, the
// decoding thread that feeds them, and the HOME menu's suspension of decoding.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUThread.h"
#include "BaseUtils/BUWaitableEvent.h"

class MVMovie;
class MVMovieMgr;

// The decoding thread: passes over the slots until its quit flag is set.
class MovieDecodingThread : public BUThread {
public:
    explicit MovieDecodingThread(MVMovieMgr* owner) : mpOwner(owner) {}
    int MainThreadEntryFn() override;

private:
    MVMovieMgr* mpOwner;
};

// The decoding thread's platform id (0 before it runs).
extern uint32_t guiMovieDecodingThreadID;

// Allocated from the heap by the engine manager (the allocation may fail, and the engine then
// runs without movies) and published as gpMovieMgr. Main thread, except ExecuteDecoding.
class MVMovieMgr {
public:
    static constexpr unsigned kMaxMovies = 8;
    static constexpr int kThreadPriority = 17;
    static constexpr unsigned kThreadStack = 8192;

    MVMovieMgr();
    ~MVMovieMgr();
    MVMovieMgr(const MVMovieMgr&) = delete;
    MVMovieMgr& operator=(const MVMovieMgr&) = delete;

    // Heap allocation that answers null on failure.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Starts the decoding thread; false on failure (start-up then ends).
    bool Init();
    // Movie pass of a frame, with the frame time.
    void Update(float frameTime);
    // One pass of the decoding thread over the slots; sleeps until a movie starts (the frame's
    // Update wakes it) or the manager goes when no movie is active, and naps 5 ms when the
    // active ones had nothing to do. On a clock that follows the frames the thread decodes only
    // when SettleDecoding asks, until the movies have nothing left to do, and sleeps until the
    // next ask. Decoding thread (or a test's thread, with a nap function set).
    void ExecuteDecoding();
    // Frame-clock runs, before the flip (MVMovie::MoviePreVSync): lets the decoding thread work until the
    // active movies are idle (their stream reads done) and waits for it, so that what the next
    // frame sees is a function of the frames alone, never of the host's speed. Does nothing
    // on other clocks, without the thread, in the HOME menu or with no movie active. Main thread.
    void SettleDecoding();
    // A free slot's handle with a new movie in it, or -1 when all are taken.
    int AddNewMovie();
    void ReleaseMovieHandle(uint32_t handle);
    void SetBackgroundVolume(float volume);
    void SetBackgroundAPIVolume(uint32_t handle, float volume);
    void SetSoundtrackAPIVolume(uint32_t handle, float volume);
    // The movie of a slot (null: empty or out of range).
    MVMovie* GetMovie(unsigned slot) const { return slot < kMaxMovies ? mpMovies[slot] : nullptr; }
    // True when a slot holds a movie that is starting or playing (the platform step then throttles).
    bool IsAnyMoviePlaying() const;
    // Around the HOME menu: every occupied slot's lock is held meanwhile, so decoding waits.
    void EnterHomeMenu();
    void LeaveHomeMenu();
    bool IsThreadRunning() const { return mbThreadStarted; }
    // Decoding passes made so far (tests).
    uint32_t GetPassCount() const;

    // Makes the next allocations, or the next Init calls, fail (tests). Main thread.
    static void SetAllocationFailsForTest(bool fails);
    static void SetInitFailsForTest(bool fails);
    // Replaces the decoding thread's naps and its sleep while no movie is active (tests; null:
    // the clock's sleep and the wake-up).
    static void SetNapFn(void (*fn)(unsigned ms));

private:
    MVMovie* mpMovies[kMaxMovies] = {};
    MVMovie* mpBuiltIn = nullptr;
    BUCriticalSection mLocks[kMaxMovies];
    MovieDecodingThread mThread;
    bool mbThreadStarted = false;
    bool mbInHomeMenu = false;
    bool mbHeld[kMaxMovies] = {};
    uint32_t muiHomeMenuPasses = 0;  // the decoding passes counted when the HOME menu opened
    // Lock-step on the frame clock: frames asked of the decoding thread and answered by it.
    std::atomic<uint32_t> muiSettleAsked{0};
    std::atomic<uint32_t> muiSettleAnswered{0};
    // Runs the passes of one asked frame (decoding thread).
    void SettlePasses();
    // Whether the decoding thread has something to do: a quit request, an asked frame on the
    // frame clock, an active movie otherwise. Any thread.
    bool HasWork();
    // The decoding thread's sleep until HasWork (the nap function instead when one is set).
    void WaitForWork();
    // Ends that sleep. Any thread.
    void Wake();
    BUWaitableEvent mWake;
};

// The movie manager, null when it does not exist.
extern MVMovieMgr* gpMovieMgr;
