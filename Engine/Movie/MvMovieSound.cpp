#include "Engine/Movie/MvMovieSound.h"

#include <cstring>

namespace {
MvMovieSound::TapFn sTap = nullptr;
void* sTapUser = nullptr;
}  // namespace

void MvMovieSound::SetTap(TapFn fn, void* user) {
    sTap = fn;
    sTapUser = user;
}

bool MvMovieSound::Init(unsigned stream, unsigned channels, unsigned sampleRate, uint64_t totalSamples, bool loop) {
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
    return !mbLast && (mQueue.size() - muiRead) / muiChannels < kQueueFrames;
}

void MvMovieSound::PushAudioData(const void* data, int size) {
    if (!data || size <= 0) return;
    std::lock_guard<std::mutex> lock(mMutex);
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
    return mbLast && muiRead >= mQueue.size();
}

void MvMovieSound::Advance(float seconds) {
    if (seconds <= 0.0f) return;
    std::vector<int16_t> played;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mbStarted) return;
        mdOwed += double(seconds) * muiRate;
        const size_t want = size_t(mdOwed);
        mdOwed -= double(want);
        const size_t have = (mQueue.size() - muiRead) / muiChannels;
        const size_t frames = want < have ? want : have;
        if (sTap) played.assign(mQueue.begin() + long(muiRead), mQueue.begin() + long(muiRead + frames * muiChannels));
        muiRead += frames * muiChannels;
        mullPlayed += frames;
    }
    if (sTap && !played.empty())
        sTap(sTapUser, played.data(), uint32_t(played.size() / muiChannels), muiChannels, muiRate);
}
