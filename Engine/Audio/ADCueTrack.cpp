// Cue tracks: the track block, event scheduling and firing, sample choice (weighted, playlists,
// chance of silence), intro/loop/outro chains, random variations, track fades, envelopes, curve
// variables and the time queries of a track.
#include "Engine/Audio/ADCueTrack.h"

#include <cmath>
#include <new>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Platform/Os/Log.h"

// Builds the tracks of a cue and runs them. SetupTracks takes one memory block for track states,
// curves and event nodes, creates the voices and queues the events by due time.
// TriggerTracksEvents fires what is due at mfCueTime and leads to HandlePlayEvent or, for chained
// tracks, to HandlePlayEventChain; both pick samples and hand them to the voice. Meanwhile fades,
// envelopes and curve outputs change volume and pitch, and ProcessNextSamplesNeeded supplies
// samples for further loops. The states and curve lists point into the block, so they are invalid
// after FreeTracks.
BU_POOLED_CLASS_DEFINE(SimpleCueTrackMemoryChunk, 8);

void SimpleCueTrackMemoryChunk::StaticInit() {
    // SetupTracks calls this before each pooled allocation; the slot test makes the later calls do
    // nothing.
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(128, 32);
}

// Turns a curve output into a gain that doubles with every 10 steps: 0 gives 1, -10 gives 0.5 and
// 10 gives 2. From -100 down the gain is exactly 0, where the formula alone would still leave
// about 0.001.
float ADRPCVolumeFactor(float output) { return output > -100.0f ? std::exp2(output / 10.0f) : 0.0f; }

namespace {

// r in [0, 1).
float R() { return BURandAudioUnit(); }

constexpr uint32_t kVoiceBusy = 0x9d8;  // playing, streaming, waiting out a silence, last sample
constexpr uint32_t kEv_LoopModeShift = 2;
constexpr uint32_t kEv_SelectShift = 4;
constexpr uint32_t kEv_NewPitchAtPlay = 0x4000000;
constexpr uint32_t kEv_NewVolumeAtPlay = 0x8000000;
constexpr uint32_t kEv_NewSampleEachLoop = 0x10000000;
constexpr uint32_t kEv_NewPitchEachLoop = 0x20000000;
constexpr uint32_t kEv_NewVolumeEachLoop = 0x40000000;

// The two selection bits mean: 0 weighted random, 1 playlist in order, 2 shuffled playlist, 3
// weighted random without repeating the last pick. See SelectNextPlayEventSample.
uint32_t Selection(const AudioEventData* e) { return (e->GetFlags() >> kEv_SelectShift) & 3; }
bool SameSample(const SamplePtr& a, const SamplePtr& b) { return a.uiKind == b.uiKind && a.p == b.p; }

// Inserts a node after every node due no later.
void InsertByDue(ADTrackEvent*& head, ADTrackEvent* node) {
    // Walking by the address of the link covers an empty list and an insertion at the head without
    // special cases. Nodes with the same due time keep the order in which they were inserted.
    ADTrackEvent** at = &head;
    while (*at && (*at)->fDue <= node->fDue) at = &(*at)->pNext;
    node->pNext = *at;
    *at = node;
}

bool VoiceEnded(const ADVoice* v) {
    return v->GetState() == kVoiceState_Finished || v->GetState() == kVoiceState_Released;
}

}  // namespace

unsigned ADCue::GetPooledTrackBlocksInUse() { return SimpleCueTrackMemoryChunk::sPool.GetObjectsInUse(); }

// Maps a voice slot to its sound track. The two numbers differ once SetupEvents has skipped a
// track without a play event, so slots must not be used to index the sound directly. Returns null
// without a sound or for an index out of range.
const AudioTrackData* ADCue::GetSoundTrack(uint32_t track) const {
    if (!mpSound || track >= kMaxTracks) return nullptr;
    const uint32_t j = mauiSoundTrack[track];
    return j < mpSound->GetTrackCount() ? &mpSound->GetTrack(j) : nullptr;
}

// ------------------------------------------------------------------ setup

bool ADCue::SetupTracks(bool prepare) {
    // Has to come before the count is reset, because FreeTracks uses the old count to release heap
    // playlists.
    FreeTracks();
    muiTrackCount = 0;
    if (!mpSound) return true;
    // A cue fed by its owner or by a movie has one voice and no events, whatever the sound's
    // tracks say.
    const bool fed = (muiFlags & kFlag_OwnerFed) || mhMovie != 0xFFFFFFFFu;
    uint32_t n = fed ? 1 : mpSound->GetTrackCount();
    if (n > kMaxTracks) n = kMaxTracks;
    uint32_t events = 0;
    for (uint32_t t = 0; t < n && !fed; ++t) events += mpSound->GetTrack(t).uiEventCount;
    uint32_t rpcs = 0;
    if (mhMovie == 0xFFFFFFFFu) {
        for (uint32_t c = 0; c < mpSound->GetCurveCount(); ++c) {
            if (const RZAudioRPC* r = mpSound->GetCurve(c)) rpcs += r->GetCurveCount();
        }
    }
    ADRPC* rpcArray = nullptr;
    ADTrackEvent* nodes = nullptr;
    // The simplest layout, one track with one event and no curves, fits a pooled chunk and spares
    // a heap allocation.
    if (n == 1 && rpcs == 0 && events == 1) {
        SimpleCueTrackMemoryChunk::StaticInit();
        auto* chunk = new SimpleCueTrackMemoryChunk;
        if (chunk) {
            mpTrackBlock = chunk;
            mpStates = &chunk->state;
            nodes = &chunk->event;
            muiFlags |= kFlag_PooledTracks;
        }
    }
    // Reached for larger layouts and also when the pool gave no chunk.
    if (!mpTrackBlock) {
        // The block holds the states first, then the curves, then the event nodes. The pointers
        // set below rely on this order.
        const size_t bytes = n * sizeof(ADVoiceState) + rpcs * sizeof(ADRPC) + events * sizeof(ADTrackEvent);
        // At least one byte is requested, and a failed allocation gives null, which ends the cue
        // instead of throwing.
        uint8_t* mem = static_cast<uint8_t*>(::operator new(bytes ? bytes : 1, std::nothrow));
        if (!mem) {
            VK_LOG("audio", "cue %u: no memory for its %u tracks", mhHandle, n);
            Finish(kCueEnd_NoSound);
            return false;
        }
        mpTrackBlock = mem;
        mpStates = reinterpret_cast<ADVoiceState*>(mem);
        for (uint32_t i = 0; i < n; ++i) new (&mpStates[i]) ADVoiceState();
        rpcArray = reinterpret_cast<ADRPC*>(mem + n * sizeof(ADVoiceState));
        for (uint32_t i = 0; i < rpcs; ++i) new (&rpcArray[i]) ADRPC();
        nodes = reinterpret_cast<ADTrackEvent*>(mem + n * sizeof(ADVoiceState) + rpcs * sizeof(ADRPC));
        for (uint32_t i = 0; i < events; ++i) new (&nodes[i]) ADTrackEvent();
    }
    SetupRPCs(rpcArray, rpcs);
    const uint32_t priority = mhMovie != 0xFFFFFFFFu ? 0 : mpSound->GetPriority();
    SetupEvents(nodes, n, priority, prepare);
    // Preparing voices can end the cue, and then there is no point in placing it.
    if (meState == kCueState_Finished) return false;
    // One calculation for all tracks. HandlePlayEvent leaves it out when called with start set, so
    // prepared tracks get their volume here.
    if (Is3D()) Calculate3DVolumes(true, 0xFFFFFFFFu);
    return true;
}

// Fills one entry for each curve of the sound and sorts it into the volume or the pitch list. The
// entries live in the track block, so the lists end with it.
void ADCue::SetupRPCs(ADRPC* rpcs, uint32_t count) {
    mpVolumeRPCs = mpPitchRPCs = nullptr;
    if (!rpcs || !count) return;
    uint32_t k = 0;
    for (uint32_t c = 0; c < mpSound->GetCurveCount() && k < count; ++c) {
        const RZAudioRPC* res = mpSound->GetCurve(c);
        if (!res) continue;
        for (uint32_t i = 0; i < res->GetCurveCount() && k < count; ++i) {
            const AudioRPCCurveData* curve = res->GetCurve(i);
            ADRPC& r = rpcs[k++];
            r.uiVariable = curve->uiVariable;
            r.hResource = res->GetHandle();
            r.pCurve = curve;
            const ADAudioMgrBC::RPCVariable* var = gpAudioMgrPtr ? gpAudioMgrPtr->FindRPCVariable(curve->uiVariable) : nullptr;
            // The registered variable's default takes precedence over the default stored in the
            // curve.
            r.fValue = var ? var->fDefault : curve->fDefault;
            r.uiSegment = 0;
            r.fOutput = ADAudioMgrBC::CalculateRPC(r.fValue, curve, r.uiSegment);
            ADRPC** list = (curve->uiFlags & 3) == 1 ? &mpPitchRPCs : &mpVolumeRPCs;
            // Entries are pushed at the front, which reverses their order. That does not matter,
            // since UpdateRPCs multiplies or adds them.
            r.pNext = *list;
            *list = &r;
            // Marks the list as changed, so the next UpdateRPCs folds in the starting outputs.
            muiFlags |= (curve->uiFlags & 3) == 1 ? kFlag_PitchRPC : kFlag_VolumeRPC;
        }
    }
}

// `count` sound tracks (the voice slots close up over tracks without a play event).
void ADCue::SetupEvents(ADTrackEvent* events, uint32_t count, uint32_t priority, bool prepare) {
    const bool fed = (muiFlags & kFlag_OwnerFed) || mhMovie != 0xFFFFFFFFu;
    mbChain = false;
    ADTrackEvent* node = events;
    uint32_t slot = 0;
    for (uint32_t j = 0; j < count; ++j) {
        ADVoiceState& st = mpStates[slot];
        // A skipped track may already have filled this slot with its pending events, so the state
        // is reset for the next one.
        st = ADVoiceState();
        // Must be set before SetupTrackEvents, which finds its track through this mapping.
        mauiSoundTrack[slot] = uint8_t(j);
        const AudioTrackData& tr = mpSound->GetTrack(j);
        const uint32_t n = fed ? 0 : tr.uiEventCount;
        SetupTrackEvents(slot, node, n, &st, &mbChain);
        // The nodes of a skipped track are passed over too, so node positions in the block stay in
        // step with the events counted in SetupTracks.
        node += n;
        const AudioEventData* play = nullptr;
        for (uint32_t e = 0; e < n && !play; ++e) {
            if (tr.pEvents[e].uiKind == AudioEventData::kPlay) play = &tr.pEvents[e];
        }
        if (!fed && !play) continue;  // no voice; the next track takes this slot
        ADVoiceType_e kind = kVoiceType_Static;
        // The order of these tests is a ranking: fed cues first, then multi-stream, then
        // streaming. Since mbChain belongs to the cue, a streamed loop part in one track also
        // makes the voices of later tracks stream, unless they are multi-stream.
        if (fed) kind = kVoiceType_Indirect;
        else if (play->GetFlags() & AudioEventData::kFlag_MultiStream) kind = kVoiceType_MultiStream;
        else if (mbChain || (play->GetFlags() & AudioEventData::kFlag_Streamed)) kind = kVoiceType_Stream;
        const float silence = fed ? 0.0f : play->GetFloat(12);
        ADVoice* v = gpVoiceMgrPtr ? gpVoiceMgrPtr->CreateVoice(kind, this, slot, muiStreamIndex, priority, Is3D(),
                                                                muiVoiceParameter, silence, mhMovie)
                                   : nullptr;
        // The slot is counted even if no voice was created, so code that walks mapVoices has to
        // expect null entries.
        mapVoices[slot] = v;
        muiTrackCount = ++slot;
        if (!v) continue;
        v->SetTrackVolume(fed ? 1.0f : tr.fVolume);
        // Only stream and multi-stream voices are started early here. Static voices wait for their
        // event, and indirect ones have none.
        if (prepare && kind != kVoiceType_Indirect && kind != kVoiceType_Static) {
            const uint32_t t = slot - 1;
            if ((st.uiFlags & ADVoiceState::kFlag_Chain) && mbChain) {
                HandlePlayEventChain(true, t, v, st, &tr.pEvents[0], n > 1 ? &tr.pEvents[1] : nullptr,
                                     n > 2 ? &tr.pEvents[2] : nullptr);
            } else {
                HandlePlayEvent(true, t, v, st, play);
            }
        }
    }
}

// Draws the due time of each event, queues it and works out whether the track is a chain. Chain
// parts are 1, 2 and 3, and uiChainParts holds a bit for each one present: parts 1 and 2 give 3,
// parts 1 and 3 give 5, parts 2 and 3 give 6, and all three give 7.
void ADCue::SetupTrackEvents(uint32_t track, ADTrackEvent* nodes, uint32_t count, ADVoiceState* state, bool* chain) {
    const AudioTrackData* tr = GetSoundTrack(track);
    if (!tr) return;
    bool chainSeen = false;
    for (uint32_t i = 0; i < count; ++i) {
        const AudioEventData* ev = &tr->pEvents[i];
        ADTrackEvent& node = nodes[i];
        node.pEvent = ev;
        // A start of 1 with a random range of 0.5 gives a due time from 1 up to, but not
        // including, 1.5.
        node.fDue = ev->GetFloat(1) + R() * ev->GetFloat(2);
        node.uiFired = 0;
        InsertByDue(state->pPending, &node);
        if (ev->uiKind != AudioEventData::kPlay || ev->GetChainPart() == 0) continue;
        if (!chainSeen) {
            chainSeen = true;
            // A single chain part has nothing to lead to, so such a track is played as an ordinary
            // one.
            if (count >= 2) state->uiFlags |= ADVoiceState::kFlag_Chain;
        }
        if (ev->GetChainPart() == 2 && (ev->GetFlags() & AudioEventData::kFlag_Streamed)) *chain = true;
    }
    if ((state->uiFlags & ADVoiceState::kFlag_Chain) && (count == 2 || count == 3)) {
        for (uint32_t i = 0; i < count; ++i) {
            const AudioEventData& ev = tr->pEvents[i];
            const uint32_t part = ev.GetChainPart();
            if (ev.uiKind != AudioEventData::kPlay || part == 0) continue;
            // A third part without samples is left out of the mask, so a full chain then counts as
            // 3 instead of 7.
            if (part == 3 && ev.GetSampleCount() == 0) continue;
            state->uiChainParts |= uint8_t(1u << (part - 1));
        }
    }
}

// Releases playlists, the block and what points into it. May be called again without harm, as a
// missing block ends it at once.
void ADCue::FreeTracks() {
    if (!mpTrackBlock) return;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoiceState& st = mpStates[t];
        // Short playlists live inside the state itself; only long ones have their own heap memory.
        if (st.uiFlags & ADVoiceState::kFlag_HeapPlaylist) delete[] st.pPlaylist;
        st.pPlaylist = nullptr;
        st.uiFlags = 0;
    }
    // The flag records where the block came from, and each kind has to go back the same way.
    if (muiFlags & kFlag_PooledTracks) {
        delete static_cast<SimpleCueTrackMemoryChunk*>(mpTrackBlock);
        muiFlags &= ~kFlag_PooledTracks;
    } else {
        ::operator delete(mpTrackBlock);
    }
    mpTrackBlock = nullptr;
    mpStates = nullptr;
    mpVolumeRPCs = mpPitchRPCs = nullptr;
    // The envelopes hold voice pointers and belong to the tracks that are now gone.
    mVolumeFade = ADFadeEvent();
    mPitchFade = ADFadeEvent();
}

// ------------------------------------------------------------------ firing

void ADCue::TriggerTracksEvents() {
    if (!mpStates) return;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoiceState& st = mpStates[t];
        ADVoice* v = mapVoices[t];
        // Events due in the same frame all fire in it (bounded, for repeats without interval).
        for (uint32_t guard = 0; guard < 16; ++guard) {
            ADTrackEvent* node = st.pPending;
            if (!node || node->fDue > mfCueTime) break;
            // A chain starts as a whole with its first due event. Its nodes stay queued, and the
            // chain step is what keeps it from starting again, so the loop is left here.
            if (st.uiFlags & ADVoiceState::kFlag_Chain) {
                const AudioTrackData* tr = GetSoundTrack(t);
                if (st.uiChainStep == 0 && v && tr) {
                    HandlePlayEventChain(false, t, v, st, &tr->pEvents[0], tr->uiEventCount > 1 ? &tr->pEvents[1] : nullptr,
                                         tr->uiEventCount > 2 ? &tr->pEvents[2] : nullptr);
                }
                break;
            }
            // The node is taken out before it fires, so st.pPending shows the handler just the
            // other events still to come.
            st.pPending = node->pNext;
            node->pNext = nullptr;
            const AudioEventData* ev = node->pEvent;
            // Since the firing node is out of the queue, this tells HandlePlayEvent that the event
            // itself will return. Without it, a silent draw could finish a voice that is still
            // needed for the next repeat.
            mbFiringRepeats = ev->auiData[3] != node->uiFired;
            switch (ev->uiKind) {
                case AudioEventData::kPlay:
                    // A play event that meets a busy voice is dropped, not delayed, but it still
                    // uses up one of its repeats.
                    if (v && !(uint32_t(v->GetState()) & kVoiceBusy)) HandlePlayEvent(false, t, v, st, ev);
                    break;
                case AudioEventData::kStop:
                    if (ev->GetFlags() & AudioEventData::kFlag_StopAll) {
                        for (uint32_t k = 0; k < muiTrackCount; ++k) {
                            if (mapVoices[k]) mapVoices[k]->Stop();
                        }
                    } else if (v) {
                        v->Stop();
                    }
                    VK_LOG("audio", "stop event cue=%u track=%u t=%.3f", mhHandle, t, double(mfCueTime));
                    break;
                case AudioEventData::kVolume:
                case AudioEventData::kPitch: {
                    // The cue has one volume and one pitch envelope, so a new event replaces a
                    // running one of the same kind, even if that came from another track. The key
                    // arrays stay in the event data and are not copied.
                    ADFadeEvent& f = ev->uiKind == AudioEventData::kVolume ? mVolumeFade : mPitchFade;
                    f.uiActive = 1;
                    f.pVoice = v;
                    f.fStart = mfCueTime;
                    f.fEnd = mfCueTime + ev->GetFloat(6);
                    f.uiKeyCount = ev->GetPointCount();
                    f.uiKeyIndex = 0;
                    f.pfTimes = ev->pfTimes;
                    f.pfValues = ev->pfValues;
                    break;
                }
                case AudioEventData::kNotify: {
                    Marker_MsgData m{mhHandle, mhResource, mhResource, t, ev->GetMarker(), mpOwner ? mpOwner->GetHandle() : 0xFFFFFFFFu};
                    SendCueMessage(kMsg_Marker, &m);
                    VK_LOG("audio", "message 1 marker=%u cue=%u track=%u t=%.3f", ev->GetMarker(), mhHandle, t, double(mfCueTime));
                    break;
                }
                default: break;
            }
            mbFiringRepeats = false;
            // The handlers above can finish the cue, and then its remaining events must not fire.
            if (meState == kCueState_Finished) return;
            // The count in auiData[3] is the number of repeats after the first firing: a value of
            // 2 fires the event three times.
            if (ev->auiData[3] != node->uiFired) {
                // The interval runs from the present time, not from the old due time. An event due
                // at 1.0 that fires at 1.03 with an interval of 0.5 returns at 1.53. A zero
                // interval makes it due again in this call, up to the bound of 16.
                node->fDue = mfCueTime + ev->GetFloat(4);
                ++node->uiFired;
                InsertByDue(st.pPending, node);
            }
        }
    }
}

// Gives 0xFFFFFFFF for anything without a sample resource of its own: null, silence and streams.
uint32_t ADCue::GetMessageSampleId(const SamplePtr& s) const {
    if (SPIsNull(s) || SPIsSilence(s)) return 0xFFFFFFFFu;
    if (s.uiKind == SamplePtr::kStream) return 0xFFFFFFFFu;
    const RZAudioSample* r = SPResource(s);
    return r ? r->GetHandle() : 0xFFFFFFFFu;
}

// Draws the samples and variations for one play and hands them to the voice. With start set it
// comes from the preparation in SetupEvents: the 3D calculation, the fade-in and the test for a
// loaded sample are then left out.
void ADCue::HandlePlayEvent(bool start, uint32_t track, ADVoice* voice, ADVoiceState& st, const AudioEventData* ev) {
    // A track that cannot play finishes its voice only; while the track has events to come
    // (a repeat after a silence) the voice is only stopped, to play them.
    auto NotPlayed = [&](ADVoice* v, const char* why) {
        if (st.pPending || mbFiringRepeats) v->Stop();
        else v->Finish(kVoiceState_Finished);
        VK_LOG("audio", "track not played cue=%u track=%u t=%.3f: %s", mhHandle, track, double(mfCueTime), why);
    };
    // Each play begins a new round of the playlist, so an ordered playlist does not continue where
    // the last play stopped.
    RecreatePlayEventPlaylist(track, st, ev);
    // Later loops and GetTotalLoops take their data from the event remembered here.
    st.pLastPlay = ev;
    const uint32_t flags = ev->GetFlags();
    const uint32_t loopMode = (flags >> kEv_LoopModeShift) & 3;
    // Mode 1 loops without end, mode 2 takes the count from auiData[9], and the other modes play
    // once.
    uint32_t loops = loopMode == 1 ? ~0u : loopMode == 2 ? ev->auiData[9] : 0;
    // Without an owner, unless the cue is a sound track, the sample is played once; the same holds
    // for owner-fed cues.
    if ((!mpOwner && !(muiFlags & kFlag_SoundTrack)) || (muiFlags & kFlag_OwnerFed)) loops = 0;
    if (flags & kEv_NewVolumeAtPlay) RecalculateVolumeVariation(voice, *ev);
    if (flags & kEv_NewPitchAtPlay) RecalculatePitchVariation(voice, *ev);
    if (ev->GetSampleCount() == 0) {
        NotPlayed(voice, "no sample");
        return;
    }
    SamplePtr a = SelectNextPlayEventSample(track, st, ev);
    if (SPIsSilence(a)) {
        // A silent draw ends the matter unless there are later loops that could draw a real
        // sample.
        if (loops < 2) {
            NotPlayed(voice, "silence");
            return;
        }
        const float chance = ev->GetFloat(11);
        // A chance of exactly 1 makes every draw silent, so waiting for a later loop would be
        // useless.
        if (!(ev->GetSampleCount() && chance != 1.0f && (flags & kEv_NewSampleEachLoop))) {
            NotPlayed(voice, "silence without a new sample per loop");
            return;
        }
        a = ev->pSamples[0];
    }
    const bool streams = voice->IsStreamed() || (voice->GetFlags() & ADVoiceBC::kFlag_Indirect);
    if (!(muiFlags & kFlag_OwnerFed)) {
        if (SPIsNull(a)) {
            NotPlayed(voice, "no sample resource");
            return;
        }
        // Static voices need the whole sample in memory at this point, while streaming and
        // indirect voices do not.
        if (!start && !streams && SPIsResource(a) && !SPResource(a)->IsResLoaded(false)) {
            NotPlayed(voice, "sample not loaded");
            return;
        }
    }
    // Play messages are sent only for cues whose resource asks for them with the top flag bit.
    if (mpCueRes && (mpCueRes->GetFlags() & 0x80000000u)) {
        PlayEvent_MsgData m{mhHandle, mhResource, mhSound, track, GetMessageSampleId(a), mpOwner ? mpOwner->GetHandle() : 0xFFFFFFFFu};
        SendCueMessage(kMsg_PlayEvent, &m);
    }
    VK_LOG("audio", "message 30 cue=%u track=%u t=%.3f", mhHandle, track, double(mfCueTime));
    SamplePtr b;
    if (loops != 0) {
        b = (flags & kEv_NewSampleEachLoop) ? SelectNextPlayEventSample(track, st, ev) : a;
        // Sample b already covers the first loop. With a count of 3 the voice gets a, then b, and
        // 2 loops remain. The endless value must not be counted down.
        if (loops != ~0u) --loops;
    }
    if (Is3D() && !(muiFlags & kFlag_Kept3DVolume) && !start) Calculate3DVolumes(true, track);
    // The 3D calculation can un-silence the cue and run into an instance limit that finishes it,
    // so the state is tested again before playing.
    if (meState == kCueState_Finished || (muiFlags & kFlag_OwnerFed)) return;
    const bool variation = (flags & kEv_NewSampleEachLoop) && !SPIsNull(b);
    const RZAudioSample* ra = SPResource(a);
    const uint32_t value = voice->IsStreamed() || !ra ? 0 : ra->GetHandle();
    voice->PlayEvent(voice->IsStreamed(), miSoundTrackChannel == 0, start, variation, value, a, b, SamplePtr(), loops, a);
    if (AudioTrackData* tr = mpSound ? &mpSound->GetTrack(mauiSoundTrack[track]) : nullptr) {
        // Stored in the sound's track data, which cues of the same sound share, so a new playlist
        // avoids opening with the sample last handed out by another cue as well.
        tr->mLastSample = SPIsNull(b) ? a : b;
    }
    // A track on its way to silence must not be turned round by a new play.
    if (!start && st.uiFadeDest != kFadeDest_Silence) StartTrackFade(track, kFadeDest_Full);
    // The timer starts between 0.1 and 0.2, so cues begun together carry different waiting times.
    mf3DTimer = 0.1f + 0.1f * R();
}

// Hands the voice up to three samples at once so that it can run from one part into the next. The
// events are expected in part order, and uiChainParts tells which parts they are. uiChainStep is 0
// before the start, 1 once a loop part is set up and 2 when no loop is left to end.
void ADCue::HandlePlayEventChain(bool start, uint32_t track, ADVoice* voice, ADVoiceState& st, const AudioEventData* first,
                                 const AudioEventData* second, const AudioEventData* third) {
    if (!second) {
        st.uiChainStep = 2;
        return;
    }
    // The playlist belongs to the loop part, which is the second event after an intro and
    // otherwise the first. Intro and outro draws in the playlist modes are weighted and do not use
    // it up.
    RecreatePlayEventPlaylist(track, st, second->GetChainPart() == 2 ? second : first);
    SamplePtr a = SelectNextPlayEventSample(track, st, first);
    SamplePtr b = SelectNextPlayEventSample(track, st, second);
    SamplePtr c = third ? SelectNextPlayEventSample(track, st, third) : SamplePtr();
    const bool streams = voice->IsStreamed() || (voice->GetFlags() & ADVoiceBC::kFlag_Indirect);
    if (!streams && !(SPIsResource(a) && SPResource(a)->IsResLoaded(false))) {
        voice->Finish(kVoiceState_Finished);
        return;
    }
    const uint32_t parts = st.uiChainParts;
    const bool hasLoop = (parts & 2) != 0;
    if (hasLoop) {
        st.uiChainStep = 1;
        // A static voice also needs the loop sample loaded, as it follows the first without a
        // pause.
        if (!voice->IsStreamed() && !(SPIsResource(b) && SPResource(b)->IsResLoaded(false))) {
            voice->Finish(kVoiceState_Finished);
            return;
        }
    } else if (parts == 5) {
        st.uiChainStep = 2;
    }
    uint32_t loops = parts == 5 ? 0 : ~0u;
    const AudioEventData* loopEvent = (parts & 1) ? second : first;
    // For chains a loop count of zero means endless, unlike in HandlePlayEvent, where it means no
    // loop.
    if (hasLoop) loops = loopEvent->auiData[9] ? loopEvent->auiData[9] : ~0u;
    // Without an intro, a and b hold the loop and the outro. The outro moves to c and a second
    // loop sample is drawn for b: with a count of 4 the voice gets loop, loop, outro and 3 further
    // loops.
    if (parts == 6 && loops != 0) {
        c = b;
        b = SelectNextPlayEventSample(track, st, first);
        if (loops != ~0u) --loops;
    }
    const uint32_t flags = first->GetFlags();
    if (flags & kEv_NewVolumeAtPlay) RecalculateVolumeVariation(voice, *first);
    if (flags & kEv_NewPitchAtPlay) RecalculatePitchVariation(voice, *first);
    if (Is3D() && !(muiFlags & kFlag_Kept3DVolume) && !start) Calculate3DVolumes(true, track);
    // As in HandlePlayEvent, the 3D calculation may have finished the cue through a limit.
    if (meState == kCueState_Finished) return;
    const RZAudioSample* ra = SPResource(a);
    const uint32_t value = voice->IsStreamed() || !ra ? 0 : ra->GetHandle();
    VK_LOG("audio", "chain start cue=%u track=%u parts=%u t=%.3f", mhHandle, track, parts, double(mfCueTime));
    voice->PlayEvent(voice->IsStreamed(), miSoundTrackChannel == 0, start, true, value, a, b, c,
                     (muiFlags & kFlag_OwnerFed) ? 0 : loops, a);
    if (AudioTrackData* tr = mpSound ? &mpSound->GetTrack(mauiSoundTrack[track]) : nullptr) {
        tr->mLastSample = SPIsNull(b) ? a : b;
    }
    if (!start && st.uiFadeDest != kFadeDest_Silence) StartTrackFade(track, kFadeDest_Full);
}

// Lets looping chains run out through their last part and finishes the voices that have none. A
// second call does nothing, and a paused cue is finished directly.
void ADCue::EndEventChains(bool immediate) {
    if (meState == kCueState_EndingChains || meState == kCueState_Finished) return;
    if (meState == kCueState_Paused) {
        Finish(kCueEnd_Stopped);
        return;
    }
    meState = kCueState_EndingChains;
    VK_LOG("audio", "end chains cue=%u immediate=%d t=%.3f", mhHandle, immediate ? 1 : 0, double(mfCueTime));
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoice* v = mapVoices[t];
        if (!v) continue;
        ADVoiceState* st = mpStates ? &mpStates[t] : nullptr;
        const AudioTrackData* tr = GetSoundTrack(t);
        // A virtual voice is not moved on to an ending; it is finished below.
        if (st && tr && (st->uiFlags & ADVoiceState::kFlag_Chain) && v->GetState() != kVoiceState_Virtual) {
            SamplePtr end;
            // The outro is the third event of a full chain and the second one in chains of two
            // parts.
            if (st->uiChainParts == 7 && tr->uiEventCount > 2) end = SelectNextPlayEventSample(t, *st, &tr->pEvents[2]);
            else if ((st->uiChainParts == 5 || st->uiChainParts == 6) && tr->uiEventCount > 1)
                end = SelectNextPlayEventSample(t, *st, &tr->pEvents[1]);
            // Parts 1 and 2 without an outro still take this way, with no ending sample picked.
            // For the other chains an ending that is not a sample resource, such as a silent draw,
            // finishes the voice instead.
            if (st->uiChainParts == 3 || SPIsResource(end)) {
                v->ForceChangeSample(SPResource(end), immediate);
                st->uiChainStep = 2;
                continue;
            }
        }
        v->Finish(kVoiceState_Finished);
    }
}

// ------------------------------------------------------------------ samples

SamplePtr ADCue::SelectNextPlayEventSample(uint32_t track, ADVoiceState& st, const AudioEventData* ev) {
    (void)track;
    const uint32_t n = ev->GetSampleCount();
    if (n == 0 || !ev->pSamples) return SamplePtr();
    const float chance = ev->GetFloat(11);
    // R is below 1, so a chance of 1 is silent each time and 0 never is. The draw comes before the
    // selection, so silence does not use up a playlist entry.
    if (chance > 0.0f && !(muiFlags & kFlag_NeverSilent) && chance > R()) return SPSilence();
    const uint32_t sel = Selection(ev);
    const uint32_t part = ev->GetChainPart();
    // Adds up the weights until they reach the draw. With weights 0.2, 0.3 and 0.5, a draw of 0.4
    // passes 0.2, stops at 0.5 and gives the second sample. Without weights the samples are
    // equally likely.
    auto weighted = [&]() {
        const float r = R();
        float sum = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            sum += ev->pfWeights ? ev->pfWeights[i] : 1.0f / float(n);
            if (r <= sum) return ev->pSamples[i];
        }
        // Reached when the weights add up to less than the draw, for example through rounding.
        return ev->pSamples[n - 1];
    };
    if (sel == 0 || ((sel == 1 || sel == 2) && (part == 1 || part == 3))) return weighted();
    if (sel == 3) {
        SamplePtr pick = weighted();
        // Draws again while the pick equals the previous one. The bound ends the search when the
        // weights or equal entries leave no other choice.
        for (uint32_t tries = 0; n > 1 && SameSample(pick, mLastShuffled) && tries < 64; ++tries) pick = weighted();
        mLastShuffled = pick;
        return pick;
    }
    // The stored playlist may have been made for an event with another sample count.
    if (!st.pPlaylist || st.GetPlaylistLength() != n) RecreatePlayEventPlaylist(track, st, ev);
    // The playlist is missing when its memory could not be allocated.
    if (!st.pPlaylist) return ev->pSamples[0];
    const SamplePtr pick = st.pPlaylist[st.uiPlaylistPos < n ? st.uiPlaylistPos : 0];
    if (++st.uiPlaylistPos >= n) {
        // The last sample is stored before the list is rebuilt, because the rebuild compares its
        // new first entry with it. That avoids a repeat across the seam of two rounds.
        if (const AudioTrackData* tr = GetSoundTrack(track)) const_cast<AudioTrackData*>(tr)->mLastSample = pick;
        RecreatePlayEventPlaylist(track, st, ev);
    }
    return pick;
}

// Fills the track's playlist from the event's samples, mixes it if asked and starts it from the
// beginning. The storage is kept while the length stays the same.
void ADCue::RecreatePlayEventPlaylist(uint32_t track, ADVoiceState& st, const AudioEventData* ev) {
    const uint32_t n = ev->GetSampleCount();
    if (n == 0 || !ev->pSamples) return;
    if (!st.pPlaylist || st.GetPlaylistLength() != n) {
        if (st.uiFlags & ADVoiceState::kFlag_HeapPlaylist) delete[] st.pPlaylist;
        st.uiFlags &= ~ADVoiceState::kFlag_HeapPlaylist;
        st.pPlaylist = nullptr;
        if (n <= ADVoiceState::kLocalPlaylist) {
            st.pPlaylist = st.aLocal;
        } else {
            st.pPlaylist = new (std::nothrow) SamplePtr[n];
            // The null list is noticed by SelectNextPlayEventSample, which then falls back to the
            // first sample.
            if (!st.pPlaylist) return;
            st.uiFlags |= ADVoiceState::kFlag_HeapPlaylist;
        }
        st.SetPlaylistLength(n);
    }
    for (uint32_t i = 0; i < n; ++i) st.pPlaylist[i] = ev->pSamples[i];
    const uint32_t sel = Selection(ev);
    if (sel == 2) {
        for (uint32_t i = 0; i < n; ++i) {
            // Every place is swapped once with a random place, so the list keeps each sample
            // exactly once and a round plays them all.
            const uint32_t k = uint32_t(BURandAudio()) % n;
            const SamplePtr tmp = st.pPlaylist[i];
            st.pPlaylist[i] = st.pPlaylist[k];
            st.pPlaylist[k] = tmp;
        }
    }
    st.uiPlaylistPos = 0;
    if (sel == 0 || sel == 3) return;
    const AudioTrackData* tr = GetSoundTrack(track);
    // With a single sample a repeat cannot be avoided, and the modulo below would be by zero.
    if (n > 1 && tr && SameSample(st.pPlaylist[0], tr->mLastSample)) {
        // The result lies between 1 and n - 1, so the first entry is never swapped with itself.
        const uint32_t k = 1 + uint32_t(BURandAudio()) % (n - 1);
        const SamplePtr tmp = st.pPlaylist[0];
        st.pPlaylist[0] = st.pPlaylist[k];
        st.pPlaylist[k] = tmp;
    }
}

// ------------------------------------------------------------------ variations

void ADCue::RecalculateVolumeVariation(ADVoice* voice, const AudioEventData& ev) {
    const float lo = ev.GetFloat(5), hi = ev.GetFloat(6);
    const float v = lo != hi ? lo + R() * (hi - lo) : lo;
    const float c = voice->GetPlayEventVolume();
    float out = c;
    switch (ev.GetFlags() & 3) {
        case 0: out = c * v; break;
        case 1: out = v; break;
        // A zero draw would divide by zero: it counts as no variation.
        case 2: out = v != 0.0f ? c / v : c; break;
        default: out = c + v; break;
    }
    voice->SetPlayEventVolume(out < 0.0f ? 0.0f : out > 1.0f ? 1.0f : out);
}

// Reads the same two mode bits as the volume, but with another meaning: 2 subtracts, 3 multiplies,
// and 0 and 1 set the drawn value. The result is not limited to a range.
void ADCue::RecalculatePitchVariation(ADVoice* voice, const AudioEventData& ev) {
    const float lo = ev.GetFloat(7), hi = ev.GetFloat(8);
    const float v = lo != hi ? lo + R() * (hi - lo) : lo;
    const float c = voice->GetPlayEventPitch();
    float out = v;
    switch (ev.GetFlags() & 3) {
        case 2: out = c - v; break;
        case 3: out = c * v; break;
        default: out = v; break;
    }
    voice->SetPlayEventPitch(out);
}

// ------------------------------------------------------------------ fades and envelopes

void ADCue::StartTrackFade(uint32_t track, ADFadeDest_e dest) {
    if (!mpStates || track >= muiTrackCount) return;
    ADVoiceState& st = mpStates[track];
    const AudioTrackData* tr = GetSoundTrack(track);
    if (!tr) return;
    const float len = dest == kFadeDest_Full ? tr->fFadeIn : tr->fFadeOut;
    float start = mfCueTime, end = mfCueTime + len;
    if (st.uiFadeDest) {
        const float running = st.fFadeEnd - st.fFadeStart;
        float g = running > 0.0f ? (mfCueTime - st.fFadeStart) / running : 1.0f;
        // The share of the running fade that is done, kept within 0 and 1. A fade of zero length
        // counts as complete.
        g = g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
        if (st.uiFadeDest != dest) {
            // Turning round starts the new fade as far in as the old one had left to go. A fade-in
            // that is a quarter done, turned into a fade-out of 2 seconds, starts 1.5 seconds in
            // the past and ends in 0.5 seconds.
            start = mfCueTime - (1.0f - g) * len;
            end = mfCueTime + g * len;
        } else {
            // In the same direction the progress is kept and only the remaining time follows the
            // length.
            start = mfCueTime - g * len;
            end = mfCueTime + (1.0f - g) * len;
        }
    }
    st.uiFadeDest = uint8_t(dest);
    st.fFadeStart = start;
    st.fFadeEnd = end;
    // Applied at once, so a fade of zero length takes effect without waiting for the next update.
    UpdateTrackFades();
}

void ADCue::UpdateTrackFades() {
    if (!mpStates) return;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoiceState& st = mpStates[t];
        if (!st.uiFadeDest) continue;
        const AudioTrackData* tr = GetSoundTrack(t);
        float v = 1.0f;
        // Without track data the fade uses curve 0. The return value tells that the end is
        // reached.
        const bool done = CalculateFade(AudioFades_e(tr ? tr->uiFadeCurve & 3 : 0), ADFadeDest_e(st.uiFadeDest), mfCueTime,
                                        st.fFadeStart, st.fFadeEnd, &v);
        ADVoice* voice = mapVoices[t];
        if (v != st.fFadeVolume) {
            st.fFadeVolume = v;  // read by the voice's total volume
            ++muiVolumeCounter;
        }
        if (done) {
            // A fade to silence ends the voice, while a fade to full volume simply stops being
            // tracked.
            if (st.uiFadeDest == kFadeDest_Silence && voice) voice->Finish(kVoiceState_Finished);
            st.uiFadeDest = 0;
        }
    }
}

// Reads the envelope at the present time by linear interpolation between two keys. With keys at 0
// and 2 and values 1 and 0.5, a time of 0.5 gives 0.25 * 0.5 + 0.75 * 1 = 0.875. The key index
// only moves forward, so the cue time must not run back during an envelope.
float ADCue::InterpolateFadeEvent(ADFadeEvent& f) {
    if (!f.uiKeyCount || !f.pfTimes || !f.pfValues) return 0.0f;
    const float t = mfCueTime - f.fStart;
    while (f.uiKeyIndex + 1 < f.uiKeyCount && f.pfTimes[f.uiKeyIndex + 1] < t) ++f.uiKeyIndex;
    const uint32_t i = f.uiKeyIndex;
    if (i + 1 >= f.uiKeyCount) return f.pfValues[f.uiKeyCount - 1];
    const float span = f.pfTimes[i + 1] - f.pfTimes[i];
    // Two keys at the same time would divide by zero; the later one is taken.
    float s = span > 0.0f ? (t - f.pfTimes[i]) / span : 1.0f;
    // Before the first key this holds the first value.
    s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
    return s * f.pfValues[i + 1] + (1.0f - s) * f.pfValues[i];
}

void ADCue::UpdateFadeEvents() {
    for (int k = 0; k < 2; ++k) {
        ADFadeEvent& f = k == 0 ? mVolumeFade : mPitchFade;
        if (!f.uiActive) continue;
        float v;
        if (mfCueTime < f.fEnd) {
            v = InterpolateFadeEvent(f);
        } else {
            // At the end the last key's value is set exactly, whatever time the last frame hit,
            // and the envelope is switched off.
            v = f.uiKeyCount && f.pfValues ? f.pfValues[f.uiKeyCount - 1] : 0.0f;
            f.uiActive = 0;
        }
        // Tested after the envelope has been advanced, so one whose voice has ended still runs out
        // and is switched off.
        if (!f.pVoice || VoiceEnded(f.pVoice)) continue;
        if (k == 0) f.pVoice->SetVolumeEventVolume(v);
        else f.pVoice->SetPitchEventPitch(v);
    }
}

// ------------------------------------------------------------------ curve variables

void ADCue::UpdateRPCs() {
    if (muiFlags & kFlag_VolumeRPC) {
        float v = 1.0f;
        // Volume outputs are multiplied as gains, so a single curve at -100 or below silences the
        // whole product.
        for (const ADRPC* r = mpVolumeRPCs; r; r = r->pNext) v *= ADRPCVolumeFactor(r->fOutput);
        if (v != mfRPCVolume) mfRPCVolume = v, ++muiVolumeCounter;
        muiFlags &= ~kFlag_VolumeRPC;
    }
    if (muiFlags & kFlag_PitchRPC) {
        float p = 0.0f;
        // Pitch outputs are offsets and are added.
        for (const ADRPC* r = mpPitchRPCs; r; r = r->pNext) p += r->fOutput;
        if (p != mfRPCPitch) mfRPCPitch = p, ++muiPitchCounter;
        muiFlags &= ~kFlag_PitchRPC;
    }
}

// Feeds the value to all curves of both lists that use this variable and also stores it with the
// cue. UpdateRPCs then has to run before the new outputs are heard.
void ADCue::SetVariable(uint32_t crc, float value) {
    static const uint32_t kListFlags[2] = {kFlag_VolumeRPC, kFlag_PitchRPC};
    ADRPC* lists[2] = {mpVolumeRPCs, mpPitchRPCs};
    for (int k = 0; k < 2; ++k) {
        for (ADRPC* r = lists[k]; r; r = r->pNext) {
            if (r->uiVariable != crc) continue;
            r->fValue = value;
            r->fOutput = ADAudioMgrBC::CalculateRPC(value, r->pCurve, r->uiSegment);
            muiFlags |= kListFlags[k];
        }
    }
    for (uint32_t i = 0; i < muiVariableCount; ++i) {
        if (maVariables[i].uiCRC == crc) {
            maVariables[i].fValue = value;
            return;
        }
    }
    // The table holds eight variables. A further one is not stored, though the curves above have
    // still received it.
    if (muiVariableCount < 8) maVariables[muiVariableCount++] = {crc, value};
}

// Asks the curves first and the cue's own table second. When neither knows the variable it returns
// false and leaves the value untouched.
bool ADCue::GetVariable(uint32_t crc, float& value) const {
    for (const ADRPC* list : {mpVolumeRPCs, mpPitchRPCs}) {
        for (const ADRPC* r = list; r; r = r->pNext) {
            if (r->uiVariable == crc) {
                value = r->fValue;
                return true;
            }
        }
    }
    for (uint32_t i = 0; i < muiVariableCount; ++i) {
        if (maVariables[i].uiCRC == crc) {
            value = maVariables[i].fValue;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ next samples and queries

void ADCue::ProcessNextSamplesNeeded() {
    if (!mpStates) return;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoice* v = mapVoices[t];
        if (!v || !(v->GetFlags() & ADVoiceBC::kFlag_Repeat)) continue;
        ADVoiceState& st = mpStates[t];
        const AudioTrackData* tr = GetSoundTrack(t);
        const AudioEventData* ev = nullptr;
        if (st.uiFlags & ADVoiceState::kFlag_Chain) {
            // Finds the loop part: the second event when an intro comes first, the first event in
            // a chain of loop and outro. A chain without a loop has no event to draw from.
            if (tr && (st.uiChainParts == 3 || st.uiChainParts == 7) && tr->uiEventCount > 1) ev = &tr->pEvents[1];
            else if (tr && st.uiChainParts == 6) ev = &tr->pEvents[0];
        } else {
            ev = st.pLastPlay;
        }
        // Stays in place when no new sample is wanted, which tells the voice to go on with the
        // same one.
        SamplePtr next = SPSame();
        if (ev) {
            const uint32_t flags = ev->GetFlags();
            if (flags & kEv_NewVolumeEachLoop) RecalculateVolumeVariation(v, *ev);
            if (flags & kEv_NewPitchEachLoop) RecalculatePitchVariation(v, *ev);
            if (flags & kEv_NewSampleEachLoop) next = SelectNextPlayEventSample(t, st, ev);
        }
        v->SetNextSample(next);
    }
}

// Only passes on the request. The change itself is carried out by ProcessMultiStreams, and the
// stored index is used for voices created later.
void ADCue::SwitchStream(uint32_t index, float fadeOut, float fadeIn) {
    muiStreamIndex = index;
    for (uint32_t t = 0; t < muiTrackCount; ++t) {
        ADVoice* v = mapVoices[t];
        if (v && (v->GetFlags() & ADVoiceBC::kFlag_MultiStream)) v->SetStreamIndex(index, fadeOut, fadeIn);
    }
}

// Carries out a stream change with two voices: the old one plays on while a second one is
// prepared, and the old one is armed when it crosses the switch position. mpSwitchVoice holds the
// old voice, and while it is set no other track begins a change.
void ADCue::ProcessMultiStreams(float) {
    for (uint32_t t = 0; t < muiTrackCount && !mpSwitchVoice; ++t) {
        ADVoice* v = mapVoices[t];
        if (!v || !(v->GetFlags() & ADVoiceBC::kFlag_MultiStream)) continue;
        // Takes only voices that have a change requested and are not armed yet.
        if ((v->GetFlags() & (ADVoiceBC::kFlag_SwitchFadeOut | ADVoiceBC::kFlag_SwitchArmed)) != ADVoiceBC::kFlag_SwitchFadeOut)
            continue;
        ADVoice* n = gpVoiceMgrPtr ? gpVoiceMgrPtr->CreateVoice(kVoiceType_MultiStream, this, t, v->GetRequestedStreamIndex(),
                                                                v->GetPriority(), Is3D(), muiVoiceParameter, 0.0f, mhMovie)
                                   : nullptr;
        if (!n) continue;
        // The new voice takes over the volumes, so the change of stream does not alter the
        // loudness set for the track.
        n->SetTrackVolume(v->GetTrackVolume());
        n->SetPlayEventVolume(v->GetPlayEventVolume());
        n->BeginIncomingStreamSwitch(*v);
        // The new voice could not be started for the switch. It is released and the old one goes
        // on as if no change had been asked for.
        if (n->GetState() == kVoiceState_Finished || !n->IsWaitingForSwitch()) {
            n->Finish(kVoiceState_Released);
            n->SetOwner(nullptr);
            v->CancelStreamSwitch();
            continue;
        }
        mpSwitchVoice = v;
        muiSwitchTrack = t;
        muiSwitchPos = v->GetStreamPosition();
        // From now on the cue handles the new voice as the track's voice, while the old one is
        // reached through mpSwitchVoice alone.
        mapVoices[t] = n;
    }
    if (!mpSwitchVoice) return;
    ADVoice* sv = mpSwitchVoice;
    ADVoice* n = muiSwitchTrack < muiTrackCount ? mapVoices[muiSwitchTrack] : nullptr;
    // The old voice has ended, so it is released and the way is free for another change.
    if (sv->GetState() == kVoiceState_Finished || sv->GetState() == kVoiceState_Idle) {
        sv->Finish(kVoiceState_Released);
        sv->SetOwner(nullptr);
        mpSwitchVoice = nullptr;
        // The new voice still waits for a switch that the ended voice can no longer give, so the
        // cue is complete.
        if (n && n->IsWaitingForSwitch()) Finish(kCueEnd_Completed);
        return;
    }
    if (!n || !n->IsWaitingForSwitch() || n->GetState() != kVoiceState_Prepared || !n->GetMultiStreamState()) return;
    const uint32_t pos = sv->GetStreamPosition();
    // The position moves in steps from call to call, so the test is whether the switch point lies
    // between the last position and this one, not whether it was hit exactly.
    if (ADStreamCrossed(muiSwitchPos, pos, n->GetMultiStreamState()->uiSwitchPos)) sv->ArmStreamSwitch(*n);
    muiSwitchPos = pos;
}

// Gives the number of loops of a track. A movie reports 0xFFFFFFFF, and without track states the
// stored counts of the first four tracks are used.
uint32_t ADCue::GetTotalLoops(uint32_t track) const {
    if (mhMovie != 0xFFFFFFFFu) return 0xFFFFFFFFu;
    if (!mpStates) return track < 4 ? mauiLoops[track] : 0;
    if (track >= muiTrackCount) return 0;
    const ADVoiceState& st = mpStates[track];
    const AudioTrackData* tr = GetSoundTrack(track);
    if (!tr) return 0;
    if (st.uiFlags & ADVoiceState::kFlag_Chain) {
        // With a count of 3 in the loop event, a chain of intro and loop gives 4 and one that also
        // has an outro gives 5.
        if ((st.uiChainParts == 3 || st.uiChainParts == 7) && tr->uiEventCount > 1)
            return tr->pEvents[1].auiData[9] + 1 + (st.uiChainParts == 7 ? 1 : 0);
        if (st.uiChainParts == 6) return tr->pEvents[0].auiData[9] + 1;
        // This covers the chain of intro and outro, which has no loop.
        return 1;
    }
    if (!(muiFlags & kFlag_OwnerFed) && st.pLastPlay) return st.pLastPlay->auiData[9];
    return 0;
}

// Gives the time played in the current sample, its duration and the total time played. The outputs
// are zeroed first, so they are defined even when the track has no voice and the result is false.
bool ADCue::GetTrackTimeInfos(uint32_t track, float* played, float* duration, float* total) const {
    *played = *duration = *total = 0.0f;
    if (track >= muiTrackCount || !mapVoices[track]) return false;
    const ADVoice* v = mapVoices[track];
    const uint32_t rate = v->GetSampleRate();
    // A voice without a sample rate yet leaves both played times at zero, but the call still
    // succeeds.
    if (rate) {
        *played = float(v->GetPlayedInCurrent()) / float(rate);
        *total = float(double(v->GetPlayedSamples()) / double(rate));
    }
    *duration = v->GetCurrentSampleDuration();
    return true;
}
