// Timers: stepping, hit counts, the handle table and the facade's operations by handle.
#include "Engine/GameObj/GOTimer.h"

#include "BaseUtils/BUScopedLock.h"

// Advances timers and lets other code reach them through 32-bit handles instead of pointers.
// Update adds time and reports a firing, and ResolveHitCount then strips the further whole
// intervals a long step left behind. The handle operations resolve through FromHandle under a lock
// shared with allocation and release, then change flags or fields that the next Update reads.
BU_POOLED_CLASS_DEFINE(GOTimer, 16);
BUHandle<GOTimer, GOTimer::kHandleSlots> GOTimer::sHandles;
BUCriticalSection GOTimer::sHandleLock;

void GOTimer::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // Keeps the pool's own result, so a call that got false lets the next one try again.
    sbDone = sPool.StaticInit(768, 128);
}

GOTimer::GOTimer(uint32_t id) : muiId(id) {}

bool GOTimer::Update(float step) {
    if (!(muiFlags & kFlag_Running) || (muiFlags & kFlag_Dead)) return false;
    mfElapsed += step;
    // With interval 0.5 and elapsed 0.4, a step of 1.3 gives 1.7: this fires and leaves 1.2.
    // ResolveHitCount then returns 2 and leaves about 0.2, so its count excludes the firing
    // reported here.
    if (mfInterval > 0.0f && mfElapsed > mfInterval) {
        mfElapsed -= mfInterval;
        return true;
    }
    return false;
}

uint32_t GOTimer::ResolveHitCount() {
    if (!(mfInterval > 0.0f)) return 0;
    float ratio = mfElapsed / mfInterval;
    // Converting a float outside the uint32_t range is undefined, hence the cap at the largest
    // float below 2^32.
    uint32_t n = ratio > 0.0f ? (ratio < 4294967040.0f ? uint32_t(ratio) : 0xFFFFFF00u) : 0u;
    mfElapsed -= float(n) * mfInterval;
    // Rounding in the subtraction can leave a rest just outside the interval.
    if (mfElapsed >= mfInterval || mfElapsed < 0.0f) mfElapsed = 0.0f;
    return n;
}

uint32_t GOTimer::AllocateHandle() {
    BUScopedLock<BUCriticalSection> lock(sHandleLock);
    muiHandle = sHandles.Add(this);
    return muiHandle;
}

void GOTimer::ReleaseHandle() {
    BUScopedLock<BUCriticalSection> lock(sHandleLock);
    if (muiHandle != 0) sHandles.Remove(muiHandle);
    muiHandle = 0;
}

GOTimer* GOTimer::FromHandle(uint32_t handle) {
    if (handle == 0 || handle > 0x0FFFFFFFu) return nullptr;
    BUScopedLock<BUCriticalSection> lock(sHandleLock);
    return sHandles.Get(handle);
}

unsigned GOTimer::GetFreeHandleCount() {
    BUScopedLock<BUCriticalSection> lock(sHandleLock);
    return sHandles.GetFreeCount();
}

bool GOTimer::Start(uint32_t handle) {
    GOTimer* t = FromHandle(handle);
    if (t) t->AddFlags(kFlag_Running);
    return t != nullptr;
}

bool GOTimer::Stop(uint32_t handle) {
    GOTimer* t = FromHandle(handle);
    if (t) t->RemoveFlags(kFlag_Running);
    return t != nullptr;
}

bool GOTimer::Reset(uint32_t handle) {
    GOTimer* t = FromHandle(handle);
    if (!t) return false;
    t->RemoveFlags(kFlag_Running);
    t->mfElapsed = 0.0f;
    return true;
}

bool GOTimer::Kill(uint32_t handle) {
    GOTimer* t = FromHandle(handle);
    if (t) t->AddFlags(kFlag_Dead);
    return t != nullptr;
}

float GOTimer::GetElapsedTime(uint32_t handle) {
    GOTimer* t = FromHandle(handle);
    return t ? t->mfElapsed : 0.0f;
}

bool GOTimer::UseScale(uint32_t handle, bool useScale) {
    GOTimer* t = FromHandle(handle);
    if (!t) return false;
    if (useScale) {
        t->RemoveFlags(kFlag_RealTime);
    } else {
        t->AddFlags(kFlag_RealTime);
    }
    return true;
}

bool GOTimer::SetInterval(uint32_t handle, float interval) {
    GOTimer* t = FromHandle(handle);
    if (!t) return false;
    // Elapsed time is kept, so an interval shortened below it makes a running timer fire on its
    // next Update.
    t->mfInterval = interval > 0.0f ? interval : kMinInterval;
    return true;
}
