// The hero's movement sound (module slot 2): three looping cues share one audio variable that
// follows how fast the hero's body moves. Every sampling period the target becomes
// 100 x speed² / saturation (100 at or beyond the saturation), and the value moves toward it at
// 130 units a second. The period (0 to 0.5 s; 0, the start, samples every frame) is drawn once
// per hero from the seeded generator by the hero that runs the module, so that heroes without
// the sound leave the generator's sequence as it was. The saturation is the square of the hero block's distance, 20 until a
// positive distance is set.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

class VKMouvementSoundModule {
public:
    static constexpr float kRate = 130.0f;
    static constexpr float kDefaultSaturation = 20.0f;
    static constexpr uint32_t kCueCount = 3;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Draws the sampling period: 0.5 x Rand() / 32767 from the game's generator.
    void DrawSamplingPeriod();
    void SetSFXMouvementSettings(float distance, uint32_t sound0, uint32_t sound1, uint32_t sound2, uint32_t variable);
    // The object the cues play on (the hero).
    void RegisterOwner(GameObjHandle owner) { mhOwner = owner; }
    // Module state: 0 active, 0xFFFF none (the hero inactive or in a cutscene). Entering 0
    // prepares the three looping cues on the owner (cues that are not set are skipped), which
    // start as soon as their samples are loaded; leaving it stops them (stop mode 3).
    void SetModuleState(uint32_t state);
    uint32_t GetModuleState() const { return muiState; }
    void Activate() { SetModuleState(0); }
    void Deactivate() { SetModuleState(0xFFFF); }
    // While active: Step; a prepared cue that is ready starts; the value is written to the
    // variable of each cue.
    void Update(float dt, float speedSq);
    uint32_t Handle(uint32_t i) const { return i < kCueCount ? maHandles[i] : kNone; }

    // One frame: the value moves toward the target, then the time since the last sample grows
    // and a due sample recomputes the target from the body's squared speed. Answers the value
    // the cues' variable takes this frame.
    float Step(float dt, float speedSq);
    void SetSamplingPeriod(float period) { mfPeriod = period > 0.0f ? period : 0.0f; }
    float Value() const { return mfValue; }
    float Target() const { return mfTarget; }
    float Saturation() const { return mfSaturation; }
    uint32_t Cue(uint32_t i) const { return i < kCueCount ? maCues[i] : kNone; }
    uint32_t Variable() const { return muiVariable; }

private:
    uint32_t maHandles[kCueCount] = {kNone, kNone, kNone};
    uint32_t maCues[kCueCount] = {kNone, kNone, kNone};
    float mfSaturation = kDefaultSaturation;
    float mfValue = 0.0f;
    float mfTarget = 0.0f;
    float mfSinceSample = 0.0f;
    float mfPeriod = 0.0f;
    uint32_t muiVariable = 0;
    uint32_t muiState = 0xFFFF;
    GameObjHandle mhOwner = kInvalidGameObjHandle;
};
