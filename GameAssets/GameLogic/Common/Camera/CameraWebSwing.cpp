// The rubber-band and swing cameras.
#include "GameAssets/GameLogic/Common/Camera/CameraWebSwing.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Layers two cameras over Camera3rd by changing the distance, height and pitch limits that the
// base update then works with. The rubber band runs a clock through a stretch and a return phase.
// The swing camera derives from it and shares its parameter reading and message fallback, but
// enters and updates through Camera3rd directly, so the band's distance curve does not run there.
// Side messages set a flag and a roll target, and the per-frame steps ease toward them. The field
// of view it posts outlives ExitActive and is cleared in OnUnregistered.
constexpr float kSwingDegToRad = 0.017453292f;
// The rubber band waits for the anchor to move faster than this (squared m/s).
constexpr float kBandMoving = 0.01f;
// The height eases back toward the block's at this rate (m/s) once a swing ends rising.
constexpr float kHeightReturnRate = 0.8f;

}  // namespace

// ---------------------------------------------------------------------------------------------

CameraRubberBand::CameraRubberBand(void* paramData)
    : Camera3rd(paramData),
      mfControl2(0.0f), mfControl1(0.0f), mfStretchTime(0.0f), mfReturnTime(0.0f), mfPeakDistance(0.0f),
      mfStartDistance(0.0f), mfEndDistance(0.0f), mfElapsed(0.0f) {}

CameraRubberBand::~CameraRubberBand() = default;

int32_t CameraRubberBand::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Reset) {
        // Start and end both take the current distance, so the restarted band leaves from where
        // the camera is and comes back there, not to the block's distance.
        mfStartDistance = mfEndDistance = mDistance.mfCurrent;
        mfElapsed = 0.0f;
        return 1;
    }
    return Camera3rd::HandleMessage(message, data);
}

void CameraRubberBand::UpdateInfo() {
    Camera3rd::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // The controls are stored in reverse order: the second one sits at byte 204 and the first at
    // byte 208.
    mfControl2 = movecam::Finite(params.F32(204, 0.0f));
    mfControl1 = movecam::Finite(params.F32(208, 0.0f));
    mfStretchTime = movecam::Finite(params.F32(212, 0.0f));
    mfReturnTime = movecam::Finite(params.F32(216, 0.0f));
    mfPeakDistance = movecam::Finite(params.F32(220, 0.0f));
    mucKinematicAnchor = 1;
}

void CameraRubberBand::EnterActive() {
    mfElapsed = 0.0f;
    mfStartDistance = mfEndDistance = movecam::Finite(camparams::Reader(GetParamData()).F32(80, 0.0f));
    // The zero step leaves the clock at 0, so a moving anchor gets the distance of the curve's
    // beginning before Camera3rd enters.
    UpdateRubberBand(0.0f);
    Camera3rd::EnterActive();
}

void CameraRubberBand::UpdateActive(float dt) {
    UpdateRubberBand(dt);
    Camera3rd::UpdateActive(dt);
}

void CameraRubberBand::UpdateRubberBand(float dt) {
    // A non-positive stretch or return time leaves the distance alone (no division by it).
    const float total = mfStretchTime + mfReturnTime;
    // The limit is on squared speed, so 0.01 means 0.1 m/s. An anchor that stops midway pauses the
    // clock rather than resetting it; once the clock reaches the total, the band stays finished
    // until a reset or a new activation.
    if (mvAnchorVelocity.SquaredLength() <= kBandMoving || mfElapsed >= total) return;
    if (mfStretchTime <= 0.0f || mfReturnTime <= 0.0f) return;
    // Capping at the total makes the last step land on the end of the return. With 0.5 s out and 1
    // s back, 1.45 s plus a 0.1 s step becomes 1.5 s, a return fraction of exactly 1.
    mfElapsed = std::fmin(mfElapsed + dt, total);
    float wanted;
    if (mfElapsed < mfStretchTime) {
        const float w = movecam::CubicEase(mfElapsed / mfStretchTime, mfControl1, mfControl2);
        wanted = mfStartDistance + (mfPeakDistance - mfStartDistance) * w;
    } else {
        // The controls are swapped and subtracted from 1 so that the return mirrors the stretch:
        // 0.2 and 0.7 become 0.3 and 0.8.
        const float w = movecam::CubicEase((mfElapsed - mfStretchTime) / mfReturnTime, 1.0f - mfControl2, 1.0f - mfControl1);
        wanted = mfPeakDistance + (mfEndDistance - mfPeakDistance) * w;
    }
    mDistance = wanted;
}

GL_LOGIC_FACTORY(CameraRubberBand)

// ---------------------------------------------------------------------------------------------

CameraWebSwing::CameraWebSwing(void* paramData)
    : CameraRubberBand(paramData), mfTiltTarget(0.0f), mfTiltAngle(0.0f), mfPitchHoldTimer(0.0f), mfFOVTime(0.0f),
      mfPostedFOV(0.0f), mucFlags(0), mucFOVControl(0) {}

CameraWebSwing::~CameraWebSwing() = default;

// Only the sign of the side word counts: with a tilt of 10, a side of -3 gives a target of -10.
// Zero ends the swing and lets the roll ease back to level. Changing sides keeps the swing on, so
// nothing is logged for it.
int32_t CameraWebSwing::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_WebSwingCamSide) {
        // The side word is required: a message without it is refused.
        if (data == nullptr) return 0;
        int32_t side = 0;
        std::memcpy(&side, data, sizeof side);
        const bool was = IsSwinging();
        const float tilt = movecam::Finite(camparams::Reader(GetParamData()).F32(224, 0.0f));
        if (side != 0) {
            mucFlags = uint8_t(mucFlags | 1);
            mfTiltTarget = side < 0 ? -tilt : tilt;
        } else {
            mucFlags = uint8_t(mucFlags & ~1);
            mfTiltTarget = 0.0f;
        }
        if (was != IsSwinging()) {
            VK_LOG("camera", "F%u %s swing %s", camlog::Frame(), camlog::Name(mhSelf).szText, IsSwinging() ? "on" : "off");
        }
        return 1;
    }
    if (message == kMsg_WebSwingCamReset) return 1;
    return CameraRubberBand::HandleMessage(message, data);
}

void CameraWebSwing::UpdateInfo() { CameraRubberBand::UpdateInfo(); }

void CameraWebSwing::EnterActive() {
    // The base is called past CameraRubberBand, whose EnterActive would start the distance curve.
    Camera3rd::EnterActive();
    mfTiltAngle = mfTiltTarget = 0.0f;
    mfPitchHoldTimer = 0.0f;
    mfFOVTime = 0.0f;
    mucFOVControl = 1;
}

// Height and pitch limits are set before the base update so that it works with this frame's
// values. The roll comes after it, because it reads the camera's pose and writes it back rotated.
void CameraWebSwing::UpdateActive(float dt) {
    AdjustHeight(dt);
    AdjustMaxPitch(dt);
    Camera3rd::UpdateActive(dt);
    AdjustTiltAngle(dt);
    AdjustFOV(dt);
}

BXVector3 CameraWebSwing::PlayerVelocity() const {
    BXVector3 v;
    const GameObjHandle player = movecam::ControlledPlayer();
    if (player != kInvalidGameObjHandle && gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(player, nullptr, v);
    // One bad component discards the whole vector; mfHeight accumulates this velocity, so a NaN
    // would stay in it.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) v = BXVector3();
    return v;
}

void CameraWebSwing::AdjustHeight(float dt) {
    const camparams::Reader params(GetParamData());
    const BXVector3 v = PlayerVelocity();
    // Without a swing, only a rising hero brings the height back to the block's value. A falling
    // one still drives it below.
    if (!IsSwinging() && v.y > 0.0f) {
        mfHeight = MathUtil::DoLinearInterpolation(kHeightReturnRate, mfHeight, movecam::Finite(params.F32(84, 0.0f)), dt);
        return;
    }
    const float k = movecam::Finite(params.F32(v.y < 0.0f ? 252 : 248, 0.0f));
    // The height moves against the vertical speed: falling at 10 m/s with a factor of 0.05 raises
    // it by 0.05 over 0.1 s.
    mfHeight -= v.y * k * dt;
    const float lowest = -movecam::Finite(params.F32(256, 0.0f));
    const float highest = movecam::Finite(params.F32(260, 0.0f));
    // If the upper bound lies under the lower one, both become the lower one, so the clamp gets an
    // ordered range.
    mfHeight = MathUtil::Clamp(mfHeight, lowest, std::fmax(lowest, highest));
}

// Works in three stages: a held stick snaps the limits open and rearms the timer each frame, the
// timer then counts down from the release with the limits unchanged, and after that they ease back
// to the resting ones.
void CameraWebSwing::AdjustMaxPitch(float dt) {
    const camparams::Reader params(GetParamData());
    float x = 0.0f, y = 0.0f;
    GetCameraAnalogInput(x, y);
    if (std::fabs(y) > kPitchStick) {
        // The held limits (degrees, up positive).
        const float a = movecam::Finite(params.F32(236, 0.0f)) * kSwingDegToRad;
        const float b = movecam::Finite(params.F32(232, 0.0f)) * kSwingDegToRad;
        // Sorting lets the block give the two angles in either order.
        mfMinPitch = std::fmin(a, b);
        mfMaxPitch = std::fmax(a, b);
        mfPitchHoldTimer = movecam::Finite(params.F32(240, 0.0f));
        return;
    }
    if (mfPitchHoldTimer > 0.0f) {
        mfPitchHoldTimer -= dt;
        return;
    }
    // The swing's limits as the third-person block stores them (down positive), the lower one
    // opened to 65 degrees down once the swing is over.
    const float minTarget = IsSwinging() ? -movecam::Finite(params.F32(96, 0.0f)) * kSwingDegToRad : kRestMinPitch;
    const float maxTarget = -movecam::Finite(params.F32(100, 0.0f)) * kSwingDegToRad;
    // The stored angles were negated above, so they are sorted again here: 30 and -60 in the block
    // become -0.524 and 1.047 radians.
    mfMinPitch = MathUtil::DoLinearInterpolation(mfPitchReturnRate, mfMinPitch, std::fmin(minTarget, maxTarget), dt);
    mfMaxPitch = MathUtil::DoLinearInterpolation(mfPitchReturnRate, mfMaxPitch, std::fmax(minTarget, maxTarget), dt);
}

void CameraWebSwing::AdjustTiltAngle(float dt) {
    const float rate = std::fabs(movecam::Finite(camparams::Reader(GetParamData()).F32(228, 0.0f)));
    mfTiltAngle = MathUtil::DoLinearInterpolation(rate, mfTiltAngle, mfTiltTarget, dt);
    if (std::fabs(mfTiltAngle) <= 1e-6f || gpAPIGameObj == nullptr) return;
    BXVector3 up, at;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, nullptr);
    // Turning the up axis about the view axis changes the roll alone and leaves the view direction
    // as the base set it.
    up.Rotate(at, mfTiltAngle * kSwingDegToRad);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, nullptr);
}

// The root of the squared ratio makes the gain linear in speed: 10 m/s gives 100/400 = 0.25, root
// 0.5, so half of the added angle. From 20 m/s on the full amount applies.
float CameraWebSwing::TargetFOV(float base, const BXVector3& velocity) {
    const float f = std::fmin(1.0f, velocity.SquaredLength() / skfMaxVelConsidered);
    const float root = f > 0.0f && f < 1.0f ? std::sqrt(f) : f;
    return base + root * skfMaxAddedFOV;
}

void CameraWebSwing::AdjustFOV(float dt) {
    if (mucFOVControl == 0 || mpActivity == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle lens = mpActivity->hRenderCamera;
    CamPropertiesManager::GetMsg query{};
    query.set.ucProperty = kCamProperty_FOV;
    query.set.uiPriority = 0;
    query.set.hLens = lens;
    // Zero stands for no answer: if the manager is absent or does not fill it in, the check on
    // base below ends the step.
    query.fValue = 0.0f;
    if (CamProperties::smhManager != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(CamProperties::smhManager, nullptr, kMsg_GetCamProperty, &query);
    }
    const float base = query.fValue;
    float current = gpAPICamera != nullptr && lens != kInvalidGameObjHandle ? gpAPICamera->GetFOVAngle(lens, nullptr) : base;
    if (!std::isfinite(base) || base <= 0.0f || !std::isfinite(current) || current <= 0.0f) return;
    if (IsSwinging()) {
        const float target = TargetFOV(base, PlayerVelocity());
        current = MathUtil::DoLinearInterpolation(target > current ? skfFOVIncreaseMaxSpeed : skfFOVDecreaseMaxSpeed,
                                                  current, target, dt);
        mfFOVTime = 0.0f;
    } else {
        // The narrowing speed ramps up over the first second after a swing, so the view does not
        // start closing abruptly: at 0.25 s it is a quarter of the full rate.
        mfFOVTime += dt;
        current = MathUtil::DoLinearInterpolation(std::fmin(1.0f, mfFOVTime) * skfFOVDecreaseMaxSpeed, current, base, dt);
    }
    mfPostedFOV = current;
    CamPropertiesManager::SetDataMsg m{};
    m.fFadeIn = 0.0f;
    m.fFadeOut = skfFOVClearTime;
    m.fValue = current;
    m.fFadeSpeed = 0.0f;
    // The value has no practical expiry, so it holds until OnUnregistered clears the same
    // property, priority and lens.
    m.fTimeToLive = FLT_MAX;
    m.set.ucProperty = kCamProperty_FOV;
    m.set.uiPriority = mpActivity->uiPriority;
    m.set.hLens = lens;
    gpAPILogic->PostMessage(CamProperties::smhManager, nullptr, kMsg_SetCamProperty, &m, sizeof m, EngineStates_e(0xFFFFFFFFu));
}

void CameraWebSwing::ExitActive() {
    Camera3rd::ExitActive();
    const GameObjHandle lens = PlayerData::GetCameraLenseID(PlayerData::kControlledHero);
    if (lens != kInvalidGameObjHandle) PostFXManager::ClearRadialBlur(lens, kBlurPriority, false, kBlurFade);
}

void CameraWebSwing::OnUnregistered() {
    const CameraActivityData* activity = mpActivity;
    // Lens and priority are copied before the base call, so the clear message does not read the
    // activity after it.
    const GameObjHandle lens = activity != nullptr ? activity->hRenderCamera : kInvalidGameObjHandle;
    const uint32_t priority = activity != nullptr ? activity->uiPriority : 0;
    Camera3rd::OnUnregistered();
    if (activity != nullptr && gpAPILogic != nullptr) {
        CamPropertiesManager::SetMsg m{};
        m.ucProperty = kCamProperty_FOV;
        m.uiPriority = priority;
        m.hLens = lens;
        gpAPILogic->PostMessage(CamProperties::smhManager, nullptr, kMsg_ClearCamProperty, &m, sizeof m, EngineStates_e(0xFFFFFFFFu));
    }
    // Stops AdjustFOV from posting again until the next EnterActive.
    mucFOVControl = 0;
}

void CameraWebSwing::GetPointOfInterestPos(BXVector3& out) const {
    // The swing bone of the controlled player (its origin until the hero names bones).
    out = BXVector3();
    const GameObjHandle anchor = mAnchorHelper.GetObjHandle();
    if (anchor == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        Camera3rd::GetPointOfInterestPos(out);
        return;
    }
    movecam::BonePose(anchor, movecam::kNoBone, nullptr, nullptr, nullptr, &out);
}

GL_LOGIC_FACTORY(CameraWebSwing)
