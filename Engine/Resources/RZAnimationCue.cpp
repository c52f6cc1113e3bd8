// Animation cue resources: loading, resolving and choosing an animation.
#include "Engine/Resources/RZAnimationCue.h"

#include <cmath>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZAnimRead.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Loads a weighted list of animations, resolves their CRCs to resources and picks one on request.
// mEntries and mResolved run in parallel: slot i of the second holds the referenced resource of
// entry i, or null. Load therefore sizes both together, ResolveCRC fills the slots and
// UnresolveCRC empties them. Selection and the streamed-data requests work on resolved slots, so
// they have nothing to offer before ResolveCRC has run.
BU_POOLED_CLASS_DEFINE(RZAnimationCue, 16);

namespace {
uint32_t EngineDraw() { return uint32_t(BURand()) % 100u; }
RZAnimationCue::RandomFn gDraw = EngineDraw;

uint32_t TypeOfKind(uint32_t kind) {
    // Procedural entries would give 19, but ResolveCRC passes them over before asking.
    return kind == RZAnimationCue::kKind_KeyFrames ? kRes_HAnim : kind == RZAnimationCue::kKind_Tree ? kRes_AnimTree : 19;
}
}  // namespace

void RZAnimationCue::SetRandomSource(RandomFn fn) { gDraw = fn ? fn : EngineDraw; }

RZAnimationCue::~RZAnimationCue() {
    UnresolveCRC();
    Unload();
}

void RZAnimationCue::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(1024, 192);
}

bool RZAnimationCue::Load(LDChunk& chunk, BUStream& stream) {
    // References are released before Unload clears the array that holds them, so a cue can be
    // loaded again.
    UnresolveCRC();
    Unload();
    std::vector<uint8_t> b;
    LDChunk whole = chunk;
    if (chunk.IsClosed() || !RZAnimReadPayload(whole, stream, b) || b.size() < 4) {
        VK_LOG("anim", "animation cue %08X refused: no entry count", GetCRC());
        return false;
    }
    const uint32_t n = RZReadLE32(b.data());
    if (n > kMaxEntries || b.size() != 4 + size_t(n) * 16) {
        VK_LOG("anim", "animation cue %08X refused: %u entries in %zu bytes", GetCRC(), n, b.size());
        return false;
    }
    mEntries.resize(n);
    mResolved.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = b.data() + 4 + 16 * i;
        mEntries[i] = {RZReadLE32(p), RZReadLE32(p + 4), RZReadLEF32(p + 8), RZReadLE32(p + 12)};
        // A NaN or infinite weight would spoil the running sum that selection compares against.
        if (mEntries[i].uiKind < kKind_KeyFrames || mEntries[i].uiKind > kKind_Procedural ||
            !std::isfinite(mEntries[i].fWeight)) {
            VK_LOG("anim", "animation cue %08X refused: entry %u of kind %u, weight %g", GetCRC(), i,
                   mEntries[i].uiKind, double(mEntries[i].fWeight));
            Unload();
            return false;
        }
    }
    VK_LOG("anim", "animation cue %08X loaded: %u entries", GetCRC(), n);
    return true;
}

void RZAnimationCue::Unload() {
    mEntries.clear();
    mResolved.clear();
}

void RZAnimationCue::ResolveCRC(uint32_t package) {
    RZResource::ResolveCRC(package);
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        // A filled slot is skipped, so resolving twice does not take a second reference.
        if (mResolved[i] || mEntries[i].uiKind == kKind_Procedural || !gpResourceMgrPtr) continue;
        const uint32_t type = TypeOfKind(mEntries[i].uiKind);
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, mEntries[i].uiCRC);
        if (r && r->GetType() == type) {
            mResolved[i] = r;
        } else if (r) {
            r->Release();
        }
    }
}

void RZAnimationCue::UnresolveCRC() {
    for (RZResource*& r : mResolved) {
        if (r) r->Release();
        r = nullptr;
    }
    RZResource::UnresolveCRC();
}

void RZAnimationCue::RequestSpecificSubResourcesLoad(RZResDiscardablePriority_e priority) {
    if (!gpResourceMgrPtr) return;
    for (RZResource* r : mResolved) {
        if (r) gpResourceMgrPtr->AcquireDiscardableData(r, priority, true);
    }
}

void RZAnimationCue::RequestSpecificSubResourcesUnload() {
    if (!gpResourceMgrPtr) return;
    for (RZResource* r : mResolved) {
        if (r) gpResourceMgrPtr->ReleaseDiscardableData(r, true);
    }
}

bool RZAnimationCue::IsSpecificSubResourcesLoaded(bool deep) {
    for (RZResource* r : mResolved) {
        // Unresolved slots do not count as missing; a cue with no resolved entry answers true.
        if (r && !r->IsSpecificSubResourcesLoaded(deep)) return false;
    }
    return true;
}

// For weights 0.5, 0.3 and 0.2, a draw of 60 gives r = 0.6, which falls in [0.5, 0.8) and picks
// entry 1 if it is resolved. A single entry, or a valid index, is answered without looking at the
// key.
int32_t RZAnimationCue::AnimationGetRandomIndex(int32_t index, uint32_t key) const {
    const uint32_t n = GetEntryCount();
    if (n == 0) return -1;
    if (n == 1) return mResolved[0] ? 0 : -1;
    if (index >= 0 && uint32_t(index) < n && mResolved[uint32_t(index)]) return index;
    const float r = float(gDraw() % 100u) * 0.01f;
    auto skipped = [&](uint32_t i) { return (mEntries[i].uiFlags & 1) && mEntries[i].uiCRC == key; };
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        // A skipped entry adds no weight and the rest are not rescaled. Skipping the 0.5 entry
        // above leaves a sum of 0.5, so r = 0.6 hits nothing and the second loop decides.
        if (skipped(i)) continue;
        const float lo = sum;
        sum += mEntries[i].fWeight;
        // An unresolved entry keeps its interval, so a draw landing there also falls through to
        // the second loop.
        if (mResolved[i] && r >= lo && r < sum) return int32_t(i);
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!skipped(i) && mResolved[i]) return int32_t(i);
    }
    return -1;
}

ResourceHandle RZAnimationCue::AnimationGetRandom(int32_t index, uint32_t key) const {
    const int32_t i = AnimationGetRandomIndex(index, key);
    return i < 0 ? kInvalidResourceHandle : mResolved[uint32_t(i)]->GetHandle();
}

int32_t RZAnimationCue::AnimationGetIndex(ResourceHandle handle) const {
    for (uint32_t i = 0; i < mResolved.size(); ++i) {
        if (mResolved[i] && mResolved[i]->GetHandle() == handle) return int32_t(i);
    }
    return -1;
}

uint32_t RZAnimationCue::AnimationGetHandles(uint32_t max, ResourceHandle* out) const {
    const uint32_t n = max < GetEntryCount() ? max : GetEntryCount();
    // Unresolved entries are written as invalid handles, not left out, so positions in out match
    // entry indices.
    for (uint32_t i = 0; i < n; ++i) out[i] = mResolved[i] ? mResolved[i]->GetHandle() : kInvalidResourceHandle;
    return n;
}
