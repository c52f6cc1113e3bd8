// Audio categories: loading, the tree and its combined volumes, instances, replace choice and
// ducking.
#include "Engine/Audio/RZAudioCategory.h"

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioRead.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Reads an audio category from its body, links it into a tree and works out combined volume and
// pitch, live cue counts, which cue should give way and how far the category is ducked. Loading
// stores the parent and duckers as CRCs; PostLoad then turns them into referenced pointers, which
// Unload gives back. Volumes multiply down the tree and pitches add, with API and ducking totals
// cached against change counters summed along the parent chain. UpdateDuckedState moves the
// ducking volume over time and bumps that counter so descendants pick it up on their next read.
BU_POOLED_CLASS_DEFINE(RZAudioCategory, 8);

namespace {
// A bit in the resource flags read through GetFlags, not in muiFlags. Unload clears it so that
// PostLoad can link again.
constexpr uint32_t kPostLoadDone = 0x20;
// States are tested as bits, so one mask rules out cues that are already on their way out or held
// back by a limit.
constexpr uint32_t kCatSkippedStates = kCueState_FadingOut | kCueState_VirtualByCueLimit |
                                    kCueState_VirtualByCategoryLimit | kCueState_Stopping;
}  // namespace

void RZAudioCategory::StaticInit() {
    // Repeated calls change nothing once the pool has slots.
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(32, 8);
}

RZAudioCategory::~RZAudioCategory() { Unload(); }

bool RZAudioCategory::Load(LDChunk& chunk, BUStream& stream) { return Load(chunk, stream, false); }

bool RZAudioCategory::Load(LDChunk& chunk, BUStream& stream, bool reload) {
    ADReader r;
    if (chunk.IsClosed() || !r.ReadPayload(chunk, stream)) {
        VK_LOG("audio", "category %08X refused at offset %llu: body unreadable", GetCRC(),
               static_cast<unsigned long long>(chunk.GetStartPos()));
        return false;
    }
    if (!ReadBody(r.Data(), uint32_t(r.Left()), chunk.GetVersion(), chunk.GetStartPos())) return false;
    if (reload) {
        // Descendants store a data total that includes this category's volume, so the new value
        // has to be pushed down to them here. The counter bump below covers the lazily cached API
        // and ducking totals instead.
        UpdateResVolumes(true);
        ++mVolumes.uiCounter;
        PostLoad();
    }
    return true;
}

bool RZAudioCategory::LoadBytes(const uint8_t* data, uint32_t size, uint32_t version) {
    return ReadBody(data, size, version, 0);
}

bool RZAudioCategory::ReadBody(const uint8_t* p, uint32_t size, uint32_t version, uint64_t at) {
    ADReader r;
    r.SetBytes(p, size);
    // Version 3 ends after six 4-byte fields, 24 bytes. Other versions add three floats and a
    // ducker count, giving 40 before the CRC list. Checking first means a short body is refused
    // before any member is written.
    const uint32_t need = version == 3 ? 24 : 40;
    if (size < need) {
        VK_LOG("audio", "category %08X refused at offset %llu: %u bytes, version %u needs %u", GetCRC(),
               static_cast<unsigned long long>(at), size, version, need);
        return false;
    }
    uint32_t flags = r.U32();
    muiMaxInstances = r.U32();
    mfVolume = r.F32();
    mfFadeIn = r.F32();
    mfFadeOut = r.F32();
    muiParentCRC = r.U32();
    mfDuckedVolume = mfRelease = mfAttack = 0.0f;
    mDuckerCRCs.clear();
    if (version != 3) {
        mfDuckedVolume = r.F32();
        mfRelease = r.F32();
        mfAttack = r.F32();
        const uint32_t n = r.U32();
        // The list must fit in what is left: with 8 bytes remaining, 2 duckers pass and 3 are
        // refused since they need 12. The 64-bit product cannot wrap.
        if (n > kMaxDuckers || uint64_t(n) * 4 > r.Left()) {
            VK_LOG("audio", "category %08X refused at offset %llu: %u duckers in %llu bytes", GetCRC(),
                   static_cast<unsigned long long>(at), n, static_cast<unsigned long long>(r.Left()));
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t crc = r.U32();
            // All ones marks an empty entry, the same value that means no parent in PostLoad.
            if (crc != 0xFFFFFFFFu) mDuckerCRCs.push_back(crc);
        }
    }
    // A NaN or infinity here would spread through the products into the totals of descendants.
    if (!ADAllFinite({mfVolume, mfFadeIn, mfFadeOut, mfDuckedVolume, mfRelease, mfAttack})) {
        VK_LOG("audio", "category %08X refused at offset %llu: volume or fade time not a finite number", GetCRC(),
               static_cast<unsigned long long>(at));
        return false;
    }
    // Older layouts pack three 2-bit fields side by side; this spreads them to bits 0-1, 4-5 and
    // 8-9. For example 0x2D splits into 1, 3 and 2 and becomes 0x231.
    if (version < 5) flags = (flags & 0x3) | ((flags >> 2) & 0x3) << 4 | ((flags >> 4) & 0x3) << 8;
    muiFlags = flags & 0xFFFF;
    mVolumes.fDataVolume = mfVolume;
    // Holds the category's own volume until PostLoad links a parent and UpdateResVolumes
    // multiplies in the parent's total.
    mVolumes.fTotalDataVolume = mfVolume;
    VK_LOG("audio", "category %08X loaded: volume %g, parent %08X, %u duckers", GetCRC(), double(mfVolume),
           muiParentCRC, uint32_t(mDuckerCRCs.size()));
    return true;
}

// Pushes this category at the head of the parent's child list. It takes no reference itself: the
// caller must already hold one on the parent, which Unload releases.
void RZAudioCategory::LinkParent(RZAudioCategory* parent) {
    mpParent = parent;
    mpPrevSibling = nullptr;
    mpNextSibling = parent->mpFirstChild;
    if (mpNextSibling) mpNextSibling->mpPrevSibling = this;
    parent->mpFirstChild = this;
}

void RZAudioCategory::SetParentForTest(RZAudioCategory* parent) {
    parent->Get();
    LinkParent(parent);
    UpdateResVolumes(false);
}

// Resolves the stored CRCs into pointers, once per load. References returned by the resource
// manager are kept for the parent and duckers and released straight away for a resource of the
// wrong type.
void RZAudioCategory::PostLoad() {
    if (GetFlags() & kPostLoadDone) return;
    SetFlags(kPostLoadDone);
    if (gpResourceMgrPtr && muiParentCRC != 0xFFFFFFFFu && !mpParent) {
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_AudioCategory, muiParentCRC);
        // A category naming itself as parent is turned away, since the walks up the parent chain
        // would then never end.
        if (r && r->GetType() == kRes_AudioCategory && r != this) {
            LinkParent(static_cast<RZAudioCategory*>(r));
        } else if (r) {
            r->Release();
        }
    }
    bool any = false;
    if (gpResourceMgrPtr) {
        for (uint32_t crc : mDuckerCRCs) {
            RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_AudioCategory, crc);
            if (!r) continue;
            if (r->GetType() != kRes_AudioCategory) {
                r->Release();
                continue;
            }
            RZAudioCategory* d = static_cast<RZAudioCategory*>(r);
            mDuckers.push_back(d);
            any = true;
            // Several categories can share a ducker, so the flag keeps it from being registered
            // again. It is set only if the manager accepted the registration.
            if (!(d->muiFlags & kFlag_Registered) && gpAudioMgrPtr && gpAudioMgrPtr->RegisterDuckingCategory(d)) {
                d->muiFlags |= kFlag_Registered;
            }
            d->muiFlags |= kFlag_Ducks;
        }
        mbDuckersReferenced = true;
    }
    // A category that gets ducked is registered too, but only when at least one ducker was found.
    if (any && !(muiFlags & kFlag_Registered) && gpAudioMgrPtr && gpAudioMgrPtr->RegisterDuckingCategory(this)) {
        muiFlags |= kFlag_Registered;
    }
    UpdateResVolumes(false);
}

void RZAudioCategory::Unload() {
    if (mpParent) {
        if (mpPrevSibling) {
            mpPrevSibling->mpNextSibling = mpNextSibling;
        } else if (mpParent->mpFirstChild == this) {
            mpParent->mpFirstChild = mpNextSibling;
        }
        if (mpNextSibling) mpNextSibling->mpPrevSibling = mpPrevSibling;
        // Unlinking from the sibling list has to come first: if this drops the last reference, the
        // parent's own Unload walks its child list and must not find this category there.
        mpParent->Release();
        mpParent = mpPrevSibling = mpNextSibling = nullptr;
    }
    // Children lose their parent link (their own unload would not find it again).
    for (RZAudioCategory* c = mpFirstChild; c;) {
        RZAudioCategory* n = c->mpNextSibling;
        c->mpParent = c->mpPrevSibling = c->mpNextSibling = nullptr;
        c = n;
    }
    mpFirstChild = nullptr;
    if ((muiFlags & kFlag_Registered) && gpAudioMgrPtr) gpAudioMgrPtr->UnregisterDuckingCategory(this);
    muiFlags &= ~kFlag_Registered;
    // Matches the references PostLoad took, one per entry in mDuckers, so a CRC listed twice is
    // also released twice.
    if (mbDuckersReferenced) {
        for (RZAudioCategory* d : mDuckers) d->Release();
    }
    mbDuckersReferenced = false;
    mDuckers.clear();
    mDuckerCRCs.clear();
    ClearFlags(kPostLoadDone);
}

// Uses the parent's stored total, so the parent must be up to date first. The recursion keeps to
// that order by finishing a category before its children.
void RZAudioCategory::UpdateResVolumes(bool children) {
    mVolumes.fTotalDataVolume = mVolumes.fDataVolume * (mpParent ? mpParent->mVolumes.fTotalDataVolume : 1.0f);
    if (!children) return;
    for (RZAudioCategory* c = mpFirstChild; c; c = c->mpNextSibling) c->UpdateResVolumes(true);
}

// Sums the change counters from here to the root, so a change in an ancestor shows up without
// visiting its descendants. With counters 2 here and 1 in the parent the sum is 3; a parent change
// makes it 4 and the cache stale.
uint16_t RZAudioCategory::GetVolTotalDirtyCount() const {
    return uint16_t(mVolumes.uiCounter + (mpParent ? mpParent->GetVolTotalDirtyCount() : 0));
}

uint16_t RZAudioCategory::GetPitchTotalDirtyCount() const {
    return uint16_t(mPitches.uiCounter + (mpParent ? mpParent->GetPitchTotalDirtyCount() : 0));
}

const RZAudioCategory::Volumes& RZAudioCategory::GetVolumes() {
    const uint16_t combined = GetVolTotalDirtyCount();
    if (combined != mVolumes.uiCombinedCount) {
        // The parent refreshes its cached totals first because the products below read them
        // directly.
        if (mpParent) mpParent->GetVolumes();
        mVolumes.fTotalAPIVolume = mVolumes.fAPIVolume * (mpParent ? mpParent->mVolumes.fTotalAPIVolume : 1.0f);
        mVolumes.fTotalDuckingVolume =
            mVolumes.fDuckingVolume * (mpParent ? mpParent->mVolumes.fTotalDuckingVolume : 1.0f);
        mVolumes.uiCombinedCount = combined;
    }
    return mVolumes;
}

const RZAudioCategory::Pitches& RZAudioCategory::GetPitches() {
    const uint16_t combined = GetPitchTotalDirtyCount();
    if (combined != mPitches.uiCombinedCount) {
        if (mpParent) mpParent->GetPitches();
        mPitches.fTotalAPIPitch = mPitches.fAPIPitch + (mpParent ? mpParent->mPitches.fTotalAPIPitch : 0.0f);
        mPitches.uiCombinedCount = combined;
    }
    return mPitches;
}

// This and the three getters below walk the parent chain afresh and leave the caches alone, so
// they work on a const category.
float RZAudioCategory::GetTotalResVolume() const {
    return mVolumes.fDataVolume * (mpParent ? mpParent->GetTotalResVolume() : 1.0f);
}
float RZAudioCategory::GetTotalAPIVolume() const {
    return mVolumes.fAPIVolume * (mpParent ? mpParent->GetTotalAPIVolume() : 1.0f);
}
float RZAudioCategory::GetTotalDuckingVolume() const {
    return mVolumes.fDuckingVolume * (mpParent ? mpParent->GetTotalDuckingVolume() : 1.0f);
}
float RZAudioCategory::GetTotalAPIPitch() const {
    return mPitches.fAPIPitch + (mpParent ? mpParent->GetTotalAPIPitch() : 0.0f);
}

void RZAudioCategory::IncrementInstanceCount() {
    // Counting up to the root makes a category's count include cues in its descendants.
    for (RZAudioCategory* c = this; c; c = c->mpParent) ++c->muiInstanceCount;
}

void RZAudioCategory::DecrementInstanceCount() {
    for (RZAudioCategory* c = this; c; c = c->mpParent) {
        if (c->muiInstanceCount) --c->muiInstanceCount;
    }
}

void RZAudioCategory::AddInstance(ADCue* cue) {
    // A waiting cue joins the list but is not counted until RemoveInstance promotes it. Code that
    // moves a cue out of the waiting state must therefore add to the count, or the later decrement
    // will not balance.
    if (cue->GetState() != kCueState_WaitingInstance) IncrementInstanceCount();
    cue->mpCatNewer = nullptr;
    cue->mpCatOlder = mpNewest;
    if (mpNewest) mpNewest->mpCatNewer = cue;
    mpNewest = cue;
    if (!mpOldest) mpOldest = cue;
}

int RZAudioCategory::RemoveInstance(ADCue* cue) {
    if (cue->GetState() != kCueState_WaitingInstance) DecrementInstanceCount();
    if (cue->mpCatNewer) cue->mpCatNewer->mpCatOlder = cue->mpCatOlder;
    if (cue->mpCatOlder) cue->mpCatOlder->mpCatNewer = cue->mpCatNewer;
    if (mpNewest == cue) mpNewest = cue->mpCatOlder;
    if (mpOldest == cue) mpOldest = cue->mpCatNewer;
    cue->mpCatNewer = cue->mpCatOlder = nullptr;
    // Searches from the oldest end, so the cue that joined first is promoted first. With A playing
    // and B waiting, removing A takes the count from 1 to 0 and back to 1, B starts playing and
    // the result is 0. A result of 1 means no cue was waiting.
    for (ADCue* w = mpOldest; w; w = w->mpCatNewer) {
        if (w->GetState() == kCueState_WaitingInstance) {
            IncrementInstanceCount();
            w->SetState(kCueState_Playing);
            return 0;
        }
    }
    return 1;
}

// Searches descendants before this category's own cues, carrying the best candidate along in
// *best. Own cues are visited from newest to oldest.
void RZAudioCategory::FindBestReplaceCue(CategoryReplaces_e rule, ADCue* newCue, ADCue** best) {
    if (rule == kCategoryReplace_None) return;
    for (RZAudioCategory* c = mpFirstChild; c; c = c->mpNextSibling) c->FindBestReplaceCue(rule, newCue, best);
    for (ADCue* cue = mpNewest; cue; cue = cue->mpCatOlder) {
        if (cue == newCue || (cue->GetState() & kCatSkippedStates)) continue;
        ADCue* b = *best;
        const bool bestIsNew = b == newCue;
        switch (rule) {
            case kCategoryReplace_LowestPriority: {
                const uint32_t bp = b ? b->GetSoundPriority() : 0xFFFFFFFFu;
                // On a tie an existing cue displaces the new one but not another existing cue. If
                // the new cue and two others all have priority 5, the first one visited is kept.
                if (cue->GetSoundPriority() < bp || (cue->GetSoundPriority() == bp && bestIsNew)) *best = cue;
                break;
            }
            case kCategoryReplace_LowestVolume: {
                const float bv = b ? b->GetEffectiveVolume() : 3.4e38f;
                if (cue->GetEffectiveVolume() < bv || (cue->GetEffectiveVolume() == bv && bestIsNew)) *best = cue;
                break;
            }
            case kCategoryReplace_Oldest: {
                // Without a candidate, the current audio time is the bar to beat. The strict
                // comparison means a cue with an equal start time does not replace the candidate.
                const float bt = b ? b->GetStartTime() : (gpAudioMgrPtr ? gpAudioMgrPtr->GetAudioTime() : 0.0f);
                if (cue->GetStartTime() < bt) *best = cue;
                break;
            }
            default: break;
        }
    }
}

ADCue* RZAudioCategory::SelectReplaceCue(ADCue* newCue) {
    // Starting from the new cue makes it compete with the others. Getting it back means no
    // eligible cue beat it, or that the rule is none.
    ADCue* best = newCue;
    FindBestReplaceCue(CategoryReplaces_e((muiFlags >> 3) & 0x3), newCue, &best);
    return best;
}

void RZAudioCategory::SetDuckingVoicePlaying(bool playing) {
    for (RZAudioCategory* c = this; c; c = c->mpParent) {
        if (playing) {
            // Ancestors are marked as well, so a category ducked by a parent category also reacts
            // to voices in that parent's descendants.
            c->muiFlags |= kFlag_DuckingVoicePlaying;
        } else {
            c->muiFlags &= ~kFlag_DuckingVoicePlaying;
        }
    }
}

void RZAudioCategory::UpdateDuckedState(float dt) {
    bool ducked = false;
    for (const RZAudioCategory* d : mDuckers) ducked = ducked || (d->muiFlags & kFlag_DuckingVoicePlaying);
    // The two settled states return early, leaving the counter untouched so cached totals stay
    // valid.
    if (!ducked && muiDuckState == kDuck_Idle) return;
    if (ducked && muiDuckState == kDuck_Ducked) return;
    const float a = mfAttack, r = mfRelease;
    float e;
    if (ducked) {
        // Rescales the timer so the volume does not jump when a release turns back into an attack.
        // With attack 0.5 and release 2, a timer of 1.5 becomes 0.375, three quarters ducked in
        // both.
        if (muiDuckState == kDuck_Releasing) mfDuckTimer = r > 0.0f ? mfDuckTimer * a / r : a;
        muiDuckState = kDuck_Attacking;
        mfDuckTimer += dt;
        if (mfDuckTimer > a) {
            mfDuckTimer = a;
            muiDuckState = kDuck_Ducked;
        }
        // e is the unducked share: 1 is full volume, 0 is fully ducked. The timer climbs to the
        // attack time here and falls from the release time to 0 in the other branch; a zero time
        // jumps straight to the end value.
        e = a > 0.0f ? (a - mfDuckTimer) / a : 0.0f;
    } else {
        if (muiDuckState != kDuck_Releasing) mfDuckTimer = a > 0.0f ? mfDuckTimer * r / a : r;
        muiDuckState = kDuck_Releasing;
        mfDuckTimer -= dt;
        if (mfDuckTimer < 0.0f) {
            mfDuckTimer = 0.0f;
            muiDuckState = kDuck_Idle;
        }
        e = r > 0.0f ? (r - mfDuckTimer) / r : 1.0f;
    }
    // Blends between mfDuckedVolume and 1. With attack 0.5, release 2 and ducked volume 0.25, a
    // fully ducked category after 0.5 of release has timer 1.5 and e 0.25, giving 0.75 * 0.25 +
    // 0.25 = 0.4375.
    mVolumes.fDuckingVolume = (1.0f - e) * mfDuckedVolume + e;
    ++mVolumes.uiCounter;
}
