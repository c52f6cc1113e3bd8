// Nested tree slots and transitions.
#include "Engine/Animation/AnimType/ANAnimationTree.h"

#include "Engine/Animation/ANAnimationMgr.h"

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/TreeStruct/ANTree.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Runs a blend tree inside a single animation slot. A nested tree takes over a tree resource in
// Play, builds its nodes in InitTree and starts one cue per leaf, from whose lengths it derives
// its own duration. A transition instead shares one built-in tree: PlayTransition puts the new
// animation on cue 0 and the old one, live or frozen, on cue 1, and PrepareTree sets the length,
// the play states and the blender's fade. Stop empties the tree and gives up the resource but
// keeps the tree object, so the slot can be played again.
ANAnimationTree::ANAnimationTree(ANAnimationHandler&) : ANAnimSlot(kAnimType_Tree) {
    pTree = new ANTreeAnim(this);
    ANAnimationMgr::TreeRegister(pTree);
}

// Leaves pTree null; the derived constructor makes the tree and registers it.
ANAnimationTree::ANAnimationTree() : ANAnimSlot(kAnimType_Transition) {}

ANAnimationTree::~ANAnimationTree() {
    // Stop has emptied the tree; what is left has no handler to stop with.
    delete pTree;
    pTree = nullptr;
    if (pResource) pResource->Release();
    pResource = nullptr;
}

// The type is checked before the downcast, so a resource of another kind answers null and InitTree
// treats it as having no tree.
RZAnimTree* ANAnimationTree::GetTreeResource() const {
    return pResource && pResource->GetType() == kRes_AnimTree ? static_cast<RZAnimTree*>(pResource) : nullptr;
}

void ANAnimationTree::Play(ANAnimationHandler& handler, AnimPlayInfo& info) {
    // Replaying the resource already held keeps the tree and its cues and only moves their time.
    // The slot has its own reference, so the one that came with the request is surplus and is
    // released.
    if (info.uiReuse && info.pAnim == pResource && pResource) {
        info.pAnim->Release();
        info.pAnim = nullptr;
        const float start = info.fStartTime;
        mfSpeed = info.fSpeed;
        mfFactor = info.fFactor;
        muiFlags = info.uiFlags;
        muiState = kState_Playing;
        mfTime = start;
        mfPendingJump = 0.0f;
        SetTreeTime(start);
        return;
    }
    if (pResource) {
        // The data is given back while the slot's reference still keeps the resource alive.
        if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(pResource, false);
        pResource->Release();
    }
    pResource = info.pAnim;
    // The reference moves from the request to the slot without a new Get; clearing the pointer
    // leaves the slot as its one owner.
    info.pAnim = nullptr;
    if (pResource && gpResourceMgrPtr) gpResourceMgrPtr->AcquireDiscardableData(pResource, kResPriority_Normal, false);
    // Built before the base Play, so that GetDuration already answers for the new tree.
    InitTree(handler);
    ANAnimSlot::Play(handler, info);
}

// The duration is the length of the main leaf if there is one, otherwise the longest leaf. With
// leaves of 2 and 5 it is 2 when the first is main, and 5 when neither is. A tree that can't be
// built, or whose length comes out as 0, lasts kANForever.
void ANAnimationTree::InitTree(ANAnimationHandler& handler) {
    fDuration = 0.0f;
    RZAnimTree* res = GetTreeResource();
    if (!pTree || !res || !pTree->InitializeFromResource(handler, res)) {
        fDuration = kANForever;
        return;
    }
    float longest = 0.0f, mainLen = -1.0f;
    for (uint32_t i = 0; i < res->GetCueCount(); ++i) {
        const RZAnimTree::Leaf& leaf = res->GetLeaves()[i];
        if (!leaf.pCue) continue;
        AnimCuePlayParams p;
        p.hCueRes = leaf.pCue->GetHandle();
        p.uiFlags = (leaf.uiFlags & RZAnimTree::kLeaf_Hold) ? 8u : 0u;
        // Assigned rather than or-ed: a leaf that both loops and holds is played as a loop.
        if (leaf.uiFlags & RZAnimTree::kLeaf_Loop) p.uiFlags = 1u;
        ANAnimCue* cue = pTree->AnimCueGet(i);
        // A leaf whose cue does not start has no say in the duration.
        if (!cue || !cue->Play(handler, *pTree, &p, 1, true)) continue;
        cue->uiFlags |= ANNode::kFlag_Updated;
        if (leaf.uiFlags & RZAnimTree::kLeaf_NoRootMotion) cue->uiFlags &= ~ANNode::kFlag_Moves;
        else cue->uiFlags |= ANNode::kFlag_Moves;
        float len = cue->pSlot ? cue->pSlot->GetDuration() : 0.0f;
        // A looping side leaf has no end, so without a main leaf it makes the whole tree endless.
        // A looping main leaf still counts with the length of its slot.
        if ((leaf.uiFlags & RZAnimTree::kLeaf_Loop) && !(leaf.uiFlags & RZAnimTree::kLeaf_Main)) len = kANForever;
        if (leaf.uiFlags & RZAnimTree::kLeaf_Main) mainLen = len;
        if (len > longest) longest = len;
    }
    // mainLen starts at -1 so that a main leaf of length 0 still counts as found.
    fDuration = mainLen >= 0.0f ? mainLen : longest;
    if (!(fDuration > 0.0f)) fDuration = kANForever;
}

void ANAnimationTree::SetTreeTime(float time) {
    if (!pTree) return;
    for (uint32_t i = 0; i < pTree->GetCueCount(); ++i) {
        ANAnimCue* c = pTree->AnimCueGet(i);
        if (c && c->pSlot) c->pSlot->SetTime(time);
    }
}

void ANAnimationTree::Stop(ANAnimationHandler& handler) {
    if (pTree) {
        for (uint32_t i = 0; i < pTree->GetCueCount(); ++i) {
            // The cues are stopped while the tree that holds them is still set up; Terminate comes
            // after.
            if (ANAnimCue* c = pTree->AnimCueGet(i)) c->Stop(handler, true);
        }
        pTree->Terminate(handler);
    }
    if (pResource) {
        if (gpResourceMgrPtr && pResource->GetHandle() != kInvalidResourceHandle) {
            gpResourceMgrPtr->ReleaseDiscardableData(pResource, false);
        }
        pResource->Release();
        pResource = nullptr;
    }
    muiState = kState_Stopped;
}

int ANAnimationTree::UpdateBSphere(ANAnimationHandler& handler, BUSphere& sphere) {
    if (!pTree) return 0;
    for (uint32_t i = 0; i < pTree->GetCueCount(); ++i) {
        ANAnimCue* c = pTree->AnimCueGet(i);
        // The first cue in order that supplies a sphere decides; later cues are not asked.
        if (c && c->UpdateBSphere(handler, sphere)) return 1;
    }
    return 0;
}

// ---- transitions ----

RZAnimTree* ANAnimationTrans::BuiltinTree() {
    // One blender over two cues; one reference is kept for the life of the program.
    static RZAnimTree sTree(0x7A4E5001u);
    static bool sBuilt = false;
    if (!sBuilt) {
        TreeBuilder b;
        b.auiNodes[0] = 1;
        b.auiNodes[1] = 2;
        b.auiNodes[2] = 2;
        sTree.InitializeFromBuilder(b);
        sTree.Get();
        sBuilt = true;
    }
    return &sTree;
}

ANAnimationTrans::ANAnimationTrans(ANAnimationHandler& handler) : ANAnimationTree() {
    RZAnimTree* t = BuiltinTree();
    // Each transition slot holds its own reference on the shared tree, given back by Stop or by
    // the base destructor.
    t->Get();
    pResource = t;
    pTree = new ANTreeUtil();
    ANAnimationMgr::TreeRegister(pTree);
    pTree->InitializeFromResource(handler, t);
}

ANAnimationTrans::~ANAnimationTrans() = default;

// Unlike the base version this releases no discardable data, because a transition acquires none
// for the built-in tree.
void ANAnimationTrans::Stop(ANAnimationHandler& handler) {
    if (pTree) {
        for (uint32_t i = 0; i < pTree->GetCueCount(); ++i) {
            if (ANAnimCue* c = pTree->AnimCueGet(i)) c->Stop(handler, true);
        }
        pTree->Terminate(handler);
    }
    if (pResource) pResource->Release();
    pResource = nullptr;
    muiState = kState_Stopped;
}

// The new animation travels in second, which ends up on cue 0 or is freed on each path that can't
// play it. The request keeps the transition's time, kind and flags, which PrepareTree reads.
int ANAnimationTrans::PlayTransition(ANAnimationHandler& handler, AnimPlayInfo& request, ANAnimCue& cue,
                                     ANAnimBuffer* current) {
    AnimPlayInfo second;
    request.SetupTransition(second);
    if (request.pAnim) request.pAnim->Release();
    if (request.pCueRes) request.pCueRes->Release();
    // Cleared because the references are gone; the base Play below gets the same request.
    request.pAnim = nullptr;
    request.pCueRes = nullptr;
    if (!pTree || !pTree->GetResource()) {
        // Stopped before: rebuild on the built-in tree.
        if (!pTree) pTree = new ANTreeUtil();
        // A stopped transition's tree lost its handle; it plays again under a new one.
        if (pTree->mHandle == 0xFFFFFFFFu) ANAnimationMgr::TreeRegister(pTree);
        RZAnimTree* t = BuiltinTree();
        t->Get();
        if (pResource) pResource->Release();
        pResource = t;
        pTree->InitializeFromResource(handler, t);
    }
    ANAnimCue* c0 = pTree->AnimCueGet(0);
    ANAnimCue* c1 = pTree->AnimCueGet(1);
    ANAnimBuffer* tb = pTree->GetBuffer(handler);
    if (!c0 || !c1 || !tb) {
        second.Free();
        return 0;
    }
    // uiTransKind is 0 until PrepareTree has run once, so a fresh slot does not take this branch.
    if (cue.pSlot == this && uiTransKind != 0) {
        // A transition during a transition: the blended pose so far is frozen as the old side.
        ANAnimStatic* st = c1->pSlot && c1->pSlot->muiKind == kAnimType_Static ? static_cast<ANAnimStatic*>(c1->pSlot)
                                                                               : new ANAnimStatic();
        st->Init(handler, tb, nullptr);
        st->muiState = kState_Playing;
        c1->PlayStaticAnim(handler, st);
    } else if (request.uiTransFlags & 4) {
        ANAnimStatic* st = new ANAnimStatic();
        Buffer::Copy(*tb, *handler.GetActiveTree()->GetBuffer(handler));
        // Bit 0 of a mark says that the bone is written. Clearing it takes bone 0 out of the
        // copied pose before the static slot is made from it.
        if (tb->uiBoneCount) tb->Marks()[0] &= ~1u;
        st->Init(handler, tb, nullptr);
        st->muiState = kState_Playing;
        c1->PlayStaticAnim(handler, st);
    } else {
        ANTransitionInfo info;
        // Here the old animation is not frozen: its playing state moves from the cue to cue 1.
        cue.DetachTransitionInfo(handler, info, true);
        c1->AttachTransitionInfo(handler, info);
        if (current) {
            // Both buffers start from the pose shown now, so they hold it before the transition's
            // first update.
            Buffer::Copy(*tb, *current);
            if (c1->mBuffer.pBuffer) Buffer::Copy(*c1->mBuffer.pBuffer, *current);
        }
    }
    // Must come before PrepareTree, which reads the duration and time of cue 0's slot.
    if (!c0->PlayValidated(handler, second)) second.Free();
    PrepareTree(handler, request);
    ANAnimSlot::Play(handler, request);
    // Set after the base Play, so the transition's clock starts at 0 whatever that call left in
    // it.
    mfTime = 0.0f;
    mfPendingJump = 0.0f;
    return 1;
}

void ANAnimationTrans::PrepareTree(ANAnimationHandler& handler, AnimPlayInfo& request) {
    ANAnimCue* c0 = pTree->AnimCueGet(0);
    ANAnimCue* c1 = pTree->AnimCueGet(1);
    float T = request.fTransTime;
    const uint8_t kind = request.uiTransKind;
    // Kinds 3 and 4 put the new animation on hold, so its end does not shorten the fade.
    if (kind != 3 && kind != 4 && c0 && c0->pSlot) {
        ANAnimSlot* s = c0->pSlot;
        // A nested transition always counts. Other slots count only if they run towards an end:
        // not looping, without flag 8, and neither holding nor stopped.
        const bool qualifies = s->muiKind == kAnimType_Transition ||
                               (!(s->muiFlags & ANAnimSlot::kPlay_Loop) && !(s->muiFlags & 8u) &&
                                s->muiState != ANAnimSlot::kState_Holding && s->muiState != ANAnimSlot::kState_Stopped);
        if (qualifies) {
            const float t = (T + 0.0001f) * s->mfSpeed;
            const float D = s->GetDuration();
            const float at = s->mfTime + s->mfPendingJump;
            // At speed 1, with a length of 2, a position of 1.8 and T = 0.5, the fade would end at
            // 2.3001; T becomes 0.5 - 0.3001 - 0.0001 = 0.1998, just before the end.
            if (at + t >= D) T = T - (at + t - D) - 0.0001f;
        }
    }
    // A new animation that is already past its end drives T below 0.
    if (T < 0.0f) T = 0.0f;
    fDuration = T;
    uiTransKind = kind;
    // Only the new side keeps the events flag while both are blended.
    if (c0) c0->uiCueFlags |= ANAnimCue::kCue_Events;
    if (c1) c1->uiCueFlags &= ~ANAnimCue::kCue_Events;
    auto set = [](ANAnimCue* c, bool hold) {
        if (c && c->pSlot) c->pSlot->muiState = hold ? ANAnimSlot::kState_Holding : ANAnimSlot::kState_Playing;
    };
    // Cue 0 is the new side and cue 1 the old: kind 1 plays both, 2 holds the old, 3 holds the
    // new, 4 holds both. Other kinds leave the states as they are.
    switch (kind) {
        case 1: set(c0, false), set(c1, false); break;
        case 2: set(c0, false), set(c1, true); break;
        case 3: set(c0, true), set(c1, false); break;
        case 4: set(c0, true), set(c1, true); break;
        default: break;
    }
    ANBlender* b = pTree->GetRootBlender();
    if (!b) return;
    b->SetMoveChildren(request.uiTransFlags & 3u);
    b->SetUpdateChildren(handler, 3, false);
    // Clears what an earlier transition left in the blender. The weight then runs from 1, the old
    // side, to 0, the new side, over T.
    b->fFadeElapsed = 0.0f;
    b->fFadeTime = 0.0f;
    b->fWeight = 1.0f;
    b->SetBlendMode(1);
    BlenderFadeParams f;
    f.uiFlags = 0;
    f.fTarget = 0.0f;
    f.fTime = T;
    b->SetFade(handler, &f);
}
