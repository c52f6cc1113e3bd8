// The default calls of the animation manager into handlers, trees, cues and blenders: each acts
// on the 3D object's own animation handler and the nodes of its blend tree.
#include "Engine/Animation/ANMgrTreeOps.h"

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/AnimType/ANAnimationKFAdd.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// Fills two tables with the same set of calls. One acts on an object's handler, blend tree, cues
// and blenders, the other only answers neutral values. A caller finds the handler first, hands an
// access record and a selection to a validate call, then passes that record to the cue calls,
// which read the node and the tree handle from it. Slot and status calls take the cue itself and
// tolerate one that plays nothing. The manager goes through gANMgrTreeOps, a writable copy that
// starts out as the acting set.
ANAnimCue* CueOf(const ANOperationFastAccess& a) { return static_cast<ANAnimCue*>(a.pNode); }

// The tree a selection's tree word names: 0 the handler's own, else a registered tree.
ANTree* SelectedTree(ANAnimationHandler& h, uint32_t hTree) { return h.TreeGetFromHandle(AnimTreeHandle(hTree)); }

ANAnimationHandler* OpsHandlerOf(GO3dObj& obj) { return obj.GetAnimHandler(); }
bool OpsHasTree(ANAnimationHandler& h) { return h.GetResource() != nullptr; }

// The type test comes before the cast because static_cast does not check: a resource of another
// type must be refused here with 0. The tree's own yes or no becomes 1 or 0.
uint32_t OpsInitializeFromBlendTreeID(ANAnimationHandler& h, RZResource& tree) {
    if (tree.GetType() != kRes_AnimTree) return 0;
    return h.InitializeFromTree(static_cast<RZAnimTree*>(&tree)) ? 1u : 0u;
}

// The handler does the whole lookup. needSlot is passed on unchanged, so the caller decides
// whether a cue without a playing slot is acceptable.
ANAnimCue* OpsValidateAnimCue(ANAnimationHandler& h, const AnimCueGetParams& sel, ANOperationFastAccess& a,
                              bool needSlot) {
    return h.ValidateAnimCue(sel, a, needSlot);
}

ANBlender* OpsValidateBlender(ANAnimationHandler& h, const BlenderGetParams& sel, ANOperationFastAccess& a) {
    return h.ValidateBlender(sel, a);
}

// The cast keeps the bit pattern of a negative answer: -1 arrives as 0xFFFFFFFF, the same value
// the inert set gives for failure.
uint32_t OpsAnimCuePlay(ANAnimationHandler& h, ANOperationFastAccess& a, AnimCuePlayParams* params, uint32_t update) {
    return uint32_t(h.AnimCuePlay(&a, params, update));
}

void OpsAnimCueStop(ANAnimationHandler& h, ANOperationFastAccess& a) { h.AnimCueStop(&a); }

// Only a slot of kind kAnimType_KFAdd takes an add fade, and the kind test must pass before the
// downcast. On a cue with no slot, or with a slot of another kind, the call does nothing.
void OpsAnimCueSetAddFade(ANAnimationHandler&, ANOperationFastAccess& a, AnimFade* fade) {
    ANAnimCue* c = CueOf(a);
    if (c && c->pSlot && c->pSlot->muiKind == kAnimType_KFAdd) static_cast<ANAnimationKFAdd*>(c->pSlot)->SetAddFade(fade);
}

// The update needs the tree as well as the cue, so the tree is looked up again from the handle in
// the access record. If either is gone the request is dropped, and the cue's own answer is
// ignored.
void OpsAnimCueUpdateTarget(ANAnimationHandler& h, ANOperationFastAccess& a, AnimCuePlayParams* params, uint32_t update) {
    ANAnimCue* c = CueOf(a);
    ANTree* t = h.TreeGetFromHandle(a.hTree);
    if (c && t) (void)c->AnimProcUpdateTarget(h, *t, params, update);
}

// Only the tree word of the selection is used: every cue of that tree is stopped, whichever cue
// the selection names. An unknown tree handle ends the call quietly.
void OpsAnimCueAllStop(ANAnimationHandler& h, const AnimCueGetParams& sel) {
    ANTree* t = SelectedTree(h, sel.hTree);
    if (!t) return;
    for (uint32_t i = 0; i < t->GetCueCount(); ++i) {
        if (ANAnimCue* c = t->AnimCueGet(i)) c->Stop(h, true);
    }
}

// Answers the speed stored in the last cue that has a slot. With three cues of which the second
// has no slot, the first and third are set and the third's speed comes back. Without a tree, or
// with no slot in it, the answer is 0.
float OpsAnimCueAllSetSpeed(ANAnimationHandler& h, const AnimCueGetParams& sel, float speed) {
    ANTree* t = SelectedTree(h, sel.hTree);
    float last = 0.0f;
    if (!t) return last;
    for (uint32_t i = 0; i < t->GetCueCount(); ++i) {
        ANAnimCue* c = t->AnimCueGet(i);
        if (!c || !c->pSlot) continue;
        // Each slot's current speed goes into the check along with the requested one, so the
        // stored result can differ from cue to cue.
        last = c->pSlot->mfSpeed = ANValidation::ValidateSpeed(speed, c->pSlot->mfSpeed);
    }
    return last;
}

// Bits are only added here. Passing 0 changes nothing, and no value passed can clear a flag that
// is already set.
void OpsSetHandlerFlags(ANAnimationHandler& h, uint32_t bits) { h.uiHandlerFlags |= bits; }
void OpsSetSpeedScale(ANAnimationHandler& h, float scale) { h.fSpeedScale = scale; }
uint32_t OpsTreeCueCount(ANAnimationHandler& h) { return h.GetCueCount(); }
// The CRC is asked for only when a resource is present; otherwise the answer is 0xFFFFFFFF, the
// header's -1.
uint32_t OpsTreeCRC(ANAnimationHandler& h) { return h.GetResource() ? h.GetResourceCRC() : 0xFFFFFFFFu; }

// A selector other than factor or time reads the speed. On false, out keeps what the caller had in
// it, so the result must be tested before out is used.
bool OpsSlotGet(ANAnimCue& c, ANMgrSlotValue_e which, float& out) {
    const ANAnimSlot* s = c.pSlot;
    if (!s) return false;
    out = which == kANSlot_AddFactor ? s->mfFactor : which == kANSlot_Time ? s->mfTime : s->mfSpeed;
    return true;
}

// Time goes through the slot's own rules, while factor and speed are stored as given. Unlike
// OpsAnimCueAllSetSpeed, this path does not run the speed through ValidateSpeed.
void OpsSlotSet(ANAnimCue& c, ANMgrSlotValue_e which, float value) {
    ANAnimSlot* s = c.pSlot;
    if (!s) return;
    if (which == kANSlot_Time) {
        // Reading the time back straight away with OpsSlotGet still gives the old value, since
        // SetTime only fills mfPendingJump.
        s->SetTime(value);  // a jump, applied by the next update
    } else if (which == kANSlot_AddFactor) {
        s->mfFactor = value;
    } else {
        s->mfSpeed = value;
    }
}

void OpsSlotSetPlayState(ANAnimCue& c, uint32_t state) {
    // The state is kept in eight bits, so higher bits are lost: 256 would be stored as 0, which is
    // playing.
    if (c.pSlot) c.pSlot->muiState = uint8_t(state);
}
void OpsSlotSetFlags(ANAnimCue& c, uint32_t flags) {
    // Replaces the whole flag word. To change one bit, the caller must pass the others along as
    // well.
    if (c.pSlot) c.pSlot->muiFlags = flags;
}

// A transition reports 3 whatever its own state says. None of the slot states (0, 1 and 4) has
// that value, so callers can tell the two apart. No slot gives 1, the same as a stopped one.
uint32_t OpsCueGetStatus(ANAnimCue& c) {
    if (!c.pSlot) return 1;
    return c.pSlot->muiKind == kAnimType_Transition ? 3u : c.pSlot->muiState;
}

uint32_t OpsCueGetPlaying(ANAnimCue& c) { return c.GetPlayingCue(); }

// The play parameters of the slot, into a play record (the only kind a cue answers).
uint32_t OpsCueGetParams(ANAnimCue& c, AnimCueParams& out) {
    const ANAnimSlot* s = c.pSlot;
    // Tag and size are checked before the downcast, because writing play fields into a smaller or
    // different record would run over its end. On refusal the record is left untouched.
    if (!s || out.uiTag != kTag_AnimCuePlayParams || out.uiSize < 48) return 0;
    AnimCuePlayParams& p = static_cast<AnimCuePlayParams&>(out);
    p.uiFlags = s->muiFlags;
    p.hCueRes = c.GetPlayingCue();
    // This is the applied time; a jump still pending in the slot is not included.
    p.fStartTime = s->mfTime;
    p.fSpeed = s->mfSpeed;
    p.fFactor = s->mfFactor;
    return 1;
}

uint32_t OpsCueGetPlayingAnimRes(ANAnimCue& c) { return c.GetPlayingAnim(); }
float OpsCueInTransitionGetTime(ANAnimCue& c) { return c.InTransitionGetTime(); }
// A cue without a slot has length 0, so a caller dividing by the duration must test for it.
float OpsCueGetDuration(ANAnimCue& c) { return c.pSlot ? c.pSlot->GetDuration() : 0.0f; }

uint32_t OpsBlenderGetFlags(ANBlender& b) { return b.uiMode; }
void OpsBlenderSetFlags(ANBlender& b, uint32_t flags) { b.uiMode = flags; }
uint32_t OpsBlenderChildCount(ANBlender& b) { return b.uiChildCount; }

bool OpsBlenderSetChildMove(ANBlender& b, uint32_t child, bool move) {
    // The child count, the array size and the entry itself are tested in that order, so the array
    // is indexed only within its bounds and an empty place counts as no child.
    if (child >= b.uiChildCount || child >= ANBlender::kMaxChildren || !b.apChildren[child]) return false;
    ANNode* n = b.apChildren[child];
    n->uiFlags = move ? (n->uiFlags | ANNode::kFlag_Moves) : (n->uiFlags & ~uint32_t(ANNode::kFlag_Moves));
    return true;
}

void OpsBlenderSetUpdateChildren(ANAnimationHandler& h, ANBlender& b, uint32_t mask) { b.SetUpdateChildren(h, mask, false); }
void OpsBlenderSetFade(ANAnimationHandler& h, ANBlender& b, BlenderFadeParams* fade) { b.SetFade(h, fade); }

// Copies the fields as they stand, without advancing the fade. fStart is filled from the blender's
// fWeight.
bool OpsBlenderGetFade(ANBlender& b, ANMgrBlenderFade& out) {
    out.uiFlags = b.uiMode;
    out.fTarget = b.fTarget;
    out.fDuration = b.fFadeTime;
    out.fStart = b.fWeight;
    out.fElapsed = b.fFadeElapsed;
    return true;
}

// Samples the animation at time 0 into a borrowed buffer and works out the bone's matrix from that
// pose, leaving the handler's current pose out of it. A resource that is not a key-frame
// animation, a missing buffer or a failed fill all give false, and out is then not written.
bool OpsBoneFirstFrameMatrix(ANAnimationHandler& h, uint32_t bone, uint32_t anim, BUMatrix& out) {
    if (bone >= h.GetBoneCount() || !gpResourceMgrPtr) return false;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(anim);
    if (!r) return false;
    bool ok = false;
    if (r->GetType() == kRes_HAnim) {
        if (ANAnimBuffer* buffer = Buffer::GetBuffer(h)) {
            ok = ANUtils::FillBufferWithAnim(h, *buffer, static_cast<RZHAnim*>(r), 0.0f);
            if (ok) ANUtils::ComputeObjSpaceMatrix(h, *buffer, bone, &out);
            // The buffer goes back whether or not the fill worked; returning early above would
            // keep it from the handler.
            Buffer::ReleaseBuffer(h, buffer);
        }
    }
    // The resource is released last, after the fill has read its keys, and also when its type did
    // not fit.
    r->Release();
    return ok;
}

// The inert set: every call answers its failure or neutral value and touches nothing.

ANAnimationHandler* InertHandlerOf(GO3dObj&) { return nullptr; }
bool InertHasTree(ANAnimationHandler&) { return false; }
uint32_t InertInitializeFromBlendTreeID(ANAnimationHandler&, RZResource&) { return 0; }
ANAnimCue* InertValidateAnimCue(ANAnimationHandler&, const AnimCueGetParams&, ANOperationFastAccess&, bool) { return nullptr; }
ANBlender* InertValidateBlender(ANAnimationHandler&, const BlenderGetParams&, ANOperationFastAccess&) { return nullptr; }
// Failure is 0xFFFFFFFF here and not 0, to match the -1 the table promises when no tree is played.
uint32_t InertAnimCuePlay(ANAnimationHandler&, ANOperationFastAccess&, AnimCuePlayParams*, uint32_t) { return 0xFFFFFFFFu; }
void InertAnimCueStop(ANAnimationHandler&, ANOperationFastAccess&) {}
void InertAnimCueSetAddFade(ANAnimationHandler&, ANOperationFastAccess&, AnimFade*) {}
void InertAnimCueUpdateTarget(ANAnimationHandler&, ANOperationFastAccess&, AnimCuePlayParams*, uint32_t) {}
void InertAnimCueAllStop(ANAnimationHandler&, const AnimCueGetParams&) {}
float InertAnimCueAllSetSpeed(ANAnimationHandler&, const AnimCueGetParams&, float) { return 0.0f; }
void InertSetHandlerFlags(ANAnimationHandler&, uint32_t) {}
void InertSetSpeedScale(ANAnimationHandler&, float) {}
uint32_t InertTreeCueCount(ANAnimationHandler&) { return 0; }
uint32_t InertTreeCRC(ANAnimationHandler&) { return 0xFFFFFFFFu; }
bool InertSlotGet(ANAnimCue&, ANMgrSlotValue_e, float&) { return false; }
void InertSlotSet(ANAnimCue&, ANMgrSlotValue_e, float) {}
void InertSlotSetPlayState(ANAnimCue&, uint32_t) {}
void InertSlotSetFlags(ANAnimCue&, uint32_t) {}
// 1 is what the acting set answers for a cue without a slot.
uint32_t InertCueGetStatus(ANAnimCue&) { return 1; }
uint32_t InertCueGetPlaying(ANAnimCue&) { return 0xFFFFFFFFu; }
uint32_t InertCueGetParams(ANAnimCue&, AnimCueParams&) { return 0; }
uint32_t InertCueGetPlayingAnimRes(ANAnimCue&) { return 0xFFFFFFFFu; }
float InertCueInTransitionGetTime(ANAnimCue&) { return 0.0f; }
float InertCueGetDuration(ANAnimCue&) { return 0.0f; }
uint32_t InertBlenderGetFlags(ANBlender&) { return 0; }
void InertBlenderSetFlags(ANBlender&, uint32_t) {}
uint32_t InertBlenderChildCount(ANBlender&) { return 0; }
bool InertBlenderSetChildMove(ANBlender&, uint32_t, bool) { return false; }
void InertBlenderSetUpdateChildren(ANAnimationHandler&, ANBlender&, uint32_t) {}
void InertBlenderSetFade(ANAnimationHandler&, ANBlender&, BlenderFadeParams*) {}
bool InertBlenderGetFade(ANBlender&, ANMgrBlenderFade&) { return false; }

bool InertBoneFirstFrameMatrix(ANAnimationHandler&, uint32_t, uint32_t, BUMatrix&) { return false; }

}  // namespace

// Entries are matched to the table's members by position alone. The compiler catches a swap only
// when the signatures differ: InertSlotSetPlayState and InertSlotSetFlags could trade places
// unnoticed. A new member needs an entry at the same place in both sets.
const ANMgrTreeOps ANMgrTreeOpsInert = {
    InertHandlerOf,           InertHasTree,           InertInitializeFromBlendTreeID, InertValidateAnimCue,
    InertValidateBlender,     InertAnimCuePlay,       InertAnimCueStop,               InertAnimCueSetAddFade,
    InertAnimCueUpdateTarget, InertAnimCueAllStop,    InertAnimCueAllSetSpeed,        InertSetHandlerFlags,
    InertSetSpeedScale,       InertTreeCueCount,      InertTreeCRC,                   InertSlotGet,
    InertSlotSet,             InertSlotSetPlayState,  InertSlotSetFlags,              InertCueGetStatus,
    InertCueGetPlaying,       InertCueGetParams,      InertCueGetPlayingAnimRes,      InertCueInTransitionGetTime,
    InertCueGetDuration,      InertBlenderGetFlags,   InertBlenderSetFlags,           InertBlenderChildCount,
    InertBlenderSetChildMove, InertBlenderSetUpdateChildren, InertBlenderSetFade,     InertBlenderGetFade,
    InertBoneFirstFrameMatrix,
};

// Follows the same member order as the inert set above.
const ANMgrTreeOps ANMgrTreeOpsDefault = {
    OpsHandlerOf,           OpsHasTree,           OpsInitializeFromBlendTreeID, OpsValidateAnimCue,
    OpsValidateBlender,     OpsAnimCuePlay,       OpsAnimCueStop,               OpsAnimCueSetAddFade,
    OpsAnimCueUpdateTarget, OpsAnimCueAllStop,    OpsAnimCueAllSetSpeed,        OpsSetHandlerFlags,
    OpsSetSpeedScale,       OpsTreeCueCount,      OpsTreeCRC,                   OpsSlotGet,
    OpsSlotSet,             OpsSlotSetPlayState,  OpsSlotSetFlags,              OpsCueGetStatus,
    OpsCueGetPlaying,       OpsCueGetParams,      OpsCueGetPlayingAnimRes,      OpsCueInTransitionGetTime,
    OpsCueGetDuration,      OpsBlenderGetFlags,   OpsBlenderSetFlags,           OpsBlenderChildCount,
    OpsBlenderSetChildMove, OpsBlenderSetUpdateChildren, OpsBlenderSetFade,     OpsBlenderGetFade,
    OpsBoneFirstFrameMatrix,
};

// Being a copy, it can have single entries replaced while the constant default stays intact, and
// assigning the default again restores them all.
ANMgrTreeOps gANMgrTreeOps = ANMgrTreeOpsDefault;
