// A sound cue: one playing instance of an audio cue resource. It picks one of the cue's sounds,
// plays each track of that sound on a voice, follows its owner object or a fixed point in 3D,
// obeys the instance limits of its cue resource, owner and categories, fades, pauses and
// resumes, and reports its start and end to an object.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Audio/ADCueTrack.h"
#include "Engine/Audio/ADListener.h"
#include "Engine/Resources/RZResource.h"

// Identifier of a playing or prepared sound cue; -1 none.
using AudioHandle = uint32_t;
constexpr AudioHandle kInvalidAudioHandle = 0xFFFFFFFFu;

// Cue states (bits, so that sets of states can be tested at once).
enum ADCueState_e : uint32_t {
    kCueState_Idle = 1,
    kCueState_WaitingInstance = 2,
    kCueState_FadingIn = 4,
    kCueState_FadingOut = 8,
    kCueState_Preparing = 16,
    kCueState_Prepared = 32,
    kCueState_Playing = 64,
    kCueState_Paused = 128,
    kCueState_EndingChains = 256,
    kCueState_Finished = 512,
    kCueState_VirtualByCueLimit = 1024,
    kCueState_VirtualByCategoryLimit = 2048,
    kCueState_Stopping = 4096
};

enum CueEnds_e : uint8_t {
    kCueEnd_Completed = 0,
    kCueEnd_Stopped = 1,
    kCueEnd_NoSound = 2,
    kCueEnd_CueLimit = 3,
    kCueEnd_CategoryLimit = 4,
    kCueEnd_ResourceUnloaded = 6,
    kCueEnd_NoResource = 7,
    kCueEnd_SamplesNotLoaded = 8,
    kCueEnd_SoundTrackAlreadyPlaying = 9,
    kCueEnd_SoundTrackReplaced = 10,
    kCueEnd_OwnerGone = 12,
    kCueEnd_MovieEnded = 13
};
// The reason's name ("CueLimit"), for the log.
const char* CueEndName(uint32_t reason);

// 0 plays as 2D, 1 as 3D, other values as the cue resource says.
enum PlayCue3dModes_e : uint32_t { kPlayCue_2D = 0, kPlayCue_3D = 1, kPlayCue_AsResource = 2 };
enum AudioFades_e : uint32_t { kFade_Power = 0, kFade_Log = 1, kFade_Sine = 2, kFade_None = 3 };
enum ADFadeDest_e : uint32_t { kFadeDest_Silence = 1, kFadeDest_Full = 2 };

// Message payloads: 124 (cue start) and 12 (cue end).
constexpr uint32_t kMsg_CueStart = 124;
constexpr uint32_t kMsg_CueEnd = 12;
struct CueStart_MsgData {
    ResourceHandle hCue;
    ResourceHandle hCategory;
    AudioHandle hAudio;
    uint32_t hOwner;
};
struct CueEnd_MsgData {
    ResourceHandle hCue;
    AudioHandle hAudio;
    uint8_t uiReason;
    uint32_t hOwner;
};

class ADVoice;
class GOGameObj;
class RZAudioCategory;
class RZAudioCue;
class RZAudioRPC;
class RZAudioSound;
struct AudioRPCCurveData;

// Main thread.
class ADCue {
public:
    // Cue flags.
    static constexpr uint32_t kFlag_Moved = 0x1;
    static constexpr uint32_t kFlag_VelocityChanged = 0x2;
    static constexpr uint32_t kFlag_ListenerMoved = 0x4;
    static constexpr uint32_t kFlag_Trace = 0x8;
    static constexpr uint32_t kFlag_OnPath = 0x10;
    static constexpr uint32_t kFlag_FixedPosition = 0x20;
    static constexpr uint32_t kFlag_VolumeRPC = 0x80;
    static constexpr uint32_t kFlag_PitchRPC = 0x100;
    static constexpr uint32_t kFlag_SoundTrack = 0x200;
    static constexpr uint32_t kFlag_Bone = 0x400;
    static constexpr uint32_t kFlag_Doppler = 0x800;
    static constexpr uint32_t kFlag_3D = 0x1000;
    static constexpr uint32_t kFlag_PausedByCall = 0x2000;
    static constexpr uint32_t kFlag_PausedWithOwner = 0x4000;
    static constexpr uint32_t kFlag_Occluded = 0x8000;
    static constexpr uint32_t kFlag_CountedByCue = 0x10000;
    static constexpr uint32_t kFlag_CountedByCategory = 0x20000;
    static constexpr uint32_t kFlag_Discardable = 0x80000;
    static constexpr uint32_t kFlag_OneShot = 0x100000;
    static constexpr uint32_t kFlag_VelocityOverride = 0x200000;
    static constexpr uint32_t kFlag_VelocityAlongOwner = 0x400000;
    static constexpr uint32_t kFlag_Kept3DVolume = 0x800000;
    static constexpr uint32_t kFlag_Silent = 0x1000000;
    static constexpr uint32_t kFlag_NeverSilent = 0x2000000;
    static constexpr uint32_t kFlag_2DPanning = 0x4000000;
    static constexpr uint32_t kFlag_BodyVelocity = 0x8000000;
    static constexpr uint32_t kFlag_OwnerFed = 0x10000000;
    static constexpr uint32_t kFlag_PausedByCutscene = 0x20000000;
    static constexpr uint32_t kFlag_PooledTracks = 0x80000000u;
    static constexpr uint32_t kPauseReasons = kFlag_PausedByCall | kFlag_PausedWithOwner | kFlag_PausedByCutscene;
    static constexpr uint32_t kMaxTracks = 8;
    // Sound priority of a cue without a sound (the lowest rank).
    static constexpr uint32_t kDefaultSoundPriority = 255;
    // The object of the running logic / no object, as notify handles.
    static constexpr uint32_t kNotify_RunningLogic = 0x80000001u;
    static constexpr uint32_t kNotify_None = 0x80000006u;

    ADCue() = default;
    explicit ADCue(AudioHandle handle) : mhHandle(handle) {}
    ADCue(AudioHandle handle, ResourceHandle cue, uint32_t notify, uint32_t voiceParameter, uint32_t movie,
          uint32_t listener);
    ~ADCue();
    ADCue(const ADCue&) = delete;
    ADCue& operator=(const ADCue&) = delete;

    AudioHandle GetHandle() const { return mhHandle; }
    ResourceHandle GetResourceHandle() const { return mhResource; }
    // Loops a track plays in all (-1 for a movie cue); without tracks, the count set by hand.
    uint32_t GetTotalLoops(uint32_t track) const;
    void Set(AudioHandle handle, ResourceHandle resource) {
        mhHandle = handle;
        mhResource = resource;
    }
    void SetTotalLoops(uint32_t track, uint32_t loops) {
        if (track < 4) mauiLoops[track] = loops;
    }

    // ---- life cycle ----
    // Starts the cue: 1 on success, 0 when it ended or was refused.
    int Play(PlayCue3dModes_e mode, uint32_t playFlags, bool keepSound, bool prepare, bool oneShotCheck);
    void PlayPrepared();
    void Pause(bool pause, float fadeTime, uint32_t reasonBits);
    // 0 while a stop waits for its track fades, else 1.
    int Finish(CueEnds_e reason);
    void Free();
    // The frame step.
    void Update(float dt);

    // ---- fades ----
    void StartFade(ADCueState_e state, ADCueState_e after, AudioFades_e kind, float start, float end);
    void UpdateGlobalFade();
    static bool CalculateFade(AudioFades_e kind, ADFadeDest_e dest, float t, float start, float end, float* out);
    void StartSoundTrackFade(ADCueState_e state, ADCueState_e after, AudioFades_e kind, float duration);

    // ---- limits and silence ----
    int ApplyCueLimit_Internal(bool fromPlay);
    int ApplyCategoryLimit_Internal(RZAudioCategory* category, bool fromPlay);
    void UpdateSilencedLimitInstance(float dt);
    int SetCueIsSilent(bool silent);
    void SetSilent(bool silent, bool now);
    bool AllVoicesAreSilent() const { return (muiFlags & kFlag_Silent) || muiTrackCount == 0; }
    void StartCategoryFade(ADCueState_e state, ADCueState_e after);
    void StartReplaceCueFade(ADCueState_e state, ADCueState_e after);

    // ---- 3D ----
    bool Precalc3DVolume();
    void Update3DVolume();
    void Calculate3DVolumes(bool atPlay, uint32_t track);
    void SetDistanceCurve(RZAudioRPC* curve, bool force, bool noRecompute);
    void ForceUpdateVisibleNodes();
    void CalculateVelocity(float dt);
    void SetVelocityOverride(float x, float y, float z, bool alongOwner);
    void RecalculateDopplerEffect();
    // A fixed position (flag 0x20); a changed position marks the cue moved.
    void SetPosition(const BUVector3& p);
    // From the owner's sound position (the object's side calls it).
    void SetOwnerPosition(const BUVector3& p);
    // The owner's body velocity for Doppler (the object's side calls it): marks the velocity as
    // taken from the body this frame when it is not zero, and changed when it differs.
    void SetOwnerVelocity(const BUVector3& v);
    // The bone of the owner that places the cue (with flag 0x400).
    void SetBoneIndex(uint32_t bone) { muiBoneIndex = bone; }
    uint32_t GetBoneIndex() const { return muiBoneIndex; }
    const BUVector3& GetPosition() const { return mvPosition; }
    const BUVector3& GetPanningPosition() const { return mvPanning; }
    const float* GetChannelVolumes() const { return mafChannels; }
    uint16_t GetChannelCounter() const { return muiChannelCounter; }
    float GetDopplerShift() const { return mfDoppler; }
    uint16_t GetPitchCounter() const { return muiPitchCounter; }
    float GetListenerDistance() const { return mfListenerDistance; }
    float GetPathLength() const { return mfPathLength; }
    float GetPathVolume() const { return mfPathVolume; }
    float GetOcclusionFactor() const { return mfOcclusion; }
    uint32_t GetNearestListener() const { return muiNearestListener; }
    const BUVector3& GetVelocity() const { return mvVelocity; }
    const BUVector3& GetPreviousPosition() const { return mvPrevious; }
    const ADVisibleNodes& GetVisibleNodes() const { return mVisible; }

    // ---- owner and notification ----
    void SetOwner(GOGameObj* owner);
    GOGameObj* GetOwner() const { return mpOwner; }
    uint32_t GetNotifyHandle() const { return mhNotify; }
    // The owner for -1; the running logic's object for 0x80000001; null for 0x80000006; else
    // the object the handle resolves to (objects being killed excluded).
    GOGameObj* GetObjToNotify() const;
    // The owner is going away: the cue stays at its last position without owner and ends
    // (kCueEnd_OwnerGone). Called by the object, which has unlinked it.
    void DetachFromOwner();
    // Finishes every silent voice.
    void FinishSilentVoices();
    // Sends message id with the payload to the object to notify (a hook set by the game side;
    // tests record the messages).
    using MessageFn = void (*)(ADCue* cue, uint32_t message, void* payload);
    static inline MessageFn spMessageSink = nullptr;
    // Prints distance, path, occlusion and channel volumes of every 3D recomputation.
    static inline bool sbTrace3D = false;
    // Tests and tools without a resource manager: resolves a cue resource handle (a reference
    // is taken on the result).
    using ResolveFn = RZAudioCue* (*)(ResourceHandle handle);
    static inline ResolveFn spResolveCue = nullptr;

    // ---- queries ----
    ADCueState_e GetState() const { return meState; }
    void SetState(ADCueState_e s) { meState = s; }
    ADCueState_e GetStateAfterFade() const { return meAfterFade; }
    ADCueState_e GetStateToResume() const { return meResume; }
    uint32_t GetFlags() const { return muiFlags; }
    void SetFlags(uint32_t f) { muiFlags = f; }
    void AddFlags(uint32_t f) { muiFlags |= f; }
    float Get3DUpdateKey() const { return mf3DKey; }
    void Set3DUpdateKey(float k) { mf3DKey = k; }
    void SetWants3DUpdate(bool w) { mbWants3D = w; }
    uint32_t GetUpdate3DCount() const { return muiUpdate3DCount; }
    // Effective volume for limit choices: API x RPC x 3D x fade (fade 1 while fading in).
    float GetEffectiveVolume() const {
        return mfAPIVolume * mfRPCVolume * mf3DVolume * (meState == kCueState_FadingIn ? 1.0f : mfFadeVolume);
    }
    float GetStartTime() const { return mfStartTime; }
    float GetCueTime() const { return mfCueTime; }
    float GetFadeStart() const { return mfFadeStart; }
    float GetFadeEnd() const { return mfFadeEnd; }
    // Sound priority of the cue's sound (a smaller value ranks lower); 255 without a sound.
    uint32_t GetSoundPriority() const { return muiSoundPriority; }
    float GetCueVolume() const;
    bool HaveAllTracksFinished() const;
    uint32_t GetTrackCount() const { return muiTrackCount; }
    ADVoice* GetVoice(uint32_t track) const { return track < muiTrackCount ? mapVoices[track] : nullptr; }
    RZAudioCue* GetCueResource() const { return mpCueRes; }
    RZAudioSound* GetSound() const { return mpSound; }
    ResourceHandle GetCategoryHandle() const { return mhCategory; }
    void SetStreamIndex(uint32_t i) { muiStreamIndex = i; }
    uint32_t GetStreamIndex() const { return muiStreamIndex; }
    void SetSoundTrackChannel(int32_t c) { miSoundTrackChannel = c; }
    int32_t GetSoundTrackChannel() const { return miSoundTrackChannel; }
    void SetAPIVolume(float v) {
        if (v != mfAPIVolume) mfAPIVolume = v, ++muiVolumeCounter;
    }
    void SetAPIPitch(float octaves) {
        if (octaves != mfAPIPitch) mfAPIPitch = octaves, ++muiPitchCounter;
    }
    float GetAPIPitch() const { return mfAPIPitch; }
    void SetListenerVolume(float v) {
        if (v != mfListenerVolume) mfListenerVolume = v, ++muiVolumeCounter;
    }
    float GetListenerVolume() const { return mfListenerVolume; }
    float GetSoundVolume() const { return mfSoundVolume; }
    // Curve variables of this cue: a set updates every curve reading the variable (flags 0x80 /
    // 0x100 when a volume / pitch curve changed); the first 8 names are also kept for reading
    // back on cues without curves.
    void SetVariable(uint32_t crc, float value);
    bool GetVariable(uint32_t crc, float& value) const;
    float GetRPCPitch() const { return mfRPCPitch; }

    // ---- tracks and events ----
    void TriggerTracksEvents();
    void HandlePlayEvent(bool start, uint32_t track, ADVoice* voice, ADVoiceState& state, const AudioEventData* event);
    void HandlePlayEventChain(bool start, uint32_t track, ADVoice* voice, ADVoiceState& state, const AudioEventData* first,
                              const AudioEventData* second, const AudioEventData* third);
    // Ends the intro/loop/outro chains: each chain track moves to its outro (at once, or after
    // the sample now playing); other tracks finish.
    void EndEventChains(bool immediate);
    SamplePtr SelectNextPlayEventSample(uint32_t track, ADVoiceState& state, const AudioEventData* event);
    void RecreatePlayEventPlaylist(uint32_t track, ADVoiceState& state, const AudioEventData* event);
    void RecalculateVolumeVariation(ADVoice* voice, const AudioEventData& event);
    void RecalculatePitchVariation(ADVoice* voice, const AudioEventData& event);
    void StartTrackFade(uint32_t track, ADFadeDest_e dest);
    float InterpolateFadeEvent(ADFadeEvent& fade);
    void ProcessNextSamplesNeeded();
    // Multi-stream switches: a track's voice asking for one keeps playing as the switch voice
    // while a new voice of the track prepares the requested stream; the new one starts when the
    // old one's position crosses its start, and the old one ends with its fade-out.
    void ProcessMultiStreams(float dt);
    // Asks every multi-stream voice of the cue for the group's stream `index`.
    void SwitchStream(uint32_t index, float fadeOut, float fadeIn);
    ADVoice* GetSwitchVoice() const { return mpSwitchVoice; }
    // Played time of the current sample, its duration and the total played time of a track.
    bool GetTrackTimeInfos(uint32_t track, float* played, float* duration, float* total) const;
    const ADVoiceState* GetTrackState(uint32_t track) const { return mpStates && track < muiTrackCount ? &mpStates[track] : nullptr; }
    const ADFadeEvent& GetVolumeFadeEvent() const { return mVolumeFade; }
    // Message payloads: 30 (play event, when the cue resource asks for it) and 1 (marker).
    static constexpr uint32_t kMsg_PlayEvent = 30;
    static constexpr uint32_t kMsg_Marker = 1;
    struct PlayEvent_MsgData {
        AudioHandle hAudio;
        ResourceHandle hCue, hSound;
        uint32_t uiTrack, uiSample, hOwner;
    };
    struct Marker_MsgData {
        AudioHandle hAudio;
        ResourceHandle hCue, hCue2;
        uint32_t uiTrack, uiMarker, hOwner;
    };
    // Track blocks taken from the pool and still held (tests).
    static unsigned GetPooledTrackBlocksInUse();
    void RemoveVelocityOverride() {
        muiFlags &= ~(kFlag_VelocityOverride | kFlag_VelocityAlongOwner);
        muiFlags |= kFlag_VelocityChanged;
    }
    uint32_t Get2DListener() const { return mui2DListener; }
    // A movie cue's audio category (resolved and referenced; -1 or a handle naming no category
    // clears it): the cue counts as of that category, and its voices take the category's
    // volumes and ducking. Nothing on a cue that plays no movie. Main thread.
    void SetMovieAudioCategory(ResourceHandle category);
    RZAudioCategory* GetMovieCategory() const { return mpMovieCategory; }
    // Tests: the cue resource and sound as Play would take them (references taken).
    void SetResourcesForTest(RZAudioCue* cue, RZAudioSound* sound);

    // Factors the voices read.
    float mfAPIVolume = 1.0f;
    float mfRPCVolume = 1.0f;
    float mf3DVolume = 1.0f;
    float mfFadeVolume = 1.0f;
    float mfStartTime = 0.0f;
    uint32_t muiSoundPriority = 255;

    ADCue* mpNextInTable = nullptr;  // chain of the manager's cue table
    ADCue* mpNextOfOwner = nullptr;  // chain of the owner's cue list
    // Instance lists of the cue resource and of the category (newest to oldest).
    ADCue* mpCueNewer = nullptr;
    ADCue* mpCueOlder = nullptr;
    ADCue* mpCatNewer = nullptr;
    ADCue* mpCatOlder = nullptr;

private:
    bool Is3D() const { return (muiFlags & kFlag_3D) != 0; }
    bool IsVirtual() const { return meState == kCueState_VirtualByCueLimit || meState == kCueState_VirtualByCategoryLimit; }
    void SendCueMessage(uint32_t message, void* payload);
    bool SetupTracks(bool prepare);
    void SetupEvents(ADTrackEvent* events, uint32_t eventCount, uint32_t priority, bool prepare);
    void SetupTrackEvents(uint32_t track, ADTrackEvent* nodes, uint32_t eventCount, ADVoiceState* state, bool* chain);
    void SetupRPCs(ADRPC* rpcs, uint32_t count);
    void FreeTracks();
    // Gives back the cue resource: its discardable data when this cue holds it, then the reference.
    void DropCueResource();
    void UpdateTrackFades();
    void UpdateFadeEvents();
    void UpdateRPCs();
    const AudioTrackData* GetSoundTrack(uint32_t track) const;
    uint32_t GetMessageSampleId(const SamplePtr& s) const;
    void ComeBackByCueLimit(bool joinCategory);
    void ComeBackByCategoryLimit(RZAudioCategory* category);
    void GiveWay(ADCue* other, bool byCategory, ADCueState_e virtualState);
    void ApplyChannelVolumesToVoices();
    void LeaveCueInstances();
    void LeaveCategoryInstances();

    AudioHandle mhHandle = kInvalidAudioHandle;
    ResourceHandle mhResource = kInvalidResourceHandle;
    ResourceHandle mhSound = kInvalidResourceHandle;
    ResourceHandle mhCategory = kInvalidResourceHandle;
    uint32_t mauiLoops[4] = {};
    uint32_t muiFlags = 0;
    ADCueState_e meState = kCueState_Idle;
    ADCueState_e meAfterFade = kCueState_Idle;
    ADCueState_e meResume = kCueState_Playing;
    uint32_t muiTrackCount = 0;
    ADVoice* mapVoices[kMaxTracks] = {};
    uint32_t mhNotify = 0xFFFFFFFFu;
    GOGameObj* mpOwner = nullptr;
    BUVector3 mvPosition{0.0f, 0.0f, 0.0f};
    BUVector3 mvPanning{0.0f, 0.0f, 0.0f};
    BUVector3 mvPathNode{0.0f, 0.0f, 0.0f};
    BUVector3 mvLastUpdate{0.0f, 0.0f, 0.0f};
    BUVector3 mvPrevious{0.0f, 0.0f, 0.0f};
    BUVector3 mvVelocity{0.0f, 0.0f, 0.0f};
    float mfMoved = 0.0f;
    float mfListenerDistance = 3.4028235e38f;
    float mfPrevListenerDistance = 3.4028235e38f;
    float mf3DKey = 0.0f;
    BUVector3 mvTracedListener{0.0f, 0.0f, 0.0f};
    uint16_t muiVolumeCounter = 0;
    float mfPathVolume = 1.0f;
    float mfSoundVolume = 1.0f;
    float mfListenerVolume = 1.0f;
    uint16_t muiChannelCounter = 0;
    float mafChannels[kADSpeakerCount] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t muiPitchCounter = 0;
    float mfAPIPitch = 0.0f;
    float mfRPCPitch = 0.0f;
    float mfSoundPitch = 0.0f;
    float mfDoppler = 0.0f;
    uint32_t mui2DListener = 0;
    AudioFades_e meFadeKind = kFade_Sine;
    float mfFadeStart = 0.0f;
    float mfFadeEnd = 0.0f;
    RZAudioCue* mpCueRes = nullptr;
    RZAudioSound* mpSound = nullptr;
    RZAudioRPC* mpCurve = nullptr;
    const AudioRPCCurveData* mpCurveData = nullptr;
    uint32_t mauiSegments[2] = {};
    float mfCueTime = 0.0f;
    uint32_t muiNearestListener = 0xFFFFFFFFu;
    ADVisibleNodes mVisible;
    uint32_t muiVoiceParameter = 0xFFFFFFFFu;
    float mf3DTimer = 0.0f;
    float mfRetrace = 0.25f;
    int32_t miSoundTrackChannel = -1;
    uint32_t muiStreamIndex = 0;
    ADVoice* mpSwitchVoice = nullptr;  // the voice fading out a multi-stream switch
    uint32_t muiSwitchTrack = 0;
    uint32_t muiSwitchPos = 0;  // its play position last checked
    float mfOverrideSpeed = 0.0f;
    uint32_t muiBoneIndex = 0xFFFFFFFFu;
    RZAudioCategory* mpMovieCategory = nullptr;
    uint32_t mhMovie = 0xFFFFFFFFu;
    float mfPathLength = 0.0f;
    float mfOcclusion = 1.0f;
    struct Variable {
        uint32_t uiCRC;
        float fValue;
    } maVariables[8] = {};
    uint32_t muiVariableCount = 0;
    bool mbPlaced = false;  // placed once (the previous position starts there)
    bool mbWants3D = false;
    bool mbRan3DStep = false;
    uint32_t muiUpdate3DCount = 0;
    // Tracks: the block (states, curves, event nodes), the sound track of each voice slot.
    void* mpTrackBlock = nullptr;
    ADVoiceState* mpStates = nullptr;
    ADRPC* mpVolumeRPCs = nullptr;
    ADRPC* mpPitchRPCs = nullptr;
    ADFadeEvent mVolumeFade, mPitchFade;
    uint8_t mauiSoundTrack[kMaxTracks] = {};
    bool mbChain = false;
    bool mbFiringRepeats = false;  // the event being fired is due again
    SamplePtr mLastShuffled;
};
