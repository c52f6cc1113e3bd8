// Facade table APIAudio, reached by game code through gpAPIAudio: cues on objects and at
// positions, prepared cues, music and ambiance, per-cue volume, pitch, variables and curves,
// categories, SFX settings and the listeners. Slots: Tables/APIAudio.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;

// PlayCueEx's record: tag, size word, then the fields. A record of an older, shorter layout is
// read for the bytes its size word covers (never more than this record) over the defaults.
struct PlayCueExParams {
    static constexpr uint32_t kTag = 0x41554301u;
    static constexpr uint32_t kFlag_Mode2D = 0x1;
    static constexpr uint32_t kFlag_Mode3D = 0x2;
    static constexpr uint32_t kFlag_Bone = 0x4;
    static constexpr uint32_t kFlag_VoiceParameter = 0x8;
    static constexpr uint32_t kFlag_VoiceParameterBit31 = 0x10;
    static constexpr uint32_t kFlag_NeverSilent = 0x100;
    static constexpr uint32_t kFlag_Movie = 0x1000000;

    uint32_t uiTag = kTag;
    uint32_t uiSize = 80;
    GameObjHandle hObject = kInvalidGameObjHandle;
    GetObjParams* pObject = nullptr;
    ResourceHandle hCue = kInvalidResourceHandle;
    uint32_t uiBone = 0xFFFFFFFFu;
    uint32_t uiVoiceParameter = 0xFFFFFFFFu;
    float fFurther = 1.0f;
    uint32_t uiFlags = 0;
    float fVolume = 1.0f;
    float fPitch = 0.0f;
    GameObjHandle hNotify = kInvalidGameObjHandle;
    GetObjParams* pNotify = nullptr;
    ResourceHandle hCurve = kInvalidResourceHandle;
    uint32_t hMovie = 0xFFFFFFFFu;
    ResourceHandle hMovieCategory = kInvalidResourceHandle;
    uint32_t uiListener = 0xFFFFFFFFu;
};

// The audio modes the table answers (output mode: mono, stereo, surround, other).
enum AudioModes_e : uint32_t { kAudioMode_Mono = 0, kAudioMode_Stereo = 1, kAudioMode_Surround = 2, kAudioMode_Other = 5 };

struct CuePresets {
    ResourceHandle hCue;
    ResourceHandle hCurve;
};

// The reverb settings of the reverb entries (which do nothing here).
struct ADReverbSettings3DS {
    float afValues[10];
};

// The work of PlayMusic, PlayAmbiance and their deprecated slots: channel 0 is the music, 1 the
// ambiance. The caller's name is for readers of a trace; it changes nothing.
#define VK_API_CLASS_EXTRA                                                                         \
    static void PlaySoundTrack(uint32_t channel, uint32_t stream, const char* callerName, ResourceHandle cue, \
                               float fadeOut, float fadeIn, GameObjHandle notify, GetObjParams* np);
#define VK_API_SERVICE Audio
#include "Engine/GameLogic/GLAPITableDecl.h"
