// The animation handler: tree update, applying the pose to the bone frames, bounding sphere,
// move by animation and cue/blender lookup.
#include "Engine/Animation/ANAnimationHandler.h"

#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/Procedural/ANProcedural.h"

#include <cmath>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Log.h"

namespace {
// The product is built in a local, so out may be the same matrix as a or b. With row vectors a
// acts first, which is why callers pass the bone's local matrix as a and the parent's world matrix
// as b.
void Mul(const BUMatrix& a, const BUMatrix& b, BUMatrix& out) {
    BUMatrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    out = r;
}
BUVector3 Row3(const BUMatrix& m) { return BUVector3(m.m[3][0], m.m[3][1], m.m[3][2]); }
float Len(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }
}  // namespace

ANAnimationHandler::ANAnimationHandler() { ANAnimationMgr::TreeRegister(this); }

ANAnimationHandler::~ANAnimationHandler() { Terminate(); }

uint32_t ANAnimationHandler::GetBoneCount() const { return pSkeleton ? pSkeleton->GetBoneCount() : 0; }

uint32_t ANAnimationHandler::GetMorphCount() const { return pGeometry ? pGeometry->GetMorphTargetCount() : 0; }

MMWorkBuffer* ANAnimationHandler::GetWorkBuffer() const {
    if (pWork) return pWork;
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    if (!td) return nullptr;
    // The thread's scratch memory is sized on the first animation pass that needs it (once).
    if (td->mWorkBuffer.GetSize() == 0) td->mWorkBuffer.Init(kWorkBytes);
    return &td->mWorkBuffer;
}

void ANAnimationHandler::TransformsToMatrix(const CMTransforms& t, BUMatrix& out) { ANUtils::TransformsToMatrix(t, out); }

// ---- life ----

void ANAnimationHandler::SetSkeleton(RZHierarchy* skeleton, RZGeometry* geometry) {
    pSkeleton = skeleton;
    pGeometry = geometry;
    const uint32_t n = GetBoneCount();
    mLocal.assign(n, BUMatrix());
    mWorld.assign(n, BUMatrix());
    mMorphs.assign(GetMorphCount(), 0.0f);
    // Points into the storage of mLocal, so it has to be set again whenever that vector is
    // reassigned.
    pBoneLocal = n ? mLocal.data() : nullptr;
    // HierarchyReset returns early while this flag is set. Clearing it makes the call below fill
    // the newly sized matrices with the bind pose.
    uiHandlerFlags &= ~kFlag_HierarchyReset;
    HierarchyReset(false);
}

bool ANAnimationHandler::InitializeFromTree(RZAnimTree* tree) {
    if (mpResource && muiCueCount) return true;
    if (mSourceSphere.radius > 0.0f) mSphere = mSourceSphere;
    return InitializeFromResource(*this, tree);
}

bool ANAnimationHandler::InitializeFromBlendTreeID(ResourceHandle h) {
    if (mpResource && muiCueCount) return true;
    RZResource* r = ANValidation::ValidateResourceLoaded(*this, h);
    if (!r) return false;
    bool ok = false;
    if (r->GetType() == kRes_AnimTree) ok = InitializeFromTree(static_cast<RZAnimTree*>(r));
    r->Release();
    return ok;
}

void ANAnimationHandler::Copy(const ANAnimationHandler& other) {
    if ((!mpResource || !muiCueCount) && mSourceSphere.radius > 0.0f) mSphere = mSourceSphere;
    mSphere = other.mSphere;
    uiHandlerFlags = other.uiHandlerFlags;
    // The next UpdateBegin of an animating handler raises this to 0.
    iUpdateStamp = -1;
    ANTree::Copy(*this, other);
}

void ANAnimationHandler::Terminate() {
    // The cutscene tree goes first and the cues are stopped next, while the handler's own tree
    // still exists for both. Only then is that tree torn down.
    CutSceneStop();
    for (uint32_t i = 0; i < muiCueCount; ++i) {
        if (mppCues[i]) mppCues[i]->Stop(*this, true);
    }
    ANTree::Terminate(*this);
    // A handler that goes leaves no entry in the post-physics pass behind.
    pPostPhysic = nullptr;
    ANProcedural::RemovePostPhysicAnim(this);
}

// ---- per frame ----

void ANAnimationHandler::UpdateBegin(ANUpdateInfo& info) {
    uiHandlerFlags |= kFlag_InUpdate;
    if (!(uiHandlerFlags & kFlag_Animating)) return;
    // Marks the sphere as stale for this frame. Either the last sub-step's ApplyTransforms sets it
    // again, or UpdateEnd computes the sphere.
    uiHandlerFlags &= ~kFlag_SphereValid;
    ++iUpdateStamp;
    // The tree update's node array comes from the same scratch memory, after the buffers.
    info.mBuffers.Init(*this, uint32_t(sizeof(ANUpdateNode) * ANTreeUpdate::kCapacity + 256));
}

void ANAnimationHandler::Update(ANUpdateInfo& info) {
    if (!(uiHandlerFlags & kFlag_Animating)) return;
    ANTree* tree = GetActiveTree();
    ANBlender* root = tree->GetRootBlender();
    // Without a root blender, a pose buffer or a free node the sub-step ends here, and the bone
    // matrices stay as they were.
    if (!root) return;
    ANTreeUpdate tu(info.fStep, &info.mBuffers, GetWorkBuffer());
    ANAnimBuffer* buf = tree->GetBuffer(*this);
    ANUpdateNode* n = buf ? tu.GetUpdateNode() : nullptr;
    if (!n) return;
    ANJobsBlend::ResetUpdate(buf);
    n->uiState = 1;
    n->uiKindFlags = 0x50;
    n->uiJobWord = 0x21000000;
    n->pDest = buf;
    n->pTree = tree;
    n->pBlender = root;
    n->fDeltaT = info.fStep;
    n->fWeight = n->fMoveWeight = 1.0f;
    // The root blender gets the node by reference, so the result is read from n->pDest after the
    // call and recorded beside buf, the tree's own buffer. When it returns false nothing is
    // finalised and no pose is applied in this sub-step.
    if (root->Update(*this, tu, *n, buf, true)) {
        info.mFinal.pHandler = this;
        info.mFinal.pResult = n->pDest;
        info.mFinal.pRoot = buf;
        ANJobsMgrBC::PushJobFinalizeUpdate(info.mFinal);
        JobFinalize(info);
    }
}

void ANAnimationHandler::JobFinalize(ANUpdateInfo& info) {
    // Accuracy that HierarchyUpdate switched on for a while ends here, before the pose is applied,
    // so this pass already uses the ordinary sphere.
    if (uiHandlerFlags & kFlag_TempAccurate) {
        uiHandlerFlags &= ~kFlag_TempAccurate;
        bAccurateSphere = false;
    }
    // Only the last sub-step counts as final: with three of them that is uiSubStep 2, since 2 + 1
    // == 3.
    ApplyTransforms(info.uiSubStep + 1 == info.uiSubStepCount);
}

void ANAnimationHandler::UpdateEnd(ANUpdateInfo& info) {
    GetActiveTree()->GetBuffer(*this);
    if (uiHandlerFlags & kFlag_Animating) {
        // Reached with a stale sphere when no final pose was applied this frame, for example
        // because the root blender's update returned false.
        if (!(uiHandlerFlags & kFlag_SphereValid)) BSphereUpdate();
        info.mBuffers.Terminate(*this);
    }
    uiHandlerFlags &= ~kFlag_InUpdate;
}

void ANAnimationHandler::UpdateFrame(float dt, uint32_t subSteps) {
    // Zero would divide by zero below, so it counts as one step.
    if (!subSteps) subSteps = 1;
    const float a = dt * fSpeedScale;
    ANUpdateInfo info;
    info.fFrameTime = a;
    // With dt 0.04, fSpeedScale 0.5 and two sub-steps the frame time is 0.02 and each step 0.01.
    info.fStep = a / float(subSteps);
    info.uiSubStepCount = subSteps;
    UpdateBegin(info);
    for (uint32_t k = 0; k < subSteps; ++k) {
        info.uiSubStep = k;
        Update(info);
    }
    UpdateEnd(info);
}

void ANAnimationHandler::PostPhysicUpdate(float dt) {
    bool wrote = false;
    // The |= form calls every slot in the list even after one has reported a write; a
    // short-circuiting || would skip the rest.
    for (ANProcedural* p = pPostPhysic; p; p = p->mpNext) wrote |= p->UpdatePostPhysic(*this, dt) != 0;
    if (!wrote) return;
    // Applied as final, so the sphere is refreshed and pfnBonesMoved runs again for the bent pose.
    ApplyTransforms(true);
    if (pfnPosed) pfnPosed(pPosedUser, *this);
}

void ANAnimationHandler::BlendRootBuffer(ANAnimBuffer* pose, float weight) {
    ANAnimBuffer* own = GetActiveTree()->GetBuffer(*this);
    if (!own || !pose) return;
    // The tree's own buffer is both a source and the destination, so the blended pose replaces it.
    ANJobsBlend::Blend(*own, *own, *pose, weight);
    // Not final: the bone matrices and morph weights change, but the sphere is left alone and
    // pfnBonesMoved is not called.
    ApplyTransforms(false);
    if (pfnPosed) pfnPosed(pPosedUser, *this);
}

// ---- cutscenes ----

namespace {
// One blender over one cue.
RZAnimTree* OneCueTree() {
    static RZAnimTree sTree(0x7A4E5002u);
    static bool sBuilt = false;
    // Built on the first call only. The cutscene trees of all handlers are then initialised from
    // this one resource.
    if (!sBuilt) {
        TreeBuilder b;
        b.auiNodes[0] = 1;
        b.auiNodes[1] = 2;
        sTree.InitializeFromBuilder(b);
        sTree.Get();
        sBuilt = true;
    }
    return &sTree;
}
}  // namespace

void ANAnimationHandler::CutSceneStart(ANCutSceneObject* object, AnimCuePlayParams& params) {
    // A second start while the cutscene tree exists reuses it and only swaps the object and plays
    // the new parameters on cue 0.
    if (!pCutsceneTree) {
        if ((!mpResource || !muiCueCount) && mSourceSphere.radius > 0.0f) mSphere = mSourceSphere;
        pCutsceneTree = new ANTreeUtil();
        // Registered like a handler's own tree, so the handle that CutSceneGetMainAnimCue gives
        // out can be looked up in the animation manager.
        ANAnimationMgr::TreeRegister(pCutsceneTree);
        pCutsceneTree->InitializeFromResource(*this, OneCueTree());
    }
    pCutsceneObject = object;
    if (ANAnimCue* c = pCutsceneTree->AnimCueGet(0)) c->PlayCutScene(*this, params);
    // Needed for a handler without a tree of its own: Update and the rest of the frame do nothing
    // while this flag is clear.
    uiHandlerFlags |= kFlag_Animating;
}

int ANAnimationHandler::CutSceneGetMainAnimCue(ANOperationFastAccess& out) {
    if (!pCutsceneObject || !pCutsceneTree) return 0;
    out.hTree = pCutsceneTree->mHandle;
    out.pNode = pCutsceneTree->AnimCueGet(0);
    return 1;
}

void ANAnimationHandler::CutScenePrepareStop() {
    // Deletes the tree but keeps pCutsceneObject, which CutSceneStop clears afterwards. From here
    // on GetActiveTree returns the handler itself again.
    if (pCutsceneTree) {
        pCutsceneTree->Terminate(*this);
        delete pCutsceneTree;
        pCutsceneTree = nullptr;
    }
    // With no blenders of its own the handler has nothing left to animate. Otherwise the flag
    // stays and its own tree carries on.
    if (!muiBlenderCount) uiHandlerFlags &= ~kFlag_Animating;
}

void ANAnimationHandler::CutSceneStop() {
    CutScenePrepareStop();
    pCutsceneObject = nullptr;
}

// ---- pose ----

void ANAnimationHandler::CopyMorphs(const ANAnimBuffer& buffer, float* out, uint32_t count) {
    // Only the smaller of the two counts is written; entries of out beyond it keep their old
    // values.
    const uint32_t n = buffer.uiMorphCount < count ? buffer.uiMorphCount : count;
    for (uint32_t i = 0; i < n; ++i) {
        const float w = buffer.Morphs()[i];
        out[i] = w == kANMorphUnset ? 0.0f : w;
    }
}

void ANAnimationHandler::ApplyTransforms(bool final) {
    ANTree* tree = GetActiveTree();
    ANAnimBuffer* buf = tree->PeekBuffer();
    // Stored even when null, so that pActiveBuffer never keeps pointing at the buffer of a tree
    // that was active before.
    pActiveBuffer = buf;
    if (!buf) return;
    CopyMorphs(*buf, mMorphs.data(), uint32_t(mMorphs.size()));
    const uint32_t n = GetBoneCount() < mLocal.size() ? GetBoneCount() : uint32_t(mLocal.size());
    const CMHierarchyNode* nodes = pSkeleton ? pSkeleton->GetBones() : nullptr;
    // An accurate sphere is gathered inside the bone loop, and only for the final pose, which
    // saves BSphereUpdate a second walk over the bones.
    const bool merge = final && bAccurateSphere;
    bool started = false;
    BUSphere s(BUVector3(0, 0, 0), 0.0f);
    for (uint32_t b = 0; b < n; ++b) {
        // A bone the pose did not write keeps its last local matrix. Its world matrix is still
        // computed below, because its parent may have moved.
        if (b < buf->uiBoneCount && buf->IsWritten(b)) {
            TransformsToMatrix(buf->Transforms()[b], mLocal[b]);
            // A cutscene that plays the owner moves the owner by the root bone.
            if (b == 0 && pCutsceneObject && pCutsceneObject->PlacesOwner())
                pCutsceneObject->UpdateCutSceneObjectPos(mLocal[0]);
        }
        const int32_t p = nodes[b].iParent;
        // World matrices are filled in index order, so a parent is usable only when its index is
        // lower. Bone 5 with parent 2 is multiplied by mWorld[2]; with parent -1 or 7 it counts as
        // a root.
        if (p < 0 || uint32_t(p) >= b) mWorld[b] = mLocal[b];
        else Mul(mLocal[b], mWorld[uint32_t(p)], mWorld[b]);
        if (merge) BSphereComputeBone(nodes[b], mWorld[b], s, started);
    }
    if (merge) {
        mSphere = s;
        uiHandlerFlags |= kFlag_SphereValid;
    } else if (final) {
        BSphereUpdate();
    }
    // The bones may no longer be in the bind pose, so the next HierarchyReset has to do its work
    // again.
    uiHandlerFlags &= ~kFlag_HierarchyReset;
    if (final && pfnBonesMoved) pfnBonesMoved(pMessageUser);
}

void ANAnimationHandler::HierarchyReset(bool stopCues) {
    // Runs before the early return, so the source sphere is restored even when the bones are
    // already reset.
    if (mSourceSphere.radius > 0.0f) mSphere = mSourceSphere;
    // The flag means that the bind pose is in place and nothing has been applied since.
    // ApplyTransforms and HierarchyUpdate clear it.
    if (!pSkeleton || (uiHandlerFlags & kFlag_HierarchyReset)) return;
    uiHandlerFlags |= kFlag_HierarchyReset;
    const uint32_t n = GetBoneCount() < mLocal.size() ? GetBoneCount() : uint32_t(mLocal.size());
    const CMHierarchyNode* nodes = pSkeleton->GetBones();
    for (uint32_t b = 0; b < n; ++b) {
        mLocal[b] = nodes[b].mBindLocal;
        const int32_t p = nodes[b].iParent;
        if (p < 0 || uint32_t(p) >= b) mWorld[b] = mLocal[b];
        else Mul(mLocal[b], mWorld[uint32_t(p)], mWorld[b]);
    }
    if (mpResource && muiCueCount) {
        // The pose buffer is reset along with the matrices; otherwise the tree would still hold
        // the old pose.
        if (ANAnimBuffer* buf = GetBuffer(*this)) Buffer::ResetToModel(*this, buf);
        if (stopCues) {
            for (uint32_t i = 0; i < muiCueCount; ++i) mppCues[i]->Stop(*this, true);
        }
        // With cues the sphere comes from the accurate bone walk or from a cue; without them it is
        // built from the skeleton's bone spheres.
        BSphereUpdate();
    } else {
        HierarchyComputeBSphere(0);
    }
}

void ANAnimationHandler::HierarchyUpdate(uint32_t startBone, bool accurate) {
    // Marked as temporary only when it was off. A flag that was already set is thus not cleared
    // later by JobFinalize or BSphereRemoveTemporaryAccurate.
    if (accurate && !bAccurateSphere) {
        bAccurateSphere = true;
        uiHandlerFlags |= kFlag_TempAccurate;
    }
    const uint32_t n = GetBoneCount() < mLocal.size() ? GetBoneCount() : uint32_t(mLocal.size());
    const CMHierarchyNode* nodes = pSkeleton ? pSkeleton->GetBones() : nullptr;
    // Marks the bones recomputed in this call, which is how a partial update finds the descendants
    // of startBone.
    bool done[256] = {};
    for (uint32_t b = startBone; b < n; ++b) {
        const int32_t p = nodes[b].iParent;
        const bool root = p < 0 || uint32_t(p) >= b;
        // With startBone 3, bone 5 under bone 3 is recomputed because its parent is marked, while
        // bone 6 under bone 1 is skipped. With startBone 0 no bone is skipped.
        if (startBone > 0 && b != startBone && (root || uint32_t(p) >= 256 || !done[p])) continue;
        if (root) mWorld[b] = mLocal[b];
        else Mul(mLocal[b], mWorld[uint32_t(p)], mWorld[b]);
        if (b < 256) done[b] = true;
    }
    if (mpResource && muiCueCount) BSphereUpdate();
    else if (n) HierarchyComputeBSphere(startBone);
    uiHandlerFlags &= ~kFlag_HierarchyReset;
}

// ---- bounding sphere ----

void ANAnimationHandler::BSphereMerge(const BUVector3& c, float r, BUSphere& s, bool& started) {
    // The first sphere is taken as it is, so the placeholder at the origin never enters the
    // result.
    if (!started) {
        s = BUSphere(c, r);
        started = true;
        return;
    }
    const float dx = c.x - s.center.x, dy = c.y - s.center.y, dz = c.z - s.center.z;
    const float d = Len(dx, dy, dz);
    // With equal centres there is no direction to move in and h / d would divide by zero, so just
    // the larger radius is kept.
    if (d == 0.0f) {
        if (r > s.radius) s.radius = r;
        return;
    }
    // Half of how far the new sphere sticks out on its far side. With s at the origin and radius
    // 1, and a sphere of radius 1 at x = 4, h is 2 and k is 0.5: the centre moves to x = 2 and the
    // radius becomes 3, covering -1 to 5.
    const float h = (d + r - s.radius) * 0.5f;
    // The new sphere already lies inside s, for example radius 1 at distance 1 within radius 5,
    // where h is -1.5.
    if (h <= 0.0f) return;
    const float k = h / d;
    s.center = BUVector3(s.center.x + dx * k, s.center.y + dy * k, s.center.z + dz * k);
    s.radius += h;
}

void ANAnimationHandler::BSphereComputeBone(const CMHierarchyNode& node, const BUMatrix& world, BUSphere& s,
                                            bool& started) {
    // A radius of 0 means that the bone takes no part in the sphere.
    if (node.mSphere.radius == 0.0f) return;
    const BUVector3& o = node.mSphere.center;
    // Centred on the bone's origin, with the length of the sphere's offset added to the radius, so
    // the bone's rotation does not matter. Offset (0, 3, 4) and radius 2 give radius 7.
    BSphereMerge(Row3(world), node.mSphere.radius + Len(o.x, o.y, o.z), s, started);
}

void ANAnimationHandler::BSphereUpdate() {
    // Set up front because each way out of this method counts as done, even when no cue supplies a
    // sphere and mSphere stays as it was.
    uiHandlerFlags |= kFlag_SphereValid;
    if (bAccurateSphere && pSkeleton) {
        BUSphere s(BUVector3(0, 0, 0), 0.0f);
        bool started = false;
        for (uint32_t b = 0; b < mWorld.size(); ++b) BSphereComputeBone(pSkeleton->GetBones()[b], mWorld[b], s, started);
        mSphere = s;
        return;
    }
    ANTree* tree = GetActiveTree();
    for (uint32_t i = 0; i < tree->GetCueCount(); ++i) {
        ANAnimCue* c = tree->AnimCueGet(i);
        // The first cue that reports a sphere ends the search, so cue order decides which one is
        // used.
        if (c && c->UpdateBSphere(*this, mSphere)) return;
    }
}

void ANAnimationHandler::HierarchyComputeBSphere(uint32_t startBone) {
    BUSphere s(BUVector3(0, 0, 0), 0.0f);
    bool started = false;
    // Bones before startBone are not visited, so the present sphere stands for them. It can only
    // grow in this case; shrinking it takes a call with startBone 0.
    if (startBone > 0) {
        s = mSphere;
        started = true;
    } else if (mSourceSphere.radius > 0.0f) {
        s = mSourceSphere;
        started = true;
    }
    const bool hadStart = started;
    bool any = false;
    float largest = 0.0f;
    const CMHierarchyNode* nodes = pSkeleton ? pSkeleton->GetBones() : nullptr;
    for (uint32_t b = startBone; nodes && b < mWorld.size(); ++b) {
        const BUVector3& o = nodes[b].mSphere.center;
        const float off = Len(o.x, o.y, o.z);
        // Measured before the radius test, so bones without a sphere of their own count towards
        // the fallback below.
        if (off > largest) largest = off;
        if (nodes[b].mSphere.radius == 0.0f) continue;
        any = true;
        BSphereComputeBone(nodes[b], mWorld[b], s, started);
    }
    // No bone had a radius and there was no sphere to start from, so the farthest offset serves as
    // the radius: offsets of 2 and 5 give 5 around the origin.
    if (!any && !hadStart) s = BUSphere(BUVector3(0, 0, 0), largest);
    mSphere = s;
}

void ANAnimationHandler::UpdateBSphereFromPrimGroup() {
    BUSphere s(BUVector3(0, 0, 0), 0.0f);
    bool started = false;
    const CMHierarchyNode* nodes = pSkeleton ? pSkeleton->GetBones() : nullptr;
    for (uint32_t b = 0; nodes && b < mWorld.size(); ++b) {
        // Each merge is tried on copies of both the sphere and the started flag. If the result
        // reaches radius 30 the bone is left out, and a rejected first bone still lets the next
        // one start the sphere.
        BUSphere trial = s;
        bool st = started;
        BSphereComputeBone(nodes[b], mWorld[b], trial, st);
        if (trial.radius < 30.0f) {
            s = trial;
            started = st;
        }
    }
    mSphere = s;
    uiHandlerFlags |= kFlag_SphereValid;
}

void ANAnimationHandler::BSphereComputeWorld(const BUMatrix& m, BUSphere& out) const {
    const BUVector3& c = mSphere.center;
    float v[4];
    for (int j = 0; j < 4; ++j) v[j] = c.x * m.m[0][j] + c.y * m.m[1][j] + c.z * m.m[2][j] + m.m[3][j];
    // A w of 0 is replaced by 1 so the division below stays defined; for an ordinary affine matrix
    // w is 1 anyway.
    const float w = v[3] != 0.0f ? v[3] : 1.0f;
    out.center = BUVector3(v[0] / w, v[1] / w, v[2] / w);
    // The radius grows by the longest of the three axis rows, so uneven scaling is covered: row
    // lengths 1, 2 and 3 multiply it by 3.
    float s = Len(m.m[0][0], m.m[0][1], m.m[0][2]);
    s = std::fmax(s, Len(m.m[1][0], m.m[1][1], m.m[1][2]));
    s = std::fmax(s, Len(m.m[2][0], m.m[2][1], m.m[2][2]));
    out.radius = mSphere.radius * s;
}

void ANAnimationHandler::BSphereRemoveTemporaryAccurate() {
    // Ends temporary accuracy without waiting for the next JobFinalize; an accurate flag that was
    // set permanently is left alone.
    if (!(uiHandlerFlags & kFlag_TempAccurate)) return;
    uiHandlerFlags &= ~kFlag_TempAccurate;
    bAccurateSphere = false;
}

// ---- move by animation ----

void ANAnimationHandler::MoveByAnimReset(float timeScale, bool body, bool bodyFixedWeight, bool moduleEnabled) {
    // Undoes the engine's time scale: 0.5 gives weight 2. A scale of 0 or less gives 1, which also
    // avoids dividing by zero.
    fMoveWeight = timeScale > 0.0f ? 1.0f / timeScale : 1.0f;
    if (body && bodyFixedWeight) fMoveWeight = 1.0f;
    // Motion is kept in one case only: there is a body, its move module is enabled and
    // kFlag_MoveTaken is not set. The values then go on accumulating until they are taken.
    if ((body && !moduleEnabled) || (uiHandlerFlags & kFlag_MoveTaken) || !body) {
        // Without a body nothing takes the values: each frame starts afresh.
        vMoveDisplacement = BUVector3(0, 0, 0);
        qMoveRotation = BUQuaternion(0, 0, 0, 1);
        uiHandlerFlags &= ~(kFlag_MoveTaken | kFlag_MoveThisFrame);
    }
}

void ANAnimationHandler::MoveByAnimAddDisplacement(const BUVector3& d, const BUQuaternion& r) {
    uiHandlerFlags |= kFlag_MoveThisFrame;
    const float w = fMoveWeight;
    // Added to what is already there, so several calls in a frame sum up. With weight 2 a
    // displacement of (1, 0, 0) adds (2, 0, 0).
    vMoveDisplacement = BUVector3(vMoveDisplacement.x + d.x * w, vMoveDisplacement.y + d.y * w, vMoveDisplacement.z + d.z * w);
    // A zero vector part passes no rotation on.
    if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) qMoveRotation = qMoveRotation * BUQuaternion(r.x * w, r.y * w, r.z * w, r.w * w);
}

// ---- selection ----

ANTree* ANAnimationHandler::TreeGetFromHandle(AnimTreeHandle h) {
    // Handle 0 stands for this handler's own tree and needs no lookup in the manager.
    return h == 0 ? this : ANAnimationMgr::TreeGetFromHandle(h);
}

ANAnimCue* ANAnimationHandler::ValidateAnimCue(const AnimCueGetParams& p, ANOperationFastAccess& out, bool needSlot) {
    ANTree* t = p.hTree == 0 ? this : TreeGetFromHandle(AnimTreeHandle(p.hTree));
    if (!t) return nullptr;
    ANAnimCue* c = t->FindCue(p.uiId);
    if (!c || (needSlot && !c->pSlot)) return nullptr;
    // The tree's real handle is stored, even when the request used 0. On failure out is left
    // untouched, so callers must check the returned pointer.
    out.hTree = t->mHandle;
    out.pNode = c;
    return c;
}

ANBlender* ANAnimationHandler::ValidateBlender(const BlenderGetParams& p, ANOperationFastAccess& out) {
    ANTree* t = p.hTree == 0 ? this : TreeGetFromHandle(AnimTreeHandle(p.hTree));
    if (!t) return nullptr;
    ANBlender* b = t->FindBlender(p.uiId);
    if (!b) return nullptr;
    // Filled in only on success, as in ValidateAnimCue.
    out.hTree = t->mHandle;
    out.pNode = b;
    return b;
}

int ANAnimationHandler::AnimCuePlay(ANOperationFastAccess* a, AnimCuePlayParams* params, uint32_t update) {
    if (!a || !a->pNode) return -1;
    // The cast is unchecked: pNode must be a cue, as filled in by ValidateAnimCue or
    // CutSceneGetMainAnimCue, and not a blender from ValidateBlender.
    ANAnimCue* c = static_cast<ANAnimCue*>(a->pNode);
    // A cue that names no tree is played on the handler's own.
    ANTree* t = c->pTree ? c->pTree : this;
    if (!c->Play(*this, *t, params, update, true)) return -1;
    // Set only once Play has accepted the cue, so a refused one does not start the per-frame
    // update.
    uiHandlerFlags |= kFlag_Animating;
    return c->TreeGetHandle();
}

void ANAnimationHandler::AnimCueStop(ANOperationFastAccess* a) {
    // Takes the same kind of access as AnimCuePlay, with pNode naming a cue; a null access or node
    // is ignored.
    if (a && a->pNode) static_cast<ANAnimCue*>(a->pNode)->Stop(*this, true);
}

ANAnimBuffer* ANAnimationHandler::BufferGetTemp() { return Buffer::GetBuffer(*this); }

void ANAnimationHandler::BufferReleaseTemp(ANAnimBuffer* b) { Buffer::ReleaseBuffer(*this, b); }
