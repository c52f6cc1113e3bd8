// Audio cue resources: loading, sound selection, playlists, instances and replace choice.
#include "Engine/Audio/RZAudioCue.h"

#include "BaseUtils/Random/BURandom.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioRead.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Loads a cue's sounds, weights and distance curve, then picks which sound plays next. Load and
// LoadBytes both end in ReadBody, which starts with Unload and takes references that the next
// Unload gives back. GetNextSound draws by weight or walks mPlaylist, a copy of mSounds that
// RecreatePlaylist renews after each pass. Playing instances form a list through their own
// mpCueNewer and mpCueOlder links, kept by AddInstance and RemoveInstance; SelectReplaceCue walks
// it to find the one that gives way to a new instance.
BU_POOLED_CLASS_DEFINE(RZAudioCue, 64);

namespace {
RZAudioCue::RandomFn gRand = BURandAudio;
// States are single bits here, tested as one mask: an instance already fading, stopping or virtual
// is not a candidate for replacement.
constexpr uint32_t kCueSkippedStates = kCueState_FadingOut | kCueState_VirtualByCueLimit |
                                    kCueState_VirtualByCategoryLimit | kCueState_Stopping;
// The factor is 2^-31, so a draw of 2^30 gives 0.5; the source is expected to return non-negative
// values.
float Unit() { return float(gRand()) * 4.656612873077392578125e-10f; }
}  // namespace

// The source is shared by all cues; null restores BURandAudio.
void RZAudioCue::SetRandomSource(RandomFn fn) { gRand = fn ? fn : BURandAudio; }

void RZAudioCue::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(512, 64);
}

bool RZAudioCue::Load(LDChunk& chunk, BUStream& stream) {
    ADReader r;
    if (chunk.IsClosed() || !r.ReadPayload(chunk, stream)) {
        VK_LOG("audio", "cue %08X refused at offset %llu: body unreadable", GetCRC(),
               static_cast<unsigned long long>(chunk.GetStartPos()));
        return false;
    }
    return ReadBody(r.Data(), uint32_t(r.Left()), chunk.GetVersion(), chunk.GetStartPos());
}

bool RZAudioCue::LoadBytes(const uint8_t* data, uint32_t size, uint32_t version) {
    return ReadBody(data, size, version, 0);
}

bool RZAudioCue::ReadBody(const uint8_t* p, uint32_t size, uint32_t version, uint64_t at) {
    Unload();
    auto refuse = [&](const char* why) {
        VK_LOG("audio", "cue %08X refused at offset %llu: %s", GetCRC(), static_cast<unsigned long long>(at), why);
        Unload();
        return false;
    };
    ADReader r;
    r.SetBytes(p, size);
    // Seven 4-byte fields make 28 bytes; the two added from version 6 make 36.
    const uint32_t head = version >= 6 ? 36 : 28;
    if (size < head) return refuse("header cut short");
    muiFlags = r.U32();
    muiMaxInstances = r.U32();
    mfDoppler = r.F32();
    mfFadeIn = r.F32();
    mfFadeOut = r.F32();
    const uint32_t n = r.U32();
    r.U32();
    muiMaxPerOwner = 0;
    if (version >= 6) {
        muiMaxPerOwner = r.U32();
        r.F32();
    }
    if (!ADAllFinite({mfDoppler, mfFadeIn, mfFadeOut})) return refuse("doppler or fade time not a finite number");
    // Without sounds nothing after the header is read, so neither the curve nor the panning range
    // is looked for.
    if (n == 0) {
        VK_LOG("audio", "cue %08X loaded: no sound", GetCRC());
        return true;
    }
    if (n > kMaxSounds) return refuse("sound count out of range");
    // Each sound takes a CRC and a weight, then comes the curve CRC and, if flagged, two panning
    // floats: 3 sounds with panning need 24 + 4 + 8 = 36 bytes. The 64-bit sum is compared before
    // the vectors are sized.
    const uint64_t need = uint64_t(n) * 8 + 4 + ((muiFlags & kFlag_2DPanning) ? 8 : 0);
    if (r.Left() < need) return refuse("sound list shorter than its count");
    std::vector<uint32_t> crcs(n);
    std::vector<float> weights(n);
    for (uint32_t i = 0; i < n; ++i) crcs[i] = r.U32();
    for (uint32_t i = 0; i < n; ++i) weights[i] = r.F32();
    muiCurveCRC = r.U32();
    if (muiFlags & kFlag_2DPanning) {
        mfPanMin = r.F32();
        mfPanMax = r.F32();
    }
    for (float w : weights) {
        if (!ADAllFinite({w})) return refuse("sound weight not a finite number");
    }
    if (!ADAllFinite({mfPanMin, mfPanMax})) return refuse("panning not a finite number");
    // Set before the first lookup, so that Unload releases whatever the lines below acquire.
    mbReferenced = true;
    for (uint32_t i = 0; i < n; ++i) {
        RZResource* s = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByCRC(kRes_AudioSound, crcs[i]) : nullptr;
        // The lookup's type is checked before the static_cast; a resource of another type has its
        // reference returned and counts as missing.
        if (s && s->GetType() != kRes_AudioSound) {
            s->Release();
            s = nullptr;
        }
        // Sound and weight are skipped together, which keeps mSounds and mWeights parallel. The
        // remaining weights are not rescaled.
        if (!s) continue;
        mSounds.push_back(static_cast<RZAudioSound*>(s));
        mWeights.push_back(weights[i]);
    }
    const uint32_t sel = GetSelection();
    if (sel == kSelect_Sequential || sel == kSelect_Shuffled) RecreatePlaylist();
    if (muiCurveCRC && gpResourceMgrPtr) {
        RZResource* c = gpResourceMgrPtr->GetResourceByCRC(kRes_AudioRPC, muiCurveCRC);
        if (c && c->GetType() != kRes_AudioRPC) {
            c->Release();
            c = nullptr;
        }
        mpCurve = static_cast<RZAudioRPC*>(c);
    }
    VK_LOG("audio", "cue %08X loaded: %u of %u sounds, selection %u, curve %08X%s", GetCRC(), GetSoundCount(), n, sel,
           muiCurveCRC, mpCurve || !muiCurveCRC ? "" : " (missing)");
    return true;
}

void RZAudioCue::Unload() {
    // Only references taken by ReadBody are released. mPlaylist repeats the pointers of mSounds
    // without references of its own, so it is just cleared.
    if (mbReferenced) {
        for (RZAudioSound* s : mSounds) s->Release();
        if (mpCurve) mpCurve->Release();
    }
    mbReferenced = false;
    mSounds.clear();
    mWeights.clear();
    mPlaylist.clear();
    mpCurve = nullptr;
    muiPlaylistPos = 0;
    miLastPick = -1;
}

void RZAudioCue::SetSoundsForTest(const std::vector<RZAudioSound*>& sounds, const std::vector<float>& weights,
                                  uint32_t flags) {
    Unload();
    mSounds = sounds;
    mWeights = weights;
    // Must precede RecreatePlaylist, which reads the selection rule from these flags.
    muiFlags = flags;
    RecreatePlaylist();
}

bool RZAudioCue::IsSpecificSubResourcesLoaded(bool deep) { return !deep || AreAllSamplesLoaded(); }

void RZAudioCue::RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) {
    // The cue and its sounds hold no discardable data of their own: once loaded they are whole
    // (and say so); the samples are counted and load on demand.
    SetFlags(kFlag_Loaded | kFlag_DataPresent);
    for (RZAudioSound* s : mSounds) {
        s->SetFlags(kFlag_Loaded | kFlag_DataPresent);
        s->RequestSpecificSubResourcesLoad(priority);
    }
}

void RZAudioCue::RequestSpecificSubResourcesUnload() {
    for (RZAudioSound* s : mSounds) s->RequestSpecificSubResourcesUnload();
}

// Walks the running sum of weights until it reaches r. With weights 0.5 and 0.2, r = 0.6 passes
// 0.5 and stops at 0.7, index 1; r = 0.8 is beyond the total and falls back to index 0. The list
// must not be empty, as the caller indexes with the result.
int32_t RZAudioCue::PickWeighted() const {
    const float r = Unit();
    float sum = 0.0f;
    for (uint32_t i = 0; i < mSounds.size(); ++i) {
        sum += mWeights[i];
        if (r <= sum) return int32_t(i);
    }
    return 0;
}

RZAudioSound* RZAudioCue::GetNextSound() {
    if (mSounds.empty()) return nullptr;
    RZAudioSound* s = nullptr;
    switch (GetSelection()) {
        case kSelect_Weighted: s = mSounds[uint32_t(PickWeighted())]; break;
        case kSelect_NoRepeat: {
            int32_t i = PickWeighted();
            while (mSounds.size() > 1 && i == miLastPick) i = PickWeighted();
            miLastPick = i;
            s = mSounds[uint32_t(i)];
            break;
        }
        default:
            // Builds the playlist on first use if the load has not. Renewing it as soon as the
            // last entry is taken keeps muiPlaylistPos a valid index for the next call.
            if (mPlaylist.size() != mSounds.size()) RecreatePlaylist();
            s = mPlaylist[muiPlaylistPos++];
            if (muiPlaylistPos >= mPlaylist.size()) RecreatePlaylist();
            break;
    }
    if (s) s->Get();
    return s;
}

// Sequential order is a plain copy of mSounds. For a shuffle each slot is swapped with a drawn
// one, so every sound still occurs once per pass, though the last of one pass may open the next.
// The cast to unsigned keeps the index in range even for a negative draw.
void RZAudioCue::RecreatePlaylist() {
    mPlaylist = mSounds;
    if (GetSelection() == kSelect_Shuffled) {
        for (size_t j = 0; j < mPlaylist.size(); ++j) {
            const size_t k = size_t(uint32_t(gRand()) % mPlaylist.size());
            RZAudioSound* t = mPlaylist[j];
            mPlaylist[j] = mPlaylist[k];
            mPlaylist[k] = t;
        }
    }
    muiPlaylistPos = 0;
}

int RZAudioCue::IsEmpty() const {
    for (const RZAudioSound* s : mSounds) {
        if (s && s->GetTrackCount()) return 0;
    }
    return 1;
}

bool RZAudioCue::AreAllSamplesLoaded() {
    // The cue itself must be loaded first; a loaded cue without sounds then counts as complete.
    if (!IsResLoaded(false)) return false;
    for (RZAudioSound* s : mSounds) {
        if (!s->AreAllSamplesLoaded()) return false;
    }
    return true;
}

bool RZAudioCue::HasStreaming() const {
    for (const RZAudioSound* s : mSounds) {
        if (s->HasStreaming()) return true;
    }
    return false;
}

// Links the instance in at the newest end. A waiting instance is listed but not counted, so the
// count can be lower than the list length.
void RZAudioCue::AddInstance(ADCue* cue) {
    if (cue->GetState() != kCueState_WaitingInstance) ++muiInstanceCount;
    cue->mpCueNewer = nullptr;
    cue->mpCueOlder = mpNewest;
    if (mpNewest) mpNewest->mpCueNewer = cue;
    mpNewest = cue;
    if (!mpOldest) mpOldest = cue;
}

int RZAudioCue::RemoveInstance(ADCue* cue) {
    if (cue->GetState() != kCueState_WaitingInstance && muiInstanceCount) --muiInstanceCount;
    if (cue->mpCueNewer) cue->mpCueNewer->mpCueOlder = cue->mpCueOlder;
    if (cue->mpCueOlder) cue->mpCueOlder->mpCueNewer = cue->mpCueNewer;
    if (mpNewest == cue) mpNewest = cue->mpCueOlder;
    if (mpOldest == cue) mpOldest = cue->mpCueNewer;
    cue->mpCueNewer = cue->mpCueOlder = nullptr;
    // Hands the place to the instance that has waited longest. With three counted and one waiting,
    // removing a counted one drops the count to 2 and the promotion brings it back to 3. Returns 0
    // when a waiting instance was started, 1 when none was.
    for (ADCue* w = mpOldest; w; w = w->mpCueNewer) {
        if (w->GetState() == kCueState_WaitingInstance) {
            ++muiInstanceCount;
            w->SetState(kCueState_Playing);
            return 0;
        }
    }
    return 1;
}

// Bits 3-4 of the flags hold the rule: 0 lowest priority value, 1 lowest effective volume, 2
// earliest start, 3 no replacement. The new cue is the first best, so getting it back means that
// no listed instance should give way. A null newCue is allowed: the comparisons then start from
// the largest priority, a huge volume or the current audio time.
ADCue* RZAudioCue::SelectReplaceCue(ADCue* newCue) {
    const uint32_t rule = (muiFlags >> 3) & 0x3;
    ADCue* best = newCue;
    if (rule == 3) return best;
    for (ADCue* cue = mpNewest; cue; cue = cue->mpCueOlder) {
        if (cue == newCue || (cue->GetState() & kCueSkippedStates)) continue;
        // On equal priority or volume a listed instance beats the new cue, but not another listed
        // one. If the new cue, A and the older B all have priority 5, the walk from newest to
        // oldest takes A and keeps it.
        const bool bestIsNew = best == newCue;
        if (rule == 0) {
            const uint32_t bp = best ? best->GetSoundPriority() : 0xFFFFFFFFu;
            if (cue->GetSoundPriority() < bp || (cue->GetSoundPriority() == bp && bestIsNew)) best = cue;
        } else if (rule == 1) {
            const float bv = best ? best->GetEffectiveVolume() : 3.4e38f;
            if (cue->GetEffectiveVolume() < bv || (cue->GetEffectiveVolume() == bv && bestIsNew)) best = cue;
        } else {
            const float bt = best ? best->GetStartTime() : (gpAudioMgrPtr ? gpAudioMgrPtr->GetAudioTime() : 0.0f);
            if (cue->GetStartTime() < bt) best = cue;
        }
    }
    return best;
}
