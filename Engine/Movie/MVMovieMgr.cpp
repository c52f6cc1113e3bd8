// Movie manager allocation, life cycle and per-frame pass. No movie is played yet, so every
// slot stays empty.
#include "Engine/Movie/MVMovieMgr.h"

#include <new>

#include "Platform/Os/Log.h"

MVMovieMgr* gpMovieMgr = nullptr;

namespace {
bool sbAllocationFailsForTest = false;
bool sbInitFailsForTest = false;
}  // namespace

void* MVMovieMgr::operator new(size_t size) noexcept {
    if (sbAllocationFailsForTest) return nullptr;
    return ::operator new(size, std::nothrow);
}

void MVMovieMgr::operator delete(void* p) noexcept { ::operator delete(p); }

MVMovieMgr::MVMovieMgr() { VK_LOG("engine", "construct MVMovieMgr"); }

MVMovieMgr::~MVMovieMgr() { VK_LOG("engine", "destroy MVMovieMgr"); }

bool MVMovieMgr::Init() {
    VK_LOG("engine", "init MVMovieMgr");
    return !sbInitFailsForTest;
}

void MVMovieMgr::Update(float measuredTime) { VK_LOG("passes", "MVMovieMgr::Update %.9g", measuredTime); }

bool MVMovieMgr::IsAnyMoviePlaying() const {
    // A movie plays while its flags hold 0x400 or 0x800; that test comes with the movie
    // player. Until then every slot stays empty.
    for (const MVMovie* movie : mpMovies) {
        if (movie) return true;
    }
    return false;
}

void MVMovieMgr::EnterHomeMenu() { VK_LOG("engine", "MVMovieMgr::EnterHomeMenu"); }

void MVMovieMgr::LeaveHomeMenu() { VK_LOG("engine", "MVMovieMgr::LeaveHomeMenu"); }

void MVMovieMgr::SetAllocationFailsForTest(bool fails) { sbAllocationFailsForTest = fails; }

void MVMovieMgr::SetInitFailsForTest(bool fails) { sbInitFailsForTest = fails; }
