// Sound-track channels: cross-fades, the pending request and the answers to refused requests.
#include "Engine/Audio/ADSoundTrackMgrBC.h"

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Platform/Os/Log.h"

// Runs sound-track channels that each own up to two cues, so that one can fade out while the other
// fades in, and hold one request that waits for a free slot. Play starts a cue, turns a fade round
// or parks the request. Update then passes on volume and pitch, deletes finished cues, moves the
// incoming cue up and replays the parked request through Play, which it calls with mLock held.
alignas(16) unsigned char guiSoundTrackMgrBuf[sizeof(ADSoundTrackMgrBC)];
ADSoundTrackMgrBC* gpSoundTrackMgrPtr = nullptr;

namespace {
bool PlaysCue(const ADCue* c, ResourceHandle cue) { return c && c->GetResourceHandle() == cue; }
// Reads through the pointer, so callers establish first that the cue exists.
bool FadingOutOrStopping(const ADCue* c) { return (c->GetState() & (kCueState_FadingOut | kCueState_Stopping)) != 0; }
}  // namespace

ADSoundTrackMgrBC::ADSoundTrackMgrBC() { VK_LOG("engine", "construct ADSoundTrackMgrBC"); }

ADSoundTrackMgrBC::~ADSoundTrackMgrBC() { Terminate(); }

// Overwrites the tracks without deleting their cues, so cues still held have to be released
// through Terminate first.
void ADSoundTrackMgrBC::Init() {
    BUScopedLock lock(mLock);
    for (uint32_t i = 0; i < kChannels; ++i) {
        maTracks[i] = ADSoundTrack{};
        maTracks[i].uiId = i;
    }
    muiChannelCount = kChannels;
}

// Clearing the pointers lets the destructor call this again without deleting a cue twice.
void ADSoundTrackMgrBC::Terminate() {
    for (ADSoundTrack& t : maTracks) {
        delete t.pCurrent;
        delete t.pIncoming;
        t.pCurrent = t.pIncoming = nullptr;
    }
}

void ADSoundTrackMgrBC::SendCueIgnoredMessage(uint32_t object, ResourceHandle cue, CueEnds_e reason) {
    VK_LOG("audio", "message 12 cue=-1 resource=%08X reason=%s", cue, CueEndName(reason));
    if (spIgnoredSink) spIgnoredSink(object, cue, reason);
    // The sink has been told by now; the message needs an object to go to.
    if (object == 0xFFFFFFFFu || object == ADCue::kNotify_None) return;
    CueEnd_MsgData m{cue, kInvalidAudioHandle, uint8_t(reason), 0xFFFFFFFFu};
    GLLogicMgr::SendMessageToObject(object, kMsg_CueEnd, &m);
}

void ADSoundTrackMgrBC::Play(uint32_t channel, const ADPlaySoundTrackParameters* r) {
    if (channel >= muiChannelCount || !r) return;
    ADSoundTrack& t = maTracks[channel];
    t.fFadeIn = r->fFadeIn;
    t.fFadeOut = r->fFadeOut;
    // The newest request takes the waiting place and the older one is answered as replaced. This
    // comes before the same-cue tests, which the request meets when Update replays it.
    if (t.HasPending()) {
        SendCueIgnoredMessage(t.mPending.hNotify, t.mPending.hCue, kCueEnd_SoundTrackReplaced);
        t.mPending = *r;
        return;
    }
    // The request is refused unless both cues are on their way out; then the incoming one does not
    // count as playing.
    if (PlaysCue(t.pIncoming, r->hCue) &&
        (!FadingOutOrStopping(t.pIncoming) || !t.pCurrent || !FadingOutOrStopping(t.pCurrent))) {
        SendCueIgnoredMessage(r->hNotify, r->hCue, kCueEnd_SoundTrackAlreadyPlaying);
        t.mPending.hCue = kInvalidResourceHandle;
        return;
    }
    if (PlaysCue(t.pCurrent, r->hCue) && t.pCurrent->GetState() != kCueState_Finished) {
        if (FadingOutOrStopping(t.pCurrent)) t.pCurrent->StartSoundTrackFade(kCueState_FadingIn, kCueState_Playing, kFade_Sine, t.fFadeIn);
        SendCueIgnoredMessage(r->hNotify, r->hCue, kCueEnd_SoundTrackAlreadyPlaying);
        if (t.pIncoming) {
            t.pIncoming->StartSoundTrackFade(kCueState_FadingOut, kCueState_Finished, kFade_Sine, t.fFadeOut);
            // The slots swap so that pCurrent is again the cue that ends first. If A fades out
            // while B fades in and A is requested, A fades back in as pIncoming and B fades out as
            // pCurrent.
            ADCue* c = t.pCurrent;
            t.pCurrent = t.pIncoming;
            t.pIncoming = c;
            t.pIncoming->SetAPIVolume(t.fAppliedVolume);
            t.pIncoming->SetAPIPitch(t.fAppliedPitch);
        }
        return;
    }
    if (t.pCurrent) {
        // Both slots are taken, so the request waits until Update frees one.
        if (t.pIncoming) {
            t.mPending = *r;
            return;
        }
        t.pCurrent->StartSoundTrackFade(kCueState_FadingOut, kCueState_Finished, kFade_Sine, r->fFadeOut);
    }
    const AudioHandle h = gpAudioMgrPtr ? gpAudioMgrPtr->NewAudioHandle() : 1;
    ADCue* c = new ADCue(h, r->hCue, r->hNotify, ~0u, 0xFFFFFFFFu, 0xFFFFFFFFu);
    c->SetStreamIndex(r->uiStream);
    c->SetSoundTrackChannel(int32_t(channel));
    // On failure neither slot takes the cue, and a current cue keeps the fade-out already started.
    if (!c->Play(kPlayCue_2D, ADCue::kFlag_SoundTrack, false, false, false)) {
        VK_LOG("audio", "sound track %u: cue %08X did not play", channel, r->hCue);
        delete c;
        return;
    }
    c->StartSoundTrackFade(kCueState_FadingIn, kCueState_Playing, kFade_Sine, r->fFadeIn);
    // Recording 1 and 0 as applied makes the next Update pass on any other setting: with fVolume
    // at 0.5 it sees a difference and sets it. A second cue gets the applied values directly,
    // since Update would see no change.
    if (!t.pCurrent) {
        t.pCurrent = c;
        t.fAppliedVolume = 1.0f;
        t.fAppliedPitch = 0.0f;
    } else {
        t.pIncoming = c;
        c->SetAPIVolume(t.fAppliedVolume);
        c->SetAPIPitch(t.fAppliedPitch);
    }
}

void ADSoundTrackMgrBC::Update() {
    BUScopedLock lock(mLock);
    for (uint32_t i = 0; i < muiChannelCount; ++i) {
        ADSoundTrack& t = maTracks[i];
        if (t.fVolume != t.fAppliedVolume) {
            for (ADCue* c : {t.pCurrent, t.pIncoming}) {
                if (c) c->SetAPIVolume(t.fVolume);
            }
            t.fAppliedVolume = t.fVolume;
        }
        if (t.fPitch != t.fAppliedPitch) {
            for (ADCue* c : {t.pCurrent, t.pIncoming}) {
                if (c) c->SetAPIPitch(t.fPitch);
            }
            t.fAppliedPitch = t.fPitch;
        }
        if (t.pIncoming && t.pIncoming->GetState() == kCueState_Finished) {
            delete t.pIncoming;
            t.pIncoming = nullptr;
        }
        // A finished incoming cue is gone by now, so the one moved up here is still running.
        if (t.pCurrent && t.pCurrent->GetState() == kCueState_Finished) {
            delete t.pCurrent;
            t.pCurrent = t.pIncoming;
            t.pIncoming = nullptr;
        }
        if (!t.pIncoming && t.HasPending()) {
            // Copied and cleared first, or Play would find the request still waiting and park it
            // again.
            const ADPlaySoundTrackParameters p = t.mPending;
            t.mPending.hCue = kInvalidResourceHandle;
            Play(i, &p);
        }
    }
}

int ADSoundTrackMgrBC::Stop(uint32_t channel, float fadeOut) {
    if (channel >= muiChannelCount) return -1;
    ADSoundTrack& t = maTracks[channel];
    // The cues stay in their slots until Update finds them finished; a waiting request is dropped
    // without an answer.
    for (ADCue* c : {t.pCurrent, t.pIncoming}) {
        if (c) c->StartSoundTrackFade(kCueState_FadingOut, kCueState_Finished, kFade_Sine, fadeOut);
    }
    t.mPending.hCue = kInvalidResourceHandle;
    return -1;
}

void ADSoundTrackMgrBC::Pause(uint32_t channel, bool pause, float fade) {
    if (channel >= muiChannelCount) return;
    ADSoundTrack& t = maTracks[channel];
    for (ADCue* c : {t.pCurrent, t.pIncoming}) {
        if (c) c->Pause(pause, fade, ADCue::kFlag_PausedByCall);
    }
}

void ADSoundTrackMgrBC::SetVolume(uint32_t channel, float volume) {
    if (channel >= muiChannelCount) return;
    // Stored here and passed to the cues by the next Update.
    maTracks[channel].fVolume = volume;
    if (channel == 0) mfMovieBackground = volume;
}

void ADSoundTrackMgrBC::ChangeSoundTrackStreamIndex(uint32_t channel, uint32_t index, float, float) {
    if (channel >= muiChannelCount) return;
    ADSoundTrack& t = maTracks[channel];
    ADCue* c = t.pCurrent;
    // The incoming cue is chosen when the current one has played out and the incoming one has not.
    if (c && c->HaveAllTracksFinished() && t.pIncoming && !t.pIncoming->HaveAllTracksFinished()) c = t.pIncoming;
    if (c) c->SetStreamIndex(index);
}
