// Slot time rules and frozen poses.
#include "Engine/Animation/AnimType/ANAnimSlot.h"

#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Resources/RZResource.h"

// Keeps a slot's time and supplies frozen poses. Play and SetTime do not move the time to its
// target themselves: they leave a pending jump, which SetTimeApply adds before the next step.
// GetDeltaT then turns a frame step into an animation step by state, clock and speed. A frozen
// pose lives in a buffer that is either the slot's own or borrowed, and pOwner tells which.
void ANAnimSlot::Play(ANAnimationHandler&, AnimPlayInfo& info) {
    mfTime = 0.0f;
    mfPendingJump = info.fStartTime;
    mfSpeed = info.fSpeed;
    mfFactor = info.fFactor;
    muiFlags = info.uiFlags;
    muiState = kState_Playing;
}

void ANAnimSlot::SetTime(float time) {
    // Asking for the time already reached also cancels a jump still waiting.
    if (time == mfTime || muiKind == kAnimType_Transition) {
        mfPendingJump = 0.0f;
        return;
    }
    const float d = GetDuration();
    const float target = ANValidation::ValidateTime(d, time, mfTime);
    float jump = target - mfTime;
    // Keeps the result within the clip: at time 3 of a 4 second clip, the jump stays between -3
    // and 1.
    if (jump < -mfTime) jump = -mfTime;
    if (jump > d - mfTime) jump = d - mfTime;
    mfPendingJump = jump;
}

float ANAnimSlot::SetTimeApply(ANAnimationHandler&, ANAnimBuffer*) {
    if (mfPendingJump != 0.0f) {
        mfTime += mfPendingJump;
        mfPendingJump = 0.0f;
    }
    return mfTime;
}

float ANAnimSlot::GetDeltaT(float dt, bool realTimeAllowed, float& inverseSpeed, float realDt) const {
    inverseSpeed = 1.0f;
    if (muiKind != kAnimType_Transition && muiState == kState_Holding && !(muiFlags & kPlay_AdvanceWhileHolding)) {
        return 0.0f;
    }
    if (realTimeAllowed && (muiFlags & kPlay_RealTime)) dt = realDt;
    // Cutscene plays step to the object's own time on the cutscene clock (no drift from summed
    // steps: the slot reads a chunk's keys before the chunk is released behind the clock).
    if (pCutsceneClock) {
        // With the clock at 5, mfTime 3 and a pending jump of 0.5, the step is 1.5. A slot ahead
        // of the clock waits.
        const float target = pCutsceneClock->GetLocalTime() - (mfTime + mfPendingJump);
        inverseSpeed = 1.0f;
        return target > 0.0f ? target : 0.0f;
    }
    // Written as a negation so that a speed that is not a number also gives no step.
    if (!(mfSpeed > 0.0f)) return 0.0f;
    inverseSpeed = 1.0f / mfSpeed;
    return dt * mfSpeed;
}

bool ANAnimSlot::IsAdditive() const {
    if (muiKind == kAnimType_KFAdd || muiKind == kAnimType_ProcAdditive) return true;
    if (muiKind == kAnimType_Static) return IsBufferAdditive();
    return false;
}

ANAnimStatic::~ANAnimStatic() {
    // A borrowed buffer has no pOwner and is left alone.
    if (pBuffer && pOwner) Buffer::ReleaseBuffer(*pOwner, pBuffer);
    if (pResource) pResource->Release();
}

void ANAnimStatic::Init(ANAnimationHandler& handler, const ANAnimBuffer* source, RZResource* resource) {
    if (!pBuffer) {
        pBuffer = Buffer::GetBufferFromMemory(handler, true);
        pOwner = &handler;
    }
    // Get comes before Release, so passing the same resource again cannot drop its last reference.
    if (resource) resource->Get();
    if (pResource) pResource->Release();
    pResource = resource;
    if (pBuffer && source) ANJobsBlend::Replace(*pBuffer, *source);
}

void ANAnimStatic::InitFromBuffer(ANAnimationHandler&, ANAnimBuffer* buffer, RZResource* resource) {
    if (pBuffer && pOwner && pBuffer != buffer) Buffer::ReleaseBuffer(*pOwner, pBuffer);
    pBuffer = buffer;
    pOwner = nullptr;  // borrowed: never released here
    if (resource) resource->Get();
    if (pResource) pResource->Release();
    pResource = resource;
}

void ANAnimStatic::Stop(ANAnimationHandler&) {
    if (pResource) pResource->Release();
    pResource = nullptr;
}

int ANAnimStatic::Update(ANAnimationHandler&, ANAnimBuffer& dest) {
    if (pBuffer) ANJobsBlend::Replace(dest, *pBuffer);
    return 1;
}

float ANAnimStatic::GetDuration() const { return kANForever; }

bool ANAnimStatic::IsBufferAdditive() const { return pBuffer && pBuffer->IsAdditive(); }
