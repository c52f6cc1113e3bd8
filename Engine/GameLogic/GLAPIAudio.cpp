// Facade table APIAudio: the entry bodies. Calls that change sound are queued for the audio
// update; per-cue setters act at once on a live cue (main thread only: from another thread they
// are queued), getters read the live cue first, then a pending record of the handle.
#include "Engine/GameLogic/GLAPIAudio.h"

// Checks the arguments of game sound calls and turns them into queued records or direct work on a
// live cue. A play entry reserves an audio handle, queues a record under it with AudQueue and
// returns the handle before the cue exists. Later calls with that handle look for the live cue
// through AudLiveCue; the volume, pitch, variable and velocity setters queue a record when there
// is none. Music and ambiance share one path, as channels 0 and 1 of the sound track manager.
// Refused arguments produce no sound and no error code beyond an invalid handle or a neutral
// value.
#define VK_API_SERVICE Audio
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cmath>
#include <cstring>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSoundTrackMgrBC.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/ThreadId.h"

// PlayCueEx copies this record byte by byte up to the size the caller states. A field added or
// resized by mistake would shift what callers wrote, so it stops the build here.
static_assert(sizeof(PlayCueExParams) == 80, "PlayCueExParams: 80 bytes on the host");

namespace {

// While guiMainThreadID is still 0 any thread counts as the main one, so calls made before it is
// set are not held back.
bool AudOnMainThread() { return guiMainThreadID == 0 || platform::CurrentThreadId() == guiMainThreadID; }
// The finiteness test comes first in all three checks. It refuses NaN and infinity, which must not
// reach a fade, volume or pitch computation.
bool AudValidFade(float f) { return std::isfinite(f) && f >= 0.0f; }
bool AudValidVolume(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }
// Pitch is in octaves, as AudRatioToOctaves below produces it: 0 is unchanged, 1 is double speed
// and the upper limit, -1 is half.
bool AudValidPitch(float p) { return std::isfinite(p) && p >= -12.0f && p <= 1.0f; }
// The factor is 1 / ln 2, so this is the base 2 logarithm. Ratio 1 gives 0, 2 gives about 1 and
// 0.5 about -1. Ratio 0 gives minus infinity and a negative ratio NaN, both values AudValidPitch
// refuses.
float AudRatioToOctaves(float r) { return std::log(r) * 1.442695f; }

// fn fills the arguments at once, before the record is submitted, so callers may capture their
// locals by reference. After SubmitAPICall the record belongs to the manager and must not be
// touched or deleted here. Without a manager nothing is allocated and fn doesn't run.
template <class Fn>
void AudQueue(uint32_t type, AudioHandle h, Fn fn) {
    if (!gpAudioMgrPtr) return;
    APIAudioParameters* r = new APIAudioParameters;
    r->uiType = type;
    r->hHandle = h;
    fn(*r);
    gpAudioMgrPtr->SubmitAPICall(r);
}

// The live cue of a handle, on the main thread only (other threads queue instead).
ADCue* AudLiveCue(AudioHandle ah) {
    // Null has several meanings: no manager, an invalid handle, another thread, or a cue that
    // isn't live yet. Setters answer them all by queueing. A volume set right after PlayCue thus
    // waits in the queue, because the play itself is still pending.
    if (!gpAudioMgrPtr || ah == kInvalidAudioHandle || !AudOnMainThread()) return nullptr;
    return gpAudioMgrPtr->GetCueGlobal(ah);
}

// A resource of a type, referenced for the call; release with Done.
template <class T>
T* AudHold(ResourceHandle h, uint32_t type) {
    if (h == kInvalidResourceHandle || !gpResourceMgrPtr) return nullptr;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(h);
    if (!r) return nullptr;
    // The type test makes the cast below valid, so type must be the one that belongs to T. On a
    // mismatch the reference is given back at once, since the caller gets null and would have
    // nothing to release.
    if (r->GetType() != type) {
        r->Release();
        return nullptr;
    }
    return static_cast<T*>(r);
}
// Accepts null, so callers can release without testing whether AudHold found anything.
void AudDone(RZResource* r) {
    if (r) r->Release();
}

GOGameObj* AudFirstObject(GameObjHandle h, GetObjParams* p) { return GLAPINext<GOGameObj>(h, p, nullptr); }

// Picks who is told about the cue. Handle 0 or the invalid handle means the playing object itself.
// Any other handle that finds no object gives the invalid handle, and does not fall back to that
// object.
GameObjHandle AudResolveNotify(GameObjHandle notify, GetObjParams* np, GOGameObj* self) {
    if (notify == 0 || notify == kInvalidGameObjHandle) return self ? self->GetHandle() : kInvalidGameObjHandle;
    GOGameObj* o = AudFirstObject(notify, np);
    return o ? o->GetHandle() : kInvalidGameObjHandle;
}

// A listener object's world matrix and velocity (its body's, else none); an object gone leaves
// the listener where it was.
void AudListenerPlacement(uint32_t object, BUMatrix& matrix, BUVector3& velocity) {
    GOGameObj* o = AudFirstObject(object, nullptr);
    if (o == nullptr) {
        if (gpAudioMgrPtr != nullptr) {
            // The listener is found by the object handle it holds, and its last matrix is given
            // back. Velocity is left as the caller set it.
            for (uint32_t i = 0; i < 2; ++i) {
                if (gpAudioMgrPtr->GetListener(i).hObject == object) matrix = gpAudioMgrPtr->GetListener(i).mMatrix;
            }
        }
        return;
    }
    matrix = o->GetWorldMatrix();
    // Only an object with a physics body supplies a velocity; for others the caller's value stays,
    // so it must be set beforehand.
    if (o->GetPhysic() != nullptr) velocity = o->GetPhysic()->GetLinearVelocity();
}

// Shared end of PlayCue and PlayCueEx. obj must not be null, as it is read for the owner handle
// and position.
AudioHandle AudPlayOnObject(GOGameObj* obj, const ADPlayCueParameters& base) {
    // The handle is reserved now and stored in the record, so the caller can address the sound
    // before the audio update has handled the play.
    const AudioHandle ah = gpAudioMgrPtr ? gpAudioMgrPtr->NewAudioHandle() : kInvalidAudioHandle;
    AudQueue(kAudioCall_PlayCue, ah, [&](APIAudioParameters& r) {
        r.args.play = base;
        r.args.play.hOwner = obj->GetHandle();
        // The position is taken at the time of the call, so the record holds a place even if the
        // object moves or goes before the queue is read.
        const BUVector3 at = obj->GetWorldPosition();
        r.args.play.afPosition[0] = at.x;
        r.args.play.afPosition[1] = at.y;
        r.args.play.afPosition[2] = at.z;
    });
    return ah;
}

void AudSetVolumeOrQueue(AudioHandle ah, float v, bool pitch) {
    if (ah == kInvalidAudioHandle) return;
    if (ADCue* c = AudLiveCue(ah)) {
        // Cues that belong to a sound track ignore volume and pitch set by handle. Their levels
        // are set through the music and ambiance entries.
        if (c->GetFlags() & ADCue::kFlag_SoundTrack) return;
        if (pitch) c->SetAPIPitch(v);
        else c->SetAPIVolume(v);
        return;
    }
    // Reached when the cue isn't live yet or the call comes from another thread. The flag picks
    // the record type, and the value sits in the same field for both.
    AudQueue(pitch ? kAudioCall_Pitch : kAudioCall_Volume, ah, [&](APIAudioParameters& r) { r.args.fValue = v; });
}

float AudPendingValue(AudioHandle ah, uint32_t type) {
    if (!gpAudioMgrPtr) return 0.0f;
    const APIAudioParameters* r = gpAudioMgrPtr->FindPendingAPIHandleCall(type, ah);
    if (!r) return 0.0f;
    // A variable record keeps its value beside the CRC, the volume and pitch records in fValue.
    // The type therefore decides which field is valid to read.
    return type == kAudioCall_Variable ? r->args.variable.fValue : r->args.fValue;
}

// A manager without channels counts as no manager, so callers don't ask an empty one for a
// channel.
ADSoundTrackMgrBC* AudTracks() { return gpSoundTrackMgrPtr && gpSoundTrackMgrPtr->GetChannelCount() ? gpSoundTrackMgrPtr : nullptr; }

}  // namespace

// Fire and forget: no object, no position and no handle, so the sound can't be stopped or changed
// by handle later.
void GLAPIAudio::PlayCueOnce(ResourceHandle cue) {
    if (cue == kInvalidResourceHandle) return;
    AudQueue(kAudioCall_PlayCueOnce, kInvalidAudioHandle, [&](APIAudioParameters& r) { r.args.hResource = cue; });
}

// Without a matching object nothing plays, since the sound takes its owner and position from it.
// Volume, pitch and the other fields not set here stay at the defaults of ADPlayCueParameters.
AudioHandle GLAPIAudio::PlayCue(GameObjHandle h, GetObjParams* p, ResourceHandle cue, uint32_t mode, bool bone,
                                uint32_t boneIndex, GameObjHandle notify, GetObjParams* np) {
    if (cue == kInvalidResourceHandle) return kInvalidAudioHandle;
    GOGameObj* obj = AudFirstObject(h, p);
    if (!obj) return kInvalidAudioHandle;
    ADPlayCueParameters a;
    a.hCue = cue;
    a.uiMode = uint8_t(mode);
    a.uiBoneFlag = bone;
    a.uiBone = boneIndex;
    a.hNotify = AudResolveNotify(notify, np, obj);
    return AudPlayOnObject(obj, a);
}

AudioHandle GLAPIAudio::PlayCueEx(const PlayCueExParams& in) {
    // An older, shorter record covers the first bytes its size word names; the rest stays at
    // the defaults.
    PlayCueExParams rec;
    // Only the tag and size are read before they are checked, as a short record may end right
    // after them. A size below 8 could not even hold these two words.
    uint32_t head[2];
    std::memcpy(head, &in, sizeof(head));
    if (head[0] != PlayCueExParams::kTag || head[1] < 8) {
        VK_LOG("api", "PlayCueEx: record refused (tag 0x%08X size %u)", head[0], head[1]);
        return kInvalidAudioHandle;
    }
    // Copies no more than the caller's size and no more than this record holds. A 48-byte record
    // fills the first 48 bytes and leaves the last 32 at their defaults; a 96-byte one is cut at
    // 80.
    std::memcpy(static_cast<void*>(&rec), &in, std::min<size_t>(head[1], sizeof(rec)));
    // The copy now has all its fields, so its size word is made to say so in place of the caller's
    // size.
    rec.uiSize = sizeof(rec);
    const bool movie = (rec.uiFlags & PlayCueExParams::kFlag_Movie) != 0;
    // A movie brings its own sound and needs no cue. Volume and pitch are checked after the copy,
    // so the defaults filling a short record pass through the same test.
    if ((rec.hCue == kInvalidResourceHandle && !movie) || !AudValidVolume(rec.fVolume) || !AudValidPitch(rec.fPitch)) {
        return kInvalidAudioHandle;
    }
    // A movie handle must be 0 to 7, or 0xFFFFFFFF.
    if (movie && rec.hMovie != 0xFFFFFFFFu && rec.hMovie > 7) return kInvalidAudioHandle;
    GOGameObj* obj = AudFirstObject(rec.hObject, rec.pObject);
    if (!obj) return kInvalidAudioHandle;
    ADPlayCueParameters a;
    a.hCue = movie ? ResourceHandle(0xFFFFFFFEu) : rec.hCue;
    // A movie always uses mode 1. Otherwise the 2D flag gives 0, the 3D flag gives 1 and neither
    // gives 2. With both flags set 2D wins, as it is tested first.
    a.uiMode = movie ? 1 : (rec.uiFlags & PlayCueExParams::kFlag_Mode2D) ? 0 : (rec.uiFlags & PlayCueExParams::kFlag_Mode3D) ? 1 : 2;
    a.uiBoneFlag = (rec.uiFlags & PlayCueExParams::kFlag_Bone) != 0;
    a.uiBone = rec.uiBone;
    if (rec.uiFlags & (PlayCueExParams::kFlag_VoiceParameter | PlayCueExParams::kFlag_VoiceParameterBit31)) {
        // Values above 3 become 0xFFFFFFFF. A valid value may carry bit 31 as a mark: 2 with that
        // flag is stored as 0x80000002, and 7 is stored as 0xFFFFFFFF with or without it. If
        // neither flag is set the parameter keeps its default.
        uint32_t v = rec.uiVoiceParameter > 3 ? 0xFFFFFFFFu : rec.uiVoiceParameter;
        if ((rec.uiFlags & PlayCueExParams::kFlag_VoiceParameterBit31) && v != 0xFFFFFFFFu) v |= 0x80000000u;
        a.iVoiceParameter = int32_t(v);
    }
    a.uiNeverSilent = (rec.uiFlags & PlayCueExParams::kFlag_NeverSilent) != 0;
    a.fVolume = rec.fVolume;
    a.fPitch = rec.fPitch;
    a.hNotify = AudResolveNotify(rec.hNotify, rec.pNotify, obj);
    a.hCurve = rec.hCurve;
    if (movie) {
        a.hMovie = rec.hMovie;
        // The category is used only with a movie numbered 0 to 7; for 0xFFFFFFFF it is replaced by
        // the invalid handle.
        a.hMovieCategory = rec.hMovie == 0xFFFFFFFFu ? kInvalidResourceHandle : rec.hMovieCategory;
    }
    a.uiListener = rec.uiListener;
    return AudPlayOnObject(obj, a);
}

// Always queued, even for a live cue on the main thread, unlike the volume and pitch setters.
void GLAPIAudio::StopHandle(AudioHandle ah, uint32_t mode) {
    if (ah == kInvalidAudioHandle) return;
    AudQueue(kAudioCall_StopHandle, ah, [&](APIAudioParameters& r) { r.args.stop.uiMode = uint8_t(mode); });
}

void GLAPIAudio::StopSoundsByCategory(ResourceHandle category, uint32_t mode) {
    if (category == kInvalidResourceHandle) return;
    AudQueue(kAudioCall_StopByCategory, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.stopCategory.hCategory = category;
        r.args.stopCategory.uiMode = uint8_t(mode);
    });
}

void GLAPIAudio::StopAllSounds(uint32_t mode) {
    AudQueue(kAudioCall_StopAll, kInvalidAudioHandle, [&](APIAudioParameters& r) { r.args.stop.uiMode = uint8_t(mode); });
}

void GLAPIAudio::PauseHandle(AudioHandle ah, bool pause, float fade) { PauseHandleEx(ah, pause, fade, false); }

void GLAPIAudio::PauseHandleEx(AudioHandle ah, bool pause, float fade, bool onlyIfLooping) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_PauseHandle, ah, [&](APIAudioParameters& r) {
        // The first field names the pause reason. The calls that pause all effects or all sounds
        // put 0 there.
        r.args.pause = {ADCue::kFlag_PausedByCall, uint8_t(pause), fade, uint8_t(onlyIfLooping)};
    });
}

// Second half of PrepareCue: pass the handle it returned. The handle alone identifies the sound,
// so the record has no arguments.
void GLAPIAudio::PlayPreparedHandle(AudioHandle ah) {
    if (ah == kInvalidAudioHandle) return;
    AudQueue(kAudioCall_PlayPrepared, ah, [](APIAudioParameters&) {});
}

// Asks the object which handle it has for the cue; no queue is involved.
AudioHandle GLAPIAudio::GetHandleAtObject(GameObjHandle h, GetObjParams* p, ResourceHandle cue) {
    if (cue == kInvalidResourceHandle) return kInvalidAudioHandle;
    GOGameObj* obj = AudFirstObject(h, p);
    if (!obj) return kInvalidAudioHandle;
    return obj->GetAudioHandle(cue);
}

// Common path of the music and ambiance entries, which choose the channel. The name they pass is
// not used. Both fades must be finite and not negative, or the whole call is dropped and the
// current track goes on.
void GLAPIAudio::PlaySoundTrack(uint32_t channel, uint32_t stream, const char*, ResourceHandle cue, float fadeOut,
                                float fadeIn, GameObjHandle notify, GetObjParams* np) {
    if (!AudValidFade(fadeOut) || !AudValidFade(fadeIn) || cue == kInvalidResourceHandle) return;
    // Only handles with the top bit set are looked up and replaced by the handle of the object
    // found. Thus 0x80000005 is resolved now, while 0x12 goes into the record as it is.
    if ((notify & 0x80000000u) && notify != kInvalidGameObjHandle) {
        GOGameObj* o = AudFirstObject(notify, np);
        notify = o ? o->GetHandle() : kInvalidGameObjHandle;
    }
    AudQueue(kAudioCall_PlaySoundTrack, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        // The record takes the fade-in before the fade-out, the reverse of the parameter order.
        // Both are floats, so swapping them would compile and go unnoticed.
        r.args.soundTrack = {channel, stream, cue, fadeIn, fadeOut, notify};
    });
}

void GLAPIAudio::PlayMusic_Deprecated(ResourceHandle cue, uint32_t stream, float fadeOut, float fadeIn) {
    PlaySoundTrack(0, stream, "PlayMusic_Deprecated", cue, fadeOut, fadeIn, kInvalidGameObjHandle, nullptr);
}

// Track 0 is music; PauseAmbiance does the same with track 1. The fade is checked before queueing,
// so a bad value leaves the track as it was.
void GLAPIAudio::PauseMusic(bool pause, float fade) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_PauseSoundTrack, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.pauseTrack.uiTrack = 0;
        r.args.pauseTrack.uiPause = pause;
        r.args.pauseTrack.fFade = fade;
    });
}

void GLAPIAudio::StopMusic(float fade) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_StopSoundTrack, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.stopTrack.uiTrack = 0;
        r.args.stopTrack.fFade = fade;
    });
}

void GLAPIAudio::AudioOverrideBackgroundMusic() {}
void GLAPIAudio::AudioRestoreBackgroundMusic() {}

// Takes effect at once through the track manager, without a queued record. Out of range volumes
// are ignored, not clamped.
void GLAPIAudio::SetMusicVolume(float v) {
    if (AudValidVolume(v) && AudTracks()) AudTracks()->SetVolume(0, v);
}
// Returns 0 when there is no channel as well as when the volume is really 0.
float GLAPIAudio::GetMusicVolume() { return AudTracks() ? AudTracks()->GetChannel(0)->fVolume : 0.0f; }
void GLAPIAudio::SetMusicPitch(float p) {
    // The manager hands out channels as const, so the cast is needed to write the pitch field
    // directly. Volume goes through SetVolume instead.
    if (AudValidPitch(p) && AudTracks()) const_cast<ADSoundTrack*>(AudTracks()->GetChannel(0))->fPitch = p;
}
float GLAPIAudio::GetMusicPitch() { return AudTracks() ? AudTracks()->GetChannel(0)->fPitch : 0.0f; }

// Ambiance is channel 1 and has just stream 0, while music callers choose a stream on channel 0.
void GLAPIAudio::PlayAmbiance_Deprecated(ResourceHandle cue, float fadeOut, float fadeIn) {
    PlaySoundTrack(1, 0, "PlayAmbiance_Deprecated", cue, fadeOut, fadeIn, kInvalidGameObjHandle, nullptr);
}

void GLAPIAudio::PauseAmbiance(bool pause, float fade) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_PauseSoundTrack, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.pauseTrack.uiTrack = 1;
        r.args.pauseTrack.uiPause = pause;
        r.args.pauseTrack.fFade = fade;
    });
}

void GLAPIAudio::StopAmbiance(float fade) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_StopSoundTrack, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.stopTrack.uiTrack = 1;
        r.args.stopTrack.fFade = fade;
    });
}

void GLAPIAudio::SetAmbianceVolume(float v) {
    if (AudValidVolume(v) && AudTracks()) AudTracks()->SetVolume(1, v);
}
float GLAPIAudio::GetAmbianceVolume() { return AudTracks() ? AudTracks()->GetChannel(1)->fVolume : 0.0f; }
void GLAPIAudio::SetAmbiancePitch(float p) {
    if (AudValidPitch(p) && AudTracks()) const_cast<ADSoundTrack*>(AudTracks()->GetChannel(1))->fPitch = p;
}
float GLAPIAudio::GetAmbiancePitch() { return AudTracks() ? AudTracks()->GetChannel(1)->fPitch : 0.0f; }

void GLAPIAudio::SetDistanceCurveAtHandle(AudioHandle ah, ResourceHandle curve) {
    if (ah == kInvalidAudioHandle) return;
    AudQueue(kAudioCall_DistanceCurve, ah, [&](APIAudioParameters& r) { r.args.hResource = curve; });
}

void GLAPIAudio::SetVariableAtHandle(AudioHandle ah, uint32_t crc, float value) {
    if (ah == kInvalidAudioHandle || !gpAudioMgrPtr) return;
    // The variable must be known to the audio manager, which supplies its range. An unknown CRC is
    // dropped before either path is tried.
    const ADAudioMgrBC::RPCVariable* v = gpAudioMgrPtr->FindRPCVariable(crc);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The check stands ahead of both paths, so a queued value obeys the same limits
    // as a direct one.
    if (!v || !(value >= v->fMin && value <= v->fMax)) return;
    if (ADCue* c = AudLiveCue(ah)) {
        c->SetVariable(crc, value);
        return;
    }
    AudQueue(kAudioCall_Variable, ah, [&](APIAudioParameters& r) {
        r.args.variable.uiCRC = crc;
        r.args.variable.fValue = value;
    });
}

float GLAPIAudio::GetVariableAtHandle(AudioHandle ah, uint32_t crc) {
    if (ah == kInvalidAudioHandle) return 0.0f;
    if (ADCue* c = AudLiveCue(ah)) {
        float v = 0.0f;
        // A live cue that doesn't have the variable gives 0, and pending records are not searched
        // in that case.
        return c->GetVariable(crc, v) ? v : 0.0f;
    }
    return AudPendingValue(ah, kAudioCall_Variable);
}

void GLAPIAudio::SetVolumeAtHandle(AudioHandle ah, float v) {
    if (AudValidVolume(v)) AudSetVolumeOrQueue(ah, v, false);
}

// Gives the volume of the cue itself, where GetVolumeAtHandle gives back the value set by the
// game. Levels below 0.02 are reported as silence: 0.019 becomes 0, 0.02 stays.
float GLAPIAudio::GetHandleVolume(AudioHandle ah) {
    ADCue* c = AudLiveCue(ah);
    const float v = c ? c->GetCueVolume() : 0.0f;
    return v >= 0.02f ? v : 0.0f;
}

float GLAPIAudio::GetVolumeAtHandle(AudioHandle ah) {
    if (ah == kInvalidAudioHandle) return 0.0f;
    if (ADCue* c = AudLiveCue(ah)) return c->mfAPIVolume;
    // The cue may not have taken the value yet, so the waiting record answers. This lets a caller
    // read back a volume it set before the cue was live.
    return AudPendingValue(ah, kAudioCall_Volume);
}

void GLAPIAudio::SetPitchAtHandle(AudioHandle ah, float p) {
    // The pitch is in octaves here; use SetPitchRatioAtHandle for a ratio. A refused value leaves
    // the earlier pitch in force.
    if (AudValidPitch(p)) AudSetVolumeOrQueue(ah, p, true);
}

float GLAPIAudio::GetPitchAtHandle(AudioHandle ah) {
    if (ah == kInvalidAudioHandle) return 0.0f;
    if (ADCue* c = AudLiveCue(ah)) return c->GetAPIPitch();
    return AudPendingValue(ah, kAudioCall_Pitch);
}

// Attaches a curve to a cue resource, not to one playing sound, so the record carries no audio
// handle.
void GLAPIAudio::SetCuePresets(CuePresets presets) {
    if (presets.hCue == kInvalidResourceHandle) return;
    AudQueue(kAudioCall_CuePresets, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.presets.hCue = presets.hCue;
        r.args.presets.hCurve = presets.hCurve;
    });
}

void GLAPIAudio::SetSFXVolume(float v) {
    // Applied directly and only on the main thread. A call from another thread is dropped, not
    // queued as the per-handle setters would do.
    if (AudValidVolume(v) && gpAudioMgrPtr && AudOnMainThread()) gpAudioMgrPtr->SetSFXVolume(v);
}
float GLAPIAudio::GetSFXVolume() { return gpAudioMgrPtr ? gpAudioMgrPtr->GetSFXVolume() : 0.0f; }

void GLAPIAudio::SetVolumeByCategory(ResourceHandle category, float v) {
    AudQueue(kAudioCall_VolumeByCategory, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.category.hCategory = category;
        r.args.category.fValue = v;
    });
}

void GLAPIAudio::SetVolumeAllCategories(float v) {
    AudQueue(kAudioCall_VolumeAllCategories, kInvalidAudioHandle, [&](APIAudioParameters& r) { r.args.fValue = v; });
}

// Works from the live cue alone, so a sound still waiting in the queue has no category yet.
ResourceHandle GLAPIAudio::GetCategoryAtHandle(AudioHandle ah) {
    ADCue* c = AudLiveCue(ah);
    return c ? c->GetCategoryHandle() : kInvalidResourceHandle;
}

void GLAPIAudio::SetSFXPitch(float p) {
    if (AudValidPitch(p) && gpAudioMgrPtr && AudOnMainThread()) gpAudioMgrPtr->SetSFXPitch(p);
}
float GLAPIAudio::GetSFXPitch() { return gpAudioMgrPtr ? gpAudioMgrPtr->GetSFXPitch() : 0.0f; }

void GLAPIAudio::SetPitchByCategory(ResourceHandle category, float p) {
    AudQueue(kAudioCall_PitchByCategory, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.category.hCategory = category;
        r.args.category.fValue = p;
    });
}

uint32_t GLAPIAudio::GetHandleState(AudioHandle ah) {
    if (ah == kInvalidAudioHandle || !gpAudioMgrPtr) return 0;
    // Pending records are looked at first, because a handle is valid before its cue exists. Right
    // after PrepareCue the answer is 1, right after PlayCue it is 3, and not the 0 that stands for
    // an unknown handle.
    if (const APIAudioParameters* r = gpAudioMgrPtr->FindPendingAPIHandleCall(14, ah)) {
        return r->uiType == kAudioCall_PrepareCue ? 1u : 3u;
    }
    ADCue* c = AudLiveCue(ah);
    if (!c) return 0;
    // Folds the internal states into a few public codes: 1 preparing, 2 prepared, 3 active, 4
    // waiting or virtual, 5 paused, 0 otherwise. Idle, fading and stopping cues still count as
    // active, so 3 doesn't mean the sound can be heard.
    switch (c->GetState()) {
        case kCueState_Preparing: return 1;
        case kCueState_Prepared: return 2;
        case kCueState_Idle:
        case kCueState_FadingIn:
        case kCueState_FadingOut:
        case kCueState_Playing:
        case kCueState_EndingChains:
        case kCueState_Stopping: return 3;
        case kCueState_WaitingInstance:
        case kCueState_VirtualByCueLimit:
        case kCueState_VirtualByCategoryLimit: return 4;
        case kCueState_Paused: return 5;
        default: return 0;
    }
}

// Same lookups as PlayCue, but the record asks for preparation only and has no position. The sound
// starts when the returned handle is given to PlayPreparedHandle.
AudioHandle GLAPIAudio::PrepareCue(GameObjHandle h, GetObjParams* p, ResourceHandle cue, uint32_t mode, bool bone,
                                   uint32_t boneIndex, GameObjHandle notify, GetObjParams* np) {
    if (cue == kInvalidResourceHandle) return kInvalidAudioHandle;
    GOGameObj* obj = AudFirstObject(h, p);
    if (!obj) return kInvalidAudioHandle;
    const GameObjHandle to = AudResolveNotify(notify, np, obj);
    const AudioHandle ah = gpAudioMgrPtr ? gpAudioMgrPtr->NewAudioHandle() : kInvalidAudioHandle;
    AudQueue(kAudioCall_PrepareCue, ah, [&](APIAudioParameters& r) {
        r.args.prepare = {obj->GetHandle(), cue, uint8_t(mode), uint8_t(bone), boneIndex, to};
    });
    return ah;
}

void GLAPIAudio::SetThresholdDistance(AudioHandle ah, float distance) {
    // The threshold distance is kept with the cue; nothing reads it on this platform.
    (void)AudLiveCue(ah);
    (void)distance;
}

GameObjHandle GLAPIAudio::SetListener(uint32_t index, GameObjHandle h, GetObjParams* p) {
    // The invalid handle is not looked up, so passing it detaches the listener from its object.
    GOGameObj* obj = h == kInvalidGameObjHandle ? nullptr : AudFirstObject(h, p);
    const GameObjHandle resolved = obj ? obj->GetHandle() : kInvalidGameObjHandle;
    if (index > 1) return resolved;
    // The audio manager reads a listener object's placement through this each update;
    // without it every listener would stay at the origin.
    ADAudioMgrBC::spListenerSource = &AudListenerPlacement;
    // The change is made at once and only on the main thread.
    if (gpAudioMgrPtr && AudOnMainThread()) gpAudioMgrPtr->SetListenerObject(index, resolved);
    return 1;
}

GameObjHandle GLAPIAudio::GetListener(uint32_t index) {
    if (index > 1 || !gpAudioMgrPtr) return kInvalidGameObjHandle;
    return gpAudioMgrPtr->GetListener(index).hObject;
}

void GLAPIAudio::SetAudioMode(uint32_t) {}

uint32_t GLAPIAudio::GetAudioMode() {
    if (!gpAudioMgrPtr) return kAudioMode_Other;
    const uint32_t m = gpAudioMgrPtr->GetSpeakerChannelCount();
    // One channel is mono, two are stereo, four or more are surround: 6 gives surround. Zero or
    // three match none of these and give the same answer as a missing manager.
    return m == 1 ? kAudioMode_Mono : m == 2 ? kAudioMode_Stereo : m >= 4 ? kAudioMode_Surround : kAudioMode_Other;
}

void GLAPIAudio::SetSFXPitchRatio(float r) { SetSFXPitch(AudRatioToOctaves(r)); }
void GLAPIAudio::SetPitchRatioByCategory(ResourceHandle category, float r) { SetPitchByCategory(category, AudRatioToOctaves(r)); }
// The ratio is turned into octaves and then checked like any pitch. Ratio 0.5 becomes about -1 and
// is accepted; ratio 4 becomes about 2, above the limit of 1, and is ignored.
void GLAPIAudio::SetPitchRatioAtHandle(AudioHandle ah, float r) { SetPitchAtHandle(ah, AudRatioToOctaves(r)); }
void GLAPIAudio::DrawOcclusionAudioGraph(bool) {}
bool GLAPIAudio::GetSFXReverbSettings(ADReverbSettings3DS&) { return false; }
void GLAPIAudio::SetSFXReverbSettings(const ADReverbSettings3DS*) {}
void GLAPIAudio::SetSFXReverbResource(ResourceHandle) {}

float GLAPIAudio::GetHandleTime(AudioHandle ah) {
    ADCue* c = AudLiveCue(ah);
    return c ? c->GetCueTime() : 0.0f;
}

AudioHandle GLAPIAudio::PlayCueOnceAtPosition(ResourceHandle cue, uint32_t mode, const BUVector3& position,
                                             GameObjHandle notify, GetObjParams* np) {
    if (cue == kInvalidResourceHandle) return kInvalidAudioHandle;
    // The notify object is looked up when parameters come with it or its top bit is set. Any other
    // handle is stored unchanged, so it isn't checked here to name a living object.
    if (np || (notify & 0x80000000u)) {
        GOGameObj* o = notify == kInvalidGameObjHandle ? nullptr : AudFirstObject(notify, np);
        notify = o ? o->GetHandle() : kInvalidGameObjHandle;
    }
    const AudioHandle ah = gpAudioMgrPtr ? gpAudioMgrPtr->NewAudioHandle() : kInvalidAudioHandle;
    AudQueue(kAudioCall_PlayCueOnceAtPos, ah, [&](APIAudioParameters& r) {
        // The position is copied by value, so the caller's vector may change once this returns. No
        // owner is recorded, so the sound isn't tied to any object's position.
        r.args.playAt = {{position.x, position.y, position.z}, cue, uint8_t(mode), notify};
    });
    return ah;
}

void GLAPIAudio::SetVelocityOverride(AudioHandle ah, const BUVector3& v, bool alongOwner) {
    // Live cues change at once; otherwise the vector and flag wait in a record under the same
    // handle. RemoveVelocityOverride follows the same two paths.
    if (ADCue* c = AudLiveCue(ah)) {
        c->SetVelocityOverride(v.x, v.y, v.z, alongOwner);
        return;
    }
    AudQueue(kAudioCall_SetVelocityOverride, ah, [&](APIAudioParameters& r) {
        r.args.velocity = {{v.x, v.y, v.z}, uint8_t(alongOwner)};
    });
}

void GLAPIAudio::RemoveVelocityOverride(AudioHandle ah) {
    if (ADCue* c = AudLiveCue(ah)) {
        c->RemoveVelocityOverride();
        return;
    }
    AudQueue(kAudioCall_RemoveVelocityOverride, ah, [](APIAudioParameters&) {});
}

uint32_t GLAPIAudio::MultistreamsGetStreamCount(ResourceHandle cue) {
    RZAudioCue* c = AudHold<RZAudioCue>(cue, kRes_AudioCue);
    if (!c) return 1;
    AudDone(c);
    return 1;  // one stream per voice until multi-stream cues come
}

void GLAPIAudio::ChangeMusicStreamIndex(uint32_t stream, float fadeOut, float fadeIn) {
    AudQueue(kAudioCall_MusicStreamIndex, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.streamIndex.uiStream = stream;
        r.args.streamIndex.fFade1 = fadeOut;
        r.args.streamIndex.fFade2 = fadeIn;
    });
}

void GLAPIAudio::SetReverbGlobalVolume(float) {}

void GLAPIAudio::PauseAllSFX(bool pause, float fade) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_PauseAllSFX, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        // Reason and loop filter are both 0 here, so the record covers looping and single sounds
        // alike. PauseAllSoundsInCategory is the group call that can limit itself to looping ones.
        r.args.pause = {0, uint8_t(pause), fade, 0};
    });
}

void GLAPIAudio::PauseAllSounds(bool pause, float fade) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_PauseAllSounds, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.pause = {0, uint8_t(pause), fade, 0};
    });
}

void GLAPIAudio::PauseAllSoundsInCategory(ResourceHandle category, bool pause, float fade, bool onlyIfLooping) {
    if (!AudValidFade(fade)) return;
    AudQueue(kAudioCall_PauseInCategory, kInvalidAudioHandle, [&](APIAudioParameters& r) {
        r.args.pauseCategory = {category, uint8_t(pause), fade, uint8_t(onlyIfLooping)};
    });
}

void GLAPIAudio::Set2DListenerIndex(uint32_t index) {
    if (!gpAudioMgrPtr || !AudOnMainThread()) return;
    // Listener 0 is always accepted, listener 1 only while it has an object. This keeps 2D sounds
    // from being tied to a listener nobody has placed.
    if (index == 0 || (index == 1 && gpAudioMgrPtr->GetListener(1).hObject != kInvalidGameObjHandle)) {
        gpAudioMgrPtr->SetDefault2DListener(index);
    }
}

void GLAPIAudio::PlayMusic(ResourceHandle cue, uint32_t stream, float fadeOut, float fadeIn, GameObjHandle notify,
                           GetObjParams* np) {
    PlaySoundTrack(0, stream, "PlayMusic", cue, fadeOut, fadeIn, notify, np);
}

void GLAPIAudio::PlayAmbiance(ResourceHandle cue, float fadeOut, float fadeIn, GameObjHandle notify, GetObjParams* np) {
    PlaySoundTrack(1, 0, "PlayAmbiance", cue, fadeOut, fadeIn, notify, np);
}

// Every output given is written even without a live cue, so none is left unset. The return value
// tells whether the handle was live, which a current time of 0 alone can't.
bool GLAPIAudio::GetHandleTimeInfos(AudioHandle ah, uint32_t, float* current, float* total, float* remaining) {
    ADCue* c = AudLiveCue(ah);
    const float t = c ? c->GetCueTime() : 0.0f;
    if (current) *current = t;
    if (total) *total = 0.0f;
    if (remaining) *remaining = 0.0f;
    return c != nullptr;
}

float GLAPIAudio::GetListenerVolume(uint32_t index) {
    if (index > 1 || !gpAudioMgrPtr) return 0.0f;
    return gpAudioMgrPtr->GetListener(index).fVolume;
}

void GLAPIAudio::SetListenerVolume(uint32_t index, float v) {
    if (index > 1 || !gpAudioMgrPtr || !AudOnMainThread()) return;
    ADListener& l = gpAudioMgrPtr->GetListener(index);
    // An unchanged volume ends here and saves the walk over all cues.
    if (l.fVolume == v) return;
    l.fVolume = v;
    // Cues keep their own copy of the listener volume, so the new one is pushed to each 3D cue
    // whose nearest listener is this one. 2D cues and those near the other listener are left
    // alone.
    for (ADCue* c = gpAudioMgrPtr->GetNext(nullptr); c; c = gpAudioMgrPtr->GetNext(c)) {
        if ((c->GetFlags() & ADCue::kFlag_3D) && c->GetNearestListener() == index) c->SetListenerVolume(v);
    }
}

bool GLAPIAudio::IsCueResource3D(ResourceHandle cue) {
    RZAudioCue* c = AudHold<RZAudioCue>(cue, kRes_AudioCue);
    // A missing resource or one of another type reads as not 3D. The answer is stored before the
    // reference is dropped.
    const bool r = c && c->IsSound3D();
    AudDone(c);
    return r;
}

float GLAPIAudio::GetAPICategoryVolume(ResourceHandle category) {
    RZAudioCategory* c = AudHold<RZAudioCategory>(category, kRes_AudioCategory);
    // 1 is the neutral volume, so a caller multiplying by the result isn't silenced by a handle
    // that names no category.
    const float v = c ? c->GetVolumes().fAPIVolume : 1.0f;
    AudDone(c);
    return v;
}

bool GLAPIAudio::IsCueResourceEmpty(ResourceHandle cue) {
    RZAudioCue* c = AudHold<RZAudioCue>(cue, kRes_AudioCue);
    // A handle that names no cue counts as empty, so one test covers both nothing to play and
    // nothing there.
    const bool r = !c || c->IsEmpty();
    AudDone(c);
    return r;
}

void GLAPIAudio::SetReverbCollisionFlags(uint32_t) {}

float GLAPIAudio::GetSilentDistance(ResourceHandle cue) {
    RZAudioCue* c = AudHold<RZAudioCue>(cue, kRes_AudioCue);
    if (!c) return 0.0f;
    const RZAudioRPC* curve = c->GetDistanceCurve();
    // Without a distance curve the sound never fades with distance, so the largest float is
    // returned. The curve is reached through the cue and is read while the cue is still held. A
    // missing cue gives 0 instead.
    const float d = curve ? curve->GetSilentDistance() : 3.4028235e38f;
    AudDone(c);
    return d;
}
