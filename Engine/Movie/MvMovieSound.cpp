/*
 * Carries 16-bit PCM from the decoder to a mixer voice through a queue guarded by a mutex.
 * PushAudioData appends at the back while Advance takes from the front, moving a read index. The
 * first push marks the sound started, and the next Advance creates the voice and feeds it as long
 * as it asks for data. If there is no voice, Advance consumes the queue at the pace of elapsed
 * time and hands the samples to the tap, if one is set. The sound ends once SetLastSample was
 * called, the queue is drained and the voice, if any, has stopped.
 */
#include "Engine/Movie/MvMovieSound.h"

#include <algorithm>
#include <cstring>

#include "Engine/Audio/ADVoiceMgr.h"
#include "Platform/Os/Log.h"

namespace {
MvMovieSound::TapFn sTap = nullptr;
void* sTapUser = nullptr;
// The movie handle the fed voices carry: keeps them from being stolen or silenced.
constexpr MovieHandle kMovieVoiceHandle = 0x4D560000u;
}  // namespace

void MvMovieSound::SetTap(TapFn fn, void* user) {
    sTap = fn;
    sTapUser = user;
}

MvMovieSound::~MvMovieSound() {
    if (mpVoice) mpVoice->Finish(kVoiceState_Released);
    mpVoice = nullptr;
}

bool MvMovieSound::Init(unsigned stream, unsigned channels, unsigned sampleRate, uint64_t totalSamples, bool loop) {
    // The divisions by channel count and rate elsewhere rely on these limits. A refused format
    // leaves the fields as they were.
    if (channels == 0 || channels > 2 || sampleRate == 0 || sampleRate > 192000) return false;
    muiStream = stream;
    muiChannels = channels;
    muiRate = sampleRate;
    mullTotal = totalSamples;
    mbLoop = loop;
    return true;
}

bool MvMovieSound::IsDataNeeded() {
    std::lock_guard<std::mutex> lock(mMutex);
    // The queue counts single samples, so the unread part is divided by the channels to compare
    // frames: 2000 stereo samples are 1000 frames.
    return !mbLast && (mQueue.size() - muiRead) / muiChannels < kQueueFrames;
}

void MvMovieSound::PushAudioData(const void* data, int size) {
    if (!data || size <= 0) return;
    std::lock_guard<std::mutex> lock(mMutex);
    // Consumed samples are erased only once they make up at least half the queue, which keeps the
    // moving of the rest rare. With 600 of 1000 read, 400 move to the front and the index returns
    // to 0.
    if (muiRead > 0 && muiRead * 2 >= mQueue.size()) {
        mQueue.erase(mQueue.begin(), mQueue.begin() + long(muiRead));
        muiRead = 0;
    }
    const size_t n = size_t(size) / sizeof(int16_t);
    const size_t at = mQueue.size();
    mQueue.resize(at + n);
    std::memcpy(mQueue.data() + at, data, n * sizeof(int16_t));
    mbStarted = true;
}

void MvMovieSound::SetLastSample() {
    std::lock_guard<std::mutex> lock(mMutex);
    mbLast = true;
}

bool MvMovieSound::IsStarted() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mbStarted;
}

bool MvMovieSound::IsEnded() const {
    std::lock_guard<std::mutex> lock(mMutex);
    const bool drained = mbLast && muiRead >= mQueue.size();
    if (!mpVoice) return drained;
    // An empty queue is not enough: the voice may still be playing buffers submitted earlier.
    return drained && (mpVoice->GetState() == kVoiceState_Idle || mpVoice->GetState() == kVoiceState_Finished);
}

bool MvMovieSound::GetAudioClock(float& seconds) const {
    if (!mpVoice || muiRate == 0) return false;
    const ADVoiceState_e s = mpVoice->GetState();
    if (s != kVoiceState_Playing && s != kVoiceState_LastSample) return false;
    const uint64_t played = mpVoice->GetPlayedSamples();
    // No clock is reported before the first sample has played, so callers must handle false as
    // well as a time.
    if (played == 0) return false;
    // Divided as doubles, because a float cannot hold every sample count above 16777216, about 350
    // seconds at 48000 Hz.
    seconds = float(double(played) / double(muiRate));
    return true;
}

void MvMovieSound::PauseVoice(bool pause) {
    if (mpVoice) mpVoice->Pause(pause);
}

void MvMovieSound::SetAPIVolume(float volume) {
    mfVolume = volume;
    ApplyVolume();
}

void MvMovieSound::SetEngineVolume(float volume) {
    mfEngineVolume = volume;
    ApplyVolume();
}

// Volumes set before the voice exists are only stored; StartVoice applies them. The product is
// clamped before the gain conversion, so 0.8 times 0.5 goes in as 0.4 and anything above 1 as 1.
void MvMovieSound::ApplyVolume() {
    if (!mpVoice) return;
    // A movie voice has no cue: its gain is the API volume times the engine's, on both fronts
    // (a mono movie at 0.707 a side, as every centred mono voice).
    const float v = ADVoiceGain(std::clamp(mfVolume * mfEngineVolume, 0.0f, 1.0f));
    mpVoice->ForceSetVolume(muiChannels == 1 ? v * 0.707f : v);
}

void MvMovieSound::StartVoice() {
    mPcmInfo = ADIndirectPcmInfo{0, 0, muiRate};  // length unknown: the feed decides the end
    mSource.pHeaders = &mPcmInfo;
    mSource.uiFlags = ADIndirectSource::kFlag_Pcm;
    mSource.uiChannels = uint8_t(muiChannels);
    mpVoice = gpVoiceMgrPtr->CreateVoice(kVoiceType_Indirect, nullptr, 0, 0, 100, false, ~0u, 0, kMovieVoiceHandle);
    if (!mpVoice) {
        // Remembered so that Advance does not ask for a voice again and stays on the timed path.
        mbVoiceFailed = true;
        VK_LOG("movie", "movie sound %u: no voice, played at frame pace", muiStream);
        return;
    }
    mpVoice->PlayEvent(false, false, false, false, 0, SPOfIndirect(&mSource), {}, {}, 0, SPOfIndirect(&mSource));
    ApplyVolume();
    VK_LOG("movie", "movie sound %u: fed voice started, %u channel(s), %u Hz", muiStream, muiChannels, muiRate);
}

void MvMovieSound::FeedVoice() {
    const size_t frameBytes = size_t(muiChannels) * sizeof(int16_t);
    // Rounded down to whole frames so a submission never splits a stereo pair; the same rounding
    // turns 10 queued stereo bytes into 8.
    const size_t block = ADVoiceIndirectState::kBufferBytes / frameBytes * frameBytes;
    while (mpVoice->IsDataNeeded()) {
        std::vector<int16_t> chunk;
        bool drained = false;
        {
            // The lock covers only the copy out of the queue; the voice is called after it is
            // released, so the decoder's pushes do not wait on the voice.
            std::lock_guard<std::mutex> lock(mMutex);
            const size_t have = (mQueue.size() - muiRead) * sizeof(int16_t) / frameBytes * frameBytes;
            const size_t bytes = std::min(have, block);
            if (bytes) {
                chunk.assign(mQueue.begin() + long(muiRead), mQueue.begin() + long(muiRead + bytes / sizeof(int16_t)));
                muiRead += bytes / sizeof(int16_t);
                mullPlayed += bytes / frameBytes;
            }
            drained = mbLast && muiRead >= mQueue.size();
        }
        if (chunk.empty()) {
            // The end is signalled once, and only to a voice that is already playing; otherwise a
            // later pass tries again. An empty queue without the last mark just means the decoder
            // is behind.
            if (drained && !mbVoiceLast && mpVoice->GetState() == kVoiceState_Playing) {
                mpVoice->SetState(kVoiceState_LastSample);
                mbVoiceLast = true;
            }
            break;
        }
        mpVoice->SubmitWavData(reinterpret_cast<const uint8_t*>(chunk.data()), uint32_t(chunk.size() * sizeof(int16_t)));
    }
    ApplyVolume();
}

void MvMovieSound::Advance(float seconds) {
    if (!IsStarted()) return;
    if (!mpVoice && !mbVoiceFailed && gpVoiceMgrPtr) StartVoice();
    if (mpVoice) {
        FeedVoice();
        return;
    }
    // Only the timed path needs elapsed time; a fed voice is topped up above even when it is zero.
    if (seconds <= 0.0f) return;
    std::vector<int16_t> played;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The fraction of a frame carries over: at 22050 Hz and 60 calls a second, 367.5 frames
        // fall due, so calls take about 367 and 368 in turn.
        mdOwed += double(seconds) * muiRate;
        const size_t want = size_t(mdOwed);
        mdOwed -= double(want);
        const size_t have = (mQueue.size() - muiRead) / muiChannels;
        // Frames the queue cannot supply are not owed later, so a late decoder does not cause a
        // burst of catching up.
        const size_t frames = want < have ? want : have;
        if (sTap) played.assign(mQueue.begin() + long(muiRead), mQueue.begin() + long(muiRead + frames * muiChannels));
        muiRead += frames * muiChannels;
        mullPlayed += frames;
    }
    // The tap runs outside the lock, on a copy of the samples.
    if (sTap && !played.empty())
        sTap(sTapUser, played.data(), uint32_t(played.size() / muiChannels), muiChannels, muiRate);
}
