// Cone constraints: reading them from the skeleton, summing them over chains, the boundary
// point at an angle and the twist and cone clamps of an aimed bone.
#include "Engine/Animation/Procedural/ANConstraint.h"

#include <algorithm>
#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Resources/RZHierarchy.h"

namespace {
float ConeAcos(float d) { return std::acos(std::clamp(d, -1.0f, 1.0f)); }

// v less its part along the unit normal n.
BUVector3 ConeProject(const BUVector3& v, const BUVector3& n) {
    const float d = v.Dot(n);
    return BUVector3(v.x - n.x * d, v.y - n.y * d, v.z - n.z * d);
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
    GetPointForDirection(std::cos(phi), std::sin(phi), out, length);
}

void ANConstraintCone::GetPointForDirection(float c, float s, BUVector3& out, float length) const {
    float r;
    if (std::fabs(c) <= 1.1920929e-7f || fA <= 0.0f || fB <= 0.0f) {
        r = std::fabs(c) <= 1.1920929e-7f ? fA : std::min(fA, fB);
    } else {
        const float t = (s * s) / (c * c);
        r = std::sqrt((t + 1.0f) / (t / (fA * fA) + 1.0f / (fB * fB)));
    }
    // (length, 0, 0) turned by r about (0, cos phi, -sin phi) is
    // length (cos r, -sin phi sin r, -cos phi sin r); for a cone around y it is then carried from
    // the x axis to the y axis (a quarter turn about z).
    const float sr = std::sin(r) * length, cr = std::cos(r) * length;
    if (uiAxis == 1) out = BUVector3(s * sr, cr, -c * sr);
    else out = BUVector3(cr, -s * sr, -c * sr);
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
    // The projection's angle from Z is acos d. The boundary at that angle plus pi lies along
    // Z cos phi + W sin phi, with W the rest y axis for a cone around x and the negative x axis
    // for a cone around y: the side follows the projection's sign on W, so each side clamps to
    // its own boundary point. The cosine and sine of phi = pi +- acos d are -d and -+ sqrt(1 - d d).
    const float d = std::clamp(proj.Dot(Z), -1.0f, 1.0f);
    const BUVector3 W = u.uiAxis == 1 ? -ANProcUnit(rest.GetRow(0)) : ANProcUnit(rest.GetRow(1));
    const float sinAngle = std::sqrt(std::max(1.0f - d * d, 0.0f));
    BUVector3 local, world;
    GetPointForDirection(-d, proj.Dot(W) < 0.0f ? sinAngle : -sinAngle, local, 1.0f);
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
