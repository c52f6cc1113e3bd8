// PSBody: what every simulated body shares: the activation state with its deactivation timer,
// the body transform and its inverse, the body flags and the solver's body index.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"

enum PSActivationState_e : uint8_t {
    kPSActivationState_Active = 0,
    kPSActivationState_Sleeping = 1,
    kPSActivationState_WantsSleep = 2,
    kPSActivationState_AlwaysActive = 3,
    kPSActivationState_Disabled = 4,
};

// Main thread (the physics step).
class PSBody {
public:
    // Body flag bit 0: the last integration moved the body.
    static constexpr uint32_t kBodyFlag_Moved = 0x1;

    PSBody();
    virtual ~PSBody();
    PSBody(const PSBody&) = delete;
    PSBody& operator=(const PSBody&) = delete;

    // Stores the state whatever the current one; state 0 also zeroes the timer.
    virtual void OverrideActivationState(PSActivationState_e state);
    // Counts the time the body has been slow enough to sleep.
    virtual void UpdateDeactivation(float dt, float scale) = 0;

    // The wake-up rule: nothing in states 3 and 4; otherwise state 0 with the timer at 0 (the
    // moved bit cleared when the state was not 0).
    void WakeUp();
    // The rule of SetActivationState: nothing while the state is 3 or 4; otherwise the moved
    // bit is cleared when the state changes, the state stored, the timer zeroed on reset.
    void SetBodyActivationState(PSActivationState_e state, bool reset);
    // Copies the state, timer, transform and inverse transform (not the time to sleep, the
    // solver index or the body flags).
    void Copy(PSBody* destination) const;

    PSActivationState_e GetBodyActivationState() const { return PSActivationState_e(mucActivationState); }
    float GetDeactivationTimer() const { return mfDeactivationTimer; }
    void SetDeactivationTimer(float t) { mfDeactivationTimer = t; }
    float GetTimeToSleep() const { return mfTimeToSleep; }
    int32_t GetSolverBodyId() const { return miSolverBodyId; }
    const BUMatrix& GetTransform() const { return mTransform; }
    const BUMatrix& GetInvTransform() const { return mInvTransform; }
    BUVector3 GetPosition() const { return mTransform.GetPosition(); }
    uint32_t GetBodyFlags() const { return muiBodyFlags; }

    // A name for the physics channel's state-change lines (null: no line). Not owned.
    void SetDebugName(const char* name) { mpDebugName = name; }
    const char* GetDebugName() const { return mpDebugName; }

protected:
    // Stores a new state, logging the change of a named body.
    void StoreState(PSActivationState_e state);

    uint8_t mucActivationState;
    float mfDeactivationTimer;
    float mfTimeToSleep;
    int32_t miSolverBodyId;
    BUMatrix mTransform;
    BUMatrix mInvTransform;
    uint32_t muiBodyFlags;
    const char* mpDebugName = nullptr;
};
