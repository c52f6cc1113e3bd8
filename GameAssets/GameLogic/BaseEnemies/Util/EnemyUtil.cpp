// Operations enemies share.
#include "GameAssets/GameLogic/BaseEnemies/Util/EnemyUtil.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"

namespace EnemyUtil {

namespace {

// The pairs run from near to far, each a distance and the delay that belongs to it; the maximum
// distance is always left at 0.
void SetCurve(UpdateFrequencyCurve& c, float d0, float t0, float d1, float t1, float d2, float t2) {
    c.fNearDistance = d0, c.fNearDelay = t0;
    c.fMiddleDistance = d1, c.fMiddleDelay = t1;
    c.fFarDistance = d2, c.fFarDelay = t2;
    c.fMaxDistance = 0.0f;
}

// A clip distance above this was never set.
constexpr float kClipUnset = 1.5e37f;

}  // namespace

// With a clip distance of 100, a visible enemy gets delays of 0.03, 0.1 and 0.5 at distances 50,
// 75 and 100, a hidden one 0.03, 0.2 and 0.5 at 25, 35 and 50. Hidden enemies thus reach the
// longest delay at half the clip distance.
UpdateFrequencyParams ReducedCurves(float clip) {
    UpdateFrequencyParams p;
    SetCurve(p.mVisible, 0.5f * clip, 0.03f, 0.75f * clip, 0.1f, clip, 0.5f);
    SetCurve(p.mHidden, 0.25f * clip, 0.03f, 0.35f * clip, 0.2f, 0.5f * clip, 0.5f);
    return p;
}

// All delays are 0, so the distance makes no difference to the rate.
UpdateFrequencyParams FullRateCurves() {
    UpdateFrequencyParams p;
    SetCurve(p.mVisible, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f);
    SetCurve(p.mHidden, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f);
    return p;
}

void EnableUpdateFrequency() {
    if (gpAPILogic == nullptr) return;
    float clip = gpAPI3dObj != nullptr ? gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr) : kClipUnset + 1.0f;
    // The negated comparison also sends a NaN distance to the defaults. They are written to the
    // object as well, so its clipping agrees with the curves built from them.
    if (!(clip <= kClipUnset)) {
        if (gpAPI3dObj != nullptr) {
            gpAPI3dObj->SetFadeDistance(kGameObjHandle_Self, nullptr, EnemyGroupManager::smkfFadeDistance);
            gpAPI3dObj->SetClipDistance(kGameObjHandle_Self, nullptr, EnemyGroupManager::smkfClipDistance);
        }
        clip = EnemyGroupManager::smkfClipDistance;
    }
    gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, ReducedCurves(clip));
}

// Logic and animation are set separately, so one missing API does not keep the other from full
// rate. EnableUpdateFrequency writes the logic's curves alone.
void DisableUpdateFrequency() {
    const UpdateFrequencyParams full = FullRateCurves();
    if (gpAPILogic != nullptr) gpAPILogic->SetUpdateFrequency(kGameObjHandle_Self, nullptr, full);
    if (gpAPIAnimation != nullptr) gpAPIAnimation->UpdateFrequencySetParams(kGameObjHandle_Self, nullptr, full);
}

// True only for an object of group 14 that answers with class 12. The answer is preset to 40, so
// an object that stays silent is no enemy, and classCount matters only when it is 0, which refuses
// everything.
bool IsMyEnemy(GameObjHandle object, uint32_t classCount) {
    constexpr uint32_t kEnemyGroupId = 14, kHostileClass = 12, kNoAnswer = 40;
    if (classCount == 0 || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    if (gpAPIGameObj->GetGroupId(object, nullptr) != kEnemyGroupId) return false;
    uint32_t enemyClass = kNoAnswer;
    gpAPILogic->SendMessage(object, nullptr, kMsg_QueryEnemyClass, &enemyClass);
    return enemyClass == kHostileClass;
}

namespace {

// Bone 255 stands for the object's own position, which is also used when the 3D API is missing.
// With neither API the result is the origin, facing +Z.
BXVector3 BonePos(GameObjHandle object, uint32_t bone, BXVector3* forward) {
    BUVector3 at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (bone != 255 && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(object, nullptr, bone, nullptr, nullptr, &at, &pos);
    } else if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, &at, &pos);
    }
    if (forward != nullptr) *forward = BXVector3(at.x, at.y, at.z);
    return BXVector3(pos.x, pos.y, pos.z);
}

}  // namespace

bool IsTargetVisible(const TargetVisibleParams& p) {
    if (p.hTarget == kInvalidGameObjHandle) return false;
    const BXVector3 from = BonePos(kGameObjHandle_Self, p.uiEyeBone, nullptr), to = BonePos(p.hTarget, p.uiTargetBone, nullptr);
    PSRayIntersectionOut out;
    const uint32_t hits = PhysicUtil::Raycast(from, to - from, p.fRadius, p.auiMasks[0], p.auiMasks[1], kGameObjHandle_Self, out,
                                              p.auiMasks[2], p.auiMasks[3], p.auiMasks[4]);
    // A ray that hits nothing counts as a clear view, as does one whose reported hit is the target
    // itself.
    return hits == 0 || out.hObject == p.hTarget;
}

bool InSightGate(const LineOfSightParams& p, const BXVector3& eye, const BXVector3& forward, const BXVector3& target) {
    const BXVector3 d = target - eye;
    const float s = d.x * d.x + d.y * d.y + d.z * d.z;
    // Inside the near radius the target passes whatever the facing, so it can be noticed from
    // behind.
    if (s < p.fNearRadius * p.fNearRadius) return true;
    // The limit is compared with the squared distance: an fRange of 400 without a factor reaches
    // 20 units, and a factor of 0.25 brings that down to 10.
    const float limit = p.fRangeFactor > 0.0f ? p.fRangeFactor * p.fRange : p.fRange;
    if (!(s < limit)) return false;
    const float len = std::sqrt(s);
    // The fixed direction avoids dividing by zero when eye and target coincide, which gets this
    // far only with a near radius of about zero.
    const BXVector3 n = len < 1e-6f ? BXVector3(0.0f, 0.0f, 1.0f) : BXVector3(d.x / len, d.y / len, d.z / len);
    // For a unit forward vector, 0.3 is the cosine of about 72.5 degrees, so the view cone is some
    // 145 degrees wide.
    return forward.x * n.x + forward.y * n.y + forward.z * n.z >= 0.3f;
}

bool CheckLineOfSight(const LineOfSightParams& p) {
    // This precedes the target test, so ucAlways gives true even for an invalid target.
    if (p.ucAlways != 0) return true;
    if (p.hTarget == kInvalidGameObjHandle) return false;
    BXVector3 forward;
    const BXVector3 eye = BonePos(kGameObjHandle_Self, p.uiEyeBone, &forward);
    // The distance and angle gate runs first to spare the raycast for targets it already rules
    // out.
    if (!InSightGate(p, eye, forward, BonePos(p.hTarget, p.uiTargetBone, nullptr))) return false;
    TargetVisibleParams ray;
    ray.hTarget = p.hTarget;
    ray.uiEyeBone = p.uiEyeBone;
    ray.uiTargetBone = p.uiTargetBone;
    ray.fRadius = p.fRayRadius;
    return IsTargetVisible(ray);
}

// Returns the index of the chosen candidate, or -1 when none qualifies. World queries go through
// the probe, so the scoring itself needs no engine API.
int32_t ChoosePerch(const BestPerchPointParams& p, const BXVector3& target, const PerchCandidate* candidates,
                    uint32_t count, PerchProbe& probe) {
    constexpr uint32_t kMaxRays = 3;
    // Zero would be divided by below, so 1 takes its place.
    const float radius = p.fSearchRadius != 0.0f ? p.fSearchRadius : 1.0f;
    const float height = p.fHeightNormaliser != 0.0f ? p.fHeightNormaliser : 1.0f;
    float best = -3.0e37f;
    int32_t chosen = -1;
    uint32_t rays = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PerchCandidate& c = candidates[i];
        const BXVector3 d = c.vPos - target;
        // Closeness, height above the target and being in view add up. With radius 20 and height
        // 10, a perch 6 units aside and 8 above is 10 away and scores 1 - 0.5 + 0.8 = 1.3, or 2.3
        // in view.
        const float score = 1.0f - std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / radius + d.y / height + (c.bInView ? 1.0f : 0.0f);
        // Equal scores go to the later candidate. When randomising, an odd number lets a lower
        // score through, and if that perch is chosen, best drops to its score for the candidates
        // that follow.
        if (!(score >= best) && !(p.ucRandomise != 0 && (probe.Rand() & 1u) != 0)) continue;
        // The minimum distance is horizontal only, so a perch straight above the target is too
        // close at any height.
        if (d.x * d.x + d.z * d.z < p.fMinDistance * p.fMinDistance || probe.IsReserved(c.hPerch)) continue;
        if (p.ucRayCheck != 0) {
            // The counter rises before the test, so the third candidate to get here ends the
            // search without a ray and the choice made so far stands.
            if (++rays >= kMaxRays) break;
            // The ray starts 2 units above the perch point.
            if (!probe.IsLineClear(c.vPos + BXVector3(0.0f, 2.0f, 0.0f), target, c.hPerch, p.hTarget)) continue;
        }
        chosen = int32_t(i);
        best = score;
    }
    return chosen;
}

namespace {

class WorldPerchProbe final : public PerchProbe {
public:
    bool IsReserved(GameObjHandle perch) override {
        GameObjHandle holder = kInvalidGameObjHandle;
        // A perch that does not answer leaves the handle invalid and counts as free.
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(perch, nullptr, kMsg_GetWebZipNodeUser, &holder);
        return holder != kInvalidGameObjHandle;
    }
    bool IsLineClear(const BXVector3& from, const BXVector3& to, GameObjHandle perch, GameObjHandle target) override {
        PSRayIntersectionOut out;
        const uint32_t hits = PhysicUtil::Raycast(from, to - from, 0.0f, 0x02000001u, 0x02000001u, perch, out, 0x41u);
        return hits == 0 || out.hObject == target;
    }
    // Without the utility API the number is always even, so ChoosePerch never takes a lower score
    // by chance.
    uint32_t Rand() override { return gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u; }
};

}  // namespace

GameObjHandle GetBestPerchPoint(const BestPerchPointParams& p, GameObjHandle zone) {
    constexpr uint32_t kPerchGroup = 20, kMaxCandidates = 64;
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    const BXVector3 self = BonePos(kGameObjHandle_Self, 255, nullptr);
    // Distances, heights and rays are measured to a point half a unit above the target's position.
    const BXVector3 target = BonePos(p.hTarget, 255, nullptr) + BXVector3(0.0f, 0.5f, 0.0f);
    GameObjHandle current = kInvalidGameObjHandle;
    gpAPILogic->SendMessage(p.hTarget, nullptr, kMsg_GetCurrentAnchor, &current);

    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // Only universes 0 and 1 have their camera looked up; for others both handles stay invalid.
    const GameObjHandle holder = u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
    const GameObjHandle lens = u < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(u)) : kInvalidGameObjHandle;

    GetObjParams query;
    query.muiFlags = kGetObj_InsideRadius | kGetObj_Identifier | 0x3u;
    query.muiIdentifier = kPerchGroup;
    // This moves only the area searched; ChoosePerch still scores each perch against the target.
    const BXVector3 centre = p.ucCentreOnSelf != 0 ? self : target;
    query.mvPoint = BUVector3(centre.x, centre.y, centre.z);
    query.mfRadius = p.fSearchRadius;
    PerchCandidate candidates[kMaxCandidates];
    uint32_t count = 0;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(0x80000002u, &query); h != kInvalidGameObjHandle && count < kMaxCandidates;
         h = gpAPIGameObj->GetGameObj(0x80000003u, &query)) {
        // The anchor the target is using now is passed over, as is the caller's excluded perch.
        // Skipped perches do not use up any of the 64 places.
        if (h == current || h == p.hExcluded) continue;
        AnchorParams info;  // its kind preset to 2 (taken) for a perch that does not answer
        gpAPILogic->SendMessage(h, nullptr, kMsg_GetNodeParamData, &info);
        if (info.ucKind != 0 || info.hLinkedObj != kInvalidGameObjHandle || info.uiFirstMode == 1) continue;
        // Without a zone there is no such limit, but a zone given while the zone API is missing
        // rejects every perch.
        if (zone != kInvalidGameObjHandle && (gpAPIZone == nullptr || !gpAPIZone->IsObjInZone(zone, nullptr, h, nullptr))) continue;
        PerchCandidate& c = candidates[count++];
        c.hPerch = h;
        c.vPos = BonePos(h, 255, nullptr);
        c.bInView = MathUtil::IsInFrustum(holder, lens, c.vPos);
    }
    WorldPerchProbe probe;
    const int32_t i = ChoosePerch(p, target, candidates, count, probe);
    return i < 0 ? kInvalidGameObjHandle : candidates[i].hPerch;
}

}  // namespace EnemyUtil
