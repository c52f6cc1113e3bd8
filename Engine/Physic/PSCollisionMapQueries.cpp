// The collision map's octree queries: the ray walk (nearest octant first, stopping beyond the
// best hit), the ray with a radius over the leaves it reaches sorted along the ray, the sphere,
// view and arc queries that collect triangles once each by stamp.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSRayTriangle.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"

namespace {

// Room for a depth-first walk: at most seven siblings wait on each of the 33 levels the loader
// accepts, plus the eight children of the deepest branch.
constexpr uint32_t kWalkStack = 7 * 33 + 8;

// A leaf and its order along the ray.
struct PSNodeDistancePair {
    const PSOctreeNode* pNode;
    // The dot product of the ray's delta with the leaf's centre, as FindIntersectingNodes computes
    // it. It is neither divided by the delta's length nor measured from the origin, but both
    // differences are the same for all leaves of one ray, so the order is right even though the
    // value is not a length.
    float fDistance;
};

// Orders two pairs by distance, smaller first.
struct PSSortNodeDistancePair {
    // The comparison must stay strict: QuickSort's scans stop on an element equal to the pivot,
    // which keeps them inside the range.
    bool operator()(float a, float b) const { return a < b; }
};

// In-place quicksort of [first, last] by distance (middle pivot).
void QuickSort(PSNodeDistancePair* a, int first, int last) {
    const PSSortNodeDistancePair less;
    // The left part is sorted by recursion and the right part by going round again with first
    // moved up. Distances 5, 1, 3 take pivot 1 and become 1, 5, 3; the second round sorts 5, 3
    // with pivot 5 and gives 1, 3, 5.
    while (first < last) {
        const float pivot = a[(first + last) / 2].fDistance;
        int i = first, j = last;
        while (i <= j) {
            while (less(a[i].fDistance, pivot)) ++i;
            while (less(pivot, a[j].fDistance)) --j;
            // Elements equal to the pivot are swapped too and both indices step on, so that a run
            // of equal distances still shrinks the range and the loop ends.
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (first < j) QuickSort(a, first, j);
        first = i;
    }
}

// The node's box grown by the radius against the segment origin .. origin + delta x f.
bool CheckCollisionBetweenCapsuleAndNode(const PSOctreeNode* n, const PSRayIntersectIn& in, float f) {
    // A negative radius counts as 0, so the box is never shrunk.
    const float r = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    // The part of the segment still inside all the slabs tested so far, as fractions of the scaled
    // delta. For origin 0, delta 10 and a grown box from 4 to 6, one axis narrows it to 0.4 ..
    // 0.6.
    float lo = 0.0f, hi = 1.0f;
    const float o[3] = {in.vOrigin.x, in.vOrigin.y, in.vOrigin.z};
    const float d[3] = {in.vDelta.x * f, in.vDelta.y * f, in.vDelta.z * f};
    const float c[3] = {n->vCentre.x, n->vCentre.y, n->vCentre.z};
    const float h[3] = {n->vHalfExtents.x, n->vHalfExtents.y, n->vHalfExtents.z};
    for (int i = 0; i < 3; ++i) {
        // The box grows by the radius along each axis and keeps square corners, so a ray passing
        // near a corner may be let through. That costs a leaf test but loses no hit.
        const float bmin = c[i] - h[i] - r, bmax = c[i] + h[i] + r;
        // With almost no movement on this axis the division would blow up, so the short span
        // itself is compared with the slab. The delta is already scaled by f, so a very near best
        // hit can bring an ordinary ray here as well.
        if (std::fabs(d[i]) < 0.0001f) {
            const float a = std::min(o[i], o[i] + d[i]), b = std::max(o[i], o[i] + d[i]);
            if (b < bmin || a > bmax) return false;
            continue;
        }
        float t0 = (bmin - o[i]) / d[i], t1 = (bmax - o[i]) / d[i];
        // A ray running towards the negative side meets the far face first in this arithmetic; the
        // swap makes t0 the entry again.
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    return true;
}

// The leaves a ray with a radius reaches: room for 256 on the stack (rays are cast from
// threads with small stacks too), the heap only beyond.
class FatRayLeaves {
public:
    // Appends a leaf in the order of arrival; sorting is left to the caller. A push may move the
    // heap storage, so a pointer from Data() must be taken after the last push.
    void Push(const PSNodeDistancePair& p) {
        if (muiCount < kLocal) {
            maLocal[muiCount++] = p;
            return;
        }
        // The 257th leaf brings the first 256 over to the heap, and from then on the heap holds
        // the complete list. Later pushes find it filled and skip the copy.
        if (mHeap.empty()) mHeap.assign(maLocal, maLocal + kLocal);
        mHeap.push_back(p);
        ++muiCount;
    }
    // The count alone decides which storage is valid: up to 256 the local array, beyond that the
    // heap, which by then holds the local entries too.
    PSNodeDistancePair* Data() { return muiCount <= kLocal ? maLocal : mHeap.data(); }
    uint32_t Size() const { return muiCount; }

private:
    static constexpr uint32_t kLocal = 256;
    PSNodeDistancePair maLocal[kLocal];
    std::vector<PSNodeDistancePair> mHeap;
    uint32_t muiCount = 0;
};

// Collects leaves by recursion against the full segment, since no hit is known yet. Empty child
// slots are null and end at the first test. The result is in tree order, and
// CheckRayIntersectionWithRadius sorts it.
void FindIntersectingNodes(const PSOctreeNode* n, FatRayLeaves& out, const PSRayIntersectIn& in) {
    if (!n || !CheckCollisionBetweenCapsuleAndNode(n, in, 1.0f)) return;
    if (n->IsLeaf()) {
        out.Push({n, in.vDelta.Dot(n->vCentre)});
        return;
    }
    for (const PSOctreeNode* c : n->apChildren) FindIntersectingNodes(c, out, in);
}

// Sums the squared distance from the sphere's centre to the box; an axis on which the centre lies
// within the box adds nothing. With the centre 5 away on x and a half extent of 3 the sum is 4, so
// a radius of 2 just touches and counts as a hit.
bool SphereVsNode(const PSOctreeWalkNode* n, const BUSphere& s) {
    float dd = 0.0f;
    const float c[3] = {s.center.x - n->vCentre.x, s.center.y - n->vCentre.y, s.center.z - n->vCentre.z};
    const float h[3] = {n->vHalfExtents.x, n->vHalfExtents.y, n->vHalfExtents.z};
    for (int i = 0; i < 3; ++i) {
        const float e = std::fabs(c[i]) - h[i];
        if (e > 0.0f) dd += e * e;
    }
    return dd <= s.radius * s.radius;
}

// -1 outside a plane, 0 cut by one, 1 inside every plane (node box).
int BoxVsPlanes(const PSOctreeWalkNode* n, const BUPlane* planes, uint32_t count) {
    int res = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const BUVector3& p = planes[i].normal;
        // The signed distance of the box's centre, positive outside the plane; e below is how far
        // the box reaches along the normal. With normal (1,0,0), d = -10, centre x 12 and half
        // extent 1, c is 2 and e is 1: even the nearest corner is 1 outside, hence -1.
        const float c = p.Dot(n->vCentre) + planes[i].d;
        const float e = std::fabs(p.x) * n->vHalfExtents.x + std::fabs(p.y) * n->vHalfExtents.y +
                        std::fabs(p.z) * n->vHalfExtents.z;
        if (c - e > 0.0f) return -1;
        if (c + e > 0.0f) res = 0;
    }
    return res;
}

}  // namespace

// Brings the number into 0 .. 65535, so 65537 becomes 1, because the queries write it into the
// stamp bits of a triangle's flags beside its other flags. The callers here hold mStampLock from
// before this call until their last stamp is written.
uint32_t PSCollisionMap::TakeStamp() { return NextQueryStamp() % 65536u; }

// Finds the block whose address range holds the triangle and adds its place in that block. The
// fifth triangle of block 2 gives 2 * kTrianglesPerBlock + 4. A pointer from no block gives
// 0xFFFFFFFF.
uint32_t PSCollisionMap::GetTriangleIndex(const PSEnvColTriangle* tri) const {
    for (uint32_t b = 0; b < muiBlockCount; ++b) {
        const PSEnvColTriangle* first = mppBlocks[b];
        // The last block may be only partly filled, so its range ends at the triangles that
        // remain.
        const uint32_t n = std::min(kTrianglesPerBlock, muiTriangleCount - b * kTrianglesPerBlock);
        if (tri >= first && tri < first + n) return b * kTrianglesPerBlock + uint32_t(tri - first);
    }
    return 0xFFFFFFFFu;
}

// Tests a leaf in one of two modes. Normally t is carried from test to test, so it holds the best
// hit so far. In report mode each triangle hit is sent to the requester as a message, and the
// leaf's shapes and instances are not tested.
bool PSCollisionMap::RayLeaf(const PSOctreeNode* node, const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t,
                             bool radius) {
    PSEnvColMaterial* material = nullptr;
    BUVector3 ref;
    auto test = radius ? &PSRequestUtils::CheckRayIntersectionWithRadius : &PSRequestUtils::CheckRayIntersectionNoRadius;
    if (in.uiFlags & PSRayIntersectIn::kFlag_ReportEnv) {
        GOGameObj* target = PSRaycastMgrBC::ResolveRequester(in.hRequester, false);
        if (!target || !target->GetLogicInstance() || node->uiTriangleCount == 0) return false;
        // The fraction is put back after each reported triangle, so a hit does not shorten the ray
        // for the next one and triangles behind it are reported too. The caller also gets t back
        // unchanged, even when the result is true.
        const float t0 = t;
        for (uint32_t i = 0; i < node->uiTriangleCount; ++i) {
            const PSEnvColTriangle* tri = node->ppTriangles[i];
            if (!test(*tri, in, out, t, material, ref)) continue;
            PSRayIntersectionOut msg;
            msg.vPoint = out.vPoint;
            msg.vNormal = out.vNormal;
            msg.iPrimitive = out.iPrimitive;
            msg.uiMask = out.uiMask;
            msg.fFraction = t;
            msg.iResult = 2;
            msg.uiRequest = in.uiRequest;
            msg.uiUser = in.uiUser;
            msg.uiTriangle = GetTriangleIndex(tri);
            target->GetLogicInstance()->SendMessage(kMsg_RayHitEnvPrim, &msg);
            t = t0;
        }
    } else {
        if (radius) {
            for (uint32_t i = 0; i < node->uiTriangleCount; ++i) test(*node->ppTriangles[i], in, out, t, material, ref);
        } else {
            // The leaf's triangles are asked for together before the first is tested.
            for (uint32_t i = 0; i < node->uiTriangleCount; ++i) {
                // The start of the triangle and its edge planes are fetched separately, as they
                // may lie on different cache lines.
                __builtin_prefetch(node->ppTriangles[i]);
                __builtin_prefetch(&node->ppTriangles[i]->aEdgePlanes);
            }
            for (uint32_t i = 0; i < node->uiTriangleCount; ++i)
                PSRequestUtils::CheckRayIntersectionNoRadius(*node->ppTriangles[i], in, out, t, material, ref);
        }
        // The shapes go after the triangles and receive the same t, out and material, so they
        // compete with the best triangle hit.
        if (node->uiPrimCount || node->uiInstanceCount)
            PSRequestUtils::CheckRayIntersectionEnvColPrim(in, out, node->ppPrims, node->uiPrimCount, node->ppInstances,
                                                           node->uiInstanceCount, t, material, ref);
    }
    // The material starts null and serves as the sign of a hit. Without one, the material index
    // and environment in out keep what an earlier leaf may have written there.
    if (!material) return false;
    out.iMaterial = GetMaterialIndex(material);
    out.hEnvironment = hEnvironment;
    return true;
}

bool PSCollisionMap::CheckRayIntersectionLeafNoRadius(const PSOctreeNode* node, const PSRayIntersectIn& in,
                                                      PSRayIntersectOut& out, float& t) {
    return RayLeaf(node, in, out, t, false);
}

bool PSCollisionMap::CheckRayIntersectionLeafWithRadius(const PSOctreeNode* node, const PSRayIntersectIn& in,
                                                        PSRayIntersectOut& out, float& t) {
    return RayLeaf(node, in, out, t, true);
}

// The thin ray as the walk reads it, taken once per ray: origin, delta and the delta's
// reciprocals (0 where the delta is 0).
struct PSThinRay {
    // Borrowed from the caller of CheckRayIntersectionNoRadius, and valid for the length of that
    // walk.
    const PSRayIntersectIn* pIn;
    float o[3], d[3], inv[3];
    // Ends the walk at the first leaf that reports a hit, even if a later octant could hold a
    // nearer one.
    bool bFirstContact;
    bool bPlain;  // no report mode: a leaf without shapes is tested from its walk record
};

// Tests a leaf from the compact walk triangles and reaches for the full records only when it must.
// It fills out and t just as RayLeaf does, so RayNode need not know which path was taken.
bool PSCollisionMap::RayWalkLeaf(const PSOctreeWalkNode* node, const PSThinRay& ray, PSRayIntersectOut& out,
                                 float& t) {
    const PSRayIntersectIn& in = *ray.pIn;
    // Report mode needs the messages that RayLeaf sends, and a leaf marked full needs more than
    // its walk record offers; both go through the full leaf.
    if (!ray.bPlain || (node->uiInfo & PSOctreeWalkNode::kLeafFull))
        return CheckRayIntersectionLeafNoRadius(&LeafOf(*node), in, out, t);
    const uint32_t count = node->LeafTriangleCount();
    const uint32_t* entries = GetWalkEntries(*node);
    for (uint32_t i = 0; i < count; ++i) __builtin_prefetch(&mWalkTriangles[entries[i]]);
    PSEnvColMaterial* material = nullptr;
    BUVector3 ref;
    for (uint32_t i = 0; i < count; ++i) {
        const PSOctreeWalkTriangle& w = mWalkTriangles[entries[i]];
        // Normal against delta, worked out once and handed to both the geometry test and the
        // acceptance.
        const float e = w.vNormal.Dot(in.vDelta);
        float s;
        BUVector3 p;
        if (!PSRayTriangleGeometry(w.vNormal, w.fD, w.aEdgePlanes, e, in, t, s, p)) continue;
        // The source record is read only after the geometry test has passed, so the many misses do
        // not pull the triangle and its material into the cache.
        const PSOctreeWalkSource& src = mWalkSources[entries[i]];
        PSRayTriangleAccept(*src.pTriangle, src.pMaterial, w.vNormal, e, s, p, in, out, t, material, ref);
    }
    if (!material) return false;
    out.iMaterial = GetMaterialIndex(material);
    out.hEnvironment = hEnvironment;
    return true;
}

// Visits the octants along the ray from near to far. Take a node at 0 with half extents 4, origin
// (-8,1,1) and delta (16,0,0): the entry is 0.25, the first octant is 6, the x middle is crossed
// at 0.5 into octant 7, and the exit is 0.75. A hit before 0.5 saves the second octant.
bool PSCollisionMap::RayNode(const PSOctreeWalkNode* node, const PSThinRay& ray, PSRayIntersectOut& out, float& t,
                             float entry) {
    const float o[3] = {ray.o[0] - node->vCentre.x, ray.o[1] - node->vCentre.y, ray.o[2] - node->vCentre.z};
    const float h[3] = {node->vHalfExtents.x, node->vHalfExtents.y, node->vHalfExtents.z};
    const float* d = ray.d;
    float e = entry;
    // A negative entry means it is not known yet, which is how the root is called. Children are
    // handed the fraction at which the ray reaches them and skip this part.
    if (e < 0.0f) {
        e = 0.0f;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(o[i]) <= h[i]) continue;
            // Outside the slab and moving away, or not moving on this axis. This also catches a
            // delta of 0, so the division below is safe from it.
            if (o[i] * d[i] >= 0.0f) return false;
            // The latest of the slab entries counts, since the ray is inside the box only once it
            // is within all three. Origin -10, half extent 4 and delta 20 give (10 - 4) / 20 =
            // 0.3.
            e = std::max(e, (std::fabs(o[i]) - h[i]) / std::fabs(d[i]));
        }
        if (e > t) return false;
    }
    // Reached when the root itself is a leaf; leaf children are handled in the loop below without
    // a further call to RayNode.
    if (node->IsLeaf()) return RayWalkLeaf(node, ray, out, t);
    // The children sit side by side: their lines are asked for together before the first is read.
    const char* group = reinterpret_cast<const char*>(&mWalk[node->uiFirst]);
    const uint32_t groupBytes = node->ChildCount() * uint32_t(sizeof(PSOctreeWalkNode));
    for (uint32_t b = 0; b < groupBytes; b += 64) __builtin_prefetch(group + b);
    // The octant where the ray enters, where it crosses each middle plane, where it leaves.
    uint32_t c = 0;
    float mid[3];
    float exit = 10000.0f;
    for (int i = 0; i < 3; ++i) {
        // Bit i is set when the entry point lies above the middle on axis i, so an entry at
        // (1,-2,3) gives octant 5. A point exactly on the middle counts as the low side.
        if (o[i] + d[i] * e > 0.0f) c |= 1u << i;
        mid[i] = 10000.0f;
        // An axis without movement keeps 10000 as its crossing and does not limit the exit.
        if (d[i] == 0.0f) continue;
        mid[i] = -o[i] * ray.inv[i];
        // The face the ray leaves by depends on the sign of the delta, and the nearest of these
        // faces is where it leaves the node.
        exit = std::min(exit, ((d[i] > 0.0f ? h[i] : -h[i]) - o[i]) * ray.inv[i]);
    }
    // As soon as the children are read, the leaf children's lists and the branch children's own
    // children are asked for: the walk down does not wait a whole read per level.
    const PSOctreeWalkNode* children = &mWalk[node->uiFirst];
    for (uint32_t i = 0, n = node->ChildCount(); i < n; ++i) {
        const uint32_t info = children[i].uiInfo;
        if (!(info & PSOctreeWalkNode::kLeaf))
            __builtin_prefetch(mWalk.data() + children[i].uiFirst);
        else if (!(info & PSOctreeWalkNode::kLeafFull))
            __builtin_prefetch(mWalkEntries.data() + children[i].uiFirst);
    }
    bool hit = false;
    // Each of the three middle planes can be crossed once at most, so a ray passes through four
    // octants at most.
    for (int guard = 0; guard < 4; ++guard) {
        // An empty octant is passed over, but the step to the next one still has to be taken.
        if (node->HasChild(c)) {
            const PSOctreeWalkNode* child = &mWalk[node->ChildSlot(c)];
            if (child->IsLeaf() ? RayWalkLeaf(child, ray, out, t) : RayNode(child, ray, out, t, e)) {
                hit = true;
                if (ray.bFirstContact) return true;
            }
        }
        // The next middle plane ahead on the ray: an axis still on the near side of its middle.
        float next = exit;
        int a = -1;
        for (int i = 0; i < 3; ++i) {
            const bool positive = (c >> i) & 1u;
            // An axis is done when the ray does not move on it or when the octant is already on
            // the side it moves towards.
            if (d[i] == 0.0f || positive == (d[i] > 0.0f)) continue;
            if (mid[i] < next) {
                next = mid[i];
                a = i;
            }
        }
        // No middle plane is left before the exit, or the best hit lies before the next octant
        // begins. As the octants come in ray order, nothing further on can be nearer.
        if (a < 0 || t < next) return hit;
        // Crossing one middle plane changes one bit: from octant 5, crossing x leads to octant 4.
        c ^= 1u << a;
        e = next;
    }
    return hit;
}

bool PSCollisionMap::CheckRayIntersectionNoRadius(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) {
    const PSOctreeWalkNode* root = GetWalkRoot();
    if (!root) return false;
    PSThinRay ray;
    ray.pIn = &in;
    const float o[3] = {in.vOrigin.x, in.vOrigin.y, in.vOrigin.z};
    const float d[3] = {in.vDelta.x, in.vDelta.y, in.vDelta.z};
    for (int i = 0; i < 3; ++i) {
        ray.o[i] = o[i];
        ray.d[i] = d[i];
        ray.inv[i] = d[i] != 0.0f ? 1.0f / d[i] : 0.0f;
    }
    ray.bFirstContact = (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) != 0;
    ray.bPlain = !(in.uiFlags & PSRayIntersectIn::kFlag_ReportEnv);
    return RayNode(root, ray, out, t, -1.0f);
}

// Uses the pointer octree instead of the walk records: first it gathers the leaves the thick ray
// can reach, then it tests them in order of their centres.
bool PSCollisionMap::CheckRayIntersectionWithRadius(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t) {
    const PSOctreeNode* root = GetOctree();
    if (!root) return false;
    FatRayLeaves pairs;
    FindIntersectingNodes(root, pairs, in);
    if (pairs.Size() > 1) QuickSort(pairs.Data(), 0, int(pairs.Size()) - 1);
    bool hit = false;
    for (uint32_t i = 0; i < pairs.Size(); ++i) {
        const PSNodeDistancePair& p = pairs.Data()[i];
        // The box is tested again with the segment cut at the best hit, so leaves wholly behind it
        // drop out. The loop goes on instead of stopping, because a leaf with a farther centre can
        // still be large enough to hold a nearer hit.
        if (!CheckCollisionBetweenCapsuleAndNode(p.pNode, in, t)) continue;
        if (CheckRayIntersectionLeafWithRadius(p.pNode, in, out, t)) {
            hit = true;
            // At fraction 0 no later leaf can improve the result.
            if (t == 0.0f || (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact)) return true;
        }
    }
    return hit;
}

// Appends to arrays that may already hold entries: triangles, primitives and instances are the
// counts present, and nT, nP and nI return what this map added. With 10 triangles present and 2
// added, the next goes to slot 12.
void PSCollisionMap::GetPrimitivesInSphere(const PSGetPrimInSphere& q, uint32_t triangles, uint32_t primitives,
                                           uint32_t instances, uint32_t& nT, uint32_t& nP, uint32_t& nI) {
    nT = nP = nI = 0;
    ++muiSphereQueries;
    const PSOctreeWalkNode* root = GetWalkRoot();
    if (!root) return;
    // The stamps are written into the map's own triangles, so two collecting queries at once would
    // spoil each other's marks.
    std::lock_guard<std::mutex> lock(mStampLock);
    const uint32_t stamp = TakeStamp();
    const PSOctreeWalkNode* stack[kWalkStack];
    uint32_t top = 0;
    stack[top++] = root;
    while (top) {
        const PSOctreeWalkNode* w = stack[--top];
        if (!SphereVsNode(w, q.sphere)) continue;
        if (!w->IsLeaf()) {
            // Pushed from 7 down to 0, so that the lowest octant is taken off the stack first.
            for (int i = 7; i >= 0; --i)
                if (w->HasChild(uint32_t(i))) stack[top++] = &mWalk[w->ChildSlot(uint32_t(i))];
            continue;
        }
        const PSOctreeNode* n = &LeafOf(*w);
        for (uint32_t i = 0; q.ppTriangles && i < n->uiTriangleCount; ++i) {
            PSEnvColTriangle* tri = n->ppTriangles[i];
            // Already taken from another leaf that lists the same triangle.
            if ((tri->uiFlags & PSEnvColTriangle::kStampMask) == stamp) continue;
            const PSEnvColMaterial* m = tri->pMaterial;
            if (m && ((m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) || !(m->mAttrib.uiCollisionMask & q.uiMask)))
                continue;
            if (!PSRequestUtils::TestSphereVsTriangle(*tri, q.sphere.center, q.sphere.radius)) continue;
            // Stamped once it is known to touch the sphere; triangles rejected above carry no mark
            // and are simply rejected again if met in another leaf.
            tri->uiFlags = (tri->uiFlags & ~PSEnvColTriangle::kStampMask) | stamp;
            // A full triangle array does not end the walk, since shapes and instances may still
            // have room.
            if (triangles + nT >= q.uiTriangleCapacity) continue;
            q.ppTriangles[triangles + nT++] = tri;
        }
        for (uint32_t i = 0; q.ppPrims && i < n->uiPrimCount && primitives + nP < q.uiPrimCapacity; ++i)
            q.ppPrims[primitives + nP++] = n->ppPrims[i];
        for (uint32_t i = 0; q.ppInstances && i < n->uiInstanceCount && instances + nI < q.uiInstanceCapacity; ++i)
            q.ppInstances[instances + nI++] = n->ppInstances[i];
    }
}

// Continues from the value already in count and stops when it reaches capacity, so several maps
// can fill the same arrays in turn. The caller must set count before the first call.
void PSCollisionMap::GetEnvPrimitiveFromView(const BUPlane* planes, uint32_t planeCount, const BUVector3& eye,
                                             uint32_t& count, uint32_t capacity, PSEnvColTriangle** triangles,
                                             uint32_t* flags, uint32_t mask) {
    const PSOctreeWalkNode* root = GetWalkRoot();
    if (!root || !planes || !triangles) return;
    std::lock_guard<std::mutex> lock(mStampLock);
    const uint32_t stamp = TakeStamp();
    const PSOctreeWalkNode* stack[kWalkStack];
    uint32_t top = 0;
    stack[top++] = root;
    while (top && count < capacity) {
        const PSOctreeWalkNode* w = stack[--top];
        if (BoxVsPlanes(w, planes, planeCount) < 0) continue;
        if (!w->IsLeaf()) {
            for (int i = 7; i >= 0; --i)
                if (w->HasChild(uint32_t(i))) stack[top++] = &mWalk[w->ChildSlot(uint32_t(i))];
            continue;
        }
        const PSOctreeNode* n = &LeafOf(*w);
        for (uint32_t i = 0; i < n->uiTriangleCount && count < capacity; ++i) {
            PSEnvColTriangle* tri = n->ppTriangles[i];
            if ((tri->uiFlags & PSEnvColTriangle::kStampMask) == stamp) continue;
            const PSEnvColMaterial* m = tri->pMaterial;
            if (m && ((m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) || !(m->mAttrib.uiCollisionMask & mask)))
                continue;
            // Stamped before the culling, because its outcome does not depend on the leaf: a
            // triangle rejected once need not be tested again.
            tri->uiFlags = (tri->uiFlags & ~PSEnvColTriangle::kStampMask) | stamp;
            // One-sided triangles seen from behind are culled.
            if (!(tri->uiFlags & PSEnvColTriangle::kTwoSided) && tri->vNormal.Dot(eye) + tri->fD < 0.0f) continue;
            // A triangle is dropped when its three corners lie outside one and the same plane. If
            // each plane has at least one corner inside, it is kept, even when no corner is inside
            // the whole view.
            bool outside = false, cut = false;
            for (uint32_t p = 0; p < planeCount && !outside; ++p) {
                int in = 0;
                for (const BUVector3& v : tri->av) in += planes[p].normal.Dot(v) + planes[p].d <= 0.0f;
                if (in == 0) outside = true;
                else if (in < 3) cut = true;
            }
            if (outside) continue;
            triangles[count] = tri;
            // 1 tells the caller that the triangle crosses a plane and may need clipping; 0 that
            // its corners are inside all of them.
            if (flags) flags[count] = cut ? 1u : 0u;
            ++count;
        }
    }
}

// Gathers the leaves touched by a sphere around the arc's circle, then tests their triangles.
// distance and point pass through each arc test in turn, and the loop does not stop at the first
// hit.
bool PSCollisionMap::TestArcCircleCollision(const TestArcCircleCollisionIn& arc, float& distance, BUVector3& point) {
    const PSOctreeWalkNode* root = GetWalkRoot();
    if (!root) return false;
    const BUSphere s(arc.vCentre, arc.fRadius + 0.0001f);
    constexpr uint32_t kMaxLeaves = 256;
    const PSOctreeNode* leaves[kMaxLeaves];
    uint32_t leafCount = 0;
    const PSOctreeWalkNode* stack[kWalkStack];
    uint32_t top = 0;
    stack[top++] = root;
    while (top && leafCount < kMaxLeaves) {
        const PSOctreeWalkNode* w = stack[--top];
        if (!SphereVsNode(w, s)) continue;
        if (w->IsLeaf()) {
            leaves[leafCount++] = &LeafOf(*w);
            continue;
        }
        for (int i = 7; i >= 0; --i)
            if (w->HasChild(uint32_t(i))) stack[top++] = &mWalk[w->ChildSlot(uint32_t(i))];
    }
    // The walk above only reads, so the lock is taken just for the part that writes stamps.
    std::lock_guard<std::mutex> lock(mStampLock);
    const uint32_t stamp = TakeStamp();
    bool hit = false;
    uint32_t tested = 0;
    for (uint32_t l = 0; l < leafCount; ++l) {
        const PSOctreeNode* n = leaves[l];
        // tested counts distinct triangles over all the leaves, so 8192 bounds the whole query and
        // not a single leaf.
        for (uint32_t i = 0; i < n->uiTriangleCount && tested < 8192; ++i) {
            PSEnvColTriangle* tri = n->ppTriangles[i];
            if ((tri->uiFlags & PSEnvColTriangle::kStampMask) == stamp) continue;
            tri->uiFlags = (tri->uiFlags & ~PSEnvColTriangle::kStampMask) | stamp;
            ++tested;
            const PSEnvColMaterial* m = tri->pMaterial;
            // A bit shared with the excluded mask rejects the triangle even if the wanted mask
            // matches: material mask 6 with wanted 2 and excluded 4 is skipped.
            if (m && ((m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) ||
                      !(m->mAttrib.uiCollisionMask & arc.uiEnvMask) || (m->mAttrib.uiCollisionMask & arc.uiEnvExcludedMask)))
                continue;
            const float ny = tri->vNormal.y;
            // Skips slopes strictly between the bounds. With -0.5 and 0.5 a wall (y 0) is skipped
            // and a floor (y 1) is tested; a normal exactly on a bound is tested as well.
            if (ny > arc.fLowerNormalBound && ny < arc.fUpperNormalBound) continue;
            if (PSRequestUtils::TestArcVsTriangle(arc, tri->av[0], tri->av[1], tri->av[2], distance, point)) hit = true;
        }
    }
    return hit;
}
