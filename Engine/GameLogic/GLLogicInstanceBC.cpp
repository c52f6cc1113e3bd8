// Logic instance data, state queries and update-frequency settings.
#include "Engine/GameLogic/GLLogicInstanceBC.h"

#include <cfloat>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippableObj.h"

// Decides, update by update, whether one game object's logic runs and with what time step, and
// answers state queries from the bound logic object's tables. ShouldUpdate gets distance and
// visibility from UseExistingClippingDistance, or measures the distance through the owner when
// that fails, and tests them against the frequency curves held in mUpdateFrequency. Time gathers
// there between updates and is turned into the step once the delay has passed. Pause, sleep frames
// and sleep time are checked last, after the gathered time has been used up.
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
    // BuildChain in GLLogicInstanceStates.cpp relies on this: an index outside the table yields
    // kBaseObjectNoState, which ends its walk.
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
    if (mpOwner == nullptr) return false;
    const uint32_t type = mpOwner->GetType();
    if (type != kGOType_3dObj && type != kGOType_Emitter) return false;
    // visible stays false in the caller, so ShouldUpdate uses the hidden curve even though it then
    // measures the distance itself.
    if (!mpOwner->IsRunning()) {
        visible = false;
        distance = FLT_MAX;
        return false;
    }
    // The object's clipping record of the last render: visible when a main clip camera saw
    // it, the distance the nearest main camera's.
    const GRClippableObj* clip = mpOwner->GetClippable();
    const GRClipObjEntry* entry = clip ? clip->GetClipEntry() : nullptr;
    const uint32_t mainMask = gpCameraMgrPtr ? gpCameraMgrPtr->GetMainClipCamMask() : 0;
    visible = entry && (entry->uiVisibility & mainMask) != 0;
    distance = entry ? entry->afDistances[1] : FLT_MAX;
    return distance < FLT_MAX;
}

bool GLLogicInstanceBC::ShouldUpdate(float dt, float timeScale, float packageScale, float& step) {
    KNUpdateFrequencyData& frequency = mUpdateFrequency;
    const bool enabled = (frequency.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) != 0;
    bool visible = true;
    float distance = 0.0f;
    // Without a usable clipping record the object measures its distance from the render
    // cameras itself.
    if (enabled && !UseExistingClippingDistance(visible, distance) && mpOwner) mpOwner->ComputeClippingDistance(distance);
    const UpdateFrequencyCurve& curve = visible ? frequency.mVisible : frequency.mHidden;
    // Leaving before dt is added means that time spent out of range never shows up in a later
    // step.
    if (distance > curve.fMaxDistance) return false;

    frequency.mfElapsed += dt;
    if (enabled) {
        // Coming closer by more than a quarter refreshes the delays early: with a last distance of
        // 100, a distance of 70 recomputes them and 80 does not.
        if ((frequency.muiFlags & KNUpdateFrequencyData::kFlag_KeepDelays) == 0 &&
            distance < 0.75f * frequency.mfLastDistance) {
            frequency.ComputeDelays(distance);
        }
        if ((frequency.muiFlags & KNUpdateFrequencyData::kFlag_FirstUpdateDone) == 0) {
            frequency.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone;
        } else {
            const float delay = visible ? frequency.mfFirstDelay : frequency.mfSecondDelay;
            // Both limits must hold to keep waiting, so reaching mfLongestWait lets the update
            // through however far the load factor stretches the delay.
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
    // Remembered instead of returned at once, so that sleep time also runs down during skipped
    // frames.
    bool skip = false;
    if (muiSleepFrames != 0) {
        --muiSleepFrames;
        skip = true;
    }
    if (mfSleepTime > 0.0f) {
        mfSleepTime -= step;
        // Reaching exactly zero still skips: a sleep of 0.5 with steps of 0.25 blocks two calls,
        // and the third one updates.
        if (mfSleepTime >= 0.0f) return false;
        mfSleepTime = 0.0f;
    }
    return !skip;
}
