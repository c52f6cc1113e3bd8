// The crawl sphere's move loop, its step along one triangle, its collision tests and reactions.
#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

namespace wallcrawl {

// Moves a sphere along a surface of triangles, keeping its centre about one radius above the
// triangle that supports it. Move gathers the candidate triangles, finds a support, then repeats
// MoveOnPrim or Interpolate until the in-plane length is used up or a step ends the move.
// MoveOnPrim cuts each step at the nearest edge or at the first obstacle from CheckCollisions, and
// HandleCollision then climbs, slides or stops. The Cursor carries position, directions, support
// and block state between them. Edge distances are positive outside the triangle, and the
// candidate list has to be set before the stepping starts.
float EdgeDist(const PSEnvColTriangle& t, uint32_t i, const BUVector3& x) {
    return t.aEdgePlanes[i].normal.Dot(x) + t.aEdgePlanes[i].d;
}

float Height(const PSEnvColTriangle& t, const BUVector3& x) { return t.vNormal.Dot(x) + t.fD; }

BUVector3 ClosestOnEdge(const PSEnvColTriangle& t, uint32_t i, const BUVector3& x) {
    const BUVector3& a = t.av[i];
    const BUVector3 d = t.av[(i + 1) % 3] - a;
    const float dd = d.LengthSq();
    float u = dd > 0.0f ? (x - a).Dot(d) / dd : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    return a + d * u;
}

// A zero vector comes back as zero rather than NaN, and callers test for that.
BUVector3 Normalized(const BUVector3& v) {
    const float l = v.Length();
    return l > 0.0f ? v * (1.0f / l) : BUVector3(0.0f, 0.0f, 0.0f);
}

// Without a material all bits are set, so the triangle passes any nonzero wanted mask but is also
// refused by any nonzero excluded mask.
uint32_t MaterialMask(const PSEnvColTriangle* t) {
    return t->pMaterial ? t->pMaterial->mAttrib.uiCollisionMask : 0xFFFFFFFFu;
}

bool NoCollision(const PSEnvColTriangle* t) {
    return t->pMaterial && (t->pMaterial->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision);
}

}  // namespace wallcrawl

using namespace wallcrawl;

// Exclusion wins: a material mask of 0x6 with support mask 0x2 and excluded mask 0x4 is refused.
// CanBlock applies the same rule to its own masks, so a triangle may block without carrying.
bool PSSphereMoveOnWall::CanCarry(const PSEnvColTriangle* t) const {
    const uint32_t m = MaterialMask(t);
    return !NoCollision(t) && (m & mIn.uiSupportMask) && !(m & mIn.uiSupportExcludedMask);
}

bool PSSphereMoveOnWall::CanBlock(const PSEnvColTriangle* t) const {
    const uint32_t m = MaterialMask(t);
    return !NoCollision(t) && (m & mIn.uiCollisionMask) && !(m & mIn.uiCollisionExcludedMask);
}

namespace {

// A null result is not an error; Move then goes on without the requester's cached triangles.
GOGameObj* ResolveRequester(uint32_t h) {
    if (h == 0xFFFFFFFFu || h == 0x80000006u) return nullptr;
    if (h == 0x80000001u) {
        GLLogicInstance* li = GLLogicMgrBC::GetCurrentLogicInstance();
        return li ? li->GetOwner() : nullptr;
    }
    return GOGameObjMgrBC::GetObjEx(h, nullptr, nullptr, GameObjectTypes_e(0x108), false, false);
}

void FinishOutput(SphereMoveOnWallOutputData& out, const BUVector3& pos, const BUVector3& normal,
                  const BUVector3& dir, float fraction, PSEnvColMaterial* material) {
    out.uiTag = SphereMoveOnWallOutputData::kTag;
    out.uiSize = SphereMoveOnWallOutputData::kSize;
    out.vPosition = pos;
    out.vNormal = normal;
    out.vDirection = dir;
    out.fFraction = fraction;
    out.pMaterial = material;
}

}  // namespace

int32_t PSSphereMoveOnWall::Move(SphereMoveOnWallOutputData& out) {
    muiIterations = 0;
    muiRollSteps = 0;
    const float r = mIn.fRadius;
    // Writing !(r > 0) also refuses NaN, which r <= 0 would let through.
    if (mIn.uiTag != SphereMoveOnWallInputData::kTag || mIn.uiSize != SphereMoveOnWallInputData::kSize ||
        out.uiTag != SphereMoveOnWallOutputData::kTag || out.uiSize != SphereMoveOnWallOutputData::kSize ||
        !(r > 0.0f) || !std::isfinite(r)) {
        VK_LOG("wallcrawl", "refused record: input %08X/%u output %08X/%u radius %g", mIn.uiTag, mIn.uiSize,
               out.uiTag, out.uiSize, double(r));
        FinishOutput(out, mIn.vPosition, mIn.vNormal, BUVector3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
        return kResult_NoSupport;
    }
    const BUVector3 n0 = mIn.vNormal;
    const BUVector3 planar = mIn.vMovement - n0 * n0.Dot(mIn.vMovement);
    const float L = planar.Length();
    if (!(L > 0.0f)) {
        FinishOutput(out, mIn.vPosition, n0, BUVector3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
        VK_LOG("wallcrawl", "result 0 iterations 0 support none");
        return kResult_Ran;
    }

    ObjEnvPrimCache& objs = *gpSphereOnWallObjs;
    // Held until the Unlock on both ways out below, because the candidate list points at this
    // cache's triangles.
    objs.Lock();
    objs.Update();

    // Candidates: the caller's, the requester's cache, then the object triangles near the start.
    PSColPrimCache* cache = nullptr;
    if (GOGameObj* o = ResolveRequester(mIn.hRequester)) {
        if (PSRigidBodyGO* body = o->GetPhysic()) cache = &static_cast<PSCollidable*>(body)->GetColPrimCache(false);
    }
    const uint32_t cacheCount = cache ? cache->GetTriangleCount() : 0u;
    // An upper bound, as null and distant triangles are skipped, so the writes below need no
    // bounds check.
    const uint32_t room = muiExtraCount + cacheCount + objs.GetTriangleCount();
    PSEnvColTriangle** list =
        room ? static_cast<PSEnvColTriangle**>(std::malloc(sizeof(PSEnvColTriangle*) * room)) : nullptr;
    uint32_t count = 0;
    if (list) {
        for (uint32_t i = 0; i < muiExtraCount; ++i)
            if (mppExtra[i]) list[count++] = mppExtra[i];
        for (uint32_t i = 0; i < cacheCount; ++i) list[count++] = cache->GetTriangles()[i];
        // The reach is the whole path plus three radii: a length of 2 and a radius of 0.5 give
        // 3.5. A centre outside no edge projects onto the triangle, so the height test alone
        // decides for it.
        const float R = L + 3.0f * r;
        const BUVector3& p = mIn.vPosition;
        for (uint32_t i = 0; i < objs.GetTriangleCount(); ++i) {
            PSEnvColTriangle* t = objs.GetTriangles()[i];
            if (std::fabs(Height(*t, p)) > R) continue;
            bool near = true;
            for (uint32_t e = 0; e < 3; ++e) {
                if (EdgeDist(*t, e, p) < 0.0f) continue;
                near = (ClosestOnEdge(*t, e, p) - p).LengthSq() <= R * R;
                break;
            }
            if (near) list[count++] = t;
        }
    }
    SetCandidates(list, count);

    Cursor c;
    const BUVector3 dir0 = planar * (1.0f / L);
    c.vCentre = mIn.vPosition;
    c.vDirection = dir0;
    c.vNormal = n0;
    c.vContact = c.vCentre - n0 * r;
    c.vSurfaceNormal = n0;
    c.vWantedDirection = dir0;
    c.vLastDirection = dir0;
    c.vWrapDirection = dir0;

    bool found;
    // A continued move does not fall back to FindFirstPrim; if the switch fails, the result is no
    // support.
    if (mIn.uiFlags & SphereMoveOnWallInputData::kFlag_Continue) {
        PSEnvColTriangle* t = FindNextPrim(c);
        found = t && SwitchPrim(c, t, c.vCentre, false);
    } else {
        found = FindFirstPrim(c);
    }
    if (!found) {
        FinishOutput(out, mIn.vPosition, n0, Normalized(mIn.vMovement), 0.0f, nullptr);
        std::free(list);
        SetCandidates(nullptr, 0);
        objs.Unlock();
        VK_LOG("wallcrawl", "result 3 iterations 0 support none");
        return kResult_NoSupport;
    }

    // The count is capped because a step can end at an edge or obstacle without using up any
    // distance.
    while (muiIterations < kMaxIterations && c.fTravelled < L) {
        ++muiIterations;
        const int32_t go = c.bWrapping ? Interpolate(c, L) : MoveOnPrim(c, L);
        if (go == 0) break;
        if (c.bBlocked && (c.vBlockedNormal.Dot(c.vDirection) > 0.001f ||
                           c.vBlockedNormal.Dot(c.vCentre - c.vBlockedPoint) > 0.01f))
            c.bBlocked = false;
    }

    BUVector3 dir = (mIn.uiFlags & SphereMoveOnWallInputData::kFlag_EdgeSliding) ? c.vDirection : c.vLastDirection;
    const BUVector3 nrm = c.vNormal;
    if (std::fabs(dir.Dot(nrm)) > 0.001f) {
        if (c.bWrapping) dir = c.vWrapDirection;
        dir = dir - nrm * dir.Dot(nrm);
        if (dir.LengthSq() > 1e-8f) {
            dir = Normalized(dir);
        } else {
            BUVector3 axis;
            // The direction was almost along the normal, so the axis with the smallest normal
            // component is projected into the plane instead, which cannot vanish. A normal of
            // (0,0,1) gives (0,1,0).
            const float ax = std::fabs(nrm.x), ay = std::fabs(nrm.y), az = std::fabs(nrm.z);
            if (ax >= ay) axis = az > ay ? BUVector3(0.0f, 1.0f, 0.0f) : BUVector3(0.0f, 0.0f, 1.0f);
            else axis = az > ax ? BUVector3(1.0f, 0.0f, 0.0f) : BUVector3(0.0f, 0.0f, 1.0f);
            dir = Normalized(axis - nrm * axis.Dot(nrm));
        }
    }
    FinishOutput(out, c.vCentre, nrm, dir, c.fTravelled / L, c.pSupport ? c.pSupport->pMaterial : nullptr);
    // Looked up for the log before the list is freed; -1 means the support is not in it.
    int32_t index = -1;
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == c.pSupport) index = int32_t(i);
    std::free(list);
    SetCandidates(nullptr, 0);
    objs.Unlock();

    int32_t result = kResult_Ran;
    // The stopping branches set the direction to exactly zero, so the exact comparison works.
    // Stopped takes precedence over sliding.
    if (c.vDirection.LengthSq() == 0.0f) result = kResult_Stopped;
    else if (c.bBlocked) result = kResult_Sliding;
    VK_LOG("wallcrawl", "result %d iterations %u support %d", result, muiIterations, index);
    return result;
}

// Returns 0 to end the move and 1 to go on, which includes the case of a new support.
int32_t PSSphereMoveOnWall::MoveOnPrim(Cursor& c, float total) {
    PSEnvColTriangle* T = c.pSupport;
    if (!T) return 0;
    const float r = mIn.fRadius;
    float step = total - c.fTravelled;
    uint32_t exitEdge = kNoEdge;
    for (uint32_t i = 0; i < 3; ++i) {
        const float v = T->aEdgePlanes[i].normal.Dot(c.vDirection);
        if (v <= 1e-4f) continue;
        // An edge 0.6 ahead, approached at 0.5 per unit, is reached after 1.2. A centre already
        // past the edge gives 0, so the crossing is handled at once.
        const float t = std::max(0.0f, -EdgeDist(*T, i, c.vCentre) / v);
        if (t < step) {
            step = t;
            exitEdge = i;
        }
    }
    if (c.bBlocked && (c.vBlockedNormal.Dot(c.vDirection) > 0.001f ||
                       c.vBlockedNormal.Dot(c.vCentre - c.vBlockedPoint) > 0.01f))
        c.bBlocked = false;

    const float h = Height(*T, c.vCentre) - r;
    if (std::fabs(h) > 1e-4f && step > 0.0f) {
        // Leans the direction so that the height error vanishes over this step. With a radius of
        // 0.5, a height of 0.52 and a step of 1, k is -0.02; an error of 0.3 would be held to -0.1
        // and spread over later steps.
        const float k = std::clamp(-h / step, -0.1f, 0.1f);
        const BUVector3 cv = T->vNormal * k;
        bool ok = true;
        // The correction is dropped if it would push the sphere into a surface it has just hit.
        for (uint32_t i = 0; i < c.uiCollisionCount; ++i) ok = ok && cv.Dot(c.avCollisionNormals[i]) >= 0.0f;
        if (ok) {
            c.vDirection = Normalized(c.vDirection + cv);
            c.vLastDirection = c.vDirection;
        }
    }

    CheckCollisionsIn in;
    in.vStart = c.vCentre;
    in.vMovement = c.vDirection;
    in.ppTriangles = mppCandidates;
    in.uiCount = muiCandidateCount;
    in.pLeaveOut0 = T;
    in.vReference = c.vContact;
    // Hits within a quarter radius of the present contact are passed over, so neighbours meeting
    // at that point do not stop the sphere. The direction has unit length, so the fractions here
    // are distances.
    in.fIgnoreRadius = r * 0.25f;
    in.fLargestFraction = step;
    CheckCollisionsOut hit;
    PSEnvColTriangle* obstacle = CheckCollisions(in, hit, false);
    if (obstacle) step = hit.fFraction;

    c.vCentre += c.vDirection * step;
    c.vContact = c.vCentre - T->vNormal * Height(*T, c.vCentre);
    c.fTravelled += step;
    // Collision normals pile up only while the sphere makes no real progress; a real step makes
    // them stale.
    if (step >= 1e-4f) c.uiCollisionCount = 0;

    // Only 3 ends the move; even a failed switch of support, 0, goes round again.
    if (obstacle) return HandleCollision(c, obstacle, hit) == 3 ? 0 : 1;
    if (exitEdge == kNoEdge) {
        // Set exactly, so rounding cannot leave a tiny remainder for another iteration.
        c.fTravelled = total;
        return 1;
    }
    PSEnvColTriangle* next = FindNextPrim(c);
    BUVector3 slide(0.0f, 0.0f, 0.0f);
    bool slideOk = false;
    if (mIn.uiFlags & SphereMoveOnWallInputData::kFlag_EdgeSliding) slideOk = GetSlidingDir(slide, c, T, exitEdge);
    if (next && ShouldSwitch(c, next, slide) && SwitchPrim(c, next, c.vCentre, false)) return 1;
    if (!slideOk) {
        c.vDirection = BUVector3(0.0f, 0.0f, 0.0f);
        return 0;
    }
    c.vDirection = Normalized(slide);
    if (c.vDirection.LengthSq() == 0.0f) return 0;
    c.vLastDirection = c.vDirection;
    // The edge being slid along is treated like a wall, so the move can report sliding.
    c.bBlocked = true;
    c.vBlockedNormal = T->aEdgePlanes[exitEdge].normal;
    c.vBlockedPoint = c.vCentre;
    return 1;
}

PSEnvColTriangle* PSSphereMoveOnWall::CheckCollisions(const CheckCollisionsIn& in, CheckCollisionsOut& out,
                                                      bool checkSupport) const {
    const float r = mIn.fRadius;
    float best = in.fLargestFraction;
    PSEnvColTriangle* result = nullptr;
    for (uint32_t k = 0; k < in.uiCount; ++k) {
        PSEnvColTriangle* T = in.ppTriangles[k];
        if (!T || T == in.pLeaveOut0 || T == in.pLeaveOut1) continue;
        float f = 0.0f;
        BUVector3 point;
        if (!CheckCollision(*T, in.vStart, in.vMovement, r, best, f, point)) continue;
        if (!CanBlock(T)) continue;
        const BUVector3 c = in.vStart + in.vMovement * f;
        // The face normal holds while the centre is over the triangle, negated when it is behind.
        // Past an edge the normal points from the closest edge point to the centre, as the sphere
        // then meets the rim.
        BUVector3 n = T->vNormal;
        bool outside = false;
        for (uint32_t i = 0; i < 3 && !outside; ++i) {
            if (EdgeDist(*T, i, c) <= 0.0f) continue;
            outside = true;
            const BUVector3 d = c - ClosestOnEdge(*T, i, c);
            if (d.LengthSq() > 0.0f) n = Normalized(d);
        }
        if (!outside && Height(*T, c) < 0.0f) n = -T->vNormal;
        if (n.Dot(in.vMovement) > -1e-4f) continue;
        if (in.fIgnoreRadius > 0.0f && (in.vReference - point).LengthSq() < in.fIgnoreRadius * in.fIgnoreRadius)
            continue;
        // For a grazing hit on a triangle that cannot carry, a sphere of three quarters of the
        // radius must hit too, so slight brushes do not count.
        if (checkSupport && !CanCarry(T) && n.Dot(in.vMovement) > -0.1f) {
            float f2 = 0.0f;
            BUVector3 p2;
            if (!CheckCollision(*T, in.vStart, in.vMovement, 0.75f * r, best, f2, p2)) continue;
            f = f2;
            point = p2;
        }
        // The limit shrinks after all filters have passed, so a rejected triangle cannot hide a
        // valid one further along.
        best = f;
        out.vNormal = n;
        out.vPoint = point;
        result = T;
    }
    out.fFraction = best;
    return result;
}

bool PSSphereMoveOnWall::CheckCollision(const PSEnvColTriangle& T, const BUVector3& p, const BUVector3& v, float r,
                                        float tmax, float& t, BUVector3& point) {
    // First finds when the centre is within r of the plane, from tin to tmax. A centre at height 2
    // with radius 0.5, falling at 1, enters at 1.5.
    const float h0 = Height(T, p);
    const float vn = T.vNormal.Dot(v);
    float tin = 0.0f;
    if (h0 > r) {
        if (vn >= 0.0f) return false;
        tin = (h0 - r) / -vn;
    } else if (h0 < -r) {
        // From behind: the sphere enters the slab at height -r.
        if (vn <= 0.0f) return false;
        tin = (-r - h0) / vn;
    } else if (vn > 0.0f) {
        tmax = std::min(tmax, (r - h0) / vn);
    } else if (vn < 0.0f) {
        if (h0 < 1e-4f) return false;
        tmax = std::min(tmax, (-r - h0) / vn);
    }
    if (tmax < tin) return false;
    const BUVector3 c = p + v * tin;
    uint32_t mask = 0;
    float te = tin;
    for (uint32_t i = 0; i < 3; ++i) {
        const float ec = EdgeDist(T, i, c);
        const float ve = T.aEdgePlanes[i].normal.Dot(v);
        if (ec > 0.0f) mask |= 1u << i;
        if (ec > -1e-4f && ve > 1e-4f) return false;
        // Narrows the interval in the same way for each edge plane moved out by r: at 0.9 outside
        // with r = 0.4, approaching at 1, te is at least 0.5.
        const float g = EdgeDist(T, i, p) - r;
        if (g > 0.0f) {
            if (ve >= 0.0f) return false;
            te = std::max(te, g / -ve);
        } else if (ve > 0.0f) {
            tmax = std::min(tmax, g / -ve);
        }
    }
    if (tmax <= te) return false;
    if (mask == 0) {
        if ((h0 + 1e-4f > r && vn >= 0.0f) || (h0 - 1e-4f < -r && vn <= 0.0f)) return false;
        t = tin;
        point = c - T.vNormal * (h0 + vn * tin);
        return true;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (!(mask & (1u << i))) continue;
        const BUVector3& a = T.av[i];
        const BUVector3 D = T.av[(i + 1) % 3] - a;
        // Solves for the moment the centre is r away from the edge's line, with both sides scaled
        // by the squared edge length to avoid a division. For the edge (0,0,0) to (1,0,0), r =
        // 0.5, p = (0.5,2,0) and v = (0,-1,0), A is 1, b is -2 and k is 3.75, so s is 1.5.
        const BUVector3 w = v ^ D;
        const float A = w.LengthSq();
        if (A < 1e-8f) continue;
        const BUVector3 m = (p - a) ^ D;
        const float dd = D.LengthSq();
        const float b = m.Dot(w);
        const float k = m.LengthSq() - r * r * dd;
        const float disc = b * b - A * k;
        if (disc < 0.0f) return false;
        const float sq = std::sqrt(disc);
        float s = (-b - sq) / A;
        // A negative first root with a later root ahead means the sphere already overlaps the
        // line, so the hit is at 0.
        if (s < 0.0f) {
            if ((sq - b) / A < 0.0f) return false;
            s = 0.0f;
        }
        if (s > tmax) return false;
        const float u = dd > 0.0f ? (p + v * s - a).Dot(D) / dd : 0.0f;
        if (u >= 0.0f && u <= 1.0f) {
            t = s;
            point = a + D * u;
            return true;
        }
        // The line was met beyond an end of the edge, so the sphere is tested against the corner
        // at that end.
        const BUVector3& vert = u < 0.0f ? a : T.av[(i + 1) % 3];
        const BUVector3 q = p - vert;
        const float AA = v.LengthSq(), B = q.Dot(v), C = q.LengthSq() - r * r;
        const float d2 = B * B - AA * C;
        if (d2 < 0.0f || AA <= 0.0f) return false;
        s = std::max(0.0f, (-B - std::sqrt(d2)) / AA);
        if (s > tmax) return false;
        t = s;
        point = vert;
        return true;
    }
    return false;
}

// Returns 3 when the sphere must stop, 2 after moving onto T or its neighbour, 1 when it slides
// along the obstacle and 0 when the switch of support failed.
int32_t PSSphereMoveOnWall::HandleCollision(Cursor& c, PSEnvColTriangle* T, const CheckCollisionsOut& hit) {
    if (c.uiCollisionCount >= kMaxCollisionNormals) {
        c.vDirection = BUVector3(0.0f, 0.0f, 0.0f);
        return 3;
    }
    c.avCollisionNormals[c.uiCollisionCount++] = hit.vNormal;
    for (uint32_t i = 0; i < c.uiCollisionCount; ++i) {
        for (uint32_t j = i + 1; j < c.uiCollisionCount; ++j) {
            const BUVector3& a = c.avCollisionNormals[i];
            const BUVector3& b = c.avCollisionNormals[j];
            // Two surfaces that both oppose the motion and face each other form a wedge with no
            // way forward. Normals (0.8,0.6,0) and (-0.8,0.6,0) have a dot product of -0.28, so
            // the direction (0,-1,0) is stopped.
            if (a.Dot(c.vDirection) < 0.0f && b.Dot(c.vDirection) < 0.0f && a.Dot(b) < 0.0f) {
                c.vDirection = BUVector3(0.0f, 0.0f, 0.0f);
                return 3;
            }
        }
    }
    if (CanCarry(T)) {
        const BUVector3 oldS = c.vSurfaceNormal;
        BUVector3 nd(0.0f, 0.0f, 0.0f);
        if (GetNextDirection(nd, c, T)) {
            for (uint32_t i = 0; i < 3; ++i) {
                // If the new direction would leave T at once through an edge the centre has
                // already reached, the triangle beyond is taken instead.
                if (EdgeDist(*T, i, c.vCentre) > -1e-4f && nd.Dot(T->aEdgePlanes[i].normal) > 0.0f) {
                    PSEnvColTriangle* next = FindNextPrim(c);
                    if (next && next != T) T = next;
                    break;
                }
            }
        }
        if (!SwitchPrim(c, T, c.vCentre, true)) return 0;
        const BUVector3 newS = c.vSurfaceNormal;
        // At a turn sharper than about 26 degrees the contact point is moved 0.01 away from the
        // old surface, within the new plane. From a floor (0,0,1) to a wall (1,0,0) it moves up.
        if (oldS.Dot(newS) < 0.9f) {
            const BUVector3 w = oldS - newS * oldS.Dot(newS);
            if (w.LengthSq() > 1e-8f) c.vContact += w * (0.01f / w.Length());
        }
        return 2;
    }
    // The slide follows the line where the obstacle and the surface meet. With surface normal
    // (0,0,1), obstacle normal (-1,0,0) and direction (0.6,0.8,0) it becomes (0,1,0), plus a tiny
    // push off both surfaces; a head-on direction (1,0,0) leaves nothing and stops.
    BUVector3 s = hit.vNormal ^ c.vSurfaceNormal;
    if (s.LengthSq() > 1e-8f) {
        s = Normalized(s);
        const BUVector3 v = s * s.Dot(c.vDirection);
        if (v.Dot(c.vWantedDirection) >= 0.0f && v.LengthSq() > 1e-8f) {
            c.vDirection = Normalized(Normalized(v) + (hit.vNormal + c.vSurfaceNormal) * 1e-4f);
            c.vLastDirection = c.vDirection;
            c.bBlocked = true;
            c.vBlockedNormal = hit.vNormal;
            c.vBlockedPoint = c.vCentre;
            return 1;
        }
    }
    c.vDirection = BUVector3(0.0f, 0.0f, 0.0f);
    return 3;
}

bool PSSphereMoveOnWall::GetSlidingDir(BUVector3& out, Cursor& c, const PSEnvColTriangle* T, uint32_t i) const {
    out = BUVector3(0.0f, 0.0f, 0.0f);
    if (!T || i > 2) return false;
    const BUVector3 D = T->av[(i + 1) % 3] - T->av[i];
    const float dd = D.LengthSq();
    if (dd <= 0.0f) return false;
    BUVector3 s = D * (c.vDirection.Dot(D) / dd);
    // Refuses a slide that would run back against the requested direction, or one almost square to
    // the edge.
    if (s.Dot(c.vWantedDirection) < 0.0f || s.LengthSq() < 1e-8f) return false;
    s = Normalized(s);
    for (uint32_t j = 0; j < 3; ++j) {
        if (j == i) continue;
        // At a corner the slide is allowed only if it leads inward from the other edge; out stays
        // zero otherwise.
        if (EdgeDist(*T, j, c.vCentre) >= -1e-4f && s.Dot(T->aEdgePlanes[j].normal) > -1e-4f) return false;
    }
    out = s;
    return true;
}
