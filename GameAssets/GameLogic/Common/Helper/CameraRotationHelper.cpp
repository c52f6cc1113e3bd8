// The camera rotation helper.
#include "GameAssets/GameLogic/Common/Helper/CameraRotationHelper.h"

#include <cmath>
#include <utility>

#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"
#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Turns the direction from an anchor to its camera, held in mState as yaw and pitch in radians.
// UpdateRotation measures how far the anchor moves, lets the input and the elapsed time choose the
// mode, has that mode compute a yaw and a pitch step, and applies them within the pitch limits.
// Natural mode swings behind the anchor's movement, manual follows the stick, idle fades the last
// steps out and a maneuver heads for a set direction. The screen offsets tilt the final direction
// away from the bare angles, so a direction that includes them is cleaned before its bearing is
// taken.
constexpr float kRotPi = 3.14159265f;
constexpr float kRotDegToRad = 0.017453292f;
constexpr float kRotTiny = 1e-6f;
constexpr uint32_t kRotCurveType = 27;
const BXVector3 kRotUnitY(0.0f, 1.0f, 0.0f);
const BXVector3 kRotUnitZ(0.0f, 0.0f, 1.0f);

float RotFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

ResourceHandle RotCurve(uint32_t crc) {
    if (crc == 0xFFFFFFFFu || gpAPIResource == nullptr) return kInvalidResourceHandle;
    return gpAPIResource->FindResourceFromCRC(kRotCurveType, crc);
}

// The step toward d at `speed` per second, never past it.
float RotStep(float d, float rate, float dt) {
    if (d == 0.0f) return 0.0f;
    const float s = (d > 0.0f ? 1.0f : -1.0f) * dt * rate;
    return MathUtil::Clamp(s, -std::fabs(d), std::fabs(d));
}

// M: the identity turned about X by pitch, then about Y by yaw.
BXMatrix3 RotFrame(float yaw, float pitch) {
    BXMatrix3 m(1, 0, 0, 0, 1, 0, 0, 0, 1);
    m.RotateX(pitch);
    m.RotateY(yaw);
    return m;
}

}  // namespace

CameraRotationHelper::CameraRotationHelper(const LoosePositionHelper& anchor)
    : mfMinPitch(-kDefaultPitchLimit), mfMaxPitch(kDefaultPitchLimit),
      mfFixedNaturalPitch(0.0f), mfPitchUnknown(0.0f), muiUseFixedNaturalPitch(0),
      mfResetPitchOffset(0.0f), mfResetYawOffset(0.0f), mfResetDuration(0.5f),
      mhResetCurve(kInvalidResourceHandle), muiResetAxes(Enums::kCameraRotationAxis_Both),
      mhManualCurve(kInvalidResourceHandle), mhIdleCurve(kInvalidResourceHandle),
      mfRampTime(0.0f), mfIdleTime(0.0f),
      mfManualYawSpeed(0.0f), mfManualPitchSpeed(0.0f), mfNaturalYawSpeed(0.0f), mfNaturalPitchSpeed(0.0f),
      mfHorizontalYawSpeed(0.0f), mfHorizontalPitchSpeed(0.0f), mfVerticalYawSpeed(0.0f), mfVerticalPitchSpeed(0.0f),
      mfScreenOffsetX(0.0f), mfScreenOffsetY(0.0f), mfScreenScale(0.0f),
      mAnchor(anchor), mhNaturalCurve(kInvalidResourceHandle), mbSpeedlessLogged(false) {}

void CameraRotationHelper::SetPitchSettings(const void* block) {
    const camparams::Reader r(block);
    if (!r.Valid()) return;
    mfMinPitch = RotFinite(r.F32(12, 0.0f), 0.0f) * kRotDegToRad;
    mfMaxPitch = RotFinite(r.F32(16, 0.0f), 0.0f) * kRotDegToRad;
    // Clamp needs the lower limit first, so limits given the other way round, such as 60 and -20,
    // are swapped.
    if (mfMinPitch > mfMaxPitch) std::swap(mfMinPitch, mfMaxPitch);
    mfFixedNaturalPitch = RotFinite(r.F32(20, 0.0f), 0.0f) * kRotDegToRad;
    mfPitchUnknown = RotFinite(r.F32(24, 0.0f), 0.0f);
    muiUseFixedNaturalPitch = r.U32(28, 0);
}

void CameraRotationHelper::SetResetSettings(const void* block) {
    const camparams::Reader r(block);
    if (!r.Valid()) return;
    mfResetPitchOffset = RotFinite(r.F32(12, 0.0f), 0.0f) * kRotDegToRad;
    mfResetYawOffset = RotFinite(r.F32(16, 0.0f), 0.0f) * kRotDegToRad;
    // FLT_MAX is finite and passes unchanged; it makes ComputeManeuverDependantData work the
    // duration out from the speeds.
    mfResetDuration = RotFinite(r.F32(20, 0.5f), 0.5f);
    mhResetCurve = RotCurve(r.U32(24, 0xFFFFFFFFu));
    muiResetAxes = r.U32(28, Enums::kCameraRotationAxis_Both);
}

void CameraRotationHelper::SetInertiaSettings(const void* block) {
    const camparams::Reader r(block);
    if (!r.Valid()) return;
    mhManualCurve = RotCurve(r.U32(12, 0xFFFFFFFFu));
    mhIdleCurve = RotCurve(r.U32(16, 0xFFFFFFFFu));
    mfRampTime = std::fmax(0.0f, RotFinite(r.F32(20, 0.0f), 0.0f));
    mfIdleTime = std::fmax(0.0f, RotFinite(r.F32(24, 0.0f), 0.0f));
}

// The speeds come from the first element of the pitch array and of the yaw array, each in the
// order manual, natural, horizontal, vertical; a missing element gives 0. The natural curve is
// taken even when the block is not valid and the speeds stay as they were.
void CameraRotationHelper::SetRotationSpeed(const void* block, ResourceHandle naturalCurve) {
    mhNaturalCurve = naturalCurve;
    const camparams::Reader r(block);
    if (!r.Valid()) return;
    uint32_t count = 0;
    const uint32_t pitch = r.ArrayElement(12, 0, 28, &count);
    const uint32_t yaw = r.ArrayElement(16, 0, 28, &count);
    auto speed = [&r](uint32_t at, uint32_t k) { return at == 0 ? 0.0f : RotFinite(r.F32(at + 12 + 4 * k, 0.0f), 0.0f) * kRotDegToRad; };
    mfManualPitchSpeed = speed(pitch, 0), mfNaturalPitchSpeed = speed(pitch, 1);
    mfHorizontalPitchSpeed = speed(pitch, 2), mfVerticalPitchSpeed = speed(pitch, 3);
    mfManualYawSpeed = speed(yaw, 0), mfNaturalYawSpeed = speed(yaw, 1);
    mfHorizontalYawSpeed = speed(yaw, 2), mfVerticalYawSpeed = speed(yaw, 3);
}

void CameraRotationHelper::SetScreenPositionSettings(const void* block, float a, float b) {
    const camparams::Reader r(block);
    if (!r.Valid()) return;
    const float vertical = RotFinite(r.F32(12, 0.5f), 0.5f);
    const float horizontal = RotFinite(r.F32(16, 0.5f), 0.5f);
    const float s = std::sin(a);
    mfScreenOffsetX = (0.5f - horizontal) * 2.0f * s * b;
    mfScreenOffsetY = 2.0f * s * (vertical - 0.5f);
    // The length of (x offset, y offset, 1), by which a direction with offsets is divided to be of
    // unit length again. Both positions at 0.5 give no offsets and a scale of 1.
    mfScreenScale = std::sqrt(1.0f + mfScreenOffsetX * mfScreenOffsetX + mfScreenOffsetY * mfScreenOffsetY);
}

// x receives the yaw, 0 along +Z, and y the pitch, 0 on the horizontal and a quarter turn straight
// up.
void CameraRotationHelper::ComputeBearingTo(BXVector2& out, const BXVector3& v) {
    out.y = kRotPi * 0.5f - MathUtil::Get3DVectorAngle(v, kRotUnitY);
    out.x = MathUtil::Get2DVectorAngle(BXVector3(v.x, 0.0f, v.z), kRotUnitZ, kRotUnitY);
}

// Brings a to within half a turn of ref, so that their difference is the short way round: with ref
// 3 and a at -3, a becomes 3.28. One turn at most is added or taken off, so a must start within a
// turn and a half of ref.
void CameraRotationHelper::ClampAngleToReferential(float& a, float ref) {
    if (a < ref - kRotPi) {
        a += 2.0f * kRotPi;
    } else if (a > ref + kRotPi) {
        a -= 2.0f * kRotPi;
    }
}

// Adds the steps to the angles and rebuilds the directions from them. Without a step only the axis
// is touched, and it becomes zero.
void CameraRotationHelper::ApplyRotationAndOffsets(CameraRotationData& d) const {
    if (std::fabs(d.fYawStep) < kRotTiny && std::fabs(d.fPitchStep) < kRotTiny) {
        d.vRotationAxis = BXVector3();
        return;
    }
    d.vPrevDirection = d.vDirection;
    d.fYaw += d.fYawStep;
    d.fPitch += d.fPitchStep;
    ClampAngleToReferential(d.fYaw, 0.0f);
    d.fPitch = MathUtil::Clamp(d.fPitch, mfMinPitch, mfMaxPitch);
    const BXMatrix3 m = RotFrame(d.fYaw, d.fPitch);
    d.vOffset = m.row[1] * mfScreenOffsetY - m.row[0] * mfScreenOffsetX;
    d.vDirection = (m.row[2] + d.vOffset) * (1.0f / ScreenScale());
    BXVector3 axis = d.vDirection.Cross(d.vPrevDirection);
    // At a pitch limit the direction may not change at all, and the cross product then has no
    // length to normalise; +Z stands in.
    if (!(axis.Length() >= kRotTiny) || !std::isfinite(axis.Length())) {
        axis = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        axis.Normalize();
    }
    d.vRotationAxis = axis;
    d.vBackAxis = -m.row[2];
}

// Builds a frame on v and shifts it by the screen offsets with their signs reversed from
// ApplyRotationAndOffsets. Straight up is returned as it is, because the frame needs an up vector
// that differs from v.
void CameraRotationHelper::RemoveOffsetsAndNormalize(BXVector3& v) const {
    if (std::fabs(v.x) <= kRotTiny && std::fabs(v.y - 1.0f) <= kRotTiny && std::fabs(v.z) <= kRotTiny) return;
    BXMatrix3 m;
    m.FromAtAndWantedUp(v, kRotUnitY);
    v = (m.row[2] + m.row[0] * mfScreenOffsetX - m.row[1] * mfScreenOffsetY) * (1.0f / ScreenScale());
}

float CameraRotationHelper::ScreenScale() const {
    // Without screen position settings the anchor stays at the centre of the screen (scale 1),
    // rather than a direction of the largest floats.
    return mfScreenScale > 0.0f ? mfScreenScale : 1.0f;
}

GameObjHandle CameraRotationHelper::AnchorObject() const { return mAnchor.GetObjHandle(); }

// The bearing behind the anchor object: the opposite of its at axis, laid flat, with the reset
// offsets added on the axes that muiResetAxes names. Without an object +Z serves as the at axis.
void CameraRotationHelper::GetResetBearing(BXVector2& out) const {
    BXVector3 at(0.0f, 0.0f, 1.0f);
    const GameObjHandle h = AnchorObject();
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, &at, nullptr);
    BXVector3 v(-at.x, 0.0f, -at.z);
    // A vertical at axis leaves no heading: the current yaw is kept (the pitch still comes from
    // the reset settings).
    const bool vertical = v.SquaredLength() < kRotTiny;
    if (vertical) v = BXVector3(std::sin(mState.fYaw), 0.0f, std::cos(mState.fYaw));
    RemoveOffsetsAndNormalize(v);
    ComputeBearingTo(out, v);
    if (vertical) out.x = mState.fYaw;
    if (muiResetAxes == Enums::kCameraRotationAxis_Pitch || muiResetAxes == Enums::kCameraRotationAxis_Both) out.y += mfResetPitchOffset;
    if (!vertical && (muiResetAxes == Enums::kCameraRotationAxis_Yaw || muiResetAxes == Enums::kCameraRotationAxis_Both)) {
        out.x += mfResetYawOffset;
    }
}

// Starts the state from the view position, or from one unit along -Z when there is none. The axis
// argument picks which angles come from the reset bearing instead: pitch, yaw, both, or with Keep
// neither.
void CameraRotationHelper::CaptureInitialBearings(const CameraActivityData* activity, Enums::CameraRotationAxis_e axis) {
    mAnchor.GetTruePos(mvAnchorReferencePos);
    BXVector3 view = mvAnchorReferencePos + BXVector3(0.0f, 0.0f, -1.0f);
    if (activity != nullptr && activity->pViewPos != nullptr) view = *activity->pViewPos;
    BXVector3 direction = view - mvAnchorReferencePos;
    RemoveOffsetsAndNormalize(direction);
    BXVector2 steps(0.0f, 0.0f);
    if (axis != Enums::kCameraRotationAxis_Both) ComputeBearingTo(steps, direction);
    if (axis != Enums::kCameraRotationAxis_Keep) {
        BXVector2 reset;
        GetResetBearing(reset);
        if (axis == Enums::kCameraRotationAxis_Pitch || axis == Enums::kCameraRotationAxis_Both) steps.y = reset.y;
        if (axis == Enums::kCameraRotationAxis_Yaw || axis == Enums::kCameraRotationAxis_Both) steps.x = reset.x;
    }
    mState.vDirection = direction;
    // From zero angles the wanted bearing can go in as one step, which passes it through the same
    // pitch limits and offsets as a normal turn.
    mState.fYaw = mState.fPitch = 0.0f;
    mState.fYawStep = steps.x;
    mState.fPitchStep = steps.y;
    ApplyRotationAndOffsets(mState);
    mState.ucMode = CameraRotationData::kMode_Natural;
    mState.fModeTime = 0.0f;
    mState.vPrevDirection = mState.vDirection;
}

// Without a usable curve the value is 1: full speed where it is a factor, and the target itself
// where it is the progress of a maneuver.
float CameraRotationHelper::CurveAt(ResourceHandle curve, float x) const {
    if (curve == kInvalidResourceHandle || gpAPICurve == nullptr) return 1.0f;
    const float y = gpAPICurve->GetYFromXPercent(curve, x);
    return std::isfinite(y) ? y : 1.0f;
}

// Each axis takes the fastest speed that applies: natural 1, vertical 3 and horizontal 2 give 3
// while the anchor moves both up and sideways, and 2 when it moves only sideways.
void CameraRotationHelper::ComputeNaturalRotationSpeed(BXVector2& out) const {
    out = BXVector2(mfNaturalYawSpeed, mfNaturalPitchSpeed);
    const BXVector3& d = mvAnchorDisplacement;
    if (std::fabs(d.y) > kRotTiny) out = BXVector2(std::fmax(out.x, mfVerticalYawSpeed), std::fmax(out.y, mfVerticalPitchSpeed));
    if (std::fabs(d.x) + std::fabs(d.z) >= kRotTiny) {
        out = BXVector2(std::fmax(out.x, mfHorizontalYawSpeed), std::fmax(out.y, mfHorizontalPitchSpeed));
    }
}

void CameraRotationHelper::ComputeNaturalRotation(CameraRotationData& d, float dt) const {
    d.fModeTime += dt;
    d.fYawStep = d.fPitchStep = 0.0f;
    const BXVector3& disp = mvAnchorDisplacement;
    if (std::fabs(disp.x) < kRotTiny && std::fabs(disp.y) < kRotTiny && std::fabs(disp.z) < kRotTiny) return;
    BXVector2 target;
    ComputeBearingTo(target, -disp);
    ClampAngleToReferential(target.x, d.fYaw);
    if (muiUseFixedNaturalPitch != 0) target.y = mfFixedNaturalPitch;
    const float dYaw = target.x - d.fYaw, dPitch = target.y - d.fPitch;
    // When the anchor comes towards the camera the yaw gap is large; from kNaturalMaxTurn on
    // neither angle turns, so the camera does not swing round.
    if (!(std::fabs(dYaw) < kNaturalMaxTurn)) return;
    float t = mfRampTime > 0.0f ? dt * std::fmin(1.0f, d.fModeTime / mfRampTime) : dt;
    if (mhNaturalCurve != kInvalidResourceHandle) t *= CurveAt(mhNaturalCurve, std::fabs(dYaw) / kRotPi);
    BXVector2 speed;
    ComputeNaturalRotationSpeed(speed);
    // A gap under 1 radian scales the speed down, so the turn slows as it nears the target: a gap
    // of 0.5 at speed 2 with t at 0.02 gives 0.02. The outer clamp prevents overshoot on long
    // frames.
    if (dPitch != 0.0f) d.fPitchStep = MathUtil::Clamp(MathUtil::Clamp(dPitch, -1.0f, 1.0f) * t * speed.y, -std::fabs(dPitch), std::fabs(dPitch));
    if (dYaw != 0.0f) d.fYawStep = MathUtil::Clamp(MathUtil::Clamp(dYaw, -1.0f, 1.0f) * t * speed.x, -std::fabs(dYaw), std::fabs(dYaw));
    // A turn that has come to rest makes the next one begin at the start of the ramp.
    if (std::fabs(d.fYawStep) < kRotTiny && std::fabs(d.fPitchStep) < kRotTiny) d.fModeTime = 0.0f;
}

// The step is stick times speed times dt, with dt scaled by the curve during the ramp. The mode
// time advances by the unscaled dt, otherwise low curve values would hold the ramp back.
void CameraRotationHelper::ComputeManualRotation(CameraRotationData& d, float dt) const {
    const float t = d.fModeTime;
    d.fModeTime += dt;
    d.fYawStep = d.fPitchStep = 0.0f;
    if (mfRampTime > 0.0f && (t + dt) / mfRampTime < 1.0f && mhManualCurve != kInvalidResourceHandle) {
        dt *= CurveAt(mhManualCurve, (t + dt) / mfRampTime);
    }
    if (d.fStickX != 0.0f) d.fYawStep = mfManualYawSpeed * (-d.fStickX * dt);
    if (d.fStickY != 0.0f) d.fPitchStep = d.fStickY * mfManualPitchSpeed * dt;
}

// Works on the steps left from the previous update, so they must not be cleared first. The factor
// applies again on each update: 0.9 twice leaves 0.81 of the step. Without a curve, or once
// mfIdleTime is over, the turn stops at once.
void CameraRotationHelper::ComputeIdleRotation(CameraRotationData& d, float dt) const {
    d.fModeTime += dt;
    const float r = mfIdleTime > 0.0f ? d.fModeTime / mfIdleTime : 1.0f;
    if (r < 1.0f && mhIdleCurve != kInvalidResourceHandle) {
        const float k = CurveAt(mhIdleCurve, r);
        d.fYawStep *= k;
        d.fPitchStep *= k;
    } else {
        d.fYawStep = d.fPitchStep = 0.0f;
    }
}

// Without a curve the angles go to the target at the maneuver's speeds. With one, the curve gives
// the progress from start to target, and the step is what is missing to that point: start 0,
// target 1, progress 0.5 and a yaw of 0.4 give a step of 0.1.
void CameraRotationHelper::ComputeManeuverRotation(CameraRotationData& d, float dt) const {
    d.fModeTime += dt;
    d.fYawStep = d.fPitchStep = 0.0f;
    BXVector2 target;
    ComputeBearingTo(target, mManeuver.vDirection);
    if (mManeuver.hCurve == kInvalidResourceHandle) {
        ClampAngleToReferential(target.x, d.fYaw);
        d.fYawStep = RotStep(target.x - d.fYaw, mManeuver.fYawSpeed, dt);
        d.fPitchStep = RotStep(target.y - d.fPitch, mManeuver.fPitchSpeed, dt);
        return;
    }
    // Measured from the start yaw and not the current one, so that the way round chosen at the
    // start holds for the whole maneuver.
    ClampAngleToReferential(target.x, mManeuver.fStartYaw);
    const float u = CurveAt(mManeuver.hCurve, mManeuver.fDuration > 0.0f ? std::fmin(d.fModeTime / mManeuver.fDuration, 1.0f) : 1.0f);
    d.fYawStep = mManeuver.fStartYaw + (target.x - mManeuver.fStartYaw) * u - d.fYaw;
    d.fPitchStep = mManeuver.fStartPitch + (target.y - mManeuver.fStartPitch) * u - d.fPitch;
}

bool CameraRotationHelper::ComputeRotation(CameraRotationData& d, float dt) const {
    switch (d.ucMode) {
        case CameraRotationData::kMode_Natural: ComputeNaturalRotation(d, dt); break;
        case CameraRotationData::kMode_Maneuver: ComputeManeuverRotation(d, dt); break;
        case CameraRotationData::kMode_Manual: ComputeManualRotation(d, dt); break;
        default: ComputeIdleRotation(d, dt); break;
    }
    return std::fabs(d.fYawStep) > kRotTiny || std::fabs(d.fPitchStep) > kRotTiny;
}

// The reset input comes before the stick, and the stick before the timed changes, so moving the
// stick also ends a maneuver. Once the stick is released, manual goes to idle, and idle to natural
// after kIdleToNatural.
void CameraRotationHelper::CheckRotationTypeChange(float) {
    if (BaseCameraController::GetCameraResetInput()) {
        FillForResetManeuver(mManeuver);
        mState.ucMode = CameraRotationData::kMode_Maneuver;
        mState.fModeTime = 0.0f;
        return;
    }
    float x = 0.0f, y = 0.0f;
    const bool moved = BaseCameraController::GetCameraAnalogInput(x, y);
    mState.fStickX = x;
    mState.fStickY = y;
    if (moved) {
        // The time restarts only on entry; restarting it on each update would hold the ramp at its
        // beginning.
        if (mState.ucMode != CameraRotationData::kMode_Manual) {
            mState.ucMode = CameraRotationData::kMode_Manual;
            mState.fModeTime = 0.0f;
        }
        return;
    }
    switch (mState.ucMode) {
        case CameraRotationData::kMode_Manual:
            mState.ucMode = CameraRotationData::kMode_Idle;
            mState.fModeTime = 0.0f;
            break;
        case CameraRotationData::kMode_Idle:
            if (mState.fModeTime >= kIdleToNatural) mState.ucMode = CameraRotationData::kMode_Natural, mState.fModeTime = 0.0f;
            break;
        case CameraRotationData::kMode_Maneuver: {
            bool done = false;
            // A limited maneuver ends by its time alone, wherever the angles are by then; an
            // unlimited one that can turn ends on reaching its target.
            if (mManeuver.fDuration != FLT_MAX) {
                done = mState.fModeTime >= mManeuver.fDuration;
            } else if (mManeuver.fYawSpeed == 0.0f && mManeuver.fPitchSpeed == 0.0f) {
                // An unlimited maneuver that cannot turn would never end (said once per helper).
                done = true;
                if (!mbSpeedlessLogged) VK_LOG("camera", "F%u rotation maneuver without speed ended", camlog::Frame());
                mbSpeedlessLogged = true;
            } else {
                BXVector2 target;
                ComputeBearingTo(target, mManeuver.vDirection);
                ClampAngleToReferential(target.x, mState.fYaw);
                done = std::fabs(target.x - mState.fYaw) <= kRotTiny && std::fabs(target.y - mState.fPitch) <= kRotTiny;
            }
            if (done) mState.ucMode = CameraRotationData::kMode_Natural, mState.fModeTime = 0.0f;
            break;
        }
        default:
            break;
    }
}

// The displacement comes first, as natural mode needs it for this step, and the mode is settled
// before the step is computed. The returned pointer leads to the helper's own state, whose content
// changes with later updates.
const BXVector3* CameraRotationHelper::UpdateRotation(float dt) {
    BXVector3 v;
    const GameObjHandle h = AnchorObject();
    if (h != kInvalidGameObjHandle && gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(h, nullptr, v);
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) v = BXVector3();
    mvAnchorDisplacement = v * dt;
    CheckRotationTypeChange(dt);
    // Without a turn vPrevDirection and vRotationAxis keep their earlier values, so a reader has
    // to check the steps first.
    if (ComputeRotation(mState, dt)) ApplyRotationAndOffsets(mState);
    return &mState.vDirection;
}

// Turns v as the current mode would over dt, leaving mState alone. The angles are taken from v
// without its screen offsets, and ApplyRotationAndOffsets puts them back.
void CameraRotationHelper::SimulateRotation(BXVector3& v, float dt) const {
    CameraRotationData copy = mState;
    BXVector3 clean = v;
    RemoveOffsetsAndNormalize(clean);
    copy.vDirection = v;
    BXVector2 b;
    ComputeBearingTo(b, clean);
    copy.fYaw = b.x;
    copy.fPitch = b.y;
    if (ComputeRotation(copy, dt)) ApplyRotationAndOffsets(copy);
    v = copy.vDirection;
}

void CameraRotationHelper::TriggerManeuver(const CameraRotationManeuverData& m) {
    static_cast<CameraRotationManeuverData&>(mManeuver) = m;
    if ((mManeuver.uiFlags & CameraRotationManeuverData::kFlag_HasOffset) != 0) {
        // Cleared so that a maneuver read with GetCurrentManeuver and triggered again does not
        // have its offset removed twice.
        mManeuver.uiFlags &= ~CameraRotationManeuverData::kFlag_HasOffset;
        BXVector3 v = -mManeuver.vDirection;
        RemoveOffsetsAndNormalize(v);
        mManeuver.vDirection = -v;
    }
    mManeuver.fStartYaw = mState.fYaw;
    mManeuver.fStartPitch = mState.fPitch;
    mState.ucMode = CameraRotationData::kMode_Maneuver;
    mState.fModeTime = 0.0f;
}

void CameraRotationHelper::FillForResetManeuver(CameraRotationManeuverWorkData& w) const {
    w.fYawSpeed = mfManualYawSpeed;
    w.fPitchSpeed = mfManualPitchSpeed;
    BXVector2 b;
    GetResetBearing(b);
    b.y = MathUtil::Clamp(b.y, mfMinPitch, mfMaxPitch);
    BXVector3 dir(0.0f, 0.0f, 1.0f);
    const BXMatrix3 m = RotFrame(b.x, b.y);
    dir = m.row[2];
    w.vDirection = dir;
    w.hCurve = mhResetCurve;
    w.uiFlags = 0;
    // Comes last because it reads the curve, the speeds and the direction set above.
    ComputeManeuverDependantData(w, mfResetDuration);
}

void CameraRotationHelper::ComputeManeuverDependantData(CameraRotationManeuverWorkData& w, float duration) const {
    if (w.hCurve != kInvalidResourceHandle) {
        w.fStartYaw = mState.fYaw;
        w.fStartPitch = mState.fPitch;
    }
    if (duration == FLT_MAX) {
        BXVector2 target;
        ComputeBearingTo(target, w.vDirection);
        ClampAngleToReferential(target.x, mState.fYaw);
        const float a = w.fYawSpeed > 0.0f ? std::fabs(target.x - mState.fYaw) / w.fYawSpeed : 0.0f;
        const float b = w.fPitchSpeed > 0.0f ? std::fabs(target.y - mState.fPitch) / w.fPitchSpeed : 0.0f;
        duration = std::fmax(a, b);
    }
    w.fDuration = duration;
}

void CameraRotationHelper::TriggerResetManeuver() {
    FillForResetManeuver(mManeuver);
    mState.ucMode = CameraRotationData::kMode_Maneuver;
    mState.fModeTime = 0.0f;
}

// The camera stays at the angles reached so far, and natural mode goes on from there.
void CameraRotationHelper::BreakManeuver() {
    if (mState.ucMode != CameraRotationData::kMode_Maneuver) return;
    mState.ucMode = CameraRotationData::kMode_Natural;
    mState.fModeTime = 0.0f;
}

// Without a maneuver out is left untouched, so the caller has to check the result or fill it
// beforehand.
uint32_t CameraRotationHelper::GetCurrentManeuver(CameraRotationManeuverData& out) const {
    if (mState.ucMode != CameraRotationData::kMode_Maneuver) return 0;
    out = mManeuver;
    return 1;
}

uint32_t CameraRotationHelper::GetCurrentManeuverFlags(unsigned& out) const {
    if (mState.ucMode != CameraRotationData::kMode_Maneuver) return 0;
    out = mManeuver.uiFlags;
    return 1;
}

// Stick turns do not count as idle, and a maneuver does only when its flag says so.
bool CameraRotationHelper::IsCurrentRotationIdle() const {
    return mState.ucMode == CameraRotationData::kMode_Natural || mState.ucMode == CameraRotationData::kMode_Idle ||
           (mState.ucMode == CameraRotationData::kMode_Maneuver && (mManeuver.uiFlags & CameraRotationManeuverData::kFlag_CountsAsIdle) != 0);
}

// True for a maneuver with or without a time limit; the prediction helper then simulates the turn
// instead of using its fixed test angle.
bool CameraRotationHelper::IsCurrentRotationFinite() const { return mState.ucMode == CameraRotationData::kMode_Maneuver; }
