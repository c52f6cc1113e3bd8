// Managed, switched, flickering and animated lights.
#include "GameAssets/GameLogic/Common/FX/FXLights.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Drives lights in several ways. LightManager finds lights by name CRC and posts them activate or
// deactivate messages with a fade time, when its target enters a zone or when it is told to.
// ManagedLight answers these by fading intensity and shadow cast. SimpleLight switches or fades
// itself, FlickerLight moves between a low and a high level in random segments, and
// FXLightAnimated runs copies of template lights through a cycle of ramps and holds or a fire
// effect. Times and intensities from the blocks pass through LightField, so a value that is not
// finite cannot reach the arithmetic.
constexpr float kLightEpsilon = 0.000001f;
// A list element: its 12-byte header, then the light's name CRC.
constexpr uint32_t kLightEntryBytes = 16;
constexpr uint32_t kLightZoneType = 262;
constexpr uint32_t kLightCueType = 12;
constexpr uint32_t kLightEmitterType = 259;
// One bit, placed by the distance of the light type from kGOType_GameObj. ActivateLights uses it
// to limit its query to lights.
constexpr uint32_t kLightTypeList = 1u << (kGOType_Light - kGOType_GameObj);
const char* const kAnimatedLightStates[] = {"Wait", "LightIn", "LightPendingOn", "LightOut", "LightPendingOff", "FireLight"};

// A time or intensity from level data: a value that is not finite keeps `fallback`, with one line.
float LightField(const void* block, size_t offset, float fallback) {
    const camparams::Reader r(block);
    const float v = r.F32(uint32_t(offset), fallback);
    if (std::isfinite(v)) return v;
    VK_LOG("fx", "F%u light %s refuses a field at +%u that is not finite", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, unsigned(offset));
    return fallback;
}

// The f32 payload of a switch message; none (or not finite) is 0.
float LightTimeOf(const void* data) {
    if (data == nullptr) return 0.0f;
    float t;
    std::memcpy(&t, data, 4);
    // Negative times also become 0, so the duration a ManagedLight takes from a message is finite
    // and not below zero.
    return std::isfinite(t) && t > 0.0f ? t : 0.0f;
}

// The first byte of a payload as a flag; none is 0.
bool LightFlagOf(const void* data) { return data != nullptr && *static_cast<const uint8_t*>(data) != 0; }

void PostLightTime(GameObjHandle h, uint32_t message, float time) {
    // Invalid handles are skipped here, so callers can pass list slots whose light was not found.
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(h, nullptr, message, &time, sizeof time, kPostQueue_Auto);
}

// A true result also means gpAPIGameObj is set, and several callers use that pointer straight
// afterwards without a test of their own.
bool LightAlive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

}  // namespace

// ---- ManagedLight -----------------------------------------------------------------------------

ManagedLight::ManagedLight(void* paramData) : BaseLogic(3, paramData), mfElapsed(0.0f), mfDuration(0.0f) {
    // A light that is fully on needs no update, so this state has no functions; only the two fades
    // do work each frame.
    SetStateFn(kState_On, nullptr, nullptr, nullptr);
    SetStateFn(kState_FadeIn, UpdateFn(&ManagedLight::UpdateFadeIn), nullptr, nullptr);
    SetStateFn(kState_FadeOut, UpdateFn(&ManagedLight::UpdateFadeOut), nullptr, nullptr);
    // LightManager searches for this group id when it has to switch off lights that are not in its
    // own list.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
}

void ManagedLight::Init() {
    BaseLogic::Init();
    if (gpAPILight != nullptr) {
        // Records the light as it was placed. These values are the goal of each fade in and what
        // Reset writes back, so they must be read before anything changes the light.
        gpAPILight->LightInfoGet(kGameObjHandle_Self, nullptr, mInitial);
        gpAPILight->ShadowMapCastGet(kGameObjHandle_Self, nullptr, mInitialCast);
    }
    if (!std::isfinite(mInitial.fIntensity)) mInitial.fIntensity = 0.0f;
    if (!std::isfinite(mInitialCast.fValue)) mInitialCast.fValue = 1.0f;
    mStart = mInitial;
    mStartCast = mInitialCast;
    // Ends in Reset, which deactivates the object, so a managed light begins off even if it was
    // placed active.
    Reset();
}

void ManagedLight::Reset() {
    if (gpAPILight != nullptr) {
        // Writes the full recorded intensity back although the light is about to go inactive.
        // FadeIn therefore has to set the intensity to 0 itself when it starts from off.
        gpAPILight->LightInfoSet(kGameObjHandle_Self, nullptr, mInitial);
        gpAPILight->ShadowMapCastSet(kGameObjHandle_Self, nullptr, mInitialCast);
    }
    SetNextState(kNoState);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void ManagedLight::CaptureStart() {
    if (gpAPILight == nullptr) return;
    // A fade starts from what the light shows now. If a fade out interrupts a fade in at intensity
    // 0.3, it runs from 0.3 down and does not jump to full first.
    gpAPILight->LightInfoGet(kGameObjHandle_Self, nullptr, mStart);
    gpAPILight->ShadowMapCastGet(kGameObjHandle_Self, nullptr, mStartCast);
    if (!std::isfinite(mStart.fIntensity)) mStart.fIntensity = 0.0f;
    if (!std::isfinite(mStartCast.fValue)) mStartCast.fValue = 0.0f;
}

void ManagedLight::FadeIn(float time) {
    mfElapsed = 0.0f;
    mfDuration = time;
    CaptureStart();
    // This test has to come before the Activate call below, which would make the light look as if
    // it had been on already.
    if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        // Switched on from off: the fade starts from black whatever the record still holds.
        mStart.fIntensity = 0.0f;
        if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, 0.0f);
        // A light that casts shadows starts with its cast cleared as well; UpdateFadeIn turns it
        // on again in the second half of the fade.
        if (mInitialCast.bCast != 0) {
            mStartCast.fValue = 0.0f;
            mStartCast.bCast = 0;
            mStartCast.bSecond = 0;
            if (gpAPILight != nullptr) gpAPILight->ShadowMapCastSet(kGameObjHandle_Self, nullptr, mStartCast);
        }
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    VK_LOG("fx", "F%u light %s fade in %.3f -> %.3f (%.2f s)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, double(mStart.fIntensity),
           double(mInitial.fIntensity), double(time));
    SetNextState(kState_FadeIn);
}

void ManagedLight::FadeOut(float time) {
    mfElapsed = 0.0f;
    mfDuration = time;
    CaptureStart();
    VK_LOG("fx", "F%u light %s fade out %.3f -> 0.000 (%.2f s)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, double(mStart.fIntensity), double(time));
    SetNextState(kState_FadeOut);
}

float ManagedLight::Progress(float dt) {
    mfElapsed += dt;
    // A duration of zero returns 1, so an instant fade completes in its first update and avoids a
    // division by zero. With a duration of 2 s, 0.5 s elapsed gives 0.25, and the result is held
    // at 1 once the time has passed.
    if (mfDuration <= kLightEpsilon) return 1.0f;
    const float t = mfElapsed / mfDuration;
    return t < 1.0f ? t : 1.0f;
}

void ManagedLight::ApplyCast(float value, bool castOff) {
    // Starts from the recorded cast so that the fields not touched here keep their placed values.
    // The flag is only ever cleared, so a light placed without a cast does not gain one.
    ShadowMapCast cast = mInitialCast;
    cast.fValue = value;
    if (castOff) cast.bCast = 0;
    if (gpAPILight != nullptr) gpAPILight->ShadowMapCastSet(kGameObjHandle_Self, nullptr, cast);
}

void ManagedLight::UpdateFadeIn(float dt) {
    const float t = Progress(dt);
    // From 0 towards a recorded intensity of 2, a progress of 0.25 gives 0.5.
    const float intensity = mStart.fIntensity + (mInitial.fIntensity - mStart.fIntensity) * t;
    if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, intensity);
    if (mInitialCast.bCast != 0) {
        const float value = mStartCast.fValue + (mInitialCast.fValue - mStartCast.fValue) * t;
        if (std::fabs(value - mInitialCast.fValue) > kLightEpsilon) {
            // The cast stays off for the first half of the fade. The early return keeps the state
            // running until the cast value has arrived, even if the intensity is already there.
            ApplyCast(value, t < 0.5f);
            return;
        }
        // Puts back the exact recorded cast once the blended value is within the epsilon, so no
        // rounding error stays behind.
        if (gpAPILight != nullptr) gpAPILight->ShadowMapCastSet(kGameObjHandle_Self, nullptr, mInitialCast);
    }
    // Compares the intensity and not the time, so a light that already stands at its recorded
    // level finishes in the first update, however long the requested fade is.
    if (std::fabs(intensity - mInitial.fIntensity) <= kLightEpsilon) {
        VK_LOG("fx", "F%u light %s on", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        SetNextState(kState_On);
    }
}

void ManagedLight::UpdateFadeOut(float dt) {
    const float t = Progress(dt);
    // Falls in a straight line from the captured start: from 2, a progress of 0.75 leaves 0.5.
    const float intensity = mStart.fIntensity * (1.0f - t);
    if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, intensity);
    if (mInitialCast.bCast != 0) {
        const float value = mStartCast.fValue * (1.0f - t);
        // The mirror of the fade in: the cast is dropped from the halfway point on, while its
        // value goes on falling to zero.
        ApplyCast(value, t >= 0.5f);
        if (value > kLightEpsilon) return;
    }
    if (intensity <= kLightEpsilon) {
        VK_LOG("fx", "F%u light %s off", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        // The light is at zero here but still active. The posted message leads to Reset, which
        // deactivates it and restores the recorded values for the next fade in.
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Reset, nullptr, 0, kPostQueue_Auto);
        SetNextState(kNoState);
    }
}

int32_t ManagedLight::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        FadeIn(LightTimeOf(data));
        break;
    case kMsg_Deactivate:
        FadeOut(LightTimeOf(data));
        break;
    case kMsg_Reset:
        Reset();
        break;
    default:
        break;
    }
    // The base class gets each message as well, including the ones handled above.
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(ManagedLight)

// ---- LightManager -----------------------------------------------------------------------------

LightManager::LightManager(void* paramData)
    : BaseLogic(1, paramData),
      mpBlock(paramData),
      mpLights(nullptr),
      mhZone(kInvalidGameObjHandle),
      mhTarget(kInvalidGameObjHandle),
      muiCount(0) {
    SetStateFn(0, UpdateFn(&LightManager::UpdateActive), nullptr, nullptr);
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    block.ArrayElement(kOffLights, 0, kLightEntryBytes, &count);
    // Only the elements inside the block count, at most kMaxLights.
    while (count > 0 && block.ArrayElement(kOffLights, count - 1, kLightEntryBytes, nullptr) == 0) --count;
    // The array is sized from this limited count, so list entries past kMaxLights are ignored.
    if (count > kMaxLights) count = kMaxLights;
    if (count > 0) {
        mpLights = static_cast<GameObjHandle*>(DataUtil::MemAlloc(count * uint32_t(sizeof(GameObjHandle)), kMemAlloc_Heap));
        if (mpLights == nullptr) {
            VK_LOG("fx", "F%u light manager %s has no room for %u lights", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, count);
        } else {
            // The count is set only once the array exists. If the allocation fails it stays 0 and
            // the loops over mpLights do nothing.
            muiCount = count;
            // Slots hold the invalid handle until Init looks the lights up, so a switch request
            // before that posts nothing.
            for (uint32_t i = 0; i < count; ++i) mpLights[i] = kInvalidGameObjHandle;
        }
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x802000u);
        const uint32_t zone = block.U32(kOffZone, fxlogic::kNone);
        if (zone != fxlogic::kNone) mhZone = gpAPIGameObj->FindGameObjFromCRC(kLightZoneType, zone);
    }
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    ResolveTarget();
}

LightManager::~LightManager() {
    DataUtil::MemFree(mpLights);
    mpLights = nullptr;
    muiCount = 0;
}

void LightManager::ResolveTarget() {
    const uint32_t target = camparams::Reader(mpBlock).U32(kOffTarget, fxlogic::kNone);
    if (target == fxlogic::kNone) {
        // With no target named in the block the manager follows the controlled object. That object
        // can change, which is why UpdateActive resolves again when the handle is no longer alive.
        mhTarget = PlayerData::GetObjControlled();
    } else if (gpAPIGameObj != nullptr) {
        mhTarget = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, target);
    }
    // A killed hero is forgotten: the next update looks for the new one.
    if (!LightAlive(mhTarget)) mhTarget = kInvalidGameObjHandle;
}

float LightManager::Time(size_t offset) const {
    const float t = LightField(mpBlock, offset, 0.0f);
    // A negative time counts as 0 and so as an instant change.
    return t > 0.0f ? t : 0.0f;
}

void LightManager::Init() {
    BaseLogic::Init();
    const camparams::Reader block(mpBlock);
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t at = block.ArrayElement(kOffLights, i, kLightEntryBytes, nullptr);
        // An offset of 0 means that the element could not be read. It gives no CRC, and the slot
        // then holds the invalid handle while its index stays in use.
        const uint32_t crc = at != 0 ? block.U32(at + 12, fxlogic::kNone) : fxlogic::kNone;
        mpLights[i] = crc != fxlogic::kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Light, crc)
                                                                        : kInvalidGameObjHandle;
    }
    if (mhZone == kInvalidGameObjHandle || gpAPIZone == nullptr) {
        // Without a zone there is nothing to watch, so the manager leaves its update state and
        // acts only on messages and actions.
        SetNextState(0xFFFF);
        return;
    }
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    float r = 0.0f;
    gpAPIZone->GetBSphere(mhZone, nullptr, &centre, &r);
    if (!std::isfinite(r) || r < 0.0f) r = 0.0f;
    // The distances below are built from the radius of the zone's sphere, so the manager has to
    // sit at the centre for them to fit the zone.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &centre);
    if (gpAPILogic != nullptr) {
        UpdateFrequencyCurve c;
        // For a radius of 20 the distances become 20, 70, 120 and 130, with delays that grow from
        // 0.1 to 0.5 and 1.0. The target test therefore runs less often the further away the zone
        // is.
        c.fNearDistance = r;
        c.fNearDelay = 0.1f;
        c.fMiddleDistance = r + 50.0f;
        c.fMiddleDelay = 0.5f;
        c.fFarDistance = r + 100.0f;
        c.fFarDelay = 1.0f;
        c.fMaxDistance = r + 110.0f;
        UpdateFrequencyParams p;
        p.mVisible = c;
        p.mHidden = c;
        gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, p);
    }
    SetNextState(0);
}

void LightManager::UpdateActive(float) {
    if (mhZone == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIZone == nullptr) return;
    // Covers both a target that was killed and one that was not found earlier, so the search
    // repeats at each update until it succeeds.
    if (!LightAlive(mhTarget)) ResolveTarget();
    if (mhTarget == kInvalidGameObjHandle) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(mhTarget, nullptr, nullptr, nullptr, nullptr, &pos);
    if (gpAPIZone->IsPointInZone(mhZone, nullptr, pos)) {
        ActivateLights(true, false);
        // Leaving the state makes the zone fire once. Walking out and in again does nothing until
        // a respawn message brings state 0 back.
        SetNextState(0xFFFF);
    }
}

void LightManager::ActivateLights(bool on, bool instant) {
    if (!on) {
        const float time = instant ? 0.0f : Time(kOffFadeOut);
        // Switching off concerns the listed lights alone; the option to switch others belongs to
        // the on branch.
        for (uint32_t i = 0; i < muiCount; ++i) PostLightTime(mpLights[i], kMsg_Deactivate, time);
        return;
    }
    // When the block asks for it, active managed lights outside the list fade out as the listed
    // ones fade in, which hands the lighting over from one group to the next. The others use the
    // fade out time and the listed ones the fade in time.
    if (camparams::Reader(mpBlock).U32(kOffSwitchOthers, 0) != 0 && gpAPIGameObj != nullptr) {
        const float time = instant ? 0.0f : Time(kOffFadeOut);
        GetObjParams query;
        query.muiFlags = kLightTypeList | kGetObj_Identifier;
        query.muiIdentifier = ManagedLight::kGroupId;
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
            bool listed = false;
            for (uint32_t i = 0; i < muiCount && !listed; ++i) listed = mpLights[i] == h;
            // Lights that are already inactive get no message, which spares them a fade out from
            // the intensity Reset left in their record.
            if (!listed && gpAPIGameObj->IsActive(h, nullptr)) PostLightTime(h, kMsg_Deactivate, time);
        }
    }
    const float time = instant ? 0.0f : Time(kOffFadeIn);
    for (uint32_t i = 0; i < muiCount; ++i) PostLightTime(mpLights[i], kMsg_Activate, time);
}

int32_t LightManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_LightsOff:
        ActivateLights(false, LightFlagOf(data));
        return 1;
    case kMsg_LightsOn:
        ActivateLights(true, LightFlagOf(data));
        // Lights switched on by message need no zone trigger any more, so the watch ends until the
        // next respawn.
        SetNextState(0xFFFF);
        return 1;
    case kMsg_LevelRespawned:  // kMsg_ResetObject
        // Starts the zone watch again after a respawn. A manager without a zone has no watch to
        // restart.
        if (mhZone != kInvalidGameObjHandle) SetNextState(0);
        return 1;
    case kMsg_RespawnRequest:  // kMsg_LightsZoneOff
        // Turns the listed lights off with no fade, but only for managers that have a zone; those
        // without one keep their lights as they are.
        if (mhZone != kInvalidGameObjHandle) ActivateLights(false, true);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t LightManager::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action != kActionOn && action != kActionOff) return BaseLogic::HandleAction(data);
    uint32_t fade = 0;
    // The word 12 bytes into the action asks for a fade. Zero makes the change instant, and any
    // other value uses the times from the block.
    std::memcpy(&fade, static_cast<const uint8_t*>(data->pAction) + 12, 4);
    ActivateLights(action == kActionOn, fade == 0);
    return 1;
}

GL_LOGIC_FACTORY(LightManager)

// ---- SimpleLight ------------------------------------------------------------------------------

SimpleLight::SimpleLight(void* paramData) : BaseLogic(2, paramData), mfInitial(0.0f), mfSpeed(0.0f), mfTarget(0.0f), mfTime(0.0f) {
    // State 0 has no functions and is where the light rests; state 1 runs only while a fade is
    // under way.
    SetStateFn(0, nullptr, nullptr, nullptr);
    SetStateFn(1, UpdateFn(&SimpleLight::UpdateTransition), nullptr, nullptr);
}

void SimpleLight::Init() {
    BaseLogic::Init();
    // Must be read before the intensity is set to 0 below, because this value is what the light
    // returns to when it is switched on.
    if (gpAPILight != nullptr) mfInitial = gpAPILight->IntensityGet(kGameObjHandle_Self, nullptr);
    if (!std::isfinite(mfInitial)) mfInitial = 0.0f;
    if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, 0.0f);
    }
}

void SimpleLight::InstantFade(bool on) {
    // Switching off does not touch the state. A fade still running then finds target and intensity
    // both at 0 and ends by itself in UpdateTransition.
    mfTarget = on ? mfInitial : 0.0f;
    if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, mfTarget);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1 : 0);
    if (on) SetNextState(0);
    VK_LOG("fx", "F%u light %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, on ? "on" : "off");
}

void SimpleLight::Fade(float target, float time) {
    if (!std::isfinite(target) || !std::isfinite(time)) {
        VK_LOG("fx", "F%u light %s refuses a fade that is not finite", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        return;
    }
    if (time <= kLightEpsilon) {
        // With no time to fade, the target only chooses between on and off, and on means the
        // recorded mfInitial.
        InstantFade(target > kLightEpsilon);
        return;
    }
    const float current = gpAPILight != nullptr ? gpAPILight->IntensityGet(kGameObjHandle_Self, nullptr) : 0.0f;
    mfTarget = target;
    mfTime = time;
    // A constant rate, fixed when the fade starts: from 1 to 3 in 4 s gives 0.5 per second.
    // UpdateTransition takes the direction from the current and target values, so the rate has no
    // sign.
    mfSpeed = std::fabs(target - current) / time;
    // The light has to be active during either fade, also one that ends in the dark;
    // UpdateTransition deactivates it at the end.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    VK_LOG("fx", "F%u light %s fade %s %.3f -> %.3f (%.2f s)", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, target >= current ? "in" : "out",
           double(current), double(target), double(time));
    SetNextState(1);
}

void SimpleLight::UpdateTransition(float dt) {
    const float current = gpAPILight != nullptr ? gpAPILight->IntensityGet(kGameObjHandle_Self, nullptr) : 0.0f;
    const float step = mfSpeed * dt;
    float next = current;
    // Lands exactly on the target when less than one step is left. At 2.9 with a target of 3 and a
    // step of 0.2 the result is 3, not 3.1. A current value that is not finite jumps to the target
    // too.
    if (!std::isfinite(current) || std::fabs(mfTarget - current) <= step) {
        next = mfTarget;
        SetNextState(0);
        if (mfTarget < kLightEpsilon && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        VK_LOG("fx", "F%u light %s %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, mfTarget < kLightEpsilon ? "off" : "on");
    } else {
        next = current < mfTarget ? current + step : current - step;
    }
    if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, next);
}

int32_t SimpleLight::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate || message == kMsg_Deactivate) {
        InstantFade(message == kMsg_Activate);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t SimpleLight::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kActionOn || action == kActionOff) {
        InstantFade(action == kActionOn);
        return 1;
    }
    if (action == kActionFade) {
        float v[2];
        // The two floats that start 12 bytes into the action are the target intensity and then the
        // time, in the order Fade takes them.
        std::memcpy(v, static_cast<const uint8_t*>(data->pAction) + 12, sizeof v);
        Fade(v[0], v[1]);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(SimpleLight)

// ---- FlickerLight -----------------------------------------------------------------------------

FlickerLight::FlickerLight(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), mfLeft(0.0f), mfSpeed(0.0f), mfCurrent(0.0f), mfTarget(0.0f) {
    SetStateFn(0, UpdateFn(&FlickerLight::UpdateActive), StateFn(&FlickerLight::EnterActive), nullptr);
}

void FlickerLight::Init() {
    BaseLogic::Init();
    // An inactive lamp starts flickering when it is switched on.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) SetNextState(0);
}

float FlickerLight::Field(size_t offset, float fallback) const { return LightField(mpBlock, offset, fallback); }

void FlickerLight::EnterActive(uint32_t) {
    // Begins from the intensity the light has now, then picks the first segment at once, so a lamp
    // standing above the low level starts by dimming.
    mfCurrent = gpAPILight != nullptr ? gpAPILight->IntensityGet(kGameObjHandle_Self, nullptr) : 0.0f;
    if (!std::isfinite(mfCurrent)) mfCurrent = 0.0f;
    mfTarget = mfCurrent;
    HandleTransitionEnd();
}

void FlickerLight::SendList(size_t offset) {
    const camparams::Reader block(mpBlock);
    // The array header at the offset must lie inside the block before its count is read.
    if (mpBlock == nullptr || block.Size() < offset + 4) return;
    const uint8_t* begin = static_cast<const uint8_t*>(mpBlock);
    const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(begin + offset);
    // The block's start and end go along with the list, so its contents can be checked against the
    // data they came from.
    if (actions->GetCount() != 0) TriggerUtil::SendActions(*actions, nullptr, begin, begin + block.Size());
}

void FlickerLight::HandleTransitionEnd() {
    const float shortest = Field(kOffShortest, 0.0f);
    const float longest = Field(kOffLongest, 0.0f);
    const float low = Field(kOffLow, 0.0f);
    const float high = Field(kOffHigh, 1.0f);
    const float segment = MathUtil::RandNbrf(shortest, longest);
    // The direction depends on the level alone. With low 0.2 and high 1, a lamp at 1 or at 0.5
    // heads for 0.2, and one at 0.2 heads for 1. Turning upward thus relies on mfCurrent having
    // come all the way down to low.
    const bool down = mfCurrent > low;
    mfTarget = down ? low : high;
    mfLeft = segment;
    if (segment > kLightEpsilon) {
        // Chosen so that the level arrives as the segment ends: from 1 to 0.2 in 0.4 s gives 2 per
        // second.
        mfSpeed = std::fabs(mfCurrent - mfTarget) / segment;
    } else {
        // A segment of no length jumps to its target.
        mfSpeed = 0.0f;
        mfCurrent = mfTarget;
    }
    VK_LOG("fx", "F%u light %s segment %s %.3f %.2f s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, down ? "low" : "high", double(mfTarget),
           double(segment));
    // The actions go out when a segment starts, before the light has reached the level they belong
    // to, and also for a segment that jumps.
    SendList(down ? kOffLowActions : kOffHighActions);
}

void FlickerLight::UpdateActive(float dt) {
    mfLeft -= dt;
    mfCurrent = MathUtil::DoLinearInterpolation(mfSpeed, mfCurrent, mfTarget, dt);
    if (gpAPILight != nullptr) gpAPILight->IntensitySet(kGameObjHandle_Self, nullptr, mfCurrent);
    // At most one segment ends in an update, and time left over is not carried into the next. A
    // level set by a jump is written to the light by the following update.
    if (mfLeft < 0.0f) HandleTransitionEnd();
}

int32_t FlickerLight::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kActionOn) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        // Restarting the state re-reads the light's intensity.
        if (GetCurrentState() == 0) {
            EnterActive(0);
        } else {
            SetNextState(0);
        }
        return 1;
    }
    if (action == kActionOff) {
        // Only the object is deactivated; the state remains current. That is why the on action
        // above calls EnterActive itself when it finds state 0.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        VK_LOG("fx", "F%u light %s off", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(FlickerLight)

// ---- FXLightAnimated --------------------------------------------------------------------------

FXLightAnimated::FXLightAnimated(void* paramData)
    : BaseLogic(6, paramData),
      mpBlock(paramData),
      mfTime(0.0f),
      mfInner(0.0f),
      mfOuter(0.0f),
      mfIntensity(0.0f),
      mfFireInner(0.0f),
      mfFireOuter(0.0f),
      mfFireIntensity(0.0f),
      mfDuration(0.0f),
      mfFireTimer(0.0f),
      muiCopies(0),
      mucFlags(0) {
    for (GameObjHandle& h : mahCopies) h = kInvalidGameObjHandle;
    // The same function is given to each state, because it alone advances mfTime. The state
    // updates compare that time with their limits and do not count it themselves.
    const BaseObjectUpdateFn pre = UpdateFn(&FXLightAnimated::PreUpdate);
    SetStateFn(kState_Wait, UpdateFn(&FXLightAnimated::UpdateWait), StateFn(&FXLightAnimated::EnterWait), nullptr, nullptr, pre);
    SetStateFn(kState_LightIn, UpdateFn(&FXLightAnimated::UpdateLightIn), StateFn(&FXLightAnimated::EnterLightIn), nullptr, nullptr, pre);
    SetStateFn(kState_LightPendingOn, UpdateFn(&FXLightAnimated::UpdatePendingOn), StateFn(&FXLightAnimated::EnterPendingOn), nullptr,
               nullptr, pre);
    SetStateFn(kState_LightOut, UpdateFn(&FXLightAnimated::UpdateLightOut), StateFn(&FXLightAnimated::EnterLightOut), nullptr, nullptr,
               pre);
    SetStateFn(kState_LightPendingOff, UpdateFn(&FXLightAnimated::UpdatePendingOff), StateFn(&FXLightAnimated::EnterPendingOff),
               nullptr, nullptr, pre);
    SetStateFn(kState_FireLight, UpdateFn(&FXLightAnimated::UpdateFire), StateFn(&FXLightAnimated::EnterFire), nullptr, nullptr, pre);
}

FXLightAnimated::~FXLightAnimated() {
    for (uint32_t i = 0; i < muiCopies; ++i) {
        // The copies belong to this object, so they are killed with it. The templates they came
        // from are left alone.
        if (LightAlive(mahCopies[i])) gpAPIGameObj->Kill(mahCopies[i], nullptr);
        mahCopies[i] = kInvalidGameObjHandle;
    }
}

float FXLightAnimated::Field(size_t offset) const { return LightField(mpBlock, offset, 0.0f); }
uint32_t FXLightAnimated::Word(size_t offset, uint32_t fallback) const { return camparams::Reader(mpBlock).U32(uint32_t(offset), fallback); }

void FXLightAnimated::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x4000u);
    if (Word(kOffGroupKind, 0) == 2) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, 40);
}

void FXLightAnimated::PostInit() {
    BaseLogic::PostInit();
    InitLight();
}

void FXLightAnimated::InitLight() {
    if (gpAPIGameObj == nullptr) return;
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    block.ArrayElement(kOffTemplates, 0, 16, &count);
    // The object holds eight slots: the first eight templates.
    if (count > kMaxCopies) count = kMaxCopies;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = block.ArrayElement(kOffTemplates, i, 16, nullptr);
        if (at == 0) continue;
        const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, block.U32(at + 12, fxlogic::kNone));
        if (templ == kInvalidGameObjHandle) continue;
        // The template itself stays dark; only the copy made from it below is lit and changed.
        gpAPIGameObj->Activate(templ, nullptr, 0);
        const GameObjHandle copy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
        if (copy == kInvalidGameObjHandle) continue;
        gpAPIGameObj->Activate(copy, nullptr, 1);
        // Slots fill without gaps, as the index counts successes. If the second of three templates
        // is not found, the copies take slots 0 and 1 and muiCopies is 2.
        mahCopies[muiCopies++] = copy;
        if (gpAPILight != nullptr) {
            gpAPILight->LightInfoGet(copy, nullptr, mWork);
            // Only the intensity is replaced, so the copy keeps the rest of its template's light
            // record and starts at the off level.
            mWork.fIntensity = Field(kOffOffIntensity);
            gpAPILight->LightInfoSet(copy, nullptr, mWork);
        }
        if (Word(kOffAttach, 0) != 0) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
            gpAPIGameObj->SetPos(copy, nullptr, nullptr, nullptr, &pos);
            // The copy is placed at this object's position before it becomes a child.
            gpAPIGameObj->AddChild(kGameObjHandle_Self, nullptr, copy, nullptr);
        }
    }
    if (!gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        mucFlags &= uint8_t(~kFlag_WasActive);
        StopLightAnimated();
    } else {
        // Remembers how the object was placed, so that Respawn can choose between starting and
        // stopping it.
        mucFlags |= kFlag_WasActive;
        GoTo(kState_Wait);
    }
}

void FXLightAnimated::GoTo(uint32_t state) { SetNextState(state); }

void FXLightAnimated::Start() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    // Each start goes through the wait state, so the start delay applies again even if the light
    // was already running.
    GoTo(kState_Wait);
}

void FXLightAnimated::Apply() {
    mWork.fIntensity = mfIntensity;
    mWork.fNearRange = mfInner;
    mWork.fFarRange = mfOuter;
    // The outer radius fills both range fields. The rest of mWork comes from the first copy
    // through PreUpdate, so the copies all end up with that one's remaining settings.
    mWork.fRange = mfOuter;
    if (gpAPILight == nullptr) return;
    for (uint32_t i = 0; i < muiCopies; ++i) {
        if (LightAlive(mahCopies[i])) gpAPILight->LightInfoSet(mahCopies[i], nullptr, mWork);
    }
}

void FXLightAnimated::SetValues(bool on) {
    mfIntensity = Field(on ? kOffOnIntensity : kOffOffIntensity);
    mfOuter = Field(on ? kOffOnOuter : kOffOffOuter);
    mfInner = Field(on ? kOffOnInner : kOffOffInner);
}

void FXLightAnimated::StartRamp(size_t effectOffset, size_t soundOffset) {
    const uint32_t cue = Word(soundOffset, fxlogic::kNone);
    if (cue != fxlogic::kNone && gpAPIResource != nullptr) {
        const ResourceHandle h = gpAPIResource->FindResourceFromCRC(kLightCueType, cue);
        for (uint32_t i = 0; i < muiCopies; ++i) {
            // The sound starts on each living copy, while the effect further down starts once, on
            // this object.
            if (LightAlive(mahCopies[i])) FXUtil::StartSoundEvent(mahCopies[i], nullptr, h, 2, fxlogic::kNone, false, 0, false, BUVector3(0.0f, 0.0f, 0.0f));
        }
    }
    const camparams::Reader block(mpBlock);
    // Only the first entry of the effect list is used. An offset of 0 means there is none, and the
    // ramp goes on without an effect.
    const uint32_t at = block.ArrayElement(uint32_t(effectOffset), 0, 16, nullptr);
    if (at == 0 || gpAPIGameObj == nullptr) return;
    const uint32_t emitter = block.U32(at + 8, fxlogic::kNone);
    if (emitter == fxlogic::kNone) return;
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kLightEmitterType, emitter);
    if (fx == kInvalidGameObjHandle) return;
    const uint32_t boneCRC = block.U32(at + 12, fxlogic::kNone);
    uint32_t bone = 0;
    if (boneCRC != fxlogic::kNone && gpAPI3dObj != nullptr && gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kGOType_3dObj) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCRC);
        // An index of 255 stands for a bone that was not found; the effect then goes to bone 0, as
        // it does for objects that have no bones.
        if (bone == 255u) bone = 0;
    }
    FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, fx, bone, nullptr, nullptr, nullptr, false, true, nullptr);
}

void FXLightAnimated::PreUpdate(float dt) {
    // Reads the first copy's record before the state update, so that Apply writes back current
    // values in the fields it does not set.
    if (muiCopies > 0 && LightAlive(mahCopies[0]) && gpAPILight != nullptr) gpAPILight->LightInfoGet(mahCopies[0], nullptr, mWork);
    mfTime += dt;
}

static void LogAnimatedState(uint32_t state) {
    VK_LOG("fx", "F%u light %s state %s", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz, kAnimatedLightStates[state]);
}

void FXLightAnimated::EnterWait(uint32_t) {
    mfTime = 0.0f;
    LogAnimatedState(kState_Wait);
}

void FXLightAnimated::UpdateWait(float) {
    // Counts from the last entry to the wait state, where mfTime was set to 0. With a delay of 0
    // the first update goes straight on.
    if (mfTime < Field(kOffStartDelay)) return;
    for (uint32_t i = 0; i < muiCopies; ++i) {
        if (LightAlive(mahCopies[i])) gpAPIGameObj->Activate(mahCopies[i], nullptr, 1);
    }
    if (Word(kOffMode, 0) == 1) {
        // Mode 1 runs the fire effect and stays there until a stop or restart; other modes go
        // round the cycle of ramps and holds.
        mfFireTimer = 0.0f;
        GoTo(kState_FireLight);
    } else {
        GoTo(kState_LightIn);
    }
}

void FXLightAnimated::EnterLightIn(uint32_t) {
    mfTime = 0.0f;
    // Sets the starting point of the ramp. UpdateLinearLight adds to these values, so without this
    // a ramp would go on from wherever the last one ended.
    SetValues(false);
    mfDuration = Field(kOffInTime);
    mucFlags |= kFlag_RampUp;
    LogAnimatedState(kState_LightIn);
    StartRamp(kOffInEffect, kOffInSound);
}

void FXLightAnimated::UpdateLightIn(float dt) {
    // Only mode 0 changes the light gradually. Other modes that reach this state just let the time
    // pass, and the hold states then set the level in one go.
    if (Word(kOffMode, 0) == 0) UpdateLinearLight(dt);
    if (mfTime < Field(kOffInTime)) return;
    // A hold of zero is skipped: with an in time of 1 s and no hold, the light turns to the way
    // down after 1 s.
    GoTo(Field(kOffHoldOn) != 0.0f ? kState_LightPendingOn : kState_LightOut);
}

void FXLightAnimated::EnterPendingOn(uint32_t) {
    mfTime = 0.0f;
    SetValues(true);
    Apply();
    LogAnimatedState(kState_LightPendingOn);
}

void FXLightAnimated::UpdatePendingOn(float) {
    if (mfTime < Field(kOffHoldOn)) return;
    // Without an out time the ramp is left out and the light drops straight to the off level.
    GoTo(Field(kOffOutTime) != 0.0f ? kState_LightOut : kState_LightPendingOff);
}

void FXLightAnimated::EnterLightOut(uint32_t) {
    mfTime = 0.0f;
    SetValues(true);
    mfDuration = Field(kOffOutTime);
    // Cleared so that UpdateLinearLight, shared by both ramps, runs from the on values to the off
    // values.
    mucFlags &= uint8_t(~kFlag_RampUp);
    LogAnimatedState(kState_LightOut);
    StartRamp(kOffOutEffect, kOffOutSound);
}

void FXLightAnimated::UpdateLightOut(float dt) {
    if (Word(kOffMode, 0) == 0) UpdateLinearLight(dt);
    if (mfTime < Field(kOffOutTime)) return;
    // Closes the cycle: after the off hold, or at once if there is none, the light rises again.
    GoTo(Field(kOffHoldOff) != 0.0f ? kState_LightPendingOff : kState_LightIn);
}

void FXLightAnimated::EnterPendingOff(uint32_t) {
    mfTime = 0.0f;
    mfDuration = Field(kOffHoldOff);
    SetValues(false);
    Apply();
    LogAnimatedState(kState_LightPendingOff);
}

void FXLightAnimated::UpdatePendingOff(float) {
    if (mfTime < Field(kOffHoldOff)) return;
    // Without an in time the light goes directly to the on hold, which applies the on values
    // itself.
    GoTo(Field(kOffInTime) != 0.0f ? kState_LightIn : kState_LightPendingOn);
}

void FXLightAnimated::UpdateLinearLight(float dt) {
    const bool up = (mucFlags & kFlag_RampUp) != 0;
    const float on[3] = {Field(kOffOnIntensity), Field(kOffOnInner), Field(kOffOnOuter)};
    const float off[3] = {Field(kOffOffIntensity), Field(kOffOffInner), Field(kOffOffOuter)};
    // The order here must match the on and off arrays above: intensity, inner radius, outer
    // radius.
    float* values[3] = {&mfIntensity, &mfInner, &mfOuter};
    // A ramp of no length jumps to its end values; a ramp never runs past them.
    const float f = mfDuration > 0.0f ? dt / mfDuration : 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float from = up ? off[i] : on[i];
        const float to = up ? on[i] : off[i];
        // Adds this frame's share of the whole distance. From 0 to 4 over 2 s, a frame of 0.5 s
        // has a share of 0.25 and adds 1.
        float v = *values[i] + f * (to - from);
        // The limit depends on the direction, as the on value may be lower than the off value.
        if ((to >= from && v > to) || (to < from && v < to)) v = to;
        *values[i] = v;
    }
    Apply();
}

void FXLightAnimated::EnterFire(uint32_t) {
    mfInner = mfFireInner = Field(kOffOffInner);
    mfOuter = mfFireOuter = Field(kOffOffOuter);
    // The intensity itself is not reset, so it glides from its last value to the off level until
    // the first random goal is drawn.
    mfFireIntensity = Field(kOffOffIntensity);
    LogAnimatedState(kState_FireLight);
}

void FXLightAnimated::UpdateFire(float dt) {
    const float rate = Field(kOffFireRate);
    // The values move towards their goals at the block's rate and do not jump, which smooths the
    // random goals drawn below.
    mfIntensity = MathUtil::DoLinearInterpolation(rate, mfIntensity, mfFireIntensity, dt);
    mfInner = MathUtil::DoLinearInterpolation(rate, mfInner, mfFireInner, dt);
    mfOuter = MathUtil::DoLinearInterpolation(rate, mfOuter, mfFireOuter, dt);
    if (mfInner <= 0.0f) mfInner = 0.1f;
    // Keeps the inner radius above zero and the outer at least 1 beyond it. An inner value of 0
    // becomes 0.1, and the outer is then at least 1.1.
    if (mfOuter < mfInner + 1.0f) mfOuter = mfInner + 1.0f;
    Apply();
    mfFireTimer += dt;
    if (mfFireTimer >= Field(kOffFireInterval)) {
        mfFireTimer = 0.0f;
        // New goals lie between the off and on values, each drawn separately, so the radii and the
        // intensity do not move in step.
        mfFireInner = MathUtil::RandNbrf(Field(kOffOffInner), Field(kOffOnInner));
        mfFireOuter = MathUtil::RandNbrf(Field(kOffOffOuter), Field(kOffOnOuter));
        mfFireIntensity = MathUtil::RandNbrf(Field(kOffOffIntensity), Field(kOffOnIntensity));
    }
}

void FXLightAnimated::StopLightAnimated() {
    mfIntensity = 0.0f;
    // Zeroed before the loop, as this record is what each copy receives. The copies stay alive and
    // UpdateWait activates them again after the next start.
    mWork.fIntensity = 0.0f;
    for (uint32_t i = 0; i < muiCopies; ++i) {
        if (!LightAlive(mahCopies[i])) continue;
        gpAPIGameObj->Activate(mahCopies[i], nullptr, 0);
        if (gpAPILight != nullptr) gpAPILight->LightInfoSet(mahCopies[i], nullptr, mWork);
    }
    VK_LOG("fx", "F%u light %s off", fxlogic::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz);
    GoTo(kNoState);
}

void FXLightAnimated::Respawn() {
    // A placed object goes back to how the level had it, while a spawned copy removes its lights
    // and then itself.
    if (!fxlogic::IsCopy(kGameObjHandle_Self)) {
        if ((mucFlags & kFlag_WasActive) != 0) {
            Start();
        } else {
            StopLightAnimated();
        }
        return;
    }
    for (uint32_t i = 0; i < muiCopies; ++i) {
        if (LightAlive(mahCopies[i])) gpAPIGameObj->Kill(mahCopies[i], nullptr);
        mahCopies[i] = kInvalidGameObjHandle;
    }
    // With the count at 0 the destructor has nothing left to kill a second time.
    muiCopies = 0;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

int32_t FXLightAnimated::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
    case kMsg_FXStart:
        Start();
        break;
    case kMsg_Deactivate:
        StopLightAnimated();
        break;
    case kMsg_RespawnReset:
    case 0xC48EE08Eu:
        Respawn();
        break;
    default:
        break;
    }
    // Start, stop and respawn messages go on to the base class too, whereas the two actions below
    // end here with 1.
    return BaseLogic::HandleMessage(message, data);
}

int32_t FXLightAnimated::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == kActionStart) {
        Start();
        return 1;
    }
    if (action == kActionStop) {
        StopLightAnimated();
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(FXLightAnimated)
