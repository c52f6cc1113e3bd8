// Clip object lists: registration, growth and compaction, hint widening and the clip loops.
#include "Engine/Graphics/GRClipObjList.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Graphics/GRClipCam.h"
#include "Platform/Os/Log.h"

namespace {

// Zero filling matters: a null pObj is what marks a slot as free. Returns null when memory runs
// out, so callers can keep their old block.
uint8_t* AllocEntries(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    void* p = ::operator new(bytes, std::align_val_t(16), std::nothrow);
    if (p) std::memset(p, 0, bytes);
    return static_cast<uint8_t*>(p);
}

// The aligned form of delete has to match the aligned new above.
void FreeEntries(uint8_t* p) {
    if (p) ::operator delete(p, std::align_val_t(16));
}

// Rounds up to a multiple of 8 to keep the next entry aligned: a fixed part of 64 with 4 hints
// gives 72.
uint32_t StrideOf(uint32_t fixed, uint32_t hints) { return (fixed + hints + 7) & ~7u; }

// Volume tests of the two entry kinds: scaled-distance term, frustum side and occluder side.
struct SphereVolume {
    using Entry = GRClipObjEntry;
    // Distance to the surface, zero for a point inside the sphere.
    static float Distance(const Entry& e, const BUVector3& p) {
        const float d = (p - e.mSphere.center).Length() - e.mSphere.radius;
        return d > 0.0f ? d : 0.0f;
    }
    static const BUVector3& Center(const Entry& e) { return e.mSphere.center; }
    // The radius holds for any direction, provided the plane normal has unit length.
    static float Extent(const Entry& e, const BUVector3&) { return e.mSphere.radius; }
};

struct BoxVolume {
    using Entry = GRClipObjBoxEntry;
    // Distance to the nearest point of the box. Only axes on which the point lies beyond the half
    // extent add to it: 3 beyond on x and 4 beyond on y give 5, and a point inside gives 0.
    static float Distance(const Entry& e, const BUVector3& p) {
        float sq = 0.0f;
        const float c[3] = {e.vCenter.x, e.vCenter.y, e.vCenter.z};
        const float h[3] = {e.vHalfExtents.x, e.vHalfExtents.y, e.vHalfExtents.z};
        const float q[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            const float d = std::fabs(q[a] - c[a]) - std::fabs(h[a]);
            if (d > 0.0f) sq += d * d;
        }
        return std::sqrt(sq);
    }
    static const BUVector3& Center(const Entry& e) { return e.vCenter; }
    // Half the box's width along the normal, the counterpart of the sphere's radius in the plane
    // tests.
    static float Extent(const Entry& e, const BUVector3& n) {
        return std::fabs(n.x * e.vHalfExtents.x) + std::fabs(n.y * e.vHalfExtents.y) +
               std::fabs(n.z * e.vHalfExtents.z);
    }
};

// Hidden only if the entire volume is on the inner side of all the occluder's planes; a volume
// that sticks out past one of them stays visible.
template <class V>
bool BehindOccluder(const typename V::Entry& e, const GRPrecalcOccluder& o) {
    for (uint32_t p = 0; p < o.uiPlaneCount; ++p) {
        const BUPlane& pl = o.aPlanes[p];
        if (pl.normal.Dot(V::Center(e)) + pl.d + V::Extent(e, pl.normal) > 0.0f) return false;
    }
    return true;
}

}  // namespace

GRClipObjList::GRClipObjList(uint32_t fixedEntrySize)
    : muiFixedSize(fixedEntrySize), muiStride(StrideOf(fixedEntrySize, 4)) {}

// The objects are not told, so they should be unregistered before the list is destroyed.
GRClipObjList::~GRClipObjList() {
    FreeEntries(mpEntries);
    delete[] mpStorage;
    delete[] mpCamResults;
    delete[] mpTemp;
}

// Refuses null and any object that already has an entry, since an object can remember only one
// slot.
bool GRClipObjList::Register(GRClippableObj* obj) {
    if (!obj || obj->GetClipEntry()) return false;
    mLock.Enter();
    const uint32_t slot = GetFreeSlot();
    // Also catches the kNoSlot that GetFreeSlot returns when growing failed.
    const bool ok = slot < muiCapacity;
    if (ok) obj->SetClipEntry(slot, AddObj(slot, obj));
    mLock.Leave();
    if (!ok) VK_LOG("render", "clip list: no memory to register an object");
    return ok;
}

void GRClipObjList::Unregister(GRClippableObj* obj) {
    if (!obj) return;
    mLock.Enter();
    const uint32_t slot = obj->GetClipSlot();
    // Removes the entry only if it still names this object, so a stale slot number cannot free
    // another object's entry.
    if (slot != GRClippableObj::kNoSlot && slot < muiHighWater && GetEntry(slot)->pObj == obj) RemoveObj(slot);
    obj->SetClipEntry(GRClippableObj::kNoSlot, nullptr);
    mLock.Leave();
}

uint32_t GRClipObjList::GetFreeSlot() {
    // A full list has no holes, so after growing the first new slot is the old capacity. Growth is
    // an eighth but at least 64: 0 becomes 64, 800 becomes 900.
    if (muiCount == muiCapacity) {
        const uint32_t old = muiCapacity;
        const uint32_t step = old / 8 > 64 ? old / 8 : 64;
        if (!Reallocate(old + step)) return GRClippableObj::kNoSlot;
        return old;
    }
    // Equal values mean no holes below the high water mark, so the scan for a free slot is needed
    // only after removals from the middle.
    if (muiHighWater == muiCount) return muiCount;
    for (uint32_t s = 0; s < muiHighWater; ++s)
        if (!GetEntry(s)->pObj) return s;
    return muiHighWater;
}

GRClipObjEntry* GRClipObjList::AddObj(uint32_t slot, GRClippableObj* obj) {
    GRClipObjEntry* e = GetEntry(slot);
    e->pObj = obj;
    e->uiRenderCamMask = obj->GetRenderCamMask();
    // Until its first clip the object counts as visible for cameras 0 to 15 and hidden for none.
    e->uiVisibility = 0xFFFF;
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
    if (slot + 1 > muiHighWater) muiHighWater = slot + 1;
    ++muiCount;
    return e;
}

void GRClipObjList::RemoveObj(uint32_t slot) {
    GetEntry(slot)->pObj = nullptr;
    // Drops the mark past all free slots at the end: with slots 2 and 3 already free, removing
    // slot 4 takes it from 5 to 2.
    if (slot + 1 == muiHighWater)
        while (muiHighWater > 0 && !GetEntry(muiHighWater - 1)->pObj) --muiHighWater;
    --muiCount;
    // The count is already lowered, as Reallocate compares it with the high water mark to find
    // holes. Halving as the threshold and leaving 64 spare slots avoids resizing back and forth:
    // capacity 400 shrinks to 200 at 136 objects. If that fails, the old block simply stays.
    if (muiCount + 64 <= muiCapacity / 2) Reallocate(muiCount + 64);
}

// Moves the entries to a block of n slots, where n must be zero or at least muiCount. Objects can
// change slot here, so entry pointers and slot numbers taken earlier are void after success. On
// false nothing has changed.
bool GRClipObjList::Reallocate(uint32_t n) {
    if (n == muiCapacity) return false;
    if (n == 0) {
        FreeEntries(mpEntries);
        mpEntries = nullptr;
        muiCapacity = muiHighWater = 0;
        return true;
    }
    uint8_t* entries = AllocEntries(size_t(n) * muiStride);
    if (!entries) return false;
    const bool holes = muiHighWater != muiCount;
    uint32_t to = 0;
    for (uint32_t s = 0; s < muiHighWater; ++s) {
        const GRClipObjEntry* from = GetEntry(s);
        if (holes && !from->pObj) continue;
        // With holes the entries are packed in order; without them each keeps its slot.
        const uint32_t dst = holes ? to++ : s;
        uint8_t* d = entries + size_t(dst) * muiStride;
        std::memcpy(d, from, muiStride);
        GRClipObjEntry* e = reinterpret_cast<GRClipObjEntry*>(d);
        // Each object must learn its new slot and address before the old block is freed.
        if (e->pObj) e->pObj->SetClipEntry(dst, e);
    }
    if (holes) muiHighWater = muiCount;
    FreeEntries(mpEntries);
    mpEntries = entries;
    muiCapacity = n;
    return true;
}

bool GRClipObjList::SetOccluderIdxCount(uint32_t cameras) {
    // Rounded up to a multiple of 4, so 5 cameras get 8 hint bytes. The width never shrinks.
    const uint32_t w = (cameras + 3) & ~3u;
    if (w <= muiHintWidth) return false;
    const uint32_t stride = StrideOf(muiFixedSize, w);
    mLock.Enter();
    uint8_t* entries = muiCapacity ? AllocEntries(size_t(muiCapacity) * stride) : nullptr;
    if (muiCapacity && !entries) {
        mLock.Leave();
        VK_LOG("render", "clip list: no memory to widen hints to %u", w);
        return false;
    }
    for (uint32_t s = 0; s < muiHighWater; ++s) {
        uint8_t* d = entries + size_t(s) * stride;
        // Fixed part and hints are copied apart because the stride differs between the blocks; the
        // added bytes start as no hint. Slots stay the same, only the addresses change.
        std::memcpy(d, GetEntry(s), muiFixedSize);
        std::memcpy(d + muiFixedSize, GetHints(s), muiHintWidth);
        std::memset(d + muiFixedSize + muiHintWidth, kNoHint, w - muiHintWidth);
        GRClipObjEntry* e = reinterpret_cast<GRClipObjEntry*>(d);
        if (e->pObj) e->pObj->SetClipEntry(s, e);
    }
    FreeEntries(mpEntries);
    mpEntries = entries;
    // Width and stride change last, since the loop above still walks the old block with the old
    // values.
    muiHintWidth = w;
    muiStride = stride;
    mLock.Leave();
    return true;
}

void GRClipObjList::UpdateBoundingVolumes() {
    if (!mpfnUpdate) return;
    for (uint32_t s = 0; s < muiHighWater; ++s)
        if (GRClippableObj* o = GetEntry(s)->pObj) mpfnUpdate(o);
}

// Null and a count of 0 for a camera that was not clipped. Otherwise the list ends with a null
// object at distance -1 and holds until the next clip.
const GRObjClipResult* GRClipObjList::GetResults(uint32_t index, uint32_t* count) const {
    const bool ok = index < muiCamCapacity && mpCamResults[index].pResults;
    if (count) *count = ok ? mpCamResults[index].uiCount : 0;
    return ok ? mpCamResults[index].pResults : nullptr;
}

bool GRClipObjList::BeginClip(uint32_t cameraCount) {
    if (cameraCount == 0) return false;
    // Sets which eighth of the slots gets its full occlusion test in this clip.
    ++muiClipCounter;
    if (muiCamCapacity < cameraCount) {
        CamResults* r = new (std::nothrow) CamResults[cameraCount];
        if (!r) return false;
        delete[] mpCamResults;
        mpCamResults = r;
        muiCamCapacity = cameraCount;
    }
    // Done before the check for an empty list, and over the whole capacity, so that no camera
    // keeps results from an earlier clip.
    std::memset(mpCamResults, 0, sizeof(CamResults) * muiCamCapacity);
    if (muiCount == 0) return false;
    // One row of muiCount results per camera is enough, as an object enters a row at most once: 50
    // objects and 3 cameras need 150.
    const uint32_t need = muiCount * cameraCount;
    if (muiTempCapacity < need) {
        GRObjClipResult* t = new (std::nothrow) GRObjClipResult[need];
        if (!t) return false;
        delete[] mpTemp;
        mpTemp = t;
        muiTempCapacity = need;
    }
    return true;
}

void GRClipObjList::EndClip(uint32_t cameraCount) {
    // Starts at the camera count to leave one terminator per list.
    uint32_t need = cameraCount;
    for (uint32_t c = 0; c < cameraCount; ++c) need += mpCamResults[c].uiCount;
    // Resizes with slack: a need of 800 allocates 900, kept until the need passes 900 or falls
    // below 675.
    if (need > muiStorageCapacity || need < muiStorageCapacity * 3 / 4) {
        const uint32_t grown = need * 9 / 8;
        const uint32_t cap = grown > 64 ? grown : 64;
        // Small lists stay at the minimum of 64 and would otherwise be reallocated on every clip.
        if (cap != muiStorageCapacity) {
            GRObjClipResult* s = new (std::nothrow) GRObjClipResult[cap];
            if (s) {
                delete[] mpStorage;
                mpStorage = s;
                muiStorageCapacity = cap;
            }
        }
    }
    if (need > muiStorageCapacity) {
        // No room for the results: every camera sees nothing this frame.
        VK_LOG("render", "clip list: no memory for %u results", need);
        std::memset(mpCamResults, 0, sizeof(CamResults) * cameraCount);
        return;
    }
    GRObjClipResult* out = mpStorage;
    for (uint32_t c = 0; c < cameraCount; ++c) {
        const uint32_t n = mpCamResults[c].uiCount;
        // Rows in the temporary block are muiCount apart, the same spacing that ClipEntries used
        // to write them.
        if (n) std::memcpy(out, mpTemp + size_t(c) * muiCount, sizeof(GRObjClipResult) * n);
        out[n] = GRObjClipResult{nullptr, -1.0f};
        mpCamResults[c].pResults = out;
        out += n + 1;
    }
}

namespace {

// Takes each object through camera mask, frustum and occlusion for each camera, and leaves the
// visible ones in that camera's row of temp. V must match the entry type stored in the list.
template <class V>
void ClipEntries(GRClipObjList& list, uint32_t highWater, uint32_t count, uint32_t clipCounter,
                 const GRPrecalcClipCam* cams, uint32_t camCount, GRClipOcclusionStats* stats,
                 GRObjClipResult* temp, uint32_t* resultCounts) {
    const uint32_t hintWidth = list.GetHintWidth();
    for (uint32_t s = 0; s < highWater; ++s) {
        typename V::Entry& e = *reinterpret_cast<typename V::Entry*>(list.GetEntry(s));
        if (!e.pObj) continue;
        uint8_t* hints = list.GetHints(s);
        uint32_t bits = 0;
        e.uiVisibility = 0;
        float nearest = FLT_MAX;
        float nearestVisible = FLT_MAX;
        // Spreads the full tests over eight clips by slot: slot 13 is due when the counter's low
        // three bits are 5.
        const bool due = (s & 7) == (clipCounter & 7);
        for (uint32_t c = 0; c < camCount; ++c) {
            const GRPrecalcClipCam& cam = cams[c];
            if ((cam.uiMatchMask & e.uiRenderCamMask) == 0) continue;
            const bool main = (cam.uiOcclusionFlags & GRClipCam::kOcc_Main) != 0;
            const float d = V::Distance(e, cam.vRefPoint) * cam.fDistanceScale;
            // Taken before the frustum test, so this distance also counts objects out of view;
            // nearestVisible counts only those that pass everything. Both follow main cameras
            // alone and stay FLT_MAX without one.
            if (main && d < nearest) nearest = d;
            bool outside = false;
            // Reads six planes without looking at the camera's plane count, so all six must be
            // filled.
            for (uint32_t p = 0; p < 6 && !outside; ++p) {
                const BUPlane& pl = cam.aPlanes[p];
                outside = pl.normal.Dot(V::Center(e)) + pl.d > V::Extent(e, pl.normal);
            }
            if (outside) continue;
            // Occlusion: the occluder that hid the object last is tried first; a full test
            // runs for objects without a hint once every eight clips.
            bool hidden = false;
            // The hint is read from the column of the camera's previous index and written to that
            // of its current one. An index beyond the hint width has no column, so the camera
            // works without hints.
            const uint8_t o = cam.ucPrevIndex < hintWidth ? hints[cam.ucPrevIndex] : GRClipObjList::kNoHint;
            uint8_t* hintOut = cam.ucCurIndex < hintWidth ? &hints[cam.ucCurIndex] : nullptr;
            bool full = due;
            if (o < cam.ucRemapLength) {
                // Occluders are numbered anew each frame, so last frame's number is translated
                // first. It may have no successor, or one that does not apply to objects for this
                // camera.
                const uint8_t k = cam.pRemap[o];
                const bool usable = k != GRClipObjList::kNoHint && k < cam.ucOccluderCount &&
                                    cam.pOccluders[k].ShouldOccludeObj(cam.uiOcclusionFlags);
                stats[c].uiOccluderTests += usable;
                if (usable && BehindOccluder<V>(e, cam.pOccluders[k])) {
                    ++stats[c].auiHidden[k];
                    ++stats[c].uiHintHits;
                    ++stats[c].uiTests;
                    // Stored under this frame's number, which the next remap starts from.
                    if (hintOut) *hintOut = k;
                    hidden = true;
                    full = false;
                } else {
                    if (hintOut) *hintOut = GRClipObjList::kNoHint;
                    // A failed hint forces the full test at once, whether or not the slot is due,
                    // because another occluder may hide the object now.
                    full = true;
                }
            }
            if (full && cam.ucOccluderCount) {
                ++stats[c].uiTests;
                for (uint32_t k = 0; k < cam.ucOccluderCount; ++k) {
                    if (!cam.pOccluders[k].ShouldOccludeObj(cam.uiOcclusionFlags)) continue;
                    ++stats[c].uiOccluderTests;
                    if (!BehindOccluder<V>(e, cam.pOccluders[k])) continue;
                    ++stats[c].auiHidden[k];
                    if (hintOut) *hintOut = uint8_t(k);
                    hidden = true;
                    break;
                }
            } else if (full) {
                // Counts a due test even without occluders, so uiTests does not depend on whether
                // any were selected.
                ++stats[c].uiTests;
            }
            if (hidden) {
                // Hidden goes into the upper half and visible into the lower: camera 3 sets bit 19
                // or bit 3. Neither is set when the mask or the frustum ruled the object out, and
                // cameras from 16 on have no bits.
                if (c < 16) bits |= 1u << (16 + c);
                continue;
            }
            if (c < 16) bits |= 1u << c;
            temp[size_t(c) * count + resultCounts[c]++] = GRObjClipResult{e.pObj, d};
            if (main && d < nearestVisible) nearestVisible = d;
        }
        e.afDistances[0] = nearestVisible;
        e.afDistances[1] = nearest;
        e.uiVisibility |= bits;
    }
}

}  // namespace

// Holds the lock throughout, so no registration can move entries during the clip. The box flag
// must agree with the kind of entries this list was made for.
void GRClipObjList::ClipImpl(const GRPrecalcClipCam* cameras, uint32_t cameraCount, GRClipOcclusionStats* stats,
                             bool box) {
    mLock.Enter();
    // Caps the cameras at the size of the counts array below.
    const uint32_t n = cameraCount < GRClipCam::kMaxOccluders ? cameraCount : GRClipCam::kMaxOccluders;
    if (BeginClip(n)) {
        // Volumes are refreshed before any test reads them.
        if (mbUpdate) UpdateBoundingVolumes();
        uint32_t counts[GRClipCam::kMaxOccluders] = {};
        if (box)
            ClipEntries<BoxVolume>(*this, muiHighWater, muiCount, muiClipCounter, cameras, n, stats, mpTemp, counts);
        else
            ClipEntries<SphereVolume>(*this, muiHighWater, muiCount, muiClipCounter, cameras, n, stats, mpTemp, counts);
        // EndClip sizes and packs the lists from these counts, so they have to be stored first.
        for (uint32_t c = 0; c < n; ++c) mpCamResults[c].uiCount = counts[c];
        EndClip(n);
    }
    mLock.Leave();
}
