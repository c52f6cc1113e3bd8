// GOTimer: a periodic or single-shot clock owned by a game object, named by a 32-bit handle.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Containers/BUHandle.h"
#include "BaseUtils/Containers/BUPool.h"

class GOGameObj;

// The payload of message 5 (kMsg_Timer), 12 bytes.
struct Timer_MsgData {
    uint32_t uiHandle;
    uint32_t uiId;
    float fInterval;
};
static_assert(sizeof(Timer_MsgData) == 12, "Timer_MsgData is 12 bytes");

// One timer in its owner's list. The owner's timer pass advances it and sends message 5 when
// it fires (GOGameObj::UpdateTimers); the facade changes it by handle. Main thread.
class GOTimer {
    BU_POOLED_CLASS(GOTimer, 16)

public:
    enum Flags_e : uint32_t {
        kFlag_Running = 0x1,
        kFlag_RealTime = 0x2,    // advanced by the unscaled frame time (at most 0.1 s)
        kFlag_SingleShot = 0x4,  // deleted after its first firing
        kFlag_Dead = 0x80000000u,
    };
    static constexpr unsigned kHandleSlots = 4096;
    // The facade never stores an interval at or below 0: it uses this instead.
    static constexpr float kMinInterval = 0.00001f;

    // Makes the class pool's first chunk (768 timers, then chunks of 128). Once. Main thread.
    static void StaticInit();

    // Elapsed 0, interval 0, stopped, no handle, not linked.
    explicit GOTimer(uint32_t id);

    // Advances a running, live timer by step. True when it fired: the interval is above 0 and
    // the elapsed time went strictly above it; one interval is then taken off. A stopped or
    // dead timer answers false and does not change.
    bool Update(float step);
    // After a firing: n = elapsed / interval (truncated), takes n intervals off the elapsed
    // time (0 when the rest is not within [0, interval)), and returns n, so that one long
    // frame fires once and keeps only the fraction of an interval.
    uint32_t ResolveHitCount();

    // Handle table (4,096 slots, locked: objects may be built on loading threads). Takes a
    // handle for the timer (0 when the table is full); frees it (a stale handle changes
    // nothing); resolves one (null for 0, values above 0x0FFFFFFF, stale serials). Any thread.
    uint32_t AllocateHandle();
    void ReleaseHandle();
    static GOTimer* FromHandle(uint32_t handle);
    static unsigned GetFreeHandleCount();

    // Facade operations by handle; false (0 for the elapsed time) for a bad handle. Main thread.
    static bool Start(uint32_t handle);
    static bool Stop(uint32_t handle);
    // Stops the timer and sets its elapsed time to 0.
    static bool Reset(uint32_t handle);
    // Marks the timer dead; its owner's next timer pass frees it.
    static bool Kill(uint32_t handle);
    static float GetElapsedTime(uint32_t handle);
    // true: the object's scaled time step (clears kFlag_RealTime); false: real time.
    static bool UseScale(uint32_t handle, bool useScale);
    // Values at or below 0 become kMinInterval.
    static bool SetInterval(uint32_t handle, float interval);
    // Single-shot creation: a new timer on owner with id and interval (at or below 0:
    // kMinInterval), running and single shot. Its handle; 0 without an owner or memory, or when
    // the handle table is full (the timer then exists but no handle names it).
    static uint32_t CreateSingleShot(GOGameObj* owner, uint32_t id, float interval);

    uint32_t GetId() const { return muiId; }
    float GetElapsed() const { return mfElapsed; }
    void SetElapsed(float elapsed) { mfElapsed = elapsed; }
    float GetInterval() const { return mfInterval; }
    void SetIntervalValue(float interval) { mfInterval = interval; }
    uint32_t GetFlags() const { return muiFlags; }
    void AddFlags(uint32_t bits) { muiFlags |= bits; }
    void RemoveFlags(uint32_t bits) { muiFlags &= ~bits; }
    uint32_t GetHandle() const { return muiHandle; }
    GOTimer* GetNext() const { return mpNext; }
    void SetNext(GOTimer* next) { mpNext = next; }
    // The list link itself, for unlinking in place.
    GOTimer*& NextLink() { return mpNext; }

private:
    uint32_t muiId;
    float mfElapsed = 0.0f;
    float mfInterval = 0.0f;
    uint32_t muiFlags = 0;
    uint32_t muiHandle = 0;
    GOTimer* mpNext = nullptr;

    static BUHandle<GOTimer, kHandleSlots> sHandles;
    static BUCriticalSection sHandleLock;
};
