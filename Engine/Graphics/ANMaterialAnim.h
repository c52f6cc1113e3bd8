// ANMaterialAnim: the player of one material's animation on one owner (a 3D object's material
// slot or an environment's material). It keeps the animation, its clock and switches, and the
// result block that material rendering reads. Until the key interpolation of the animation
// system arrives it only runs the clock: the result carries no animated value.
#pragma once

#include <cstdint>

#include "Engine/Graphics/ANMaterialAnimResult.h"

class GRMaterialAnimation;
struct GetObjParams;

// (material index << 16) | index of the animation in that material's animation list.
using MaterialAnimHandle = uint32_t;

// Main thread.
class ANMaterialAnim {
public:
    enum Flags_e : uint32_t {
        kFlag_Playing = 0x1,
        kFlag_Paused = 0x2,
        kFlag_Loop = 0x4,         // play flag 0x1: wraps at the end instead of stopping
        kFlag_TimeChanged = 0x8,  // the time was set from outside since the last update
    };
    // Play flags.
    enum : uint32_t { kPlay_Loop = 0x1, kPlay_OwnMaterial = 0x8 };

    ANMaterialAnim() = default;

    // Starts the animation from time 0 (null: stops). flags: kPlay_ bits.
    void Play(GRMaterialAnimation* animation, unsigned flags, uint32_t owner, GetObjParams* params,
              MaterialAnimHandle handle);
    // Stops the player; the animation stays for a later Play.
    void Stop(bool, bool);
    // Advances a playing, not paused player by dt × the speed scale: a looping one wraps at
    // the duration, another stops there.
    void Update(float dt, unsigned materialIndex, uint32_t owner);

    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t flags) { muiFlags = flags; }
    // The largest track time, at least 0; every track to t (marks the time changed).
    float GetTime() const;
    void SetTime(float t);
    // The duration of the current animation (0 without one).
    float GetDuration() const;
    float GetSpeedScale() const { return mfSpeedScale; }
    void SetSpeedScale(float s) { mfSpeedScale = s; }
    GRMaterialAnimation* GetAnimation() const { return mpAnimation; }
    MaterialAnimHandle GetHandle() const { return muiHandle; }
    const ANMaterialAnimResult& GetResult() const { return mResult; }

private:
    static constexpr uint32_t kTracks = 1;

    GRMaterialAnimation* mpAnimation = nullptr;
    uint32_t muiFlags = 0;
    float mfSpeedScale = 1.0f;
    float mafTrackTimes[kTracks] = {};
    uint32_t muiOwner = 0xFFFFFFFFu;
    MaterialAnimHandle muiHandle = 0;
    ANMaterialAnimResult mResult;
};
