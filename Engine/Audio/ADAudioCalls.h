// Queued audio calls: the records game code submits (from any thread) and the audio manager
// applies once per frame on the main thread, in submission order.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Audio/ADCue.h"

// Defines the record that carries one audio request from the submitting code to the manager's
// queue. Its type tells which member of the argument union is filled, and the handler reads that
// member, so the two must agree. Each call type has a bit of its own, which lets a search of the
// queue ask for several types with one mask. A record is linked into the queue through its own
// pointer, so it can be in one queue at a time.
enum APIAudioCallType_e : uint32_t {
    kAudioCall_PlayCueOnce = 0x1,
    kAudioCall_PlayCue = 0x2,
    kAudioCall_PrepareCue = 0x4,
    kAudioCall_PlayPrepared = 0x8,
    kAudioCall_StopHandle = 0x10,
    kAudioCall_StopAll = 0x20,
    kAudioCall_StopByCategory = 0x40,
    kAudioCall_PlaySoundTrack = 0x80,
    kAudioCall_PauseSoundTrack = 0x100,
    kAudioCall_StopSoundTrack = 0x200,
    kAudioCall_DistanceCurve = 0x400,
    kAudioCall_Variable = 0x800,
    kAudioCall_Volume = 0x1000,
    kAudioCall_Pitch = 0x2000,
    kAudioCall_PauseHandle = 0x4000,
    kAudioCall_PauseAllSFX = 0x8000,
    kAudioCall_PauseAllSounds = 0x10000,
    kAudioCall_PauseInCategory = 0x20000,
    kAudioCall_CuePresets = 0x40000,
    kAudioCall_VolumeByCategory = 0x80000,
    kAudioCall_PitchByCategory = 0x100000,
    kAudioCall_VolumeAllCategories = 0x200000,
    kAudioCall_PlayCueOnceAtPos = 0x400000,
    kAudioCall_SetVelocityOverride = 0x800000,
    kAudioCall_RemoveVelocityOverride = 0x1000000,
    kAudioCall_MusicStreamIndex = 0x2000000
};

// Stop modes of the stop calls: 0 finish now; 1 end event chains now; 2 after the current
// sample; 3 now unless the sound asks to end its chains after the sample.
enum StopHandleModes_e : uint8_t { kStopHandle_Now = 0, kStopHandle_ChainsNow = 1, kStopHandle_AfterSample = 2, kStopHandle_BySound = 3 };

// The fields have defaults, so a submitter sets just what differs. The other argument structs have
// none and must be filled completely.
struct ADPlayCueParameters {
    uint32_t hOwner = 0x80000006u;
    // Used when no owner is resolved; otherwise the cue is attached to the owner.
    float afPosition[3] = {};
    ResourceHandle hCue = kInvalidResourceHandle;
    uint8_t uiMode = kPlayCue_AsResource;
    // uiBone is read only when this is not 0, so bone 0 can be used as well.
    uint8_t uiBoneFlag = 0;
    uint8_t uiNeverSilent = 0;
    uint32_t uiBone = 0;
    // Passed on as unsigned, so -1 becomes 0xFFFFFFFF, the value that the other play handlers
    // pass.
    int32_t iVoiceParameter = -1;
    float fVolume = 1.0f;
    float fPitch = 0.0f;
    uint32_t hNotify = 0xFFFFFFFFu;
    ResourceHandle hCurve = kInvalidResourceHandle;
    uint32_t hMovie = 0xFFFFFFFFu;
    // Takes effect only together with a valid hMovie.
    ResourceHandle hMovieCategory = kInvalidResourceHandle;
    uint32_t uiListener = 0xFFFFFFFFu;
};
// There is no position here because a prepared cue must have an owner.
struct ADPrepareCueParameters {
    uint32_t hOwner;
    ResourceHandle hCue;
    uint8_t uiMode;
    uint8_t uiBoneFlag;
    uint32_t uiBone;
    uint32_t hNotify;
};
struct ADStopHandleParameters {
    uint8_t uiMode;
};
// The sound-track manager gets a pointer to this struct inside the record. The record is deleted
// after the call, so values needed later must be copied.
struct ADPlaySoundTrackParameters {
    uint32_t uiTrack;
    uint32_t uiStream;
    ResourceHandle hCue;
    float fFadeIn;
    float fFadeOut;
    uint32_t hNotify;
};
struct ADPauseParameters {
    // The calls that pause many cues ignore this field and use the fixed reason
    // kFlag_PausedByCall.
    uint32_t uiReasons;  // handle pauses only
    uint8_t uiPause;
    float fFade;
    uint8_t uiOnlyIfLooping;
};
using ADPauseAllSFXParameters = ADPauseParameters;
using ADPauseAllSoundsParameters = ADPauseParameters;

// Has its own category field in place of the reasons, so the handler must read it through
// pauseCategory.
struct ADPauseAllSoundsInCategoryParameters {
    ResourceHandle hCategory;
    uint8_t uiPause;
    float fFade;
    uint8_t uiOnlyIfLooping;
};
struct ADPlayCuePosParameters {
    float afPosition[3];
    ResourceHandle hCue;
    uint8_t uiMode;
    uint32_t hNotify;
};

// One queued call. Pooled (64 records, growing by 32).
struct APIAudioParameters {
    BU_POOLED_CLASS(APIAudioParameters, 64)

public:
    // Creates the pool once (main thread, before any submission).
    static void StaticInit() {
        // Slots exist after the first call, so constructing the manager again doesn't set the pool
        // up twice.
        if (sPool.GetTotalSlots() == 0) sPool.StaticInit(64, 32);
    }
    uint32_t uiType = 0;
    // Stays invalid for calls that address no single cue; the handler then works without one.
    AudioHandle hHandle = kInvalidAudioHandle;
    union Args {
        // A union with a member that has default values needs its own constructor. Starting with
        // play gives a new record usable play defaults; for another type the submitter writes that
        // type's member over them.
        Args() : play() {}
        ResourceHandle hResource;  // play once, distance curve
        ADPlayCueParameters play;
        ADPrepareCueParameters prepare;
        ADStopHandleParameters stop;
        struct {
            ResourceHandle hCategory;
            uint8_t uiMode;
        } stopCategory;
        ADPlaySoundTrackParameters soundTrack;
        struct {
            uint32_t uiTrack;
            uint8_t uiPause;
            float fFade;
        } pauseTrack;
        struct {
            uint32_t uiTrack;
            float fFade;
        } stopTrack;
        struct {
            uint32_t uiCRC;
            float fValue;
        } variable;
        float fValue;  // volume, pitch, all categories
        ADPauseParameters pause;
        ADPauseAllSoundsInCategoryParameters pauseCategory;
        struct {
            ResourceHandle hCue;
            ResourceHandle hCurve;
        } presets;
        struct {
            ResourceHandle hCategory;
            float fValue;
        } category;
        ADPlayCuePosParameters playAt;
        struct {
            float afVelocity[3];
            uint8_t uiAlongOwner;
        } velocity;
        struct {
            uint32_t uiStream;
            float fFade1, fFade2;
        } streamIndex;
    } args;
    // Written by the queue under its lock; SubmitAPICall clears whatever value it had.
    APIAudioParameters* pNext = nullptr;
};
