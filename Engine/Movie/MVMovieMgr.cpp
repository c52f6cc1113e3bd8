// Movie manager: slots, per-frame pass, deferred release, decoding thread, HOME menu.
#include "Engine/Movie/MVMovieMgr.h"

#include <atomic>
#include <new>

#include "Engine/Movie/MVMovie.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/ThreadId.h"

MVMovieMgr* gpMovieMgr = nullptr;
uint32_t guiMovieDecodingThreadID = 0;

namespace {
bool sbAllocationFailsForTest = false;
bool sbInitFailsForTest = false;
std::atomic<void (*)(unsigned)> sNapFn{nullptr};
std::atomic<uint32_t> suiPasses{0};

// Active alone earns a slot decoding passes, but only Starting or Playing makes a release wait, so
// a movie that is merely Active can be deleted at once.
constexpr uint32_t kActiveMask = MVMovie::kFlag_Active | MVMovie::kFlag_Starting | MVMovie::kFlag_Playing;
constexpr uint32_t kRunningMask = MVMovie::kFlag_Starting | MVMovie::kFlag_Playing;
// Lock-step bounds: passes of one frame, and the main thread's 50 us waits for it (60 s).
constexpr uint32_t kSettlePassLimit = 1000000;
constexpr uint32_t kSettleWaitLimit = 1200000;

// Host time between two looks at the quit request during a nap: a manager being destroyed
// waits at most this long for its idle thread.
constexpr unsigned kNapSliceMs = 5;

// Sleeps in slices and looks at the quit flag before each one: 12 ms would go as 5, 5 and 2, while
// the 5 ms that ExecuteDecoding asks for is a single slice. A nap function gets the whole time in
// one call.
void Nap(unsigned ms, const BUThread& thread) {
    if (void (*fn)(unsigned) = sNapFn.load()) {
        fn(ms);
        return;
    }
    // The thread's own pace is host time whatever clock the frames follow.
    for (unsigned left = ms; left > 0 && !thread.IsQuitRequested();) {
        const unsigned slice = left < kNapSliceMs ? left : kNapSliceMs;
        platform::HostSleepMicroseconds(int64_t(slice) * 1000);
        left -= slice;
    }
}
}  // namespace

int MovieDecodingThread::MainThreadEntryFn() {
    guiMovieDecodingThreadID = platform::CurrentThreadId();
    while (!IsQuitRequested()) mpOwner->ExecuteDecoding();
    return 0;
}

void* MVMovieMgr::operator new(size_t size) noexcept {
    // Because this operator is noexcept, a null from it makes the new expression yield null
    // without running the constructor.
    if (sbAllocationFailsForTest) return nullptr;
    return ::operator new(size, std::nothrow);
}

void MVMovieMgr::operator delete(void* p) noexcept { ::operator delete(p); }

// mThread only stores its owner here; Init starts it. Slot 0 and mpBuiltIn are the same object,
// null when its allocation failed, so the destructor frees it through the slot alone.
MVMovieMgr::MVMovieMgr() : mThread(this) {
    VK_LOG("engine", "construct MVMovieMgr");
    MVMovieImp::StaticInit();
    mpBuiltIn = new (std::nothrow) MVMovie(0);
    mpMovies[0] = mpBuiltIn;
}

MVMovieMgr::~MVMovieMgr() {
    VK_LOG("engine", "destroy MVMovieMgr");
    if (mbThreadStarted) {
        // The quit flag is set before the wake-up, because the woken thread looks for it. The join
        // comes before the slots are deleted, since a pass could still be inside one of the
        // movies.
        mThread.RequestQuit();
        Wake();
        mThread.JoinThread();
        mbThreadStarted = false;
    }
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        mLocks[i].Enter();
        delete mpMovies[i];
        mpMovies[i] = nullptr;
        mLocks[i].Leave();
    }
    MVMovieImp::StaticTerminate();
}

bool MVMovieMgr::Init() {
    VK_LOG("engine", "init MVMovieMgr");
    if (sbInitFailsForTest) return false;
    // A second Init keeps the running thread and only initialises the built-in movie again. A
    // missing built-in movie does not count as a failure.
    if (!mbThreadStarted) {
        if (!mThread.Create(kThreadPriority, kThreadStack + BUThreadBC::GetExtraStackSize(), "CRI Decoding")) {
            platform::Log("movie", "the decoding thread cannot be created");
            return false;
        }
        mbThreadStarted = true;
    }
    return mpBuiltIn ? mpBuiltIn->Init() : true;
}

void MVMovieMgr::ExecuteDecoding() {
    if (platform::ClockFollowsFrames()) {
        SettlePasses();
        return;
    }
    bool active = false, work = false;
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        // Held for the movie's whole decoding step, which is why the main thread takes the same
        // lock before it deletes a movie.
        mLocks[i].Enter();
        MVMovie* m = mpMovies[i];
        if (m && (m->GetStateFlags() & kActiveMask)) {
            active = true;
            if (m->ExecuteDecoding()) work = true;
        }
        mLocks[i].Leave();
    }
    suiPasses.fetch_add(1);
    if (!active)
        WaitForWork();
    else if (!work)
        Nap(5, mThread);
}

// The quit flag comes first, so a manager being destroyed ends the sleep on either clock. On the
// frame clock an active movie alone is not work; only unequal counters are.
bool MVMovieMgr::HasWork() {
    if (mThread.IsQuitRequested()) return true;
    if (platform::ClockFollowsFrames()) return muiSettleAsked.load() != muiSettleAnswered.load();
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        mLocks[i].Enter();
        const bool active = mpMovies[i] && (mpMovies[i]->GetStateFlags() & kActiveMask);
        mLocks[i].Leave();
        if (active) return true;
    }
    return false;
}

void MVMovieMgr::WaitForWork() {
    if (void (*fn)(unsigned) = sNapFn.load()) {
        fn(50);
        return;
    }
    // Cleared before the look, so that a wake-up given after the look ends the wait.
    mWake.Clear();
    if (!HasWork()) mWake.Wait();
}

void MVMovieMgr::Wake() { mWake.Signal(); }

void MVMovieMgr::SettlePasses() {
    // Read once and stored as the answer at the end. With 7 asked and 6 answered, the passes run
    // and 7 is stored; an ask arriving meanwhile leaves the counters unequal and gets its own
    // round.
    const uint32_t asked = muiSettleAsked.load();
    if (asked == muiSettleAnswered.load()) {
        // Nothing asked: the frames go on without this thread, which sleeps until a frame asks.
        WaitForWork();
        return;
    }
    // Passes until no active movie has work left and no stream read is under way, so that the
    // result never depends on how far the reads or this thread got in host time.
    for (uint32_t pass = 0;; ++pass) {
        bool work = false;
        for (unsigned i = 0; i < kMaxMovies; ++i) {
            mLocks[i].Enter();
            MVMovie* m = mpMovies[i];
            if (m && (m->GetStateFlags() & kActiveMask)) {
                if (m->ExecuteDecoding()) work = true;
                if (m->IsReadPending()) work = true;
            }
            mLocks[i].Leave();
        }
        suiPasses.fetch_add(1);
        if (!work) break;
        // Giving up still leads to the answer below, so the main thread is not left waiting for
        // its full limit.
        if (pass >= kSettlePassLimit) {
            platform::LogAlways("movie", "decoding still busy after %u passes: the frame goes on", pass);
            break;
        }
        platform::HostSleepMicroseconds(pass < 64 ? 0 : 50);
    }
    muiSettleAnswered.store(asked);
}

void MVMovieMgr::SettleDecoding() {
    // In the HOME menu this thread holds the slot locks, so the decoding thread could not finish a
    // pass and the wait below would run to its limit.
    if (!platform::ClockFollowsFrames() || !mbThreadStarted || mbInHomeMenu) return;
    bool active = false;
    for (const MVMovie* m : mpMovies) {
        if (m && (m->GetStateFlags() & kActiveMask)) active = true;
    }
    if (!active) return;
    // The new count is this frame's ticket: the wait ends when the decoding thread has stored the
    // same number. Past the limit the frame goes on without an answer.
    const uint32_t asked = muiSettleAsked.fetch_add(1) + 1;
    Wake();
    for (uint32_t i = 0; i < kSettleWaitLimit && muiSettleAnswered.load() != asked; ++i) platform::HostSleepMicroseconds(50);
    if (muiSettleAnswered.load() != asked) platform::LogAlways("movie", "the decoding thread did not answer frame %u", asked);
}

uint32_t MVMovieMgr::GetPassCount() const { return suiPasses.load(); }

void MVMovieMgr::Update(float frameTime) {
    VK_LOG("passes", "MVMovieMgr::Update %.9g", frameTime);
    bool active = false;
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        MVMovie* m = mpMovies[i];
        if (!m) continue;
        m->Update(frameTime);
        // Read after the movie's own Update, so a movie that stopped in it can be deleted in this
        // same frame.
        const uint32_t f = m->GetStateFlags();
        if (f & kActiveMask) active = true;
        if ((f & MVMovie::kFlag_Playing) || !(f & MVMovie::kFlag_Release)) continue;
        m->SetStateFlags(f & ~MVMovie::kFlag_Release);
        if (i == 0) continue;
        // Playing was skipped above, so this movie is still Starting. It is stopped and marked for
        // a later frame; the flags are fetched again because f was taken before Stop.
        if (f & kRunningMask) {
            m->Stop();
            m->SetStateFlags(m->GetStateFlags() | MVMovie::kFlag_Release);
            continue;
        }
        mLocks[i].Enter();
        delete m;
        mpMovies[i] = nullptr;
        mLocks[i].Leave();
        VK_LOG("movie", "slot %u released", i);
    }
    // A movie started or playing: the decoding thread's sleep ends (it sleeps while none is).
    if (active) Wake();
}

// The lowest free slot wins and its index is the handle. The movie is constructed outside the
// lock, which only covers storing the pointer that the decoding thread reads. A failed allocation
// also gives -1.
int MVMovieMgr::AddNewMovie() {
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        if (mpMovies[i]) continue;
        MVMovie* m = new (std::nothrow) MVMovie(i);
        if (!m) return -1;
        mLocks[i].Enter();
        mpMovies[i] = m;
        mLocks[i].Leave();
        VK_LOG("movie", "slot %u taken", i);
        return int(i);
    }
    return -1;
}

// Handle 0 is refused. A running movie is only stopped and marked, and Update deletes it once it
// no longer runs. Any other is deleted here, after a decoding step in progress on it has ended.
void MVMovieMgr::ReleaseMovieHandle(uint32_t handle) {
    if (handle == 0 || handle >= kMaxMovies || !mpMovies[handle]) return;
    MVMovie* m = mpMovies[handle];
    if (m->GetStateFlags() & kRunningMask) {
        m->Stop();
        m->SetStateFlags(m->GetStateFlags() | MVMovie::kFlag_Release);
        return;
    }
    mLocks[handle].Enter();
    delete m;
    mpMovies[handle] = nullptr;
    mLocks[handle].Leave();
    VK_LOG("movie", "slot %u released", handle);
}

void MVMovieMgr::SetBackgroundVolume(float volume) {
    for (MVMovie* m : mpMovies)
        if (m) m->SetBackgroundVolume(volume);
}

void MVMovieMgr::SetBackgroundAPIVolume(uint32_t handle, float volume) {
    if (handle < kMaxMovies && mpMovies[handle]) mpMovies[handle]->SetBackgroundAPIVolume(volume);
}

void MVMovieMgr::SetSoundtrackAPIVolume(uint32_t handle, float volume) {
    if (handle < kMaxMovies && mpMovies[handle]) mpMovies[handle]->SetSoundtrackAPIVolume(volume);
}

bool MVMovieMgr::IsAnyMoviePlaying() const {
    for (const MVMovie* movie : mpMovies) {
        if (movie && (movie->GetStateFlags() & kRunningMask)) return true;
    }
    return false;
}

void MVMovieMgr::EnterHomeMenu() {
    VK_LOG("engine", "MVMovieMgr::EnterHomeMenu");
    if (mbInHomeMenu) return;
    mbInHomeMenu = true;
    unsigned held = 0;
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        // Remembers which locks are taken, so that LeaveHomeMenu releases exactly those. Enter
        // waits for a decoding step in progress, so the movie's own EnterHomeMenu runs with no
        // step under way on it.
        mbHeld[i] = mpMovies[i] != nullptr;
        if (!mbHeld[i]) continue;
        mLocks[i].Enter();
        mpMovies[i]->EnterHomeMenu();
        ++held;
    }
    muiHomeMenuPasses = suiPasses.load();
    VK_LOG("movie", "HOME menu: decoding held (%u slot(s) locked)", held);
    // The colour converter has no session to close: conversions complete within their pass.
}

void MVMovieMgr::LeaveHomeMenu() {
    VK_LOG("engine", "MVMovieMgr::LeaveHomeMenu");
    if (!mbInHomeMenu) return;
    mbInHomeMenu = false;
    // A pass already past its slots when the menu opened may still have been counted.
    VK_LOG("movie", "HOME menu: decoding resumed (%u decoding pass(es) ended while the menu was open)",
           suiPasses.load() - muiHomeMenuPasses);
    for (unsigned i = 0; i < kMaxMovies; ++i) {
        if (!mbHeld[i]) continue;
        mbHeld[i] = false;
        // The slot is looked at again, but its lock is released whether or not it still holds a
        // movie. The movie resumes before the lock goes, so no decoding step comes in between.
        if (mpMovies[i]) mpMovies[i]->LeaveHomeMenu();
        mLocks[i].Leave();
    }
}

void MVMovieMgr::SetAllocationFailsForTest(bool fails) { sbAllocationFailsForTest = fails; }

void MVMovieMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }

void MVMovieMgr::SetNapFn(void (*fn)(unsigned)) { sNapFn.store(fn); }
