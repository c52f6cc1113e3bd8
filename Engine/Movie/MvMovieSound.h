// A movie's sound: the decoder pushes PCM16 into it on the decoding thread; the player plays it
// out at the movie's pace on the main thread. Until the engine's fed voice takes the samples,
// the played samples go to an optional tap (the movie demo writes them to a WAV file) and the
// movie clock runs on frame time.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Engine/Movie/MvMovieDecoder.h"

class MvMovieSound : public MvMovieAudioSink {
public:
    // Samples (frames of all channels) kept ahead of the played position.
    static constexpr uint32_t kQueueFrames = 16384;

    MvMovieSound() = default;
    bool Init(unsigned stream, unsigned channels, unsigned sampleRate, uint64_t totalSamples, bool loop);

    // MvMovieAudioSink (decoding thread).
    unsigned GetStream() const override { return muiStream; }
    bool IsDataNeeded() override;
    void PushAudioData(const void* data, int size) override;
    void SetLastSample() override;

    // Plays `seconds` of sound out of the queue (main thread). Started on the first push.
    void Advance(float seconds);
    void SetAPIVolume(float volume) { mfVolume = volume; }
    float GetAPIVolume() const { return mfVolume; }
    void SetEngineVolume(float) {}
    uint64_t GetPlayedSamples() const { return mullPlayed; }
    unsigned GetSampleRate() const { return muiRate; }
    unsigned GetChannels() const { return muiChannels; }
    bool IsStarted() const;
    bool IsEnded() const;

    // Receives the played samples (interleaved PCM16). Main thread.
    using TapFn = void (*)(void* user, const int16_t* pcm, uint32_t frames, unsigned channels, unsigned rate);
    static void SetTap(TapFn fn, void* user);

private:
    mutable std::mutex mMutex;
    std::vector<int16_t> mQueue;
    size_t muiRead = 0;
    unsigned muiStream = 0, muiChannels = 1, muiRate = 32000;
    uint64_t mullTotal = 0, mullPlayed = 0;
    double mdOwed = 0.0;
    float mfVolume = 1.0f;
    bool mbLoop = false, mbStarted = false, mbLast = false;
};
