// Audio sounds: loading tracks and events into one allocation, chain clean-up and the
// resolution of samples, streams, curves and category.
#include "Engine/Audio/RZAudioSound.h"

#include <cstring>
#include <new>
#include <vector>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioRead.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Reads a sound into one zeroed block that holds its tracks, their events and the events' sample
// and envelope arrays, then ties it to shared resources. Load follows the stream order: ReadHeader
// supplies the counts that size the block, LoadTrack and LoadAudioEvent carve pieces from it with
// Take, and ResolveSamples swaps identifiers for pointers. Chain clean-up and the category lookup
// wait until the whole chunk has been read. Later calls walk the finished tracks, and Unload must
// drop the references before it frees the block that records them.
BU_POOLED_CLASS_DEFINE(RZAudioSound, 128);

namespace {

// The extra 8 bytes per event cover what Take loses to alignment. An envelope of 3 points uses 12
// bytes of times, 4 of padding, 12 of values and up to 4 more before the next array: 32 in all, or
// 3 * 8 + 8.
constexpr uint64_t NativeSize(uint64_t tracks, uint64_t events, uint64_t slots, uint64_t points) {
    return tracks * sizeof(AudioTrackData) + events * (sizeof(AudioEventData) + 8) +
           slots * (sizeof(SamplePtr) + sizeof(float)) + points * 2 * sizeof(float);
}

// The pooled blocks of the two common layouts.
struct alignas(16) SimpleAudioSoundAllocData {
    BU_POOLED_CLASS(SimpleAudioSoundAllocData, 128)
public:
    // Load hands out the address of b and FreeBlock casts it back to the struct, so b has to stay
    // at offset zero.
    uint8_t b[NativeSize(1, 1, 1, 0)];
};
struct alignas(16) EmptyAudioSoundAllocData {
    BU_POOLED_CLASS(EmptyAudioSoundAllocData, 32)
public:
    // Fits a sound whose single event has no samples or points, such as a stop or notify event.
    uint8_t b[NativeSize(1, 1, 0, 0)];
};

}  // namespace

BU_POOLED_CLASS_DEFINE(SimpleAudioSoundAllocData, 128);
BU_POOLED_CLASS_DEFINE(EmptyAudioSoundAllocData, 32);

float AudioEventData::GetFloat(uint32_t i) const {
    float f = 0.0f;
    // Copying the bytes reinterprets the stored word as a float without breaking the aliasing
    // rules. An index past the 13 words gives 0.
    if (i < 13) std::memcpy(&f, &auiData[i], 4);
    return f;
}

// The slot checks make repeated calls do nothing. Load calls this each time, so the block pools
// exist before it allocates from them.
void RZAudioSound::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(2048, 128);
    if (SimpleAudioSoundAllocData::sPool.GetTotalSlots() == 0) SimpleAudioSoundAllocData::sPool.StaticInit(1024, 128);
    if (EmptyAudioSoundAllocData::sPool.GetTotalSlots() == 0) EmptyAudioSoundAllocData::sPool.StaticInit(256, 32);
}

uint8_t* RZAudioSound::Take(uint64_t bytes) {
    // Arrays start 8-byte aligned; the block's size allows for it.
    const uintptr_t at = (reinterpret_cast<uintptr_t>(mpCursor) + 7) & ~uintptr_t(7);
    uint8_t* p = reinterpret_cast<uint8_t*>(at);
    // Rounding up can itself step past the end, so that is tested before the subtraction, which
    // would otherwise turn negative and convert to a huge size. A cursor ending in hex 0C moves to
    // 10. On failure the cursor stays where it was and the caller has to refuse the sound.
    if (p > mpBlockEnd || bytes > uint64_t(mpBlockEnd - p)) return nullptr;
    mpCursor = p + bytes;
    return p;
}

// The layout is chosen by the version of the enclosing sound chunk, while muiHeaderVersion records
// the version of the header sub-chunk itself.
bool RZAudioSound::ReadHeader(LDChunk& chunk, BUStream& stream, const char** why) {
    LDChunk sub;
    ADReader r;
    if (!chunk.ReadSub(sub, stream) || !r.ReadPayload(sub, stream)) {
        *why = "no header";
        return false;
    }
    muiHeaderVersion = sub.GetVersion();
    if (chunk.GetVersion() == 2) {
        // Version 2 holds ten 32-bit words. Priority, counts and flags keep only the low 8 bits of
        // theirs.
        if (r.Left() < 40) {
            *why = "header shorter than 40 bytes";
            return false;
        }
        muiCategoryCRC = r.U32();
        muiPriority = uint8_t(r.U32());
        mfVolume = r.F32();
        mfPitch = r.F32();
        muiTrackCount = uint8_t(r.U32());
        muiCurveCount = uint8_t(r.U32());
        muiEventCount = uint8_t(r.U32());
        muiSampleSlots = uint8_t(r.U32());
        muiPointCount = uint8_t(r.U32());
        muiFlags = uint8_t(r.U32());
    } else {
        // The other versions hold three 32-bit words and eight single bytes. The order differs
        // too: priority comes after the pitch here, not before the volume.
        if (r.Left() < 20) {
            *why = "header shorter than 20 bytes";
            return false;
        }
        muiCategoryCRC = r.U32();
        mfVolume = r.F32();
        mfPitch = r.F32();
        muiPriority = r.U8();
        muiTrackCount = r.U8();
        muiCurveCount = r.U8();
        muiEventCount = r.U8();
        muiSampleSlots = r.U8();
        muiPointCount = r.U8();
        muiFlags = r.U8();
        muiReserved = r.U8();
    }
    return true;
}

// A false return always goes through refuse, so a partial load is gone by then. Malformed data
// refuses the sound, but samples, curves or a category that cannot be found do not.
bool RZAudioSound::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    StaticInit();
    const char* why = nullptr;
    uint64_t at = chunk.GetStartPos();
    // Both at and why are captured by reference. The helpers update them through pointers, so the
    // log describes the innermost part that failed.
    auto refuse = [&]() {
        VK_LOG("audio", "sound %08X refused at offset %llu: %s", GetCRC(), static_cast<unsigned long long>(at), why);
        Unload();
        return false;
    };
    if (chunk.IsClosed()) {
        why = "no body";
        return refuse();
    }
    if (!ReadHeader(chunk, stream, &why)) return refuse();
    if (!ADAllFinite({mfVolume, mfPitch})) {
        why = "volume or pitch not a finite number";
        return refuse();
    }
    // Worked out from fixed record sizes: one track, one event and one sample slot give 32 + 72 +
    // 12 = 116. This is the figure that is logged, while the allocation uses native.
    muiAllocSize = uint32_t(muiTrackCount) * 32 + uint32_t(muiEventCount) * 72 + uint32_t(muiSampleSlots) * 12 +
                   uint32_t(muiPointCount) * 8;
    const uint64_t native = NativeSize(muiTrackCount, muiEventCount, muiSampleSlots, muiPointCount);
    // The pooled blocks are sized for exactly these counts. The kind is set together with the
    // pointer because FreeBlock chooses the matching delete by it.
    if (muiTrackCount == 1 && muiEventCount == 1 && muiSampleSlots == 1 && muiPointCount == 0) {
        mpAllocData = (new SimpleAudioSoundAllocData)->b;
        muiAllocKind = kAlloc_Simple;
    } else if (muiTrackCount == 1 && muiEventCount == 1 && muiSampleSlots == 0 && muiPointCount == 0) {
        mpAllocData = (new EmptyAudioSoundAllocData)->b;
        muiAllocKind = kAlloc_Empty;
    } else if (native) {
        mpAllocData = new (std::nothrow) uint8_t[native];
        muiAllocKind = kAlloc_General;
    }
    if (native && !mpAllocData) {
        why = "out of memory";
        return refuse();
    }
    // The zero fill lets Unload walk a half-loaded sound: events and sample entries that were not
    // reached hold null pointers and are skipped.
    if (mpAllocData) std::memset(mpAllocData, 0, native);
    mpBlockEnd = mpAllocData + native;
    mpCursor = mpAllocData;
    if (muiTrackCount) {
        mpTracks = reinterpret_cast<AudioTrackData*>(Take(sizeof(AudioTrackData) * muiTrackCount));
        for (uint32_t i = 0; i < muiTrackCount; ++i) new (&mpTracks[i]) AudioTrackData();
    }
    uint32_t eventsLeft = muiEventCount;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        LDChunk trackChunk;
        if (!chunk.ReadSub(trackChunk, stream) || trackChunk.GetType() != kSubAudio_Track) {
            why = "fewer tracks than the header says";
            return refuse();
        }
        at = trackChunk.GetStartPos();
        if (!LoadTrack(trackChunk, stream, mpTracks[t], &why, &at)) return refuse();
        // LoadTrack compares a track only with the full total, so the sum is bounded here. With 5
        // events in the header, two tracks of 3 each pass alone, but the second finds only 2 left.
        if (mpTracks[t].uiEventCount > eventsLeft) {
            why = "more events than the header's total";
            return refuse();
        }
        eventsLeft -= mpTracks[t].uiEventCount;
    }
    if (muiCurveCount) {
        LDChunk sub;
        ADReader r;
        if (!chunk.ReadSub(sub, stream) || !r.ReadPayload(sub, stream) || r.Left() < uint64_t(muiCurveCount) * 4) {
            why = "curve list shorter than the curve count";
            at = chunk.GetStartPos();
            return refuse();
        }
        // The entries start out null, so one skipped for an identifier of all ones stays null and
        // does not count as missing.
        mppCurves = new RZAudioRPC*[muiCurveCount]();
        bool missing = false;
        for (uint32_t i = 0; i < muiCurveCount; ++i) {
            const uint32_t crc = r.U32();
            if (crc == 0xFFFFFFFFu) continue;
            RZResource* c = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByCRC(kRes_AudioRPC, crc) : nullptr;
            // A resource of another type would be miscast below, so its reference is given back
            // and the curve counts as missing.
            if (c && c->GetType() != kRes_AudioRPC) {
                c->Release();
                c = nullptr;
            }
            mppCurves[i] = static_cast<RZAudioRPC*>(c);
            missing = missing || !c;
        }
        // Curves are all or nothing. If one is missing, those already found are released and the
        // count drops to 0, so nothing indexes a partial list, and loading goes on.
        if (missing) {
            for (uint32_t i = 0; i < muiCurveCount; ++i) {
                if (mppCurves[i]) mppCurves[i]->Release();
            }
            delete[] mppCurves;
            mppCurves = nullptr;
            muiCurveCount = 0;
        }
    }
    if (chunk.IsCorrupt() || stream.Fail()) {
        why = "a part runs past the sound's chunk";
        return refuse();
    }
    // Runs only once all events are loaded, because dropping a chain part depends on which samples
    // were found and on the track's event count.
    for (uint32_t t = 0; t < muiTrackCount; ++t) CleanUpChains(mpTracks[t]);
    // All ones means the sound names no category. One that is not found just leaves mpCategory
    // null.
    if (muiCategoryCRC != 0xFFFFFFFFu && gpResourceMgrPtr) {
        RZResource* c = gpResourceMgrPtr->GetResourceByCRC(kRes_AudioCategory, muiCategoryCRC);
        if (c && c->GetType() != kRes_AudioCategory) {
            c->Release();
            c = nullptr;
        }
        mpCategory = static_cast<RZAudioCategory*>(c);
    }
    VK_LOG("audio", "sound %08X loaded: %u tracks, %u events, %u samples, %u curves, block %u bytes (%s)", GetCRC(),
           uint32_t(muiTrackCount), uint32_t(muiEventCount), uint32_t(muiLoadedSamples), uint32_t(muiCurveCount),
           muiAllocSize, muiAllocKind == kAlloc_Simple ? "simple pool" : muiAllocKind == kAlloc_Empty ? "empty pool" : "heap");
    return true;
}

// Reads a header of five words, then one sub-chunk per event into an array taken from the block.
// It moves at to each event, so a refusal is logged with the position of the event that caused it.
bool RZAudioSound::LoadTrack(LDChunk& tc, BUStream& stream, AudioTrackData& t, const char** why, uint64_t* at) {
    LDChunk sub;
    ADReader r;
    if (!tc.ReadSub(sub, stream) || !r.ReadPayload(sub, stream) || r.Left() < 20) {
        *why = "track header shorter than 20 bytes";
        return false;
    }
    t.fVolume = r.F32();
    t.uiEventCount = r.U32();
    t.fFadeIn = r.F32();
    t.fFadeOut = r.F32();
    t.uiFadeCurve = r.U32();
    if (!ADAllFinite({t.fVolume, t.fFadeIn, t.fFadeOut})) {
        *why = "track volume or fade time not a finite number";
        return false;
    }
    t.mLastSample = SamplePtr();
    t.uiPlaylistPos = 0;
    // The header's total is an 8-bit value, so this limits the count to 255 before it is used to
    // size the array.
    if (t.uiEventCount > muiEventCount) {
        *why = "track events beyond the header's total";
        return false;
    }
    t.pEvents = reinterpret_cast<AudioEventData*>(Take(sizeof(AudioEventData) * t.uiEventCount));
    if (t.uiEventCount && !t.pEvents) {
        *why = "track events beyond the allocation";
        return false;
    }
    for (uint32_t i = 0; i < t.uiEventCount; ++i) {
        new (&t.pEvents[i]) AudioEventData();
        if (!tc.ReadSub(sub, stream)) {
            *why = "fewer events than the track says";
            return false;
        }
        *at = sub.GetStartPos();
        if (!LoadAudioEvent(&t.pEvents[i], sub, stream, why)) return false;
    }
    return true;
}

// Copies the fixed words of the event's kind into auiData, then reads the list that follows them
// for play, volume and pitch events. The arrays come from the sound's block, so a list longer than
// the header's totals allow for ends in a failed Take.
bool RZAudioSound::LoadAudioEvent(AudioEventData* e, LDChunk& sub, BUStream& stream, const char** why) {
    ADReader r;
    if (!r.ReadPayload(sub, stream)) {
        *why = "event unreadable";
        return false;
    }
    uint32_t words = 0;
    switch (sub.GetType()) {
        case kSubAudio_PlayEvent: e->uiKind = AudioEventData::kPlay, words = 13; break;
        case kSubAudio_StopEvent: e->uiKind = AudioEventData::kStop, words = 5; break;
        case kSubAudio_PitchEvent: e->uiKind = AudioEventData::kPitch, words = 7; break;
        case kSubAudio_VolumeEvent: e->uiKind = AudioEventData::kVolume, words = 7; break;
        case kSubAudio_NotifyEvent: e->uiKind = AudioEventData::kNotify, words = 6; break;
        default: return true;  // unknown kinds stay cleared
    }
    // A play event, for instance, needs 13 * 4 = 52 bytes before its sample list.
    if (r.Left() < words * 4) {
        *why = "event shorter than its kind";
        return false;
    }
    for (uint32_t w = 0; w < words; ++w) e->auiData[w] = r.U32();
    // Start time, random delay and repeat interval; the volume and pitch ranges, silence chance
    // and silence duration of a play event; an envelope's duration.
    bool finite = ADAllFinite({e->GetFloat(1), e->GetFloat(2), e->GetFloat(4)});
    if (e->uiKind == AudioEventData::kPlay) {
        finite = finite && ADAllFinite({e->GetFloat(5), e->GetFloat(6), e->GetFloat(7), e->GetFloat(8), e->GetFloat(11),
                                        e->GetFloat(12)});
    } else if (e->uiKind == AudioEventData::kVolume || e->uiKind == AudioEventData::kPitch) {
        finite = finite && ADAllFinite({e->GetFloat(6)});
    }
    if (!finite) {
        *why = "event time, volume or pitch not a finite number";
        return false;
    }
    if (e->uiKind == AudioEventData::kPlay) {
        constexpr uint32_t kBoth = AudioEventData::kFlag_Streamed | AudioEventData::kFlag_MultiStream;
        // The voice kind follows the multi-stream flag and the samples the streamed one: an
        // event with both would play stream records as groups.
        if ((e->GetFlags() & kBoth) == kBoth) {
            *why = "play event flagged both streamed and multi-stream";
            return false;
        }
        const uint32_t n = e->auiData[10];
        // Each sample takes 8 bytes, an identifier and a weight. The check is done in 64 bits and
        // before ids is allocated, so an oversized count is refused without being used as a size.
        if (r.Left() < uint64_t(n) * 8) {
            *why = "sample list shorter than its count";
            return false;
        }
        std::vector<uint32_t> ids(n);
        // All identifiers come first and all weights after them, so the identifiers are held aside
        // until the weights have been read.
        for (uint32_t i = 0; i < n; ++i) ids[i] = r.U32();
        e->pSamples = reinterpret_cast<SamplePtr*>(Take(uint64_t(n) * sizeof(SamplePtr)));
        e->pfWeights = reinterpret_cast<float*>(Take(uint64_t(n) * 4));
        if (n && (!e->pSamples || !e->pfWeights)) {
            *why = "samples beyond the header's slot total";
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            new (&e->pSamples[i]) SamplePtr();
            e->pfWeights[i] = r.F32();
            if (!ADAllFinite({e->pfWeights[i]})) {
                *why = "sample weight not a finite number";
                return false;
            }
        }
        // Comes after the weight checks, so a refusal in the loop above leaves no sample
        // references to give back.
        ResolveSamples(*e, ids.data());
    } else if (e->uiKind == AudioEventData::kVolume || e->uiKind == AudioEventData::kPitch) {
        // Word 5 holds the point count. The times are stored together, followed by all the values,
        // and not as pairs.
        const uint32_t n = e->auiData[5];
        if (r.Left() < uint64_t(n) * 8) {
            *why = "points shorter than their count";
            return false;
        }
        e->pfTimes = reinterpret_cast<float*>(Take(uint64_t(n) * 4));
        e->pfValues = reinterpret_cast<float*>(Take(uint64_t(n) * 4));
        if (n && (!e->pfTimes || !e->pfValues)) {
            *why = "points beyond the header's point total";
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) e->pfTimes[i] = r.F32();
        for (uint32_t i = 0; i < n; ++i) e->pfValues[i] = r.F32();
        for (uint32_t i = 0; i < n; ++i) {
            if (!ADAllFinite({e->pfTimes[i], e->pfValues[i]})) {
                *why = "envelope point not a finite number";
                return false;
            }
        }
    }
    return true;
}

// Turns identifiers into pointers to stream records, stream groups or sample resources, depending
// on the event's flags. Entries that are not found are dropped and the rest moved to the front
// with their weights. Of the three, only sample resources carry a reference, which Unload gives
// back.
void RZAudioSound::ResolveSamples(AudioEventData& e, const uint32_t* ids) {
    const uint32_t n = e.auiData[10];
    const uint32_t flags = e.GetFlags();
    const bool streamed = (flags & AudioEventData::kFlag_Streamed) != 0;
    const bool multi = !streamed && (flags & AudioEventData::kFlag_MultiStream);
    ADAudioMgr* mgr = gpAudioMgrPtr;
    if (streamed || multi) {
        // Without a successful parse the entries stay empty (and play nothing).
        if (!mgr || !(mgr->GetStreamingFlags() & ADAudioMgrBC::kStreaming_Success)) {
            // The count in word 10 is left as it was here, unlike at the end of the method.
            for (uint32_t i = 0; i < n; ++i) e.pSamples[i] = SamplePtr();
            return;
        }
        // The lookups below read the streams table, so this wait has to come first.
        mgr->WaitForStreamsTable();
    }
    uint32_t kept = 0;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const void* found = nullptr;
        uint8_t kind = SamplePtr::kStream;
        if (streamed) {
            found = mgr->FindStreamRecord(ids[i]);
        } else if (multi) {
            const ADMultiStreamsData* g = mgr->FindMultiStream(ids[i]);
            // A group without its valid flag is treated as not found.
            found = g && (g->uiFlags & ADMultiStreamsData::kFlag_Valid) ? g : nullptr;
            kind = SamplePtr::kMultiStream;
        } else {
            RZResource* s = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByCRC(kRes_AudioSample, ids[i]) : nullptr;
            if (s && s->GetType() != kRes_AudioSample) {
                s->Release();
                s = nullptr;
            }
            found = s;
            kind = SamplePtr::kSample;
        }
        if (!found) continue;
        e.pSamples[kept].uiKind = kind;
        e.pSamples[kept].p = found;
        // The kept index never passes i, so compacting in place cannot overwrite a weight that is
        // still to be read.
        e.pfWeights[kept] = e.pfWeights[i];
        sum += e.pfWeights[kept];
        ++kept;
    }
    // Weights are rescaled only when an entry was dropped. With 0.5, 0.3 and 0.2 and the second
    // one missing, the sum is 0.7 and the rest become about 0.714 and 0.286. A sum of zero is left
    // alone, to avoid dividing by it.
    if (kept < n && kept > 0 && sum > 0.0f) {
        for (uint32_t i = 0; i < kept; ++i) e.pfWeights[i] /= sum;
    }
    // Clears the tail, where the weights of moved or dropped entries would otherwise remain.
    for (uint32_t i = kept; i < n; ++i) {
        e.pSamples[i] = SamplePtr();
        e.pfWeights[i] = 0.0f;
    }
    e.auiData[10] = kept;
}

// Removes play events left without samples from the ends of a chain, so that the remaining events
// do not wait on a part that cannot play, and adds up the samples of the others. An empty event in
// any other position stays in the track.
void RZAudioSound::CleanUpChains(AudioTrackData& t) {
    // Bits 0 and 1 and bits 11 and 12 of word 0. Clearing them makes the one remaining event stand
    // alone.
    constexpr uint32_t kChainBits = 0x3 | (0x3u << 11);
    for (uint32_t i = 0; i < t.uiEventCount; ++i) {
        AudioEventData& e = t.pEvents[i];
        if (e.uiKind != AudioEventData::kPlay) continue;
        if (e.GetSampleCount() != 0) {
            muiLoadedSamples = uint16_t(muiLoadedSamples + e.GetSampleCount());
            continue;
        }
        // The second of two events is empty, so the track is cut to the first, whose samples were
        // already counted on the previous pass.
        if (e.GetChainPart() == 3 && t.uiEventCount == 2 && i == 1) {
            t.pEvents[0].auiData[0] &= ~kChainBits;
            t.uiEventCount = 1;
            return;
        }
        if (e.GetChainPart() == 1 && i == 0) {
            // The last slot keeps a stale copy of its event, but the lowered count hides it, so
            // Unload does not release the same samples twice.
            for (uint32_t k = 1; k < t.uiEventCount; ++k) t.pEvents[k - 1] = t.pEvents[k];
            --t.uiEventCount;
            if (t.uiEventCount == 1) t.pEvents[0].auiData[0] &= ~kChainBits;
            // Wraps below zero, which is defined for unsigned values, and the loop's increment
            // brings it back to 0, so the event just moved to the front is examined too.
            --i;
        }
    }
}

// The delete has to match the way Load obtained the block: each pooled type returns to its own
// pool and the rest was a plain array.
void RZAudioSound::FreeBlock() {
    if (!mpAllocData) return;
    if (muiAllocKind == kAlloc_Simple) {
        delete reinterpret_cast<SimpleAudioSoundAllocData*>(mpAllocData);
    } else if (muiAllocKind == kAlloc_Empty) {
        delete reinterpret_cast<EmptyAudioSoundAllocData*>(mpAllocData);
    } else {
        delete[] mpAllocData;
    }
    mpAllocData = nullptr;
    muiAllocKind = kAlloc_General;
}

// Also serves as the first step of Load and as the clean-up after a refusal, so it accepts missing
// tracks, events and arrays.
void RZAudioSound::Unload() {
    if (mpCategory) mpCategory->Release();
    mpCategory = nullptr;
    for (uint32_t t = 0; mpTracks && t < muiTrackCount; ++t) {
        AudioTrackData& tr = mpTracks[t];
        for (uint32_t i = 0; tr.pEvents && i < tr.uiEventCount; ++i) {
            AudioEventData& e = tr.pEvents[i];
            if (e.uiKind != AudioEventData::kPlay || e.IsStreamed() || !e.pSamples) continue;
            for (uint32_t k = 0; k < e.GetSampleCount(); ++k) {
                // The kind is checked because stream records and groups come from the audio
                // manager and hold no reference to release.
                if (e.pSamples[k].uiKind == SamplePtr::kSample && e.pSamples[k].p) {
                    const_cast<RZResource*>(static_cast<const RZResource*>(e.pSamples[k].p))->Release();
                }
            }
        }
    }
    // The tracks live inside the block, so the pointer is dropped along with it. The sample
    // references had to be released before this point.
    mpTracks = nullptr;
    FreeBlock();
    if (mppCurves) {
        for (uint32_t i = 0; i < muiCurveCount; ++i) {
            if (mppCurves[i]) mppCurves[i]->Release();
        }
        delete[] mppCurves;
    }
    mppCurves = nullptr;
    // The counts are cleared last because the loops above still need them.
    muiCurveCount = muiTrackCount = muiEventCount = muiSampleSlots = muiPointCount = 0;
    muiLoadedSamples = 0;
    muiAllocSize = 0;
    mpCursor = mpBlockEnd = nullptr;
}

// Gives true for a loaded sound that has no samples to wait for. Streamed events and null entries
// are passed over.
bool RZAudioSound::AreAllSamplesLoaded() {
    if (!IsResLoaded(false)) return false;
    for (uint32_t t = 0; t < GetTrackCount(); ++t) {
        const AudioTrackData& tr = mpTracks[t];
        for (uint32_t i = 0; i < tr.uiEventCount; ++i) {
            const AudioEventData& e = tr.pEvents[i];
            if (e.uiKind != AudioEventData::kPlay || e.IsStreamed()) continue;
            for (uint32_t k = 0; k < e.GetSampleCount(); ++k) {
                const RZResource* s = static_cast<const RZResource*>(e.pSamples[k].p);
                if (s && !(s->GetFlags() & RZResource::kFlag_DataPresent)) return false;
            }
        }
    }
    return true;
}

bool RZAudioSound::HasStreaming() const {
    for (uint32_t t = 0; t < GetTrackCount(); ++t) {
        const AudioTrackData& tr = mpTracks[t];
        for (uint32_t i = 0; i < tr.uiEventCount; ++i) {
            const AudioEventData& e = tr.pEvents[i];
            if (e.uiKind == AudioEventData::kPlay && e.IsStreamed() && e.GetSampleCount() > 0) return true;
        }
    }
    return false;
}

// Makes one request per sample entry, so a sample listed twice is acquired twice.
// RequestSpecificSubResourcesUnload walks the same entries with the same tests, which keeps the
// two balanced; a change to one needs the same change in the other.
void RZAudioSound::RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) {
    if (!gpResourceMgrPtr) return;
    for (uint32_t t = 0; t < GetTrackCount(); ++t) {
        const AudioTrackData& tr = mpTracks[t];
        for (uint32_t i = 0; i < tr.uiEventCount; ++i) {
            const AudioEventData& e = tr.pEvents[i];
            if (e.uiKind != AudioEventData::kPlay || e.IsStreamed()) continue;
            for (uint32_t k = 0; k < e.GetSampleCount(); ++k) {
                RZResource* s = const_cast<RZResource*>(static_cast<const RZResource*>(e.pSamples[k].p));
                if (s) gpResourceMgrPtr->AcquireDiscardableData(s, priority, true);
            }
        }
    }
}

void RZAudioSound::RequestSpecificSubResourcesUnload() {
    if (!gpResourceMgrPtr) return;
    for (uint32_t t = 0; t < GetTrackCount(); ++t) {
        const AudioTrackData& tr = mpTracks[t];
        for (uint32_t i = 0; i < tr.uiEventCount; ++i) {
            const AudioEventData& e = tr.pEvents[i];
            if (e.uiKind != AudioEventData::kPlay || e.IsStreamed()) continue;
            for (uint32_t k = 0; k < e.GetSampleCount(); ++k) {
                RZResource* s = const_cast<RZResource*>(static_cast<const RZResource*>(e.pSamples[k].p));
                if (s) gpResourceMgrPtr->ReleaseDiscardableData(s, true);
            }
        }
    }
}

// Looks up each stream record again by its key, so that entries point at what the streams table
// now gives for it.
void RZAudioSound::UpdateActiveLanguage() {
    ADAudioMgr* mgr = gpAudioMgrPtr;
    if (!mgr) return;
    mgr->WaitForStreamsTable();
    for (uint32_t t = 0; t < GetTrackCount(); ++t) {
        AudioTrackData& tr = mpTracks[t];
        for (uint32_t i = 0; i < tr.uiEventCount; ++i) {
            AudioEventData& e = tr.pEvents[i];
            // Tests the streamed flag itself, because the cast to ADStreamRecord below is valid
            // only for entries that were resolved as stream records, not as groups.
            if (e.uiKind != AudioEventData::kPlay || !(e.GetFlags() & AudioEventData::kFlag_Streamed)) continue;
            for (uint32_t k = 0; k < e.GetSampleCount(); ++k) {
                if (!e.pSamples[k].p) continue;
                // The key is read from the old record before the entry is replaced. If the lookup
                // finds nothing, the entry becomes null and later passes skip it.
                const uint32_t key = static_cast<const ADStreamRecord*>(e.pSamples[k].p)->GetKey();
                e.pSamples[k].p = mgr->FindStreamRecord(key);
                e.pSamples[k].uiKind = SamplePtr::kStream;
            }
        }
    }
}

void RZAudioSound::SetCategoryForTest(RZAudioCategory* c) {
    // The new reference is taken before the old one is released, so passing the current category
    // again cannot drop its last reference.
    if (c) c->Get();
    if (mpCategory) mpCategory->Release();
    mpCategory = c;
}
