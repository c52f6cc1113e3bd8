// The hero's limb IK: the two-bone solve of a leg or an arm toward a target with its pole, the
// foot turned toward the ground's normal, and the drivers on the ground (run and landing), on a
// ledge and on a crawl surface, with the crawl's limb targets.
#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "Platform/Os/Log.h"

namespace {

// Bends the hero's legs and arms so that feet and hands meet the surface, by writing world
// orientations onto the animated skeleton. A driver for running, ledges or crawling collects the
// limb targets and the animated foot orientations, adjusts the pelvis, then solves limb by limb
// and finally sets the feet. That order matters: a bone turned higher up carries its children
// along, so foot orientations are saved beforehand and joint positions are read again between
// turns. Smoothed foot normals persist in mavFootNormal, and the remaining miss of a solved limb
// goes to mafIKError.
constexpr float kIKPi = 3.1415927f;
// Angles up to this are left alone when the foot normal is smoothed, the crawl bones are tilted
// and the constraint axes are aligned.
constexpr float kOneDegree = 0.017453292f;

// Scales to unit length, or answers the fallback when the vector is too short or not finite, so
// callers never divide by zero.
BXVector3 IKUnit(const BXVector3& v, const BXVector3& fallback) {
    const float l = v.Length();
    return l > 1e-6f && std::isfinite(l) ? v * (1.0f / l) : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The solve

bool BaseHeroVK::SolveTwoBone(const BXVector3& R, const BXVector3& M, const BXVector3& E, const BXVector3& T,
                              const BXVector3& P, BXVector3* upperDir, BXVector3* lowerDir, BXVector3* middle) {
    BXVector3 D = T - R;
    const float a = (M - R).Length(), b = (E - M).Length(), d = D.Length();
    // A target at the root or a pole on the limb's line gives no bend plane: no solve.
    if (!(d > 1e-6f) || !(a > 1e-6f) || !std::isfinite(d)) return false;
    D = D * (1.0f / d);
    const BXVector3 cross = (P - R).Cross(D);
    if (!(cross.Length() > 1e-6f)) return false;
    const BXVector3 bendAxis = cross * (1.0f / cross.Length());
    float bend = 0.0f;
    // Law of cosines for the angle at the root. With a = b = 1 and d = 1 the cosine is 0.5, a bend
    // of 60 degrees. A target at or beyond a + b keeps bend 0, a straight limb that falls short.
    // The clamp covers targets too close to reach: a = 2, b = 1, d = 0.5 gives 1.625, cut to 1.
    if (d < a + b) bend = std::acos(std::fmax(-1.0f, std::fmin(1.0f, (a * a + d * d - b * b) / (2.0f * a * d))));
    BXVector3 upper = D;
    upper.Rotate(bendAxis, bend);
    const BXVector3 mid = R + upper * a;
    if (upperDir != nullptr) *upperDir = upper;
    if (middle != nullptr) *middle = mid;
    if (lowerDir != nullptr) *lowerDir = IKUnit(T - mid, upper);
    return true;
}

// Weight of the landing pole, falling from 1 at the clip's start to 0 at its end, fast at first: a
// quarter through it is 0.5625, halfway 0.25. An unusable duration gives 0, which leaves the
// knee's own pole.
float BaseHeroVK::LandingPoleWeight(float time, float duration) {
    if (!(duration > 0.0f) || !std::isfinite(duration)) return 0.0f;
    const float p = std::fmax(0.0f, std::fmin(1.0f, time / duration));
    return (1.0f - p) * (1.0f - p);
}

namespace {

// Turns a bone's world axes by the shortest arc taking `from` onto `to` (both unit) and writes
// them back; the bone keeps its twist about the segment.
void IKTurnBone(uint32_t bone, const BXVector3& from, const BXVector3& to) {
    const float angle = MathUtil::Get3DVectorAngle(from, to);
    if (!(angle > 1e-6f) || !std::isfinite(angle)) return;
    // Opposite directions have a zero cross product, so any axis perpendicular to the bone serves
    // for the half turn.
    const BXVector3 k = IKUnit(from.Cross(to), MathUtil::GetPerpendicularAxis(from));
    const float c = std::cos(angle), s = std::sin(angle);
    // Rodrigues' turn about k, the sense that takes `from` onto `to`.
    auto turn = [&k, c, s](const BXVector3& v) { return v * c + k.Cross(v) * s + k * ((k * v) * (1.0f - c)); };
    BUVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &side, &up, &at, nullptr);
    const BUVector3 u2 = turn(BXVector3(up)), a2 = turn(BXVector3(at));
    gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, bone, &u2, &a2, nullptr);
}

// Writes one limb's solve to its root and middle bones and answers the end's distance to the
// target (-1: not solved). Each bone is turned from its animated direction onto the solved
// one, so the solve holds whatever axis of the skeleton's bones runs along the segment.
float IKSolveLimb(BaseHeroVK& hero, const uint32_t* entries, const BXVector3& target, const BXVector3& pole) {
    if (gpAPI3dObj == nullptr) return -1.0f;
    const uint32_t end = hero.GetBone(entries[0]), mid = hero.GetBone(entries[1]), root = hero.GetBone(entries[2]);
    if (end == BaseHeroVK::kNoBone || mid == BaseHeroVK::kNoBone || root == BaseHeroVK::kNoBone) return -1.0f;
    BUVector3 E, M, R;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, end, nullptr, nullptr, nullptr, &E);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, mid, nullptr, nullptr, nullptr, &M);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, root, nullptr, nullptr, nullptr, &R);
    BXVector3 upper, lower, middle;
    if (!BaseHeroVK::SolveTwoBone(R, M, E, target, pole, &upper, &lower, &middle)) return -1.0f;
    IKTurnBone(root, IKUnit(BXVector3(M) - BXVector3(R), upper), upper);
    // Turning the root has moved the middle and end bones, so their positions are read again
    // before the second turn.
    BUVector3 M2 = M, E2 = E;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, mid, nullptr, nullptr, nullptr, &M2);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, end, nullptr, nullptr, nullptr, &E2);
    const BXVector3 now = IKUnit(BXVector3(E2) - BXVector3(M2), lower);
    // Aims from where the middle joint really is now, not along the solved lower direction, so a
    // small error in the root's turn is not carried to the tip.
    IKTurnBone(mid, now, IKUnit(target - BXVector3(M2), now));
    BUVector3 E3 = E2;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, end, nullptr, nullptr, nullptr, &E3);
    return (BXVector3(E3) - target).Length();
}

}  // namespace

// Solves one leg toward its target. Without a pole from the caller, one is taken from the animated
// knee. If the knee bone or the API is absent, the old error value stays.
void BaseHeroVK::UpdateIKLegOri(uint32_t leg, const BXVector3& target, const BXVector3* pole, float poleWeight) {
    leg = leg != 0 ? 1 : 0;
    const uint32_t* entries = &smuiIKLegBones[leg * 3];
    const uint32_t knee = GetBone(entries[1]);
    if (knee == kNoBone || gpAPI3dObj == nullptr) return;
    BUVector3 kneeAt(0.0f, 0.0f, 1.0f), kneePos;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, knee, nullptr, nullptr, &kneeAt, &kneePos);
    // Four units from the knee, against its own at axis: distant enough for a steady bend plane,
    // and tied to the animated pose.
    BXVector3 polePoint = BXVector3(kneePos) - BXVector3(kneeAt) * 4.0f;
    // A weight below 1 blends the two points: 0.25 takes a quarter of the caller's pole and three
    // quarters of the knee's. At 1 the caller's pole is used exactly.
    if (pole != nullptr) polePoint = poleWeight >= 1.0f ? *pole : polePoint * (1.0f - poleWeight) + *pole * poleWeight;
    mafIKError[leg] = IKSolveLimb(*this, entries, target, polePoint);
}

// The arm's counterpart of the leg solve. Its default pole uses the hand's at axis from the
// elbow's position, and there is no blending. Arm errors sit behind the two leg errors, at indices
// 2 and 3.
void BaseHeroVK::UpdateIKArmOri(uint32_t arm, const BXVector3& target, const BXVector3* pole) {
    arm = arm != 0 ? 1 : 0;
    const uint32_t* entries = &smuiIKArmBones[arm * 3];
    const uint32_t hand = GetBone(entries[0]), elbow = GetBone(entries[1]);
    if (hand == kNoBone || elbow == kNoBone || gpAPI3dObj == nullptr) return;
    BUVector3 handAt(0.0f, 0.0f, 1.0f), elbowPos;
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, hand, nullptr, nullptr, &handAt, nullptr);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, elbow, nullptr, nullptr, nullptr, &elbowPos);
    const BXVector3 polePoint = pole != nullptr ? *pole : BXVector3(elbowPos) - BXVector3(handAt) * 4.0f;
    mafIKError[2 + arm] = IKSolveLimb(*this, entries, target, polePoint);
}

// Tilts a foot to the surface normal, starting from the orientation saved before the leg was
// solved. A step of 0 takes the normal at once and leaves the smoothed one unchanged; otherwise
// the smoothed normal follows it over several frames.
void BaseHeroVK::UpdateIKFeetOri(float step, uint32_t leg, const BXVector3& normal, const BXMatrix3& footOri,
                                 const BXVector3& up) {
    leg = leg != 0 ? 1 : 0;
    BXVector3 t = IKUnit(normal, up);
    if (step != 0.0f) {
        BXVector3& smoothed = mavFootNormal[leg];
        const float angle = MathUtil::Get3DVectorAngle(t, smoothed);
        if (angle > kOneDegree) {
            const float turn = MathUtil::DoLinearInterpolation(angle * kIKPi, 0.0f, angle, step);
            smoothed.Rotate(IKUnit(smoothed.Cross(t), MathUtil::GetPerpendicularAxis(smoothed)), turn);
            // Repeated small turns would let the length drift, and the dot product with up below
            // needs a unit vector.
            smoothed = IKUnit(smoothed, t);
        }
        t = smoothed;
    }
    BXMatrix3 ori = footOri;
    // 0.99 is the cosine of about 8 degrees. Below that slope the foot keeps its animated
    // orientation.
    if (t * up < 0.99f) {
        const BXVector3 axis = IKUnit(up.Cross(t), MathUtil::GetPerpendicularAxis(up));
        const float angle = MathUtil::Get3DVectorAngle(up, t);
        // Turning all three rows by the same arc that takes up onto the normal keeps the foot's
        // heading and its axes at right angles.
        for (BXVector3& row : ori.row) row.Rotate(axis, angle);
    }
    const uint32_t foot = GetBone(smuiIKLegBones[leg * 3]);
    // Tested this late so that the smoothed normal still advances when the foot bone is absent.
    if (foot == kNoBone || gpAPI3dObj == nullptr) return;
    const BUVector3 u = ori.row[1], a = ori.row[2];
    gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, foot, &u, &a, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drivers

namespace {

// Reads a bone's world axes as rows side, up and at; identity stands for a bone the model does not
// have.
BXMatrix3 IKBoneOri(BaseHeroVK& hero, uint32_t entry) {
    BXMatrix3 m(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t bone = hero.GetBone(entry);
    if (bone == BaseHeroVK::kNoBone || gpAPI3dObj == nullptr) return m;
    BUVector3 s(1.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), a(0.0f, 0.0f, 1.0f);
    gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, bone, &s, &u, &a, nullptr);
    return BXMatrix3(s, u, a);
}

}  // namespace

void BaseHeroVK::UpdateRunIK(float dt) {
    const BXVector3 N = GetEvaluatedFloorNormal(0.5f);
    BXVector3 at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, &pos);
    BXVector3 F(at.x, 0.0f, at.z);
    F = IKUnit(F, BXVector3(0.0f, 0.0f, 1.0f));
    // Both must be Land, so the landing pole is not used while the hero blends into or out of that
    // state.
    const bool landing = GetCurrentState(0) == kHeroState_Land && GetNextState(0) == kHeroState_Land;
    BXVector3 targets[2], normals[2], poles[2];
    BXMatrix3 feet[2];
    bool any = false;
    for (uint32_t leg = 0; leg < 2; ++leg) {
        // The call stands left of the || on purpose: the other way round, a hit on the first leg
        // would skip the second and leave its target unset.
        any = GetRunLegPosAndNormal(leg, N, targets[leg], normals[leg]) || any;
        feet[leg] = IKBoneOri(*this, smuiIKLegBones[leg * 3]);
        if (landing) {
            BXVector3 p = IKBonePos(smuiIKLegBones[leg * 3 + 1], pos) - pos;
            const float height = p.y;
            p.y = 0.0f;
            // Mirrors a knee that lies behind the hero to the front. With F along +Z, an offset of
            // (0.3, 0, -0.2) has a dot of -0.2 and becomes (0.3, 0, 0.2).
            if (p * F < 0.0f) p += F * (-2.0f * (p * F));
            // Pushes the pole two units out horizontally; the knee's height is put back below, so
            // the pole stays level with the knee.
            p = IKUnit(p, F) * 2.0f;
            poles[leg] = p + pos;
            poles[leg].y = pos.y + height;
        }
    }
    // With no leg target the pelvis update still runs while an offset remains, so the offset is
    // not left frozen when the ground is lost.
    if (any || std::fabs(mfPelvisOffset) > 0.001f) {
        UpdateIKPelvisPos(dt, targets, 16.0f);
        if (any) {
            float weight = 1.0f;
            if (landing) {
                const float t = maAnimTrees[0].GetTime(kNode_Body), d = maAnimTrees[0].GetDuration(kNode_Body);
                weight = LandingPoleWeight(t, d);
            }
            for (uint32_t leg = 0; leg < 2; ++leg) {
                UpdateIKLegOri(leg, targets[leg], landing ? &poles[leg] : nullptr, weight);
                UpdateIKFeetOri(dt, leg, normals[leg], feet[leg], BXVector3(0.0f, 1.0f, 0.0f));
            }
        }
    }
    // Stamps the frame in which this last ran, also when neither leg was solved.
    muiIKFrame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
}

// Targets and foot orientations are gathered before the pelvis is touched, because both would
// shift with it. The feet take their normals unsmoothed, through the step of 0.
void BaseHeroVK::UpdateLedgeRunIK(float dt) {
    BXVector3 targets[2], normals[2];
    BXMatrix3 feet[2];
    for (uint32_t leg = 0; leg < 2; ++leg) {
        GetLedgeRunLegPosAndNormal(leg, targets[leg], normals[leg]);
        feet[leg] = IKBoneOri(*this, smuiIKLegBones[leg * 3]);
    }
    UpdateLedgeRunPelvisPosAndOri();
    UpdateIKPelvisPos(dt, targets, 4.0f);
    for (uint32_t leg = 0; leg < 2; ++leg) {
        UpdateIKLegOri(leg, targets[leg], nullptr, 1.0f);
        UpdateIKFeetOri(0.0f, leg, normals[leg], feet[leg], BXVector3(0.0f, 1.0f, 0.0f));
    }
}

void BaseHeroVK::UpdateCrawlIK(float dt) {
    if (IsRunningStartActive()) return;
    // Entries 0 and 3 are the two feet. They are saved before the tilts below, which would
    // otherwise carry them along.
    const BXMatrix3 feet[2] = {IKBoneOri(*this, smuiIKLegBones[0]), IKBoneOri(*this, smuiIKLegBones[3])};
    BXVector3 U(0.0f, 1.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &U, nullptr, nullptr);
    // Leans a body bone from the hero's up toward a surface normal by a share of the angle between
    // them. On a 20 degree difference the legs' bone turns 20 degrees, the arms' bone 10.
    auto tilt = [this, &U](uint32_t entry, const BXVector3& normal, float share) {
        const float angle = MathUtil::Get3DVectorAngle(normal, U);
        // A model without a crawl pelvis of its own (entry 36) tilts the pelvis the leg IK
        // places (entry 35): one bone carries one name.
        uint32_t bone = GetBone(entry);
        // The entry changes along with the bone, because the orientation is read by entry further
        // down.
        if (bone == kNoBone && entry == 36) bone = GetBone(35), entry = 35;
        if (!(angle > kOneDegree) || bone == kNoBone || gpAPI3dObj == nullptr) return;
        BXMatrix3 m = IKBoneOri(*this, entry);
        const BXVector3 axis = IKUnit(U.Cross(normal), MathUtil::GetPerpendicularAxis(U));
        for (BXVector3& row : m.row) row.Rotate(axis, angle * share);
        const BUVector3 u = m.row[1], a = m.row[2];
        gpAPI3dObj->BoneSetWorldPos(kGameObjHandle_Self, nullptr, bone, &u, &a, nullptr);
    };
    // Both tilts come before the limb solves, which start from the hips and shoulders where the
    // tilts leave them.
    tilt(36, mvCrawlLegsNormal, 1.0f);
    tilt(38, mvCrawlArmsNormal, 0.5f);
    for (uint32_t leg = 0; leg < 2; ++leg) {
        BXVector3 target, normal;
        GetCrawlLegPosAndNormal(leg, target, normal);
        BXVector3 pole = IKBonePos(smuiIKLegBones[leg * 3 + 1], target);
        GetCrawlLegConstraint(leg, pole, normal);
        UpdateIKLegOri(leg, target, &pole, 1.0f);
        // The body's own up is the reference here, since on a wall the world's up would count the
        // whole climb as slope.
        UpdateIKFeetOri(dt, leg, normal, feet[leg], U);
    }
    for (uint32_t arm = 0; arm < 2; ++arm) {
        BXVector3 target, normal;
        GetCrawlArmPosAndNormal(arm, target, normal);
        BXVector3 pole = IKBonePos(smuiIKArmBones[arm * 3 + 1], target);
        GetCrawlArmConstraint(arm, pole, normal);
        UpdateIKArmOri(arm, target, &pole);
    }
}

// ---------------------------------------------------------------------------------------------
// The crawl's limb targets

namespace {

// Places a limb's pole near a bone, offset along the surface. The body axes are first leaned onto
// the normal, so that along, side and lift are measured on the surface and not on the hero.
void IKConstraint(BaseHeroVK& hero, uint32_t entry, float along, float side, float lift, BXVector3& pos,
                const BXVector3& normal) {
    BXVector3 s(1.0f, 0.0f, 0.0f), u(0.0f, 1.0f, 0.0f), a(0.0f, 0.0f, 1.0f), p;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &s, &u, &a, &p);
    const float angle = MathUtil::Get3DVectorAngle(u, normal);
    if (angle > kOneDegree) {
        // If up and normal are exactly opposite their cross product vanishes, and the side axis
        // takes over.
        const BXVector3 axis = IKUnit(u.Cross(normal), s);
        s.Rotate(axis, angle), u.Rotate(axis, angle), a.Rotate(axis, angle);
    }
    pos = hero.IKBonePos(entry, p) + a * along + s * side;
    PSRayIntersectionOut hit;
    // The ray starts 0.25 above the point and is 0.75 long, so it finds a surface down to 0.5
    // below. A hit puts the pole at lift above it; a miss keeps the plain offset.
    if (PhysicUtil::Raycast(pos + u * 0.25f, u * -0.75f, 0.1f, 0, 0x02010101, kGameObjHandle_Self, hit) != 0)
        pos = BXVector3(hit.vPoint) + u * lift;
}

// Carries a bone's animated place over to the real surface. The bone's height over the plane
// through the hero is measured, the surface below it is found, and the same height is added back,
// so a limb lifted by the animation stays lifted. surfaceNormal must be of unit length.
void IKSurfaceTarget(BaseHeroVK& hero, uint32_t entry, const BXVector3& surfaceNormal, BXVector3& pos, BXVector3& normal) {
    BXVector3 objPos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &objPos);
    const BXVector3 bone = hero.IKBonePos(entry, objPos);
    const BXVector3 d = bone - objPos;
    const float h = d * surfaceNormal;
    // The bone dropped onto the hero's plane and raised by 0.5. With a ray of 1.5 this reaches 1
    // below the plane. For h = 0.1 and an equally oriented surface 0.2 below the plane, the target
    // ends 0.1 below it.
    const BXVector3 start = objPos + d - surfaceNormal * h + surfaceNormal * 0.5f;
    PSRayIntersectionOut hit;
    if (PhysicUtil::Raycast(start, surfaceNormal * -1.5f, 0.0f, 0x8000, 0x02000001, kGameObjHandle_Self, hit) != 0) {
        normal = IKUnit(hit.vNormal, surfaceNormal);
        pos = BXVector3(hit.vPoint) + normal * h;
        return;
    }
    // Nothing found: the limb keeps its animated position with the normal it was given.
    pos = bone;
    normal = surfaceNormal;
}

}  // namespace

// The arm's pole lies 0.25 behind the bone and 0.5 out to the side, negative for index 0, so the
// two elbows spread apart.
void BaseHeroVK::GetCrawlArmConstraint(uint32_t index, BXVector3& pos, const BXVector3& normal) {
    index = index != 0 ? 1 : 0;
    IKConstraint(*this, 21 + index, -0.25f, index == 0 ? -0.5f : 0.5f, 0.25f, pos, normal);
}

// Here the pole lies ahead of the bone, by 0.5, and closer to the surface than the arm's, at 0.1.
void BaseHeroVK::GetCrawlLegConstraint(uint32_t index, BXVector3& pos, const BXVector3& normal) {
    index = index != 0 ? 1 : 0;
    IKConstraint(*this, 31 + index, 0.5f, index == 0 ? -0.5f : 0.5f, 0.1f, pos, normal);
}

// Despite its name, mvCrawlArmsTarget is used as a surface normal, not as a position; the same
// holds for mvCrawlLegsTarget in the leg's version.
void BaseHeroVK::GetCrawlArmPosAndNormal(uint32_t index, BXVector3& pos, BXVector3& normal) {
    IKSurfaceTarget(*this, 29 + (index != 0 ? 1 : 0), mvCrawlArmsTarget, pos, normal);
}

void BaseHeroVK::GetCrawlLegPosAndNormal(uint32_t index, BXVector3& pos, BXVector3& normal) {
    IKSurfaceTarget(*this, 31 + (index != 0 ? 1 : 0), mvCrawlLegsTarget, pos, normal);
}
