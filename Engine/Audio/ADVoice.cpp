// Voices: sample chains, wave buffers on the mixer's voices, gapless switching over two voice
// sets, volume and pitch.
#include "Engine/Audio/ADVoice.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Os/Log.h"

namespace {
// Plays chains of samples on the platform mixer without gaps and derives each voice's level and
// pitch from its cue, category and events. PlayEvent stores current, next and following sample,
// and CreateAndFillBuffer acquires hardware voices and submits the first buffer. From then on
// Update, once a frame, and HandleAudioFrame, once an audio frame, share the work through the
// atomic frame flags and a spin lock. Plain voices alternate between two buffers of one set;
// variation voices prepare the next sample on a second set and swap sets. Stop, Finish and going
// silent hand the hardware back through Free.
uint32_t suiOutputModeForTest = 0;
// The 3DS volume factor 2^0.6.
const float kVolumeFactor = std::pow(2.0f, 0.6f);

// Takes the smaller of the length the platform derives from the ADPCM bytes and the sample's own
// count, so playback passes neither the end of the data nor the stated length.
uint32_t SampleLength(const RZAudioSample* s) {
    const uint32_t bytes = platform::SoundGetSampleLength(s->GetDataBytesPerChannel(), platform::SoundSampleFormat::kDspAdpcm, 1);
    return std::min(bytes, s->GetSampleCount());
}
}  // namespace

// Maps a volume to a mixer gain on a curve where halving the volume costs about 10 dB: 0.5 gives
// 0.316. Zero and below return early, because pow of a negative base with this exponent is not a
// number.
float ADVoiceGain(float volume) { return volume <= 0.0f ? 0.0f : std::pow(volume, 1.660964f); }

// Folds the second pair of gains into the first at 0.707, then averages both sides for mode 1 or
// less. {0.5, 0.3, 0.2, 0} becomes 0.641 and 0.3 in mode 2, and 0.471 on both sides in mode 1.
// Modes above 2 keep the four gains.
void ADVoiceDownmix(float g[4], uint32_t mode) {
    if (mode > 2) return;
    g[0] += g[2] * 0.707f;
    g[1] += g[3] * 0.707f;
    g[2] = g[3] = 0.0f;
    if (mode <= 1) g[0] = g[1] = (g[0] + g[1]) * 0.5f;
}

// One octave up is a ratio of 2. Twelve down would be 1/4096, which the ratio clamp below later
// raises to 1/1024.
float ADVoiceClampOctaves(float e) { return std::clamp(e, -12.0f, 1.0f); }
float ADVoiceClampRatio(float r) { return std::clamp(r, 1.0f / 1024.0f, 2.0f); }

// ---- portable layer ----

void ADVoiceBC::SetTrackVolume(float v) {
    // The comma keeps assignment and count under the same condition, so setting an equal value
    // does not look like a change.
    if (v != mfTrackVolume) mfTrackVolume = v, ++miVolumeCounter;
}
void ADVoiceBC::SetPlayEventVolume(float v) {
    if (v != mfPlayEventVolume) mfPlayEventVolume = v, ++miVolumeCounter;
}
void ADVoiceBC::SetVolumeEventVolume(float v) {
    if (v != mfVolumeEventVolume) mfVolumeEventVolume = v, ++miVolumeCounter;
}
void ADVoiceBC::SetPlayEventPitch(float p) {
    // UpdatePerceivedFrequency returns early while this counter stands still, so a pitch field
    // written without raising it would not be heard.
    if (p != mfPlayEventPitch) mfPlayEventPitch = p, ++miPitchCounter;
}
void ADVoiceBC::SetPitchEventPitch(float p) {
    if (p != mfPitchEventPitch) mfPitchEventPitch = p, ++miPitchCounter;
}
void ADVoiceBC::SetPitchOffset(float p) {
    if (p != mfPitchOffset) mfPitchOffset = p, ++miPitchCounter;
}

// Silence and null pointers have no resource behind them and are not counted.
void ADVoiceBC::TakeRef(const SamplePtr& s) {
    if (RZAudioSample* r = SPResource(s)) r->Get();
}

// Clears the pointer along with the reference, so dropping the same pointer twice releases it
// once.
void ADVoiceBC::DropRef(SamplePtr& s) {
    if (RZAudioSample* r = SPResource(s)) r->Release();
    s = SamplePtr();
}

void ADVoiceBC::SetNextSample(SamplePtr sample) {
    muiFlags &= ~kFlag_Repeat;
    // ~0u means endless and is left alone; 0 is skipped too, because decrementing it would wrap
    // round to endless.
    if (muiRepeats != ~0u && muiRepeats) --muiRepeats;
    // The "same again" marker is replaced by the real current sample, so that the rest of the
    // chain handles an ordinary pointer.
    if (SPIsSame(sample)) sample = mCurrent;
    DropRef(mNext);
    mNext = sample;
    if (!IsStreamed()) TakeRef(mNext);
}

ADVoiceBC::~ADVoiceBC() {
    if (mpOwnCategory) mpOwnCategory->Release();
}

// Leaves the subtitle counter alone, unlike the overload below, so the callers AnnounceNextSample
// and PlayEvent raise it themselves.
void ADVoiceBC::CheckForSubtitle(const RZAudioSample* sample) {
    if (!(muiFlags & kFlag_Subtitles) || !sample) return;
    // A sample without a slot leaves the string invalid: the HUD reports the missing subtitle.
    ADSubtitleInfos infos;
    if (sample->GetStreamingStringSlot() >= 0) infos.hString = StringHandle(sample->GetStreamingStringSlot());
    infos.uiFlags = sample->GetSubtitleId();
    infos.fDuration = sample->GetDuration();
    GetHUDTxtMgr().CheckForSubtitle(infos, mpCue, muiSubtitleCounter, muiTrackIndex);
}

void ADVoiceBC::CheckForSubtitle(ADSubtitleInfos& infos) {
    if (!(muiFlags & kFlag_Subtitles)) return;
    GetHUDTxtMgr().CheckForSubtitle(infos, mpCue, muiSubtitleCounter, muiTrackIndex);
    ++muiSubtitleCounter;
}

// Runs after SwitchSample, when the sample that was next is already mCurrent. The counter rises
// for each resource sample, with or without subtitles, so it counts samples and not subtitles.
void ADVoiceBC::AnnounceNextSample() {
    if (const RZAudioSample* s = SPResource(mCurrent)) {
        CheckForSubtitle(s);
        ++muiSubtitleCounter;
    }
}

// Takes no reference of its own: the caller hands one over, and the voice releases it on
// replacement or destruction.
void ADVoiceBC::SetOwnCategory(RZAudioCategory* category) {
    if (mpOwnCategory) mpOwnCategory->Release();
    mpOwnCategory = category;
}

// Multiplies the voice, track, cue, category and bus volumes into mfVolume and tells whether the
// mixer needs a new value. A voice without a cue has nothing to compute here; SetVolume deals with
// it separately.
bool ADVoiceBC::UpdateTotalVolume() {
    if (!mpCue) return false;
    RZAudioSound* sound = mpCue->GetSound();
    RZAudioCategory* category = sound ? sound->GetCategory() : mpCue->GetMovieCategory();
    // A sounding voice of a ducking category (or of a child of one) ducks the categories that
    // list it, for this frame (the audio manager clears the marks before its next pass).
    if (category && category->MayDuckACategory() && meState != kVoiceState_Virtual && meState != kVoiceState_SilenceWait &&
        mfVolume > 0.02f && mpCue->mf3DVolume >= 0.02f && mpCue->GetState() != kCueState_Preparing &&
        mpCue->GetState() != kCueState_Prepared) {
        category->SetDuckingVoicePlaying(true);
    }
    const float cueVol = mpCue->mfAPIVolume * mpCue->mfRPCVolume * mpCue->mfFadeVolume * mpCue->GetSoundVolume() *
                         mpCue->GetListenerVolume();
    const ADVoiceState* track = mpCue->GetTrackState(muiTrackIndex);
    float raw = mfFurtherVolume * mfPlayEventVolume * mfTrackVolume * mfVolumeEventVolume * mfStreamFade *
                (track ? track->fFadeVolume : 1.0f) * cueVol;
    if (category) {
        // The totals used on the next line depend on this call, so it must stay in front of them.
        category->GetVolumes();  // brings the tree's totals up to date
        raw *= category->GetTotalAPIVolume() * category->GetTotalDuckingVolume() * category->GetTotalResVolume();
    }
    float bus = 1.0f;
    if (gpAudioMgrPtr) {
        bus = gpAudioMgrPtr->GetMasterVolume() * ((mpCue->GetFlags() & ADCue::kFlag_SoundTrack) ? gpAudioMgrPtr->GetSoundTrackVolume()
                                                                                                   : gpAudioMgrPtr->GetSFXVolume());
    }
    const float mix = bus * raw * kVolumeFactor;
    // The clamp comes before the 3D volume, so distance lowers an already limited level. A mix of
    // 0.8 * 1.516 = 1.213 is cut to 1, and a 3D volume of 0.5 then gives 0.5 instead of 0.606.
    const float volume = mpCue->mf3DVolume * std::clamp(mix, 0.0f, 1.0f);
    // A stamp of -1 forces a "changed" answer. CreateAndFillBuffer sets it so that newly acquired
    // hardware voices receive their gains even if the volume is the same as before.
    const bool first = miVolumeStamp == -1;
    miVolumeStamp = 0;
    miSeenVolumeCounter = miVolumeCounter;
    mfSeenCueVolume = cueVol * mpCue->mf3DVolume;
    const bool changed = first || volume != mfVolume;
    mfVolume = volume;
    return changed;
}

// Adds the three pitches in octaves and applies them to the rate: 32,000 Hz with a sum of -1 gives
// 16,000, and a sum of +2 is limited to +1 and gives 64,000. A new rate alone is not noticed; the
// caller has to set the stamp to -1.
bool ADVoiceBC::UpdatePerceivedFrequency(uint32_t rate) {
    if (miPitchStamp != -1 && miSeenPitchCounter == miPitchCounter) return false;
    const float e = ADVoiceClampOctaves(mfPitchOffset + mfPlayEventPitch + mfPitchEventPitch);
    const float f = float(rate) * std::exp2(e);
    const bool changed = miPitchStamp == -1 || f != mfFrequency;
    miPitchStamp = 0;
    miSeenPitchCounter = miPitchCounter;
    mfFrequency = f;
    return changed;
}

// ---- platform layer ----

void ADVoiceImp::SetOutputModeForTest(uint32_t mode) { suiOutputModeForTest = mode; }

uint32_t ADVoiceImp::GetOutputMode() {
    // A nonzero test value takes precedence over the platform's setting; 0 switches the override
    // off.
    if (suiOutputModeForTest) return suiOutputModeForTest;
    const uint8_t m = platform::GetSoundOutputMode();
    // The results are in the terms of ADVoiceDownmix: 1 averages to mono, 2 leaves two sides, 4
    // keeps all four gains.
    return m == 0 ? 1 : m == 2 ? 4 : 2;
}

ADVoiceImp::~ADVoiceImp() = default;

// Not recursive: taking it again while holding it would spin forever. Update holds it through the
// Update_ methods, so nothing they call may lock.
void ADVoiceImp::Lock() {
    uint32_t expect = 0;
    while (!muiSpinLock.compare_exchange_weak(expect, 1, std::memory_order_acquire)) {
        // A failed exchange writes the value it found into expect; without the reset the next try
        // would "succeed" against a held lock.
        expect = 0;
        std::this_thread::yield();
    }
}

// The strong form fails only when the lock is really held. HandleAudioFrame uses it to skip a
// frame instead of waiting.
bool ADVoiceImp::TryLock() {
    uint32_t expect = 0;
    return muiSpinLock.compare_exchange_strong(expect, 1, std::memory_order_acquire);
}

void ADVoiceImp::Unlock() { muiSpinLock.store(0, std::memory_order_release); }

// Finished, idle and virtual voices still answer true; the listed states are the ones the frame
// update leaves untouched.
bool ADVoiceImp::PreUpdate(bool) const {
    return meState != kVoiceState_Prepared && meState != kVoiceState_Paused && meState != kVoiceState_Released &&
           meState != kVoiceState_Movie;
}

void ADVoiceImp::StartSet(uint32_t set) {
    for (uint32_t c = 0; c < muiChannels; ++c) {
        if (ADHardwareVoice* h = maSets[set].aChannels[c].pHardware) h->pVoice->SetState(platform::SoundVoiceState::kPlay);
    }
}

void ADVoiceImp::StopSet(uint32_t set) {
    for (uint32_t c = 0; c < muiChannels; ++c) {
        if (ADHardwareVoice* h = maSets[set].aChannels[c].pHardware) h->pVoice->StopNow();
    }
}

// A buffer that is done does not yet count as free: UpdateBuffersState first adds its samples to
// the play cursor and then frees it. Both channels must agree, or a stereo pair could be refilled
// out of step.
bool ADVoiceImp::BufferFreeOnAllChannels(uint32_t set, uint32_t buf) const {
    for (uint32_t c = 0; c < muiChannels; ++c) {
        if (GetBufferStatus(set, c, buf) != platform::kWaveBuffer_Free) return false;
    }
    return true;
}

// Queues the sample on one buffer of each channel without starting the voice. The buffer points
// straight at the sample's memory, so the sample must outlive playback; SwitchSample's delayed
// release takes care of that.
void ADVoiceImp::SubmitBuffer(uint32_t set, uint32_t buffer, const RZAudioSample* sample, bool loop) {
    for (uint32_t c = 0; c < muiChannels; ++c) {
        ChannelVoiceInfos& ch = maSets[set].aChannels[c];
        if (!ch.pHardware) continue;
        BufferInfos& b = ch.aBuffers[buffer];
        platform::SoundInitializeWaveBuffer(&b.wave);
        b.wave.data = sample->GetChannelData(c);
        // A channel without data gets length 0.
        b.wave.sampleLength = b.wave.data ? SampleLength(sample) : 0;
        b.wave.loop = loop;
        const ADDspAdpcmHeader& h = sample->GetAdpcmHeader(c);
        b.context = {h.uiPredScale, h.iHist1, h.iHist2};
        // The wave buffer keeps a pointer to the decoder context, which is why the context is
        // stored beside it in BufferInfos and not on the stack.
        b.wave.adpcmContext = &b.context;
        platform::SoundAdpcmParam p;
        for (int i = 0; i < 16; ++i) p.coefs[i] = h.aiCoefs[i];
        ch.pHardware->pVoice->SetAdpcmParam(p);
        ch.pHardware->pVoice->SetSampleRate(h.uiSampleRate);
        ch.pHardware->pVoice->AppendWaveBuffer(&b.wave);
    }
}

// HandleAudioFrame treats length 0 as "no buffer that could end", so a sample that ended before a
// silence cannot signal its end again.
void ADVoiceImp::CleanBuffersState() {
    for (VarVoiceInfos& s : maSets) {
        for (ChannelVoiceInfos& c : s.aChannels) {
            for (BufferInfos& b : c.aBuffers) b.wave.sampleLength = 0;
        }
    }
}

// Returns the index of the audible set, not of a buffer in it. Without a second set it is 0.
uint32_t ADVoiceImp::GetCurrentPlayingBuffer() const { return muiSetCount == 1 ? 0 : muiCurrentSet; }

bool ADVoiceImp::AllBufsAreEmpty() const {
    for (uint32_t c = 0; c < muiChannels; ++c) {
        for (uint32_t b = 0; b < 3; ++b) {
            if (GetBufferStatus(0, c, b) != platform::kWaveBuffer_Free) return false;
        }
    }
    return true;
}

void ADVoiceImp::Set2DVoiceParams(uint32_t channel, float left, float right) {
    if (muiChannels == 1 && GetOutputMode() > 1) {
        // A mono voice sounds from both sides, so each gets 0.707 of the gain: 0.707 squared twice
        // is about 1, which keeps the power. With mono output there is nothing to share out.
        left *= 0.707f;
        right *= 0.707f;
    }
    // Both sets get the gains, so the set that starts next already has the right level when the
    // audio frame switches to it.
    for (VarVoiceInfos& s : maSets) {
        if (ADHardwareVoice* h = s.aChannels[channel & 1].pHardware) h->pVoice->SetMixParam({left, right, 0.0f, 0.0f});
    }
}

void ADVoiceImp::Set3DVoiceParams(uint32_t channel, float volume, float gains[4]) {
    float g[4];
    // The volume goes through the loudness curve before the downmix, so the speakers are added up
    // as gains and not as volumes.
    for (int i = 0; i < 4; ++i) g[i] = ADVoiceGain(gains[i] * volume);
    AutoDownmixFromSurround(g);
    for (VarVoiceInfos& s : maSets) {
        if (ADHardwareVoice* h = s.aChannels[channel & 1].pHardware) h->pVoice->SetMixParam({g[0], g[1], g[2], g[3]});
    }
}

// Bypasses the curve and the volume product. The value lasts until SetVolume next finds a change
// and writes its own.
void ADVoiceImp::ForceSetVolume(float v) {
    for (ChannelVoiceInfos& c : maSets[0].aChannels) {
        if (c.pHardware) c.pHardware->pVoice->SetMixParam({v, v, 0.0f, 0.0f});
    }
}

// The first clearly audible gains (0.05 or more on a side, past the start of a fade-in) a voice
// on the platform mixer gets, once per voice.
void ADVoiceImp::LogFirstLevel(float left, float right) {
    if (mbLevelLogged || miBusSlot < 0 || (left < 0.05f && right < 0.05f)) return;
    mbLevelLogged = true;
    VK_LOG("voice", "cue %u track %u sounds: level %.3f left, %.3f right", mpCue ? mpCue->GetHandle() : 0u,
           unsigned(muiTrackIndex), double(left), double(right));
}

void ADVoiceImp::SetVolume() {
    if (meState == kVoiceState_SilenceWait) return;
    if (!mpCue) {
        // A fed voice of a ducking category ducks for this frame while it sounds.
        if (mpOwnCategory && mpOwnCategory->MayDuckACategory() && meState != kVoiceState_Virtual &&
            meState != kVoiceState_Prepared && meState != kVoiceState_Idle && meState != kVoiceState_Finished)
            mpOwnCategory->SetDuckingVoicePlaying(true);
        return;
    }
    // A placed mono voice follows its cue's spread over the speakers.
    const bool spread = (muiFlags & kFlag_Positioned) && muiChannels == 1;
    // The cue's spread can move between speakers while the total volume stays the same, so it is
    // watched by its own counter.
    const bool respread = spread && mpCue->GetChannelCounter() != muiSeenCueCounters[0];
    // UpdateTotalVolume stands on the left so that it runs even when the spread alone has changed;
    // otherwise mfVolume would be stale below.
    if (!UpdateTotalVolume() && !respread) return;
    muiSeenCueCounters[0] = mpCue->GetChannelCounter();
    if (spread) {
        const float* cv = mpCue->GetChannelVolumes();
        float g[4] = {cv[0], cv[1], cv[3], cv[4]};
        Set3DVoiceParams(0, mfVolume, g);
        LogFirstLevel(ADVoiceGain(g[0] * mfVolume), ADVoiceGain(g[1] * mfVolume));
        return;
    }
    const float v = ADVoiceGain(mfVolume);
    LogFirstLevel(v, v);
    if (muiChannels == 2) {
        // Stereo channels go to one side each; a mono voice sends the same gain to both.
        Set2DVoiceParams(0, v, 0.0f);
        Set2DVoiceParams(1, 0.0f, v);
    } else {
        Set2DVoiceParams(0, v, v);
    }
}

// Applies to voices that have a resource sample and no movie.
void ADVoiceImp::SetPitch() {
    if (meState == kVoiceState_SilenceWait || !SPIsResource(mCurrent) || mhMovie != kInvalidMovieHandle) return;
    // The cue's own pitch and Doppler shift ride on top of the voice's.
    const bool cuePitch = mpCue && mpCue->GetPitchCounter() != muiSeenCueCounters[1];
    // The left side must run in any case, because it refreshes mfFrequency, which the ratio below
    // uses when the cue alone has changed.
    if (!UpdatePerceivedFrequency(muiSampleRate) && !cuePitch) return;
    // Cue pitches are octaves and are added before exp2, while Doppler is a fraction of the rate:
    // 0.05 alone gives 1.05.
    const float cueRatio = mpCue ? std::exp2(mpCue->GetAPIPitch() + mpCue->GetRPCPitch()) * (1.0f + mpCue->GetDopplerShift()) : 1.0f;
    if (mpCue) muiSeenCueCounters[1] = mpCue->GetPitchCounter();
    // At 32,000 Hz, a voice pitch of -1 octave gives 16,000; a cue pitch of +0.5 raises that to
    // about 22,627, a ratio of 0.707. An unknown rate plays at 1.
    const float ratio = muiSampleRate ? ADVoiceClampRatio(mfFrequency * cueRatio / float(muiSampleRate)) : 1.0f;
    for (VarVoiceInfos& s : maSets) {
        for (ChannelVoiceInfos& c : s.aChannels) {
            if (c.pHardware) c.pHardware->pVoice->SetPitch(ratio);
        }
    }
}

// Starts the audible set. States that already sound, wait in silence, are virtual or have ended
// are left alone, so a repeated call does nothing.
void ADVoiceImp::Play() {
    switch (meState) {
    case kVoiceState_Playing:
    case kVoiceState_PlayingNextHeader:
    case kVoiceState_SilenceWait:
    case kVoiceState_Virtual:
    case kVoiceState_Finished:
    case kVoiceState_Released: return;
    default: break;
    }
    for (VarVoiceInfos& s : maSets) {
        for (ChannelVoiceInfos& c : s.aChannels) {
            // A nonzero position belongs to earlier playback. The flag makes UpdatePlayCursor
            // ignore positions until HandleAudioFrame has answered with kFrame_AckRestart and
            // Update has cleared both.
            if (c.pHardware && c.pHardware->pVoice->GetPlayPosition() != 0) muiBufferFlags |= kBuf_Restarted;
        }
    }
    StartSet(GetCurrentPlayingBuffer());
    // A stream's audible set announces the subtitle its entry carries.
    if (IsStreamed()) AnnounceSetSubtitles(GetCurrentPlayingBuffer(), true);
    VK_LOG("voice", "voice %p plays (set %u, %u channel(s))", static_cast<void*>(this), GetCurrentPlayingBuffer(),
           unsigned(muiChannels));
    // The last-sample state is kept, because Update_Static relies on it to stop the voice once its
    // buffers run out.
    if (meState != kVoiceState_LastSample) meState = kVoiceState_Playing;
}

bool ADVoiceImp::Pause(bool pause) {
    const uint32_t audible = GetCurrentPlayingBuffer();
    // Looks at the state saved by an earlier pause and serves the resume branch; the pause branch
    // works it out again after saving the present state.
    const bool sounding = meSavedState == kVoiceState_Playing || meSavedState == kVoiceState_PlayingNextHeader ||
                          meSavedState == kVoiceState_LastSample;
    if (pause) {
        switch (meState) {
        case kVoiceState_StreamOpenPrepare:
        case kVoiceState_StreamFillPrepare:
        case kVoiceState_StreamOpenPlay:
        case kVoiceState_StreamFillPlay:
        case kVoiceState_Playing:
        case kVoiceState_PlayingNextHeader:
        case kVoiceState_SilenceWait:
        case kVoiceState_LastSample: {
            // An already paused voice does not get here, so a second pause cannot overwrite the
            // saved state with kVoiceState_Paused.
            meSavedState = meState;
            meState = kVoiceState_Paused;
            const bool s = meSavedState == kVoiceState_Playing || meSavedState == kVoiceState_PlayingNextHeader ||
                           meSavedState == kVoiceState_LastSample;
            if (s) {
                for (uint32_t c = 0; c < muiChannels; ++c) {
                    if (ADHardwareVoice* h = maSets[audible].aChannels[c].pHardware) h->pVoice->SetState(platform::SoundVoiceState::kPause);
                }
            }
            VK_LOG("voice", "voice %p paused", static_cast<void*>(this));
            break;
        }
        default: break;
        }
    } else if (meState == kVoiceState_Paused) {
        // A voice paused while waiting in silence or for its stream was not sounding, so its set
        // is not started; restoring the state is enough.
        if (sounding) StartSet(audible);
        meState = meSavedState;
        meSavedState = kVoiceState_Idle;
        VK_LOG("voice", "voice %p resumed", static_cast<void*>(this));
    }
    return true;
}

// Ends in the idle state, which PlayEvent accepts again, whereas Finish makes the voice refuse
// further events.
void ADVoiceImp::Stop() {
    if (meState == kVoiceState_Idle || meState == kVoiceState_Finished || meState == kVoiceState_Released) return;
    Free(kVoiceState_Idle);
}

void ADVoiceImp::Finish(ADVoiceState_e s) {
    // A finished voice may still move on to released, but not the other way round.
    if (meState == kVoiceState_Released || (meState == kVoiceState_Finished && s != kVoiceState_Released)) return;
    Free(s);
}

// Gives up the hardware and bus slot and enters the given state. The chain mCurrent, mNext and
// mFollowing stays, which lets a voice turned virtual be rebuilt by InitBuffer.
void ADVoiceImp::Free(ADVoiceState_e s) {
    for (VarVoiceInfos& set : maSets) {
        for (ChannelVoiceInfos& c : set.aChannels) {
            if (ADHardwareVoice* h = c.pHardware) {
                h->pVoice->StopNow();
                // Hardware voices are reused by others, so pitch, volume, format and mix go back
                // to their defaults before the pointer is dropped.
                h->pVoice->SetPitch(1.0f);
                h->pVoice->SetVolume(1.0f);
                if (h->uiFlags & ADHardwareVoice::kFlag_Pcm) {
                    h->pVoice->SetChannelCount(1);
                    h->pVoice->SetSampleFormat(platform::SoundSampleFormat::kDspAdpcm);
                }
                h->pVoice->SetMixParam({1.0f, 1.0f, 0.0f, 0.0f});
                h->uiFlags = 0;
                c.pHardware = nullptr;
            }
            // Freed here so that the next UpdatePlayCursor does not count buffers that were cut
            // off as played.
            for (BufferInfos& b : c.aBuffers) b.wave.status.store(platform::kWaveBuffer_Free);
        }
    }
    // Comes after the voices have stopped, since a buffer may still have been reading this
    // sample's data.
    DropRef(mDelayedRelease);
    if (miBusSlot >= 0) {
        ADVoiceMgr* mgr = gpVoiceMgrPtr;
        if (mgr) mgr->RemoveVoiceFromHardwareBus(uint32_t(miBusSlot), static_cast<ADVoice*>(this));
        // Marks the voice as off the bus, so another Free does not remove it twice and
        // CreateAndFillBuffer knows it must ask for a slot.
        miBusSlot = -1;
    }
    if (IsStreamed()) {
        FreeExtraHeader();
        ReleaseSetSubtitles(0);
        ReleaseSetSubtitles(1);
    }
    VK_LOG("voice", "voice %p freed: state %#x", static_cast<void*>(this), unsigned(s));
    meState = s;
    if (s == kVoiceState_Released) SetOwner(nullptr);
    muiLastPosition = 0;
}

// Queues the current sample's length for UpdatePlayCursor, where 0 marks an empty place. With a
// current length of 1000, a following sample of 800 goes to the first pending place and moves up
// when the cursor passes 1000.
void ADVoiceImp::UpdateSoundLength() {
    uint32_t len = 0;
    if (const RZAudioSample* s = SPResource(mCurrent)) len = SampleLength(s);
    else return;
    if (muiCurrentLength == 0) {
        muiCurrentLength = len;
        return;
    }
    for (uint32_t& p : mauiPendingLengths) {
        if (p == 0) {
            p = len;
            return;
        }
    }
}

// Moves the chain on by one: current to delayed release, next to current, following to next. The
// references move with the pointers, so the emptied places are reset without a release.
void ADVoiceImp::SwitchSample() {
    if (SPIsResource(mCurrent)) {
        DropRef(mDelayedRelease);
        mDelayedRelease = mCurrent;
        // The mixer may still be reading the old sample, so its reference is held until a later
        // frame, when Update drops it.
        muiDelayedReleaseFrame = uiRenderCount + 1;
    }
    mCurrent = mNext;
    mNext = SamplePtr();
    muiFlags &= ~kFlag_ForcedChange;
    const bool repeats = muiRepeats != 0;
    if (!SPIsNull(mCurrent) || repeats) {
        // Applies to two-set static voices, once the audio frame has started the other set or when
        // the chain has reached a silence.
        if (!IsStreamed() && muiSetCount == 2 && ((muiFrameFlags.load() & kFrame_SetsSwitched) || SPIsSilence(mCurrent))) {
            ClearFrameFlag(kFrame_SetsSwitched);
            // The old set is not stopped here: its last samples (less than a frame, which the
            // new set's start delay waits for) may still be sounding, and its queue stops it by
            // itself. A forced change stopped it already.
            if (muiFlags & kFlag_Variation) {
                // The set index follows the switch the audio frame has made. For a silence no
                // other set was started, so the index stays and the set is started again when a
                // sample follows.
                if (SPIsResource(mCurrent)) muiCurrentSet ^= 1;
                else muiBufferFlags |= kBuf_RestartAfterSilence;
            }
            muiBufferFlags &= ~kBuf_NextQueued;
        }
        if (repeats) {
            // While repeats remain, mNext stays empty and the flag is raised; SetNextSample
            // supplies the sample, clears the flag and counts the repeat down.
            muiFlags |= kFlag_Repeat;
        } else {
            mNext = mFollowing;
            mFollowing = SamplePtr();
        }
        if (SPIsResource(mCurrent)) UpdateSoundLength();
    }
    VK_LOG("voice", "voice %p switched sample: set %u", static_cast<void*>(this), unsigned(muiCurrentSet));
    // A one-set voice is on its last sample as soon as nothing follows; a two-set voice gets there
    // when its current sample is gone.
    if ((SPIsNull(mCurrent) && !repeats) || (muiSetCount == 1 && SPIsNull(mNext) && !repeats)) meState = kVoiceState_LastSample;
}

// Takes a snapshot of the buffer states, then adds up the samples of finished buffers and frees
// them. The change from done to free is also what stops a buffer from being counted twice.
void ADVoiceImp::UpdateBuffersState(ADVoiceBuffersStatusBackup& backup, uint32_t& doneSamples) {
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t b = 0; b < 3; ++b) backup.auiStatus[s][c][b] = GetBufferStatus(s, c, b);
        }
    }
    doneSamples = 0;
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t b = 0; b < 3; ++b) {
            if (backup.auiStatus[s][0][b] != platform::kWaveBuffer_Done) continue;
            // A stereo buffer waits until both channels are done, so the pair is freed together.
            if (muiChannels == 2 && backup.auiStatus[s][1][b] != platform::kWaveBuffer_Done) continue;
            // Counted once for both channels (the channels play in step).
            doneSamples += maSets[s].aChannels[0].aBuffers[b].wave.sampleLength;
            for (uint32_t c = 0; c < muiChannels; ++c) maSets[s].aChannels[c].aBuffers[b].wave.status.store(platform::kWaveBuffer_Free);
        }
    }
}

// Works out how many samples were played since the last call. Say a 1000-sample buffer was last
// seen at 900 and is now done: this call adds 1000 - 900 = 100 and sets the position to 0. If the
// next call reads 260 in the new buffer, it adds 260.
void ADVoiceImp::UpdatePlayCursor() {
    // After a restart the hardware position may still be the old one, so nothing is counted until
    // the audio frame has acknowledged it.
    if (muiBufferFlags & kBuf_Restarted) return;
    uint32_t pos = 0;
    if (ADHardwareVoice* h = maSets[muiCursorSet].aChannels[0].pHardware) pos = h->pVoice->GetPlayPosition();
    ADVoiceBuffersStatusBackup backup;
    uint32_t done = 0;
    UpdateBuffersState(backup, done);
    uint32_t consumed = 0;
    if (done) {
        consumed = muiLastPosition;
        muiLastPosition = 0;
    }
    bool playing = false;
    if (GetBufferStatus(muiCursorSet, 0, muiCursorBuffer) == platform::kWaveBuffer_Playing) {
        playing = true;
        muiBufferFlags &= ~kBuf_CursorMoved;
    } else {
        for (uint32_t s = 0; s < 2 && !playing; ++s) {
            for (uint32_t b = 0; b < 3 && !playing; ++b) {
                if (GetBufferStatus(s, 0, b) == platform::kWaveBuffer_Playing) {
                    muiCursorSet = s;
                    muiCursorBuffer = b;
                    playing = true;
                    muiBufferFlags |= kBuf_CursorMoved;
                }
            }
        }
    }
    // pos was read before the cursor moved and may belong to the previous buffer, so the new one
    // starts from 0 and is measured at the next call.
    const uint32_t newPos = (!playing || (muiBufferFlags & kBuf_CursorMoved)) ? 0 : pos;
    const int64_t advance = int64_t(newPos) + (done ? int64_t(done) - int64_t(consumed) : 0) - int64_t(muiLastPosition);
    muiLastPosition = newPos;
    miPlayedInCurrent += int32_t(advance);
    muiPlayed += uint64_t(std::max<int64_t>(advance, 0));
    // Passes sample borders, several at once if need be. With lengths 1000 and 800 and 1100
    // samples played, the start moves to 1000, the current length becomes 800 and 100 samples lie
    // in the new sample. An empty queue gives length 0 and ends the loop.
    while (muiCurrentLength && muiPlayed - muiStart > muiCurrentLength) {
        miPlayedInCurrent -= int32_t(muiCurrentLength);
        muiStart += muiCurrentLength;
        muiCurrentLength = mauiPendingLengths[0];
        mauiPendingLengths[0] = mauiPendingLengths[1];
        mauiPendingLengths[1] = mauiPendingLengths[2];
        mauiPendingLengths[2] = 0;
    }
}

void ADVoiceImp::Update(float dt) {
    // These states return before the lock, so a delayed release also waits until the voice leaves
    // them.
    if (meState == kVoiceState_Prepared || meState == kVoiceState_Paused || meState == kVoiceState_Movie) return;
    Lock();
    if (!SPIsNull(mDelayedRelease) && uiRenderCount >= muiDelayedReleaseFrame) DropRef(mDelayedRelease);
    if (meState != kVoiceState_SilenceWait) {
        SetVolume();
        SetPitch();
    }
    if (!IsStreamed() && !(muiFlags & kFlag_Indirect)) Update_Static(dt);
    if (muiFlags & kFlag_Indirect) Update_Indirect(dt);
    if (muiFlags & kFlag_Stream) Update_Stream(dt);
    if (muiFlags & kFlag_MultiStream) Update_MultiStreams(dt);
    // Cleared after the update, so the cursor has skipped this frame and measures again from the
    // next one.
    if (muiFrameFlags.load() & kFrame_AckRestart) {
        muiBufferFlags &= ~kBuf_Restarted;
        ClearFrameFlag(kFrame_AckRestart);
    }
    Unlock();
}

// Frame step of a static voice: count down a silence, move the cursor, switch samples when the
// audio frame says so, then prepare the next buffer. The order matters, since the later steps look
// at buffers the cursor step has freed.
void ADVoiceImp::Update_Static(float dt) {
    if (meState == kVoiceState_Finished || meState == kVoiceState_Released || meState == kVoiceState_Idle ||
        meState == kVoiceState_Virtual)
        return;
    if (meState == kVoiceState_SilenceWait) {
        mfSilenceRemaining -= dt;
        if (mfSilenceRemaining <= 0.0f) {
            SwitchSample();
            if (meState == kVoiceState_LastSample && SPIsNull(mCurrent)) {
                Stop();
                return;
            }
            if (SPIsSilence(mCurrent)) {
                // Added instead of assigned, so the overshoot is kept: with 0.5 s and -0.01 s
                // left, the next silence lasts 0.49 s and repeated silences stay in time.
                mfSilenceRemaining += mfSilenceDuration;
                meState = kVoiceState_SilenceWait;
            } else if (const RZAudioSample* s = SPResource(mCurrent)) {
                AnnounceNextSample();
                const bool last = meState == kVoiceState_LastSample;
                // Set before SetPitch below, which does nothing while the state is still the
                // silence wait.
                meState = last ? kVoiceState_LastSample : kVoiceState_Playing;
                SubmitBuffer(muiCurrentSet, muiWaveIndex, s, false);
                // The switch has just been made; a leftover flag would make the code below switch
                // a second time.
                ClearFrameFlag(kFrame_SampleEnded);
                StartSet(muiCurrentSet);
                // The pitch counter may not have changed during the silence, so the stamp forces
                // the ratio to be sent.
                miPitchStamp = -1;
                SetPitch();
            }
        }
    }
    // Turns finished buffers into free ones, which the end test and both buffer-filling methods
    // below wait for.
    UpdatePlayCursor();
    if (muiFrameFlags.load() & kFrame_SampleEnded) {
        SwitchSample();
        AnnounceNextSample();
        // Cleared after the switch: while the flag is up, HandleAudioFrame returns early and does
        // not act on a half-changed chain.
        ClearFrameFlag(kFrame_SampleEnded);
        if (SPIsSilence(mCurrent)) {
            mfSilenceRemaining = mfSilenceDuration;
            meState = kVoiceState_SilenceWait;
            CleanBuffersState();
        }
    }
    if (meState == kVoiceState_SilenceWait) return;
    if (meState == kVoiceState_LastSample) {
        const uint32_t set = muiCurrentSet;
        // The last sample is over when buffers 0 and 1 of the current set have both run out on
        // every channel.
        if (BufferFreeOnAllChannels(set, 0) && BufferFreeOnAllChannels(set, 1)) Stop();
        return;
    }
    if (SPIsResource(mCurrent)) {
        if (muiFlags & kFlag_Variation) UpdateNextVarBuf_Static();
        else UpdateNextSubBuf_Static();
        if (muiBufferFlags & kBuf_RestartAfterSilence) {
            muiBufferFlags &= ~kBuf_RestartAfterSilence;
            StartSet(muiCurrentSet);
        }
    }
}

// Keeps one set sounding by alternating two buffers. While A plays on buffer 0, B is queued on 1;
// once 0 is free, the chain moves to B, the index becomes 1 and C goes to 0. The mixer passes from
// one queued buffer to the next by itself, so no start is needed.
void ADVoiceImp::UpdateNextSubBuf_Static() {
    if ((muiBufferFlags & kBuf_NextQueued) && BufferFreeOnAllChannels(muiCurrentSet, muiWaveIndex)) {
        SwitchSample();
        AnnounceNextSample();
        if (SPIsResource(mNext) || SPIsResource(mCurrent)) muiWaveIndex ^= 1;
        muiBufferFlags &= ~kBuf_NextQueued;
    }
    if (const RZAudioSample* n = SPResource(mNext)) {
        const uint32_t other = muiWaveIndex ^ 1;
        if (!(muiBufferFlags & kBuf_NextQueued) && BufferFreeOnAllChannels(muiCurrentSet, other)) {
            muiBufferFlags |= kBuf_NextQueued;
            SubmitBuffer(muiCurrentSet, other, n, false);
            VK_LOG("voice", "voice %p queued the next sample on buffer %u", static_cast<void*>(this), other);
        }
    }
}

void ADVoiceImp::UpdateNextVarBuf_Static() {
    if (muiBufferFlags & kBuf_NextQueued) return;
    // With two sets the next sample goes to the silent one; with one set it must wait until that
    // set has played out.
    const uint32_t recv = muiSetCount == 2 ? (muiCurrentSet ^ 1) : muiCurrentSet;
    for (uint32_t c = 0; c < muiChannels; ++c) {
        const uint8_t st = GetBufferStatus(recv, c, muiWaveIndex);
        if (st == platform::kWaveBuffer_Queued || st == platform::kWaveBuffer_Playing) return;
    }
    // Getting here with one set means its buffer has run out, so the end is signalled here;
    // HandleAudioFrame skips such voices.
    if (muiSetCount == 1) SetFrameFlag(kFrame_SampleEnded);
    if (const RZAudioSample* n = SPResource(mNext)) {
        // Blocks further loading until SwitchSample clears it. The set is filled but not started:
        // HandleAudioFrame does that at the right moment.
        if (muiSetCount == 2) muiBufferFlags |= kBuf_NextQueued;
        SubmitBuffer(recv, muiWaveIndex, n, false);
        VK_LOG("voice", "voice %p loaded the next sample on set %u", static_cast<void*>(this), recv);
    }
}

// Watches the sounding set and starts the other one on time. It does not move the sample chain; it
// raises flags, and the next Update makes the switch.
void ADVoiceImp::HandleAudioFrame() {
    // Stands before the early returns so that one-set voices get their acknowledgement as well.
    if (muiBufferFlags & kBuf_Restarted) SetFrameFlag(kFrame_AckRestart);
    if (!IsStreamed() && muiSetCount != 2) return;
    if (meState != kVoiceState_Playing && meState != kVoiceState_PlayingNextHeader && meState != kVoiceState_LastSample)
        return;
    // An earlier end or switch has not been taken up by Update yet; acting again would lose one of
    // them.
    if (muiFrameFlags.load() & (kFrame_SampleEnded | kFrame_SetsSwitched)) return;
    // If the lock is taken, this frame is skipped instead of holding up the audio.
    if (!TryLock()) return;
    const uint32_t g = GetCurrentPlayingBuffer(), h = muiStreamToggle;
    const uint32_t recv = muiSetCount == 2 ? g ^ 1 : 0;
    const uint8_t nextStatus = GetBufferStatus(recv, 0, IsStreamed() ? 1 - h : 0);
    const uint8_t curStatus = GetBufferStatus(g, 0, h);
    if (IsStreamed() && curStatus == platform::kWaveBuffer_Done && !(muiFrameFlags.load() & kFrame_StreamBufferDone)) {
        muiStreamToggle ^= 1;
        SetFrameFlag(kFrame_StreamBufferDone);
        if (muiSetCount == 1) {
            Unlock();
            return;
        }
    }
    // Goes on when the next sample is queued or when there is none to wait for. A real sample that
    // is not queued yet leaves the old set playing on.
    if (nextStatus == platform::kWaveBuffer_Queued || SPIsNull(mNext) || SPIsSilence(mNext)) {
        const uint32_t end = maSets[g].aChannels[0].aBuffers[h].wave.sampleLength;
        ADHardwareVoice* hw = maSets[g].aChannels[0].pHardware;
        const uint32_t pos = hw ? hw->pVoice->GetPlayPosition() : 0;
        const bool forced = (muiFlags & kFlag_ForcedChange) != 0;
        // A buffer that ended on the frame's last sample counts as ending with nothing left. What
        // is left is counted in output samples (the sample's rate and pitch set how long its
        // remaining samples sound).
        const uint32_t leftSource = curStatus == platform::kWaveBuffer_Done ? 0 : end >= pos ? end - pos : 0;
        const uint32_t left = leftSource && hw ? hw->pVoice->GetOutputSamplesFor(leftSource) : leftSource;
        // With end 1000 and position 940, 60 source samples are left. If they sound for 90 output
        // samples and a frame is longer than that, the sample ends within this frame and the new
        // set is started with a delay of 90.
        const bool ending = end != 0 && curStatus != platform::kWaveBuffer_Queued && left < platform::kSoundFrameSamples;
        if (forced || ending) {
            if (!IsStreamed()) SetFrameFlag(kFrame_SampleEnded);
            if (forced) StopSet(g);
            if (nextStatus == platform::kWaveBuffer_Queued) {
                // The new set starts where the old one's last samples end.
                const uint32_t delay = forced ? 0 : left;
                for (uint32_t c = 0; c < muiChannels; ++c) {
                    if (ADHardwareVoice* r = maSets[recv].aChannels[c].pHardware) r->pVoice->SetStartDelay(delay);
                }
                StartSet(recv);
                // Tells SwitchSample that the other set is sounding, so that it changes
                // muiCurrentSet to match.
                SetFrameFlag(kFrame_SetsSwitched);
                if (IsStreamed()) muiStreamToggle ^= 1;
            }
        }
    }
    Unlock();
}

// Acquires hardware for the voice and submits the sample without starting it; Play does that.
// Returns 1 on success. On failure it returns 0, with a static voice finished and its hardware
// given back.
int ADVoiceImp::CreateAndFillBuffer(SamplePtr sample) {
    if (muiFlags & kFlag_Indirect) return CreateAndFillBuffer_Indirect(sample);
    if (muiFlags & kFlag_Stream) return CreateAndFillBuffer_Stream(sample);
    if (muiFlags & kFlag_MultiStream) return CreateAndFillBuffer_MultiStreams(sample);
    ADVoiceMgr* mgr = gpVoiceMgrPtr;
    const RZAudioSample* res = SPResource(sample);
    uint32_t channels = res && res->GetChannelCount() == 2 ? 2 : 1;
    const ADCue* cue = mpCue;
    // The second set is needed for variation voices, and not once the cue has finished.
    const bool twoSets = (muiFlags & kFlag_Variation) && (!cue || cue->GetState() != kCueState_Finished);
    if (twoSets) muiBufferFlags |= kBuf_TwoSets;
    muiSetCount = twoSets ? 2 : 1;
    muiChannels = uint8_t(channels);
    // Stereo voices are not spread over the speakers, so SetVolume takes its plain left and right
    // path for them.
    if (channels > 1) muiFlags &= ~kFlag_Positioned;
    // A stereo variation voice needs 2 * 2 = 4 hardware voices.
    const uint32_t needed = muiSetCount * channels;
    bool ok = mgr != nullptr && !IsStreamed() && !(muiFlags & kFlag_Indirect);
    // A voice that already has a slot keeps its hardware voices.
    if (ok && miBusSlot < 0) {
        const int32_t slot = mgr->AddVoiceToHardwareBus(static_cast<ADVoice*>(this), needed);
        ok = slot >= 0;
        if (ok) {
            uint32_t start = 0;
            for (uint32_t s = 0; s < muiSetCount; ++s) {
                for (uint32_t c = 0; c < channels; ++c) maSets[s].aChannels[c].pHardware = mgr->AcquireHardwareVoice(start);
            }
        }
    }
    if (ok) {
        muiCurrentSet = 0;
        if (res) muiSampleRate = res->GetAdpcmHeader(0).uiSampleRate;
        if (!res) {
            // A silence has nothing to submit; the flag makes Update_Static start the set when a
            // sample has arrived.
            muiBufferFlags |= kBuf_RestartAfterSilence;
        } else if (!(muiFrameFlags.load() & kFrame_SampleEnded)) {
            SubmitBuffer(muiCurrentSet, muiWaveIndex, res, false);
            if (SPIsNull(mNext)) meState = kVoiceState_LastSample;
        }
        miPlayedInCurrent = 0;
        // Forces the next two calls to write gains and pitch, as the acquired voices do not carry
        // this voice's values yet.
        miVolumeStamp = miPitchStamp = -1;
        SetVolume();
        SetPitch();
        VK_LOG("voice", "voice %p on bus slot %d: %u set(s) x %u channel(s)", static_cast<void*>(this), miBusSlot,
               unsigned(muiSetCount), channels);
        return 1;
    }
    if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
    return 0;
}

// The state alone is not enough: in the last-sample state the final buffer may still be sounding.
bool ADVoiceImp::EndOfSound() const {
    return (meState == kVoiceState_LastSample || meState == kVoiceState_Finished || meState == kVoiceState_Released) &&
           AllBufsAreEmpty();
}

// Replaces what comes next, or with immediate what is sounding now. A null sample puts nothing in
// its place, so the chain runs out.
void ADVoiceImp::ForceChangeSample(RZAudioSample* sample, bool immediate) {
    if (meState == kVoiceState_Idle || meState == kVoiceState_Finished || meState == kVoiceState_Released) return;
    if (sample && (SPIsNull(mCurrent) || mCurrent.p == sample)) return;
    // Without immediate there must be a queued sample to replace.
    if (SPIsNull(mNext) && SPIsNull(mFollowing) && !immediate) return;
    if (IsStreamed()) return;  // stream voices: with the streaming of voices
    // Keeps HandleAudioFrame from starting a set that is being refilled here.
    Lock();
    muiRepeats = 0;
    muiFlags &= ~kFlag_Repeat;
    const uint32_t audible = GetCurrentPlayingBuffer();
    const uint32_t recv = muiSetCount == 2 ? audible ^ 1 : audible;
    auto clear = [&](uint32_t set) {
        StopSet(set);
        for (uint32_t c = 0; c < muiChannels; ++c) {
            for (uint32_t b = 0; b < 2; ++b) maSets[set].aChannels[c].aBuffers[b].wave.status.store(platform::kWaveBuffer_Free);
        }
        muiLastPosition = 0;
    };
    // The receiving set is emptied in either case, since it may hold the sample that is being
    // replaced.
    if (recv != audible) clear(recv);
    if (immediate) clear(audible);
    if (sample) {
        SubmitBuffer(recv, muiWaveIndex, sample, false);
        // Keeps the next Update from loading another sample over this one.
        muiBufferFlags |= kBuf_NextQueued;
        if (immediate) StartSet(recv == audible ? audible : recv);
    }
    // HandleAudioFrame then ends the old set without waiting for its last samples; SwitchSample
    // takes the flag off again.
    if (immediate) muiFlags |= kFlag_ForcedChange;
    if (!SPIsNull(mNext) || !SPIsNull(mFollowing)) {
        DropRef(mNext);
        mNext = sample ? SPOf(sample) : SamplePtr();
        TakeRef(mNext);
        DropRef(mFollowing);
    }
    VK_LOG("voice", "voice %p forced sample change%s", static_cast<void*>(this), immediate ? " (immediate)" : "");
    Unlock();
}

// ---- public layer ----

ADVoice::ADVoice(ADVoiceType_e type, ADCue* cue, uint32_t trackIndex, uint32_t streamIndex, uint32_t priority,
                 bool positioned, uint32_t voiceParameter, float silenceDuration, MovieHandle movie) {
    mhMovie = movie;
    muiStreamIndex = streamIndex;
    mpCue = cue;
    muiTrackIndex = trackIndex;
    muiPriority = priority;
    mfSilenceDuration = silenceDuration;
    // A type matching none of these three leaves the flags clear, and that is what makes a voice
    // static.
    if (type == kVoiceType_Stream) muiFlags |= kFlag_Stream;
    if (type == kVoiceType_MultiStream) muiFlags |= kFlag_MultiStream;
    if (type == kVoiceType_Indirect) muiFlags |= kFlag_Indirect;
    if (positioned) muiFlags |= kFlag_Positioned;
    if (voiceParameter != ~0u) {
        if (voiceParameter & 0x80000000u) muiFlags |= 0x20000000u;
        // ~0u means no parameter. Otherwise 0x10000000 marks it as present, its low two bits move
        // to the top and its top bit becomes 0x20000000: 0x80000002 gives 0xB0000000.
        muiFlags |= 0x10000000u | ((voiceParameter & 3u) << 30);
    }
    mhCue = cue ? cue->GetHandle() : kInvalidAudioHandle;
    if (cue && cue->GetSound() && cue->GetSound()->ContainsSubtitle()) muiFlags |= kFlag_Subtitles;
    for (VarVoiceInfos& s : maSets) {
        for (ChannelVoiceInfos& c : s.aChannels) {
            for (BufferInfos& b : c.aBuffers) platform::SoundInitializeWaveBuffer(&b.wave);
        }
    }
}

ADVoice::~ADVoice() {
    DropRef(mCurrent);
    DropRef(mNext);
    DropRef(mFollowing);
    Free(kVoiceState_Finished);
}

// Replaces the sample chain and starts or prepares it. The first sample handed to the hardware is
// toLoad, which is passed separately from the chain.
void ADVoice::PlayEvent(bool finishIfEmpty, bool eventFlag, bool prepareOnly, bool variation, uint32_t eventValue,
                        SamplePtr current, SamplePtr next, SamplePtr following, uint32_t repeats, SamplePtr toLoad) {
    if (meState == kVoiceState_Finished || meState == kVoiceState_Released) return;
    if (finishIfEmpty && SPIsNull(current)) {
        Finish(kVoiceState_Finished);
        return;
    }
    muiRepeats = repeats;
    muiEventValue = eventValue;
    muiFlags = variation ? (muiFlags | kFlag_Variation) : (muiFlags & ~kFlag_Variation);
    muiFlags = eventFlag ? (muiFlags | kFlag_EventFlag) : (muiFlags & ~kFlag_EventFlag);
    DropRef(mCurrent);
    DropRef(mNext);
    DropRef(mFollowing);
    mCurrent = current;
    // For a sample that is merely prepared, the length is queued later by PlayPrepared; doing it
    // here as well would count it twice.
    if (!(prepareOnly && SPIsResource(toLoad))) UpdateSoundLength();
    mNext = next;
    mFollowing = following;
    TakeRef(mCurrent);
    TakeRef(mNext);
    TakeRef(mFollowing);
    if (!finishIfEmpty) {
        CheckForSubtitle(SPResource(mCurrent));
        ++muiSubtitleCounter;
    }
    if (SPIsSilence(mCurrent)) mfSilenceRemaining = mfSilenceDuration;
    // A virtual voice takes the chain but no hardware; SetSilent builds its buffers when it
    // becomes audible.
    if (meState == kVoiceState_Virtual) return;
    // Without its data the sample cannot be submitted, so the voice waits in a state of its own
    // and holds no hardware.
    if (prepareOnly && SPIsResource(toLoad) && !SPResource(toLoad)->IsResLoaded(true)) {
        meState = kVoiceState_WaitSampleLoad;
        return;
    }
    if (!CreateAndFillBuffer(toLoad)) return;
    if (!prepareOnly) {
        // A silence is played by the countdown in Update_Static, so nothing is started here.
        if (SPIsSilence(mCurrent)) meState = kVoiceState_SilenceWait;
        else if (meState == kVoiceState_StreamFillPrepare) meState = kVoiceState_StreamFillPlay;
        else if (meState == kVoiceState_StreamOpenPrepare) meState = kVoiceState_StreamOpenPlay;
        else Play();
    } else if (!finishIfEmpty) {
        meState = kVoiceState_Prepared;
    }
}

void ADVoice::PlayPrepared() {
    if (meState == kVoiceState_Virtual || meState == kVoiceState_Finished || meState == kVoiceState_Released) return;
    if (SPIsResource(mCurrent)) UpdateSoundLength();
    Play();
}

// Silencing a voice on the bus frees its hardware and keeps its samples; making it audible builds
// the buffers again from mCurrent. With force, the buffers are left alone and just the state
// changes.
void ADVoice::SetSilent(bool silent, bool force) {
    if (meState == kVoiceState_Finished || meState == kVoiceState_Released) return;
    if (!silent) muiFlags &= ~kFlag_SilenceRequested;
    // During a silence there is nothing to mute, so the wish is noted in a flag and the countdown
    // goes on.
    if (silent && SPIsSilence(mCurrent)) {
        muiFlags |= kFlag_SilenceRequested;
        return;
    }
    if (!force) {
        if (mhMovie != kInvalidMovieHandle || meState == kVoiceState_Movie) return;
        if (!silent && meState == kVoiceState_Virtual) {
            if (SPIsSilence(mCurrent)) {
                meState = kVoiceState_SilenceWait;
            } else {
                InitBuffer(false);
            }
            return;
        }
        if (silent && meState == kVoiceState_Virtual) return;
        if (silent && miBusSlot >= 0 && !SPIsNull(mCurrent)) {
            Free(kVoiceState_Virtual);
            return;
        }
    }
    if (silent) meState = kVoiceState_Virtual;
}

void ADVoice::InitBuffer(bool prepareOnly) {
    if (SPIsNull(mCurrent)) {
        meState = kVoiceState_Idle;
        return;
    }
    // Remembered now, because CreateAndFillBuffer may already change the state to last sample.
    const bool wasVirtual = meState == kVoiceState_Virtual;
    if (!CreateAndFillBuffer(mCurrent)) {
        if (meState != kVoiceState_Finished && meState != kVoiceState_Released) Finish(kVoiceState_Finished);
        return;
    }
    if (wasVirtual) {
        // The sample was submitted from its beginning, so the play cursor and the queued lengths
        // start over as well.
        muiPlayed = muiStart = 0;
        muiCurrentLength = 0;
        for (uint32_t& p : mauiPendingLengths) p = 0;
        miPlayedInCurrent = 0;
        UpdateSoundLength();
        // Play refuses a virtual voice, so the state must change first; a last-sample state set
        // during the filling is kept.
        if (meState == kVoiceState_Virtual) meState = kVoiceState_Idle;
    }
    if (meState == kVoiceState_Finished) return;
    if (!prepareOnly) {
        if (meState == kVoiceState_StreamOpenPrepare) meState = kVoiceState_StreamOpenPlay;
        else if (meState == kVoiceState_StreamFillPrepare) meState = kVoiceState_StreamFillPlay;
        else if (!IsStreamed()) Play();
    } else if (!IsStreamed()) {
        meState = kVoiceState_Prepared;
    }
}

bool ADVoice::HasResourceToBeDeleted() const {
    // Looks through the three chain places; the sample awaiting its delayed release is not among
    // them.
    for (const SamplePtr* s : {&mCurrent, &mNext, &mFollowing}) {
        if (const RZAudioSample* r = SPResource(*s)) {
            if (r->GetFlags() & 0x10) return true;
        }
    }
    return false;
}

// 48,000 samples at 32,000 Hz give 1.5 s; pitch is not taken into account. Before a length is
// known the sample's own duration is used, and a silence gives 0.
float ADVoice::GetCurrentSampleDuration() const {
    if (muiCurrentLength && muiSampleRate) return float(muiCurrentLength) / float(muiSampleRate);
    if (const RZAudioSample* s = SPResource(mCurrent)) return s->GetDuration();
    return 0.0f;
}
