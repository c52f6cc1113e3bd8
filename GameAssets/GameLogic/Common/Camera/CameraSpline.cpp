// The key-framed spline camera.
#include "GameAssets/GameLogic/Common/Camera/CameraSpline.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Computes a camera pose from how far along a spline the anchor has come. UpdateInfo finds the
// spline and the anchor and loads two key arrays owned by this object. Each UpdateActive turns the
// anchor's nearest spline point into a distance, shifts that point within the strafe limits, and
// adds the offset and orientation blended from the camera keys. KeyAt picks the keys and the
// weight for both arrays, so both depend on their distances being in ascending order, which
// KeptCounts checks at load. SendReported tells the camera manager when the camera becomes active
// and when it stops.
constexpr uint32_t kSplineObjType = 263;
constexpr uint32_t kSplineAnyType = 264;
constexpr uint32_t kSplineNone = 0xFFFFFFFFu;

// Little-endian reads of the key data (bounds checked before).
uint32_t SplineU32(const uint8_t* p) { return CMReadLe32(p); }
float SplineF32(const uint8_t* p) { return CMReadLeF32(p); }
BXVector3 SplineVec(const uint8_t* p) { return BXVector3(CMReadLeVec3(p)); }

}  // namespace

// Null arrays with zero counts let the first LoadKeys call UnloadBin without a special case;
// miLastKey at -1 means no key has been reached yet.
CameraSpline::CameraSpline(void* paramData)
    : BaseCameraControllerVK3380(paramData),
      mhSpline(kInvalidGameObjHandle),
      mfSmoothing(0.0f),
      mWantedOri(1, 0, 0, 0, 1, 0, 0, 0, 1),
      mpCameraKeys(nullptr),
      muiCameraKeyCount(0),
      mpStrafeKeys(nullptr),
      muiStrafeKeyCount(0),
      mfLastDistance(0.0f),
      miLastKey(-1) {}

CameraSpline::~CameraSpline() { UnloadBin(); }

void CameraSpline::Init() { UpdateInfo(); }

int32_t CameraSpline::HandleMessage(uint32_t message, void* data) { return BaseCameraControllerVK3380::HandleMessage(message, data); }

// The parameter block (CameraSplineArgs) after the shared controller fields: spline CRC at 80,
// key resource CRC at 84, smoothing at 88, anchor CRC at 92, no reported value at 96.
void CameraSpline::UpdateInfo() {
    BaseCameraControllerVK3380::UpdateInfo();
    const camparams::Reader params(GetParamData());
    const uint32_t spline = params.U32(80, kSplineNone);
    mhSpline = spline != kSplineNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kSplineObjType, spline)
                                                              : kInvalidGameObjHandle;
    mfSmoothing = movecam::Finite(params.F32(88, 0.0f));
    const uint32_t keys = params.U32(84, kSplineNone);
    // LoadBin is called even with an invalid handle, because that is what drops the keys of an
    // earlier setup.
    LoadBin(keys != kSplineNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kKeyResourceType, keys)
                                                            : kInvalidResourceHandle);
    const uint32_t anchor = params.U32(92, kSplineNone);
    mhAnchor = anchor == kSplineNone ? movecam::ControlledPlayer()
                                     : (gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kSplineAnyType, anchor)
                                                                : kInvalidGameObjHandle);
}

// The counts are cleared together with the pointers, since later code tests the counts, not the
// pointers, before it reads a key.
void CameraSpline::UnloadBin() {
    if (mpCameraKeys != nullptr) DataUtil::MemFree(mpCameraKeys);
    if (mpStrafeKeys != nullptr) DataUtil::MemFree(mpStrafeKeys);
    mpCameraKeys = nullptr;
    mpStrafeKeys = nullptr;
    muiCameraKeyCount = muiStrafeKeyCount = 0;
}

void CameraSpline::LoadBin(ResourceHandle resource) {
    unsigned size = 0;
    const void* data = resource != kInvalidResourceHandle && gpAPIResource != nullptr ? gpAPIResource->GetBinaryData(resource, &size)
                                                                                      : nullptr;
    // A missing resource goes on as null with size 0, which leaves the camera without keys.
    LoadKeys(static_cast<const uint8_t*>(data), data != nullptr ? uint32_t(size) : 0);
}

// The layout is a count, that many 52-byte camera keys, a second count, then 32-byte strafe keys.
// Two camera keys and one strafe key need 4 + 104 + 4 + 32 = 144 bytes. The sums are done in 64
// bits so that a huge count cannot wrap around and pass the size test.
void CameraSpline::KeptCounts(const uint8_t* data, uint32_t size, uint32_t& cameraKeys, uint32_t& strafeKeys) {
    uint64_t n = data != nullptr && size >= 4 ? SplineU32(data) : 0;
    if (n != 0 && uint64_t(size) < 8 + CameraSplineKey::kBytes * n) n = 0;
    const uint64_t strafeAt = 4 + CameraSplineKey::kBytes * n;
    uint64_t m = data != nullptr && uint64_t(size) >= strafeAt + 4 ? SplineU32(data + strafeAt) : 0;
    if (m != 0 && uint64_t(size) < 8 + CameraSplineKey::kBytes * n + CameraSplineStrafeKey::kBytes * m) m = 0;
    // Distances must be finite and ascending; equal neighbours take the later key.
    float last = -3.4e38f;
    for (uint64_t i = 0; i < n; ++i) {
        const float d = SplineF32(data + 4 + CameraSplineKey::kBytes * i);
        // One distance that is not finite or is lower than the one before it rejects the whole
        // array, and setting the count to 0 also ends the loop.
        if (!std::isfinite(d) || d < last) n = 0;
        last = d;
    }
    last = -3.4e38f;
    for (uint64_t i = 0; i < m; ++i) {
        const float d = SplineF32(data + strafeAt + 4 + CameraSplineStrafeKey::kBytes * i);
        if (!std::isfinite(d) || d < last) m = 0;
        last = d;
    }
    cameraKeys = uint32_t(n);
    strafeKeys = uint32_t(m);
}

// Old keys are freed before the new ones are read, so a reload replaces them. Each count is set
// only after its array has been allocated and filled; a failed allocation therefore leaves that
// count at 0.
void CameraSpline::LoadKeys(const uint8_t* data, uint32_t size) {
    UnloadBin();
    uint32_t n = 0, m = 0;
    KeptCounts(data, size, n, m);
    const uint64_t strafeAt = 4 + uint64_t(CameraSplineKey::kBytes) * n;
    if (n != 0) {
        mpCameraKeys = static_cast<CameraSplineKey*>(DataUtil::MemAlloc(uint32_t(sizeof(CameraSplineKey) * n), kMemAlloc_Heap));
        if (mpCameraKeys != nullptr) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* k = data + 4 + CameraSplineKey::kBytes * i;
                // MemAlloc returns raw memory, so each key is constructed in place before its
                // fields are assigned. Reading field by field keeps the resource layout apart from
                // the struct's layout in memory: distance at 0, offset at 4, rows at 16, 28 and
                // 40.
                CameraSplineKey* key = new (&mpCameraKeys[i]) CameraSplineKey;
                key->fDistance = SplineF32(k);
                key->vOffset = SplineVec(k + 4);
                key->Ori = BXMatrix3(SplineVec(k + 16), SplineVec(k + 28), SplineVec(k + 40));
            }
            muiCameraKeyCount = n;
        }
    }
    if (m != 0) {
        mpStrafeKeys =
            static_cast<CameraSplineStrafeKey*>(DataUtil::MemAlloc(uint32_t(sizeof(CameraSplineStrafeKey) * m), kMemAlloc_Heap));
        if (mpStrafeKeys != nullptr) {
            for (uint32_t i = 0; i < m; ++i) {
                const uint8_t* k = data + strafeAt + 4 + CameraSplineStrafeKey::kBytes * i;
                CameraSplineStrafeKey* key = new (&mpStrafeKeys[i]) CameraSplineStrafeKey;
                key->fDistance = SplineF32(k);
                key->vUp = SplineVec(k + 4);
                key->fMinX = SplineF32(k + 16), key->fMinY = SplineF32(k + 20);
                key->fMaxX = SplineF32(k + 24), key->fMaxY = SplineF32(k + 28);
            }
            muiStrafeKeyCount = m;
        }
    }
    // New keys start the key log from the beginning again.
    miLastKey = -1;
    VK_LOG("camera", "F%u %s keys %u %u", camlog::Frame(), camlog::Name(mhSelf).szText, muiCameraKeyCount, muiStrafeKeyCount);
}

// A nonzero value at byte 96 turns the reports off. The set message carries 1.0, the clear message
// no data, and the manager comes from mpActivity, so nothing is sent without an activity.
void CameraSpline::SendReported(uint32_t message) {
    if (camparams::Reader(GetParamData()).U32(96, 0) != 0 || mpActivity == nullptr || gpAPILogic == nullptr) return;
    float one = 1.0f;
    gpAPILogic->SendMessage(mpActivity->hManager, nullptr, message, message == kMsg_CameraSetReportedValue ? &one : nullptr);
}

void CameraSpline::EnterActive() {
    BaseCameraControllerVK3380::EnterActive();
    SendReported(kMsg_CameraSetReportedValue);
}

void CameraSpline::ExitActive() {
    BaseCameraControllerVK3380::ExitActive();
    SendReported(kMsg_CameraClearReportedValue);
}

void CameraSpline::OnUnregistered() {
    BaseCameraControllerVK3380::OnUnregistered();
    SendReported(kMsg_CameraClearReportedValue);
}

// Returns 0 at or before the first key and `count` past the last, both with u = 0; callers then
// hold the end key. For keys at 0, 10 and 20 and s = 14 it returns 2 with t = 0.4, which the
// smoothing turns into u.
template <class Key>
uint32_t CameraSpline::KeyAt(const Key* keys, uint32_t count, float s, float& u) const {
    uint32_t i = 0;
    while (i < count && keys[i].fDistance < s) ++i;
    u = 0.0f;
    if (i == 0 || i == count) return i;
    const float span = keys[i].fDistance - keys[i - 1].fDistance;
    float t = span > 0.0f ? (s - keys[i - 1].fDistance) / span : 1.0f;
    t = MathUtil::Clamp(t, 0.0f, 1.0f);
    u = MathUtil::DoLinearSmoothing(t, mfSmoothing);
    return i;
}

// Needs at least one camera key. Offsets are added as stored, without being turned into the
// spline's or the anchor's axes: (0, 2, -4) and (0, 4, -4) at u = 0.5 give (0, 3, -4).
void CameraSpline::GetWantedCamPos(const BXVector3& reference, float s, BXVector3& position, BXMatrix3& ori) const {
    float u = 0.0f;
    const uint32_t i = KeyAt(mpCameraKeys, muiCameraKeyCount, s, u);
    if (i == 0 || i == muiCameraKeyCount) {
        const CameraSplineKey& k = mpCameraKeys[i == 0 ? 0 : muiCameraKeyCount - 1];
        position = reference + k.vOffset;
        ori = k.Ori;
        return;
    }
    const CameraSplineKey &a = mpCameraKeys[i - 1], &b = mpCameraKeys[i];
    position = reference + a.vOffset + (b.vOffset - a.vOffset) * u;
    camview::SlerpLevel(ori, a.Ori, b.Ori, u);
}

// Builds the strafe frame from the key's up vector and the spline's direction at `distance`. The
// direction starts as Z, so the frame is defined even without a spline.
void CameraSpline::StrafeAxes(const CameraSplineStrafeKey& key, float distance, BXMatrix3& axes) const {
    BUVector3 pos, dir(0.0f, 0.0f, 1.0f);
    if (gpAPIBSpline != nullptr && mhSpline != kInvalidGameObjHandle) gpAPIBSpline->GetPosAtDistance(mhSpline, nullptr, distance, &pos, &dir, nullptr);
    axes.FromUpAndWantedAt(key.vUp, BXVector3(dir.x, dir.y, dir.z));
}

// Needs at least one strafe key. Between two keys the limits are blended linearly and the frames
// built at both keys are interpolated; the spline's direction at `s` itself is not used.
void CameraSpline::GetWantedStrafe(float s, BXMatrix3& axes, BXVector2& minimum, BXVector2& maximum) const {
    float u = 0.0f;
    const uint32_t i = KeyAt(mpStrafeKeys, muiStrafeKeyCount, s, u);
    if (i == 0 || i == muiStrafeKeyCount) {
        const CameraSplineStrafeKey& k = mpStrafeKeys[i == 0 ? 0 : muiStrafeKeyCount - 1];
        StrafeAxes(k, k.fDistance, axes);
        minimum = BXVector2(k.fMinX, k.fMinY);
        maximum = BXVector2(k.fMaxX, k.fMaxY);
        return;
    }
    const CameraSplineStrafeKey &a = mpStrafeKeys[i - 1], &b = mpStrafeKeys[i];
    minimum = BXVector2(a.fMinX + (b.fMinX - a.fMinX) * u, a.fMinY + (b.fMinY - a.fMinY) * u);
    maximum = BXVector2(a.fMaxX + (b.fMaxX - a.fMaxX) * u, a.fMaxY + (b.fMaxY - a.fMaxY) * u);
    const float length = gpAPIBSpline != nullptr ? gpAPIBSpline->GetLength(mhSpline, nullptr) : 0.0f;
    BXMatrix3 axesA, axesB;
    // Capping at 99% of the length samples the direction just before the end of the spline: a key
    // at 50 on a spline of length 50 is read at 49.5.
    StrafeAxes(a, std::fmin(a.fDistance, 0.99f * length), axesA);
    StrafeAxes(b, std::fmin(b.fDistance, 0.99f * length), axesB);
    axes.Slerp(axesA, axesB, u);
}

void CameraSpline::UpdateWantedPosAndOriCam() {
    BXVector3 a;
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, nullptr, nullptr, &a);
    mvAnchorPos = a;
    const bool usable = mhSpline != kInvalidGameObjHandle && gpAPIBSpline != nullptr && gpAPIBSpline->GetNodeCount(mhSpline, nullptr) >= 2 &&
                        gpAPIBSpline->GetLength(mhSpline, nullptr) > 0.0f;
    // Without a usable spline the wanted pose is the anchor's position with identity axes.
    if (!usable) {
        mvWantedPos = a;
        mWantedOri = BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
        return;
    }
    BUVector3 nearest, dir;
    float f = gpAPIBSpline->GetNearestPoint(mhSpline, nullptr, 0, a, &nearest, &dir);
    f = std::isfinite(f) ? MathUtil::Clamp(f, 0.0f, 1.0f) : 0.0f;
    // The nearest point comes back as a fraction of the spline, while keys are stored by distance:
    // 0.25 on a length of 80 gives 20. A fraction that is not finite counts as the start.
    const float s = f * gpAPIBSpline->GetLength(mhSpline, nullptr);
    mfLastDistance = s;
    BXVector3 n(nearest.x, nearest.y, nearest.z);
    if (muiStrafeKeyCount != 0) {
        BXMatrix3 axes;
        BXVector2 lo, hi;
        GetWantedStrafe(s, axes, lo, hi);
        const BXVector3 d = a - n;
        // The anchor's offset from the spline is measured along the first two strafe axes and
        // clamped. With limits of -2 to 2, an anchor 3 to the side moves the reference point by 2.
        // The third axis is left out, so the point does not shift that way.
        const float x = MathUtil::Clamp(d * axes.row[0], lo.x, hi.x), y = MathUtil::Clamp(d * axes.row[1], lo.y, hi.y);
        n += axes.row[0] * x + axes.row[1] * y;
    }
    // This check keeps GetWantedCamPos from reading a key out of an empty array.
    if (muiCameraKeyCount == 0) {
        mvWantedPos = a;
        mWantedOri = BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
        return;
    }
    // The key the reference distance reached first (logged once per key, in order).
    for (int32_t k = miLastKey + 1; k < int32_t(muiCameraKeyCount) && mpCameraKeys[k].fDistance <= s; ++k) {
        VK_LOG("camera", "F%u %s key %d s %.2f", camlog::Frame(), camlog::Name(mhSelf).szText, k, double(s));
        // The index only grows until LoadKeys resets it, so going back along the spline logs
        // nothing again.
        miLastKey = k;
    }
    GetWantedCamPos(n, s, mvWantedPos, mWantedOri);
}

// The frame time is unused: the pose follows from the anchor's position in this frame, and
// mfSmoothing shapes the blend over distance, not over time. The first read stores the anchor's
// second axis in mvPoiOffset.
void CameraSpline::UpdateActive(float) {
    if (mhAnchor != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(mhAnchor, nullptr, nullptr, &mvPoiOffset, nullptr, nullptr);
    UpdateWantedPosAndOriCam();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mWantedOri.row[1], &mWantedOri.row[2], &mvWantedPos);
}

GL_LOGIC_FACTORY(CameraSpline)
