// The crawl spline camera.
#include "GameAssets/GameLogic/Common/Camera/CameraSplineCrawl.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Camera/CameraDelegate.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Moves a camera along a spline behind the controlled player, with height, back, side and pitch
// blended from start settings to target settings. Messages supply the spline, the nodes, the
// surface normal and the speed; EnterActive then places the camera at the player's nearest point.
// Each UpdateActive works out the progress through the section, advances the distance, steps the
// heading, and corrects the position for collision before setting the pose. Node messages need the
// spline first, because settings and distances are read from it.
constexpr float kCrawlDegToRad = 3.14159265f / 180.0f;

bool CrawlFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CameraSplineCrawl::CameraSplineCrawl(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mbHeadingTurning(false),
      mfFollowSpeed(0.0f),
      mfCurrentDistance(0.0f),
      mfNodeDistance(0.0f),
      mfSectionSpan(1.0f),
      mvHeading(0.0f, 0.0f, 1.0f),
      mOri(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mvSurfaceUp(0.0f, 1.0f, 0.0f),
      mfLookAhead(kLookAhead),
      mfProgress(0.0f),
      mhSpline(kInvalidGameObjHandle) {}

CameraSplineCrawl::~CameraSplineCrawl() = default;

void CameraSplineCrawl::Init() { UpdateInfo(); }

// The block (CameraSplineCrawlArgs) refers at byte 80 to a settings block (CrawlCameraSettingsArgs).
bool CameraSplineCrawl::ReadSettings(const void* block, uint32_t reference, Settings& out) {
    // The 16-bit value at `reference` is an offset counted from its own position, and 0 means no
    // settings. With 40 stored at byte 80 the settings start at 120, and the block must hold at
    // least 148 bytes.
    const camparams::Reader params(block);
    if (!params.Valid() || uint64_t(reference) + 2 > params.Size()) return false;
    uint16_t rel = 0;
    std::memcpy(&rel, static_cast<const uint8_t*>(block) + reference, sizeof rel);
    if (rel == 0) return false;
    const uint32_t at = reference + rel;
    if (uint64_t(at) + 28 > params.Size()) return false;
    // Filled in a local copy and handed over only when all four values are finite, so on failure
    // the caller keeps its old settings. The NAN defaults make an unreadable field fail that test.
    Settings s;
    s.fHeight = params.F32(at + 12, NAN);
    s.fBack = params.F32(at + 16, NAN);
    s.fPitch = params.F32(at + 20, NAN) * kCrawlDegToRad;
    s.fSide = params.F32(at + 24, NAN);
    if (!std::isfinite(s.fHeight) || !std::isfinite(s.fBack) || !std::isfinite(s.fPitch) || !std::isfinite(s.fSide)) return false;
    out = s;
    return true;
}

// Node data counts as settings only when the word at byte 20 is nonzero; the offset to them sits
// at byte 12.
bool CameraSplineCrawl::ReadNodeSettings(const void* nodeData, Settings& out) {
    if (camparams::Reader(nodeData).U32(20, 0) == 0) return false;
    return ReadSettings(nodeData, 12, out);
}

// Limits the move only when the lag is between one and four steps. With a step of 0.5, a lag of 1
// moves by 0.5, while lags of 0.3 or 3 go straight to `w`, as does any backward move. A step of 0
// also goes straight there.
float CameraSplineCrawl::Advance(float current, float w, float step) {
    const float lag = w - current;
    if (lag > step && 4.0f * step > lag) return current + step;
    return w;
}

// Runs from 0 at one span away from the node to 1 at the node. For a node at 30 and a span of 20,
// distance 15 gives 1 - 15/20 = 0.25. A span of zero counts as arrived.
float CameraSplineCrawl::SectionProgress(float node, float current, float span) {
    if (!(span > 0.0f)) return 1.0f;
    const float q = 1.0f - std::fabs(node - current) / span;
    return std::isfinite(q) ? MathUtil::Clamp(q, 0.0f, 1.0f) : 1.0f;
}

// Turns the heading toward `d` and returns the up vector to use with it. Normally it takes the
// blended direction directly; while `turning` is set it rotates by a limited angle per frame. Both
// `heading` and `d` are expected at unit length.
BXVector3 CameraSplineCrawl::StepHeading(BXVector3& heading, bool& turning, const BXVector3& d, const BXVector3& surfaceUp, float dt) {
    BXVector3 wanted = heading + (d - heading) * MathUtil::Clamp(kHeadingBlendRate * dt, 0.0f, 1.0f);
    if (wanted.Length() <= 1e-6f) {
        wanted = d;
    } else {
        wanted.Normalize();
    }
    BXVector3 up(0.0f, 1.0f, 0.0f);
    // Close to vertical, world Y is nearly parallel to the heading and cannot define an up side,
    // so the surface normal takes its place. The limited turn stays on after the heading has left
    // the vertical, until the remaining angle is below 0.001.
    if (std::fabs(heading * up) > kVerticalCosine) {
        up = surfaceUp;
        turning = true;
    }
    if (!turning) {
        heading = wanted;
        return up;
    }
    const float a = MathUtil::Get3DVectorAngle(heading, wanted);
    if (a < 0.001f) {
        turning = false;
        heading = wanted;
        return up;
    }
    // Turned toward the wanted heading in their common plane (about heading x wanted).
    BXVector3 toward = wanted - heading * (heading * wanted);
    if (toward.Length() <= 1e-6f) {
        // Exactly opposite: any direction across the heading.
        toward = heading.Cross(std::fabs(heading.y) < 0.9f ? BXVector3(0.0f, 1.0f, 0.0f) : BXVector3(1.0f, 0.0f, 0.0f));
    }
    toward.Normalize();
    // Taking the smaller angle makes the last step land on the wanted heading instead of passing
    // it.
    const float s = std::fmin(a, kVerticalTurnRate * dt);
    heading = heading * std::cos(s) + toward * std::sin(s);
    heading.Normalize();
    return up;
}

// Returns 0 for a missing spline, a missing interface or an unusable length, so a positive result
// also tells callers that mhSpline and gpAPIBSpline can be used.
float CameraSplineCrawl::SplineLength() const {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return 0.0f;
    const float length = gpAPIBSpline->GetLength(mhSpline, nullptr);
    return std::isfinite(length) && length > 0.0f ? length : 0.0f;
}

void CameraSplineCrawl::SendReported(uint32_t message) const {
    const GameObjHandle manager = camdelegate::ControlledManager();
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    float one = 1.0f;
    gpAPILogic->SendMessage(manager, nullptr, message, message == kMsg_CameraSetReportedValue ? &one : nullptr);
}

// Most cases here return 1 without reaching the base class; the speed message is stored and then
// passed on. Node messages that arrive without a spline, or whose node has no readable settings,
// change nothing.
int32_t CameraSplineCrawl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_SetSpline:
            if (data != nullptr) std::memcpy(&mhSpline, data, sizeof mhSpline);
            VK_LOG("camera", "F%u %s spline %s", camlog::Frame(), camlog::Name(mhSelf).szText, camlog::Name(mhSpline).szText);
            return 1;
        case kMsg_CrawlCameraTargetNode:
        case kMsg_CrawlCameraStartNode: {
            uint32_t node = 0;
            if (data == nullptr || mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr) return 1;
            std::memcpy(&node, data, sizeof node);
            Settings s;
            if (!ReadNodeSettings(gpAPIBSpline->GetNodeData(mhSpline, nullptr, node), s)) return 1;
            if (message == kMsg_CrawlCameraStartNode) {
                mStart = s;
                return 1;
            }
            mTarget = s;
            const float f = gpAPIBSpline->GetNodePosInSpline(mhSpline, nullptr, node);
            mfNodeDistance = (std::isfinite(f) ? f : 0.0f) * SplineLength();
            // The span is measured from where the camera is now, so progress starts at 0 when the
            // message arrives: at distance 10 with a node at 30 it is 20.
            mfSectionSpan = std::fabs(mfNodeDistance - mfCurrentDistance);
            return 1;
        }
        case kMsg_CrawlWallInfo:
            if (data != nullptr) {
                float n[3];
                std::memcpy(n, data, sizeof n);
                const BXVector3 up(n[0], n[1], n[2]);
                if (CrawlFinite(up)) mvSurfaceUp = up;
            }
            return 1;
        case kMsg_CrawlCameraSetSpeed:
            if (data != nullptr) {
                float speed = 0.0f;
                std::memcpy(&speed, data, sizeof speed);
                mfFollowSpeed = movecam::Finite(speed) * kSpeedFactor;
            }
            break;
        default:
            break;
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraSplineCrawl::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    mhAnchor = movecam::ControlledPlayer();
    Settings s;
    // Start and target become equal, so the view settings stay constant whatever the progress,
    // until a node message changes one of them.
    if (ReadSettings(GetParamData(), 80, s)) mStart = mTarget = s;
    mfLookAhead = kLookAhead;
    mfSectionSpan = 1.0f;
}

void CameraSplineCrawl::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    UpdateInfo();
    AnchorToObj();
    const float length = SplineLength();
    if (length > 0.0f && gpAPIGameObj != nullptr) {
        BXVector3 hero, nearest, dir;
        if (mhAnchor != kInvalidGameObjHandle) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, nullptr, &hero);
        const float f = gpAPIBSpline->GetNearestPoint(mhSpline, nullptr, 0, hero, &nearest, &dir);
        // Both distances begin at the player's nearest point, so the camera starts there instead
        // of travelling from an old position.
        mfCurrentDistance = mfNodeDistance = (std::isfinite(f) ? MathUtil::Clamp(f, 0.0f, 1.0f) : 0.0f) * length;
        if (CrawlFinite(dir) && dir.Length() > 1e-6f) {
            // Starting along the spline's direction avoids a turn from the previous heading.
            mvHeading = dir;
            mvHeading.Normalize();
        }
    }
    SendReported(kMsg_CameraSetReportedValue);
    mbHeadingTurning = false;
}

void CameraSplineCrawl::ExitActive() {
    SendReported(kMsg_CameraClearReportedValue);
    BaseCameraControllerVK3380::ExitActive();
}

void CameraSplineCrawl::ExitTransition() {
    BaseCameraControllerVK3380::ExitTransition();
    SendReported(kMsg_CameraSetReportedValue);
}

void CameraSplineCrawl::UpdateActiveOut(float) {}

// Uses the spline interface without testing it, so it relies on the checks in UpdateActive.
void CameraSplineCrawl::UpdateWantedPosAndOriCam(float dt) {
    const float length = SplineLength();
    BXVector3 hero;
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, nullptr, &hero);
    mvAnchorPos = hero;
    BXVector3 nearest, dir;
    float f = gpAPIBSpline->GetNearestPoint(mhSpline, nullptr, 0, hero, &nearest, &dir);
    f = std::isfinite(f) ? MathUtil::Clamp(f, 0.0f, 1.0f) : 0.0f;
    mfCurrentDistance = Advance(mfCurrentDistance, f * length, mfFollowSpeed * dt);
    BXVector3 p0, t0(0.0f, 0.0f, 1.0f), p1, t1;
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, std::fmin(mfCurrentDistance, length), &p0, &t0, nullptr);
    gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, std::fmin(mfCurrentDistance + mfLookAhead, length), &p1, &t1, nullptr);
    BXVector3 d = p1 - p0;
    // At the end of the spline both samples are capped to the same point and the difference
    // vanishes; the spline's direction there is used instead, or Z if that fails too.
    if (d.SquaredLength() <= 1e-6f || !CrawlFinite(d)) {
        d = CrawlFinite(t0) && t0.Length() > 1e-6f ? t0 : BXVector3(0.0f, 0.0f, 1.0f);
    }
    d.Normalize();
    const BXVector3 up = StepHeading(mvHeading, mbHeadingTurning, d, mvSurfaceUp, dt);
    mOri.FromAtAndWantedUp(mvHeading, up);
    const float q = mfProgress;
    const float back = mStart.fBack + (mTarget.fBack - mStart.fBack) * q;
    const float height = mStart.fHeight + (mTarget.fHeight - mStart.fHeight) * q;
    const float side = mStart.fSide + (mTarget.fSide - mStart.fSide) * q;
    const float pitch = mStart.fPitch + (mTarget.fPitch - mStart.fPitch) * q;
    // The position is taken from the axes before pitch is applied, so pitch tilts the view without
    // moving the camera. Swapping these two steps would make it swing the camera around as well.
    mvPosition = p0 - mOri.row[2] * back + mOri.row[1] * height + mOri.row[0] * side;
    mOri.Rotate(mOri.row[0], pitch);
}

void CameraSplineCrawl::UpdateActive(float dt) {
    if (mhSpline == kInvalidGameObjHandle || gpAPIBSpline == nullptr || gpAPIGameObj == nullptr) return;
    // Taken before the distance advances, so the settings blend uses the distance reached in the
    // previous frame.
    mfProgress = SectionProgress(mfNodeDistance, mfCurrentDistance, mfSectionSpan);
    UpdateWantedPosAndOriCam(dt);
    // Has to follow the call above, which fills mvAnchorPos and mvPosition, and come before
    // SetPos. The start point is raised from the player by a quarter of the surface normal.
    HandlePhysicCollision(dt, kCollisionRate, mvAnchorPos + mvSurfaceUp * 0.25f, mvPosition, mfUnknown);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mOri.row[1], &mOri.row[2], &mvPosition);
}

GL_LOGIC_FACTORY(CameraSplineCrawl)
