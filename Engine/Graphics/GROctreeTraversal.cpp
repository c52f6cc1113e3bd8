// Environment octree queries: boxes against plane sets, prim and instance lists, and the
// visible-node lists of the environment clipping.
#include <cmath>

#include "Engine/Graphics/GROctree.h"

namespace {

// Child c lies on the negative or positive side of each axis as bits 0, 1, 2 say.
constexpr float kChildMultipliers[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                           {0.5f, 0.5f, -0.5f},   {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                           {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f}};
// An interior node wholly inside the planes becomes one list entry when its three half extents sum
// to less than this. Halves of 10, 10 and 10 give 30 and are listed whole; 20, 10 and 10 give 40
// and are split further.
constexpr float kSplitSize = 40.0f;

// Normals point out of the volume: d is the centre's signed distance, r the box's reach along the
// normal. For normal (1, 0, 0) and p.d = -10, a box with half extent 2 is outside at x = 13 (3 >
// 2) but kept at x = 12, since touching does not count.
bool Outside(const BUPlane& p, const float* c, const float* e) {
    const float d = p.normal.x * c[0] + p.normal.y * c[1] + p.normal.z * c[2] + p.d;
    const float r = std::fabs(p.normal.x * e[0]) + std::fabs(p.normal.y * e[1]) + std::fabs(p.normal.z * e[2]);
    return d > r;
}

// One separating plane is enough. The test errs towards keeping: a box past a corner of the volume
// that is outside no single plane still passes.
bool OutsideAny(const BUPlane* planes, uint32_t count, const float* c, const float* e) {
    for (uint32_t i = 0; i < count; ++i) {
        if (Outside(planes[i], c, e)) return true;
    }
    return false;
}

float HalfSum(const GROctreeNode& n) { return n.afHalf[0] + n.afHalf[1] + n.afHalf[2]; }

}  // namespace

bool GROctree::IsClippedByPlanes(const BUPlane* planes) const {
    // An empty tree counts as clipped, which keeps GetPrimList from reading node 0.
    if (muiNodeCount == 0) return true;
    return OutsideAny(planes, 6, mNodes[0].afCentre, mNodes[0].afHalf);
}

bool GROctree::GetBBox(BUVector3& centre, BUVector3& half) const {
    if (muiNodeCount == 0) return false;
    centre = BUVector3(mNodes[0].afCentre[0], mNodes[0].afCentre[1], mNodes[0].afCentre[2]);
    half = BUVector3(mNodes[0].afHalf[0], mNodes[0].afHalf[1], mNodes[0].afHalf[2]);
    return true;
}

uint32_t GROctree::GetPrimList(const GROctreePrim** prims, uint32_t maxPrims, const GROctreeObjInstance** instances,
                               uint32_t maxInstances, const BUPlane* planes, uint32_t& instanceCount, bool exclude) {
    // New stamp values make the marks of earlier queries stale without a clearing pass. They must
    // change before the walk, which uses them to report an item found in several leaves once.
    ++muiInstStamp;
    ++muiPrimStamp;
    mQuery = {prims, maxPrims, 0, instances, maxInstances, 0, false};
    if (!IsClippedByPlanes(planes)) NodeGetPrimList(0, planes, exclude);
    instanceCount = mQuery.instanceCount;
    return mQuery.primCount;
}

void GROctree::NodeGetPrimList(uint32_t root, const BUPlane* planes, bool exclude) {
    // With exclude, items whose materials receive no projected shadows are left out (an
    // instance when every mesh of its LOD 0 is such).
    constexpr uint32_t kNoShadows = 0x4;
    // Depth first in child slot order, on a growable stack (children pushed in reverse).
    std::vector<uint32_t> stack{root};
    while (!stack.empty() && !mQuery.stopped) {
        const uint32_t index = stack.back();
        stack.pop_back();
        // A full prim list skips the nodes still on the stack, their instances included. A full
        // instance list ends the walk at once through the stopped flag.
        if (mQuery.primCount >= mQuery.maxPrims) continue;
        const GROctreeNode& node = mNodes[index];
        if (node.uiFlags & 1) {
            for (int c = 7; c >= 0; --c) {
                const int32_t child = node.aiChild[c];
                if (child < 0) continue;
                if (!OutsideAny(planes, 6, mNodes[child].afCentre, mNodes[child].afHalf)) stack.push_back(uint32_t(child));
            }
            continue;
        }
        for (uint32_t i = 0; i < node.uiPrimCount && mQuery.primCount < mQuery.maxPrims; ++i) {
            GROctreePrim& p = mPrims[mPrimTable[node.uiPrimList + i]];
            if (p.uiStamp == muiPrimStamp) continue;
            // Marked before the filters, so a rejected prim is not examined again when another
            // leaf lists it.
            p.uiStamp = muiPrimStamp;
            if (p.uiFlags & 0x10) continue;
            if (exclude && (GetMaterialFlags(p.uiMaterial) & kNoShadows)) continue;
            mQuery.prims[mQuery.primCount++] = &p;
        }
        for (uint32_t i = 0; i < node.uiInstCount; ++i) {
            GROctreeObjInstance& in = mInstances[mInstTable[node.uiInstList + i]];
            if (in.uiStamp == muiInstStamp) continue;
            if (mQuery.instanceCount >= mQuery.maxInstances) {
                mQuery.stopped = true;
                return;
            }
            in.uiStamp = muiInstStamp;
            if (exclude) {
                const GROctreeObj& obj = mObjs[in.uiObject];
                // An object without LODs is kept. Otherwise a single mesh without the flag clears
                // this: material flags 4, 4, 0 keep the instance, 4, 4, 4 drop it.
                bool all = obj.uiLODCount > 0;
                for (uint32_t m = 0; all && m < obj.aLODs[0].uiMeshCount; ++m) {
                    all = (GetMaterialFlags(mMeshes[obj.aLODs[0].uiFirstMesh + m].uiMaterial) & kNoShadows) != 0;
                }
                if (all) continue;
            }
            mQuery.instances[mQuery.instanceCount++] = &in;
        }
    }
}

uint32_t GROctree::GetVisibleNodesList(GROctreeVisibleNodeList& list, const BUPlane* planes,
                                       uint32_t planeCount) const {
    // Bit i of the mask means plane i still has to be tested, so the root starts with all six.
    // Results are appended at the list's current counts, which are not reset here; both arrays
    // need room for them.
    if (muiNodeCount > 0) AddNode(list, 0, 0x3F, planes, planeCount);
    return 0;
}

void GROctree::AddNode(GROctreeVisibleNodeList& list, uint32_t index, uint32_t mask, const BUPlane* planes,
                       uint32_t planeCount) const {
    const GROctreeNode& node = mNodes[index];
    // The work arrays hold six planes, so planes past the sixth are ignored.
    const uint32_t tested = planeCount < 6 ? planeCount : 6;
    float a[6][3] = {}, d[6] = {}, r[6] = {};
    for (uint32_t i = 0; i < tested; ++i) {
        if (!(mask & (1u << i))) continue;
        const BUPlane& p = planes[i];
        a[i][0] = p.normal.x * node.afHalf[0];
        a[i][1] = p.normal.y * node.afHalf[1];
        a[i][2] = p.normal.z * node.afHalf[2];
        d[i] = p.normal.x * node.afCentre[0] + p.normal.y * node.afCentre[1] + p.normal.z * node.afCentre[2] + p.d;
        r[i] = std::fabs(a[i][0]) + std::fabs(a[i][1]) + std::fabs(a[i][2]);
        if (d[i] > r[i]) return;
        // The box lies wholly on the inner side of plane i, and so does everything below it; the
        // cleared bit spares the descendants that test.
        if (d[i] < -r[i]) mask &= ~(1u << i);
    }
    // Drops the bits of planes that were not supplied. With four planes the mask is cut to 0xF;
    // otherwise it could not reach 0 and nothing would count as inside.
    mask &= (1u << tested) - 1;
    const bool interior = (node.uiFlags & 1) != 0;
    if (!interior || (mask == 0 && HalfSum(node) < kSplitSize)) {
        if (mask == 0) list.puiInside[list.uiInsideCount++] = index;
        else list.puiCrossing[list.uiCrossingCount++] = index;
        return;
    }
    // Children's tests from the parent's terms: an axis the node is not split along keeps the
    // parent's extent; the others halve.
    for (uint32_t i = 0; i < tested; ++i) {
        if (!(mask & (1u << i))) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            if (!(node.uiFlags & (2u << k))) {
                // With terms 4, 2, 1 and a split along x only, r goes from 7 to 10 and is halved
                // to 5, which is 4/2 + 2 + 1. Zeroing the term also removes the child's centre
                // offset on that axis.
                r[i] += std::fabs(a[i][k]);
                a[i][k] = 0.0f;
            }
        }
        r[i] *= 0.5f;
    }
    for (uint32_t c = 0; c < 8; ++c) {
        const int32_t child = node.aiChild[c];
        if (child < 0) continue;
        // Each child starts from the parent's mask and clears bits in its own copy, leaving its
        // siblings unaffected.
        uint32_t bits = mask;
        bool culled = false;
        for (uint32_t i = 0; i < tested && !culled; ++i) {
            if (!(mask & (1u << i))) continue;
            const float cd = kChildMultipliers[c][0] * a[i][0] + kChildMultipliers[c][1] * a[i][1] +
                             kChildMultipliers[c][2] * a[i][2] + d[i];
            if (cd > r[i]) culled = true;
            else if (cd < -r[i]) bits &= ~(1u << i);
        }
        if (culled) continue;
        const GROctreeNode& cn = mNodes[uint32_t(child)];
        const bool childInterior = (cn.uiFlags & 1) != 0;
        // An interior child is entered while it crosses a plane or is still large. The others are
        // listed here on the derived test alone, without a second test against their stored box.
        if (childInterior && (bits != 0 || HalfSum(cn) >= kSplitSize)) {
            AddNode(list, uint32_t(child), bits, planes, planeCount);
        } else if (bits == 0) {
            list.puiInside[list.uiInsideCount++] = uint32_t(child);
        } else {
            list.puiCrossing[list.uiCrossingCount++] = uint32_t(child);
        }
    }
}
