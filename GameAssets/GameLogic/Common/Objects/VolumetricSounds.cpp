// Volumetric sounds: the base's states and fades, the three shapes and the zone sound.
#include "GameAssets/GameLogic/Common/Objects/VolumetricSounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/UpdateFrequencyParams.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Objects/SoundObjectUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Plays a cue whose loudness depends on where the listener stands relative to a box, sphere,
// cylinder or zone. A shape's IsInVolume returns a volume from 0 to 1 and the nearest point of the
// shape; the base moves a carrier object holding the cue there and applies the volume. Its states
// run from idle to loop when the listener comes into range, or through a timed fade after an
// activate message. The zone sound has no carrier and moves itself instead. The handle below is
// the carrier template shared by all shapes, from which Init makes one copy per sound.
GameObjHandle SimpleVolumetricSound::smhNullObj = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kVolNone = soundobj::kNone;

float VolClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// 1 - excess / fallOff clamped to [0, 1]; a fall-off of 0 or less is a hard edge (0 outside).
float VolFallOff(float excessRatioNumerator, float fallOff) {
    // Written as a negated test so that a NaN fall-off also ends here, and so that the division
    // below never sees zero. With a fall-off of 4, a point 3 outside gives 1 - 3/4 = 0.25.
    if (!(fallOff > 0.0f)) return 0.0f;
    return VolClamp01(1.0f - excessRatioNumerator / fallOff);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

SimpleVolumetricSound::SimpleVolumetricSound(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mfExtent(0.0f),
      mfFallOff(0.0f),
      mfFadeTime(0.0f),
      mfElapsed(0.0f),
      mhCueRes(kInvalidResourceHandle),
      mhCurve(kInvalidResourceHandle),
      mfVolume(0.0f),
      mhCue(kInvalidAudioHandle),
      mhCarrier(kInvalidGameObjHandle),
      mbReportedNoCarrier(false),
      miLoggedStep(-1) {
    // The lookup is shared: the first instance that finds the template stores it for the rest, and
    // while it is still invalid each new instance tries again.
    if (smhNullObj == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        smhNullObj = gpAPIGameObj->FindGameObjFromCRC(soundobj::kPlainType, kCarrierTemplateCRC);
    }
    const camparams::Reader params(paramData);
    const uint32_t cue = params.U32(kOffCue, kVolNone);
    // Without a cue the object kills itself and leaves its resources invalid and its fall-off 0.
    // The derived constructor still runs after this return, so it has to cope with those defaults.
    if (cue == kVolNone) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    mhCueRes = soundobj::FindResource(soundobj::kCueType, cue);
    mhCurve = soundobj::FindResource(soundobj::kCurveType, params.U32(kOffCurve, kVolNone));
    mfFallOff = params.F32(kOffFallOff, 0.0f);
    // A NaN or infinite fall-off would spread into mfExtent and the update distances, so it
    // becomes a hard edge instead.
    if (!std::isfinite(mfFallOff)) mfFallOff = 0.0f;
}

// Kills only this object's own copy of the carrier, never the shared template. The IsKilled test
// covers a carrier that has already been killed by other means.
SimpleVolumetricSound::~SimpleVolumetricSound() {
    // The carrier's destruction ends its cue.
    if (mhCarrier != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(mhCarrier, nullptr)) {
        gpAPIGameObj->Kill(mhCarrier, nullptr);
    }
}

// Expects mfExtent to be set already, which the derived constructors do. Only the fade and idle
// states have enter functions; loop keeps the volume it is handed.
void SimpleVolumetricSound::Init() {
    BaseLogic::Init();
    SetStateFn(kIdle, UpdateFn(&SimpleVolumetricSound::UpdateIdle), StateFn(&SimpleVolumetricSound::EnterIdle), nullptr);
    SetStateFn(kLoop, UpdateFn(&SimpleVolumetricSound::UpdateLoop), nullptr, nullptr);
    SetStateFn(kFade, UpdateFn(&SimpleVolumetricSound::UpdateFade), StateFn(&SimpleVolumetricSound::EnterFade), nullptr);
    if (gpAPIGameObj != nullptr && smhNullObj != kInvalidGameObjHandle) {
        mhCarrier = gpAPIGameObj->Copy(smhNullObj, nullptr, nullptr, 0);
    }
    if (gpAPILogic != nullptr) {
        // Every update near the volume, rarer further away.
        const float base = mfExtent + mfFallOff;
        UpdateFrequencyParams freq;
        freq.mVisible.fNearDistance = base + 5.0f;
        freq.mVisible.fNearDelay = 0.0f;
        freq.mVisible.fMiddleDistance = base + 15.0f;
        freq.mVisible.fMiddleDelay = 0.25f;
        freq.mVisible.fFarDistance = base + 30.0f;
        freq.mVisible.fFarDelay = 5.0f;
        freq.mVisible.fMaxDistance = 0.0f;
        // Hidden objects get the same rates, because a sound must follow the listener whether or
        // not its volume is on screen.
        freq.mHidden = freq.mVisible;
        gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, freq);
    }
    SetNextState(kIdle);
}

// Returns the object's current position and axes, and any output may be null. GetPos takes side,
// up, at, position, the reverse of this parameter order. If the API is absent, the outputs are the
// world origin and unit axes.
void SimpleVolumetricSound::GetCorrectPos(BXVector3* position, BXVector3* at, BXVector3* up, BXVector3* side) const {
    BUVector3 s(1.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), a(0.0f, 0.0f, 1.0f), p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &s, &u, &a, &p);
    if (position != nullptr) *position = p;
    if (at != nullptr) *at = a;
    if (up != nullptr) *up = u;
    if (side != nullptr) *side = s;
}

// Uses the object the player controls, not the audio listener that FXVolumetricSoundZone asks for.
// With no controlled object the result is the world origin, which is then tested like any other
// point.
BXVector3 SimpleVolumetricSound::ListenerPos() {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    const GameObjHandle listener = PlayerData::GetObjControlled();
    if (listener != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(listener, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// Can be called on every update: a held cue handle makes it return at once, so one sound never
// stacks several cues.
void SimpleVolumetricSound::StartSound() {
    if (mhCue != kInvalidAudioHandle) return;
    if (mhCarrier == kInvalidGameObjHandle) {
        // Without the level's carrier template there is nothing to carry the cue: stay silent.
        if (!mbReportedNoCarrier) {
            platform::Log("gameaudio", "F%u volumetric %s: no carrier template, no sound", soundobj::Frame(),
                          soundobj::NameOf(kGameObjHandle_Self).sz);
            mbReportedNoCarrier = true;
        }
        return;
    }
    mhCue = soundobj::PlayOn(mhCarrier, mhCueRes, mhCurve, soundobj::kFlagsAttached, kInvalidGameObjHandle);
}

void SimpleVolumetricSound::MoveCarrier(const BXVector3& pos) {
    if (mhCarrier == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetPos(mhCarrier, nullptr, nullptr, nullptr, &pos);
}

// The volume is sent to the cue on every call; only the logging below is limited to changes of
// step.
void SimpleVolumetricSound::SetCueVolume() {
    if (mhCue != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->SetVolumeAtHandle(mhCue, mfVolume);
    // One line per tenth of volume crossed, with where the carrier is.
    const int32_t step = int32_t(std::floor(mfVolume * 10.0f + 1e-4f));
    if (step == miLoggedStep) return;
    miLoggedStep = step;
    const BXVector3 at = ListenerPos();
    BUVector3 carrier(0.0f, 0.0f, 0.0f);
    if (mhCarrier != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhCarrier, nullptr, nullptr, nullptr, nullptr, &carrier);
    platform::Log("gameaudio", "F%u volumetric %s volume %.2f carrier (%.2f %.2f %.2f) listener (%.2f %.2f %.2f)", soundobj::Frame(),
                  soundobj::NameOf(kGameObjHandle_Self).sz, double(mfVolume), double(carrier.x), double(carrier.y), double(carrier.z),
                  double(at.x), double(at.y), double(at.z));
}

void SimpleVolumetricSound::EnterIdle(uint32_t) { mfVolume = 0.0f; }

// Walking into range goes straight to loop without a timed fade, since the spatial fall-off
// already ramps the volume.
void SimpleVolumetricSound::UpdateIdle(float) {
    BXVector3 scratch;
    if (IsInVolume(mfFallOff, &scratch) > 0.0f) SetNextState(kLoop);
}

// Does no volume work itself; the kMsg_VolumetricUpdate case in HandleMessage does it and also
// decides when to return to idle.
void SimpleVolumetricSound::UpdateLoop(float) {
    // The test runs after the physics step, when the listener has moved for this frame.
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_VolumetricUpdate, nullptr, 0, EngineStates_e(2));
    }
}

void SimpleVolumetricSound::EnterFade(uint32_t) { mfElapsed = 0.0f; }

// Multiplies the spatial volume by the elapsed share of the fade, so the listener can move during
// it. With a fade time of 2, 0.5 seconds elapsed and a spatial volume of 0.8, the result is 0.8 *
// 0.25 = 0.2. If the listener leaves meanwhile, the fade still runs out and the loop then goes
// idle.
void SimpleVolumetricSound::UpdateFade(float dt) {
    mfElapsed += dt;
    StartSound();
    // A fade time of 0 or less means no fade.
    const float f = mfFadeTime > 0.0f ? VolClamp01(mfElapsed / mfFadeTime) : 1.0f;
    BXVector3 nearest;
    const float v = IsInVolume(mfFallOff, &nearest);
    mfVolume = v * f;
    MoveCarrier(nearest);
    // With a fade time of 0 this holds on the first update, which already plays at the full
    // spatial volume.
    if (std::fabs(mfFadeTime) <= mfElapsed) SetNextState(kLoop);
    SetCueVolume();
}

int32_t SimpleVolumetricSound::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_VolumetricUpdate: {
        BXVector3 nearest;
        const float v = IsInVolume(mfFallOff, &nearest);
        mfVolume = v;
        MoveCarrier(nearest);
        // Going idle does not stop the cue. The zero must still reach it through SetCueVolume
        // below, because the idle state never touches the cue's volume.
        if (v <= 0.0f) {
            SetNextState(kIdle);
            mfVolume = 0.0f;
        }
        StartSound();
        SetCueVolume();
        break;
    }
    // The payload is one float, the fade time; a null or non-finite one counts as 0. A negative
    // value means switch off, and its size is not used for timing. Zero or more activates the
    // object and enters the fade if the listener is in range, otherwise idle.
    case kMsg_Activate: {
        float fade = 0.0f;
        if (data != nullptr) std::memcpy(&fade, data, sizeof fade);
        if (!std::isfinite(fade)) fade = 0.0f;
        mfFadeTime = fade;
        mfElapsed = 0.0f;
        if (fade < 0.0f) {
            soundobj::Stop(mhCue, 3);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        } else {
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            SetNextState(IsInVolume(mfFallOff, nullptr) > 0.0f ? kFade : kIdle);
        }
        break;
    }
    default:
        break;
    }
    // Both messages handled above are passed on to the base class as well.
    return BaseLogic::HandleMessage(message, data);
}

// ---------------------------------------------------------------------------------------------

SimpleVolumetricSoundBox::SimpleVolumetricSoundBox(void* paramData)
    : SimpleVolumetricSound(paramData), mfAtHalf(0.0f), mfUpHalf(0.0f), mfSideHalf(0.0f) {
    const camparams::Reader params(paramData);
    mfUpHalf = params.F32(kOffShape, 0.0f);
    mfSideHalf = params.F32(kOffShape + 4, 0.0f);
    mfAtHalf = params.F32(kOffShape + 8, 0.0f);
    // The distance from the centre to a corner of the box after each half size has grown by the
    // fall-off.
    mfExtent = BXVector3(mfSideHalf + mfFallOff, mfUpHalf + mfFallOff, mfAtHalf + mfFallOff).Length();
}

float SimpleVolumetricSoundBox::IsInVolume(float fallOff, BXVector3* nearest) const {
    BXVector3 centre, at, up, side;
    GetCorrectPos(&centre, &at, &up, &side);
    const BXVector3 listener = ListenerPos();
    const BXVector3 d = listener - centre;
    // Projecting onto the object's axes turns the offset into box coordinates, so a rotated box
    // needs only a comparison per axis. Index 0 is at, 1 is up and 2 is side, in both arrays.
    const float coord[3] = {d * at, d * up, d * side};
    const float half[3] = {mfAtHalf, mfUpHalf, mfSideHalf};
    float sum = 0.0f;
    uint32_t outside = 0;
    for (int i = 0; i < 3; ++i) {
        if (half[i] < std::fabs(coord[i])) {
            const float excess = std::fabs(coord[i]) - half[i];
            sum += excess * excess;
            ++outside;
        }
    }
    if (outside == 0) {
        if (nearest != nullptr) *nearest = listener;
        return 1.0f;
    }
    // Clamping each coordinate to its half size gives the closest point of the box. It is written
    // before the fall-off test, so the carrier gets a valid position even when the volume is 0.
    if (nearest != nullptr) {
        *nearest = centre + at * std::clamp(coord[0], -half[0], half[0]) + side * std::clamp(coord[2], -half[2], half[2]) +
                   up * std::clamp(coord[1], -half[1], half[1]);
    }
    if (!(fallOff > 0.0f)) return 0.0f;
    // The root mean square of the excess over the axes that are outside, relative to the fall-off.
    // With a fall-off of 4, being 3 outside on one axis gives 0.75, and 3 outside on two gives
    // sqrt(18/32) = 0.75 too, so both have volume 0.25.
    const float ratio = std::sqrt(sum / (fallOff * fallOff * float(outside)));
    return VolClamp01(1.0f - ratio);
}

SimpleVolumetricSoundSphere::SimpleVolumetricSoundSphere(void* paramData) : SimpleVolumetricSound(paramData), mfRadius(0.0f) {
    mfRadius = camparams::Reader(paramData).F32(kOffShape, 0.0f);
    mfExtent = mfRadius + mfFallOff;
}

float SimpleVolumetricSoundSphere::IsInVolume(float fallOff, BXVector3* nearest) const {
    BXVector3 centre;
    GetCorrectPos(&centre, nullptr, nullptr, nullptr);
    const BXVector3 listener = ListenerPos();
    const BXVector3 d = listener - centre;
    const float d2 = d.SquaredLength();
    if (d2 <= mfRadius * mfRadius) {
        if (nearest != nullptr) *nearest = listener;
        return 1.0f;
    }
    const float len = std::sqrt(d2);
    // The length cannot be 0 here, as the squared distance exceeded the squared radius. For radius
    // 10 and a listener 12 away, the offset is scaled by 10/12 onto the surface; with fall-off 4
    // the volume is 0.5.
    if (nearest != nullptr) *nearest = centre + d * (mfRadius / len);
    return VolFallOff(len - mfRadius, fallOff);
}

SimpleVolumetricSoundCylinder::SimpleVolumetricSoundCylinder(void* paramData)
    : SimpleVolumetricSound(paramData), mfRadius(0.0f), mfHalfHeight(0.0f), muiAxis(1) {
    const camparams::Reader params(paramData);
    mfHalfHeight = params.F32(kOffShape, 0.0f);
    mfRadius = params.F32(kOffShape + 4, 0.0f);
    muiAxis = params.U32(kOffShape + 8, 1);
    mfExtent = BXVector3(mfRadius + mfFallOff, mfHalfHeight + mfFallOff, 0.0f).Length();
}

float SimpleVolumetricSoundCylinder::IsInVolume(float fallOff, BXVector3* nearest) const {
    BXVector3 centre, at, up, side;
    GetCorrectPos(&centre, &at, &up, &side);
    const BXVector3 listener = ListenerPos();
    if (muiAxis > 2) {
        // An unknown axis code counts every point as inside.
        if (nearest != nullptr) *nearest = listener;
        return 1.0f;
    }
    const BXVector3 d = listener - centre;
    // Axis code 0 runs the cylinder along at, 1 along up and 2 along side. o1 and o2 are the two
    // remaining axes, which span its round cross-section.
    const BXVector3 axis = muiAxis == 0 ? at : muiAxis == 1 ? up : side;
    const BXVector3 o1 = muiAxis == 0 ? up : at;
    const BXVector3 o2 = muiAxis == 2 ? up : side;
    const float axial = d * axis;
    const float r1 = d * o1, r2 = d * o2;
    const float radial2 = r1 * r1 + r2 * r2;
    const bool radialOut = mfRadius * mfRadius < radial2;
    const bool axialOut = mfHalfHeight < std::fabs(axial);
    if (!radialOut && !axialOut) {
        if (nearest != nullptr) *nearest = listener;
        return 1.0f;
    }
    if (nearest != nullptr) {
        BXVector3 radial = d - axis * axial;
        // Only a listener beyond the radius is pulled back to the wall. One above or below the
        // cylinder keeps its radial offset, so the nearest point lies on the cap right across from
        // it.
        if (radialOut) radial.SetLength(mfRadius);
        *nearest = centre + axis * std::clamp(axial, -mfHalfHeight, mfHalfHeight) + radial;
    }
    if (!(fallOff > 0.0f)) return 0.0f;
    float ratio = 0.0f;
    if (radialOut) ratio = (std::sqrt(radial2) - mfRadius) / fallOff;
    // The larger of the two ratios decides. With fall-off 4, 1 outside radially and 3 axially give
    // 0.25 and 0.75, so the volume is 0.25.
    if (axialOut) ratio = std::max(ratio, (std::fabs(axial) - mfHalfHeight) / fallOff);
    return VolClamp01(1.0f - ratio);
}

// ---------------------------------------------------------------------------------------------

FXVolumetricSoundZone::FXVolumetricSoundZone(void* paramData)
    : BaseLogic(1, paramData),
      mhListener(kInvalidGameObjHandle),
      mhZone(kInvalidGameObjHandle),
      mhCue(kInvalidAudioHandle),
      mfTimer(0.0f),
      muiFlags(0) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x1004000u);
}

FXVolumetricSoundZone::~FXVolumetricSoundZone() { soundobj::Stop(mhCue, 0); }

// Needs both a cue and a zone, or the object kills itself. State 0 is the playing state and 0xFFFF
// the one without functions here; the flag records which applied at the start, for the respawn
// reset.
void FXVolumetricSoundZone::Init() {
    BaseLogic::Init();
    SetStateFn(0, UpdateFn(&FXVolumetricSoundZone::UpdateActive), StateFn(&FXVolumetricSoundZone::EnterActive),
               StateFn(&FXVolumetricSoundZone::ExitActive));
    const camparams::Reader params(GetParamData());
    const uint32_t cue = params.U32(kOffCue, kVolNone), zone = params.U32(kOffZone, kVolNone);
    if (cue == kVolNone || zone == kVolNone) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    if (params.U32(kOffThrottle, 0) != 0) muiFlags |= kFlagThrottled;
    if (gpAPIAudio != nullptr) mhListener = gpAPIAudio->GetListener(1);
    if (gpAPIGameObj != nullptr) mhZone = gpAPIGameObj->FindGameObjFromCRC(soundobj::kZoneType, zone);
    if (gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) {
        muiFlags |= kFlagActiveAtInit;
        SetNextState(0);
    } else {
        SetNextState(0xFFFF);
    }
}

// Looks the cue up again on each entry, since only the playing handle is kept. The cue is attached
// to this object, so moving the object moves the sound.
void FXVolumetricSoundZone::EnterActive(uint32_t) {
    const ResourceHandle cue = soundobj::FindResource(soundobj::kCueType, camparams::Reader(GetParamData()).U32(kOffCue, kVolNone));
    mhCue = soundobj::PlayOn(kGameObjHandle_Self, cue, kInvalidResourceHandle, soundobj::kFlagsAttached, soundobj::AudioManagerOrSelf());
}

void FXVolumetricSoundZone::ExitActive(uint32_t) { soundobj::Stop(mhCue, 3); }

// Inside the zone the object rides on the listener as its child; outside it sits at the zone's
// nearest point to the listener.
void FXVolumetricSoundZone::UpdateActive(float dt) {
    if ((muiFlags & kFlagThrottled) != 0) {
        mfTimer += dt;
        // Throttled sounds test the zone only after at least 0.1 seconds have built up. With
        // updates of 0.04 seconds that is every third one, and the remainder is dropped.
        if (mfTimer < 0.1f) return;
        mfTimer = 0.0f;
    }
    if (gpAPIGameObj == nullptr || gpAPIZone == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (mhListener != kInvalidGameObjHandle) gpAPIGameObj->GetPos(mhListener, nullptr, nullptr, nullptr, nullptr, &pos);
    const BUVector3 origin(0.0f, 0.0f, 0.0f);
    if (gpAPIZone->IsPointInZone(mhZone, nullptr, pos)) {
        // The attached flag makes the parenting happen once per entry. The position is zeroed
        // after AddChild, so that the object sits on its new parent.
        if ((muiFlags & kFlagAttached) == 0 && mhListener != kInvalidGameObjHandle) {
            gpAPIGameObj->AddChild(mhListener, nullptr, kGameObjHandle_Self, nullptr);
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &origin);
            muiFlags |= kFlagAttached;
        }
        return;
    }
    if ((muiFlags & kFlagAttached) != 0) {
        // The object must leave its parent before it is placed at the nearest point, or it would
        // go on following the listener.
        gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
        muiFlags &= ~kFlagAttached;
    }
    BUVector3 nearest = pos;
    gpAPIZone->GetNearestPoint(mhZone, nullptr, pos, nearest);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &nearest);
}

int32_t FXVolumetricSoundZone::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_UniverseChanged:
        if (gpAPIAudio != nullptr) mhListener = gpAPIAudio->GetListener(UniverseManager::smuiControlledUniverse);
        break;
    // Restores the state recorded in Init, whatever actions have changed since. Returning 1 here
    // skips the base class.
    case kMsg_RespawnReset:
        SetNextState((muiFlags & kFlagActiveAtInit) != 0 ? 0u : 0xFFFFu);
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t FXVolumetricSoundZone::HandleAction(DoActionData* data) {
    uint32_t action = 0;
    // The action code is read from byte 4 of the action data, by copy so that alignment does not
    // matter. Without data it stays 0.
    if (data != nullptr && data->pAction != nullptr) std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    if (action == kAction_Activate || action == kAction_Deactivate) {
        const bool on = action == kAction_Activate;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1 : 0);
        SetNextState(on ? 0u : 0xFFFFu);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(SimpleVolumetricSoundBox)
GL_LOGIC_FACTORY(SimpleVolumetricSoundSphere)
GL_LOGIC_FACTORY(SimpleVolumetricSoundCylinder)
GL_LOGIC_FACTORY(FXVolumetricSoundZone)
