// Logic instance data, state queries and update-frequency settings.
#include "Engine/GameLogic/GLLogicInstanceBC.h"

#include <cfloat>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/KNEngineMgr.h"

GLLogicInstanceBC::GLLogicInstanceBC()
    : mpLogicCode(nullptr),
      mpOwner(nullptr),
      mfSleepTime(0.0f),
      muiSleepFrames(0),
      mhLogicCode(0xFFFFFFFFu),
      mpLogicObj(nullptr),
      mpParamBlock(nullptr),
      muiFlags(0) {}

BaseObjectStateInfo* GLLogicInstanceBC::GetStateInfo(uint32_t layer) {
    return mpLogicObj != nullptr ? mpLogicObj->GetStateInfo(layer) : nullptr;
}

uint32_t GLLogicInstanceBC::GetParentState(uint32_t state) const {
    if (mpLogicObj == nullptr || mpLogicObj->GetStates() == nullptr || state >= mpLogicObj->GetNbStates()) {
        return kBaseObjectNoState;
    }
    return mpLogicObj->GetStates()[state].uiParent;
}

void GLLogicInstanceBC::GetUpdateFrequencyParams(UpdateFrequencyParams& out) const {
    out = static_cast<const UpdateFrequencyParams&>(mUpdateFrequency);
}

void GLLogicInstanceBC::SetUpdateFrequencyParams(const UpdateFrequencyParams& params) {
    mUpdateFrequency.SetParams(params);
}

bool GLLogicInstanceBC::UseExistingClippingDistance(bool& visible, float& distance) const {
    (void)visible;
    (void)distance;
    return false;
}

bool GLLogicInstanceBC::ShouldUpdate(float dt, float timeScale, float packageScale, float& step) {
    KNUpdateFrequencyData& frequency = mUpdateFrequency;
    const bool enabled = (frequency.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) != 0;
    bool visible = true;
    float distance = 0.0f;
    // Without a usable clipping record the object's own clipping distance would be measured
    // from the render cameras; there are none on this engine yet, which leaves it unchanged.
    if (enabled) UseExistingClippingDistance(visible, distance);
    const UpdateFrequencyCurve& curve = visible ? frequency.mVisible : frequency.mHidden;
    if (distance > curve.fMaxDistance) return false;

    frequency.mfElapsed += dt;
    if (enabled) {
        if ((frequency.muiFlags & KNUpdateFrequencyData::kFlag_KeepDelays) == 0 &&
            distance < 0.75f * frequency.mfLastDistance) {
            frequency.ComputeDelays(distance);
        }
        if ((frequency.muiFlags & KNUpdateFrequencyData::kFlag_FirstUpdateDone) == 0) {
            frequency.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone;
        } else {
            const float delay = visible ? frequency.mfFirstDelay : frequency.mfSecondDelay;
            if (frequency.mfElapsed < frequency.mfLongestWait &&
                frequency.mfElapsed < delay * (gpEngineMgrPtr != nullptr ? gpEngineMgrPtr->GetLoadFactor() : 1.0f)) {
                return false;
            }
        }
    }

    step = mpOwner != nullptr ? mpOwner->AdjustDeltaT(frequency.mfElapsed, timeScale, packageScale)
                              : frequency.mfElapsed;
    frequency.mfElapsed = 0.0f;
    frequency.muiFlags &= ~uint32_t(KNUpdateFrequencyData::kFlag_KeepDelays);
    if (enabled) frequency.ComputeDelays(distance);

    if (mfSleepTime == -1.0f) return false;
    if (mpOwner != nullptr && (mpOwner->GetFlags() & kGOFlag_AnyPause) != 0) return false;
    bool skip = false;
    if (muiSleepFrames != 0) {
        --muiSleepFrames;
        skip = true;
    }
    if (mfSleepTime > 0.0f) {
        mfSleepTime -= step;
        if (mfSleepTime >= 0.0f) return false;
        mfSleepTime = 0.0f;
    }
    return !skip;
}
