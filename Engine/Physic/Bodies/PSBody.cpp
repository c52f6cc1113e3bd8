// Shared body state and the activation rules.
#include "Engine/Physic/Bodies/PSBody.h"

#include "Platform/Os/Log.h"

// Holds the state shared by physics bodies and decides which activation changes are allowed. A
// body starts asleep, with identity transforms and no solver body. WakeUp and
// SetBodyActivationState leave always-active and disabled bodies alone, while
// OverrideActivationState changes any body.
PSBody::PSBody()
    : mucActivationState(kPSActivationState_Sleeping),
      mfDeactivationTimer(0.0f),
      mfTimeToSleep(2.0f),
      miSolverBodyId(-1),
      muiBodyFlags(0) {
    mTransform.SetIdentity();
    mInvTransform.SetIdentity();
}

PSBody::~PSBody() = default;

void PSBody::StoreState(PSActivationState_e state) {
    if (state != mucActivationState && mpDebugName) VK_LOG("physics", "body %s state %u", mpDebugName, unsigned(state));
    mucActivationState = state;
}

// The way out of the always-active and disabled states; the moved flag is kept.
void PSBody::OverrideActivationState(PSActivationState_e state) {
    StoreState(state);
    if (state == kPSActivationState_Active) mfDeactivationTimer = 0.0f;
}

void PSBody::WakeUp() {
    if (mucActivationState == kPSActivationState_AlwaysActive || mucActivationState == kPSActivationState_Disabled)
        return;
    // Cleared only on a real change of state, so waking an active body just restarts its timer.
    if (mucActivationState != kPSActivationState_Active) muiBodyFlags &= ~kBodyFlag_Moved;
    StoreState(kPSActivationState_Active);
    mfDeactivationTimer = 0.0f;
}

void PSBody::SetBodyActivationState(PSActivationState_e state, bool reset) {
    if (mucActivationState == kPSActivationState_AlwaysActive || mucActivationState == kPSActivationState_Disabled)
        return;
    if (state != mucActivationState) muiBodyFlags &= ~kBodyFlag_Moved;
    StoreState(state);
    if (reset) mfDeactivationTimer = 0.0f;
}

// Time to sleep, solver id and flags stay the target's own.
void PSBody::Copy(PSBody* d) const {
    if (!d) return;
    d->mucActivationState = mucActivationState;
    d->mfDeactivationTimer = mfDeactivationTimer;
    d->mTransform = mTransform;
    d->mInvTransform = mInvTransform;
}
