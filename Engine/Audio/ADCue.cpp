// Sound cue life cycle: play, prepare, pause, fades, finish and the frame step.
#include "Engine/Audio/ADCue.h"

#include <cmath>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Runs one sound cue from start to end as a state machine. Play picks a sound, applies the cue and
// category limits, builds the track voices and sends the start message. Update, called with the
// frame time, then advances the cue clock, fades, 3D placement, Doppler and track events. Pause,
// StartFade and Finish change the state between frames, and times inside a cue are measured on its
// own clock, which stands still while it is paused. Finish sends the end message and frees the
// voices, while resources and instance counts are held until the destructor gives them back. Since
// many steps can end the cue, callers test for the finished state before they go on.
constexpr float kPi = 3.14159265358979f;

// Takes 24 random bits, which a float holds exactly, so the result lies in 0 to 16777215/16777216
// and never reaches 1.
float Random01() { return float(BURandAudio() & 0xFFFFFF) / float(0x1000000); }

}  // namespace

const char* CueEndName(uint32_t reason) {
    switch (reason) {
        case kCueEnd_Completed: return "Completed";
        case kCueEnd_Stopped: return "Stopped";
        case kCueEnd_NoSound: return "NoSound";
        case kCueEnd_CueLimit: return "CueLimit";
        case kCueEnd_CategoryLimit: return "CategoryLimit";
        case kCueEnd_ResourceUnloaded: return "ResourceUnloaded";
        case kCueEnd_NoResource: return "NoResource";
        case kCueEnd_SamplesNotLoaded: return "SamplesNotLoaded";
        case kCueEnd_SoundTrackAlreadyPlaying: return "SoundTrackAlreadyPlaying";
        case kCueEnd_SoundTrackReplaced: return "SoundTrackReplaced";
        case kCueEnd_OwnerGone: return "OwnerGone";
        case kCueEnd_MovieEnded: return "MovieEnded";
        default: return "Unknown";
    }
}

ADCue::ADCue(AudioHandle handle, ResourceHandle cue, uint32_t notify, uint32_t voiceParameter, uint32_t movie,
             uint32_t listener)
    : mhHandle(handle), mhResource(cue), mhNotify(notify), muiVoiceParameter(voiceParameter), mhMovie(movie) {
    // 0xFFFFFFFF asks for the manager's default 2D listener. Without a manager the cue falls back
    // to listener 0.
    if (listener == 0xFFFFFFFFu) {
        listener = 0;
        if (gpAudioMgrPtr) {
            listener = gpAudioMgrPtr->GetDefault2DListener();
            const uint32_t n = gpAudioMgrPtr->GetListenerCount();
            // The default may point past the listeners in use: default 1 with one listener gives
            // 0, and with no listener at all the index is 0 as well.
            if (n <= listener) listener = n ? n - 1 : 0;
        }
    }
    mui2DListener = listener;
    mVisible.aNodes.reserve(32);
}

// Leaves the owner's list before ending the cue, so an owner that is the notify target gets no
// message from a cue being destroyed. References go last because the steps before still reach the
// cue resource and the category through them.
ADCue::~ADCue() {
    if (mpOwner) {
        // Walks the links rather than the cues, so removing the head needs no special case. If the
        // cue is not in the list, the walk ends on null and the list stays as it is.
        ADCue** link = &mpOwner->CueListHead();
        while (*link && *link != this) link = &(*link)->mpNextOfOwner;
        if (*link) *link = mpNextOfOwner;
        if (mhNotify == mpOwner->GetHandle()) mhNotify = 0xFFFFFFFFu;
        mpOwner = nullptr;
    }
    // A live cue ends through Finish and so reports its end. An idle or already finished one only
    // drops its voices, which avoids a second end message.
    if (meState != kCueState_Finished && meState != kCueState_Idle) Finish(kCueEnd_Completed);
    else Free();
    // Must come before DropCueResource and the release of the sound: the first call needs
    // mpCueRes, and the second finds the category through mpSound.
    LeaveCueInstances();
    LeaveCategoryInstances();
    DropCueResource();
    if (mpSound) {
        mpSound->Release();
        mpSound = nullptr;
    }
    if (mpCurve) {
        mpCurve->Release();
        mpCurve = nullptr;
    }
    if (mpMovieCategory) {
        mpMovieCategory->Release();
        mpMovieCategory = nullptr;
    }
    // Another cue may stand in the table under this handle, so the entry is removed only when it
    // is this cue.
    if (gpAudioMgrPtr && mhHandle != kInvalidAudioHandle && gpAudioMgrPtr->GetCueGlobal(mhHandle) == this) {
        gpAudioMgrPtr->RemoveFromGlobalList(mhHandle);
    }
}

// The flag records that this cue is in the resource's instance list. Clearing it makes a second
// call harmless, so both the limit code and the destructor may call this.
void ADCue::LeaveCueInstances() {
    if (mpCueRes && (muiFlags & kFlag_CountedByCue)) mpCueRes->RemoveInstance(this);
    muiFlags &= ~kFlag_CountedByCue;
}

void ADCue::LeaveCategoryInstances() {
    RZAudioCategory* cat = mpSound ? mpSound->GetCategory() : nullptr;
    if (cat && (muiFlags & kFlag_CountedByCategory)) cat->RemoveInstance(this);
    muiFlags &= ~kFlag_CountedByCategory;
}

// Gives back the sample request made in Play, if there is one, while the reference still keeps the
// resource alive.
void ADCue::DropCueResource() {
    if (!mpCueRes) return;
    if (muiFlags & kFlag_Discardable) mpCueRes->RequestSpecificSubResourcesUnload();
    muiFlags &= ~kFlag_Discardable;
    mpCueRes->Release();
    mpCueRes = nullptr;
}

void ADCue::SetResourcesForTest(RZAudioCue* cue, RZAudioSound* sound) {
    // The new reference is taken before the old one is dropped, so passing the resource already
    // held cannot release its last reference in between.
    if (cue) cue->Get();
    DropCueResource();
    mpCueRes = cue;
    if (sound) sound->Get();
    if (mpSound) mpSound->Release();
    mpSound = sound;
}

// The sink sees each message first. The receiver is mhNotify when set, the owner when it is
// 0xFFFFFFFF, and nobody when it is kNotify_None or when there is no owner to fall back on.
void ADCue::SendCueMessage(uint32_t message, void* payload) {
    if (spMessageSink) spMessageSink(this, message, payload);
    uint32_t to = mhNotify;
    if (to == 0xFFFFFFFFu) to = mpOwner ? mpOwner->GetHandle() : 0xFFFFFFFFu;
    if (to != 0xFFFFFFFFu && to != kNotify_None) GLLogicMgr::SendMessageToObject(to, message, payload);
}

void ADCue::SetMovieAudioCategory(ResourceHandle category) {
    if (mhMovie == 0xFFFFFFFFu) return;
    RZResource* r = category != kInvalidResourceHandle && gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(category) : nullptr;
    // The lookup returns a counted reference, so a resource of another type must be released here.
    // The movie then has no category, just as with an invalid handle.
    if (r && r->GetType() != kRes_AudioCategory) {
        r->Release();
        r = nullptr;
    }
    if (mpMovieCategory) mpMovieCategory->Release();
    mpMovieCategory = static_cast<RZAudioCategory*>(r);
    mhCategory = mpMovieCategory ? category : kInvalidResourceHandle;
    ++muiVolumeCounter;
}

// A notify target that was the old owner moves on to the new one, while a target naming some other
// object is kept. The owner's cue list is not changed here.
void ADCue::SetOwner(GOGameObj* owner) {
    const uint32_t old = mpOwner ? mpOwner->GetHandle() : 0xFFFFFFFFu;
    if (mpOwner && mhNotify == old) mhNotify = owner ? owner->GetHandle() : 0xFFFFFFFFu;
    mpOwner = owner;
}

// ------------------------------------------------------------------ play

int ADCue::Play(PlayCue3dModes_e mode, uint32_t playFlags, bool keepSound, bool prepare, bool oneShotCheck) {
    // Play returns 1 once the cue is set up, even if it starts silent, and 0 when it could not
    // start. With keepSound the resource, sound and cue clock stay and the limits are not applied
    // again. The distances start at the largest float, so any measured distance is smaller.
    mfListenerDistance = mfPrevListenerDistance = 3.4028235e38f;
    const bool movie = mhMovie != 0xFFFFFFFFu;
    if (!movie) {
        if (!keepSound) {
            // The lookup returns the resource referenced: the cue keeps that reference.
            RZResource* r = mhResource != kInvalidResourceHandle && gpResourceMgrPtr
                                ? gpResourceMgrPtr->GetResourceByHandle(mhResource)
                                : nullptr;
            // The handle may name a resource of another type. Its reference is given back and the
            // cue goes on as if nothing had been found.
            if (r && r->GetType() != kRes_AudioCue) {
                r->Release();
                r = nullptr;
            }
            // The resolver is a fallback for handles the resource manager cannot supply. The extra
            // Get gives the cue its own reference, which DropCueResource later releases.
            if (!r && spResolveCue && mhResource != kInvalidResourceHandle) {
                if (RZAudioCue* c = spResolveCue(mhResource)) {
                    c->Get();
                    r = c;
                }
            }
            if (r) {
                DropCueResource();
                mpCueRes = static_cast<RZAudioCue*>(r);
            }
            if (!mpCueRes) {  // (a cue resource set by hand stands)
                Finish(kCueEnd_NoResource);
                return 0;
            }
        }
        if (!mpCueRes || mpCueRes->GetSoundCount() == 0) {
            if (!(mpSound && keepSound)) {
                Finish(kCueEnd_NoSound);
                return 0;
            }
        }
        // Only a direct play of a cue without streaming needs its samples in memory now. A
        // prepared cue waits for them in Update instead.
        if (!prepare && !mpCueRes->HasStreaming() && !mpCueRes->AreAllSamplesLoaded()) {
            Finish(kCueEnd_SamplesNotLoaded);
            return 0;
        }
        if (!keepSound) {
            if (mpSound) mpSound->Release();
            mpSound = mpCueRes->GetNextSound();
        }
        // An owner-fed cue may start without a sound or tracks; any other cue ends here.
        if (!(playFlags & kFlag_OwnerFed) && (!mpSound || mpSound->GetTrackCount() == 0)) {
            Finish(kCueEnd_NoSound);
            return 0;
        }
    }
    // Accepts only sounds whose tracks have at most one event, and that event must not be a play
    // event with a nonzero auiData[9]. The reason kCueEnd_OwnerGone keeps the end message back
    // when no notify target is set.
    if (oneShotCheck && mpSound) {
        for (uint32_t t = 0; t < mpSound->GetTrackCount(); ++t) {
            const AudioTrackData& tr = mpSound->GetTrack(t);
            if (tr.uiEventCount > 1 ||
                (tr.uiEventCount == 1 && tr.pEvents[0].uiKind == AudioEventData::kPlay && tr.pEvents[0].auiData[9] != 0)) {
                Finish(kCueEnd_OwnerGone);
                return 0;
            }
        }
    }
    mhSound = mpSound ? mpSound->GetHandle() : kInvalidResourceHandle;
    RZAudioCategory* category = mpSound ? mpSound->GetCategory() : nullptr;
    mhCategory = category ? category->GetHandle() : kInvalidResourceHandle;
    muiSoundPriority = mpSound ? mpSound->GetPriority() : 255;
    muiFlags |= playFlags;
    // An explicit 2D or 3D mode wins over the cue resource, and any other mode leaves the choice
    // to it. The flag is also cleared, so a cue played again does not stay 3D.
    const bool as3D = mode == kPlayCue_3D || (mode != kPlayCue_2D && mpCueRes && mpCueRes->IsSound3D());
    if (as3D) muiFlags |= kFlag_3D;
    else muiFlags &= ~kFlag_3D;
    if (mpCueRes && mpCueRes->GetDopplerFactor() != 0.0f) muiFlags |= kFlag_Doppler;
    // 5.
    mf3DTimer = 0.1f * Random01();
    mfSoundVolume = mpSound ? mpSound->GetVolume() : 1.0f;
    mfSoundPitch = mpSound ? mpSound->GetPitch() : 0.0f;
    if (!keepSound) {
        mfStartTime = gpAudioMgrPtr ? gpAudioMgrPtr->GetAudioTime() : 0.0f;
        mfCueTime = 0.0f;
    }
    // 6.
    if (!movie && mpCueRes) {
        RZAudioRPC* curve = mpCueRes->GetDistanceCurve();
        if (gpAudioMgrPtr) {
            const ResourceHandle preset = gpAudioMgrPtr->GetCuePreset(mhResource);
            RZResource* held = nullptr;
            if (preset != kInvalidResourceHandle) {
                held = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(preset) : nullptr;
                // A preset replaces the resource's own curve even when its resource is missing or
                // not a curve: the cue then plays without a distance curve.
                curve = held && held->GetType() == kRes_AudioRPC ? static_cast<RZAudioRPC*>(held) : nullptr;
            }
            SetDistanceCurve(curve, false, true);
            // The lookup's reference is given back only after SetDistanceCurve, so the curve stays
            // alive during that call.
            if (held) held->Release();
        } else {
            SetDistanceCurve(curve, false, true);
        }
        if (mpCueRes->IsUsing2DPanning() && !Is3D()) {
            const float range[2] = {mpCueRes->GetPanMin(), mpCueRes->GetPanMax()};
            ADAudioMgrBC::Calc2DSoundPanningVolumes(mafChannels, range,
                                                     gpAudioMgrPtr ? gpAudioMgrPtr->GetSpeakerChannelCount() : 2, Random01());
            ++muiChannelCounter;
            muiFlags |= kFlag_2DPanning;
        }
    }
    // 7.
    muiFlags |= kFlag_Moved | kFlag_Trace;
    meState = prepare ? kCueState_Preparing : kCueState_Playing;
    // 8.
    bool silentStart = false;
    // The distance test needs a known position, so it runs only for a 3D cue with an owner or a
    // fixed position.
    if (Is3D() && (mpOwner || (muiFlags & kFlag_FixedPosition))) {
        if (mpOwner && !(muiFlags & kFlag_FixedPosition)) mpOwner->UpdateSoundPos();
        // The first velocity estimate measures from where the cue starts.
        mvPrevious = mvPosition;
        // Bits 11 and 12 of the cue flags choose what happens when the cue starts out of hearing:
        // 2 ends it at once, 1 starts it silent, other values start it normally. For example,
        // 0x1000 shifted by 11 gives 2, and 0x0800 gives 1.
        const uint32_t behaviour = (movie || (muiFlags & kFlag_OwnerFed) || !mpCueRes) ? 0 : (mpCueRes->GetFlags() >> 11) & 3;
        uint32_t listener = 0;
        float d2 = -1.0f;
        const bool silent = gpAudioMgrPtr && mpCurveData && gpAudioMgrPtr->IsAtSilentDistance(mvPosition, mpCurveData, listener, &d2);
        if (silent && behaviour == 2) {
            Finish(kCueEnd_Completed);
            return 0;
        }
        if (!silent) mf3DTimer = 0.1f;
        // GetCueVolume multiplies by this value, so the cue is mute until a 3D volume has been
        // computed.
        mf3DVolume = 0.0f;
        muiFlags |= kFlag_Kept3DVolume;
        silentStart = meState == kCueState_Playing && behaviour == 1;
    }
    // 9. Cue limit.
    if (!keepSound && !movie && mpCueRes && !(silentStart && (mpCueRes->GetFlags() & 7) == 4)) {
        // Zero means the cue may go on and is counted. Otherwise the state tells the outcome:
        // finished ends Play, and virtual goes on with the setup but starts silent.
        const int limited = ApplyCueLimit_Internal(true);
        if (!limited) {
            // A waiting cue is in the list without being counted; the flag marks it listed, so
            // that it leaves the list whether or not a freed slot made it count.
            if (!(muiFlags & kFlag_CountedByCue)) {
                mpCueRes->AddInstance(this);
                muiFlags |= kFlag_CountedByCue;
            }
        } else {
            LeaveCueInstances();
            if (meState == kCueState_Finished) return 0;
            if (meState == kCueState_VirtualByCueLimit) silentStart = true;
        }
    }
    // 10. Category limit.
    if (!keepSound && category && !(silentStart && (category->GetCategoryFlags() & 7) == 4)) {
        const int limited = ApplyCategoryLimit_Internal(category, true);
        if (!limited) {
            if (!(muiFlags & kFlag_CountedByCategory)) {
                category->AddInstance(this);
                muiFlags |= kFlag_CountedByCategory;
            }
        } else {
            LeaveCategoryInstances();
            if (meState == kCueState_Finished) return 0;
            if (meState == kCueState_VirtualByCategoryLimit) silentStart = true;
        }
    }
    // 11.
    if (!keepSound) {
        if (!movie && mpCueRes) {
            // The cue resource's data is in memory since it loaded: the request counts on its
            // sounds' samples, which load on demand (given back when the cue goes).
            if (!(muiFlags & kFlag_Discardable)) {
                // The flag allows one outstanding request per cue, matching the single unload
                // request in DropCueResource.
                mpCueRes->RequestSpecificSubResourcesLoad(kResPriority_Normal);
                muiFlags |= kFlag_Discardable;
            }
        }
        // The lookup keeps a cue that is played again from entering the table twice.
        if (gpAudioMgrPtr && gpAudioMgrPtr->GetCueGlobal(mhHandle) != this) gpAudioMgrPtr->AddToGlobalList(this);
    }
    // 12.
    if (!SetupTracks(prepare)) return 0;
    // 13.
    if (Is3D() && gpAudioMgrPtr && muiNearestListener < 2) {
        SetListenerVolume(gpAudioMgrPtr->GetListener(muiNearestListener).fVolume);
    }
    // 14.
    if (silentStart) {
        // Has to follow SetupTracks, since the voices to be silenced do not exist before it.
        SetCueIsSilent(true);
        for (uint32_t t = 0; t < muiTrackCount; ++t) {
            if (mapVoices[t]) mapVoices[t]->SetSilent(true, true);
        }
    }
    // 15.
    CueStart_MsgData start{mhResource, mhCategory, mhHandle, mpOwner ? mpOwner->GetHandle() : 0xFFFFFFFFu};
    // Sent only when setup has succeeded. A cue refused earlier reports an end without a start, so
    // receivers must not count on pairs.
    SendCueMessage(kMsg_CueStart, &start);
    VK_LOG("audio", "message 124 cue=%u resource=%08X", mhHandle, mhResource);
    // 16.
    mf3DTimer = 0.1f + 0.1f * Random01();
    // Motion references restart at the current position, so a cue played again does not carry over
    // speed from its earlier run.
    mvLastUpdate = mvPosition;
    mvVelocity = BUVector3(0.0f, 0.0f, 0.0f);
    return 1;
}

// Acts only in the prepared state, which Update sets once the voices are ready. A call made too
// early is dropped, not remembered.
void ADCue::PlayPrepared() {
    if (meState != kCueState_Prepared) return;
    // Only the voices prepared ahead (streamed ones, or an owner-fed cue's) start here; a static
    // track's voice was left idle and its play event fires from the track events once playing.
    mfCueTime = 0.0f;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoice* v = mapVoices[t];
        if (!v || !(v->IsStreamed() || (muiFlags & kFlag_OwnerFed))) continue;
        v->PlayPrepared();
        StartTrackFade(t, kFadeDest_Full);
    }
    meState = kCueState_Playing;
}

// ------------------------------------------------------------------ pause

void ADCue::Pause(bool pause, float fadeTime, uint32_t reasons) {
    // Reasons are flag bits that add up: a pause sets its bits, a resume clears its own, and the
    // cue runs again only when no pause reason is left. Movie cues are not paused here.
    if (mhMovie != 0xFFFFFFFFu) return;
    // The whole value is compared, so a cutscene pause combined with another reason is ignored for
    // an owner-fed cue.
    if ((muiFlags & kFlag_OwnerFed) && reasons != kFlag_PausedByCutscene) return;
    const ADCueState_e s = meState;
    if (s == kCueState_Idle || s == kCueState_Preparing || s == kCueState_Prepared || s == kCueState_Finished) return;
    if (!pause && (s == kCueState_Playing || s == kCueState_EndingChains)) return;
    // The extra reason must still be noted, or the first resume would wake a cue that something
    // else wants paused.
    if (pause && s == kCueState_Paused) {
        muiFlags |= reasons;
        return;
    }
    // These cues keep their state, and only the reasons are recorded or cleared.
    if (s == kCueState_WaitingInstance || IsVirtual()) {
        if (pause) muiFlags |= reasons;
        else muiFlags &= ~reasons;
        return;
    }
    // A cue on its way to its end cannot be brought back by a resume.
    if (!pause && ((s == kCueState_FadingOut && (meAfterFade == kCueState_Finished || meAfterFade == kCueState_Stopping)) ||
                   s == kCueState_Stopping)) {
        return;
    }
    const bool fading = s == kCueState_FadingIn || s == kCueState_FadingOut;
    if (pause) {
        ADCueState_e target = kCueState_Paused;
        // Pausing during a fade-out keeps the goal of that fade, so a cue fading to its end still
        // ends instead of staying paused.
        if (s == kCueState_FadingOut) target = meAfterFade;
        else if (s == kCueState_Stopping) target = kCueState_Stopping;
        ADCueState_e resume = s;
        // Resumes to where a running fade was heading. If that was already paused, the earlier
        // resume state is kept: a playing cue paused twice during one fade still returns to
        // playing.
        if (fading) resume = meAfterFade == kCueState_Paused ? meResume : meAfterFade;
        // A cue that is fading or stopping goes through StartFade even with a fade time of 0,
        // which completes a zero-length fade-out at once.
        if (fading || s == kCueState_Stopping || fadeTime != 0.0f) {
            StartFade(kCueState_FadingOut, target, kFade_Sine, mfCueTime, mfCueTime + fadeTime);
        } else {
            for (uint32_t t = 0; t < muiTrackCount; ++t) {
                // On refusal the method returns before the state and reasons change, so the retry
                // goes through this same path.
                if (mapVoices[t] && !mapVoices[t]->Pause(true)) {
                    // Retried through the queue next frame.
                    if (gpAudioMgrPtr) gpAudioMgrPtr->QueuePauseRetry(mhHandle, reasons);
                    return;
                }
            }
            if (mpSwitchVoice) mpSwitchVoice->Pause(true);
            meState = target;
            // Paused voices need no volume to be quiet, so the fade volume returns to 1 for a
            // resume without a fade.
            mfFadeVolume = 1.0f;
            ++muiVolumeCounter;
        }
        muiFlags |= reasons;
        meResume = resume;
        return;
    }
    // Resume: only a paused cue or one fading toward playing or paused.
    if (!(s == kCueState_Paused || (fading && (meAfterFade == kCueState_Playing || meAfterFade == kCueState_Paused)))) return;
    muiFlags &= ~reasons;
    // Another reason still holds the cue, so the voices stay paused.
    if (muiFlags & kPauseReasons) return;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        if (mapVoices[t]) mapVoices[t]->Pause(false);
    }
    if (mpSwitchVoice) mpSwitchVoice->Pause(false);
    const ADCueState_e to = fading ? (meAfterFade == kCueState_Paused ? meResume : meAfterFade) : meResume;
    // A fade still running has to be turned round by StartFade, even with a fade time of 0, rather
    // than replaced by a jump to full volume.
    if (fadeTime != 0.0f || fading) {
        StartFade(kCueState_FadingIn, to, kFade_Sine, mfCueTime, mfCueTime + fadeTime);
    } else {
        meState = to;
        mfFadeVolume = 1.0f;
        ++muiVolumeCounter;
    }
}

// ------------------------------------------------------------------ finish

int ADCue::Finish(CueEnds_e reason) {
    // Finish returns 1 when the cue has ended and 0 when a fade-out has started and the cue still
    // runs. A second call on a finished cue sends no further message.
    if (meState == kCueState_Finished) return 1;
    // Only a requested stop of a running cue may fade. Every other reason ends it at once.
    if (reason == kCueEnd_Stopped &&
        (meState & (kCueState_FadingIn | kCueState_FadingOut | kCueState_Playing | kCueState_EndingChains)) && mpSound) {
        bool anyFade = false;
        for (uint32_t t = 0; t < mpSound->GetTrackCount(); ++t) anyFade |= mpSound->GetTrack(t).fFadeOut > 0.0f;
        if (anyFade && mpStates) {
            // Every track fades out (a track without fade-out time ends at once); the cue
            // ends when the last track has finished.
            meState = kCueState_Stopping;
            for (uint32_t t = 0; t < muiTrackCount; ++t) StartTrackFade(t, kFadeDest_Silence);
            // If no track had anything to fade, all are done already and the cue ends below in
            // this same call.
            if (!HaveAllTracksFinished()) return 0;
            meState = kCueState_Playing;
        } else if (anyFade) {
            float longest = 0.0f;
            for (uint32_t t = 0; t < mpSound->GetTrackCount(); ++t) {
                longest = std::max(longest, mpSound->GetTrack(t).fFadeOut);
            }
            // The track fades run as one global fade of the longest track fade-out.
            StartFade(kCueState_FadingOut, kCueState_Finished, kFade_Sine, mfCueTime, mfCueTime + longest);
            // Replaces the fading-out state StartFade has just set. Under the stopping state Pause
            // refuses to resume the cue.
            meState = kCueState_Stopping;
            return 0;
        }
    }
    // Otherwise a waiting cue would stay listed on its resource until it is destroyed.
    if (meState == kCueState_WaitingInstance) LeaveCueInstances();
    // When the owner is gone and nobody else was named, there is no one to tell.
    if (!(reason == kCueEnd_OwnerGone && mhNotify == 0xFFFFFFFFu)) {
        CueEnd_MsgData end{mhResource, mhHandle, uint8_t(reason), mpOwner ? mpOwner->GetHandle() : 0xFFFFFFFFu};
        SendCueMessage(kMsg_CueEnd, &end);
    }
    VK_LOG("audio", "message 12 cue=%u reason=%s", mhHandle, CueEndName(reason));
    // Comes after the message, because Free drops the voices and clears the movie handle.
    Free();
    meState = kCueState_Finished;
    return 1;
}

// Ends and detaches the voices, so none keeps this cue as its owner. The sound and cue resource
// stay referenced, and a repeated call finds no voices left.
void ADCue::Free() {
    mhMovie = 0xFFFFFFFFu;
    FreeTracks();
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        if (mapVoices[t]) {
            mapVoices[t]->Finish(kVoiceState_Released);
            mapVoices[t]->SetOwner(nullptr);
            mapVoices[t] = nullptr;
        }
    }
    if (mpSwitchVoice) {
        mpSwitchVoice->Finish(kVoiceState_Released);
        mpSwitchVoice->SetOwner(nullptr);
        mpSwitchVoice = nullptr;
    }
    muiTrackCount = 0;
    muiFlags &= ~kFlag_Silent;
}

// ------------------------------------------------------------------ fades

bool ADCue::CalculateFade(AudioFades_e kind, ADFadeDest_e dest, float t, float start, float end, float* out) {
    // Returns true once the fade is over, with the exact end value. Equal start and end also count
    // as over, which avoids a division by zero below.
    if (t >= end || start == end) {
        *out = dest == kFadeDest_Full ? 1.0f : 0.0f;
        return true;
    }
    const float p = (t - start) / (end - start);
    const float q = dest == kFadeDest_Full ? p : 1.0f - p;
    switch (kind) {
        // A time before the start makes q negative, and pow would then give NaN, hence the clamp.
        // Halfway through, the gain is about 0.66.
        case kFade_Power: *out = std::pow(std::max(q, 0.0f), 0.60206f); break;
        case kFade_Log: {
            // The exponent runs from -5.65 to 0, and subtracting the floor of about 0.02 makes the
            // curve begin at exactly 0. Halfway, exp2(-2.825) is about 0.141, which gives a gain
            // of about 0.124.
            const float x = -56.5f * (1.0f - q);
            const float floor = std::exp2(-5.65f);
            *out = (std::exp2(x / 10.0f) - floor) / (1.0f - floor);
            break;
        }
        // Fade-in and fade-out mirror each other, with both at about 0.707 halfway. StartFade
        // relies on this to reverse a sine fade without a jump.
        case kFade_Sine: *out = dest == kFadeDest_Full ? std::sin(p * kPi / 2.0f) : std::cos(p * kPi / 2.0f); break;
        // An unknown kind leaves the output untouched, so callers set a value beforehand.
        default: break;
    }
    return false;
}

// Times are on the cue clock. A fade already running is not restarted: its progress is carried
// over by shifting the new start and end, which keeps the volume from jumping.
void ADCue::StartFade(ADCueState_e state, ADCueState_e after, AudioFades_e kind, float start, float end) {
    if (meState == kCueState_Finished) return;
    meAfterFade = after;
    const bool running = meState == kCueState_FadingIn || meState == kCueState_FadingOut;
    if (running) {
        const float len = mfFadeEnd - mfFadeStart;
        float g = len > 0.0f ? (mfCueTime - mfFadeStart) / len : 0.0f;
        g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
        const float d = end - start;
        // Reversing keeps the loudness by mirroring the progress. A fade-out at 0.25 turned into a
        // 4 second fade-in starts 3 seconds ago and ends in 1, so it stands at 0.75; for sine both
        // sides give about 0.924.
        if (meState != state) {
            start = mfCueTime - (1.0f - g) * d;
            end = mfCueTime + g * d;
        } else {
            // In the same direction the progress is kept: at 0.25 with a new length of 4 seconds,
            // the fade started 1 second ago and ends in 3.
            start = mfCueTime - g * d;
            end = mfCueTime + (1.0f - g) * d;
        }
    }
    meFadeKind = kind;
    mfFadeStart = start;
    mfFadeEnd = end;
    meState = state;
    // An empty fade-out completes now instead of waiting for the next frame, which an immediate
    // pause during a fade depends on.
    if (state == kCueState_FadingOut && end <= start) UpdateGlobalFade();
}

void ADCue::UpdateGlobalFade() {
    float v = 1.0f;
    const bool in = meState == kCueState_FadingIn;
    const bool done = CalculateFade(meFadeKind, in ? kFadeDest_Full : kFadeDest_Silence, mfCueTime, mfFadeStart, mfFadeEnd, &v);
    if (done) {
        if (!in) {
            if (meAfterFade == kCueState_Paused) {
                for (uint32_t t = 0; t < muiTrackCount; ++t) {
                    if (mapVoices[t]) mapVoices[t]->Pause(true);
                }
                if (mpSwitchVoice) mpSwitchVoice->Pause(true);
                meState = kCueState_Paused;
                // The voices are now paused, so the volume is reset to keep a later resume from
                // starting at 0.
                v = 1.0f;
            } else if (meAfterFade == kCueState_VirtualByCueLimit || meAfterFade == kCueState_VirtualByCategoryLimit) {
                meState = meAfterFade;
                SetSilent(true, false);
                v = 1.0f;
            } else {
                // Finish has freed the voices, so the volume code below must not run.
                Finish(kCueEnd_Completed);
                return;
            }
        } else {
            meState = kCueState_Playing;
        }
    }
    // The counter moves only on a real change, so a steady volume is not reported as new.
    if (v != mfFadeVolume) {
        mfFadeVolume = v;
        ++muiVolumeCounter;
    }
}

void ADCue::StartSoundTrackFade(ADCueState_e state, ADCueState_e after, AudioFades_e kind, float duration) {
    StartFade(state, after, kind, mfCueTime, mfCueTime + duration);
}

// ------------------------------------------------------------------ frame step

bool ADCue::HaveAllTracksFinished() const {
    if (!mpSound) return false;  // a cue without sound (set by hand) never ends by itself
    // With a sound but no tracks the loop finds nothing running and the answer is true, so Update
    // completes such a cue.
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        const ADVoice* v = mapVoices[t];
        if (!v) return false;  // a track without voice runs on
        const ADVoiceState_e s = v->GetState();
        // A stopped voice whose track still has events due plays again.
        if (s == kVoiceState_Idle && mpStates && mpStates[t].pPending &&
            (!(mpStates[t].uiFlags & ADVoiceState::kFlag_Chain) || mpStates[t].uiChainStep == 0))
            return false;
        // An idle voice reaching this point has no event due, so it counts as finished.
        if (s != kVoiceState_Finished && s != kVoiceState_Released && s != kVoiceState_Idle) return false;
    }
    return true;
}

// The volume is a product, so any factor at 0 mutes the cue. Silent, virtual and trackless cues
// give 0 without looking at the factors.
float ADCue::GetCueVolume() const {
    if ((muiFlags & kFlag_Silent) || muiTrackCount == 0 || IsVirtual()) return 0.0f;
    return mfAPIVolume * mfRPCVolume * mf3DVolume * mfFadeVolume * mfSoundVolume;
}

void ADCue::Update(float dt) {
    mbRan3DStep = false;
    // Test hook: a cue asked by hand to be recomputed.
    if (mbWants3D && gpAudioMgrPtr) {
        gpAudioMgrPtr->AddCueToList(this);
        return;
    }
    // 1.
    if (AllVoicesAreSilent() && ((mpCueRes && (static_cast<RZResource*>(mpCueRes)->GetFlags() & RZResource::kFlag_QueuedForDelete)) || (mpSound && (mpSound->GetFlags() & RZResource::kFlag_QueuedForDelete)))) {
        // A resource queued for deletion ends the cue only when all its voices are silent, so an
        // audible sound is not cut off.
        Finish(kCueEnd_ResourceUnloaded);
        return;
    }
    // 2.
    if (meState == kCueState_Idle || meState == kCueState_Finished) return;
    if (HaveAllTracksFinished()) {
        Finish(kCueEnd_Completed);
        return;
    }
    // Returning before the clock advances freezes fades and track events for these states.
    if (meState == kCueState_WaitingInstance || meState == kCueState_Prepared || meState == kCueState_Paused) return;
    // 3.
    if (meState == kCueState_Preparing) {
        // Preparing has two stages: first all samples must be loaded, then no voice may still be
        // opening, filling or waiting. The cue may become prepared in the same frame in which its
        // last buffer is built.
        if (!mpCueRes || mpCueRes->AreAllSamplesLoaded()) {
            // A voice prepared before its sample was loaded builds its buffers now.
            for (uint32_t t = 0; t < muiTrackCount; ++t) {
                ADVoice* v = mapVoices[t];
                if (v && v->GetState() == kVoiceState_WaitSampleLoad) v->InitBuffer(true);
            }
            bool waiting = false;
            for (uint32_t t = 0; t < muiTrackCount; ++t) {
                const ADVoice* v = mapVoices[t];
                if (v && (v->GetState() & (kVoiceState_StreamOpenPrepare | kVoiceState_StreamFillPrepare |
                                           kVoiceState_StreamOpenPlay | kVoiceState_WaitSampleLoad))) {
                    waiting = true;
                }
            }
            if (!waiting) meState = kCueState_Prepared;
        }
        return;
    }
    // 4.
    ProcessMultiStreams(dt);
    // Stream handling can end the cue, and its clock must not run on after that.
    if (meState == kCueState_Finished) return;
    mfCueTime += dt;
    if (meState == kCueState_FadingIn || meState == kCueState_FadingOut || meState == kCueState_Stopping) {
        if (meState == kCueState_Stopping && mpStates) {
            // The track fades run below (step 11).
        } else if (meState == kCueState_Stopping) {
            // A stop waiting for its track fades runs the fade-out under the stopping state.
            float v = 1.0f;
            if (CalculateFade(meFadeKind, kFadeDest_Silence, mfCueTime, mfFadeStart, mfFadeEnd, &v)) {
                meState = kCueState_Playing;
                Finish(kCueEnd_Stopped);
                return;
            }
            if (v != mfFadeVolume) mfFadeVolume = v, ++muiVolumeCounter;
        } else {
            UpdateGlobalFade();
            if (meState == kCueState_Finished) return;
        }
    }
    // 7.
    if (gpAudioMgrPtr && gpAudioMgrPtr->AreListenersMoved()) muiFlags |= kFlag_ListenerMoved;
    // 8.
    mf3DTimer += dt;
    // Play leaves the timer at 0.1 or above, so the first running frame already does the 3D step.
    if (mf3DTimer >= 0.1f) {
        mbRan3DStep = true;
        if (Precalc3DVolume() && gpAudioMgrPtr) gpAudioMgrPtr->AddCueToList(this);
    }
    // 9.
    if ((muiFlags & kFlag_Doppler) && muiTrackCount) {
        // The velocity is followed each frame, but the pitch shift is recomputed only when the
        // cue, its velocity or a listener has changed.
        CalculateVelocity(dt);
        if (muiFlags & (kFlag_Moved | kFlag_VelocityChanged | kFlag_ListenerMoved)) {
            RecalculateDopplerEffect();
            // Only the velocity flag is cleared here; the two movement flags are left set.
            muiFlags &= ~kFlag_VelocityChanged;
        }
    }
    // 10.
    UpdateSilencedLimitInstance(dt);
    // 11-14: track fades, envelopes and curves, due events, next samples.
    UpdateFadeEvents();
    UpdateRPCs();
    UpdateTrackFades();
    // The track fades can finish the cue, which frees the voices the event step would use.
    if (meState == kCueState_Finished) return;
    // A silent cue triggers no track events, though its clock keeps running.
    if (muiTrackCount && !(muiFlags & kFlag_Silent)) {
        TriggerTracksEvents();
        if (meState == kCueState_Finished) return;
    }
    ProcessNextSamplesNeeded();
}

// Follows the same target rule as SendCueMessage, but returns the object instead of its handle.
GOGameObj* ADCue::GetObjToNotify() const {
    if (mhNotify == 0xFFFFFFFFu) return mpOwner;
    if (mhNotify == kNotify_None) return nullptr;
    return GOGameObjMgrBC::GetObj(mhNotify, nullptr, nullptr, kGOType_Any, false, false);
}

void ADCue::FinishSilentVoices() {
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        // Only virtual voices are ended; those in any other state are left alone.
        if (mapVoices[t] && mapVoices[t]->GetState() == kVoiceState_Virtual) mapVoices[t]->Finish(kVoiceState_Finished);
    }
}

// The owner is cleared before Finish, so a cue that notified it sends nothing to an object that is
// going away. A different notify target still gets the end message, with 0xFFFFFFFF as the owner.
// The cue is not unlinked from the owner's list here.
void ADCue::DetachFromOwner() {
    if (mhNotify != 0xFFFFFFFFu && mpOwner && mhNotify == mpOwner->GetHandle()) mhNotify = 0xFFFFFFFFu;
    mpOwner = nullptr;
    muiFlags |= kFlag_FixedPosition;
    if (meState != kCueState_Finished) Finish(kCueEnd_OwnerGone);
}
