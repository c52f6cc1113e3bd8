// The camera controller base and its game variant.
#include "GameAssets/GameLogic/Common/Camera/BaseCameraController.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Drives one camera by messages: it answers whether it may register, takes the activity data on
// entering the active role, updates while active and drops the data on exit. A transition settles
// its type, time and start values on entry, then each update writes a blended pose into the shared
// CamTransition record and returns whether to go on. The anchor helper supplies the position
// behind the point of interest, which also serves as the origin of collision casts. The derived
// class adds universe, looseness, holder animation and sound, and turns trigger actions into
// register and unregister messages.
bool BaseCameraController::smbManualControlActivated = true;

namespace {

constexpr float kCtlPi = 3.14159265f;
constexpr uint32_t kCtlCurveType = 27;
constexpr uint32_t kCtlParamResourceType = 21;
constexpr uint32_t kCtlAnimationType = 23;
constexpr uint32_t kCtlSoundType = 12;
constexpr uint32_t kCtlStickX = 37, kCtlStickY = 38, kCtlResetInput = 39, kCtlStickMask = 0x40;
constexpr uint32_t kCtlPlainObjType = 257;
constexpr uint32_t kCtlObj3dType = 258;


// The result is 0 both when nothing could be sent and when the receiver answers 0, so a caller
// that reads an output afterwards must preset it, as kMsg_CameraReenter does with its handle.
int32_t CtlSend(GameObjHandle h, uint32_t message, void* data) {
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(h, nullptr, message, data);
}

// The value 0xFFFFFFFF stands for no resource named, and each step that finds nothing ends in
// null. The returned pointer refers to the resource's own data, not to a copy.
const uint8_t* CtlParamBlockOfResource(uint32_t crc) {
    if (gpAPIResource == nullptr || crc == 0xFFFFFFFFu) return nullptr;
    const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kCtlParamResourceType, crc);
    if (r == kInvalidResourceHandle) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(r);
    return block != nullptr ? static_cast<const uint8_t*>(block->GetData()) : nullptr;
}

// Height is dropped first, so this is the heading alone, measured from +Z about the vertical axis.
float CtlAngleOf(const BXVector3& d) {
    BXVector3 flat(d.x, 0.0f, d.z);
    return MathUtil::Get2DVectorAngle(BXVector3(0.0f, 0.0f, 1.0f), flat, BXVector3(0.0f, 1.0f, 0.0f));
}

// At most one full turn is added or removed, so the result lies within plus or minus pi only for
// inputs within plus or minus 3 pi. For instance headings of 3.0 and -3.0 differ by 6.0, which
// becomes about -0.283, the short way round.
float CtlWrapPi(float a) {
    if (a > kCtlPi) a -= 2.0f * kCtlPi;
    if (a < -kCtlPi) a += 2.0f * kCtlPi;
    return a;
}

}  // namespace

// The object's real handle is resolved once and kept in mhSelf, because it is put into records for
// the manager and compared with the manager's current camera, where the self alias would not
// identify this object.
BaseCameraController::BaseCameraController(void* paramData)
    : BaseObject(0, paramData, false),
      mpActivity(nullptr),
      mhAnchor(kInvalidGameObjHandle),
      mvPoiOffset(0.0f, 1.0f, 0.0f),
      mvAnchorPos(0.0f, 0.0f, 0.0f),
      muiAnchorBone(255),
      mfUnknown(1.0f),
      muiDefaultTransitionType(Enums::kCameraTransition_Linear),
      muiTransitionTypeOut(0),
      mfTransitionTime(0.0f),
      mfTransitionElapsed(0.0f),
      mfAngularDistance(0.0f),
      mfAngularYaw(0.0f),
      mfAngularPitch(0.0f),
      muiTransitionCurve(kInvalidResourceHandle),
      muiUnregisterTimer(0xFFFFFFFFu),
      mucStickKeepsTimer(0),
      mucOutgoing(0),
      mucInTransition(0),
      mhTransitionSound(kInvalidAudioHandle),
      muiSoundVariable(0xFFFFFFFFu),
      mhSelf(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle),
      mhManager(kInvalidGameObjHandle) {
    // Virtual dispatch doesn't reach a derived class during base construction, so the call names
    // the base version; the derived constructor runs its own UpdateInfo afterwards.
    BaseCameraController::UpdateInfo();
    // The group identifier is what the query built for message 18 uses to find the camera objects.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

BaseCameraController::~BaseCameraController() {
    if (muiUnregisterTimer != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        gpAPIGameObj->TimerKill(muiUnregisterTimer);
        muiUnregisterTimer = 0xFFFFFFFFu;
    }
    // The manager's handle as kept on entering the active role: the manager's object (and the
    // activity data in it) may already be gone when a level unloads.
    if (mpActivity != nullptr && mhManager != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
        !gpAPIGameObj->IsKilled(mhManager, nullptr)) {
        CameraManager::UnregisterCamera(mhManager, mhSelf);
    }
}

// Here UpdateInfo does dispatch to the derived class. The object is then deactivated; in this
// class it is activated again only when an idle timer is created, and OnUnregistered reverses
// that.
void BaseCameraController::Init() {
    BaseObject::Init();
    UpdateInfo();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

bool BaseCameraController::IsCollisionEnabled() const { return camparams::Reader(GetParamData()).U32(24, 0) != 0; }

void BaseCameraController::UpdateInfo() {
    const camparams::Reader params(GetParamData());
    mfTransitionTime = params.F32(12, 0.0f);
    // A negative, infinite or NaN time becomes 0, which Progress treats as a finished transition,
    // so bad data can't leave a transition running for good.
    if (!std::isfinite(mfTransitionTime) || mfTransitionTime < 0.0f) mfTransitionTime = 0.0f;
    // A missing curve leaves the handle invalid, and Progress then uses the plain linear ratio.
    const uint32_t curve = params.U32(28, 0xFFFFFFFFu);
    muiTransitionCurve = (curve != 0xFFFFFFFFu && gpAPIResource != nullptr) ? gpAPIResource->FindResourceFromCRC(kCtlCurveType, curve)
                                                                            : kInvalidResourceHandle;
}

void BaseCameraController::AnchorToObj() {
    mAnchorHelper.Init(mhAnchor, muiAnchorBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
}

// There are three outcomes: no block named restores the base parallax, a block of another type
// leaves the present parallax as it is, and a matching block sets its own values with the base
// ones as fallbacks for fields it can't supply.
void BaseCameraController::Adjust3DSParallax() {
    if (gpAPI3DS == nullptr) return;
    const uint32_t crc = camparams::Reader(GetParamData()).U32(32, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu) {
        gpAPI3DS->Set3DSParallax(CameraManager::smfBaseParallaxLimit, CameraManager::smfBaseParallaxBasePlane);
        return;
    }
    const camparams::Reader block(CtlParamBlockOfResource(crc));
    if (block.U32(4, 0) != kParallaxBlockType) return;
    gpAPI3DS->Set3DSParallax(block.F32(16, CameraManager::smfBaseParallaxLimit), block.F32(12, CameraManager::smfBaseParallaxBasePlane));
}

// The order matters: parameters are reread first, the helper is then bound to the anchor, and only
// after that can its position be read into mvAnchorPos.
void BaseCameraController::EnterActive() {
    UpdateInfo();
    AnchorToObj();
    Adjust3DSParallax();
    mAnchorHelper.GetTruePos(mvAnchorPos);
}

// While the option is on and an idle timer exists, stick movement restarts that timer from its
// full interval, so the camera isn't unregistered by idleness while the player keeps steering it.
void BaseCameraController::UpdateActive(float) {
    if (mucStickKeepsTimer == 0 || muiUnregisterTimer == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return;
    float x = 0.0f, y = 0.0f;
    if (GetCameraAnalogInput(x, y)) {
        gpAPIGameObj->TimerReset(muiUnregisterTimer);
        gpAPIGameObj->TimerStart(muiUnregisterTimer);
    }
}

void BaseCameraController::UpdateActiveOut(float dt) { UpdateActive(dt); }

void BaseCameraController::ExitActive() { StopTransitionSound(); }

// The whole body depends on the idle timer: the object was activated when that timer was made, so
// both end together. A camera that never had a timer keeps its present active state.
void BaseCameraController::OnUnregistered() {
    if (muiUnregisterTimer == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->TimerKill(muiUnregisterTimer);
    muiUnregisterTimer = 0xFFFFFFFFu;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Squared values are compared, which gives the same answer as comparing lengths without the root.
// A true result also guarantees that mpActivity is set, which EnterTransition relies on when it
// reads the view's orientation.
bool BaseCameraController::IsCameraInAnchorBSphere() const {
    if (mhAnchor == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr || mpActivity == nullptr) return false;
    if (gpAPIGameObj->GetType(mhAnchor, nullptr) != kCtlObj3dType) return false;
    BXVector3 centre;
    float radius = 0.0f;
    gpAPI3dObj->GetBSphere(mhAnchor, nullptr, &centre, &radius);
    return (*mpActivity->pViewPos - centre).SquaredLength() < radius * radius;
}

void BaseCameraController::EnterTransition(CamTransition* t) {
    if (t == nullptr) return;
    // Both arguments are references into the record, so the settled type and time are also what
    // later updates and the sender find there.
    NegociateTransitionType(t->uiType, t->fTime);
    // A transition that starts from the holder itself plays no sound. Otherwise it takes a linear
    // or angular move of more than 4 units, as 16 is the squared distance: 3 units give 9 and stay
    // silent, 5 units give 25 and start the sound.
    const bool fromHolder = mpActivity != nullptr && t->hSource == mpActivity->hHolder;
    if (!fromHolder && (t->uiType == Enums::kCameraTransition_Linear || t->uiType == Enums::kCameraTransition_Angular) &&
        (t->vResultPos - t->vSourcePos).SquaredLength() > 16.0f) {
        StartTransitionSound();
    }
    mfTransitionElapsed = 0.0f;
    if (t->uiType != Enums::kCameraTransition_Angular) return;
    BXVector3 d;
    // With the view inside the anchor's sphere, the direction from the point of interest is too
    // short to be steady. The reverse of the viewing axis is used instead, at a small distance of
    // 0.1. Pitch is the angle from straight up, so its cosine is d.y: a level view has d.y = 0 and
    // a pitch of pi/2. The clamp keeps rounding from pushing acos outside its domain.
    if (IsCameraInAnchorBSphere()) {
        d = -mpActivity->pViewOri->row[2];
        mfAngularDistance = 0.1f;
        mfAngularPitch = std::acos(MathUtil::Clamp(d.y, -1.0f, 1.0f));
    } else {
        // Otherwise the start is the source position in polar form around the point of interest:
        // distance, angle from straight up and, below, heading.
        BXVector3 poi;
        GetPointOfInterestPos(poi);
        d = t->vSourcePos - poi;
        mfAngularDistance = d.Length();
        mfAngularPitch = MathUtil::Get3DVectorAngle(d, BXVector3(0.0f, 1.0f, 0.0f));
    }
    mfAngularYaw = CtlAngleOf(d);
}

// The target is this camera object's own pose, read afresh on each update, so a blend follows a
// camera that is still moving. Without the object facade the outputs are left untouched.
void BaseCameraController::ReadTargetPose(BXMatrix3& ori, BXVector3& pos) const {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &ori.row[0], &ori.row[1], &ori.row[2], &pos);
}

// The transition's progress: elapsed over the time, at most 1, through the curve when there is
// one. A transition of no time is complete.
float BaseCameraController::Progress(const CamTransition& t) const {
    // For example 0.5 s elapsed of 2 s gives 0.25; a time of 0 gives 1 without dividing.
    float u = t.fTime > 0.0f ? mfTransitionElapsed / t.fTime : 1.0f;
    // The negated comparison also catches NaN, which a plain test for u >= 1 would let through.
    if (!(u < 1.0f)) u = 1.0f;
    if (muiTransitionCurve != kInvalidResourceHandle && gpAPICurve != nullptr) u = gpAPICurve->GetYFromXPercent(muiTransitionCurve, u);
    // A curve result that isn't finite counts as complete, so the transition ends instead of
    // spreading the value into the pose.
    if (!std::isfinite(u)) u = 1.0f;
    // The playing sound follows the progress after the curve, as a percentage: 0.25 is sent as 25.
    if (mhTransitionSound != kInvalidAudioHandle && gpAPIAudio != nullptr) gpAPIAudio->SetVariableAtHandle(mhTransitionSound, muiSoundVariable, u * 100.0f);
    return u;
}

// The return value is the go-on signal: 1 while the transition needs further updates, 0 when it is
// done. An unknown type also answers 0, leaving the record's pose as it was.
int32_t BaseCameraController::UpdateTransition(float dt, CamTransition* t) {
    if (t == nullptr) return 0;
    BXMatrix3 ori;
    BXVector3 pos;
    switch (t->uiType) {
        case Enums::kCameraTransition_Cut:
            // A cut copies the target pose and is finished within this one update, with no
            // collision handling.
            ReadTargetPose(t->ResultOri, t->vResultPos);
            return 0;
        case Enums::kCameraTransition_Linear: {
            mfTransitionElapsed += dt;
            ReadTargetPose(ori, pos);
            const float u = Progress(*t);
            camview::SlerpLevel(t->ResultOri, t->SourceOri, ori, u);
            // The blend starts from the fixed source pose each time, not from the last result, so
            // u = 0.25 is a quarter of the way to wherever the target is now and u = 1 lands on
            // it.
            t->vResultPos = t->vSourcePos + (pos - t->vSourcePos) * u;
            BXVector3 poi;
            GetPointOfInterestPos(poi);
            // Collision comes after the blend, as the blended path may cross geometry that neither
            // end pose touches. The ratio lives in the record so that its easing carries over from
            // one update to the next.
            HandleTransitionPhysicCollision(dt, poi, t->vResultPos, t->fCollisionRatio);
            return u < 1.0f ? 1 : 0;
        }
        // The camera swings around the point of interest instead of cutting straight across.
        // Distance, pitch and yaw each close the share u of the gap that is left, not of the
        // original gap: from distance 2 toward 6, successive values of u of 0.25, 0.5 and 1 give
        // 3, 4.5 and 6.
        case Enums::kCameraTransition_Angular: {
            mfTransitionElapsed += dt;
            ReadTargetPose(ori, pos);
            BXVector3 poi;
            GetPointOfInterestPos(poi);
            const BXVector3 d = pos - poi;
            const float targetDistance = d.Length();
            const float targetPitch = MathUtil::Get3DVectorAngle(d, BXVector3(0.0f, 1.0f, 0.0f));
            const float targetYaw = CtlAngleOf(d);
            // Wrapping the difference makes the yaw take the shorter way round.
            float dyaw = CtlWrapPi(targetYaw - mfAngularYaw);
            const float u = Progress(*t);
            // The first axis is saved before the slerp overwrites the orientation, because the
            // turn test below compares the new viewing axis with the old sideways one.
            const BXVector3 oldFirst = t->ResultOri.row[0];
            BXMatrix3 previous = t->ResultOri;
            t->ResultOri.SlerpWithTolerance(previous, ori, u, 0.01f);
            // Close to half a turn both ways round are about equally long, and a slight target
            // movement can flip the sign of dyaw. The side toward which the orientation has just
            // turned then decides, and the yaw step is reversed when the dot product and dyaw have
            // the same sign.
            if (std::fabs(dyaw) > 3.1f && (t->ResultOri.row[2] * oldFirst) * dyaw > 0.0f) dyaw = -dyaw;
            mfAngularPitch += (targetPitch - mfAngularPitch) * u;
            mfAngularYaw += dyaw * u;
            mfAngularDistance += (targetDistance - mfAngularDistance) * u;
            BXVector3 offset(0.0f, 0.0f, 1.0f);
            // Pitch is measured from straight up while the offset starts level along +Z, so the
            // turn needed is the complement: a pitch of pi/2 gives no rotation about X.
            offset.RotateX(kCtlPi * 0.5f - mfAngularPitch);
            // The yaw is measured from +Z toward d the other way round from RotateY's turn.
            offset.RotateY(-mfAngularYaw);
            // The unit offset is scaled and placed around the point of interest's present
            // position, so the swing travels along with a moving anchor.
            t->vResultPos = offset * mfAngularDistance + poi;
            HandleTransitionPhysicCollision(dt, poi, t->vResultPos, t->fCollisionRatio);
            return u < 1.0f ? 1 : 0;
        }
        default:
            return 0;
    }
}

void BaseCameraController::ExitTransition() { StopTransitionSound(); }

// The offset is added in world axes, without turning it by the anchor's orientation. Its initial
// value lifts the point one unit above the anchor.
void BaseCameraController::GetPointOfInterestPos(BXVector3& out) const {
    mAnchorHelper.GetTruePos(out);
    out += mvPoiOffset;
}

// The axes stay at identity when there is no anchor. Bone number 255 stands for the object as a
// whole, so its own axes are read instead of a bone's; the position comes from the helper in each
// case.
void BaseCameraController::GetAnchorPosOri(BXVector3& pos, BXMatrix3& ori) const {
    ori = BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        if (muiAnchorBone == 255 || gpAPI3dObj == nullptr) {
            gpAPIGameObj->GetPos(mhAnchor, nullptr, &ori.row[0], &ori.row[1], &ori.row[2], nullptr);
        } else {
            gpAPI3dObj->BoneGetWorldPos(mhAnchor, nullptr, muiAnchorBone, &ori.row[0], &ori.row[1], &ori.row[2], nullptr);
        }
    }
    mAnchorHelper.GetPos(pos);
}

void BaseCameraController::HandleTransitionPhysicCollision(float dt, const BXVector3& from, BXVector3& pos, float& ratio) {
    HandlePhysicCollision(dt, 1.0f, from, pos, ratio);
}

// The ratio closes part of its gap to 1, not to max, and is then capped at max. With ratio 0.5,
// rate 1 and dt 0.1 it grows by 2 * 0.5 * 0.1 = 0.1 to 0.6; with a max of 0.55 it would stop
// there.
void BaseCameraController::InterpolateCollisionDistanceRatio(float max, float dt, float rate, float& ratio) {
    ratio += 2.0f * (1.0f - ratio) * rate * dt;
    if (ratio > max) ratio = max;
}

namespace {

// The render camera's offset from the holder (what the holder's animations move it by); none
// until the holder carries it (a holder activated this frame takes its lens when it enters its
// active state, after the cameras' update).
BXVector3 LensOffset(const CameraActivityData& a) {
    if (gpAPIGameObj == nullptr || a.hRenderCamera == kInvalidGameObjHandle || a.hHolder == kInvalidGameObjHandle) return BXVector3();
    if (gpAPIGameObj->GetParent(a.hRenderCamera, nullptr) != a.hHolder) return BXVector3();
    BXVector3 h, c;
    gpAPIGameObj->GetPos(a.hHolder, nullptr, nullptr, nullptr, nullptr, &h);
    gpAPIGameObj->GetPos(a.hRenderCamera, nullptr, nullptr, nullptr, nullptr, &c);
    return c - h;
}

// Callers may use the fraction only after a true result. A miss leaves it alone, and a hit whose
// fraction isn't finite is reported as a miss.
bool SphereCast(const BXVector3& from, const BXVector3& v, float radius, GameObjHandle ignored, uint32_t extraFlags,
                float& fraction) {
    if (gpAPIPhysic == nullptr) return false;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = v;
    in.fRadius = radius;
    in.uiObjMask = 4;
    in.uiEnvMask = 4;
    in.uiFlags = extraFlags;
    in.hIgnored = ignored;
    in.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out{};
    const uint32_t hit = gpAPIPhysic->RayIntersect(in, out);
    if (hit == 0) return false;
    fraction = out.fFraction;
    return std::isfinite(fraction);
}

}  // namespace

bool BaseCameraController::CastSphere(const BXVector3& from, const BXVector3& v, float radius, GameObjHandle ignored, float& fraction) {
    return SphereCast(from, v, radius, ignored, 0, fraction);
}

// Keeps the lens from passing through geometry between the point of interest and the camera. The
// ratio is the share of that path in use; it persists across calls, which is what allows a quick
// pull in and a gradual way back out.
void BaseCameraController::HandlePhysicCollision(float dt, float rate, const BXVector3& from, BXVector3& pos, float& ratio) {
    if (mpActivity == nullptr || !IsCollisionEnabled() || gpAPIGameObj == nullptr) return;
    BXVector3 f;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &f, nullptr);
    const BXVector3 d = LensOffset(*mpActivity);
    // The cast has to follow the lens, which holder animations may have moved away from the
    // holder, so the offset is added here and taken off again at the end.
    BXVector3 q = pos + d;
    // A forward axis of almost no length can't be scaled to the near distance, so +Z stands in for
    // it.
    if (f.Length() <= 1e-6f) {
        f = BXVector3(0.0f, 0.0f, mpActivity->fNearClipping);
    } else {
        f.SetLength(mpActivity->fNearClipping);
    }
    const BXVector3 v = (q + f) - from;
    // When the near plane point coincides with the origin there is no direction to cast in, and
    // position and ratio are both left as they are.
    if (v.SquaredLength() <= 1e-6f) return;
    float h = 1.0f;
    if (SphereCast(from, v, mpActivity->fNearPlaneRadius, mhAnchor, 0, h)) {
        // An obstacle nearer than the present ratio takes effect at once, as easing in would show
        // the inside of it. With ratio 0.8 and a hit at 0.5 the ratio drops straight to 0.5; if
        // the next hit is at 0.9, it eases out toward that limit.
        if (h <= ratio) {
            ratio = h;
        } else {
            InterpolateCollisionDistanceRatio(h, dt, rate, ratio);
        }
    } else {
        InterpolateCollisionDistanceRatio(1.0f, dt, rate, ratio);
    }
    // The scaled path ends at the near plane point, so the forward part f is subtracted to get
    // back to the lens. At a ratio of 1 the wanted position is kept unchanged.
    if (ratio < 1.0f) q = from - f + v * ratio;
    pos = q - d;
}

// This variant has no easing: the time, rate and ratio arguments are unused, and the camera goes
// directly to the hit point. The result tells whether the position was changed, and a miss leaves
// it untouched.
bool BaseCameraController::HandlePhysicCollisionNEW(float, float, const BXVector3& from, BXVector3& pos, float&) {
    if (mpActivity == nullptr || !IsCollisionEnabled() || gpAPIGameObj == nullptr) return false;
    const BXVector3 d = LensOffset(*mpActivity);
    BXVector3 f;
    // The near plane offset follows the render camera's own viewing axis here, not this object's
    // as in HandlePhysicCollision, so a lens turned by an animation is cast along its true view.
    gpAPIGameObj->GetPos(mpActivity->hRenderCamera, nullptr, nullptr, nullptr, &f, nullptr);
    BXVector3 q = pos + d;
    const BXVector3 n = f * mpActivity->fNearClipping;
    const BXVector3 v = (q + n) - from;
    float h = 1.0f;
    if (!SphereCast(from, v, mpActivity->fNearPlaneRadius, mhAnchor, 0x100000, h)) return false;
    q = from + v * h - n;
    pos = q - d;
    return true;
}

// A time of exactly 0 counts as not given and takes this camera's own time. If that is 0 as well,
// the transition completes on its first update.
void BaseCameraController::NegociateTransitionType(uint32_t& type, float& time) {
    if (type == Enums::kCameraTransition_Negotiated) type = muiDefaultTransitionType;
    if (time == 0.0f) time = mfTransitionTime;
}

float BaseCameraController::GetCollisionRadius() const { return 0.0f; }

void BaseCameraController::StartTransitionSound() {}

// Clearing the handle makes a repeated call harmless, which matters because both ExitTransition
// and ExitActive end up here.
void BaseCameraController::StopTransitionSound() {
    if (mhTransitionSound == kInvalidAudioHandle) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(mhTransitionSound, 3);
    mhTransitionSound = kInvalidAudioHandle;
}

// The outputs are zeroed before any early return, so a caller can use them whatever the result.
// The manual control switch is static and therefore affects all controllers at once; while it is
// off, stick movement doesn't restart idle timers either.
bool BaseCameraController::GetCameraAnalogInput(float& x, float& y) {
    x = y = 0.0f;
    if (!smbManualControlActivated || gpAPIInput == nullptr) return false;
    x = gpAPIInput->GetInput(kCtlStickX, kCtlStickMask);
    y = gpAPIInput->GetInput(kCtlStickY, kCtlStickMask);
    return x != 0.0f || y != 0.0f;
}

// Unlike the analog input, the reset button isn't subject to the manual control switch.
bool BaseCameraController::GetCameraResetInput() {
    return gpAPIInput != nullptr && gpAPIInput->IsInputDown(kCtlResetInput, kCtlStickMask);
}

// The type behind the data pointer depends on the message, so each case casts or copies it for
// itself. Most cases answer 1 even when the data is null, meaning the message was recognised
// rather than that an output was written.
int32_t BaseCameraController::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_CameraCanRegister: {
            if (data == nullptr) return 1;
            // A chance of 1 or more is accepted without a draw, and 0 or less is refused. In
            // between a random number decides: with 0.25, draws up to 8191 pass, since 8191 /
            // 32767 is just under 0.25. Without the utility facade the draw counts as 0 and
            // passes.
            const float chance = camparams::Reader(GetParamData()).F32(20, 1.0f);
            uint8_t allowed = 0;
            if (chance >= 1.0f) {
                allowed = 1;
            } else if (chance > 0.0f) {
                const float r = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) / 32767.0f : 0.0f;
                allowed = r <= chance ? 1 : 0;
            }
            *static_cast<uint8_t*>(data) = allowed;
            return 1;
        }
        case kMsg_CameraEnterActive:
            // The activity data is borrowed, not owned. It is set before EnterActive because the
            // derived class takes its focus object from it, while the manager's handle is kept
            // separately so that the destructor need not read the data.
            mpActivity = static_cast<CameraActivityData*>(data);
            mhManager = mpActivity != nullptr ? mpActivity->hManager : kInvalidGameObjHandle;
            mucOutgoing = 0;
            EnterActive();
            return 1;
        case kMsg_CameraExitActive:
            // The exit work runs before the pointer is cleared, because stopping the holder's
            // animation still needs the holder's handle from the activity data.
            ExitActive();
            mpActivity = nullptr;
            return 1;
        case kMsg_CameraUnregistered:
            OnUnregistered();
            return 1;
        case kMsg_CameraUpdate:
            UpdateActive(data != nullptr ? *static_cast<const float*>(data) : 0.0f);
            return 1;
        case kMsg_CameraUpdateOut:
            // The outgoing mark is set on each such update and cleared only when the camera enters
            // the active role again.
            mucOutgoing = 1;
            UpdateActiveOut(data != nullptr ? *static_cast<const float*>(data) : 0.0f);
            return 1;
        case kMsg_CameraEnterTransition:
            mucInTransition = 1;
            EnterTransition(static_cast<CamTransition*>(data));
            return 1;
        case kMsg_CameraUpdateTransition:
            // Transitions run on unscaled time, so slowing down the game's time scale doesn't
            // stretch them. The result is passed through, as it tells the sender whether to
            // continue.
            return UpdateTransition(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f,
                                    static_cast<CamTransition*>(data));
        case kMsg_CameraExitTransition:
            mucInTransition = 0;
            ExitTransition();
            return 1;
        case kMsg_CameraGetTransitionTypeOut:
            if (data != nullptr) *static_cast<uint32_t*>(data) = muiTransitionTypeOut;
            return 1;
        case kMsg_CameraQueryHandOver:
            if (data != nullptr) *static_cast<uint8_t*>(data) = camparams::Reader(GetParamData()).U32(16, 0) >= 1 ? 1 : 0;
            return 1;
        case kMsg_CameraGetPointOfInterest:
            if (data != nullptr) GetPointOfInterestPos(*static_cast<BXVector3*>(data));
            return 1;
        case kMsg_CameraGetActivityData:
            if (data != nullptr) *static_cast<CameraActivityData**>(data) = mpActivity;
            return 1;
        case kMsg_CameraStartIdleTimer: {
            if (data == nullptr || gpAPIGameObj == nullptr) return 1;
            float t = 0.0f;
            std::memcpy(&t, data, sizeof t);
            // The timer is made once and then reused: a later request only sets the new interval
            // and restarts it. When creation fails the member keeps its no-timer value, so the
            // next request tries again.
            if (muiUnregisterTimer == 0xFFFFFFFFu) {
                const uint32_t timer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kUnregisterTimerName);
                if (timer == 0) return 1;
                muiUnregisterTimer = timer;
                // The idle period is counted in unscaled time, so it isn't lengthened by slow
                // motion.
                gpAPIGameObj->TimerUseScale(timer, false);
                gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            }
            gpAPIGameObj->TimerSetInterval(muiUnregisterTimer, t);
            gpAPIGameObj->TimerReset(muiUnregisterTimer);
            gpAPIGameObj->TimerStart(muiUnregisterTimer);
            return 1;
        }
        case kMsg_CameraStickResetsIdleTimer:
            if (data != nullptr) mucStickKeepsTimer = *static_cast<const uint8_t*>(data);
            return 1;
        case kMsg_CameraTimerExpired:
            if (data != nullptr && mpActivity != nullptr) {
                Timer_MsgData timer;
                std::memcpy(&timer, data, sizeof timer);
                // Message 5 is forwarded whatever timer it came from, so the identifier is checked
                // before unregistering. The timer itself is killed later, in OnUnregistered.
                if (timer.uiId == kUnregisterTimerName) CameraManager::UnregisterCamera(mpActivity->hManager, mhSelf);
            }
            return 0;
        case 5:
            if (data != nullptr && gpAPILogic != nullptr) {
                // The timer record is posted on under another message number instead of being
                // acted on here, so unregistering happens when that message is delivered and not
                // inside the timer's own message. The size is given so the whole record travels
                // with it.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraTimerExpired, data, sizeof(Timer_MsgData),
                                        EngineStates_e(0xFFFFFFFFu));
            }
            return 0;
        case 18:
            if (gpAPILogic != nullptr) {
                GetObjParams query;
                // The object type selects a bit counted from type 257, so plain objects use bit 0.
                // Together with the group identifier this narrows the query to camera controllers.
                query.muiFlags = (1u << (kCtlPlainObjType - 257)) | kGetObj_Identifier;
                query.muiIdentifier = kGroupId;
                gpAPILogic->SendMessage(kGameObjHandle_First, &query, kMsg_CameraReenter, nullptr);
            }
            return 1;
        case kMsg_CameraReenter:
            if (mpActivity != nullptr) {
                // The handle is preset to invalid, so an unanswered query doesn't pass for this
                // camera. Only the manager's current camera enters again; others that still hold
                // activity data are left alone.
                GameObjHandle current = kInvalidGameObjHandle;
                CtlSend(mpActivity->hManager, kMsg_CameraGetCurrent, &current);
                if (current == mhSelf) EnterActive();
            }
            return 1;
        case kMsg_CameraEnableLooseness:
            if (data != nullptr) mAnchorHelper.EnableLooseness(*static_cast<const uint8_t*>(data) != 0);
            return 1;
        case kMsg_CameraJump:
            mAnchorHelper.StopLoosenessReset();
            return 1;
        case kMsg_CameraRelay:
            if (data != nullptr) {
                ResetAndDisableAnchorLoosenessData reset;
                std::memcpy(&reset, data, sizeof reset);
                mAnchorHelper.ResetAndDisableLooseness(reset);
            }
            return 1;
        case kMsg_CameraResetLooseness:
            if (data != nullptr) {
                BXVector3 v;
                // The payload is three packed floats, 12 bytes, one for each axis.
                std::memcpy(&v.x, data, 12);
                mAnchorHelper.ResetLooseness(v);
            }
            return 1;
        case kMsg_CameraResetLoosenessUniform:
            if (data != nullptr) {
                float f = 0.0f;
                std::memcpy(&f, data, sizeof f);
                // A single float is spread over the three axes.
                mAnchorHelper.ResetLooseness(BXVector3(f, f, f));
            }
            return 1;
        case kMsg_CameraSetLooseAxes:
            if (data != nullptr) {
                if (*static_cast<const uint8_t*>(data) != 0) {
                    mAnchorHelper.RemoveLibertyDisableFlag(12);
                } else {
                    mAnchorHelper.AddLibertyDisableFlag(12);
                }
            }
            return 1;
        default:
            return BaseObject::HandleMessage(message, data);
    }
}

// ---------------------------------------------------------------------------------------------

BaseCameraControllerVK3380::BaseCameraControllerVK3380(void* paramData)
    : BaseCameraController(paramData),
      mpCameraSettings(nullptr),
      mfLooseFloat(0.0f),
      mfLoosenessTimer(FLT_MAX),
      mucLoosenessEnabled(0),
      muiHolderAnimation(kInvalidResourceHandle),
      mucHolderAnimationLoops(0),
      muiUniverse(2) {
    const uint32_t package = gpAPIGameObj != nullptr ? gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr) : 0;
    // Packages 10 and 11 map directly to universes 0 and 1, and only other packages go through the
    // manager's lookup.
    muiUniverse = package == 10 ? 0 : package == 11 ? 1 : UniverseManager::FindUniverse(package);
    mpCameraSettings = CtlParamBlockOfResource(kCameraSettingsCRC);
    if (mpCameraSettings != nullptr) muiSoundVariable = camparams::Reader(mpCameraSettings).U32(12, 0xFFFFFFFFu);
    // The base constructor could only run the base version, so the derived parameters are read
    // here, once the derived members exist.
    BaseCameraControllerVK3380::UpdateInfo();
}

BaseCameraControllerVK3380::~BaseCameraControllerVK3380() = default;

void BaseCameraControllerVK3380::UpdateInfo() {
    BaseCameraController::UpdateInfo();
    ResetLoosenessInfo();
    const camparams::Reader params(GetParamData());
    uint32_t count = 0;
    const uint32_t element = params.ArrayElement(60, 0, 20, &count);
    // The animation is cleared before the early return below, so parameters with an empty array
    // don't leave an earlier animation in place.
    muiHolderAnimation = kInvalidResourceHandle;
    mucHolderAnimationLoops = 0;
    if (element == 0) return;
    mucHolderAnimationLoops = params.U32(element + 12, 0) != 0 ? 1 : 0;
    const uint32_t crc = params.U32(element + 16, 0xFFFFFFFFu);
    if (crc != 0xFFFFFFFFu && gpAPIResource != nullptr) muiHolderAnimation = gpAPIResource->FindResourceFromCRC(kCtlAnimationType, crc);
}

void BaseCameraControllerVK3380::AnchorToObj() {
    // The focus object is only a default: an anchor already set is kept. Once taken it also stays
    // for later activations, because nothing here clears it.
    if (mhAnchor == kInvalidGameObjHandle && mpActivity != nullptr) mhAnchor = mpActivity->hFocusObject;
    BaseCameraController::AnchorToObj();
}

// The base call must come first: it rereads the looseness values through the virtual UpdateInfo
// and binds the helper to the anchor, and SetAnchorLoosenessData then hands those values to that
// helper. The final reset passes the transition time for each axis.
void BaseCameraControllerVK3380::EnterActive() {
    BaseCameraController::EnterActive();
    SetAnchorLoosenessData();
    TryPlayHolderAnimation();
    mAnchorHelper.ResetLooseness(BXVector3(mfTransitionTime, mfTransitionTime, mfTransitionTime));
}

void BaseCameraControllerVK3380::UpdateActive(float dt) {
    BaseCameraController::UpdateActive(dt);
    AdjustForCamLoosness(dt);
}

void BaseCameraControllerVK3380::StopHolderAnimation() {
    if (muiHolderAnimation == kInvalidResourceHandle || mpActivity == nullptr) return;
    // Clearing the handle means a single stop message is posted even though both ExitActive and
    // OnUnregistered call this. The next activation finds the animation again through UpdateInfo.
    muiHolderAnimation = kInvalidResourceHandle;
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mpActivity->hHolder, nullptr, kMsg_HolderStopCameraAnim, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    }
}

void BaseCameraControllerVK3380::ExitActive() {
    BaseCameraController::ExitActive();
    StopHolderAnimation();
}

void BaseCameraControllerVK3380::OnUnregistered() {
    BaseCameraController::OnUnregistered();
    StopHolderAnimation();
}

void BaseCameraControllerVK3380::TryPlayHolderAnimation() {
    if (muiHolderAnimation == kInvalidResourceHandle || mpActivity == nullptr || gpAPILogic == nullptr) return;
    // A play request (tag 0xD4E50005, 48 bytes), a cue request (tag 0xD4E50003, 16 bytes), the
    // cue listener.
    uint32_t words[17] = {};
    words[0] = 0xD4E50005u;
    words[1] = 48;
    words[2] = mucHolderAnimationLoops != 0 ? 1u : 8u;
    words[3] = muiHolderAnimation;
    words[4] = 2;
    // Floats are copied as raw bits, because a plain assignment would convert the value to an
    // integer.
    std::memcpy(&words[5], &mfTransitionTime, 4);
    const float one = 1.0f;
    std::memcpy(&words[6], &one, 4);
    std::memcpy(&words[7], &one, 4);
    words[10] = 3;
    words[11] = 5;
    words[12] = 0xD4E50003u;
    words[13] = 16;
    words[14] = 0xFFFFFFFFu;
    words[15] = 0xFFFFFFFFu;
    words[16] = 0xFFFFFFFFu;
    gpAPILogic->PostMessage(mpActivity->hHolder, nullptr, kMsg_HolderPlayCameraAnim, words, sizeof words, EngineStates_e(0xFFFFFFFFu));
}

void BaseCameraControllerVK3380::StartTransitionSound() {
    // A handle still held blocks a second start, so at most one transition sound is tracked and
    // StopTransitionSound can reach it.
    if (mhTransitionSound != kInvalidAudioHandle || mpCameraSettings == nullptr || gpAPIAudio == nullptr || gpAPIResource == nullptr) return;
    const uint32_t crc = camparams::Reader(mpCameraSettings).U32(16, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kCtlSoundType, crc);
    if (cue == kInvalidResourceHandle) return;
    PlayCueExParams params;
    params.hObject = kGameObjHandle_Self;
    params.hCue = cue;
    params.fVolume = 1.0f;
    params.fPitch = 1.0f;
    params.uiFlags = 4;
    mhTransitionSound = gpAPIAudio->PlayCueEx(params);
}

void BaseCameraControllerVK3380::ResetLoosenessInfo() {
    const camparams::Reader params(GetParamData());
    mvLooseFirst = params.Vec(64, BXVector3());
    mvLooseSecond = params.Vec(48, BXVector3());
    mvLooseAllowed = params.Vec(36, BXVector3());
    // FLT_MAX marks values without an expiry; AdjustForCamLoosness doesn't count it down.
    mfLoosenessTimer = FLT_MAX;
    mfLooseFloat = 0.0f;
    mucLoosenessEnabled = params.U32(76, 0) != 0 ? 1 : 0;
}

void BaseCameraControllerVK3380::SetAnchorLoosenessData() {
    // Each axis has two bits, the higher for a component of 0 or more and the lower for 0 or less,
    // so a zero sets both. The vector (1, 0, -1) gives 2 for x, 8 + 4 for y and 16 for z, 30 in
    // all. When the second vector is almost zero the mask stays 0.
    uint8_t mask = 0;
    if (mvLooseSecond.SquaredLength() > 1e-6f) {
        const float c[3] = {mvLooseAllowed.x, mvLooseAllowed.y, mvLooseAllowed.z};
        for (int i = 0; i < 3; ++i) {
            if (c[i] >= 0.0f) mask |= uint8_t(2u << (2 * i));
            if (c[i] <= 0.0f) mask |= uint8_t(1u << (2 * i));
        }
    }
    mAnchorHelper.InitLooseness(mvLooseFirst, mvLooseSecond, mhSelf, mask, mhAnchor);
    mAnchorHelper.EnableLooseness(mucLoosenessEnabled != 0);
}

void BaseCameraControllerVK3380::AdjustForCamLoosness(float dt) {
    if (mhAnchor == kInvalidGameObjHandle) return;
    // Temporary looseness values run out here. With 0.05 s left and steps of 0.033 s, the first
    // step leaves 0.017 and the second restores the values from the parameters, which also sets
    // the timer back to FLT_MAX so this happens once.
    if (mfLoosenessTimer <= dt) {
        ResetLoosenessInfo();
    } else if (mfLoosenessTimer != FLT_MAX) {
        mfLoosenessTimer -= dt;
    }
    // The helper advances before its position is read; the other order would leave mvAnchorPos one
    // update behind.
    mAnchorHelper.Update(dt);
    mAnchorHelper.GetPos(mvAnchorPos);
}

GameObjHandle BaseCameraControllerVK3380::ManagerOfUniverse(uint32_t universe) {
    // Universe 2, an object belonging to neither, gets no manager, and HandleAction then gives up
    // registering.
    if (universe != 0 && universe != 1 && universe != PlayerData::kControlledHero) return kInvalidGameObjHandle;
    return PlayerData::GetCameraManager(universe);
}

bool BaseCameraControllerVK3380::GetCameraAnalogInputVK(float& x, float& y) {
    // Whether the stick moved is settled before the axes are inverted, and a sign change can't
    // alter that answer.
    const bool moved = GetCameraAnalogInput(x, y);
    if (GameManager::smbCameraXAxisInverted != 0) x = -x;
    if (GameManager::smbCameraYAxisInverted != 0) y = -y;
    return moved;
}

// The action's fields are copied from byte offsets: the identifier at 4 and the action's own
// values from 12 on. An identifier not known here answers 0, while a registration that is refused
// or has no manager still answers 1, since the action was recognised.
int32_t BaseCameraControllerVK3380::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* action = static_cast<const uint8_t*>(data->pAction);
    uint32_t id = 0;
    std::memcpy(&id, action + 4, sizeof id);
    auto word = [action](uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, action + offset, sizeof v);
        return v;
    };
    auto real = [action](uint32_t offset) {
        float v;
        std::memcpy(&v, action + offset, sizeof v);
        return v;
    };
    if (id == kAction_CameraRegisterSelf) {
        RegisterCamData record;
        record.uiPriority = word(12);
        record.uiLayer = 2;
        record.hCamera = mhSelf;
        record.uiTypeIn = word(20);
        record.fTimeIn = real(24);
        record.uiBlendIn = word(28);
        const GameObjHandle manager = ManagerOfUniverse(muiUniverse);
        if (manager == kInvalidGameObjHandle) return 1;
        uint8_t allowed = 0;
        // The camera puts the same question to itself that kMsg_CameraCanRegister answers for
        // others, so the random chance applies to triggers too. The flag is preset to 0, so
        // without an answer the camera isn't registered.
        HandleMessage(kMsg_CameraCanRegister, &allowed);
        if (allowed == 0) {
            VK_LOG("camera", "F%u refused %s", camlog::Frame(), camlog::Name(mhSelf).szText);
            return 1;
        }
        CameraManager::SendOrPost(manager, kMsg_RegisterCamera, &record, sizeof record);
        return 1;
    }
    if (id == kAction_CameraUnregisterSelf) {
        // Unregistering uses the same layer and handle as registering but fills the outgoing type,
        // time and blend, and it involves no chance test.
        RegisterCamData record;
        record.uiPriority = Enums::kCameraPriority_None;
        record.uiLayer = 2;
        record.hCamera = mhSelf;
        record.uiTypeOut = word(12);
        record.fTimeOut = real(16);
        record.uiBlendOut = word(20);
        CameraManager::SendOrPost(ManagerOfUniverse(muiUniverse), kMsg_UnregisterCamera, &record, sizeof record);
        return 1;
    }
    return 0;
}

int32_t BaseCameraControllerVK3380::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case 18:
            // The looseness values are restored before the base class sends the re-enter message,
            // so a camera that enters again starts from its parameters and not from temporary
            // values.
            ResetLoosenessInfo();
            return BaseCameraController::HandleMessage(message, data);
        case kMsg_CameraSetUniverse:
            if (data != nullptr) std::memcpy(&muiUniverse, data, sizeof muiUniverse);
            return 1;
        case kMsg_CameraRelayAction:
            RunRelayedAction(data, [this](void* action) { return HandleAction(static_cast<DoActionData*>(action)); });
            return 1;
        case kMsg_DoAction:
            return HandleAction(static_cast<DoActionData*>(data));
        case kMsg_CameraSetLooseness:
            if (data != nullptr) {
                // The payload is 11 floats, 44 bytes, followed by the enable byte at offset 44, so
                // a sender must supply at least 45 bytes. The last float is the time until the
                // parameter values return.
                float words[11];
                std::memcpy(words, data, sizeof words);
                mvLooseFirst = BXVector3(words[0], words[1], words[2]);
                mvLooseSecond = BXVector3(words[3], words[4], words[5]);
                mvLooseAllowed = BXVector3(words[6], words[7], words[8]);
                mfLooseFloat = words[9];
                mfLoosenessTimer = words[10];
                mucLoosenessEnabled = static_cast<const uint8_t*>(data)[44];
            }
            return 1;
        default:
            return BaseCameraController::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(BaseCameraControllerVK3380)
