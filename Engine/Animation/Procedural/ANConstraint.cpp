// Cone constraints: reading them from the skeleton, summing them over chains, the boundary
// point at an angle and the twist and cone clamps of an aimed bone.
#include "Engine/Animation/Procedural/ANConstraint.h"

#include <algorithm>
#include <cmath>

#include "BaseUtils/Math/BUQuaternion.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Resources/RZHierarchy.h"

namespace {
float ConeAcos(float d) { return std::acos(std::clamp(d, -1.0f, 1.0f)); }


BUVector3 ConeProject(const BUVector3& v, const BUVector3& n) {
    BUVector3 in, normal;
    ANUtils::ProjectOnPlane(v, n, in, normal);
    return in;
}
}  // namespace

bool ANConstraintCone::Add(const ANConstraintCone& other) {
    if (fTwistLimit == 0.0f && fA == 0.0f) {
        uiAxis = other.uiAxis;
    } else if (uiAxis != other.uiAxis) {
        return false;
    }
    fTwistLimit += other.fTwistLimit;
    fA += other.fA;
    fB += other.fB;
    fInner = std::min(fA, fB);
    return true;
}

void ANConstraintCone::GetPointForAngle(float phi, BUVector3& out, float length) const {
    const float c = std::cos(phi), s = std::sin(phi);
    float r;
    if (std::fabs(c) <= 1.1920929e-7f || fA <= 0.0f || fB <= 0.0f) {
        r = std::fabs(c) <= 1.1920929e-7f ? fA : std::min(fA, fB);
    } else {
        const float t = (s * s) / (c * c);
        r = std::sqrt((t + 1.0f) / (t / (fA * fA) + 1.0f / (fB * fB)));
    }
    // (length, 0, 0) turned by r about (0, cos phi, -sin phi).
    const float h = std::sin(r * 0.5f);
    BUQuaternion q(0.0f, c * h, -s * h, std::cos(r * 0.5f));
    if (uiAxis == 1) {
        // Then carried from the x axis to the y axis.
        BUQuaternion arc;
        arc.ShortestArcQuat(BUVector3(1, 0, 0), BUVector3(0, 1, 0));
        q = arc * q;
    }
    q.Rotate(out, BUVector3(length, 0, 0));
}

void ANConstraintCone::ComputeTwist(const BUMatrix& rest, ANConstraintUpdate& u) const {
    const BUVector3 A = ANProcUnit(rest.GetRow(int(u.uiAxis)));
    const BUVector3 Z = ANProcUnit(rest.GetRow(2));
    const BUVector3 p = ANProcUnit(ConeProject(u.vAim, A));
    // Measured from Z itself, not from the line through it: an aim behind the bone is a twist of
    // more than a right angle and is clamped to the limit on its side. (Taken as a small twist,
    // it kept pointing behind while the other axis was turned back to its rest side, which
    // left a mirrored frame and a head upside down.)
    u.fTwistAngle = std::acos(std::clamp(p.Dot(Z), -1.0f, 1.0f));
    if (u.fTwistAngle - fTwistLimit < 0.01f) return;
    const float angle = (p ^ Z).Dot(A) >= 0.0f ? -fTwistLimit : fTwistLimit;
    const BUVector3 along = A * u.vAim.Dot(A);
    u.vAim = ANProcUnit(Z * std::cos(angle) + (A ^ Z) * std::sin(angle) + along);
}

void ANConstraintCone::ComputeCone(const BUMatrix& rest, ANConstraintUpdate& u) const {
    const BUVector3 A = ANProcUnit(rest.GetRow(int(u.uiAxis)));
    u.fConeAngle = ConeAcos(A.Dot(u.vDesired));
    if (u.fConeAngle < fInner || u.fConeAngle - fInner < 0.001f) return;
    const BUVector3 proj = ANProcUnit(ConeProject(u.vDesired, A));
    const BUVector3 Z = ANProcUnit(rest.GetRow(2));
    float phi = ConeAcos(proj.Dot(Z));
    // The boundary at phi + pi lies along Z cos phi + W sin phi, with W the rest y axis for a
    // cone around x and the negative x axis for a cone around y: the side follows the
    // projection's sign on W, so each side clamps to its own boundary point.
    const BUVector3 W = u.uiAxis == 1 ? -ANProcUnit(rest.GetRow(0)) : ANProcUnit(rest.GetRow(1));
    if (proj.Dot(W) < 0.0f) phi = -phi;
    phi += 3.14159265f;
    BUVector3 local, world;
    GetPointForAngle(phi, local, 1.0f);
    rest.TransformVector(world, local);
    u.vDesired = ANProcUnit(world);
    u.fConeAngle = ConeAcos(A.Dot(u.vDesired));
}

void ANConstraintCone::ComputeConeNoAt(const BUMatrix& rest, const BUVector3&, ANConstraintUpdate& u) const {
    // The projection method serves every cone width.
    ComputeCone(rest, u);
}

void ANConstraintCone::ComputeRotation(ANAnimationHandler& handler, ANProcTargetInfo& info, ANConstraintUpdate& u,
                                       bool atMode) const {
    u.uiAxis = uiAxis;
    u.uiOther = 1 - uiAxis;
    const BUMatrix& S = info.GetBoneModelMatWS(handler);
    const BUMatrix& B = info.GetBoneMatWS(handler);
    const BUVector3 A = ANProcUnit(S.GetRow(int(uiAxis)));
    const BUVector3 dir = ANProcUnit(info.vTarget - S.GetPosition());
    BUVector3 v, p;
    if (atMode) {
        u.vAim = dir;
        ComputeTwist(S, u);
        v = ANProcUnit(A ^ u.vAim);
        u.vDesired = ANProcUnit(u.vAim ^ v);
        ComputeCone(S, u);
        p = u.vDesired;
    } else {
        u.vDesired = dir;
        ComputeConeNoAt(S, info.vTarget, u);
        p = S.GetRow(int(u.uiOther));
        v = u.fConeAngle < 0.001f ? u.vDesired : ANProcUnit(ConeProject(u.vDesired, p));
    }
    BUVector3 aim = ANProcUnit(v ^ p);
    BUVector3 w = aim ^ u.vDesired;
    if (atMode && w.Dot(S.GetRow(int(u.uiOther))) < 0.0f) w = -w;
    u.avAxes[2] = aim;
    u.avAxes[uiAxis] = u.vDesired;
    u.avAxes[u.uiOther] = w;
    u.vPosition = B.GetPosition();
}

bool ANConstraint::Init(ANAnimationHandler& handler, uint32_t bone, int32_t set, bool useChildAxis) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h || set < 0 || uint32_t(set) >= h->GetConstraintGroupCount()) return false;
    const RZConstraintGroup& g = h->GetConstraintGroups()[set];
    if (!g.uiCount || !g.pFirst) return false;
    for (uint32_t i = 0; i < g.uiCount; ++i) {
        const RZConstraint& e = g.pFirst[i];
        if (e.uiWord != bone) continue;
        if (e.uiFlags & kEntry_Cone) {
            uiKind = kKind_Cone;
            uiAxis = 1;
            if (useChildAxis) {
                const uint32_t child = ANUtils::FindChild(handler, bone);
                if (child != 255) {
                    const uint32_t a = ANUtils::FindAxisInChildDirection(handler, bone, child);
                    uiAxis = a == 2 ? 1 : a;
                }
            }
            fTwistLimit = e.afValues[2];
            fA = e.afValues[0] * 0.5f;
            fB = e.afValues[1] * 0.5f;
            fInner = std::min(fA, fB);
        } else if (e.uiFlags & kEntry_Second) {
            uiKind = kKind_Second;
        } else if (e.uiFlags & kEntry_Third) {
            uiKind = kKind_Third;
        }
        return true;
    }
    return false;
}

bool ANConstraint::Init(ANAnimationHandler&, const ANConstraintCone& cone) {
    static_cast<ANConstraintCone&>(*this) = cone;
    uiKind = kKind_Cone;
    return true;
}

void ANConstraint::ComputeRotation(ANAnimationHandler& handler, ANProcTargetInfo& info, ANConstraintUpdate& update,
                                   bool atMode) const {
    if (uiKind & kKind_Cone) ANConstraintCone::ComputeRotation(handler, info, update, atMode);
}
