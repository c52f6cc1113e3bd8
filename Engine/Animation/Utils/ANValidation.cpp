// Play validation and the parameter record family.
#include "Engine/Animation/Utils/ANValidation.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"

// Checks a request to play an animation before anything starts, and turns it into an AnimPlayInfo
// with resolved resources and values in range. ValidateAnimCue is the main path: it checks the
// record, takes the cue resource, lets ValidateAnimCueResource pick and check an animation, then
// hands the numbers to ValidateValues. A cue may play a tree whose leaves hold cues again, so the
// resource checks call each other recursively. ValidateCutscene is the shorter path for a directly
// named animation. The info holds references on what it resolved until Free, and uiPending stays 1
// after a refusal.
size_t ANRecordNativeSize(uint32_t tag) {
    switch (tag) {
        case kTag_BlenderGetParams: return sizeof(BlenderGetParams);
        case kTag_BlenderFadeParams: return sizeof(BlenderFadeParams);
        case kTag_AnimCueGetParams: return sizeof(AnimCueGetParams);
        case kTag_KFPlayParams: return sizeof(AnimKFPlayParams);
        case kTag_AnimCuePlayParams: return sizeof(AnimCuePlayParams);
        case kTag_AnimCueSyncPlayParams: return sizeof(AnimCueSyncPlayParams);
        default: return 0;
    }
}

bool ANCopyRecord(void* dest, size_t capacity, const AnimCueParams& src) {
    const size_t n = ANRecordNativeSize(src.uiTag);
    // A tag without a known size gives 0 and is refused; this includes the procedural tags that
    // CheckAnimProc accepts.
    if (n == 0 || n > capacity) return false;
    std::memcpy(dest, &src, n);
    return true;
}

float ANValidation::ValidateTime(float max, float value, float fallback) {
    // NaN and infinities take the fallback; finite values are clamped. With max 2, a value of 2.5
    // gives 2 and -1 gives 0.
    if (!std::isfinite(value)) return fallback;
    if (value < 0.0f) return 0.0f;
    return value > max ? max : value;
}

float ANValidation::ValidateSpeed(float value, float old) {
    if (!std::isfinite(value)) return old;
    // Negative speeds become 0, so nothing plays backwards.
    return value > 0.0f ? value : 0.0f;
}

float ANValidation::ValidateAdditiveFactor(float value, float old) {
    if (!std::isfinite(value)) return old;
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

bool ANValidation::ValidateBone(const ANAnimationHandler& handler, uint32_t bone) {
    // The skeleton is tested before the bone count is asked for.
    return handler.pSkeleton && bone < handler.GetBoneCount();
}

void AnimPlayInfo::Free() {
    // Drops the info's own references and clears the pointers, so a second call does nothing more.
    if (pCueRes) pCueRes->Release();
    if (pAnim) pAnim->Release();
    pCueRes = nullptr;
    pAnim = nullptr;
    uiPending = 0;
}

bool AnimPlayInfo::CheckAnimProc(const AnimCueParams* r) {
    if (!r) return false;
    // The kinds run from 9 to 0x11, then 0x15 and 0x16; the gap between them is refused.
    switch (r->uiTag) {
        case 0xD4E50009u: case 0xD4E5000Au: case 0xD4E5000Bu: case 0xD4E5000Cu: case 0xD4E5000Du: case 0xD4E5000Eu:
        case 0xD4E5000Fu: case 0xD4E50010u: case 0xD4E50011u: case 0xD4E50015u: case 0xD4E50016u: return true;
        default: return false;
    }
}

void AnimPlayInfo::SetupTransition(AnimPlayInfo& to) {
    uiPending = 0;
    // Each info releases its own references in Free, so a second one is taken for the copy. The
    // pointers in to are overwritten without a release, so it must not hold any resources when
    // this is called.
    if (pCueRes) pCueRes->Get();
    if (pAnim) pAnim->Get();
    to.pCueRes = pCueRes;
    to.pAnim = pAnim;
    to.fFactor = fFactor;
    to.fSpeed = fSpeed;
    to.fStartTime = fStartTime;
    to.fDuration = fDuration;
    to.uiAdditive = uiAdditive;
    to.uiFlags = uiFlags;
    to.pSyncCue = pSyncCue;
    to.pCutscene = pCutscene;
    to.uiTransFlags = 0;
    to.uiTransKind = 0;
    to.fTransTime = 0.0f;
    // This info keeps its resources but goes back to neutral values, as the real ones now belong
    // to to.
    fFactor = 1.0f;
    fSpeed = 1.0f;
    fStartTime = 0.0f;
    uiAdditive = 0;
    uiFlags = 0;
    pSyncCue = nullptr;
}

int AnimPlayInfo::ValidateValues(const AnimPlayRequest& q) {
    const AnimCuePlayParams& r = *q.pRecord;
    // Stands until the values are complete; only the additive mismatch at the end sets it again.
    uiPending = 1;
    fDuration = q.fDuration;
    uiAdditive = q.bAdditive ? 1 : 0;
    fFactor = std::isfinite(r.fFactor) ? (r.fFactor < 0.0f ? 0.0f : r.fFactor > 1.0f ? 1.0f : r.fFactor) : 1.0f;
    fSpeed = std::isfinite(r.fSpeed) ? (r.fSpeed > 0.0f ? r.fSpeed : 0.0f) : 1.0f;
    uiFlags = ANValidation::ValidateAnimFlags(r.uiFlags);
    if (!std::isfinite(r.fStartTime)) {
        fStartTime = 0.0f;
    } else if (r.uiFlags & AnimCuePlayParams::kFlag_StartFraction) {
        // The start time is a share of the duration here: 0.25 of a 4 second animation starts at 1
        // second.
        const float f = r.fStartTime < 0.0f ? 0.0f : r.fStartTime > 1.0f ? 1.0f : r.fStartTime;
        fStartTime = f * fDuration;
    } else {
        fStartTime = r.fStartTime < 0.0f ? 0.0f : r.fStartTime > fDuration ? fDuration : r.fStartTime;
    }
    uiPending = 0;
    uiTransKind = 0;
    fTransTime = 0.0f;
    const AnimPlaySlotView& s = q.mSlot;
    // A transition needs a slot with a valid resource to come from and a finite time other than 0.
    // Otherwise the play starts at once.
    if (r.uiTransKind != 0 && s.bPresent && s.bHasHandle && std::isfinite(r.fTransTime) && r.fTransTime != 0.0f) {
        // Additive and normal animations are not blended into each other; the play is accepted
        // with the transition fields still at zero.
        if (s.bAdditive != q.bAdditive) return 1;
        uiTransFlags = r.uiTransFlags;
        uiTransKind = r.uiTransKind;
        // A looping slot never counts as finished. When the old animation has run to its end, kind
        // 1 changes to 2 and kind 3 to 4.
        const float oldDuration = s.bLoop ? FLT_MAX : s.fDuration;
        if (s.fTime >= oldDuration) {
            if (uiTransKind == 1) uiTransKind = 2;
            else if (uiTransKind == 3) uiTransKind = 4;
        }
        float t = r.fTransTime;
        // With this flag the time is a share of what is left to play: 0.5 with duration 2 and
        // start 0.5 gives 0.75.
        if (r.uiTransFlags & 0x4) t *= fDuration - fStartTime;
        const bool loops = (uiFlags & 1) != 0;
        if (!loops && uiTransKind != 3 && uiTransKind != 4 && !(q.bTree && fDuration == 0.0f)) {
            const float limit = 0.99f * (fDuration * fSpeed - fStartTime);
            // Keeps the transition shorter than the new animation. With duration 2, speed 1 and
            // start 0.5 the limit is 1.485, so a request for 3 is cut to that. Loops, kinds 3 and
            // 4 and trees of zero duration are exempt.
            if (t > limit) t = limit;
        }
        fTransTime = t;
        return 1;
    }
    // Without a transition, changing between additive and normal in an occupied slot is refused
    // unless uiLenient is set.
    if (!uiLenient && s.bPresent && s.bAdditive != q.bAdditive) {
        uiPending = 1;
        return 0;
    }
    return 1;
}

void AnimPlayInfo::TreeDuration(const float* durations, const bool* additive, const uint32_t* cueFlags, uint32_t count,
                                float& duration, bool& treeAdditive) {
    duration = 0.0f;
    // A tree is additive only if it has cues and all of them are; an empty one has duration 0.
    treeAdditive = count > 0;
    bool main = false;
    for (uint32_t i = 0; i < count; ++i) {
        treeAdditive = treeAdditive && additive[i];
        if (main) continue;
        // The first cue with bit 8 fixes the duration, whatever the others last: 1, 3 and 2 with
        // the bit on the last give 2, and without it 3. The loop still runs on because the
        // additive test needs every cue. Bit 1 makes a cue count as endless.
        if (cueFlags[i] & 8) {
            duration = durations[i];
            main = true;
            continue;
        }
        const float d = (cueFlags[i] & 1) ? kANForever : durations[i];
        if (d > duration) duration = d;
    }
}

// Procedural animation resources (created by the animation manager, not the factory).
constexpr uint32_t kResTypeAnimProc = 19;

RZResource* ANValidation::ValidateResourceLoaded(ANAnimationHandler&, ResourceHandle handle) {
    if (!gpResourceMgrPtr || handle == kInvalidResourceHandle) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(handle);
    // The lookup's reference passes to the caller on success, so it is given back here when the
    // resource is not loaded.
    if (r && !r->IsResLoaded(false)) {
        r->Release();
        return nullptr;
    }
    return r;
}

RZResource* ANValidation::ValidateResourceType(ANAnimationHandler& handler, ResourceHandle handle, bool fromCutscene,
                                               float& duration, bool& additive) {
    RZResource* r = ValidateResourceLoaded(handler, handle);
    if (!r) return nullptr;
    bool ok = false;
    switch (r->GetType()) {
        case kRes_HAnim: {
            RZHAnim* a = static_cast<RZHAnim*>(r);
            ANAnimKFData cursor;
            // Key frames must fit this handler's cursor and last longer than 0. Procedural
            // resources leave duration and additive as the caller set them.
            if (cursor.Init(handler, a, fromCutscene) && a->GetDuration() > 0.0f) {
                duration = a->GetDuration();
                additive = a->IsAdditive();
                ok = true;
            }
            break;
        }
        case kResTypeAnimProc: ok = true; break;  // procedural kinds: nothing more to check
        case kRes_AnimTree: ok = ValidateAnimTreeResource(handler, static_cast<RZAnimTree*>(r), duration, additive) != 0; break;
        default: break;
    }
    if (!ok) {
        r->Release();
        return nullptr;
    }
    return r;
}

int ANValidation::ValidateAnimTreeResource(ANAnimationHandler& handler, RZAnimTree* tree, float& duration, bool& additive) {
    std::vector<float> durations;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> adds;
    // A null tree counts as having no leaves. Leaves whose cue is absent or fails its check are
    // left out, and do not make the tree fail.
    for (const RZAnimTree::Leaf& leaf : tree ? tree->GetLeaves() : std::vector<RZAnimTree::Leaf>{}) {
        if (!leaf.pCue) continue;
        const ResourceHandle h = leaf.pCue->GetHandle();
        if (h == 0 || h == kInvalidResourceHandle) continue;
        AnimPlayInfo info;
        if (!ValidateAnimCueResource(handler, leaf.pCue, info)) continue;
        durations.push_back(info.fDuration);
        adds.push_back(info.uiAdditive);
        flags.push_back(leaf.uiFlags);
    }
    // TreeDuration takes a plain bool array, which std::vector<bool> cannot supply because it
    // packs its bits.
    std::unique_ptr<bool[]> a(new bool[adds.size() + 1]);
    for (size_t i = 0; i < adds.size(); ++i) a[i] = adds[i] != 0;
    AnimPlayInfo::TreeDuration(durations.data(), a.get(), flags.data(), uint32_t(durations.size()), duration, additive);
    return 1;
}

int ANValidation::ValidateAnimCueResource(ANAnimationHandler& handler, RZAnimationCue* cue, AnimPlayInfo& info) {
    if (info.pAnim) info.pAnim->Release();
    info.pAnim = nullptr;
    info.fDuration = 0.0f;
    info.uiAdditive = 0;
    if (!cue) return 0;
    // iAnimIndex, uiPrevAnim and uiFlags are inputs, so the caller sets them before this call; the
    // animation, duration and additive fields are the results.
    const ResourceHandle h = cue->AnimationGetRandom(info.iAnimIndex, info.uiPrevAnim);
    if (h == kInvalidResourceHandle) return 0;
    float d = 0.0f;
    bool add = false;
    RZResource* r = ValidateResourceType(handler, h, (info.uiFlags & AnimCuePlayParams::kFlag_FromCutscene) != 0, d, add);
    if (!r) return 0;
    info.pAnim = r;
    info.fDuration = d;
    info.uiAdditive = add ? 1 : 0;
    return 1;
}

namespace {
// The slot a transition compares with, as the validation sees it.
AnimPlaySlotView SlotView(const ANCueView& cue) {
    AnimPlaySlotView v;
    const ANAnimSlot* s = cue.pSlot;
    // During a transition the slot itself is only the blend, so its first slot is looked at.
    if (s && s->muiKind == kAnimType_Transition) s = cue.pTransitionFirst;
    if (!s) return v;
    v.bPresent = true;
    v.bAdditive = s->IsAdditive();
    v.bLoop = (s->muiFlags & ANAnimSlot::kPlay_Loop) != 0;
    v.bHasHandle = s->pResource && s->pResource->GetHandle() != kInvalidResourceHandle;
    v.fDuration = s->GetDuration();
    v.fTime = s->mfTime;
    return v;
}

// Name CRC of the animation a cue's slot plays, -1 none.
uint32_t PlayingName(const ANCueView& cue) {
    return cue.pSlot && cue.pSlot->pResource ? cue.pSlot->pResource->GetCRC() : 0xFFFFFFFFu;
}
}  // namespace

int AnimPlayInfo::ValidateAnimCue(ANAnimationHandler& handler, const ANCueView& cue, const AnimCueParams* record) {
    // Free clears uiPending, so it has to run before the flag is set.
    Free();
    uiPending = 1;
    // All accepted kinds begin with the 48-byte play head, so after this test the cast below reads
    // only that shared part.
    if (!record || record->uiTag < kTag_AnimCuePlayParams || record->uiSize < 48 ||
        (record->uiTag != kTag_AnimCuePlayParams && record->uiTag != kTag_AnimCueSyncPlayParams && !CheckAnimProc(record))) {
        return 0;
    }
    const AnimCuePlayParams& r = *static_cast<const AnimCuePlayParams*>(record);
    uiFlags = r.uiFlags;
    // Reuse plays the cue's present resource again and ignores the record's handle. Factor, speed
    // and start time are taken as they stand, and there is no transition.
    if (uiReuse) {
        if (!cue.pResource) return 0;
        cue.pResource->Get();
        pCueRes = cue.pResource;
        if (r.uiFlags & AnimCuePlayParams::kFlag_KeepIndexReuse) iAnimIndex = cue.iPlayingIndex;
        uiPrevAnim = PlayingName(cue);
        if (!ANValidation::ValidateAnimCueResource(handler, pCueRes, *this)) return 0;
        fFactor = r.fFactor;
        fSpeed = r.fSpeed;
        fStartTime = r.fStartTime;
        uiFlags = r.uiFlags;
        uiPending = 0;
        uiTransKind = 0;
        fTransTime = 0.0f;
        return 1;
    }
    RZResource* res = ANValidation::ValidateResourceLoaded(handler, r.hCueRes);
    if (!res) return 0;
    if (res->GetType() != kRes_AnimationCue) {
        res->Release();
        return 0;
    }
    pCueRes = static_cast<RZAnimationCue*>(res);
    // Keeping the index makes sense only if the cue already has a resource; it must be set before
    // the animation is picked.
    if (cue.pResource && (r.uiFlags & AnimCuePlayParams::kFlag_KeepIndex)) iAnimIndex = cue.iPlayingIndex;
    uiPrevAnim = PlayingName(cue);
    if (!ANValidation::ValidateAnimCueResource(handler, pCueRes, *this)) return 0;
    AnimPlayRequest q;
    q.pRecord = &r;
    q.fDuration = fDuration;
    q.bAdditive = uiAdditive != 0;
    q.bTree = pAnim && pAnim->GetType() == kRes_AnimTree;
    q.mSlot = SlotView(cue);
    return ValidateValues(q);
}

int AnimPlayInfo::ValidateCutscene(ANAnimationHandler& handler, const ANCueView&, const AnimCueParams* record) {
    Free();
    uiPending = 1;
    if (!record || record->uiTag != kTag_AnimCuePlayParams || record->uiSize < 48) return 0;
    const AnimCuePlayParams& r = *static_cast<const AnimCuePlayParams*>(record);
    float d = 0.0f;
    bool add = false;
    // The handle names the animation itself here, not a cue, so no random pick takes place.
    pAnim = ANValidation::ValidateResourceType(handler, r.hCueRes, true, d, add);
    if (!pAnim) {
        fDuration = 0.0f;
        uiAdditive = 0;
        return 0;
    }
    fDuration = d;
    uiAdditive = add ? 1 : 0;
    fFactor = std::isfinite(r.fFactor) ? (r.fFactor < 0.0f ? 0.0f : r.fFactor > 1.0f ? 1.0f : r.fFactor) : 1.0f;
    fSpeed = std::isfinite(r.fSpeed) ? (r.fSpeed > 0.0f ? r.fSpeed : 0.0f) : 1.0f;
    fStartTime = std::isfinite(r.fStartTime) && r.fStartTime > 0.0f ? (r.fStartTime > d ? d : r.fStartTime) : 0.0f;
    uiFlags = ANValidation::ValidateAnimFlags(r.uiFlags);
    // The transition values are passed on as given, without the limits that ValidateValues
    // applies.
    uiTransKind = r.uiTransKind;
    fTransTime = r.fTransTime;
    uiHasTransition = r.uiTransKind != 0 ? 1 : 0;
    pCutscene = handler.pCutsceneObject;
    uiPending = 0;
    return 1;
}
