// The foliage manager: the chunk reader with its refusals, slots, clipping registration, sway
// and the deletion queue.
#include "Engine/Graphics/GRFoliageMgr.h"

#include <cfloat>
#include <new>

#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResource.h"
#include "Platform/Os/Log.h"

// Loads each package's foliage from a chunk into one of a fixed number of slots, registers it for
// clipping, sways it and deletes it once rendering has moved on. Load builds a slot locally and
// publishes it under the lock only when the whole chunk was accepted. RegisterFoliage and
// SetPackageFoliageRenderCamMask then work on the slot found by package index. DeleteFoliage only
// queues a package; CheckFoliageToDelete later frees it, when none of the objects it checks was
// used in recent render frames.
GRFoliageMgrImp* gpFoliageMgrPtr = nullptr;

namespace {

constexpr float kFoliageTwoPi = 6.2831855f;

// Reads the next sub-chunk of parent with at least `need` payload bytes into bytes (when
// given). False, with the damage reported, when it is missing or short.
bool FoliageSub(LDChunk& parent, LDChunk& child, BUStream& stream, uint32_t need, uint8_t* bytes, const char* what) {
    if (!parent.ReadSub(child, stream)) {
        LDChunk::ReportCorruption(GRFoliageMgrBC::kChunkType, parent.GetCursor(), what);
        VK_LOG("foliage", "foliage chunk refused: %s missing", what);
        return false;
    }
    // The size is tested first, so nothing is read from a child that is too short. Without bytes
    // only the size counts. A longer child is accepted, and bytes must have room for need bytes.
    if (child.GetSize() < need || (bytes && (stream.Read(bytes, need) != need || stream.Fail()))) {
        LDChunk::ReportCorruption(GRFoliageMgrBC::kChunkType, child.GetStartPos(), what);
        VK_LOG("foliage", "foliage chunk refused: %s shorter than %u bytes", what, need);
        return false;
    }
    return true;
}

// Decodes a little-endian record: the matrix in bytes 0 to 63, four single values from 64, the
// centre from 80 and the radius at 92. The last read ends at byte 96, so b must hold at least that
// many.
void FoliageParseInstance(const uint8_t* b, CMFoliageInstance& r) {
    for (unsigned i = 0; i < 16; ++i) r.afMatrix[i] = RZReadLEF32(b + 4 * i);
    r.uiFoliageIndex = RZReadLE32(b + 64);
    r.uiParam = RZReadLE32(b + 68);
    r.fParam = RZReadLEF32(b + 72);
    r.fDistanceLimit = RZReadLEF32(b + 76);
    for (unsigned i = 0; i < 3; ++i) r.afCenter[i] = RZReadLEF32(b + 80 + 4 * i);
    r.fRadius = RZReadLEF32(b + 92);
}

void FoliageRegister(GRClippableObj& o, GRClipListKinds_e kind, const BUSphere& sphere, uint32_t mask) {
    // The clip entry is looked up only after registration succeeded. Without a clipping manager,
    // or when it refuses, the object stays unregistered and the mask is not set.
    if (!gpClippingMgrPtr || !gpClippingMgrPtr->RegisterObj(kind, &o)) return;
    GRClipObjEntry* e = o.GetClipEntry();
    if (!e) return;
    e->mSphere = sphere;
    o.SetRenderCamMask(mask);
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

// The entry is used without a null test, so callers must pass registered objects only. The
// distances go back to FLT_MAX, as after registration.
void FoliageSetMask(GRClippableObj& o, uint32_t mask) {
    o.SetRenderCamMask(mask);
    GRClipObjEntry* e = o.GetClipEntry();
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

}  // namespace

GRFoliageBC::~GRFoliageBC() {
    // Takes the object out of the clipping lists before its memory goes, or they would keep a
    // dangling pointer. An object without a clip entry was not registered.
    if (gpClippingMgrPtr && GetClipEntry()) gpClippingMgrPtr->UnregisterFoliage(this);
    if (mpResource) mpResource->Release();
    mpResource = nullptr;
}

void GRFoliageInstance::SetInstanceInfo(const CMFoliageInstance& r, GRFoliage* foliage) {
    for (unsigned i = 0; i < 16; ++i) mafMatrix[i] = r.afMatrix[i];
    muiParam = r.uiParam;
    mfParam = r.fParam;
    // A stored limit of 0 means no limit, so it becomes FLT_MAX; taken literally it would be a
    // distance of zero.
    mfDistanceLimit = r.fDistanceLimit == 0.0f ? FLT_MAX : r.fDistanceLimit;
    mSphere = BUSphere(BUVector3(r.afCenter[0], r.afCenter[1], r.afCenter[2]), r.fRadius);
    // Borrowed pointer into the second object array of the same slot, so the instance must not
    // outlive that array.
    mpFoliage = foliage;
}

GRFoliageMgrBC::GRFoliageMgrBC() {
    // kNoPackage marks a queue entry as free, so all of them must start with it.
    for (uint32_t& q : mauiQueue) q = kNoPackage;
}

GRFoliageMgrBC::~GRFoliageMgrBC() {
    for (Slot& s : mSlots) FreeSlot(s);
}

void GRFoliageMgrBC::FreeSlot(Slot& s) {
    // Instances are unregistered here, before their array is deleted; the foliage objects do this
    // in their own destructor. A null array is skipped, so Load can pass a partly built slot.
    for (uint32_t i = 0; s.pInstances && i < s.uiInstanceCount; ++i) {
        if (gpClippingMgrPtr && s.pInstances[i].GetClipEntry()) gpClippingMgrPtr->UnregisterFoliageInstance(&s.pInstances[i]);
    }
    delete[] s.pInstances;
    delete[] s.pFirst;
    delete[] s.pSecond;
    // Clears the pointers just deleted, so that the slot can take another package.
    s = Slot();
}

int GRFoliageMgrBC::FindSlot(uint32_t packageIndex) const {
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (!mSlots[i].IsFree() && mSlots[i].uiPackage == packageIndex) return int(i);
    }
    return -1;
}

uint32_t GRFoliageMgrBC::GetUsedSlotCount() const {
    uint32_t n = 0;
    for (const Slot& s : mSlots) n += s.IsFree() ? 0 : 1;
    return n;
}

// Returns false only when the chunk is refused or memory runs out. A chunk without foliage
// objects, or one that finds no slot free, still returns true, although nothing is kept.
bool GRFoliageMgrBC::Load(LDChunk& chunk, BUStream& stream, uint32_t packageIndex) {
    Slot built;
    built.uiPackage = packageIndex;
    bool ok = false;
    do {
        LDChunk sub;
        uint8_t b[CMFoliageInstance::kSize];
        if (!FoliageSub(chunk, sub, stream, 4, b, "leading word")) break;
        if (!FoliageSub(chunk, sub, stream, 12, b, "count record")) break;
        const uint32_t counts[3] = {RZReadLE32(b), RZReadLE32(b + 4), RZReadLE32(b + 8)};
        // Every object needs its sub-chunk header, every instance its header and record.
        const uint64_t room = chunk.GetSize();
        // The products are formed in 64 bits: in 32 bits a count of 0x80000000 times an even size
        // would wrap to 0 and pass. Checking before the allocations keeps a damaged count from
        // asking for huge arrays.
        if (uint64_t(counts[0]) * LDChunk::kHeaderSize > room || uint64_t(counts[1]) * LDChunk::kHeaderSize > room ||
            uint64_t(counts[2]) * (LDChunk::kHeaderSize + CMFoliageInstance::kSize) > room) {
            LDChunk::ReportCorruption(kChunkType, sub.GetStartPos(), "foliage counts beyond the chunk");
            VK_LOG("foliage", "package %u: foliage chunk refused: counts %u, %u, %u do not fit %u bytes", packageIndex,
                   counts[0], counts[1], counts[2], chunk.GetSize());
            break;
        }
        bool arraysOk = true;
        GRFoliage** arrays[2] = {&built.pFirst, &built.pSecond};
        for (unsigned a = 0; a < 2 && arraysOk; ++a) {
            // A count of 0 means the chunk has no list for this array, so none is read and the
            // stream stays at the next sub-chunk.
            if (counts[a] == 0) continue;
            *arrays[a] = new (std::nothrow) GRFoliage[counts[a]];
            if (!*arrays[a]) {
                VK_LOG("foliage", "package %u: no memory for %u foliage objects", packageIndex, counts[a]);
                arraysOk = false;
                break;
            }
            (a == 0 ? built.uiFirstCount : built.uiSecondCount) = counts[a];
            // Update uses this index to find the package and its pause state.
            for (uint32_t i = 0; i < counts[a]; ++i) (*arrays[a])[i].muiPackage = packageIndex;
            LDChunk container;
            if (!FoliageSub(chunk, container, stream, 0, nullptr, "foliage object list")) {
                arraysOk = false;
                break;
            }
            // The count record, not the container, sets how many objects are read; a container
            // that ends early refuses the whole chunk.
            for (uint32_t i = 0; i < counts[a] && arraysOk; ++i) {
                LDChunk item;
                arraysOk = FoliageSub(container, item, stream, 0, nullptr, "foliage object");
                if (arraysOk) item.Skip(stream);  // this platform keeps the objects' defaults
            }
        }
        if (!arraysOk) break;
        if (counts[2]) {
            built.pInstances = new (std::nothrow) GRFoliageInstance[counts[2]];
            if (!built.pInstances) {
                VK_LOG("foliage", "package %u: no memory for %u foliage instances", packageIndex, counts[2]);
                break;
            }
            built.uiInstanceCount = counts[2];
            LDChunk container;
            if (!FoliageSub(chunk, container, stream, 0, nullptr, "instance list")) break;
            bool instancesOk = true;
            for (uint32_t i = 0; i < counts[2] && instancesOk; ++i) {
                LDChunk item;
                instancesOk = FoliageSub(container, item, stream, CMFoliageInstance::kSize, b, "instance record");
                if (!instancesOk) break;
                CMFoliageInstance r;
                FoliageParseInstance(b, r);
                // Instances refer to the second array, so the index must be below counts[1]: with
                // 3 objects, 0 to 2 pass. With none, any instance refuses the chunk.
                if (r.uiFoliageIndex >= counts[1]) {
                    LDChunk::ReportCorruption(kChunkType, item.GetStartPos(), "instance names no foliage object");
                    VK_LOG("foliage", "package %u: instance %u names foliage object %u of %u: chunk refused",
                           packageIndex, i, r.uiFoliageIndex, counts[1]);
                    instancesOk = false;
                    break;
                }
                built.pInstances[i].SetInstanceInfo(r, &built.pSecond[r.uiFoliageIndex]);
            }
            if (!instancesOk) break;
        }
        ok = true;
    } while (false);
    // Reached on success and on each break above, so the chunk is closed either way.
    chunk.Close(stream);
    if (!ok) {
        FreeSlot(built);
        return false;
    }
    // Reading and allocating happen without the lock, since built is local until now; only the
    // slot table needs it.
    BUScopedLock<BUCriticalSection> lock(mLock);
    if (built.IsFree()) {
        VK_LOG("foliage", "package %u: foliage chunk without foliage objects", packageIndex);
        FreeSlot(built);
        return true;
    }
    for (Slot& s : mSlots) {
        if (!s.IsFree()) continue;
        // Copies the pointers, not the arrays, so ownership moves to the slot and built must not
        // be freed on this path. The arrays stay in place, which keeps the instances' foliage
        // pointers valid.
        s = built;
        VK_LOG("foliage", "package %u: %u + %u foliage objects, %u instances loaded", packageIndex, s.uiFirstCount,
               s.uiSecondCount, s.uiInstanceCount);
        return true;
    }
    VK_LOG("foliage", "package %u: foliage dropped: all %u slots hold foliage", packageIndex, kSlots);
    FreeSlot(built);
    return true;
}

void GRFoliageMgrBC::RegisterFoliage(uint32_t packageIndex) {
    const int i = FindSlot(packageIndex);
    if (i < 0) return;
    Slot& s = mSlots[i];
    PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(packageIndex) : nullptr;
    // An unknown package, or no package manager, falls back to the default mask.
    const uint32_t mask = p ? p->GetRenderCamMask() : GRClippableObj::kDefaultRenderCamMask;
    // Only the first array and the instances go into clip lists; the second array is reached
    // through the instances.
    for (uint32_t k = 0; k < s.uiFirstCount; ++k) FoliageRegister(s.pFirst[k], kClipList_Foliage, s.pFirst[k].mSphere, mask);
    for (uint32_t k = 0; k < s.uiInstanceCount; ++k)
        FoliageRegister(s.pInstances[k], kClipList_FoliageInstances, s.pInstances[k].mSphere, mask);
    VK_LOG("foliage", "package %u: foliage registered with mask %08X", packageIndex, mask);
}

void GRFoliageMgrBC::UnregisterFoliage(uint32_t packageIndex) {
    const int i = FindSlot(packageIndex);
    if (i < 0 || !gpClippingMgrPtr) return;
    Slot& s = mSlots[i];
    for (uint32_t k = 0; k < s.uiFirstCount; ++k) gpClippingMgrPtr->UnregisterFoliage(&s.pFirst[k]);
    for (uint32_t k = 0; k < s.uiInstanceCount; ++k) gpClippingMgrPtr->UnregisterFoliageInstance(&s.pInstances[k]);
    VK_LOG("foliage", "package %u: foliage unregistered", packageIndex);
}

void GRFoliageMgrBC::SetPackageFoliageRenderCamMask(uint32_t packageIndex, uint32_t mask) {
    const int i = FindSlot(packageIndex);
    if (i < 0) return;
    Slot& s = mSlots[i];
    // The clip entry test in the loop condition protects FoliageSetMask, which uses the entry
    // unchecked.
    for (uint32_t k = 0; k < s.uiFirstCount && s.pFirst[k].GetClipEntry(); ++k) FoliageSetMask(s.pFirst[k], mask);
    for (uint32_t k = 0; k < s.uiInstanceCount && s.pInstances[k].GetClipEntry(); ++k) FoliageSetMask(s.pInstances[k], mask);
}

// Only queues the package: its foliage stays in the slot until CheckFoliageToDelete finds it idle.
// False means that no slot holds the package or that the queue is full.
bool GRFoliageMgrBC::DeleteFoliage(uint32_t packageIndex) {
    if (FindSlot(packageIndex) < 0) return false;
    for (uint32_t& q : mauiQueue) {
        if (q != kNoPackage) continue;
        q = packageIndex;
        ++muiQueued;
        VK_LOG("foliage", "package %u: foliage queued for deletion", packageIndex);
        return true;
    }
    VK_LOG("foliage", "package %u: foliage deletion refused: %u packages wait already", packageIndex, kQueue);
    return false;
}

void GRFoliageMgrBC::CheckFoliageToDelete(bool force) {
    CheckFoliageToDelete(force, gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetRenderFrameCounter() : 0);
}

void GRFoliageMgrBC::CheckFoliageToDelete(bool force, uint32_t renderFrame) {
    if (muiQueued == 0) return;
    // Objects last used at or after this frame block the deletion. At render frame 100 the limit
    // is 98, so use in frame 97 lets the package go and use in 98 keeps it. Forced, the limit is
    // 102 and use in the current frame no longer blocks.
    const uint32_t frame = force ? renderFrame + 2 : renderFrame - 2;
    for (uint32_t& q : mauiQueue) {
        if (muiQueued == 0) break;
        if (q == kNoPackage) continue;
        // A package still in use keeps its queue entry and is tried again on the next call.
        if (DeletePackageFoliage(q, frame)) {
            q = kNoPackage;
            --muiQueued;
        }
    }
}

bool GRFoliageMgrBC::DeletePackageFoliage(uint32_t packageIndex, uint32_t frame) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    const int i = FindSlot(packageIndex);
    // A package without a slot counts as deleted, so that its queue entry is cleared.
    if (i < 0) return true;
    Slot& s = mSlots[i];
    for (uint32_t k = 0; k < s.uiFirstCount; ++k) {
        // One recently used object keeps the whole package, because the slot is freed as a unit.
        if (s.pFirst[k].muiLastUsedFrame >= frame) return false;
    }
    for (uint32_t k = 0; k < s.uiInstanceCount; ++k) {
        if (s.pInstances[k].muiLastUsedFrame >= frame) return false;
    }
    FreeSlot(s);
    VK_LOG("foliage", "package %u: foliage deleted", packageIndex);
    return true;
}

void GRFoliageMgrBC::Update(float dt) {
    BUScopedLock<BUCriticalSection> lock(mLock);
    for (Slot& s : mSlots) {
        for (uint32_t k = 0; s.pFirst && k < s.uiFirstCount; ++k) {
            GRFoliage& f = s.pFirst[k];
            // Only indices below 4096 are looked up; an object whose package is not found keeps
            // swaying.
            PKPackage* p = gpPackageMgrPtr && f.muiPackage < 4096 ? gpPackageMgrPtr->GetPackage(f.muiPackage) : nullptr;
            // Objects of a paused package keep their phases and go on from there afterwards.
            if (p && p->GetPausedMask() != 0) continue;
            // Two phases run at different rates. With speed 0.5 and dt 0.1 the first moves by 0.19
            // and the second by 0.6; the added 0.5 keeps an object of speed 0 swaying.
            f.mfPhase1 += dt * (f.mfSpeed + 0.5f) * 1.9f;
            // Subtracting a full turn instead of resetting to 0 keeps the remainder, so the motion
            // does not jump. One subtraction is enough while a step is shorter than a turn.
            if (f.mfPhase1 > kFoliageTwoPi) f.mfPhase1 -= kFoliageTwoPi;
            f.mfPhase2 += dt * (f.mfSpeed + 0.5f) * 6.0f;
            if (f.mfPhase2 > kFoliageTwoPi) f.mfPhase2 -= kFoliageTwoPi;
        }
    }
}
