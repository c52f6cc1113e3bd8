// The web-swing pendulum and the swing-zone lists.
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"

#include <algorithm>
#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameObj/GameObjectTypes.h"

namespace {

// Lengths at or below this count as zero, so WsUnit never divides by a vanishing distance.
constexpr float kWsCoincide = 1.0e-6f;

// Unit vector of d and its length; (0, 0, 1) and 0 when d is (nearly) zero.
float WsUnit(const BXVector3& d, BXVector3& out) {
    const float length = d.Length();
    // An infinite length has to be refused as well: its reciprocal is 0, and infinity times 0
    // would put NaN into the direction. A NaN length already fails the first comparison.
    if (length > kWsCoincide && std::isfinite(length)) {
        out = d * (1.0f / length);
        return length;
    }
    out.Set(0.0f, 0.0f, 1.0f);
    return 0.0f;
}

}  // namespace

// Shared by every helper. Only the slots below the list's count are in use, and each removal keeps
// them packed.
GameObjHandle WebSwingHelper::smhWebSwingZones[WebSwingHelper::kZoneLists][WebSwingHelper::kZonesPerList] = {};
uint32_t WebSwingHelper::smuiWebSwingZonesCount[WebSwingHelper::kZoneLists] = {};

WebSwingHelper::WebSwingHelper() = default;

// Works for either order of the two lengths, because the sign of the span cancels. With A = 10, B
// = 30 and a rope of 15 the result is 5 / 20 = 0.25; with A = 30, B = 10 and a rope of 25 it is -5
// / -20 = 0.25 too.
float WebSwingHelper::GetTuningBlend() const {
    const float span = fRopeLengthB - fRopeLengthA;
    // Written as a negated comparison so that a NaN span also ends here instead of reaching the
    // division.
    if (!(std::fabs(span) > 0.0f) || !std::isfinite(span)) return 0.0f;
    const float u = (fRopeLength - fRopeLengthA) / span;
    // A very small span or the huge default rope length can overflow the quotient. Positive
    // infinity then means fully B; negative infinity and NaN give A.
    if (!std::isfinite(u)) return u > 0.0f ? 1.0f : 0.0f;
    return std::clamp(u, 0.0f, 1.0f);
}

bool WebSwingHelper::GetRopeStart(BXVector3& out) const {
    if (hOwner == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    BUVector3 pos{};
    // Bones are read only from a 3D object. An owner of another type falls back to its object
    // position even when a bone index is set.
    if (uiOwnerBone != kNoBone && gpAPI3dObj != nullptr && gpAPIGameObj->GetType(hOwner, nullptr) == kGOType_3dObj) {
        gpAPI3dObj->BoneGetWorldPos(hOwner, nullptr, uiOwnerBone, nullptr, nullptr, nullptr, &pos);
    } else {
        gpAPIGameObj->GetPos(hOwner, nullptr, nullptr, nullptr, nullptr, &pos);
    }
    out = pos;
    return true;
}

float WebSwingHelper::GetRopeDirection(BXVector3& out, bool webPoint) const {
    BXVector3 start;
    if (!GetRopeStart(start)) {
        out.Set(0.0f, 0.0f, 1.0f);
        return 0.0f;
    }
    return WsUnit((webPoint ? vSecondAnchor : vAnchor) - start, out);
}

bool WebSwingHelper::UpdatePendulum(float dt, BXVector3* out, float speedScale) {
    BXVector3 start;
    if (!GetRopeStart(start) || gpAPIPhysic == nullptr) return false;
    BUVector3 velocity{};
    gpAPIPhysic->GetLinearVelocity(hOwner, nullptr, velocity);
    return StepPendulum(start, velocity, dt, speedScale, out);
}

bool WebSwingHelper::StepPendulum(const BXVector3& ropeStart, const BXVector3& velocity, float dt, float speedScale,
                                  BXVector3* out) {
    // The negated comparisons catch NaN as well. Nothing has been changed yet, so a refused step
    // leaves vRopeCorrection as the previous step stored it.
    if (!(speedScale > 0.0f) || !std::isfinite(speedScale) || !(dt >= 0.0f) || !std::isfinite(dt)) return false;
    BXVector3 d;
    const float length = WsUnit(vAnchor - ropeStart, d);
    // The step works in unscaled speed and multiplies the scale back in at the end. At a scale of
    // 2, a body speed of 30 is treated as 15 against the limits below.
    BXVector3 v = velocity * (1.0f / speedScale);
    // Near rest: slow and the rope within kNearRestAngle of vertical (d.y = cos of that angle).
    bNearRest = (v.SquaredLength() < kNearRestSpeed * kNearRestSpeed && d.y > std::cos(kNearRestAngle)) ? 1 : 0;
    const float u = GetTuningBlend();
    const float pull = bNearRest != 0 ? kNearRestPull : fGravityA * (1.0f - u) + fGravityB * u;
    // The body's velocity still contains the correction added by the last step. It must come off
    // before the projection, since the rope has turned since then and part of the old correction
    // would otherwise be kept as swing speed.
    v = v - vRopeCorrection + vExtraAccel * dt;
    v.y -= pull * dt;
    // Only the motion across the rope is kept.
    v = v - d * (v * d);
    const float speed = v.Length();
    const float limit = fMaxSpeedA * (1.0f - u) + fMaxSpeedB * u;
    // Damping comes before the limit: at speed 30 and dt 0.1 the factor is 0.98, giving 29.4 if
    // the limit allows it. A step over 5 seconds makes the factor negative, which is why the
    // result is held at 0 below.
    const float wanted = std::min((1.0f - kDamping * dt) * speed, limit);
    if (speed > 0.0f && std::isfinite(speed)) {
        v = v * (std::max(wanted, 0.0f) / speed);
    } else {
        v.Set(0.0f, 0.0f, 0.0f);
    }
    // Rope-length correction along the rope, remembered so the next step takes it back out.
    const float error = length - fRopeLength;
    // A positive error means the rope is too long, and a positive c pulls toward the anchor. An
    // error of 0.5 gives 10 at dt 0.02 and 5 at dt 0.1. Both forms agree at kShortStep (1 / 0.05 =
    // 20), and the fixed rate keeps a dt of 0 from dividing by zero.
    float c = dt < kShortStep ? error * kCorrectionRate : error / dt;
    // The default rope length makes the error so large that the product overflows; the sign of the
    // error then picks the capped speed.
    if (!std::isfinite(c)) c = error > 0.0f ? kMaxCorrectionSpeed : -kMaxCorrectionSpeed;
    c = std::clamp(c, -kMaxCorrectionSpeed, skfRopeAdjustSpeed);
    vRopeCorrection = d * c;
    if (out != nullptr) *out = (v + vRopeCorrection) * speedScale;
    return true;
}

bool WebSwingHelper::IsWebSwingPoint(const BXVector3& point) {
    if (gpAPIZone == nullptr) return true;
    const uint32_t count = std::min(smuiWebSwingZonesCount[kNoSwingList], kZonesPerList);
    for (uint32_t i = 0; i < count; ++i) {
        const GameObjHandle zone = smhWebSwingZones[kNoSwingList][i];
        // AddWebSwingZone stores whatever its lookup returns, so a list can hold invalid handles.
        if (zone == kInvalidGameObjHandle) continue;
        if (gpAPIZone->IsPointInZone(zone, nullptr, point)) return false;
    }
    return true;
}

// Neither validity nor duplicates are checked. A zone added twice takes two slots and has to be
// removed twice.
bool WebSwingHelper::AddWebSwingZoneHandle(GameObjHandle hZone, uint32_t uiList) {
    if (uiList >= kZoneLists || smuiWebSwingZonesCount[uiList] >= kZonesPerList) return false;
    smhWebSwingZones[uiList][smuiWebSwingZonesCount[uiList]++] = hZone;
    return true;
}

void WebSwingHelper::AddWebSwingZone(uint32_t uiZoneCRC, uint32_t uiList) {
    if (uiList >= kZoneLists || smuiWebSwingZonesCount[uiList] >= kZonesPerList) return;
    const GameObjHandle zone =
        gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Zone, uiZoneCRC) : kInvalidGameObjHandle;
    AddWebSwingZoneHandle(zone, uiList);
}

namespace {

// Needs index < count. Removing index 1 from a, b, c, d leaves a, d, c, so the order of a list
// means nothing. The fixed true result lets callers return it directly.
bool WsRemoveAt(GameObjHandle* list, uint32_t& count, uint32_t index) {
    --count;
    list[index] = list[count];
    list[count] = kInvalidGameObjHandle;
    return true;
}

bool WsRemoveByCRC(GameObjHandle* list, uint32_t& count, uint32_t crc) {
    if (gpAPIGameObj == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == kInvalidGameObjHandle) continue;
        if (gpAPIGameObj->GetGameObjCRC(list[i], nullptr) == crc) return WsRemoveAt(list, count, i);
    }
    return false;
}

}  // namespace

void WebSwingHelper::RemoveWebSwingZone(uint32_t uiZoneCRC, uint32_t uiList) {
    if (uiList < kZoneLists) {
        WsRemoveByCRC(smhWebSwingZones[uiList], smuiWebSwingZonesCount[uiList], uiZoneCRC);
        return;
    }
    if (!WsRemoveByCRC(smhWebSwingZones[0], smuiWebSwingZonesCount[0], uiZoneCRC)) {
        WsRemoveByCRC(smhWebSwingZones[1], smuiWebSwingZonesCount[1], uiZoneCRC);
    }
}

// At most one entry goes per call, and list 0 is searched first; a handle present in both lists
// needs a second call.
bool WebSwingHelper::RemoveWebSwingZoneHandle(GameObjHandle hZone) {
    for (uint32_t list = 0; list < kZoneLists; ++list) {
        for (uint32_t i = 0; i < smuiWebSwingZonesCount[list]; ++i) {
            if (smhWebSwingZones[list][i] == hZone) return WsRemoveAt(smhWebSwingZones[list], smuiWebSwingZonesCount[list], i);
        }
    }
    return false;
}

uint32_t WebSwingHelper::GetWebSwingZoneCount(uint32_t uiList) {
    return uiList < kZoneLists ? smuiWebSwingZonesCount[uiList] : 0;
}

void WebSwingHelper::ClearWebSwingZones() {
    for (uint32_t list = 0; list < kZoneLists; ++list) {
        for (GameObjHandle& h : smhWebSwingZones[list]) h = kInvalidGameObjHandle;
        smuiWebSwingZonesCount[list] = 0;
    }
}
