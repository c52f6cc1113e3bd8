// Collision models: building from collision-volume records, copies, precalculation, bounds,
// queries and contact generation over the primitives.
#include "Engine/Physic/PSColModelBC.h"

#include <cmath>
#include <new>
#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColVolumes.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Platform/Os/Log.h"

namespace {

// Blocks are allocated on this boundary and each primitive and shape size is rounded up to it, so
// everything placed in a block starts aligned as long as both use the same constant.
constexpr size_t kAlign = 16;
constexpr uint32_t kPrimFlag_Active = PSObjColPrim::kFlag_Active;

// Rounds up by adding 15 and clearing the low four bits: 17 becomes 32 and 16 stays 16. The mask
// works only while kAlign is a power of two.
size_t AlignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// The frame of primitives without a frame of their own.
const BUFrame* IdentityFrame() {
    // The manager's frame is used once a manager exists, the local one before that. Primitives
    // made at different times can therefore hold different identity frame pointers, so
    // uiFrameIndex rather than the pointer tells whether a primitive has a frame of its own.
    if (gpPhysicMgrPtr) return &gpPhysicMgrPtr->GetIdentityFrame();
    // Built once on first use and kept until the program ends, because primitives store the
    // pointer.
    static BUFrame sFrame = [] {
        BUFrame f;
        f.mMatrix.SetIdentity();
        f.mLocalMatrix.SetIdentity();
        return f;
    }();
    return &sFrame;
}

// Bytes a shape of a record's type takes in a block (0: no shape).
size_t ShapeBytes(CMColPrimTypes_e type) {
    // This switch must agree with BuildShape. If BuildShape can make a type that gets 0 here,
    // InitCollisionVolumes passes no memory for it and the shape comes from a pool, while the
    // release of a block model only runs the shape's destructor and gives nothing back to a pool.
    switch (type) {
        case kCMColPrimType_Box: return AlignUp(sizeof(PSColBox));
        case kCMColPrimType_Sphere: return AlignUp(sizeof(PSColSphere));
        case kCMColPrimType_SweptSphere: return AlignUp(sizeof(PSColSweptSphere));
        case kCMColPrimType_ConvexHull: return AlignUp(sizeof(PSColConvexHull));
        case kCMColPrimType_Plane: return AlignUp(sizeof(PSColPlane));
        default: return 0;
    }
}

// Builds a record's shape in mem (or in its pool when mem is null); null for types without
// shape or an empty pool.
PSShape* BuildShape(const PSColVolumeRecord& r, void* mem, PSConvexHullDefData* hull = nullptr) {
    // In each case a null mem means a model of one primitive, whose shape comes from the type's
    // pool, and a given mem is a slot inside a block. The shape is constructed in place either
    // way, so the caller has to remember which of the two owns the memory.
    switch (r.eType) {
        case kCMColPrimType_Box: {
            if (!mem) mem = PSColBox::sPool.New(sizeof(PSColBox));
            if (!mem) return nullptr;
            PSColBox* b = new (mem) PSColBox;
            b->SetHalfExtents(r.vHalfExtents);
            return b;
        }
        case kCMColPrimType_Sphere: {
            if (!mem) mem = PSColSphere::sPool.New(sizeof(PSColSphere));
            if (!mem) return nullptr;
            PSColSphere* s = new (mem) PSColSphere;
            s->SetRadius(r.fRadius);
            return s;
        }
        case kCMColPrimType_SweptSphere: {
            if (!mem) mem = PSColSweptSphere::sPool.New(sizeof(PSColSweptSphere));
            if (!mem) return nullptr;
            PSColSweptSphere* s = new (mem) PSColSweptSphere;
            s->SetRadiusAndHalfLength(r.fRadius, r.fHalfLength);
            return s;
        }
        case kCMColPrimType_ConvexHull: {
            // Checked before any pool memory is taken, so there is nothing to give back on this
            // path.
            if (!hull) return nullptr;
            if (!mem) mem = PSColConvexHull::sPool.New(sizeof(PSColConvexHull));
            if (!mem) return nullptr;
            PSColConvexHull* h = new (mem) PSColConvexHull;
            // The definition has to be set first: InitVerticesData gets no arguments and can only
            // work from what the shape already holds.
            h->SetHullDefData(hull);
            h->InitVerticesData();
            return h;
        }
        case kCMColPrimType_Plane: {
            if (!mem) mem = PSColPlane::sPool.New(sizeof(PSColPlane));
            if (!mem) return nullptr;
            return new (mem) PSColPlane;
        }
        default:
            // Other types never have a shape.
            return nullptr;
    }
}

// Whether an environment material lets a primitive collide.
bool MaterialPasses(const PSEnvColMaterial* m, const PSObjColPrim* p) {
    // One shared bit is enough: a material mask of 0x6 lets a primitive with flags 0x4 through and
    // stops one with 0x1. A missing material or the no-collision flag stops the contact whatever
    // the masks say.
    return m && (m->mAttrib.uiCollisionMask & p->uiEnvColFlags) != 0 &&
           !(m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision);
}

}  // namespace

PSColModelBC::~PSColModelBC() { ReleaseCollisionVolumes(); }

// Fills a record only to share BuildShape with the loader, then sets the primitive up by hand. The
// model is changed after the primitive is ready, so a failed allocation of the primitive leaves it
// empty.
bool PSColModelBC::AddBox(const BUVector3& halfExtents, const BUVector3& offset, float massWeight) {
    PSColVolumeRecord r;
    r.eType = kCMColPrimType_Box;
    r.vHalfExtents = halfExtents;
    r.mLocal.SetIdentity();
    // Row 3 of the matrix holds the translation, so the box is offset but not turned.
    r.mLocal.SetRow(3, offset);
    r.uiPrimFlags = kPrimFlag_Active;
    r.uiObjColFlags = r.uiEnvColFlags = 0xFFFFFFFFu;
    r.bHasMass = true;
    r.fMassWeight = massWeight;
    if (muiNbPrims != 0) return false;
    void* mem = PSObjColPrim::sPool.New(sizeof(PSObjColPrim));
    if (!mem) return false;
    PSObjColPrim* p = new (mem) PSObjColPrim(IdentityFrame());
    // The null memory argument makes the shape come from its pool, which is what
    // ReleaseCollisionVolumes relies on when it deletes a single primitive.
    p->SetShape(BuildShape(r, nullptr));
    p->mLocal = r.mLocal;
    p->uiFlags = r.uiPrimFlags;
    p->uiObjColFlags = p->uiEnvColFlags = 0xFFFFFFFFu;
    p->fMassWeight = massWeight;
    mpSingle = p;
    // The array of a one-primitive model is the member itself. The pointer refers into this
    // object, so the object must not be moved in memory, and FreeArrays must not delete this
    // array.
    mapPrims = &mpSingle;
    muiNbPrims = 1;
    // Has to follow the setting of muiNbPrims and mapPrims, since it walks the primitives through
    // them.
    CalculateBitFields();
    return true;
}

// Works like AddBox, with the offset and the flags written straight to the primitive; the record
// carries only the type and radius that BuildShape reads.
bool PSColModelBC::AddSphere(float radius, const BUVector3& offset, float massWeight) {
    if (muiNbPrims != 0) return false;
    PSColVolumeRecord r;
    r.eType = kCMColPrimType_Sphere;
    r.fRadius = radius;
    void* mem = PSObjColPrim::sPool.New(sizeof(PSObjColPrim));
    if (!mem) return false;
    PSObjColPrim* p = new (mem) PSObjColPrim(IdentityFrame());
    p->SetShape(BuildShape(r, nullptr));
    p->mLocal.SetRow(3, offset);
    p->uiFlags = kPrimFlag_Active;
    p->uiObjColFlags = p->uiEnvColFlags = 0xFFFFFFFFu;
    p->fMassWeight = massWeight;
    mpSingle = p;
    mapPrims = &mpSingle;
    muiNbPrims = 1;
    CalculateBitFields();
    return true;
}

// Runs in stages: read all records, check frames and table, load hulls, lay out the block,
// allocate, construct, and only then set the count and block members. The checks come first so
// that bad data is refused before a primitive exists. Keep new checks ahead of the allocation,
// where there is less to undo.
size_t PSColModelBC::InitCollisionVolumes(uint32_t count, const uint8_t* data, size_t size, const CRCEntry* table,
                                          uint32_t tableCount, const BUFrame* frames, uint32_t frameCount,
                                          uint32_t* frameIndexOut, const PSColModelBC* corresponding) {
    if (muiNbPrims != 0 || count == 0) return 0;
    std::vector<PSColVolumeRecord> records;
    size_t consumed = 0;
    PSColVolumeError error;
    if (!PSReadColVolumes(data, size, count, records, consumed, error)) {
        VK_LOG("gameobj", "collision volumes: %s at byte %llu, no primitive built", error.pWhat,
               static_cast<unsigned long long>(error.uiOffset));
        return 0;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t f = records[k].iFrameIndex;
        // An index of -1 means no frame and is accepted. An index at or above kNoFrameIndex is
        // refused even if the array is that long, because the stored value would read as the
        // marker for no frame. Without a frame array the indices are not checked, since they are
        // not used.
        if (frames && f != -1 && (f < 0 || uint32_t(f) >= frameCount || f >= int32_t(PSObjColPrim::kNoFrameIndex))) {
            VK_LOG("gameobj", "collision volume %u names frame %d of %u, no primitive built", k, f, frameCount);
            return 0;
        }
    }
    // The construction loop reads table[k] for each record when frameIndexOut is given, so the
    // table needs at least count entries.
    if (frameIndexOut && (!table || tableCount < count)) {
        VK_LOG("gameobj", "collision volumes: %u records but %u CRC entries, no primitive built", count, tableCount);
        return 0;
    }
    // Hull definitions are read (and checked whole) before anything is built; the shapes hold
    // them, this list only until they do.
    std::vector<PSConvexHullDefData*> hulls(count, nullptr);
    // Drops this function's own reference to each hull and clears the pointer, so a second call
    // does nothing. After the shapes are built they keep their hulls alive through their own
    // references.
    auto releaseHulls = [&hulls] {
        for (PSConvexHullDefData*& h : hulls)
            if (h) {
                h->Release();
                h = nullptr;
            }
    };
    for (uint32_t k = 0; k < count; ++k) {
        if (records[k].eType != kCMColPrimType_ConvexHull) continue;
        hulls[k] = new (std::nothrow) PSConvexHullDefData;
        const char* why = "no memory";
        // The record gives the position of the vertices, while Load wants the start of the
        // definition, so the header size is subtracted to step back to it.
        if (!hulls[k] || !hulls[k]->Load(data, size, records[k].mHull.uiVertices - CMConvexHullDef::kHeaderSize, &why)) {
            VK_LOG("gameobj", "collision volume %u: %s, no primitive built", k, why);
            releaseHulls();
            return 0;
        }
    }

    // Where each primitive and shape goes: one pooled primitive, or a block of primitives
    // followed by their shapes.
    std::vector<size_t> shapeOffsets(count, 0);
    // Stays 0 for a single primitive, which uses the pools. For several, the primitives come first
    // and the shapes follow in record order. If a primitive took 320 bytes and a box 240, two
    // boxes would have primitives at 0 and 320, shapes at 640 and 880, and a block of 1120 bytes.
    size_t blockSize = 0;
    if (count >= 2) {
        blockSize = AlignUp(sizeof(PSObjColPrim)) * count;
        for (uint32_t k = 0; k < count; ++k) {
            shapeOffsets[k] = blockSize;
            blockSize += ShapeBytes(records[k].eType);
        }
        if (blockSize > kMaxBlockBytes) {
            VK_LOG("gameobj", "collision model of %u primitives needs %llu bytes of %u, not built", count,
                   static_cast<unsigned long long>(blockSize), kMaxBlockBytes);
            return 0;
        }
    }
    if (count > kMaxActiveBits)
        VK_LOG("gameobj", "collision model of %u primitives: primitives 32 to %u never collide but carry mass", count,
               count - 1);

    uint8_t* block = nullptr;
    PSObjColPrim** prims = &mpSingle;
    if (count >= 2) {
        // Memory from the aligned form of new must go back through the aligned form of delete with
        // the same alignment, as the failure path here and ReleaseCollisionVolumes both do.
        block = static_cast<uint8_t*>(::operator new[](blockSize, std::align_val_t(kAlign), std::nothrow));
        prims = new (std::nothrow) PSObjColPrim*[count];
        // Either allocation can fail alone, so the one that succeeded is freed here. The model's
        // members have not been touched yet and it stays empty.
        if (!block || !prims) {
            if (block) ::operator delete[](block, std::align_val_t(kAlign));
            delete[] prims;
            releaseHulls();
            VK_LOG("gameobj", "collision model of %u primitives: no memory", count);
            return 0;
        }
    }
    for (uint32_t k = 0; k < count; ++k) {
        const PSColVolumeRecord& r = records[k];
        const bool own = frames && r.iFrameIndex != -1;
        const BUFrame* frame = own ? frames + r.iFrameIndex : IdentityFrame();
        // The index is kept beside the frame pointer so that RefreshFrames and Copy can later find
        // the same frame in another array.
        const uint32_t frameIndex = own ? uint32_t(r.iFrameIndex) : PSObjColPrim::kNoFrameIndex;
        // The table is sorted by CRC, so entry k need not belong to primitive k; its uiIndex picks
        // the output slot. The range test keeps a stray index from writing past count slots.
        if (frameIndexOut && table[k].uiIndex < count) frameIndexOut[table[k].uiIndex] = frameIndex;
        void* mem = block ? block + AlignUp(sizeof(PSObjColPrim)) * k : PSObjColPrim::sPool.New(sizeof(PSObjColPrim));
        if (!mem) {
            VK_LOG("gameobj", "collision model: primitive pool empty, no primitive built");
            releaseHulls();
            return 0;
        }
        PSObjColPrim* p = new (mem) PSObjColPrim(frame);
        p->uiFrameIndex = frameIndex;
        // The link is made only when the record carries the flag, a model to search was given and
        // the CRC is not the all-ones value. A name that is not found there stores -1.
        if ((r.uiRecordFlags & PSColVolumeRecord::kRecFlag_CorrespondingCRC) && corresponding &&
            r.uiCorrespondingCRC != 0xFFFFFFFFu)
            p->iCorrespondingPrim = corresponding->FindColPrimIndexFromCRC(r.uiCorrespondingCRC);
        p->uiObjColFlags = r.uiObjColFlags;
        p->uiEnvColFlags = r.uiEnvColFlags;
        p->uiObjNoResponseFlags = r.uiObjNoResponseFlags;
        p->uiEnvNoResponseFlags = r.uiEnvNoResponseFlags;
        p->uiDisableFlags = r.uiDisableFlags;
        p->mLocal = r.mLocal;
        if (r.bHasMass) {
            p->fMassWeight = p->fMass = r.fMassWeight;
            p->vCentreOfMass = r.vCentreOfMass;
            r.mLocal.TransformVector(p->vCentreOfMassTurned, r.vCentreOfMass);
        }
        // A type with no bytes in the layout gets null memory, and BuildShape then returns null,
        // so the primitive exists without a shape. Later loops over the primitives therefore test
        // GetShape before using it.
        p->SetShape(BuildShape(r, block && ShapeBytes(r.eType) ? block + shapeOffsets[k] : nullptr, hulls[k]));
        p->uiFlags = r.uiPrimFlags;
        prims[k] = p;
    }
    // Safe to drop only now that the shapes have taken their references; any earlier and a hull
    // could be freed before its shape got it.
    releaseHulls();
    mapPrims = prims;
    mpBlock = block;
    muiBlockSize = uint32_t(blockSize);
    muiNbPrims = count;
    if (table && tableCount) {
        // The table is copied, so the caller may free its own. If this allocation fails the model
        // still counts as built, and name lookups return -1.
        mpCRCs = new (std::nothrow) CRCEntry[tableCount];
        if (mpCRCs) {
            for (uint32_t i = 0; i < tableCount; ++i) mpCRCs[i] = table[i];
            muiCRCCount = tableCount;
        }
    }
    CalculateBitFields();
    return consumed;
}

void PSColModelBC::FreeArrays() {
    // The pointer array is on the heap only for a model of several primitives; with one primitive
    // it is the address of mpSingle.
    if (mapPrims && mapPrims != &mpSingle) delete[] mapPrims;
    mapPrims = nullptr;
    mpSingle = nullptr;
    delete[] mpCRCs;
    mpCRCs = nullptr;
    muiCRCCount = 0;
}

// The count and mpBlock together tell how the model was allocated. The primitives must be
// destroyed before FreeArrays runs, because they are reached through mapPrims.
void PSColModelBC::ReleaseCollisionVolumes() {
    if (muiNbPrims == 1 && !mpBlock) {
        delete mapPrims[0];  // returns its shape and itself to their pools
    } else if (mpBlock) {
        for (uint32_t i = 0; i < muiNbPrims; ++i) {
            PSObjColPrim* p = mapPrims[i];
            if (PSShape* s = p->GetShape()) {
                // The shape lives in the block, so it is detached before the primitive's
                // destructor can hand it to a pool, and is then destroyed in place. The memory of
                // both goes back with the block.
                p->DropShape();
                s->~PSShape();
            }
            p->~PSObjColPrim();
        }
        ::operator delete[](mpBlock, std::align_val_t(kAlign));
    }
    FreeArrays();
    mpBlock = nullptr;
    muiNbPrims = 0;
    muiBlockSize = 0;
    mSphere = BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 0.5f);
    muiObjFlags = muiEnvFlags = muiDisableFlags = muiCommonObjFlags = 0;
}

// The two branches mirror the two ways a model is stored. The target is changed only after the
// primitives have been copied, so a failed allocation there leaves it empty. The flag unions are
// not copied; PreCalcData on the copy fills them.
bool PSColModelBC::Copy(PSColModelBC& to, const BUFrame* destFrames) const {
    if (&to == this || to.muiNbPrims != 0) return false;
    const auto frameOf = [&](const PSObjColPrim* p) -> const BUFrame* {
        // Primitives marked as having no frame stay on the identity frame even when destFrames is
        // given; the marker must not be used as an index.
        if (!destFrames || p->uiFrameIndex >= PSObjColPrim::kNoFrameIndex) return IdentityFrame();
        return destFrames + p->uiFrameIndex;
    };
    if (muiNbPrims == 1 && !mpBlock) {
        void* mem = PSObjColPrim::sPool.New(sizeof(PSObjColPrim));
        if (!mem) return false;
        PSObjColPrim* p = new (mem) PSObjColPrim(frameOf(mapPrims[0]));
        mapPrims[0]->Copy(p, nullptr);
        to.mpSingle = p;
        to.mapPrims = &to.mpSingle;
    } else if (muiNbPrims >= 2) {
        uint8_t* block = static_cast<uint8_t*>(::operator new[](muiBlockSize, std::align_val_t(kAlign), std::nothrow));
        PSObjColPrim** prims = new (std::nothrow) PSObjColPrim*[muiNbPrims];
        if (!block || !prims) {
            if (block) ::operator delete[](block, std::align_val_t(kAlign));
            delete[] prims;
            return false;
        }
        for (uint32_t i = 0; i < muiNbPrims; ++i) {
            const PSObjColPrim* s = mapPrims[i];
            // Each primitive and shape keeps its byte offset from the start of the block, so the
            // layout need not be worked out again. A primitive 320 bytes into the source goes 320
            // bytes into the copy.
            const size_t at = size_t(reinterpret_cast<const uint8_t*>(s) - mpBlock);
            PSObjColPrim* p = new (block + at) PSObjColPrim(frameOf(s));
            void* shapeMem = s->GetShape()
                                 ? block + (reinterpret_cast<const uint8_t*>(s->GetShape()) - mpBlock)
                                 : nullptr;
            if (shapeMem) s->Copy(p, shapeMem);
            else s->Copy(p, nullptr);
            prims[i] = p;
        }
        to.mpBlock = block;
        to.mapPrims = prims;
        to.muiBlockSize = muiBlockSize;
    }
    to.muiNbPrims = muiNbPrims;
    if (muiCRCCount) {
        to.mpCRCs = new (std::nothrow) CRCEntry[muiCRCCount];
        if (to.mpCRCs) {
            for (uint32_t i = 0; i < muiCRCCount; ++i) to.mpCRCs[i] = mpCRCs[i];
            to.muiCRCCount = muiCRCCount;
        }
    }
    to.mSphere = mSphere;
    // Taken over as they stand, not rebuilt from the primitive flags, so the copy agrees with the
    // source even if the two differ there.
    to.muiActiveBits = muiActiveBits;
    return true;
}

// A binary search that needs the table in ascending CRC order. The loop looks only at entries
// between lo and hi, so the ends are compared afterwards. With CRCs 10, 20, 30, 40, 50 a search
// for 50 moves lo to 2 and then 3, stops because hi is next to it, and finds the match at hi.
int32_t PSColModelBC::FindColPrimIndexFromCRC(uint32_t crc) const {
    if (muiCRCCount == 0) return -1;
    uint32_t lo = 0, hi = muiCRCCount - 1, mid = 0;
    if (muiCRCCount >= 3) {
        while (lo + 1 < hi) {
            mid = (lo + hi) / 2;
            if (mpCRCs[mid].uiCRC < crc) lo = mid;
            else if (mpCRCs[mid].uiCRC > crc) hi = mid;
            else break;
        }
    }
    // For one or two entries the loop is skipped and mid is 0, so lo and hi already cover the
    // whole table.
    for (uint32_t i : {mid, lo, hi})
        if (mpCRCs[i].uiCRC == crc) return int32_t(mpCRCs[i].uiIndex);
    return -1;
}

void PSColModelBC::CalculateBitFields() {
    muiActiveBits = 0;
    // The limit also keeps the shift below 32, beyond which it would be undefined for a 32-bit
    // value.
    for (uint32_t i = 0; i < muiNbPrims && i < kMaxActiveBits; ++i)
        if (mapPrims[i]->IsActive()) muiActiveBits |= 1u << i;
}

void PSColModelBC::RefreshFrames(const BUFrame* frames) {
    for (uint32_t i = 0; i < muiNbPrims; ++i) {
        PSObjColPrim* p = mapPrims[i];
        // Without a frame array the primitives fall back to the identity frame but keep their
        // uiFrameIndex, so a later call with an array can attach them again.
        if (p->uiFrameIndex >= PSObjColPrim::kNoFrameIndex || !frames) p->SetFrame(IdentityFrame());
        else p->RefreshFrame(frames);
    }
}

// The result is twice the axis, plus one for the positive side. A normal of (0.1, -0.9, 0.3) has y
// as its largest part and a negative value, giving 2; (0, 0, 1) gives 5. The strict comparisons
// are what make ties keep the earlier axis.
uint32_t PSColModelBC::EnvManifoldIndex(const BUVector3& n) {
    uint32_t axis = 0;
    float best = std::fabs(n.x), value = n.x;
    if (std::fabs(n.y) > best) {
        axis = 1;
        best = std::fabs(n.y);
        value = n.y;
    }
    if (std::fabs(n.z) > best) {
        axis = 2;
        value = n.z;
    }
    return 2 * axis + (value > 0.0f ? 1u : 0u);
}

// Takes two passes because the radius is measured from the average centre, which is known only
// after the first. Two spheres of radius 1 at x = 0 and x = 4 give a centre at 2 and a radius of
// 3. The centre is a plain average, so the sphere encloses the shapes but need not be the smallest
// one.
void PSColModelBC::PreCalcData(const BUMatrix* matrix) {
    uint32_t objOr = 0, envOr = 0, disableAnd = 0xFFFFFFFFu, objAnd = 0xFFFFFFFFu;
    BUVector3 sum(0.0f, 0.0f, 0.0f);
    uint32_t n = 0;
    for (uint32_t bits = muiActiveBits, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        PSObjColPrim* p = mapPrims[i];
        objOr |= p->uiObjColFlags;
        envOr |= p->uiEnvColFlags;
        // The collision flags are joined with OR, while the disable flags keep only bits that
        // every active primitive has: 0x3 and 0x6 leave 0x2. With no active primitive both AND
        // results stay all ones.
        disableAnd &= p->uiDisableFlags;
        objAnd &= p->uiObjColFlags;
        // Must come before GetWorldCentre and the second pass, which read the placement made here.
        p->PrecalcColPrim(matrix);
        if (!p->GetShape()) continue;
        sum += p->GetWorldCentre();
        ++n;
    }
    muiObjFlags = objOr;
    muiEnvFlags = envOr;
    muiDisableFlags = disableAnd;
    muiCommonObjFlags = objAnd;
    // With no active shape there is no centre to average, and dividing by n would fail. The
    // previous sphere is kept, though the flag unions above have been refreshed.
    if (n == 0) return;
    const BUVector3 c = sum * (1.0f / float(n));
    float r = 0.0f;
    for (uint32_t bits = muiActiveBits, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        const PSShape* s = mapPrims[i]->GetShape();
        if (!s) continue;
        r = std::fmax(r, (s->GetTransform().GetPosition() - c).Length() + s->GetBoundingRadius());
    }
    mSphere = BUSphere(c, r);
}

// Reads the boxes stored in each primitive, so the result is only as recent as the last
// PreCalcData. The first active primitive seeds min and max, which is why the caller need not
// initialise them.
void PSColModelBC::GetAabb(BUVector3& min, BUVector3& max, const BUVector3& fallback) const {
    bool any = false;
    for (uint32_t bits = muiActiveBits, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        const PSObjColPrimDynamicData& d = mapPrims[i]->GetDynamicData();
        if (!any) {
            min = d.vAabbMin;
            max = d.vAabbMax;
            any = true;
            continue;
        }
        min = BUVector3(std::fmin(min.x, d.vAabbMin.x), std::fmin(min.y, d.vAabbMin.y), std::fmin(min.z, d.vAabbMin.z));
        max = BUVector3(std::fmax(max.x, d.vAabbMax.x), std::fmax(max.y, d.vAabbMax.y), std::fmax(max.z, d.vAabbMax.z));
    }
    if (!any) min = max = fallback;
}

// Works out each placement in a local matrix and leaves the primitives' stored data alone, so it
// can test a position the body is not in.
bool PSColModelBC::GetAabb(const BUMatrix& m, BUVector3& min, BUVector3& max) const {
    bool any = false;
    for (uint32_t bits = muiActiveBits, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        const PSObjColPrim* p = mapPrims[i];
        BUMatrix world;
        p->FetchWorldTransform(&m, world);
        BUVector3 lo, hi;
        if (p->GetShape()) {
            p->GetShape()->CalculateAabb(world, lo, hi);
        } else {
            // A primitive without a shape still counts, as a single point at its position.
            lo = hi = world.GetPosition();
        }
        if (!any) {
            min = lo;
            max = hi;
            any = true;
            continue;
        }
        min = BUVector3(std::fmin(min.x, lo.x), std::fmin(min.y, lo.y), std::fmin(min.z, lo.z));
        max = BUVector3(std::fmax(max.x, hi.x), std::fmax(max.y, hi.y), std::fmax(max.z, hi.z));
    }
    if (!any) min = max = BUVector3(0.0f, 0.0f, 0.0f);
    return any;
}

void PSColModelBC::SumInertiaTensor(const BUVector3& com, float fallbackMass, BUMatrix3& out) const {
    for (auto& row : out.m)
        for (float& v : row) v = 0.0f;
    // Walks all primitives and asks each for its flag instead of using the active bits, so active
    // primitives from index 32 on add their inertia too. The tensors can simply be summed because
    // they are all taken about the same point, com.
    for (uint32_t i = 0; i < muiNbPrims; ++i) {
        const PSObjColPrim* p = mapPrims[i];
        const PSShape* shape = p->GetShape();
        if (!p->IsActive() || !shape) continue;
        const float m = p->fMass > 0.0f ? p->fMass : fallbackMass;
        const BUVector3 d = com - p->GetBodyOffset();
        BUMatrix3 t;
        // The tensor t is filled only by these four types. Other types go to the next primitive,
        // so an unset t is not added to the sum.
        if (shape->GetType() == kCMColPrimType_Box)
            static_cast<const PSColBox*>(shape)->CalculateInertiaTensor(t, m, d);
        else if (shape->GetType() == kCMColPrimType_Sphere)
            static_cast<const PSColSphere*>(shape)->CalculateInertiaTensor(t, m, d);
        else if (shape->GetType() == kCMColPrimType_SweptSphere)
            static_cast<const PSColSweptSphere*>(shape)->CalculateInertiaTensor(t, m, d);
        else if (shape->GetType() == kCMColPrimType_ConvexHull)
            static_cast<const PSColConvexHull*>(shape)->CalculateInertiaTensor(t, m, d);
        else
            continue;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out.m[r][k] += t.m[r][k];
    }
}

bool PSColModelBC::TestRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t, uint32_t mask) {
    bool hit = false;
    // Shifting the bits right while i counts up keeps bit 0 in step with primitive i, and the loop
    // ends after the highest set bit. Active bits 1011 with a mask of 0110 leave 0010, so only
    // primitive 1 is tested.
    for (uint32_t bits = muiActiveBits & mask, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        PSObjColPrim* p = mapPrims[i];
        if ((in.uiFlags & 0x20) && (p->uiObjNoResponseFlags & in.uiObjMask)) continue;
        // A primitive must share a bit with the object mask and none with the excluded or disable
        // masks.
        if (!(p->uiObjColFlags & in.uiObjMask) || (p->uiObjColFlags & in.uiExcludedMask) ||
            (p->uiDisableFlags & in.uiDisableMask) || !p->GetShape())
            continue;
        // The shape test writes into out and t directly, so the earlier result is saved to be put
        // back if this hit is turned down below.
        const PSRayIntersectOut before = out;
        const float beforeT = t;
        if (p->GetShape()->TestColPrimRayIntersection(in, out, t)) {
            // A fat ray that starts touching the primitive and moves along or away from it is not
            // stopped by it (a ground probe beside another body would read its side as ground).
            if (in.fRadius > 0.0f && t <= 0.0f && out.vNormal.Dot(in.vDelta) > -0.01f * std::sqrt(in.vDelta.LengthSq())) {
                out = before;
                t = beforeT;
                continue;
            }
            // The shape does not know which primitive it belongs to, so the index is filled in
            // here; the environment fields are reset because this hit is on an object.
            out.iPrimitive = int32_t(i);
            out.uiMask = 0;
            out.iMaterial = -1;
            out.hEnvironment = 0xFFFFFFFFu;
            hit = true;
        }
    }
    return hit;
}

bool PSColModelBC::TestSphereCast(const PSSphereCastIn& in, PSSphereCastOut* out, uint32_t mask) {
    for (uint32_t bits = muiActiveBits & mask, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        PSObjColPrim* p = mapPrims[i];
        if ((in.uiFlags & 0x20) && (p->uiObjNoResponseFlags & in.uiObjMask)) continue;
        if (!(p->uiObjColFlags & in.uiObjMask) || (p->uiObjColFlags & in.uiExcludedMask) ||
            (p->uiDisableFlags & in.uiDisableMask) || !p->GetShape())
            continue;
        // The first primitive in index order that reports a hit ends the search; later ones are
        // not compared with it.
        if (p->GetShape()->TestColPrimSphereCast(in, out)) return true;
    }
    return false;
}

// Filters like the sphere cast and also stops at the first hit in index order, but does not look
// at the no-response flags.
bool PSColModelBC::TestArcIntersection(const TestArcCircleCollisionIn& in, float& distance, BUVector3& point,
                                       uint32_t mask) {
    for (uint32_t bits = muiActiveBits & mask, i = 0; bits; bits >>= 1, ++i) {
        if (!(bits & 1u)) continue;
        PSObjColPrim* p = mapPrims[i];
        if (!(p->uiObjColFlags & in.uiObjMask) || (p->uiObjColFlags & in.uiExcludedMask) ||
            (p->uiDisableFlags & in.uiDisableMask) || !p->GetShape())
            continue;
        if (p->GetShape()->TestArcIntersection(in, distance, point)) return true;
    }
    return false;
}

// Tests each active primitive here against each one in other, up to 32 by 32 pairs. Both bit
// fields are read again for each pair, so a primitive switched off halfway takes no part in the
// pairs that follow.
void PSColModelBC::CheckRBObjCol(PSColModelBC& other, PSManifold* manifold) {
    for (uint32_t i = 0; i < kMaxActiveBits && i < muiNbPrims; ++i) {
        for (uint32_t j = 0; j < kMaxActiveBits && j < other.muiNbPrims; ++j) {
            // Re-read: a contact handler may switch primitives on or off.
            if (!(muiActiveBits & (1u << i))) break;
            if (!(other.muiActiveBits & (1u << j))) continue;
            PSObjColPrim* a = mapPrims[i];
            PSObjColPrim* b = other.mapPrims[j];
            // One common collision bit allows the pair, but one common disable bit rules it out.
            if (!(a->uiObjColFlags & b->uiObjColFlags) || (a->uiDisableFlags & b->uiDisableFlags)) continue;
            if (!a->GetShape() || !b->GetShape()) continue;
            PSCheckColPrimVsPrim info;
            info.cSwapped = 0;
            info.pManifold = manifold;
            info.uiFirstPrim = i;
            info.uiSecondPrim = j;
            // Response is 1 only if neither primitive's no-response flags match the other's
            // collision flags. The shapes are tested either way, with the answer passed along in
            // info.
            info.ucResponse =
                !(a->uiObjNoResponseFlags & b->uiObjColFlags) && !(b->uiObjNoResponseFlags & a->uiObjColFlags) ? 1 : 0;
            a->GetShape()->CheckCollisionRB(b->GetShape(), info);
        }
    }
}

// Picks the manifold by the normal's main direction, reports to the owner if asked, and then
// stores the contact. A true result means carry on, even when nothing was stored; only a body
// found to be of infinite mass after the message gives false.
bool PSColModelBC::HandleEnvContact(uint32_t i, const BUVector3& normal, float distance, const BUVector3& pointOnBody,
                                    const BUVector3& pointOnEnv, const BUVector3& surfaceNormal,
                                    PSEnvColTriangle* triangle, PSEnvColMaterial* material,
                                    PSManifold** manifolds) {
    PSManifold* manifold = manifolds[EnvManifoldIndex(normal)];
    if (!manifold) return true;
    PSObjColPrim* p = mapPrims[i];
    PSRigidBody* body = manifolds[0] ? manifolds[0]->pBodyA : nullptr;
    const bool response = p->HasContactResponse(material ? &material->mAttrib : nullptr);
    // With response, the message goes out only while the chosen manifold is still empty, so a
    // resting body does not report each further contact on that side. Without response no point is
    // added by this call, so each such contact is reported.
    if (!response || manifold->GetNbContactPoints() == 0) {
        GOGameObj* owner = body ? body->GetRigidBodyOwner() : nullptr;
        GLLogicInstance* logic = owner ? owner->GetLogicInstance() : nullptr;
        if (logic && (p->uiFlags & kPrimFlag_ReportEnv)) {
            PhysicPrimCollisionWithEnv_MsgData msg;
            msg.vNormal = normal;
            msg.uiPrimitiveId = GetPrimitiveId(body, i);
            msg.uiCollisionMask = material ? material->mAttrib.uiCollisionMask : 0;
            msg.uiSurfaceId = material ? material->uiSurfaceId : 0;
            msg.vSurfaceNormal = surfaceNormal;
            msg.vPoint = pointOnEnv;
            logic->SendMessage(kMsg_PhysicPrimCollisionWithEnv, &msg);
            // Read after the message because the handler may have changed the body. Stopping here
            // also keeps this contact out of the manifold.
            if (body && (body->GetFlags() & PSRigidBody::kPhys_InfiniteMass)) return false;
        }
    }
    if (!response) return true;
    (void)pointOnBody;
    manifold->AddEnvContactPoint(pointOnEnv, normal, distance, i, triangle, material);
    return true;
}

// For each active primitive the triangles come first, then the map and instance primitives. Both
// paths feed HandleEnvContact, and its false result ends the whole test at once. Without a first
// manifold there is no body or threshold to work with, and the call returns true having done
// nothing.
bool PSColModelBC::CheckRBEnvCol(PSEnvColTriangle** triangles, uint32_t triangleCount, PSEnvColPrim** envPrims,
                                 uint32_t plainCount, uint32_t instanceCount, uint32_t& precalcBits,
                                 PSManifold** manifolds) {
    if (!manifolds || !manifolds[0]) return true;
    const float threshold = manifolds[0]->GetContactBreakingThreshold();
    for (uint32_t i = 0; i < kMaxActiveBits && i < muiNbPrims; ++i) {
        if (!(muiActiveBits & (1u << i))) continue;
        PSObjColPrim* p = mapPrims[i];
        PSShape* shape = p->GetShape();
        if (!p->uiEnvColFlags || !shape) continue;
        for (uint32_t t = 0; t < triangleCount; ++t) {
            PSEnvColTriangle* tri = triangles[t];
            if (!tri || !MaterialPasses(tri->pMaterial, p)) continue;
            PSColTestContactInfo contacts[8];
            const uint32_t n = shape->CheckEnvColRB(tri, threshold, contacts);
            // The count is capped at the size of the array, so a larger number returned by the
            // shape cannot cause a read past its end.
            for (uint32_t k = 0; k < n && k < 8; ++k) {
                const PSColTestContactInfo& c = contacts[k];
                // The point on the body is found by moving from the environment point along the
                // normal by the distance.
                if (!HandleEnvContact(i, c.vNormal, c.fDistance, c.vPoint + c.vNormal * c.fDistance, c.vPoint,
                                      tri->vNormal, tri, tri->pMaterial, manifolds))
                    return false;
            }
            // A message handler may have switched this primitive off while its contacts were
            // handled, so the bit is checked before the next triangle, and again before the
            // environment primitives.
            if (n && !(muiActiveBits & (1u << i))) break;
        }
        if (!(muiActiveBits & (1u << i))) continue;
        for (uint32_t e = 0; e < plainCount + instanceCount; ++e) {
            PSEnvColPrim* ep = envPrims ? envPrims[e] : nullptr;
            if (!ep || !ep->pShape || !MaterialPasses(ep->pMaterial, p)) continue;
            if (e >= plainCount) {
                // Instance j has bit j; those beyond the 32nd are placed every time.
                const uint32_t j = e - plainCount;
                // The caller keeps precalcBits, so an instance placed for one primitive is not
                // placed again for the next. The j < 32 test comes first to keep the shift within
                // 32 bits.
                const bool marked = j < 32 && (precalcBits & (1u << j));
                if (!marked) {
                    // The transform is copied first, so the matrix handed to PrecalcData cannot
                    // change while the same shape is being updated.
                    const BUMatrix placed = ep->pShape->GetTransform();
                    BUMatrix identity;
                    identity.SetIdentity();
                    ep->pShape->PrecalcData(IdentityFrame(), &placed, identity, false);
                    if (j < 32) precalcBits |= 1u << j;
                }
            }
            // A manifold without bodies only records the shape test's raw contacts.
            PSQueryManifold temp;
            // A new temporary manifold is made for each environment primitive, so its contacts
            // belong to this pair alone. It gets the real threshold so that the shape test keeps
            // contacts at the same range as the triangle path.
            temp.SetContactBreakingThreshold(threshold);
            PSCheckColPrimVsPrim info;
            info.cSwapped = 0;
            info.pManifold = &temp;
            info.uiFirstPrim = i;
            // The environment side has no primitive index in a model, so all ones stands in for
            // one.
            info.uiSecondPrim = 0xFFFFFFFFu;
            info.ucResponse = 1;
            shape->CheckCollisionRB(ep->pShape, info);
            for (uint32_t k = 0; k < temp.GetNbContactPoints(); ++k) {
                const PSRecordedContact& c = temp.GetContact(k);
                const BUVector3 n = c.GetCallerNormal();
                const BUVector3 onEnv = c.GetCallerPoint();
                // There is no triangle here, so null is passed for it and the contact normal also
                // serves as the surface normal.
                if (!HandleEnvContact(i, n, c.fDistance, onEnv + n * c.fDistance, onEnv, n, nullptr, ep->pMaterial,
                                      manifolds))
                    return false;
            }
            if (temp.GetNbContactPoints() && !(muiActiveBits & (1u << i))) break;
        }
    }
    return true;
}
