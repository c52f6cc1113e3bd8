// Sweep and prune over three axes.
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"

#include <new>

#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollidable.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

// Keeps boxes sorted along three axes and tells the pair cache which of them overlap. Quantize
// turns a box into integers, and the four Sort methods walk its edges past their neighbours,
// changing pairs where a minimum and a maximum swap places. Edges and handles refer to each other
// by index, so each swap corrects both. Handle 0 brackets every list at index 0 and 2n + 1, with
// the edges of the n live boxes in between. Boxes move at once through UpdateAabb, or together
// through StageAabb and then FlushStagedAabbs.
PSBroadPhaseMgr::PSBroadPhaseMgr() {
    const float q = 2147483648.0f / 10000.0f;
    mvQuantize = BUVector3(q, q, q);
    mpHandles = new (std::nothrow) PSBroadPhaseHandle[kHandleCapacity];
    mpPairCache = new (std::nothrow) PSOverlappingPairCache;
    for (uint32_t a = 0; a < 3; ++a) mapEdges[a] = new (std::nothrow) Edge[kEdgeCount];
    mpStaged = new (std::nothrow) StagedBox[kHandleCapacity];
    mpStagedSlot = new (std::nothrow) uint32_t[kHandleCapacity];
    if (!mpHandles || !mapEdges[0] || !mapEdges[1] || !mapEdges[2] || !mpStaged || !mpStagedSlot) {
        // With the free list empty AddHandle gives up before it touches the arrays, so this
        // failure looks like a full broad phase.
        muiFirstFreeHandle = 0;
        return;
    }
    for (uint32_t i = 0; i < kHandleCapacity; ++i) mpStagedSlot[i] = kNotStaged;
    for (uint32_t i = 1; i < kHandleCapacity; ++i) {
        mpHandles[i].uiId = i;
        mpHandles[i].auiMinEdges[0] = i + 1 < kHandleCapacity ? i + 1 : 0;
    }
    for (uint32_t a = 0; a < 3; ++a) {
        mpHandles[0].auiMinEdges[a] = 0;
        mpHandles[0].auiMaxEdges[a] = 1;
        mapEdges[a][0] = Edge{0, 0};
        mapEdges[a][1] = Edge{kSentinelEnd, 0};
    }
}

PSBroadPhaseMgr::~PSBroadPhaseMgr() {
    delete mpPairCache;
    for (Edge* e : mapEdges) delete[] e;
    delete[] mpStagedSlot;
    delete[] mpStaged;
    delete[] mpHandles;
}

// Maps -5000 to 5000 onto 31 bits and keeps the edge kind in the lowest bit. For x = 0 the offset
// 5000 scales to 2^30, giving 0x40000000 as a minimum and 0x40000001 as a maximum. A minimum and a
// maximum can therefore never tie, and a flat box still has its minimum below its maximum.
void PSBroadPhaseMgr::Quantize(uint32_t* out, const BUVector3& p, uint32_t isMax) const {
    const float c[3] = {p.x - mvWorldMin.x, p.y - mvWorldMin.y, p.z - mvWorldMin.z};
    const float f[3] = {mvQuantize.x, mvQuantize.y, mvQuantize.z};
    for (uint32_t a = 0; a < 3; ++a) {
        const float v = c[a] * f[a];
        // Negated so that NaN also lands at the lower bound instead of reaching the integer cast.
        if (!(v > 0.0f))
            out[a] = isMax;
        else if (v >= 2147483648.0f)
            out[a] = 0x7FFFFFFEu | isMax;
        else
            out[a] = (uint32_t(v) & ~1u) | isMax;
    }
}

bool PSBroadPhaseMgr::TestOverlap2D(const PSBroadPhaseHandle& a, const PSBroadPhaseHandle& b, uint32_t axis) const {
    // Steps to the other two axes: axis 0 gives 1 and 2, axis 1 gives 2 and 0, axis 2 gives 0 and
    // 1.
    const uint32_t a1 = (1u << axis) & 3u, a2 = (1u << a1) & 3u;
    return a.auiMaxEdges[a1] >= b.auiMinEdges[a1] && b.auiMaxEdges[a1] >= a.auiMinEdges[a1] &&
           a.auiMaxEdges[a2] >= b.auiMinEdges[a2] && b.auiMaxEdges[a2] >= a.auiMinEdges[a2];
}

uint32_t PSBroadPhaseMgr::AddHandle(const BUVector3& min, const BUVector3& max, PSCollidable* owner) {
    const uint32_t idx = muiFirstFreeHandle;
    if (idx == 0) return 0xFFFFFFFFu;
    PSBroadPhaseHandle& h = mpHandles[idx];
    muiFirstFreeHandle = h.auiMinEdges[0];
    ++muiHandlesInUse;
    if (idx > muiHighestHandle) muiHighestHandle = idx;
    h.pCollidable = owner;
    h.uiId = idx;
    uint32_t qmin[3], qmax[3];
    Quantize(qmin, min, 0);
    Quantize(qmax, max, 1);
    const uint32_t n = muiHandlesInUse;
    for (uint32_t a = 0; a < 3; ++a) {
        Edge* e = mapEdges[a];
        // The end sentinel moves up two places to make room. For the first box, n = 1, it goes
        // from index 1 to 3 and the box takes 1 and 2.
        e[2 * n + 1] = e[2 * n - 1];
        mpHandles[0].auiMaxEdges[a] += 2;
        e[2 * n - 1] = Edge{qmin[a], idx};
        e[2 * n] = Edge{qmax[a], idx};
        h.auiMinEdges[a] = 2 * n - 1;
        h.auiMaxEdges[a] = 2 * n;
    }
    // The box starts above all others and sinks into place. Pairs are made on the last axis only,
    // when the indices TestOverlap2D reads on the first two are final. The minimum goes first,
    // since a maximum cannot sink past its own minimum.
    SortMinDown(0, h.auiMinEdges[0], false);
    SortMaxDown(0, h.auiMaxEdges[0], false);
    SortMinDown(1, h.auiMinEdges[1], false);
    SortMaxDown(1, h.auiMaxEdges[1], false);
    SortMinDown(2, h.auiMinEdges[2], true);
    SortMaxDown(2, h.auiMaxEdges[2], true);
    return idx;
}

PSBroadPhaseHandle* PSBroadPhaseMgr::CreateHandle(const BUVector3& min, const BUVector3& max, PSCollidable* owner) {
    const uint32_t i = AddHandle(min, max, owner);
    if (i == 0xFFFFFFFFu) {
        VK_LOG("physics", "broad phase full (%u handles): a collidable is left out of the pairs", kHandleCapacity - 1);
        return nullptr;
    }
    return &mpHandles[i];
}

// Sinks a minimum edge until its lower neighbour is not greater. Passing another box's maximum
// means the two now meet on this axis, so only the other two need testing before the pair is
// added. The start sentinel at position 0 ends the walk.
void PSBroadPhaseMgr::SortMinDown(uint32_t axis, uint32_t edge, bool update) {
    Edge* e = mapEdges[axis] + edge;
    PSBroadPhaseHandle& H = mpHandles[e->uiHandle];
    while (e->uiPos < (e - 1)->uiPos) {
        Edge* prev = e - 1;
        PSBroadPhaseHandle& P = mpHandles[prev->uiHandle];
        if (prev->IsMax()) {
            if (update && TestOverlap2D(H, P, axis)) mpPairCache->AddPair(&H, &P);
            ++P.auiMaxEdges[axis];
        } else {
            ++P.auiMinEdges[axis];
        }
        --H.auiMinEdges[axis];
        const Edge t = *e;
        *e = *prev;
        *prev = t;
        --e;
    }
}

// Counterpart of SortMinDown for a maximum: once it drops below another box's minimum the two part
// on this axis, so their pair is removed.
void PSBroadPhaseMgr::SortMaxDown(uint32_t axis, uint32_t edge, bool update) {
    Edge* e = mapEdges[axis] + edge;
    PSBroadPhaseHandle& H = mpHandles[e->uiHandle];
    while (e->uiPos < (e - 1)->uiPos) {
        Edge* prev = e - 1;
        PSBroadPhaseHandle& P = mpHandles[prev->uiHandle];
        if (!prev->IsMax()) {
            if (update && TestOverlap2D(H, P, axis)) mpPairCache->RemovePair(&H, &P);
            ++P.auiMinEdges[axis];
        } else {
            ++P.auiMaxEdges[axis];
        }
        --H.auiMaxEdges[axis];
        const Edge t = *e;
        *e = *prev;
        *prev = t;
        --e;
    }
}

// Raises a minimum edge, removing pairs as it climbs over other maxima. It also passes equal
// positions, which DestroyHandle needs: an edge parked at kSentinelEnd must get beyond a maximum
// clamped to that value. The end sentinel is therefore recognised by its handle, not its position.
void PSBroadPhaseMgr::SortMinUp(uint32_t axis, uint32_t edge, bool update) {
    Edge* e = mapEdges[axis] + edge;
    PSBroadPhaseHandle& H = mpHandles[e->uiHandle];
    while ((e + 1)->uiHandle != 0 && e->uiPos >= (e + 1)->uiPos) {
        Edge* next = e + 1;
        PSBroadPhaseHandle& N = mpHandles[next->uiHandle];
        if (next->IsMax()) {
            if (update && TestOverlap2D(H, N, axis)) mpPairCache->RemovePair(&H, &N);
            --N.auiMaxEdges[axis];
        } else {
            --N.auiMinEdges[axis];
        }
        ++H.auiMinEdges[axis];
        const Edge t = *e;
        *e = *next;
        *next = t;
        ++e;
    }
}

void PSBroadPhaseMgr::SortMaxUp(uint32_t axis, uint32_t edge, bool update) {
    Edge* e = mapEdges[axis] + edge;
    PSBroadPhaseHandle& H = mpHandles[e->uiHandle];
    while ((e + 1)->uiHandle != 0 && e->uiPos >= (e + 1)->uiPos) {
        Edge* next = e + 1;
        PSBroadPhaseHandle& N = mpHandles[next->uiHandle];
        if (!next->IsMax()) {
            if (update && TestOverlap2D(H, N, axis)) mpPairCache->AddPair(&H, &N);
            --N.auiMinEdges[axis];
        } else {
            --N.auiMaxEdges[axis];
        }
        ++H.auiMaxEdges[axis];
        const Edge t = *e;
        *e = *next;
        *next = t;
        ++e;
    }
}

void PSBroadPhaseMgr::UpdateAabb(PSBroadPhaseHandle* h, const BUVector3& min, const BUVector3& max) {
    if (!h) return;
    uint32_t qmin[3], qmax[3];
    Quantize(qmin, min, 0);
    Quantize(qmax, max, 1);
    UpdateAabbUint32(h, qmin, qmax);
}

void PSBroadPhaseMgr::UpdateAabbUint32(PSBroadPhaseHandle* h, const uint32_t* qmin, const uint32_t* qmax) {
    if (!h) return;
    // Dropped first, or a later flush would put the older staged box back.
    Unstage(h->uiId);
    for (uint32_t a = 0; a < 3; ++a) {
        Edge* edges = mapEdges[a];
        const uint32_t emin = h->auiMinEdges[a], emax = h->auiMaxEdges[a];
        const int32_t dmin = int32_t(qmin[a] - edges[emin].uiPos);
        const int32_t dmax = int32_t(qmax[a] - edges[emax].uiPos);
        edges[emin].uiPos = qmin[a];
        edges[emax].uiPos = qmax[a];
        // Growing moves come before shrinking ones. When a box jumps upwards its maximum has to
        // leave first, or the minimum would stop beneath it, short of its place. A downward jump
        // needs the minimum out of the way likewise.
        if (dmin < 0) SortMinDown(a, emin, true);
        if (dmax > 0) SortMaxUp(a, emax, true);
        if (dmin > 0) SortMinUp(a, h->auiMinEdges[a], true);
        if (dmax < 0) SortMaxDown(a, h->auiMaxEdges[a], true);
    }
}

void PSBroadPhaseMgr::StageAabb(PSBroadPhaseHandle* h, const BUVector3& min, const BUVector3& max) {
    if (!h || h == mpHandles || !mpStaged) return;
    uint32_t& slot = mpStagedSlot[h->uiId];
    if (slot == kNotStaged) {
        // Slots of dropped boxes are only reused by the flush.
        if (muiStagedCount == kHandleCapacity) FlushStagedAabbs();
        slot = muiStagedCount++;
        mpStaged[slot].uiHandle = h->uiId;
    }
    Quantize(mpStaged[slot].auiMin, min, 0);
    Quantize(mpStaged[slot].auiMax, max, 1);
}

void PSBroadPhaseMgr::Unstage(uint32_t handle) {
    if (!mpStagedSlot || handle >= kHandleCapacity) return;
    uint32_t& slot = mpStagedSlot[handle];
    if (slot == kNotStaged) return;
    // The slot stays as a hole that the flush skips; closing it would mean renumbering the slots
    // of other handles.
    mpStaged[slot].uiHandle = 0;
    slot = kNotStaged;
}

void PSBroadPhaseMgr::FlushStagedAabbs() {
    const uint32_t count = muiStagedCount;
    if (count == 0) return;
    const uint32_t last = 2 * muiHandlesInUse;  // the highest live edge; the sentinel's end follows
    for (uint32_t a = 0; a < 3; ++a) {
        Edge* edges = mapEdges[a];
        uint32_t first = last + 1;
        // All new positions go in before any edge is sorted. With A at 10 to 21 and B at 30 to 41
        // both moving up by 18, the list reads 28, 39, 48, 59 and needs no swap, whereas moving A
        // alone would carry its 39 over B's 30.
        for (uint32_t s = 0; s < count; ++s) {
            const StagedBox& box = mpStaged[s];
            if (box.uiHandle == 0) continue;
            const PSBroadPhaseHandle& h = mpHandles[box.uiHandle];
            Edge& lo = edges[h.auiMinEdges[a]];
            Edge& hi = edges[h.auiMaxEdges[a]];
            if (lo.uiPos != box.auiMin[a]) {
                lo.uiPos = box.auiMin[a];
                if (h.auiMinEdges[a] < first) first = h.auiMinEdges[a];
            }
            if (hi.uiPos != box.auiMax[a]) {
                hi.uiPos = box.auiMax[a];
                if (h.auiMaxEdges[a] < first) first = h.auiMaxEdges[a];
            }
        }
        // Insertion sort from the lowest changed edge: the edges below it are in order, each
        // later edge smaller than its predecessor sorts down with pair updates. An edge that
        // grew is passed by the smaller ones after it, which is the same swap seen from them.
        for (uint32_t i = first; i <= last; ++i) {
            if (edges[i].uiPos >= edges[i - 1].uiPos) continue;
            if (edges[i].IsMax())
                SortMaxDown(a, i, true);
            else
                SortMinDown(a, i, true);
        }
    }
    for (uint32_t s = 0; s < count; ++s)
        if (mpStaged[s].uiHandle != 0) mpStagedSlot[mpStaged[s].uiHandle] = kNotStaged;
    muiStagedCount = 0;
}

void PSBroadPhaseMgr::DestroyHandle(PSBroadPhaseHandle* h) {
    if (!h || h == mpHandles) return;
    Unstage(h->uiId);
    mpPairCache->RemovePairsContainingHandle(h);
    const uint32_t n = muiHandlesInUse;
    for (uint32_t a = 0; a < 3; ++a) {
        mpHandles[0].auiMaxEdges[a] -= 2;
        Edge* edges = mapEdges[a];
        // Both edges are parked at the top, the maximum first and then the minimum, which ties
        // with it and climbs over it. They end at 2n - 1 and 2n, and handle 0 turns the lower one
        // into the end sentinel for the n - 1 boxes left.
        edges[h->auiMaxEdges[a]].uiPos = kSentinelEnd;
        SortMaxUp(a, h->auiMaxEdges[a], false);
        edges[h->auiMinEdges[a]].uiPos = kSentinelEnd;
        SortMinUp(a, h->auiMinEdges[a], false);
        edges[2 * n - 1].uiHandle = 0;
        edges[2 * n].uiHandle = 0;
    }
    const uint32_t idx = h->uiId;
    // Stepped down by one only, so this is an upper bound on the live indices and may name a free
    // handle.
    if (muiHighestHandle == idx) --muiHighestHandle;
    // The freed handle is the next one AddHandle gives out, so a pointer kept to it would then
    // refer to another box.
    h->auiMinEdges[0] = muiFirstFreeHandle;
    muiFirstFreeHandle = idx;
    --muiHandlesInUse;
}

void PSBroadPhaseMgr::RefreshPhysicManifolds(PSBroadPhaseHandle* h, uint32_t k, PSObjColPrim* p) {
    if (!p || !h || !h->pCollidable) return;
    if (h->pCollidable->GetKind() != PSCollidable::kKind_RigidBodyGO) return;
    PSRigidBody* b = static_cast<PSRigidBodyGO*>(h->pCollidable);
    // Object manifolds: the points of primitive k are checked against the other body's primitive.
    // The handle's body is found by the manifold's own order, so that for a pair of this body and
    // a primitive group (whose manifolds hold this body as A whichever handle comes first) the
    // points of part A = k are checked against the member's primitive at part B.
    for (uint32_t i = 0; i < mpPairCache->GetCount(); ++i) {
        PSPair& pair = mpPairCache->GetPair(i);
        if (pair.pHandle0 != h && pair.pHandle1 != h) continue;
        for (uint32_t j = 0; j < pair.mManifolds.GetCount(); ++j) {
            PSManifold* m = pair.mManifolds[j];
            const bool isA = m->pBodyA == b;
            if (!isA && m->pBodyB != b) continue;
            PSRigidBody* other = isA ? m->pBodyB : m->pBodyA;
            for (uint32_t q = 0; q < m->GetNbContactPoints() && q < PSManifold::kMaxPoints;) {
                const PSManifoldPoint& pt = m->GetContactPoint(q);
                if ((isA ? pt.usPartA : pt.usPartB) != k) {
                    ++q;
                    continue;
                }
                const PSColModelPrim* o = other ? other->GetColModel().GetPrim(isA ? pt.usPartB : pt.usPartA) : nullptr;
                // Collision flags must share a bit, disable flags must not, and neither side's
                // no-response flags may cover the other's collision flags. With collision flags 3
                // and 2, a no-response value of 2 on p drops the point.
                const bool keep = o && p->IsActive() && (p->uiObjColFlags & o->uiObjColFlags) &&
                                  !(p->uiDisableFlags & o->uiDisableFlags) &&
                                  !(p->uiObjNoResponseFlags & o->uiObjColFlags) &&
                                  !(o->uiObjNoResponseFlags & p->uiObjColFlags);
                if (keep)
                    ++q;
                else
                    m->RemoveContactPoint(q);
            }
        }
    }
    // Environment manifolds are reached through the body and not the pair cache, so the scan above
    // does not cover them.
    for (uint32_t i = 0; i < PSRigidBody::kEnvManifolds; ++i)
        if (PSManifold* m = b->GetEnvManifold(i)) m->RefreshEnvCache(k);
}
