// Soft-body manager: the 32-slot handle table, the live handle list, creation by kind and
// destruction by handle or owner.
#include "Engine/Physic/SBSoftBodyMgr.h"

#include <new>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/BroadPhase/PSBroadPhaseMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/SoftBody/SBSpringSystems.h"
#include "Platform/Os/Log.h"

// Hands out 32-bit handles for soft bodies and maps them back to pointers. Creation checks its
// arguments, takes pool memory, builds the kind, claims a table slot and a list entry under the
// soft-body lock, and only then enters the body in the broad phase. Destruction deletes the body,
// advances the slot's serial so that old handles stop resolving, and drops the handle from the
// list. The table is shared by the whole file while the list belongs to the manager, so the two
// must change together.
alignas(16) unsigned char guiSoftBodyMgrBuf[sizeof(SBSoftBodyMgr)];
SBSoftBodyMgr* gpSoftBodyMgrPtr = nullptr;

namespace {

// Serials start at 1 and never become 0, so handle 0, which GetHandleAt returns for a bad index,
// resolves to null.
struct HandleTable {
    uint32_t auiSerial[SBSoftBodyMgr::kHandleSlots];
    PSSoftBody* apBody[SBSoftBodyMgr::kHandleSlots];
    uint32_t uiFree;
    HandleTable() : uiFree(SBSoftBodyMgr::kHandleSlots) {
        for (uint32_t i = 0; i < SBSoftBodyMgr::kHandleSlots; ++i) {
            auiSerial[i] = 1;
            apBody[i] = nullptr;
        }
    }
};

HandleTable sHandles;

// The world's soft-body lock when a physics manager exists.
class SoftBodyLock {
public:
    // The pointer is kept so that the destructor leaves exactly the lock entered here; without a
    // physics manager neither does anything.
    SoftBodyLock() : mpLock(gpPhysicMgrPtr ? &gpPhysicMgrPtr->GetSoftBodyLock() : nullptr) {
        if (mpLock) mpLock->Enter();
    }
    ~SoftBodyLock() {
        if (mpLock) mpLock->Leave();
    }
    SoftBodyLock(const SoftBodyLock&) = delete;
    SoftBodyLock& operator=(const SoftBodyLock&) = delete;

private:
    BUCriticalSection* mpLock;
};

const char* KindName(uint32_t t) {
    switch (t) {
        case kSBSpringSystem_Plain: return "plain";
        case kSBSpringSystem_Rope: return "rope";
        case kSBSpringSystem_Cloth: return "cloth";
        case kSBSpringSystem_Mesh: return "mesh";
        default: return "?";
    }
}

}  // namespace

SBSoftBodyMgr::SBSoftBodyMgr() {
    VK_LOG("engine", "construct SBSoftBodyMgr");
    PSSoftBody::StaticInit();
    SBBaseConstraints::StaticInit();
    mHandles.SetGrowth(8, 4, false);
}

// Destroying from the end empties the list without moving entries. The loop ends because
// DestroySpringSystem drops the list entry even when the handle no longer resolves.
SBSoftBodyMgr::~SBSoftBodyMgr() {
    while (mHandles.GetCount() > 0) DestroySpringSystem(mHandles[mHandles.GetCount() - 1]);
    VK_LOG("engine", "destroy SBSoftBodyMgr");
}

PSSoftBody* SBSoftBodyMgr::Resolve(SoftBodyHandle h) {
    // The bound keeps the slot below 32 and also turns away the invalid handle. For example,
    // 0x00030002 means slot 3 with serial 2, and resolves only while that slot's serial is still
    // 2.
    if (h > 0x1FFFFFu) return nullptr;
    const uint32_t slot = h >> 16;
    if ((h & 0xFFFFu) != sHandles.auiSerial[slot]) return nullptr;
    return sHandles.apBody[slot];
}

uint32_t SBSoftBodyMgr::GetLiveCount() { return kHandleSlots - sHandles.uiFree; }

SoftBodyHandle SBSoftBodyMgr::CreateSpringSystem(SBSpringSystemTypes_e type, const void* params, uint32_t flags) {
    if (uint32_t(type) > kSBSpringSystem_Mesh) {
        VK_LOG("softbody", "refused: kind %u", unsigned(type));
        return kSoftBodyHandle_Invalid;
    }
    if (type != kSBSpringSystem_Plain && !params) {
        VK_LOG("softbody", "refused: %s without parameters", KindName(type));
        return kSoftBodyHandle_Invalid;
    }
    if (sHandles.uiFree == 0) {
        VK_LOG("softbody", "refused: %u spring systems live", unsigned(kHandleSlots));
        return kSoftBodyHandle_Invalid;
    }
    PSSoftBody::StaticInit();
    // Memory is taken separately so that an exhausted pool is noticed before a constructor runs.
    // Every kind is placed in a block of sizeof(PSSoftBody), so the derived classes must fit that
    // size.
    void* mem = PSSoftBody::operator new(sizeof(PSSoftBody));
    if (!mem) {
        VK_LOG("softbody", "refused: soft-body pool exhausted");
        return kSoftBodyHandle_Invalid;
    }
    PSSoftBody* sb = nullptr;
    bool ok = true;
    switch (type) {
        case kSBSpringSystem_Plain: sb = new (mem) PSSoftBody(flags, kSBSpringSystem_Plain); break;
        case kSBSpringSystem_Rope: {
            SBRope* r = new (mem) SBRope(flags);
            ok = r->Build(*static_cast<const SBRopeParams*>(params));
            sb = r;
            break;
        }
        case kSBSpringSystem_Cloth: {
            SBCloth* c = new (mem) SBCloth(flags);
            ok = c->Build(*static_cast<const SBClothParams*>(params));
            sb = c;
            break;
        }
        case kSBSpringSystem_Mesh: {
            SBMesh* m = new (mem) SBMesh(flags);
            ok = m->Build(*static_cast<const SBMeshParams*>(params));
            sb = m;
            break;
        }
    }
    if (!ok) {
        VK_LOG("softbody", "refused: bad %s record", KindName(type));
        // No slot or list entry has been claimed yet, so deleting the body is the whole clean-up.
        delete sb;
        return kSoftBodyHandle_Invalid;
    }
    SoftBodyHandle h = kSoftBodyHandle_Invalid;
    {
        SoftBodyLock lock;
        // The lowest empty slot wins; slot 2 with serial 1 gives handle 0x00020001.
        for (uint32_t slot = 0; slot < kHandleSlots; ++slot) {
            if (sHandles.apBody[slot]) continue;
            sHandles.apBody[slot] = sb;
            --sHandles.uiFree;
            h = (slot << 16) | sHandles.auiSerial[slot];
            break;
        }
        const uint32_t n = mHandles.GetCount();
        if (h == kSoftBodyHandle_Invalid || !mHandles.SetCount(n + 1)) {
            // The list could not grow, so the slot is given back. Its serial stays, since the
            // handle never reached a caller.
            if (h != kSoftBodyHandle_Invalid) {
                sHandles.apBody[h >> 16] = nullptr;
                ++sHandles.uiFree;
            }
            h = kSoftBodyHandle_Invalid;
        } else {
            mHandles[n] = h;
        }
    }
    if (h == kSoftBodyHandle_Invalid) {
        VK_LOG("softbody", "refused: no handle");
        delete sb;
        return kSoftBodyHandle_Invalid;
    }
    sb->UpdateAabbAndEnvCache();
    // Quick bodies get no broad-phase entry. The others need their bounds computed first, because
    // the entry is created from them.
    if (!(flags & PSSoftBody::kFlag_Quick) && gpPhysicMgrPtr) {
        BUVector3 lo, hi;
        sb->GetAabb(lo, hi);
        sb->SetBroadPhaseHandle(gpPhysicMgrPtr->GetBroadPhase().CreateHandle(lo, hi, sb));
    }
    VK_LOG("softbody", "create %s %08x: %u particles, %u links", KindName(type), h, sb->GetParticleCount(),
           sb->GetLinkCount());
    return h;
}

void SBSoftBodyMgr::DestroySpringSystem(SoftBodyHandle h) {
    if (PSSoftBody* sb = Resolve(h)) {
        delete sb;
        VK_LOG("softbody", "destroy %08x", h);
    }
    SoftBodyLock lock;
    if (h <= 0x1FFFFFu && (h & 0xFFFFu) == sHandles.auiSerial[h >> 16] && sHandles.apBody[h >> 16]) {
        const uint32_t slot = h >> 16;
        // Advancing the serial makes remaining copies of the handle stale. 0xFFFF wraps to 1,
        // skipping 0.
        sHandles.auiSerial[slot] = sHandles.auiSerial[slot] == 0xFFFFu ? 1u : sHandles.auiSerial[slot] + 1;
        sHandles.apBody[slot] = nullptr;
        ++sHandles.uiFree;
    }
    const uint32_t n = mHandles.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        if (mHandles[i] != h) continue;
        // The last handle fills the gap, so the list does not keep creation order.
        mHandles[i] = mHandles[n - 1];
        mHandles.SetCount(n - 1);
        break;
    }
}

// The index stays put after a destruction because the last handle has moved into its place: with
// A, B, C and A destroyed, the list is C, B and index 0 must be looked at again.
void SBSoftBodyMgr::RemoveAllSpringSystemsOfGO(GOGameObj* o) {
    if (!o) return;
    for (uint32_t i = 0; i < mHandles.GetCount();) {
        PSSoftBody* sb = Resolve(mHandles[i]);
        if (!sb) {
            ++i;
            continue;
        }
        if (sb->GetOwner() == o) {
            DestroySpringSystem(mHandles[i]);
            continue;
        }
        sb->RemoveAnchorsOf(o);
        ++i;
    }
}

// Logs only when the count changes; the starting value 0xFFFFFFFF lets a first report of 0
// through.
void SBSoftBodyMgr::ReportSimulated(uint32_t count) {
    if (count == muiLastReported) return;
    muiLastReported = count;
    VK_LOG("softbody", "simulating %u soft bodies", count);
}
