// The material animation player's clock and switches.
#include "Engine/Graphics/ANMaterialAnim.h"

#include <cmath>

#include "Engine/Graphics/GRMaterial.h"

// Runs the clock of a material animation: starting it zeroes the track times, updates advance them
// together, and looping or clamping happens at the animation's duration. A flag word shared by all
// methods holds the playing, paused, loop and time-changed states. Starting with a null animation
// leaves the player stopped.
void ANMaterialAnim::Play(GRMaterialAnimation* animation, unsigned flags, uint32_t owner, GetObjParams*,
                          MaterialAnimHandle handle) {
    mpAnimation = animation;
    muiOwner = owner;
    muiHandle = handle;
    for (float& t : mafTrackTimes) t = 0.0f;
    mResult.uiFlags = 0;
    muiFlags = animation ? uint32_t(kFlag_Playing) : 0u;
    if (animation && (flags & kPlay_Loop)) muiFlags |= kFlag_Loop;
}

void ANMaterialAnim::Stop(bool, bool) {
    muiFlags &= ~uint32_t(kFlag_Playing | kFlag_Paused);
    mResult.uiFlags = 0;
}

void ANMaterialAnim::Update(float dt, unsigned, uint32_t) {
    // A skipped update also leaves kFlag_TimeChanged set, so a SetTime made while paused stays
    // visible until the clock runs again.
    if (!(muiFlags & kFlag_Playing) || (muiFlags & kFlag_Paused)) return;
    muiFlags &= ~uint32_t(kFlag_TimeChanged);
    const float duration = GetDuration();
    for (float& t : mafTrackTimes) {
        t += dt * mfSpeedScale;
        // Without a positive duration there is no end, and time just accumulates.
        if (duration <= 0.0f || t < duration) continue;
        if (muiFlags & kFlag_Loop) {
            // Keeps the overshoot: with duration 2, a time of 2.25 wraps to 0.25.
            t = std::fmod(t, duration);
        } else {
            t = duration;
            // The loop goes on, so the remaining tracks still advance in this update.
            muiFlags &= ~uint32_t(kFlag_Playing);
        }
    }
}

float ANMaterialAnim::GetTime() const {
    float best = 0.0f;
    for (float t : mafTrackTimes)
        if (t > best) best = t;
    return best;
}

void ANMaterialAnim::SetTime(float t) {
    // Stored unclamped; the next running update wraps or clamps it.
    for (float& x : mafTrackTimes) x = t;
    muiFlags |= kFlag_TimeChanged;
}

float ANMaterialAnim::GetDuration() const { return mpAnimation ? mpAnimation->GetDuration() : 0.0f; }
