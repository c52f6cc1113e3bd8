// The audio manager's queue of calls: submission from any thread, processing on the main thread
// and the effect of each call type.
#include "Engine/Audio/ADAudioCalls.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSoundTrackMgrBC.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Requests travel as pooled records through a first-in, first-out list guarded by one lock, and
// take effect when ProcessAPICalls passes them one by one to the switch in HandlePendingAPICall.
// The queue owns a record from its submission until it has been handled and deleted. Handlers that
// start a sound create a cue, give it an owner or a position, then call Play, and delete the cue
// again if Play fails. Calls on an existing cue carry its handle, which is looked up only when the
// record is handled, so a call for a cue that has gone does nothing.
BU_POOLED_CLASS_DEFINE(APIAudioParameters, 64);

namespace {

// A resource of a type, referenced while the holder lives.
class Resolve {
public:
    // GetResourceByHandle gives a reference that must be released. A resource of the wrong type is
    // released at once and mp cleared, so the holder then tests as null and the destructor doesn't
    // release a second time.
    Resolve(ResourceHandle h, uint32_t type) {
        if (h == kInvalidResourceHandle || !gpResourceMgrPtr) return;
        mp = gpResourceMgrPtr->GetResourceByHandle(h);
        if (mp && mp->GetType() != type) {
            mp->Release();
            mp = nullptr;
        }
    }
    ~Resolve() {
        if (mp) mp->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    Resolve(const Resolve&) = delete;
    Resolve& operator=(const Resolve&) = delete;
    operator RZResource*() const { return mp; }

private:
    RZResource* mp = nullptr;
};

// Two values mean "no owner" and skip the lookup. Callers must also expect null for any other
// handle, when no object is found for it.
GOGameObj* ResolveOwner(uint32_t h) {
    if (h == 0xFFFFFFFFu || h == ADCue::kNotify_None) return nullptr;
    return GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any, false, false);
}

// One track with repeats left is enough. Tracks without a voice are passed over, so a cue that has
// no voices counts as not looping.
bool Loops(const ADCue* c) {
    for (uint32_t t = 0; t < c->GetTrackCount(); ++t) {
        if (const ADVoice* v = c->GetVoice(t); v && v->GetRemainingRepeats()) return true;
    }
    return false;
}

// Walks the owner's list by the address of each link, so the head and a middle cue are removed in
// the same way. If the cue isn't in the list, the list stays as it is, but the cue's own link and
// owner are still cleared.
void Unlink(GOGameObj* owner, ADCue* cue) {
    ADCue** link = &owner->CueListHead();
    while (*link && *link != cue) link = &(*link)->mpNextOfOwner;
    if (*link) *link = cue->mpNextOfOwner;
    cue->mpNextOfOwner = nullptr;
    cue->SetOwner(nullptr);
}

}  // namespace

// Takes over the record, which must come from new because ProcessAPICalls deletes it. The caller
// must not touch it afterwards, since the main thread may already have handled it.
void ADAudioMgrBC::SubmitAPICall(APIAudioParameters* record) {
    record->pNext = nullptr;
    BUScopedLock lock(mQueueLock);
    // The tail is null exactly when the queue is empty, and the record then becomes the head as
    // well.
    if (mpQueueTail) mpQueueTail->pNext = record;
    else mpQueueHead = record;
    mpQueueTail = record;
}

void ADAudioMgrBC::ProcessAPICalls() {
    BUScopedLock lock(mQueueLock);
    // The pass ends at the record that was last on entry. If a handler appends a call, it waits
    // for the next pass, so handlers that submit calls can't keep this loop running.
    APIAudioParameters* const last = mpQueueTail;
    while (mpQueueHead) {
        APIAudioParameters* r = mpQueueHead;
        // The record is still the head while it is handled, so a search of the queue at that
        // moment still finds it.
        HandlePendingAPICall(r);
        ++muiProcessedCalls;
        // The link is read after the handler has run, because a call appended during the last
        // record is attached to that record's pNext. Reading it earlier would lose the new call.
        mpQueueHead = r->pNext;
        delete r;
        if (r == last) break;
    }
    // Without this reset the tail would point to a deleted record, and the next submission would
    // write through it.
    if (!mpQueueHead) mpQueueTail = nullptr;
}

// typeMask may combine several call types: 0x6 finds a pending PlayCue (0x2) or PrepareCue (0x4).
// The oldest match is returned. It still belongs to the queue, so the pointer is good only until
// ProcessAPICalls deletes the record.
APIAudioParameters* ADAudioMgrBC::FindPendingAPIHandleCall(uint32_t typeMask, AudioHandle handle) {
    BUScopedLock lock(mQueueLock);
    for (APIAudioParameters* r = mpQueueHead; r; r = r->pNext) {
        if ((r->uiType & typeMask) && r->hHandle == handle) return r;
    }
    return nullptr;
}

// Accepts null and finished cues and ignores them, so callers can pass the result of a handle
// lookup directly. One track with the chain flag is enough to treat the whole cue as chained.
void ADAudioMgrBC::HandleAPIStopHandle(ADCue* cue, uint32_t mode) {
    if (!cue || cue->GetState() == kCueState_Finished) return;
    bool chain = false;
    for (uint32_t t = 0; t < cue->GetTrackCount() && !chain; ++t) {
        const ADVoiceState* st = cue->GetTrackState(t);
        chain = st && (st->uiFlags & ADVoiceState::kFlag_Chain);
    }
    // A mode outside the table stops at once, as mode 0 does. Without a chain every mode is a
    // stop request (a fade-out where the tracks have fade-out times).
    if (!chain || mode == kStopHandle_Now || mode > kStopHandle_BySound) {
        VK_LOG("audio", "stop cue=%u mode=%u: finished%s", cue->GetHandle(), mode, chain ? "" : " (no event chain)");
        cue->Finish(kCueEnd_Stopped);
        return;
    }
    bool immediate = mode == kStopHandle_ChainsNow;
    if (mode == kStopHandle_BySound) {
        const RZAudioSound* s = cue->GetSound();
        // The sound decides for this mode: with its flag set, chains end after the sample. Without
        // the flag, or when the cue has no sound, they end now.
        immediate = !(s && (s->GetFlags8() & RZAudioSound::kFlag_EndChainsAfterSample));
    }
    VK_LOG("audio", "stop cue=%u mode=%u: chains end %s", cue->GetHandle(), mode, immediate ? "now" : "after the sample");
    cue->EndEventChains(immediate);
}

// Builds the cue in a fixed order: bone, volume, pitch and owner or position are set before Play,
// while the distance curve and movie category follow once Play has succeeded. On failure the cue
// is deleted and the rest of the record is ignored.
void ADAudioMgrBC::HandleAPIPlayCue(APIAudioParameters* r) {
    const ADPlayCueParameters& p = r->args.play;
    uint32_t listener = p.uiListener;
    // No listener given means the default 2D one, limited to those that exist: with default 1 and
    // one listener the result is 0. With no listeners it's also 0. An index given by the caller
    // isn't limited here.
    if (listener == 0xFFFFFFFFu) {
        listener = muiDefault2DListener;
        if (muiListenerCount <= listener) listener = muiListenerCount ? muiListenerCount - 1 : 0;
    }
    ADCue* cue = new ADCue(r->hHandle, p.hCue, p.hNotify, uint32_t(p.iVoiceParameter), p.hMovie, listener);
    uint32_t flags = 0;
    if (p.uiBoneFlag) {
        flags |= ADCue::kFlag_Bone;
        cue->SetBoneIndex(p.uiBone);
    }
    if (p.uiNeverSilent) flags |= ADCue::kFlag_NeverSilent;
    cue->SetAPIVolume(p.fVolume);
    cue->SetAPIPitch(p.fPitch);
    GOGameObj* owner = p.hOwner == ADCue::kNotify_RunningLogic || p.hOwner != 0xFFFFFFFFu ? ResolveOwner(p.hOwner) : nullptr;
    if (owner) {
        // The cue joins the owner's list before Play, so a failed Play must unlink it before the
        // delete. Otherwise the list would keep a pointer to freed memory.
        cue->mpNextOfOwner = owner->CueListHead();
        owner->CueListHead() = cue;
        cue->SetOwner(owner);
        if (!cue->Play(PlayCue3dModes_e(p.uiMode), flags, false, false, false)) {
            Unlink(owner, cue);
            delete cue;
            return;
        }
        // A cue started on an owner that has this flag set is paused at once without a fade. The
        // separate reason keeps this pause apart from one requested by a call.
        if (owner->GetFlags() & 0x4) cue->Pause(true, 0.0f, ADCue::kFlag_PausedWithOwner);
    } else {
        cue->SetPosition(BUVector3(p.afPosition[0], p.afPosition[1], p.afPosition[2]));
        // The last argument is true when the record named an owner that could not be resolved,
        // which lets Play tell this case from a cue that was meant to have only a position.
        if (!cue->Play(PlayCue3dModes_e(p.uiMode), flags, false, false, p.hOwner != 0xFFFFFFFFu && p.hOwner != ADCue::kNotify_None)) {
            delete cue;
            return;
        }
    }
    // The holder keeps the curve referenced until the function returns. An invalid handle, or a
    // resource of another type, leaves the cue's curve untouched.
    Resolve curve(p.hCurve, kRes_AudioRPC);
    if (curve) cue->SetDistanceCurve(static_cast<RZAudioRPC*>(static_cast<RZResource*>(curve)), false, false);
    if (p.hMovie != 0xFFFFFFFFu && p.hMovieCategory != kInvalidResourceHandle) cue->SetMovieAudioCategory(p.hMovieCategory);
}

// Unlike PlayCue, this needs a living owner: without one no cue is created and the handle leads
// nowhere. The fourth argument of Play asks for preparation only, and a later PlayPrepared call
// with the same handle starts the sound.
void ADAudioMgrBC::HandleAPIPrepareCue(APIAudioParameters* r) {
    const ADPrepareCueParameters& p = r->args.prepare;
    GOGameObj* owner = ResolveOwner(p.hOwner);
    if (!owner) return;
    ADCue* cue = new ADCue(r->hHandle, p.hCue, p.hNotify, ~0u, 0xFFFFFFFFu, 0xFFFFFFFFu);
    if (p.uiBoneFlag) cue->SetBoneIndex(p.uiBone);
    cue->mpNextOfOwner = owner->CueListHead();
    owner->CueListHead() = cue;
    cue->SetOwner(owner);
    if (!cue->Play(PlayCue3dModes_e(p.uiMode), p.uiBoneFlag ? ADCue::kFlag_Bone : 0, false, true, false)) {
        Unlink(owner, cue);
        delete cue;
    }
}

// The cue has no owner and keeps the position given here. It is played as a one-shot under the
// handle from the record.
void ADAudioMgrBC::HandleAPIPlayCueAtPos(APIAudioParameters* r) {
    const ADPlayCuePosParameters& p = r->args.playAt;
    ADCue* cue = new ADCue(r->hHandle, p.hCue, p.hNotify, ~0u, 0xFFFFFFFFu, 0xFFFFFFFFu);
    cue->SetPosition(BUVector3(p.afPosition[0], p.afPosition[1], p.afPosition[2]));
    if (!cue->Play(PlayCue3dModes_e(p.uiMode), ADCue::kFlag_OneShot, false, false, false)) delete cue;
}

// Shared by the pause calls that reach many cues. The record's type decides which union member is
// read, so it must match the member the submitter filled. An invalid category turns the category
// filter off.
void ADAudioMgrBC::HandleAPIPauseAll(const APIAudioParameters* r, bool soundTracksToo, ResourceHandle category) {
    const bool pause = r->uiType == kAudioCall_PauseInCategory ? r->args.pauseCategory.uiPause : r->args.pause.uiPause;
    const float fade = r->uiType == kAudioCall_PauseInCategory ? r->args.pauseCategory.fFade : r->args.pause.fFade;
    const bool onlyLooping =
        r->uiType == kAudioCall_PauseInCategory ? r->args.pauseCategory.uiOnlyIfLooping : r->args.pause.uiOnlyIfLooping;
    for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) {
        if (!soundTracksToo && (c->GetFlags() & ADCue::kFlag_SoundTrack)) continue;
        if (category != kInvalidResourceHandle && c->GetCategoryHandle() != category) continue;
        // The looping filter applies to resuming too: a cue whose repeats have run out since it
        // was paused is skipped by a resume call that has this option set.
        if (onlyLooping && !Loops(c)) continue;
        c->Pause(pause, fade, ADCue::kFlag_PausedByCall);
    }
}

void ADAudioMgrBC::HandleAPIPauseAllSoundsInCategory(const APIAudioParameters* r) {
    HandleAPIPauseAll(r, true, r->args.pauseCategory.hCategory);
}

// Stores the curve for the cue resource, then applies it to the cues of that resource already in
// the table. If the curve can't be resolved, those cues are given null, while the handle is stored
// all the same.
void ADAudioMgrBC::SetCuePresets(ResourceHandle cue, ResourceHandle curve) {
    SetCuePreset(cue, curve);
    Resolve held(curve, kRes_AudioRPC);
    RZResource* r = held;
    for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) {
        if (c->GetResourceHandle() == cue) c->SetDistanceCurve(static_cast<RZAudioRPC*>(r), false, false);
    }
}

// The cue is looked up once for all cases and is null for an invalid or outdated handle, so each
// case that uses it must allow for null. Types are compared as whole values here, so a record must
// carry exactly one type bit.
void ADAudioMgrBC::HandlePendingAPICall(APIAudioParameters* r) {
    ADCue* cue = r->hHandle != kInvalidAudioHandle ? GetCueGlobal(r->hHandle) : nullptr;
    switch (r->uiType) {
        case kAudioCall_PlayCueOnce: {
            // This call returns no handle to its submitter, so a new one is made here.
            ADCue* c = new ADCue(NewAudioHandle(), r->args.hResource, 0xFFFFFFFFu, ~0u, 0xFFFFFFFFu, 0xFFFFFFFFu);
            if (!c->Play(kPlayCue_2D, 0, false, false, false)) delete c;
            break;
        }
        case kAudioCall_PlayCue: HandleAPIPlayCue(r); break;
        case kAudioCall_PrepareCue: HandleAPIPrepareCue(r); break;
        case kAudioCall_PlayPrepared:
            if (cue) cue->PlayPrepared();
            break;
        case kAudioCall_StopHandle: HandleAPIStopHandle(cue, r->args.stop.uiMode); break;
        case kAudioCall_StopAll:
            // Sound-track cues aren't exempt from this walk, in contrast to the volume and pitch
            // calls below.
            for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) HandleAPIStopHandle(c, r->args.stop.uiMode);
            break;
        case kAudioCall_StopByCategory:
            // The category is held during the walk. If the handle doesn't lead to a category, no
            // cue is stopped.
            if (Resolve held(r->args.stopCategory.hCategory, kRes_AudioCategory); held) {
                for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) {
                    if (c->GetCategoryHandle() == r->args.stopCategory.hCategory) HandleAPIStopHandle(c, r->args.stopCategory.uiMode);
                }
            }
            break;
        case kAudioCall_PlaySoundTrack:
            if (gpSoundTrackMgrPtr) gpSoundTrackMgrPtr->Play(r->args.soundTrack.uiTrack, &r->args.soundTrack);
            break;
        case kAudioCall_PauseSoundTrack:
            if (gpSoundTrackMgrPtr) gpSoundTrackMgrPtr->Pause(r->args.pauseTrack.uiTrack, r->args.pauseTrack.uiPause != 0, r->args.pauseTrack.fFade);
            break;
        case kAudioCall_StopSoundTrack:
            if (gpSoundTrackMgrPtr) gpSoundTrackMgrPtr->Stop(r->args.stopTrack.uiTrack, r->args.stopTrack.fFade);
            break;
        case kAudioCall_MusicStreamIndex:
            if (gpSoundTrackMgrPtr) {
                // The track is fixed at 0; the record carries just the stream and two fade values.
                gpSoundTrackMgrPtr->ChangeSoundTrackStreamIndex(0, r->args.streamIndex.uiStream, r->args.streamIndex.fFade1,
                                                                r->args.streamIndex.fFade2);
            }
            break;
        case kAudioCall_DistanceCurve:
            if (Resolve c(r->args.hResource, kRes_AudioRPC); c && cue) {
                cue->SetDistanceCurve(static_cast<RZAudioRPC*>(static_cast<RZResource*>(c)), false, false);
            }
            break;
        case kAudioCall_Variable:
            // An unknown variable or a value outside its range is dropped, not clamped. Both
            // bounds are allowed: with a range of 0 to 1, 1.0 is set and 1.5 changes nothing.
            if (const RPCVariable* v = FindRPCVariable(r->args.variable.uiCRC);
                v && cue && r->args.variable.fValue >= v->fMin && r->args.variable.fValue <= v->fMax) {
                cue->SetVariable(r->args.variable.uiCRC, r->args.variable.fValue);
            }
            break;
        case kAudioCall_Volume:
            // Sound-track cues ignore volume and pitch calls made through their handle.
            if (cue && !(cue->GetFlags() & ADCue::kFlag_SoundTrack)) cue->SetAPIVolume(r->args.fValue);
            break;
        case kAudioCall_Pitch:
            if (cue && !(cue->GetFlags() & ADCue::kFlag_SoundTrack)) cue->SetAPIPitch(r->args.fValue);
            break;
        case kAudioCall_PauseHandle:
            if (cue && (!r->args.pause.uiOnlyIfLooping || Loops(cue))) {
                cue->Pause(r->args.pause.uiPause != 0, r->args.pause.fFade, r->args.pause.uiReasons);
            }
            break;
        case kAudioCall_PauseAllSFX: HandleAPIPauseAllSFX(r); break;
        case kAudioCall_PauseAllSounds: HandleAPIPauseAllSounds(r); break;
        case kAudioCall_PauseInCategory: HandleAPIPauseAllSoundsInCategory(r); break;
        case kAudioCall_CuePresets: SetCuePresets(r->args.presets.hCue, r->args.presets.hCurve); break;
        case kAudioCall_VolumeByCategory:
            if (Resolve c(r->args.category.hCategory, kRes_AudioCategory); c) {
                auto* cat = static_cast<RZAudioCategory*>(static_cast<RZResource*>(c));
                // SetAPIVolume is called only on a real change, so repeating the same value costs
                // no more than the lookup.
                if (cat->GetVolumes().fAPIVolume != r->args.category.fValue) cat->SetAPIVolume(r->args.category.fValue);
            }
            break;
        case kAudioCall_PitchByCategory:
            if (Resolve c(r->args.category.hCategory, kRes_AudioCategory); c) {
                auto* cat = static_cast<RZAudioCategory*>(static_cast<RZResource*>(c));
                if (cat->GetPitches().fAPIPitch != r->args.category.fValue) cat->SetAPIPitch(r->args.category.fValue);
            }
            break;
        case kAudioCall_VolumeAllCategories:
            // Categories are reached through the cues in the table: one without a cue keeps its
            // volume, and one with three cues is set three times to the same value.
            for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) {
                RZAudioSound* s = c->GetSound();
                if (RZAudioCategory* cat = s ? s->GetCategory() : nullptr) cat->SetAPIVolume(r->args.fValue);
            }
            break;
        case kAudioCall_PlayCueOnceAtPos: HandleAPIPlayCueAtPos(r); break;
        case kAudioCall_SetVelocityOverride:
            if (cue) {
                cue->SetVelocityOverride(r->args.velocity.afVelocity[0], r->args.velocity.afVelocity[1],
                                         r->args.velocity.afVelocity[2], r->args.velocity.uiAlongOwner != 0);
            }
            break;
        case kAudioCall_RemoveVelocityOverride:
            if (cue) cue->RemoveVelocityOverride();
            break;
        // A record left at type 0, or one with two type bits, ends here. ProcessAPICalls still
        // deletes it.
        default: VK_LOG("audio", "queued call of unknown type %08X dropped", r->uiType); break;
    }
}
