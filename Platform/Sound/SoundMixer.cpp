// The software mixer: wave buffer queues, DSP ADPCM decoding, linear resampling and the frame mix.
#include "Platform/Sound/SoundMixer.h"

#include <algorithm>
#include <cmath>

#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace platform {

void SoundInitializeWaveBuffer(SoundWaveBuffer* b) {
    b->data = nullptr;
    b->sampleLength = 0;
    b->adpcmContext = nullptr;
    b->userParam = 0;
    b->loop = false;
    b->status.store(kWaveBuffer_Free, std::memory_order_relaxed);
    b->id = 0;
    b->next = nullptr;
}

uint32_t SoundGetSampleLength(uint32_t bytes, SoundSampleFormat format, uint32_t channels) {
    if (channels == 0) channels = 1;
    switch (format) {
    case SoundSampleFormat::kDspAdpcm: {
        const uint32_t whole = bytes / kSoundAdpcmFrameBytes * kSoundAdpcmFrameSamples;
        const uint32_t rest = bytes % kSoundAdpcmFrameBytes;
        return whole + (rest > 1 ? (rest - 1) * 2 : 0);
    }
    case SoundSampleFormat::kPcm16: return bytes / (2 * channels);
    case SoundSampleFormat::kPcm8: return bytes / channels;
    }
    return 0;
}

uint32_t SoundConvertAdpcmPos2Nib(uint32_t pos) { return pos / 14 * 16 + pos % 14 + 2; }

uint32_t SoundConvertAdpcmNib2Pos(uint32_t nib) {
    const uint32_t frame = nib / 16, in = nib % 16;
    return frame * 14 + (in < 2 ? 0 : in - 2);
}

// ---- voices ----

void SoundVoice::Reset() {
    mPending = Params();
    mActive = Params();
    mbDirty = true;
    StopQueue();
    for (SoundWaveBuffer* b = mpAppendHead; b; b = b->next) b->status.store(kWaveBuffer_Free);
    mpAppendHead = mpAppendTail = nullptr;
    mbBadHeaderLogged = false;
}

void SoundVoice::StopQueue() {
    for (SoundWaveBuffer* b = mpQueueHead; b; b = b->next) b->status.store(kWaveBuffer_Free);
    if (mpRetiring) mpRetiring->status.store(kWaveBuffer_Free);
    mpRetiring = nullptr;
    mpStartedBuf = nullptr;
    mpPrevBuf = mpCurBuf = nullptr;
    mpQueueHead = mpQueueTail = nullptr;
    muiReadPos = 0;
    mbPrimed = false;
    mbExhausted = false;
    mdFrac = 0.0;
}

void SoundVoice::SetChannelCount(uint32_t channels) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.channels = channels == 2 ? 2 : 1;
}
void SoundVoice::SetSampleFormat(SoundSampleFormat format) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.format = format;
}
void SoundVoice::SetAdpcmParam(const SoundAdpcmParam& param) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.adpcm = param;
}
void SoundVoice::SetSampleRate(uint32_t rate) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.sampleRate = rate;
}
void SoundVoice::SetPitch(float ratio) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.pitch = std::isfinite(ratio) && ratio > 0.0f ? ratio : 0.0f;
}
void SoundVoice::SetVolume(float volume) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.volume = std::isfinite(volume) ? volume : 0.0f;
}
void SoundVoice::SetMixParam(const SoundMixParam& mix) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    // A gain that is not a number would silence (or saturate) the whole mix, not just this voice.
    auto finite = [](float g) { return std::isfinite(g) ? g : 0.0f; };
    mPending.mix = {finite(mix.fl), finite(mix.fr), finite(mix.rl), finite(mix.rr)};
}
void SoundVoice::SetState(SoundVoiceState state) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    mPending.state = state;
}

void SoundVoice::StopNow() {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mPending.state = mActive.state = SoundVoiceState::kStop;
    StopQueue();
    for (SoundWaveBuffer* b = mpAppendHead; b; b = b->next) b->status.store(kWaveBuffer_Free);
    mpAppendHead = mpAppendTail = nullptr;
}

void SoundVoice::SetStartDelay(uint32_t samples) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    mbDirty = true;
    muiPendingDelay = samples < kSoundFrameSamples ? samples : kSoundFrameSamples - 1;
}

void SoundVoice::AppendWaveBuffer(SoundWaveBuffer* b) {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    b->next = nullptr;
    b->coefs = mPending.adpcm;
    b->status.store(kWaveBuffer_Queued);
    if (mpAppendTail) mpAppendTail->next = b;
    else mpAppendHead = b;
    mpAppendTail = b;
}

SoundVoiceState SoundVoice::GetState() const {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    return mActive.state;
}

uint32_t SoundVoice::GetPlayPosition() const {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    if (!mbPrimed || !mpPrevBuf || mpPrevBuf->status.load() != kWaveBuffer_Playing) return 0;
    return muiPrevPos;
}

uint32_t SoundVoice::GetOutputSamplesFor(uint32_t sourceSamples) const {
    std::lock_guard<std::mutex> l(mpMixer->mMutex);
    const double step = double(mActive.pitch) * double(mActive.sampleRate) / double(kSoundOutputRate);
    const double frac = mbPrimed ? mdFrac : 0.0;
    if (step <= 0.0) return ~0u;
    const double out = std::ceil((double(sourceSamples) - frac) / step);
    return out <= 0.0 ? 0u : out >= double(~0u) ? ~0u : uint32_t(out);
}

// The next source sample (both channels for interleaved PCM), moving through the queue. A
// buffer is playing from its first sample sounding to its last; it is done after its last.
bool SoundVoice::Fetch(int16_t out[2]) {
    for (;;) {
        SoundWaveBuffer* b = mpQueueHead;
        if (!b) return false;
        if (b != mpStartedBuf) {
            mpStartedBuf = b;
            muiReadPos = 0;
            mpCacheBuf = nullptr;
            if (b->adpcmContext) mContext = *b->adpcmContext;
        }
        if (muiReadPos >= b->sampleLength || !b->data) {
            if (b->loop && b->sampleLength && b->data) {
                muiReadPos = 0;
                mpCacheBuf = nullptr;
                if (b->adpcmContext) mContext = *b->adpcmContext;
            } else {
                mpQueueHead = b->next;
                if (!mpQueueHead) mpQueueTail = nullptr;
                b->next = nullptr;
                mpStartedBuf = nullptr;
                if (mpRetiring) mpRetiring->status.store(kWaveBuffer_Done);
                mpRetiring = nullptr;
                // Still sounding its last sample: done once that has played.
                if (b == mpPrevBuf) mpRetiring = b;
                else b->status.store(kWaveBuffer_Done);
                continue;
            }
        }
        const uint32_t i = muiReadPos++;
        mpFetchedBuf = b;
        muiFetchedPos = i;
        if (mActive.format == SoundSampleFormat::kPcm16) {
            const int16_t* p = static_cast<const int16_t*>(b->data);
            if (mActive.channels == 2) {
                out[0] = p[2 * i];
                out[1] = p[2 * i + 1];
            } else {
                out[0] = out[1] = p[i];
            }
            return true;
        }
        if (mActive.format == SoundSampleFormat::kPcm8) {
            const int8_t* p = static_cast<const int8_t*>(b->data);
            out[0] = out[1] = int16_t(p[i] * 256);
            return true;
        }
        // DSP ADPCM: a whole frame (14 samples, fewer at the buffer's end) is decoded at once.
        if (b != mpCacheBuf || i < muiCacheStart || i >= muiCacheEnd) DecodeFrame(b, i);
        const int32_t s = maiCache[i - muiCacheStart];
        out[0] = out[1] = int16_t(s);
        return true;
    }
}

void SoundVoice::DecodeFrame(SoundWaveBuffer* b, uint32_t i) {
    const uint8_t* p = static_cast<const uint8_t*>(b->data);
    const uint32_t frame = i / kSoundAdpcmFrameSamples;
    const uint32_t first = frame * kSoundAdpcmFrameSamples;
    const uint32_t n = std::min(kSoundAdpcmFrameSamples, b->sampleLength - first);
    const uint8_t header = p[frame * kSoundAdpcmFrameBytes];
    const uint32_t pred = (header >> 4) & 0xF, shift = header & 0xF;
    mpCacheBuf = b;
    muiCacheStart = first;
    muiCacheEnd = first + n;
    int32_t h1 = mContext.hist1, h2 = mContext.hist2;
    if (pred >= 8) {
        if (!mbBadHeaderLogged) {
            mbBadHeaderLogged = true;
            VK_LOG("sound", "voice %u: ADPCM frame header 0x%02x has predictor %u (at most 7): played as silence",
                   muiIndex, unsigned(header), pred);
        }
        for (uint32_t k = 0; k < n; ++k) maiCache[k] = 0;
        h1 = h2 = 0;
    } else {
        const int32_t c1 = b->coefs.coefs[pred * 2], c2 = b->coefs.coefs[pred * 2 + 1];
        const uint8_t* nib = p + frame * kSoundAdpcmFrameBytes + 1;
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t byte = nib[k / 2];
            int32_t v = (k & 1) ? (byte & 0xF) : (byte >> 4);
            if (v >= 8) v -= 16;
            int32_t s = ((h1 * c1 + h2 * c2) >> 11) + v * (1 << shift);
            s = std::clamp(s, -32768, 32767);
            maiCache[k] = int16_t(s);
            h2 = h1;
            h1 = s;
        }
    }
    mContext.predScale = header;
    mContext.hist1 = int16_t(h1);
    mContext.hist2 = int16_t(h2);
}

// ---- mixer ----

SoundMixer::SoundMixer() {
    for (uint32_t i = 0; i < kSoundVoiceCount; ++i) {
        maVoices[i].mpMixer = this;
        maVoices[i].muiIndex = i;
    }
}

SoundMixer::~SoundMixer() { Shutdown(); }

SoundVoice* SoundMixer::AllocVoice() {
    std::lock_guard<std::mutex> l(mMutex);
    for (SoundVoice& v : maVoices) {
        if (!v.mbAllocated) {
            v.mbAllocated = true;
            v.Reset();
            return &v;
        }
    }
    return nullptr;
}

void SoundMixer::FreeVoice(SoundVoice* v) {
    if (!v) return;
    std::lock_guard<std::mutex> l(mMutex);
    v->Reset();
    v->mbAllocated = false;
}

void SoundMixer::SetOutputChannels(uint32_t channels) {
    std::lock_guard<std::mutex> l(mMutex);
    muiOutputChannels = channels == 1 || channels == 4 ? channels : 2;
}

void SoundMixer::SetMasterVolume(float volume) {
    std::lock_guard<std::mutex> l(mMutex);
    mfMasterVolume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

void SoundMixer::SendParameterToDsp() {
    std::lock_guard<std::mutex> l(mMutex);
    for (SoundVoice& v : maVoices) {
        // Unchanged since the last commit: the active block already equals the pending one.
        if (!v.mbAllocated || (!v.mbDirty && !v.mpAppendHead)) continue;
        v.mbDirty = false;
        const bool formatChanged = v.mPending.format != v.mActive.format || v.mPending.channels != v.mActive.channels;
        const SoundVoiceState was = v.mActive.state;
        v.mActive = v.mPending;
        if (was == SoundVoiceState::kStop && v.mActive.state == SoundVoiceState::kPlay) v.muiDelay = v.muiPendingDelay;
        v.muiPendingDelay = 0;
        // A stop or a new format drops what was queued before; buffers appended since the last
        // commit go with the new parameters.
        if (v.mActive.state == SoundVoiceState::kStop && (was != SoundVoiceState::kStop || formatChanged)) v.StopQueue();
        if (v.mpAppendHead) {
            if (v.mpQueueTail) v.mpQueueTail->next = v.mpAppendHead;
            else v.mpQueueHead = v.mpAppendHead;
            v.mpQueueTail = v.mpAppendTail;
            v.mpAppendHead = v.mpAppendTail = nullptr;
        }
    }
    if (mbSyncAttached && !mpFrameStep) {
        muiSyncCommitted.store(muiSyncSeen, std::memory_order_release);
        NoteSyncEvent();
        mCond.notify_all();
    }
}

void SoundMixer::MixFrameLocked() {
    const uint32_t n = kSoundFrameSamples;
    for (float* c : mafAccum) std::fill(c, c + kSoundFrameSamples, 0.0f);
    for (SoundVoice& v : maVoices) {
        if (!v.mbAllocated || v.mActive.state != SoundVoiceState::kPlay) continue;
        if (!v.mpQueueHead && !v.mbPrimed) continue;
        const double step = double(v.mActive.pitch) * double(v.mActive.sampleRate) / double(kSoundOutputRate);
        const float vol = v.mActive.volume;
        const SoundMixParam& m = v.mActive.mix;
        const bool stereo = v.mActive.channels == 2 && v.mActive.format == SoundSampleFormat::kPcm16;
        if (!v.mbPrimed) {
            if (!v.Fetch(v.maiPrev)) continue;
            v.mpPrevBuf = v.mpFetchedBuf;
            v.muiPrevPos = v.muiFetchedPos;
            v.mpCurBuf = nullptr;
            v.mpPrevBuf->status.store(kWaveBuffer_Playing);
            if (!v.Fetch(v.maiCur)) {
                v.maiCur[0] = v.maiCur[1] = 0;
                v.mbExhausted = true;
            } else {
                v.mpCurBuf = v.mpFetchedBuf;
                v.muiCurPos = v.muiFetchedPos;
            }
            v.mbPrimed = true;
            v.mdFrac = 0.0;
        }
        const uint32_t first = v.muiDelay;
        v.muiDelay = 0;
        // The frame in segments, each in three passes without unpredictable branches per
        // output sample: 1. the source position of each output sample (whole source samples
        // advanced before it, and the fraction); 2. the source samples those need, fetched in
        // order (statuses and the queue move exactly as sample by sample); 3. the linear
        // interpolation into the voice's block. Then the block is added to the four planar
        // channels with the gains.
        float blockA[kSoundFrameSamples], blockB[kSoundFrameSamples];
        constexpr uint32_t kMaxSource = 256;
        float src0[kMaxSource + 2], src1[kMaxSource + 2];
        uint32_t base[kSoundFrameSamples];
        float fracs[kSoundFrameSamples];
        float prev0 = v.maiPrev[0], prev1 = v.maiPrev[1], cur0 = v.maiCur[0], cur1 = v.maiCur[1];
        // Positions in 32.32 fixed point: the chain from one output sample to the next is one
        // integer addition.
        constexpr double kFxOne = 4294967296.0;
        const uint64_t stepFx = uint64_t(step * kFxOne + 0.5);
        uint64_t fracFx = uint64_t(v.mdFrac * kFxOne);
        uint32_t last = n;
        bool ended = false;
        for (uint32_t i0 = first; i0 < n && !ended;) {
            // 1. The segment holds the samples after which the next position is still within
            //    kMaxSource whole source samples; the one after them starts the next segment
            //    (its position is the segment's end). Counted first, then filled in a straight
            //    loop.
            uint32_t steps = n - i0;
            if (stepFx) {
                const uint64_t limit = (uint64_t(kMaxSource + 1) << 32) - 1 - fracFx;
                steps = uint32_t(std::min<uint64_t>(steps, limit / stepFx));
            }
            const uint32_t i1 = i0 + steps;
            const uint32_t filled = std::min(steps + 1, n - i0);
            {
                uint64_t p = fracFx;
                uint32_t* __restrict bs = base + i0;
                float* __restrict fs = fracs + i0;
                for (uint32_t k = 0; k < filled; ++k, p += stepFx) {
                    bs[k] = uint32_t(p >> 32);
                    fs[k] = float(uint32_t(p)) * (1.0f / 4294967296.0f);
                }
            }
            const uint64_t pos = fracFx + uint64_t(steps) * stepFx;
            const uint32_t c = uint32_t(pos >> 32);
            fracFx = pos & 0xFFFFFFFFull;
            // 2. Advance j (1-based) makes source sample j the sounding one and fetches j + 1;
            //    one past the played-out queue ends the voice.
            src0[0] = prev0, src1[0] = prev1, src0[1] = cur0, src1[1] = cur1;
            uint32_t endAdvance = 0;
            for (uint32_t j = 1; j <= c; ++j) {
                if (v.mbExhausted) {
                    endAdvance = j;
                    break;
                }
                v.muiPrevPos = v.muiCurPos;
                if (v.mpPrevBuf != v.mpCurBuf) {
                    // The sounding sample moved to another buffer (statuses change only then).
                    v.mpPrevBuf = v.mpCurBuf;
                    if (v.mpRetiring && v.mpRetiring != v.mpPrevBuf) {
                        v.mpRetiring->status.store(kWaveBuffer_Done);
                        v.mpRetiring = nullptr;
                    }
                    if (v.mpPrevBuf) v.mpPrevBuf->status.store(kWaveBuffer_Playing);
                }
                // Fast path: the next samples are in the decoded ADPCM frame of the same buffer
                // (the sounding one): as many advances as the frame holds, at once.
                const uint32_t r = v.muiReadPos;
                if (v.mpCacheBuf == v.mpCurBuf && v.mpCurBuf == v.mpQueueHead && r < v.muiCacheEnd && r >= v.muiCacheStart &&
                    v.mActive.format == SoundSampleFormat::kDspAdpcm) {
                    const uint32_t run = std::min(c - j + 1, v.muiCacheEnd - r);
                    const int16_t* cache = &v.maiCache[r - v.muiCacheStart];
                    // (ADPCM is mono: the second channel repeats the first, written at the end.)
                    for (uint32_t t = 0; t < run; ++t) src0[j + 1 + t] = float(cache[t]);
                    if (run > 1) v.muiPrevPos = r + run - 2;
                    v.muiCurPos = r + run - 1;
                    v.muiReadPos = r + run;
                    j += run - 1;
                } else {
                    int16_t next[2];
                    if (!v.Fetch(next)) {
                        src0[j + 1] = src1[j + 1] = 0.0f;
                        v.mbExhausted = true;
                        v.mpCurBuf = nullptr;
                    } else {
                        src0[j + 1] = next[0];
                        src1[j + 1] = next[1];
                        v.mpCurBuf = v.mpFetchedBuf;
                        v.muiCurPos = v.muiFetchedPos;
                    }
                }
            }
            uint32_t segEnd = i1;
            if (endAdvance) {
                // The output sample after which advance `endAdvance` was due is the last.
                ended = true;
                segEnd = i0;
                while (segEnd < i1 && (segEnd + 1 < i1 ? base[segEnd + 1] : c) < endAdvance) ++segEnd;
                segEnd = segEnd < i1 ? segEnd + 1 : i1;
                last = segEnd;
            } else if (stereo) {
                prev0 = src0[c], prev1 = src1[c], cur0 = src0[c + 1], cur1 = src1[c + 1];
            } else {
                // Mono: both channels hold the same samples.
                prev0 = prev1 = src0[c], cur0 = cur1 = src0[c + 1];
            }
            // 3.
            for (uint32_t i = i0; i < segEnd; ++i) {
                const uint32_t b = base[i];
                blockA[i] = src0[b] + (src0[b + 1] - src0[b]) * fracs[i];
            }
            if (stereo) {
                for (uint32_t i = i0; i < segEnd; ++i) {
                    const uint32_t b = base[i];
                    blockB[i] = src1[b] + (src1[b + 1] - src1[b]) * fracs[i];
                }
            }
            i0 = i1;
        }
        v.maiPrev[0] = int16_t(prev0);
        v.maiPrev[1] = int16_t(prev1);
        v.maiCur[0] = int16_t(cur0);
        v.maiCur[1] = int16_t(cur1);
        v.mdFrac = double(fracFx) / kFxOne;
        // The setters keep every gain finite; their product still may not be (a huge volume
        // times a huge gain), and a non-finite gain never reaches the mix.
        auto gain = [vol](float g) {
            const float p = g * vol;
            return std::isfinite(p) ? p : 0.0f;
        };
        const float gfl = gain(m.fl), gfr = gain(m.fr), grl = gain(m.rl), grr = gain(m.rr);
        const float* right = stereo ? blockB : blockA;
        float* __restrict fl = mafAccum[0];
        float* __restrict fr = mafAccum[1];
        for (uint32_t i = first; i < last; ++i) {
            fl[i] += blockA[i] * gfl;
            fr[i] += right[i] * gfr;
        }
        if (grl != 0.0f || grr != 0.0f) {
            float* __restrict rl = mafAccum[2];
            float* __restrict rr = mafAccum[3];
            for (uint32_t i = first; i < last; ++i) {
                rl[i] += blockA[i] * grl;
                rr[i] += right[i] * grr;
            }
        }
        if (ended) {
            // The queue has played out: the voice stops by itself.
            if (v.mpRetiring) v.mpRetiring->status.store(kWaveBuffer_Done);
            v.mpRetiring = nullptr;
            v.mpPrevBuf = v.mpCurBuf = nullptr;
            v.mbPrimed = false;
            v.mbExhausted = false;
            v.mdFrac = 0.0;
            v.mActive.state = SoundVoiceState::kStop;
            v.mPending.state = SoundVoiceState::kStop;
        }
    }
    // Fold the four internal channels into the output mode, clamp and round to the nearest
    // (ties to even, as nearbyint in the default rounding mode): adding and taking away 1.5 × 2^23
    // leaves a float of at most 2^22 rounded to a whole number, in loops the compiler vectorises.
    const float g = mfMasterVolume;
    const uint32_t ch = muiOutputChannels;
    constexpr float kRound = 12582912.0f;
    const float* __restrict a0 = mafAccum[0];
    const float* __restrict a1 = mafAccum[1];
    const float* __restrict a2 = mafAccum[2];
    const float* __restrict a3 = mafAccum[3];
    int16_t* __restrict o = maiOut;
    if (ch == 2) {
        // The two sides, then interleaved.
        int16_t left[kSoundFrameSamples], right[kSoundFrameSamples];
        for (uint32_t i = 0; i < n; ++i) {
            const float l = std::clamp((a0[i] + a2[i]) * g, -32768.0f, 32767.0f);
            const float r = std::clamp((a1[i] + a3[i]) * g, -32768.0f, 32767.0f);
            left[i] = int16_t(int32_t((l + kRound) - kRound));
            right[i] = int16_t(int32_t((r + kRound) - kRound));
        }
        for (uint32_t i = 0; i < n; ++i) {
            o[2 * i] = left[i];
            o[2 * i + 1] = right[i];
        }
    } else if (ch == 4) {
        for (uint32_t i = 0; i < n; ++i) {
            o[4 * i] = int16_t(int32_t((std::clamp(a0[i] * g, -32768.0f, 32767.0f) + kRound) - kRound));
            o[4 * i + 1] = int16_t(int32_t((std::clamp(a1[i] * g, -32768.0f, 32767.0f) + kRound) - kRound));
            o[4 * i + 2] = int16_t(int32_t((std::clamp(a2[i] * g, -32768.0f, 32767.0f) + kRound) - kRound));
            o[4 * i + 3] = int16_t(int32_t((std::clamp(a3[i] * g, -32768.0f, 32767.0f) + kRound) - kRound));
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const float m = ((a0[i] + a2[i] + (a1[i] + a3[i])) * 0.5f) * g;
            o[i] = int16_t(int32_t((std::clamp(m, -32768.0f, 32767.0f) + kRound) - kRound));
        }
    }
    ++muiFramesRendered;
    NoteSyncEvent();
    if (mbCapture) maCapture.insert(maCapture.end(), maiOut, maiOut + n * ch);
    for (SoundSink* s : mapSinks) s->Write(maiOut, n, ch);
}

void SoundMixer::RenderFrames(uint32_t frames) {
    std::unique_lock<std::mutex> l(mMutex);
    if (mpFrameStep) {
        for (uint32_t f = 0; f < frames && !mbShutdown; ++f) {
            // Another thread's step for the frame before comes first.
            WaitForFrameStep(l);
            if (mbShutdown) break;
            MixFrameLocked();
            if (const FrameStep step = mpFrameStep) {
                void* const context = mpFrameStepContext;
                mbInFrameStep = true;
                l.unlock();
                step(context);
                l.lock();
                mbInFrameStep = false;
                if (muiStepWaiters) mCond.notify_all();
            }
        }
        return;
    }
    if (mbSyncAttached && !mbShutdown && frames) {
        // The sound thread mixes the batch, each frame after its commit of the one before.
        const uint64_t target = std::max(muiFramesAsked.load(std::memory_order_relaxed), muiFramesRendered) + frames;
        muiFramesAsked.store(target, std::memory_order_release);
        NoteSyncEvent();
        mCond.notify_all();
        const auto done = [&] { return mbShutdown || !mbSyncAttached || muiSyncCommitted.load() >= target; };
        if (!done()) SpinUntil(l, [&] { return muiSyncCommitted.load(std::memory_order_acquire) >= target; });
        mCond.wait(l, done);
        if (mbShutdown || mbSyncAttached) return;
        // Detached before the end: the rest is mixed here.
        frames = target > muiFramesRendered ? uint32_t(target - muiFramesRendered) : 0;
    }
    for (uint32_t f = 0; f < frames && !mbShutdown; ++f) MixFrameLocked();
}

uint32_t SoundMixer::RenderUntilTicks(int64_t elapsedTicks) {
    if (elapsedTicks < 0) return 0;
    // Whole frames in the elapsed time; the remainder waits for the next call.
    const uint64_t target = uint64_t(elapsedTicks) * kSoundFramesPerSecond / uint64_t(kTicksPerSecond);
    uint64_t done;
    {
        std::lock_guard<std::mutex> l(mMutex);
        done = muiFramesRendered;
    }
    if (target <= done) return 0;
    const uint32_t n = uint32_t(target - done);
    RenderFrames(n);
    return n;
}

void SoundMixer::SetCapture(bool on) {
    std::lock_guard<std::mutex> l(mMutex);
    mbCapture = on;
}

void SoundMixer::ClearCapture() {
    std::lock_guard<std::mutex> l(mMutex);
    maCapture.clear();
}

void SoundMixer::AddSink(SoundSink* sink) {
    std::lock_guard<std::mutex> l(mMutex);
    mapSinks.push_back(sink);
}

void SoundMixer::RemoveSink(SoundSink* sink) {
    std::lock_guard<std::mutex> l(mMutex);
    mapSinks.erase(std::remove(mapSinks.begin(), mapSinks.end(), sink), mapSinks.end());
}

void SoundMixer::AttachSyncThread() {
    std::lock_guard<std::mutex> l(mMutex);
    mbSyncAttached = true;
    mbSyncQuit = false;
    mbShutdown = false;
    muiSyncSeen = muiFramesRendered;
    muiSyncCommitted.store(muiFramesRendered);
    muiFramesAsked.store(muiFramesRendered);
}

void SoundMixer::DetachSyncThread() {
    std::lock_guard<std::mutex> l(mMutex);
    mbSyncAttached = false;
    mbSyncQuit = true;
    NoteSyncEvent();
    mCond.notify_all();
}

void SoundMixer::WaitForFrameStep(std::unique_lock<std::mutex>& l) {
    if (!mbInFrameStep) return;
    ++muiStepWaiters;
    mCond.wait(l, [&] { return !mbInFrameStep; });
    --muiStepWaiters;
}

void SoundMixer::SetFrameStep(FrameStep step, void* context) {
    std::unique_lock<std::mutex> l(mMutex);
    WaitForFrameStep(l);
    mpFrameStep = step;
    mpFrameStepContext = step ? context : nullptr;
    // Frames mixed with the step are handled: an attached thread starts after them.
    muiSyncSeen = muiFramesRendered;
    muiSyncCommitted.store(muiFramesRendered);
    muiFramesAsked.store(muiFramesRendered);
}

bool SoundMixer::HasFrameStep() const {
    std::lock_guard<std::mutex> l(mMutex);
    return mpFrameStep != nullptr;
}

template <class Ready>
void SoundMixer::SpinUntil(std::unique_lock<std::mutex>& l, Ready ready) {
    // About 50 microseconds, then the wait sleeps.
    constexpr int kSpins = 2000;
    l.unlock();
    for (int i = 0; i < kSpins && !ready(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    l.lock();
}

bool SoundMixer::WaitForDspSync() {
    std::unique_lock<std::mutex> l(mMutex);
    // (Frames whose step the mixing thread runs are not this thread's.)
    const auto ready = [&] {
        return mbShutdown || mbSyncQuit ||
               (!mpFrameStep && (muiFramesRendered > muiSyncSeen || muiFramesAsked.load() > muiFramesRendered));
    };
    if (!ready()) {
        // Any request, shutdown or detach notes an event.
        const uint64_t seen = muiSyncEvents.load(std::memory_order_acquire);
        SpinUntil(l, [&] { return muiSyncEvents.load(std::memory_order_acquire) != seen; });
    }
    mCond.wait(l, ready);
    if (mbShutdown || mbSyncQuit) return false;
    if (muiFramesRendered == muiSyncSeen) {
        MixFrameLocked();
    }
    muiSyncSeen = muiFramesRendered;
    return true;
}

void SoundMixer::Shutdown() {
    std::lock_guard<std::mutex> l(mMutex);
    mbShutdown = true;
    NoteSyncEvent();
    mCond.notify_all();
}

}  // namespace platform
