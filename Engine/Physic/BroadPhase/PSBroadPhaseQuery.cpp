// Broad-phase queries: one axis's edges scanned (the cheaper of forward to the range's end or
// backward from its start), candidates marked in a byte array, their bodies tested.
#include "Engine/Physic/BroadPhase/PSBroadPhaseQuery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Math/BUAABB.h"

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

// Answers ray, sphere and arc queries against the boxes of the broad phase. Each query wraps its
// shape in a box; FindCandidates quantises it, finds the edge range it covers on each axis, and
// has CheckForVisitedHandles mark the handles that overlap it. A marked handle leads to one body
// or to the members of a primitive group, and each body is filtered, brought up to date if it
// moved, and tested by its collision model. The edge lists are only read and must be sorted; a
// staged box counts at its old place until it is flushed.
bool Overlaps(const PSBroadPhaseHandle& h, uint32_t a, const uint32_t* start, const uint32_t* end) {
    return h.auiMinEdges[a] <= end[a] && h.auiMaxEdges[a] >= start[a];
}

// The body filter shared by the queries: a disabled body or a dying owner is never hit; the
// masks, the far-body and environment-physics flags and the ignored object decide the rest.
// envToo: sphere casts and arcs match the mask against the object and environment flags.
bool BodyPasses(PSRigidBody& body, uint32_t flags, uint32_t objMask, uint32_t excluded, uint32_t disable,
                uint32_t ignored, bool envToo, bool rayFlags) {
    if (!objMask) return false;
    GOGameObj* owner = body.GetRigidBodyOwner();
    if (body.GetBodyActivationState() == kPSActivationState_Disabled) return false;
    if (owner && (owner->GetFlags() & kGOFlag_Dying)) return false;
    const PSColModelBC& m = body.GetColModel();
    const uint32_t own = envToo ? (m.GetCollisionFlagsObj() | m.GetCollisionFlagsEnv()) : m.GetCollisionFlagsObj();
    if (!(own & objMask)) return false;
    if (m.GetCommonObjFlags() & excluded) return false;
    if (m.GetDisableFlags() & disable) return false;
    if (!rayFlags) return true;
    const bool far = (body.GetEntityFlagsCopy() & 0x80u) != 0;
    // The flag selects and does not add: a query with it can hit far bodies only, one without it
    // only the others.
    if (bool(flags & PSRayIntersectIn::kFlag_FarBodies) != far) return false;
    if ((flags & PSRayIntersectIn::kFlag_PhysicFlag8) && !(body.GetFlags() & PSRigidBody::kPhys_EnvPhysics))
        return false;
    // 0xFFFFFFFF means that no object is ignored; OwnerHandle returns the same value for a body
    // without an owner.
    if (owner && ignored != 0xFFFFFFFFu && owner->GetHandle() == ignored) return false;
    return true;
}

// A body moved since its derived data were computed gets them now, under the ray-cast lock (the
// queries may run from several jobs): the flag is tested again inside the lock. The result is
// the primitives active both before and after the update.
uint32_t RefreshMovedBody(PSRigidBody& body) {
    const uint32_t before = body.GetColModel().GetActiveBits();
    if (!(body.GetFlags() & PSRigidBody::kPhys_TransformChanged)) return before;
    BUCriticalSection& lock = PSRaycastMgrBC::GetQueryLock();
    lock.Enter();
    body.RefreshMovedDerivedData();
    lock.Leave();
    return before & body.GetColModel().GetActiveBits();
}

uint32_t OwnerHandle(PSRigidBody& body) {
    GOGameObj* o = body.GetRigidBodyOwner();
    return o ? o->GetHandle() : 0xFFFFFFFFu;
}

// The work-buffer stand-in: a per-thread byte array aligned to 128 inside its storage.
uint8_t* VisitedArray(uint32_t count) {
    thread_local std::vector<uint8_t> storage;
    // Zeroes the array for each query and may move it, so a pointer from an earlier call on the
    // same thread is no longer valid. Aligning skips at most 127 bytes, which the 129 extra ones
    // cover.
    storage.assign(count + 129, 0);
    uint8_t* p = storage.data();
    // Rounds up to a multiple of 128: 0x1010 plus 127 is 0x108F, and clearing the low seven bits
    // gives 0x1080.
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + 127) & ~uintptr_t(127);
    return reinterpret_cast<uint8_t*>(a);
}

}  // namespace

// Scans one axis by position and tests the other two by index range. An edge before the query's
// range toggles its handle's mark, an edge inside sets it. For a forward scan of 100 to 201, a box
// of 20 to 51 is toggled on and off again, one of 60 to 151 is toggled on and then set, and one of
// 40 to 401 stays on because the scan ends before its maximum. The lowest and highest indices may
// thus include handles whose mark went back to 0.
void PSBroadPhaseQuery::CheckForVisitedHandles(const PSBroadPhaseMgr& bpc, uint8_t* visited, const uint32_t* start,
                                               const uint32_t* end, const uint32_t* qmin, const uint32_t* qmax,
                                               uint32_t& lowest, uint32_t& highest) {
    PSBroadPhaseMgr& bp = const_cast<PSBroadPhaseMgr&>(bpc);
    // F is the axis on which the query's range ends earliest and B the one on which it starts
    // latest, which gives the shortest scan from either end.
    const uint32_t F = (end[1] <= end[0] && end[1] <= end[2]) ? 1 : (end[2] <= end[0] && end[2] <= end[1]) ? 2 : 0;
    const uint32_t B = (start[1] >= start[0] && start[1] >= start[2]) ? 1
                       : (start[2] >= start[0] && start[2] >= start[1]) ? 2 : 0;
    const uint32_t n = bp.GetHandleCount();
    auto mark = [&](uint32_t hi, uint32_t axis, bool toggle) {
        PSBroadPhaseHandle* h = bp.GetHandle(hi);
        if (!h) return;
        const uint32_t o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
        // The answer depends on the handle and not on the edge, so both edges of a box count or
        // neither does, as the toggling needs.
        if (!Overlaps(*h, o1, start, end) || !Overlaps(*h, o2, start, end)) return;
        visited[hi] = toggle ? uint8_t(visited[hi] ^ 1u) : uint8_t(1);
        lowest = std::min(lowest, hi);
        highest = std::max(highest, hi);
    };
    // With 10 boxes, a range ending at 4 on F and one starting at 12 on B compare as 4 against 8,
    // so the scan runs forward.
    if (end[F] <= 2 * n - start[B]) {
        const PSBroadPhaseMgr::Edge* e = bp.GetEdges(F);
        for (uint32_t i = 1; i <= 2 * n; ++i) {
            if (e[i].uiHandle == 0 || e[i].uiPos > qmax[F]) break;
            mark(e[i].uiHandle, F, e[i].uiPos < qmin[F]);
        }
    } else {
        const PSBroadPhaseMgr::Edge* e = bp.GetEdges(B);
        // Going down, a box's maximum comes before its minimum, so a box wholly above the range is
        // toggled twice and cancels out.
        for (uint32_t i = 2 * n; i >= 1; --i) {
            if (e[i].uiHandle == 0 || e[i].uiPos < qmin[B]) break;
            mark(e[i].uiHandle, B, e[i].uiPos > qmax[B]);
        }
    }
}

uint32_t PSBroadPhaseQuery::FindCandidates(PSBroadPhaseMgr& bp, const BUVector3& min, const BUVector3& max,
                                           uint32_t* out, uint32_t capacity) {
    const uint32_t n = bp.GetHandleCount();
    if (n == 0) return 0;
    uint32_t qmin[3], qmax[3], start[3], end[3];
    bp.Quantize(qmin, min, 0);
    bp.Quantize(qmax, max, 1);
    for (uint32_t a = 0; a < 3; ++a) {
        const PSBroadPhaseMgr::Edge* e = bp.GetEdges(a);
        // Stops at the first edge not below the box, at the latest at the end sentinel, whose
        // position is above any quantised minimum.
        uint32_t s = 0;
        while (s <= 2 * n + 1 && e[s].uiPos < qmin[a]) ++s;
        // The range ends at s or later even when that edge already lies past the box. On the two
        // axes tested by index a candidate may therefore fall just outside the query, which the
        // body tests settle.
        uint32_t t = s;
        if (!(e[s].uiHandle == 0 && s > 0))
            while (t + 1 <= 2 * n && e[t + 1].uiPos <= qmax[a]) ++t;
        start[a] = s;
        end[a] = t;
    }
    const uint32_t top = bp.GetHighestHandle();
    uint8_t* visited = VisitedArray(top + 1);
    uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    CheckForVisitedHandles(bp, visited, start, end, qmin, qmax, lowest, highest);
    uint32_t count = 0;
    // With nothing marked, lowest is still 0xFFFFFFFF and the loop does not start. Handles without
    // a collidable are dropped here, which lets the callers use pCollidable unchecked.
    for (uint32_t i = lowest; i <= highest && i <= top && count < capacity; ++i)
        if (visited[i] == 1 && bp.GetHandle(i)->pCollidable) out[count++] = i;
    return count;
}

bool PSBroadPhaseQuery::BodyRay(PSRigidBody& body, const PSRayIntersectIn& in, PSRayIntersectOut& out, float& f,
                                const BUSphere& sphere) {
    if (!BodyPasses(body, in.uiFlags, in.uiObjMask, in.uiExcludedMask, in.uiDisableMask, in.hIgnored, false, true))
        return false;
    const uint32_t active = RefreshMovedBody(body);
    // The bounding sphere must meet the segment's sphere and lie within reach of the ray's line.
    const BUSphere& b = body.GetColModel().GetSphere();
    const float rayRadius = std::max(in.fRadius, 0.0f);
    const float reach = b.radius + sphere.radius + rayRadius;
    if ((b.center - sphere.center).LengthSq() >= reach * reach) return false;
    const float dd = in.vDelta.LengthSq();
    if (dd > 0.0f) {
        const float lineReach = b.radius + rayRadius;
        // The cross product's length over the ray's length is the distance to the line, compared
        // in squares to avoid a root and a division. A centre offset of (5, 3, 0) and a ray of
        // (10, 0, 0) give 900 against 4 * 100 for a reach of 2, so a body 3 units off is rejected.
        if (((b.center - in.vOrigin) ^ in.vDelta).LengthSq() > lineReach * lineReach * dd) return false;
    }
    return body.GetColModel().TestRayIntersection(in, out, f, active);
}

// Tests one body and, on a hit, tells the requester's logic instance. The return value does not
// depend on whether there was anyone to tell.
bool PSBroadPhaseQuery::BodySphere(PSRigidBody& body, const PSSphereCastIn& in, PSSphereCastOut* out) {
    if (!BodyPasses(body, in.uiFlags, in.uiObjMask, in.uiExcludedMask, in.uiDisableMask, in.hIgnored, true, true))
        return false;
    const uint32_t active = RefreshMovedBody(body);
    // Bounding-sphere pre-check: the cast's sphere must reach into the model's sphere.
    const BUSphere& b = body.GetColModel().GetSphere();
    const float reach = b.radius + in.fRadius;
    if (!((b.center - in.vCentre).LengthSq() < reach * reach)) return false;
    if (!body.GetColModel().TestSphereCast(in, out, active)) return false;
    GOGameObj* target = PSRaycastMgrBC::ResolveRequester(in.hRequester, false);
    if (target && target->GetLogicInstance()) {
        SphereCastHit_MsgData msg;
        msg.hObject = OwnerHandle(body);
        if (in.uiSize == PSSphereCastIn::kSize) {
            msg.uiUser = in.uiUser;
            msg.vCentre = in.vCentre;
            msg.fRadius = in.fRadius;
        }
        target->GetLogicInstance()->SendMessage(kMsg_SphereCastHit, &msg);
    }
    return true;
}

// An arc query has no ray flags and no ignored object, so BodyPasses is told to skip those checks.
bool PSBroadPhaseQuery::BodyArc(PSRigidBody& body, const TestArcCircleCollisionIn& in, float& distance,
                                BUVector3& point) {
    if (!BodyPasses(body, 0, in.uiObjMask, in.uiExcludedMask, in.uiDisableMask, 0xFFFFFFFFu, true, false))
        return false;
    const uint32_t active = RefreshMovedBody(body);
    return body.GetColModel().TestArcIntersection(in, distance, point, active);
}

// Runs the ray through the candidates in handle order, not in order along the ray, with fraction
// handed from one body test to the next. In first-contact mode the hit that ends the scan need not
// be the nearest.
void PSBroadPhaseQuery::ExecuteAABBRayCast(PSBroadPhaseMgr& bp, const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                           float& fraction, const BUSphere& sphere, RayIntersectResults_e& kind) {
    const float g = std::max(in.fRadius, 0.0f) + 1.0f;
    BUAABB box;
    PSRequestUtils::FillRaycastVolume(box, in.vOrigin, in.vOrigin + in.vDelta, g);
    // Holds one entry more than there are usable handles, so the list cannot be cut short.
    uint32_t cand[PSBroadPhaseMgr::kHandleCapacity];
    const uint32_t n = FindCandidates(bp, box.min, box.max, cand, PSBroadPhaseMgr::kHandleCapacity);
    const bool first = (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) != 0;
    const bool report = !first && (in.uiFlags & PSRayIntersectIn::kFlag_ReportObjects);
    const float saved = fraction;
    // One body's hit: the kind, the hit object and, in report mode, message 119 with the
    // fraction put back so every object along the ray is reported.
    auto hitBody = [&](PSRigidBody& body) {
        kind = kRayResult_Object;
        out.hObject = OwnerHandle(body);
        if (first || !report) return;
        GOGameObj* target = PSRaycastMgrBC::ResolveRequester(in.hRequester, false);
        // Without a requester the fraction is not put back, and the scan goes on with the value
        // this hit left.
        if (!target) return;
        if (target->GetLogicInstance()) {
            PSRayIntersectionOut msg;
            msg.vPoint = out.vPoint;
            msg.vNormal = out.vNormal;
            msg.hObject = out.hObject;
            msg.iPrimitive = out.iPrimitive;
            msg.uiMask = out.uiMask;
            msg.hEnvironment = out.hEnvironment;
            msg.iMaterial = out.iMaterial;
            msg.fFraction = fraction;
            msg.iResult = 2;
            msg.uiRequest = in.uiRequest;
            msg.uiUser = in.uiUser;
            target->GetLogicInstance()->SendMessage(kMsg_RayHitObject, &msg);
        }
        fraction = saved;
    };
    for (uint32_t k = 0; k < n; ++k) {
        PSCollidable* c = bp.GetHandle(cand[k])->pCollidable;
        if (c->GetKind() == PSCollidable::kKind_RigidBodyGO) {
            PSRigidBodyGO* body = static_cast<PSRigidBodyGO*>(c);
            if (!BodyRay(*body, in, out, fraction, sphere)) continue;
            hitBody(*body);
            if (first) return;  // a game-object body ends a first-contact scan
            continue;
        }
        if (c->GetKind() != PSCollidable::kKind_PrimGroup) continue;  // soft bodies: not here
        PSPrimGroup* group = c->GetPrimGroup();
        if (!group || c->GetActivationState() == kPSActivationState_Disabled) continue;
        // The members share the group's one handle, so each has to be filtered and tested on its
        // own.
        for (uint32_t i = 0; i < group->GetNbMembers(); ++i) {
            PSRigidBodyPrim* member = group->GetMember(i);
            if (!member || !BodyRay(*member, in, out, fraction, sphere)) continue;
            hitBody(*member);
            if (first) break;  // the group's other bodies are skipped; the scan goes on
        }
    }
}

// Returns how many candidates were hit, not how many bodies. No result structure is filled, so
// details of a hit reach the requester only through the messages BodySphere sends.
uint32_t PSBroadPhaseQuery::ExecuteAABBSphereCast(PSBroadPhaseMgr& bp, PSSphereCastIn& query) {
    const BUVector3 g(query.fRadius + 1.0f, query.fRadius + 1.0f, query.fRadius + 1.0f);
    uint32_t cand[PSBroadPhaseMgr::kHandleCapacity];
    const uint32_t n = FindCandidates(bp, query.vCentre - g, query.vCentre + g, cand, PSBroadPhaseMgr::kHandleCapacity);
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; ++k) {
        PSCollidable* c = bp.GetHandle(cand[k])->pCollidable;
        if (c->GetKind() == PSCollidable::kKind_RigidBodyGO) {
            if (BodySphere(*static_cast<PSRigidBodyGO*>(c), query, nullptr)) ++count;
            continue;
        }
        PSPrimGroup* group = c->GetKind() == PSCollidable::kKind_PrimGroup ? c->GetPrimGroup() : nullptr;
        if (!group) continue;
        // Every member is tested (each sends its own message); the group counts once.
        bool any = false;
        for (uint32_t i = 0; i < group->GetNbMembers(); ++i)
            if (PSRigidBodyPrim* member = group->GetMember(i); member && BodySphere(*member, query, nullptr)) any = true;
        if (any) ++count;
    }
    return count;
}

// Tests every candidate without stopping at a hit, passing the same distance and point through all
// the tests. The box is sampled round the whole circle, whatever part of it the arc covers.
bool PSBroadPhaseQuery::ExecuteAABBArcCollision(PSBroadPhaseMgr& bp, TestArcCircleCollisionIn arc, float& distance,
                                                BUVector3& point) {
    // Starts as a sliver around the centre, so the box keeps some thickness when the circle lies
    // flat in an axis plane.
    BUAABB box(arc.vCentre - BUVector3(0.0001f, 0.0001f, 0.0001f), arc.vCentre + BUVector3(0.0001f, 0.0001f, 0.0001f));
    BUVector3 u = arc.vStart - arc.vCentre;
    if (u.LengthSq() > 0.0f) u.Normalize();
    // u points at the arc's start and v lies across it in the arc's plane. If the start coincides
    // with the centre both stay zero and the box does not grow.
    BUVector3 v = arc.arcPlane.normal ^ u;
    if (v.LengthSq() > 0.0f) v.Normalize();
    float th = 0.0f;
    // Eight steps of 45 degrees. With u along x, the normal along z and a radius of 2, step 0 adds
    // (0, 2, 0) to the centre and step 2 adds (2, 0, 0).
    for (int i = 0; i < 8; ++i, th += 0.7853982f) {
        const BUVector3 p = arc.vCentre + v * (arc.fRadius * std::cos(th)) + u * (arc.fRadius * std::sin(th));
        box.min = BUVector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max = BUVector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    }
    uint32_t cand[PSBroadPhaseMgr::kHandleCapacity];
    const uint32_t n = FindCandidates(bp, box.min, box.max, cand, PSBroadPhaseMgr::kHandleCapacity);
    bool hit = false;
    for (uint32_t k = 0; k < n; ++k) {
        PSCollidable* c = bp.GetHandle(cand[k])->pCollidable;
        if (c->GetKind() == PSCollidable::kKind_RigidBodyGO) {
            if (BodyArc(*static_cast<PSRigidBodyGO*>(c), arc, distance, point)) hit = true;
            continue;
        }
        PSPrimGroup* group = c->GetKind() == PSCollidable::kKind_PrimGroup ? c->GetPrimGroup() : nullptr;
        for (uint32_t i = 0; group && i < group->GetNbMembers(); ++i)
            if (PSRigidBodyPrim* member = group->GetMember(i); member && BodyArc(*member, arc, distance, point)) hit = true;
    }
    return hit;
}
