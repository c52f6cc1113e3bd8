// The motion trail manager: object slots, copies, game-made trails and the frame update.
#include "Engine/Graphics/GRMotionTrailMgrBC.h"

#include <cmath>
#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Keeps trails in two fixed tables, one slot per object and one per game-made trail, with high
// marks that bound the loops over them. An object takes a slot with Add3dObjHandle, then
// AddMotionTrails or CopyMotionTrails builds its array, and Update runs each trail once per frame.
// Copies hold plain pointers into another slot's array, so DetachCopiesOf has to run before an
// array that may be a source is deleted. Where both locks are needed, the definitions' lock is
// taken before mLock; the reverse order could deadlock with a loading thread.
GRMotionTrailMgrBC* gpMotionTrailMgrPtr = nullptr;

namespace {

// The bone count of the owner's hierarchy; 0 when it has none.
uint32_t TrailOwnerBoneCount(const GO3dObj* owner) {
    const GO3dObjSourceInfo* info = owner ? owner->GetRunTimeSourceInfo() : nullptr;
    return info && info->pHierarchy ? info->pHierarchy->GetBoneCount() : 0;
}

}  // namespace

// Clearing pOwner is what frees the slot. Copies elsewhere are not told, so the caller detaches
// them first.
void GRMotionTrailData::Reset() {
    delete[] pTrails;
    pTrails = nullptr;
    uiCount = 0;
    fTimeScale = 1.0f;
    pOwner = nullptr;
}

GRMotionTrailMgrBC::~GRMotionTrailMgrBC() {
    for (GRMotionTrail*& t : mapGLTrails) {
        delete t;
        t = nullptr;
    }
    // Copies first: a copy tells its source when it goes.
    for (GRMotionTrailData& d : maObjSlots) {
        // The first trail speaks for the whole array: AddMotionTrails clears the copy flag on each
        // trail it builds and CopyMotionTrails sets it on each.
        if (d.pTrails && d.uiCount && d.pTrails[0].IsCopy()) d.Reset();
    }
    for (GRMotionTrailData& d : maObjSlots) {
        DetachCopiesOf(d.pTrails, d.uiCount);
        d.Reset();
    }
}

int GRMotionTrailMgrBC::Add3dObjHandle(GO3dObj* object) {
    BUScopedLock<BUCriticalSection> lock(mLock);  // objects are made on loading threads
    for (uint32_t i = 0; i < kObjSlots; ++i) {
        if (maObjSlots[i].pOwner) continue;
        maObjSlots[i].pOwner = object;
        // The mark is one past the highest slot taken, so taking slot 4 raises it to at least 5.
        if (muiObjHighMark < i + 1) muiObjHighMark = i + 1;
        return int(i);
    }
    return -1;
}

void GRMotionTrailMgrBC::DetachCopiesOf(const GRMotionTrail* trails, uint32_t count) {
    if (!trails || count == 0) return;
    for (uint32_t s = 0; s < muiObjHighMark; ++s) {
        GRMotionTrailData& d = maObjSlots[s];
        for (uint32_t i = 0; d.pTrails && i < d.uiCount; ++i) {
            GRMotionTrail& t = d.pTrails[i];
            const GRMotionTrailBC* src = t.GetSource();
            // The address range matches copies of any trail in the array in one pass, which is why
            // the array must still exist at this point.
            if (!src || src < trails || src >= trails + count) continue;
            const_cast<GRMotionTrailBC*>(src)->RemoveCopy();
            // With the source cleared, the copy's destructor will not lower the count a second
            // time.
            t.SetSource(nullptr);
        }
    }
}

void GRMotionTrailMgrBC::Remove3dObjHandle(int slot) {
    if (!ValidSlot(slot)) return;
    BUScopedLock<BUCriticalSection> lock(mLock);
    GRMotionTrailData& d = maObjSlots[slot];
    DetachCopiesOf(d.pTrails, d.uiCount);
    d.Reset();
    if (muiObjHighMark == uint32_t(slot) + 1) {
        uint32_t s = uint32_t(slot);
        // Steps the mark down over free slots. With slots 0, 1 and 5 taken the mark is 6; removing
        // 5 lowers it to 2, where slot 1 stops the loop. Slot 0 is not tested, so the mark stays
        // at 1 even when that slot is free, and loops skip it for having no trails.
        while (s != 0 && !maObjSlots[s].pOwner) {
            --muiObjHighMark;
            --s;
        }
    }
}

void GRMotionTrailMgrBC::AddMotionTrails(int slot, unsigned count, const GRMotionTrailLoadInfo* records) {
    if (!ValidSlot(slot)) return;
    GRMotionTrailData& d = maObjSlots[slot];
    const uint32_t bones = TrailOwnerBoneCount(d.pOwner);
    // This returns before the old trails are touched, so an owner without bones keeps whatever the
    // slot held.
    if (bones == 0) return;
    BUScopedLock<BUCriticalSection> lock(mLock);
    DetachCopiesOf(d.pTrails, d.uiCount);
    delete[] d.pTrails;
    d.pTrails = nullptr;
    d.uiCount = 0;
    if (count && records) {
        d.pTrails = new (std::nothrow) GRMotionTrail[count];
        if (!d.pTrails) {
            VK_LOG("render", "motion trails: no memory for %u trails of slot %d", count, slot);
            return;
        }
    }
    for (unsigned i = 0; d.pTrails && i < count; ++i) {
        const GRMotionTrailLoadInfo& r = records[i];
        GRMotionTrailLoadInfo& s = d.pTrails[i].mSettings;
        // A trail built from a record has no source; with the copy flag left on, it would be
        // treated as a detached copy and show nothing.
        s.uiFlags = r.uiFlags & ~uint32_t(GRMotionTrailBC::kFlag_Copy);
        s.uiName = r.uiName;
        s.hDefinition = r.hDefinition;
        s.fWidth = r.fWidth;
        s.uiPointCount = r.uiPointCount;
        bool refused = r.uiPointCount == 0 || r.uiPointCount > GRMotionTrailLoadInfo::kMaxPoints;
        // Later loops run over the stored point count, so a count of 0 or one above the maximum is
        // replaced by 1.
        if (refused) s.uiPointCount = 1;
        for (unsigned j = 0; j < r.uiPointCount && j < GRMotionTrailLoadInfo::kMaxPoints; ++j) {
            s.auiBones[j] = r.auiBones[j];
            s.avOffsets[j] = r.avOffsets[j];
            // With 20 bones the valid indices are 0 to 19. A refused trail still keeps its place
            // in the array, so trail indices go on matching the record indices.
            if (r.auiBones[j] >= bones) refused = true;
        }
        d.pTrails[i].SetOwner(d.pOwner);
        if (refused) {
            VK_LOG("render", "motion trail %u of slot %d: %u points on bones beyond the owner's %u: never samples", i,
                   slot, r.uiPointCount, bones);
            d.pTrails[i].SetRefused();
            s.uiFlags &= ~uint32_t(GRMotionTrailBC::kFlag_Enabled);
        }
    }
    // Set last: while the records are being filled the count is still 0, and index checks against
    // it find no trail.
    d.uiCount = count;
}

void GRMotionTrailMgrBC::CopyMotionTrails(int destination, int source) {
    if (!ValidSlot(destination) || source < 0) return;
    GRMotionTrailData& d = maObjSlots[destination];
    if (TrailOwnerBoneCount(d.pOwner) == 0) return;
    BUScopedLock<BUCriticalSection> lock(mLock);
    GRMotionTrailData* s = uint32_t(source) < kObjSlots ? &maObjSlots[source] : nullptr;
    const uint32_t n = s ? s->uiCount : 0;
    DetachCopiesOf(d.pTrails, d.uiCount);
    delete[] d.pTrails;
    d.pTrails = nullptr;
    d.uiCount = 0;
    // The slot's own array has just been deleted, so copying a slot onto itself must stop here
    // before reading from it; the slot ends up empty.
    if (n == 0 || s == &d) return;
    d.pTrails = new (std::nothrow) GRMotionTrail[n];
    if (!d.pTrails) return;
    for (uint32_t i = 0; i < n; ++i) {
        GRMotionTrail& src = s->pTrails[i];
        GRMotionTrail& c = d.pTrails[i];
        c.mSettings = src.mSettings;
        c.mRelative = src.mRelative;
        c.muiSuperSampleCount = src.muiSuperSampleCount;
        c.mSettings.uiFlags |= GRMotionTrailBC::kFlag_Copy;
        c.SetOwner(d.pOwner);
        // A copy of a copy shows the simulated trail itself.
        GRMotionTrailBC* shown = src.IsCopy() ? src.GetSource() : &src;
        // If the source trail is itself a detached copy, this is null and the new copy starts out
        // detached too.
        c.SetSource(shown);
        // The count keeps the source from pausing by distance while something shows it.
        if (shown) shown->AddCopy();
    }
    d.uiCount = n;
}

void GRMotionTrailMgrBC::InitMotionTrails(ResourceHandle definition, unsigned capacity, bool reset) {
    // Definitions load on loading threads, holding the definitions' lock; then this one.
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    BUScopedLock<BUCriticalSection> lock(mLock);
    for (uint32_t s = 0; s < muiObjHighMark; ++s) {
        GRMotionTrailData& d = maObjSlots[s];
        for (uint32_t i = 0; d.pTrails && i < d.uiCount; ++i) {
            if (d.pTrails[i].mSettings.hDefinition == definition) d.pTrails[i].ResizeForDefinition(capacity, reset);
        }
    }
}

// Runs fn on one trail, or on all of them for kAllTrails; a bad slot or index does nothing. Only
// the definitions' lock is held, not mLock, so callers belong on the main thread.
template <class Fn>
void GRMotionTrailMgrBC::ForTrails(int slot, unsigned index, Fn fn) {
    if (!ValidSlot(slot)) return;
    // A definition loading again resizes these trails meanwhile.
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    GRMotionTrailData& d = maObjSlots[slot];
    if (!d.pTrails) return;
    if (index == kAllTrails) {
        for (uint32_t i = 0; i < d.uiCount; ++i) fn(d.pTrails[i]);
    } else if (index < d.uiCount) {
        fn(d.pTrails[index]);
    }
}

void GRMotionTrailMgrBC::SetMotionTrailPause(int slot, bool on, unsigned index) {
    ForTrails(slot, index, [on](GRMotionTrail& t) { t.SetPause(on); });
}

void GRMotionTrailMgrBC::SetMotionTrailEnable(int slot, bool on, unsigned index) {
    ForTrails(slot, index, [on](GRMotionTrail& t) {
        if (on) t.Enable();
        else t.Disable();
    });
}

void GRMotionTrailMgrBC::SetMotionTrailFollowAnim(int slot, bool on, unsigned index) {
    ForTrails(slot, index, [on](GRMotionTrail& t) {
        if (on) t.mSettings.uiFlags |= GRMotionTrailBC::kFlag_FollowAnim;
        else t.mSettings.uiFlags &= ~uint32_t(GRMotionTrailBC::kFlag_FollowAnim);
    });
}

void GRMotionTrailMgrBC::SetMotionTrailsTimeScale(int slot, float scale) {
    // The negated comparison also rejects NaN, which a plain test for scale <= 0 would let
    // through.
    if (!ValidSlot(slot) || !(scale > 0.0f) || !std::isfinite(scale)) return;
    maObjSlots[slot].fTimeScale = scale;
}

GRMotionTrail* GRMotionTrailMgrBC::GetMotionTrails(int slot) const { return ValidSlot(slot) ? maObjSlots[slot].pTrails : nullptr; }
uint32_t GRMotionTrailMgrBC::GetMotionTrailCount(int slot) const { return ValidSlot(slot) ? maObjSlots[slot].uiCount : 0; }
float GRMotionTrailMgrBC::GetMotionTrailsTimeScale(int slot) const {
    return ValidSlot(slot) ? maObjSlots[slot].fTimeScale : 0.0f;
}
GRMotionTrail* GRMotionTrailMgrBC::GetMotionTrail(int slot, unsigned index) const {
    if (!ValidSlot(slot) || !maObjSlots[slot].pTrails || index >= maObjSlots[slot].uiCount) return nullptr;
    return &maObjSlots[slot].pTrails[index];
}

void GRMotionTrailMgrBC::SuperSample(int slot, float frameStep, unsigned subStepIndex, float subStepTime) {
    ForTrails(slot, kAllTrails, [&](GRMotionTrail& t) { t.SuperSample(frameStep, subStepIndex, subStepTime); });
}

int GRMotionTrailMgrBC::CreateNewGLTrail(ResourceHandle definition, float width) {
    if (definition == kInvalidResourceHandle || !gpResourceMgrPtr) return -1;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(definition);
    if (!r) return -1;
    if (r->GetType() != kRes_MotionTrail) {
        r->Release();
        return -1;
    }
    for (uint32_t i = 0; i < kGLSlots; ++i) {
        if (mapGLTrails[i]) continue;
        GRMotionTrail* t = new (std::nothrow) GRMotionTrail();
        // Leaves the loop for the shared release below, so the reference is given back on this
        // path too.
        if (!t) break;
        if (muiGLHighMark < i + 1) muiGLHighMark = i + 1;
        mapGLTrails[i] = t;
        GRMotionTrailLoadInfo& s = t->mSettings;
        s.uiFlags = GRMotionTrailBC::kFlag_Enabled;
        s.hDefinition = r->GetHandle();
        s.fWidth = width;
        s.uiPointCount = 1;
        s.auiBones[0] = 0xFFFFFFFFu;
        s.avOffsets[0] = BUVector3(0, 0, 0);
        t->mStoredWorld.SetIdentity();
        // InitFromRez looks the definition up again and takes its own reference, so the one held
        // here is released only afterwards. The lock keeps a reload from changing the definition
        // while the arrays are sized.
        BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
        t->InitFromRez();
        // Object trails are registered by PreUpdate, which does not run for game-made trails, so
        // it happens here.
        if (gpClippingMgrPtr) gpClippingMgrPtr->RegisterMotionTrail(t);
        r->Release();
        return int(i);
    }
    r->Release();
    return -1;
}

void GRMotionTrailMgrBC::DestroyGLTrail(unsigned slot) {
    if (slot >= kGLSlots || !mapGLTrails[slot]) return;
    // The mark drops by one at most. Free slots below it stay inside the range, and Update skips
    // them as null.
    if (muiGLHighMark == slot + 1) --muiGLHighMark;
    delete mapGLTrails[slot];
    mapGLTrails[slot] = nullptr;
}

GRMotionTrailBC* GRMotionTrailMgrBC::GetGLTrail(unsigned slot) const { return slot < kGLSlots ? mapGLTrails[slot] : nullptr; }

void GRMotionTrailMgrBC::Update(float step) {
    // The definitions' lock first, as a definition's load takes them.
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    BUScopedLock<BUCriticalSection> lock(mLock);
    // Slot order matters to copies: one in a higher slot than its source reads the box published
    // this frame, one in a lower slot the box from the frame before.
    for (uint32_t s = 0; s < muiObjHighMark; ++s) {
        GRMotionTrailData& d = maObjSlots[s];
        if (!d.pTrails) continue;
        // A step of 0.016 with a slot scale of 0.5 becomes 0.008. Game-made trails have no slot
        // scale and get the plain step.
        const float slotStep = step * d.fTimeScale;
        for (uint32_t i = 0; i < d.uiCount; ++i) {
            // Each trail starts from the slot's step: one trail's catch-up is its own.
            float trailStep = slotStep;
            if (d.pTrails[i].PreUpdate(trailStep)) d.pTrails[i].Update(trailStep, nullptr);
        }
    }
    for (uint32_t i = 0; i < muiGLHighMark; ++i) {
        if (mapGLTrails[i]) mapGLTrails[i]->UpdateGLTrail(step);
    }
}
