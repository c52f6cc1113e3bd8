// Audio samples: streamed data, subtitles and extra headers.
#include "Engine/Audio/RZAudioSample.h"

#include <cstring>
#include <new>
#include <vector>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioRead.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Platform/Os/Log.h"

// Loads DSP ADPCM samples from a chunk stream into device memory, along with an optional subtitle
// and an optional extra header. LoadDiscardableData drives the work: it clears what an earlier
// load left, then takes the parts in stream order, with LoadSubtitle and LoadExtraHeader consuming
// their share of the same stream. Whatever is acquired goes straight into members, so a refusal at
// a later step is undone by one call to UnloadDiscardableData. DecodeChannel turns the stored data
// into 16-bit PCM.
BU_POOLED_CLASS_DEFINE(RZAudioSample, 128);

void RZAudioSample::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(768, 128);
}

bool RZAudioSampleBC::LoadSubtitle(LDChunk& chunk, BUStream& stream) {
    // The first test keeps the subtraction in the second from wrapping. The identifier takes 4
    // bytes, so 4 to 8,196 bytes pass.
    if (chunk.GetSize() < 4 || chunk.GetSize() - 4 > kMaxSubtitleBytes) {
        VK_LOG("audio", "sample %08X: subtitle of %u bytes refused at offset %llu (at most %u)", GetCRC(),
               chunk.GetSize(), static_cast<unsigned long long>(chunk.GetStartPos()), kMaxSubtitleBytes + 4);
        return false;
    }
    ADReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    muiSubtitleId = r.U32();
    std::vector<uint8_t> text(r.Left());
    r.Bytes(text.data(), text.size());
    // Without a manager or a free slot the sample still loads, only without a string. When the
    // text is refused, the slot is cleared before its index is dropped, because
    // UnloadDiscardableData can only clear a slot it still knows.
    if (gpAudioMgrPtr) {
        miStringSlot = gpAudioMgrPtr->GetStreamingStringFreeIndex(this);
        if (miStringSlot >= 0 &&
            !gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), text.data(), uint32_t(text.size()), this)) {
            gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), nullptr, 0, this);
            miStringSlot = -1;
        }
    }
    return true;
}

bool RZAudioSampleBC::LoadExtraHeader(const CMExtraHeader& desc, BUStream& stream) {
    if (desc.uiSize == 0) return true;
    // The loop over the arrays reads the first words without a check of its own, so the size has
    // to cover all eight here.
    if (desc.uiSize > kMaxExtraHeader || desc.uiSize < 32 || (desc.uiSize & 3) || desc.uiLeadingArrays > 4) {
        return false;
    }
    const uint32_t words = desc.uiSize / 4;
    mpExtraHeader = new (std::nothrow) uint32_t[words];
    if (!mpExtraHeader) return false;
    std::vector<uint8_t> b(desc.uiSize);
    if (stream.Read(b.data(), desc.uiSize) != desc.uiSize || stream.Fail()) return false;
    for (uint32_t i = 0; i < words; ++i) {
        mpExtraHeader[i] = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
                           uint32_t(b[4 * i + 3]) << 24;
    }
    // The four arrays follow the eight leading words; their lengths must fit in the size.
    uint64_t at = 8;
    for (uint32_t i = 0; i < 4; ++i) {
        // With lengths 2, 3, 0 and 1 the offsets become 8, 10, 13 and 13 and the end is 14, so the
        // header needs at least 56 bytes.
        mauiArrayOffsets[i] = uint32_t(at);
        at += mpExtraHeader[i];
        if (at > words) return false;
    }
    if (desc.uiLeadingArrays) {
        uint64_t skip = 8;
        for (uint32_t i = 0; i < desc.uiLeadingArrays; ++i) skip += mpExtraHeader[i];
        mpExtraArrays = mpExtraHeader + skip;
    }
    return true;
}

void RZAudioSampleBC::FreeExtraHeader() {
    delete[] mpExtraHeader;
    mpExtraHeader = nullptr;
    mpExtraArrays = nullptr;
}

bool RZAudioSampleImp::LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t) {
    UnloadDiscardableData();
    LDChunk sub;
    uint64_t at = chunk.GetStartPos();
    // Captures by reference, so the log gives the start of the sub-chunk in hand when loading
    // stopped.
    auto refuse = [&](const char* why) {
        VK_LOG("audio", "sample %08X refused at offset %llu: %s", GetCRC(), static_cast<unsigned long long>(at), why);
        UnloadDiscardableData();
        return false;
    };
    if (!chunk.ReadSub(sub, stream)) return refuse("no sample sub-chunk");
    at = sub.GetStartPos();
    if (sub.GetType() == kSubAudio_Subtitle) {
        if (!LoadSubtitle(sub, stream)) return refuse("subtitle refused");
        if (!chunk.ReadSub(sub, stream)) return refuse("no sample sub-chunk after the subtitle");
        at = sub.GetStartPos();
    }
    uint8_t head[kFormatBytes];
    if (sub.GetSize() < kFormatBytes || stream.Read(head, kFormatBytes) != kFormatBytes || stream.Fail()) {
        return refuse("sample header shorter than 232 bytes");
    }
    ADReader r;
    r.SetBytes(head, kFormatBytes);
    muiFirst = r.U32();
    mExtraDesc.uiSize = r.U32();
    mExtraDesc.uiLeadingArrays = r.U32();
    mExtraDesc.auiOther[0] = r.U32();
    mExtraDesc.auiOther[1] = r.U32();
    muiChannels = r.U32();
    muiDataBytes = r.U32();
    muiSampleCount = r.U32();
    muiFurther = r.U32();
    muiSampleRate = r.U32();
    maHeaders[0].Read(head + 40);
    maHeaders[1].Read(head + 136);
    if (muiChannels != 1 && muiChannels != 2) return refuse("channel count is not 1 or 2");
    // Summed in 64 bits so that large sizes cannot wrap. Stereo with a 64-byte extra header and
    // 1,000 bytes per channel needs 232 + 64 + 2,000 = 2,296 bytes.
    const uint64_t need = uint64_t(kFormatBytes) + mExtraDesc.uiSize + uint64_t(muiDataBytes) * muiChannels;
    if (need > sub.GetSize()) return refuse("extra header or channel data pass the sub-chunk");
    // The cap lets GetAllocatedBytes round up without wrapping, and the sample count must fit the
    // data because DecodeChannel decodes that many.
    if (muiDataBytes > 0x7FFFFFE0u || ADDspAdpcmBytesFor(muiSampleCount) > muiDataBytes) {
        return refuse("sample count beyond the channel data");
    }
    if (!LoadExtraHeader(mExtraDesc, stream)) return refuse("extra header arrays pass its size");
    const uint32_t rounded = GetAllocatedBytes();
    for (uint32_t ch = 0; ch < muiChannels; ++ch) {
        // 1,000 data bytes get 1,024, with the last 24 left zero. An empty channel still gets 32
        // bytes, so its pointer is not null.
        mpData[ch] = static_cast<uint8_t*>(MMGlobalAlloc(rounded ? rounded : 32, 32, kMemHeap_Device));
        if (!mpData[ch]) return refuse("out of device memory");
        std::memset(mpData[ch], 0, rounded);
        if (muiDataBytes && (stream.Read(mpData[ch], muiDataBytes) != muiDataBytes || stream.Fail())) {
            return refuse("channel data unreadable");
        }
    }
    VK_LOG("audio", "sample %08X loaded: %u channel(s), %u samples at %u Hz, %u bytes per channel (%u allocated)%s",
           GetCRC(), muiChannels, muiSampleCount, muiSampleRate, muiDataBytes, rounded,
           miStringSlot >= 0 ? ", subtitle" : "");
    return true;
}

// Pointers and slot are reset once released, so a repeated call, as at the start of a load or from
// the destructor, finds nothing left to free.
void RZAudioSampleImp::UnloadDiscardableData() {
    for (uint8_t*& p : mpData) {
        if (p) MMGlobalFree(p);
        p = nullptr;
    }
    FreeExtraHeader();
    if (miStringSlot >= 0 && gpAudioMgrPtr) gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), nullptr, 0, this);
    miStringSlot = -1;
}

bool RZAudioSampleImp::DecodeChannel(uint32_t ch, int16_t* out) const {
    const uint8_t* d = GetChannelData(ch);
    // An index above 1 also gives null, so this return guards the maHeaders access below as well.
    if (!d) return false;
    // Local copies of the history make each decode start from the header's state.
    int16_t h1 = maHeaders[ch].iHist1, h2 = maHeaders[ch].iHist2;
    return ADDecodeDspAdpcm(d, muiDataBytes, muiSampleCount, maHeaders[ch].aiCoefs, h1, h2, out) == muiSampleCount;
}
