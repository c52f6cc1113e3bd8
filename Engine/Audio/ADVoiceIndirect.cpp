// Indirect (fed) voices: their owner (the movie sound) feeds them sample data, DSP ADPCM per
// channel or interleaved 16-bit PCM, through three wave buffers of 8 KB that the mixer plays one
// after the other without a gap.
#include <cstring>

#include "Engine/Audio/ADVoiceMgr.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/SoundMixer.h"

// Plays voices whose samples arrive block by block from their owner. Creation reads the format and
// length from the source's headers, takes a bus slot with platform voices and marks the stream as
// new. Each submit then copies one block into the next buffer of a ring and queues it, and the
// first submit after creation also programs the platform voices. The update starts a waiting voice
// once a block is queued and stops it after the last one has drained. Creation has to come first,
// because a submit without its state returns 0.
int ADVoiceImp::CreateAndFillBuffer_Indirect(SamplePtr sample) {
    ADVoiceMgr* mgr = gpVoiceMgrPtr;
    const auto* src = sample.uiKind == SamplePtr::kStream ? static_cast<const ADIndirectSource*>(sample.p) : nullptr;
    const bool pcm = src && (src->uiFlags & ADIndirectSource::kFlag_Pcm);
    const uint32_t channels = src && src->uiChannels == 2 ? 2 : 1;
    if (!mgr || !src || !src->pHeaders) {
        VK_LOG("voice", "voice %p: a fed voice without a source", static_cast<void*>(this));
        if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
        return 0;
    }
    // The state is built once. A later call on the same voice keeps the headers, length, sample
    // rate and buffer memory read the first time, and goes on to the bus and flag setup below.
    if (!mpIndirect) {
        mpIndirect = std::make_unique<ADVoiceIndirectState>();
        ADVoiceIndirectState& st = *mpIndirect;
        st.bAdpcm = !pcm;
        st.uiChannels = uint8_t(channels);
        if (pcm) {
            const auto* info = static_cast<const ADIndirectPcmInfo*>(src->pHeaders);
            st.uiLength = info->uiLength;
            muiSampleRate = info->uiSampleRate;
        } else {
            const auto* headers = static_cast<const ADDspAdpcmHeader*>(src->pHeaders);
            for (uint32_t c = 0; c < channels; ++c) st.aHeaders[c] = headers[c];
            st.uiLength = st.aHeaders[0].uiSampleCount;
            muiSampleRate = st.aHeaders[0].uiSampleRate;
        }
        st.pDevice = std::make_unique<uint8_t[]>(ADVoiceIndirectState::kDeviceBytes);
        std::memset(st.pDevice.get(), 0, ADVoiceIndirectState::kDeviceBytes);
    }
    // Interleaved PCM plays on one platform voice; ADPCM on one per channel.
    muiChannels = uint8_t(pcm ? 1 : channels);
    muiSetCount = 1;
    // A voice that already holds a slot keeps it and its platform voices. Otherwise admission
    // reserves the count first, and the platform voices are picked afterwards. A channel that gets
    // none holds null here, and SubmitWavData skips it.
    if (miBusSlot < 0) {
        if (mgr->AddVoiceToHardwareBus(static_cast<ADVoice*>(this), muiChannels) < 0) {
            if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
            return 0;
        }
        uint32_t start = 0;
        for (uint32_t c = 0; c < muiChannels; ++c) maSets[0].aChannels[c].pHardware = mgr->AcquireHardwareVoice(start);
    }
    if (pcm) muiBufferFlags |= kBuf_Pcm;
    // Makes the next SubmitWavData set format, rate and pitch again before it queues its block.
    muiBufferFlags |= kBuf_NewData;
    muiCurrentSet = 0;
    muiWaveIndex = 0;
    if (meState != kVoiceState_Movie) meState = kVoiceState_StreamFillPrepare;
    muiCurrentLength = mpIndirect->uiLength;
    for (uint32_t c = 0; c < 2; ++c) {
        platform::SoundWaveBuffer& w = maSets[0].aChannels[c].aBuffers[2].wave;
        w.status.store(platform::kWaveBuffer_Free);
        w.sampleLength = 0;
    }
    miVolumeStamp = miPitchStamp = -1;
    SetVolume();
    VK_LOG("voice", "voice %p fed: %s, %u channel(s), %u Hz, %u samples", static_cast<void*>(this), pcm ? "PCM16" : "DSP ADPCM",
           channels, muiSampleRate, mpIndirect->uiLength);
    return 1;
}

// Returns the running count of accepted blocks. A refused block leaves the count as it was, so a
// caller can tell a refusal by comparing it with the previous result.
uint32_t ADVoiceImp::SubmitWavData(const uint8_t* data, uint32_t bytes) {
    if (!mpIndirect) return 0;
    ADVoiceIndirectState& st = *mpIndirect;
    const uint32_t k = muiWaveIndex % 3;
    const uint32_t channels = st.bAdpcm ? muiChannels : 1;
    const uint32_t sourceChannels = st.uiChannels;
    if (!data || bytes == 0 || bytes > ADVoiceIndirectState::kBufferBytes) {
        VK_LOG("voice", "voice %p: fed data of %u bytes refused (1 to 8192)", static_cast<void*>(this), bytes);
        return st.uiSubmitted;
    }
    // The channels share one block of memory, so buffer k has to be free on all of them before the
    // copy below may overwrite it.
    for (uint32_t c = 0; c < channels; ++c) {
        if (GetBufferStatus(0, c, k) != platform::kWaveBuffer_Free) {
            VK_LOG("voice", "voice %p: fed data refused, wave buffer %u still busy", static_cast<void*>(this), k);
            return st.uiSubmitted;
        }
    }
    Lock();
    // Read once before the loop, since each channel needs the setup and the flag is cleared only
    // after the last one.
    const bool first = (muiBufferFlags & kBuf_NewData) != 0;
    uint8_t* dst = st.pDevice.get() + k * ADVoiceIndirectState::kBufferBytes;
    std::memcpy(dst, data, bytes);
    // The copied bytes must leave the CPU cache before the mixer reads them from memory.
    platform::SoundFlushDataCache(dst, bytes);
    const uint32_t perChannel = st.bAdpcm ? bytes / channels : bytes;
    // ADPCM for two channels lies in two halves, one after the other. With 8192 bytes, perChannel
    // is 4096 and the second channel starts at dst + 4096; with 3000 bytes it starts at dst +
    // 1500. Interleaved PCM runs through this loop once, at offset 0.
    const uint32_t stride = perChannel < 4096 ? perChannel : 4096;
    for (uint32_t c = 0; c < channels; ++c) {
        ChannelVoiceInfos& ch = maSets[0].aChannels[c];
        if (!ch.pHardware) continue;
        platform::SoundVoice* pv = ch.pHardware->pVoice;
        BufferInfos& b = ch.aBuffers[k];
        platform::SoundInitializeWaveBuffer(&b.wave);
        if (first) {
            if (st.bAdpcm) {
                platform::SoundAdpcmParam p;
                for (int i = 0; i < 16; ++i) p.coefs[i] = st.aHeaders[c].aiCoefs[i];
                pv->SetAdpcmParam(p);
                pv->SetSampleFormat(platform::SoundSampleFormat::kDspAdpcm);
                pv->SetChannelCount(1);
                // The decoder's start state goes with the first block only, since later blocks
                // continue the same encoded stream.
                b.context = {st.aHeaders[c].uiPredScale, st.aHeaders[c].iHist1, st.aHeaders[c].iHist2};
                b.wave.adpcmContext = &b.context;
            } else {
                ch.pHardware->uiFlags |= ADHardwareVoice::kFlag_Pcm;
                pv->SetSampleFormat(platform::SoundSampleFormat::kPcm16);
                pv->SetChannelCount(sourceChannels);
            }
            pv->SetSampleRate(muiSampleRate);
            pv->SetPitch(1.0f);
        }
        b.wave.data = dst + c * stride;
        b.wave.sampleLength = st.bAdpcm ? platform::SoundGetSampleLength(perChannel, platform::SoundSampleFormat::kDspAdpcm, 1)
                                        : platform::SoundGetSampleLength(bytes, platform::SoundSampleFormat::kPcm16, sourceChannels);
        b.wave.loop = false;
        pv->AppendWaveBuffer(&b.wave);
    }
    muiBufferFlags &= ~kBuf_NewData;
    // The ring runs 0, 1, 2, 0, so blocks are queued in the order they were fed.
    muiWaveIndex = uint8_t((k + 1) % 3);
    ++st.uiSubmitted;
    Unlock();
    return st.uiSubmitted;
}

// True as soon as one of the three buffers is free on every channel in use. PCM checks channel 0
// alone, because both of its source channels share one platform voice.
bool ADVoiceImp::IsDataNeeded() const {
    const uint32_t channels = mpIndirect && !mpIndirect->bAdpcm ? 1 : muiChannels;
    for (uint32_t b = 0; b < 3; ++b) {
        bool busy = false;
        for (uint32_t c = 0; c < channels; ++c) busy = busy || GetBufferStatus(0, c, b) != platform::kWaveBuffer_Free;
        if (!busy) return true;
    }
    return false;
}

void ADVoiceImp::Update_Indirect(float) {
    UpdatePlayCursor();
    // A fed voice told to play starts once its first buffer is queued.
    if (meState == kVoiceState_StreamFillPlay && mpIndirect && mpIndirect->uiSubmitted > 0) Play();
    // The stop waits until the queued buffers are empty, so the tail of the sound is still heard.
    if (meState == kVoiceState_LastSample && AllBufsAreEmpty()) Stop();
}
