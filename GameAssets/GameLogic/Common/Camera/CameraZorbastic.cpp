// The orbit camera.
#include "GameAssets/GameLogic/Common/Camera/CameraZorbastic.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Keeps a camera in orbit around an anchor: the rotation helper supplies a direction, the
// prediction a distance, and SetPositionAndOrientation places the camera and tests the line from
// the anchor to it. A blocked line either shortens the distance or starts a retrieval, a turn
// aimed at the last line that was recorded as clear. DoLOSCheck fills mRay and mRayOut, which the
// blocking and retrieval methods read, so it has to run before them in each frame. An
// mfRetrievalRatio of FLT_MAX means that no retrieval is under way.
constexpr float kZorbHalfPi = 1.5707963f;
constexpr float kZorbTiny = 1e-6f;
constexpr uint32_t kZorbSettingsType = 21;
constexpr uint32_t kZorbCurveType = 27;
const BXVector3 kZorbUp(0.0f, 1.0f, 0.0f);

bool ZorbNonZero(const BXVector3& v) { return std::fabs(v.x) >= kZorbTiny || std::fabs(v.y) >= kZorbTiny || std::fabs(v.z) >= kZorbTiny; }

// The payload's floats after the routing header; false when there is none.
bool ZorbFields(const void* data, float* out, uint32_t count) {
    if (data == nullptr) return false;
    std::memcpy(out, static_cast<const uint8_t*>(data) + CameraZorbastic::kRoutingHeaderBytes, count * sizeof(float));
    for (uint32_t i = 0; i < count; ++i) {
        // One non-finite float refuses the whole message. FLT_MAX is finite and passes, which lets
        // kMsg_CameraSetDistance use it as a marker.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

}  // namespace

CameraZorbastic::CameraZorbastic(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mRotation(mAnchorHelper),
      mPrediction(mRotation, mDistances, mpActivity),
      muiInitialAxes(Enums::kCameraRotationAxis_Keep),
      mfRetrievalRatio(FLT_MAX),
      mfCameraDistance(5.0f),
      mfLastDistanceChange(0.0f),
      mucClear(1),
      mucDistanceAnimating(0) {
    mRay.uiObjMask = 4;
    mRay.uiEnvMask = 4;
    mRayOut.fFraction = 1.0f;
}

CameraZorbastic::~CameraZorbastic() = default;

void CameraZorbastic::Init() { BaseCameraControllerVK3380::Init(); }

// Follows a CRC stored in the parameter block to another block's data. The result is null for a
// CRC of 0xFFFFFFFF, without the resource interface or when the block is not found, and UpdateInfo
// hands that null on to the rotation's setters.
const void* CameraZorbastic::SettingsBlock(uint32_t offset) const {
    const uint32_t crc = camparams::Reader(GetParamData()).U32(offset, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu || gpAPIResource == nullptr) return nullptr;
    const GLParamBlock* block = gpAPIResource->GetParamBlock(gpAPIResource->FindResourceFromCRC(kZorbSettingsType, crc));
    return block != nullptr ? block->GetData() : nullptr;
}

void CameraZorbastic::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    mucDistanceAnimating = 0;
    const camparams::Reader params(GetParamData());
    const uint32_t curveCRC = params.U32(100, 0xFFFFFFFFu);
    const ResourceHandle curve = curveCRC != 0xFFFFFFFFu && gpAPIResource != nullptr
                                     ? gpAPIResource->FindResourceFromCRC(kZorbCurveType, curveCRC)
                                     : kInvalidResourceHandle;
    mRotation.SetRotationSpeed(SettingsBlock(112), curve);
    mRotation.SetResetSettings(SettingsBlock(84));
    mRotation.SetInertiaSettings(SettingsBlock(80));
    mRotation.SetPitchSettings(SettingsBlock(92));
    if (mpActivity != nullptr) mRotation.SetScreenPositionSettings(SettingsBlock(108), mpActivity->fHalfFov, mpActivity->fAspectRatio);
    muiInitialAxes = params.U32(88, Enums::kCameraRotationAxis_Keep);
    // The distance sub-block, found by its 16-bit offset from byte 96.
    const uint32_t sub = 96 + (params.U32(96, 0) & 0xFFFFu);
    // An offset of zero means no sub-block, and 32 bytes must fit because the last float starts at
    // 28. With an offset of 40, sub is 136, the floats lie at 148 to 164 and the block needs 168
    // bytes.
    if (sub > 96 && params.Size() >= sub + 32) {
        const float distance = movecam::Finite(params.F32(sub + 12, 5.0f));
        mfCameraDistance = distance;
        mDistances.mDistance = DistanceHelper(distance, 0.0f);
        mDistances.mfSafeDistance = movecam::Finite(params.F32(sub + 16, 3.0f));
        mDistances.mfRotationPullAway = movecam::Finite(params.F32(sub + 20, 0.5f));
        mDistances.mfDisplacementPullAway = movecam::Finite(params.F32(sub + 24, 1.0f));
        mDistances.mfTimePullAwaySpeed = movecam::Finite(params.F32(sub + 28, 0.0f));
    } else {
        mfCameraDistance = mDistances.mDistance.mfRest;
    }
    mfLastDistanceChange = 0.0f;
    mAnchorHelper.AdjustMaxDistanceFactor(1.0f);
    mhAnchor = mpActivity != nullptr ? mpActivity->hFocusObject : kInvalidGameObjHandle;
    muiAnchorBone = 255;
    // A zero direction marks that no clear line is known yet, which keeps a retrieval from
    // starting before one has been recorded.
    mvLastClearDirection = BXVector3();
    mfRetrievalRatio = FLT_MAX;
    // The followed object is left out of the ray, or its own body could block the line that starts
    // at it.
    mRay.hIgnored = mhAnchor;
}

void CameraZorbastic::AnchorToObj() {
    if (mpActivity == nullptr) return;
    const BXVector3 offset(0.0f, 1.3f, 0.0f);
    mAnchorHelper.Init(mhAnchor, 255, &offset, Enums::kPositionOffset_Bone, nullptr);
}

int32_t CameraZorbastic::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_CameraRecenter:
            mRotation.TriggerResetManeuver();
            return 1;
        case kMsg_CameraStopBlend:
            mRotation.BreakManeuver();
            return 1;
        case kMsg_CameraSetDistance: {
            float f[3];
            if (!ZorbFields(data, f, 3)) return 0;
            mDistances.mDistance.mfHoldTime = f[2];
            // A speed of FLT_MAX keeps the present one. The hold time has no such marker and is
            // replaced by each message.
            if (f[1] != FLT_MAX) mDistances.mDistance.mfSpeed = f[1];
            mDistances.mDistance = f[0];
            // Makes UpdateActive step the distance until its Update reports that it is done.
            mucDistanceAnimating = 1;
            return 1;
        }
        case kMsg_CameraSetDirection: {
            float f[3];
            if (!ZorbFields(data, f, 3)) return 0;
            uint32_t mode = 0;
            std::memcpy(&mode, static_cast<const uint8_t*>(data) + kRoutingHeaderBytes + 12, sizeof mode);
            const float pitch = f[0], yawOffset = f[1], speed = f[2];
            BXVector3 dir(0.0f, 0.0f, 1.0f);
            if (mode == 0) {
                // Half pi is the level pitch, so the turn is the difference from it: pi/3 turns
                // the direction by 30 degrees.
                if (std::fabs(pitch - kZorbHalfPi) > kZorbTiny) dir.RotateX(pitch - kZorbHalfPi);
            } else {
                if (mode == 1) {
                    BXVector3 at(0.0f, 0.0f, 1.0f);
                    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, &at, nullptr);
                    // A vertical at axis has no heading: the request is ignored.
                    if (std::fabs(at.x) < kZorbTiny && std::fabs(at.z) < kZorbTiny) return 1;
                    dir = BXVector3(at.x, 0.0f, at.z);
                    dir.Normalize();
                } else {
                    dir = -mRotation.GetDirection();
                    // A vertical direction has no sideways axis for the pitch turn below, so the
                    // request is accepted without effect.
                    if (dir.x == 0.0f && dir.z == 0.0f) return 1;
                }
                if (pitch != kZorbHalfPi) {
                    const BXVector3 axis = kZorbUp.UnitCross(dir);
                    dir.Rotate(axis, pitch - kZorbHalfPi);
                }
            }
            // The yaw comes last and about the world's up axis, so it leaves the pitch just set
            // unchanged.
            dir.Rotate(kZorbUp, yawOffset);
            CameraRotationManeuverData m;
            m.vDirection = dir;
            m.fYawSpeed = m.fPitchSpeed = speed;
            m.hCurve = kInvalidResourceHandle;
            m.fDuration = FLT_MAX;
            m.uiFlags = 0;
            mRotation.TriggerManeuver(m);
            return 1;
        }
        default:
            return BaseCameraControllerVK3380::HandleMessage(message, data);
    }
}

void CameraZorbastic::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    mRotation.CaptureInitialBearings(mpActivity, Enums::CameraRotationAxis_e(muiInitialAxes));
    mucClear = 1;
}

void CameraZorbastic::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    if (mucDistanceAnimating != 0) mucDistanceAnimating = mDistances.mDistance.Update(dt) ? 1 : 0;
    mRotation.UpdateRotation(dt);
    // During a retrieval the prediction is skipped, because the wall handling sets the distance
    // then.
    if (mfRetrievalRatio == FLT_MAX) {
        float d = mfCameraDistance;
        if (mPrediction.AdjustDistance(d) && d != mfCameraDistance) {
            mAnchorHelper.AdjustMaxDistanceFactor(mPrediction.GetSafeDistanceRatio(d));
            // The signed change is kept for the retrieval test: going from 5 to 5.5 stores 0.5,
            // and only such outward moves count there.
            mfLastDistanceChange = d - mfCameraDistance;
            mfCameraDistance = d;
        } else {
            mfLastDistanceChange = 0.0f;
        }
    }
    SetPositionAndOrientation();
}

// Works on a copy of mRay, so the masks, the ignored object and the radius of the last line check
// apply while mRay and mRayOut stay intact for the later steps. True means a hit; without physics
// the way counts as free.
bool CameraZorbastic::Cast(const BXVector3& from, const BXVector3& delta, PSRayIntersectionOut& out) const {
    if (gpAPIPhysic == nullptr) return false;
    PSRayIntersectionIn in = mRay;
    in.vOrigin = from;
    in.vDelta = delta;
    out = PSRayIntersectionOut{};
    out.fFraction = 1.0f;
    return gpAPIPhysic->RayIntersect(in, out) != 0 && std::isfinite(out.fFraction);
}

bool CameraZorbastic::DoLOSCheck(BXVector3& pos) {
    BXVector3 origin;
    mAnchorHelper.GetTruePos(origin);
    mRay.vOrigin = origin;
    mRay.vDelta = pos - origin;
    // The ray is given the near plane's radius, so it needs clearance for the whole near plane and
    // not just for the camera's centre.
    mRay.fRadius = mpActivity != nullptr ? mpActivity->fNearPlaneRadius : 0.0f;
    mRayOut = PSRayIntersectionOut{};
    mRayOut.fFraction = 1.0f;
    if (gpAPIPhysic == nullptr || BXVector3(mRay.vDelta).SquaredLength() <= 0.0f) return true;
    if (gpAPIPhysic->RayIntersect(mRay, mRayOut) == 0 || !std::isfinite(mRayOut.fFraction)) {
        // A result that is no hit or not finite may have left another fraction, and readers take 1
        // as a clear line.
        mRayOut.fFraction = 1.0f;
        return true;
    }
    return false;
}

void CameraZorbastic::KeepInEnvironmentSimple(BXVector3& pos) {
    if (TryStartLOSRetrievalManeuver(pos)) return;
    // Stops at the hit: a fraction of 0.6 on a 5 m ray puts the camera 3 m from the origin.
    pos = BXVector3(mRay.vOrigin) + BXVector3(mRay.vDelta) * mRayOut.fFraction;
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    // The ray starts at the anchor's true position but the orbit uses GetPos, so the distance is
    // measured again from the latter, along the orbit direction.
    mfCameraDistance = (pos - anchor) * mRotation.GetDirection();
    mucClear = 1;
}

// A retrieval needs an idle rotation, a hit near enough to the anchor, a known clear line and an
// anchor that has moved. Otherwise the caller shortens the distance.
bool CameraZorbastic::TryStartLOSRetrievalManeuver(BXVector3& pos) {
    const BXVector3 displacement = mRotation.GetAnchorDisplacement();
    if (!mRotation.IsCurrentRotationIdle() || !(mRayOut.fFraction < kRetrievalFraction) || !ZorbNonZero(mvLastClearDirection) ||
        !(displacement.Length() > kZorbTiny)) {
        return false;
    }
    const BXVector3 normal = mRayOut.vNormal;
    const BXVector3 n = -normal;
    // How far the wanted position lies behind the wall, less the radius: a 5 m ray straight into
    // it, hit at 0.6 with radius 0.2, gives 5 * 0.4 - 0.2 = 1.8.
    const float depth = (BXVector3(mRay.vDelta) * (1.0f - mRayOut.fFraction)) * n - mRay.fRadius;
    const float a = std::fmax(0.0f, displacement * n);
    const float b = mfLastDistanceChange > 0.0f ? std::fmax(0.0f, (mRotation.GetDirection() * -mfLastDistanceChange) * normal) : 0.0f;
    // The parts of the depth caused by the anchor's move and by the growing distance are taken off
    // first: 1.8 less 0.3 and 0.1 leaves 1.4 to compare. The placement is tried last because it
    // changes pos and the distance; when it fails it has changed neither, so the caller can still
    // shorten the ray.
    if (depth - (a + b) < kRetrievalDepth || !TryKeepInEnvironmentDuringLOSRetreival(pos)) return false;
    SetLOSRetrievalManeuver();
    VK_LOG("camera", "F%u %s retrieval", camlog::Frame(), camlog::Name(mhSelf).szText);
    return true;
}

// Accepts pos if the way from the camera's present place is free. Otherwise it casts from pos back
// toward the anchor to find open space, then outward again to stop at the near face of the wall.
// If the way back is free on a 5 m line and the outward cast hits at 0.6, the camera ends 3 m out.
// A hit right at the start of either cast means there is no room.
bool CameraZorbastic::TryKeepInEnvironmentDuringLOSRetreival(BXVector3& pos) {
    BXVector3 current = pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &current);
    PSRayIntersectionOut hit;
    if (!Cast(current, pos - current, hit)) return true;
    BXVector3 back = -BXVector3(mRay.vDelta);
    if (Cast(pos, back, hit)) {
        if (hit.fFraction < kZorbTiny) return false;
        back *= hit.fFraction;
    }
    const BXVector3 from = pos + back;
    if (Cast(from, -back, hit)) {
        if (hit.fFraction < kZorbTiny) return false;
        pos = from - back * hit.fFraction;
    }
    mfCameraDistance = (pos - BXVector3(mRay.vOrigin)).Length();
    return true;
}

void CameraZorbastic::SetLOSRetrievalManeuver() {
    const BXVector3 origin = mRay.vOrigin;
    const BXVector3 h = origin + BXVector3(mRay.vDelta) * mRayOut.fFraction;
    const BXVector3 n = -BXVector3(mRayOut.vNormal);
    const float a = (h - mvLastClearOrigin) * n;
    const float b = mvLastClearDirection * n;
    // The ratio tells where the last clear line meets the wall's plane: 2 m to the plane and 4 m
    // of line toward it give 0.5. Both must be positive, or the line does not run into the wall.
    // The minimum lets the ratio only shrink during one retrieval.
    if (a > 0.0f && b > 0.0f) mfRetrievalRatio = std::fmin(mfRetrievalRatio, a / b);
    if (mfRetrievalRatio != FLT_MAX) {
        const BXVector3 target = mvLastClearOrigin + mvLastClearDirection * mfRetrievalRatio;
        CameraRotationManeuverData m;
        m.vDirection = target - origin;
        m.fYawSpeed = mRotation.GetManualYawSpeed();
        m.fPitchSpeed = mRotation.GetManualPitchSpeed();
        m.hCurve = kInvalidResourceHandle;
        m.fDuration = FLT_MAX;
        m.uiFlags = kRetrievalFlags;
        mRotation.TriggerManeuver(m);
    }
    // Keeps SetPositionAndOrientation from recording this blocked line as clear and from ending
    // the retrieval.
    mucClear = 0;
}

// Relies on the fraction of this frame's DoLOSCheck: still blocked aims the turn anew, clear
// shortens what is left of it.
void CameraZorbastic::CheckLOSRetrieval() {
    mucClear = mRayOut.fFraction >= 1.0f ? 1 : 0;
    if (mucClear == 0) {
        SetLOSRetrievalManeuver();
        return;
    }
    CameraRotationManeuverData m;
    if (mRotation.GetCurrentManeuver(m) != 0) {
        // Clear again: finish the turn quickly.
        m.fDuration = kRetrievalFinish;
        m.uiFlags &= ~CameraRotationManeuverData::kFlag_HasOffset;
        mRotation.TriggerManeuver(m);
    }
}

void CameraZorbastic::SetPositionAndOrientation() {
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    BXVector3 p = anchor + mRotation.GetDirection() * mfCameraDistance;
    const bool retrieving = mfRetrievalRatio != FLT_MAX;
    if (DoLOSCheck(p)) {
        if (retrieving) CheckLOSRetrieval();
        mucClear = 1;
    } else if (retrieving && TryKeepInEnvironmentDuringLOSRetreival(p)) {
        CheckLOSRetrieval();
    } else {
        // No place was found on the way, so the turn is dropped before the camera is pulled in.
        if (retrieving) mRotation.BreakManeuver();
        KeepInEnvironmentSimple(p);
    }
    BXMatrix3 ori;
    ori.FromAtAndWantedUp(mRotation.GetState().vBackAxis, kZorbUp);
    // Applied after the wall handling, so neither mfCameraDistance nor the recorded line contains
    // this shift.
    if (mpActivity != nullptr) p -= ori.row[2] * mpActivity->fNearClipping;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], &p);
    // The line recorded here is what a later retrieval aims at, and resetting the ratio ends the
    // present one.
    if (mucClear != 0) {
        mvLastClearOrigin = mRay.vOrigin;
        mvLastClearDirection = mRay.vDelta;
        mfRetrievalRatio = FLT_MAX;
    }
}

GL_LOGIC_FACTORY(CameraZorbastic)
