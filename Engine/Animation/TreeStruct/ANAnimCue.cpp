// Animation cues: playing, stopping, sync chains, the per-update time step and the end of an
// animation (loop, end message and its reply, transition end, hold, stop).
#include "Engine/Animation/TreeStruct/ANAnimCue.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/AnimType/ANAnimationKFAdd.h"
#include "Engine/Animation/AnimType/ANAnimationTree.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/Procedural/ANProceduralTransition.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Runs one cue of an animation tree: it starts what the cue plays, advances it each update and
// decides what follows its end. Play checks a request, then installs a transition, a procedural
// slot or, through PlayValidated and PlayNewAnim, a plain animation or nested tree. Update steps
// the slot's time, fills the node's destination buffer and, at the end, loops, sends a message,
// closes a transition, holds or stops, calling itself to spend leftover time. The cue owns its
// slot and one resource reference, so code that moves either must clear the old pointer. Synced
// cues form a list behind their source and copy its pose buffer.
uint32_t ANAnimCue::msuiAnimCueMsgEndVersion = 0xFFFFFFFFu;

namespace {
// Both kinds are cast to ANAnimationTree after this test, as a transition slot also carries a
// tree.
bool IsTreeKind(const ANAnimSlot* s) { return s && (s->muiKind == kAnimType_Tree || s->muiKind == kAnimType_Transition); }

// The manager stops and frees the slot at once, or at the end of the animation pass.
void DestroySlot(ANAnimationHandler& handler, ANAnimSlot* s) {
    if (!s) return;
    // Marked before the manager gets it, so a slot kept until the end of the pass already reads as
    // stopped.
    s->muiState = ANAnimSlot::kState_Stopped;
    if (gpAnimationMgrPtr) {
        gpAnimationMgrPtr->StopAnim(handler, s);
        return;
    }
    s->Stop(handler);
    delete s;
}

}  // namespace

ANAnimCue::~ANAnimCue() {
    // Trees stop their cues before destroying them; a slot left here has no handler to stop with.
    Unlink();
    if (pSlot) delete pSlot;
    pSlot = nullptr;
    // Gives back the reference that PlayValidated took over from the play info.
    if (pResource) pResource->Release();
    pResource = nullptr;
}

// Procedural slots are judged by state alone, and a transition counts as playing in whatever state
// it is. Other kinds need a resource with a valid handle and must not be stopped; static poses are
// excused from the resource.
bool ANAnimCue::HasPlayingSlot() const {
    if (pSlot && ANProcedural::IsProceduralType(pSlot->muiKind)) return pSlot->muiState != ANAnimSlot::kState_Stopped;
    if (pSlot && pSlot->muiKind == kAnimType_Transition) return true;
    if (!pSlot || !pSlot->pResource || pSlot->pResource->GetHandle() == kInvalidResourceHandle) {
        // Frozen poses carry no resource of their own yet produce a pose.
        return pSlot && pSlot->muiKind == kAnimType_Static && pSlot->muiState != ANAnimSlot::kState_Stopped;
    }
    return pSlot->muiKind == kAnimType_Transition || pSlot->muiState != ANAnimSlot::kState_Stopped;
}

bool ANAnimCue::IsLeftBranchNeeded() const {
    if (!pSlot) return false;
    const uint8_t k = pSlot->muiKind;
    // The range test depends on the numeric order of the kAnimType values, so a kind inserted
    // below kAnimType_Transition would answer false here.
    return !(k <= kAnimType_Transition || k == kAnimType_Static);
}

// Inserts this cue directly behind the source: with A followed by B, linking C gives A, C, B. The
// cue's own pNext is overwritten, which is why PlayValidated calls Stop with its followers
// released before linking.
void ANAnimCue::LinkSync(ANAnimCue* source) {
    if (!source || source == this) return;
    pSync = source;
    uiCueFlags |= kCue_Synced;
    pNext = source->pNext;
    source->pNext = this;
    source->uiCueFlags |= kCue_HasFollowers;
}

void ANAnimCue::Unlink() {
    // A cue that follows nobody leaves pNext alone, because a source uses that field for its own
    // followers.
    if (!(uiCueFlags & kCue_Synced) || !pSync) {
        uiCueFlags &= ~kCue_Synced;
        pSync = nullptr;
        return;
    }
    ANAnimCue* s = pSync;
    // The list is linked one way, so the predecessor has to be searched for from the source.
    for (ANAnimCue* p = s; p; p = p->pNext) {
        if (p->pNext == this) {
            p->pNext = pNext;
            break;
        }
    }
    pNext = nullptr;
    // The source drops its follower flag once the last follower has left.
    if (!s->pNext) s->uiCueFlags &= ~kCue_HasFollowers;
    uiCueFlags &= ~kCue_Synced;
    pSync = nullptr;
}

void ANAnimCue::ReleaseCueResource() {
    if (!pResource) return;
    // The discardable data goes back before the reference, since Release may end the resource's
    // life. It pairs with AcquireDiscardableData in PlayValidated.
    if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(pResource, false);
    pResource->Release();
    pResource = nullptr;
}

// Empties the cue: leaves its source's list, gives back the pose buffer and destroys the slot.
// With releaseFollowers false the followers stay linked, so they can go on copying from this cue
// when its slot is exchanged.
void ANAnimCue::Stop(ANAnimationHandler& handler, bool releaseFollowers) {
    Unlink();
    if (releaseFollowers && (uiCueFlags & kCue_HasFollowers)) {
        ANAnimCue* f = pNext;
        while (f) {
            // The successor is read first because the follower's pNext is cleared below.
            ANAnimCue* next = f->pNext;
            f->pSync = nullptr;
            f->pNext = nullptr;
            f->uiCueFlags &= ~kCue_Synced;
            f = next;
        }
        pNext = nullptr;
        uiCueFlags &= ~kCue_HasFollowers;
    }
    mBuffer.ReleaseBuffer(handler);
    // Without a slot the cue's resource is left in place here, so callers that replace it must
    // release it themselves, as PlayValidated does.
    if (pSlot) {
        ReleaseCueResource();
        ANAnimSlot* s = pSlot;
        // Cleared before destruction, so the cue does not point at a slot that is being stopped or
        // freed.
        pSlot = nullptr;
        DestroySlot(handler, s);
    }
}

// Returns 1 when something was started and 0 when the request was refused. The tag picks the
// route: procedural transitions first, then other procedural kinds, then an ordinary cue request
// that goes through validation.
int ANAnimCue::Play(ANAnimationHandler& handler, ANTree& tree, AnimCueParams* params, uint32_t count, bool allowAdditiveChange) {
    (void)allowAdditiveChange;
    if (!params) return 0;
    if (params->uiTag == kTag_ProcTransition || params->uiTag == kTag_ProcTransitionBone ||
        params->uiTag == kTag_ProcRigidBody) {
        // This kind needs a slot already in the cue.
        if (params->uiTag == kTag_ProcTransitionBone && !pSlot) return 0;
        ANAnimSlot* t = ANProceduralTransition::CreateTransition(handler, tree, *this, params);
        if (!t) return 0;
        pSlot = t;
        mBuffer.ReleaseBuffer(handler);
        return 1;
    }
    if (AnimPlayInfo::CheckAnimProc(params)) {
        // Created before Stop, so a failed creation leaves the current animation running.
        ANProcedural* proc = ANProcedural::Create(handler, *this, params, count);
        if (!proc) return 0;
        Stop(handler, false);
        pSlot = proc;
        return 1;
    }
    AnimPlayInfo info(false);
    if (!info.ValidateAnimCue(handler, *this, params)) {
        VK_LOG("anim", "cue %08X of tree %08X: play request refused (resource %08X not playable here)", uiId,
               tree.GetResourceCRC(), params->uiTag == kTag_AnimCuePlayParams ? static_cast<AnimCuePlayParams*>(params)->hCueRes : 0xFFFFFFFFu);
        info.Free();
        return 0;
    }
    // A transition needs something to start from, normally a playing slot; bit 4 of the transition
    // flags lets it start without one. Otherwise the request becomes a plain play.
    if (info.uiTransKind != 0 && (HasPlayingSlot() || (info.uiTransFlags & 4))) {
        // A transition already in the cue is started again with the new request instead of being
        // wrapped in another one.
        ANAnimationTrans* t = pSlot && pSlot->muiKind == kAnimType_Transition ? static_cast<ANAnimationTrans*>(pSlot)
                                                                                 : new ANAnimationTrans(handler);
        t->PlayTransition(handler, info, *this, mBuffer.pBuffer);
        // Set only after PlayTransition, which receives this cue while it still holds the previous
        // slot. The pose buffer is likewise released afterwards because its pointer was passed in.
        pSlot = t;
        mBuffer.ReleaseBuffer(handler);
        info.Free();
        VK_LOG("anim", "cue %08X of tree %08X: transition kind %u over %.3f s", uiId, tree.GetResourceCRC(),
               unsigned(t->uiTransKind), double(t->fDuration));
        return 1;
    }
    // The transition settings are cleared so that the plain play below carries none.
    info.uiTransKind = 0;
    info.fTransTime = 0.0f;
    const int r = PlayValidated(handler, info);
    if (r) {
        VK_LOG("anim", "cue %08X of tree %08X: plays %08X", uiId, tree.GetResourceCRC(),
               pSlot && pSlot->pResource ? pSlot->pResource->GetCRC() : 0u);
    }
    return r;
}

int ANAnimCue::PlayCutScene(ANAnimationHandler& handler, AnimCuePlayParams& params) {
    AnimPlayInfo info(false);
    if (!info.ValidateCutscene(handler, *this, &params)) {
        info.Free();
        return 0;
    }
    // Unlike Play, bit 4 of the transition flags has no effect here. HasPlayingSlot is false for a
    // null slot, so the kind can be read without another check.
    if (info.uiTransKind != 0 && HasPlayingSlot()) {
        ANAnimationTrans* t = pSlot->muiKind == kAnimType_Transition ? static_cast<ANAnimationTrans*>(pSlot)
                                                                      : new ANAnimationTrans(handler);
        t->PlayTransition(handler, info, *this, mBuffer.pBuffer);
        pSlot = t;
        mBuffer.ReleaseBuffer(handler);
        info.Free();
        return 1;
    }
    info.uiTransKind = 0;
    info.fTransTime = 0.0f;
    return PlayValidated(handler, info);
}

void ANAnimCue::PlayProceduralTransition(ANAnimationHandler& handler, ANAnimSlot* slot) {
    Stop(handler, true);
    pSlot = slot;
    // Holding matters at the end of the animation: Update stops a slot that is not holding, but
    // leaves a holding one in place unless it is a transition.
    if (pSlot) pSlot->muiState = ANAnimSlot::kState_Holding;
}

int ANAnimCue::AnimProcUpdateTarget(ANAnimationHandler& handler, ANTree&, AnimCueParams* params, uint32_t count) {
    if (!pSlot || !params || !ANProcedural::IsProceduralType(pSlot->muiKind)) return 0;
    return static_cast<ANProcedural*>(pSlot)->UpdateTarget(handler, params, count);
}

// Prefers the cue's own resource and falls back to that of the slot. A transition slot is passed
// over, and 0xFFFFFFFF means nothing was found.
ResourceHandle ANAnimCue::GetPlayingCue() const {
    if (pResource) return pResource->GetHandle();
    if (pSlot && pSlot->muiKind != kAnimType_Transition && pSlot->pResource) return pSlot->pResource->GetHandle();
    return 0xFFFFFFFFu;
}

void ANAnimCue::CopyCurrentBuffer(ANAnimationHandler& handler, ANAnimBuffer* out) {
    if (!out) return;
    // A cue that has a slot but no pose buffer yet leaves out unchanged; the current bone
    // positions are used only when there is no slot.
    if (mBuffer.pBuffer) Buffer::Copy(*out, *mBuffer.pBuffer);
    else if (!pSlot) ANUtils::FillBufferWithCurrentBonePos(handler, *out);
}

int ANAnimCue::PlayValidated(ANAnimationHandler& handler, AnimPlayInfo& info) {
    // A nested tree asked to play its own tree again is kept (only its time jumps).
    ANAnimSlot* keep = nullptr;
    if (pSlot && info.pAnim && pSlot->muiKind == kAnimType_Tree && pSlot->pResource == info.pAnim) {
        keep = pSlot;
        // Hidden from Stop, which would otherwise destroy the tree that is to be kept.
        pSlot = nullptr;
    }
    Stop(handler, true);
    pSlot = keep;
    // Linking has to follow Stop, since Stop takes the cue out of its sync list.
    if (info.pSyncCue) LinkSync(static_cast<ANAnimCue*>(info.pSyncCue));
    // Needed because Stop skips the resource when pSlot is null, as it is for a kept tree.
    ReleaseCueResource();
    pResource = info.pCueRes;
    // The reference now belongs to the cue; clearing the pointer keeps info.Free from giving it
    // back a second time.
    info.pCueRes = nullptr;
    if (pResource && gpResourceMgrPtr) gpResourceMgrPtr->AcquireDiscardableData(pResource, kResPriority_Normal, false);
    info.uiFlags &= ~kPlay_Replay;
    const int r = PlayNewAnim(handler, info);
    if (!r) info.Free();
    return r;
}

// Turns a checked request into a running slot, reusing the present slot when its kind fits and
// replacing it otherwise. It leaves sync links, followers and the cue's resource alone, so
// UpdateLoop can call it directly. A missing or unsuitable resource empties the slot and returns
// 0.
int ANAnimCue::PlayNewAnim(ANAnimationHandler& handler, AnimPlayInfo& info) {
    RZResource* a = info.pAnim;
    if (!a) {
        if (pSlot) DestroySlot(handler, pSlot);
        pSlot = nullptr;
        return 0;
    }
    if (a->GetType() == kRes_HAnim) {
        RZHAnim* h = static_cast<RZHAnim*>(a);
        // A clip only one frame period long would reach its end and restart on practically every
        // update. It is held instead: with duration and period both 1/30 s, the loop bit is
        // exchanged for run-past and hold.
        if ((info.uiFlags & kPlay_Loop) && h->GetDuration() == h->GetFramePeriod()) {
            info.uiFlags = (info.uiFlags & ~kPlay_Loop) | kPlay_RunPast | kPlay_Hold;
        }
        const uint8_t kind = h->IsAdditive() ? kAnimType_KFAdd : kAnimType_KF;
        if (!pSlot || pSlot->muiKind != kind) {
            if (pSlot) DestroySlot(handler, pSlot);
            pSlot = kind == kAnimType_KFAdd ? static_cast<ANAnimSlot*>(new ANAnimationKFAdd()) : new ANAnimationKF();
        }
    } else if (a->GetType() == kRes_AnimTree) {
        // A nested tree is reused only for the same resource, and uiReuse tells its Play so.
        if (!(pSlot && pSlot->muiKind == kAnimType_Tree && pSlot->pResource &&
              pSlot->pResource->GetHandle() == a->GetHandle())) {
            if (pSlot) DestroySlot(handler, pSlot);
            pSlot = new ANAnimationTree(handler);
        } else {
            info.uiReuse = 1;
        }
    } else {
        if (pSlot) DestroySlot(handler, pSlot);
        pSlot = nullptr;
        return 0;
    }
    pSlot->Play(handler, info);
    return 1;
}

void ANAnimCue::PlayStaticAnim(ANAnimationHandler& handler, ANAnimSlot* slot) {
    // When the given slot is already in place, Stop is skipped because it would destroy that very
    // slot.
    if (pSlot != slot) Stop(handler, true);
    pSlot = slot;
}

// Without recompute this returns the stored flag. Otherwise the flag is cleared and set again only
// for a deep query on an updated cue that has a playing slot or a sync source; a tree also needs
// an active root blender.
int ANAnimCue::IsActive(ANAnimationHandler& handler, ANTreeUpdate& update, bool recompute, bool deep) {
    if (!recompute) return (uiFlags & kFlag_Active) ? 1 : 0;
    uiFlags &= ~kFlag_Active;
    if (!HasPlayingSlot() && !pSync) return 0;
    if (deep && (uiFlags & kFlag_Updated)) {
        if (IsTreeKind(pSlot)) {
            ANAnimationTree* t = static_cast<ANAnimationTree*>(pSlot);
            ANBlender* root = t->pTree ? t->pTree->GetRootBlender() : nullptr;
            if (!root || !root->IsActive(handler, update, true, true)) return 0;
        }
        uiFlags |= kFlag_Active;
        return 1;
    }
    if (IsTreeKind(pSlot)) {
        ANAnimationTree* t = static_cast<ANAnimationTree*>(pSlot);
        // A query that is not deep, or meets a cue not yet updated, still passes through the
        // nested tree, but this cue answers 0 whatever the tree returns.
        if (ANBlender* root = t->pTree ? t->pTree->GetRootBlender() : nullptr) root->IsActive(handler, update, true, false);
    }
    return 0;
}

// Advances the cue by node.fDeltaT and writes its pose to node.pDest. It returns 0 with
// kState_Nothing when there is no pose. Otherwise it returns 1, after handling the end of the
// animation if this step reached it.
int ANAnimCue::Update(ANAnimationHandler& handler, ANTreeUpdate& update, ANUpdateNode& node, uint8_t state,
                      bool recompute) {
    if (!IsActive(handler, update, recompute, true)) {
        node.uiState = ANUpdateNode::kState_Nothing;
        return 0;
    }
    ANAnimBuffer* buf = node.pDest;
    if (!buf) {
        node.uiState = ANUpdateNode::kState_Nothing;
        return 0;
    }
    ANJobsBlend::ResetUpdate(buf);
    // A follower with no animation of its own shows the pose its source holds at this moment, and
    // keeps no time.
    if (!HasPlayingSlot()) {
        ANAnimBuffer* src = pSync ? pSync->mBuffer.pBuffer : nullptr;
        if (!src) {
            node.uiState = ANUpdateNode::kState_Nothing;
            return 0;
        }
        Buffer::Copy(*buf, *src);
        node.uiState = 1;
        return 1;
    }
    ANAnimSlot* s = pSlot;
    float inv = 1.0f;
    float dt = s->GetDeltaT(node.fDeltaT, (node.uiKindFlags & ANUpdateNode::kFlag_RealTime) != 0, inv, node.fDeltaT);
    const float t0 = s->SetTimeApply(handler, buf);
    float t1 = t0 + dt;
    const float D = s->GetDuration();
    // The low three bits carry the end requests of a pass: loop, end message, transition over.
    // They are cleared because the same node is used again for leftover time.
    uint32_t flags = node.uiKindFlags & ~7u;
    if (uiCueFlags & kCue_Events) flags |= ANUpdateNode::kKind_Events;
    if (uiCueFlags & kCue_HasFollowers) node.uiState = 1;
    float L = 0.0f;
    if (t1 >= D) {
        if (!(s->muiFlags & kPlay_RunPast)) {
            const float ratio = D > 0.0f ? t1 / D : 0.0f;
            // Counts the whole cycles in the step, so a long step drops them. The limit keeps the
            // conversion within 32 bits, and a zero duration gives 0.
            const uint32_t k = ratio < 4.0e9f ? uint32_t(ratio) : 0u;
            const float speed = s->mfSpeed > 0.0f ? s->mfSpeed : 1.0f;
            // Time beyond the end is divided by the speed and capped at the step. With D 1.0, t0
            // 0.9, dt 0.3 and speed 1, t1 is 1.2 and L 0.2; t1 then becomes 1.0 and dt 0.1. With
            // speed 2, L would be 0.1.
            L = std::min((t1 - float(k) * D) / speed, dt);
            if (L < 0.0f) L = 0.0f;
            t1 = D;
            dt = std::min(dt, D - t0);
        }
        if (s->muiFlags & kPlay_Loop) {
            flags |= ANUpdateNode::kFlag_Looped;
            node.uiState = 1;
        }
        // An end message takes precedence over closing a transition, and may be requested together
        // with a loop.
        if ((s->muiFlags & kPlay_NotifyEnd) && (flags & ANUpdateNode::kKind_Events)) {
            flags |= ANUpdateNode::kFlag_EndNotify;
            node.uiState = 1;
        } else if (s->muiKind == kAnimType_Transition) {
            flags |= ANUpdateNode::kFlag_TransOver;
            node.uiState = 1;
        }
    }
    node.uiKindFlags = flags;
    node.fDeltaT = dt;
    node.fPrevTime = t0;
    node.fTime = t1;
    node.fDuration = D;
    node.fLeftOver = L;
    s->mfTime = t1;
    bool filled = false;
    // The source's pose goes in first as a base, and filled keeps the resets below from wiping it.
    if (pSync && pSync->mBuffer.pBuffer) {
        Buffer::Copy(*buf, *pSync->mBuffer.pBuffer);
        filled = true;
    }
    if (IsTreeKind(s)) {
        ANAnimationTree* t = static_cast<ANAnimationTree*>(s);
        ANBlender* root = t->pTree ? t->pTree->GetRootBlender() : nullptr;
        if (!root) {
            node.uiState = ANUpdateNode::kState_Nothing;
            return 0;
        }
        if (!filled) ANJobsBlend::ResetUpdate(buf);
        ANTree* saved = node.pTree;
        // Cues inside the nested tree take the tree for their end messages from the node, so it
        // must name their own tree during this call.
        node.pTree = t->pTree;
        const int r = root->Update(handler, update, node, buf, true);
        node.pTree = saved;
        // The nested update shares this node and may have left another cue in it.
        node.pCue = this;
        // The nested tree's own buffer is kept in step with the pose just produced.
        if (ANAnimBuffer* own = t->pTree->GetBuffer(handler); own && r && own != buf) Buffer::Copy(*own, *buf);
        if (!r || node.uiState == ANUpdateNode::kState_Nothing) {
            node.uiState = ANUpdateNode::kState_Nothing;
            return 0;
        }
        // Nested cues may have set end requests on the shared node, so the low bits are put back
        // to this cue's own.
        node.uiKindFlags = (node.uiKindFlags & ~7u) | (flags & 7u);
    } else {
        if (!filled && (s->muiKind == kAnimType_KF || s->muiKind == kAnimType_KFAdd)) ANJobsBlend::ResetUpdate(buf);
        int r = 0;
        if (s->muiKind == kAnimType_KFAdd) {
            r = static_cast<ANAnimationKFAdd*>(s)->UpdateNode(handler, node);
            if (!r) {
                // The fade ended the slot.
                ReleaseCueResource();
                // The pointer is cleared before the slot is destroyed. As r is zero, the function
                // returns below without reading s again.
                pSlot = nullptr;
                DestroySlot(handler, s);
                VK_LOG("anim", "cue %08X: additive faded out and stopped", uiId);
            }
        } else if (s->muiKind == kAnimType_KF) {
            r = static_cast<ANAnimationKF*>(s)->CreateJobs(handler, t0, t1, *buf);
            if (r) buf->fWeight = s->mfFactor;
        } else if (s->muiKind == kAnimType_Static) {
            r = static_cast<ANAnimStatic*>(s)->Update(handler, *buf);
        } else if (ANProcedural::IsProceduralType(s->muiKind)) {
            r = static_cast<ANProcedural*>(s)->Update(handler, node);
        }
        if (!r) {
            node.uiState = ANUpdateNode::kState_Nothing;
            return 0;
        }
        if (s->IsAdditive()) node.uiKindFlags |= ANUpdateNode::kFlag_Additive;
    }
    if (t1 < D || !pSlot) return 1;
    // Inside a nested tree the node names that tree; otherwise the cue's own tree is used.
    ANTree* tree = node.pTree ? node.pTree : pTree;
    bool cont = false;
    const uint32_t endFlags = flags & 7u;
    if ((endFlags & 3u) == 3u) {
        // With both requests the reply to the message wins, and the animation loops only if the
        // message started nothing.
        if (tree && UpdateNotifyEnd(handler, *tree)) {
            cont = dt > 0.0f;
        } else {
            if (!UpdateLoop(handler)) return 1;
            cont = L > 0.0f;
        }
    } else if (endFlags & 1u) {
        if (!UpdateLoop(handler)) return 1;
        cont = L > 0.0f;
    } else if (endFlags & 2u) {
        if (!tree || !UpdateNotifyEnd(handler, *tree)) return 1;
        cont = L > 0.0f;
    } else if (endFlags & 4u) {
        if (!tree || !UpdateStopTransition(handler, *tree)) return 1;
        cont = L > 0.0f;
    } else {
        if (s->muiFlags & kPlay_Hold) {
            // The slot stays with its time at the end, so the cue keeps producing its last pose.
            s->muiState = ANAnimSlot::kState_Holding;
        } else if (s->muiKind == kAnimType_Transition || s->muiState != ANAnimSlot::kState_Holding) {
            VK_LOG("anim", "cue %08X: animation ended, cue stopped", uiId);
            Stop(handler, false);
        }
        return 1;
    }
    if (!cont) return 1;
    const uint32_t had40 = node.uiKindFlags & ANUpdateNode::kFlag_RealTime;
    // The leftover time is spent on whatever now occupies the slot within the same update, so no
    // time is lost at the seam: with L 0.2, a looped clip is asked to advance by 0.2 from its
    // start.
    node.fDeltaT = L;
    node.uiState = state;
    node.uiKindFlags &= ~ANUpdateNode::kFlag_RealTime;
    const uint32_t additiveBefore = node.uiKindFlags & ANUpdateNode::kFlag_Additive;
    // If the second pass yields nothing, the node is still reported as having a pose and keeps the
    // additive mark of the first pass.
    if (!Update(handler, update, node, state, true)) {
        node.uiState = 1;
        node.uiKindFlags |= additiveBefore;
    }
    node.uiKindFlags |= had40;
    return 1;
}

// Restarts the present animation from time 0 with the slot's flags, speed and factor. A cue
// resource goes through validation again, while a bare animation is played directly. Calling
// PlayNewAnim instead of PlayValidated leaves sync links, followers and pose buffer intact.
int ANAnimCue::UpdateLoop(ANAnimationHandler& handler) {
    if (!pSlot) return 0;
    AnimPlayInfo info(true);
    if (pResource && pResource->GetType() == kRes_AnimationCue) {
        AnimCuePlayParams p;
        p.hCueRes = pResource->GetHandle();
        p.uiFlags = pSlot->muiFlags & ~kPlay_Replay;
        p.fSpeed = pSlot->mfSpeed;
        p.fFactor = pSlot->mfFactor;
        p.fStartTime = 0.0f;
        if (!info.ValidateAnimCue(handler, *this, &p)) {
            info.Free();
            return 0;
        }
        // The cue already holds its own reference, so the one taken by validation is given back.
        if (info.pCueRes) info.pCueRes->Release();
        info.pCueRes = nullptr;
    } else {
        if (!pSlot->pResource) return 0;
        // An extra reference keeps the animation alive should PlayNewAnim destroy the slot; it is
        // released after that call.
        pSlot->pResource->Get();
        info.pAnim = pSlot->pResource;
        info.fSpeed = pSlot->mfSpeed;
        info.fFactor = pSlot->mfFactor;
        info.uiFlags = pSlot->muiFlags & ~kPlay_Replay;
        info.fDuration = pSlot->GetDuration();
        info.uiPending = 0;
    }
    info.fStartTime = 0.0f;
    info.uiTransKind = 0;
    info.fTransTime = 0.0f;
    const int r = PlayNewAnim(handler, info);
    if (info.pAnim) info.pAnim->Release();
    info.pAnim = nullptr;
    return r;
}

// Tells the game logic that the animation ended and plays what the reply asks for. Returns 1 only
// if the reply started something; no logic, no reply or a refused request gives 0, and the caller
// then loops or leaves the cue as it is.
int ANAnimCue::UpdateNotifyEnd(ANAnimationHandler& handler, ANTree& tree) {
    if (!handler.HasLogic() || !pSlot) return 0;
    AnimCueEnd_MsgData m;
    const ANAnimSlot* s = pSlot;
    // For a transition, flags, speed and factor are reported from the slot of its first cue, while
    // kind and duration come from the transition itself.
    if (s->muiKind == kAnimType_Transition) {
        const ANAnimationTrans* t = static_cast<const ANAnimationTrans*>(s);
        m.uiTransKind = t->uiTransKind;
        m.fTransTime = t->fDuration;
        const ANAnimCue* c0 = t->pTree ? t->pTree->AnimCueGet(0) : nullptr;
        if (c0 && c0->pSlot) s = c0->pSlot;
    }
    m.uiFlags = s->muiFlags;
    m.hResource = pResource ? pResource->GetHandle() : 0xFFFFFFFFu;
    m.fSpeed = s->mfSpeed;
    m.fFactor = s->mfFactor;
    m.uiCueId = uiId;
    m.uiTreeCRC = tree.GetResourceCRC();
    m.hPlaying = msuiAnimCueMsgEndVersion == 4 ? 0xFFFFFFFFu : GetPlayingAnim();
    handler.SendMessage(kAnimMsg_CueEnd, &m, sizeof(m));
    // Cleared so that an animation staying at its end does not send the message on every update.
    // The copy in m.uiFlags was taken earlier and still has the bit.
    pSlot->muiFlags &= ~kPlay_NotifyEnd;
    if (m.hReply == 0xFFFFFFFFu) {
        VK_LOG("anim", "cue %08X: end message sent, no reply", uiId);
        return 0;
    }
    if (m.uiTransKind == 1) m.uiTransKind = 2;
    else if (m.uiTransKind == 3) m.uiTransKind = 4;
    AnimCuePlayParams p;
    static_assert(offsetof(AnimCuePlayParams, uiEndMsgVersion) + 4 <= sizeof(AnimCueEnd_MsgData), "layout");
    p.hCueRes = m.hReply;
    p.fStartTime = m.fTime;
    p.fSpeed = m.fSpeed;
    p.fFactor = m.fFactor;
    p.uiTransKind = m.uiTransKind;
    p.fTransTime = m.fTransTime;
    p.uiFlags = m.uiFlags;
    const int r = Play(handler, tree, &p, 1, false);
    VK_LOG("anim", "cue %08X: end message replied %08X, %s", uiId, m.hReply, r ? "chained" : "refused");
    return r;
}

// Replaces a finished transition by the animation in its first cue. That cue's slot, resource and
// sync source move into this cue, and the transition slot is then destroyed.
int ANAnimCue::UpdateStopTransition(ANAnimationHandler& handler, ANTree& tree) {
    if (!pSlot || pSlot->muiKind != kAnimType_Transition) return 0;
    ANAnimationTrans* t = static_cast<ANAnimationTrans*>(pSlot);
    ANAnimCue* c0 = t->pTree ? t->pTree->AnimCueGet(0) : nullptr;
    if (!c0) return 0;
    ANTransitionInfo info;
    // Must come before Stop, so that tearing down the transition's tree cannot take the surviving
    // slot with it.
    c0->DetachTransitionInfo(handler, info, false);
    RZResource* keep = pResource;
    // Set aside because Stop would release it; it is put back if the first cue brought no resource
    // of its own.
    pResource = nullptr;
    Stop(handler, false);
    pResource = info.pResource ? info.pResource : keep;
    if (info.pResource && keep) keep->Release();
    pSlot = info.pSlot;
    if (info.pSync) LinkSync(info.pSync);
    if (pSlot) pSlot->muiState = ANAnimSlot::kState_Playing;
    VK_LOG("anim", "cue %08X: transition over", uiId);
    // Sent once the surviving slot is installed, so a receiver that queries the cue finds the new
    // animation.
    if (pSlot && (pSlot->muiFlags & kPlay_NotifyTransEnd) && handler.HasLogic()) {
        AnimationTransitionEnd_MsgData m;
        m.uiCueId = uiId;
        m.uiTreeCRC = tree.GetResourceCRC();
        m.hResource = pResource ? pResource->GetHandle() : 0xFFFFFFFFu;
        m.uiFlags = pSlot->muiFlags;
        handler.SendMessage(kAnimMsg_TransitionEnd, &m, sizeof(m));
    }
    return 1;
}

// Hands slot and resource over without changing reference counts, so the receiver becomes their
// owner. pSync is copied before Unlink clears it.
void ANAnimCue::DetachTransitionInfo(ANAnimationHandler&, ANTransitionInfo& info, bool) {
    info.pResource = pResource;
    info.pSlot = pSlot;
    info.pSync = pSync;
    Unlink();
    pResource = nullptr;
    pSlot = nullptr;
}

void ANAnimCue::AttachTransitionInfo(ANAnimationHandler& handler, ANTransitionInfo& info) {
    Stop(handler, false);
    pResource = info.pResource;
    pSlot = info.pSlot;
    // Linked after Stop, which would undo the link.
    if (info.pSync) LinkSync(info.pSync);
}

int ANAnimCue::UpdateBSphere(ANAnimationHandler& handler, BUSphere& sphere) {
    return pSlot ? pSlot->UpdateBSphere(handler, sphere) : 0;
}

RZResource* ANAnimCue::GetPlayingAnimRes() const {
    const ANAnimSlot* s = pSlot;
    // Follows the first cue through transitions nested in transitions; the depth limit of 16
    // bounds the walk.
    for (int depth = 0; s && s->muiKind == kAnimType_Transition && depth < 16; ++depth) {
        const ANAnimationTree* t = static_cast<const ANAnimationTree*>(s);
        const ANAnimCue* c0 = t->pTree ? t->pTree->AnimCueGet(0) : nullptr;
        s = c0 ? c0->pSlot : nullptr;
    }
    return s ? s->pResource : nullptr;
}

ResourceHandle ANAnimCue::GetPlayingAnim() const {
    const RZResource* r = GetPlayingAnimRes();
    return r ? r->GetHandle() : 0xFFFFFFFFu;
}

// Looks through one transition level only, so a transition directly inside another gives -1, as
// does a slot that is not a tree.
AnimTreeHandle ANAnimCue::TreeGetHandle() const {
    const ANAnimSlot* s = pSlot;
    if (s && s->muiKind == kAnimType_Transition) {
        const ANAnimationTree* t = static_cast<const ANAnimationTree*>(s);
        const ANAnimCue* c0 = t->pTree ? t->pTree->AnimCueGet(0) : nullptr;
        s = c0 ? c0->pSlot : nullptr;
    }
    if (s && s->muiKind == kAnimType_Tree) {
        const ANAnimationTree* t = static_cast<const ANAnimationTree*>(s);
        return t->pTree ? t->pTree->mHandle : -1;
    }
    return -1;
}

float ANAnimCue::InTransitionGetTime() const {
    return pSlot && pSlot->muiKind == kAnimType_Transition ? pSlot->mfTime : 0.0f;
}

ANCueView ANCueView::View(const ANAnimCue& c) {
    ANCueView v;
    RZResource* r = c.GetResource();
    v.pResource = r && r->GetType() == kRes_AnimationCue ? static_cast<RZAnimationCue*>(r) : nullptr;
    v.pSlot = c.pSlot;
    if (c.pSlot && c.pSlot->muiKind == kAnimType_Transition) {
        const ANAnimationTree* t = static_cast<const ANAnimationTree*>(c.pSlot);
        if (t->pTree && t->pTree->AnimCueGet(0)) v.pTransitionFirst = t->pTree->AnimCueGet(0)->pSlot;
    }
    // The index is looked up only when the cue has a cue resource and its slot names an animation;
    // otherwise the view keeps its default.
    if (v.pResource && c.pSlot && c.pSlot->pResource) {
        v.iPlayingIndex = v.pResource->AnimationGetIndex(c.pSlot->pResource->GetHandle());
    }
    return v;
}
