// Blenders: child activity, layered and weighted-row combination, fades; scratch buffers.
#include "Engine/Animation/TreeStruct/ANBlender.h"

#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZAnimTree.h"

namespace {
// A NaN fails both comparisons and comes back unchanged, which is why Initialize and SetFade test
// std::isfinite before clamping values from outside.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Smoothstep easing: flat at both ends, so a fade starts and stops without a jolt. From 0 to 1, p
// = 0.25 gives 2.5 * 0.0625 = 0.15625, and p = 0.5 gives 0.5.
float Smooth(float from, float to, float p) { return from + (3.0f - 2.0f * p) * p * p * (to - from); }
}  // namespace

// ---- scratch buffers ----

void ANBuffersInfo::Init(ANAnimationHandler& handler, uint32_t reserve) {
    uiLent = 0;
    uiInUse = 0;
    Buffer::GetBufferSizes(handler, mSizes);
    MMWorkBuffer* work = handler.GetWorkBuffer();
    if (!work || !mSizes.uiTotalBytes) return;
    const uint32_t freeBytes = work->GetSize() - work->GetTop();
    // Sixty-four bytes stay spare beyond the reserve. The test also keeps the unsigned subtraction
    // below from wrapping: 10000 free bytes, no reserve and buffers of 3000 give 9936 / 3000 = 3.
    if (freeBytes <= reserve + 64) return;
    uint32_t n = (freeBytes - reserve - 64) / mSizes.uiTotalBytes;
    if (n > kMax) n = kMax;
    while (n && !Buffer::GetBuffersFromWork(handler, mSizes, apBuffers, n)) --n;
    uiLent = n;
}

// Hands back the whole set at once, so no ANAutoBuffer may still be using a pooled buffer by then.
void ANBuffersInfo::Terminate(ANAnimationHandler& handler) {
    if (uiLent) Buffer::ReleaseBuffersFromWork(handler, mSizes, apBuffers, uiLent);
    uiLent = 0;
    uiInUse = 0;
}

// The pool is a stack with uiInUse as its top. Give only lowers that count and doesn't say which
// buffer came back, so holders must let go in reverse order of taking, or a buffer still in use
// gets lent again. The additive mark is cleared here because the last user may have left it set.
ANAnimBuffer* ANBuffersInfo::Take() {
    if (uiInUse >= uiLent) return nullptr;
    ANAnimBuffer* b = apBuffers[uiInUse++];
    ANJobsBlend::ResetUpdate(b);
    b->uiFlags = 0;
    b->fWeight = 1.0f;
    return b;
}

// Picks the cue's destination in order: one already set in the node, the cue's persistent buffer,
// the parent's buffer in given, then the pool. Only the last two count as owned, and only the last
// is returned to the pool. The result may be null when the pool is empty; UpdateChild tests
// node.pDest for that.
ANAnimBuffer* ANAutoBuffer::InitFromAnimCue(ANAnimationHandler& handler, ANBuffersInfo& info, ANUpdateNode& node,
                                            ANAnimCue* cue, ANAnimBuffer* given) {
    Terminate();
    pInfo = &info;
    pCue = cue;
    if (node.pDest) {
        pBuffer = node.pDest;
    } else if (cue && cue->pSlot && (cue->pSlot->muiFlags & ANAnimCue::kPlay_OwnBuffer)) {
        pBuffer = cue->mBuffer.GetSyncSourceBuffer(handler, info.mSizes);
    } else {
        bOwned = 1;
        if (given) {
            pBuffer = given;
        } else {
            pBuffer = info.Take();
            bPooled = pBuffer != nullptr;
        }
        // The cue is told which buffer it works in for this update; Terminate takes it away again,
        // so the cue keeps no pointer into scratch memory.
        if (cue) cue->mBuffer.SetWorkBuffer(pBuffer);
    }
    node.pDest = pBuffer;
    return pBuffer;
}

// A destination handed down by the parent is used directly and stays the parent's; just a pooled
// buffer is returned by Terminate.
ANAnimBuffer* ANAutoBuffer::InitFromBlender(ANAnimationHandler&, ANBuffersInfo& info, ANUpdateNode& node) {
    Terminate();
    pInfo = &info;
    if (node.pDest) {
        pBuffer = node.pDest;
    } else {
        bOwned = 1;
        pBuffer = info.Take();
        bPooled = pBuffer != nullptr;
    }
    node.pDest = pBuffer;
    return pBuffer;
}

ANAnimBuffer* ANAutoBuffer::VerifyBlenderBuffer(ANAnimationHandler&, ANBuffersInfo& info, ANUpdateNode& node) {
    Terminate();
    pInfo = &info;
    pBuffer = node.pDest;
    return pBuffer;
}

// May run several times: the marks are cleared, so the destructor doesn't give a buffer back twice
// after an early call.
void ANAutoBuffer::Terminate() {
    if (bOwned) {
        if (bPooled && pInfo) pInfo->Give();
        if (pCue) pCue->mBuffer.ReleaseWorkBuffer();
    }
    bOwned = bPooled = 0;
    pBuffer = nullptr;
    pCue = nullptr;
}

// ---- set-up and masks ----

void ANBlender::Initialize(ANAnimationHandler& handler, uint32_t index, ANTree& tree) {
    const RZAnimTree* res = tree.GetResource();
    pTree = &tree;
    uiId = 0xFFFFFFFFu;
    // The id stays 0xFFFFFFFF when the resource lists none for this index.
    for (const RZAnimTree::IdEntry& e : res->GetBlenderIds()) {
        if (e.uiIndex == index) {
            uiId = e.uiId;
            break;
        }
    }
    uiFlags = (uiFlags & ~kIndexMask) | (index & kIndexMask);
    const RZAnimTree::Blender& r = res->GetBlenders()[index];
    uiChildCount = r.uiChildCount > kMaxChildren ? kMaxChildren : r.uiChildCount;
    for (ANNode*& c : apChildren) c = nullptr;
    // All children updated and moving, with the blend mode in bits 21 to 23: 0x20FFFF is mode 1
    // (layered), 0x40FFFF mode 2 (weighted row), 0x80FFFF mode 4 (layered, additives summed).
    // Resource flag 2 wins over flag 4.
    uiMode = 0x20FFFF;
    if (r.uiFlags & 2) uiMode = 0x40FFFF;
    else if (r.uiFlags & 4) uiMode = 0x80FFFF;
    fWeight = Clamp01(std::isfinite(r.fWeight) ? r.fWeight : 1.0f);
    fTarget = fWeight;
    fFadeTime = fFadeElapsed = 0.0f;
    for (uint32_t i = 0; i < uiChildCount; ++i) {
        const RZAnimTree::Link& k = res->GetLinks()[r.uiFirstLink + i];
        // Just links to blenders are resolved here; the slots of other links stay null, and the
        // loops over apChildren skip null slots.
        if (k.uiKind == RZAnimTree::kLink_Blender) apChildren[i] = tree.BlenderGet(k.uiIndex);
    }
    SetUpdateChildren(handler, uiMode & kMode_UpdateMask, false);
    SetMoveChildren((uiMode & kMode_MoveMask) >> 8);
}

// Bit i of the mask decides whether child i is updated. Switching off can reach through a whole
// subtree when propagate and kMode_OptSubtree are both set, but switching on marks the direct
// child alone; flags cleared deeper down are not restored here.
void ANBlender::SetUpdateChildren(ANAnimationHandler&, uint32_t mask, bool propagate) {
    uiMode = (uiMode & ~kMode_UpdateMask) | (mask & 0xFF);
    for (uint32_t i = 0; i < kMaxChildren; ++i) {
        ANNode* c = apChildren[i];
        if (!c) continue;
        if (mask & (1u << i)) {
            c->uiFlags |= kFlag_Updated;
        } else {
            c->uiFlags &= ~kFlag_Updated;
            if (propagate && !c->IsCue() && (uiMode & kMode_OptSubtree)) ChildTurnOff(i, kFlag_Updated, true);
        }
    }
}

void ANBlender::SetMoveChildren(uint32_t mask) {
    uiMode = (uiMode & ~kMode_MoveMask) | ((mask & 0xFF) << 8);
    for (uint32_t i = 0; i < kMaxChildren; ++i) {
        if (!apChildren[i]) continue;
        if (mask & (1u << i)) apChildren[i]->uiFlags |= kFlag_Moves;
        else apChildren[i]->uiFlags &= ~kFlag_Moves;
    }
}

// Clears the bits on one child and, when recursive, on the nodes linked below it. Cues end the
// recursion, since they are not blenders and have no apChildren.
void ANBlender::ChildTurnOff(uint32_t index, uint32_t bits, bool recursive) {
    if (index >= kMaxChildren || !apChildren[index]) return;
    ANNode* c = apChildren[index];
    c->uiFlags &= ~bits;
    if (!recursive || c->IsCue()) return;
    ANBlender* b = static_cast<ANBlender*>(c);
    for (uint32_t i = 0; i < kMaxChildren; ++i) b->ChildTurnOff(i, bits, true);
}

// ---- fades ----

void ANBlender::SetFade(ANAnimationHandler&, const BlenderFadeParams* p) {
    if (!p) return;
    const float target = Clamp01(std::isfinite(p->fTarget) ? p->fTarget : fTarget);
    // Written as a negated test so that a NaN time also takes this branch and jumps straight to
    // the target.
    if (!(p->fTime > 0.0f)) {
        SetFadeParameters(target, target, 0.0f, 0.0f, p->uiFlags);
        return;
    }
    // A layered blender has no row weight yet, so its fade starts at 1, the last active child of
    // the row. A target of 0.5 then moves from 1 to 0.5, while a target of 1 leaves nothing to
    // fade and keeps the layered mode.
    float start = 1.0f;
    if (GetBlendMode() != 1) {
        start = fWeight;
        // During a fade fWeight still holds the starting value, so the eased current weight is
        // computed here; starting from fWeight would make the pose jump back.
        if (fFadeTime > 0.0f) start = Smooth(fWeight, fTarget, fFadeElapsed / fFadeTime);
        start = Clamp01(start);
    }
    SetFadeParameters(start, target, 0.0f, start == target ? 0.0f : p->fTime, p->uiFlags);
}

void ANBlender::SetFadeParameters(float from, float to, float elapsed, float time, uint32_t options) {
    uiMode = (uiMode & ~kMode_OptMask) | (options & kMode_OptMask);
    fWeight = from;
    fTarget = to;
    if (time > 0.0f && from != to) {
        fFadeElapsed = elapsed;
        // With kMode_OptPerUnit the time is for a full unit of weight: 2 seconds from 0.25 to 0.75
        // become 2 * 0.5 = 1 second.
        fFadeTime = (options & kMode_OptPerUnit) ? time * std::fabs(from - to) : time;
        SetBlendMode(2);
    } else {
        fFadeElapsed = fFadeTime = 0.0f;
        // A weight other than 1 has a meaning in the row mode alone, so setting one switches to
        // it. A weight of 1 leaves the mode as it was.
        if (from != 1.0f) SetBlendMode(2);
    }
}

// Returns the eased weight but leaves fWeight at the start value until the end, when it takes the
// target and the zeroed fade time stops further steps. Call it once per update, as each call adds
// dt.
float ANBlender::StepFade(ANAnimationHandler&, float dt) {
    fFadeElapsed += dt;
    if (fFadeElapsed < fFadeTime) {
        const float p = 1.0f - (fFadeTime - fFadeElapsed) / fFadeTime;
        return Smooth(fWeight, fTarget, p);
    }
    fTarget = Clamp01(fTarget);
    fWeight = fTarget;
    fFadeTime = fFadeElapsed = 0.0f;
    return fWeight;
}

// Spreads m children evenly over weights 0 to 1 and finds the two around w. With m = 5 and w =
// 0.625 the step s is 0.25, so k = 2 and u = (0.625 - 0.5) / 0.25 = 0.5: children 2 and 3, half
// each. Needs m of at least 2 for child k + 1 to exist.
void ANBlender::RowPair(uint32_t m, float w, uint32_t& k, float& u) {
    if (m <= 2) {
        k = 0;
        u = w;
    } else if (w == 1.0f) {
        k = m - 2;
        u = 1.0f;
    } else if (w == 0.0f) {
        k = 0;
        u = 0.0f;
    } else {
        const float s = 1.0f / float(m - 1);
        k = uint32_t(w / s);
        // Rounding in w / s could reach m - 1 for a w just under 1, and k + 1 would then lie past
        // the last child.
        if (k > m - 2) k = m - 2;
        u = (w - s * float(k)) / s;
    }
}

// ---- update ----

int ANBlender::IsActive(ANAnimationHandler& handler, ANTreeUpdate& update, bool recompute, bool deep) {
    if (recompute) {
        uiFlags &= ~kFlag_Active;
        for (ANNode* c : apChildren) {
            if (c && c->IsActive(handler, update, true, deep)) uiFlags |= kFlag_Active;
        }
        if (!(uiFlags & kFlag_Updated)) return 0;
    }
    return (uiFlags & kFlag_Active) ? 1 : 0;
}

// Runs one child in a node of its own and links that node to the parent when it produced
// something. On failure the buffer and the node are given back at once and 0 is returned. On
// success ab keeps the buffer until the caller ends it, because the parent still has to combine
// it.
int ANBlender::UpdateChild(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& parent, ANAutoBuffer& ab,
                           uint32_t child, float weight, float moveWeight, ANAnimBuffer* buffer, ANAnimBuffer* left,
                           bool wantOutput) {
    ANNode* c = apChildren[child];
    ANUpdateNode* n = c ? update.GetUpdateNode() : nullptr;
    if (!n) return 0;
    n->uiState = parent.uiState;
    n->fDeltaT = parent.fDeltaT;
    // Just these two marks are inherited; the additive mark starts clear and is set by what the
    // child itself produces.
    n->uiKindFlags = (parent.uiKindFlags & (ANUpdateNode::kKind_Events | ANUpdateNode::kFlag_RealTime)) |
                     (wantOutput ? 0 : ANUpdateNode::kFlag_NoOutput);
    n->fWeight = weight;
    n->fMoveWeight = moveWeight;
    n->pLeft = left;
    n->pParent = this;
    n->pTree = parent.pTree;
    // A cue starts without destination so that InitFromAnimCue can choose, since it may have to
    // write into its persistent buffer instead of the parent's.
    n->pDest = c && !c->IsCue() ? buffer : nullptr;
    int produced = 0;
    if (c->IsCue()) {
        ANAnimCue* cue = static_cast<ANAnimCue*>(c);
        n->uiJobWord = ANUpdateNode::kJob_CueNode | ANUpdateNode::kJob_Pending;
        n->pCue = cue;
        n->pTree = cue->pTree ? cue->pTree : parent.pTree;
        ab.InitFromAnimCue(handler, *update.pBuffersInfo, *n, cue, buffer);
        // Without a buffer the child's Update isn't called, so its time doesn't advance either.
        if (!n->pDest) {
            n->uiState = ANUpdateNode::kState_Nothing;
        } else {
            produced = cue->Update(handler, update, *n, parent.uiState, false);
        }
    } else {
        ANBlender* b = static_cast<ANBlender*>(c);
        n->uiJobWord = ANUpdateNode::kJob_BlenderNode | ANUpdateNode::kJob_Pending;
        n->pBlender = b;
        ab.InitFromBlender(handler, *update.pBuffersInfo, *n);
        if (!n->pDest) {
            n->uiState = ANUpdateNode::kState_Nothing;
        } else {
            produced = b->Update(handler, update, *n, n->pDest, false);
        }
    }
    if (!produced || n->uiState == ANUpdateNode::kState_Nothing) {
        ab.Terminate();
        update.ReleaseUpdateNode(*n);
        return 0;
    }
    if (parent.uiChildCount < ANUpdateNode::kMaxChildren) parent.apChildren[parent.uiChildCount++] = n;
    return 1;
}

namespace {
void RunBlend(ANUpdateNode& node, uint32_t op, float w, ANAnimBuffer* a, ANAnimBuffer* b) {
    ANJobBlendBuffers job;
    job.uiOps = op;
    job.fWeight = w;
    job.pA = a;
    job.pB = b;
    job.pDest = node.pDest;
    ANJobsMgrBC::PushJobBlend(node, job);
}
// Sets the mark on both node and buffer, so that later layers and the parent see the same kind of
// pose.
void SetAdditive(ANUpdateNode& node, bool on) {
    if (on) node.uiKindFlags |= ANUpdateNode::kFlag_Additive;
    else node.uiKindFlags &= ~ANUpdateNode::kFlag_Additive;
    if (node.pDest) {
        node.pDest->uiFlags = uint16_t(on ? (node.pDest->uiFlags | ANAnimBuffer::kFlag_Additive)
                                          : (node.pDest->uiFlags & ~ANAnimBuffer::kFlag_Additive));
    }
}
}  // namespace

// Combines two layers, or passes a single one on. An additive layer is added to a full pose
// whichever side it is on, and the result is a full pose. Two additives stay additive: mode 1 uses
// kOp_ReplaceBoth, the other modes sum them.
void ANBlender::Replace(ANAnimationHandler& handler, ANTreeUpdate&, ANUpdateNode& node, ANUpdateNode* first,
                        ANUpdateNode* second) {
    if (!node.pDest || !first) return;
    if (second) {
        const bool fa = first->IsAdditive(), sa = second->IsAdditive();
        if (fa && sa) {
            if (GetBlendMode() == 1) RunBlend(node, ANJobBlendBuffers::kOp_ReplaceBoth, 1.0f, first->pDest, second->pDest);
            else RunBlend(node, ANJobBlendBuffers::kOp_AddAdd, 1.0f, first->pDest, second->pDest);
            SetAdditive(node, true);
            return;
        }
        if (fa) RunBlend(node, ANJobBlendBuffers::kOp_AddSwapped, 1.0f, first->pDest, second->pDest);
        else if (sa) RunBlend(node, ANJobBlendBuffers::kOp_Add, 1.0f, first->pDest, second->pDest);
        else RunBlend(node, ANJobBlendBuffers::kOp_ReplaceBoth, 1.0f, first->pDest, second->pDest);
        SetAdditive(node, false);
        return;
    }
    // A lone additive at the root of the handler's own tree has no pose below it, so the current
    // bones serve as its base. That needs a separate destination, because the fill would overwrite
    // the child's output.
    if (first->IsAdditive() && pTree && pTree == static_cast<ANTree*>(&handler) && pTree->GetRootBlender() == this &&
        node.pDest != first->pDest) {
        ANUtils::FillBufferWithCurrentBonePos(handler, *node.pDest);
        RunBlend(node, ANJobBlendBuffers::kOp_AddSwapped, 1.0f, first->pDest, node.pDest);
        SetAdditive(node, false);
        return;
    }
    const bool add = first->IsAdditive();
    // A child that already wrote into the destination needs no copy, just the mark.
    if (node.pDest != first->pDest) RunBlend(node, ANJobBlendBuffers::kOp_Replace, 1.0f, first->pDest, nullptr);
    SetAdditive(node, add);
}

// Steps the fade, collects the active children, then either layers them in order or blends two
// neighbours of the row. Returns 0 with kState_Nothing when no pose comes out, which makes
// UpdateChild of the parent release the node.
int ANBlender::Update(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& node, ANAnimBuffer* buffer,
                      bool recompute) {
    node.uiJobWord = (node.uiJobWord & ~ANUpdateNode::kJob_KeepMask) | ANUpdateNode::kJob_BlenderNode;
    node.pBlender = this;
    node.uiChildCount = 0;
    if (!node.pDest) node.pDest = buffer;
    const float w = fFadeTime > 0.0f ? StepFade(handler, node.fDeltaT) : fWeight;
    node.fFadeWeight = w;
    uint32_t active[kMaxChildren];
    uint32_t m = 0;
    for (uint32_t i = 0; i < kMaxChildren; ++i) {
        ANNode* c = apChildren[i];
        // With recompute this refreshes the activity of whole subtrees; UpdateChild then passes
        // false, so nested blenders rely on the stored flags.
        if (!c || !c->IsActive(handler, update, recompute, true)) continue;
        active[m++] = i;
        // Must be settled before any child runs, since UpdateChild copies the parent's state into
        // each child. Child 0 has nothing to its left and is not asked.
        if (i > 0 && c->IsCue() && static_cast<ANAnimCue*>(c)->IsLeftBranchNeeded()) node.uiState = 1;
    }
    if (!m || !node.pDest || !update.pBuffersInfo) {
        node.uiState = ANUpdateNode::kState_Nothing;
        return 0;
    }
    ANAutoBuffer ab[kMaxChildren];
    ANAnimBuffer* left = handler.GetActiveTree()->GetBuffer(handler);
    const bool wantOutput = !(node.uiKindFlags & ANUpdateNode::kFlag_NoOutput);
    // A row with a single active child also comes here: there is no pair to blend, so its weight
    // is ignored.
    if (GetBlendMode() != 2 || m == 1) {
        uint32_t n = 0;
        ANUpdateNode* firstNode = nullptr;
        for (uint32_t j = 0; j < m; ++j) {
            const uint32_t i = active[j];
            // The first child that produces writes straight into this blender's buffer; later ones
            // need their own, as that buffer holds the layers so far. If a child fails, n stays 0
            // and the next one gets the buffer.
            if (!UpdateChild(handler, update, node, ab[j], i, node.fWeight, node.fMoveWeight, n ? nullptr : buffer, left,
                             wantOutput)) {
                continue;
            }
            ANUpdateNode* cn = node.apChildren[node.uiChildCount - 1];
            ++n;
            if (n == 1) {
                firstNode = cn;
                left = cn->pDest;
            } else if (n == 2) {
                Replace(handler, update, node, firstNode, cn);
                left = node.pDest;
            } else {
                // From the third layer on, the node itself is the lower layer, and its additive
                // mark describes the result so far.
                Replace(handler, update, node, &node, cn);
            }
        }
        if (!n) {
            node.uiState = ANUpdateNode::kState_Nothing;
            return 0;
        }
        if (n == 1) Replace(handler, update, node, firstNode, nullptr);
        return 1;
    }
    uint32_t k = 0;
    float u = 0.0f;
    RowPair(m, w, k, u);
    const float W = node.fWeight, M = node.fMoveWeight;
    ANNode* c0 = apChildren[active[k]];
    ANNode* c1 = apChildren[active[k + 1]];
    const bool mv0 = (c0->uiFlags & kFlag_Moves) != 0, mv1 = (c1->uiFlags & kFlag_Moves) != 0;
    float m0 = 0.0f, m1 = 0.0f;
    // Movement is shared just between children that move. With M = 1 and u = 0.25 two movers get
    // 0.75 and 0.25, but a lone mover gets the full 1, so a child without movement doesn't slow
    // the object.
    if (mv0 && mv1) {
        m0 = M * (1.0f - u);
        m1 = M * u;
    } else if (mv0) {
        m0 = M;
    } else if (mv1) {
        m1 = M;
    }
    // Children outside the pair run first, at weight 0, and return their buffers at once, so the
    // pair can reuse them from the pool.
    for (uint32_t j = 0; j < m; ++j) {
        if (j == k || j == k + 1) continue;
        if (UpdateChild(handler, update, node, ab[j], active[j], 0.0f, 0.0f, nullptr, nullptr, false)) {
            // Advanced only: its output is not wanted.
            --node.uiChildCount;
            update.ReleaseUpdateNode(*node.apChildren[node.uiChildCount]);
        }
        ab[j].Terminate();
    }
    ANUpdateNode* first = nullptr;
    ANUpdateNode* second = nullptr;
    if (UpdateChild(handler, update, node, ab[k], active[k], W * (1.0f - u), m0, buffer, left, wantOutput)) {
        first = node.apChildren[node.uiChildCount - 1];
        if (UpdateChild(handler, update, node, ab[k + 1], active[k + 1], W * u, m1, nullptr, first->pDest, wantOutput)) {
            second = node.apChildren[node.uiChildCount - 1];
        }
    } else if (UpdateChild(handler, update, node, ab[k + 1], active[k + 1], W * u, m1, buffer, left, wantOutput)) {
        second = node.apChildren[node.uiChildCount - 1];
    } else {
        node.uiState = ANUpdateNode::kState_Nothing;
        return 0;
    }
    // One of the pair alone is passed on whole; u no longer takes part in the combination.
    if (!first || !second) {
        Replace(handler, update, node, first ? first : second, nullptr);
        return 1;
    }
    const bool fa = first->IsAdditive(), sa = second->IsAdditive();
    uint32_t op = ANJobBlendBuffers::kOp_Blend;
    if (fa && sa) op = ANJobBlendBuffers::kOp_AddBlend;
    else if (sa) op = ANJobBlendBuffers::kOp_Add;
    else if (fa) op = ANJobBlendBuffers::kOp_AddSwapped;
    RunBlend(node, op, u, first->pDest, second->pDest);
    // The blend stays additive when both sides are; with one full pose the result is a full pose.
    SetAdditive(node, fa && sa);
    return 1;
}
