// The hero's movement sound.
#include "GameAssets/GameLogic/BaseHero/Module/VKMouvementSoundModule.h"

#include <cmath>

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
