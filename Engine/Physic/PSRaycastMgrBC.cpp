// Ray-cast manager: the world queries over the maps' tree and the broad phase, and the queue of
// deferred rays.
#include "Engine/Physic/PSRaycastMgrBC.h"

#include <algorithm>
#include <cmath>

#include "BaseUtils/Containers/BUDynBoundingVolumeTree.h"
#include "BaseUtils/Math/BUAABB.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseQuery.h"
#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

// Answers ray, sphere and arc queries against the level's maps and the bodies, either at once or,
// for rays, through a fixed queue emptied once per frame. A ray or arc over the whole world walks
// the map tree first, through a callback that carries the best fraction or distance from map to
// map, and then hands that best value to the broad phase. QueueRequest claims slots through an
// atomic counter, and LaunchRaycastJobs answers them and sets the counter back to zero. The
// callbacks and the temporary sweep sphere live on the stack of one query.
alignas(16) unsigned char guiRaycastMgrBuf[sizeof(PSRaycastMgrBC)];
PSRaycastMgrBC* gpRaycastMgrPtr = nullptr;

namespace {

// The four ray callbacks over the physics manager's tree of maps.
class PSRaycastCallback : public BUDynCollideCallback<PSCollisionMap> {
public:
    // The request and the result are held by reference, so both must outlive the callback; the
    // fraction is a copy that the caller reads back after the walk.
    PSRaycastCallback(const PSRayIntersectIn& in, PSRayIntersectOut& out, float f, bool radius, bool first)
        : mIn(in), mOut(out), mfFraction(f), mbRadius(radius), mbFirst(first) {}
    // Returns 0 only when a first-contact ray has just hit, otherwise 1. A later map that misses
    // does not clear mbHit.
    int Process(const BUDbvtNode<PSCollisionMap>* leaf) override {
        PSCollisionMap* map = leaf->mpUserObject;
        const bool hit = mbRadius ? map->CheckRayIntersectionWithRadius(mIn, mOut, mfFraction)
                                  : map->CheckRayIntersectionNoRadius(mIn, mOut, mfFraction);
        if (hit) mbHit = true;
        return !(mbFirst && hit);
    }
    const PSRayIntersectIn& mIn;
    PSRayIntersectOut& mOut;
    float mfFraction;
    bool mbRadius, mbFirst;
    bool mbHit = false;
};
class PSRaycastNoRadiusCallback : public PSRaycastCallback {
public:
    PSRaycastNoRadiusCallback(const PSRayIntersectIn& in, PSRayIntersectOut& out, float f)
        : PSRaycastCallback(in, out, f, false, false) {}
};
class PSRaycastWithRadiusCallback : public PSRaycastCallback {
public:
    PSRaycastWithRadiusCallback(const PSRayIntersectIn& in, PSRayIntersectOut& out, float f)
        : PSRaycastCallback(in, out, f, true, false) {}
};
class PSRaycastReturnFirstContactNoRadiusCallback : public PSRaycastCallback {
public:
    PSRaycastReturnFirstContactNoRadiusCallback(const PSRayIntersectIn& in, PSRayIntersectOut& out, float f)
        : PSRaycastCallback(in, out, f, false, true) {}
};
class PSRaycastReturnFirstContactWithRadiusCallback : public PSRaycastCallback {
public:
    PSRaycastReturnFirstContactWithRadiusCallback(const PSRayIntersectIn& in, PSRayIntersectOut& out, float f)
        : PSRaycastCallback(in, out, f, true, true) {}
};

class PSArcIntersectionCallback : public BUDynCollideCallback<PSCollisionMap> {
public:
    PSArcIntersectionCallback(const TestArcCircleCollisionIn& arc, float d) : mArc(arc), mfDistance(d) {}
    // Returns 1 even after a hit, because the nearest point is wanted and another map may hold a
    // nearer one.
    int Process(const BUDbvtNode<PSCollisionMap>* leaf) override {
        if (leaf->mpUserObject->TestArcCircleCollision(mArc, mfDistance, mvPoint)) mbHit = true;
        return 1;
    }
    const TestArcCircleCollisionIn& mArc;
    float mfDistance;
    BUVector3 mvPoint{0.0f, 0.0f, 0.0f};
    bool mbHit = false;
};

// The sphere around the thin segment: origin (0,0,0) with delta (10,0,0) gives centre (5,0,0) and
// radius 5. The ray's own radius is not included; it travels in the request.
BUSphere SegmentSphere(const PSRayIntersectIn& in) {
    return BUSphere(in.vOrigin + in.vDelta * 0.5f, in.vDelta.Length() * 0.5f);
}

}  // namespace

// The lock is built on the first call, and all callers share this one whichever manager instance
// they use.
BUCriticalSection& PSRaycastMgrBC::GetQueryLock() {
    static BUCriticalSection sLock;
    return sLock;
}

PSRaycastMgrBC::PSRaycastMgrBC() { VK_LOG("engine", "construct PSRaycastMgrBC"); }

PSRaycastMgrBC::~PSRaycastMgrBC() { VK_LOG("engine", "destroy PSRaycastMgrBC"); }

// The reserved values are sorted out first, so they never reach the object manager as handles.
// Null is a normal answer, for instance when no logic is running.
GOGameObj* PSRaycastMgrBC::ResolveRequester(uint32_t handle, bool unusedFlag) {
    if (handle == kRequester_CurrentLogic) {
        GLLogicInstance* li = GLLogicMgrBC::GetCurrentLogicInstance();
        return li ? li->GetOwner() : nullptr;
    }
    if (handle == kRequester_None || handle == 0xFFFFFFFFu) return nullptr;
    return GOGameObjMgrBC::GetObjEx(handle, nullptr, nullptr, GameObjectTypes_e(0x108), unusedFlag, false);
}

void PSRaycastMgrBC::FromRecord(const PSRayIntersectionIn& r, PSRayIntersectIn& out) {
    out.vOrigin = r.vOrigin;
    out.vDelta = r.vDelta;
    out.fRadius = r.fRadius;
    out.uiFlags = r.uiFlags;
    out.uiObjMask = r.uiObjMask;
    out.uiEnvMask = r.uiEnvMask;
    out.uiDisableMask = r.uiDisableMask;
    out.uiExcludedMask = r.uiExcludedMask;
    out.hIgnored = r.hIgnored;
    out.uiEnvExcludedMask = r.uiEnvExcludedMask;
    out.hRequester = r.hRequester;
    out.uiUser = r.uiUser;
    // Queue slots are reused from frame to frame, so both fields must be reset. A sweep sphere
    // exists only during a cast, and the number is given once the slot is accepted.
    out.pTempSphere = nullptr;
    out.uiRequest = 0;
}

// The record is checked before a slot is claimed, so a malformed one uses up neither a slot nor a
// number. A record longer than kSize passes, and only the known fields are read.
uint32_t PSRaycastMgrBC::QueueRequest(const PSRayIntersectionIn& record) {
    if (record.uiTag != PSRayIntersectionIn::kTag || record.uiSize < PSRayIntersectionIn::kSize) {
        VK_LOG("raycast", "ray request refused: tag 0x%08X size %u", record.uiTag, record.uiSize);
        return 0;
    }
    if (record.hRequester == 0xFFFFFFFFu) return 0;
    // A full queue refuses instead of overwriting slot 0: the overwritten requester would never
    // get its answer while its caller holds a request number.
    const int32_t n = miQueued.fetch_add(1, std::memory_order_acq_rel) + 1;
    // n counts this request too: the 256th gets n = 256 and slot 255, while the 257th gives its
    // count back and is tallied as refused.
    if (n > int32_t(kQueueSize)) {
        miQueued.fetch_sub(1, std::memory_order_acq_rel);
        muiRefused.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }
    // The atomic increment gave this caller its own n, so two threads queueing together never
    // write the same slot.
    PSRayIntersectIn& slot = maQueue[n - 1];
    FromRecord(record, slot);
    // "The running logic's object" is taken now: the queue is answered in the physics pass, where
    // no logic runs, and the request would go unanswered while its caller holds a number.
    if (slot.hRequester == kRequester_CurrentLogic) {
        GOGameObj* obj = ResolveRequester(kRequester_CurrentLogic, true);
        slot.hRequester = obj ? obj->GetHandle() : kRequester_None;
    }
    // The counter is not reset with the queue, so numbers keep rising over the frames; the first
    // is 1, which leaves 0 free to mean refused.
    const uint32_t number = uint32_t(miRequestCounter.fetch_add(1, std::memory_order_acq_rel) + 1);
    slot.uiRequest = number;
    return number;
}

void PSRaycastMgrBC::LaunchRaycastJobs() {
    VK_LOG("passes", "PSRaycastMgrBC::LaunchRaycastJobs");
    ++muiFrame;
    const uint32_t queued = GetQueuedCount();
    const uint32_t refused = muiRefused.load(std::memory_order_acquire);
    uint32_t i = 0;
    // The second bound matters because a refused request raises miQueued above 256 for a moment
    // before taking its count back.
    for (; i < queued && i < kQueueSize; ++i) PSRequestUtils::ExecuteDelayedRaycast(maQueue[i]);
    // This stores zero instead of subtracting what was answered, so a request added after the
    // count was read would be lost. That is why queueing must not overlap this pass.
    miQueued.store(0, std::memory_order_release);
    muiRefused.store(0, std::memory_order_release);
    muiLastQueued = queued;
    muiLastRefused = refused;
    muiLastAnswered = i;
    if (queued || refused)
        VK_LOG("raycast", "frame %u queued %u refused %u answered %u", muiFrame, queued, refused, i);
}

// The environment goes first and lowers f, then the bodies are tested with that f. A miss leaves
// fraction 1, the whole delta.
RayIntersectResults_e PSRaycastMgrBC::TestRayIntersection(PSRayIntersectIn& in, PSRayIntersectOut& out,
                                                          PSRigidBody* body) {
    // A delta shorter than 0.0001 has no usable direction; the result is left untouched, its
    // fraction included.
    if (in.vDelta.LengthSq() < 1e-8f) return kRayResult_None;
    float f = 1.0f;
    RayIntersectResults_e r = kRayResult_None;
    out.hObject = 0xFFFFFFFFu;
    // Clears a pointer left in a reused request, since only a ray with a radius sets it below.
    in.pTempSphere = nullptr;
    const bool first = (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) != 0;
    // A ray with a radius sweeps a sphere of that radius from its origin.
    PSColSphere sweep;
    if (in.fRadius > 0.0f) {
        BUMatrix at;
        at.SetIdentity();
        at.SetRow(3, in.vOrigin);
        sweep.SetTransform(at);
        sweep.SetRadius(in.fRadius);
        in.pTempSphere = &sweep;
    }
    // If the flag is set but the body has no cache, the pointer is null and the ray falls through
    // to the maps.
    PSColPrimCache* cache = (in.uiFlags & PSRayIntersectIn::kFlag_BodyCache) ? PSRequestUtils::GetEnvPrimCache(body)
                                                                              : nullptr;
    if (in.uiEnvMask && cache) {
        // The body's cache stands for the maps.
        PSEnvColMaterial* material = nullptr;
        BUVector3 scratch;
        cache->CheckRayIntersection(in, out, f, material, r, scratch);
        // The hit names only a material, so the environment handle and the material index are
        // looked up from its map here.
        if (material && material->pMap) {
            PSCollisionMap* map = static_cast<PSCollisionMap*>(material->pMap);
            out.hEnvironment = map->hEnvironment;
            out.iMaterial = map->GetMaterialIndex(material);
        }
    } else if (in.uiEnvMask && gpPhysicMgrPtr) {
        BUAABB box;
        // The box must cover the swept radius as well as the segment. A negative radius counts as
        // zero so that it cannot shrink the box.
        PSRequestUtils::FillRaycastVolume(box, in.vOrigin, in.vOrigin + in.vDelta, std::max(in.fRadius, 0.0f));
        const bool radius = in.fRadius > 0.0f;
        PSRaycastCallback cb(in, out, f, radius, first);
        gpPhysicMgrPtr->GetMapTree().Collide(box, cb);
        f = cb.mfFraction;
        if (cb.mbHit) r = kRayResult_Env;
    }
    // A first-contact ray that already hit the environment skips the bodies; any other ray still
    // tests them, since a body may be nearer.
    if ((r == kRayResult_None || !first) && in.uiObjMask && gpPhysicMgrPtr)
        PSBroadPhaseQuery::ExecuteAABBRayCast(gpPhysicMgrPtr->GetBroadPhase(), in, out, f, SegmentSphere(in), r);
    out.fFraction = f;
    // The normal must oppose the ray whichever test wrote it: delta (0,-5,0) with normal (0,-1,0)
    // has dot 5, so it becomes (0,1,0).
    if (r != kRayResult_None && in.vDelta.Dot(out.vNormal) > 0.0f) out.vNormal = -out.vNormal;
    // The sphere is a local of this call, so the pointer must not survive in the caller's request.
    in.pTempSphere = nullptr;
    return r;
}

// Has no minimum length and leaves pTempSphere as the caller set it. Null entries in either list
// are skipped.
RayIntersectResults_e PSRaycastMgrBC::TestRayIntersection(PSRayIntersectIn& in, PSRayIntersectOut& out,
                                                          uint32_t triangleCount, PSEnvColTriangle** triangles,
                                                          uint32_t bodyCount, PSRigidBody** bodies) {
    float f = 1.0f;
    RayIntersectResults_e r = kRayResult_None;
    out.hObject = 0xFFFFFFFFu;
    const bool first = (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) != 0;
    if (in.uiEnvMask && triangles) {
        PSEnvColMaterial* material = nullptr;
        BUVector3 ref;
        for (uint32_t i = 0; i < triangleCount; ++i) {
            if (!triangles[i]) continue;
            // Each hit lowers f, so the thin ray's hits at 0.6 and then 0.4 leave 0.4, and a later
            // triangle at 0.5 is rejected.
            const int32_t hit = in.fRadius > 0.0f
                                    ? PSRequestUtils::CheckRayIntersectionWithRadius(*triangles[i], in, out, f, material, ref)
                                    : PSRequestUtils::CheckRayIntersectionNoRadius(*triangles[i], in, out, f, material, ref);
            if (hit) {
                r = kRayResult_Env;
                if (first) break;
            }
        }
        // The material belongs to the last accepted hit, so one lookup after the loop is enough. A
        // triangle without a material still counts as a hit but names no environment.
        if (material && material->pMap) {
            PSCollisionMap* map = static_cast<PSCollisionMap*>(material->pMap);
            out.hEnvironment = map->hEnvironment;
            out.iMaterial = map->GetMaterialIndex(material);
            out.hObject = 0xFFFFFFFFu;
        }
    }
    if (!(r == kRayResult_Env && first) && in.uiObjMask && bodies) {
        const BUSphere s = SegmentSphere(in);
        for (uint32_t i = 0; i < bodyCount; ++i) {
            if (!bodies[i] || !PSBroadPhaseQuery::BodyRay(*bodies[i], in, out, f, s)) continue;
            r = kRayResult_Object;
            GOGameObj* o = bodies[i]->GetRigidBodyOwner();
            out.hObject = o ? o->GetHandle() : 0xFFFFFFFFu;
            if (first) break;
        }
    }
    out.fFraction = f;
    if (r != kRayResult_None && in.vDelta.Dot(out.vNormal) > 0.0f) out.vNormal = -out.vNormal;
    return r;
}

// The least length is 0.01 here (1e-4 squared), longer than in the world query. Since f belongs to
// the caller, it can carry the best fraction from one object to the next.
int32_t PSRaycastMgrBC::TestRayIntersectionVsObj(PSRayIntersectIn& in, PSRayIntersectOut& out, GOGameObj* obj,
                                                 float& f) {
    if (in.vDelta.LengthSq() < 1e-4f || !obj || !obj->GetPhysic() || !in.uiObjMask) return 0;
    if (!PSBroadPhaseQuery::BodyRay(*obj->GetPhysic(), in, out, f, SegmentSphere(in))) return 0;
    out.hObject = obj->GetHandle();
    out.fFraction = f;
    return 2;
}

int32_t PSRaycastMgrBC::TestRayIntersectionVsEnvPhysics(PSRayIntersectIn& in, PSRayIntersectOut& out,
                                                        PSRigidBodyGO* const* bodies, uint32_t count) {
    if (!in.uiObjMask) return 0;
    // The caller must set the fraction beforehand: 1 for the whole ray, or an earlier cast's
    // fraction to look only for something nearer.
    float f = out.fFraction;
    int32_t r = 0;
    const BUSphere s = SegmentSphere(in);
    for (uint32_t i = 0; i < count; ++i) {
        if (!bodies[i] || !PSBroadPhaseQuery::BodyRay(*bodies[i], in, out, f, s)) continue;
        out.fFraction = f;
        GOGameObj* o = bodies[i]->GetRigidBodyOwner();
        out.hObject = o ? o->GetHandle() : 0xFFFFFFFFu;
        r = 2;
    }
    return r;
}

uint32_t PSRaycastMgrBC::TestSphereCast(PSSphereCastIn& query) {
    // The size must match one of the two known layouts exactly, unlike ray records, which may be
    // longer.
    if (query.uiTag != PSSphereCastIn::kTag ||
        (query.uiSize != PSSphereCastIn::kSize && query.uiSize != PSSphereCastIn::kSizeNoUser)) {
        VK_LOG("raycast", "sphere cast refused: tag 0x%08X size %u", query.uiTag, query.uiSize);
        return 0;
    }
    if (!query.uiObjMask || !gpPhysicMgrPtr) return 0;
    return PSBroadPhaseQuery::ExecuteAABBSphereCast(gpPhysicMgrPtr->GetBroadPhase(), query);
}

bool PSRaycastMgrBC::TestArcCircleCollision(const TestArcCircleCollisionInputData& input, float& distance,
                                            BUVector3& point) {
    if (input.uiTag != TestArcCircleCollisionInputData::kTag || input.uiSize < TestArcCircleCollisionInputData::kSize) {
        VK_LOG("raycast", "arc query refused: tag 0x%08X size %u", input.uiTag, input.uiSize);
        return false;
    }
    TestArcCircleCollisionIn arc;
    arc.vCentre = input.vCentre;
    arc.vStart = input.vStart;
    arc.vEnd = input.vEnd;
    arc.fRadius = input.fRadius;
    arc.uiEnvMask = input.uiEnvMask;
    arc.uiEnvExcludedMask = input.uiEnvExcludedMask;
    arc.fLowerNormalBound = input.fLowerNormalBound;
    arc.fUpperNormalBound = input.fUpperNormalBound;
    arc.uiObjMask = input.uiObjMask;
    arc.uiDisableMask = input.uiDisableMask;
    arc.uiExcludedMask = input.uiExcludedMask;
    const BUVector3 C = input.vCentre, A = input.vStart, B = input.vEnd;
    // The cross product gives the normal of the arc's plane. It vanishes when centre, start and
    // end lie on one line, so a half circle is refused too.
    BUVector3 u = (C - A) ^ (C - B);
    if (u.LengthSq() < 1e-12f) return false;  // no plane through a degenerate arc
    u.Normalize();
    arc.arcPlane = BUPlane(u, -u.Dot(C));
    BUVector3 s = u ^ (A - C);
    // Turns the start plane so that the end lies on its negative side. With centre 0, start
    // (1,0,0) and end (0,1,0), u is (0,0,1) and s is (0,1,0); its dot with B - A is 1, so s
    // becomes (0,-1,0).
    if (s.Dot(B - A) > 0.0f) s = -s;
    s.Normalize();
    arc.startPlane = BUPlane(s, -s.Dot(C));
    BUVector3 e = u ^ (B - C);
    // Likewise the start ends up on the negative side of the end plane, so the arc lies where both
    // planes give negative or zero distances. In the same example e stays (-1,0,0).
    if (e.Dot(B - A) < 0.0f) e = -e;
    e.Normalize();
    arc.endPlane = BUPlane(e, -e.Dot(C));
    // A box's half extents dotted with a normal's absolute components give the box's reach along
    // that normal.
    auto absv = [](const BUVector3& v) { return BUVector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); };
    arc.vArcPlaneAbsNormal = absv(u);
    arc.vStartPlaneAbsNormal = absv(s);
    arc.vEndPlaneAbsNormal = absv(e);
    // The small margin lets a contact at exactly the radius still count as nearer: radius 2 starts
    // at 2.0001.
    float best = arc.fRadius + 0.0001f;
    BUVector3 bestPoint;
    bool hit = false;
    if (gpPhysicMgrPtr) {
        // The box encloses the full circle, not just the arc's wedge.
        const BUVector3 r(arc.fRadius, arc.fRadius, arc.fRadius);
        PSArcIntersectionCallback cb(arc, best);
        gpPhysicMgrPtr->GetMapTree().Collide(BUAABB(C - r, C + r), cb);
        best = cb.mfDistance;
        bestPoint = cb.mvPoint;
        hit = cb.mbHit;
        if (arc.uiObjMask && PSBroadPhaseQuery::ExecuteAABBArcCollision(gpPhysicMgrPtr->GetBroadPhase(), arc, best, bestPoint))
            hit = true;
    }
    // On a miss the caller's distance and point keep their old values.
    if (!hit) return false;
    distance = best;
    point = bestPoint;
    return true;
}

// With no first-contact flag the nearest hit is found: from y = 10 down to y = 0, a floor at y = 4
// gives 0.6. The null body is never used, as the cache flag is not set.
bool PSRaycastMgrBC::CastSegmentVsLevel(const BUVector3& from, const BUVector3& to, float& fraction, BUVector3& point,
                                        BUVector3& normal) {
    PSRayIntersectIn in(0, 0, 0xFFFFFFFFu, PSRayIntersectIn::kFlag_BackFaces, 0, 0);
    in.vOrigin = from;
    in.vDelta = to - from;
    in.hRequester = kRequester_None;
    PSRayIntersectOut out;
    if (TestRayIntersection(in, out, nullptr) == kRayResult_None) return false;
    fraction = out.fFraction;
    point = out.vPoint;
    normal = out.vNormal;
    return true;
}
