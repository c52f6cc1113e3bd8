// Environment clip records: node culling, item tests, occlusion and the packed result lists.
#include "Engine/Graphics/GRClipEnv.h"

#include <cmath>

#include "Engine/Graphics/GROctree.h"

namespace {

// Signed distance of the box centre minus its radius along the plane normal.
float Excess(const BUPlane& p, const float* c, const float* e, float& r) {
    // Radius of the box along the normal, handed out apart from the centre's distance so that one
    // call serves two tests: outside when distance > r, wholly on the inner side when distance + r
    // <= 0.
    r = std::fabs(p.normal.x * e[0]) + std::fabs(p.normal.y * e[1]) + std::fabs(p.normal.z * e[2]);
    return p.normal.x * c[0] + p.normal.y * c[1] + p.normal.z * c[2] + p.d;
}

// One plane with the whole box beyond it is enough. A box can pass every plane and still miss the
// view near a corner, so true is certain while false only means possibly visible.
bool ClipOutsideAny(const BUPlane* planes, uint32_t count, const float* c, const float* e) {
    for (uint32_t i = 0; i < count; ++i) {
        float r;
        if (Excess(planes[i], c, e, r) > r) return true;
    }
    return false;
}

void Fill(GRClipEnvEntry& e, const float* centre, const float* half, const void* item) {
    for (int k = 0; k < 3; ++k) {
        e.afCentre[k] = centre[k];
        e.afHalf[k] = half[k];
    }
    e.pItem = item;
}

}  // namespace

// Entries keep the octree's order, so a number from its prim or instance table indexes them
// directly. They also keep pointers into the octree's vectors, which therefore must neither grow
// nor go away while this record lives.
GRClipEnv::GRClipEnv(GROctree* octree) : mpOctree(octree) {
    const std::vector<GROctreePrim>& prims = octree->GetPrims();
    const std::vector<GROctreeObjInstance>& inst = octree->GetInstances();
    mMeshes.resize(prims.size());
    mInstances.resize(inst.size());
    for (size_t i = 0; i < prims.size(); ++i) Fill(mMeshes[i], prims[i].afCentre, prims[i].afHalf, &prims[i]);
    for (size_t i = 0; i < inst.size(); ++i) Fill(mInstances[i], inst[i].afCentre, inst[i].afHalf, &inst[i]);
}

void GRClipEnv::Clip(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats) {
    const size_t items = mMeshes.size() + mInstances.size();
    // One row per camera with room for every item: prim indices from the start, instance indices
    // from mMeshes.size() on.
    std::vector<uint32_t> scratch(cameraCount * items);
    // Reallocates only when the count leaves a small band: 5 cameras make (5 + 7) & ~3 = 12
    // records, which then serve 5 to 12 cameras, while 4 cameras bring them down to 8.
    if (mResults.size() < cameraCount || mResults.size() > cameraCount + 7) {
        mResults.assign((cameraCount + 7) & ~3u, GRClipEnvCamData{});
    }
    uint64_t sum = 0;
    for (uint32_t c = 0; c < cameraCount; ++c) sum += Clip(scratch.data() + c * items, mResults[c], stats[c], cameras[c]);
    // Packed with hysteresis: grow to need + 1 KiB, shrink when 2 KiB or more would be spare.
    const uint64_t need = (sum + 2 * uint64_t(cameraCount)) * 4;
    // Both figures count four per pointer slot, so dividing by 4 gives slots. With 10 visible
    // items and 2 cameras, need is (10 + 4) * 4 = 56, and a first allocation makes 1080 / 4 = 270
    // slots.
    const uint64_t have = mStorage.size() * 4;
    if (need > have || need + 2048 < have) {
        const uint64_t bytes = need + 1024 > 1024 ? need + 1024 : 1024;
        mStorage.assign(size_t(bytes / 4), nullptr);
    }
    size_t at = 0;
    for (uint32_t c = 0; c < cameraCount; ++c) {
        GRClipEnvCamData& r = mResults[c];
        const uint32_t* list = scratch.data() + c * items;
        // List addresses are taken only now that the storage has its final size, since the assign
        // above may move it. The two terminators counted per camera keep this index valid even for
        // an empty list.
        r.ppMeshes = reinterpret_cast<const GROctreePrim* const*>(&mStorage[at]);
        for (uint32_t i = 0; i < r.uiMeshCount; ++i) mStorage[at++] = mMeshes[list[i]].pItem;
        mStorage[at++] = nullptr;
        r.ppInstances = reinterpret_cast<const GROctreeObjInstance* const*>(&mStorage[at]);
        for (uint32_t i = 0; i < r.uiInstanceCount; ++i) mStorage[at++] = mInstances[list[mMeshes.size() + i]].pItem;
        mStorage[at++] = nullptr;
    }
}

uint32_t GRClipEnv::Clip(uint32_t* out, GRClipEnvCamData& result, GRClipOcclusionStats& stats,
                         const GRPrecalcClipCam& camera) {
    // Cleared before the early returns, so a camera that skips this octree gets two empty lists.
    result.uiMeshCount = 0;
    result.uiInstanceCount = 0;
    const uint32_t nodes = mpOctree->GetNodeCount();
    if (nodes == 0 || !(camera.uiMatchMask & uiRenderCamMask)) return 0;
    BUVector3 c, e;
    mpOctree->GetBBox(c, e);
    const float cc[3] = {c.x, c.y, c.z}, ee[3] = {e.x, e.y, e.z};
    // Tests the box of the whole octree first, which saves the node query and the state resets
    // when it is out of view.
    if (ClipOutsideAny(camera.aPlanes, camera.uiPlaneCount, cc, ee)) return 0;
    mNodesIn.resize(nodes);
    mNodesCross.resize(nodes);
    GROctreeVisibleNodeList list;
    list.puiInside = mNodesIn.data();
    list.puiCrossing = mNodesCross.data();
    mpOctree->GetVisibleNodesList(list, camera.aPlanes, camera.uiPlaneCount);
    // States belong to one camera and must start untested for each, or results of the previous
    // camera would leak into this one.
    mMeshStates.assign(mMeshes.size(), kState_Untested);
    mInstStates.assign(mInstances.size(), kState_Untested);
    const std::vector<GROctreeNode>& n = mpOctree->GetNodes();
    const std::vector<uint32_t>& primTable = mpOctree->GetPrimTable();
    const std::vector<uint32_t>& instTable = mpOctree->GetInstTable();
    // Items of fully inside nodes need no plane test. Marking them first lets the crossing pass
    // skip an item that is listed in both kinds of node.
    for (uint32_t i = 0; i < list.uiInsideCount; ++i) {
        const GROctreeNode& node = n[list.puiInside[i]];
        for (uint32_t k = 0; k < node.uiPrimCount; ++k) mMeshStates[primTable[node.uiPrimList + k]] = kState_Visible;
        for (uint32_t k = 0; k < node.uiInstCount; ++k) mInstStates[instTable[node.uiInstList + k]] = kState_Visible;
    }
    // Single items meet at most the first six planes. Any further planes serve the tree and node
    // tests only, so an item beyond one of those can still be kept.
    const uint32_t planes = camera.uiPlaneCount < 6 ? camera.uiPlaneCount : 6;
    auto test = [&](uint8_t& state, const GRClipEnvEntry& en) {
        // An item listed in several crossing nodes is tested for the first of them only.
        if (state != kState_Untested) return;
        state = ClipOutsideAny(camera.aPlanes, planes, en.afCentre, en.afHalf) ? kState_Outside : kState_Visible;
    };
    for (uint32_t i = 0; i < list.uiCrossingCount; ++i) {
        const GROctreeNode& node = n[list.puiCrossing[i]];
        for (uint32_t k = 0; k < node.uiPrimCount; ++k) {
            const uint32_t p = primTable[node.uiPrimList + k];
            test(mMeshStates[p], mMeshes[p]);
        }
        for (uint32_t k = 0; k < node.uiInstCount; ++k) {
            const uint32_t p = instTable[node.uiInstList + k];
            test(mInstStates[p], mInstances[p]);
        }
    }
    result.uiMeshCount = Occlude(out, mMeshes.data(), mMeshStates.data(), uint32_t(mMeshes.size()), stats, camera, 1);
    result.uiInstanceCount = Occlude(out + mMeshes.size(), mInstances.data(), mInstStates.data(),
                                     uint32_t(mInstances.size()), stats, camera, 2);
    return result.uiMeshCount + result.uiInstanceCount;
}

// Tries the occluders in order and stops at the first that hides the item, so a hidden item is
// credited to one occluder. No hints are kept here, and the indices in out stay in ascending
// order.
uint32_t GRClipEnv::Occlude(uint32_t* out, const GRClipEnvEntry* entries, const uint8_t* states, uint32_t count,
                            GRClipOcclusionStats& stats, const GRPrecalcClipCam& camera, uint8_t kind) const {
    uint32_t tests = 0, n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (states[i] != kState_Visible) continue;
        ++tests;
        bool hidden = false;
        for (uint32_t o = 0; o < camera.ucOccluderCount && !hidden; ++o) {
            const GRPrecalcOccluder& occ = camera.pOccluders[o];
            if (!occ.ShouldOccludeEnv(camera.uiOcclusionFlags, kind)) continue;
            bool behind = true;
            for (uint32_t p = 0; p < occ.uiPlaneCount && behind; ++p) {
                float r;
                // The whole box must lie on the inner side of every plane: centre at -3 with
                // radius 2 gives -1 and passes, radius 4 gives 1 and ends the test for this
                // occluder.
                behind = Excess(occ.aPlanes[p], entries[i].afCentre, entries[i].afHalf, r) + r <= 0.0f;
            }
            if (behind) {
                hidden = true;
                ++stats.auiHidden[o];
            }
        }
        if (!hidden) out[n++] = i;
    }
    stats.uiTests += tests;
    return n;
}

// The list ends with a null pointer and holds until the next clip for all cameras rewrites the
// storage. The count pointer may be null.
const GROctreePrim* const* GRClipEnv::GetVisibleMeshes(uint32_t camera, uint32_t* count) const {
    if (camera >= mResults.size()) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = mResults[camera].uiMeshCount;
    return mResults[camera].ppMeshes;
}

const GROctreeObjInstance* const* GRClipEnv::GetVisibleInstances(uint32_t camera, uint32_t* count) const {
    if (camera >= mResults.size()) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = mResults[camera].uiInstanceCount;
    return mResults[camera].ppInstances;
}
