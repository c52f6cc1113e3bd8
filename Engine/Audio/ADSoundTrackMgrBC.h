// The sound-track manager: two channels (0 music, 1 ambiance), each playing one cue at a time and
// cross-fading to a new one, with at most one request waiting for a cross-fade to end.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Audio/ADAudioCalls.h"

struct ADSoundTrack {
    uint32_t uiId = 0;
    ADCue* pCurrent = nullptr;
    ADCue* pIncoming = nullptr;
    float fAppliedPitch = 0.0f;
    float fAppliedVolume = 1.0f;
    float fFadeIn = 0.0f;
    float fFadeOut = 0.0f;
    float fVolume = 1.0f;
    float fPitch = 0.0f;
    ADPlaySoundTrackParameters mPending{0, 0, kInvalidResourceHandle, 0.0f, 0.0f, 0xFFFFFFFFu};
    bool HasPending() const { return mPending.hCue != kInvalidResourceHandle; }
};

// Constructed after audio by the engine manager and never destroyed by it; initialised and
// updated by the audio manager. Main thread.
class ADSoundTrackMgrBC {
public:
    static constexpr uint32_t kChannels = 2;

    ADSoundTrackMgrBC();
    ~ADSoundTrackMgrBC();
    ADSoundTrackMgrBC(const ADSoundTrackMgrBC&) = delete;
    ADSoundTrackMgrBC& operator=(const ADSoundTrackMgrBC&) = delete;

    void Init();
    void Update();
    void Play(uint32_t channel, const ADPlaySoundTrackParameters* request);
    int Stop(uint32_t channel, float fadeOut);
    void Pause(uint32_t channel, bool pause, float fade);
    void SetVolume(uint32_t channel, float volume);
    void ChangeSoundTrackStreamIndex(uint32_t channel, uint32_t index, float fade1, float fade2);
    static void SendCueIgnoredMessage(uint32_t object, ResourceHandle cue, CueEnds_e reason);
    // Deletes the channels' cues (the audio manager's termination).
    void Terminate();

    uint32_t GetChannelCount() const { return muiChannelCount; }
    const ADSoundTrack* GetChannel(uint32_t i) const { return i < muiChannelCount ? &maTracks[i] : nullptr; }
    // The background volume of movies (kept until the movie side reads it).
    float GetMovieBackgroundVolume() const { return mfMovieBackground; }
    // Records the answers (tests); the message goes to the object's logic as well.
    using IgnoredFn = void (*)(uint32_t object, ResourceHandle cue, CueEnds_e reason);
    static inline IgnoredFn spIgnoredSink = nullptr;

private:
    uint32_t muiChannelCount = 0;
    ADSoundTrack maTracks[kChannels];
    float mfMovieBackground = 1.0f;
    BUCriticalSection mLock;
};

// Static storage of the sound-track manager and its published pointer.
extern unsigned char guiSoundTrackMgrBuf[];
extern ADSoundTrackMgrBC* gpSoundTrackMgrPtr;
