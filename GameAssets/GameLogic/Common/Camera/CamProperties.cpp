// Lens-property requests of one render camera by priority.
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"

#include <cmath>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

// Arbitrates lens values for one camera: each property has a column of priority slots, and the
// highest filled slot supplies the target. Setting, clearing or restoring a request only edits
// slots and marks the property dirty; the camera itself changes when Update steps each dirty
// property towards its target. Update then ages the timed requests, so an expiry is acted on by
// the next Update. Slot 0 holds the constructor's defaults and cannot be set or cleared by
// request, which leaves a value to fall back on. The manager handle is shared by all instances and
// receives a message when a camera is gone.
GameObjHandle CamProperties::smhManager = kInvalidGameObjHandle;

CamPropertyData::CamPropertyData()
    : mfFadeInTime(0.0f), mfFadeOutTime(0.0f), mfValue(kEmpty), mfFadeSpeed(0.0f), mfTimeToLive(kUnlimited) {}

CamPropertyData::~CamPropertyData() = default;

// Speed is distance over time: a value of 60 with the lens at 40 and a fade time of 2 gives 10. A
// fade time of 0 gives speed 0, and Step then sets the value at once instead of interpolating.
void CamPropertyData::ComputeFade(float current, float fadeTime) {
    mfFadeSpeed = fadeTime > 0.0f ? std::fabs(mfValue - current) / fadeTime : 0.0f;
    mfFadeInTime = fadeTime;
}

void CamPropertyData::Clear() {
    mfFadeInTime = mfFadeOutTime = 0.0f;
    mfValue = kEmpty;
    mfFadeSpeed = 0.0f;
    mfTimeToLive = kUnlimited;
}

CamPropertySet::~CamPropertySet() = default;
CamPropertySetData::~CamPropertySetData() = default;

// All three properties start dirty, so the first Update applies the defaults, without a fade
// because their fade-in time is 0.
CamProperties::CamProperties(GameObjHandle camera, float fov, float nearClip, float farClip)
    : maDirty{1, 1, 1}, muiTimedCount(0), mhCamera(camera) {
    maSlots[kCamProperty_FOV][0].mfValue = fov;
    maSlots[kCamProperty_Near][0].mfValue = nearClip;
    maSlots[kCamProperty_Far][0].mfValue = farClip;
}

CamProperties::~CamProperties() { mhCamera = kInvalidGameObjHandle; }

float CamProperties::GetPropertyCurrentValue(CamProperties_e property) const {
    if (gpAPICamera == nullptr) return 0.0f;
    switch (property) {
        case kCamProperty_FOV:
            return gpAPICamera->GetFOVAngle(mhCamera, nullptr);
        case kCamProperty_Near:
            return gpAPICamera->GetNearClipping(mhCamera, nullptr);
        case kCamProperty_Far:
            return gpAPICamera->GetFarClipping(mhCamera, nullptr);
        default:
            return 0.0f;
    }
}

void CamProperties::SetValue(uint32_t property, float value) const {
    if (gpAPICamera == nullptr) return;
    if (property == kCamProperty_FOV) gpAPICamera->SetFOVAngle(mhCamera, nullptr, value);
    if (property == kCamProperty_Near) gpAPICamera->SetNearClipping(mhCamera, nullptr, value);
    if (property == kCamProperty_Far) gpAPICamera->SetFarClipping(mhCamera, nullptr, value);
}

// Searches strictly below the given priority, so passing kPriorityCount covers every slot. An
// out-of-range property is read as property 0, and slot 0 is returned when nothing above it is
// filled.
const CamPropertyData& CamProperties::GetActivePropertySettings(const CamPropertySet& set) const {
    const uint32_t property = set.meProperty < kCamProperty_Count ? set.meProperty : 0;
    uint32_t start = set.muiPriority > kPriorityCount ? kPriorityCount : set.muiPriority;
    for (uint32_t p = start; p-- > 0;) {
        if (!maSlots[property][p].IsEmpty()) return maSlots[property][p];
    }
    return maSlots[property][0];
}

const CamPropertyData& CamProperties::GetActivePropertySettings(CamProperties_e property) const {
    CamPropertySet set;
    set.meProperty = property;
    set.muiPriority = kPriorityCount;
    return GetActivePropertySettings(set);
}

uint32_t CamProperties::SetProperty(const CamPropertySetData& data) {
    if (data.muiPriority == 0 || data.muiPriority >= kPriorityCount || data.meProperty >= kCamProperty_Count) return 0;
    const uint32_t property = data.meProperty;
    CamPropertyData& slot = maSlots[property][data.muiPriority];
    maDirty[property] = 1;
    // Must run before the slot is overwritten, since it needs the old time limit. Replacing one
    // timed request with another leaves the count unchanged.
    if (!slot.IsEmpty() && slot.mfTimeToLive != CamPropertyData::kUnlimited) --muiTimedCount;
    if (data.mfTimeToLive != CamPropertyData::kUnlimited) ++muiTimedCount;
    slot.mfFadeInTime = data.mfFadeInTime;
    slot.mfFadeOutTime = data.mfFadeOutTime;
    slot.mfValue = data.mfValue;
    slot.mfFadeSpeed = data.mfFadeSpeed;
    slot.mfTimeToLive = data.mfTimeToLive;
    // Needs mfValue already stored, and replaces the speed copied from the request with one
    // measured from the lens as it is now.
    slot.ComputeFade(GetPropertyCurrentValue(CamProperties_e(property)), data.mfFadeInTime);
    return 1;
}

uint32_t CamProperties::ClearProperty(const CamPropertySet& set) {
    if (set.muiPriority == 0 || set.muiPriority >= kPriorityCount || set.meProperty >= kCamProperty_Count) return 0;
    const uint32_t property = set.meProperty;
    CamPropertyData& slot = maSlots[property][set.muiPriority];
    if (slot.IsEmpty()) return 0;
    if (slot.mfTimeToLive != CamPropertyData::kUnlimited && muiTimedCount > 0) --muiTimedCount;
    // Only the nearest filled slot below inherits the fade-out, as its own fade-in. With the lens
    // at 30, a lower value of 60 and a fade-out of 2, it returns at speed 15. This has to precede
    // Clear, which zeroes the fade-out time.
    for (uint32_t p = set.muiPriority; p-- > 0;) {
        CamPropertyData& lower = maSlots[property][p];
        if (lower.IsEmpty()) continue;
        lower.mfFadeInTime = slot.mfFadeOutTime;
        const float current = GetPropertyCurrentValue(CamProperties_e(property));
        lower.mfFadeSpeed = slot.mfFadeOutTime > 0.0f ? std::fabs(lower.mfValue - current) / slot.mfFadeOutTime : 0.0f;
        break;
    }
    slot.Clear();
    maDirty[property] = 1;
    return 1;
}

// Clears no request: it re-aims each property at its active value over a new fade time, starting
// from the current lens value.
void CamProperties::RestoreSettings(float fadeTime) {
    for (uint32_t property = 0; property < kCamProperty_Count; ++property) {
        CamPropertyData& active = const_cast<CamPropertyData&>(GetActivePropertySettings(CamProperties_e(property)));
        active.ComputeFade(GetPropertyCurrentValue(CamProperties_e(property)), fadeTime);
        maDirty[property] = 1;
    }
}

void CamProperties::Step(uint32_t property, float dt) {
    if (maDirty[property] == 0) return;
    const CamPropertyData& active = GetActivePropertySettings(CamProperties_e(property));
    const float current = GetPropertyCurrentValue(CamProperties_e(property));
    if (std::fabs(current - active.mfValue) > 1e-6f) {
        SetValue(property, active.mfFadeInTime == 0.0f
                               ? active.mfValue
                               : MathUtil::DoLinearInterpolation(active.mfFadeSpeed, current, active.mfValue, dt));
    } else {
        // The flag drops only on a step that finds the lens already at its target, so even an
        // immediate change takes a second step to settle. After that the lens is left alone until
        // a request marks it dirty again.
        maDirty[property] = 0;
    }
}

void CamProperties::UpdateFOV(float dt) { Step(kCamProperty_FOV, dt); }
void CamProperties::UpdateNearClipping(float dt) { Step(kCamProperty_Near, dt); }
void CamProperties::UpdateFarClipping(float dt) { Step(kCamProperty_Far, dt); }

void CamProperties::UpdateTimeToLive(float dt) {
    for (uint32_t property = 0; property < kCamProperty_Count && muiTimedCount != 0; ++property) {
        // Going from high to low lets a chain of expiries resolve in one pass: each cleared slot
        // hands its fade-out to the next filled one, which may then expire too.
        for (uint32_t p = kPriorityCount; p-- > 0 && muiTimedCount != 0;) {
            CamPropertyData& slot = maSlots[property][p];
            if (slot.IsEmpty() || slot.mfTimeToLive == CamPropertyData::kUnlimited) continue;
            // A limit of 0.5 with steps of 0.2 falls to 0.3, then 0.1, and expires on the third
            // step. A step equal to the remaining time also expires it.
            if (dt < slot.mfTimeToLive) {
                slot.mfTimeToLive -= dt;
            } else if (p > 0) {
                CamPropertySet set;
                set.meProperty = uint8_t(property);
                set.muiPriority = p;
                set.mhCamera = mhCamera;
                ClearProperty(set);
            } else {
                // The default slot never empties: its time limit is dropped.
                slot.mfTimeToLive = CamPropertyData::kUnlimited;
                --muiTimedCount;
            }
        }
    }
}

// Returns 1 while a fade or a timed request is pending, and 0 when nothing is left to do or the
// camera is gone. In the latter case the manager, if set, is sent the camera's handle.
uint32_t CamProperties::Update(float dt) {
    if (mhCamera == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(mhCamera, nullptr)) {
        if (smhManager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            const GameObjHandle camera = mhCamera;
            gpAPILogic->PostMessage(smhManager, nullptr, kMsg_CamPropertiesClearLens, &camera, sizeof camera,
                                    EngineStates_e(0xFFFFFFFFu));
        }
        return 0;
    }
    UpdateFOV(dt);
    UpdateNearClipping(dt);
    UpdateFarClipping(dt);
    UpdateTimeToLive(dt);
    return (muiTimedCount != 0 || maDirty[0] != 0 || maDirty[1] != 0 || maDirty[2] != 0) ? 1 : 0;
}
