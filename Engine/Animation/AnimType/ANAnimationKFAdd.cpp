// Additive key-frame slots and their factor fade.
#include "Engine/Animation/AnimType/ANAnimationKFAdd.h"

#include <cmath>

#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Resources/RZHAnim.h"

// Fades the factor of a difference pose over time and samples the pose with it. SetAddFade records
// the start value, target and length. UpdateNode then advances the fade through UdateFade and
// either stops the slot once the factor is 0 or samples the keys and hands the factor on as the
// buffer's weight.
void ANAnimationKFAdd::SetAddFade(const AnimFade* fade) {
    if (!fade) return;
    fTarget = fade->fTarget;
    if (fade->fTime > 0.0f && mfFactor != fTarget) {
        fFadeElapsed = 0.0f;
        fFadeFrom = mfFactor;
        // Per unit, the time grows with the distance: from 0.25 to 1 at 2 per unit takes 1.5.
        fFadeTime = (fade->uiFlags & kFade_PerUnit) ? fade->fTime * std::fabs(mfFactor - fTarget) : fade->fTime;
    } else {
        fFadeElapsed = 0.0f;
        fFadeTime = 0.0f;
    }
    uiFadeFlags = fade->uiFlags;
}

int ANAnimationKFAdd::UdateFade(ANAnimationHandler&, ANAnimBuffer& buffer, float dt) {
    if (!(fFadeTime > 0.0f)) return 0;
    fFadeElapsed += dt;
    if (fFadeElapsed < fFadeTime) {
        // From the fixed start value, so that the curve is the smoothstep of the whole fade.
        const float p = 1.0f - (fFadeTime - fFadeElapsed) / fFadeTime;
        // Fading from 1 to 0, p = 0.25 gives 1 - 0.15625 = 0.84375.
        mfFactor = fFadeFrom + (3.0f - 2.0f * p) * p * p * (fTarget - fFadeFrom);
    } else {
        fTarget = fTarget < 0.0f ? 0.0f : (fTarget > 1.0f ? 1.0f : fTarget);
        mfFactor = fTarget;
        fFadeTime = 0.0f;
        fFadeElapsed = 0.0f;
    }
    buffer.fWeight = mfFactor;
    // The exact test against 0 holds because arrival assigns the target itself.
    return (mfFactor == 0.0f && (uiFadeFlags & kFade_StopAtZero) && !(fFadeTime > 0.0f)) ? 1 : 0;
}

int ANAnimationKFAdd::UpdateNode(ANAnimationHandler& handler, ANUpdateNode& node) {
    if (!node.pDest) return 0;
    if (UdateFade(handler, *node.pDest, node.fDeltaT)) {
        Stop(handler);
        return 0;
    }
    if (!CreateJobs(handler, node.fPrevTime, node.fTime, *node.pDest)) return 0;
    // UdateFade leaves the weight alone when no fade runs, so it is set here as well.
    node.pDest->fWeight = mfFactor;
    return 1;
}

float ANAnimationKFAdd::GetDuration() const {
    const float d = ANAnimationKF::GetDuration();
    if (fFadeTime > 0.0f && (uiFadeFlags & kFade_StopAtZero) && fTarget == 0.0f) return d < fFadeTime ? d : fFadeTime;
    return d;
}
