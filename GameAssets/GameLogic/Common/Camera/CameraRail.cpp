// The rail camera.
#include "GameAssets/GameLogic/Common/Camera/CameraRail.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/Common/Camera/CameraDelegate.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Keeps a camera at the spline point nearest an anchor object, pulled back behind the anchor, held
// within a maximum distance and turned to a look point in the anchor's axes. UpdateInfo resolves
// handles and settings from the parameter block; each UpdateActive then reads the anchor, finds
// the rail point, corrects it for collision and sets the pose. The collision ratio mfUnknown
// carries over between frames, so the camera comes in at once and eases back out. UpdateActive
// also posts a message to its own object, which HandleMessage answers with the delegate check;
// mHandOver holds that state until OnUnregistered ends it.
constexpr uint32_t kRailAnyType = 264;
constexpr uint32_t kRailSplineType = 263;
constexpr uint32_t kRailNone = 0xFFFFFFFFu;

// An all-ones CRC means "not set" and gives the invalid handle without a lookup, so callers can
// pass a raw parameter straight in.
GameObjHandle RailFind(uint32_t type, uint32_t crc) {
    if (crc == kRailNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

bool RailFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CameraRail::CameraRail(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mhRail(kInvalidGameObjHandle),
      mfRailTransitionTime(0.0f),
      mhDelegate(kInvalidGameObjHandle),
      mbNoRailLogged(false) {
    // Ratio 1 stands for the full distance, so the first frame uses the wanted position unless the
    // cast hits something.
    mfUnknown = 1.0f;
}

CameraRail::~CameraRail() = default;

void CameraRail::Init() { BaseCameraControllerVK3380::Init(); }

void CameraRail::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    const uint32_t anchor = params.U32(80, kRailNone);
    mhAnchor = anchor == kRailNone ? movecam::ControlledPlayer() : RailFind(kRailAnyType, anchor);
    mhRail = RailFind(kRailSplineType, params.U32(84, kRailNone));
    mHandOver.fStickThreshold = movecam::Finite(params.F32(124, 0.0f));
    mHandOver.fDelegateTime = movecam::Finite(params.F32(128, 0.0f));
    mhDelegate = RailFind(kRailAnyType, params.U32(132, kRailNone));
}

// World Y replaces an up vector that is not finite or has almost no length, because building the
// orientation needs a real direction. The result is not normalized.
BXVector3 CameraRail::WantedUp() const {
    BXVector3 up = camparams::Reader(GetParamData()).Vec(88, BXVector3(0.0f, 1.0f, 0.0f));
    if (!RailFinite(up) || up.SquaredLength() <= 1e-12f) up = BXVector3(0.0f, 1.0f, 0.0f);
    return up;
}

// The outputs are filled with identity axes and a default position first, so callers can use them
// even without an anchor.
void CameraRail::ReadAnchor(BXMatrix3& axes, BXVector3& a) const {
    axes = BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    a = BXVector3();
    if (mhAnchor == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(mhAnchor, nullptr, &axes.row[0], &axes.row[1], &axes.row[2], &a);
}

// The offset runs along the anchor's own axes and turns with it: (0, 1.5, 2) lies 1.5 along row 1
// and 2 along row 2 from `a`.
BXVector3 CameraRail::LookPoint(const BXMatrix3& axes, const BXVector3& a) const {
    BXVector3 off = camparams::Reader(GetParamData()).Vec(104, BXVector3());
    if (!RailFinite(off)) off = BXVector3();
    return a + axes.row[0] * off.x + axes.row[1] * off.y + axes.row[2] * off.z;
}

// A usable rail has at least two nodes and a positive length. On false, `out` may already hold a
// point that is not finite, so it must not be used.
bool CameraRail::NearestRailPoint(const BXVector3& a, BXVector3& out) {
    const bool usable = mhRail != kInvalidGameObjHandle && gpAPIBSpline != nullptr &&
                        gpAPIBSpline->GetNodeCount(mhRail, nullptr) >= 2 && gpAPIBSpline->GetLength(mhRail, nullptr) > 0.0f;
    if (usable) {
        BXVector3 dir;
        gpAPIBSpline->GetNearestPoint(mhRail, nullptr, 0, a, &out, &dir);
        if (RailFinite(out)) return true;
    }
    if (!mbNoRailLogged) {
        VK_LOG("camera", "F%u %s has no rail point: it keeps its pose", camlog::Frame(), camlog::Name(mhSelf).szText);
        mbNoRailLogged = true;
    }
    return false;
}

int32_t CameraRail::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_CheckDelegateKickIn) {
        CheckDelegateKickInConditions(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f);
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraRail::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    if (mpActivity != nullptr) {
        mHandOver.uiOwnPriority = mpActivity->uiPriority;
        mHandOver.uiOwnLayer = mpActivity->uiLayer;
    }
    if (mHandOver.fStickHoldTimer < 0.0f) VK_LOG("camera", "F%u %s delegate back", camlog::Frame(), camlog::Name(mhSelf).szText);
}

void CameraRail::UpdateActive(float dt) {
    if (gpAPILogic != nullptr) {
        // Posted before the rail is tested, so the delegate check still runs when the rail gives
        // no point.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CheckDelegateKickIn, nullptr, 0, EngineStates_e(0xFFFFFFFFu));
    }
    BXMatrix3 axes;
    BXVector3 a;
    ReadAnchor(axes, a);
    mvPoiOffset = axes.row[1];
    mvAnchorPos = a;
    BXVector3 c;
    // Leaving before SetPos is what keeps the last pose.
    if (!NearestRailPoint(a, c) || gpAPIGameObj == nullptr) return;
    const camparams::Reader params(GetParamData());
    const float behind = movecam::Finite(params.F32(100, 0.0f));
    float maxDistance = params.F32(116, 0.0f);
    // The square of the largest float overflows to infinity, so the comparison below fails and no
    // limit applies.
    if (!std::isfinite(maxDistance)) maxDistance = 3.4028235e38f;
    c -= axes.row[2] * behind;
    const BXVector3 fromAnchor = c - a;
    // With a limit of 5 and a point 10 away, the offset is scaled by 0.5 and the direction from
    // the anchor stays the same.
    if (maxDistance * maxDistance < fromAnchor.SquaredLength()) c = a + fromAnchor * (maxDistance / fromAnchor.Length());
    if (params.U32(120, 0) == 0) c = HandlePhysicCollision(c, dt);
    BXMatrix3 ori;
    ori.FromAtAndWantedUp(LookPoint(axes, a) - c, WantedUp());
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], &c);
}

// Sweeps a sphere from one unit above the controlled hero toward the wanted position and turns the
// hit fraction into a kept ratio. The start is the hero even when the anchor is another object.
BXVector3 CameraRail::HandlePhysicCollision(const BXVector3& wanted, float dt) {
    BXVector3 h;
    const GameObjHandle hero = movecam::ControlledPlayer();
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &h);
    h += BXVector3(0.0f, 1.0f, 0.0f);
    float nearClip = 0.0f;
    const GameObjHandle lens = PlayerData::GetCameraLenseID(PlayerData::kControlledHero);
    if (gpAPICamera != nullptr && lens != kInvalidGameObjHandle) nearClip = gpAPICamera->GetNearClipping(lens, nullptr);
    // Written as a negated comparison so that NaN is caught along with negative values.
    if (!(nearClip >= 0.0f) && mpActivity != nullptr) nearClip = mpActivity->fNearClipping;
    if (!(nearClip >= 0.0f)) nearClip = 0.0f;
    // This stretch next to the hero is left out of the ratio. A near clip of 0.1 gives r = 0.36;
    // with the wanted point 4.36 away, len is 4, and a hit at 0.5 puts the camera 0.36 + 2 = 2.36
    // from the start.
    const float r = nearClip + 0.01f + kCastRadius;
    BXVector3 d = wanted - h;
    float length = d.Length();
    if (length <= 1e-6f) {
        d = BXVector3(0.0f, 0.0f, 1.0f);
        length = 0.0f;
    } else {
        d = d * (1.0f / length);
    }
    const float len = length - r;
    bool hit = false;
    float f = 1.0f;
    if (len > 0.0f && gpAPIPhysic != nullptr) {
        PSRayIntersectionIn in;
        in.vOrigin = h;
        in.vDelta = d * len;
        in.fRadius = kCastRadius;
        in.uiObjMask = 4;
        in.uiEnvMask = 4;
        in.hIgnored = hero;
        in.hRequester = kGameObjHandle_Self;
        PSRayIntersectionOut out{};
        hit = gpAPIPhysic->RayIntersect(in, out) != 0 && std::isfinite(out.fFraction);
        if (hit) f = out.fFraction;
    }
    if (hit) {
        // A closer obstacle takes effect in the same frame; a farther one lets the ratio grow
        // gradually, up to the new fraction.
        if (f <= mfUnknown) {
            mfUnknown = f;
        } else {
            InterpolateDistanceRatio(f, dt);
        }
    } else {
        InterpolateDistanceRatio(1.0f, dt);
    }
    if (mfUnknown >= 1.0f || len <= 0.0f) return wanted;
    return h + d * (r + len * mfUnknown);
}

// Closes 4 * dt of the gap to 1, then caps at the limit: from 0.5 with dt 0.05 it reaches 0.6, or
// 0.55 if that is the limit. The cap also stops an overshoot on long frames.
void CameraRail::InterpolateDistanceRatio(float limit, float dt) {
    mfUnknown += (1.0f - mfUnknown) * 4.0f * dt;
    if (mfUnknown > limit) mfUnknown = limit;
}

void CameraRail::EnterTransition(CamTransition*) { mfRailTransitionTime = 0.0f; }

// Moves in a straight line from the source position to the target and returns 1 while running, 0
// when done. A time of zero or less finishes at once. The end is judged on the curve's output, so
// the curve has to reach 1.
int32_t CameraRail::UpdateTransition(float dt, CamTransition* t) {
    if (t == nullptr) return 0;
    mfRailTransitionTime += dt;
    float u = t->fTime > 0.0f ? std::fmin(mfRailTransitionTime / t->fTime, 1.0f) : 1.0f;
    if (muiTransitionCurve != kInvalidResourceHandle && gpAPICurve != nullptr) u = gpAPICurve->GetYFromXPercent(muiTransitionCurve, u);
    if (!std::isfinite(u)) u = 1.0f;
    BXMatrix3 own;
    BXVector3 target;
    ReadTargetPose(own, target);
    t->vResultPos = t->vSourcePos + (target - t->vSourcePos) * u;
    BXMatrix3 axes;
    BXVector3 a;
    ReadAnchor(axes, a);
    // The orientation is not blended but rebuilt from the moved position, so the view faces the
    // look point from the first step.
    t->ResultOri.FromAtAndWantedUp(LookPoint(axes, a) - t->vResultPos, WantedUp());
    return u < 1.0f ? 1 : 0;
}

void CameraRail::GetDelegateRegistrationInfo(RegisterCamData& out) const {
    const uint32_t crc = camparams::Reader(GetParamData()).U32(132, kRailNone);
    out = camdelegate::DelegateRecord(mHandOver.uiOwnPriority, mHandOver.uiOwnLayer, RailFind(camdelegate::kPlainObjType, crc));
}

bool CameraRail::CheckDelegateKickInConditions(float dt) {
    const uint32_t crc = camparams::Reader(GetParamData()).U32(132, kRailNone);
    // Whether a CRC is set is passed apart from the handle, so a delegate that was not configured
    // differs from one that was not found.
    return camdelegate::CheckKickIn(mHandOver, mhSelf, mpActivity, mucOutgoing != 0, crc != kRailNone,
                                    RailFind(camdelegate::kPlainObjType, crc), dt);
}

void CameraRail::OnUnregistered() {
    camdelegate::EndHandOver(mHandOver, RailFind(camdelegate::kPlainObjType, camparams::Reader(GetParamData()).U32(132, kRailNone)));
    BaseCameraControllerVK3380::OnUnregistered();
}

GL_LOGIC_FACTORY(CameraRail)
