// The software mixer that stands in for the console's DSP: 24 mono voices playing queues of wave
// buffers (16-bit PCM or DSP ADPCM), resampled by linear interpolation and mixed into frames of
// 160 samples at 48,000 Hz. Voice setters write a pending parameter block; SendParameterToDsp
// latches it for the next frame, as the console's DSP does once per frame (voices whose
// parameters did not change since are skipped).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

constexpr uint32_t kSoundOutputRate = 48000;
constexpr uint32_t kSoundFrameSamples = 160;
constexpr uint32_t kSoundFramesPerSecond = kSoundOutputRate / kSoundFrameSamples;  // 300
constexpr uint32_t kSoundVoiceCount = 24;
constexpr uint32_t kSoundAdpcmFrameBytes = 8;
constexpr uint32_t kSoundAdpcmFrameSamples = 14;

enum class SoundSampleFormat : uint8_t { kPcm8 = 0, kPcm16 = 1, kDspAdpcm = 2 };

// Wave buffer status as the voice owner sees it.
enum SoundWaveBufferStatus : uint8_t {
    kWaveBuffer_Free = 0,
    kWaveBuffer_Queued = 1,
    kWaveBuffer_Playing = 2,
    kWaveBuffer_Done = 3,
};

enum class SoundVoiceState : uint8_t { kStop = 0, kPlay = 1, kPause = 2 };

// ADPCM decoding state: predictor-scale byte and the two previous samples.
struct SoundAdpcmContext {
    uint16_t predScale = 0;
    int16_t hist1 = 0;
    int16_t hist2 = 0;
};

// The eight coefficient pairs of a DSP ADPCM sample.
struct SoundAdpcmParam {
    int16_t coefs[16] = {};
};

// Gains of the four internal output channels: front left, front right, rear left, rear right.
struct SoundMixParam {
    float fl = 0.0f, fr = 0.0f, rl = 0.0f, rr = 0.0f;
};

// One buffer of sample data queued on a voice. The owner keeps it alive until its status is
// free or done; the mixer writes only the status.
struct SoundWaveBuffer {
    const void* data = nullptr;      // PCM16 samples (interleaved by the voice's channel count) or ADPCM frames
    uint32_t sampleLength = 0;       // in samples (per channel)
    const SoundAdpcmContext* adpcmContext = nullptr;  // restarts decoding here when given
    uint32_t userParam = 0;
    bool loop = false;               // plays again from its start until the voice stops
    std::atomic<uint8_t> status{kWaveBuffer_Free};
    uint32_t id = 0;
    SoundWaveBuffer* next = nullptr;  // queue link, the mixer's
    SoundAdpcmParam coefs;            // the voice's coefficients when appended, the mixer's
};

// Resets a wave buffer before it is filled in and appended.
void SoundInitializeWaveBuffer(SoundWaveBuffer* buffer);

// Samples held by `bytes` of data in a format: ADPCM counts 14 per 8-byte frame (a partial last
// frame counts its whole nibbles after the header byte), PCM16 divides by 2 × channels.
uint32_t SoundGetSampleLength(uint32_t bytes, SoundSampleFormat format, uint32_t channels);
// Sample position to nibble address (2 header nibbles per 16) and back.
uint32_t SoundConvertAdpcmPos2Nib(uint32_t pos);
uint32_t SoundConvertAdpcmNib2Pos(uint32_t nib);
// The console's cache flush of data the DSP reads; nothing to do here.
inline void SoundFlushDataCache(const void*, uint32_t) {}

class SoundMixer;

// A mono (or interleaved-PCM) voice of the mixer. Setters are pending until the next commit.
class SoundVoice {
public:
    void SetChannelCount(uint32_t channels);
    void SetSampleFormat(SoundSampleFormat format);
    void SetAdpcmParam(const SoundAdpcmParam& param);
    void SetSampleRate(uint32_t rate);
    void SetPitch(float ratio);
    void SetVolume(float volume);
    void SetMixParam(const SoundMixParam& mix);
    void SetState(SoundVoiceState state);
    // Starts at once: stops the voice and drops its queue (statuses free) without waiting for the
    // commit, so that the owner may reuse or release its buffers.
    void StopNow();
    // When the next commit starts the voice, it starts that many samples into the next frame
    // (a sample that follows another voice's last samples, without a gap).
    void SetStartDelay(uint32_t samples);
    // Queues a buffer (status 1) behind the voice's others; takes effect at the commit. The
    // ADPCM coefficients set before it go with it (samples chained on one voice keep theirs).
    void AppendWaveBuffer(SoundWaveBuffer* buffer);
    // Committed state and queries.
    SoundVoiceState GetState() const;
    bool IsPlaying() const { return GetState() == SoundVoiceState::kPlay; }
    // Index in the playing buffer of the sample sounding next (0 when none plays).
    uint32_t GetPlayPosition() const;
    // Output samples the voice still sounds for `sourceSamples` samples left from the sounding
    // one (included), at the committed pitch and rate: a sample that is not at 48,000 Hz sounds
    // for more or fewer output samples than its own count.
    uint32_t GetOutputSamplesFor(uint32_t sourceSamples) const;
    uint32_t GetIndex() const { return muiIndex; }

private:
    friend class SoundMixer;
    struct Params {
        uint32_t channels = 1;
        SoundSampleFormat format = SoundSampleFormat::kDspAdpcm;
        SoundAdpcmParam adpcm;
        uint32_t sampleRate = 32728;
        float pitch = 1.0f;
        float volume = 1.0f;
        SoundMixParam mix{1.0f, 1.0f, 0.0f, 0.0f};
        SoundVoiceState state = SoundVoiceState::kStop;
    };
    void Reset();
    bool Fetch(int16_t out[2]);  // the next source sample frame; false when the queue ran out
    void DecodeFrame(SoundWaveBuffer* b, uint32_t index);  // the ADPCM frame holding a sample
    void StopQueue();

    SoundMixer* mpMixer = nullptr;
    uint32_t muiIndex = 0;
    bool mbAllocated = false;
    Params mPending, mActive;
    bool mbDirty = false;  // a setter ran since the last commit
    SoundWaveBuffer* mpAppendHead = nullptr;  // appended since the last commit
    SoundWaveBuffer* mpAppendTail = nullptr;
    SoundWaveBuffer* mpQueueHead = nullptr;   // committed queue, head playing
    SoundWaveBuffer* mpQueueTail = nullptr;
    uint32_t muiReadPos = 0;                  // next sample of the head buffer
    SoundAdpcmContext mContext;
    bool mbPrimed = false;
    bool mbExhausted = false;
    bool mbBadHeaderLogged = false;
    int16_t maiPrev[2] = {}, maiCur[2] = {};
    // Where the two interpolated samples came from (buffer, index): the play position is the
    // sounding one's.
    SoundWaveBuffer* mpFetchedBuf = nullptr;
    uint32_t muiFetchedPos = 0;
    SoundWaveBuffer* mpPrevBuf = nullptr;
    SoundWaveBuffer* mpCurBuf = nullptr;
    uint32_t muiPrevPos = 0, muiCurPos = 0;
    SoundWaveBuffer* mpStartedBuf = nullptr;  // the head buffer once decoding entered it
    SoundWaveBuffer* mpRetiring = nullptr;    // read out, its last sample still sounding
    double mdFrac = 0.0;
    uint32_t muiPendingDelay = 0, muiDelay = 0;
    const SoundWaveBuffer* mpCacheBuf = nullptr;  // decoded ADPCM frame: samples [start, end) of it
    uint32_t muiCacheStart = 0, muiCacheEnd = 0;
    int16_t maiCache[kSoundAdpcmFrameSamples] = {};
};

// A sink of mixed frames: frames of `channels` interleaved int16 samples.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void Write(const int16_t* samples, uint32_t frames, uint32_t channels) = 0;
};

class SoundMixer {
public:
    SoundMixer();
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Voices: the first free one of the 24, or null. Freeing stops it and drops its queue.
    SoundVoice* AllocVoice();
    void FreeVoice(SoundVoice* voice);
    SoundVoice* GetVoice(uint32_t index) { return index < kSoundVoiceCount ? &maVoices[index] : nullptr; }

    // Output channels: 1, 2 or 4 (the console's output mode).
    void SetOutputChannels(uint32_t channels);
    uint32_t GetOutputChannels() const { return muiOutputChannels; }
    void SetMasterVolume(float volume);

    // Latches every voice's pending parameters and appended buffers.
    void SendParameterToDsp();

    // Mixes `frames` frames of 160 samples into the sinks and the capture.
    void RenderFrames(uint32_t frames);
    // Renders the whole frames that fit in `elapsedTicks` of clock since the mixer started
    // counting (the remainder is carried); returns the frames rendered.
    uint32_t RenderUntilTicks(int64_t elapsedTicks);
    uint64_t GetFramesRendered() const { return muiFramesRendered; }

    // Keeps every rendered frame (interleaved by the output channels) for tests.
    void SetCapture(bool on);
    const std::vector<int16_t>& GetCapture() const { return maCapture; }
    void ClearCapture();
    void AddSink(SoundSink* sink);
    void RemoveSink(SoundSink* sink);

    // Frame synchronisation with one sound thread: once attached, that thread renders the frames:
    // RenderFrames hands the whole batch over and returns once its last frame is committed;
    // WaitForDspSync renders the next frame asked for (or notes one rendered elsewhere) and
    // returns, the caller handles it and commits before asking for the next (false after
    // Shutdown or once the thread is detached). Every frame is thus mixed after the commit of
    // the one before it, as in lock step, with one hand-over per batch instead of two a frame.
    void AttachSyncThread();
    // The frame step instead of a thread: once set, the thread that mixes a frame runs `step`
    // right after it (the mixer unlocked; the step handles the frame and commits), before the
    // next frame is mixed by any thread. The same order as the lock step with a sound thread,
    // without a hand-over per frame. Clearing it (null) waits for a step under way to end.
    using FrameStep = void (*)(void* context);
    void SetFrameStep(FrameStep step, void* context);
    bool HasFrameStep() const;
    void DetachSyncThread();
    bool WaitForDspSync();
    void Shutdown();

private:
    friend class SoundVoice;
    void MixFrameLocked();
    // A waiter first spins briefly (unlocked) until `ready` holds, as a sleep and wake-up costs
    // more than a batch's handling.
    template <class Ready>
    void SpinUntil(std::unique_lock<std::mutex>& lock, Ready ready);
    void NoteSyncEvent() { muiSyncEvents.fetch_add(1, std::memory_order_release); }
    std::atomic<uint64_t> muiSyncEvents{0};
    std::atomic<uint64_t> muiFramesAsked{0};  // the sound thread renders up to this frame count
    mutable std::mutex mMutex;
    std::condition_variable mCond;
    SoundVoice maVoices[kSoundVoiceCount];
    uint32_t muiOutputChannels = 2;
    float mfMasterVolume = 1.0f;
    uint64_t muiFramesRendered = 0;
    bool mbCapture = false;
    std::vector<int16_t> maCapture;
    std::vector<SoundSink*> mapSinks;
    float mafAccum[4][kSoundFrameSamples] = {};  // FL, FR, RL, RR
    int16_t maiOut[kSoundFrameSamples * 4] = {};
    FrameStep mpFrameStep = nullptr;
    void* mpFrameStepContext = nullptr;
    bool mbInFrameStep = false;
    uint32_t muiStepWaiters = 0;
    void WaitForFrameStep(std::unique_lock<std::mutex>& lock);
    bool mbSyncAttached = false;
    uint64_t muiSyncSeen = 0;
    std::atomic<uint64_t> muiSyncCommitted{0};
    bool mbShutdown = false;
    bool mbSyncQuit = false;
};

}  // namespace platform
