// The movie manager: up to 8 movies and their per-frame update.
#pragma once

#include <cstddef>

class MVMovie;

// Allocated from the heap by the engine manager (the allocation may fail, and the engine then
// runs without movies) and published as gpMovieMgr. Main thread.
class MVMovieMgr {
public:
    static constexpr unsigned kMaxMovies = 8;

    MVMovieMgr();
    ~MVMovieMgr();
    MVMovieMgr(const MVMovieMgr&) = delete;
    MVMovieMgr& operator=(const MVMovieMgr&) = delete;

    // Heap allocation that answers null on failure.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Prepares movie playback; false on failure (start-up then ends).
    bool Init();
    // Movie pass of a frame, with the measured frame time times the time scale.
    void Update(float measuredTime);
    // The movie of a slot (null: empty or out of range).
    MVMovie* GetMovie(unsigned slot) const { return slot < kMaxMovies ? mpMovies[slot] : nullptr; }
    // True when a slot holds a movie that is playing (the platform step then throttles).
    bool IsAnyMoviePlaying() const;
    // Around the HOME menu: each movie is told and holds its lock meanwhile, and the colour
    // converter is shut down; nothing to do while no movie plays. Main thread.
    void EnterHomeMenu();
    void LeaveHomeMenu();

    // Makes the next allocations, or the next Init calls, fail (tests). Main thread.
    static void SetAllocationFailsForTest(bool fails);
    static void SetInitFailsForTest(bool fails);

private:
    MVMovie* mpMovies[kMaxMovies] = {};
};

// The movie manager, null when it does not exist.
extern MVMovieMgr* gpMovieMgr;
