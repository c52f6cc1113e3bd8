// The hero's movement sound.
#include "GameAssets/GameLogic/BaseHero/Module/VKMouvementSoundModule.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIUtil.h"

void VKMouvementSoundModule::DrawSamplingPeriod() {
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    mfPeriod = 0.5f * float(r % 32768u) / 32767.0f;
}

void VKMouvementSoundModule::SetSFXMouvementSettings(float distance, uint32_t sound0, uint32_t sound1, uint32_t sound2,
                                                     uint32_t variable) {
    if (std::isfinite(distance) && distance > 0.0f) mfSaturation = distance * distance;
    maCues[0] = sound0, maCues[1] = sound1, maCues[2] = sound2;
    muiVariable = variable;
}

float VKMouvementSoundModule::Step(float dt, float speedSq) {
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    // 1. Toward the target, not past it.
    const float step = kRate * dt;
    mfValue = mfValue < mfTarget ? std::fmin(mfValue + step, mfTarget) : std::fmax(mfValue - step, mfTarget);
    // 3. A due sample.
    mfSinceSample += dt;
    if (mfSinceSample >= mfPeriod) {
        mfSinceSample = 0.0f;
        const float s = std::isfinite(speedSq) && speedSq > 0.0f ? speedSq : 0.0f;
        mfTarget = s < mfSaturation ? 100.0f * s / mfSaturation : 100.0f;
    }
    return mfValue;
}

namespace {
constexpr uint32_t kSoundMode = 2;  // played on the owner
constexpr uint32_t kPrepared = 2;   // a prepared handle's state
}  // namespace

void VKMouvementSoundModule::SetModuleState(uint32_t state) {
    if (state == muiState) return;
    if (muiState == 0) {
        // Exit Active: the loops stop.
        for (uint32_t& h : maHandles) {
            if (h != kNone && gpAPIAudio != nullptr) gpAPIAudio->StopHandle(h, 3);
            h = kNone;
        }
    }
    muiState = state;
    if (state != 0 || mhOwner == kInvalidGameObjHandle || gpAPIAudio == nullptr) return;
    // Enter Active: each cue is prepared on the owner (its samples load on demand) and starts
    // looping as soon as it is ready (Update).
    for (uint32_t i = 0; i < kCueCount; ++i) {
        if (maCues[i] == kNone) continue;
        maHandles[i] = gpAPIAudio->PrepareCue(mhOwner, nullptr, maCues[i], kSoundMode, false, 0, kInvalidGameObjHandle, nullptr);
        if (maHandles[i] != kNone) gpAPIAudio->SetVariableAtHandle(maHandles[i], muiVariable, mfValue);
    }
}

void VKMouvementSoundModule::Update(float dt, float speedSq) {
    if (muiState != 0) return;
    const float value = Step(dt, speedSq);
    if (gpAPIAudio == nullptr) return;
    for (const uint32_t h : maHandles) {
        if (h == kNone) continue;
        if (gpAPIAudio->GetHandleState(h) == kPrepared) gpAPIAudio->PlayPreparedHandle(h);
        gpAPIAudio->SetVariableAtHandle(h, muiVariable, value);
    }
}
