// The duo-focus camera.
#include "GameAssets/GameLogic/Common/Camera/CameraDuoFocus.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// Frames the hero and a second object by sliding the camera along a track that starts at the hero.
// The registration question picks the second object, measures both and chooses the track;
// activation reuses that track and starts at the minimum distance. Each update then refreshes the
// two points, turns the track, scales the distance by how well the subjects fit the previous pose,
// and writes the new pose to the camera's own object. A track of zero length means none was found,
// and deactivation restores that state.
constexpr float kDuoDegToRad = 0.017453292f;
constexpr uint32_t kDuoNoBone = 255;
const BXVector3 kDuoUp(0.0f, 1.0f, 0.0f);

// Also true when the object API is absent, so code that has passed this test may use gpAPIGameObj
// without checking it again.
bool DuoGone(GameObjHandle h) { return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

float DuoFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// An object that does not answer leaves 255 in place, which BonePoint takes as a request for the
// object's own position.
uint32_t DuoTargetBone(GameObjHandle object) {
    uint32_t bone = kDuoNoBone;
    if (gpAPILogic != nullptr && !DuoGone(object)) gpAPILogic->SendMessage(object, nullptr, kMsg_GetTargetBone, &bone);
    return bone;
}

}  // namespace

CameraDuoFocus::CameraDuoFocus(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mfFraming(0.0f),
      mfLookFraction(0.0f),
      mfMinDistance(0.0f),
      mfMaxDistance(0.0f),
      mfHeroRadiusScale(0.0f),
      mfSideOrbitSpeed(0.0f),
      mfInitialPitch(0.0f),
      mfUpOrbitSpeed(0.0f),
      mfInitialYaw(0.0f),
      mfSideDriftSpeed(0.0f),
      mfInitialSideOffset(0.0f),
      mfZoomInRate(0.0f),
      mfZoomOutRate(0.0f),
      mViewOri(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mhOther(kInvalidGameObjHandle),
      muiHeroBone(0),
      muiOtherBone(0),
      mfHeroRadius(0.0f),
      mfOtherRadius(0.0f),
      mfDistance(0.0f),
      mfSideSign(1.0f),
      mfSideOffset(0.0f) {}

CameraDuoFocus::~CameraDuoFocus() = default;

// Values that are not finite become 0, so they cannot spread into the pose. Angles and orbit
// speeds are converted to radians here, once; the drift speed and side offset are lengths and stay
// as read.
void CameraDuoFocus::UpdateInfo() {
    const camparams::Reader p(GetParamData());
    mfFraming = DuoFinite(p.F32(80, 0.0f));
    mfMinDistance = DuoFinite(p.F32(84, 0.0f));
    mfMaxDistance = DuoFinite(p.F32(88, 0.0f));
    mfLookFraction = DuoFinite(p.F32(92, 0.0f));
    mfHeroRadiusScale = DuoFinite(p.F32(96, 0.0f));
    mfSideOrbitSpeed = DuoFinite(p.F32(100, 0.0f)) * kDuoDegToRad;
    mfInitialPitch = DuoFinite(p.F32(104, 0.0f)) * kDuoDegToRad;
    mfUpOrbitSpeed = DuoFinite(p.F32(108, 0.0f)) * kDuoDegToRad;
    mfInitialYaw = DuoFinite(p.F32(112, 0.0f)) * kDuoDegToRad;
    mfSideDriftSpeed = DuoFinite(p.F32(116, 0.0f));
    mfInitialSideOffset = DuoFinite(p.F32(120, 0.0f));
    mfZoomInRate = DuoFinite(p.F32(128, 0.0f));
    mfZoomOutRate = DuoFinite(p.F32(132, 0.0f));
}

BXVector3 CameraDuoFocus::BonePoint(GameObjHandle object, uint32_t bone) const {
    BXVector3 p;
    if (bone == kDuoNoBone || gpAPI3dObj == nullptr) {
        gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &p);
    } else {
        gpAPI3dObj->BoneGetWorldPos(object, nullptr, bone, nullptr, nullptr, nullptr, &p);
    }
    return p;
}

// Clears the second object even when it is the hero that is gone, so the next registration
// question asks for a combat target again.
bool CameraDuoFocus::SubjectsAlive(GameObjHandle hero) {
    if (!DuoGone(mhOther) && !DuoGone(hero)) return true;
    mhOther = kInvalidGameObjHandle;
    return false;
}

bool CameraDuoFocus::GetFocusVector(BXVector3& out) {
    const GameObjHandle hero = movecam::ControlledPlayer();
    if (!SubjectsAlive(hero)) return false;
    mvHeroPoint = BonePoint(hero, muiHeroBone);
    mvOtherPoint = BonePoint(mhOther, muiOtherBone);
    out = mvOtherPoint - mvHeroPoint;
    return true;
}

bool CameraDuoFocus::GetEstimatedFocusVector(BXVector3& out) {
    const GameObjHandle hero = movecam::ControlledPlayer();
    if (!SubjectsAlive(hero)) return false;
    // The radii are zeroed first so that a failed sphere query does not leave those of an earlier
    // subject.
    mfHeroRadius = mfOtherRadius = 0.0f;
    if (gpAPI3dObj != nullptr) {
        gpAPI3dObj->GetBSphere(hero, nullptr, &mvHeroPoint, &mfHeroRadius);
        gpAPI3dObj->GetBSphere(mhOther, nullptr, &mvOtherPoint, &mfOtherRadius);
    }
    mfHeroRadius = DuoFinite(mfHeroRadius);
    mfOtherRadius = DuoFinite(mfOtherRadius);
    muiHeroBone = DuoTargetBone(hero);
    muiOtherBone = DuoTargetBone(mhOther);
    // Replaces the sphere centres with the bone points, so of the sphere queries the radii are
    // what remains in use. The bones must be fetched before this call.
    if (!GetFocusVector(out)) return false;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhOther, nullptr, v);
    // The velocity is added unscaled, which leads the second object by one time unit of its
    // motion; a velocity with a non-finite part is ignored.
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) out += BXVector3(v.x, v.y, v.z);
    return true;
}

float CameraDuoFocus::FreeDistance() const {
    float hit = 1.0f;
    const BXVector3 reach = mvTrack * mfMaxDistance;
    // The cast reports a fraction of the reach: with a maximum of 10, a hit at 0.4 leaves 4. A
    // zero track has nothing to cast along and yields the full maximum.
    if (reach.Length() > 1e-6f && CastSphere(mvHeroPoint, reach, kCastRadius, movecam::ControlledPlayer(), hit)) {
        return mfMaxDistance * hit;
    }
    return mfMaxDistance;
}

// The minimum wins over an obstacle. With a minimum of 2, free room of 1 gives 2; free room of 5
// gives 5 for a wanted 8 and 2 for a wanted 1.
float CameraDuoFocus::GetAvailableDistance(float wanted) const {
    const float available = FreeDistance();
    if (available < mfMinDistance) return mfMinDistance;
    if (available < wanted) return available;
    return std::fmax(wanted, mfMinDistance);
}

void CameraDuoFocus::ComputeZoomTrackUnitVector(const BXVector3& focus) {
    BXVector3 view = mvHeroPoint;
    if (mpActivity != nullptr && mpActivity->pViewPos != nullptr) {
        view = *mpActivity->pViewPos;
    } else if (gpAPILogic != nullptr) {
        const GameObjHandle manager = ManagerOfUniverse(2);
        float record[12] = {};
        if (manager != kInvalidGameObjHandle) gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraGetView, record);
        view = BXVector3(record[9], record[10], record[11]);
    }
    BXVector3 v = view - mvHeroPoint, f = focus;
    // Both vectors are flattened so that their cross product is vertical and the track starts out
    // level.
    v.y = 0.0f;
    f.y = 0.0f;
    BXVector3 axis = kDuoUp;
    if (MathUtil::Get3DVectorAngle(v, f) != 0.0f) axis = f.Cross(v);
    mfSideSign = axis.y > 0.0f ? -1.0f : 1.0f;
    // The double cross product keeps the part of the view direction that is square to the focus
    // line. For f = (0,0,4) and v = (3,0,-2) the axis is (0,12,0) and the track (48,0,0),
    // normalized to (1,0,0), the side the view is on; the side sign is then -1.
    mvTrack = axis.Cross(f);
    if (mvTrack.Length() <= 1e-6f) {
        mvTrack = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        mvTrack.Normalize();
    }
    // The free room itself decides the side: the available distance is held at the minimum.
    if (FreeDistance() < mfMinDistance) {
        mvTrack = -mvTrack;
        mfSideSign = -mfSideSign;
        // With too little room on both sides the track becomes zero, which makes the registration
        // question answer 0.
        if (FreeDistance() < mfMinDistance) mvTrack = BXVector3();
    }
    if (mvTrack.Length() <= 0.0f) return;
    mvTrack.Rotate(kDuoUp, mfInitialYaw * mfSideSign);
    // Taken after the yaw and before the pitch, so the axis is level and square to the track. The
    // side sign swaps the operands: for a track square to the focus line and no yaw, the axis
    // points from the hero toward the other subject on either side. Multiplying the angles by the
    // sign mirrors them in the same way.
    mvSideAxis = mfSideSign > 0.0f ? kDuoUp.Cross(mvTrack) : mvTrack.Cross(kDuoUp);
    if (mvSideAxis.Length() > 1e-6f) mvSideAxis.Normalize();
    mvTrack.Rotate(mvSideAxis, mfInitialPitch * mfSideSign);
    mfSideOffset = mfInitialSideOffset;
}

// Measured against the pose in mvCamPos and mViewOri, so it must run before UpdateActive replaces
// them. A result above 1 means a subject sticks out of the allowed area. If the screen is 10 wide
// at a subject's depth and the framing is 0.8, the half width is 4; a sideways distance of 3 plus
// a radius of 2 gives 1.25.
float CameraDuoFocus::GetMinimalFramingFactor() const {
    const GameObjHandle lens = mpActivity != nullptr ? mpActivity->hRenderCamera : kInvalidGameObjHandle;
    const BXVector3 points[2] = {mvHeroPoint, mvOtherPoint};
    const float radii[2] = {mfHeroRadius * mfHeroRadiusScale, mfOtherRadius};
    float result = 0.0f;
    for (uint32_t i = 0; i < 2; ++i) {
        const BXVector3 d = points[i] - mvCamPos;
        float w = 0.0f, h = 0.0f;
        MathUtil::GetScreenDimensionAtDistance(lens, std::fabs(d * mViewOri.row[2]), w, h);
        w *= mfFraming * 0.5f;
        h *= mfFraming * 0.5f;
        const float fy = h > 1e-6f ? (std::fabs(d * mViewOri.row[1]) + radii[i]) / h : 0.0f;
        const float fx = w > 1e-6f ? (std::fabs(d * mViewOri.row[0]) + radii[i]) / w : 0.0f;
        result = std::fmax(result, std::fmax(fx, fy));
    }
    return result;
}

int32_t CameraDuoFocus::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_CameraCanRegister) {
        // A second object that is still alive is kept, so a target set by message beforehand takes
        // precedence over the combat target.
        if (DuoGone(mhOther) && gpAPILogic != nullptr && !DuoGone(movecam::ControlledPlayer())) {
            GameObjHandle target = kInvalidGameObjHandle;
            gpAPILogic->SendMessage(movecam::ControlledPlayer(), nullptr, kMsg_GetCombatTarget, &target);
            mhOther = target;
        }
        BXVector3 focus;
        if (GetEstimatedFocusVector(focus)) ComputeZoomTrackUnitVector(focus);
        if (data != nullptr) *static_cast<uint8_t*>(data) = mvTrack.Length() > 0.0f ? 1 : 0;
        return 1;
    }
    if (message == kMsg_DuoFocusSetTarget) {
        mhAnchor = movecam::ControlledPlayer();
        if (data != nullptr) std::memcpy(&mhOther, data, sizeof mhOther);
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraDuoFocus::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    // The track chosen at the registration question is normally still there; it is computed here
    // when the camera became active without one.
    if (mvTrack.Length() <= 0.0f) {
        BXVector3 focus;
        if (GetEstimatedFocusVector(focus)) ComputeZoomTrackUnitVector(focus);
    }
    mfDistance = mfMinDistance;
    if (mpActivity != nullptr && mpActivity->pViewOri != nullptr && mpActivity->pViewPos != nullptr) {
        // Seeds the pose with the current view, because the first framing measurement needs one
        // before the camera has placed itself.
        mViewOri = *mpActivity->pViewOri;
        mvCamPos = *mpActivity->pViewPos;
    }
    // Last resort: straight back along the view, so the camera has a direction to slide on.
    if (mvTrack.Length() <= 0.0f) mvTrack = -mViewOri.row[2];
}

void CameraDuoFocus::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    BXVector3 focus;
    // When either subject is gone the camera keeps its last pose.
    if (!GetFocusVector(focus)) return;
    if (mfSideOrbitSpeed != 0.0f) mvTrack.Rotate(mvSideAxis, mfSideOrbitSpeed * mfSideSign * dt);
    if (mfUpOrbitSpeed != 0.0f) mvTrack.Rotate(kDuoUp, mfUpOrbitSpeed * mfSideSign * dt);
    mfSideOffset += mfSideDriftSpeed * dt;
    const float f = GetMinimalFramingFactor() - 1.0f;
    const float rate = f >= 0.0f ? mfZoomOutRate : mfZoomInRate;
    // A factor of 1.25 with a zoom-out rate of 0.5 turns a distance of 8 into 9; a factor of 0.6
    // with a zoom-in rate of 0.5 turns 10 into 8. The result is then limited by the free room and
    // the minimum.
    mfDistance = GetAvailableDistance(mfDistance * (1.0f + f * rate));
    mvCamPos = mvHeroPoint + mvTrack * mfDistance + mvSideAxis * mfSideOffset;
    // A fraction of 0 looks at the hero, 0.5 at the midpoint and 1 at the other subject.
    const BXVector3 look = mvHeroPoint + focus * mfLookFraction;
    mvAnchorPos = look;
    BXVector3 forward = look - mvCamPos;
    if (forward.Length() <= 1e-6f) {
        forward = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        forward.Normalize();
    }
    BXVector3 side = kDuoUp.Cross(forward);
    if (side.Length() > 1e-6f) side.Normalize();
    const BXVector3 up = forward.Cross(side);
    // The rows are side, up and forward, the order GetMinimalFramingFactor relies on in the next
    // update.
    mViewOri = BXMatrix3(side.x, side.y, side.z, up.x, up.y, up.z, forward.x, forward.y, forward.z);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &forward, &mvCamPos);
}

void CameraDuoFocus::ExitActive() {
    mhOther = kInvalidGameObjHandle;
    mfHeroRadius = mfOtherRadius = 0.0f;
    mfDistance = 0.0f;
    // Without this, EnterActive would take the old track for a fresh one and skip computing it.
    mvTrack = BXVector3();
    muiHeroBone = muiOtherBone = 0;
    BaseCameraControllerVK3380::ExitActive();
}

GL_LOGIC_FACTORY(CameraDuoFocus)
