// The focus camera.
#include "GameAssets/GameLogic/Common/Camera/CameraFocus.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Camera/CameraDelegate.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Frames a focus target from behind an anchor, with settings picked by the horizontal distance
// between the two. Each UpdateActive lets ComputeCamInfo turn anchor, target and the distance
// table into a camera and a look position, corrects the former for collision, and feeds both to
// mMoveHelper. Optional stick input then adds a limited look offset. A message posted to itself
// every active frame checks whether the stick has been held long enough to hand over to a delegate
// camera. Numeric arguments to the parameter reader are byte offsets into the block.
constexpr uint32_t kFocusAnyType = 264;
constexpr uint32_t kFocusNone = 0xFFFFFFFFu;
constexpr uint32_t kFocusNoBone = 255;
constexpr uint32_t kFocusTable = 96;
constexpr float kFocusPi = 3.14159265f;
constexpr float kFocusDeg = 0.017453292f;
const BXVector3 kFocusUp(0.0f, 1.0f, 0.0f);

bool FocusFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
BXVector3 FocusFiniteVec(const BXVector3& v) { return FocusFinite(v) ? v : BXVector3(); }

// Vectors too short to carry a direction become world z, so callers get a usable unit vector for
// finite input.
BXVector3 FocusNormalised(BXVector3 v) {
    if (v.Length() < 1e-6f) return BXVector3(0.0f, 0.0f, 1.0f);
    v.Normalize();
    return v;
}

// Brings an angle into -pi to pi by whole turns: 5.5 becomes about -0.783. The input must be
// finite for the loops to end.
float FocusWrap(float a) {
    while (a > kFocusPi) a -= 2.0f * kFocusPi;
    while (a < -kFocusPi) a += 2.0f * kFocusPi;
    return a;
}

// The signed angle about world up from a to b (horizontal parts).
float FocusYawBetween(const BXVector3& a, const BXVector3& b) {
    // From (0, 0, 1) to (1, 0, 0) the result is +pi/2. Without the wrap, two directions either
    // side of -z would seem almost a full turn apart.
    return FocusWrap(std::atan2(b.x, b.z) - std::atan2(a.x, a.z));
}

}  // namespace

CameraFocus::CameraFocus(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      muiOwnPriority(Enums::kCameraPriority_None),
      muiOwnLayer(Enums::kCameraLayer_None),
      mfStickHoldTimer(0.0f),
      mfDefaultFov(0.0f),
      mfLastFov(-1.0f),
      muiFovPriority(Enums::kCameraPriority_None),
      mbDelegateRegistered(false),
      mbAnchorFixed(false),
      mhFovLens(kInvalidGameObjHandle),
      mbEmptyLogged(false) {
    muiDefaultTransitionType = Enums::kCameraTransition_Angular;
}

CameraFocus::~CameraFocus() = default;

void CameraFocus::Init() {
    BaseCameraControllerVK3380::Init();
    const camparams::Reader params(GetParamData());
    GameObjHandle target = kInvalidGameObjHandle;
    uint32_t bone = kFocusNoBone;
    const uint32_t crc = params.U32(80, kFocusNone);
    // A name that is not found leaves the handle invalid, and SetFocusTarget then falls back to
    // the fixed point in the block.
    if (crc != kFocusNone && gpAPIGameObj != nullptr) target = gpAPIGameObj->FindGameObjFromCRC(kFocusAnyType, crc);
    const uint32_t boneCRC = params.U32(116, kFocusNone);
    if (target != kInvalidGameObjHandle && boneCRC != kFocusNone && gpAPI3dObj != nullptr) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(target, nullptr, boneCRC);
    }
    SetFocusTarget(target, bone);
    mMoveHelper.SetMoveSpeed(kMoveSpeed);
    mbDelegateRegistered = false;
    mbAnchorFixed = false;
    mfStickHoldTimer = 0.0f;
}

void CameraFocus::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    // An anchor given by kMsg_SetCameraAnchor must survive a re-read of the block, so the block's
    // choice applies only until then. Init lifts the hold.
    if (!mbAnchorFixed) {
        const uint32_t anchor = params.U32(184, kFocusNone);
        mhAnchor = anchor == kFocusNone ? movecam::ControlledPlayer()
                                        : (gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kFocusAnyType, anchor)
                                                                   : kInvalidGameObjHandle);
        const uint32_t bone = params.U32(152, kFocusNone);
        if (bone != kFocusNone && mhAnchor != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
            muiAnchorBone = gpAPI3dObj->FindBoneIndexFromCRC(mhAnchor, nullptr, bone);
        }
    }
    mvPoiOffset = BXVector3(0.0f, 1.0f, 0.0f);
}

// Points the focus helper at an object's bone or, without an object, at the world position stored
// at 84. The second path passes zero looseness, so settings from an earlier target do not linger.
void CameraFocus::SetFocusTarget(GameObjHandle target, uint32_t bone) {
    const camparams::Reader params(GetParamData());
    if (target == kInvalidGameObjHandle) {
        mFocusTarget.Init(FocusFiniteVec(params.Vec(84, BXVector3())));
        mFocusTarget.InitLooseness(BXVector3(), BXVector3(), kInvalidGameObjHandle, 0, kInvalidGameObjHandle);
        return;
    }
    mFocusTarget.Init(target, bone, nullptr, Enums::kPositionOffset_Bone, nullptr);
    const float factor = movecam::Finite(params.F32(180, 0.0f));
    const BXVector3 drift = FocusFiniteVec(params.Vec(156, BXVector3()));
    const BXVector3 signs = FocusFiniteVec(params.Vec(168, BXVector3()));
    // Two bits per axis say which drift directions are allowed, and a sign of zero allows both.
    // Signs (1, -1, 0) give 0x01, 0x08 and 0x10 with 0x20, together 0x39. A negligible drift
    // leaves the mask empty.
    uint8_t mask = 0;
    if (drift.SquaredLength() > 1e-6f) {
        mask |= signs.x >= 0.0f ? 0x01 : 0;
        mask |= signs.x <= 0.0f ? 0x02 : 0;
        mask |= signs.y >= 0.0f ? 0x04 : 0;
        mask |= signs.y <= 0.0f ? 0x08 : 0;
        mask |= signs.z >= 0.0f ? 0x10 : 0;
        mask |= signs.z <= 0.0f ? 0x20 : 0;
    }
    mFocusTarget.InitLooseness(BXVector3(factor, factor, factor), drift, mhSelf, mask, kInvalidGameObjHandle);
}

bool CameraFocus::Suppressed() const { return camparams::Reader(GetParamData()).U32(188, 0) != 0; }

void CameraFocus::SendReported(uint32_t message) {
    // The manager is reached through mpActivity, so nothing can be reported without an activity. A
    // non-zero word at 188 silences both the set and the clear message.
    if (Suppressed() || mpActivity == nullptr || gpAPILogic == nullptr || mpActivity->hManager == kInvalidGameObjHandle) return;
    float one = 1.0f;
    gpAPILogic->SendMessage(mpActivity->hManager, nullptr, message, message == kMsg_CameraSetReportedValue ? &one : nullptr);
}

// The messages handled here still go on to the base class, whose return value is the answer.
int32_t CameraFocus::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_CheckDelegateKickIn:
            // UpdateActive posts this message; the elapsed time is fetched here because the
            // message carries no data.
            CheckDelegateKickInConditions(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f);
            break;
        case kMsg_EnableFocusLooseness:
            if (data != nullptr) mFocusTarget.EnableLooseness(*static_cast<const uint8_t*>(data) != 0);
            break;
        case kMsg_SetFocusTarget:
        case kMsg_SetCameraAnchor:
            if (data != nullptr) {
                // The payload is two 32-bit words, handle then bone. The sender must supply all
                // eight bytes, and copying them makes no demand on their alignment.
                uint32_t words[2];
                std::memcpy(words, data, sizeof words);
                if (message == kMsg_SetFocusTarget) {
                    SetFocusTarget(words[0], words[1]);
                } else {
                    mhAnchor = words[0];
                    muiAnchorBone = words[1];
                    // From now on UpdateInfo keeps its hands off the anchor and its bone.
                    mbAnchorFixed = true;
                    AnchorToObj();
                }
            }
            break;
        default:
            break;
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

// Counts the leading entries that can really be located, not the number the table declares. With 4
// declared and the third not resolving, the result is 2, so ReadEntry succeeds for every index
// below it.
uint32_t CameraFocus::EntryCount() const {
    const camparams::Reader params(GetParamData());
    uint32_t n = 0;
    params.ArrayElement(kFocusTable, 0, SubParams::kBytes, &n);
    uint32_t whole = 0;
    while (whole < n && params.ArrayElement(kFocusTable, whole, SubParams::kBytes, nullptr) != 0) ++whole;
    return whole;
}

// Copies one entry as stored, replacing non-finite numbers by defaults. Angles are still in
// degrees here; GetParamsByDistance converts them. The last field starts at byte 56, so an entry
// must span at least 60 bytes.
bool CameraFocus::ReadEntry(uint32_t index, SubParams& out) const {
    const camparams::Reader params(GetParamData());
    const uint32_t at = params.ArrayElement(kFocusTable, index, SubParams::kBytes, nullptr);
    if (at == 0) return false;
    for (uint32_t k = 0; k < 3; ++k) out.auiHeader[k] = params.U32(at + 4 * k, 0);
    out.vCameraOffset = FocusFiniteVec(params.Vec(at + 12, BXVector3()));
    out.vTargetOffset = FocusFiniteVec(params.Vec(at + 24, BXVector3()));
    out.fDistanceKey = movecam::Finite(params.F32(at + 36, 0.0f));
    out.fCameraDistance = movecam::Finite(params.F32(at + 40, 0.0f));
    out.fLookSpeed = movecam::Finite(params.F32(at + 44, 0.0f));
    out.fMaxYaw = movecam::Finite(params.F32(at + 48, 0.0f));
    out.fMaxPitch = movecam::Finite(params.F32(at + 52, 0.0f));
    out.fFieldOfView = movecam::Finite(params.F32(at + 56, 0.0f));
    return true;
}

// An entry without a positive field of view uses the one queried in EnterActive. The result is in
// radians either way.
float CameraFocus::EntryFov(const SubParams& e) const { return e.fFieldOfView > 0.0f ? e.fFieldOfView * kFocusDeg : mfDefaultFov; }

// Finds the first entry whose key exceeds the distance and blends it with the one before. Keys
// must ascend for that pair to enclose the distance. Below the first key or from the last one on,
// the end entry is used unblended. Returns false, with the output untouched, for an empty table.
bool CameraFocus::GetParamsByDistance(float distance, SubParams& out) const {
    const uint32_t n = EntryCount();
    if (n == 0) return false;
    uint32_t first = n;
    SubParams a, b;
    for (uint32_t i = 0; i < n; ++i) {
        ReadEntry(i, b);
        if (b.fDistanceKey > distance) {
            first = i;
            break;
        }
    }
    if (first == 0 || first == n) {
        ReadEntry(first == 0 ? 0 : n - 1, out);
        out.fFieldOfView = EntryFov(out);
    } else {
        ReadEntry(first - 1, a);
        const float span = b.fDistanceKey - a.fDistanceKey;
        // With keys 5 and 10 and a distance of 7, t is 0.4. The variable b still holds the upper
        // entry from the search loop.
        const float t = span > 0.0f ? (distance - a.fDistanceKey) / span : 1.0f;
        out.fCameraDistance = MathUtil::Interpolate(a.fCameraDistance, b.fCameraDistance, t);
        out.vCameraOffset = MathUtil::Interpolate(a.vCameraOffset, b.vCameraOffset, t);
        out.vTargetOffset = MathUtil::Interpolate(a.vTargetOffset, b.vTargetOffset, t);
        out.fLookSpeed = MathUtil::Interpolate(a.fLookSpeed, b.fLookSpeed, t);
        out.fMaxYaw = MathUtil::Interpolate(a.fMaxYaw, b.fMaxYaw, t);
        out.fMaxPitch = MathUtil::Interpolate(a.fMaxPitch, b.fMaxPitch, t);
        // Each side is resolved before blending, so an entry without its own value blends from the
        // default instead of from zero.
        out.fFieldOfView = MathUtil::Interpolate(EntryFov(a), EntryFov(b), t);
    }
    // Applies to both branches above. The field of view is left out because EntryFov has already
    // returned radians.
    out.fLookSpeed *= kFocusDeg;
    out.fMaxYaw *= kFocusDeg;
    out.fMaxPitch *= kFocusDeg;
    return true;
}

// Limits how fast the horizontal direction from pivot to target may swing, which would otherwise
// whip the camera round when the two pass close by. The previous offset is kept in
// mvPreviousTargetOffset between frames; a zero time step only records it.
void CameraFocus::CheatTargetPosition(BXVector3& target, const BXVector3& pivot, float dt) {
    BXVector3 d = target - pivot;
    if (dt == 0.0f) {
        mvPreviousTargetOffset = d;
        return;
    }
    // Directly above or below the pivot there is no horizontal direction, so the last known offset
    // stands in.
    if (d.x == 0.0f && d.z == 0.0f) {
        target = pivot + mvPreviousTargetOffset;
        return;
    }
    const float e = d.x * d.x + d.z * d.z;
    // The full rate of about 200 degrees per second holds from 1.5 units outwards and shrinks with
    // the squared distance inside. At 0.75 units the factor is 0.25, so a step of 0.1 seconds
    // allows about 0.087 radians.
    const float step = dt * 3.4906585f * std::fmin(e * 0.44444445f, 1.0f);
    const float a = FocusYawBetween(mvPreviousTargetOffset, d);
    // Closer than 1.5 units, the offset is pushed out to that radius with its height kept, so the
    // remembered direction does not rest on a tiny vector.
    if (e < 2.25f) {
        const float h = std::sqrt(e);
        if (h <= 1e-6f) {
            d = BXVector3(0.0f, d.y, 1.5f);
        } else {
            d.x *= 1.5f / h;
            d.z *= 1.5f / h;
        }
    }
    if (std::fabs(a) > step) {
        // Moves along the straight line between the offsets by the allowed share: a turn of 0.5
        // with a step of 0.1 covers one fifth. Within the limit the target itself is left alone.
        d = mvPreviousTargetOffset + (d - mvPreviousTargetOffset) * (step / std::fabs(a));
        target = pivot + d;
    }
    mvPreviousTargetOffset = d;
}

// Derives both positions from the pivot, which is the anchor plus mvPoiOffset. Callers check
// EntryCount() first, since the result of the table lookup is not tested here. It also advances
// the swing limiter, so it should run once per frame.
void CameraFocus::ComputeCamInfo(BXVector3& camPos, BXVector3& lookPos, SubParams& sub, float dt) {
    const camparams::Reader params(GetParamData());
    BXVector3 anchor;
    mAnchorHelper.GetPos(anchor);
    const BXVector3 p = anchor + mvPoiOffset;
    BXVector3 t;
    mFocusTarget.GetPos(t);
    CheatTargetPosition(t, p, dt);
    const BXVector3 d = t - p;
    BXVector3 f(d.x, 0.0f, d.z);
    // Only the horizontal gap selects the table entry; a target high above counts as near.
    const float dist = f.Length();
    if (dist <= 1e-6f) {
        f = BXVector3(0.0f, 0.0f, 1.0f);
        // With no horizontal gap the anchor's own forward axis decides the direction, or world z
        // without an anchor.
        if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, &f, nullptr);
    } else {
        f = f * (1.0f / dist);
    }
    // The horizontal side axis: facing (0, 0, 1) it is (1, 0, 0).
    const BXVector3 s(f.z, 0.0f, -f.x);
    GetParamsByDistance(dist, sub);
    lookPos = t + s * sub.vTargetOffset.x + f * sub.vTargetOffset.z;
    lookPos.y += sub.vTargetOffset.y;
    mMoveHelper.SetMoveCenter(p);
    BXVector3 v = FocusNormalised(lookPos - p);
    // The angle to world up less a quarter turn: -90 degrees looks straight up, 0 is level, 90
    // straight down. The default limits therefore restrict nothing.
    const float pitch = MathUtil::Get3DVectorAngle(v, kFocusUp) - kFocusPi / 2.0f;
    const float lo = movecam::Finite(params.F32(120, -90.0f)) * kFocusDeg;
    const float hi = movecam::Finite(params.F32(124, 90.0f)) * kFocusDeg;
    if (pitch < lo || pitch > hi) {
        BXVector3 flat(v.x, 0.0f, v.z);
        if (flat.Length() <= 0.001f) {
            flat = BXVector3(0.0f, 0.0f, 1.0f);
        } else {
            flat.Normalize();
        }
        // Turned down by the limit (a positive pitch lies below the pivot).
        const float limit = pitch < lo ? lo : hi;
        // Rebuilt from the level heading, so only the pitch changes. With a limit of 30 degrees
        // the vertical part becomes -0.5 and the horizontal length about 0.866.
        v = BXVector3(flat.x * std::cos(limit), -std::sin(limit), flat.z * std::cos(limit));
    }
    BXVector3 fw(v.x, 0.0f, v.z);
    if (fw.SquaredLength() > 1e-6f) fw.Normalize();
    BXVector3 side, up;
    const BXVector3 blockUp = FocusFiniteVec(params.Vec(104, BXVector3()));
    // A zero up vector in the block asks for axes based on the hero's up; any other value is used
    // as given.
    if (blockUp.x == 0.0f && blockUp.y == 0.0f && blockUp.z == 0.0f) {
        BXVector3 sx(1.0f, 0.0f, 0.0f), uy(0.0f, 1.0f, 0.0f);
        const GameObjHandle hero = movecam::ControlledPlayer();
        if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, &sx, &uy, nullptr, nullptr);
        // With the hero's up axis along the heading, the cross product with it would vanish, so
        // the hero's side axis is used to build the frame.
        if (std::fabs(uy * fw) == 1.0f) {
            up = FocusNormalised(fw.Cross(sx));
            side = up.Cross(fw);
        } else {
            side = FocusNormalised(uy.Cross(fw));
            up = fw.Cross(side);
        }
    } else {
        side = BXVector3(fw.z, 0.0f, -fw.x);
        // It is not normalised, so its length also scales the vertical camera offset.
        up = blockUp;
    }
    // The camera sits opposite the look direction. A pivot at (0, 1, 0), direction (0, 0, 1),
    // distance 4 and offset (0.5, 1, 0) with world up give (0.5, 2, -4).
    camPos = p - v * sub.fCameraDistance + side * sub.vCameraOffset.x + up * sub.vCameraOffset.y + fw * sub.vCameraOffset.z;
}

// Starts the test from the object's own position rather than from mAnchorHelper, and lets the base
// class adjust the camera position in place.
void CameraFocus::HandlePhysicCollision(BXVector3& camPos, float dt) {
    BXVector3 anchor;
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, nullptr, &anchor);
    BaseCameraControllerVK3380::HandlePhysicCollision(dt, 2.0f, anchor + mvPoiOffset, camPos, mfUnknown);
}

// Bounds the stick offset by the current field of view and the spread of four points: the target,
// a point 3 units above it, and two points above the anchor.
void CameraFocus::ClampOffsetAngle(BXVector2& offset, const BXMatrix3& axes, const BXVector3& camPos) const {
    if (mpActivity == nullptr) return;
    BXVector3 anchor, t;
    mAnchorHelper.GetPos(anchor);
    mFocusTarget.GetPos(t);
    const BXVector3 points[4] = {t, t + BXVector3(0.0f, 3.0f, 0.0f), anchor + BXVector3(0.0f, 1.0f, 0.0f), anchor + BXVector3(0.0f, 1.5f, 0.0f)};
    float xmin = 3.4e38f, xmax = -3.4e38f, ymin = 3.4e38f, ymax = -3.4e38f;
    for (const BXVector3& point : points) {
        const BXVector3 q = point - camPos;
        const float z = q * axes.row[2];
        // A point in the camera's own plane has no finite projection, so it is skipped. If all
        // four are skipped, the extremes stay crossed and the offset is returned unchanged.
        if (std::fabs(z) < 1e-6f) continue;
        const float x = (q * axes.row[0]) / z, y = (q * axes.row[1]) / z;
        xmin = std::fmin(xmin, x), xmax = std::fmax(xmax, x), ymin = std::fmin(ymin, y), ymax = std::fmax(ymax, y);
    }
    if (xmin > xmax) return;
    const float tH = std::tan(mpActivity->fHalfFov * mpActivity->fAspectRatio), tV = std::tan(mpActivity->fHalfFov);
    auto part = [](float tangent, float c) {
        // The clamp keeps the argument inside the domain of acos; a ratio of 1.7 would otherwise
        // yield NaN and spoil the offset.
        return std::acos(MathUtil::Clamp(tangent / std::sqrt(1.0f + c * c), -1.0f, 1.0f));
    };
    const float yawLo = part(tH, xmin) - (kFocusPi / 2.0f - std::atan(std::fabs(xmin)));
    const float yawHi = (kFocusPi / 2.0f - std::atan(std::fabs(xmax))) - part(tH, xmax);
    const float pitchHi = (kFocusPi / 2.0f - std::atan(std::fabs(ymin))) - part(tV, ymin);
    const float pitchLo = std::atan(std::fabs(ymax)) + part(tV, ymax) - kFocusPi / 2.0f;
    // When the limits leave no room on an axis, that offset goes to zero instead of jumping to one
    // of the crossed bounds.
    offset.x = yawLo >= yawHi ? 0.0f : MathUtil::Clamp(offset.x, yawLo, yawHi);
    offset.y = pitchLo >= pitchHi ? 0.0f : MathUtil::Clamp(offset.y, pitchLo, pitchHi);
}

void CameraFocus::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    SendReported(kMsg_CameraSetReportedValue);
    if (mpActivity != nullptr) {
        // Kept because the delegate record and the withdrawal need them later, including in
        // OnUnregistered.
        muiOwnPriority = mpActivity->uiPriority;
        muiOwnLayer = mpActivity->uiLayer;
    }
    mvLookOffset = BXVector2();
    mfUnknown = 1.0f;
    CamPropertiesManager::GetMsg query{};
    query.set.ucProperty = kCamProperty_FOV;
    // Asks with the number just below its own priority; the test keeps an unsigned 0 from wrapping
    // round.
    query.set.uiPriority = muiOwnPriority > 0 ? muiOwnPriority - 1 : 0;
    query.set.hLens = mpActivity != nullptr ? mpActivity->hRenderCamera : kInvalidGameObjHandle;
    if (CamPropertiesManager::smhMyHandle != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(CamPropertiesManager::smhMyHandle, nullptr, kMsg_GetCamProperty, &query);
    }
    mfDefaultFov = movecam::Finite(query.fValue);
    // Starting from the queried value means that UpdateActive requests a field of view only once
    // the table asks for a different one.
    mfLastFov = mfDefaultFov;
    mAnchorHelper.GetPos(mvPreviousTargetOffset);
    if (mbDelegateRegistered) VK_LOG("camera", "F%u %s delegate back", camlog::Frame(), camlog::Name(mhSelf).szText);
    mbDelegateRegistered = false;
    mfStickHoldTimer = 0.0f;
    if (EntryCount() == 0) return;
    SubParams sub;
    BXVector3 camPos, lookPos;
    // The zero time step makes CheatTargetPosition record the real starting offset, so the first
    // timed frame is not limited against a stale one.
    ComputeCamInfo(camPos, lookPos, sub, 0.0f);
    if (gpAPIGameObj != nullptr && FocusFinite(camPos)) {
        BXMatrix3 ori;
        // Only the position jumps on entry. The orientation is carried over from the current view,
        // and UpdateActive turns it from there.
        if (mpActivity != nullptr && mpActivity->pViewOri != nullptr) ori = *mpActivity->pViewOri;
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], &camPos);
    }
}

void CameraFocus::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    if (gpAPILogic != nullptr) {
        // Posted before the empty-table return below, so a camera without focus settings can still
        // hand over to its delegate.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CheckDelegateKickIn, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    }
    if (EntryCount() == 0) {
        if (!mbEmptyLogged) {
            VK_LOG("camera", "F%u %s has no focus settings: it keeps its pose", camlog::Frame(), camlog::Name(mhSelf).szText);
            mbEmptyLogged = true;
        }
        return;
    }
    mFocusTarget.Update(dt);
    if (mAnchorHelper.IsLoosenessEnabled() && mFocusTarget.IsLoosenessEnabled()) {
        BXVector3 anchor, focus, drift;
        mAnchorHelper.GetPos(anchor);
        mFocusTarget.GetPos(focus);
        const BXVector3 off = focus - anchor;
        // Nothing happens within 3 units. Beyond that the ratio grows evenly and stays at 1 once
        // the span is used up.
        const float h = MathUtil::Clamp(std::sqrt(off.x * off.x + off.z * off.z) - 3.0f, 0.0f, skfLoosenessTargetDriftMaxRatioSpan);
        const float ratio = h / skfLoosenessTargetDriftMaxRatioSpan;
        if (ratio > 0.0f) {
            const BXVector3 n = FocusNormalised(off);
            mAnchorHelper.GetDrift(drift);
            const BXVector3 d = -drift;
            // Gives the focus the anchor's reversed drift without the part along the line between
            // them. For a line along z and a drift of (1, 0, 2), this leaves (-1, 0, 0) times the
            // ratio.
            mFocusTarget.SetDrift((d - n * (d * n)) * ratio, dt);
        }
    }
    SubParams sub;
    BXVector3 camPos, lookPos;
    ComputeCamInfo(camPos, lookPos, sub, dt);
    // Runs before the wanted position is handed over, so the move helper steers to the corrected
    // place.
    HandlePhysicCollision(camPos, dt);
    mMoveHelper.SetWantedLookPos(lookPos, kFocusUp);
    mMoveHelper.SetWantedPos(camPos);
    mMoveHelper.SetLookSpeed(sub.fLookSpeed);
    mMoveHelper.UpdateMove(dt, mhSelf);
    mMoveHelper.UpdateLook(dt, mhSelf);
    // A request goes out only when the value differs from the last one sent, and not while
    // mucOutgoing is set. Priority and lens are stored for the matching clear in ExitActive.
    if (mucOutgoing == 0 && sub.fFieldOfView != mfLastFov && mpActivity != nullptr) {
        mfLastFov = sub.fFieldOfView;
        muiFovPriority = muiOwnPriority;
        mhFovLens = mpActivity->hRenderCamera;
        const float blend = movecam::Finite(camparams::Reader(GetParamData()).F32(148, 0.0f));
        CamPropertiesManager::SetPropertyValue(mhFovLens, kCamProperty_FOV, mfLastFov, muiFovPriority, blend, blend, 3.4028235e38f);
    }
    // The rest is the optional stick look, switched on by the word at 100.
    if (camparams::Reader(GetParamData()).U32(100, 0) == 0 || gpAPIGameObj == nullptr) return;
    float x = 0.0f, y = 0.0f;
    if (GetCameraAnalogInput(x, y)) {
        // The offset builds up over time: a look speed of 2, a stick value of 0.5 and a step of
        // 0.1 change it by -0.1 radians. With the stick released it eases back to zero.
        mvLookOffset.x += sub.fLookSpeed * (-x * dt);
        mvLookOffset.y += sub.fLookSpeed * (-y * dt);
    } else {
        mvLookOffset.x = MathUtil::DoProportionalInterpolation(dt, mvLookOffset.x, 0.0f, 1.2566371f);
        mvLookOffset.y = MathUtil::DoProportionalInterpolation(dt, mvLookOffset.y, 0.0f, 1.2566371f);
    }
    BXMatrix3 axes;
    BXVector3 pos;
    ReadTargetPose(axes, pos);
    // A non-zero word at 128 selects the fixed yaw and pitch limits of the table; otherwise the
    // limits follow from what is in view.
    if (camparams::Reader(GetParamData()).U32(128, 0) != 0) {
        mvLookOffset.x = MathUtil::Clamp(mvLookOffset.x, -sub.fMaxYaw, sub.fMaxYaw);
        mvLookOffset.y = MathUtil::Clamp(mvLookOffset.y, -sub.fMaxPitch, sub.fMaxPitch);
    } else {
        ClampOffsetAngle(mvLookOffset, axes, pos);
    }
    BXVector3 at = axes.row[2];
    // Yaw comes first, about world up, and pitch then turns about the side axis that results.
    // Rebuilding with world up after each step keeps the view free of roll.
    at.RotateY(mvLookOffset.x);
    BXMatrix3 turned;
    turned.FromAtAndWantedUp(at, kFocusUp);
    BXVector3 pitched = turned.row[2];
    pitched.Rotate(turned.row[0], mvLookOffset.y);
    turned.FromAtAndWantedUp(pitched, kFocusUp);
    mMoveHelper.SetWantedLookOri(turned);
    mMoveHelper.UpdateLook(dt, mhSelf);
}

void CameraFocus::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    SendReported(kMsg_CameraClearReportedValue);
    // Guards against clearing a field of view that was never requested, and against clearing it
    // twice.
    if (muiFovPriority < Enums::kCameraPriority_None) {
        CamPropertiesManager::ClearPropertyValue(mhFovLens, kCamProperty_FOV, muiFovPriority);
        muiFovPriority = Enums::kCameraPriority_None;
    }
    mhAnchor = kInvalidGameObjHandle;
}

void CameraFocus::OnUnregistered() {
    BaseCameraControllerVK3380::OnUnregistered();
    SendReported(kMsg_CameraClearReportedValue);
    if (!mbDelegateRegistered) return;
    mbDelegateRegistered = false;
    RegisterCamData record;
    // The record is rebuilt rather than stored, so it matches the registered one only as long as
    // the block and the remembered priority and layer are unchanged.
    GetDelegateRegistrationInfo(record);
    camdelegate::UnregisterDelegate(record);
}

void CameraFocus::EnterTransition(CamTransition* t) {
    BaseCameraControllerVK3380::EnterTransition(t);
    // ExitTransition puts the normal speed back, so the two must stay paired.
    mMoveHelper.SetMoveSpeed(kTransitionMoveSpeed);
}

int32_t CameraFocus::UpdateTransition(float dt, CamTransition* t) {
    // Stick time gathered before or during a transition must not count towards the hand-over
    // afterwards.
    mfStickHoldTimer = 0.0f;
    return BaseCameraControllerVK3380::UpdateTransition(dt, t);
}

void CameraFocus::ExitTransition() {
    BaseCameraControllerVK3380::ExitTransition();
    mMoveHelper.SetMoveSpeed(kMoveSpeed);
}

// Looks the delegate up by name on each call. With no name or no match, the record carries an
// invalid handle.
void CameraFocus::GetDelegateRegistrationInfo(RegisterCamData& out) const {
    const uint32_t crc = camparams::Reader(GetParamData()).U32(132, kFocusNone);
    const GameObjHandle delegate =
        crc != kFocusNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(camdelegate::kPlainObjType, crc) : kInvalidGameObjHandle;
    out = camdelegate::DelegateRecord(muiOwnPriority, muiOwnLayer, delegate);
}

// Adds up time over checks in which the stick reaches its threshold and acts once kHoldTime is
// reached. It then registers the named delegate or, without a name, withdraws this camera. Returns
// true only on the check that acts.
bool CameraFocus::CheckDelegateKickInConditions(float dt) {
    const camparams::Reader params(GetParamData());
    if (mucOutgoing != 0 || params.U32(144, 0) == 0) return false;
    if (!camdelegate::StickAtThreshold(params.F32(140, 0.0f))) return false;
    mfStickHoldTimer += dt;
    if (mfStickHoldTimer < camdelegate::kHoldTime) return false;
    // Reset before acting, so the next hand-over needs a full hold time again.
    mfStickHoldTimer = 0.0f;
    const float time = movecam::Finite(params.F32(136, 0.0f));
    if (params.U32(132, kFocusNone) != kFocusNone) {
        RegisterCamData record;
        GetDelegateRegistrationInfo(record);
        camdelegate::RegisterDelegate(mhSelf, mpActivity, record);
        camdelegate::StartDelegateIdleTimer(record.hCamera, time);
        // OnUnregistered relies on this flag to take the delegate down along with this camera.
        mbDelegateRegistered = true;
        return true;
    }
    camdelegate::WithdrawSelf(mhSelf, muiOwnPriority, muiOwnLayer, time, true);
    return true;
}

GL_LOGIC_FACTORY(CameraFocus)
