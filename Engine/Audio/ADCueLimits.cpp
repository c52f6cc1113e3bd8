// Sound cue instance limits: refusal, waiting, replacement, virtual cues and their comeback, and
// silencing.
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/GameObj/GOGameObj.h"

namespace {

// Counts the owner's other unfinished cues of the same resource by walking its list. Fading,
// silent and virtual cues count too, unlike in the resource's own instance counter.
uint32_t OwnerPlays(GOGameObj* owner, const ADCue* cue) {
    uint32_t n = 0;
    for (ADCue* c = owner->CueListHead(); c; c = c->mpNextOfOwner) {
        if (c != cue && c->GetResourceHandle() == cue->GetResourceHandle() && c->GetState() != kCueState_Finished) ++n;
    }
    return n;
}

// The first category from the given one up whose limit is set and full.
RZAudioCategory* FullCategory(RZAudioCategory* c) {
    for (; c; c = c->GetParent()) {
        // The low three bits hold the limit behaviour, and zero means the category has no limit.
        if ((c->GetCategoryFlags() & 7) && c->GetInstanceCount() >= c->GetMaxInstances()) return c;
    }
    return nullptr;
}

// Uses the same 0.02 threshold as Calculate3DVolumes. Cues that pass this test can be cut at once,
// as there is no sound to fade.
bool Inaudible(const ADCue* c) {
    return c->AllVoicesAreSilent() || ((c->GetFlags() & ADCue::kFlag_3D) && c->mf3DVolume < 0.02f);
}

}  // namespace

// Fades toward one state and names the state that follows it. Curve and lengths come from the
// sound's category, and without one the fade has zero length. Times are on the cue's own clock.
void ADCue::StartCategoryFade(ADCueState_e state, ADCueState_e after) {
    RZAudioCategory* cat = mpSound ? mpSound->GetCategory() : nullptr;
    const AudioFades_e kind = cat ? AudioFades_e((cat->GetCategoryFlags() >> 5) & 3) : kFade_Sine;
    const float len = cat ? (state == kCueState_FadingIn ? cat->GetFadeIn() : cat->GetFadeOut()) : 0.0f;
    StartFade(state, after, kind, mfCueTime, mfCueTime + len);
}

// The counterpart of StartCategoryFade for cue limits, with the curve and lengths of the cue
// resource.
void ADCue::StartReplaceCueFade(ADCueState_e state, ADCueState_e after) {
    const AudioFades_e kind = mpCueRes ? AudioFades_e((mpCueRes->GetFlags() >> 5) & 3) : kFade_Sine;
    const float len = mpCueRes ? (state == kCueState_FadingIn ? mpCueRes->GetReplaceFadeIn() : mpCueRes->GetReplaceFadeOut()) : 0.0f;
    StartFade(state, after, kind, mfCueTime, mfCueTime + len);
}

// Returns 0 when the cue may go on and 1 when it may not. The caller does the counting after a 0;
// this method only makes room. A 0 can also come with the state WaitingInstance, so a caller that
// passes fromPlay has to look at the state as well.
int ADCue::ApplyCueLimit_Internal(bool fromPlay) {
    if (!mpCueRes) return 0;
    const uint32_t flags = mpCueRes->GetFlags();
    const uint32_t cueBehaviour = flags & 7;
    const uint32_t ownerBehaviour = (flags >> 13) & 7;
    // With a maximum of 3, a count of 2 lets the cue in and a count of 3 is full, since the cue
    // itself is not counted yet.
    const bool cueFull = cueBehaviour && mpCueRes->GetInstanceCount() >= mpCueRes->GetMaxInstances();
    const bool ownerFull = ownerBehaviour && mpOwner && mpCueRes->GetMaxInstancesPerOwner() > 0 &&
                           OwnerPlays(mpOwner, this) >= mpCueRes->GetMaxInstancesPerOwner();
    if (!cueFull && !ownerFull) return 0;
    // If both limits are full, the owner's behaviour decides and the replaced cue is chosen among
    // the owner's cues.
    const uint32_t behaviour = ownerFull ? ownerBehaviour : cueBehaviour;
    auto select = [&]() { return ownerFull ? mpOwner->SelectReplaceCue(this) : mpCueRes->SelectReplaceCue(this); };
    switch (behaviour) {
        case 1:
            Finish(kCueEnd_CueLimit);
            return 1;
        case 2:
            if (fromPlay) {
                meState = kCueState_WaitingInstance;
                return 0;
            }
            // A silent cue that asks to be heard again is refused without a change of state, so it
            // can ask again later.
            return 1;
        case 3: {
            ADCue* other = select();
            // Being selected itself means this cue is the one to give up.
            if (other == this) {
                Finish(kCueEnd_CueLimit);
                return 1;
            }
            // Leaves the count before the fade starts, so the place is free now and not when the
            // fade ends.
            other->LeaveCueInstances();
            // A cue still preparing or prepared is finished directly, and so is one that cannot be
            // heard; others fade out first.
            if ((other->meState & (kCueState_Preparing | kCueState_Prepared)) || Inaudible(other)) {
                other->Finish(kCueEnd_CueLimit);
            } else {
                other->StartReplaceCueFade(kCueState_FadingOut, kCueState_Finished);
            }
            return 0;
        }
        case 4: {
            ADCue* other = select();
            if (other == this) {
                // The cue is kept without an instance, and UpdateSilencedLimitInstance tries to
                // bring it back.
                meState = kCueState_VirtualByCueLimit;
                return 1;
            }
            GiveWay(other, false, kCueState_VirtualByCueLimit);
            return 0;
        }
        default: return 0;
    }
}

// The replaced cue of behaviour 4 (and of a comeback): leaves the instances and becomes virtual,
// at once when it cannot be heard, else through the limit's fade.
void ADCue::GiveWay(ADCue* other, bool byCategory, ADCueState_e virtualState) {
    // A cue that was not started yet is finished instead of becoming virtual.
    if (other->meState & (kCueState_Preparing | kCueState_Prepared)) {
        other->Finish(byCategory ? kCueEnd_CategoryLimit : kCueEnd_CueLimit);
        return;
    }
    if (byCategory) other->LeaveCategoryInstances();
    else other->LeaveCueInstances();
    if (Inaudible(other)) {
        // Silencing drops both the cue and the category count, while the fading branches below
        // have left only the one whose limit was hit.
        other->meState = virtualState;
        other->SetSilent(true, false);
    } else if (byCategory) {
        other->StartCategoryFade(kCueState_FadingOut, virtualState);
    } else {
        other->StartReplaceCueFade(kCueState_FadingOut, virtualState);
    }
}

// Works like ApplyCueLimit_Internal, with the same return values, for the first full category from
// the given one upward. The behaviour and the replace rule are those of the full category, which
// may be an ancestor. One call makes room in that category alone.
int ADCue::ApplyCategoryLimit_Internal(RZAudioCategory* category, bool fromPlay) {
    RZAudioCategory* full = FullCategory(category);
    if (!full) return 0;
    switch (full->GetCategoryFlags() & 7) {
        case 1:
            Finish(kCueEnd_CategoryLimit);
            return 1;
        case 2:
            if (fromPlay) {
                meState = kCueState_WaitingInstance;
                return 0;
            }
            return 1;
        case 3: {
            ADCue* other = full->SelectReplaceCue(this);
            // No candidate is treated like being selected itself: the newcomer gives way.
            if (!other || other == this) {
                Finish(kCueEnd_CategoryLimit);
                return 1;
            }
            other->LeaveCategoryInstances();
            if ((other->meState & (kCueState_Preparing | kCueState_Prepared)) || Inaudible(other)) {
                other->Finish(kCueEnd_CategoryLimit);
            } else {
                other->StartCategoryFade(kCueState_FadingOut, kCueState_Finished);
            }
            return 0;
        }
        case 4: {
            ADCue* other = full->SelectReplaceCue(this);
            if (!other || other == this) {
                meState = kCueState_VirtualByCategoryLimit;
                return 1;
            }
            GiveWay(other, true, kCueState_VirtualByCategoryLimit);
            return 0;
        }
        default: return 0;
    }
}

// Returns 1 when the voices may follow the request and 0 when a limit refuses the return to sound.
// Going silent gives up both instance counts, so becoming audible has to win them back. The two
// CountedBy bits keep a cue from being counted twice.
int ADCue::SetCueIsSilent(bool silent) {
    if (!mpSound) return 1;
    if (silent) {
        if (muiFlags & kFlag_Silent) return 1;
        muiFlags |= kFlag_Silent;
        LeaveCueInstances();
        LeaveCategoryInstances();
        return 1;
    }
    if (!(muiFlags & kFlag_Silent)) return 1;
    if (mpCueRes && !(muiFlags & kFlag_CountedByCue)) {
        // The check comes first and the cue is added afterwards, because a cue already in the
        // count would help to fill the limit it is tested against.
        if (!ApplyCueLimit_Internal(false)) {
            mpCueRes->AddInstance(this);
            muiFlags |= kFlag_CountedByCue;
        } else {
            LeaveCueInstances();
            return 0;
        }
    }
    RZAudioCategory* cat = mpSound->GetCategory();
    if (cat && !(muiFlags & kFlag_CountedByCategory)) {
        if (!ApplyCategoryLimit_Internal(cat, false)) {
            cat->AddInstance(this);
            muiFlags |= kFlag_CountedByCategory;
        } else {
            LeaveCategoryInstances();
            return 0;
        }
    }
    muiFlags &= ~kFlag_Silent;
    return 1;
}

void ADCue::SetSilent(bool silent, bool now) {
    // On a refusal the voices are left as they are, so they stay silent together with the cue.
    if (SetCueIsSilent(silent) != 1) return;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        if (mapVoices[t]) mapVoices[t]->SetSilent(silent, now);
    }
}

// Fades a virtual cue back in and counts it with its resource if that has not happened yet. Pass
// joinCategory as false when the caller has already dealt with the category limit.
void ADCue::ComeBackByCueLimit(bool joinCategory) {
    StartReplaceCueFade(kCueState_FadingIn, kCueState_Playing);
    if (mpCueRes && !(muiFlags & kFlag_CountedByCue)) {
        mpCueRes->AddInstance(this);
        muiFlags |= kFlag_CountedByCue;
    }
    // Counted already: un-silence without a new limit check.
    muiFlags &= ~kFlag_Silent;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        if (mapVoices[t]) mapVoices[t]->SetSilent(false, false);
    }
    RZAudioCategory* cat = mpSound ? mpSound->GetCategory() : nullptr;
    if (joinCategory && cat && !(muiFlags & kFlag_CountedByCategory)) {
        cat->AddInstance(this);
        muiFlags |= kFlag_CountedByCategory;
    }
}

// Takes the sound's own category and expects the caller to have found room in the whole chain,
// since nothing is checked here.
void ADCue::ComeBackByCategoryLimit(RZAudioCategory* category) {
    StartCategoryFade(kCueState_FadingIn, kCueState_Playing);
    if (!(muiFlags & kFlag_CountedByCategory)) {
        category->AddInstance(this);
        muiFlags |= kFlag_CountedByCategory;
    }
    muiFlags &= ~kFlag_Silent;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        if (mapVoices[t]) mapVoices[t]->SetSilent(false, false);
    }
}

// Tries to bring a virtual cue back when its limit has room, or by having another cue give way.
// Paused cues are passed over, so they do not start to fade in during the pause.
void ADCue::UpdateSilencedLimitInstance(float) {
    if (!IsVirtual() || (muiFlags & (kFlag_PausedByCall | kFlag_PausedWithOwner))) return;
    RZAudioCategory* cat = mpSound ? mpSound->GetCategory() : nullptr;
    if (meState == kCueState_VirtualByCueLimit) {
        if (!mpCueRes) return;
        if (mpCueRes->GetInstanceCount() < mpCueRes->GetMaxInstances()) {
            // The cue limit has room, so the cue is counted before the category is asked.
            mpCueRes->AddInstance(this);
            muiFlags |= kFlag_CountedByCue;
            if (cat) {
                if (!ApplyCategoryLimit_Internal(cat, false)) {
                    if (!(muiFlags & kFlag_CountedByCategory)) {
                        cat->AddInstance(this);
                        muiFlags |= kFlag_CountedByCategory;
                    }
                } else {
                    LeaveCategoryInstances();
                    // The category check has finished the cue or handed it over to the category's
                    // virtual state. Fading in now would override that state.
                    if (meState == kCueState_Finished || meState == kCueState_VirtualByCategoryLimit) return;
                }
            }
            ComeBackByCueLimit(false);
            return;
        }
        ADCue* other = mpCueRes->SelectReplaceCue(this);
        // The replace rule prefers the cues already playing, so this one stays virtual.
        if (other == this) return;
        if (other->meState & (kCueState_Preparing | kCueState_Prepared)) {
            other->Finish(kCueEnd_CueLimit);
            ComeBackByCueLimit(true);
            return;
        }
        other->muiFlags &= ~kFlag_CountedByCue;
        // The instance is removed directly, not through LeaveCueInstances, because the result is
        // needed: this cue comes back below only if a place was really freed.
        const int freed = mpCueRes->RemoveInstance(other);
        if (Inaudible(other)) {
            other->meState = kCueState_VirtualByCueLimit;
            other->SetSilent(true, false);
        } else {
            other->StartReplaceCueFade(kCueState_FadingOut, kCueState_VirtualByCueLimit);
        }
        if (freed) ComeBackByCueLimit(true);
        return;
    }
    // Virtual by a category limit. The rule kept here: the cue comes back only when no category
    // of its sound's chain, from the sound's own up, is full, so joining its category (which
    // counts it in every ancestor too) never takes a count past a maximum; while a full
    // category remains, the cue asks that category's replace rule for a cue to give way
    // (which leaves the category it is counted in), and comes back on a later frame.
    if (!cat) return;
    RZAudioCategory* full = FullCategory(cat);
    if (!full) {
        ComeBackByCategoryLimit(cat);
        return;
    }
    ADCue* other = full->SelectReplaceCue(this);
    if (!other || other == this) return;
    if (other->meState & (kCueState_Preparing | kCueState_Prepared)) {
        other->Finish(kCueEnd_CategoryLimit);
        return;
    }
    // The other cue may sit in a different category below the full one, so it is removed through
    // its own category.
    RZAudioCategory* otherCat = other->mpSound ? other->mpSound->GetCategory() : nullptr;
    if (otherCat && (other->muiFlags & kFlag_CountedByCategory)) {
        other->muiFlags &= ~kFlag_CountedByCategory;
        otherCat->RemoveInstance(other);
    }
    if (Inaudible(other)) {
        other->meState = kCueState_VirtualByCategoryLimit;
        other->SetSilent(true, false);
    } else {
        other->StartCategoryFade(kCueState_FadingOut, kCueState_VirtualByCategoryLimit);
    }
    // The chain is tested again from the bottom. A parent may still be full, and then the cue
    // stays virtual until a later call.
    if (!FullCategory(cat)) ComeBackByCategoryLimit(cat);
}
