// A movie's sound: the decoder pushes PCM16 into it on the decoding thread; on the main thread
// the player feeds it to a fed voice of the voice manager, started on the first push, and the
// samples that voice has played are the movie's clock. Without a voice manager (tools that run
// the movie alone) the samples are played out at frame pace to an optional tap instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Engine/Audio/ADVoice.h"
#include "Engine/Movie/MvMovieDecoder.h"

class MvMovieSound : public MvMovieAudioSink {
public:
    // Samples (frames of all channels) kept ahead of the played position.
    static constexpr uint32_t kQueueFrames = 16384;

    MvMovieSound() = default;
    ~MvMovieSound() override;
    bool Init(unsigned stream, unsigned channels, unsigned sampleRate, uint64_t totalSamples, bool loop);

    // MvMovieAudioSink (decoding thread).
    unsigned GetStream() const override { return muiStream; }
    bool IsDataNeeded() override;
    void PushAudioData(const void* data, int size) override;
    void SetLastSample() override;

    // Main thread, once a frame: feeds the voice (or plays `seconds` out to the tap without one).
    void Advance(float seconds);
    // Volume set through the movie API and by the engine (music volume); applied to the voice.
    void SetAPIVolume(float volume);
    float GetAPIVolume() const { return mfVolume; }
    void SetEngineVolume(float volume);
    uint64_t GetPlayedSamples() const { return mullPlayed; }
    unsigned GetSampleRate() const { return muiRate; }
    unsigned GetChannels() const { return muiChannels; }
    bool IsStarted() const;
    bool IsEnded() const;
    // The audio clock: seconds the voice has played, while it sounds; false before and after.
    bool GetAudioClock(float& seconds) const;
    const ADVoice* GetVoice() const { return mpVoice; }
    // Holds the voice while the HOME menu is open (the mixer may go on rendering meanwhile, and
    // the decoding that feeds the voice is held), and lets it go on after. Main thread.
    void PauseVoice(bool pause);

    // Receives the played samples (interleaved PCM16) when no voice plays them. Main thread.
    using TapFn = void (*)(void* user, const int16_t* pcm, uint32_t frames, unsigned channels, unsigned rate);
    static void SetTap(TapFn fn, void* user);

private:
    void StartVoice();
    void FeedVoice();
    void ApplyVolume();

    mutable std::mutex mMutex;
    std::vector<int16_t> mQueue;
    size_t muiRead = 0;
    unsigned muiStream = 0, muiChannels = 1, muiRate = 32000;
    uint64_t mullTotal = 0, mullPlayed = 0;
    double mdOwed = 0.0;
    float mfVolume = 1.0f, mfEngineVolume = 1.0f;
    bool mbLoop = false, mbStarted = false, mbLast = false;
    // The fed voice (main thread only).
    ADVoice* mpVoice = nullptr;
    ADIndirectPcmInfo mPcmInfo;
    ADIndirectSource mSource;
    bool mbVoiceFailed = false, mbVoiceLast = false;
};
