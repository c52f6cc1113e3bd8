// The chase camera.
#include "GameAssets/GameLogic/Common/Camera/CameraChase.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Places a camera by looking up offsets in a table of slices, each holding nested rectangles.
// UpdateInfo checks the table and caches its slice count. UpdateActive then expresses the focus
// object's position in the chased object's frame, picks slices by depth and rectangles by the
// sideways and upward parts, and blends the offsets. The camera is placed from the focus object
// and aimed near the chased one, after the collision step has drawn it in if needed. Transitions
// blend in local coordinates around the focus object.
constexpr uint32_t kChaseAnyType = 264;
constexpr uint32_t kChaseNone = 0xFFFFFFFFu;
constexpr float kChaseCastRadius = 0.25f;
constexpr float kChaseRatioRate = 10.0f;
// Above this ratio the position is left alone, as the eased ratio only creeps up to 1.
constexpr float kChaseRatioKeep = 0.99f;
// Sizes up to this count as flat, which keeps them out of the divisions.
constexpr float kChaseFlatRect = 1e-6f;

// Also true without the object interface, so code that has passed this test may use gpAPIGameObj
// without a check of its own.
bool ChaseGone(GameObjHandle h) { return h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

bool ChaseFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// One rectangle's values read from the block: corners top-left, top-right, bottom-left,
// bottom-right for the camera and the look offsets, then the half sizes.
struct ChaseRect {
    BXVector3 cam[4];
    BXVector3 look[4];
    float fHalfHeight;
    float fHalfWidth;
};

ChaseRect ReadChaseRect(const camparams::Reader& params, uint32_t at) {
    ChaseRect r;
    // Read as stored: the table's check refuses the whole table for a value that is not a number.
    auto vec = [&params](uint32_t o) {
        return BXVector3(params.F32Raw(o, 0.0f), params.F32Raw(o + 4, 0.0f), params.F32Raw(o + 8, 0.0f));
    };
    // Vectors take 12 bytes each: the camera offsets start at 12, 24, 36 and 48, the look offsets
    // at 60, 72, 84 and 96.
    for (uint32_t i = 0; i < 4; ++i) {
        r.cam[i] = vec(at + 12 + 12 * i);
        r.look[i] = vec(at + 60 + 12 * i);
    }
    r.fHalfHeight = params.F32Raw(at + 108, 0.0f);
    r.fHalfWidth = params.F32Raw(at + 112, 0.0f);
    return r;
}

// Bilinear over a rectangle at coordinates (u, v) in [-1, 1] (held to the edges).
void ChaseBilinear(const ChaseRect& r, float u, float v, CameraChase::CameraParams& out) {
    const BXVector2 uv(u, v);
    // The helper takes each left corner and then the right ones, top before bottom, while the
    // block goes row by row; hence the order 0, 2, 1, 3.
    MathUtil::InterpolateRectangle(uv, r.cam[0], r.cam[2], r.cam[1], r.cam[3], out.vCamOffset);
    MathUtil::InterpolateRectangle(uv, r.look[0], r.look[2], r.look[1], r.look[3], out.vLookOffset);
}

// The value of a rectangle at a point of its plane: bilinear with the coordinates held to its
// edges; a flat rectangle gives its top-left values.
void ChaseRectValue(const ChaseRect& r, float x, float y, CameraChase::CameraParams& out) {
    if (r.fHalfWidth <= kChaseFlatRect || r.fHalfHeight <= kChaseFlatRect) {
        out.vCamOffset = r.cam[0];
        out.vLookOffset = r.look[0];
        return;
    }
    // With a half width of 4, x = 2 gives 0.5 and x = 6 is held at 1.
    ChaseBilinear(r, MathUtil::Clamp(x / r.fHalfWidth, -1.0f, 1.0f), MathUtil::Clamp(y / r.fHalfHeight, -1.0f, 1.0f), out);
}

// A coordinate running from -1 at `lo` to +1 at `hi`.
float ChaseAcross(float p, float lo, float hi) {
    const float span = hi - lo;
    // An empty span counts as its far end, which avoids a division by zero. Otherwise, p = 3
    // between 2 and 6 gives -0.5.
    if (span <= kChaseFlatRect) return 1.0f;
    return MathUtil::Clamp(2.0f * (p - lo) / span - 1.0f, -1.0f, 1.0f);
}

// The value in the band between `inner` and `outer`: the inner rectangle's edges, extended,
// cut the band into eight cells; the value is bilinear over the cell's four corner points,
// each valued by the inner rectangle when it lies on it, else by the outer one.
void ChaseBandValue(const ChaseRect& inner, const ChaseRect& outer, float x, float y, CameraChase::CameraParams& out) {
    const float wi = inner.fHalfWidth, hi = inner.fHalfHeight, wo = outer.fHalfWidth, ho = outer.fHalfHeight;
    float x0, x1, y0, y1;
    // Finds the cell around the point. With inner half sizes 2 by 1, outer 6 by 3 and the point
    // (3, 0.5), x runs from 2 to 6 and y from -1 to 1. The two corners at x = 2 take inner values,
    // the two at x = 6 outer ones, and the blend is at (-0.5, 0.5).
    if (std::fabs(x) < wi) {
        x0 = -wi;
        x1 = wi;
    } else if (x > 0.0f) {
        x0 = wi;
        x1 = wo;
    } else {
        x0 = -wo;
        x1 = -wi;
    }
    if (std::fabs(y) < hi) {
        y0 = -hi;
        y1 = hi;
    } else if (y > 0.0f) {
        y0 = hi;
        y1 = ho;
    } else {
        y0 = -ho;
        y1 = -hi;
    }
    auto valueAt = [&](float px, float py, CameraChase::CameraParams& v) {
        // Corners on the inner edge must count as inner, so that the offsets do not jump when the
        // point crosses that edge.
        if (std::fabs(px) <= wi && std::fabs(py) <= hi) {
            ChaseRectValue(inner, px, py, v);
        } else {
            ChaseRectValue(outer, px, py, v);
        }
    };
    CameraChase::CameraParams tl, tr, bl, br;
    valueAt(x0, y1, tl);
    valueAt(x1, y1, tr);
    valueAt(x0, y0, bl);
    valueAt(x1, y0, br);
    const BXVector2 uv(ChaseAcross(x, x0, x1), ChaseAcross(y, y0, y1));
    MathUtil::InterpolateRectangle(uv, tl.vCamOffset, bl.vCamOffset, tr.vCamOffset, br.vCamOffset, out.vCamOffset);
    MathUtil::InterpolateRectangle(uv, tl.vLookOffset, bl.vLookOffset, tr.vLookOffset, br.vLookOffset, out.vLookOffset);
}

}  // namespace

CameraChase::CameraChase(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mhChased(kInvalidGameObjHandle),
      mhSecondary(kInvalidGameObjHandle),
      mhPoi(kInvalidGameObjHandle),
      mafStartLocal{0.0f, 0.0f, 0.0f},
      mStartOri(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mfDistanceRatio(1.0f),
      muiSliceCount(0),
      mbTableRefused(false) {
    muiDefaultTransitionType = Enums::kCameraTransition_Angular;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

CameraChase::~CameraChase() = default;

void CameraChase::Init() {
    BaseCameraControllerVK3380::Init();
    // The value kChaseNone means that no object is named; the chased object can then still come
    // with kMsg_SetFocusTarget.
    const uint32_t crc = camparams::Reader(GetParamData()).U32(84, kChaseNone);
    mhChased = (crc == kChaseNone || gpAPIGameObj == nullptr) ? kInvalidGameObjHandle : gpAPIGameObj->FindGameObjFromCRC(kChaseAnyType, crc);
    mhPoi = kInvalidGameObjHandle;
    UpdateInfo();
    // Logged here and not in UpdateInfo, so later refreshes do not repeat it.
    if (mbTableRefused) VK_LOG("camera", "F%u %s slices refused", camlog::Frame(), camlog::Name(mhSelf).szText);
}

void CameraChase::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    // A refused table counts as 0 slices, which makes GetParamsByOffset leave its output alone.
    muiSliceCount = CheckTable(mbTableRefused);
}

uint32_t CameraChase::SliceAt(uint32_t i) const { return camparams::Reader(GetParamData()).ArrayElement(80, i, kSliceBytes, nullptr); }

// Gives the rectangle's offset in the block, with 0 taken as none by the callers. The count may be
// null.
uint32_t CameraChase::RectAt(uint32_t slice, uint32_t j, uint32_t* count) const {
    return camparams::Reader(GetParamData()).ArrayElement(slice + 16, j, kRectBytes, count);
}

// Accepts the table whole or not at all, since the lookups do not check values again. Keys must be
// finite and may not decrease: -5, 0, 0, 10 passes, while -5, 0, -1 is refused. A slice without
// rectangles is accepted.
uint32_t CameraChase::CheckTable(bool& refused) const {
    refused = false;
    const camparams::Reader params(GetParamData());
    uint32_t slices = 0;
    params.ArrayElement(80, 0, kSliceBytes, &slices);
    float previous = -INFINITY;
    for (uint32_t i = 0; i < slices; ++i) {
        const uint32_t slice = SliceAt(i);
        // A missing slice or key reads as NAN and so fails the test below.
        const float key = slice != 0 ? params.F32Raw(slice + 12, NAN) : NAN;
        if (!std::isfinite(key) || key < previous) {
            refused = true;
            return 0;
        }
        previous = key;
        uint32_t rects = 0;
        params.ArrayElement(slice + 16, 0, kRectBytes, &rects);
        for (uint32_t j = 0; j < rects; ++j) {
            const uint32_t at = RectAt(slice, j, nullptr);
            if (at == 0) {
                refused = true;
                return 0;
            }
            const ChaseRect r = ReadChaseRect(params, at);
            bool finite = std::isfinite(r.fHalfHeight) && std::isfinite(r.fHalfWidth);
            for (uint32_t c = 0; c < 4; ++c) finite = finite && ChaseFinite(r.cam[c]) && ChaseFinite(r.look[c]);
            if (!finite) {
                refused = true;
                return 0;
            }
        }
    }
    return slices;
}

// Blends between the two slices around the depth o.z and holds the end slices beyond the first and
// last keys. Relies on the key order checked by CheckTable.
void CameraChase::GetParamsByOffset(const BXVector3& o, CameraParams& params) const {
    if (muiSliceCount == 0) return;
    const camparams::Reader block(GetParamData());
    const float k = o.z;
    // Written as a negation so that a depth that is not a number also takes the first slice.
    if (!(block.F32(SliceAt(0) + 12, 0.0f) < k)) {
        GetCornersByOffset(o, SliceAt(0), params);
        return;
    }
    for (uint32_t i = 0; i + 1 < muiSliceCount; ++i) {
        const float next = block.F32(SliceAt(i + 1) + 12, 0.0f);
        // The first key above k closes the interval. With equal keys 5, 5 and k = 5 the search
        // passes both and starts from the second, so a doubled key makes a step.
        if (!(next > k)) continue;
        const float key = block.F32(SliceAt(i) + 12, 0.0f);
        // Keys 0 and 10 with k = 4 give 0.4.
        const float t = next - key > 0.0f ? (k - key) / (next - key) : 1.0f;
        // Both sides start from the caller's values, so a slice without rectangles contributes
        // those instead of garbage.
        CameraParams a = params, b = params;
        GetCornersByOffset(o, SliceAt(i), a);
        GetCornersByOffset(o, SliceAt(i + 1), b);
        params.vCamOffset = a.vCamOffset + (b.vCamOffset - a.vCamOffset) * t;
        params.vLookOffset = a.vLookOffset + (b.vLookOffset - a.vLookOffset) * t;
        return;
    }
    GetCornersByOffset(o, SliceAt(muiSliceCount - 1), params);
}

// Walks the rectangles from the first outward and expects each to enclose the one before. Inside
// the first, its own blend applies; between two, the band blend; beyond the last, that one's edge
// value. A slice without rectangles leaves params unchanged.
void CameraChase::GetCornersByOffset(const BXVector3& o, uint32_t slice, CameraParams& params) const {
    if (slice == 0) return;
    const camparams::Reader block(GetParamData());
    uint32_t rects = 0;
    const uint32_t first = RectAt(slice, 0, &rects);
    if (rects == 0 || first == 0) return;
    const float x = o.x, y = o.y;
    ChaseRect inner = ReadChaseRect(block, first);
    // The comparison is strict, so a point exactly on an edge goes on to the next rectangle.
    if (inner.fHalfWidth > std::fabs(x) && inner.fHalfHeight > std::fabs(y)) {
        ChaseRectValue(inner, x, y, params);
        return;
    }
    for (uint32_t j = 1; j < rects; ++j) {
        const uint32_t at = RectAt(slice, j, nullptr);
        if (at == 0) return;
        const ChaseRect outer = ReadChaseRect(block, at);
        if (outer.fHalfWidth > std::fabs(x) && outer.fHalfHeight > std::fabs(y)) {
            ChaseBandValue(inner, outer, x, y, params);
            return;
        }
        inner = outer;
    }
    ChaseRectValue(inner, x, y, params);
}

// The step is a share of the gap that is left. From 1.0 toward 0.5 with dt 0.016 it is 0.08,
// giving 0.92. The limits stop it at the target when dt exceeds 0.1, where the step would be
// larger than the gap.
void CameraChase::InterpolateDistanceRatio(float target, float dt) {
    const float step = dt * kChaseRatioRate * std::fabs(target - mfDistanceRatio);
    if (mfDistanceRatio < target) {
        mfDistanceRatio = std::fmin(mfDistanceRatio + step, target);
    } else {
        mfDistanceRatio = std::fmax(mfDistanceRatio - step, target);
    }
}

void CameraChase::HandleChaseCollision(BXVector3& pos, const BXMatrix3& axes, float dt) {
    if (mpActivity == nullptr || gpAPIGameObj == nullptr) return;
    BXVector3 focus;
    gpAPIGameObj->GetPos(mpActivity->hFocusObject, nullptr, nullptr, nullptr, nullptr, &focus);
    const BXVector3 from = focus + BXVector3(0.0f, 1.0f, 0.0f);
    // The clearance kept out of the cast: near plane, a small margin and the sphere's radius.
    const float r = mpActivity->fNearClipping + 0.01f + kChaseCastRadius;
    BXVector3 d = pos - from;
    float len = d.Length();
    if (len <= 1e-6f) {
        d = BXVector3(0.0f, 0.0f, 1.0f);
        len = 0.0f;
    } else {
        d = d * (1.0f / len);
    }
    const float reach = len - r;
    // A camera nearer than the clearance casts nothing (the cast would run backward).
    float hit = 1.0f;
    // The hit is a fraction of reach. With the camera 10 away, r = 0.5 and a hit at 0.4, the
    // distance settles at 0.5 + 9.5 * 0.4 = 4.3. With nothing in the way the ratio eases back to
    // 1.
    if (reach > 1e-6f && CastSphere(from, d * reach, kChaseCastRadius, mpActivity->hFocusObject, hit)) {
        InterpolateDistanceRatio(hit, dt);
    } else {
        InterpolateDistanceRatio(1.0f, dt);
    }
    if (!(mfDistanceRatio < kChaseRatioKeep)) return;
    const BXVector3 s = d * (r + reach * mfDistanceRatio);
    const BXVector3& z = axes.row[2];
    // Only the parts across the chased object's at axis are drawn in; the depth along it is kept.
    // With at along z, a scale of 0.4 turns (0, 2.5, -10) from the start point into (0, 1, -10).
    pos = from + s - z * (s * z) + z * ((pos - from) * z);
}

void CameraChase::ChasedFrame(BXMatrix3& axes, BXVector3& pos) const {
    if (!ChaseGone(mhChased)) {
        gpAPIGameObj->GetPos(mhChased, nullptr, &axes.row[0], &axes.row[1], &axes.row[2], &pos);
        return;
    }
    // With the chased object gone, the focus object's own frame serves, dropped by kFallbackDrop.
    // If that is not to be had either, the caller's defaults stay.
    if (mpActivity == nullptr || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(mpActivity->hFocusObject, nullptr, &axes.row[0], &axes.row[1], &axes.row[2], &pos);
    pos.y -= kFallbackDrop;
}

void CameraChase::SendToChased(uint32_t message) const {
    if (ChaseGone(mhChased) || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(mhChased, nullptr, message, nullptr);
}

void CameraChase::SendReported(uint32_t message) const {
    if (mpActivity == nullptr || gpAPILogic == nullptr || mpActivity->hManager == kInvalidGameObjHandle) return;
    // Only the set message carries a value, which is 1; the clear message goes out with null data.
    float one = 1.0f;
    gpAPILogic->SendMessage(mpActivity->hManager, nullptr, message, message == kMsg_CameraSetReportedValue ? &one : nullptr);
}

int32_t CameraChase::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_SetFocusTarget:
            // Null data keeps the present handle, and the message still reaches the base class.
            if (data != nullptr) std::memcpy(&mhChased, data, sizeof mhChased);
            break;
        case kMsg_ChaseCameraSetSecondary:
            if (data != nullptr) std::memcpy(&mhSecondary, data, sizeof mhSecondary);
            break;
        case kMsg_RespawnReset:
            mhSecondary = kInvalidGameObjHandle;
            break;
        case kMsg_ChaseCameraSetPOIObject:
            if (data != nullptr) std::memcpy(&mhPoi, data, sizeof mhPoi);
            break;
        case kMsg_ChaseCameraSetTransitionTime:
            if (data != nullptr) {
                float time = 0.0f;
                std::memcpy(&time, data, sizeof time);
                // A negative time or one that is not a number is ignored, and the old time stays.
                if (std::isfinite(time) && time >= 0.0f) mfTransitionTime = time;
            }
            break;
        case kMsg_CameraGetPointOfInterest: {
            if (data == nullptr || gpAPIGameObj == nullptr) return 1;
            // The object set for this purpose comes first, then the chased one. If both are gone
            // the caller's vector is not touched, though the message still counts as handled.
            const GameObjHandle from = !ChaseGone(mhPoi) ? mhPoi : mhChased;
            if (!ChaseGone(from)) gpAPIGameObj->GetPos(from, nullptr, nullptr, nullptr, nullptr, static_cast<BXVector3*>(data));
            return 1;
        }
        default:
            break;
    }
    return BaseCameraControllerVK3380::HandleMessage(message, data);
}

void CameraChase::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    SendToChased(kMsg_ChaseCameraStart);
    SendToChased(kMsg_CameraTargetUpdate);
    // A pull-in left from an earlier activation must not show in the first frame, so the ratio is
    // reset before the first placement.
    mfDistanceRatio = 1.0f;
    SendReported(kMsg_CameraSetReportedValue);
    // Places the camera at once instead of leaving it at its old pose until the next update. With
    // dt 0 the ratio cannot move, so this placement is not drawn in.
    UpdateActive(0.0f);
    // Clears any velocity left on the object, which would otherwise carry it away from the pose
    // just set.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

void CameraChase::UpdateActive(float dt) {
    // With the focus object gone, the camera stays where it is.
    if (mpActivity == nullptr || gpAPIGameObj == nullptr || ChaseGone(mpActivity->hFocusObject)) return;
    BXVector3 h;
    gpAPIGameObj->GetPos(mpActivity->hFocusObject, nullptr, nullptr, nullptr, nullptr, &h);
    mvAnchorPos = h;
    // Sent before the chased object's pose is read below, so a move it makes in answer already
    // counts in this frame.
    SendToChased(kMsg_CameraTargetUpdate);
    BXMatrix3 axes(1, 0, 0, 0, 1, 0, 0, 0, 1);
    BXVector3 c;
    ChasedFrame(axes, c);
    const BXVector3& x = axes.row[0];
    const BXVector3& y = axes.row[1];
    const BXVector3& z = axes.row[2];
    // The depth is reversed: it is positive while the focus object is behind the chased one. With
    // the chased object at z = 20 facing +z and the focus object at z = 8, it is 12.
    const BXVector3 o((h - c) * x, (h - c) * y, (c - h) * z);
    // Cleared first, because the lookup may write nothing. Zero offsets put the camera at the
    // focus object, looking at the chased object's position.
    CameraParams params{};
    GetParamsByOffset(o, params);
    // The look offset is added to the chased object's position and the camera offset to the focus
    // object's, both along the chased object's axes.
    const BXVector3 look = c + x * params.vLookOffset.x + y * params.vLookOffset.y + z * params.vLookOffset.z;
    BXVector3 pos = h + x * params.vCamOffset.x + y * params.vCamOffset.y + z * params.vCamOffset.z;
    HandleChaseCollision(pos, axes, dt);
    // The position is set before the look, so that the turn starts from the new place.
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
    mLookMover.SetLookPos(look, y);
    mLookMover.TeleportLook(kGameObjHandle_Self, false);
}

void CameraChase::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    SendReported(kMsg_CameraClearReportedValue);
    SendToChased(kMsg_ChaseCameraStop);
}

void CameraChase::EnterTransition(CamTransition* t) {
    BaseCameraControllerVK3380::EnterTransition(t);
    if (t == nullptr || mpActivity == nullptr || gpAPIGameObj == nullptr) return;
    BXVector3 focus;
    gpAPIGameObj->GetPos(mpActivity->hFocusObject, nullptr, nullptr, nullptr, nullptr, &focus);
    // Keeps the start as an offset from the focus object, split along the source view's own axes,
    // for UpdateTransition to blend.
    mvStartOffset = t->vSourcePos - focus;
    mStartOri = t->SourceOri;
    for (uint32_t i = 0; i < 3; ++i) mafStartLocal[i] = mvStartOffset * mStartOri.row[i];
}

int32_t CameraChase::UpdateTransition(float dt, CamTransition* t) {
    if (t == nullptr || mpActivity == nullptr || gpAPIGameObj == nullptr) return 0;
    mfTransitionElapsed += dt;
    float u = t->fTime > 0.0f ? mfTransitionElapsed / t->fTime : 1.0f;
    // Written as a negation so that a value that is not a number ends the transition as well.
    if (!(u < 1.0f)) u = 1.0f;
    BXMatrix3 ori;
    BXVector3 pos, focus;
    ReadTargetPose(ori, pos);
    // Read anew each frame, so the blend follows a focus object that moves.
    gpAPIGameObj->GetPos(mpActivity->hFocusObject, nullptr, nullptr, nullptr, nullptr, &focus);
    t->ResultOri.Slerp(mStartOri, ori, u);
    const BXVector3 offset = pos - focus;
    BXVector3 result = focus;
    // Blends each local coordinate and lays it out along the blended axes, so the camera swings
    // around the focus object. If both views are 10 behind it in their own axes, the distance
    // stays 10 throughout, while a straight blend between opposite sides would pass through it.
    for (uint32_t i = 0; i < 3; ++i) {
        const float now = offset * ori.row[i];
        result += t->ResultOri.row[i] * (mafStartLocal[i] + (now - mafStartLocal[i]) * u);
    }
    t->vResultPos = result;
    // 1 while the blend is running and 0 once it has reached the target.
    return u < 1.0f ? 1 : 0;
}

void CameraChase::ExitTransition() { BaseCameraControllerVK3380::ExitTransition(); }

GL_LOGIC_FACTORY(CameraChase)
